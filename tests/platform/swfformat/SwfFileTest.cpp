#include <gtest/gtest.h>

#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "platform/swfformat/BitReader.h"
#include "platform/swfformat/RecordWriter.h"
#include "platform/swfformat/SwfFile.h"
#include "platform/swfformat/TagCodes.h"

using namespace quillo::swfformat;

namespace {

// A tiny movie: background, a sprite with one ShowFrame, ShowFrame, End.
std::vector<std::uint8_t> TinyMovie()
{
    RecordWriter tags;
    const std::uint8_t bg[] = {0xFF, 0x00, 0x00};
    tags.WriteTag(ToU16(TagCode::SetBackgroundColor), bg);
    RecordWriter sprite;
    sprite.U16(1);
    sprite.U16(1);
    sprite.WriteTag(ToU16(TagCode::ShowFrame), {});
    sprite.WriteTag(ToU16(TagCode::End), {});
    tags.WriteTag(ToU16(TagCode::DefineSprite), sprite.Data());
    tags.WriteTag(ToU16(TagCode::ShowFrame), {});
    tags.WriteTag(ToU16(TagCode::End), {});
    RecordWriter body;
    body.WriteRect(Rect{0, 10800, 0, 10800});
    body.U16(25 << 8);
    body.U16(1);
    body.Bytes(tags.Data());
    RecordWriter file;
    file.U8('F');
    file.U8('W');
    file.U8('S');
    file.U8(5);
    file.U32(static_cast<std::uint32_t>(8 + body.Size()));
    file.Bytes(body.Data());
    return file.Data();
}

} // namespace

TEST(SwfFile, ParsesPlainAndCompressedFiles)
{
    std::vector<std::uint8_t> plain = TinyMovie();
    std::vector<std::uint8_t> compressed(plain.begin(), plain.begin() + 8);
    compressed[0] = 'C';
    uLongf packedSize = compressBound(plain.size());
    std::vector<std::uint8_t> packed(packedSize);
    ASSERT_EQ(compress(packed.data(), &packedSize, plain.data() + 8, plain.size() - 8), Z_OK);
    compressed.insert(compressed.end(), packed.begin(), packed.begin() + packedSize);

    for (const std::vector<std::uint8_t> *bytes : {&plain, &compressed}) {
        const SwfFile swf = SwfFile::Parse(*bytes);
        EXPECT_EQ(swf.Header().version, 5);
        EXPECT_EQ(swf.Header().frameRate, 25 << 8);
        EXPECT_EQ(swf.Header().frameSize, (Rect{0, 10800, 0, 10800}));
        ASSERT_EQ(swf.Tags().size(), 4u);
        EXPECT_EQ(swf.Tags()[0].code, ToU16(TagCode::SetBackgroundColor));
        const DefineSpriteTag sprite = ParseDefineSprite(swf.Tags()[1].body);
        EXPECT_EQ(sprite.id, 1);
        ASSERT_EQ(sprite.tags.size(), 2u);
        EXPECT_EQ(sprite.tags[0].code, ToU16(TagCode::ShowFrame));
        EXPECT_EQ(swf.Tags()[3].code, ToU16(TagCode::End));
    }
}

TEST(SwfFile, RefusesWhatIsNoSwfFile)
{
    std::vector<std::uint8_t> plain = TinyMovie();
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        {'G', 'I', 'F', '8', '9', 'a'},
        std::vector<std::uint8_t>(plain.begin(), plain.begin() + 12),            // cut in the header
        std::vector<std::uint8_t>(plain.begin(), plain.end() - 8),               // a tag runs past the end
        {'C', 'W', 'S', 5, 0xFF, 0xFF, 0xFF, 0xFF, 0x78, 0x9C},                // absurd length
        {'C', 'W', 'S', 5, 100, 0, 0, 0, 1, 2, 3, 4},                           // not zlib
    };
    for (const auto &bytes : bad)
        EXPECT_THROW(SwfFile::Parse(bytes), FormatError) << bytes.size();
}

namespace {

// The peak resident size of this process so far, in MB.
long PeakResidentMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

std::vector<std::uint8_t> Compressed(const std::vector<std::uint8_t> &plain, std::uint32_t declaredLength)
{
    std::vector<std::uint8_t> file(plain.begin(), plain.begin() + 8);
    file[0] = 'C';
    for (int k = 0; k < 4; ++k)
        file[4 + k] = static_cast<std::uint8_t>(declaredLength >> (8 * k));
    uLongf packedSize = compressBound(plain.size());
    std::vector<std::uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, plain.data() + 8, plain.size() - 8);
    file.insert(file.end(), packed.begin(), packed.begin() + packedSize);
    return file;
}

} // namespace

// A compressed file's header may claim up to 512 MB; the memory spent must follow what the data
// inflates to, not the claim (a 10-byte file once had 505 MB zeroed).
TEST(SwfFile, ALyingCompressedLengthCostsNoMemory)
{
    const long before = PeakResidentMb();
    const std::uint32_t claim = 505u * 1024 * 1024;
    const std::vector<std::uint8_t> tenBytes = {'C', 'W', 'S', 5, static_cast<std::uint8_t>(claim), static_cast<std::uint8_t>(claim >> 8),
                                                static_cast<std::uint8_t>(claim >> 16), static_cast<std::uint8_t>(claim >> 24), 0x78, 0x9C};
    EXPECT_THROW(SwfFile::Parse(tenBytes), FormatError);

    const std::vector<std::uint8_t> plain = TinyMovie();
    const SwfFile swf = SwfFile::Parse(Compressed(plain, claim));
    EXPECT_EQ(swf.Tags().size(), 4u);
    EXPECT_EQ(swf.Header().fileLength, claim);
    EXPECT_LT(PeakResidentMb() - before, 64);

    // A claim shorter than the data cuts the movie there, as in an uncompressed file.
    EXPECT_EQ(SwfFile::Parse(Compressed(plain, static_cast<std::uint32_t>(plain.size() - 4))).Tags().size(), 2u);
    EXPECT_EQ(SwfFile::Parse(Compressed(plain, static_cast<std::uint32_t>(plain.size()))).Tags().size(), 4u);
}

