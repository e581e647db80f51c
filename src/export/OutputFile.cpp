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
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A new file under a name nobody uses in `folder`, readable as a newly saved file is (0666 less
// the umask); never followed through a link. The descriptor, or -1 with errno set.
int CreateHiddenFile(const std::string &folder, std::string &path)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::mt19937 random(device());
    std::uniform_int_distribution<int> letter(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(8, ' ');
        for (char &c : suffix)
            c = kLetters[letter(random)];
        path = folder + ".quillo-" + suffix + ".mp4";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1; // errno stays EEXIST
}

} // namespace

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
    std::string temporary;
    const int fd = CreateHiddenFile(FolderOf(m_target), temporary);
    if (fd < 0)
        return -1;
    m_temporary = temporary;
    // The new video keeps the permissions of the one it replaces.
    if (exists)
        ::fchmod(fd, st.st_mode & 0777);
    return fd;
}

bool OutputFile::Commit()
{
    if (m_temporary.empty())
        return true;
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        const int error = errno;
        Discard();
        errno = error;
        return false;
    }
    m_temporary.clear();
    return true;
}

void OutputFile::Discard()
{
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

} // namespace quillo::exporter
