#pragma once
// The one limit on the size of a picture that any part of the program decodes: thumbnails,
// image sizes, photos embedded into a movie and bitmaps drawn by the player. A file that
// declares more is refused before any pixel memory is allocated, so a tiny file cannot make the
// program allocate gigabytes. Phone and camera sensors top out near 200 megapixels.
// Header-only, so that the SWF kit and player share the number without linking the image kit.

#include <cstdint>

namespace quillo::imaging {

inline constexpr std::uint64_t kMaxImagePixels = 200'000'000;

constexpr bool WithinPixelBudget(std::uint64_t width, std::uint64_t height)
{
    return width > 0 && height > 0 && width <= kMaxImagePixels && height <= kMaxImagePixels &&
           width * height <= kMaxImagePixels;
}

} // namespace quillo::imaging
