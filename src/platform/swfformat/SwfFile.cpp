/*
 * Reads an SWF file into its header and a flat list of tags whose bodies are views into one
 * uncompressed buffer. Parse hands the bytes to Read, which checks the 8-byte file header and then
 * inflates the body, keeps a handed-over buffer or copies the bytes. ReadMovieHeader then reads
 * frame size, rate and count and passes the rest to ParseTagList. Problems gather in m_problems
 * through Note, which throws them instead in strict mode, and ParseDefineSprite runs the same
 * tag-list walk over a sprite body.
 */
#include "platform/swfformat/SwfFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/swfformat/RecordReader.h"
#include "platform/swfformat/TagCodes.h"

namespace quillo::swfformat {

// Inflates in 64 KiB steps, each step capped at what is left of `limit`, so memory grows only with
// what the data yields. For example, a limit of 100000 gives one 65536-byte step and then a
// 34464-byte one; the loop stops on any result other than Z_OK, including Z_STREAM_END.
InflatedBody InflateSwfBody(std::span<const std::uint8_t> packed, std::size_t limit)
{
    InflatedBody out;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        out.damaged = true;
        return out;
    }
    // zlib's input pointer is not const, and avail_in is a uInt, so the input length is clamped to
    // UINT32_MAX.
    zs.next_in = const_cast<Bytef *>(packed.data());
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(packed.size(), UINT32_MAX));
    std::uint8_t chunk[65536];
    int result = Z_OK;
    while (result == Z_OK && out.bytes.size() < limit) {
        zs.next_out = chunk;
        zs.avail_out = static_cast<uInt>(std::min(sizeof chunk, limit - out.bytes.size()));
        result = inflate(&zs, Z_NO_FLUSH);
        // Output from a call that fails is still kept, so a damaged stream leaves the bytes that
        // came before the damage.
        out.bytes.insert(out.bytes.end(), chunk, zs.next_out);
        if (result == Z_BUF_ERROR && zs.avail_in == 0)
            break; // the data ends before the stream does
    }
    inflateEnd(&zs);
    // A stream that stops at the limit, or whose data runs out, leaves both flags false; Inflate
    // tells those two cases apart by the size reached.
    out.complete = result == Z_STREAM_END;
    out.damaged = result == Z_DATA_ERROR || result == Z_NEED_DICT || result == Z_MEM_ERROR || result == Z_STREAM_ERROR;
    return out;
}

namespace {

// Lenient parses note what they could not read; strict ones throw it.
void Note(ParseMode mode, std::vector<std::string> *problems, const std::string &problem)
{
    // In lenient mode the problem is appended, or dropped when no list is given.
    if (mode == ParseMode::Strict)
        throw FormatError(problem);
    if (problems)
        problems->push_back(problem);
}

} // namespace

std::vector<Tag> ParseTagList(std::span<const std::uint8_t> bytes, ParseMode mode, std::vector<std::string> *problems)
{
    std::vector<Tag> tags;
    RecordReader reader(bytes);
    while (!reader.AtEnd()) {
        TagHeader h;
        try {
            h = reader.ReadTagHeader();
        } catch (const FormatError &) {
            Note(mode, problems, "the last tag header is cut off");
            break;
        }
        // The length is checked before ReadBytes, so a tag that runs past the data ends the list
        // here and the earlier whole tags are kept.
        if (h.length > reader.Remaining()) {
            Note(mode, problems, "tag " + std::to_string(h.code) + " runs past the end of the data");
            break;
        }
        Tag tag;
        tag.code = h.code;
        tag.longForm = h.longForm;
        tag.body = reader.ReadBytes(h.length);
        tags.push_back(tag);
        // End is included, and any bytes after it are ignored.
        if (h.code == ToU16(TagCode::End))
            break;
    }
    return tags;
}

DefineSpriteTag ParseDefineSprite(std::span<const std::uint8_t> body, ParseMode mode)
{
    RecordReader reader(body);
    DefineSpriteTag sprite;
    // The id and frame count are read outside any try, so a body shorter than 4 bytes throws in
    // either mode.
    sprite.id = reader.ReadU16();
    sprite.frameCount = reader.ReadU16();
    sprite.tags = ParseTagList(reader.ReadRest(), mode, &sprite.problems);
    return sprite;
}

