#include "export/GifThread.h"

#include "export/ConvertDibToI420.h"
#include "export/Mp3FrameReader.h"
#include "platform/imaging/Image.h"
#include "platform/tempdir/RunTempFolder.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace quillo::exporter {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrameSize = 540;
constexpr uint32_t kMovieTimeScale = 90000;
constexpr MP4Duration kFrameDuration = 3600; // 25 frames per second
constexpr uint8_t kVideoProfileLevel = 0xF5;
constexpr uint8_t kAudioProfileLevel = 0xF3;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Removes a file this job wrote; never anything but a regular file.
void RemoveFile(const std::string &path)
{
    std::error_code ignored;
    std::filesystem::path p(path);
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(p, ignored)))
        std::filesystem::remove(p, ignored);
}

// Errors that mean there is no room left for the file.
bool IsNoRoom(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

std::string SystemMessage(int error)
{
    return error != 0 ? std::error_code(error, std::generic_category()).message() : std::string("unknown error");
}

// The frame bitmaps of one job, in a folder of its own inside the run's temporary folder: two
// jobs at once (two workers in one process) never meet in each other's "Mq0.bmp", and the
// folder goes with everything in it when the job ends.
class JobFolder {
public:
    JobFolder()
    {
        std::string pattern;
        try {
            pattern = RunTempFolder() + "export-XXXXXX";
        } catch (const std::system_error &e) {
            m_errno = e.code().value();
            return;
        }
        if (::mkdtemp(pattern.data()) == nullptr) {
            m_errno = errno;
            return;
        }
        m_path = pattern + '/';
    }
    ~JobFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    JobFolder(const JobFolder &) = delete;
    JobFolder &operator=(const JobFolder &) = delete;

    // Ends in '/'; empty when the folder could not be made (Errno says why).
    const std::string &Path() const { return m_path; }
    int Errno() const { return m_errno; }

private:
    std::string m_path;
    int m_errno = 0;
};

// The VOS/VOL headers that xvidcore puts in front of the first VOP of a key frame: the
// decoder configuration of an MPEG-4 video track.
std::size_t HeaderBytesBeforeFirstVop(const uint8_t *data, int length)
{
    for (int i = 0; i + 3 < length; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6)
            return std::size_t(i);
    return 0;
}

} // namespace

const char *ExportErrorText(ExportError error)
{
    switch (error) {
    case ExportError::None:
        return "";
    case ExportError::RendererMissing:
        return "无法生成视频：播放组件不可用，请重新安装本程序。";
    case ExportError::MovieUnreadable:
        return "无法生成视频：预览影片无法打开，请重新预览后再试。";
    case ExportError::MovieIncomplete:
        return "无法生成视频：预览影片不完整或已损坏，请重新预览后再试。";
    case ExportError::MovieEmpty:
        return "无法生成视频：影片中没有画面，请先添加能打开的照片。";
    case ExportError::RendererFailed:
        return "无法生成视频：影片画面无法绘制。";
    case ExportError::TempFolderFailed:
        return "无法生成视频：临时文件夹无法写入。";
    case ExportError::FrameUnreadable:
        return "无法生成视频：影片画面无法读取。";
    case ExportError::OutputNotCreated:
        return "无法保存视频：所选文件夹不能写入，请换一个文件夹。";
    case ExportError::OutputWriteFailed:
        return "无法保存视频：写入视频文件时出错。";
    case ExportError::DiskFull:
        return "无法生成视频：磁盘已满，请清理磁盘空间后再试。";
    case ExportError::AudioUnreadable:
        return "背景音乐无法读取，视频中没有声音。";
    }
    return "";
}

CGifThread::CGifThread(RendererFactory rendererFactory)
    : m_rendererFactory(std::move(rendererFactory))
{
}

CGifThread::~CGifThread()
{
    Stop();
    CloseOutput();
}

