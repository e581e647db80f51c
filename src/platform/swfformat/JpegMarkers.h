#pragma once
// The marker walk of a JPEG stream, shared by the kit (which reads a photo's frame header to decide
// whether a movie can hold it as it is) and the player (which joins a DefineBits tag's tables and
// image into one stream for the decoder).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillo::swfformat {

// Every marker is this byte and a code; more of it before the code are fill.
inline constexpr std::uint8_t kJpegMarkerByte = 0xFF;

inline constexpr std::uint8_t kJpegTemporary = 0x01;              // TEM
inline constexpr std::uint8_t kJpegBaselineFrame = 0xC0;          // SOF0, baseline DCT
inline constexpr std::uint8_t kJpegExtendedFrame = 0xC1;          // SOF1, extended sequential DCT
inline constexpr std::uint8_t kJpegProgressiveFrame = 0xC2;       // SOF2, progressive DCT
inline constexpr std::uint8_t kJpegHuffmanTables = 0xC4;          // DHT
inline constexpr std::uint8_t kJpegExtensions = 0xC8;             // JPG, reserved
inline constexpr std::uint8_t kJpegArithmeticProgressiveFrame = 0xCA; // SOF10, progressive DCT, arithmetic
inline constexpr std::uint8_t kJpegArithmeticConditioning = 0xCC; // DAC
inline constexpr std::uint8_t kJpegLastFrame = 0xCF;              // SOF15
inline constexpr std::uint8_t kJpegFirstRestart = 0xD0;           // RST0
inline constexpr std::uint8_t kJpegLastRestart = 0xD7;            // RST7
inline constexpr std::uint8_t kJpegStartOfImage = 0xD8;           // SOI
inline constexpr std::uint8_t kJpegEndOfImage = 0xD9;             // EOI
inline constexpr std::uint8_t kJpegStartOfScan = 0xDA;            // SOS

// TEM and RST0-7 stand alone between segments; every other marker but SOI and EOI starts one.
constexpr bool JpegMarkerStandsAlone(std::uint8_t code)
{
    return code == kJpegTemporary || (code >= kJpegFirstRestart && code <= kJpegLastRestart);
}

// Start of frame: SOF0 to SOF15, which share their range with DHT, JPG and DAC.
constexpr bool IsJpegFrameHeader(std::uint8_t code)
{
    return code >= kJpegBaselineFrame && code <= kJpegLastFrame && code != kJpegHuffmanTables &&
           code != kJpegExtensions && code != kJpegArithmeticConditioning;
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
    if (pos >= data.size() || data[pos] != kJpegMarkerByte)
        return std::nullopt;
    while (pos + 1 < data.size() && data[pos + 1] == kJpegMarkerByte)
        ++pos;
    if (pos + 1 >= data.size())
        return std::nullopt;
    JpegMarker marker{pos, data[pos + 1], std::nullopt};
    if (!JpegMarkerStandsAlone(marker.code) && pos + 4 <= data.size())
        marker.length = static_cast<std::size_t>(data[pos + 2]) << 8 | data[pos + 3];
    return marker;
}

// How a walk over the markers reads the data.
struct JpegWalkRules {
    // A byte between segments that is no marker's 0xFF: stepped over (players pass over the
    // stray bytes some encoders leave), or the end of the walk (JpegWalkEnd::StrayByte).
    bool skipStrayBytes = true;
    // The fewest bytes, from the position on, in which the walk still looks for a marker: 2 for
    // any marker, 4 where only a marker with its segment's length is of interest.
    std::size_t markerBytes = 2;
};

enum class JpegWalkEnd {
    Stopped,   // the visitor stopped the walk
    DataEnd,   // the data ends, or holds fill bytes only up to its end
    StrayByte, // a stray byte, with JpegWalkRules::skipStrayBytes off
};

// Walks the markers of `data` from `pos` on: hands each one (JpegMarkerAt) to `visit`, which returns
// the position where the walk goes on (past the marker, or past its segment) or nothing to stop it
// there.
template <class Visit>
JpegWalkEnd WalkJpegMarkers(std::span<const std::uint8_t> data, std::size_t pos, JpegWalkRules rules, Visit &&visit)
{
    while (pos + rules.markerBytes <= data.size()) {
        if (data[pos] != kJpegMarkerByte) {
            if (!rules.skipStrayBytes)
                return JpegWalkEnd::StrayByte;
            ++pos;
            continue;
        }
        const std::optional<JpegMarker> marker = JpegMarkerAt(data, pos);
        if (!marker)
            return JpegWalkEnd::DataEnd;
        const std::optional<std::size_t> next = visit(*marker);
        if (!next)
            return JpegWalkEnd::Stopped;
        pos = *next;
    }
    return JpegWalkEnd::DataEnd;
}

} // namespace quillo::swfformat
