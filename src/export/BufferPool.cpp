#include "export/BufferPool.h"

#include <utility>

namespace quillo::exporter {

std::vector<uint8_t> BufferPool::Take()
{
    std::lock_guard lock(m_mutex);
    if (m_free.empty())
        return {};
    std::vector<uint8_t> buffer = std::move(m_free.back());
    m_free.pop_back();
    return buffer;
}

void BufferPool::Put(std::vector<uint8_t> buffer)
{
    // No more than the frames that can be on their way at once come back.
    constexpr std::size_t kMostKept = 32;
    std::lock_guard lock(m_mutex);
    if (buffer.capacity() > 0 && m_free.size() < kMostKept)
        m_free.push_back(std::move(buffer));
}

} // namespace quillo::exporter
