#include "swf/Mp3Format.h"

#include <algorithm>
#include <array>

namespace {

// Layer III bit rates in kbit/s by the header's 4-bit index; 0 for free format and the invalid
// index 15, neither of which gives a frame length.
constexpr std::array<std::uint32_t, 16> kMpeg1Layer3Kbps{0, 32, 40, 48, 56, 64, 80, 96,
                                                        112, 128, 160, 192, 224, 256, 320, 0};
constexpr std::array<std::uint32_t, 16> kMpeg2Layer3Kbps{0, 8, 16, 24, 32, 40, 48, 56,
                                                        64, 80, 96, 112, 128, 144, 160, 0};
constexpr std::array<std::uint32_t, 4> kSampleRates{44100, 48000, 32000, 0};

// Layers I and II, only to step over their frames.
constexpr std::array<std::uint32_t, 16> kMpeg1Layer1Kbps{0, 32, 64, 96, 128, 160, 192, 224,
                                                        256, 288, 320, 352, 384, 416, 448, 0};
constexpr std::array<std::uint32_t, 16> kMpeg1Layer2Kbps{0, 32, 48, 56, 64, 80, 96, 112,
                                                        128, 160, 192, 224, 256, 320, 384, 0};
constexpr std::array<std::uint32_t, 16> kMpeg2Layer1Kbps{0, 32, 48, 56, 64, 80, 96, 112,
                                                        128, 144, 160, 176, 192, 224, 256, 0};

// The length of a Layer I or II frame, or 0 when the header gives none (free format, reserved
// values). Layer I and II audio data is full of byte pairs that look like frame sync, so such
// frames are stepped over whole rather than searched byte by byte.
std::uint32_t OtherLayerFrameLength(unsigned versionBits, unsigned layerBits, const unsigned char *h)
{
    if (versionBits == 1 || (layerBits != 2 && layerBits != 3))
        return 0;
    const unsigned shift = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
    const std::uint32_t sampleRate = kSampleRates[(h[2] >> 2) & 3] >> shift;
    const unsigned padding = (h[2] >> 1) & 1;
    const bool layer1 = layerBits == 3;
    const auto &kbps = layer1 ? (shift == 0 ? kMpeg1Layer1Kbps : kMpeg2Layer1Kbps)
                              : (shift == 0 ? kMpeg1Layer2Kbps : kMpeg2Layer3Kbps);
    const std::uint32_t bitRate = 1000 * kbps[h[2] >> 4];
    if (sampleRate == 0 || bitRate == 0)
        return 0;
    return layer1 ? (12 * bitRate / sampleRate + padding) * 4 : 144 * bitRate / sampleRate + padding;
}

} // namespace

void ScanMp3Format(FILE *file, std::uint32_t &rate, int &stereo)
{
    rate = kMp3NoRate;
    stereo = 1;

    const long start = std::ftell(file);
    if (start < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return;
    const long size = std::ftell(file);
    std::fseek(file, start, SEEK_SET);

    std::uint32_t highestRate = 0;
    int lowestMode = 4;
    bool found = false;
    for (long pos = start; pos + 3 < size;) {
        unsigned char h[4];
        if (std::fseek(file, pos, SEEK_SET) != 0 || std::fread(h, 1, 4, file) != 4)
            return;
        const unsigned versionBits = (h[1] >> 3) & 3;
        const unsigned layerBits = (h[1] >> 1) & 3;
        if (h[0] != 0xFF || h[1] < 0xE0 || versionBits == 1 || layerBits != 1) {
            const std::uint32_t skip = h[0] == 0xFF && h[1] >= 0xE0 ? OtherLayerFrameLength(versionBits, layerBits, h) : 0;
            pos += skip ? skip : 1;
            continue;
        }
        const unsigned shift = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
        const std::uint32_t sampleRate = kSampleRates[(h[2] >> 2) & 3] >> shift;
        const unsigned padding = (h[2] >> 1) & 1;
        const auto &kbps = shift == 0 ? kMpeg1Layer3Kbps : kMpeg2Layer3Kbps;
        const std::uint32_t bitRate = 1000 * kbps[h[2] >> 4];
        if (sampleRate == 0 || bitRate == 0) {
            ++pos;
            continue;
        }
        found = true;
        highestRate = std::max(highestRate, sampleRate);
        lowestMode = std::min(lowestMode, h[3] >> 6);
        const std::uint32_t samplesFactor = shift == 0 ? 144 : 72;
        pos += samplesFactor * bitRate / sampleRate + padding;
    }

    if (found) {
        rate = highestRate;
        stereo = lowestMode == 3 ? 0 : 1;
        std::fseek(file, 0, SEEK_SET);
    }
}

std::uint8_t Mp3SoundFormatByte(std::uint32_t rate, int stereo)
{
    std::uint8_t rateCode = 0x00;
    if (rate >= 44100)
        rateCode = 0x0C;
    else if (rate >= 22050)
        rateCode = 0x08;
    else if (rate >= 11025)
        rateCode = 0x04;
    return static_cast<std::uint8_t>(0x22 | rateCode | (stereo == 1 ? 0x01 : 0x00));
}
