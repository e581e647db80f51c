#include "export/FramePipeline.h"

#include "export/BoundedQueue.h"
#include "export/ConvertDibToI420.h"
#include "export/JobFolder.h"
#include "platform/imaging/Image.h"
#include "platform/threads/CpuCount.h"
#include "platform/threads/ThreadStart.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quillo::exporter {
namespace {

// The threads that are busy besides the encoder's own: the worker's, which renders, and the
// conversion thread. The encode thread mostly waits for an encoder that works on threads of its
// own.
constexpr unsigned kBusyStageThreads = 2;

} // namespace

int FramePipeline::EncoderThreads()
{
    const unsigned cpus = quillo::threads::UsableCpuCount();
    return int(cpus > kBusyStageThreads ? cpus - kBusyStageThreads : 1);
}

struct FramePipeline::RenderedFrame {
    FrameBitmap bitmap;          // as the renderer saved it
    std::vector<uint8_t> pixels; // once loaded: bottom-up BGR rows
    std::vector<uint8_t> i420;   // once converted
    long index = 0;
    long frameCount = 0; // for the progress message
};

// Converts and encodes the frames that the worker has rendered, on two threads of its own (one
// converts, one encodes and writes), so that the next frames render meanwhile. Frames go through
// in order, and once the last has gone in the encoder hands over what it held back. A frame that
// cannot be converted stops the rendering, and the frames before it still go in; a failed write
// stops the stage: the frames still queued are dropped and Push refuses more. What a step throws
// (out of memory, mostly) stops the stage as its failure does, and the first such exception is
// kept for the worker.
class FramePipeline::EncodeStage {
public:
    explicit EncodeStage(FramePipeline &owner) : m_owner(owner)
    {
        try {
            m_converter = quillo::threads::StartThread([this] { ConvertLoop(); });
            m_encoder = quillo::threads::StartThread([this] { EncodeLoop(); });
        } catch (const std::system_error &) {
            // Not both threads: each frame is converted and encoded when it is pushed.
            Finish();
            m_inline = true;
        }
    }
    ~EncodeStage() { Finish(); }
    EncodeStage(const EncodeStage &) = delete;
    EncodeStage &operator=(const EncodeStage &) = delete;

    // Hands a frame over, waiting while the queue is full; false once the stage has stopped.
    bool Push(RenderedFrame frame)
    {
        if (m_inline) {
            const auto convert = [&] { return m_owner.ConvertFrame(frame, m_frameError); };
            const auto encode = [&] { return m_owner.EncodeFrame(frame); };
            if (!m_failed)
                m_failed = !Guarded(Result::End::ConvertThrew, frame.index, convert) ||
                           !Guarded(Result::End::EncodeThrew, m_owner.m_encodingFrame, encode);
            m_owner.m_i420Buffers.Put(std::move(frame.i420));
            return !m_failed;
        }
        return m_rendered.Push(std::move(frame));
    }

    // Why a frame bitmap could not be taken in (the frames before it are in the file); empty
    // when every frame was. Read after Finish.
    const std::string &FrameError() const { return m_frameError; }
    // The first exception of a step, with the frame and the step; no exception when none threw.
    // Read after Finish.
    const Result &Thrown() const { return m_thrown; }

    // Waits until every frame handed over is written (or the stage stopped); ends the threads.
    void Finish()
    {
        m_rendered.Close();
        if (m_converter.joinable())
            m_converter.join();
        m_converted.Close();
        if (m_encoder.joinable())
            m_encoder.join();
        if (m_inline && !m_failed && !m_flushed) {
            m_flushed = true;
            Flush();
        }
    }

private:
    // Enough frames (under 1 MB each) to carry the encoder through the stretches where
    // rendering is quicker than encoding, and rendering through the transitions, which are slower.
    static constexpr std::size_t kRenderedDepth = 16;
    static constexpr std::size_t kConvertedDepth = 4;

    void ConvertLoop()
    {
        RenderedFrame frame;
        while (Guarded(Result::End::ConvertThrew, frame.index, [&] {
            return m_rendered.Pop(frame) && m_owner.ConvertFrame(frame, m_frameError) &&
                   m_converted.Push(std::move(frame));
        })) {
        }
        // Also when a frame could not be converted: the frames before it still get encoded, the
        // later ones are dropped (with their bitmaps) and the worker renders no more.
        m_rendered.Stop();
        m_converted.Close();
    }
    void EncodeLoop()
    {
        RenderedFrame frame;
        bool allIn = false; // every frame handed over is encoded
        while (Guarded(Result::End::EncodeThrew, m_owner.m_encodingFrame, [&] {
            // Only this loop stops the queue: no frame means that the frames have ended.
            if (!m_converted.Pop(frame)) {
                allIn = true;
                return false;
            }
            if (!m_owner.EncodeFrame(frame))
                return false;
            m_owner.m_i420Buffers.Put(std::move(frame.i420));
            return true;
        })) {
        }
        // Also after a frame that could not be converted: the frames before it go in whole.
        if (allIn)
            Flush();
        // Also when a frame could not be written: the frames on their way are dropped.
        m_rendered.Stop();
        m_converted.Stop();
    }
    bool Flush()
    {
        return Guarded(Result::End::EncodeThrew, m_owner.m_encodingFrame, [&] { return m_owner.FlushEncoder(); });
    }
    // Runs one step; false when the step failed or threw (the first exception of the stage is
    // kept, with the frame `index` names when it was thrown) or the frames have ended.
    template <typename Step>
    bool Guarded(Result::End thrown, const long &index, Step step)
    {
        try {
            return step();
        } catch (...) {
            std::lock_guard lock(m_thrownMutex);
            if (!m_thrown.exception)
                m_thrown = {thrown, index, {}, std::current_exception()};
            return false;
        }
    }

