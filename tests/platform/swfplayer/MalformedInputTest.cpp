// Damaged and hostile files: each must give an error or a partial movie and play and render
// without crashing, hanging or taking unbounded memory (run these under ASan too).

#include "PlayerTestSupport.h"

#include "platform/swfformat/BitReader.h"
#include "platform/swfformat/SwfFile.h"
#include "platform/swfformat/TagCodes.h"
#include "platform/swfplayer/BitmapDecoder.h"

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quillo::swfplayer {
namespace {

using testing::Actions;
using testing::Bytes;

Bytes ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Plays a few frames both ways and renders small.
void Exercise(const std::shared_ptr<const Movie> &movie)
{
    CairoRenderer r(24, 24);
    Player exporter(movie);
    for (int i = 0; i < 3; ++i) {
        exporter.SeekExportFrame(i);
        exporter.Render(r);
    }
    Player player(movie);
    for (int i = 0; i < 3; ++i) {
        player.AdvanceFrame();
        player.MouseMove(5, 5);
        player.MouseDown();
        player.MouseUp();
        player.Render(r);
    }
}

// Reads, plays what came out; returns whether a movie came out.
bool Exercise(const Bytes &data)
{
    auto movie = ReadSwf(data.data(), data.size());
    if (movie)
        Exercise(movie);
    return movie != nullptr;
}

// Whether the file format itself is whole: a strict parse reads the file and its sprites.
bool WholeByStrictParse(const Bytes &data)
{
    try {
        const swfformat::SwfFile swf = swfformat::SwfFile::Parse(data);
        for (const swfformat::Tag &tag : swf.Tags())
            if (tag.code == swfformat::ToU16(swfformat::TagCode::DefineSprite))
                swfformat::ParseDefineSprite(tag.body);
        return !swf.Incomplete();
    } catch (const swfformat::FormatError &) {
        return false;
    }
}

// What a damaged file must give: an error with its text, or a movie. A movie whose file format
// is not whole says what it could not read, and is flagged truncated when the data ran out; one
// whose format is whole is not flagged. Whatever came out then plays and renders.
std::shared_ptr<const Movie> ReadDamaged(const Bytes &data)
{
    std::string error;
    auto movie = ReadSwf(data.data(), data.size(), &error);
    if (!movie) {
        EXPECT_FALSE(error.empty());
        return nullptr;
    }
    if (WholeByStrictParse(data)) {
        EXPECT_FALSE(movie->truncated);
    } else {
        EXPECT_FALSE(movie->warnings.empty());
    }
    if (movie->truncated) {
        EXPECT_FALSE(movie->warnings.empty());
    }
    Exercise(movie);
    return movie;
}

const std::string kConformance = std::string(QUILLO_TEST_DATA) + "/swfplayer/conformance/";
const std::string kCrashers = std::string(QUILLO_TEST_DATA) + "/swfplayer/malformed/";

// A cut movie gives an error or a partial movie: flagged truncated, no more frames than the whole.
TEST(MalformedInput, EveryTruncationOfRealMoviesIsSafe)
{
    for (const char *name : {"masks.swf", "texts.swf", "buttons.swf", "scripts.swf"}) {
        Bytes full = ReadFile(kConformance + name);
        ASSERT_FALSE(full.empty()) << name;
        auto whole = ReadSwf(full.data(), full.size());
        ASSERT_TRUE(whole && !whole->truncated) << name;
        for (size_t n = 0; n < full.size(); ++n) {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(n));
            Bytes cut(full.begin(), full.begin() + long(n));
            auto movie = ReadDamaged(cut);
            if (n < 8) {
                EXPECT_FALSE(movie);
            } else if (movie) {
                EXPECT_TRUE(movie->truncated);
                EXPECT_LE(movie->timeline.frames.size(), whole->timeline.frames.size());
            }
        }
    }
}

// The same movie with its body in one zlib stream, as CWS files hold it.
Bytes Compressed(const Bytes &plain)
{
    Bytes cws(plain.begin(), plain.begin() + 8);
    cws[0] = 'C';
    uLongf len = compressBound(uLong(plain.size()));
    Bytes packed(len);
    compress(packed.data(), &len, plain.data() + 8, uLong(plain.size() - 8));
    cws.insert(cws.end(), packed.begin(), packed.begin() + long(len));
    return cws;
}

TEST(MalformedInput, RandomByteDamageIsSafe)
{
    uint32_t state = 12345; // a fixed sequence, so every run damages the same bytes
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    int partial[2] = {0, 0}; // plain, compressed
    for (const char *name : {"shapes.swf", "bitmaps.swf", "clips.swf", "scripts.swf", "texts.swf", "masks.swf"}) {
        const Bytes plain = ReadFile(kConformance + name);
        for (const Bytes &full : {plain, Compressed(plain)}) {
            const bool packed = full[0] == 'C';
            for (int round = 0; round < 150; ++round) {
                SCOPED_TRACE(std::string(name) + (packed ? " compressed" : "") + ", round " + std::to_string(round));
                Bytes d = full;
                int flips = 1 + int(next() % 4);
                for (int i = 0; i < flips; ++i)
                    d[8 + next() % (d.size() - 8)] ^= uint8_t(1 + next() % 255);
                auto movie = ReadDamaged(d);
                partial[packed] += movie && movie->truncated;
            }
        }
    }
    // The damage reaches the partial-movie path in both forms, not only errors and skipped tags.
    EXPECT_GT(partial[0], 0);
    EXPECT_GT(partial[1], 0);
}

TEST(MalformedInput, KeptCrashersAreSafe)
{
    if (!std::filesystem::exists(kCrashers))
        GTEST_SKIP() << "no kept crashers";
    for (const auto &entry : std::filesystem::directory_iterator(kCrashers)) {
        SCOPED_TRACE(entry.path().filename().string());
        ReadDamaged(ReadFile(entry.path()));
    }
}

TEST(MalformedInput, HostileHeadersCountsAndLengths)
{
    // a compressed file that claims 4 GB and holds a few bytes
    testing::Movie small;
    small.ShowFrame();
    Bytes cws = Compressed(small.ToBytes());
    cws[4] = cws[5] = cws[6] = cws[7] = 0xFF;
    auto movie = ReadSwf(cws.data(), cws.size());
    ASSERT_TRUE(movie);
    EXPECT_TRUE(movie->truncated);
    EXPECT_EQ(movie->timeline.frames.size(), 1u);

    struct Case {
        const char *what;
        testing::Movie movie;
    };
    std::vector<Case> cases;
    { // a tag whose long length runs far past the end
        testing::Movie m;
        m.tags.push_back({0xBF, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3});
        cases.push_back({"length past the end", m});
    }
    { // a shape that announces 65535 fill styles and has bytes for none
        testing::Movie m;
        m.Add(22, {1, 0, 0x00, 0xFF, 0xFF, 0xFF});
        m.Place(1, 1);
        m.ShowFrame();
        cases.push_back({"absurd fill style count", m});
    }
    { // rectangle bit fields of 31 bits, then nothing
        testing::Movie m;
        m.Add(2, {1, 0, 0xFF, 0xFF, 0xFF});
        m.ShowFrame();
        cases.push_back({"bad bit fields", m});
    }
    { // a lossless bitmap of 65535 x 65535 pixels from a few bytes, filled into a shape
        testing::Movie m;
        m.Add(36, {9, 0, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0x78, 0x9C, 0x03, 0x00});
        testing::BitWriter w;
        w.U16(1);
        testing::WriteRect(w, 0, 2000, 0, 2000);
        w.U8(1);
        w.U8(0x41);
        w.U16(9);
        testing::WriteMatrix(w, {});
        w.U8(0);
        testing::ShapeRecords s(1, 0);
        s.Style(0, 1, 0);
        s.Rectangle(0, 0, 2000, 2000);
        w.Append(s.Finish());
        m.Add(32, w.out);
        m.Add(21,
              {8, 0, 0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0xFF, 0xFF, 0xFF, 0xFF}); // JPEG: 65535 x 65535 SOF only
        m.Place(1, 1);
        m.ShowFrame();
        cases.push_back({"huge bitmaps", m});
    }
    { // sprites that place themselves and each other
        testing::Movie m;
        testing::BitWriter place;
        m.Sprite(5, 1,
                 {testing::Tag(26, {0x02, 1, 0, 5, 0}), testing::Tag(26, {0x02, 2, 0, 6, 0}), testing::Tag(1, {})});
        m.Sprite(6, 1,
                 {testing::Tag(26, {0x02, 1, 0, 5, 0}), testing::Tag(26, {0x02, 2, 0, 6, 0}), testing::Tag(1, {})});
        m.Place(1, 5);
        m.ShowFrame();
        m.ShowFrame();
        cases.push_back({"self-placing sprites", m});
    }
    { // a clip whose every frame jumps back to its first frame and loops forever in script
        testing::Movie m;
        Actions again = Actions().Push(1.0).Op(0x9F, {1}).Op(0x99, {0xFB, 0xFF});
        m.Sprite(5, 2, {testing::Tag(12, again.End()), testing::Tag(1, {}), testing::Tag(1, {})});
        m.Place(1, 5);
        m.Place(2, 5);
        m.ShowFrame();
        m.ShowFrame();
        cases.push_back({"runaway clip scripts", m});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = c.movie.ToBytes();
        EXPECT_TRUE(Exercise(b));
    }
}

TEST(MalformedInput, JpegDataQuirksAndDamage)
{
    // the erroneous header and tables split from the image both become one clean stream
    Bytes tables{0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x03, 0x00, 0xFF, 0xD9};
    Bytes image{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x01, 0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34, 0xFF, 0xD9};
    Bytes joined = NormalizeJpeg(tables, image);
    Bytes expected{0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x03, 0x00, 0xFF, 0xC0, 0x00,
                   0x03, 0x01, 0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34, 0xFF, 0xD9};
    EXPECT_EQ(joined, expected);
    for (size_t n = 0; n < joined.size(); ++n) {
        Bytes cut(joined.begin(), joined.begin() + long(n));
        EXPECT_EQ(DecodeJpeg(cut, 1), nullptr);
    }
}

} // namespace
} // namespace quillo::swfplayer
