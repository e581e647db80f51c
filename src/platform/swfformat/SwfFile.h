#pragma once
// A whole SWF file as a header and a list of tags, each tag's body a view into the file's
// (uncompressed) bytes. Used to read files back; sprites' bodies hold a tag list of their own.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/swfformat/Records.h"

namespace quillo::swfformat {

// The uncompressed movie may not exceed this size.
constexpr std::uint32_t kMaxMovieBytes = 512u * 1024u * 1024u;

// The body of a CWS file (what follows its 8-byte header) inflated, at most `limit` bytes. The
// output grows with what the data yields, so a header that declares a large size reserves no
// memory on its own.
struct InflatedBody {
    std::vector<std::uint8_t> bytes;
    bool complete = false; // the zlib stream ended within the limit
    bool damaged = false;  // the data is no zlib stream or fails its checks (bytes: what came before)
};
InflatedBody InflateSwfBody(std::span<const std::uint8_t> packed, std::size_t limit);

struct Tag {
    std::uint16_t code = 0;
    bool longForm = false;
    std::span<const std::uint8_t> body;
};

// Tags up to and including End (or to the end of the bytes when End is missing). A tag whose
// length runs past the bytes throws FormatError.
std::vector<Tag> ParseTagList(std::span<const std::uint8_t> bytes);

struct DefineSpriteTag {
    std::uint16_t id = 0;
    std::uint16_t frameCount = 0;
    std::vector<Tag> tags; // views into the body given to ParseDefineSprite
};
DefineSpriteTag ParseDefineSprite(std::span<const std::uint8_t> body);

class SwfFile {
public:
    // Parses FWS and CWS (zlib) files. Throws FormatError when the bytes are no SWF file.
    static SwfFile Parse(std::span<const std::uint8_t> file);

    SwfFile(const SwfFile &) = delete;
    SwfFile &operator=(const SwfFile &) = delete;
    SwfFile(SwfFile &&) = default;
    SwfFile &operator=(SwfFile &&) = default;

    const SwfHeader &Header() const { return m_header; }
    const std::vector<Tag> &Tags() const { return m_tags; }

private:
    SwfFile() = default;
    SwfHeader m_header;
    std::vector<std::uint8_t> m_bytes; // the uncompressed file (header included)
    std::vector<Tag> m_tags;
};

} // namespace quillo::swfformat
