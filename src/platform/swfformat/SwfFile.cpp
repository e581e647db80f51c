#include "platform/swfformat/SwfFile.h"

#include <zlib.h>

#include "platform/swfformat/RecordReader.h"
#include "platform/swfformat/TagCodes.h"

namespace quillo::swfformat {

namespace {
// A compressed file claiming more than this is refused rather than inflated.
constexpr std::uint32_t kMaxUncompressedSize = 512u * 1024u * 1024u;
} // namespace

std::vector<Tag> ParseTagList(std::span<const std::uint8_t> bytes)
{
    std::vector<Tag> tags;
    RecordReader reader(bytes);
    while (!reader.AtEnd()) {
        const TagHeader h = reader.ReadTagHeader();
        Tag tag;
        tag.code = h.code;
        tag.longForm = h.longForm;
        tag.body = reader.ReadBytes(h.length);
        tags.push_back(tag);
        if (h.code == ToU16(TagCode::End))
            break;
    }
    return tags;
}

DefineSpriteTag ParseDefineSprite(std::span<const std::uint8_t> body)
{
    RecordReader reader(body);
    DefineSpriteTag sprite;
    sprite.id = reader.ReadU16();
    sprite.frameCount = reader.ReadU16();
    sprite.tags = ParseTagList(reader.ReadRest());
    return sprite;
}

SwfFile SwfFile::Parse(std::span<const std::uint8_t> file)
{
    SwfFile swf;
    RecordReader head(file);
    const SwfHeader outer = head.ReadSwfHeader();
    if (outer.compressed) {
        if (outer.fileLength < 8 || outer.fileLength > kMaxUncompressedSize)
            throw FormatError("compressed SWF with an implausible length");
        swf.m_bytes.assign(file.begin(), file.begin() + 8);
        swf.m_bytes.resize(outer.fileLength);
        const auto packed = file.subspan(8);
        uLongf size = outer.fileLength - 8;
        uLong sourceLength = packed.size();
        const int result = uncompress2(swf.m_bytes.data() + 8, &size, packed.data(), &sourceLength);
        if (result != Z_OK && result != Z_BUF_ERROR)
            throw FormatError("compressed SWF data is damaged");
        swf.m_bytes.resize(8 + size);
        swf.m_bytes[0] = 'F';
    } else {
        swf.m_bytes.assign(file.begin(), file.end());
    }
    RecordReader reader(swf.m_bytes);
    swf.m_header = reader.ReadSwfHeader();
    swf.m_header.compressed = outer.compressed;
    swf.m_tags = ParseTagList(reader.ReadRest());
    return swf;
}

} // namespace quillo::swfformat
