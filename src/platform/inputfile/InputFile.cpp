#include "platform/inputfile/InputFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

namespace quillo::inputfile {
namespace {

// Fresh memory is handed over a page at a time as it is first touched, and each such fault costs
// about as much as reading the page from the file cache: a buffer gets all its whole pages in one
// call before it is filled, which takes a third of the time for a photo of a few megabytes. A
// kernel without that call leaves them to come on first touch, as ever.
void PrefaultForWriting(std::uint8_t *data, std::size_t size)
{
#ifdef MADV_POPULATE_WRITE
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return;
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const auto first = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    if (end > first)
        (void)::madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

} // namespace

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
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

bool ReadWholeFile(const std::string &path, std::uint64_t maxBytes, std::vector<std::uint8_t> &bytes,
                   std::string &error)
{
    bytes.clear();
    std::uint64_t size = 0;
    const FileDescriptor fd = OpenRegularFile(path, size, error);
    if (!fd.IsOpen())
        return false;
    if (size > maxBytes) {
        error = path + " is too large (" + std::to_string(size) + " bytes, at most " + std::to_string(maxBytes) +
                " are read)";
        return false;
    }
    try {
        bytes.reserve(static_cast<std::size_t>(size));
        PrefaultForWriting(bytes.data(), static_cast<std::size_t>(size));
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc &) {
        error = "not enough memory to read " + path + " (" + std::to_string(size) + " bytes)";
        return false;
    }
    if (!ReadAt(fd.Get(), bytes.data(), bytes.size(), 0)) {
        bytes.clear();
        error = "cannot read " + path;
        return false;
    }
    return true;
}

InputFile::~InputFile()
{
    Close();
}

InputFile &InputFile::operator=(InputFile &&other) noexcept
{
    if (this != &other) {
        Close();
        m_file = std::exchange(other.m_file, nullptr);
        m_size = other.m_size;
    }
    return *this;
}

void InputFile::Close()
{
    if (m_file != nullptr)
        std::fclose(std::exchange(m_file, nullptr));
}

InputFile InputFile::Open(const std::string &path, std::string *error)
{
    std::string message;
    std::uint64_t size = 0;
    FileDescriptor fd = OpenRegularFile(path, size, message);
    InputFile file;
    if (fd.IsOpen()) {
        file.m_file = ::fdopen(fd.Get(), "rb");
        if (file.m_file != nullptr) {
            fd.Release(); // the stream owns it now
            file.m_size = size;
            return file;
        }
        message = "cannot open " + path + ": " + std::strerror(errno);
    }
    if (error != nullptr)
        *error = message;
    return file;
}

} // namespace quillo::inputfile
