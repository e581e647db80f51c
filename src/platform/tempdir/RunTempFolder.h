#pragma once
// The run's private temporary folder. Every temporary file of the program (movie descriptions,
// preview movies, font files, frame bitmaps) lives in one folder that this process made for
// itself, so that two runs, or two users sharing /tmp, never meet in each other's files.

#include <string>

namespace quillo {

// The folder, made on first use under $TMPDIR (or /tmp) with mode 0700 and named
// "quillo-<process id>-XXXXXX", always ending in '/'. Thread-safe. Throws std::system_error when no folder can be made.
std::string RunTempFolder();

// Removes the folder with everything in it; the next RunTempFolder() makes a new one. The folder
// is also removed at normal process exit.
void RemoveRunTempFolder();

// Removes what earlier runs of this user left behind when they ended without cleaning up (a
// crash, a kill): the folders of runs whose process no longer runs, and the files they noted
// with PendingFileNote where those are still the files they made. Folders of running processes,
// of other users and of any other name stay.
void SweepStaleRunFolders();

// Notes, in the run's folder, a file this run makes outside it (a video being written beside
// the user's files), so that a later start removes it should this run end without doing so. The
// note names the file by its absolute path (a relative one is taken from the current folder at
// this time, as a later start may begin in any folder) and by its identity (device, inode and,
// where the file system keeps it, the time `fd`'s file was made), and goes with this object.
// Best effort: without a note the file is only not swept.
class PendingFileNote {
public:
    PendingFileNote() = default;
    PendingFileNote(const std::string &path, int fd);
    ~PendingFileNote();
    PendingFileNote(const PendingFileNote &) = delete;
    PendingFileNote &operator=(const PendingFileNote &) = delete;

private:
    std::string m_note;
};

// Creates a new file for writing that must not exist yet and is not followed through a link
// (O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600). Returns the descriptor, or -1 with errno set.
int CreateFileExclusive(const std::string &path);

// How a file writer creates its file: a file the user chose replaces what is there; a temporary
// file is always a new one, made with CreateFileExclusive.
enum class FileCreation { Replace, NewOnly };

// Opens `path` for writing (mode 0666 before the umask when replacing); the descriptor, or -1
// with errno set.
int CreateFileForWriting(const std::string &path, FileCreation how);

} // namespace quillo