    FramePipeline &m_owner;
    BoundedQueue<RenderedFrame> m_rendered{kRenderedDepth};
    BoundedQueue<RenderedFrame> m_converted{kConvertedDepth};
    std::thread m_converter;
    std::thread m_encoder;
    bool m_inline = false;
    bool m_failed = false;
    bool m_flushed = false;
    std::string m_frameError; // written by the conversion thread (or inline) only
    std::mutex m_thrownMutex;
    Result m_thrown;
};

FramePipeline::Result FramePipeline::Run(long count)
{
    EncodeStage stage(*this);
    // The worker only renders and saves; loading each bitmap is the conversion thread's, so that
    // the renderer goes on with the next frame meanwhile.
    bool rendered = true;
    long failedFrame = 0;
    for (long i = 0; i <= count - 1; ++i) {
        RenderedFrame frame;
        frame.index = i;
        frame.bitmap = FrameBitmap(m_job.folder + "Mq" + std::to_string(static_cast<unsigned>(i)) + ".bmp");
        if (!RenderOneFrame(i, frame.bitmap.Path())) {
            rendered = false;
            failedFrame = i;
            break;
        }
        ++m_job.timings.frames;
        // The message carries the count as the renderer gives it after this frame; the loop
        // reads it afresh for its bound.
        frame.frameCount = m_job.renderer.GetFrameCount();
        if (!stage.Push(std::move(frame)))
            break;
        count = m_job.renderer.GetFrameCount();
    }
    stage.Finish();
    if (stage.Thrown().exception)
        return stage.Thrown();
    if (!stage.FrameError().empty())
        return {Result::End::FrameUnreadable, 0, stage.FrameError(), {}};
    if (!rendered)
        return {Result::End::RenderFailed, failedFrame, {}, {}};
    if (m_job.writeFailed)
        return {Result::End::WriteFailed, 0, {}, {}};
    return {};
}

bool FramePipeline::RenderOneFrame(long index, const std::string &bitmapPath)
{
    ExportClock::time_point t0 = ExportClock::now();
    m_job.renderer.SetFrameIndex(index);
    const bool saved = m_job.renderer.RenderFrame() && m_job.renderer.SaveImageToFile(bitmapPath.c_str());
    m_job.timings.render += Seconds(t0, ExportClock::now());
    return saved;
}

bool FramePipeline::ConvertFrame(RenderedFrame &frame, std::string &whyNot)
{
    ExportClock::time_point t0 = ExportClock::now();
    imaging::Image image;
    image.ReuseBuffer(m_pixelBuffers.Take());
    const bool loaded = image.Load(frame.bitmap.Path(), imaging::FormatBmp);
    const int width = image.Width(), height = image.Height();
    if (loaded && width == kFrameSize && height == kFrameSize)
        frame.pixels = image.TakeBgr24BottomUp();
    const std::string bitmapPath = frame.bitmap.Path();
    frame.bitmap.Remove();
    ExportClock::time_point t1 = ExportClock::now();
    m_job.timings.frameFile += Seconds(t0, t1);
    if (frame.pixels.size() != std::size_t(kFrameSize) * kFrameSize * 3) {
        whyNot = bitmapPath + ": " +
                 (!loaded ? image.LastError() : std::to_string(width) + " x " + std::to_string(height) + " pixels");
        return false;
    }

    uint32_t length = kFrameSize * kFrameSize * 3 / 2;
    frame.i420 = m_i420Buffers.Take();
    frame.i420.resize(length);
    ConvertDibToI420(frame.pixels.data(), kFrameSize, kFrameSize, frame.i420.data(), length);
    m_pixelBuffers.Put(std::move(frame.pixels));
    frame.pixels = {};
    m_job.timings.convert += Seconds(t1, ExportClock::now());
    return true;
}

bool FramePipeline::EncodeFrame(const RenderedFrame &frame)
{
    ExportClock::time_point t0 = ExportClock::now();
    double writtenBefore = m_job.timings.write;
    m_encodingFrame = frame.index;
    m_untold.push_back({frame.index, frame.frameCount});
    const int out = m_job.encoder.Encode(frame.i420.data());
    // The samples are written from inside Encode; that time counts as writing.
    m_job.timings.encode += Seconds(t0, ExportClock::now()) - (m_job.timings.write - writtenBefore);
    if (m_job.writeFailed)
        return false;
    TellProgress(std::size_t(std::max(out, 0)));
    return true;
}

bool FramePipeline::FlushEncoder()
{
    ExportClock::time_point t0 = ExportClock::now();
    double writtenBefore = m_job.timings.write;
    m_job.encoder.Flush();
    m_job.timings.encode += Seconds(t0, ExportClock::now()) - (m_job.timings.write - writtenBefore);
    if (m_job.writeFailed)
        return false;
    // Also the frames whose pictures the encoder dropped.
    TellProgress(m_untold.size());
    return true;
}

void FramePipeline::TellProgress(std::size_t frames)
{
    for (; frames > 0 && !m_untold.empty(); --frames) {
        const Progress next = m_untold.front();
        m_encodingFrame = next.index;
        m_job.progress(next.index, next.frameCount);
        m_untold.pop_front();
    }
}

} // namespace quillo::exporter
