#include "platform/swfplayer/BmpWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUILLO_PACK_SSSE3 1
#endif

namespace quillo::swfplayer {
namespace {

uint8_t *Put16(uint8_t *b, uint16_t v)
{
    b[0] = v & 255;
    b[1] = v >> 8;
    return b + 2;
}
uint8_t *Put32(uint8_t *b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[i] = (v >> (8 * i)) & 255;
    return b + 4;
}

// Pixels `first` to `width` of a row as B, G, R bytes, one at a time. The pixels are opaque after
// the background fill, so premultiplication is moot.
void PackPixels(const uint32_t *row, int first, int width, uint8_t *out)
{
    uint8_t *o = out + 3 * std::size_t(first);
    for (int x = first; x < width; ++x, o += 3) {
        const uint32_t p = row[x];
        o[0] = p & 255;
        o[1] = (p >> 8) & 255;
        o[2] = (p >> 16) & 255;
    }
}

#ifdef QUILLO_PACK_SSSE3
// Each step turns four pixels into twelve bytes with one byte shuffle and stores sixteen, so it
// stops while those sixteen are still inside the row's own bytes; the plain loop does the rest.
__attribute__((target("ssse3"))) void PackRowSsse3(const uint32_t *row, int width, uint8_t *out)
{
    const __m128i bgr = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    for (uint8_t *o = out; x + 6 <= width; x += 4, o += 12)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                         _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row + x)), bgr));
    PackPixels(row, x, width, out);
}
#endif

using RowPacker = void (*)(const uint32_t *, int, uint8_t *);

RowPacker ChooseRowPacker()
{
#ifdef QUILLO_PACK_SSSE3
    if (__builtin_cpu_supports("ssse3"))
        return PackRowSsse3;
#endif
    return PackRowBgrPlain;
}

} // namespace

void PackRowBgrPlain(const uint32_t *row, int width, uint8_t *out)
{
    PackPixels(row, 0, width, out);
}

void PackRowBgr(const uint32_t *row, int width, uint8_t *out)
{
    static const RowPacker pack = ChooseRowPacker();
    pack(row, width, out);
}

bool WriteBmp24(cairo_surface_t *image, const std::string &path, std::vector<uint8_t> *buffer, FileCreation how)
{
    if (!image || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    cairo_surface_flush(image);
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char *data = cairo_image_surface_get_data(image);
    if (!data || w <= 0 || h <= 0)
        return false;
    const uint32_t rowBytes = (uint32_t(w) * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * uint32_t(h);
    std::vector<uint8_t> own;
    std::vector<uint8_t> &out = buffer ? *buffer : own;
    out.resize(54 + std::size_t(imageBytes));
    uint8_t *b = out.data();
    *b++ = 'B';
    *b++ = 'M';
    b = Put32(b, 54 + imageBytes);
    b = Put16(b, 0);
    b = Put16(b, 0);
    b = Put32(b, 54);
    b = Put32(b, 40);
    b = Put32(b, uint32_t(w));
    b = Put32(b, uint32_t(h));
    b = Put16(b, 1);
    b = Put16(b, 24);
    b = Put32(b, 0);
    b = Put32(b, imageBytes);
    b = Put32(b, 2835);
    b = Put32(b, 2835);
    b = Put32(b, 0);
    b = Put32(b, 0);
    for (int y = h - 1; y >= 0; --y, b += rowBytes) {
        const uint32_t *row = reinterpret_cast<const uint32_t *>(data + size_t(y) * stride);
        PackRowBgr(row, w, b);
        std::fill(b + 3 * std::size_t(w), b + rowBytes, uint8_t(0)); // row padding
    }
    // The whole file in one write call, straight from the buffer.
    const int fd = CreateFileForWriting(path, how);
    if (fd < 0)
        return false;
    bool ok = true;
    for (const uint8_t *p = out.data(), *end = p + out.size(); ok && p < end;) {
        const ssize_t put = ::write(fd, p, size_t(end - p));
        if (put < 0 && errno == EINTR)
            continue;
        if (put == 0)
            errno = ENOSPC;
        ok = put > 0;
        if (ok)
            p += put;
    }
    if (::close(fd) != 0)
        ok = false;
    if (!ok) {
        // A cut-off bitmap must not be read as a frame; errno stays the write's.
        const int why = errno;
        ::unlink(path.c_str());
        errno = why;
    }
    return ok;
}

} // namespace quillo::swfplayer
