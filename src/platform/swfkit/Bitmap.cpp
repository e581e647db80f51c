#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <semaphore>
#include <system_error>

#include "platform/imaging/Image.h"
#include "platform/imaging/ImageHeader.h"
#include "platform/imaging/PixelBudget.h"
#include "platform/swfformat/JpegMarkers.h"
#include "platform/swfkit/BitmapReduction.h"
#include "platform/swfkit/KitObjects.h"
#include "platform/threads/ThreadStart.h"

using namespace quillo::swfformat;

namespace quillo::swfkit {

namespace {

// Quality for photos that arrive in a format the movie cannot hold as it is.
constexpr int kConvertedJpegQuality = 95;

struct JpegInfo {
    bool baseline = false;    // sequential Huffman, 8-bit, grey or YCbCr: a player shows it as it is
    bool progressive = false; // progressive DCT, Huffman or arithmetic
    int width = 0, height = 0;
    std::size_t headerBytes = 0; // up to the end of the first scan header: all but the image data
};

// The picture's size and kind from its frame header (`code`, and the segment after its length).
JpegInfo ReadFrameHeader(std::uint8_t code, const std::uint8_t *frame)
{
    JpegInfo info;
    const int precision = frame[0];
    info.height = (frame[1] << 8) | frame[2];
    info.width = (frame[3] << 8) | frame[4];
    const int components = frame[5];
    info.baseline = (code == kJpegBaselineFrame || code == kJpegExtendedFrame) && precision == 8 &&
                    (components == 1 || components == 3) && info.width > 0 && info.height > 0;
    info.progressive = code == kJpegProgressiveFrame || code == kJpegArithmeticProgressiveFrame;
    return info;
}

// Walks the JPEG markers up to the first scan header; a byte between segments that starts no
// marker means the data is no JPEG.
std::optional<JpegInfo> InspectJpeg(const std::uint8_t *data, std::size_t size)
{
    if (size < 4 || data[0] != kJpegMarkerByte || data[1] != kJpegStartOfImage)
        return std::nullopt;
    std::optional<JpegInfo> info;
    std::size_t headerBytes = size;
    bool frameCut = false; // a frame header too short for the picture's size
    const auto visit = [&](const JpegMarker &marker) -> std::optional<std::size_t> {
        if (JpegMarkerStandsAlone(marker.code))
            return marker.offset + 2;
        if (marker.code == kJpegEndOfImage || !marker.length)
            return std::nullopt;
        const std::size_t length = *marker.length, end = marker.offset + 2 + length;
        if (length < 2 || end > size)
            return std::nullopt;
        if (marker.code == kJpegStartOfScan) { // the image data follows
            headerBytes = end;
            return std::nullopt;
        }
        if (IsJpegFrameHeader(marker.code) && !info) {
            frameCut = length < 8;
            if (frameCut)
                return std::nullopt;
            info = ReadFrameHeader(marker.code, data + marker.offset + 4);
        }
        return end;
    };
    const JpegWalkRules rules{.skipStrayBytes = false, .markerBytes = 4};
    if (WalkJpegMarkers(std::span(data, size), 2, rules, visit) == JpegWalkEnd::StrayByte || frameCut)
        return std::nullopt;
    if (info)
        info->headerBytes = headerBytes;
    return info;
}

bool IsPng(const std::uint8_t *data, std::size_t size)
{
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return size >= 8 && std::memcmp(data, signature, 8) == 0;
}

// RGBA rows (not premultiplied) into the data of a lossless bitmap: 32-bit pixels, alpha
// premultiplied when any pixel is not opaque (the format wants premultiplied colours).
bool FillLossless(BitmapImpl &bitmap, const std::vector<std::uint8_t> &rgba, int width, int height, std::string &error)
{
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF || !imaging::WithinPixelBudget(width, height)) {
        error = "image too large for the movie (at most 65535 pixels a side)";
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (rgba.size() < 4 * count) {
        error = "image pixels missing";
        return false;
    }
    bitmap.storedWidth = width;
    bitmap.storedHeight = height;
    bitmap.hasAlpha = false;
    for (std::size_t i = 0; i < count; ++i)
        if (rgba[4 * i + 3] != 255) {
            bitmap.hasAlpha = true;
            break;
        }
    std::vector<std::uint8_t> pixels(4 * count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t *s = &rgba[4 * i];
        std::uint8_t *d = &pixels[4 * i];
        if (bitmap.hasAlpha) {
            const unsigned a = s[3];
            d[0] = static_cast<std::uint8_t>(a);
            for (int c = 0; c < 3; ++c)
                d[1 + c] = static_cast<std::uint8_t>((s[c] * a + 127) / 255);
        } else {
            d[0] = 0; // unused
            d[1] = s[0];
            d[2] = s[1];
            d[3] = s[2];
        }
    }
    uLongf packedSize = compressBound(pixels.size());
    bitmap.zlibPixels.resize(packedSize);
    if (compress2(bitmap.zlibPixels.data(), &packedSize, pixels.data(), pixels.size(), 6) != Z_OK) {
        error = "cannot compress the bitmap";
        return false;
    }
    bitmap.zlibPixels.resize(packedSize);
    return true;
}

enum class PngResult { Decoded, TooLarge, Unreadable };

// Reads the header; the size is checked before any pixel memory is allocated, since a few bytes
// can declare gigapixels. With `bitmap` the pixels are decoded into it too.
PngResult ReadPng(const std::uint8_t *data, std::size_t size, BitmapImpl *bitmap, std::string &error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        error = std::string("PNG: ") + image.message;
        return PngResult::Unreadable;
    }
    image.format = PNG_FORMAT_RGBA;
    if (image.width == 0 || image.height == 0 || image.width > 0xFFFF || image.height > 0xFFFF ||
        !imaging::WithinPixelBudget(image.width, image.height)) {
        png_image_free(&image);
        error = "PNG image too large for the movie";
        return PngResult::TooLarge;
    }
    if (!bitmap) {
        png_image_free(&image);
        return PngResult::Decoded;
    }
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        error = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return PngResult::Unreadable;
    }
    bitmap->width = static_cast<int>(image.width);
    bitmap->height = static_cast<int>(image.height);
    return FillLossless(*bitmap, rgba, bitmap->width, bitmap->height, error) ? PngResult::Decoded
                                                                               : PngResult::Unreadable;
}