bool CGifThread::Start()
{
    if (m_hThread.joinable())
        return false;
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.clear();
    }
    try {
        m_hThread = std::thread([this] { Run(); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void CGifThread::Stop()
{
    if (!m_hThread.joinable())
        return;
    PostThreadMessage(WM_QUIT);
    m_hThread.join();
}

bool CGifThread::PostThreadMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (!m_hThread.joinable())
        return false;
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back({message, wParam, lParam});
    }
    m_queueSignal.notify_one();
    return true;
}

CGifThread::Message CGifThread::GetMessage()
{
    std::unique_lock lock(m_queueMutex);
    m_queueSignal.wait(lock, [this] { return !m_queue.empty(); });
    Message m = m_queue.front();
    m_queue.pop_front();
    return m;
}

void CGifThread::SetMp4Path(const char *path)
{
    m_szMp4Path = path ? path : "";
}

void CGifThread::SetMp3Path(const char *path)
{
    m_szMp3Path = path ? path : "";
}

void CGifThread::Notify(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (m_hNotifyWnd)
        m_hNotifyWnd->PostExportMessage(message, wParam, lParam);
}

void CGifThread::ReportError(ExportError error, const std::string &detail)
{
    {
        std::lock_guard lock(m_outcomeMutex);
        if (error == ExportError::AudioUnreadable) {
            m_outcome.audioLeftOut = true;
            m_outcome.audioDetail = detail;
        } else if (m_outcome.error == ExportError::None) {
            m_outcome.error = error;
            m_outcome.detail = detail;
        } else {
            return; // a consequence of the failure already told
        }
    }
    if (m_hNotifyWnd)
        m_hNotifyWnd->PostExportError(error, detail);
}

void CGifThread::ReportOutputWriteFailed()
{
    const int error = m_nWriteErrno;
    ReportError(IsNoRoom(error) ? ExportError::DiskFull : ExportError::OutputWriteFailed,
                m_szMp4Path + ": " + SystemMessage(error));
}

void CGifThread::ReportRendererProblem(long frame)
{
    const std::string where = frame < 0 ? m_szSwfPath : m_szSwfPath + ": frame " + std::to_string(frame);
    switch (m_renderer->LastProblem()) {
    case swfplayer::FrameRendererProblem::MovieUnreadable:
        ReportError(ExportError::MovieUnreadable, where);
        return;
    case swfplayer::FrameRendererProblem::MovieIncomplete:
        ReportError(ExportError::MovieIncomplete, where);
        return;
    case swfplayer::FrameRendererProblem::FileNotWritten: {
        const int error = m_renderer->LastErrno();
        ReportError(IsNoRoom(error) ? ExportError::DiskFull : ExportError::TempFolderFailed,
                    "frame " + std::to_string(frame) + " bitmap in the temporary folder: " + SystemMessage(error));
        return;
    }
    case swfplayer::FrameRendererProblem::None:
    case swfplayer::FrameRendererProblem::Other:
        break;
    }
    ReportError(ExportError::RendererFailed, where);
}

ExportTimings CGifThread::LastTimings() const
{
    std::lock_guard lock(m_timingsMutex);
    return m_lastTimings;
}

ExportOutcome CGifThread::LastOutcome() const
{
    std::lock_guard lock(m_outcomeMutex);
    return m_lastOutcome;
}

int CGifThread::Run()
{
    try {
        if (m_rendererFactory)
            m_renderer = m_rendererFactory();
    } catch (const std::exception &) {
        m_renderer.reset();
    }
    if (!m_renderer)
        Notify(WM_RENDERER_MISSING, 0, 0);

    for (;;) {
        Message msg = GetMessage();
        if (msg.message == WM_QUIT)
            break;
        if (msg.message != WM_EXPORT_START)
            continue;
        Clock::time_point t0 = Clock::now();
        ExportMovie();
        auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0);
        Notify(WM_EXPORT_DONE, 0, std::intptr_t(elapsedMs.count()));
    }
    m_renderer.reset();
    return 0;
}

