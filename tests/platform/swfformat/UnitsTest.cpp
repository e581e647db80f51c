// Twips and fixed point: the conversions that the kit writes with and the player reads with,
// with their rounding at halves and their limits.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/swfformat/Fixed.h"
#include "platform/swfformat/Twips.h"

using namespace quillo::swfformat;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(SwfUnits, PixelsToTwipsRoundHalvesAwayFromZeroAndStayInRange)
{
    const struct {
        double pixels;
        std::int32_t twips;
    } cases[] = {
        {0, 0},
        {540, 10800},
        {-2.5, -50},
        {0.125, 3}, // 2.5 twips
        {-0.125, -3},
        {0.375, 8}, // 7.5 twips
        {0.024, 0}, // 0.48 twips
        {1e12, 1073741823},
        {-1e12, -1073741824},
        {kInfinity, 0},
        {-kInfinity, 0},
        {kNaN, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pixels);
        EXPECT_EQ(ToTwips(c.pixels), c.twips);
    }
    EXPECT_DOUBLE_EQ(Twips::FromPixels(1.5), 30);
    EXPECT_DOUBLE_EQ(Twips::ToPixels(10800), 540);
    static_assert(Twips::ToPixels(Twips::kPerPixel) == 1);
}

TEST(SwfUnits, FixedPointRoundsHalvesAwayFromZeroAndClampsToItsFields)
{
    const struct {
        double value;
        std::int32_t fixed16;
        std::int16_t fixed8;
    } cases[] = {
        {1, kFixedOne, kFixed8One},
        {-1.5, -0x18000, -384},
        {20, 0x140000, 5120},
        {0.5 / 65536, 1, 0}, // half the 16.16 unit
        {-0.5 / 65536, -1, 0},
        {0.5 / 256, 128, 1}, // half the 8.8 unit
        {-0.5 / 256, -128, -1},
        {1e9, 1073741823, 16383}, // 8.8: CXFORM terms are 15 bits wide at most
        {-1e9, -1073741824, -16384},
        {kInfinity, 1073741823, 16383},
        {kNaN, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ToFixed16(c.value), c.fixed16);
        EXPECT_EQ(ToFixed8(c.value), c.fixed8);
    }
}

TEST(SwfUnits, FixedPointReadsBackAsFractions)
{
    EXPECT_DOUBLE_EQ(FromFixed16(0x18000), 1.5);
    EXPECT_DOUBLE_EQ(FromFixed16(-1), -1.0 / 65536);
    EXPECT_DOUBLE_EQ(FromFixed8(-384), -1.5);
    EXPECT_DOUBLE_EQ(FromFixed8(INT16_MIN), -128);
    // The frame rate's 8.8 is unsigned: its top bit is no sign.
    EXPECT_DOUBLE_EQ(FromUnsignedFixed8(0x1900), 25);
    EXPECT_DOUBLE_EQ(FromUnsignedFixed8(0xFFFF), 255.99609375);
    // Written, it is clamped to what 16 unsigned bits hold.
    const std::pair<double, std::uint16_t> rates[] = {
        {25, 0x1900}, {12.5, 0x0C80}, {-1, 0}, {256, 0xFFFF}, {kNaN, 0}, {kInfinity, 0xFFFF}};
    for (const auto &[rate, raw] : rates)
        EXPECT_EQ(ToUnsignedFixed8(rate), raw) << rate;
    for (const double value : {0.0, 1.0, -2.25, 0.5, 1.0 / 3}) {
        SCOPED_TRACE(value);
        EXPECT_NEAR(FromFixed16(ToFixed16(value)), value, 0.5 / 65536);
        EXPECT_NEAR(FromFixed8(ToFixed8(value)), value, 0.5 / 256);
    }
}

} // namespace
