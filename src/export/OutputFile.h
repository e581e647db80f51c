#pragma once
// The file the user chose for the video. The video is written under a temporary name in the same
// folder and takes the chosen name only once it is complete: a job that fails or stops part-way
// leaves what was there before (a video the user agreed to overwrite) as it was, and no
// half-written file anywhere: also when the folder is renamed meanwhile, and, through a note in
// the run's temporary folder, after the program was killed, once it starts again.

#include "platform/tempdir/RunTempFolder.h"

#include <memory>
#include <string>

namespace quillo::exporter {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Opens a new file for the video that is to replace `target` (a link is followed to the file
    // it names); the descriptor, which the caller owns from then on, or -1 with errno set. A
    // target that exists but is no regular file (a device) is written directly, as it is. An
    // existing file that this user may not write is refused, as writing over it would be.
    int Create(const std::string &target);
    // Gives the written file the target's name; false with errno set, and the temporary file
    // removed. Call after the descriptor was closed.
    bool Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();

private:
    void Forget();
    void CloseFolder();

    std::string m_target;                    // the file to replace, links resolved
    std::string m_temporary;                 // empty when the target is written directly
    std::string m_temporaryName;             // its name in m_folder
    int m_folder = -1;                       // the folder the temporary file was made in, wherever it moves
    std::unique_ptr<PendingFileNote> m_note; // lets a later start remove it after a crash
};

} // namespace quillo::exporter
