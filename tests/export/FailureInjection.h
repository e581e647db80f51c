#pragma once
// Failures made to order for the export worker's tests: memory that runs out for one allocation,
// and an MP4 library that refuses the video's decoder configuration.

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

// While it lives, MP4SetTrackESConfiguration refuses every configuration (returns false).
class RefusedDecoderConfig {
public:
    RefusedDecoderConfig();
    ~RefusedDecoderConfig();
    RefusedDecoderConfig(const RefusedDecoderConfig &) = delete;
    RefusedDecoderConfig &operator=(const RefusedDecoderConfig &) = delete;
};

} // namespace quillo::testing
