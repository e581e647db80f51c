// The limits of a libjpeg decompression: it stops once past the most scans a JPEG may have, what
// it allocates is reserved from the decode budget before it starts (and refused when the budget
// is too small for it), and libjpeg keeps to the cap on its allocation that comes with that. A file
// far too short for the picture it declares is refused before anything is allocated.

#include "platform/decodelimits/JpegDecompressor.h"
#include "platform/decodelimits/JpegLimits.h"
#include "support/DecodeBudget.h"
#include "support/EncodedJpeg.h"
#include "support/ManyScanJpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace limits = quillo::decodelimits;
using Bytes = std::vector<std::uint8_t>;
using quillo::testing::ManyScanJpeg;

struct Outcome {
    bool decoded = false;
    std::string message;       // libjpeg's, when it stopped
    bool limitRefusal = false; // stopped by the limits
    int scansRead = 0;
    std::uint64_t decompressBytes = 0; // JpegDecompressBytes
    std::uint64_t reserved = 0;        // what the budget held once the decompression started
};

// Decompresses `jpeg` at `eighths` / 8 within the limits, with `heldBytes` held beside it; a
// `cap` other than 0 replaces the cap on libjpeg's allocation that the limits set.
Outcome Decompress(const Bytes &jpeg, int eighths, std::uint64_t heldBytes = 0, long cap = 0)
{
    Outcome outcome;
    limits::JpegDecompressor decompressor;
    jpeg_decompress_struct &cinfo = decompressor.Info();
    const auto started = decompressor.Run([&] {
        jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&cinfo, TRUE);
        cinfo.scale_num = static_cast<unsigned>(eighths);
        cinfo.scale_denom = 8;
        outcome.decompressBytes = limits::JpegDecompressBytes(&cinfo);
        decompressor.ApplyLimits(heldBytes);
        if (cap != 0)
            cinfo.mem->max_memory_to_use = cap;
        return jpeg_start_decompress(&cinfo);
    });
    const auto stopped = [&] {
        outcome.message = decompressor.Message();
        outcome.limitRefusal = decompressor.Refused();
        outcome.scansRead = cinfo.input_scan_number;
        return outcome;
    };
    if (!started)
        return stopped();
    outcome.reserved = limits::DecodeMemoryInUse();
    std::vector<JSAMPLE> row(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components);
    JSAMPROW rows[] = {row.data()};
    const auto finished = decompressor.Run([&] {
        while (cinfo.output_scanline < cinfo.output_height)
            jpeg_read_scanlines(&cinfo, rows, 1);
        return jpeg_finish_decompress(&cinfo);
    });
    if (!finished)
        return stopped();
    outcome.scansRead = cinfo.input_scan_number;
    outcome.decoded = true;
    return outcome;
}

} // namespace

// The decompression reads up to the most scans there may be and stops at the first scan past
// them, whatever follows: its cost is bounded by the scans, not by the file.
TEST(JpegLimits, ScansPastTheLimitStopTheDecompression)
{
    for (const int refinements : {limits::kMaxJpegScans - 1, limits::kMaxJpegScans, 5000}) {
        SCOPED_TRACE(refinements);
        const Outcome outcome = Decompress(ManyScanJpeg(256, 128, 3, refinements), 8);
        const bool withinLimit = 1 + refinements <= limits::kMaxJpegScans;
        EXPECT_EQ(outcome.decoded, withinLimit) << outcome.message;
        EXPECT_EQ(outcome.limitRefusal, !withinLimit);
        EXPECT_EQ(outcome.scansRead, withinLimit ? 1 + refinements : limits::kMaxJpegScans + 1);
        if (!withinLimit) {
            EXPECT_EQ(outcome.message, "the JPEG picture has more than 100 scans");
        }
    }
    EXPECT_EQ(limits::DecodeMemoryInUse(), 0u);
}

