/*
 * Turns bitmap tag data into Cairo image surfaces, and returns nullptr whenever the data is broken
 * or too large. JPEG data is first joined into one stream by NormalizeJpeg and then read by
 * libjpeg inside a JpegDecompressor's Run, which yields no value when libjpeg fails. PNG goes
 * through Cairo's stream reader. Lossless bitmaps are inflated by InflateBounded and converted row
 * by row into premultiplied pixels. DecodeBitmap picks the path by format, and each path checks
 * the declared size with WithinBudget before any pixel memory is allocated.
 */
#include "platform/swfplayer/BitmapDecoder.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <optional>

#include <jpeglib.h>

#include "platform/decodelimits/JpegDecompressor.h"
#include "platform/imaging/PixelBudget.h"
#include "platform/swfformat/JpegMarkers.h"

namespace quillo::swfplayer {
namespace {

// Takes 64-bit sizes so that libjpeg's and the PNG header's 32-bit values pass without narrowing.
// A negative int width from a lossless bitmap converts to a huge value and is refused.
bool WithinBudget(uint64_t width, uint64_t height)
{
    return imaging::WithinPixelBudget(width, height) && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide;
}

// Copies the segments of `in` up to and with the first scan, leaving out stray bytes and the
// SOI and EOI markers between streams.
void AppendStream(std::span<const uint8_t> in, Bytes &out, bool &sawScan)
{
    const auto copy = [&](size_t from, size_t to) { out.insert(out.end(), in.begin() + from, in.begin() + to); };
    const auto visit = [&](const swfformat::JpegMarker &marker) -> std::optional<size_t> {
        const size_t pos = marker.offset;
        // Boundary markers are dropped without copying; NormalizeJpeg writes the single SOI
        // itself, and an EOI when the scan did not bring one.
        if (marker.code == swfformat::kJpegStartOfImage || marker.code == swfformat::kJpegEndOfImage)
            return pos + 2;
        if (swfformat::JpegMarkerStandsAlone(marker.code)) {
            copy(pos, pos + 2);
            return pos + 2;
        }
        if (!marker.length)
            return std::nullopt;
        if (marker.code == swfformat::kJpegStartOfScan) { // the entropy-coded data follows up to the end
            // Everything from the scan marker on is copied whole, a closing EOI included, and
            // sawScan tells NormalizeJpeg that the image is complete.
            copy(pos, in.size());
            sawScan = true;
            return std::nullopt;
        }
        // The length counts itself but not the two marker bytes: a segment at offset 10 with
        // length 16 copies bytes 10 to 27, and the walk resumes at 28. A length past the input
        // copies only what exists.
        const size_t end = std::min(in.size(), pos + 2 + *marker.length);
        copy(pos, end);
        return end;
    };
    swfformat::WalkJpegMarkers(in, 0, {.skipStrayBytes = true, .markerBytes = 2}, visit);
}

// Inside a decompressor's Run.
bool ReadHeader(jpeg_decompress_struct &cinfo, const Bytes &jpeg)
{
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    return jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
}

} // namespace

// Tables come first, and the image follows only when the tables held no scan. Tables SOI DQT DHT
// EOI and image SOI SOF SOS … EOI become SOI DQT DHT SOF SOS … EOI. The four extra reserved bytes
// are the SOI and EOI this function may add.
Bytes NormalizeJpeg(std::span<const uint8_t> tables, std::span<const uint8_t> image)
{
    Bytes out;
    out.reserve(tables.size() + image.size() + 4); // photos run to megabytes: one allocation
    out.push_back(swfformat::kJpegMarkerByte);
    out.push_back(swfformat::kJpegStartOfImage);
    bool sawScan = false;
    AppendStream(tables, out, sawScan);
    if (!sawScan)
        AppendStream(image, out, sawScan);
    const bool endsWithEoi = out.size() >= 2 && out[out.size() - 2] == swfformat::kJpegMarkerByte &&
                             out.back() == swfformat::kJpegEndOfImage;
    if (!endsWithEoi) {
        out.push_back(swfformat::kJpegMarkerByte);
        out.push_back(swfformat::kJpegEndOfImage);
    }
    return out;
}

bool ReadJpegInfo(const Bytes &jpeg, JpegInfo &info)
{
    decodelimits::JpegDecompressor decompressor;
    jpeg_decompress_struct &cinfo = decompressor.Info();
    if (!decompressor.Run([&] { return ReadHeader(cinfo, jpeg); }).value_or(false))
        return false;
    info.width = int(cinfo.image_width);
    info.height = int(cinfo.image_height);
    return true;
}

namespace {

// Chooses the output colour space and the reduced scale before decompression starts.
void SetOutput(jpeg_decompress_struct &cinfo, int denominator)
{
    // CMYK and YCCK sources come out as four CMYK bytes, which ReadScanlines converts. All others
    // are written as BGRX, four bytes a pixel like the RGB24 surface.
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        cinfo.out_color_space = JCS_CMYK;
    } else {
        cinfo.out_color_space = JCS_EXT_BGRX; // Cairo's RGB24 byte order on little-endian machines
    }
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(denominator);
    cinfo.dct_method = JDCT_ISLOW;
    // Reduced-scale decodes only feed a downscaling draw: plain chroma upsampling is enough there.
    cinfo.do_fancy_upsampling = denominator > 1 ? FALSE : TRUE;
}

void ReadScanlines(jpeg_decompress_struct &cinfo, cairo_surface_t *surface)
{
    unsigned char *data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    bool cmyk = cinfo.out_color_space == JCS_CMYK;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = data + size_t(cinfo.output_scanline) * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cmyk) { // Adobe's inverted CMYK, converted in place (4 bytes in, 4 out)
            for (unsigned x = 0; x < cinfo.output_width; ++x) {
                unsigned char *p = row + 4 * x;
                // Full values mean no ink, so each channel times k/255 gives the colour, written
                // blue from y, green from m and red from c. With c, m and y at 255 and k at 128,
                // the pixel is grey 128.
                unsigned c = p[0], m = p[1], y = p[2], k = p[3];
                p[0] = static_cast<unsigned char>(y * k / 255);
                p[1] = static_cast<unsigned char>(m * k / 255);
                p[2] = static_cast<unsigned char>(c * k / 255);
                p[3] = 255;
            }
        }
    }
}

