#include "platform/threads/ThreadStart.h"

#include <csignal>

#include <sys/mman.h>
#include <unistd.h>

namespace quillo::threads {

AlternateSignalStack::AlternateSignalStack()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
        return;
    // The page below the stack stays inaccessible: a handler that outgrows the stack faults
    // instead of writing over whatever lies below it.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t size = page + kSize;
    void *mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED)
        return;
    mprotect(mapping, page, PROT_NONE);
    stack_t alternate{};
    alternate.ss_sp = static_cast<char *>(mapping) + page;
    alternate.ss_size = kSize;
    if (sigaltstack(&alternate, nullptr) != 0) {
        munmap(mapping, size);
        return;
    }
    m_mapping = mapping;
    m_mappingSize = size;
}

AlternateSignalStack::~AlternateSignalStack()
{
    if (!m_mapping)
        return;
    stack_t disabled{};
    disabled.ss_flags = SS_DISABLE;
    if (sigaltstack(&disabled, nullptr) == 0)
        munmap(m_mapping, m_mappingSize);
}

} // namespace quillo::threads
