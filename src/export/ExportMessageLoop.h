#pragma once
// The export worker's own message queue: the main frame posts thread messages to it, the worker
// thread waits for them one at a time, as a thread's message loop does.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace quillo::exporter {

class ExportMessageLoop {
public:
    // Queues a message; any thread.
    void Post(unsigned message);
    // Waits for the next message and takes it from the queue.
    unsigned GetMessage();
    // Drops what a thread that has ended left in the queue.
    void Clear();
    // The loop of the worker thread: takes message after message until WM_QUIT, runs `onStart`
    // for each WM_EXPORT_START and drops every other message (nothing is dispatched).
    void RunUntilQuit(const std::function<void()> &onStart);

private:
    std::mutex m_mutex;
    std::condition_variable m_signal;
    std::deque<unsigned> m_queue;
};

} // namespace quillo::exporter