// The side that keeps `fraction` of `side` pixels, at least one.
int KeptSide(int side, double fraction)
{
    return std::max(1, static_cast<int>(std::ceil(side * fraction - 1e-9)));
}

// Any other image the image kit decodes: a baseline JPEG, or lossless when it has transparency
// (or when `lossless`). With `fraction` below 1 the image is stored resampled to that fraction of
// its size. `longestSide` > 0 lets the kit decode a JPEG at the smallest DCT scale that still holds
// that longer side (Image::LoadFromMemory), so that the full-size picture is never held.
bool Convert(const std::uint8_t *data, std::size_t size, BitmapImpl &bitmap, std::string &error, double fraction,
             bool lossless, int longestSide)
{
    imaging::Image image;
    if (!image.LoadFromMemory(data, size, longestSide)) {
        error = "Unrecognised file type";
        if (!image.LastError().empty())
            error += " (" + image.LastError() + ")";
        return false;
    }
    bitmap.width = image.FullWidth();
    bitmap.height = image.FullHeight();
    if (fraction < 1 && !image.Resample(KeptSide(bitmap.width, fraction), KeptSide(bitmap.height, fraction))) {
        error = "cannot resample the image";
        return false;
    }
    if (lossless || image.HasAlpha())
        return FillLossless(bitmap, image.Rgba32TopDown(), image.Width(), image.Height(), error);
    std::vector<std::uint8_t> jpeg;
    if (!image.EncodeBaselineJpeg(kConvertedJpegQuality, jpeg)) {
        error = "cannot convert the image to JPEG";
        return false;
    }
    const auto info = InspectJpeg(jpeg.data(), jpeg.size());
    if (!info || !info->baseline || info->width > 0xFFFF || info->height > 0xFFFF) {
        error = "cannot convert the image to a baseline JPEG";
        return false;
    }
    bitmap.jpeg = std::move(jpeg);
    bitmap.storedWidth = info->width;
    bitmap.storedHeight = info->height;
    return true;
}

