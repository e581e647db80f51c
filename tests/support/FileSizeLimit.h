#pragma once
// A limit on the size of the files this process writes, for as long as the object lives: a write
// beyond it fails as on a full disk (SIGXFSZ, which would end the process, is ignored meanwhile).

#include <csignal>
#include <cstdint>

#include <sys/resource.h>

namespace quillo::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes) : m_handler(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = static_cast<rlim_t>(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    void (*m_handler)(int);
    rlimit m_old{};
};

} // namespace quillo::testing