namespace {

bool SameTag(const Tag &a, const Tag &b)
{
    return a.code == b.code && std::equal(a.body.begin(), a.body.end(), b.body.begin(), b.body.end());
}

} // namespace

// A movie cut anywhere after its header, plain or inside the zlib stream, reads leniently as the
// whole tags before the cut and says that it is incomplete; a strict parse of a cut inside a tag
// throws.
TEST(SwfFile, LenientParseKeepsTheWholeTagsBeforeACut)
{
    const std::vector<std::uint8_t> plain = TinyMovie();
    const SwfFile whole = SwfFile::Parse(plain);
    const std::size_t headerEnd = 8 + 13; // signature to frame count
    for (bool compressed : {false, true}) {
        const std::vector<std::uint8_t> file =
            compressed ? Compressed(plain, static_cast<std::uint32_t>(plain.size())) : plain;
        for (std::size_t n = 0; n < file.size(); ++n) {
            SCOPED_TRACE((compressed ? "compressed, cut at " : "plain, cut at ") + std::to_string(n));
            const std::span<const std::uint8_t> cut(file.data(), n);
            if (!compressed && n < headerEnd) {
                EXPECT_THROW(SwfFile::Parse(cut, ParseMode::Lenient), FormatError);
                continue;
            }
            try {
                const SwfFile swf = SwfFile::Parse(cut, ParseMode::Lenient);
                EXPECT_TRUE(swf.Incomplete());
                EXPECT_EQ(swf.Header().frameSize, whole.Header().frameSize);
                ASSERT_LE(swf.Tags().size(), whole.Tags().size()); // equal when only the checksum is cut
                for (std::size_t i = 0; i < swf.Tags().size(); ++i)
                    EXPECT_TRUE(SameTag(swf.Tags()[i], whole.Tags()[i])) << i;
            } catch (const FormatError &e) {
                EXPECT_TRUE(compressed) << e.what(); // a compressed file cut before its header inflates
            }
        }
    }

    // Exact cuts of the plain file: inside the sprite, inside the End tag's header.
    struct Case {
        std::size_t cutFromEnd;
        std::size_t tagsKept;
    };
    for (const Case c : {Case{8, 1}, Case{1, 3}}) {
        const std::span<const std::uint8_t> cut(plain.data(), plain.size() - c.cutFromEnd);
        EXPECT_THROW(SwfFile::Parse(cut), FormatError) << c.cutFromEnd;
        const SwfFile swf = SwfFile::Parse(cut, ParseMode::Lenient);
        EXPECT_EQ(swf.Tags().size(), c.tagsKept) << c.cutFromEnd;
        EXPECT_EQ(swf.Problems().size(), 1u) << c.cutFromEnd;
    }
}

// A damaged zlib stream: the strict parse throws, the lenient one keeps what inflated before the
// damage and says so.
TEST(SwfFile, LenientParseOfADamagedStream)
{
    const std::vector<std::uint8_t> plain = TinyMovie();
    std::vector<std::uint8_t> badChecksum = Compressed(plain, static_cast<std::uint32_t>(plain.size()));
    badChecksum.back() ^= 0xFF;
    EXPECT_THROW(SwfFile::Parse(badChecksum), FormatError);
    const SwfFile swf = SwfFile::Parse(badChecksum, ParseMode::Lenient);
    EXPECT_TRUE(swf.Incomplete());
    EXPECT_EQ(swf.Tags().size(), 4u); // every byte inflated before the checksum failed

    std::vector<std::uint8_t> notZlib = badChecksum;
    notZlib[8] = 0x00; // no zlib header: nothing inflates, not even the movie header
    EXPECT_THROW(SwfFile::Parse(notZlib, ParseMode::Lenient), FormatError);
}

// A sprite's tag list ends leniently as the file's does; its id and frame count must be there.
TEST(SwfFile, LenientSpriteKeepsItsWholeTags)
{
    const std::vector<std::uint8_t> plain = TinyMovie();
    const SwfFile swf = SwfFile::Parse(plain);
    const std::span<const std::uint8_t> body = swf.Tags()[1].body;
    const std::span<const std::uint8_t> cut = body.first(body.size() - 1);
    EXPECT_THROW(ParseDefineSprite(cut), FormatError);
    const DefineSpriteTag sprite = ParseDefineSprite(cut, ParseMode::Lenient);
    EXPECT_EQ(sprite.id, 1);
    ASSERT_EQ(sprite.tags.size(), 1u);
    EXPECT_EQ(sprite.tags[0].code, ToU16(TagCode::ShowFrame));
    EXPECT_EQ(sprite.problems.size(), 1u);
    EXPECT_TRUE(ParseDefineSprite(body, ParseMode::Lenient).problems.empty());
    EXPECT_THROW(ParseDefineSprite(body.first(3), ParseMode::Lenient), FormatError);
}
