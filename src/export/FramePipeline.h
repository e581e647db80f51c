#pragma once
// The frames of one export job on their way into the MP4, whatever the codec. The worker renders
// each frame and the renderer saves it as a bitmap in the job's folder; a conversion thread loads
// the bitmap (deleting it) and converts it to I420; an encode thread encodes it (the encoder's
// handler writes the samples) and reports the progress of each frame once its picture is in the
// file. The next frames render meanwhile. After the last frame the encoder hands over the
// pictures it held back.

#include "export/BufferPool.h"
#include "export/ExportTimings.h"
#include "export/VideoEncoder.h"
#include "export/VideoFormat.h"
#include "platform/swfplayer/FrameRenderer.h"

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <string>

namespace quillo::exporter {

class FramePipeline {
public:
    // The frame size for the renderer, the converter and the encoder.
    static constexpr int kFrameSize = kVideoFrameSize;

    // The processors an encoder that works on several threads may take: those the process may
    // run on, less the renderer's and the converter's (at least 1).
    static int EncoderThreads();

    // What one job gives the pipeline.
    struct Job {
        swfplayer::IFrameRenderer &renderer;
        IVideoEncoder &encoder;         // its handler writes each sample...
        std::atomic<bool> &writeFailed; // ...and sets this when it cannot
        std::string folder;             // the frame bitmaps go here; ends in '/'
        ExportTimings &timings;         // render, frameFile, convert, encode, frames
        // On the encode thread, once the frame's picture is in the file (and the pictures of the
        // frames before it): its 0-based index and the frame count the renderer gave after
        // rendering it.
        std::function<void(long index, long frameCount)> progress;
    };
    // How the frames ended.
    struct Result {
        enum class End {
            Complete,        // every frame is in the file
            FrameUnreadable, // frameError: the bitmap and why
            RenderFailed,    // failedFrame could not be rendered or saved
            WriteFailed,     // a sample could not be written
            ConvertThrew,    // converting failedFrame threw `exception` (out of memory, mostly)
            EncodeThrew,     // encoding failedFrame, writing it or telling its progress threw `exception`
        };
        End end = End::Complete;
        long failedFrame = 0;
        std::string frameError;
        std::exception_ptr exception; // the first one of the conversion and encode threads
    };

    explicit FramePipeline(Job job) : m_job(std::move(job)) {}
    FramePipeline(const FramePipeline &) = delete;
    FramePipeline &operator=(const FramePipeline &) = delete;

    // Renders frames 0 .. count - 1, where count is read again from the renderer after every
    // frame, and sees each into the file. The frames before a failed one still go in (and report
    // their progress) before this returns; the earliest failure is the one returned. An exception
    // of the renderer passes through once the frames before it are in; one of the conversion or
    // encode thread is handed over in the result, as it was thrown.
    Result Run(long count);

private:
    struct RenderedFrame;
    class EncodeStage;
    struct Progress {
        long index;
        long frameCount;
    };

    // Renders frame `index` and has the renderer save it as `bitmapPath`; false when either
    // failed.
    bool RenderOneFrame(long index, const std::string &bitmapPath);
    // The encode stage's two steps. ConvertFrame loads the frame bitmap (deleting it) and
    // converts it; false, with the reason in `whyNot`, when the bitmap cannot be loaded or has
    // the wrong size. EncodeFrame encodes (the sample is written from inside the encoder) and
    // reports progress; false when writing failed.
    bool ConvertFrame(RenderedFrame &frame, std::string &whyNot);
    bool EncodeFrame(const RenderedFrame &frame);
    // After the last frame: has the encoder hand over what it held back and tells the progress
    // of every frame not yet told; false when writing failed.
    bool FlushEncoder();
    // Tells the progress of the `frames` earliest frames not yet told.
    void TellProgress(std::size_t frames);

    Job m_job;
    // The encode thread's: frames encoded whose progress is not told yet (their pictures may not
    // be in the file yet), and the frame it is encoding or telling the progress of.
    std::deque<Progress> m_untold;
    long m_encodingFrame = 0;
    // The job's frame buffers, used again frame after frame; they go back with the pipeline.
    BufferPool m_pixelBuffers;
    BufferPool m_i420Buffers;
};

} // namespace quillo::exporter
