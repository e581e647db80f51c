#pragma once
// The messages between the export worker and the main frame, and the interface through which
// the worker reaches the main frame.

#include <cstdint>
#include <string>

namespace quillo::exporter {

constexpr unsigned WM_QUIT = 0x0012;
constexpr unsigned WM_USER = 0x0400;
// main frame -> worker: run one export job (wParam 0, lParam the video frame rate, not read)
constexpr unsigned WM_EXPORT_START = WM_USER + 210; // 0x4D2
// worker -> main frame: frame wParam (0-based) is in the MP4; lParam = the movie's frame count
constexpr unsigned WM_EXPORT_PROGRESS = WM_USER + 222; // 0x4DE
// worker -> main frame: the job is over, also one that failed; lParam = elapsed milliseconds
constexpr unsigned WM_EXPORT_DONE = WM_USER + 223; // 0x4DF
// worker -> main frame: the frame renderer cannot be created
constexpr unsigned WM_RENDERER_MISSING = WM_USER + 230; // 0x4E6

// What went wrong in a job.
enum class ExportError {
    None,
    RendererMissing,   // no frame renderer: nothing was rendered
    MovieUnreadable,   // the movie file cannot be opened or holds no movie
    MovieIncomplete,   // the movie file ends before the movie does (cut off or damaged)
    MovieEmpty,        // the movie has no frames (no photo made it into the movie)
    RendererFailed,    // a frame could not be rendered
    TempFolderFailed,  // the temporary folder cannot be made or written (not for lack of room)
    FrameUnreadable,   // a frame bitmap could not be loaded or has the wrong size
    OutputNotCreated,  // the MP4 file cannot be created where the user chose (or no encoder)
    OutputWriteFailed, // writing the MP4 file failed
    DiskFull,          // no room left on the disk (temporary folder or output folder)
    OutOfMemory,       // memory ran out
    AudioUnreadable,   // a notice, not a failure: the MP3 cannot be read, the video has no sound
};

// The reason in plain words for the user, in the program's language; "" for None.
const char *ExportErrorText(ExportError error);

// How the last job ended, for the main frame to read after that job's WM_EXPORT_DONE.
struct ExportOutcome {
    bool succeeded = false;           // the MP4 is complete; else the chosen file is as it was
    ExportError error = ExportError::None; // why not; None when it succeeded
    std::string detail;               // for a log or a details line: path, system message, frame
    bool audioLeftOut = false;        // the MP3 could not be read: the video has no sound track
    std::string audioDetail;          // the MP3 path and why
};

// The main frame's side. Called on the worker thread: implementations only queue (the main frame
// posts events to itself).
class IExportNotifyTarget {
public:
    virtual ~IExportNotifyTarget() = default;
    virtual void PostExportMessage(unsigned message, std::uintptr_t wParam,
                                   std::intptr_t lParam) = 0;
    // Sent before the job's WM_EXPORT_DONE, once per reason (ExportOutcome holds the same). A
    // failed job leaves no new MP4 behind and the chosen file as it was; AudioUnreadable alone
    // still delivers the video.
    virtual void PostExportError(ExportError error, const std::string &detail) = 0;
};

} // namespace quillo::exporter
