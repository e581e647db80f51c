#pragma once
// ffmpeg's output options for each of our codecs, for ffmpeg beside our export.
//  - H.264: libx264 at our H.264 encoder's settings (preset, rate factor, profile, level,
//    keyframe distance), so that both encode alike. Each run of the benchmark prints every
//    setting in which the x264 headers of the two files differ: keep these in step with the
//    encoder's until that list is empty (threads aside, which each side chooses for itself).
//  - MPEG-4 Part 2: ffmpeg's own mpeg4 encoder at a fixed quantiser; the run measures what
//    quality that gives beside ours instead of assuming it.

#include <string>
#include <vector>

namespace quillo::bench {

inline std::vector<std::string> FfmpegH264Options()
{
    return {"-c:v", "libx264",  "-preset", "fast", "-crf", "24",       "-profile:v",
            "high", "-level:v", "3.1",     "-g",   "50",   "-pix_fmt", "yuv420p"};
}

inline std::vector<std::string> FfmpegMpeg4Options()
{
    return {"-c:v", "mpeg4", "-q:v", "3", "-pix_fmt", "yuv420p"};
}

} // namespace quillo::bench
