#pragma once
// Bitmap decoding: JPEG through libjpeg(-turbo), optionally at a reduced DCT scale, and the
// zlib-compressed lossless formats, into Cairo image surfaces (RGB24 or premultiplied ARGB32).

#include "platform/swfplayer/CairoHandles.h"
#include "platform/swfplayer/Movie.h"

#include <cairo.h>

#include <span>

namespace quillo::swfplayer {

// Images larger than the program's pixel budget (imaging/PixelBudget.h) are refused by their
// declared size, before any pixel memory is allocated, so that a hostile size cannot exhaust
// memory; so are images wider or higher than Cairo's surfaces can be.
constexpr int kMaxSurfaceSide = 32767;

// Rewrites the JPEG data of a bitmap tag into one well-formed stream: drops the erroneous
// EOI/SOI header of older files and the EOI/SOI pairs between tables and image data, so that
// tables from a separate tag can simply be put in front.
Bytes NormalizeJpeg(std::span<const uint8_t> tables, std::span<const uint8_t> image);

struct JpegInfo {
    int width = 0, height = 0;
};
bool ReadJpegInfo(const Bytes &jpeg, JpegInfo &info);

// Decodes at 1/denominator of the full size (denominator 1, 2, 4 or 8) within the limits every
// JPEG decode has (decodelimits/JpegLimits.h: scans, a share of the decode budget, for which it
// may wait). nullptr on failure.
SurfacePtr DecodeJpeg(const Bytes &jpeg, int denominator);

// Decodes a bitmap character at the given reduction (JPEG only; others always at full size).
// nullptr when the data is broken or too large.
SurfacePtr DecodeBitmap(const BitmapCharacter &bitmap, int denominator);

// Inflates exactly `size` bytes (fewer when the stream ends early); false on a corrupt stream
// that yields nothing.
bool InflateBounded(const Bytes &zlib, size_t size, Bytes &out);

} // namespace quillo::swfplayer
