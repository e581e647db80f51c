// Threads started through the thread-start functions run with an alternate signal stack of their
// own, so that a fault from a stack overflow on them can still be handled.
#include "platform/threads/ThreadStart.h"

#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

using namespace quillo::threads;

namespace {

// The calling thread's alternate signal stack: its size, 0 when it has none.
std::size_t AlternateStackSize()
{
    // Passing a null new stack to sigaltstack only reads the current one.
    stack_t current{};
    // A failed call and a stack marked SS_DISABLE both count as having none.
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE))
        return 0;
    return current.ss_size;
}

} // namespace

TEST(ThreadStart, EveryStartedThreadHasItsOwnAlternateSignalStack)
{
    // Each case reads the size inside the started thread, not on the test's own thread, since the
    // stack belongs to the thread that installed it.
    const struct {
        const char *how;
        std::function<std::size_t()> run; // the size seen inside the thread
    } cases[] = {
        {"StartThread",
         [] {
             std::size_t seen = 0;
             // The join comes before the return, so `seen` is written before it is read.
             StartThread([&seen] { seen = AlternateStackSize(); }).join();
             return seen;
         }},
        {"StartJThread",
         [] {
             std::size_t seen = 0;
             StartJThread([&seen] { seen = AlternateStackSize(); }).join();
             return seen;
         }},
        {"StartAsync", [] { return StartAsync([] { return AlternateStackSize(); }).get(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        EXPECT_GT(c.run(), 0u);
    }
}

TEST(ThreadStart, AThreadThatHasAStackKeepsItAndAScopeGivesItsStackBack)
{
    struct {
        std::size_t atStart = 0, outer = 0, afterInner = 0, afterOuter = 0;
        bool innerKeptOuter = false;
    } seen;
    std::thread([&seen] {
        seen.atStart = AlternateStackSize();
        {
            // On a thread without an alternate stack, this installs one of kSize bytes.
            const AlternateSignalStack outer;
            seen.outer = AlternateStackSize();
            stack_t before{}, now{};
            sigaltstack(nullptr, &before);
            {
                // An inner scope on a thread that already has a stack must not replace it; the
                // stack pointer read inside is compared with the one read before.
                const AlternateSignalStack inner;
                sigaltstack(nullptr, &now);
            }
            seen.innerKeptOuter = now.ss_sp == before.ss_sp;
            seen.afterInner = AlternateStackSize();
        }
        seen.afterOuter = AlternateStackSize();
    }).join();
    // If the runtime already gives a plain std::thread a stack, the outer scope finds one in place
    // and keeps it, so its own size and removal cannot be checked.
    if (seen.atStart != 0)
        GTEST_SKIP() << "this build's runtime gives every thread an alternate stack of its own";
    EXPECT_EQ(seen.outer, AlternateSignalStack::kSize);
    EXPECT_TRUE(seen.innerKeptOuter) << "a thread that has a stack keeps it";
    EXPECT_EQ(seen.afterInner, AlternateSignalStack::kSize) << "the inner scope left it in place";
    // Zero shows that the outer scope removed the stack it had installed when it ended.
    EXPECT_EQ(seen.afterOuter, 0u) << "disabled again before its memory is freed";
}

TEST(ThreadStart, AStartedFunctionsResultAndExceptionReachTheCaller)
{
    EXPECT_EQ(StartAsync([] { return std::string("done"); }).get(), "done");
    // The exception is thrown on the started thread and rethrown to the caller by get.
    auto failing = StartAsync([]() -> int { throw std::runtime_error("failed"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
}
