#pragma once
// ffmpeg's output options for each of our codecs, for ffmpeg beside our export.
//  - H.264: libx264 at our H.264 encoder's own settings (X264Settings: preset, rate factor,
//    profile, level and the level's rate bounds, keyframe distance, colour matrix), so that both
//    encode alike; each side chooses its own threads.
//  - MPEG-4 Part 2: ffmpeg's own mpeg4 encoder at a fixed quantiser; the run measures what
//    quality that gives beside ours instead of assuming it.

#include "export/X264Encoder.h"

#include <cstdio>
#include <string>
#include <vector>

namespace quillo::bench {

inline std::vector<std::string> FfmpegH264Options()
{
    using Settings = quillo::exporter::X264Settings;
    static_assert(Settings::kMatrixBt601 == 6, "the colour matrix ffmpeg is given below");
    char level[8];
    std::snprintf(level, sizeof level, "%d.%d", Settings::kLevel / 10, Settings::kLevel % 10);
    const std::string rate = std::to_string(Settings::kLevelMaxKbitPerSecond) + "k";
    const std::string buffer = std::to_string(Settings::kLevelBufferKbit) + "k";
    return {
        "-c:v",        "libx264",                                           //
        "-preset",     Settings::kPreset,                                   //
        "-crf",        std::to_string(Settings::kQuality),                  //
        "-profile:v",  Settings::kProfile,                                  //
        "-level:v",    level,                                               //
        "-maxrate:v",  rate,                                                //
        "-bufsize:v",  buffer,                                              //
        "-g",          std::to_string(Settings::kMostFramesBetweenKeyFrames), //
        "-colorspace", "smpte170m",                                         //
        "-pix_fmt",    "yuv420p",
    };
}

inline std::vector<std::string> FfmpegMpeg4Options()
{
    return {"-c:v", "mpeg4", "-q:v", "3", "-pix_fmt", "yuv420p"};
}

} // namespace quillo::bench
