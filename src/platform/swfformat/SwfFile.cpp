#include "platform/swfformat/SwfFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "platform/swfformat/RecordReader.h"
#include "platform/swfformat/TagCodes.h"

namespace quillo::swfformat {

InflatedBody InflateSwfBody(std::span<const std::uint8_t> packed, std::size_t limit)
{
    InflatedBody out;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        out.damaged = true;
        return out;
    }
    zs.next_in = const_cast<Bytef *>(packed.data());
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(packed.size(), UINT32_MAX));
    std::uint8_t chunk[65536];
    int result = Z_OK;
    while (result == Z_OK && out.bytes.size() < limit) {
        zs.next_out = chunk;
        zs.avail_out = static_cast<uInt>(std::min(sizeof chunk, limit - out.bytes.size()));
        result = inflate(&zs, Z_NO_FLUSH);
        out.bytes.insert(out.bytes.end(), chunk, zs.next_out);
        if (result == Z_BUF_ERROR && zs.avail_in == 0)
            break; // the data ends before the stream does
    }
    inflateEnd(&zs);
    out.complete = result == Z_STREAM_END;
    out.damaged = result == Z_DATA_ERROR || result == Z_NEED_DICT || result == Z_MEM_ERROR || result == Z_STREAM_ERROR;
    return out;
}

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
        if (outer.fileLength < 8 || outer.fileLength > kMaxMovieBytes)
            throw FormatError("compressed SWF with an implausible length");
        InflatedBody body = InflateSwfBody(file.subspan(8), outer.fileLength - 8);
        if (body.damaged)
            throw FormatError("compressed SWF data is damaged");
        swf.m_bytes.assign(file.begin(), file.begin() + 8);
        swf.m_bytes.insert(swf.m_bytes.end(), body.bytes.begin(), body.bytes.end());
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
