// The ordered prefetch: each item worked out once and handed over as asked, the workers held to
// the items and the weight ahead of the consumer, the consumer doing what no worker began,
// cancelling and ending while workers run, and a failing item reaching the consumer alone.
// Workers are held at gates the test opens, so what may start is seen without any timing.
#include "platform/threads/OrderedPrefetch.h"
#include "platform/threads/ThreadStart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace quillo::threads;

namespace {

// Items that, on a worker, wait at their gate until the test opens it; the consumer's own work
// passes at once. Records which items began, and on which thread.
class Gates {
public:
    explicit Gates(std::thread::id consumer = std::this_thread::get_id()) : m_consumer(consumer) {}

    void Enter(std::size_t index)
    {
        std::unique_lock lock(m_mutex);
        m_started.insert(index);
        if (std::this_thread::get_id() == m_consumer) {
            m_byConsumer.insert(index);
            return;
        }
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_all || m_open.count(index) > 0; });
    }
    void Open(std::size_t index)
    {
        std::lock_guard lock(m_mutex);
        m_open.insert(index);
        m_changed.notify_all();
    }
    void OpenAll()
    {
        std::lock_guard lock(m_mutex);
        m_all = true;
        m_changed.notify_all();
    }
    // Waits until the items in `expected` have begun; false when they have not after a minute,
    // which only guards the test against hanging.
    bool WaitStarted(const std::set<std::size_t> &expected)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(1), [&] {
            return std::includes(m_started.begin(), m_started.end(), expected.begin(), expected.end());
        });
    }
    std::set<std::size_t> Started()
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    std::set<std::size_t> ByConsumer()
    {
        std::lock_guard lock(m_mutex);
        return m_byConsumer;
    }

private:
    const std::thread::id m_consumer;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<std::size_t> m_started, m_open, m_byConsumer;
    bool m_all = false;
};

// A result that counts how many exist, so that results nobody took are seen to be freed.
struct Counted {
    static inline std::atomic<int> alive{0};
    explicit Counted(std::size_t v) : value(v) { ++alive; }
    Counted(const Counted &other) : value(other.value) { ++alive; }
    ~Counted() { --alive; }
    std::size_t value;
};

// Waits until the item's result is there (the test's workers are let through their gates).
bool WaitReady(const OrderedPrefetch<std::size_t> &prefetch, std::size_t index)
{
    for (int i = 0; i < 60000 && !prefetch.Ready(index); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return prefetch.Ready(index);
}

} // namespace

TEST(OrderedPrefetch, HandsOverEveryItemWorkedOutOnce)
{
    const struct {
        unsigned threads;
        std::size_t itemsAhead;
    } cases[] = {{0, PrefetchLimits::kNoItemLimit}, {1, 1}, {3, 2}, {8, PrefetchLimits::kNoItemLimit}};
    constexpr std::size_t kCount = 60;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.itemsAhead << " ahead");
        std::vector<std::atomic<int>> calls(kCount);
        {
            OrderedPrefetch<std::string> prefetch(kCount,
                                                  [&](std::size_t i) {
                                                      ++calls[i];
                                                      return std::to_string(i * i);
                                                  },
                                                  {.threads = c.threads, .itemsAhead = c.itemsAhead});
            EXPECT_EQ(prefetch.Workers(), c.threads);
            for (std::size_t i = 0; i < kCount; ++i) {
                if (i % 7 == 3) {
                    prefetch.Drop(i); // passed over: never handed out
                    continue;
                }
                EXPECT_EQ(prefetch.Take(i), std::to_string(i * i)) << i;
            }
            for (std::size_t i : {std::size_t{0}, std::size_t{3}, kCount, kCount + 5})
                EXPECT_FALSE(prefetch.Take(i).has_value()) << "taken, dropped or beyond the items: " << i;
            EXPECT_TRUE(prefetch.Ready(kCount));
        }
        for (std::size_t i = 0; i < kCount; ++i) {
            if (i % 7 == 3)
                EXPECT_LE(calls[i].load(), 1) << "dropped, maybe after a worker began it: " << i;
            else
                EXPECT_EQ(calls[i].load(), 1) << i;
        }
    }
}

