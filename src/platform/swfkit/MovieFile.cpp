#include "platform/swfkit/MovieFile.h"
#include "platform/swfkit/ming.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillo::swfkit {

MovieFile::MovieFile(const std::string &path, std::uint64_t maxBytes) : m_path(path), m_maxBytes(maxBytes)
{
    // Without O_NONBLOCK, opening a FIFO that nobody reads would wait for a reader; a regular
    // file does not notice the flag.
    m_fd = inputfile::FileDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!m_fd.IsOpen())
        throw MovieFileError(std::string("cannot create the movie file: ") + std::strerror(errno));
    // The length is written last, at the start: only a file can take it (and only a file of
    // ours may be removed when the save fails).
    struct stat info {};
    if (::fstat(m_fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw MovieFileError("cannot create the movie file: not a regular file");
}

MovieFile::~MovieFile()
{
    if (m_complete)
        return;
    m_fd = inputfile::FileDescriptor();
    ::unlink(m_path.c_str());
}

void MovieFile::Write(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > m_maxBytes - m_size)
        throw MovieFileError("movie too large");
    WriteAt(bytes, m_size);
    m_size += bytes.size();
}

void MovieFile::WriteAtStart(std::span<const std::uint8_t> bytes)
{
    WriteAt(bytes, 0);
}

void MovieFile::WriteAt(std::span<const std::uint8_t> bytes, std::uint64_t offset)
{
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(m_fd.Get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw MovieFileError(kMovieFileNotWrittenMessage);
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
}

void MovieFile::Complete()
{
    if (::close(m_fd.Release()) != 0)
        throw MovieFileError(kMovieFileNotWrittenMessage);
    m_complete = true;
}

} // namespace quillo::swfkit
