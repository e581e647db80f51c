#pragma once
// The export worker's own message queue: the main frame posts thread messages to it, the worker
// thread waits for them one at a time, as a thread's message loop does.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace quillo::exporter {

struct ThreadMessage {
    unsigned message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

class ExportMessageLoop {
public:
    // Queues a message; any thread.
    void Post(const ThreadMessage &message);
    // Waits for the next message and takes it from the queue.
    ThreadMessage GetMessage();
    // Drops what a thread that has ended left in the queue.
    void Clear();
    // The loop of the worker thread: takes message after message until WM_QUIT, runs `onStart`
    // for each WM_EXPORT_START and drops every other message (nothing is dispatched).
    void RunUntilQuit(const std::function<void()> &onStart);

private:
    std::mutex m_mutex;
    std::condition_variable m_signal;
    std::deque<ThreadMessage> m_queue;
};

} // namespace quillo::exporter
