#include "platform/tempdir/RunTempFolder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quillo {
namespace {

constexpr char kFolderPrefix[] = "quillo-";
constexpr char kPendingPrefix[] = "pending-";

std::mutex g_mutex;
std::string g_folder; // empty until made
int g_folderLock = -1; // the folder, open and locked while this process uses it

// The folder under which runs make their folders: $TMPDIR or /tmp, ending in '/'.
std::string OuterFolder()
{
    const char *outer = std::getenv("TMPDIR");
    std::string folder = outer && *outer ? outer : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

// The folder's name carries the process id, and the process holds a lock on it while it runs:
// a later start tells a folder left by a run that ended without cleaning up (a crash, a kill)
// from one still in use, also of a run that another process namespace numbers differently.
std::string MakeFolder()
{
    std::string pattern = OuterFolder() + kFolderPrefix + std::to_string(::getpid()) + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) // mkdtemp makes it 0700
        throw std::system_error(errno, std::generic_category(), "cannot make a temporary folder in " + pattern);
    g_folderLock = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (g_folderLock >= 0)
        ::flock(g_folderLock, LOCK_EX | LOCK_NB);
    return pattern + '/';
}

// The process id in a run folder's name "quillo-<pid>-XXXXXX"; 0 for any other name.
pid_t RunFolderProcess(const std::string &name)
{
    const std::size_t prefix = sizeof kFolderPrefix - 1;
    const std::size_t dash = name.find('-', prefix);
    if (name.compare(0, prefix, kFolderPrefix) != 0 || dash == std::string::npos || dash == prefix ||
        dash > prefix + 9 || name.size() != dash + 7)
        return 0;
    pid_t pid = 0;
    for (std::size_t i = prefix; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

bool ProcessIsGone(pid_t pid)
{
    return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// What tells one file from another that later takes its name, even its freed inode number:
// the device, the inode and the time the file was made (where the file system keeps it).
struct FileIdentity {
    unsigned long long device = 0, inode = 0;
    long long bornSeconds = 0, bornNanoseconds = 0;
    bool operator==(const FileIdentity &) const = default;
};

// The identity of the regular file of this user at `path` (not followed through a link), or of
// the open file `fd` when path is empty.
std::optional<FileIdentity> IdentityOf(int fd, const std::string &path)
{
    struct statx info {};
    const int flags = path.empty() ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
    if (::statx(fd, path.c_str(), flags, STATX_TYPE | STATX_UID | STATX_INO | STATX_BTIME, &info) != 0 ||
        !S_ISREG(info.stx_mode) || info.stx_uid != ::geteuid())
        return std::nullopt;
    FileIdentity identity;
    identity.device = ::makedev(info.stx_dev_major, info.stx_dev_minor);
    identity.inode = info.stx_ino;
    if (info.stx_mask & STATX_BTIME) {
        identity.bornSeconds = info.stx_btime.tv_sec;
        identity.bornNanoseconds = info.stx_btime.tv_nsec;
    }
    return identity;
}

// The file a note names, as PendingFileNote wrote it: its identity in decimal, one space, and the
// path's bytes up to a NUL, so that a path comes back whole whatever bytes it holds (a newline, a
// leading space). Notes of earlier versions end the path with a newline instead, the note's last
// byte. Nothing when the note is anything else (cut short by a crash while it was written).
std::optional<std::pair<FileIdentity, std::string>> ReadNote(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream numbers(text);
    FileIdentity noted;
    if (!(numbers >> noted.device >> noted.inode >> noted.bornSeconds >> noted.bornNanoseconds) || numbers.get() != ' ')
        return std::nullopt;
    const std::size_t start = std::size_t(numbers.tellg());
    const std::size_t end = text.find('\0', start);
    if (end != std::string::npos && end + 1 == text.size() && end > start)
        return std::make_pair(noted, text.substr(start, end - start));
    if (end == std::string::npos && text.size() > start + 1 && text.back() == '\n')
        return std::make_pair(noted, text.substr(start, text.size() - 1 - start));
    return std::nullopt;
}

// Removes the files a run noted in its folder as its own, where they still are the very files
// it made.
void RemovePendingFiles(const std::filesystem::path &folder)
{
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().rfind(kPendingPrefix, 0) != 0)
            continue;
        const auto note = ReadNote(entry.path());
        if (note && IdentityOf(AT_FDCWD, note->second) == note->first)
            ::unlink(note->second.c_str());
    }
}

// A folder of a run of this user whose process no longer runs, locked for the sweep; -1 when
// the folder is anything else.
int LockStaleRunFolder(const std::filesystem::path &folder)
{
    if (!ProcessIsGone(RunFolderProcess(folder.filename().string())))
        return -1;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A run that ends by exit() while it makes a file beside the user's (a library may call it: Qt's
// X11 plugin does when the display goes away) never finishes that file, and the note that would
// let a later start find it goes with the folder: the file goes first.
void RemoveAtExit()
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_folder.empty())
            RemovePendingFiles(g_folder);
    }
    RemoveRunTempFolder();
}

} // namespace

void SweepStaleRunFolders()
{
    std::error_code error;
    std::vector<std::filesystem::path> stale;
    for (const auto &entry : std::filesystem::directory_iterator(OuterFolder(), error))
        stale.push_back(entry.path());
    for (const auto &folder : stale) {
        const int lock = LockStaleRunFolder(folder);
        if (lock < 0)
            continue;
        RemovePendingFiles(folder);
        std::filesystem::remove_all(folder, error);
        ::close(lock);
    }
}

PendingFileNote::PendingFileNote(const std::string &path, int fd)
{
    std::string folder;
    try {
        folder = RunTempFolder();
    } catch (const std::system_error &) {
        return;
    }
    const std::optional<FileIdentity> identity = IdentityOf(fd, std::string());
    if (path.empty() || !identity)
        return;
    std::error_code noFolder;
    const std::filesystem::path absolute = std::filesystem::absolute(path, noFolder);
    if (noFolder)
        return; // the current folder is gone: a relative path would name nothing for a later start
    std::string note = folder + kPendingPrefix + "XXXXXX";
    const int noteFd = ::mkostemp(note.data(), O_CLOEXEC);
    if (noteFd < 0)
        return;
    const std::string text = std::to_string(identity->device) + ' ' + std::to_string(identity->inode) + ' ' +
                             std::to_string(identity->bornSeconds) + ' ' + std::to_string(identity->bornNanoseconds) +
                             ' ' + absolute.string() + '\0';
    const bool written = ::write(noteFd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(noteFd);
    if (written)
        m_note = note;
    else
        ::unlink(note.c_str());
}

PendingFileNote::~PendingFileNote()
{
    if (!m_note.empty())
        ::unlink(m_note.c_str());
}

std::string RunTempFolder()
{
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(RemoveAtExit); });
    std::lock_guard lock(g_mutex);
    if (g_folder.empty())
        g_folder = MakeFolder();
    return g_folder;
}

void RemoveRunTempFolder()
{
    std::lock_guard lock(g_mutex);
    if (g_folder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
    g_folder.clear();
    if (g_folderLock >= 0)
        ::close(g_folderLock);
    g_folderLock = -1;
}

int CreateFileExclusive(const std::string &path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int CreateFileForWriting(const std::string &path, FileCreation how)
{
    if (how == FileCreation::NewOnly)
        return CreateFileExclusive(path);
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

} // namespace quillo
