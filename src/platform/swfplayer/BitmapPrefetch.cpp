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

std::vector<uint64_t> pixelsOf(const std::vector<BitmapPrefetch::Request> &jobs)
{
    std::vector<uint64_t> pixels;
    for (const BitmapPrefetch::Request &job : jobs)
        pixels.push_back(job.pixels);
    return pixels;
}

} // namespace

BitmapPrefetch::BitmapPrefetch(const Movie &movie, std::vector<Request> requests, int threads, uint64_t budgetPixels)
    : movie_(movie),
      jobs_(admitted(movie, requests)),
      decoded_(
          jobs_.size(), [this](std::size_t job) { return DecodeBitmap(bitmap(job), jobs_[job].denominator); },
          limits(threads, budgetPixels), pixelsOf(jobs_))
{
    for (std::size_t i = 0; i < jobs_.size(); ++i)
        byId_[jobs_[i].id] = i;
}

// The requests for bitmaps of the movie, the first for each id, at a usable reduction.
std::vector<BitmapPrefetch::Request> BitmapPrefetch::admitted(const Movie &movie, const std::vector<Request> &requests)
{
    std::vector<Request> jobs;
    std::set<uint16_t> ids;
    for (const Request &r : requests) {
        const Character *ch = movie.character(r.id);
        const auto *bmp = ch ? std::get_if<BitmapCharacter>(ch) : nullptr;
        if (!bmp || ids.count(r.id) || r.denominator < 1)
            continue;
        ids.insert(r.id);
        jobs.push_back(r);
    }
    return jobs;
}

const BitmapCharacter &BitmapPrefetch::bitmap(std::size_t job) const
{
    return std::get<BitmapCharacter>(*movie_.character(jobs_[job].id));
}

SurfacePtr BitmapPrefetch::take(uint16_t id, int denominator)
{
    auto it = byId_.find(id);
    if (it == byId_.end()) return nullptr;
    if (jobs_[it->second].denominator != denominator) {
        decoded_.Drop(it->second); // the guess was wrong: not decoded, or freed
        return nullptr;
    }
    std::optional<SurfacePtr> surface = decoded_.Take(it->second);
    return surface ? std::move(*surface) : nullptr;
}

} // namespace quillo::swfplayer
