#include "export/Mp3FrameReader.h"

#include "platform/inputfile/InputFile.h"
#include "platform/mp3/Mp3Header.h"

#include <sys/types.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace quillo::exporter {
namespace {

// A first frame that holds an encoder's Xing, Info or VBRI tag instead of audio (decoders play
// it as a frame of silence, which would shift the sound against the picture).
bool IsTagFrame(const uint8_t *frame, std::size_t size, const mp3::Mp3Header &header)
{
    const bool mono = header.IsMono();
    std::size_t sideInfo = header.IsMpeg1() ? (mono ? 17 : 32) : (mono ? 9 : 17);
    std::size_t at = 4 + sideInfo + (header.crcProtected ? 2 : 0);
    auto has = [&](std::size_t offset, const char *id) {
        return offset + 4 <= size && std::equal(id, id + 4, frame + offset);
    };
    return has(at, "Xing") || has(at, "Info") || has(4 + 32, "VBRI");
}

// mp3::NextHeaderFollows for the frame of `header` at `pos` in the file.
bool NextHeaderFollowsInFile(std::FILE *fp, int64_t pos, const mp3::Mp3Header &header)
{
    const uint32_t length = header.FrameLength();
    uint8_t next[4];
    const bool read = length != 0 && fseeko(fp, off_t(pos + length), SEEK_SET) == 0 && std::fread(next, 1, 4, fp) == 4;
    return mp3::NextHeaderFollows(header, read ? next : nullptr);
}

// Scans the file from `pos` for the first header that is valid in any layer and followed by
// another, reading in blocks that overlap by 3 bytes. On success `at` is its position and
// `frameStart` holds the bytes from it to the end of the block it was found in (at least the
// 4 header bytes).
bool FindFirstHeader(std::FILE *fp, int64_t pos, int64_t fileSize, int64_t &at, std::vector<uint8_t> &frameStart)
{
    std::vector<uint8_t> block(64 * 1024);
    while (pos + 4 <= fileSize) {
        if (fseeko(fp, off_t(pos), SEEK_SET) != 0)
            return false;
        std::size_t n = std::fread(block.data(), 1, block.size(), fp);
        if (n < 4)
            return false;
        for (std::size_t i = 0; i + 4 <= n; ++i) {
            if (block[i] != 0xFF)
                continue;
            const auto header = mp3::ParseMp3Header(&block[i]);
            if (!header || !NextHeaderFollowsInFile(fp, pos + int64_t(i), *header))
                continue;
            at = pos + int64_t(i);
            frameStart.assign(block.begin() + long(i), block.begin() + long(n));
            return true;
        }
        pos += int64_t(n) - 3;
    }
    return false;
}

} // namespace

CMp3FrameReader::~CMp3FrameReader()
{
    Close();
}

uint32_t CMp3FrameReader::Open(const char *path)
{
    constexpr uint32_t kFailed = 0xFFFFFFFF;
    Close();
    // Only a regular file, opened without waiting: a FIFO named as the sound must not hold up
    // the export worker.
    m_fp = path ? quillo::inputfile::InputFile::Open(path).Release() : nullptr;
    if (!m_fp)
        return kFailed;
    if (fseeko(m_fp, 0, SEEK_END) == 0)
        m_nFileSize = ftello(m_fp);
    if (m_nFileSize <= 0 || fseeko(m_fp, 0, SEEK_SET) != 0) {
        Close();
        return kFailed;
    }

    uint8_t head[10];
    std::size_t got = std::fread(head, 1, sizeof head, m_fp);
    // Only a well-formed ID3v2 tag is skipped; anything else is searched for frames from byte 0.
    const auto tag = mp3::ParseId3v2Tag(head, got);
    int64_t pos = tag && tag->wellFormed ? static_cast<int64_t>(tag->totalSize) : 0;

    std::vector<uint8_t> frameStart;
    if (!FindFirstHeader(m_fp, pos, m_nFileSize, pos, frameStart)) {
        Close();
        return kFailed;
    }
    const auto header = mp3::ParseLayer3Header(frameStart.data());
    if (!header) {
        // A valid header of another layer (or Layer III in free format): refused.
        Close();
        return kFailed;
    }
    m_nFramePos = pos;
    m_nVersion = header->IsMpeg1() ? 1 : 0;
    m_nSampleRate = header->sampleRate;
    uint32_t length = header->FrameLength();
    std::size_t available = std::min<std::size_t>(frameStart.size(), length);
    if (IsTagFrame(frameStart.data(), available, *header)) {
        m_nFramePos += length;
        int next = NextFrameSize();
        if (next > 0)
            return uint32_t(next);
    }
    return length;
}

int CMp3FrameReader::NextFrameSize()
{
    if (!m_fp || m_nFramePos + 4 > m_nFileSize || fseeko(m_fp, off_t(m_nFramePos), SEEK_SET) != 0)
        return 0;
    uint8_t bytes[4];
    if (std::fread(bytes, 1, 4, m_fp) != 4)
        return 0;
    const auto header = mp3::ParseLayer3Header(bytes);
    if (!header || (header->IsMpeg1() ? 1 : 0) != m_nVersion || header->sampleRate != m_nSampleRate)
        return 0;
    uint32_t length = header->FrameLength();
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