bool CGifThread::OpenOutput(int width, int height)
{
    CloseOutput();
    m_bDecoderConfigSet = false;
    m_bWriteFailed = false;
    m_nWriteErrno = 0;

    CXvidEncoder::GlobalInit();
    m_pEncoder = std::make_unique<CXvidEncoder>();
    m_pEncoder->Attach(width, height, this);
    if (!m_pEncoder->Open()) {
        ReportError(ExportError::OutputNotCreated, "the video encoder cannot be created");
        return false;
    }

    m_hMp4File = MP4Create(m_szMp4Path.c_str(), 0);
    if (m_hMp4File == MP4_INVALID_FILE_HANDLE) {
        const int error = errno;
        ReportError(IsNoRoom(error) ? ExportError::DiskFull : ExportError::OutputNotCreated,
                    m_szMp4Path + ": " + SystemMessage(error));
        return false;
    }
    MP4SetTimeScale(m_hMp4File, kMovieTimeScale);
    m_nVideoTrack = MP4AddVideoTrack(m_hMp4File, kMovieTimeScale, kFrameDuration, uint16_t(width),
                                     uint16_t(height), MP4_MPEG4_VIDEO_TYPE);
    if (m_nVideoTrack == MP4_INVALID_TRACK_ID) {
        ReportError(ExportError::OutputNotCreated, m_szMp4Path + ": no video track");
        return false;
    }
    MP4SetVideoProfileLevel(m_hMp4File, kVideoProfileLevel);

    if (m_bHasAudio) {
        // The track takes the MP3's own timing: its sampling frequency as time scale and its
        // frame length in samples as sample duration. An MP3 without one readable frame gets no
        // track at all (an empty track makes players refuse the file); the user is told.
        m_nAudioSampleRate = 0;
        m_nAudioVersion = 0;
        CMp3FrameReader probe;
        if (probe.Open(m_szMp3Path.c_str()) == 0xFFFFFFFF || probe.NextFrameSize() <= 0) {
            ReportError(ExportError::AudioUnreadable, m_szMp3Path + ": no MPEG audio Layer III frame can be read");
            return true;
        }
        m_nAudioSampleRate = probe.SampleRate();
        m_nAudioVersion = probe.Version();
        const uint8_t audioType = probe.Version() == 1 ? MP4_MPEG1_AUDIO_TYPE : MP4_MPEG2_AUDIO_TYPE;
        m_nAudioTrack = MP4AddAudioTrack(m_hMp4File, uint32_t(probe.SampleRate()),
                                         MP4Duration(probe.SamplesPerFrame()), audioType);
        probe.Close();
        if (m_nAudioTrack == MP4_INVALID_TRACK_ID) {
            ReportError(ExportError::OutputNotCreated, m_szMp4Path + ": no audio track");
            return false;
        }
        MP4SetAudioProfileLevel(m_hMp4File, kAudioProfileLevel);
    }
    return true;
}

bool CGifThread::CloseOutput()
{
    bool complete = true;
    if (m_hMp4File != MP4_INVALID_FILE_HANDLE) {
        complete = MP4Close(m_hMp4File, 0);
        int none = 0;
        if (!complete)
            m_nWriteErrno.compare_exchange_strong(none, errno);
        m_hMp4File = MP4_INVALID_FILE_HANDLE;
    }
    if (m_pEncoder) {
        m_pEncoder->Close();
        m_pEncoder.reset();
    }
    m_nVideoTrack = MP4_INVALID_TRACK_ID;
    m_nAudioTrack = MP4_INVALID_TRACK_ID;
    return complete;
}

