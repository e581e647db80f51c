#include "export/Mp3FrameReader.h"

#include <sys/types.h>

#include <algorithm>
#include <vector>

namespace quillo::exporter {
namespace {

constexpr int kBitratesMpeg1Layer3[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                          112, 128, 160, 192, 224, 256, 320, 0};
constexpr int kBitratesMpeg2Layer3[16] = {0,  8,  16, 24,  32,  40,  48,  56,
                                          64, 80, 96, 112, 128, 144, 160, 0};
constexpr int kSampleRates[3][3] = {{44100, 48000, 32000},  // MPEG-1
                                    {22050, 24000, 16000},  // MPEG-2
                                    {11025, 12000, 8000}};  // MPEG-2.5

// An ID3v2 tag at the start: "ID3", version, revision, flags, 4-byte sync-safe size.
int64_t Id3v2TagSize(const uint8_t *h, std::size_t n)
{
    if (n < 10 || h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] == 0xFF || h[4] == 0xFF)
        return 0;
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80)
        return 0;
    int64_t size = int64_t(h[6]) << 21 | int64_t(h[7]) << 14 | int64_t(h[8]) << 7 | h[9];
    bool footer = (h[5] & 0x10) != 0;
    return 10 + size + (footer ? 10 : 0);
}

// Any-layer validity, used to tell a Layer I/II file (refused) from noise before the audio.
bool IsValidHeaderOfAnyLayer(const uint8_t *b)
{
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return false;
    int versionBits = (b[1] >> 3) & 3, layerBits = (b[1] >> 1) & 3;
    int bitrateIndex = b[2] >> 4, rateIndex = (b[2] >> 2) & 3;
    return versionBits != 1 && layerBits != 0 && bitrateIndex != 15 && rateIndex != 3;
}

// A first frame that holds an encoder's Xing, Info or VBRI tag instead of audio (decoders play
// it as a frame of silence, which would shift the sound against the picture).
bool IsTagFrame(const uint8_t *frame, std::size_t size, int version)
{
    bool mono = (frame[3] >> 6) == 3;
    bool crc = (frame[1] & 1) == 0;
    std::size_t sideInfo = version == 1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    std::size_t at = 4 + sideInfo + (crc ? 2 : 0);
    auto has = [&](std::size_t offset, const char *id) {
        return offset + 4 <= size && std::equal(id, id + 4, frame + offset);
    };
    return has(at, "Xing") || has(at, "Info") || has(4 + 32, "VBRI");
}

} // namespace

bool Mp3FrameHeader::Parse(const uint8_t *b)
{
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return false;
    int versionBits = (b[1] >> 3) & 3; // 0 = MPEG-2.5, 1 reserved, 2 = MPEG-2, 3 = MPEG-1
    int layerBits = (b[1] >> 1) & 3;   // 1 = III, 2 = II, 3 = I, 0 reserved
    int bitrateIndex = b[2] >> 4;
    int rateIndex = (b[2] >> 2) & 3;
    if (versionBits == 1 || layerBits == 0 || rateIndex == 3)
        return false;
    layer = 4 - layerBits;
    version = versionBits == 3 ? 1 : 0;
    int family = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
    sampleRate = kSampleRates[family][rateIndex];
    bitrate = layer != 3 || bitrateIndex == 0 || bitrateIndex == 15
                  ? 0
                  : (version == 1 ? kBitratesMpeg1Layer3 : kBitratesMpeg2Layer3)[bitrateIndex];
    padding = (b[2] >> 1) & 1;
    return layer == 3 && bitrate != 0;
}

uint32_t Mp3FrameHeader::FrameLength() const
{
    if (sampleRate == 0)
        return 0;
    uint32_t perKbit = version == 1 ? 144000u : 72000u;
    return perKbit * uint32_t(bitrate) / uint32_t(sampleRate) + uint32_t(padding);
}

CMp3FrameReader::~CMp3FrameReader()
{
    Close();
}

uint32_t CMp3FrameReader::Open(const char *path)
{
    constexpr uint32_t kFailed = 0xFFFFFFFF;
    Close();
    m_fp = path ? std::fopen(path, "rb") : nullptr;
    if (!m_fp)
        return kFailed;
    std::vector<uint8_t> data;
    if (fseeko(m_fp, 0, SEEK_END) == 0)
        m_nFileSize = ftello(m_fp);
    if (m_nFileSize <= 0 || fseeko(m_fp, 0, SEEK_SET) != 0) {
        Close();
        return kFailed;
    }

    uint8_t head[10];
    std::size_t got = std::fread(head, 1, sizeof head, m_fp);
    int64_t pos = Id3v2TagSize(head, got);

    // Scan for the first valid header in blocks, keeping 3 bytes of overlap.
    std::vector<uint8_t> block(64 * 1024);
    while (pos + 4 <= m_nFileSize) {
        if (fseeko(m_fp, off_t(pos), SEEK_SET) != 0)
            break;
        std::size_t n = std::fread(block.data(), 1, block.size(), m_fp);
        if (n < 4)
            break;
        for (std::size_t i = 0; i + 4 <= n; ++i) {
            if (block[i] != 0xFF || !IsValidHeaderOfAnyLayer(&block[i]))
                continue;
            Mp3FrameHeader header;
            if (!header.Parse(&block[i])) {
                // A valid header of another layer (or Layer III in free format): refused.
                Close();
                return kFailed;
            }
            m_nFramePos = pos + int64_t(i);
            m_nVersion = header.version;
            m_nBitrate = header.bitrate;
            m_nSampleRate = header.sampleRate;
            uint32_t length = header.FrameLength();
            std::size_t inBlock = std::min<std::size_t>(n - i, length);
            if (IsTagFrame(&block[i], inBlock, header.version)) {
                m_nFramePos += length;
                int next = NextFrameSize();
                if (next > 0)
                    return uint32_t(next);
            }
            return length;
        }
        pos += int64_t(n) - 3;
    }
    Close();
    return kFailed;
}

int CMp3FrameReader::NextFrameSize()
{
    if (!m_fp || m_nFramePos + 4 > m_nFileSize || fseeko(m_fp, off_t(m_nFramePos), SEEK_SET) != 0)
        return 0;
    uint8_t bytes[4];
    if (std::fread(bytes, 1, 4, m_fp) != 4)
        return 0;
    Mp3FrameHeader header;
    if (!header.Parse(bytes) || header.version != m_nVersion ||
        header.sampleRate != m_nSampleRate)
        return 0;
    uint32_t length = header.FrameLength();
    // A last frame cut short by the end of the file is dropped.
    if (m_nFramePos + int64_t(length) > m_nFileSize)
        return 0;
    return int(length);
}

bool CMp3FrameReader::ReadFrame(uint8_t *buffer, int size)
{
    if (!m_fp || size < 0 || fseeko(m_fp, off_t(m_nFramePos), SEEK_SET) != 0)
        return false;
    std::size_t got = std::fread(buffer, 1, std::size_t(size), m_fp);
    m_nFramePos += size;
    return got == std::size_t(size);
}

void CMp3FrameReader::Close()
{
    if (m_fp)
        std::fclose(m_fp);
    m_fp = nullptr;
}

} // namespace quillo::exporter