TEST(OrderedPrefetch, WorkersStayWithinTheItemsAheadOfTheConsumer)
{
    Gates gates;
    OrderedPrefetch<std::size_t> prefetch(10,
                                          [&](std::size_t i) {
                                              gates.Enter(i);
                                              return i;
                                          },
                                          {.threads = 4, .itemsAhead = 2});
    ASSERT_TRUE(gates.WaitStarted({0, 1}));
    gates.Open(0);
    gates.Open(1);
    ASSERT_TRUE(WaitReady(prefetch, 1));
    EXPECT_EQ(gates.Started(), (std::set<std::size_t>{0, 1})) << "two idle workers waited";
    EXPECT_EQ(prefetch.Take(0), 0u);
    ASSERT_TRUE(gates.WaitStarted({2}));
    EXPECT_EQ(gates.Started(), (std::set<std::size_t>{0, 1, 2}));
    // Passing over items moves the window as taking them does.
    prefetch.Drop(1);
    prefetch.Drop(2);
    ASSERT_TRUE(gates.WaitStarted({3, 4}));
    EXPECT_EQ(gates.Started(), (std::set<std::size_t>{0, 1, 2, 3, 4}));
    gates.OpenAll();
    for (std::size_t i = 3; i < 10; ++i)
        EXPECT_EQ(prefetch.Take(i), i);
}

TEST(OrderedPrefetch, WorkersStayWithinTheWeightHeldButOneItemMayExceedIt)
{
    Gates gates;
    OrderedPrefetch<std::size_t> prefetch(6,
                                          [&](std::size_t i) {
                                              gates.Enter(i);
                                              return i;
                                          },
                                          {.threads = 4, .heldWeight = 7}, {3, 3, 3, 10, 1, 2});
    ASSERT_TRUE(gates.WaitStarted({0, 1}));
    gates.Open(0);
    gates.Open(1);
    ASSERT_TRUE(WaitReady(prefetch, 1));
    EXPECT_EQ(gates.Started(), (std::set<std::size_t>{0, 1})) << "3 + 3 + 3 is more than 7";
    // Taken out of order: what is held counts, not the place.
    EXPECT_EQ(prefetch.Take(1), 1u);
    ASSERT_TRUE(gates.WaitStarted({2}));
    gates.Open(2);
    ASSERT_TRUE(WaitReady(prefetch, 2));
    EXPECT_EQ(gates.Started(), (std::set<std::size_t>{0, 1, 2}));
    EXPECT_EQ(prefetch.Take(0), 0u);
    EXPECT_EQ(prefetch.Take(2), 2u);
    ASSERT_TRUE(gates.WaitStarted({3})) << "alone it may weigh more than the limit";
    gates.Open(3);
    ASSERT_TRUE(WaitReady(prefetch, 3));
    EXPECT_EQ(gates.Started(), (std::set<std::size_t>{0, 1, 2, 3}));
    // Dropping a result gives its weight back.
    prefetch.Drop(3);
    ASSERT_TRUE(gates.WaitStarted({4, 5}));
    gates.OpenAll();
    EXPECT_EQ(prefetch.Take(4), 4u);
    EXPECT_EQ(prefetch.Take(5), 5u);
    EXPECT_TRUE(gates.ByConsumer().empty());
}

