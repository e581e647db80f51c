#pragma once
// A cap on the address space of the test process, so that a fault that makes the code under test
// allocate gigabytes fails its allocation instead of taking the machine's memory.

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

namespace quillo::testing {

// Caps the address space of this process at what it has mapped now and `headroom` more, for as
// long as it lives: an allocation of gigabytes fails instead of being made and touched.
class AddressSpaceCap {
public:
    explicit AddressSpaceCap(std::uint64_t headroom)
    {
        ::getrlimit(RLIMIT_AS, &m_old);
        std::ifstream status("/proc/self/status");
        std::string line;
        std::uint64_t mappedKb = 0;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0)
                mappedKb = std::stoull(line.substr(7));
        rlimit capped = m_old;
        capped.rlim_cur = std::min<rlim_t>(m_old.rlim_cur, mappedKb * 1024 + headroom);
        ::setrlimit(RLIMIT_AS, &capped);
    }
    ~AddressSpaceCap() { ::setrlimit(RLIMIT_AS, &m_old); }
    AddressSpaceCap(const AddressSpaceCap &) = delete;
    AddressSpaceCap &operator=(const AddressSpaceCap &) = delete;

private:
    rlimit m_old{};
};

} // namespace quillo::testing
