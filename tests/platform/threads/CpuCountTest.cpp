// Worker counts follow the CPUs the process may run on, not the machine's count.
#include "platform/threads/CpuCount.h"

#include <sched.h>

#include <thread>

#include <gtest/gtest.h>

TEST(CpuCount, FollowsTheAffinityMaskNotTheMachine)
{
    EXPECT_GE(quillo::threads::UsableCpuCount(), 1u);
    EXPECT_LE(quillo::threads::UsableCpuCount(), std::thread::hardware_concurrency());

    // A thread limited to one CPU (as taskset or a container's cpuset would) counts one.
    unsigned limited = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0)
            limited = quillo::threads::UsableCpuCount();
    }).join();
    EXPECT_EQ(limited, 1u);
}