// Inside the decompressor's Run, which jumps out of here when libjpeg fails: the image goes to
// the caller's owner as soon as it exists, and is freed there when the decoding fails.
bool DecompressJpeg(decodelimits::JpegDecompressor &decompressor, const Bytes &jpeg, int denominator,
                    SurfacePtr &surface)
{
    jpeg_decompress_struct &cinfo = decompressor.Info();
    if (!ReadHeader(cinfo, jpeg) || !WithinBudget(cinfo.image_width, cinfo.image_height))
        return false;
    SetOutput(cinfo, denominator);
    // libjpeg rounds scaled sizes up: a 1000x750 image at denominator 4 gives 250x188, and that
    // scaled size is checked against the budget again.
    jpeg_calc_output_dimensions(&cinfo);
    if (!WithinBudget(cinfo.output_width, cinfo.output_height))
        return false;
    // The surface (4 bytes a pixel) is held beside what the decompression allocates.
    decompressor.ApplyLimits(4 * std::uint64_t{cinfo.output_width} * cinfo.output_height);
    jpeg_start_decompress(&cinfo);
    // Every scanline is written whole below, so the surface needs no clearing first.
    surface = NewUnclearedImageSurface(CAIRO_FORMAT_RGB24, int(cinfo.output_width), int(cinfo.output_height));
    if (!surface)
        return false;
    ReadScanlines(cinfo, surface.get());
    jpeg_finish_decompress(&cinfo);
    return true;
}

} // namespace

