#pragma once
// Progressive JPEGs made byte by byte, for the tests and for the fuzzers' starting inputs, as an
// attacker or a broken writer may make them: a file of a few kilobytes that declares a large
// picture and then holds scan after scan with nothing in them (a decoder allocates the
// coefficients of the whole picture and goes over every block of it once a scan: 5000 such scans
// of 10000 x 10000 pixels, 60 kilobytes, took a thumbnail decode most of a minute and 590
// megabytes), or one whose later scan names a Huffman table that the file never defines.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillo::testing {

namespace detail {

// The segments of a progressive JPEG whose components share quantisation table 0 (all ones) and
// whose first component is sampled `firstSampling` x `firstSampling` times as densely as the
// others; DC table 0 holds a single one-bit code, for a difference of 0.
class ProgressiveJpegWriter {
public:
    ProgressiveJpegWriter(int width, int height, int components, int firstSampling) : m_components(components)
    {
        std::vector<std::uint8_t> quantisation(65, 1); // table 0, precision 8 bits
        quantisation[0] = 0;
        Segment(0xDB, quantisation);
        std::vector<std::uint8_t> frame = {8,
                                           std::uint8_t(height >> 8),
                                           std::uint8_t(height),
                                           std::uint8_t(width >> 8),
                                           std::uint8_t(width),
                                           std::uint8_t(components)};
        for (int c = 1; c <= components; ++c) // id, sampling, table 0
            frame.insert(frame.end(), {std::uint8_t(c), std::uint8_t(c == 1 ? firstSampling * 0x11 : 0x11), 0});
        Segment(0xC2, frame);
        std::vector<std::uint8_t> huffman = {0x00, 1}; // DC table 0: one code of one bit
        huffman.resize(17, 0);
        huffman.push_back(0);
        Segment(0xC4, huffman);
    }

    // A DC scan of every component: the first (point transform 1) or a refinement (one bit
    // more), followed by `data` bytes of entropy-coded data, all zero.
    void DcScan(bool first, std::size_t data)
    {
        std::vector<std::uint8_t> body = {std::uint8_t(m_components)};
        for (int c = 1; c <= m_components; ++c)
            body.insert(body.end(), {std::uint8_t(c), 0x00});
        body.insert(body.end(), {0, 0, std::uint8_t(first ? 0x01 : 0x10)});
        Segment(0xDA, body);
        m_out.insert(m_out.end(), data, 0);
    }
    // A first AC scan of the first component with AC table `table`, and `data` zero bytes.
    void AcScan(std::uint8_t table, std::size_t data)
    {
        Segment(0xDA, {1, 1, table, 1, 63, 0});
        m_out.insert(m_out.end(), data, 0);
    }
    std::vector<std::uint8_t> End()
    {
        m_out.insert(m_out.end(), {0xFF, 0xD9});
        return m_out;
    }

private:
    void Segment(std::uint8_t marker, const std::vector<std::uint8_t> &body)
    {
        const std::size_t length = body.size() + 2;
        m_out.insert(m_out.end(), {0xFF, marker, std::uint8_t(length >> 8), std::uint8_t(length)});
        m_out.insert(m_out.end(), body.begin(), body.end());
    }

    int m_components;
    std::vector<std::uint8_t> m_out = {0xFF, 0xD8};
};

} // namespace detail

// What the first scan of a generated file holds.
enum class FirstScan {
    Whole, // a difference of 0 for the DC coefficient of every block: a whole, flat picture
    Empty, // nothing: a file far too short for the picture it declares
};

// The bytes that a DC scan of every component of a `width` x `height` picture takes when it codes
// a difference of 0 (one bit) for every block, interleaved in units of the sampling.
inline std::size_t WholeDcScanBytes(int width, int height, int components, int firstSampling)
{
    const auto units = [](int side, int pixels) { return (std::size_t(side) + pixels - 1) / pixels; };
    const std::size_t blocks = components == 1 ? units(width, 8) * units(height, 8)
                                               : units(width, 8 * firstSampling) * units(height, 8 * firstSampling) *
                                                     std::size_t(firstSampling * firstSampling + components - 1);
    return (blocks + 7) / 8;
}

// A progressive JPEG of `width` x `height` pixels with `components` components (1: grey, 3:
// YCbCr, 4: CMYK): a first DC scan of all components, then `refinements` DC refinement scans.
// The first component is sampled `firstSampling` x `firstSampling` times as densely as the others
// (2 for the 4:2:0 of most photos), which are at full resolution otherwise. The refinements carry
// no data, which a decoder reads as zeros (with warnings); so does the first scan when `first` is
// Empty. The picture is flat grey, or black for CMYK.
inline std::vector<std::uint8_t> ManyScanJpeg(int width, int height, int components, int refinements,
                                              int firstSampling = 1, FirstScan first = FirstScan::Whole)
{
    detail::ProgressiveJpegWriter jpeg(width, height, components, firstSampling);
    jpeg.DcScan(true, first == FirstScan::Whole ? WholeDcScanBytes(width, height, components, firstSampling) : 0);
    for (int i = 0; i < refinements; ++i)
        jpeg.DcScan(false, 0);
    return jpeg.End();
}

// A progressive JPEG of `width` x `height` pixels with `components` components whose first scan
// (DC, every component) holds `data` bytes and whose second scan names an AC Huffman table that
// the file never defines: libjpeg stops there with "Huffman table 0x00 was not defined", once it
// has taken the coefficients of the picture.
inline std::vector<std::uint8_t> UndefinedAcTableJpeg(int width, int height, int components, std::size_t data)
{
    detail::ProgressiveJpegWriter jpeg(width, height, components, 1);
    jpeg.DcScan(true, data);
    jpeg.AcScan(0x00, 64);
    return jpeg.End();
}

} // namespace quillo::testing
