#pragma once
// Figures shared by the benchmarks.

#include <algorithm>
#include <chrono>
#include <vector>

namespace quillo::bench {

// The median of a set of measurements (0 for none): steadier than the mean on a shared machine.
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Seconds from one instant of the steady clock to a later one.
inline double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace quillo::bench
