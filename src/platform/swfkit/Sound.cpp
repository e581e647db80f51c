#include <cstdio>

#include "platform/swfkit/KitObjects.h"

using namespace quillo::swfformat;

namespace quillo::swfkit {

namespace {

struct FrameHeader {
    std::size_t length = 0;
    std::uint32_t samples = 0;
};

// A Layer III frame header at p, or nothing.
std::optional<FrameHeader> ParseHeader(const std::uint8_t *p)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int version = (p[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = (p[1] >> 1) & 3;   // 1 Layer III
    if (version == 1 || layer != 1)
        return std::nullopt;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    static const int bitratesV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int bitratesV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int rates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int shift = version == 3 ? 0 : version == 2 ? 1 : 2;
    const long bitrate = 1000L * (mpeg1 ? bitratesV1 : bitratesV2)[bitrateIndex];
    const long rate = rates[rateIndex] >> shift;
    const int padding = (p[2] >> 1) & 1;
    FrameHeader h;
    h.length = static_cast<std::size_t>((mpeg1 ? 144 : 72) * bitrate / rate + padding);
    h.samples = mpeg1 ? 1152 : 576;
    return h;
}

} // namespace

Mp3Frames ExtractMp3Frames(const std::vector<std::uint8_t> &bytes)
{
    Mp3Frames out;
    std::size_t pos = 0;
    // An ID3v2 tag in front: skip it whole (its size is stored in 7-bit bytes).
    if (bytes.size() >= 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3') {
        const std::size_t size = (static_cast<std::size_t>(bytes[6] & 0x7F) << 21) | ((bytes[7] & 0x7F) << 14) |
                                 ((bytes[8] & 0x7F) << 7) | (bytes[9] & 0x7F);
        pos = 10 + size + ((bytes[5] & 0x10) ? 10 : 0);
    }
    while (pos + 4 <= bytes.size()) {
        const auto header = ParseHeader(&bytes[pos]);
        if (!header || header->length < 4 || pos + header->length > bytes.size()) {
            ++pos; // junk or a cut frame: step over it byte by byte
            continue;
        }
        out.data.insert(out.data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                        bytes.begin() + static_cast<std::ptrdiff_t>(pos + header->length));
        out.sampleCount += header->samples;
        ++out.frameCount;
        pos += header->length;
    }
    return out;
}

SoundImpl::SoundImpl(std::FILE *file, std::uint8_t flags) : m_file(file), m_start(file ? std::ftell(file) : 0), m_flags(flags)
{
    if (m_start < 0)
        m_start = 0;
}

void SoundImpl::WriteDefinition(SaveContext &ctx, std::uint16_t id)
{
    std::vector<std::uint8_t> bytes;
    bool readable = m_file && std::fseek(m_file, m_start, SEEK_SET) == 0;
    if (readable) {
        std::uint8_t chunk[65536];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, m_file)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        readable = !std::ferror(m_file);
    }
    if (!readable)
        ReportError("cannot read the sound file; the sound stays silent");
    const Mp3Frames frames = ExtractMp3Frames(bytes);
    if (readable && frames.frameCount == 0)
        ReportWarning("the sound file holds no MP3 frames; the sound stays silent");
    DefineSoundTag tag;
    tag.id = id;
    tag.format = m_flags;
    tag.sampleCount = frames.sampleCount;
    tag.data.reserve(2 + frames.data.size());
    tag.data.assign(2, 0x00); // seek samples
    tag.data.insert(tag.data.end(), frames.data.begin(), frames.data.end());
    ctx.Out().WriteTag(tag);
}

} // namespace quillo::swfkit

using namespace quillo::swfkit;

SWFSound newSWFSound(FILE *file, byte flags)
{
    if (!file) {
        ReportError("no sound file");
        return nullptr;
    }
    return NewBlock<SoundImpl>(file, flags);
}
