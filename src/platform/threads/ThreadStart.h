#pragma once
// Starting the program's threads. A fatal signal is handled on an alternate signal stack, so that
// a stack overflow can still be reported; that stack is a per-thread setting, so every thread the
// program starts gets its own for as long as it runs. Start threads through these functions, not
// with std::thread, std::jthread or std::async directly.

#include <concepts>
#include <cstddef>
#include <future>
#include <thread>
#include <type_traits>
#include <utility>

namespace quillo::threads {

// The calling thread's alternate signal stack while the object lives: installed when the thread
// has none, disabled and freed again at the end. A thread that already has one keeps it.
class AlternateSignalStack {
public:
    static constexpr std::size_t kSize = 256 * 1024;

    AlternateSignalStack();
    ~AlternateSignalStack();
    AlternateSignalStack(const AlternateSignalStack &) = delete;
    AlternateSignalStack &operator=(const AlternateSignalStack &) = delete;

private:
    void *m_mapping = nullptr; // a guard page, then the stack
    std::size_t m_mappingSize = 0;
};

// `function`, run with an alternate signal stack of the thread that calls it.
template <std::invocable F>
auto WithAlternateSignalStack(F function)
{
    return [function = std::move(function)]() mutable -> std::invoke_result_t<F &> {
        const AlternateSignalStack stack;
        return function();
    };
}

// A new thread running `function`. Throws std::system_error when no thread can be started.
template <std::invocable F>
std::thread StartThread(F function)
{
    return std::thread(WithAlternateSignalStack(std::move(function)));
}

template <std::invocable F>
std::jthread StartJThread(F function)
{
    return std::jthread(WithAlternateSignalStack(std::move(function)));
}

// As std::async with std::launch::async: the result of `function`, run on a new thread.
template <std::invocable F>
std::future<std::invoke_result_t<F &>> StartAsync(F function)
{
    return std::async(std::launch::async, WithAlternateSignalStack(std::move(function)));
}

} // namespace quillo::threads
