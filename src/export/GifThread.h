#pragma once
// The export worker: one thread with its own message queue. Each WM_EXPORT_START renders the
// movie frame by frame through the frame renderer, converts and encodes every frame, writes the
// samples into an MP4 file with an optional MP3 sound track, and reports progress and the end of
// the job to the notify target.

#include "export/ExportMessages.h"
#include "export/XvidEncoder.h"
#include "platform/mp4/mp4.h"
#include "platform/swfplayer/FrameRenderer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quillo::exporter {

// Where the time of the last job went, in seconds.
struct ExportTimings {
    double render = 0;    // renderer: render a frame and write its bitmap (the worker)
    double frameFile = 0; // load the frame bitmap with the image kit, delete it (conversion thread)
    double convert = 0;   // colour conversion
    double encode = 0;    // xvidcore
    double write = 0;     // MP4 samples, audio track and index
    double total = 0;
    long frames = 0;
};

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
    bool PostThreadMessage(unsigned message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

    // The output path; the system code page is UTF-8 here, so it is kept as it is.
    void SetMp4Path(const char *path);
    void SetMp3Path(const char *path);

    bool OnEncodedFrame(const uint8_t *data, int keyFrame, int length) override;

    // The thread body; returns 0.
    virtual int Run();
    bool OpenOutput(int width, int height);
    bool ExportMovie();
    void WriteAudioTrack(const char *mp3Path);

    // Timings of the last finished job (read after its WM_EXPORT_DONE).
    ExportTimings LastTimings() const;
    // How the last job ended: success, or the reason why not, and whether its sound was left
    // out. Complete before the job's WM_EXPORT_DONE is posted; read it on the user-interface
    // thread when that message arrives.
    ExportOutcome LastOutcome() const;

    // Written by the main frame while no job runs, just before it posts WM_EXPORT_START.
    int m_bHasAudio = 0;
    std::string m_szSwfPath;
    IExportNotifyTarget *m_hNotifyWnd = nullptr;

private:
    struct Message {
        unsigned message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };
    Message GetMessage();
    void Notify(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    // Records the job's reason (the first one counts; AudioUnreadable is a notice beside it)
    // and tells the notify target.
    void ReportError(ExportError error, const std::string &detail);
    // Reports a failed write of the MP4 file: the disk is full, or another write error.
    void ReportOutputWriteFailed();
    // Reports why the renderer refused the movie or a frame.
    void ReportRendererProblem(long frame);
    // A frame bitmap in the temporary folder, deleted with its owner: also the bitmaps of frames
    // that a failed job drops on their way.
    class FrameBitmap {
    public:
        FrameBitmap() = default;
        explicit FrameBitmap(std::string path) : m_path(std::move(path)) {}
        FrameBitmap(FrameBitmap &&other) noexcept : m_path(std::exchange(other.m_path, {})) {}
        FrameBitmap &operator=(FrameBitmap &&other) noexcept;
        ~FrameBitmap() { Remove(); }
        const std::string &Path() const { return m_path; }
        void Remove();

    private:
        std::string m_path;
    };
    struct RenderedFrame {
        FrameBitmap bitmap;          // as the renderer saved it
        std::vector<uint8_t> pixels; // once loaded: bottom-up BGR rows
        std::vector<uint8_t> i420;   // once converted
        long index = 0;
        long frameCount = 0; // for the progress message
    };
    class EncodeStage;
    // Frame buffers that a later stage is done with, for the next frames: each frame then needs
    // no new memory (which the system would have to clear and map again and again).
    class BufferPool {
    public:
        std::vector<uint8_t> Take();
        void Put(std::vector<uint8_t> buffer);
        void Clear(); // at the end of a job: the memory goes back

    private:
        std::mutex m_mutex;
        std::vector<std::vector<uint8_t>> m_free;
    };
    BufferPool m_pixelBuffers;
    BufferPool m_i420Buffers;
    // Renders, converts and encodes every frame; the frame bitmaps go to `jobFolder`.
    bool RenderFrames(const std::string &jobFolder);
    // Renders frame `index` and has the renderer save it as `bitmapPath`; false when either
    // failed.
    bool RenderOneFrame(long index, const std::string &bitmapPath);
    // The encode stage's two steps, each on a thread of its own: loading the frame bitmap
    // (deleting it) and the colour conversion, and the encoding (the sample is written from
    // inside the encoder) with the progress message. ConvertFrame is false, with the reason in
    // `whyNot`, when the bitmap cannot be loaded or has the wrong size; EncodeFrame is false when
    // writing failed.
    bool ConvertFrame(RenderedFrame &frame, std::string &whyNot);
    bool EncodeFrame(const RenderedFrame &frame);
    // Closes what OpenOutput opened; true when the MP4 file is complete.
    bool CloseOutput();

    RendererFactory m_rendererFactory;
    std::string m_szMp4Path;
    std::string m_szMp3Path;
    std::thread m_hThread;
    std::mutex m_queueMutex;
    std::condition_variable m_queueSignal;
    std::deque<Message> m_queue;

    std::unique_ptr<swfplayer::IFrameRenderer> m_renderer; // worker thread only
    std::unique_ptr<CXvidEncoder> m_pEncoder;
    MP4FileHandle m_hMp4File = MP4_INVALID_FILE_HANDLE;
    MP4TrackId m_nVideoTrack = MP4_INVALID_TRACK_ID;
    MP4TrackId m_nAudioTrack = MP4_INVALID_TRACK_ID;
    bool m_bDecoderConfigSet = false;
    std::atomic<bool> m_bWriteFailed = false;
    std::atomic<int> m_nWriteErrno = 0; // of the first failed write of the MP4 file
    int m_nAudioSampleRate = 0;
    int m_nAudioVersion = 0;

    mutable std::mutex m_outcomeMutex;
    ExportOutcome m_lastOutcome;
    ExportOutcome m_outcome; // of the running job (worker thread)

    mutable std::mutex m_timingsMutex;
    ExportTimings m_lastTimings;
    ExportTimings m_timings; // of the running job; convert, encode and write belong to the
                             // encode stage while it runs
};

} // namespace quillo::exporter
