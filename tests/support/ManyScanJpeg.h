#pragma once
// Progressive JPEGs made byte by byte, for the tests and for the fuzzers' starting inputs: a
// file of a few kilobytes that declares a large picture and then holds scan after scan with
// nothing in them. A decoder allocates the coefficients of the whole picture and goes over every
// block of it once a scan: 5000 such scans of 10000 x 10000 pixels (60 kilobytes) took a
// thumbnail decode most of a minute and 590 megabytes.

#include <cstdint>
#include <vector>

namespace quillo::testing {

// A progressive JPEG of `width` x `height` pixels with `components` components (1: grey, 3:
// YCbCr, 4: CMYK): a first DC scan of all components, then `refinements` DC refinement scans.
// The first component is sampled `firstSampling` x `firstSampling` times as densely as the others
// (2 for the 4:2:0 of most photos), which are at full resolution otherwise. No scan carries data,
// which a decoder reads as zeros (with warnings): the picture is flat grey, or black for CMYK.
inline std::vector<std::uint8_t> ManyScanJpeg(int width, int height, int components, int refinements,
                                              int firstSampling = 1)
{
    std::vector<std::uint8_t> out = {0xFF, 0xD8};
    const auto segment = [&out](std::uint8_t marker, const std::vector<std::uint8_t> &body) {
        const std::size_t length = body.size() + 2;
        out.insert(out.end(), {0xFF, marker, std::uint8_t(length >> 8), std::uint8_t(length)});
        out.insert(out.end(), body.begin(), body.end());
    };
    std::vector<std::uint8_t> quantisation(65, 1); // table 0, precision 8 bits, all ones
    quantisation[0] = 0;
    segment(0xDB, quantisation);
    std::vector<std::uint8_t> frame = {8,
                                       std::uint8_t(height >> 8),
                                       std::uint8_t(height),
                                       std::uint8_t(width >> 8),
                                       std::uint8_t(width),
                                       std::uint8_t(components)};
    for (int c = 1; c <= components; ++c) // id, sampling, table 0
        frame.insert(frame.end(), {std::uint8_t(c), std::uint8_t(c == 1 ? firstSampling * 0x11 : 0x11), 0});
    segment(0xC2, frame);
    // DC table 0: a single one-bit code, for a difference of 0.
    std::vector<std::uint8_t> huffman = {0x00, 1};
    huffman.resize(17, 0);
    huffman.push_back(0);
    segment(0xC4, huffman);
    const auto scan = [&](std::uint8_t approximation) {
        std::vector<std::uint8_t> body = {std::uint8_t(components)};
        for (int c = 1; c <= components; ++c)
            body.insert(body.end(), {std::uint8_t(c), 0x00});
        body.insert(body.end(), {0, 0, approximation}); // DC only
        segment(0xDA, body);
    };
    scan(0x01); // first scan: point transform 1
    for (int i = 0; i < refinements; ++i)
        scan(0x10); // refinement: one bit more
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

} // namespace quillo::testing
