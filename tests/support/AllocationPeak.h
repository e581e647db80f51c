#pragma once
// The most memory that operator new had handed out at once, beyond what was out already, while
// an AllocationPeak lived: how much a piece of code holds at its worst, whatever it holds it in.
// Only for a test program that links AllocationPeak.cpp, which replaces the global operator new
// and delete (they count while an AllocationPeak lives, on every thread).

#include <cstddef>

namespace quillo::testing {

class AllocationPeak {
public:
    AllocationPeak();
    ~AllocationPeak();
    AllocationPeak(const AllocationPeak &) = delete;
    AllocationPeak &operator=(const AllocationPeak &) = delete;

    // The highest count so far of bytes allocated and not yet freed since the start, less the
    // bytes freed since the start that had been allocated before it.
    std::size_t Bytes() const;
};

} // namespace quillo::testing