SurfacePtr DecodeJpeg(const Bytes &jpeg, int denominator)
{
    SurfacePtr surface;
    decodelimits::JpegDecompressor decompressor;
    if (!decompressor.Run([&] { return DecompressJpeg(decompressor, jpeg, denominator, surface); }).value_or(false))
        return nullptr;
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// The output starts as size zeros. Inflation stops when the output is full, at the stream's end,
// or on an error such as the input running out (Z_BUF_ERROR). So asking for 100 bytes from a
// stream that yields 60 returns true, with bytes 60 to 99 left zero, and data beyond size is never
// inflated.
bool InflateBounded(const Bytes &zlib, size_t size, Bytes &out)
{
    out.assign(size, 0);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    zs.next_in = const_cast<Bytef *>(zlib.data());
    zs.avail_in = static_cast<uInt>(zlib.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(size);
    int rc = Z_OK;
    while (zs.avail_out > 0 && rc == Z_OK)
        rc = inflate(&zs, Z_NO_FLUSH);
    size_t produced = size - zs.avail_out;
    inflateEnd(&zs);
    return produced > 0 || size == 0;
}

namespace {
struct PngReadState {
    const Bytes *data;
    size_t pos;
};
cairo_status_t ReadPngChunk(void *closure, unsigned char *out, unsigned int length)
{
    auto *st = static_cast<PngReadState *>(closure);
    // The test compares against the remaining bytes, so pos plus length is never computed; a read
    // past the end fails the whole PNG.
    if (length > st->data->size() - st->pos)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, st->data->data() + st->pos, length);
    st->pos += length;
    return CAIRO_STATUS_SUCCESS;
}
} // namespace

namespace {

SurfacePtr DecodePng(const Bytes &png)
{
    // the header's size first, so that a small file cannot ask for a huge image
    if (png.size() < 24)
        return nullptr;
    // Reads big-endian values. The 8-byte signature and the IHDR chunk's length and type come
    // first, so the width sits at offset 16 and the height at 20.
    auto be32 = [&](size_t at) {
        return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    };
    if (!WithinBudget(be32(16), be32(20)))
        return nullptr;
    PngReadState st{&png, 0};
    SurfacePtr s(cairo_image_surface_create_from_png_stream(ReadPngChunk, &st));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    return s;
}

// A JPEG with a separate alpha channel, always at full size; the opaque image when the alpha
// data is broken.
SurfacePtr DecodeJpegWithAlpha(const BitmapCharacter &bitmap)
{
    SurfacePtr rgb = DecodeJpeg(bitmap.jpeg, 1);
    if (!rgb)
        return nullptr;
    int w = cairo_image_surface_get_width(rgb.get()), h = cairo_image_surface_get_height(rgb.get());
    Bytes alpha;
    if (!InflateBounded(bitmap.alphaZlib, size_t(w) * h, alpha))
        return rgb;
    SurfacePtr out = NewImageSurface(CAIRO_FORMAT_ARGB32, w, h);
    if (!out)
        return rgb;
    const unsigned char *in = cairo_image_surface_get_data(rgb.get());
    unsigned char *o = cairo_image_surface_get_data(out.get());
    int si = cairo_image_surface_get_stride(rgb.get()), so = cairo_image_surface_get_stride(out.get());
    for (int y = 0; y < h; ++y) {
        const uint32_t *ri = reinterpret_cast<const uint32_t *>(in + y * si);
        uint32_t *ro = reinterpret_cast<uint32_t *>(o + y * so);
        for (int x = 0; x < w; ++x) {
            uint32_t a = alpha[size_t(y) * w + x], v = ri[x];
            // The alpha plane holds one byte per pixel with no row padding. Colours are
            // premultiplied, so red 200 at alpha 128 becomes 100.
            uint32_t r = ((v >> 16) & 255) * a / 255, g = ((v >> 8) & 255) * a / 255, b = (v & 255) * a / 255;
            ro[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(out.get());
    return out;
}

uint32_t PackArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// The layout of a lossless bitmap's inflated data: the colour table, then rows padded as stored.
struct LosslessLayout {
    size_t tableEntries = 0, bytesPerEntry = 3, rowBytes = 0;
    size_t TableBytes() const { return tableEntries * bytesPerEntry; }
};

// Format 3 has colorTableSize+1 entries, then rows of one index byte per pixel padded to a
// multiple of four (width 5 gives 8 bytes). Format 4 uses two bytes a pixel, padded the same way
// (width 5 gives 12), and is refused with alpha. Format 5 uses four bytes a pixel with no padding.
// Any other format fails.
bool GetLosslessLayout(const BitmapCharacter &bitmap, LosslessLayout &layout)
{
    const size_t w = size_t(bitmap.width);
    layout.bytesPerEntry = bitmap.losslessAlpha ? 4 : 3;
    switch (bitmap.losslessFormat) {
    case 3:
        layout.tableEntries = size_t(bitmap.colorTableSize) + 1;
        layout.rowBytes = (w + 3) & ~size_t(3);
        return true;
    case 4: layout.rowBytes = (w * 2 + 3) & ~size_t(3); return !bitmap.losslessAlpha;
    case 5: layout.rowBytes = w * 4; return true;
    default: return false;
    }
}

// One row of a lossless bitmap as premultiplied pixels.
void ConvertLosslessRow(const BitmapCharacter &bitmap, const LosslessLayout &layout, const Bytes &raw,
                        const uint8_t *row, uint32_t *ro)
{
    const bool alpha = bitmap.losslessAlpha;
    for (int x = 0; x < bitmap.width; ++x) {
        if (bitmap.losslessFormat == 3) {
            size_t idx = row[x];
            // An index past the table gives 0, which is black on the RGB24 surface and transparent
            // on ARGB32.
            if (idx >= layout.tableEntries) {
                ro[x] = 0;
                continue;
            }
            const uint8_t *e = raw.data() + idx * layout.bytesPerEntry;
            // Clamping each channel to alpha keeps the pixel valid as premultiplied: entry (200,
            // 50, 10, 128) becomes red 128, green 50, blue 10.
            uint32_t a = alpha ? e[3] : 255;
            // colour-mapped entries with alpha are stored premultiplied, like 32-bit pixels
            ro[x] = PackArgb(a, std::min<uint32_t>(e[0], a), std::min<uint32_t>(e[1], a), std::min<uint32_t>(e[2], a));
        } else if (bitmap.losslessFormat == 4) {
            // Two bytes, high byte first, hold 5-bit red, green and blue, with the top bit unused.
            // r<<3|r>>2 widens 5 bits to 8, so 31 becomes 255 and 16 becomes 132.
            uint32_t v = (uint32_t(row[2 * x]) << 8) | row[2 * x + 1];
            uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            ro[x] = PackArgb(255, r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2);
        } else {
            const uint8_t *p = row + 4 * x;
            uint32_t a = alpha ? p[0] : 255;
            ro[x] = PackArgb(a, std::min<uint32_t>(p[1], a), std::min<uint32_t>(p[2], a), std::min<uint32_t>(p[3], a));
        }
    }
}

SurfacePtr DecodeLossless(const BitmapCharacter &bitmap)
{
    const int w = bitmap.width, h = bitmap.height;
    if (!WithinBudget(w, h))
        return nullptr;
    LosslessLayout layout;
    if (!GetLosslessLayout(bitmap, layout))
        return nullptr;
    Bytes raw;
    // Exactly the colour table plus h padded rows are inflated; rows that a short stream did not
    // reach read as zero bytes.
    if (!InflateBounded(bitmap.losslessZlib, layout.TableBytes() + layout.rowBytes * h, raw))
        return nullptr;
    SurfacePtr out = NewImageSurface(bitmap.losslessAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
    if (!out)
        return nullptr;
    unsigned char *o = cairo_image_surface_get_data(out.get());
    int so = cairo_image_surface_get_stride(out.get());
    for (int y = 0; y < h; ++y)
        ConvertLosslessRow(bitmap, layout, raw, raw.data() + layout.TableBytes() + layout.rowBytes * y,
                           reinterpret_cast<uint32_t *>(o + y * so));
    cairo_surface_mark_dirty(out.get());
    return out;
}

} // namespace

// PNG data is kept in the jpeg field. Only a JPEG without alpha honours denominator, and any
// format that leaves the switch is decoded as lossless.
SurfacePtr DecodeBitmap(const BitmapCharacter &bitmap, int denominator)
{
    switch (bitmap.format) {
    case BitmapCharacter::Format::Png: return DecodePng(bitmap.jpeg);
    case BitmapCharacter::Format::Jpeg:
        return bitmap.alphaZlib.empty() ? DecodeJpeg(bitmap.jpeg, denominator) : DecodeJpegWithAlpha(bitmap);
    case BitmapCharacter::Format::Lossless: break;
    }
    return DecodeLossless(bitmap);
}

} // namespace quillo::swfplayer
