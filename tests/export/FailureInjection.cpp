#include "export/FailureInjection.h"

#include <atomic>
#include <new>

#include <dlfcn.h>

namespace {

std::atomic<std::size_t> g_failingBytes = 0; // 0: none
std::atomic<bool> g_allocationFailed = false;

using OperatorNew = void *(*)(std::size_t);

// The operator new this one stands in front of (the C++ library's, or the address sanitizer's).
OperatorNew NextOperatorNew()
{
    static const auto next = reinterpret_cast<OperatorNew>(::dlsym(RTLD_NEXT, "_Znwm"));
    return next;
}

} // namespace

void *operator new(std::size_t bytes)
{
    std::size_t failing = bytes;
    if (bytes != 0 && g_failingBytes.compare_exchange_strong(failing, 0)) {
        g_allocationFailed = true;
        throw std::bad_alloc();
    }
    return NextOperatorNew()(bytes);
}

namespace quillo::testing {

FailingAllocation::FailingAllocation(std::size_t bytes)
{
    g_allocationFailed = false;
    g_failingBytes = bytes;
}

FailingAllocation::~FailingAllocation()
{
    g_failingBytes = 0;
}

bool FailingAllocation::Happened() const
{
    return g_allocationFailed;
}

} // namespace quillo::testing
