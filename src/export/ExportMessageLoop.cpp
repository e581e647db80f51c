/*
 * Messages are queued under a mutex: Post wakes one waiter, GetMessage blocks until one is queued,
 * and RunUntilQuit takes them in order on the worker thread.
 */
#include "export/ExportMessageLoop.h"

#include "export/ExportMessages.h"

namespace quillo::exporter {

void ExportMessageLoop::Post(unsigned message)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(message);
    }
    // Notified after the lock is released, so the woken thread need not block on the mutex.
    m_signal.notify_one();
}

unsigned ExportMessageLoop::GetMessage()
{
    std::unique_lock lock(m_mutex);
    // The predicate checks the queue again, so a spurious wakeup just waits again.
    m_signal.wait(lock, [this] { return !m_queue.empty(); });
    const unsigned message = m_queue.front();
    m_queue.pop_front();
    return message;
}

void ExportMessageLoop::Clear()
{
    std::lock_guard lock(m_mutex);
    m_queue.clear();
}

void ExportMessageLoop::RunUntilQuit(const std::function<void()> &onStart)
{
    for (;;) {
        const unsigned message = GetMessage();
        if (message == WM_QUIT)
            return;
        if (message == WM_EXPORT_START)
            onStart();
    }
}

} // namespace quillo::exporter
