#pragma once
// Test helpers for the decode budget that every picture decode draws on: setting it for a test,
// and seeing whether a decode waits for room in it.

#include "platform/decodelimits/MemoryBudget.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace quillo::testing {

// Sets the decode budget for as long as it lives.
class ScopedDecodeMemoryTotal {
public:
    explicit ScopedDecodeMemoryTotal(std::uint64_t bytes) : m_previous(decodelimits::SetDecodeMemoryTotal(bytes)) {}
    ~ScopedDecodeMemoryTotal() { decodelimits::SetDecodeMemoryTotal(m_previous); }
    ScopedDecodeMemoryTotal(const ScopedDecodeMemoryTotal &) = delete;
    ScopedDecodeMemoryTotal &operator=(const ScopedDecodeMemoryTotal &) = delete;

private:
    std::uint64_t m_previous;
};

// Runs `decode` on another thread while a reservation holds all the room the budget has left.
// True when the decode waited for room (it had not finished when it began to wait) and finished
// once the reservation went; `decoded` receives what it returned.
inline bool DecodeWaitsForRoom(const std::function<bool()> &decode, bool &decoded)
{
    std::atomic<bool> done = false;
    bool waited = false;
    std::thread worker;
    {
        const decodelimits::MemoryReservation everything(decodelimits::DecodeMemoryTotal() -
                                                         decodelimits::DecodeMemoryInUse());
        worker = std::thread([&] {
            decoded = decode();
            done = true;
        });
        while (!done && decodelimits::DecodeMemoryWaiters() == 0)
            std::this_thread::yield();
        waited = !done;
    }
    worker.join();
    return waited;
}

} // namespace quillo::testing
