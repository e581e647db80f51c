#pragma once
// SWF lengths are twips, twentieths of a pixel: the one scale between the stage's pixels and the
// file's coordinates.

#include <cstdint>

namespace quillo::swfformat {

struct Twips {
    static constexpr double kPerPixel = 20;
    static constexpr double ToPixels(double twips) { return twips / kPerPixel; }
    static constexpr double FromPixels(double pixels) { return pixels * kPerPixel; }
};

// Pixels to whole twips: rounded to the nearest (halves away from zero) and held to +-2^30, which
// every coordinate field holds; not a number gives 0.
std::int32_t ToTwips(double pixels);

} // namespace quillo::swfformat
