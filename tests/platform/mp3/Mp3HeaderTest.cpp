// The MPEG audio frame header against one table of header bytes: every version and layer, the
// ends of the bit-rate tables, each sampling frequency, padding, channel mode, and the reserved
// values that make a header invalid.
#include "platform/mp3/Mp3Header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using quillo::mp3::MpegVersion;
using quillo::mp3::ParseMp3Header;

namespace {

struct HeaderCase {
    std::array<std::uint8_t, 4> bytes;
    bool valid;
    MpegVersion version = MpegVersion::Mpeg1;
    int layer = 0;
    int kbps = 0;
    int rate = 0;
    int padding = 0;
    int channelMode = 0;
    std::uint32_t length = 0; // 0: free format
    int samples = 0;
};

constexpr auto M1 = MpegVersion::Mpeg1;
constexpr auto M2 = MpegVersion::Mpeg2;
constexpr auto M25 = MpegVersion::Mpeg25;

// bytes, valid, version, layer, kbit/s, Hz, padding, channel mode, frame length, samples
const std::vector<HeaderCase> kCases = {
    // MPEG-1 Layer III: the usual 128 kbit/s at each sampling frequency, padding, both table ends.
    {{0xFF, 0xFB, 0x90, 0x00}, true, M1, 3, 128, 44100, 0, 0, 417, 1152},
    {{0xFF, 0xFB, 0x92, 0x00}, true, M1, 3, 128, 44100, 1, 0, 418, 1152},
    {{0xFF, 0xFB, 0x94, 0x40}, true, M1, 3, 128, 48000, 0, 1, 384, 1152},
    {{0xFF, 0xFB, 0x98, 0xC0}, true, M1, 3, 128, 32000, 0, 3, 576, 1152},
    {{0xFF, 0xFB, 0x14, 0x00}, true, M1, 3, 32, 48000, 0, 0, 96, 1152},
    {{0xFF, 0xFB, 0xE4, 0x00}, true, M1, 3, 320, 48000, 0, 0, 960, 1152},
    {{0xFF, 0xFA, 0xE0, 0x80}, true, M1, 3, 320, 44100, 0, 2, 1044, 1152}, // CRC-protected
    // MPEG-2 and MPEG-2.5 Layer III: half the samples per frame, lower rates.
    {{0xFF, 0xF3, 0x80, 0xC0}, true, M2, 3, 64, 22050, 0, 3, 208, 576},
    {{0xFF, 0xF3, 0x82, 0x00}, true, M2, 3, 64, 22050, 1, 0, 209, 576},
    {{0xFF, 0xF3, 0x18, 0x00}, true, M2, 3, 8, 16000, 0, 0, 36, 576},
    {{0xFF, 0xF3, 0xE4, 0x00}, true, M2, 3, 160, 24000, 0, 0, 480, 576},
    {{0xFF, 0xE3, 0x18, 0x00}, true, M25, 3, 8, 8000, 0, 0, 72, 576},
    {{0xFF, 0xE3, 0x1A, 0x00}, true, M25, 3, 8, 8000, 1, 0, 73, 576},
    {{0xFF, 0xE3, 0x84, 0x00}, true, M25, 3, 64, 12000, 0, 0, 384, 576},
    // Layers I and II: their own tables and frame lengths (Layer I in 4-byte slots).
    {{0xFF, 0xFD, 0x90, 0x00}, true, M1, 2, 160, 44100, 0, 0, 522, 1152},
    {{0xFF, 0xFD, 0xE4, 0x00}, true, M1, 2, 384, 48000, 0, 0, 1152, 1152},
    {{0xFF, 0xF5, 0xE0, 0x00}, true, M2, 2, 160, 22050, 0, 0, 1044, 1152},
    {{0xFF, 0xFF, 0x94, 0x00}, true, M1, 1, 288, 48000, 0, 0, 288, 384},
    {{0xFF, 0xFF, 0xE2, 0x00}, true, M1, 1, 448, 44100, 1, 0, 488, 384},
    {{0xFF, 0xF7, 0x90, 0x00}, true, M2, 1, 144, 22050, 0, 0, 312, 384},
    // Free format: a valid header without a frame length.
    {{0xFF, 0xFB, 0x00, 0x00}, true, M1, 3, 0, 44100, 0, 0, 0, 1152},
    {{0xFF, 0xF3, 0x04, 0x00}, true, M2, 3, 0, 24000, 0, 0, 0, 576},
    // Invalid: no sync, reserved version, reserved layer, bit-rate index 15, frequency index 3.
    {{0x00, 0xFB, 0x90, 0x00}, false},
    {{0xFF, 0x1B, 0x90, 0x00}, false},
    {{0xFF, 0xEB, 0x90, 0x00}, false},
    {{0xFF, 0xF9, 0x90, 0x00}, false},
    {{0xFF, 0xFB, 0xF0, 0x00}, false},
    {{0xFF, 0xFD, 0xF0, 0x00}, false},
    {{0xFF, 0xFB, 0x9C, 0x00}, false},
    {{0xFF, 0xE3, 0x1C, 0x00}, false},
};

std::string Hex(const std::array<std::uint8_t, 4> &bytes)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

} // namespace

