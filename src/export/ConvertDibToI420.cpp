#include "export/ConvertDibToI420.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUILLO_CONVERT_SSSE3 1
#endif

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

// One picture row: `width` pixels from `src` (B, G, R), luma into `luma` and, for each even
// column, Cr (top row of a 2x2 block) or Cb (bottom row) into `chroma`. Starts at pixel `first`
// (even), so that a vector form can leave the end of the row to this one.
void ConvertRowPlain(const uint8_t *src, uint32_t width, uint8_t *luma, uint8_t *chroma, bool topOfBlock,
                     uint32_t first = 0)
{
    src += 3 * std::size_t(first);
    for (uint32_t c = first; c < width; c += 2, src += 6) {
        const int b0 = src[0], g0 = src[1], r0 = src[2];
        luma[c] = Luma(r0, g0, b0);
        luma[c + 1] = Luma(src[5], src[4], src[3]);
        chroma[c / 2] = topOfBlock ? RedDifference(r0, g0, b0) : BlueDifference(r0, g0, b0);
    }
}

using RowConverter = void (*)(const uint8_t *, uint32_t, uint8_t *, uint8_t *, bool);

void ConvertRowsPlain(const uint8_t *src, uint32_t width, uint8_t *luma, uint8_t *chroma, bool topOfBlock)
{
    ConvertRowPlain(src, width, luma, chroma, topOfBlock);
}

#ifdef QUILLO_CONVERT_SSSE3

// Byte shuffles that gather one colour channel of sixteen B, G, R pixels (48 bytes in three
// 16-byte loads): mask `part` picks the channel's bytes that lie in load `part`, and zeroes the rest.
constexpr std::array<int8_t, 16> ChannelMask(int channel, int part)
{
    std::array<int8_t, 16> mask{};
    for (int i = 0; i < 16; ++i) {
        const int at = 3 * i + channel - 16 * part;
        mask[std::size_t(i)] = at >= 0 && at < 16 ? int8_t(at) : int8_t(-1);
    }
    return mask;
}

template <int Channel>
__attribute__((target("ssse3"))) inline __m128i GatherChannel(__m128i a, __m128i b, __m128i c)
{
    static constexpr std::array<int8_t, 16> m0 = ChannelMask(Channel, 0), m1 = ChannelMask(Channel, 1),
                                            m2 = ChannelMask(Channel, 2);
    const auto mask = [](const std::array<int8_t, 16> &m) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(m.data()));
    };
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, mask(m0)), _mm_shuffle_epi8(b, mask(m1))),
                        _mm_shuffle_epi8(c, mask(m2)));
}

// k0 * x0 + k1 * x1 + k2 * x2 + 128 in 16-bit lanes. The lanes wrap, but each result (Y up to
// 56,228 unsigned; Cb and Cr within -28,432 .. 28,688 signed) fits the lane, so the wrapped sum
// is the exact one. (SSE2, which every x86-64 processor has.)
inline __m128i WeightedSum(__m128i x0, __m128i x1, __m128i x2, short k0, short k1, short k2)
{
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(x0, _mm_set1_epi16(k0)), _mm_mullo_epi16(x1, _mm_set1_epi16(k1)));
    return _mm_add_epi16(_mm_add_epi16(sum, _mm_mullo_epi16(x2, _mm_set1_epi16(k2))), _mm_set1_epi16(128));
}

// Sixteen pixels at a time; the same arithmetic as the plain form, lane by lane.
__attribute__((target("ssse3"))) void ConvertRowsSsse3(const uint8_t *src, uint32_t width, uint8_t *luma,
                                                       uint8_t *chroma, bool topOfBlock)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i evenPixels = _mm_set1_epi16(0x00FF);
    uint32_t c = 0;
    for (; c + 16 <= width; c += 16, src += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 32));
        const __m128i blue = GatherChannel<0>(a, b, d);
        const __m128i green = GatherChannel<1>(a, b, d);
        const __m128i red = GatherChannel<2>(a, b, d);

        // Luma of pixels 0-7 and 8-15: unsigned sums, on which a logical shift is the arithmetic one.
        const __m128i low = WeightedSum(_mm_unpacklo_epi8(red, zero), _mm_unpacklo_epi8(green, zero),
                                        _mm_unpacklo_epi8(blue, zero), 66, 129, 25);
        const __m128i high = WeightedSum(_mm_unpackhi_epi8(red, zero), _mm_unpackhi_epi8(green, zero),
                                         _mm_unpackhi_epi8(blue, zero), 66, 129, 25);
        __m128i y = _mm_packus_epi16(_mm_add_epi16(_mm_srli_epi16(low, 8), _mm_set1_epi16(16)),
                                     _mm_add_epi16(_mm_srli_epi16(high, 8), _mm_set1_epi16(16)));
        y = _mm_min_epu8(_mm_max_epu8(y, _mm_set1_epi8(16)), _mm_set1_epi8(char(235)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(luma + c), y);

        // Chroma from the even pixels: the low byte of each 16-bit lane.
        const __m128i r = _mm_and_si128(red, evenPixels), g = _mm_and_si128(green, evenPixels),
                      bl = _mm_and_si128(blue, evenPixels);
        const __m128i sum = topOfBlock ? WeightedSum(r, g, bl, 112, -94, -18) : WeightedSum(r, g, bl, -38, -74, 112);
        __m128i diff = _mm_add_epi16(_mm_srai_epi16(sum, 8), _mm_set1_epi16(128));
        diff = _mm_max_epi16(_mm_min_epi16(diff, _mm_set1_epi16(240)), _mm_set1_epi16(16));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(chroma + c / 2), _mm_packus_epi16(diff, zero));
    }
    ConvertRowPlain(src - 3 * std::size_t(c), width, luma, chroma, topOfBlock, c);
}

#endif

RowConverter ChooseRowConverter()
{
#ifdef QUILLO_CONVERT_SSSE3
    if (__builtin_cpu_supports("ssse3"))
        return ConvertRowsSsse3;
#endif
    return ConvertRowsPlain;
}

bool Convert(const uint8_t *pixels, uint32_t width, uint32_t height, uint8_t *out, uint32_t &length,
             RowConverter convertRow)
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
        // Each 2x2 block takes Cr from its top-left pixel and Cb from its bottom-left pixel.
        const bool topOfBlock = r % 2 == 0;
        uint8_t *chroma = (topOfBlock ? crPlane : cbPlane) + std::size_t(r / 2) * (width / 2);
        convertRow(src, width, lumaPlane + std::size_t(r) * width, chroma, topOfBlock);
    }
    length = uint32_t(needed);
    return true;
}

} // namespace

bool ConvertDibToI420(const uint8_t *pixels, uint32_t width, uint32_t height, uint8_t *out, uint32_t &length)
{
    static const RowConverter convertRow = ChooseRowConverter();
    return Convert(pixels, width, height, out, length, convertRow);
}

bool ConvertDibToI420Plain(const uint8_t *pixels, uint32_t width, uint32_t height, uint8_t *out, uint32_t &length)
{
    return Convert(pixels, width, height, out, length, ConvertRowsPlain);
}

} // namespace quillo::exporter
