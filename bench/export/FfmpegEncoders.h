#pragma once
// ffmpeg's output options for each of our codecs, for ffmpeg beside our export.
//  - H.264: libx264 at our H.264 encoder's settings (the constants of its x264 wrapper in
//    src/export: preset, rate factor, profile, level and the level's rate bounds, keyframe
//    distance, colour matrix), so that both encode alike; each side chooses its own threads.
//    Keep the two in step. When our file carries x264's settings header, the benchmark prints
//    every setting in which the two files differ.
//  - MPEG-4 Part 2: ffmpeg's own mpeg4 encoder at a fixed quantiser; the run measures what
//    quality that gives beside ours instead of assuming it.

#include <string>
#include <vector>

namespace quillo::bench {

inline std::vector<std::string> FfmpegH264Options()
{
    return {
        "-c:v",        "libx264",   //
        "-preset",     "faster",    //
        "-crf",        "19",        //
        "-profile:v",  "high",      //
        "-level:v",    "3.1",       //
        "-maxrate:v",  "17500k",    //
        "-bufsize:v",  "17500k",    //
        "-g",          "50",        //
        "-colorspace", "smpte170m", //
        "-pix_fmt",    "yuv420p",
    };
}

inline std::vector<std::string> FfmpegMpeg4Options()
{
    return {"-c:v", "mpeg4", "-q:v", "3", "-pix_fmt", "yuv420p"};
}

} // namespace quillo::bench
