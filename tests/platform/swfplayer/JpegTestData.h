#pragma once
// JPEG files made in memory for the player's tests.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "support/EncodedJpeg.h"

namespace quillo::swfplayer::testing {

// A baseline JPEG of w x h pixels; `fillRow` writes row y as R, G, B bytes.
inline std::vector<uint8_t> EncodeJpeg(int w, int h, int quality,
                                       const std::function<void(unsigned y, std::vector<uint8_t> &row)> &fillRow)
{
    return quillo::testing::EncodeJpeg(w, h, {.components = 3, .quality = quality}, fillRow);
}

// A JPEG of w x h pixels in one colour.
inline std::vector<uint8_t> SolidJpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b, int quality = 75)
{
    return EncodeJpeg(w, h, quality, [&](unsigned, std::vector<uint8_t> &row) {
        for (size_t x = 0; x + 2 < row.size(); x += 3) {
            row[x] = r;
            row[x + 1] = g;
            row[x + 2] = b;
        }
    });
}

} // namespace quillo::swfplayer::testing