bool CGifThread::ExportMovie()
{
    Clock::time_point started = Clock::now();
    m_timings = {};
    {
        std::lock_guard lock(m_outcomeMutex);
        m_outcome = {};
    }
    bool ok = false;
    bool converting = false;
    try {
        if (!m_renderer) {
            ReportError(ExportError::RendererMissing, m_szSwfPath);
        } else {
            JobFolder folder;
            if (folder.Path().empty()) {
                ReportError(IsNoRoom(folder.Errno()) ? ExportError::DiskFull : ExportError::TempFolderFailed,
                            "temporary folder: " + SystemMessage(folder.Errno()));
            } else if (OpenOutput(kFrameSize, kFrameSize)) {
                m_renderer->SetSwfFile(m_szSwfPath.c_str());
                m_renderer->SetImageWidth(kFrameSize);
                m_renderer->SetImageHeight(kFrameSize);
                m_renderer->SetRenderOption(0);
                converting = true;
                ok = RenderFrames(folder.Path());
                if (ok && m_nAudioTrack != MP4_INVALID_TRACK_ID) {
                    Clock::time_point t = Clock::now();
                    WriteAudioTrack(m_szMp3Path.c_str());
                    m_timings.write += Seconds(t, Clock::now());
                    if (m_bWriteFailed) {
                        ReportOutputWriteFailed();
                        ok = false;
                    }
                }
            }
        }
    } catch (const std::exception &e) {
        // The renderer (or an allocation) threw: the job ends like any other failed job.
        ReportError(ExportError::RendererFailed, e.what());
        ok = false;
    }
    if (converting) {
        try {
            m_renderer->EndConversion();
        } catch (const std::exception &) {
        }
    }
    Clock::time_point closing = Clock::now();
    const bool outputCreated = m_hMp4File != MP4_INVALID_FILE_HANDLE;
    bool complete = CloseOutput();
    m_timings.write += Seconds(closing, Clock::now());
    if (ok && !complete) {
        ReportOutputWriteFailed();
        ok = false;
    }
    // A file that this job created but could not finish must not look like a finished video.
    if (!ok && outputCreated)
        RemoveFile(m_szMp4Path);

    m_timings.total = Seconds(started, Clock::now());
    {
        std::lock_guard lock(m_outcomeMutex);
        m_outcome.succeeded = ok;
        m_lastOutcome = m_outcome;
    }
    std::lock_guard lock(m_timingsMutex);
    m_lastTimings = m_timings;
    return ok;
}

namespace {

// A queue of at most `depth` items between two threads. close() ends it for the reader once it
// is empty; stop() drops what it holds and refuses more at once.
template <class T>
class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t depth) : m_depth(depth) {}

    // Waits while the queue is full; false once it was stopped (or closed).
    bool Push(T item)
    {
        std::unique_lock lock(m_mutex);
        m_signal.wait(lock, [this] { return m_stopped || m_closed || m_items.size() < m_depth; });
        if (m_stopped || m_closed)
            return false;
        m_items.push_back(std::move(item));
        m_signal.notify_all();
        return true;
    }
    // Waits for an item; false when the queue is closed and empty, or stopped.
    bool Pop(T &item)
    {
        std::unique_lock lock(m_mutex);
        m_signal.wait(lock, [this] { return m_stopped || m_closed || !m_items.empty(); });
        if (m_stopped || m_items.empty())
            return false;
        item = std::move(m_items.front());
        m_items.pop_front();
        m_signal.notify_all();
        return true;
    }
    void Close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_signal.notify_all();
    }
    void Stop()
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_items.clear();
        m_signal.notify_all();
    }

private:
    const std::size_t m_depth;
    std::mutex m_mutex;
    std::condition_variable m_signal;
    std::deque<T> m_items;
    bool m_closed = false;
    bool m_stopped = false;
};

} // namespace

// Converts, encodes and writes the frames that the worker has rendered, on two threads of its
// own (one converts, one encodes and writes), so that the next frames render meanwhile. Frames
// go through in order; each one's progress message is posted once it is in the MP4. A failed
// write stops the stage: the frames still queued are dropped and Push refuses more.
class CGifThread::EncodeStage {
public:
    explicit EncodeStage(CGifThread &owner) : m_owner(owner)
    {
        try {
            m_converter = std::thread([this] { ConvertLoop(); });
            m_encoder = std::thread([this] { EncodeLoop(); });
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
            if (!m_failed)
                m_failed = !m_owner.ConvertFrame(frame, m_frameError) || !m_owner.EncodeFrame(frame);
            m_owner.m_i420Buffers.Put(std::move(frame.i420));
            return !m_failed;
        }
        return m_rendered.Push(std::move(frame));
    }

    // Why a frame bitmap could not be taken in (the frames before it are in the file); empty
    // when every frame was. Read after Finish.
    const std::string &FrameError() const { return m_frameError; }

    // Waits until every frame handed over is written (or the stage stopped); ends the threads.
    void Finish()
    {
        m_rendered.Close();
        if (m_converter.joinable())
            m_converter.join();
        m_converted.Close();
        if (m_encoder.joinable())
            m_encoder.join();
    }

private:
    // Enough frames (under 1 MB each) to carry the encoder through the stretches where
    // rendering is quicker than encoding, and rendering through the transitions, which are slower.
    static constexpr std::size_t kRenderedDepth = 16;
    static constexpr std::size_t kConvertedDepth = 4;