TEST(Mp3Header, HeaderVectors)
{
    for (const HeaderCase &c : kCases) {
        SCOPED_TRACE(Hex(c.bytes));
        const auto h = ParseMp3Header(c.bytes.data());
        ASSERT_EQ(h.has_value(), c.valid);
        if (!h)
            continue;
        EXPECT_EQ(h->version, c.version);
        EXPECT_EQ(h->layer, c.layer);
        EXPECT_EQ(h->bitrateKbps, c.kbps);
        EXPECT_EQ(h->sampleRate, c.rate);
        EXPECT_EQ(h->padding, c.padding);
        EXPECT_EQ(h->channelMode, c.channelMode);
        EXPECT_EQ(h->IsMono(), c.channelMode == 3);
        EXPECT_EQ(h->IsFreeFormat(), c.kbps == 0);
        EXPECT_EQ(h->crcProtected, (c.bytes[1] & 1) == 0);
        EXPECT_EQ(h->FrameLength(), c.length);
        EXPECT_EQ(h->SamplesPerFrame(), c.samples);
    }
}

// The ID3v2 header: where the audio starts, and whether the tag keeps the format's rules (the
// export trusts only those; the kit skips any tag by its masked size).
TEST(Mp3Header, Id3v2Tags)
{
    struct Id3Case {
        const char *what;
        std::vector<std::uint8_t> bytes;
        bool present;
        std::uint64_t totalSize;
        bool wellFormed;
    };
    const Id3Case cases[] = {
        {"plain tag", {'I', 'D', '3', 3, 0, 0, 0, 0, 2, 0x2C}, true, 10 + 300, true},
        {"largest size", {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, true, 10 + 0x0FFFFFFF, true},
        {"footer flag adds 10", {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 5}, true, 10 + 5 + 10, true},
        {"size byte with its top bit", {'I', 'D', '3', 3, 0, 0, 0, 0, 0x82, 0x2C}, true, 10 + 300, false},
        {"version 0xFF", {'I', 'D', '3', 0xFF, 0, 0, 0, 0, 0, 1}, true, 11, false},
        {"revision 0xFF", {'I', 'D', '3', 3, 0xFF, 0, 0, 0, 0, 1}, true, 11, false},
        {"cut before the size", {'I', 'D', '3', 3, 0, 0, 0, 0, 0}, false, 0, false},
        {"no tag", {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0, 0, 0}, false, 0, false},
    };
    for (const Id3Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto tag = quillo::mp3::ParseId3v2Tag(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(tag.has_value(), c.present);
        if (!tag)
            continue;
        EXPECT_EQ(tag->totalSize, c.totalSize);
        EXPECT_EQ(tag->wellFormed, c.wellFormed);
    }
}

// The first-frame rule every MP3 reader shares: a header counts when a second header of its layer,
// with a frame length, stands where its frame ends; and the Layer III headers those readers take.
TEST(Mp3Header, FirstFrameRule)
{
    using Bytes = std::array<std::uint8_t, 4>;
    const Bytes layer3{0xFF, 0xFB, 0x90, 0x00};      // MPEG-1 Layer III, 128 kbit/s, 44.1 kHz
    const Bytes layer3Other{0xFF, 0xF3, 0x80, 0xC0}; // MPEG-2 Layer III, 64 kbit/s, 22.05 kHz, mono
    const Bytes layer3Free{0xFF, 0xFB, 0x00, 0x00};  // Layer III, free format: no frame length
    const Bytes layer2{0xFF, 0xFD, 0x90, 0x00};      // MPEG-1 Layer II
    const Bytes layer1{0xFF, 0xFF, 0x94, 0x00};      // MPEG-1 Layer I
    const Bytes junk{0xFF, 0xFB, 0xF0, 0x00};        // bit-rate index 15
    const Bytes riff{'R', 'I', 'F', 'F'};
    struct Case {
        const char *what;
        const Bytes &header;
        const Bytes *next;
        bool follows;
    };
    const Case cases[] = {
        {"Layer III, then Layer III", layer3, &layer3, true},
        {"Layer III, then Layer III of another version and rate", layer3, &layer3Other, true},
        {"Layer III, then Layer III in free format", layer3, &layer3Free, false},
        {"Layer III, then Layer II", layer3, &layer2, false},
        {"Layer III, then an invalid header", layer3, &junk, false},
        {"Layer III, then other data", layer3, &riff, false},
        {"Layer III at the end of the data", layer3, nullptr, false},
        {"free format, then Layer III", layer3Free, &layer3, false},
        {"Layer II, then Layer II", layer2, &layer2, true},
        {"Layer I, then Layer I", layer1, &layer1, true},
        {"Layer II, then Layer III", layer2, &layer3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto header = ParseMp3Header(c.header.data());
        ASSERT_TRUE(header);
        EXPECT_EQ(quillo::mp3::NextHeaderFollows(*header, c.next ? c.next->data() : nullptr), c.follows);
    }

    const struct {
        const Bytes &bytes;
        bool taken;
    } layer3Cases[] = {{layer3, true},  {layer3Other, true}, {layer3Free, false}, {layer2, false},
                       {layer1, false}, {junk, false},       {riff, false}};
    for (const auto &c : layer3Cases) {
        SCOPED_TRACE(Hex(c.bytes));
        EXPECT_EQ(quillo::mp3::ParseLayer3Header(c.bytes.data()).has_value(), c.taken);
    }
}