// What a decompression holds: the coefficients of the whole picture when it comes in several
// scans (two bytes for each of a component's samples, in whole blocks), rows of working memory
// otherwise. It is what the budget holds while the decompression runs, with what the caller
// holds; libjpeg needs no more than its part (it allocates the coefficients only when they fit
// its cap), and cannot go past it: given less, it stops.
TEST(JpegLimits, WhatADecompressionHoldsIsReservedAndCapsLibjpeg)
{
    struct Case {
        const char *what;
        Bytes jpeg;
        std::uint64_t coefficients; // bytes, 0 for a sequential picture
    } cases[] = {
        {"grey, progressive", ManyScanJpeg(1000, 700, 1, 3), 125 * 88 * 128},
        {"colour 4:4:4, progressive", ManyScanJpeg(2048, 1024, 3, 3), 3 * 256 * 128 * 128},
        {"colour 4:2:0, progressive", ManyScanJpeg(1001, 601, 3, 3, 2), 126 * 76 * 128 + 2 * 63 * 38 * 128},
    };
    constexpr std::uint64_t kHeld = 12345;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = Decompress(c.jpeg, 1, kHeld);
        ASSERT_TRUE(outcome.decoded) << outcome.message;
        EXPECT_GE(outcome.decompressBytes, c.coefficients);
        EXPECT_LE(outcome.decompressBytes, c.coefficients + (std::uint64_t{2} << 20)) << "working memory";
        EXPECT_EQ(outcome.reserved, outcome.decompressBytes + kHeld);

        const Outcome capped = Decompress(c.jpeg, 1, kHeld, static_cast<long>(c.coefficients / 2));
        EXPECT_FALSE(capped.decoded);
        EXPECT_FALSE(capped.limitRefusal);
        EXPECT_EQ(capped.message, "Backing store not supported");
    }
    EXPECT_EQ(limits::DecodeMemoryInUse(), 0u);
}

