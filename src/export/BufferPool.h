#pragma once
// Frame buffers that a later stage is done with, kept for the next frames: each frame then needs
// no new memory (which the system would have to clear and map again and again). Thread-safe.

#include <cstdint>
#include <mutex>
#include <vector>

namespace quillo::exporter {

class BufferPool {
public:
    // A buffer given back earlier, or an empty one when there is none.
    std::vector<uint8_t> Take();
    void Put(std::vector<uint8_t> buffer);

private:
    std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_free;
};

} // namespace quillo::exporter
