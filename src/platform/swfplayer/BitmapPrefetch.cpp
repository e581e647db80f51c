/*
 * Starts background decoding of the requested bitmaps and hands out each result once. The
 * constructor filters the requests into m_jobs and gives OrderedPrefetch a decode function per job
 * index, along with the thread count, the pixel budget and each job's expected pixels. It also
 * maps each id to its index in m_byId. Take finds that index, then takes the surface or drops the
 * job.
 */
#include "platform/swfplayer/BitmapPrefetch.h"

#include "platform/swfplayer/BitmapDecoder.h"

#include <algorithm>
#include <set>
#include <variant>

namespace quillo::swfplayer {

namespace {

threads::PrefetchLimits Limits(int threads, uint64_t budgetPixels)
{
    return {.threads = unsigned(std::max(threads, 0)), .heldWeight = budgetPixels};
}

} // namespace

// m_jobs is declared before m_decoded and so is built first, which the decode lambda and PixelsOf
// rely on.
BitmapPrefetch::BitmapPrefetch(const Movie &movie, std::vector<Request> requests, int threads, uint64_t budgetPixels)
    : m_jobs(Admitted(movie, requests)),
      m_decoded(
          m_jobs.size(),
          [this](std::size_t i) { return DecodeBitmap(*m_jobs[i].bitmap, m_jobs[i].request.denominator); },
          Limits(threads, budgetPixels), PixelsOf(m_jobs))
{
    for (std::size_t i = 0; i < m_jobs.size(); ++i)
        m_byId[m_jobs[i].request.id] = i;
}

// The requests for bitmaps of the movie, the first for each id, at a usable reduction.
std::vector<BitmapPrefetch::Job> BitmapPrefetch::Admitted(const Movie &movie, const std::vector<Request> &requests)
{
    std::vector<Job> jobs;
    std::set<uint16_t> ids;
    for (const Request &r : requests) {
        const Character *ch = movie.GetCharacter(r.id);
        const auto *bmp = ch ? std::get_if<BitmapCharacter>(ch) : nullptr;
        // Only the first request for each id counts, even when a later one asks for another
        // denominator. Ids that name no bitmap, and denominators below 1, are skipped.
        if (!bmp || ids.count(r.id) || r.denominator < 1)
            continue;
        ids.insert(r.id);
        jobs.push_back({bmp, r});
    }
    return jobs;
}

std::vector<uint64_t> BitmapPrefetch::PixelsOf(const std::vector<Job> &jobs)
{
    std::vector<uint64_t> pixels;
    for (const Job &job : jobs)
        pixels.push_back(job.request.pixels);
    return pixels;
}

SurfacePtr BitmapPrefetch::Take(uint16_t id, int denominator)
{
    auto it = m_byId.find(id);
    if (it == m_byId.end())
        return nullptr;
    if (m_jobs[it->second].request.denominator != denominator) {
        m_decoded.Drop(it->second); // the guess was wrong: not decoded, or freed
        return nullptr;
    }
    std::optional<SurfacePtr> surface = m_decoded.Take(it->second);
    return surface ? std::move(*surface) : nullptr;
}

} // namespace quillo::swfplayer
