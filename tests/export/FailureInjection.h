#pragma once
// Failures made to order for the export worker's tests: memory that runs out for one allocation,
// an MP4 library that refuses the video's decoder configuration, and positioned writes (pwrite:
// the MP4 writer's move of the samples behind the index) that fail.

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

// While it lives, every pwrite fails with `error` (ENOSPC as on a full disk, EFBIG as past a
// file-size limit), having written nothing.
class FailingPositionedWrites {
public:
    explicit FailingPositionedWrites(int error);
    ~FailingPositionedWrites();
    FailingPositionedWrites(const FailingPositionedWrites &) = delete;
    FailingPositionedWrites &operator=(const FailingPositionedWrites &) = delete;
    // How many writes failed.
    int Failed() const;
};

} // namespace quillo::testing
