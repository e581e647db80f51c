#pragma once
// Decodes a movie's bitmaps ahead of need on background threads, so that the frame that first
// shows a photo does not wait for its decoding. Each bitmap is decoded once, at the reduction
// the player is expected to ask for; the player takes it when it draws the bitmap and decodes it
// itself when the guess was wrong, so what is drawn never depends on the guess. Decoded images
// not yet taken stay within a pixel budget: the threads wait for the player to take some.

#include "platform/swfplayer/CairoHandles.h"
#include "platform/swfplayer/Movie.h"
#include "platform/threads/OrderedPrefetch.h"

#include <cstdint>
#include <map>
#include <vector>

namespace quillo::swfplayer {

class BitmapPrefetch {
public:
    struct Request {
        uint16_t id = 0;
        int denominator = 1;
        uint64_t pixels = 0; // the decoded image's expected size
    };
    // Requests are decoded in their order; `movie` must outlive the prefetcher.
    BitmapPrefetch(const Movie &movie, std::vector<Request> requests, int threads, uint64_t budgetPixels);
    ~BitmapPrefetch() = default; // drops what was not taken and waits for running decodes
    BitmapPrefetch(const BitmapPrefetch &) = delete;
    BitmapPrefetch &operator=(const BitmapPrefetch &) = delete;

    // The decoded image of `id` when it was requested at `denominator`:
    // waits while it is being decoded, decodes it on the calling thread when no thread has begun
    // it yet. nullptr when it was not requested at that reduction (the request is then dropped),
    // its decoding failed, or it was taken before.
    SurfacePtr Take(uint16_t id, int denominator);

private:
    struct Job {
        const BitmapCharacter *bitmap; // the movie's, which outlives the prefetcher
        Request request;
    };
    static std::vector<Job> Admitted(const Movie &movie, const std::vector<Request> &requests);
    static std::vector<uint64_t> PixelsOf(const std::vector<Job> &jobs);

    const std::vector<Job> m_jobs; // one per bitmap, in decoding order
    std::map<uint16_t, std::size_t> m_byId;
    threads::OrderedPrefetch<SurfacePtr> m_decoded; // last: its threads end before the rest goes
};

} // namespace quillo::swfplayer
