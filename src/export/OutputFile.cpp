#include "export/OutputFile.h"

#include "platform/tempdir/RunTempFolder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::exporter {
namespace {

// The path a link leads to; the path itself when it is no link or leads nowhere.
std::string FollowLink(const std::string &path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string FolderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// A new file under a name nobody uses in the folder `dir`, readable as a newly saved file is
// (0666 less the umask); never followed through a link. The descriptor, or -1 with errno set.
int CreateHiddenFile(int dir, std::string &name)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::mt19937 random(device());
    std::uniform_int_distribution<int> letter(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(8, ' ');
        for (char &c : suffix)
            c = kLetters[letter(random)];
        name = ".quillo-" + suffix + ".mp4";
        // Readable too: the MP4 writer moves the samples up behind the index it writes last.
        const int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1; // errno stays EEXIST
}

} // namespace

OutputFile::~OutputFile()
{
    Discard();
}

int OutputFile::Create(const std::string &target)
{
    Discard();
    if (target.empty()) {
        errno = ENOENT;
        return -1;
    }
    m_target = FollowLink(target);
    struct stat st {};
    const bool exists = ::stat(m_target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return CreateFileForWriting(m_target, FileCreation::Replace);
    if (exists && ::access(m_target.c_str(), W_OK) != 0)
        return -1;
    const std::string folder = FolderOf(m_target);
    m_folder = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        return -1;
    std::string name;
    const int fd = CreateHiddenFile(m_folder, name);
    if (fd < 0) {
        const int error = errno;
        CloseFolder();
        errno = error;
        return -1;
    }
    m_temporaryName = name;
    m_temporary = folder + name;
    m_note = std::make_unique<PendingFileNote>(m_temporary, fd);
    // The new video keeps the permissions of the one it replaces.
    if (exists)
        ::fchmod(fd, st.st_mode & 0777);
    return fd;
}

bool OutputFile::Commit()
{
    if (m_temporary.empty())
        return true;
    // The file is moved from the folder it was made in, wherever that folder is now, to the
    // chosen path; a folder renamed meanwhile keeps nothing of the job.
    if (::renameat(m_folder, m_temporaryName.c_str(), AT_FDCWD, m_target.c_str()) != 0) {
        const int error = errno;
        Discard();
        errno = error;
        return false;
    }
    Forget();
    return true;
}

void OutputFile::Discard()
{
    if (!m_temporary.empty())
        ::unlinkat(m_folder, m_temporaryName.c_str(), 0);
    Forget();
}

void OutputFile::Forget()
{
    m_temporary.clear();
    m_temporaryName.clear();
    m_note.reset();
    CloseFolder();
}

void OutputFile::CloseFolder()
{
    if (m_folder >= 0)
        ::close(m_folder);
    m_folder = -1;
}

} // namespace quillo::exporter
