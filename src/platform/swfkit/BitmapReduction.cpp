#include "platform/swfkit/BitmapReduction.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <jpeglib.h>

#include "platform/imaging/ImageHeader.h"
#include "platform/imaging/PixelBudget.h"

namespace quillo::swfkit {

namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void OnJpegError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegError *>(cinfo->err)->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}

// Owns the decompressor between jpeg_create_decompress and jpeg_destroy_decompress.
struct Decompressor {
    jpeg_decompress_struct cinfo{};
    JpegError error{};
    Decompressor()
    {
        cinfo.err = jpeg_std_error(&error.mgr);
        error.mgr.error_exit = OnJpegError;
        error.mgr.emit_message = OnJpegMessage;
        jpeg_create_decompress(&cinfo);
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;
};

struct Compressor {
    jpeg_compress_struct cinfo{};
    JpegError error{};
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    Compressor()
    {
        cinfo.err = jpeg_std_error(&error.mgr);
        error.mgr.error_exit = OnJpegError;
        error.mgr.emit_message = OnJpegMessage;
        jpeg_create_compress(&cinfo);
    }
    ~Compressor()
    {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;
};

struct RgbPixels {
    std::vector<std::uint8_t> rgb; // top-down rows of 3 * width bytes
    int width = 0, height = 0;
};

bool DecodeScaled(const std::uint8_t *data, std::size_t size, int eighths, RgbPixels &out)
{
    Decompressor d;
    if (setjmp(d.error.jump))
        return false;
    jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    if (!imaging::WithinPixelBudget(d.cinfo.image_width, d.cinfo.image_height))
        return false;
    d.cinfo.out_color_space = JCS_RGB; // also turns grey and Adobe CMYK/YCCK into RGB
    if (d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK)
        return false; // libjpeg does not convert those to RGB; the image kit does
    d.cinfo.scale_num = static_cast<unsigned>(eighths);
    d.cinfo.scale_denom = 8;
    jpeg_start_decompress(&d.cinfo);
    out.width = static_cast<int>(d.cinfo.output_width);
    out.height = static_cast<int>(d.cinfo.output_height);
    const std::size_t stride = 3 * static_cast<std::size_t>(out.width);
    out.rgb.resize(stride * static_cast<std::size_t>(out.height));
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        JSAMPROW row = out.rgb.data() + stride * d.cinfo.output_scanline;
        jpeg_read_scanlines(&d.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

// The pixels turned upright: the pixel at (x, y) of the upright picture comes from the stored
// picture's pixel that the orientation names.
RgbPixels Upright(RgbPixels in, int orientation)
{
    if (orientation < 2 || orientation > 8)
        return in;
    RgbPixels out;
    const bool swap = imaging::OrientationSwapsSides(orientation);
    out.width = swap ? in.height : in.width;
    out.height = swap ? in.width : in.height;
    out.rgb.resize(in.rgb.size());
    const int W = in.width, H = in.height;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = W - 1 - x; break;
            case 3: sx = W - 1 - x; sy = H - 1 - y; break;
            case 4: sy = H - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = H - 1 - x; break;
            case 7: sx = W - 1 - y; sy = H - 1 - x; break;
            case 8: sx = W - 1 - y; sy = x; break;
            }
            const std::uint8_t *s = &in.rgb[3 * (static_cast<std::size_t>(sy) * W + sx)];
            std::uint8_t *p = &out.rgb[3 * (static_cast<std::size_t>(y) * out.width + x)];
            p[0] = s[0];
            p[1] = s[1];
            p[2] = s[2];
        }
    return out;
}

bool EncodeBaseline(const RgbPixels &pixels, int quality, std::vector<std::uint8_t> &out)
{
    Compressor c;
    if (setjmp(c.error.jump))
        return false;
    jpeg_mem_dest(&c.cinfo, &c.buffer, &c.size);
    c.cinfo.image_width = static_cast<JDIMENSION>(pixels.width);
    c.cinfo.image_height = static_cast<JDIMENSION>(pixels.height);
    c.cinfo.input_components = 3;
    c.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c.cinfo);
    jpeg_set_quality(&c.cinfo, quality, TRUE);
    jpeg_start_compress(&c.cinfo, TRUE);
    const std::size_t stride = 3 * static_cast<std::size_t>(pixels.width);
    while (c.cinfo.next_scanline < c.cinfo.image_height) {
        JSAMPROW row = const_cast<std::uint8_t *>(pixels.rgb.data()) + stride * c.cinfo.next_scanline;
        jpeg_write_scanlines(&c.cinfo, &row, 1);
    }
    jpeg_finish_compress(&c.cinfo);
    out.assign(c.buffer, c.buffer + c.size);
    return true;
}

} // namespace

int ScaledSide(int side, int eighths)
{
    return static_cast<int>((static_cast<long long>(side) * eighths + 7) / 8);
}

int ScaleInEighths(int width, int height, int minWidth, int minHeight)
{
    for (int eighths = 1; eighths < 8; ++eighths)
        if (ScaledSide(width, eighths) >= minWidth && ScaledSide(height, eighths) >= minHeight)
            return eighths;
    return 8;
}

std::optional<StoredJpeg> ReduceJpeg(const std::uint8_t *data, std::size_t size, int eighths, int orientation,
                                     int quality)
{
    RgbPixels pixels;
    if (!data || eighths < 1 || eighths > 8 || !DecodeScaled(data, size, eighths, pixels))
        return std::nullopt;
    const RgbPixels upright = Upright(std::move(pixels), orientation);
    StoredJpeg stored;
    if (!EncodeBaseline(upright, quality, stored.jpeg))
        return std::nullopt;
    stored.width = upright.width;
    stored.height = upright.height;
    return stored;
}

} // namespace quillo::swfkit
