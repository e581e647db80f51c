#include "platform/swfplayer/BitmapDecoder.h"
#include "JpegTestData.h"
#include "support/DecodeBudget.h"
#include "support/ManyScanJpeg.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>

namespace quillo::swfplayer {
namespace {

Bytes Zlib(const Bytes &raw)
{
    uLongf len = compressBound(uLong(raw.size()));
    Bytes out(len);
    compress(out.data(), &len, raw.data(), uLong(raw.size()));
    out.resize(len);
    return out;
}

uint32_t Pixel(const SurfacePtr &surface, int x, int y)
{
    cairo_surface_t *s = surface.get();
    cairo_surface_flush(s);
    return reinterpret_cast<const uint32_t *>(cairo_image_surface_get_data(s) +
                                              y * cairo_image_surface_get_stride(s))[x];
}

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int s = 0; s < 32; s += 8)
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > tolerance)
            return false;
    return true;
}

TEST(BitmapDecoder, JpegDecodesAtReducedDctScales)
{
    Bytes jpeg = testing::SolidJpeg(100, 60, 200, 40, 90, 95);
    JpegInfo info;
    ASSERT_TRUE(ReadJpegInfo(jpeg, info));
    EXPECT_EQ(info.width, 100);
    EXPECT_EQ(info.height, 60);
    for (int d : {1, 2, 4, 8}) {
        SurfacePtr s = DecodeJpeg(jpeg, d);
        ASSERT_NE(s, nullptr) << d;
        EXPECT_EQ(cairo_image_surface_get_width(s.get()), (100 + d - 1) / d);
        EXPECT_EQ(cairo_image_surface_get_height(s.get()), (60 + d - 1) / d);
        EXPECT_TRUE(Near(Pixel(s, 3, 3) & 0xFFFFFF, 0xC8285A, 6)) << std::hex << Pixel(s, 3, 3);
    }
    // the image data of a tag, split from its tables and behind the old erroneous header
    Bytes tag(jpeg.size() + 4);
    const uint8_t header[4] = {0xFF, 0xD9, 0xFF, 0xD8};
    std::copy(header, header + 4, tag.begin());
    std::copy(jpeg.begin(), jpeg.end(), tag.begin() + 4);
    SurfacePtr s = DecodeJpeg(NormalizeJpeg({}, tag), 1);
    ASSERT_NE(s, nullptr);
}

TEST(BitmapDecoder, LosslessFormatsAndJpegAlphaBecomePremultipliedPixels)
{
    struct Case {
        const char *what;
        BitmapCharacter bitmap;
        uint32_t first, second; // ARGB of pixels (0,0) and (1,0)
    };
    auto lossless = [](uint8_t format, bool alpha, uint16_t tableSize, Bytes raw) {
        BitmapCharacter b;
        b.format = BitmapCharacter::Format::Lossless;
        b.losslessFormat = format;
        b.losslessAlpha = alpha;
        b.width = 2;
        b.height = 1;
        b.colorTableSize = uint8_t(tableSize);
        b.losslessZlib = Zlib(raw);
        return b;
    };
    Case cases[] = {
        // colour-mapped: two table entries, one row of indexes padded to 4 bytes
        {"colour-mapped", lossless(3, false, 1, {255, 0, 0, 0, 0, 255, 1, 0, 0, 0}), 0xFF0000FF, 0xFFFF0000},
        {"colour-mapped with alpha", lossless(3, true, 1, {128, 0, 0, 128, 0, 0, 0, 0, 0, 1, 0, 0}), 0x80800000,
         0x00000000},
        // 15-bit: 0RRRRRGGGGGBBBBB big-endian, row padded to 4 bytes
        {"15-bit", lossless(4, false, 0, {0x7C, 0x00, 0x03, 0xE0}), 0xFFFF0000, 0xFF00FF00},
        // 32-bit: A R G B, without alpha the first byte is ignored
        {"32-bit", lossless(5, false, 0, {0, 1, 2, 3, 9, 200, 100, 50}), 0xFF010203, 0xFFC86432},
        {"32-bit with alpha", lossless(5, true, 0, {255, 1, 2, 3, 64, 64, 32, 16}), 0xFF010203, 0x40402010},
    };
    for (const Case &c : cases) {
        SurfacePtr s = DecodeBitmap(c.bitmap, 1);
        ASSERT_NE(s, nullptr) << c.what;
        uint32_t mask = cairo_image_surface_get_format(s.get()) == CAIRO_FORMAT_RGB24 ? 0x00FFFFFF : 0xFFFFFFFF;
        EXPECT_EQ(Pixel(s, 0, 0) & mask, c.first & mask) << c.what;
        EXPECT_EQ(Pixel(s, 1, 0) & mask, c.second & mask) << c.what;
    }

    BitmapCharacter withAlpha;
    withAlpha.jpeg = testing::SolidJpeg(4, 2, 255, 255, 255, 95);
    withAlpha.alphaZlib = Zlib({0, 255, 128, 255, 255, 255, 255, 255});
    SurfacePtr s = DecodeBitmap(withAlpha, 8);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(s.get()), 4) << "alpha JPEGs decode at full size";
    EXPECT_EQ(Pixel(s, 0, 0), 0u);
    EXPECT_TRUE(Near(Pixel(s, 2, 0), 0x80808080, 2)) << std::hex << Pixel(s, 2, 0);

    BitmapCharacter broken = lossless(7, false, 0, {1, 2, 3});
    EXPECT_EQ(DecodeBitmap(broken, 1), nullptr);
}

} // namespace
} // namespace quillo::swfplayer

