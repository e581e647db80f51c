#include "swf/Mp3Format.h"

#include "platform/mp3/Mp3Header.h"

#include <algorithm>
#include <vector>

namespace {

// The file from a start position on, read forward in large blocks: the scan looks at every byte
// of junk, so it must not cost a seek and a read each.
class ForwardReader {
public:
    ForwardReader(FILE *file, std::uint64_t start) : m_file(file), m_base(start) {}

    // The `n` bytes at `pos` (not before the last position asked for), or nullptr when the file
    // ends before them or cannot be read.
    const unsigned char *At(std::uint64_t pos, std::size_t n)
    {
        if (pos < m_base)
            return nullptr;
        if (pos + n > m_base + m_bytes.size() && !Fill(pos, n))
            return nullptr;
        return m_bytes.data() + (pos - m_base);
    }
    bool Failed() const { return m_failed; }

private:
    static constexpr std::size_t kBlock = 256 * 1024;
    static constexpr std::uint64_t kKeepBehind = 8192; // more than any frame's length

    bool Fill(std::uint64_t pos, std::size_t n)
    {
        // Drop what lies well behind: the walk looks back at most one frame from where it
        // looked ahead.
        if (pos > m_base + kKeepBehind) {
            const std::uint64_t drop = std::min<std::uint64_t>(pos - kKeepBehind - m_base, m_bytes.size());
            m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(drop));
            m_base += drop;
        }
        while (m_base + m_bytes.size() < pos + n) {
            const std::size_t have = m_bytes.size();
            m_bytes.resize(have + kBlock);
            const std::size_t got = std::fread(m_bytes.data() + have, 1, kBlock, m_file);
            m_bytes.resize(have + got);
            if (got == 0) {
                m_failed = std::ferror(m_file) != 0;
                return false;
            }
        }
        return true;
    }
    FILE *m_file;
    std::uint64_t m_base; // file position of m_bytes[0]
    std::vector<unsigned char> m_bytes;
    bool m_failed = false;
};

// How far the scan steps from a position that holds no frame it takes: over a whole frame of
// another layer, else one byte. Layer I and II audio data is full of byte pairs that look like
// frame sync, so their frames are stepped over whole rather than searched byte by byte.
std::uint64_t StepOver(const unsigned char *bytes)
{
    if (!bytes || bytes[0] != 0xFF)
        return 1;
    const auto header = quillo::mp3::ParseMp3Header(bytes);
    const std::uint32_t length = header && header->layer != 3 ? header->FrameLength() : 0;
    return length != 0 ? length : 1;
}

} // namespace

Mp3Scan ScanMp3Frames(FILE *file, std::uint64_t byteLimit)
{
    Mp3Scan scan;
    const long start = std::ftell(file);
    if (start < 0)
        return scan;
    ForwardReader reader(file, static_cast<std::uint64_t>(start));
    std::uint32_t highestRate = 0;
    int lowestMode = 4;
    bool inStep = false; // the last frame taken ends where this position starts
    std::uint64_t pos = static_cast<std::uint64_t>(start);
    for (;;) {
        if (pos - static_cast<std::uint64_t>(start) >= byteLimit) {
            scan.reachedLimit = reader.At(pos, 1) != nullptr;
            if (scan.reachedLimit)
                break;
        }
        const unsigned char *bytes = reader.At(pos, 4);
        if (!bytes)
            break;
        const auto header = quillo::mp3::ParseLayer3Header(bytes);
        if (!header) {
            inStep = false;
            pos += StepOver(bytes);
            continue;
        }
        const std::uint32_t length = header->FrameLength();
        // Once in step, the last frame needs no successor.
        if (!inStep && !quillo::mp3::NextHeaderFollows(*header, reader.At(pos + length, 4))) {
            pos += 1;
            continue;
        }
        inStep = true;
        ++scan.frames;
        scan.samples += static_cast<std::uint64_t>(header->SamplesPerFrame());
        scan.seconds += static_cast<double>(header->SamplesPerFrame()) / header->sampleRate;
        highestRate = std::max(highestRate, static_cast<std::uint32_t>(header->sampleRate));
        lowestMode = std::min(lowestMode, header->channelMode);
        pos += length;
    }
    if (reader.Failed())
        return Mp3Scan{};
    if (scan.frames > 0) {
        scan.rate = highestRate;
        scan.stereo = lowestMode == 3 ? 0 : 1;
    }
    return scan;
}

void ScanMp3Format(FILE *file, std::uint32_t &rate, int &stereo)
{
    const Mp3Scan scan = ScanMp3Frames(file, UINT64_MAX);
    rate = scan.rate;
    stereo = scan.stereo;
    if (scan.rate != kMp3NoRate)
        std::fseek(file, 0, SEEK_SET);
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
