#include "platform/imaging/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace quillo::imaging {

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileDescriptor OpenRegularFile(const std::string &path, std::uint64_t &size, std::string &error)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever. It has
    // no effect on the reads of a regular file.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.IsOpen()) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return FileDescriptor();
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return FileDescriptor();
    }
    if (!S_ISREG(info.st_mode)) {
        error = "cannot open " + path + ": not a regular file";
        return FileDescriptor();
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return fd;
}

bool ReadAt(int fd, std::uint8_t *out, std::size_t size, std::uint64_t offset)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

bool ReadRegularFile(const std::string &path, std::vector<std::uint8_t> &bytes, std::string &error)
{
    // The path is only ever a file name: it is never handed to the decoder, whose file name
    // syntax ("format:name", "name[frame]", "@list") would change what a path means.
    bytes.clear();
    std::uint64_t size = 0;
    const FileDescriptor fd = OpenRegularFile(path, size, error);
    if (!fd.IsOpen())
        return false;
    if (size > kMaxImageFileBytes) {
        error = path + " is too large for a picture (" + std::to_string(size) + " bytes)";
        return false;
    }
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc &) {
        error = "not enough memory to read " + path;
        return false;
    }
    if (!ReadAt(fd.Get(), bytes.data(), bytes.size(), 0)) {
        bytes.clear();
        error = "cannot read " + path;
        return false;
    }
    return true;
}

} // namespace quillo::imaging
