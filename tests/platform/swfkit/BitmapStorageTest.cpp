// How the kit stores photos: at a DCT scale that still holds the pixels the movie can show,
// turned upright by their orientation tag, and never decoded beyond the program's pixel budget
// nor beyond the limits of every JPEG decode (scans, data enough for the picture, the decode
// budget).

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include <zlib.h>

#include "SwfTestSupport.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/ImageHeader.h"
#include "platform/swfkit/BitmapReduction.h"
#include "platform/swfkit/ming.h"
#include "support/AddressSpaceCap.h"
#include "support/DecodeBudget.h"
#include "support/ManyScanJpeg.h"
#include "support/ScratchFolder.h"
#include "support/TestPictures.h"

using namespace quillo::swfkit;
using namespace swfkit_test;

namespace {

constexpr std::array<std::uint32_t, 4> kQuadrants = {0xE01010, 0x10E010, 0x1010E0, 0xF0F0F0}; // TL, TR, BL, BR

// A 32 x 16 JPEG whose quadrants have the colours above.
std::vector<std::uint8_t> QuadrantJpeg()
{
    const int w = 32, h = 16;
    std::vector<std::uint8_t> bgr(3 * w * h);
    for (int row = 0; row < h; ++row) // bottom-up
        for (int x = 0; x < w; ++x) {
            const int y = h - 1 - row;
            const std::uint32_t c = kQuadrants[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
            std::uint8_t *p = &bgr[3 * (row * w + x)];
            p[0] = std::uint8_t(c), p[1] = std::uint8_t(c >> 8), p[2] = std::uint8_t(c >> 16);
        }
    quillo::imaging::Image image;
    EXPECT_TRUE(image.FromBgr24BottomUp(bgr.data(), w, h));
    std::vector<std::uint8_t> jpeg;
    EXPECT_TRUE(image.EncodeBaselineJpeg(95, jpeg));
    return jpeg;
}

bool Near(std::uint32_t a, std::uint32_t b)
{
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 24)
            return false;
    return true;
}

// The colour of pixel (x, y) of a decoded picture, 0xRRGGBB.
std::uint32_t ColourAt(const quillo::imaging::Image &image, int x, int y)
{
    const auto rgba = image.Rgba32TopDown();
    const std::uint8_t *p = &rgba[4 * (static_cast<std::size_t>(y) * image.Width() + x)];
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

} // namespace

TEST(BitmapStorage, DctScaleHoldsThePixelsNeeded)
{
    struct Case {
        int width, height, minWidth, minHeight, eighths;
    } cases[] = {
        {4000, 3000, 4000, 3000, 8}, {4000, 3000, 4001, 1, 8}, {4000, 3000, 500, 375, 1},  {4000, 3000, 501, 375, 2},
        {4000, 3000, 1215, 912, 3},  {4000, 3000, 1, 1, 1},    {3000, 4000, 1000, 1600, 4}, {7, 7, 1, 1, 1},
    };
    for (const Case &c : cases) {
        const int e = ScaleInEighths(c.width, c.height, c.minWidth, c.minHeight);
        EXPECT_EQ(e, c.eighths) << c.width << "x" << c.height << " for " << c.minWidth << "x" << c.minHeight;
        if (e < 8) {
            EXPECT_TRUE(ScaledSide(c.width, e) >= c.minWidth && ScaledSide(c.height, e) >= c.minHeight);
        }
    }
    EXPECT_EQ(ScaledSide(4000, 3), 1500);
    EXPECT_EQ(ScaledSide(7, 1), 1); // rounded up, as libjpeg does
}

// Every EXIF orientation turns the stored picture into the upright one: the corner colours of
// the result name where each corner came from.
TEST(BitmapStorage, OrientationTurnsThePhotoUpright)
{
    const auto jpeg = QuadrantJpeg();
    enum { TL, TR, BL, BR };
    struct Case {
        int orientation;
        std::array<int, 4> corners; // the stored quadrants at the upright TL, TR, BL, BR
    } cases[] = {
        {1, {TL, TR, BL, BR}}, {2, {TR, TL, BR, BL}}, {3, {BR, BL, TR, TL}}, {4, {BL, BR, TL, TR}},
        {5, {TL, BL, TR, BR}}, {6, {BL, TL, BR, TR}}, {7, {BR, TR, BL, TL}}, {8, {TR, BR, TL, BL}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        const auto stored = ReduceJpeg(jpeg.data(), jpeg.size(), 8, c.orientation, 95);
        ASSERT_TRUE(stored);
        const bool swapped = quillo::imaging::OrientationSwapsSides(c.orientation);
        EXPECT_EQ(stored->width, swapped ? 16 : 32);
        EXPECT_EQ(stored->height, swapped ? 32 : 16);
        quillo::imaging::Image image;
        ASSERT_TRUE(image.LoadFromMemory(stored->jpeg.data(), stored->jpeg.size()));
        ASSERT_EQ(image.Width(), stored->width);
        const int r = stored->width - 2, b = stored->height - 2;
        const std::array<std::uint32_t, 4> seen = {ColourAt(image, 1, 1), ColourAt(image, r, 1), ColourAt(image, 1, b),
                                                   ColourAt(image, r, b)};
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(Near(seen[k], kQuadrants[c.corners[k]])) << "corner " << k << ": " << std::hex << seen[k];
    }
    // Reduced to a quarter on each side.
    const auto quarter = ReduceJpeg(jpeg.data(), jpeg.size(), 2, 1, 90);
    ASSERT_TRUE(quarter);
    EXPECT_EQ(quarter->width, 8);
    EXPECT_EQ(quarter->height, 4);
    EXPECT_FALSE(ReduceJpeg(jpeg.data(), 20, 8, 1, 90));
}

// A photo reduced to 3/8 (282 rows: bands of 16 do not divide them) and turned by its tag keeps
// every row: decoded again it is the image kit's own decode of the photo at that scale, upright.
TEST(BitmapStorage, ReducedPhotoIsTheDecodersScaledPictureUpright)
{
    for (const int orientation : {1, 3, 6, 8}) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const auto path = quillo::testing::WritePhotoJpeg(
            quillo::testing::ScratchFolder("swfkit") / "reduced-photo.jpg", 1000, 750, orientation);
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> jpeg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto stored = ReduceJpeg(jpeg.data(), jpeg.size(), 3, orientation, 90);
        ASSERT_TRUE(stored);
        const bool swap = quillo::imaging::OrientationSwapsSides(orientation);
        EXPECT_EQ(stored->width, swap ? 282 : 375);
        EXPECT_EQ(stored->height, swap ? 375 : 282);
        quillo::imaging::Image expected; // the full photo, upright, brought to the same size
        ASSERT_TRUE(expected.LoadFromMemory(jpeg.data(), jpeg.size())) << expected.LastError();
        ASSERT_TRUE(expected.Resample(stored->width, stored->height));
        quillo::imaging::Image reduced;
        ASSERT_TRUE(reduced.LoadFromMemory(stored->jpeg.data(), stored->jpeg.size()));
        EXPECT_GT(quillo::testing::Psnr(reduced, expected), 30.0);
    }
}

// A PNG of a few bytes that declares 30000 x 30000 pixels is refused by its header, with the
// reason, before the kit allocates its pixels.
TEST(BitmapStorage, DeclaredSizeBeyondThePixelBudgetIsRefused)
{
    Ming_init();
    Messages::Install();
    Messages::Clear();
    std::vector<std::uint8_t> png = MakePng(4, 4, false);
    ASSERT_GE(png.size(), 33u);
    const std::uint8_t side[4] = {0, 0, 0x75, 0x30}; // 30000, big-endian, in IHDR
    std::copy(side, side + 4, png.begin() + 16);
    std::copy(side, side + 4, png.begin() + 20);
    const uLong crc = crc32(0, png.data() + 12, 17); // over "IHDR" and its data
    for (int k = 0; k < 4; ++k)
        png[29 + k] = std::uint8_t(crc >> (24 - 8 * k));
    EXPECT_EQ(newSWFBitmap_fromInput(newSWFInput_buffer(png.data(), static_cast<int>(png.size()))), nullptr);
    ASSERT_FALSE(Messages::Errors().empty());
    EXPECT_NE(Messages::Errors()[0].find("too large"), std::string::npos) << Messages::Errors()[0];
    Ming_collectGarbage();
}

// A progressive JPEG of a few kilobytes with hundreds of scans of nothing: the kit refuses it
// with the reason (its decode stops at the most scans a JPEG may have), and so does the photo
// reduction, which also waits for its share of the decode budget.
TEST(BitmapStorage, PhotosWithTooManyScansAreRefused)
{
    Ming_init();
    Messages::Install();
    Messages::Clear();
    std::vector<std::uint8_t> jpeg = quillo::testing::ManyScanJpeg(2048, 1536, 3, 150);
    EXPECT_EQ(newSWFBitmap_fromInput(newSWFInput_buffer(jpeg.data(), static_cast<int>(jpeg.size()))), nullptr);
    ASSERT_FALSE(Messages::Errors().empty());
    EXPECT_NE(Messages::Errors()[0].find("more than 100 scans"), std::string::npos) << Messages::Errors()[0];
    Ming_collectGarbage();
    EXPECT_FALSE(ReduceJpeg(jpeg.data(), jpeg.size(), 1, quillo::imaging::OrientationUpright, 90));

    const std::vector<std::uint8_t> fewScans = quillo::testing::ManyScanJpeg(2048, 1536, 3, 2);
    for (const int orientation : {quillo::imaging::OrientationUpright, quillo::imaging::OrientationTurnedRight}) {
        bool reduced = false;
        EXPECT_TRUE(quillo::testing::DecodeWaitsForRoom(
            [&] { return ReduceJpeg(fewScans.data(), fewScans.size(), 2, orientation, 90).has_value(); }, reduced));
        EXPECT_TRUE(reduced);
    }
}

// Files of a kilobyte or less that declare 10000 x 10000 pixels are refused with the reason before
// their picture's coefficients are taken (here they could not take 150 MB more), by the kit and by
// the photo reduction.
TEST(BitmapStorage, PhotosFarTooShortForTheirPictureAreRefused)
{
    using quillo::testing::FirstScan;
    Ming_init();
    Messages::Install();
    for (const int components : {1, 3}) {
        SCOPED_TRACE(components);
        std::vector<std::uint8_t> jpeg =
            quillo::testing::ManyScanJpeg(10000, 10000, components, 97, 1, FirstScan::Empty);
        Messages::Clear();
        const quillo::testing::AddressSpaceCap cap(std::uint64_t{150} << 20);
        EXPECT_EQ(newSWFBitmap_fromInputAtScale(newSWFInput_buffer(jpeg.data(), static_cast<int>(jpeg.size())), 0.1),
                  nullptr);
        ASSERT_FALSE(Messages::Errors().empty());
        EXPECT_NE(Messages::Errors()[0].find("it is cut short or damaged"), std::string::npos) << Messages::Errors()[0];
        EXPECT_FALSE(ReduceJpeg(jpeg.data(), jpeg.size(), 1, quillo::imaging::OrientationUpright, 90));
    }
    Ming_collectGarbage();
}
