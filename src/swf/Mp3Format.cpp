#include "swf/Mp3Format.h"

#include "platform/mp3/Mp3Header.h"

#include <algorithm>

namespace {

// How far the scan steps from a position: over a whole frame when a header with a length stands
// there, else one byte. Layer I and II audio data is full of byte pairs that look like frame sync,
// so their frames are stepped over whole rather than searched byte by byte.
long StepFrom(const std::optional<quillo::mp3::Mp3Header> &header)
{
    const std::uint32_t length = header ? header->FrameLength() : 0;
    return length != 0 ? static_cast<long>(length) : 1;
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
        const auto header = quillo::mp3::ParseMp3Header(h);
        if (header && header->layer == 3 && !header->IsFreeFormat()) {
            found = true;
            highestRate = std::max(highestRate, static_cast<std::uint32_t>(header->sampleRate));
            lowestMode = std::min(lowestMode, header->channelMode);
        }
        pos += StepFrom(header);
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
