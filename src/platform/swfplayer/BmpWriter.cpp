#include "platform/swfplayer/BmpWriter.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace quillo::swfplayer {
namespace {

void put16(std::vector<uint8_t> &b, uint16_t v) { b.push_back(v & 255); b.push_back(v >> 8); }
void put32(std::vector<uint8_t> &b, uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 255); }

} // namespace

bool WriteBmp24(cairo_surface_t *image, const std::string &path) {
    if (!image || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    cairo_surface_flush(image);
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char *data = cairo_image_surface_get_data(image);
    if (!data || w <= 0 || h <= 0) return false;
    const uint32_t rowBytes = (uint32_t(w) * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * uint32_t(h);
    std::vector<uint8_t> out;
    out.reserve(54 + imageBytes);
    out.push_back('B'); out.push_back('M');
    put32(out, 54 + imageBytes); put16(out, 0); put16(out, 0); put32(out, 54);
    put32(out, 40); put32(out, uint32_t(w)); put32(out, uint32_t(h)); put16(out, 1); put16(out, 24);
    put32(out, 0); put32(out, imageBytes); put32(out, 2835); put32(out, 2835); put32(out, 0); put32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        const uint32_t *row = reinterpret_cast<const uint32_t *>(data + size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x];  // opaque after the background fill, so premultiplication is moot
            out.push_back(p & 255);
            out.push_back((p >> 8) & 255);
            out.push_back((p >> 16) & 255);
        }
        for (uint32_t pad = uint32_t(w) * 3; pad < rowBytes; ++pad) out.push_back(0);
    }
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f.get()) == out.size();
    return std::fclose(f.release()) == 0 && ok;
}

} // namespace quillo::swfplayer
