#pragma once
// JPEG files encoded in memory with libjpeg, for the tests that need a genuine picture of a given
// size, colour model and coding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h> // needs size_t and FILE first

namespace quillo::testing {

struct JpegEncoding {
    int components = 3; // 1: grey, 3: RGB, 4: CMYK
    int quality = 75;   // libjpeg's own default
    bool progressive = false;
    bool arithmetic = false; // arithmetic instead of Huffman coding
};

// Writes row y of the picture: `components` bytes a pixel.
using JpegRowFill = std::function<void(unsigned y, std::vector<std::uint8_t> &row)>;

inline std::vector<std::uint8_t> EncodeJpeg(int width, int height, const JpegEncoding &encoding,
                                            const JpegRowFill &fillRow)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = encoding.components;
    cinfo.in_color_space = encoding.components == 1 ? JCS_GRAYSCALE : encoding.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, encoding.quality, TRUE);
    if (encoding.progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.arith_code = encoding.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(encoding.components));
    while (cinfo.next_scanline < cinfo.image_height) {
        fillRow(cinfo.next_scanline, row);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> jpeg(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return jpeg;
}

} // namespace quillo::testing
