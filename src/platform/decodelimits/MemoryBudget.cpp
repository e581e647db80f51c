/*
 * Keeps one process-wide decode budget behind a mutex: the total, the bytes that granted
 * reservations hold, and the number of waiting threads. A MemoryReservation adds its bytes when it
 * is constructed, blocking on the condition variable until they fit. Its destructor gives them
 * back and wakes every waiter. SetDecodeMemoryTotal also wakes them, so a raised total can admit
 * them, and a lowered one can make them give up.
 */
#include "platform/decodelimits/MemoryBudget.h"

#include <condition_variable>
#include <mutex>

namespace quillo::decodelimits {

namespace {

struct Budget {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t total = kDecodeMemoryBytes;
    std::uint64_t inUse = 0;
    int waiters = 0;
};

Budget &TheBudget()
{
    // A function-local static is built once, on first use, even when threads race to it.
    static Budget budget;
    return budget;
}

} // namespace

std::uint64_t DecodeMemoryTotal()
{
    Budget &budget = TheBudget();
    const std::lock_guard lock(budget.mutex);
    return budget.total;
}

std::uint64_t SetDecodeMemoryTotal(std::uint64_t bytes)
{
    Budget &budget = TheBudget();
    std::uint64_t previous = 0;
    {
        const std::lock_guard lock(budget.mutex);
        previous = budget.total;
        budget.total = bytes;
    }
    budget.changed.notify_all();
    return previous;
}

std::uint64_t DecodeMemoryInUse()
{
    Budget &budget = TheBudget();
    const std::lock_guard lock(budget.mutex);
    return budget.inUse;
}

int DecodeMemoryWaiters()
{
    Budget &budget = TheBudget();
    const std::lock_guard lock(budget.mutex);
    return budget.waiters;
}

MemoryReservation::MemoryReservation(std::uint64_t bytes) : m_bytes(bytes)
{
    Budget &budget = TheBudget();
    std::unique_lock lock(budget.mutex);
    // inUse can exceed total after the total is lowered; the first test keeps the subtraction from
    // wrapping around.
    const auto fits = [&] { return budget.inUse <= budget.total && m_bytes <= budget.total - budget.inUse; };
    if (!fits()) {
        ++budget.waiters;
        // Also stops waiting when the request alone exceeds the total, e.g. 3 GB against 2 GB,
        // because no release could ever make room.
        budget.changed.wait(lock, [&] { return m_bytes > budget.total || fits(); });
        --budget.waiters;
    }
    // Not granted: nothing is added to inUse, so the destructor has nothing to give back.
    if (m_bytes > budget.total)
        return;
    budget.inUse += m_bytes;
    m_granted = true;
}

MemoryReservation::~MemoryReservation()
{
    if (!m_granted)
        return;
    Budget &budget = TheBudget();
    {
        const std::lock_guard lock(budget.mutex);
        budget.inUse -= m_bytes;
    }
    budget.changed.notify_all();
}

} // namespace quillo::decodelimits
