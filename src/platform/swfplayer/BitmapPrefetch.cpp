#include "platform/swfplayer/BitmapPrefetch.h"

#include "platform/swfplayer/BitmapDecoder.h"
#include "platform/threads/ThreadStart.h"

#include <system_error>
#include <variant>

namespace quillo::swfplayer {

BitmapPrefetch::BitmapPrefetch(const Movie &movie, std::vector<Request> requests, int threads,
                               uint64_t budgetPixels)
    : movie_(movie), budget_(budgetPixels) {
    for (const Request &r : requests) {
        const Character *ch = movie_.character(r.id);
        const auto *bmp = ch ? std::get_if<BitmapCharacter>(ch) : nullptr;
        if (!bmp || byId_.count(r.id) || r.denominator < 1) continue;
        byId_[r.id] = jobs_.size();
        jobs_.push_back({r.id, r.denominator, r.pixels});
    }
    if (jobs_.empty()) return;
    for (int i = 0; i < threads; ++i) {
        try {
            threads_.push_back(threads::StartThread([this] { run(); }));
        } catch (const std::system_error &) {
            break;  // fewer threads, or none: the player decodes what is left itself
        }
    }
}

BitmapPrefetch::~BitmapPrefetch() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread &t : threads_)
        t.join();
}

void BitmapPrefetch::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        Job *next = nullptr;
        for (Job &job : jobs_)
            if (job.state == State::Queued) { next = &job; break; }
        if (stopping_ || !next) return;
        // Over the budget: wait until the player takes an image (one image alone may exceed it).
        if (held_ > 0 && held_ + next->pixels > budget_) {
            changed_.wait(lock);
            continue;
        }
        next->state = State::Decoding;
        held_ += next->pixels;
        const auto &bitmap = std::get<BitmapCharacter>(*movie_.character(next->id));
        const int denominator = next->denominator;
        lock.unlock();
        SurfacePtr surface = DecodeBitmap(bitmap, denominator);
        lock.lock();
        next->surface = std::move(surface);
        next->state = State::Ready;
        changed_.notify_all();
    }
}

SurfacePtr BitmapPrefetch::take(uint16_t id, int denominator)
{
    auto it = byId_.find(id);
    if (it == byId_.end()) return nullptr;
    std::unique_lock lock(mutex_);
    Job &job = jobs_[it->second];
    if (job.state == State::Taken) return nullptr;
    if (job.state == State::Queued) {
        // Not started yet: decoding it here is as quick as waiting for a thread to do it.
        job.state = State::Taken;
        if (job.denominator != denominator) return nullptr;
        const auto &bitmap = std::get<BitmapCharacter>(*movie_.character(id));
        lock.unlock();
        return DecodeBitmap(bitmap, denominator);
    }
    changed_.wait(lock, [&] { return job.state == State::Ready; });
    job.state = State::Taken;
    held_ -= job.pixels;
    SurfacePtr surface = std::move(job.surface);
    changed_.notify_all();
    if (job.denominator != denominator)
        return nullptr;
    return surface;
}

} // namespace quillo::swfplayer
