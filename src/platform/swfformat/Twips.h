#pragma once
// SWF lengths are twips, twentieths of a pixel: the one scale between the stage's pixels and the
// file's coordinates.

namespace quillo::swfformat {

struct Twips {
    static constexpr double kPerPixel = 20;
    static constexpr double ToPixels(double twips) { return twips / kPerPixel; }
    static constexpr double FromPixels(double pixels) { return pixels * kPerPixel; }
};

} // namespace quillo::swfformat
