#pragma once
// Failures made to order for the export worker's tests: memory that runs out for one allocation.

#include <cstddef>

namespace quillo::testing {

// While it lives, the first allocation of exactly `bytes` through operator new (on any thread)
// throws std::bad_alloc, as when memory runs out.
class FailingAllocation {
public:
    explicit FailingAllocation(std::size_t bytes);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation &) = delete;
    FailingAllocation &operator=(const FailingAllocation &) = delete;
    // Whether that allocation was asked for.
    bool Happened() const;
};

} // namespace quillo::testing
