#pragma once
// Both sides of a comparison timed alike: each run is a process of its own (ours is the
// benchmark program in a child mode, theirs the outside tool), timed from outside from its start
// to its end, with the CPUs the benchmark itself may run on.

#include "platform/threads/CpuCount.h"
#include "support/ToolRun.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quillo::bench {

struct TimedProcess {
    double seconds = 0; // from the start of the process to its end
    quillo::testing::ToolResult result;

    bool Succeeded() const { return result.Succeeded(); }
};

inline TimedProcess RunTimed(const std::vector<std::string> &args)
{
    TimedProcess run;
    const auto start = std::chrono::steady_clock::now();
    run.result = quillo::testing::RunTool(args);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

// The running program's own path, for running it in a child mode.
inline std::string SelfPath()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

// The CPUs the processes may run on and the machine's load, to read the figures by.
inline void PrintMachine(const char *when)
{
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("  (%s: %u usable CPUs, the same for every process of each pair; load average %.1f, %.1f, %.1f)\n",
                when, quillo::threads::UsableCpuCount(), load[0], load[1], load[2]);
}

} // namespace quillo::bench
