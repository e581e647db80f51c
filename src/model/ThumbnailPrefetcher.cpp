/*
 * Sizes the worker pool from the core count and the number of paths. It then hands each index to
 * OrderedPrefetch, whose workers decode m_paths[index] with DecodeThumbnail, while Next takes the
 * results in list order.
 */
#include "model/ThumbnailPrefetcher.h"

#include "platform/threads/CpuCount.h"

#include <algorithm>

namespace {

unsigned WorkerCount(unsigned threads, std::size_t paths)
{
    if (threads == 0) {
        const unsigned cores = quillo::threads::UsableCpuCount();
        threads = cores > 1 ? cores - 1 : 1;
    }
    return static_cast<unsigned>(std::min<std::size_t>(threads, paths));
}

quillo::threads::PrefetchLimits Limits(unsigned threads, std::size_t ahead, std::size_t paths)
{
    const unsigned workers = WorkerCount(threads, paths);
    // Example: 8 usable cores and 100 paths give 7 workers and 14 ahead; 0 paths give 0 workers
    // and 2 ahead.
    return {.threads = workers, .itemsAhead = ahead > 0 ? ahead : 2 * std::max(1u, workers)};
}

} // namespace

ThumbnailPrefetcher::ThumbnailPrefetcher(std::vector<std::string> paths, unsigned threads, std::size_t ahead)
    : m_paths(std::move(paths)),
      m_decoded(
          m_paths.size(), [this](std::size_t index) { return DecodeThumbnail(m_paths[index].c_str()); },
          Limits(threads, ahead, m_paths.size()))
{}

std::optional<CDecodedThumbnail> ThumbnailPrefetcher::Next()
{
    // Past the last path, no request reaches the prefetch.
    if (m_next == m_paths.size())
        return std::nullopt;
    return m_decoded.Take(m_next++);
}
