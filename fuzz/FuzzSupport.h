#pragma once
// Small helpers shared by the fuzz targets.

#include "platform/tempdir/RunTempFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzsupport {

// Writes the bytes to a file of that name in the run's private folder, replacing what the last
// input left there, and returns its path.
inline std::string WriteTempFile(const std::string &name, const std::uint8_t *data, std::size_t size)
{
    const std::string path = quillo::RunTempFolder() + name;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
    return path;
}

// A read-only stream over the bytes (an empty input gives an empty stream, not a null one).
class MemoryFile {
public:
    MemoryFile(const std::uint8_t *data, std::size_t size)
        : m_copy(reinterpret_cast<const char *>(data), size)
    {
        m_copy.push_back('\0'); // fmemopen wants at least one byte
        m_file = fmemopen(m_copy.data(), size ? size : 1, "rb");
        if (m_file && size == 0)
            std::fseek(m_file, 0, SEEK_END);
    }
    ~MemoryFile()
    {
        if (m_file)
            std::fclose(m_file);
    }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;
    std::FILE *get() const { return m_file; }

private:
    std::string m_copy;
    std::FILE *m_file = nullptr;
};

// Ends the run as a finding, with the input script and what is wrong with its compiled code.
[[noreturn]] inline void Fail(const std::string &script, const std::string &why)
{
    std::fprintf(stderr, "script %s\n%s\n", script.c_str(), why.c_str());
    std::abort();
}

} // namespace fuzzsupport
