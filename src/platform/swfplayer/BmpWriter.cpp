#include "platform/swfplayer/BmpWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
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

// The first pixels of a row as B, G, R bytes; returns how many it did (the rest is left to the
// plain loop). Each step turns four pixels into twelve bytes with one byte shuffle and stores
// sixteen, so it stops while those sixteen are still inside the row's own bytes.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("ssse3"))) int PackRowSsse3(const uint32_t *row, int w, uint8_t *o)
{
    const __m128i bgr = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    for (; x + 6 <= w; x += 4, o += 12)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                         _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row + x)), bgr));
    return x;
}

int PackRowFast(const uint32_t *row, int w, uint8_t *o)
{
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    return ssse3 ? PackRowSsse3(row, w, o) : 0;
}
#else
int packRowFast(const uint32_t *, int, uint8_t *)
{
    return 0;
}
#endif

} // namespace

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
        int x = PackRowFast(row, w, b);
        uint8_t *o = b + 3 * x;
        for (; x < w; ++x, o += 3) {
            uint32_t p = row[x]; // opaque after the background fill, so premultiplication is moot
            o[0] = p & 255;
            o[1] = (p >> 8) & 255;
            o[2] = (p >> 16) & 255;
        }
        for (; o < b + rowBytes; ++o)
            *o = 0; // row padding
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
