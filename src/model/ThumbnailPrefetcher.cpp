#include "model/ThumbnailPrefetcher.h"

#include "platform/threads/ThreadStart.h"

#include <algorithm>

namespace {

unsigned WorkerCount(unsigned threads, std::size_t paths)
{
    if (threads == 0) {
        const unsigned cores = std::thread::hardware_concurrency();
        threads = cores > 1 ? cores - 1 : 1;
    }
    return static_cast<unsigned>(std::min<std::size_t>(threads, paths));
}

} // namespace

ThumbnailPrefetcher::ThumbnailPrefetcher(std::vector<std::string> paths, unsigned threads, std::size_t ahead)
    : m_paths(std::move(paths)),
      m_ahead(ahead > 0 ? ahead : 2 * std::max(1u, WorkerCount(threads, m_paths.size()))),
      m_slots(m_paths.size())
{
    const unsigned workers = WorkerCount(threads, m_paths.size());
    m_workers.reserve(workers);
    for (unsigned i = 0; i < workers; ++i)
        m_workers.push_back(quillo::threads::StartJThread([this] { Work(); }));
}

ThumbnailPrefetcher::~ThumbnailPrefetcher()
{
    Cancel();
    m_workers.clear(); // joins
}

void ThumbnailPrefetcher::Work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] {
            return m_cancelled || m_nextToStart == m_paths.size() || m_nextToStart < m_nextToHand + m_ahead;
        });
        if (m_cancelled || m_nextToStart == m_paths.size())
            return;
        const std::size_t index = m_nextToStart++;
        lock.unlock();
        CDecodedThumbnail thumbnail = DecodeThumbnail(m_paths[index].c_str());
        lock.lock();
        m_slots[index].thumbnail = std::move(thumbnail);
        m_slots[index].done = true;
        m_changed.notify_all();
    }
}

bool ThumbnailPrefetcher::NextReady() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled || m_nextToHand == m_paths.size() || m_slots[m_nextToHand].done;
}

std::optional<CDecodedThumbnail> ThumbnailPrefetcher::Next()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] {
        return m_cancelled || m_nextToHand == m_paths.size() || m_slots[m_nextToHand].done;
    });
    if (m_cancelled || m_nextToHand == m_paths.size())
        return std::nullopt;
    Slot &slot = m_slots[m_nextToHand++];
    std::optional<CDecodedThumbnail> result(std::move(slot.thumbnail));
    slot.thumbnail = {};
    m_changed.notify_all(); // a worker may start one more
    return result;
}

void ThumbnailPrefetcher::Cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_changed.notify_all();
}
