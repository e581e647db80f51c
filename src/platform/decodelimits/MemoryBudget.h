#pragma once
// The memory that picture decodes running at once may hold together. Photos are decoded on
// several threads (thumbnails on all cores but one, the movie builder's reductions, the player's
// bitmaps ahead of need); each is within the pixel budget, but side by side they could hold many
// times what one may. A decode reserves what it will hold before it allocates it and waits while
// the decodes under way leave too little room; one that needs more than the whole budget is
// refused. Its own library, so that the image kit, the SWF kit and the SWF player share it.

#include <cstdint>

namespace quillo::decodelimits {

// What the image library's pixel cache takes for one picture at the pixel budget (200 million
// pixels at 10 bytes each): the most that one decode may hold.
inline constexpr std::uint64_t kDecodeMemoryBytes = 2'000'000'000;

// The budget: kDecodeMemoryBytes unless set otherwise.
std::uint64_t DecodeMemoryTotal();
// Sets the budget (the image kit lowers it to what the system lets its library hold; tests set
// it small) and returns the one it replaces. Waiting decodes see the change at once.
std::uint64_t SetDecodeMemoryTotal(std::uint64_t bytes);
// What the reservations under way hold, and how many decodes are waiting for room.
std::uint64_t DecodeMemoryInUse();
int DecodeMemoryWaiters();

class MemoryReservation {
public:
    // Reserves `bytes`, waiting while the reservations under way leave too little room. More
    // than the whole budget is not granted (and not waited for).
    explicit MemoryReservation(std::uint64_t bytes);
    ~MemoryReservation();
    MemoryReservation(const MemoryReservation &) = delete;
    MemoryReservation &operator=(const MemoryReservation &) = delete;

    bool Granted() const { return m_granted; }

private:
    std::uint64_t m_bytes;
    bool m_granted = false;
};

} // namespace quillo::decodelimits
