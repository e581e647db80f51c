#pragma once
// Opening the program's input files (photos, sounds, descriptions, movies, fonts). Only regular
// files are input: a directory, a device, a FIFO or a socket (also behind a symbolic link) is
// refused before anything is read from it, and opening never waits (a FIFO without a writer
// would otherwise block the opening thread forever).

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace quillo::inputfile {

// An open file descriptor, closed with its owner.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    FileDescriptor(FileDescriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Gives the descriptor up without closing it.
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Opens `path` for reading when it names a regular file; otherwise (or when it cannot be opened)
// returns a closed descriptor and an error message naming the path. `size` receives the file's size.
FileDescriptor OpenRegularFile(const std::string &path, std::uint64_t &size, std::string &error);

// Reads exactly `size` bytes at `offset`; false on an error or an early end of the file.
bool ReadAt(int fd, std::uint8_t *out, std::size_t size, std::uint64_t offset);

// The whole contents of the regular file `path` (as many bytes as it had when opened) in one
// read into `bytes`. A file larger than `maxBytes` is refused before anything is allocated, with
// `error` saying that it is too large.
bool ReadWholeFile(const std::string &path, std::uint64_t maxBytes, std::vector<std::uint8_t> &bytes,
                   std::string &error);

// A regular file open for reading through stdio, closed with its owner.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    InputFile(InputFile &&other) noexcept : m_file(std::exchange(other.m_file, nullptr)), m_size(other.m_size) {}
    InputFile &operator=(InputFile &&other) noexcept;

    // Opens `path` as OpenRegularFile does; a closed InputFile (with `error` set when given)
    // when it is no regular file or cannot be opened.
    static InputFile Open(const std::string &path, std::string *error = nullptr);

    std::FILE *Get() const { return m_file; }
    explicit operator bool() const { return m_file != nullptr; }
    // The size the file had when it was opened.
    std::uint64_t Size() const { return m_size; }
    // Gives the stream up without closing it: the caller closes it with fclose.
    std::FILE *Release() { return std::exchange(m_file, nullptr); }
    void Close();

private:
    std::FILE *m_file = nullptr;
    std::uint64_t m_size = 0;
};

} // namespace quillo::inputfile
