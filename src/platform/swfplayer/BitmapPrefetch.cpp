#include "platform/swfplayer/BitmapPrefetch.h"

#include "platform/swfplayer/BitmapDecoder.h"

#include <algorithm>
#include <set>
#include <variant>

namespace quillo::swfplayer {

namespace {

threads::PrefetchLimits limits(int threads, uint64_t budgetPixels)
{
    return {.threads = unsigned(std::max(threads, 0)), .heldWeight = budgetPixels};
}

} // namespace

BitmapPrefetch::BitmapPrefetch(const Movie &movie, std::vector<Request> requests, int threads, uint64_t budgetPixels)
    : jobs_(admitted(movie, requests)),
      decoded_(
          jobs_.size(), [this](std::size_t i) { return DecodeBitmap(*jobs_[i].bitmap, jobs_[i].request.denominator); },
          limits(threads, budgetPixels), pixelsOf(jobs_))
{
    for (std::size_t i = 0; i < jobs_.size(); ++i)
        byId_[jobs_[i].request.id] = i;
}

// The requests for bitmaps of the movie, the first for each id, at a usable reduction.
std::vector<BitmapPrefetch::Job> BitmapPrefetch::admitted(const Movie &movie, const std::vector<Request> &requests)
{
    std::vector<Job> jobs;
    std::set<uint16_t> ids;
    for (const Request &r : requests) {
        const Character *ch = movie.character(r.id);
        const auto *bmp = ch ? std::get_if<BitmapCharacter>(ch) : nullptr;
        if (!bmp || ids.count(r.id) || r.denominator < 1)
            continue;
        ids.insert(r.id);
        jobs.push_back({bmp, r});
    }
    return jobs;
}

std::vector<uint64_t> BitmapPrefetch::pixelsOf(const std::vector<Job> &jobs)
{
    std::vector<uint64_t> pixels;
    for (const Job &job : jobs)
        pixels.push_back(job.request.pixels);
    return pixels;
}

SurfacePtr BitmapPrefetch::take(uint16_t id, int denominator)
{
    auto it = byId_.find(id);
    if (it == byId_.end()) return nullptr;
    if (jobs_[it->second].request.denominator != denominator) {
        decoded_.Drop(it->second); // the guess was wrong: not decoded, or freed
        return nullptr;
    }
    std::optional<SurfacePtr> surface = decoded_.Take(it->second);
    return surface ? std::move(*surface) : nullptr;
}

} // namespace quillo::swfplayer
