#include <gtest/gtest.h>

#include <sys/resource.h>
#include <zlib.h>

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
