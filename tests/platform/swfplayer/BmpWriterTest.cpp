#include "platform/swfplayer/BmpWriter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quillo::swfplayer {
namespace {

// Random rows (and rows of every channel's extremes) give the same B, G, R bytes through the
// processor's vector form as through the plain one, and neither writes past the row's own bytes:
// widths below one vector step, at each pixel of the last group of four past it, and a frame's.
TEST(PackRowBgr, VectorFormMatchesPlainForm)
{
    std::mt19937 random(20261215);
    std::uniform_int_distribution<uint32_t> pixel;
    constexpr uint8_t kGuard = 0xA5;
    for (int width : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 31, 540}) {
        for (int kind = 0; kind < 2; ++kind) {
            SCOPED_TRACE("width " + std::to_string(width) + (kind ? ", extremes" : ", random"));
            std::vector<uint32_t> row(static_cast<std::size_t>(width));
            for (uint32_t &p : row)
                p = kind ? (pixel(random) & 0x01010101u) * 0xFF : pixel(random);
            const std::size_t bytes = 3 * std::size_t(width);
            std::vector<uint8_t> vector(bytes + 16, kGuard), plain(bytes + 16, kGuard);
            PackRowBgr(row.data(), width, vector.data());
            PackRowBgrPlain(row.data(), width, plain.data());
            ASSERT_EQ(vector, plain);
            for (std::size_t i = 0; i < bytes; ++i)
                ASSERT_EQ(plain[i], uint8_t(row[i / 3] >> (8 * (i % 3)))) << "byte " << i;
            for (std::size_t i = bytes; i < vector.size(); ++i)
                ASSERT_EQ(vector[i], kGuard) << "byte " << i << " past the row";
        }
    }
}

} // namespace
} // namespace quillo::swfplayer
