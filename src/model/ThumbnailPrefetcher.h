#pragma once
// Decodes the thumbnails of a list of photos ahead, on worker threads, and hands them out in the
// list's order, so that adding many photos keeps every core busy while the user-interface thread
// still takes one photo per progress step and can cancel between steps.
//
//   ThumbnailPrefetcher prefetcher(paths);
//   for (std::size_t i = 0; i < paths.size(); ++i) {
//       while (!prefetcher.NextReady()) { pump events; if cancelled: prefetcher.Cancel(); ... }
//       std::optional<CDecodedThumbnail> decoded = prefetcher.Next(); // paths[i]'s
//       if (!decoded) break;                                          // cancelled
//       item->AdoptThumbnail(std::move(*decoded)); // NULL: the photo does not decode
//       ... step the progress window ...
//   }

#include "model/SlideItem.h"
#include "platform/threads/OrderedPrefetch.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class ThumbnailPrefetcher {
public:
    // Starts decoding at once. `threads` 0: one fewer than the processor's cores (the caller's
    // thread has work of its own), at least one; never more than there are paths. `ahead` 0:
    // twice the threads. At most `ahead` thumbnails are decoded beyond the next one Next() hands
    // out, which bounds the memory held for thumbnails nobody has taken yet.
    explicit ThumbnailPrefetcher(std::vector<std::string> paths, unsigned threads = 0, std::size_t ahead = 0);
    // Cancels and waits for the workers (each finishes the photo it is decoding).
    ~ThumbnailPrefetcher() = default;
    ThumbnailPrefetcher(const ThumbnailPrefetcher &) = delete;
    ThumbnailPrefetcher &operator=(const ThumbnailPrefetcher &) = delete;

    std::size_t Count() const { return m_paths.size(); }
    // True when Next() would return without waiting for a worker (also after the last path or a
    // cancel).
    bool NextReady() const { return m_decoded.Ready(m_next); }
    // The decoded thumbnail of the next path in list order, as DecodeThumbnail gives it (no
    // image when the photo does not decode); waits while it is being decoded, and decodes it
    // itself when no worker has begun it. std::nullopt after the last path and after Cancel().
    std::optional<CDecodedThumbnail> Next();
    // Stops: no photo is started any more, Next() returns std::nullopt. Any thread may call it.
    void Cancel() { m_decoded.Cancel(); }

private:
    const std::vector<std::string> m_paths;
    std::size_t m_next = 0;
    quillo::threads::OrderedPrefetch<CDecodedThumbnail> m_decoded; // last: its workers read the paths
};
