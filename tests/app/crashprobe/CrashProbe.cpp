// Faults on purpose, for the crash report test:
// `crash_probe segv|bus|fpe|ill|abrt|overflow|thread-overflow`.
// The crash report handler is installed as in the program; no core file is written.
#include "app/CrashReport.h"
#include "platform/threads/ThreadStart.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

volatile int g_sink = 0;

__attribute__((noinline)) int Recurse(int depth)
{
    volatile char block[4096];
    block[0] = char(depth);
    // Deep enough to overflow any stack long before the limit is reached.
    if (depth < (1 << 30))
        return Recurse(depth + 1) + block[0];
    return block[0];
}

} // namespace

extern "C" __attribute__((noinline)) void QuilloProbeFault(const char *kind)
{
    const std::string what = kind;
    if (what == "segv") {
        volatile int *nowhere = nullptr;
        *nowhere = 1;
    } else if (what == "bus") {
        // Reading a mapped page beyond the end of its (empty) file; a file in memory, so that
        // no folder is written to.
        const int fd = memfd_create("crash-probe", MFD_CLOEXEC);
        auto *page = static_cast<volatile char *>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
        g_sink = page[0];
    } else if (what == "fpe") {
        volatile int numerator = 7, zero = 0; // both unknown, so a real division is made
        g_sink = numerator / zero;
    } else if (what == "ill") {
        __builtin_trap();
    } else if (what == "abrt") {
        std::abort();
    } else if (what == "overflow") {
        g_sink = Recurse(0);
    } else if (what == "thread-overflow") {
        // on a thread started as the program starts its workers
        quillo::threads::StartThread([] { g_sink = Recurse(0); }).join();
    }
}

int main(int argc, char **argv)
{
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    InstallCrashReportHandler();
    if (argc < 2)
        return 2;
    QuilloProbeFault(argv[1]);
    return 3;
}
