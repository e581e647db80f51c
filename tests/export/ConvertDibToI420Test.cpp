// Colour conversion: the worked values of BT.601 studio range, the plane layout and the row order;
// the vector form against the plain one.
#include "export/ConvertDibToI420.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

using quillo::exporter::ConvertDibToI420;
using quillo::exporter::ConvertDibToI420Plain;

namespace {

struct Bgr {
    uint8_t b, g, r;
};

// A bottom-up 24-bit pixel block from top-down picture rows.
std::vector<uint8_t> BottomUp(const std::vector<std::vector<Bgr>> &topDownRows)
{
    std::vector<uint8_t> pixels;
    for (auto row = topDownRows.rbegin(); row != topDownRows.rend(); ++row)
        for (const Bgr &p : *row)
            pixels.insert(pixels.end(), {p.b, p.g, p.r});
    return pixels;
}

struct ColourCase {
    const char *name;
    Bgr colour;
    uint8_t y, cb, cr;
};

const ColourCase kColours[] = {
    {"white", {255, 255, 255}, 235, 128, 128}, {"black", {0, 0, 0}, 16, 128, 128},
    {"mid grey", {128, 128, 128}, 126, 128, 128}, {"red", {0, 0, 255}, 82, 90, 240},
    {"green", {0, 255, 0}, 144, 54, 34},        {"blue", {255, 0, 0}, 41, 240, 110},
};

} // namespace

TEST(ConvertDibToI420, WorkedColourValues)
{
    for (const ColourCase &c : kColours) {
        SCOPED_TRACE(c.name);
        auto pixels = BottomUp({{c.colour, c.colour}, {c.colour, c.colour}});
        std::array<uint8_t, 6> out{};
        uint32_t length = out.size();
        ASSERT_TRUE(ConvertDibToI420(pixels.data(), 2, 2, out.data(), length));
        EXPECT_EQ(length, 6u);
        EXPECT_EQ(out, (std::array<uint8_t, 6>{c.y, c.y, c.y, c.y, c.cb, c.cr}));
    }
}

TEST(ConvertDibToI420, RowOrderAndChromaSampling)
{
    const Bgr red{0, 0, 255}, blue{255, 0, 0}, white{255, 255, 255}, black{0, 0, 0};
    // Cr comes from the top-left pixel of each 2x2 block, Cb from its bottom-left pixel,
    // whatever the right-hand pixels hold.
    {
        auto pixels = BottomUp({{red, white}, {blue, black}});
        std::array<uint8_t, 6> out{};
        uint32_t length = out.size();
        ASSERT_TRUE(ConvertDibToI420(pixels.data(), 2, 2, out.data(), length));
        EXPECT_EQ(out, (std::array<uint8_t, 6>{82, 235, 41, 16, 240, 240}));
    }
    // 4x4: picture rows top-down white, black, red, blue; planes laid out Y, Cb, Cr.
    {
        std::vector<std::vector<Bgr>> rows = {
            {white, white, black, black}, {black, black, white, white},
            {red, red, red, red},         {blue, blue, blue, Bgr{0, 255, 0}}};
        auto pixels = BottomUp(rows);
        // The first row in memory is the bottom picture row.
        EXPECT_EQ(pixels[0], 255);
        EXPECT_EQ(pixels[2], 0);
        std::vector<uint8_t> out(24, 0xAA);
        uint32_t length = uint32_t(out.size());
        ASSERT_TRUE(ConvertDibToI420(pixels.data(), 4, 4, out.data(), length));
        EXPECT_EQ(length, 24u);
        const std::vector<uint8_t> expected = {
            235, 235, 16,  16,  16, 16, 235, 235, 82, 82, 82, 82, 41, 41, 41, 144, // Y
            128, 128, 240, 240,                                                   // Cb
            128, 128, 240, 240};                                                  // Cr
        EXPECT_EQ(out, expected);
    }
}

TEST(ConvertDibToI420, SizesAndRefusals)
{
    // 540 x 540: 437,400 bytes.
    std::vector<uint8_t> pixels(540 * 540 * 3, 200), out(540 * 540 * 3 / 2);
    uint32_t length = uint32_t(out.size());
    ASSERT_TRUE(ConvertDibToI420(pixels.data(), 540, 540, out.data(), length));
    EXPECT_EQ(length, 437400u);

    // A larger buffer: the picture, then cleared bytes up to the size given on entry.
    {
        const Bgr white{255, 255, 255};
        auto small = BottomUp({{white, white}, {white, white}});
        std::vector<uint8_t> roomy(10, 0xAA);
        length = uint32_t(roomy.size());
        ASSERT_TRUE(ConvertDibToI420(small.data(), 2, 2, roomy.data(), length));
        EXPECT_EQ(length, 6u);
        EXPECT_EQ(roomy, (std::vector<uint8_t>{235, 235, 235, 235, 128, 128, 0, 0, 0, 0}));
    }

    // Empty pictures write nothing.
    std::array<uint8_t, 4> guard{1, 2, 3, 4};
    for (auto [w, h] : {std::pair{0u, 4u}, std::pair{4u, 0u}}) {
        length = guard.size();
        EXPECT_TRUE(ConvertDibToI420(pixels.data(), w, h, guard.data(), length));
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(guard, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    }

    // Odd sizes and too small an output buffer are refused without writing.
    for (auto [w, h, size] : {std::tuple{3u, 2u, 9u}, std::tuple{2u, 3u, 9u},
                              std::tuple{4u, 4u, 23u}}) {
        std::vector<uint8_t> small(size, 7);
        length = size;
        EXPECT_FALSE(ConvertDibToI420(pixels.data(), w, h, small.data(), length));
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(small, std::vector<uint8_t>(size, 7));
    }
}

// Random pictures (and the extremes of every channel) give the same bytes through the vector form
// as through the plain one: widths below one vector step, at it, past it by a pixel pair, and the
// export's own size.
TEST(ConvertDibToI420, VectorFormMatchesPlainForm)
{
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> byte(0, 255);
    const std::pair<uint32_t, uint32_t> sizes[] = {{2, 2},  {14, 4}, {16, 2},   {18, 6},   {32, 4},
                                                   {34, 2}, {48, 8}, {100, 10}, {540, 540}};
    for (auto [width, height] : sizes) {
        for (int picture = 0; picture < 3; ++picture) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", picture " +
                         std::to_string(picture));
            std::vector<uint8_t> pixels(std::size_t(width) * height * 3);
            for (uint8_t &b : pixels)
                b = picture == 2 ? uint8_t(byte(random) < 128 ? 0 : 255) : uint8_t(byte(random));
            const std::size_t size = std::size_t(width) * height * 3 / 2 + 3;
            std::vector<uint8_t> vector(size, 0xAA), plain(size, 0x55);
            uint32_t vectorLength = uint32_t(size), plainLength = uint32_t(size);
            ASSERT_TRUE(ConvertDibToI420(pixels.data(), width, height, vector.data(), vectorLength));
            ASSERT_TRUE(ConvertDibToI420Plain(pixels.data(), width, height, plain.data(), plainLength));
            EXPECT_EQ(vectorLength, plainLength);
            ASSERT_EQ(vector, plain);
        }
    }
}
