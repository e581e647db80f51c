#include "export/ConvertDibToI420.h"

#include <algorithm>
#include <cstring>

namespace quillo::exporter {
namespace {

inline uint8_t Luma(int r, int g, int b)
{
    return uint8_t(std::clamp(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16, 16, 235));
}
inline uint8_t BlueDifference(int r, int g, int b)
{
    return uint8_t(std::clamp(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128, 16, 240));
}
inline uint8_t RedDifference(int r, int g, int b)
{
    return uint8_t(std::clamp(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128, 16, 240));
}

} // namespace

bool ConvertDibToI420(const uint8_t *pixels, uint32_t width, uint32_t height, uint8_t *out,
                      uint32_t &length)
{
    const uint64_t lumaSize = uint64_t(width) * height;
    const uint64_t needed = lumaSize + lumaSize / 2;
    if (width % 2 != 0 || height % 2 != 0 || needed > length || needed > UINT32_MAX) {
        length = 0;
        return false;
    }
    if (lumaSize == 0) {
        length = 0;
        return true;
    }
    // The planes fill the first `needed` bytes; the rest of the caller's buffer is cleared so
    // that no stale bytes follow the picture.
    std::memset(out + needed, 0, length - needed);
    length = 0;

    const std::size_t rowBytes = std::size_t(width) * 3;
    uint8_t *lumaPlane = out;
    uint8_t *cbPlane = out + lumaSize;
    uint8_t *crPlane = cbPlane + lumaSize / 4;
    for (uint32_t r = 0; r < height; ++r) {
        // Rows are stored bottom-up: picture row r is memory row height - 1 - r.
        const uint8_t *src = pixels + std::size_t(height - 1 - r) * rowBytes;
        uint8_t *luma = lumaPlane + std::size_t(r) * width;
        // Each 2x2 block takes Cr from its top-left pixel and Cb from its bottom-left pixel.
        const bool topOfBlock = r % 2 == 0;
        uint8_t *chroma = (topOfBlock ? crPlane : cbPlane) + std::size_t(r / 2) * (width / 2);
        for (uint32_t c = 0; c < width; c += 2, src += 6) {
            const int b0 = src[0], g0 = src[1], r0 = src[2];
            luma[c] = Luma(r0, g0, b0);
            luma[c + 1] = Luma(src[5], src[4], src[3]);
            chroma[c / 2] = topOfBlock ? RedDifference(r0, g0, b0) : BlueDifference(r0, g0, b0);
        }
    }
    length = uint32_t(needed);
    return true;
}

} // namespace quillo::exporter
