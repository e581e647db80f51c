// The decode budget: reservations within it are granted and given back, one larger than all of it
// is refused at once, and one that does not fit beside those under way waits for them.

#include "platform/decodelimits/MemoryBudget.h"
#include "support/DecodeBudget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using quillo::decodelimits::DecodeMemoryInUse;
using quillo::decodelimits::DecodeMemoryWaiters;
using quillo::decodelimits::MemoryReservation;
using quillo::testing::ScopedDecodeMemoryTotal;

// Waits (without a time limit) until a reservation is waiting for room.
void UntilSomeoneWaits()
{
    while (DecodeMemoryWaiters() == 0)
        std::this_thread::yield();
}

} // namespace

TEST(MemoryBudget, ReservationsWithinItAreGrantedAndGivenBack)
{
    const ScopedDecodeMemoryTotal total(100);
    {
        const MemoryReservation first(60);
        const MemoryReservation second(40);
        EXPECT_TRUE(first.Granted());
        EXPECT_TRUE(second.Granted());
        EXPECT_EQ(DecodeMemoryInUse(), 100u);
        const MemoryReservation tooLarge(101);
        EXPECT_FALSE(tooLarge.Granted()) << "more than the whole budget is refused, not waited for";
        EXPECT_EQ(DecodeMemoryInUse(), 100u);
    }
    EXPECT_EQ(DecodeMemoryInUse(), 0u);
    EXPECT_TRUE(MemoryReservation(0).Granted());
}

TEST(MemoryBudget, AReservationWaitsUntilTheOthersLeaveRoom)
{
    const ScopedDecodeMemoryTotal total(100);
    std::atomic<bool> granted = false;
    std::atomic<bool> released = false;
    bool grantedBeforeRelease = true;
    std::thread waiter;
    {
        const MemoryReservation held(70);
        waiter = std::thread([&] {
            const MemoryReservation wanted(50);
            grantedBeforeRelease = !released;
            granted = wanted.Granted();
        });
        UntilSomeoneWaits();
        released = true;
    }
    waiter.join();
    EXPECT_TRUE(granted);
    EXPECT_FALSE(grantedBeforeRelease);
    EXPECT_EQ(DecodeMemoryInUse(), 0u);
}

// A budget lowered under a waiting reservation refuses it instead of leaving it waiting for
// ever; one raised lets it in.
TEST(MemoryBudget, ChangingTheBudgetDecidesForThoseWaiting)
{
    for (const bool raise : {false, true}) {
        SCOPED_TRACE(raise ? "raised" : "lowered");
        const ScopedDecodeMemoryTotal total(100);
        const MemoryReservation held(70);
        bool granted = !raise;
        std::thread waiter([&] { granted = MemoryReservation(50).Granted(); });
        UntilSomeoneWaits();
        quillo::decodelimits::SetDecodeMemoryTotal(raise ? 120 : 40);
        waiter.join();
        EXPECT_EQ(granted, raise);
    }
}
