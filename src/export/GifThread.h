#pragma once
// The export worker: one thread with its own message queue. Each WM_EXPORT_START renders the
// movie frame by frame through the frame renderer, converts and encodes every frame in the job's
// codec, writes the samples into an MP4 file with an optional MP3 sound track that ends with the
// picture, and tells the notify target each frame's progress and the job's end with its outcome.

#include "export/AudioTrack.h"
#include "export/ExportMessageLoop.h"
#include "export/ExportMessages.h"
#include "export/ExportTimings.h"
#include "export/FramePipeline.h"
#include "export/OutputFile.h"
#include "export/VideoEncoder.h"
#include "export/VideoFormat.h"
#include "export/X264Encoder.h"
#include "platform/mp4/mp4.h"
#include "platform/swfplayer/FrameRenderer.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quillo::exporter {

class CGifThread : public CXvidEncHandler {
public:
    using RendererFactory = std::function<std::unique_ptr<swfplayer::IFrameRenderer>()>;

    // The factory runs on the worker thread when it starts; nullptr from it (or no factory)
    // means the renderer is missing.
    explicit CGifThread(RendererFactory rendererFactory = {});
    ~CGifThread() override; // stops the thread
    CGifThread(const CGifThread &) = delete;
    CGifThread &operator=(const CGifThread &) = delete;

    bool Start();
    // Posts WM_QUIT and waits until the thread has ended (after a running job).
    void Stop();
    // Queues a message for the worker; false when the thread is not running.
    bool PostThreadMessage(unsigned message);

    // The output path; the system code page is UTF-8 here, so it is kept as it is.
    void SetMp4Path(const char *path);
    void SetMp3Path(const char *path);
    // The codec of the next job; a worker told nothing writes MPEG-4 Part 2.
    void SetVideoCodec(VideoCodec codec) { m_videoCodec = codec; }
    VideoCodec GetVideoCodec() const { return m_videoCodec; }

    // The MPEG-4 Part 2 encoder's pictures, in order: the first key frame's headers become the
    // track's decoder configuration.
    bool OnEncodedFrame(const uint8_t *data, int keyFrame, int length) override;
    // The H.264 encoder's pictures, with their rendering offsets.
    bool OnEncodedPicture(const EncodedPicture &picture) override;

    // The thread body; returns 0.
    virtual int Run();
    bool OpenOutput(int width, int height);
    bool ExportMovie();
    void WriteAudioTrack(const char *mp3Path);

    // Timings of the last finished job (complete when its end is told).
    ExportTimings LastTimings() const;

    // Written by the main frame while no job runs, just before it posts WM_EXPORT_START.
    int m_bHasAudio = 0;
    std::string m_szSwfPath;
    IExportNotify *m_hNotifyWnd = nullptr;

private:
    static int ThreadProc(CGifThread *self);
    // One WM_EXPORT_START: the job, then its end with its outcome.
    void OnExportStart();

    // The steps of ExportMovie. RunJob is false when the job failed (the reason is reported);
    // `converting` tells whether the renderer began a conversion that must be ended.
    void BeginJob();
    bool RunJob(bool &converting);
    void SetUpRenderer();
    // Renders, converts and encodes every frame; the frame bitmaps go to `jobFolder`.
    bool RenderFrames(const std::string &jobFolder);
    bool ReportFramesEnd(const FramePipeline::Result &result);
    // Once every picture is in: an edit that shows the first frame at time 0 when B-frames
    // delayed the pictures' showing.
    bool FinishVideoTrack();
    bool AddSound();
    void EndConversion();
    // Closes the output and gives a complete MP4 file the chosen name; true when the job
    // succeeded and its video is in place.
    bool FinishOutput(bool ok);
    void EndJob(bool ok, ExportClock::time_point started);

    // The steps of OpenOutput.
    bool OpenEncoder(int width, int height);
    bool CreateMp4File(int width, int height);
    MP4TrackId AddVideoTrack(int width, int height);
    bool AddAudioTrack();
    // Closes what OpenOutput opened; true when the MP4 file is complete.
    bool CloseOutput();
    // Remembers a failed write of the MP4 file (the first errno counts).
    void NoteWriteFailure(int error);
    bool WriteVideoSample(const uint8_t *data, int length, bool keyFrame, int renderingOffset);

    // Notes a reason in the job's outcome.
    void ReportError(ExportError error, const std::string &detail);
    // Reports a failed write of the MP4 file: the disk is full, or another write error.
    void ReportOutputWriteFailed();
    // Reports why the renderer refused the movie or a frame.
    void ReportRendererProblem(long frame);
    // Reports an exception as what it is: out of memory, or else `otherwise` with its message;
    // `where` tells the file or the frame.
    void ReportException(const std::exception_ptr &exception, ExportError otherwise, const std::string &where);

    RendererFactory m_rendererFactory;
    std::string m_szMp4Path;
    std::string m_szMp3Path;
    VideoCodec m_videoCodec = VideoCodec::Mpeg4Part2;
    std::thread m_hThread;
    ExportMessageLoop m_messageLoop;

    std::unique_ptr<swfplayer::IFrameRenderer> m_renderer; // worker thread only
    VideoCodec m_jobCodec = VideoCodec::Mpeg4Part2;        // of the running job
    std::unique_ptr<IVideoEncoder> m_pEncoder;
    H264ParameterSets m_h264ParameterSets; // of the running job's H.264 encoder
    OutputFile m_mp4Output; // the file m_hMp4File writes, until it takes the chosen name
    MP4FileHandle m_hMp4File = MP4_INVALID_FILE_HANDLE;
    MP4TrackId m_nVideoTrack = MP4_INVALID_TRACK_ID;
    MP4TrackId m_nAudioTrack = MP4_INVALID_TRACK_ID;
    Mp3Timing m_audioTiming; // of the MP3 the audio track was made for
    bool m_bDecoderConfigSet = false;
    // The video samples written, and the earliest time (in frame periods after the first
    // sample's decoding) that one of them is shown at.
    long m_nVideoSamples = 0;
    long m_nFirstShown = 0;
    std::atomic<bool> m_bWriteFailed = false;
    std::atomic<int> m_nWriteErrno = 0; // of the first failed write of the MP4 file

    std::mutex m_outcomeMutex;
    ExportOutcome m_outcome; // of the running job; reasons come from the pipeline's threads too

    mutable std::mutex m_timingsMutex;
    ExportTimings m_lastTimings;
    ExportTimings m_timings; // of the running job; convert, encode and write belong to the
                             // frame pipeline while it runs
};

} // namespace quillo::exporter
