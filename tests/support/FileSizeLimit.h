#pragma once
// A file-size limit on this process for as long as its owner lives: a write past it fails with
// EFBIG (the signal it would raise is ignored meanwhile), as a write to a full disk fails.

#include <sys/resource.h>

#include <csignal>

namespace quillo::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_valid = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_old;
        small.rlim_cur = bytes;
        m_valid = m_valid && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // Whether the limit is in force.
    bool Valid() const { return m_valid; }

private:
    rlimit m_old{};
    void (*m_previousHandler)(int) = SIG_DFL;
    bool m_valid = false;
};

} // namespace quillo::testing
