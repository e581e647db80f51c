#pragma once

#include <chrono>

namespace quillo::exporter {

// Where the time of an export job went, in seconds.
struct ExportTimings {
    double render = 0;    // renderer: render a frame and write its bitmap (the worker)
    double frameFile = 0; // load the frame bitmap with the image kit, delete it (conversion thread)
    double convert = 0;   // colour conversion
    double encode = 0;    // the video encoder (xvidcore or libx264)
    double write = 0;     // MP4 samples, audio track and index
    double total = 0;
    long frames = 0;
};

using ExportClock = std::chrono::steady_clock;

inline double Seconds(ExportClock::time_point from, ExportClock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace quillo::exporter
