/*
 * Coordinates worker threads and one consumer under a single mutex and condition variable. Each
 * item goes Queued, Running, Done on a worker, or to Gone once the consumer claims or drops it.
 * m_firstQueued is the next item a worker may start, m_position the start of the items-ahead
 * window, and m_held the weight of items running or done and not yet taken. Every state change
 * notifies, so waiting workers recheck the limits and a waiting consumer sees its item finish. The
 * destructor cancels, then joins the workers as their jthreads are destroyed.
 */
#include "platform/threads/OrderedPrefetch.h"

#include "platform/threads/ThreadStart.h"

#include <algorithm>
#include <system_error>

namespace quillo::threads {

namespace {

// One weight per item: missing ones weigh nothing.
std::vector<std::uint64_t> OnePerItem(std::vector<std::uint64_t> weights, std::size_t count)
{
    // An empty list stays empty so Weight() is 0 throughout; a short list is padded with zeros and
    // a long one cut to count.
    if (!weights.empty())
        weights.resize(count, 0);
    return weights;
}

} // namespace

PrefetchSchedule::PrefetchSchedule(std::size_t count, const PrefetchLimits &limits, std::vector<std::uint64_t> weights,
                                   ItemFunction produce, ItemFunction discard)
    : m_states(count, State::Queued),
      m_weights(OnePerItem(std::move(weights), count)),
      m_itemsAhead(std::max<std::size_t>(limits.itemsAhead, 1)),
      m_heldWeight(limits.heldWeight),
      m_produce(std::move(produce)),
      m_discard(std::move(discard))
{
    // Zero items start no worker.
    const std::size_t threads = std::min<std::size_t>(limits.threads, count);
    m_workers.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        try {
            m_workers.push_back(StartJThread([this] { Work(); }));
        } catch (const std::system_error &) {
            break; // fewer workers, or none: the consumer works out what is left itself
        }
    }
}

PrefetchSchedule::~PrefetchSchedule()
{
    Cancel();
    m_workers.clear(); // joins
}

void PrefetchSchedule::Work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_cancelled || m_firstQueued == Count() || MayStart(m_firstQueued); });
        if (m_cancelled || m_firstQueued == Count())
            return;
        const std::size_t index = m_firstQueued;
        m_states[index] = State::Running;
        // Weight is counted from the start, so a result not yet made already counts against
        // heldWeight.
        m_held += Weight(index);
        while (m_firstQueued < Count() && m_states[m_firstQueued] != State::Queued)
            ++m_firstQueued;
        lock.unlock();
        // Runs unlocked; the item stays Running, so a consumer claiming it waits rather than
        // touching its slot.
        m_produce(index);
        lock.lock();
        // Drop marks a running item Gone: its weight comes back here and discard frees the
        // unwanted result.
        if (m_states[index] == State::Running) {
            m_states[index] = State::Done;
        } else { // dropped meanwhile
            m_held -= Weight(index);
            lock.unlock();
            m_discard(index);
            lock.lock();
        }
        m_changed.notify_all();
    }
}

bool PrefetchSchedule::MayStart(std::size_t index) const
{
    // Every item before the position is gone, so index >= m_position.
    if (index - m_position >= m_itemsAhead)
        return false;
    const std::uint64_t weight = Weight(index);
    // With heldWeight 100 and 70 held, weight 30 may start but 31 may not; with nothing held, any
    // weight starts. The first test keeps the subtraction from wrapping while one oversized item
    // is held.
    return m_held == 0 || (m_held <= m_heldWeight && weight <= m_heldWeight - m_held);
}

void PrefetchSchedule::MarkGone(std::size_t index)
{
    m_states[index] = State::Gone;
    // Dropping item 3 and then claiming item 2 moves the position from 2 to 4.
    while (m_position < Count() && m_states[m_position] == State::Gone)
        ++m_position;
    while (m_firstQueued < Count() && m_states[m_firstQueued] != State::Queued)
        ++m_firstQueued;
    m_changed.notify_all(); // the window moved, or a result left
}

PrefetchSchedule::Claim PrefetchSchedule::ClaimItem(std::size_t index)
{
    std::unique_lock lock(m_mutex);
    if (index >= Count())
        return Claim::None;
    // Only Running blocks; a Queued item is marked Gone below, so no worker starts it and the
    // consumer works it out.
    m_changed.wait(lock, [&] { return m_cancelled || m_states[index] != State::Running; });
    const State state = m_states[index];
    if (m_cancelled || state == State::Gone)
        return Claim::None;
    if (state == State::Done)
        m_held -= Weight(index);
    MarkGone(index);
    return state == State::Done ? Claim::Result : Claim::Unstarted;
}

bool PrefetchSchedule::Drop(std::size_t index)
{
    std::lock_guard lock(m_mutex);
    if (index >= Count() || m_states[index] == State::Gone)
        return false;
    const bool done = m_states[index] == State::Done;
    if (done)
        m_held -= Weight(index);
    MarkGone(index); // a running item's worker discards its result and gives back its weight
    return done;
}

bool PrefetchSchedule::Ready(std::size_t index) const
{
    std::lock_guard lock(m_mutex);
    if (m_cancelled || index >= Count())
        return true;
    switch (m_states[index]) {
    case State::Running: return false;
    // Not ready only when a worker would soon start it: it is next in line and fits the limits.
    case State::Queued: return m_workers.empty() || index != m_firstQueued || !MayStart(index);
    case State::Done:
    case State::Gone: break;
    }
    return true;
}

void PrefetchSchedule::Cancel()
{
    std::lock_guard lock(m_mutex);
    // Running produce calls still finish; only new starts stop.
    m_cancelled = true;
    m_changed.notify_all();
}

} // namespace quillo::threads
