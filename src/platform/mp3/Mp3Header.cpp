/*
 * Turns the four bytes of an MPEG audio frame header into an Mp3Header through bit fields and
 * table lookups, derives the frame length and samples per frame from it, and reads the size of a
 * leading ID3v2 tag. ParseLayer3Header and NextHeaderFollows build on ParseMp3Header and
 * FrameLength: a header counts only when its frame length is nonzero, and a first frame is taken
 * only when another header of the same layer sits where it ends. Nothing here checks a buffer
 * length for a frame header, so callers supply four readable bytes.
 */
#include "platform/mp3/Mp3Header.h"

#include <array>

namespace quillo::mp3 {

namespace {

using KbpsTable = std::array<int, 15>; // by bit-rate index 0..14; index 0 is free format

constexpr KbpsTable kMpeg1Layer1{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
constexpr KbpsTable kMpeg1Layer2{0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
constexpr KbpsTable kMpeg1Layer3{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr KbpsTable kMpeg2Layer1{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
constexpr KbpsTable kMpeg2Layer2And3{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

// By sampling-frequency index 0..2; MPEG-2 halves and MPEG-2.5 quarters the MPEG-1 rates.
constexpr std::array<int, 3> kMpeg1SampleRates{44100, 48000, 32000};

// MPEG-2 and MPEG-2.5 share one table per layer, and any layer other than 1 or 2 falls to the
// Layer III table.
const KbpsTable &BitrateTable(MpegVersion version, int layer)
{
    if (version == MpegVersion::Mpeg1)
        return layer == 1 ? kMpeg1Layer1 : layer == 2 ? kMpeg1Layer2 : kMpeg1Layer3;
    return layer == 1 ? kMpeg2Layer1 : kMpeg2Layer2And3;
}

} // namespace

std::optional<Mp3Header> ParseMp3Header(const std::uint8_t *b)
{
    // These are the eleven sync bits: all of b[0] and the top three bits of b[1].
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int versionBits = (b[1] >> 3) & 3; // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    const int layerBits = (b[1] >> 1) & 3;   // 0 reserved, 1 Layer III, 2 Layer II, 3 Layer I
    const int bitrateIndex = b[2] >> 4;
    const int rateIndex = (b[2] >> 2) & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;

    Mp3Header h;
    h.version = versionBits == 3 ? MpegVersion::Mpeg1 : versionBits == 2 ? MpegVersion::Mpeg2 : MpegVersion::Mpeg25;
    // Maps layer bits 3, 2 and 1 to Layers I, II and III.
    h.layer = 4 - layerBits;
    h.bitrateKbps = BitrateTable(h.version, h.layer)[static_cast<std::size_t>(bitrateIndex)];
    const int shift = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
    // Rate index 0 gives 44100 Hz for MPEG-1, 22050 Hz for MPEG-2 and 11025 Hz for MPEG-2.5.
    h.sampleRate = kMpeg1SampleRates[static_cast<std::size_t>(rateIndex)] >> shift;
    h.padding = (b[2] >> 1) & 1;
    h.channelMode = b[3] >> 6;
    h.crcProtected = (b[1] & 1) == 0;
    return h;
}

std::optional<Mp3Header> ParseLayer3Header(const std::uint8_t *bytes)
{
    auto header = ParseMp3Header(bytes);
    // Free format is turned away here, as is any header without a frame length, so a caller can
    // always step forward by FrameLength.
    if (!header || header->layer != 3 || header->FrameLength() == 0)
        return std::nullopt;
    return header;
}

bool NextHeaderFollows(const Mp3Header &header, const std::uint8_t *next)
{
    if (!next || header.FrameLength() == 0)
        return false;
    const auto following = ParseMp3Header(next);
    return following && following->layer == header.layer && following->FrameLength() != 0;
}

std::uint32_t Mp3Header::FrameLength() const
{
    if (IsFreeFormat() || sampleRate == 0)
        return 0;
    const auto bitsPerSecond = static_cast<std::uint32_t>(bitrateKbps) * 1000u;
    const auto rate = static_cast<std::uint32_t>(sampleRate);
    const auto pad = static_cast<std::uint32_t>(padding);
    if (layer == 1)
        return (12u * bitsPerSecond / rate + pad) * 4u; // Layer I counts in 4-byte slots
    // A frame lasts SamplesPerFrame / rate seconds; its length is the bits of that time in bytes.
    const auto samples = static_cast<std::uint32_t>(SamplesPerFrame());
    // Dividing the samples by 8 first keeps the product within 32 bits. For MPEG-1 Layer III at
    // 128 kbps and 44100 Hz this gives 144 * 128000 / 44100 = 417, plus the padding byte.
    return samples / 8u * bitsPerSecond / rate + pad;
}

int Mp3Header::SamplesPerFrame() const
{
    if (layer == 1)
        return 384;
    return layer == 3 && !IsMpeg1() ? 576 : 1152;
}

std::optional<Id3v2Tag> ParseId3v2Tag(const std::uint8_t *b, std::size_t n)
{
    if (n < 10 || b[0] != 'I' || b[1] != 'D' || b[2] != '3')
        return std::nullopt;
    // Four 7-bit bytes make a 28-bit size. Size bytes 00 00 02 01 give 257, so totalSize is 267,
    // or 277 with a footer.
    const std::uint64_t body = std::uint64_t(b[6] & 0x7F) << 21 | std::uint64_t(b[7] & 0x7F) << 14 |
                               std::uint64_t(b[8] & 0x7F) << 7 | std::uint64_t(b[9] & 0x7F);
    const bool footer = (b[5] & 0x10) != 0;
    Id3v2Tag tag;
    tag.totalSize = 10 + body + (footer ? 10 : 0);
    tag.wellFormed = b[3] != 0xFF && b[4] != 0xFF && ((b[6] | b[7] | b[8] | b[9]) & 0x80) == 0;
    return tag;
}

} // namespace quillo::mp3
