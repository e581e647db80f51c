#include "platform/swfkit/BitmapReduction.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

#include "platform/decodelimits/JpegError.h"
#include "platform/imaging/ImageHeader.h"
#include "platform/imaging/PixelBudget.h"

namespace quillo::swfkit {

namespace {

// A libjpeg compressor into memory, created inside error.Run.
struct Compressor {
    decodelimits::JpegErrorManager error;
    jpeg_compress_struct cinfo{};
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    Compressor() { cinfo.err = error.Manager(); }
    ~Compressor()
    {
        jpeg_destroy_compress(&cinfo); // also when never created
        std::free(buffer);
    }
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;
};

// Begins a baseline JPEG of a `width` x `height` RGB picture; inside c.error.Run.
void StartCompress(Compressor &c, int width, int height, int quality)
{
    jpeg_create_compress(&c.cinfo);
    jpeg_mem_dest(&c.cinfo, &c.buffer, &c.size);
    c.cinfo.image_width = static_cast<JDIMENSION>(width);
    c.cinfo.image_height = static_cast<JDIMENSION>(height);
    c.cinfo.input_components = 3;
    c.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c.cinfo);
    jpeg_set_quality(&c.cinfo, quality, TRUE);
    jpeg_start_compress(&c.cinfo, TRUE);
}

// Rows handed from decoder to encoder at a time.
constexpr int kBandRows = 16;

// Encodes a `width` x `height` RGB picture whose rows `nextRows(rows, count)` writes, top-down
// (returning how many it wrote, at most `count`; 0 or less when it has none), as a baseline JPEG.
template <class NextRows>
bool EncodeRows(int width, int height, int quality, NextRows nextRows, std::vector<std::uint8_t> &out)
{
    const std::size_t stride = 3 * static_cast<std::size_t>(width);
    std::vector<std::uint8_t> band(stride * kBandRows);
    std::array<JSAMPROW, kBandRows> rows{};
    for (int i = 0; i < kBandRows; ++i)
        rows[static_cast<std::size_t>(i)] = band.data() + stride * static_cast<std::size_t>(i);
    Compressor c;
    const auto encoded = c.error.Run([&] {
        StartCompress(c, width, height, quality);
        while (c.cinfo.next_scanline < c.cinfo.image_height) {
            const int left = static_cast<int>(c.cinfo.image_height - c.cinfo.next_scanline);
            const int got = nextRows(rows.data(), left < kBandRows ? left : kBandRows);
            if (got <= 0)
                return false;
            jpeg_write_scanlines(&c.cinfo, rows.data(), static_cast<JDIMENSION>(got));
        }
        jpeg_finish_compress(&c.cinfo);
        return true;
    });
    if (!encoded.value_or(false))
        return false;
    out.assign(c.buffer, c.buffer + c.size);
    return true;
}

// Where the upright picture's pixel (x, y) lies in a stored picture of `width` x `height` that
// carries `orientation`: at pixel index first + x * stepX + y * stepY of its rows.
struct PixelWalk {
    std::ptrdiff_t first = 0, stepX = 1, stepY = 0;
};

PixelWalk WalkFor(int orientation, int width, int height)
{
    const std::ptrdiff_t w = width, lastRow = static_cast<std::ptrdiff_t>(height - 1) * w, lastColumn = w - 1;
    switch (orientation) {
    case imaging::OrientationMirrored: return {lastColumn, -1, w};
    case imaging::OrientationUpsideDown: return {lastRow + lastColumn, -1, -w};
    case imaging::OrientationFlipped: return {lastRow, 1, -w};
    case imaging::OrientationTransposed: return {0, w, 1};
    case imaging::OrientationTurnedLeft: return {lastRow, -w, 1};
    case imaging::OrientationTransverse: return {lastRow + lastColumn, -w, -1};
    case imaging::OrientationTurnedRight: return {lastColumn, w, -1};
    default: return {0, 1, w};
    }
}

bool IsTurned(int orientation)
{
    return orientation >= imaging::OrientationMirrored && orientation <= imaging::OrientationTurnedRight;
}

// An upright photo: each band of rows goes from the decoder straight to the encoder.
std::optional<StoredJpeg> ReduceUpright(imaging::ScaledJpegDecoder &decoder, int quality)
{
    StoredJpeg stored;
    stored.width = decoder.Width();
    stored.height = decoder.Height();
    const auto next = [&decoder](JSAMPROW *rows, int count) { return decoder.ReadRows(rows, count); };
    if (!EncodeRows(stored.width, stored.height, quality, next, stored.jpeg))
        return std::nullopt;
    return stored;
}

// A photo to be turned: decoded whole into memory that nothing clears first (the decoder writes
// every byte of it), then encoded row by row as the orientation walks it.
std::optional<StoredJpeg> ReduceTurned(imaging::ScaledJpegDecoder &decoder, int orientation, int quality)
{
    const int width = decoder.Width(), height = decoder.Height();
    const std::size_t stride = 3 * static_cast<std::size_t>(width);
    const auto pixels = std::make_unique_for_overwrite<std::uint8_t[]>(stride * static_cast<std::size_t>(height));
    std::array<std::uint8_t *, kBandRows> rows{};
    for (int y = 0; y < height;) {
        const int count = std::min(kBandRows, height - y);
        for (int i = 0; i < count; ++i)
            rows[static_cast<std::size_t>(i)] = pixels.get() + stride * static_cast<std::size_t>(y + i);
        const int got = decoder.ReadRows(rows.data(), count);
        if (got <= 0)
            return std::nullopt;
        y += got;
    }
    const bool swap = imaging::OrientationSwapsSides(orientation);
    StoredJpeg stored;
    stored.width = swap ? height : width;
    stored.height = swap ? width : height;
    const PixelWalk walk = WalkFor(orientation, width, height);
    int nextY = 0;
    const auto next = [&](JSAMPROW *out, int count) {
        for (int i = 0; i < count; ++i, ++nextY) {
            const std::uint8_t *source = pixels.get() + 3 * (walk.first + nextY * walk.stepY);
            std::uint8_t *row = out[i];
            for (int x = 0; x < stored.width; ++x, source += 3 * walk.stepX, row += 3) {
                row[0] = source[0];
                row[1] = source[1];
                row[2] = source[2];
            }
        }
        return count;
    };
    if (!EncodeRows(stored.width, stored.height, quality, next, stored.jpeg))
        return std::nullopt;
    return stored;
}

} // namespace

std::optional<StoredJpeg> ReduceJpeg(const std::uint8_t *data, std::size_t size, int eighths, int orientation,
                                     int quality)
{
    if (!data || eighths < 1 || eighths > 8)
        return std::nullopt;
    // Held while the decoder runs: the encoded photo (at most about a byte a pixel, in the
    // encoder's buffer and in its copy) and, for a photo to be turned, its decoded pixels.
    constexpr std::uint64_t kEncodedBytesPerPixel = 2;
    constexpr std::uint64_t kDecodedBytesPerPixel = 3;
    const bool turned = IsTurned(orientation);
    imaging::ScaledJpegDecoder decoder(data, size);
    if (!decoder.Start(eighths, kEncodedBytesPerPixel + (turned ? kDecodedBytesPerPixel : 0)))
        return std::nullopt;
    return turned ? ReduceTurned(decoder, orientation, quality) : ReduceUpright(decoder, quality);
}

} // namespace quillo::swfkit
