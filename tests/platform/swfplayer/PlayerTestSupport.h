/*
 * Glue for the player tests: Load writes a test Movie to SWF bytes and parses them with ReadSwf,
 * reporting the reader's error on failure, while Rgb and Near read rendered pixels.
 */
#pragma once

#include "platform/swfplayer/Player.h"
#include "platform/swfplayer/SwfReader.h"
#include "SwfTestWriter.h"

#include <gtest/gtest.h>

namespace quillo::swfplayer::testing {

inline std::shared_ptr<const swfplayer::Movie> Load(const Movie &m)
{
    Bytes b = m.ToBytes();
    std::string error;
    auto movie = ReadSwf(b.data(), b.size(), &error);
    EXPECT_TRUE(movie) << error;
    return movie;
}

// 0xRRGGBB of an opaque rendered pixel.
inline uint32_t Rgb(const CairoRenderer &r, int x, int y)
{
    return r.Pixel(x, y) & 0xFFFFFF;
}

inline bool Near(uint32_t a, uint32_t b, int tolerance = 3)
{
    // Shifts 0, 8 and 16 pick blue, green and red; any channel off by more than the tolerance
    // fails.
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > tolerance)
            return false;
    return true;
}

} // namespace quillo::swfplayer::testing
