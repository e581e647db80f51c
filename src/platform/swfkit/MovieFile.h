#pragma once
// The file a movie is saved into, written while the movie is encoded.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/inputfile/InputFile.h"
#include "platform/swfkit/Kit.h"

namespace quillo::swfkit {

// Why a movie file could not be made or written, in the words the kit reports.
class MovieFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A regular file that takes a movie's tags as they are written, so that the movie is not held in
// memory a second time. Until Complete succeeds it holds part of a movie: it is removed when its
// owner goes, so that nobody takes it for the movie.
class MovieFile : public ByteSink {
public:
    // Creates `path`, or empties the regular file there. Anything else (a folder, a device, a
    // FIFO, which is never waited on for a reader) is refused, as is a path that cannot be
    // created. The file takes at most `maxBytes`.
    MovieFile(const std::string &path, std::uint64_t maxBytes);
    ~MovieFile() override;
    MovieFile(const MovieFile &) = delete;
    MovieFile &operator=(const MovieFile &) = delete;

    // Appends; a failed write (a full disk ...) or one past the most the file takes throws.
    void Write(std::span<const std::uint8_t> bytes) override;
    // Writes `bytes` over the start of the file: the header, once the movie's length is known.
    void WriteAtStart(std::span<const std::uint8_t> bytes);
    // Closes the file, which then stays; throws when the close reports a failed write.
    void Complete();
    std::uint64_t Size() const { return m_size; }

private:
    void WriteAt(std::span<const std::uint8_t> bytes, std::uint64_t offset);

    std::string m_path;
    std::uint64_t m_maxBytes;
    inputfile::FileDescriptor m_fd;
    std::uint64_t m_size = 0;
    bool m_complete = false;
};

} // namespace quillo::swfkit
