#pragma once
// Work done ahead of need: items 0..count-1 are worked out, in that order, on a few worker threads
// while one consumer takes their results, so that the consumer rarely waits. The workers run ahead
// of the consumer by at most a number of items and a total weight (bytes, pixels) of results
// started and not yet taken, which bounds what is held for a consumer that falls behind. The
// consumer takes results in any order it likes (mostly the items' order), and works an item out
// itself when no worker has begun it: waiting for a thread to do it would not be quicker.
//
//   OrderedPrefetch<Image> images(paths.size(), [&](std::size_t i) { return Decode(paths[i]); },
//                                 {.threads = 3, .itemsAhead = 6});
//   for (std::size_t i = 0; i < paths.size(); ++i)
//       Show(*images.Take(i));

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quillo::threads {

struct PrefetchLimits {
    static constexpr std::size_t kNoItemLimit = std::numeric_limits<std::size_t>::max();
    static constexpr std::uint64_t kNoWeightLimit = std::numeric_limits<std::uint64_t>::max();

    // Worker threads; fewer when the system has no more to give (none: the consumer works out
    // every item itself). Never more than there are items.
    unsigned threads = 1;
    // Items a worker may start counted from the first one the consumer has neither taken nor
    // dropped, that one included (at least 1).
    std::size_t itemsAhead = kNoItemLimit;
    // The weight of the items started and not yet taken or dropped. A worker waits while the next
    // item would go beyond it, unless nothing is held: one item alone may weigh more.
    std::uint64_t heldWeight = kNoWeightLimit;
};

// The order, the limits and the threads, whatever an item's result is. OrderedPrefetch holds the
// results; this calls `produce` on a worker to work item i out into its place, and `discard` on a
// worker to free a result the consumer no longer wants.
class PrefetchSchedule {
public:
    using ItemFunction = std::function<void(std::size_t index)>;
    enum class Claim {
        Result,    // a worker has worked it out: the result is the consumer's
        Unstarted, // no worker began it: the consumer works it out
        None,      // taken or dropped before, beyond the items, or cancelled
    };

    // `weights`: one per item, or empty when the items weigh nothing.
    PrefetchSchedule(std::size_t count, const PrefetchLimits &limits, std::vector<std::uint64_t> weights,
                     ItemFunction produce, ItemFunction discard);
    // Cancels and waits for the workers, each finishing the item it is working on.
    ~PrefetchSchedule();
    PrefetchSchedule(const PrefetchSchedule &) = delete;
    PrefetchSchedule &operator=(const PrefetchSchedule &) = delete;

    std::size_t Count() const { return m_states.size(); }
    unsigned Workers() const { return static_cast<unsigned>(m_workers.size()); }
    // Takes item `index` for the consumer; waits while a worker is working on it.
    Claim ClaimItem(std::size_t index);
    // The consumer will not take item `index`: it is not started any more, a result being worked
    // out is discarded when it is done. True when a result was there, which the caller frees.
    bool Drop(std::size_t index);
    bool Ready(std::size_t index) const;
    void Cancel();

private:
    enum class State : unsigned char { Queued, Running, Done, Gone };
    void Work();
    bool MayStart(std::size_t index) const;
    std::uint64_t Weight(std::size_t index) const { return m_weights.empty() ? 0 : m_weights[index]; }
    void MarkGone(std::size_t index);

    std::vector<State> m_states;
    const std::vector<std::uint64_t> m_weights;
    const std::size_t m_itemsAhead;
    const std::uint64_t m_heldWeight;
    const ItemFunction m_produce;
    const ItemFunction m_discard;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_firstQueued = 0; // no item before it is queued
    std::size_t m_position = 0;    // the first item neither taken nor dropped
    std::uint64_t m_held = 0;
    bool m_cancelled = false;
    std::vector<std::jthread> m_workers; // last: they start once everything above is ready
};

// The results of `work(i)` for i in 0..count-1, worked out ahead as PrefetchSchedule orders it.
// `work` runs on several threads at once. One consumer thread calls Take and Drop; any thread may
// call Cancel.
template <typename Result>
class OrderedPrefetch {
public:
    using Work = std::function<Result(std::size_t index)>;

    OrderedPrefetch(std::size_t count, Work work, const PrefetchLimits &limits, std::vector<std::uint64_t> weights = {})
        : m_work(std::move(work)),
          m_slots(count),
          m_schedule(
              count, limits, std::move(weights), [this](std::size_t index) { Produce(index); },
              [this](std::size_t index) { m_slots[index] = {}; })
    {}

    std::size_t Count() const { return m_schedule.Count(); }
    unsigned Workers() const { return m_schedule.Workers(); }

    // The result of item `index`: waits while a worker works it out, works it out on the calling
    // thread when no worker has begun it. What `work` threw, on whichever thread, is thrown here.
    // Nothing when the item was taken or dropped before, is beyond the items, or after Cancel().
    std::optional<Result> Take(std::size_t index)
    {
        switch (m_schedule.ClaimItem(index)) {
        case PrefetchSchedule::Claim::Unstarted: return std::optional<Result>(std::in_place, m_work(index));
        case PrefetchSchedule::Claim::Result: return TakeSlot(index);
        case PrefetchSchedule::Claim::None: break;
        }
        return std::nullopt;
    }

    // Passes over item `index`: it is not worked out any more, or its result is freed.
    void Drop(std::size_t index)
    {
        if (m_schedule.Drop(index))
            m_slots[index] = {};
    }

    // True when Take(index) would neither wait for a worker nor work out an item that a worker
    // is about to begin: a consumer that must stay responsive asks this before taking.
    bool Ready(std::size_t index) const { return m_schedule.Ready(index); }

    // Stops: no item is started any more, Take gives nothing, waiting Takes return.
    void Cancel() { m_schedule.Cancel(); }

private:
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr error;
    };

    void Produce(std::size_t index) noexcept
    {
        try {
            m_slots[index].result.emplace(m_work(index));
        } catch (...) {
            m_slots[index].error = std::current_exception();
        }
    }

    std::optional<Result> TakeSlot(std::size_t index)
    {
        Slot slot = std::move(m_slots[index]);
        m_slots[index] = {};
        if (slot.error)
            std::rethrow_exception(slot.error);
        return std::move(slot.result);
    }

    const Work m_work;
    // Item i's slot is written by the one thread the schedule gives the item to, and read by the
    // consumer once the schedule has handed it over.
    std::vector<Slot> m_slots;
    PrefetchSchedule m_schedule; // last: its workers end before the slots go
};

} // namespace quillo::threads
