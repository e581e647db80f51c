/*
 * Arms test failures through process-wide atomic flags: a replacement global operator new and
 * linker-wrapped MP4SetTrackESConfiguration and pwrite check the flags on each call, and otherwise
 * pass through to the next or real function. Each guard class sets its flag in its constructor,
 * clears it in its destructor, and reads back whether or how often the failure struck. All
 * instances of a class share one flag, so overlapping instances interfere.
 */
#include "export/FailureInjection.h"

#include "platform/mp4/mp4.h"

#include <atomic>
#include <cerrno>
#include <new>

#include <dlfcn.h>
#include <sys/types.h>

namespace {

std::atomic<std::size_t> g_failingBytes = 0; // 0: none
std::atomic<bool> g_allocationFailed = false;
std::atomic<bool> g_configRefused = false;
std::atomic<int> g_pwriteError = 0; // 0: none
std::atomic<int> g_pwritesFailed = 0;

using OperatorNew = void *(*)(std::size_t);

// The operator new this one stands in front of (the C++ library's, or the address sanitizer's).
OperatorNew NextOperatorNew()
{
    // Resolved once and cached; RTLD_NEXT finds the next definition after this one in lookup
    // order.
    static const auto next = reinterpret_cast<OperatorNew>(::dlsym(RTLD_NEXT, "_Znwm"));
    return next;
}

} // namespace

void *operator new(std::size_t bytes)
{
    std::size_t failing = bytes;
    // The compare-exchange clears the armed size as it matches, so only one allocation of that
    // size fails, even across threads; bytes != 0 keeps a zero-byte request from matching the 0
    // that means disarmed.
    if (bytes != 0 && g_failingBytes.compare_exchange_strong(failing, 0)) {
        g_allocationFailed = true;
        throw std::bad_alloc();
    }
    return NextOperatorNew()(bytes);
}

// The linker sends the program's calls of MP4SetTrackESConfiguration here and names the MP4
// library's own one __real_... (--wrap with its C++ name, see CMakeLists.txt).
extern "C" bool __real__Z26MP4SetTrackESConfigurationP19MP4FileHandleStructjPKhj(MP4FileHandle, MP4TrackId,
                                                                                 const uint8_t *, uint32_t);
extern "C" bool __wrap__Z26MP4SetTrackESConfigurationP19MP4FileHandleStructjPKhj(MP4FileHandle file, MP4TrackId track,
                                                                                 const uint8_t *config, uint32_t size)
{
    return !g_configRefused &&
           __real__Z26MP4SetTrackESConfigurationP19MP4FileHandleStructjPKhj(file, track, config, size);
}

// Likewise pwrite (--wrap=pwrite).
extern "C" ssize_t __real_pwrite(int fd, const void *data, size_t size, off_t at);
extern "C" ssize_t __wrap_pwrite(int fd, const void *data, size_t size, off_t at)
{
    // The error is read once, and the real pwrite is never reached, so nothing is written.
    if (const int error = g_pwriteError) {
        ++g_pwritesFailed;
        errno = error;
        return -1;
    }
    return __real_pwrite(fd, data, size, at);
}

namespace quillo::testing {

FailingAllocation::FailingAllocation(std::size_t bytes)
{
    // Cleared before arming so Happened reports only this guard's lifetime.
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

RefusedDecoderConfig::RefusedDecoderConfig()
{
    g_configRefused = true;
}

RefusedDecoderConfig::~RefusedDecoderConfig()
{
    g_configRefused = false;
}

FailingPositionedWrites::FailingPositionedWrites(int error)
{
    // Reset first so Failed counts only writes failed under this guard.
    g_pwritesFailed = 0;
    g_pwriteError = error;
}

FailingPositionedWrites::~FailingPositionedWrites()
{
    g_pwriteError = 0;
}

int FailingPositionedWrites::Failed() const
{
    return g_pwritesFailed;
}

} // namespace quillo::testing
