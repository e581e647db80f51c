#pragma once
// Reading a picture file into memory. Only regular files are pictures: a directory, a device, a
// FIFO or a socket (also behind a symbolic link) is refused before anything is read from it, and
// opening never waits for a writer.

#include "platform/imaging/PixelBudget.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillo::imaging {

// An open file descriptor, closed with its owner.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    FileDescriptor(FileDescriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor &operator=(FileDescriptor &&) = delete;
    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Opens `path` for reading when it names a regular file; otherwise (or when it cannot be opened)
// returns a closed descriptor and an error message naming the path. `size` receives the file's size.
FileDescriptor OpenRegularFile(const std::string &path, std::uint64_t &size, std::string &error);

// Reads exactly `size` bytes at `offset`; false on an error or an early end of the file.
bool ReadAt(int fd, std::uint8_t *out, std::size_t size, std::uint64_t offset);

// The largest file taken for a picture: the pixel budget at 8 bytes a pixel (16-bit RGBA,
// uncompressed) and room for headers. Anything larger cannot decode within the budget.
inline constexpr std::uint64_t kMaxImageFileBytes = 8 * kMaxImagePixels + (std::uint64_t{1} << 20);

// The whole contents of the regular file `path` (as many bytes as it had when opened); refused
// beyond kMaxImageFileBytes.
bool ReadRegularFile(const std::string &path, std::vector<std::uint8_t> &bytes, std::string &error);

} // namespace quillo::imaging