    void ConvertLoop()
    {
        try {
            RenderedFrame frame;
            while (m_rendered.Pop(frame)) {
                if (!m_owner.ConvertFrame(frame, m_frameError)) {
                    // The frames before this one still get encoded; the later ones are dropped
                    // (with their bitmaps) and the worker renders no more.
                    m_rendered.Stop();
                    break;
                }
                if (!m_converted.Push(std::move(frame)))
                    break;
            }
        } catch (const std::exception &) {
            Fail(); // out of memory: the job ends like one whose file cannot be written
        }
        m_converted.Close();
    }
    void EncodeLoop()
    {
        try {
            RenderedFrame frame;
            while (m_converted.Pop(frame)) {
                if (!m_owner.EncodeFrame(frame)) {
                    Fail();
                    return;
                }
                m_owner.m_i420Buffers.Put(std::move(frame.i420));
            }
        } catch (const std::exception &) {
            Fail();
        }
    }
    void Fail()
    {
        m_owner.m_bWriteFailed = true;
        m_rendered.Stop();
        m_converted.Stop();
    }

    CGifThread &m_owner;
    BoundedQueue<RenderedFrame> m_rendered{kRenderedDepth};
    BoundedQueue<RenderedFrame> m_converted{kConvertedDepth};
    std::thread m_converter;
    std::thread m_encoder;
    bool m_inline = false;
    bool m_failed = false;
    std::string m_frameError; // written by the conversion thread (or inline) only
};

std::vector<uint8_t> CGifThread::BufferPool::Take()
{
    std::lock_guard lock(m_mutex);
    if (m_free.empty())
        return {};
    std::vector<uint8_t> buffer = std::move(m_free.back());
    m_free.pop_back();
    return buffer;
}

void CGifThread::BufferPool::Put(std::vector<uint8_t> buffer)
{
    // No more than the frames that can be on their way at once come back.
    constexpr std::size_t kMostKept = 32;
    std::lock_guard lock(m_mutex);
    if (buffer.capacity() > 0 && m_free.size() < kMostKept)
        m_free.push_back(std::move(buffer));
}

void CGifThread::BufferPool::Clear()
{
    std::lock_guard lock(m_mutex);
    m_free = {};
}

