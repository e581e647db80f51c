#pragma once
// Test helpers: decode video with ffmpeg and compare pictures by PSNR.

#include "support/ToolRun.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace quillo::testing {

// Every frame of the file's first video stream as raw pixels of `pixFmt` (e.g. "rgb24",
// "yuv420p"), concatenated; empty when ffmpeg fails.
inline std::string DecodeFrames(const std::string &path, const std::string &pixFmt)
{
    auto r = RunTool({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0", "-f", "rawvideo",
                      "-pix_fmt", pixFmt, "-"});
    return r.exitCode == 0 ? r.out : std::string();
}

inline double Psnr(const uint8_t *a, const uint8_t *b, std::size_t n)
{
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    if (sum == 0)
        return 100.0;
    return 10.0 * std::log10(255.0 * 255.0 * double(n) / sum);
}

// Top-down R, G, B rows from bottom-up B, G, R rows.
inline std::vector<uint8_t> TopDownRgb(const std::vector<uint8_t> &bottomUpBgr, int width,
                                       int height)
{
    std::vector<uint8_t> rgb(bottomUpBgr.size());
    for (int y = 0; y < height; ++y) {
        const uint8_t *src = &bottomUpBgr[std::size_t(height - 1 - y) * width * 3];
        uint8_t *dst = &rgb[std::size_t(y) * width * 3];
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return rgb;
}

} // namespace quillo::testing
