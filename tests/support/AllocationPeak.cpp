/*
 * Replaces the global operator new and delete so that, while counting is on, each block's usable
 * size is added to a live byte count when it is allocated and taken off when it is freed, and the
 * highest live count is kept. The constructor zeroes both counts before it turns counting on.
 */
#include "support/AllocationPeak.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};

void CountAllocation(void *block)
{
    // The usable size, not the requested size, is used so that the same figure is added here and
    // taken off in delete.
    const auto bytes = static_cast<std::int64_t>(malloc_usable_size(block));
    const std::int64_t live = g_live.fetch_add(bytes) + bytes;
    std::int64_t peak = g_peak.load();
    // On failure, compare_exchange_weak reloads `peak`, so a higher peak stored meanwhile by
    // another thread ends the loop.
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
}

} // namespace

// The array, sized and non-throwing forms of the standard library call these two.
void *operator new(std::size_t size)
{
    // A request for zero bytes still gets a distinct non-null block.
    void *block = std::malloc(size == 0 ? 1 : size);
    if (!block)
        throw std::bad_alloc();
    if (g_counting.load())
        CountAllocation(block);
    return block;
}

void operator delete(void *block) noexcept
{
    if (block && g_counting.load())
        g_live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)));
    std::free(block);
}

void operator delete(void *block, std::size_t) noexcept
{
    operator delete(block);
}

namespace quillo::testing {

AllocationPeak::AllocationPeak()
{
    g_live = 0;
    g_peak = 0;
    g_counting = true;
}

AllocationPeak::~AllocationPeak()
{
    g_counting = false;
}

std::size_t AllocationPeak::Bytes() const
{
    // Freeing blocks allocated before counting began pushes the live count below zero, so a peak
    // that stayed negative reads as 0.
    return static_cast<std::size_t>(std::max<std::int64_t>(0, g_peak.load()));
}

} // namespace quillo::testing
