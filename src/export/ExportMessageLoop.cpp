#include "export/ExportMessageLoop.h"

#include "export/ExportMessages.h"

namespace quillo::exporter {

void ExportMessageLoop::Post(const ThreadMessage &message)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(message);
    }
    m_signal.notify_one();
}

ThreadMessage ExportMessageLoop::GetMessage()
{
    std::unique_lock lock(m_mutex);
    m_signal.wait(lock, [this] { return !m_queue.empty(); });
    ThreadMessage m = m_queue.front();
    m_queue.pop_front();
    return m;
}

void ExportMessageLoop::Clear()
{
    std::lock_guard lock(m_mutex);
    m_queue.clear();
}

void ExportMessageLoop::RunUntilQuit(const std::function<void()> &onStart)
{
    for (;;) {
        const ThreadMessage msg = GetMessage();
        if (msg.message == WM_QUIT)
            return;
        if (msg.message == WM_EXPORT_START)
            onStart();
    }
}

} // namespace quillo::exporter