CGifThread::FrameBitmap &CGifThread::FrameBitmap::operator=(FrameBitmap &&other) noexcept
{
    if (this != &other) {
        Remove();
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

void CGifThread::FrameBitmap::Remove()
{
    if (!m_path.empty())
        RemoveFile(m_path);
    m_path.clear();
}

bool CGifThread::RenderFrames(const std::string &jobFolder)
{
    if (!m_renderer->BeginConversion()) {
        ReportRendererProblem(-1);
        return false;
    }
    long count = m_renderer->GetFrameCount();
    if (count <= 0) {
        // A video without frames is no video (players refuse a 0 x 0 track).
        ReportError(ExportError::MovieEmpty, m_szSwfPath);
        return false;
    }
    struct ReleaseBuffers {
        CGifThread &owner;
        ~ReleaseBuffers()
        {
            owner.m_pixelBuffers.Clear();
            owner.m_i420Buffers.Clear();
        }
    } releaseBuffers{*this}; // declared before the stage: runs after its threads have ended
    EncodeStage stage(*this);
    // The worker only renders and saves; loading each bitmap is the conversion thread's, so that
    // the renderer goes on with the next frame meanwhile.
    bool rendered = true;
    long failedFrame = 0;
    for (long i = 0; i <= count - 1; ++i) {
        RenderedFrame frame;
        frame.index = i;
        frame.bitmap = FrameBitmap(jobFolder + "Mq" + std::to_string(static_cast<unsigned>(i)) + ".bmp");
        if (!RenderOneFrame(i, frame.bitmap.Path())) {
            rendered = false;
            failedFrame = i;
            break;
        }
        ++m_timings.frames;
        // The message carries the count as the renderer gives it after this frame; the loop
        // reads it afresh for its bound.
        frame.frameCount = m_renderer->GetFrameCount();
        if (!stage.Push(std::move(frame)))
            break;
        count = m_renderer->GetFrameCount();
    }
    // The frames before a failed one still go into the file (and report their progress) before
    // the error is told; the earliest failure is the one told.
    stage.Finish();
    if (!stage.FrameError().empty()) {
        ReportError(ExportError::FrameUnreadable, stage.FrameError());
        return false;
    }
    if (!rendered) {
        ReportRendererProblem(failedFrame);
        return false;
    }
    if (m_bWriteFailed) {
        ReportOutputWriteFailed();
        return false;
    }
    return true;
}

bool CGifThread::RenderOneFrame(long index, const std::string &bitmapPath)
{
    Clock::time_point t0 = Clock::now();
    m_renderer->SetFrameIndex(index);
    const bool saved = m_renderer->RenderFrame() && m_renderer->SaveImageToFile(bitmapPath.c_str());
    m_timings.render += Seconds(t0, Clock::now());
    return saved;
}

bool CGifThread::ConvertFrame(RenderedFrame &frame, std::string &whyNot)
{
    Clock::time_point t0 = Clock::now();
    imaging::Image image;
    image.ReuseBuffer(m_pixelBuffers.Take());
    const bool loaded = image.Load(frame.bitmap.Path(), imaging::FormatBmp);
    const int width = image.Width(), height = image.Height();
    if (loaded && width == kFrameSize && height == kFrameSize)
        frame.pixels = image.TakeBgr24BottomUp();
    const std::string bitmapPath = frame.bitmap.Path();
    frame.bitmap.Remove();
    Clock::time_point t1 = Clock::now();
    m_timings.frameFile += Seconds(t0, t1);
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
    m_timings.convert += Seconds(t1, Clock::now());
    return true;
}

bool CGifThread::EncodeFrame(const RenderedFrame &frame)
{
    Clock::time_point t0 = Clock::now();
    double writtenBefore = m_timings.write;
    m_pEncoder->Encode(frame.i420.data());
    // The sample is written from inside Encode; that time counts as writing.
    m_timings.encode += Seconds(t0, Clock::now()) - (m_timings.write - writtenBefore);
    if (m_bWriteFailed)
        return false;
    Notify(WM_EXPORT_PROGRESS, std::uintptr_t(frame.index), std::intptr_t(frame.frameCount));
    return true;
}

bool CGifThread::OnEncodedFrame(const uint8_t *data, int keyFrame, int length)
{
    Clock::time_point t0 = Clock::now();
    if (!m_bDecoderConfigSet && keyFrame) {
        std::size_t headers = HeaderBytesBeforeFirstVop(data, length);
        if (headers > 0) {
            MP4SetTrackESConfiguration(m_hMp4File, m_nVideoTrack, data, uint32_t(headers));
            m_bDecoderConfigSet = true;
        }
    }
    bool written = MP4WriteSample(m_hMp4File, m_nVideoTrack, data, uint32_t(length),
                                  MP4_INVALID_DURATION, 0, keyFrame != 0);
    if (!written) {
        int none = 0;
        m_nWriteErrno.compare_exchange_strong(none, errno);
        m_bWriteFailed = true;
    }
    m_timings.write += Seconds(t0, Clock::now());
    return written;
}

void CGifThread::WriteAudioTrack(const char *mp3Path)
{
    CMp3FrameReader reader;
    if (reader.Open(mp3Path) == 0xFFFFFFFF)
        return;
    // The track was made for this file's timing; a file that changed since has none of it.
    if (reader.SampleRate() != m_nAudioSampleRate || reader.Version() != m_nAudioVersion)
        return;
    std::vector<uint8_t> buffer;
    for (int n = reader.NextFrameSize(); n > 0; n = reader.NextFrameSize()) {
        buffer.resize(std::size_t(n));
        if (!reader.ReadFrame(buffer.data(), n))
            break;
        if (!MP4WriteSample(m_hMp4File, m_nAudioTrack, buffer.data(), uint32_t(n),
                            MP4_INVALID_DURATION, 0, true)) {
            int none = 0;
            m_nWriteErrno.compare_exchange_strong(none, errno);
            m_bWriteFailed = true;
            break;
        }
    }
    reader.Close();
}

} // namespace quillo::exporter
