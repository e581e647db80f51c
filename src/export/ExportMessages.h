#pragma once
// What passes between the export worker and the window: the thread messages that the worker's
// own queue takes, and the notifications the worker gives as it runs a job, with the job's
// outcome.

#include <string>

namespace quillo::exporter {

constexpr unsigned WM_QUIT = 0x0012;
constexpr unsigned WM_USER = 0x0400;
// main frame -> worker: run one export job
constexpr unsigned WM_EXPORT_START = WM_USER + 210; // 0x4D2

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
    FileTooLarge,      // a file grew past the size the system lets this program write (a file-size limit)
    OutOfMemory,       // memory ran out
    AudioUnreadable,   // a notice, not a failure: the MP3 cannot be read, the video has no sound
};

// The reason in plain words for the user, in the program's language; "" for None.
const char *ExportErrorText(ExportError error);

// How a job ended, told with its end.
struct ExportOutcome {
    bool succeeded = false;           // the MP4 is complete; else the chosen file is as it was
    ExportError error = ExportError::None; // why not; None when it succeeded
    std::string detail;               // for a log or a details line: path, system message, frame
    bool audioLeftOut = false;        // the MP3 could not be read: the video has no sound track
    std::string audioDetail;          // the MP3 path and why

    // Notes a reason of the running job. The first failure is the one that ended the job; the
    // ones after it follow from it and are dropped. AudioUnreadable is a notice beside it.
    void Note(ExportError reason, const std::string &reasonDetail);
};

// Where the worker tells how its jobs go. Called on the worker's threads (progress on the
// thread that writes the frames): an implementation for a window only hands each call on to
// its own thread.
class IExportNotify {
public:
    virtual ~IExportNotify() = default;
    // Frame `frame` (from 0) is in the MP4; `frameCount` is the movie's frame count as the
    // renderer gave it after that frame.
    virtual void OnProgress(long frame, long frameCount) = 0;
    // The job is over, also one that failed; exactly once per job, after its last progress.
    virtual void OnDone(const ExportOutcome &outcome) = 0;
    // The frame renderer cannot be created; told once, when the worker starts.
    virtual void OnRendererMissing() = 0;
};

} // namespace quillo::exporter
