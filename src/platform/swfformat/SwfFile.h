#pragma once
// A whole SWF file as a header and a list of tags, each tag's body a view into the file's
// (uncompressed) bytes. Used to read files back; sprites' bodies hold a tag list of their own.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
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

// How a parse meets data that ends early or is damaged. Strict: it throws FormatError. Lenient
// (a player showing what it has of a cut or damaged movie): it keeps the whole tags before the
// cut or the damage and lists what went wrong; only data that is no SWF at all, or whose header
// cannot be read, still throws.
enum class ParseMode { Strict, Lenient };

// Tags up to and including End (or to the end of the bytes when End is missing). A tag whose
// header or length runs past the bytes throws FormatError, or in lenient mode ends the list and
// is noted in `problems`.
std::vector<Tag> ParseTagList(std::span<const std::uint8_t> bytes, ParseMode mode = ParseMode::Strict,
                              std::vector<std::string> *problems = nullptr);

struct DefineSpriteTag {
    std::uint16_t id = 0;
    std::uint16_t frameCount = 0;
    std::vector<Tag> tags;             // views into the body given to ParseDefineSprite
    std::vector<std::string> problems; // lenient mode: why the tag list ends early
};
// The sprite's id and frame count must be there in either mode.
DefineSpriteTag ParseDefineSprite(std::span<const std::uint8_t> body, ParseMode mode = ParseMode::Strict);

class SwfFile {
public:
    // Parses FWS and CWS (zlib) files; the movie ends at the file length its header declares.
    // Throws FormatError when the bytes are no SWF file (see ParseMode for damaged ones).
    static SwfFile Parse(std::span<const std::uint8_t> file, ParseMode mode = ParseMode::Strict);
    // The same, keeping the `size` bytes of an uncompressed file instead of copying them.
    static SwfFile Parse(std::unique_ptr<std::uint8_t[]> file, std::size_t size, ParseMode mode = ParseMode::Strict);

    SwfFile(const SwfFile &) = delete;
    SwfFile &operator=(const SwfFile &) = delete;
    SwfFile(SwfFile &&) = default;
    SwfFile &operator=(SwfFile &&) = default;

    const SwfHeader &Header() const { return m_header; }
    const std::vector<Tag> &Tags() const { return m_tags; }
    // What was cut off or damaged; empty when the movie was read whole. A strict parse throws
    // for damage and notes here only a movie that ends early between two tags.
    const std::vector<std::string> &Problems() const { return m_problems; }
    bool Incomplete() const { return !m_problems.empty(); }

private:
    SwfFile() = default;
    // The 8-byte file header, the (inflated) body, the movie header and the tags.
    void Read(std::span<const std::uint8_t> file, std::unique_ptr<std::uint8_t[]> *owned, ParseMode mode);
    void Inflate(std::span<const std::uint8_t> file, ParseMode mode);
    void ReadMovieHeader(ParseMode mode);

    SwfHeader m_header;
    std::vector<std::uint8_t> m_storage;          // the inflated or copied body
    std::unique_ptr<std::uint8_t[]> m_handedOver; // or the file handed over
    std::span<const std::uint8_t> m_body;         // the uncompressed movie after the 8-byte file header
    std::vector<Tag> m_tags;
    std::vector<std::string> m_problems;
};

} // namespace quillo::swfformat
