// The walk over a JPEG stream's markers that the kit and the player share: which markers it hands
// on and where, how it passes fill bytes and stray bytes, and where it ends.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "platform/swfformat/JpegMarkers.h"

using namespace quillo::swfformat;

namespace {

struct Visit {
    std::size_t offset;
    std::uint8_t code;
    int length; // -1: none in the data
    bool operator==(const Visit &) const = default;
};

void PrintTo(const Visit &visit, std::ostream *out)
{
    *out << "{" << visit.offset << ", 0x" << std::hex << int(visit.code) << std::dec << ", " << visit.length << "}";
}

// Steps over each marker and its segment (SOI and EOI have none, although the data after them is
// read as a length); stops at the first scan and where a length is missing.
std::optional<std::size_t> StepOver(const JpegMarker &marker, std::vector<Visit> &visits)
{
    visits.push_back({marker.offset, marker.code, marker.length ? static_cast<int>(*marker.length) : -1});
    if (JpegMarkerStandsAlone(marker.code) || marker.code == kJpegStartOfImage || marker.code == kJpegEndOfImage)
        return marker.offset + 2;
    if (!marker.length || marker.code == kJpegStartOfScan)
        return std::nullopt;
    return marker.offset + 2 + *marker.length;
}

TEST(JpegMarkers, TheWalkHandsOnEachMarkerAndEndsWhereItSays)
{
    constexpr JpegWalkRules kSkip{.skipStrayBytes = true, .markerBytes = 2};
    constexpr JpegWalkRules kStrict{.skipStrayBytes = false, .markerBytes = 2};
    constexpr JpegWalkRules kSegments{.skipStrayBytes = false, .markerBytes = 4};
    const struct {
        const char *what;
        std::vector<std::uint8_t> data;
        JpegWalkRules rules;
        std::vector<Visit> visits;
        JpegWalkEnd end;
    } cases[] = {
        {"segments up to the first scan",
         {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0xAA, 0xBB, 0xFF, 0xDA, 0x00, 0x02, 0x12},
         kSkip,
         {{0, 0xD8, 0xFFE0}, {2, 0xE0, 4}, {8, 0xDA, 2}},
         JpegWalkEnd::Stopped},
        {"fill bytes before a code", {0xFF, 0xFF, 0xFF, 0xDB, 0x00, 0x02}, kSkip, {{2, 0xDB, 2}}, JpegWalkEnd::DataEnd},
        {"markers that stand alone",
         {0xFF, 0xD0, 0xFF, 0x01, 0xFF, 0xD7, 0xFF, 0xD9},
         kStrict,
         {{0, 0xD0, -1}, {2, 0x01, -1}, {4, 0xD7, -1}, {6, 0xD9, -1}},
         JpegWalkEnd::DataEnd},
        {"stray bytes passed over",
         {0xFF, 0xD0, 0x00, 0x12, 0xFF, 0xD1},
         kSkip,
         {{0, 0xD0, -1}, {4, 0xD1, -1}},
         JpegWalkEnd::DataEnd},
        {"a stray byte ends a strict walk",
         {0xFF, 0xD0, 0x00, 0x12, 0xFF, 0xD1},
         kStrict,
         {{0, 0xD0, -1}},
         JpegWalkEnd::StrayByte},
        {"fill bytes up to the end", {0xFF, 0xD0, 0xFF, 0xFF, 0xFF}, kSkip, {{0, 0xD0, -1}}, JpegWalkEnd::DataEnd},
        {"a segment's length cut off", {0xFF, 0xE1, 0x00}, kSkip, {{0, 0xE1, -1}}, JpegWalkEnd::Stopped},
        {"a tail too short for a segment is not looked at",
         {0xFF, 0xE0, 0x00, 0x02, 0x00, 0xFF},
         kSegments,
         {{0, 0xE0, 2}},
         JpegWalkEnd::DataEnd},
        {"the same tail looked at for a marker",
         {0xFF, 0xE0, 0x00, 0x02, 0x00, 0xFF},
         kStrict,
         {{0, 0xE0, 2}},
         JpegWalkEnd::StrayByte},
        {"nothing", {}, kSkip, {}, JpegWalkEnd::DataEnd},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Visit> visits;
        const JpegWalkEnd end =
            WalkJpegMarkers(c.data, 0, c.rules, [&](const JpegMarker &marker) { return StepOver(marker, visits); });
        EXPECT_EQ(visits, c.visits);
        EXPECT_EQ(end, c.end);
    }
}

// The walk begins where it is told to: the kit starts past the SOI it has checked.
TEST(JpegMarkers, TheWalkStartsAtTheGivenPosition)
{
    const std::vector<std::uint8_t> data = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x02, 0xFF, 0xD9};
    std::vector<Visit> visits;
    WalkJpegMarkers(data, 2, {}, [&](const JpegMarker &marker) { return StepOver(marker, visits); });
    EXPECT_EQ(visits, (std::vector<Visit>{{2, kJpegBaselineFrame, 2}, {6, kJpegEndOfImage, -1}}));
}

} // namespace