// The orientation tag of a photo; upright when it has none. For a JPEG the bytes up to its
// first scan hold every tag: the image data need not be handed over.
int PhotoOrientation(const std::uint8_t *data, std::size_t size)
{
    imaging::ImageHeader header;
    return imaging::ReadImageHeaderFromMemory(data, size, header) ? header.orientation : imaging::OrientationUpright;
}

// The fraction of its pixels (per side) that a photo shown at most at `largestScale` needs.
double NeededFraction(double largestScale)
{
    if (!(largestScale > 0))
        return 1.0;
    return std::min(1.0, largestScale * kStoredPixelsPerShownPixel);
}

// Reductions under way at once: each holds a photo's bytes and its decoded pixels. The builder
// waits for a free slot before it hands the next photo over, so that a builder faster than the
// reductions does not gather the originals of every photo in the movie.
std::counting_semaphore<4> g_reductionSlots{4};

} // namespace

void BitmapImpl::ReduceInBackground(std::shared_ptr<const std::vector<std::uint8_t>> bytes, int eighths,
                                    int orientation)
{
    struct SlotRelease {
        ~SlotRelease() { g_reductionSlots.release(); }
    };
    g_reductionSlots.acquire();
    try {
        m_pending = quillo::threads::StartAsync([this, bytes, eighths, orientation]() mutable {
            const SlotRelease slot;
            Reduce(*bytes, eighths, orientation);
            // The original is not needed any more: only the bytes the movie holds are kept (the
            // task's state, and with it this lambda, lives until the movie is saved).
            bytes.reset();
        });
    } catch (const std::system_error &) {
        // No thread to be had: reduced here.
        const SlotRelease slot;
        Reduce(*bytes, eighths, orientation);
    }
}

void BitmapImpl::Reduce(const std::vector<std::uint8_t> &source, int eighths, int orientation)
{
    std::optional<StoredJpeg> stored;
    try {
        stored = ReduceJpeg(source.data(), source.size(), eighths, orientation, kReducedJpegQuality);
    } catch (const std::bad_alloc &) {
        // stored as it came, below
    }
    if (stored) {
        jpeg = std::move(stored->jpeg);
        storedWidth = stored->width;
        storedHeight = stored->height;
        return;
    }
    // Data that the header promised but that does not decode: stored as it came, as a player
    // would show it.
    const auto info = InspectJpeg(source.data(), source.size());
    jpeg = source;
    storedWidth = info ? info->width : width;
    storedHeight = info ? info->height : height;
}

void BitmapImpl::Finish()
{
    if (m_pending.valid())
        m_pending.get();
}

