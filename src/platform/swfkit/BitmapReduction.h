#pragma once
// Photos stored at the resolution at which a movie can show them. A 12-megapixel photo on a
// 540 x 540 stage is never drawn with more than a few hundred thousand of its pixels, so the
// kit may keep fewer: the shape keeps the photo's own size and its fill matrix stretches the
// smaller bitmap over it.

#include "platform/imaging/ScaledJpeg.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillo::swfkit {

// Bitmap pixels kept per stage pixel at the largest scale the movie shows a photo at. Below 1.5
// the frames drawn from the smaller bitmap differ visibly from those drawn from the full photo
// (fine detail blurs); above it the movie grows without the frames changing.
inline constexpr double kStoredPixelsPerShownPixel = 1.5;
// Quality of the JPEG that a reduced photo is stored as.
inline constexpr int kReducedJpegQuality = 90;

// The DCT scale, in eighths (1 to 8), at which a JPEG of `width` x `height` decodes to the
// fewest pixels that still hold `minWidth` x `minHeight`; the size a side decodes to at a scale.
using imaging::ScaledSide;
using imaging::ScaleInEighths;

struct StoredJpeg {
    std::vector<std::uint8_t> jpeg; // baseline JPEG
    int width = 0, height = 0;      // its size, upright
};

// Decodes a JPEG at `eighths` / 8 of its size, turns it upright by its EXIF `orientation`
// (imaging::ImageOrientation; anything else leaves it as it is) and encodes it as a baseline JPEG.
// An upright photo goes from decoder to encoder a band of rows at a time; only one that is to be
// turned is held whole, once. nullopt when the data cannot be decoded or the decode limits refuse it
// (too many scans, more memory than the decode budget; ScaledJpegDecoder::Start).
std::optional<StoredJpeg> ReduceJpeg(const std::uint8_t *data, std::size_t size, int eighths, int orientation,
                                     int quality);

} // namespace quillo::swfkit
