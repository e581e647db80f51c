#pragma once
// The marker walk of a JPEG stream, shared by the kit (which reads a photo's frame header to decide
// whether a movie can hold it as it is) and the player (which joins a DefineBits tag's tables and
// image into one stream for the decoder).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillo::swfformat {

inline constexpr std::uint8_t kJpegStartOfImage = 0xD8;
inline constexpr std::uint8_t kJpegEndOfImage = 0xD9;
inline constexpr std::uint8_t kJpegStartOfScan = 0xDA;

// TEM and RST0-7 stand alone between segments; every other marker but SOI and EOI starts one.
constexpr bool JpegMarkerStandsAlone(std::uint8_t code)
{
    return code == 0x01 || (code >= 0xD0 && code <= 0xD7);
}

// Start of frame: C0-CF except DHT (C4), JPG (C8) and DAC (CC).
constexpr bool IsJpegFrameHeader(std::uint8_t code)
{
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// One marker: where its 0xFF is, its code and, unless it stands alone, the segment's length field
// (which counts its own two bytes) when the data holds it.
struct JpegMarker {
    std::size_t offset = 0;
    std::uint8_t code = 0;
    std::optional<std::size_t> length;
};

// The marker at `pos`, after any fill bytes (0xFF 0xFF ...); nothing when the byte at `pos` is not
// 0xFF or the data ends before the code.
inline std::optional<JpegMarker> JpegMarkerAt(std::span<const std::uint8_t> data, std::size_t pos)
{
    if (pos >= data.size() || data[pos] != 0xFF)
        return std::nullopt;
    while (pos + 1 < data.size() && data[pos + 1] == 0xFF)
        ++pos;
    if (pos + 1 >= data.size())
        return std::nullopt;
    JpegMarker marker{pos, data[pos + 1], std::nullopt};
    if (!JpegMarkerStandsAlone(marker.code) && pos + 4 <= data.size())
        marker.length = static_cast<std::size_t>(data[pos + 2]) << 8 | data[pos + 3];
    return marker;
}

} // namespace quillo::swfformat