std::unique_ptr<BitmapImpl> MakeBitmap(const std::shared_ptr<const std::vector<std::uint8_t>> &bytes,
                                       std::string &error, double largestScale)
{
    auto bitmap = std::make_unique<BitmapImpl>();
    const std::uint8_t *data = bytes ? bytes->data() : nullptr;
    const std::size_t size = bytes ? bytes->size() : 0;
    if (!data || size == 0) {
        error = "Unrecognised file type (no bytes)";
        return nullptr;
    }
    const double fraction = NeededFraction(largestScale);
    const auto info = InspectJpeg(data, size);
    if (info && !imaging::WithinPixelBudget(info->width, info->height)) {
        error = "JPEG image too large";
        return nullptr;
    }
    if (info && info->baseline) {
        const int orientation = PhotoOrientation(data, info->headerBytes);
        const int eighths = ScaleInEighths(info->width, info->height, KeptSide(info->width, fraction),
                                           KeptSide(info->height, fraction));
        const bool swap = imaging::OrientationSwapsSides(orientation);
        bitmap->width = swap ? info->height : info->width;
        bitmap->height = swap ? info->width : info->height;
        if (eighths < 8 || orientation != imaging::OrientationUpright) {
            bitmap->ReduceInBackground(bytes, eighths, orientation);
            return bitmap;
        }
        bitmap->jpeg.assign(data, data + size);
        bitmap->storedWidth = info->width;
        bitmap->storedHeight = info->height;
        return bitmap;
    }
    const bool png = IsPng(data, size);
    if (png) {
        // Decoded here unless it is to be resampled; the image kit may still read a PNG that
        // libpng refuses, but not one whose size is beyond the budget.
        const PngResult result = ReadPng(data, size, fraction >= 1 ? bitmap.get() : nullptr, error);
        if (result == PngResult::Decoded && fraction >= 1)
            return bitmap;
        if (result == PngResult::TooLarge)
            return nullptr;
    }
    // A progressive photo is decoded no larger than what the movie keeps of it, as the baseline
    // ones above are reduced.
    const int longestSide = info && info->progressive ? KeptSide(std::max(info->width, info->height), fraction) : 0;
    if (Convert(data, size, *bitmap, error, fraction, png, longestSide))
        return bitmap;
    return nullptr;
}

void BitmapImpl::WriteDefinition(SaveContext &ctx, std::uint16_t id)
{
    Finish();
    if (!jpeg.empty()) {
        ctx.Out().WriteTag(DefineBitsJpeg2Tag{id, jpeg});
        return;
    }
    DefineBitsLosslessTag tag;
    tag.id = id;
    tag.format = 5;
    tag.width = static_cast<std::uint16_t>(storedWidth);
    tag.height = static_cast<std::uint16_t>(storedHeight);
    tag.zlibData = zlibPixels;
    tag.version = hasAlpha ? 2 : 1;
    ctx.Out().WriteTag(tag);
}

} // namespace quillo::swfkit

using namespace quillo::swfkit;

SWFInput newSWFInput_buffer(unsigned char *buffer, int length)
{
    auto input = std::make_unique<SWFInput_s>();
    input->bytes = buffer && length > 0 ? std::make_shared<const std::vector<std::uint8_t>>(buffer, buffer + length)
                                        : std::make_shared<const std::vector<std::uint8_t>>();
    Kit().inputs.push_back(std::move(input));
    return Kit().inputs.back().get();
}

SWFInput newSWFInput_takeBuffer(std::vector<unsigned char> buffer)
{
    auto input = std::make_unique<SWFInput_s>();
    input->bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(buffer));
    Kit().inputs.push_back(std::move(input));
    return Kit().inputs.back().get();
}

SWFBitmap newSWFBitmap_fromInput(SWFInput input)
{
    return newSWFBitmap_fromInputAtScale(input, 0);
}

SWFBitmap newSWFBitmap_fromInputAtScale(SWFInput input, double largestScale)
{
    if (!input) {
        ReportError("Unrecognised file type (no input)");
        return nullptr;
    }
    std::string error;
    std::unique_ptr<BitmapImpl> bitmap = MakeBitmap(input->bytes, error, largestScale);
    // An input gives one bitmap, which keeps what the movie is to hold: the photo's own bytes
    // go with the input (or, while it is reduced, with its reduction).
    input->bytes.reset();
    if (!bitmap) {
        ReportError(error);
        return nullptr;
    }
    BitmapImpl *raw = bitmap.get();
    Kit().blocks.push_back(std::move(bitmap));
    return raw;
}
