#pragma once
// The messages between the export worker and the main frame, and the interface through which
// the worker reaches the main frame.

#include <cstdint>
#include <string>

namespace quillo::exporter {

constexpr unsigned WM_QUIT = 0x0012;
constexpr unsigned WM_USER = 0x0400;
// main frame -> worker: run one export job (wParam 0, lParam 25, not read)
constexpr unsigned WM_EXPORT_START = WM_USER + 210; // 0x4D2
// worker -> main frame: frame wParam (0-based) is in the MP4; lParam = the movie's frame count
constexpr unsigned WM_EXPORT_PROGRESS = WM_USER + 222; // 0x4DE
// worker -> main frame: the job is over, also one that failed; lParam = elapsed milliseconds
constexpr unsigned WM_EXPORT_DONE = WM_USER + 223; // 0x4DF
// worker -> main frame: the frame renderer cannot be created
constexpr unsigned WM_RENDERER_MISSING = WM_USER + 230; // 0x4E6

// What went wrong in a job, for the user.
enum class ExportError {
    RendererMissing,   // no frame renderer: nothing was rendered
    RendererFailed,    // the renderer could not set up the movie, render or save a frame
    FrameUnreadable,   // a frame bitmap could not be loaded or has the wrong size
    OutputNotCreated,  // the MP4 file (or the encoder) could not be created
    OutputWriteFailed, // writing the MP4 file failed (disk full, ...)
    AudioUnreadable,   // the MP3 cannot be read as Layer III: the video has no sound
};

// The main frame's side. Called on the worker thread: implementations only queue (the main frame
// posts events to itself).
class IExportNotifyTarget {
public:
    virtual ~IExportNotifyTarget() = default;
    virtual void PostExportMessage(unsigned message, std::uintptr_t wParam,
                                   std::intptr_t lParam) = 0;
    // Sent before the job's WM_EXPORT_DONE. A failed job leaves no MP4 behind; AudioUnreadable
    // alone still delivers the video.
    virtual void PostExportError(ExportError error, const std::string &detail) = 0;
};

} // namespace quillo::exporter
