#pragma once
// A first-in first-out queue of limited depth between two threads.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace quillo::exporter {

// A queue of at most `depth` items between two threads. close() ends it for the reader once it
// is empty; stop() drops what it holds and refuses more at once.
template <class T>
class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t depth) : m_depth(depth) {}

    // Waits while the queue is full; false once it was stopped (or closed).
    bool Push(T item)
    {
        std::unique_lock lock(m_mutex);
        m_signal.wait(lock, [this] { return m_stopped || m_closed || m_items.size() < m_depth; });
        if (m_stopped || m_closed)
            return false;
        m_items.push_back(std::move(item));
        m_signal.notify_all();
        return true;
    }
    // Waits for an item; false when the queue is closed and empty, or stopped.
    bool Pop(T &item)
    {
        std::unique_lock lock(m_mutex);
        m_signal.wait(lock, [this] { return m_stopped || m_closed || !m_items.empty(); });
        if (m_stopped || m_items.empty())
            return false;
        item = std::move(m_items.front());
        m_items.pop_front();
        m_signal.notify_all();
        return true;
    }
    void Close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_signal.notify_all();
    }
    void Stop()
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_items.clear();
        m_signal.notify_all();
    }

private:
    const std::size_t m_depth;
    std::mutex m_mutex;
    std::condition_variable m_signal;
    std::deque<T> m_items;
    bool m_closed = false;
    bool m_stopped = false;
};

} // namespace quillo::exporter
