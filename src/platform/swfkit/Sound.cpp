#include <algorithm>
#include <cstdio>

#include "platform/mp3/Mp3Header.h"
#include "platform/swfkit/KitObjects.h"

using namespace quillo::swfformat;

namespace quillo::swfkit {

Mp3Frames ExtractMp3Frames(const std::vector<std::uint8_t> &bytes)
{
    Mp3Frames out;
    std::size_t pos = 0;
    // An ID3v2 tag in front is skipped whole, even one whose size bytes break the 7-bit rule.
    if (const auto tag = mp3::ParseId3v2Tag(bytes.data(), bytes.size()))
        pos = static_cast<std::size_t>(std::min<std::uint64_t>(tag->totalSize, bytes.size()));
    // A header is taken only where another follows at its end, or after a frame taken.
    bool inStep = false;
    while (pos + 4 <= bytes.size()) {
        const auto header = mp3::ParseLayer3Header(&bytes[pos]);
        const std::size_t length = header ? header->FrameLength() : 0;
        const std::uint8_t *next = pos + length + 4 <= bytes.size() ? &bytes[pos + length] : nullptr;
        if (!header || pos + length > bytes.size() || (!inStep && !mp3::NextHeaderFollows(*header, next))) {
            inStep = false;
            ++pos; // junk or a cut frame: step over it byte by byte
            continue;
        }
        inStep = true;
        out.data.insert(out.data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                        bytes.begin() + static_cast<std::ptrdiff_t>(pos + length));
        out.sampleCount += static_cast<std::uint32_t>(header->SamplesPerFrame());
        ++out.frameCount;
        pos += length;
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
    std::vector<std::uint8_t>().swap(bytes); // the file's bytes go before the tag copies the frames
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