// A decompression that alone needs more than the whole budget is refused before it allocates;
// what the caller holds beside it only makes it wait for a larger share (the whole budget at
// most).
TEST(JpegLimits, ADecompressionLargerThanTheBudgetIsRefused)
{
    const Bytes jpeg = ManyScanJpeg(2048, 1024, 3, 3);
    const std::uint64_t needed = Decompress(jpeg, 1).decompressBytes;
    {
        const quillo::testing::ScopedDecodeMemoryTotal total(needed - 1);
        const Outcome refused = Decompress(jpeg, 1);
        EXPECT_FALSE(refused.decoded);
        EXPECT_TRUE(refused.limitRefusal);
        EXPECT_EQ(refused.message, "the JPEG picture needs " + std::to_string((needed + 999'999) / 1'000'000) +
                                       " MB to decode, more than picture decodes may hold");
        EXPECT_EQ(refused.scansRead, 1) << "refused before reading past the first scan's header";
    }
    const quillo::testing::ScopedDecodeMemoryTotal total(needed);
    const Outcome decoded = Decompress(jpeg, 1, needed);
    EXPECT_TRUE(decoded.decoded) << decoded.message;
    EXPECT_EQ(decoded.reserved, needed);
}

namespace {

// A flat grey `width` x `height` picture as libjpeg encodes it, Huffman- or arithmetic-coded.
Bytes FlatJpeg(int width, int height, bool arithmetic)
{
    const quillo::testing::JpegEncoding encoding{.components = 1, .arithmetic = arithmetic};
    return quillo::testing::EncodeJpeg(width, height, encoding, [](unsigned, std::vector<std::uint8_t> &row) {
        std::fill(row.begin(), row.end(), std::uint8_t(128));
    });
}

// A progressive grey 2048 x 2048 picture (65536 blocks: 8192 bytes at the least) whose first scan
// holds `data` bytes: with the end marker, the file holds `data` + 2 bytes past its header.
Bytes GreyWithData(std::size_t data)
{
    quillo::testing::detail::ProgressiveJpegWriter jpeg(2048, 2048, 1, 1);
    jpeg.DcScan(true, data);
    return jpeg.End();
}

std::uint64_t LeastDataBytes(const Bytes &jpeg)
{
    limits::JpegDecompressor decompressor;
    jpeg_decompress_struct &cinfo = decompressor.Info();
    return decompressor
        .Run([&] {
            jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
            jpeg_read_header(&cinfo, TRUE);
            return limits::JpegLeastDataBytes(&cinfo);
        })
        .value_or(0);
}

} // namespace

// The least data a Huffman-coded picture takes: a bit for each block of each component, as the
// sampling makes them (a component sampled at half the rate has a quarter of the blocks). An
// arithmetic-coded picture can take less, and has no least.
TEST(JpegLimits, TheLeastDataIsABitForEveryBlock)
{
    using quillo::testing::ManyScanJpeg;
    struct Case {
        const char *what;
        Bytes jpeg;
        std::uint64_t blocks;
    } cases[] = {
        {"grey", ManyScanJpeg(1000, 700, 1, 0), 125 * 88},
        {"colour 4:4:4", ManyScanJpeg(2048, 1024, 3, 0), 3 * 256 * 128},
        {"colour 4:2:0", ManyScanJpeg(1001, 601, 3, 0, 2), 126 * 76 + 2 * 63 * 38},
        {"CMYK", ManyScanJpeg(10000, 10000, 4, 0, 1, quillo::testing::FirstScan::Empty), 4 * 1250 * 1250},
        {"baseline grey", FlatJpeg(2048, 2048, false), 256 * 256},
        {"arithmetic-coded", FlatJpeg(2048, 2048, true), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LeastDataBytes(c.jpeg), (c.blocks + 7) / 8);
    }
}

// A file that holds less than an eighth of the least data its picture takes is refused before the
// decompression allocates or reads anything past the header, with the figures and the reason;
// from an eighth on it is decoded from what it holds. A photo cut short keeps far more than that;
// an arithmetic-coded flat picture of a few hundred bytes is whole.
TEST(JpegLimits, FilesFarTooShortForTheirPictureAreRefusedUnread)
{
    using quillo::testing::FirstScan;
    using quillo::testing::ManyScanJpeg;
    struct Case {
        const char *what;
        Bytes jpeg;
        std::string refusal; // empty: decoded
    } cases[] = {
        {"grey 10000 x 10000, 98 scans of nothing", ManyScanJpeg(10000, 10000, 1, 97, 1, FirstScan::Empty),
         "the JPEG file holds 972 bytes of image data, under an eighth of the 195313 that 10000 x 10000 pixels "
         "take at the least (a bit per 8 x 8 block): it is cut short or damaged"},
        {"CMYK 10000 x 10000, six scans of nothing", ManyScanJpeg(10000, 10000, 4, 5, 1, FirstScan::Empty),
         "the JPEG file holds 82 bytes of image data, under an eighth of the 781250 that 10000 x 10000 pixels take "
         "at the least (a bit per 8 x 8 block): it is cut short or damaged"},
        {"a byte short of an eighth", GreyWithData(1021),
         "the JPEG file holds 1023 bytes of image data, under an eighth of the 8192 that 2048 x 2048 pixels take at "
         "the least (a bit per 8 x 8 block): it is cut short or damaged"},
        {"an eighth", GreyWithData(1022), ""},
        {"whole", GreyWithData(8192), ""},
        {"arithmetic-coded, flat", FlatJpeg(2048, 2048, true), ""},
    };
    EXPECT_LT(cases[1].jpeg.size(), 220u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = Decompress(c.jpeg, 1);
        EXPECT_EQ(outcome.decoded, c.refusal.empty()) << outcome.message;
        EXPECT_EQ(outcome.message, c.refusal);
        EXPECT_EQ(outcome.limitRefusal, !c.refusal.empty());
        if (!c.refusal.empty()) {
            EXPECT_LE(outcome.scansRead, 1) << "refused before reading past the first scan's header";
        }
    }
    EXPECT_EQ(limits::DecodeMemoryInUse(), 0u);
}