TEST(OrderedPrefetch, TheConsumerWorksOutWhatNoWorkerBegan)
{
    {
        // The one worker is held at item 0: items 1 and 2 are the consumer's own.
        Gates gates;
        OrderedPrefetch<std::size_t> prefetch(4,
                                              [&](std::size_t i) {
                                                  gates.Enter(i);
                                                  return i * 10;
                                              },
                                              {.threads = 1});
        ASSERT_TRUE(gates.WaitStarted({0}));
        EXPECT_FALSE(prefetch.Ready(0)) << "a worker has it";
        EXPECT_TRUE(prefetch.Ready(2)) << "no worker is about to begin it";
        EXPECT_EQ(prefetch.Take(2), 20u);
        prefetch.Drop(1);
        EXPECT_EQ(gates.ByConsumer(), (std::set<std::size_t>{2}));
        gates.Open(0);
        EXPECT_EQ(prefetch.Take(0), 0u);
        gates.OpenAll();
        EXPECT_EQ(prefetch.Take(3), 30u);
        EXPECT_EQ(gates.Started(), (std::set<std::size_t>{0, 2, 3})) << "a dropped item is not worked out";
    }
    // No workers at all: every item is ready to be worked out by the consumer.
    Gates gates;
    OrderedPrefetch<std::size_t> none(3,
                                      [&](std::size_t i) {
                                          gates.Enter(i);
                                          return i;
                                      },
                                      {.threads = 0});
    EXPECT_EQ(none.Workers(), 0u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(none.Ready(i));
        EXPECT_EQ(none.Take(i), i);
    }
    EXPECT_EQ(gates.ByConsumer(), (std::set<std::size_t>{0, 1, 2}));
}

TEST(OrderedPrefetch, CancelEndsWaitingAndEndingWaitsForRunningWorkAndFreesTheResults)
{
    Counted::alive = 0;
    {
        Gates gates;
        auto prefetch = std::make_unique<OrderedPrefetch<Counted>>(
            8,
            [&](std::size_t i) {
                gates.Enter(i);
                return Counted(i);
            },
            PrefetchLimits{.threads = 2});
        ASSERT_TRUE(gates.WaitStarted({0, 1}));
        gates.Open(1);
        // The consumer waits for item 0, which its worker is held at, until another thread cancels.
        auto waiting = StartAsync([&] { return prefetch->Take(0).has_value(); });
        ASSERT_TRUE(gates.WaitStarted({2}));
        prefetch->Cancel();
        EXPECT_FALSE(waiting.get());
        EXPECT_TRUE(prefetch->Ready(0));
        EXPECT_FALSE(prefetch->Take(1).has_value()) << "worked out, but cancelled";
        // Ending while workers are held: they finish their items, nothing more is started.
        auto ending = StartAsync([&] { prefetch.reset(); });
        gates.OpenAll();
        ending.get();
        EXPECT_EQ(gates.Started(), (std::set<std::size_t>{0, 1, 2}));
    }
    EXPECT_EQ(Counted::alive.load(), 0);
    {
        // Ended before anything was taken, with results held, being worked out and queued.
        OrderedPrefetch<Counted> untouched(50, [](std::size_t i) { return Counted(i); },
                                           {.threads = 4, .itemsAhead = 8});
    }
    EXPECT_EQ(Counted::alive.load(), 0);
}

TEST(OrderedPrefetch, AFailingItemReachesTheConsumerAndTheOthersGoOn)
{
    for (const unsigned threads : {0u, 1u, 3u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        OrderedPrefetch<std::size_t> prefetch(8,
                                              [](std::size_t i) {
                                                  if (i == 3 || i == 6)
                                                      throw std::runtime_error("item " + std::to_string(i));
                                                  return i;
                                              },
                                              {.threads = threads, .itemsAhead = 4});
        for (std::size_t i = 0; i < 8; ++i) {
            if (i == 3 || i == 6) {
                EXPECT_THROW(prefetch.Take(i), std::runtime_error) << i;
                EXPECT_FALSE(prefetch.Take(i).has_value()) << "a failed item is gone like a taken one";
            } else {
                EXPECT_EQ(prefetch.Take(i), i);
            }
        }
    }
}