namespace quillo::swfplayer {

// A JPEG or PNG header that declares more pixels than the program's budget is refused before any
// pixel memory is allocated, also when the JPEG would be decoded at a reduced scale.
TEST(BitmapDecoder, SizesBeyondThePixelBudgetAreRefusedFromTheHeader)
{
    const Bytes small = testing::SolidJpeg(16, 16, 10, 20, 30, 90);
    auto withSize = [&small](uint16_t w, uint16_t h) {
        Bytes jpeg = small;
        for (size_t i = 2; i + 9 < jpeg.size(); ++i)
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) { // the frame header
                jpeg[i + 5] = uint8_t(h >> 8), jpeg[i + 6] = uint8_t(h);
                jpeg[i + 7] = uint8_t(w >> 8), jpeg[i + 8] = uint8_t(w);
                break;
            }
        return jpeg;
    };
    const Bytes huge = withSize(20000, 20000); // 400 megapixels; 6 at 1/8
    JpegInfo info;
    ASSERT_TRUE(ReadJpegInfo(huge, info));
    EXPECT_EQ(info.width, 20000);
    for (int d : {1, 8})
        EXPECT_EQ(DecodeJpeg(huge, d), nullptr) << d;
    SurfacePtr fine = DecodeJpeg(testing::SolidJpeg(4000, 3000, 10, 20, 30, 90), 8); // a phone photo's size
    EXPECT_NE(fine, nullptr);

    BitmapCharacter png;
    png.format = BitmapCharacter::Format::Png;
    png.jpeg = {0x89, 'P', 'N', 'G',  0x0D, 0x0A, 0x1A, 0x0A, 0,    0, 0, 13, 'I', 'H', 'D',
                'R',  0,   0,   0x75, 0x30, 0,    0,    0x75, 0x30, 8, 6, 0,  0,   0}; // 30000 x 30000
    EXPECT_EQ(DecodeBitmap(png, 1), nullptr);
    BitmapCharacter lossless;
    lossless.format = BitmapCharacter::Format::Lossless;
    lossless.losslessFormat = 5;
    lossless.width = lossless.height = 30000;
    lossless.losslessZlib = Zlib(Bytes(64, 0));
    EXPECT_EQ(DecodeBitmap(lossless, 1), nullptr);
}

// A progressive JPEG of a few kilobytes with hundreds of scans of nothing is not drawn: its decode
// stops at the most scans a JPEG may have, at any reduction. Decodes take their share of the
// decode budget, waiting while it is taken.
TEST(BitmapDecoder, JpegsWithTooManyScansAreRefusedAndDecodesShareTheBudget)
{
    const Bytes tooMany = quillo::testing::ManyScanJpeg(2048, 1536, 3, 150);
    const Bytes fewScans = quillo::testing::ManyScanJpeg(2048, 1536, 3, 2);
    for (int d : {1, 8}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(DecodeJpeg(tooMany, d), nullptr);
        bool decoded = false;
        EXPECT_TRUE(quillo::testing::DecodeWaitsForRoom([&] { return DecodeJpeg(fewScans, d) != nullptr; }, decoded));
        EXPECT_TRUE(decoded);
    }
}

// Files of a kilobyte or less that declare 10000 x 10000 pixels are not drawn (decoded, they would
// be flat grey): their decode is refused before it takes the picture's coefficients.
TEST(BitmapDecoder, JpegsFarTooShortForTheirPictureAreNotDrawn)
{
    for (const int components : {1, 3, 4}) {
        SCOPED_TRACE(components);
        const Bytes jpeg =
            quillo::testing::ManyScanJpeg(10000, 10000, components, 97, 1, quillo::testing::FirstScan::Empty);
        for (int d : {1, 8})
            EXPECT_EQ(DecodeJpeg(jpeg, d), nullptr) << d;
    }
}

} // namespace quillo::swfplayer
