#pragma once
// JPEG files made in memory for the player's tests.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h> // needs size_t and FILE first

namespace quillo::swfplayer::testing {

// A baseline JPEG of w x h pixels; `fillRow` writes row y as R, G, B bytes.
inline std::vector<uint8_t> EncodeJpeg(int w, int h, int quality,
                                       const std::function<void(unsigned y, std::vector<uint8_t> &row)> &fillRow)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = unsigned(w);
    c.image_height = unsigned(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(w) * 3);
    while (c.next_scanline < c.image_height) {
        fillRow(c.next_scanline, row);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> jpeg(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return jpeg;
}

// A JPEG of w x h pixels in one colour.
inline std::vector<uint8_t> SolidJpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b, int quality = 75)
{
    return EncodeJpeg(w, h, quality, [&](unsigned, std::vector<uint8_t> &row) {
        for (size_t x = 0; x + 2 < row.size(); x += 3) {
            row[x] = r;
            row[x + 1] = g;
            row[x + 2] = b;
        }
    });
}

} // namespace quillo::swfplayer::testing