SwfFile SwfFile::Parse(std::span<const std::uint8_t> file, ParseMode mode)
{
    SwfFile swf;
    swf.Read(file, nullptr, mode);
    return swf;
}

SwfFile SwfFile::Parse(std::unique_ptr<std::uint8_t[]> file, std::size_t size, ParseMode mode)
{
    SwfFile swf;
    // Passing `&file` lets Read move the buffer into m_handedOver instead of copying it.
    swf.Read(std::span<const std::uint8_t>(file.get(), size), &file, mode);
    return swf;
}

// `owned`, when given, holds `file` and may be taken over.
void SwfFile::Read(std::span<const std::uint8_t> file, std::unique_ptr<std::uint8_t[]> *owned, ParseMode mode)
{
    // The 8 bytes are the signature (3), the version (1) and the file length (4).
    if (file.size() < 8)
        throw FormatError("not an SWF file: too short");
    RecordReader head(file.first(8));
    const std::uint8_t signature = head.ReadU8();
    if ((signature != 'F' && signature != 'C') || head.ReadU8() != 'W' || head.ReadU8() != 'S')
        throw FormatError("not an SWF file (no FWS or CWS signature)");
    m_header.compressed = signature == 'C';
    m_header.version = head.ReadU8();
    m_header.fileLength = head.ReadU32();
    // This is the body length after the 8-byte header: a file length of 1000 gives 992, and
    // anything under 8 gives 0.
    const std::size_t declared = m_header.fileLength < 8 ? 0 : m_header.fileLength - 8;
    if (m_header.compressed) {
        Inflate(file.subspan(8), mode);
    } else if (owned) {
        // The span stays valid after the move because it points into the heap array, which does
        // not move with the unique_ptr.
        m_handedOver = std::move(*owned); // `file` views these bytes
        // The body is the shorter of what is present and what is declared: a 500-byte file that
        // declares 1000 gets a 492-byte body.
        m_body = file.subspan(8, std::min(file.size() - 8, declared));
    } else {
        m_storage.assign(file.begin() + 8,
                         file.begin() + 8 + static_cast<std::ptrdiff_t>(std::min(file.size() - 8, declared)));
        m_body = m_storage;
    }
    ReadMovieHeader(mode);
    // This is added only when nothing else was noted, so a more specific reason stays the only
    // entry.
    if (m_body.size() < declared && m_problems.empty())
        m_problems.push_back("the movie ends before its declared length");
}

void SwfFile::Inflate(std::span<const std::uint8_t> packed, ParseMode mode)
{
    const std::uint32_t declared = m_header.fileLength;
    // Lenient mode accepts an implausible length but clamps the inflate limit to kMaxMovieBytes.
    if (mode == ParseMode::Strict && (declared < 8 || declared > kMaxMovieBytes))
        throw FormatError("compressed SWF with an implausible length");
    const std::size_t limit = std::min<std::uint32_t>(declared < 8 ? 0 : declared - 8, kMaxMovieBytes);
    InflatedBody body = InflateSwfBody(packed, limit);
    if (body.damaged)
        Note(mode, &m_problems, "compressed SWF data is damaged");
    else if (!body.complete)
        m_problems.push_back(body.bytes.size() < limit ? "the compressed data ends early"
                                                       : "the compressed data runs past the declared length");
    m_storage = std::move(body.bytes);
    m_body = m_storage;
}

void SwfFile::ReadMovieHeader(ParseMode mode)
{
    // m_body must already be set by Read or Inflate; a truncated movie header throws in both
    // modes.
    RecordReader reader(m_body);
    try {
        m_header.frameSize = reader.ReadRect();
        m_header.frameRate = reader.ReadU16();
        m_header.frameCount = reader.ReadU16();
    } catch (const FormatError &) {
        throw FormatError("SWF header is truncated");
    }
    m_tags = ParseTagList(reader.ReadRest(), mode, &m_problems);
}

} // namespace quillo::swfformat
