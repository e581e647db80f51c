// FDB files: exact bytes where the layout fixes them, and the whole file read back by an
// independent SWF parser (yaswfp, through tests/data/fonts/fdb_dump.py).

#include "swf/GlyphFontWriter.h"

#include "platform/swfkit/ming.h"
#include "support/ToolRun.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// fontconfig leaks a little while parsing its configuration files; that is not ours to fix.
extern "C" const char *__lsan_default_suppressions()
{
    // LeakSanitizer calls this hook when it starts and skips any leak whose stack passes through a
    // library matching a rule; there is one rule per line, each ending in a newline.
    return "leak:libfontconfig.so\n";
}

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

fs::path TempDir()
{
    // Every test writes and dumps its files in this one folder, and cases reuse names such as
    // style.fdb and kern.fdb, so each case reads back only the file it has just written.
    return quillo::testing::ScratchFolder("glyphfontwriter");
}

Bytes ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    // The bytes come raw, because istreambuf_iterator skips no whitespace; if the file cannot be
    // opened the range is empty and so is the result.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

unsigned U16(const Bytes &b, std::size_t at)
{
    // Little-endian: bytes 0x12, 0x00 give 18. The at() calls throw std::out_of_range on a short
    // file instead of reading past its end.
    return b.at(at) | b.at(at + 1) << 8;
}

// Collects every text into one writer, so a character that occurs in several texts or several
// times gets one glyph. A failed write is only a non-fatal failure, and whatever is at the path is
// still read back.
Bytes WriteFont(const std::string &file, const std::string &face, bool italic, bool bold,
                const std::vector<std::string> &texts)
{
    CGlyphFontWriter writer(face, italic, bold);
    for (const auto &t : texts)
        writer.AddText(t);
    const fs::path path = TempDir() / file;
    EXPECT_TRUE(writer.WriteFdbFile(path.string()));
    return ReadAll(path);
}

// ---- the file as the independent parser reads it ----

struct Record {
    std::string kind; // move, line, curve
    // For a move, the absolute x and y and then a fill value; for a line, one delta; for a curve,
    // the control delta and then the anchor delta (see Walk). A "-" from the script is kept as -1.
    std::vector<int> values;
};

// One field per keyword of the dump. complete is set only by the final "end" line, so a failed
// script or a cut-off dump leaves it false and glyphs at -1.
struct Dumped {
    std::vector<int> flags;
    std::string nameHex;
    int glyphs = -1;
    std::vector<long> offsets;
    long codeTableOffset = -1;
    std::vector<int> codes, metrics, advances;
    std::vector<std::vector<int>> bounds, kerning;
    std::vector<std::vector<Record>> shapes;
    std::vector<std::pair<int, int>> shapeBits; // NumFillBits, NumLineBits per glyph
    bool complete = false;
};

std::vector<int> Ints(std::istringstream &in)
{
    std::vector<int> v;
    // Reads until extraction fails, so a word that is not a number ends the list early.
    for (long x; in >> x;)
        v.push_back(static_cast<int>(x));
    return v;
}

Dumped Dump(const fs::path &fdb)
{
    // The script's standard output goes to a text file beside the font, which is then parsed line
    // by line by its first word; unknown keywords are ignored.
    const fs::path out = fdb.string() + ".txt";
    const std::string script = std::string(QUILLO_TEST_DATA) + "/fonts/fdb_dump.py";
    Dumped d;
    const auto dumped = quillo::testing::RunTool({"/usr/bin/python3", script, fdb.string()},
                                                 quillo::testing::ToolOptions::OutputTo(out.string()));
    // A failed run returns the default Dumped, whose complete is false, so every caller's
    // ASSERT_TRUE(d.complete) stops the test there.
    if (!dumped.Succeeded())
        return d;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "flags") d.flags = Ints(s);
        else if (key == "name") s >> d.nameHex;
        else if (key == "glyphs") s >> d.glyphs;
        else if (key == "offsets") for (long x; s >> x;) d.offsets.push_back(x);
        else if (key == "codetable") s >> d.codeTableOffset;
        else if (key == "codes") d.codes = Ints(s);
        else if (key == "metrics") d.metrics = Ints(s);
        else if (key == "advances") d.advances = Ints(s);
        else if (key == "bounds") d.bounds.push_back(Ints(s));
        else if (key == "kern") d.kerning.push_back(Ints(s));
        else if (key == "glyph") {
            int index, fillBits, lineBits;
            s >> index >> fillBits >> lineBits;
            // A glyph line opens a new shape, and each later move, line or curve record belongs to
            // that most recent glyph.
            d.shapes.emplace_back();
            d.shapeBits.emplace_back(fillBits, lineBits);
        } else if (key == "move" || key == "line" || key == "curve") {
            Record r{key, {}};
            for (std::string v; s >> v;)
                r.values.push_back(v == "-" ? -1 : std::stoi(v));
            d.shapes.back().push_back(r);
        } else if (key == "end") d.complete = true;
    }
    return d;
}

std::string Hex(const std::string &s)
{
    // Lowercase hex of the raw bytes, so a UTF-8 name is compared byte by byte: "A" (0x41) becomes
    // "41".
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// ---- the layout ----

TEST(GlyphFontWriter, LoadingInArialHasTheKnownHeaderAndCodeTable)
{
    const Bytes b = WriteFont("loading.fdb", "Arial", false, false, {"Loading..."});
    // Fixed prefix: flags 0x84 at byte 4 (no italic, no bold and 16-bit offsets, as the flag and
    // wide-offset tests show), the name length 5 at byte 6 followed by the name, the glyph count 8
    // little-endian at 12, and the first shape offset 18 = 2N+2 at 14.
    const Bytes head = {0x66, 0x64, 0x62, 0x20, 0x84, 0x00, 0x05, 'A', 'r', 'i', 'a', 'l', 0x08, 0x00, 0x12, 0x00};
    ASSERT_GE(b.size(), head.size());
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 16), head);

    // N counts distinct characters: "Loading..." has L o a d i n g and '.', so 8.
    const std::size_t L = 5, N = 8;
    // The offset table starts at 9+L, right after the name, and the code-table offset follows its
    // N entries at 9+L+2N = 30. That offset is measured from the start of the offset table, so
    // subtracting 2N+2 leaves S, the bytes taken by all shapes.
    const unsigned codeTableOffset = U16(b, 9 + L + 2 * N); // 2N + 2 + S
    const std::size_t S = codeTableOffset - (2 * N + 2);
    const std::vector<unsigned> codes = {0x2E, 0x4C, 0x61, 0x64, 0x67, 0x69, 0x6E, 0x6F};
    // Codes are stored in ascending order, not in the order of the text: '.' 0x2E comes first.
    for (std::size_t i = 0; i < N; ++i)
        EXPECT_EQ(U16(b, 11 + L + 2 * N + S + 2 * i), codes[i]) << i;
    // The kerning count sits at 17+L+13N+S and each pair takes 6 bytes, so the file ends at
    // 19+L+13N+S+6K with nothing after it.
    const unsigned K = U16(b, 17 + L + 13 * N + S);
    EXPECT_EQ(b.size(), 19 + L + 13 * N + S + 6 * K);

    const Dumped d = Dump(TempDir() / "loading.fdb");
    ASSERT_TRUE(d.complete) << "the independent parser could not read the file";
    // The parser lists the eight bits of the flags byte, highest first, which is 0x84.
    EXPECT_EQ(d.flags, (std::vector<int>{1, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(d.nameHex, Hex("Arial"));
    EXPECT_EQ(d.codes, (std::vector<int>(codes.begin(), codes.end())));
    EXPECT_EQ(d.metrics, (std::vector<int>{927, 217, 34}));
    EXPECT_EQ(d.advances, (std::vector<int>{285, 570, 570, 570, 570, 228, 570, 570})); // . L a d g i n o
    ASSERT_EQ(d.shapes.size(), N);
    // 18 = 2N+2, the same first offset the header bytes carried.
    EXPECT_EQ(d.offsets.front(), 18);
    for (const auto &shape : d.shapes)
        EXPECT_GT(shape.size(), 3u); // every one of these characters has an outline
}

TEST(GlyphFontWriter, FlagsByteNamesTheStyle)
{
    // Italic adds 0x02 to the base 0x84 and bold adds 0x01; both together give 0x87.
    const struct {
        bool italic, bold;
        unsigned char flags;
    } cases[] = {{false, false, 0x84}, {true, false, 0x86}, {false, true, 0x85}, {true, true, 0x87}};
    for (const auto &c : cases) {
        const Bytes b = WriteFont("style.fdb", "Arial", c.italic, c.bold, {"Ab"});
        ASSERT_GT(b.size(), 4u);
        EXPECT_EQ(b[4], c.flags) << "italic " << c.italic << " bold " << c.bold;
    }
}

TEST(GlyphFontWriter, EmptyTextsGiveAnEmptyFont)
{
    const Bytes b = WriteFont("empty.fdb", "Arial", false, false, {"", ""});
    // With N, S and K all zero, the size formula 19+L+13N+S+6K gives 24.
    ASSERT_EQ(b.size(), 19u + 5u);
    EXPECT_EQ(U16(b, 12), 0u);      // N
    EXPECT_EQ(U16(b, 14), 2u);      // code-table offset
    EXPECT_EQ(U16(b, 16), 927u);    // ascent
    EXPECT_EQ(U16(b, 22), 0u);      // kerning count, at the very end
}

TEST(GlyphFontWriter, SpaceIsAMoveToTheOrigin)
{
    const Bytes b = WriteFont("space.fdb", "Arial", false, false, {" "});
    // With N = 1, the single shape starts right after the one-entry offset table and the
    // code-table offset field.
    const std::size_t shapes = 11 + 5 + 2; // 11 + L + 2N
    // Code-table offset 2N+2+S = 8 leaves S = 4: the space's whole shape takes four bytes.
    EXPECT_EQ(U16(b, 9 + 5 + 2), 2u + 2u + 4u);
    EXPECT_EQ(Bytes(b.begin() + shapes, b.begin() + shapes + 4), (Bytes{0x10, 0x14, 0x24, 0x00}));

    const Dumped d = Dump(TempDir() / "space.fdb");
    ASSERT_TRUE(d.complete);
    // A shape of one point at the origin, grown by 10 on every side as the bounds rule in
    // GlyphShapesFollowTheOutlines requires.
    EXPECT_EQ(d.bounds, (std::vector<std::vector<int>>{{-10, 10, -10, 10}}));
    EXPECT_EQ(d.shapeBits.front(), std::pair(1, 0));
    ASSERT_EQ(d.shapes.front().size(), 1u);
    EXPECT_EQ(d.shapes.front()[0].values, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(d.advances, (std::vector<int>{285}));
}

TEST(GlyphFontWriter, ChineseTextInACjkFace)
{
    // The texts merge into the distinct codes A, B and 中; "BA" adds nothing.
    const Bytes b = WriteFont("cjk.fdb", "宋体", false, false, {"A中B", "BA"});
    const Dumped d = Dump(TempDir() / "cjk.fdb");
    ASSERT_TRUE(d.complete);
    EXPECT_EQ(d.nameHex, Hex("宋体")); // the requested name, not the substitute's
    EXPECT_EQ(d.codes, (std::vector<int>{0x41, 0x42, 0x4E2D}));
    ASSERT_EQ(d.shapes.size(), 3u);
    EXPECT_GT(d.shapes[2].size(), 20u); // 中 drawn from the CJK face
    const auto &box = d.bounds[2];
    EXPECT_LT(box[0], box[1]);
    EXPECT_LT(box[2], -600); // reaches well above the baseline (y grows downward)
    EXPECT_GT(box[3], 0);    // and a little below it
    EXPECT_EQ(d.advances[2], 1024);
}

// Chinese characters in a Latin face once became empty glyphs and a title vanished: they are drawn
// from a CJK face that has them, in the same file format under the requested name.
TEST(GlyphFontWriter, ChineseTextInALatinFaceGetsOutlines)
{
    WriteFont("latin-cjk.fdb", "Arial", false, false, {"你好 Hi"});
    const Dumped d = Dump(TempDir() / "latin-cjk.fdb");
    ASSERT_TRUE(d.complete);
    EXPECT_EQ(d.nameHex, Hex("Arial"));
    // Sorted by code: the space 0x20, H and i come first, so the two CJK glyphs are entries 3 and
    // 4.
    EXPECT_EQ(d.codes, (std::vector<int>{0x20, 0x48, 0x69, 0x4F60, 0x597D}));
    ASSERT_EQ(d.shapes.size(), 5u);
    for (int i : {3, 4}) {
        SCOPED_TRACE(i);
        EXPECT_GT(d.shapes[i].size(), 20u);
        EXPECT_EQ(d.advances[i], 1024);
        const auto &box = d.bounds[i];
        EXPECT_GT(box[1] - box[0], 600);
        EXPECT_LT(box[2], -600);
    }
    // 1479 units of 2048 come out as 740, half of 1479 rounded up, so the file counts 1024 units
    // per em; the CJK glyphs above advance one full em.
    EXPECT_EQ(d.advances[1], 740); // H stays Arial's (1479 of 2048)
}

TEST(GlyphFontWriter, MissingAndSupplementaryCharactersGetEmptyGlyphs)
{
    // U+0378 is unassigned: no installed face has a glyph for it.
    WriteFont("missing.fdb", "Arial", false, false, {"a\u0378\xF0\x9F\x98\x80\xF0\x9F\x99\x82", "\xF0\x9F\x98\x80"});
    const Dumped d = Dump(TempDir() / "missing.fdb");
    ASSERT_TRUE(d.complete);
    // The supplementary characters share one entry; every table keeps one entry per code.
    EXPECT_EQ(d.codes, (std::vector<int>{0x61, 0x378, 0xFFFD}));
    ASSERT_EQ(d.shapes.size(), 3u);
    EXPECT_EQ(d.advances.size(), 3u);
    EXPECT_EQ(d.bounds.size(), 3u);
    for (int i : {1, 2}) {
        ASSERT_EQ(d.shapes[i].size(), 1u) << i;
        // The empty glyph is the same single move to the origin with the fill set, and the same
        // ±10 bounds, that the space gets.
        EXPECT_EQ(d.shapes[i][0].values, (std::vector<int>{0, 0, 1}));
        EXPECT_EQ(d.bounds[i], (std::vector<int>{-10, 10, -10, 10}));
    }
}

TEST(GlyphFontWriter, KerningPairsOnlyWhenBothCharactersOccur)
{
    auto face = quillo::fonts::FontFace::Open("Arial", 400, false);
    ASSERT_TRUE(face);
    const auto all = face->KerningPairs();
    // Returns 0 when the face has no such pair.
    const auto amountOf = [&](char16_t a, char16_t b) {
        for (const auto &p : all)
            if (p.first == a && p.second == b)
                return p.amount;
        return 0;
    };
    ASSERT_NE(amountOf(u'A', u'V'), 0);
    ASSERT_NE(amountOf(u'V', u'A'), 0);

    const struct {
        const char *text;
        std::vector<std::vector<int>> pairs;
    } cases[] = {
        {"A", {}},                     // A has pairs, but never with itself
        {"V.", {{'V', '.', amountOf(u'V', u'.')}}},
        {"AV", {{'A', 'V', amountOf(u'A', u'V')}, {'V', 'A', amountOf(u'V', u'A')}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        WriteFont("kern.fdb", "Arial", false, false, {c.text});
        const Dumped d = Dump(TempDir() / "kern.fdb");
        ASSERT_TRUE(d.complete);
        // Both sides are sorted because the file's order of kerning rows is not asserted; each row
        // holds first code, second code and amount.
        auto sorted = d.kerning;
        std::sort(sorted.begin(), sorted.end());
        auto expected = c.pairs;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
    }
}

// ---- the glyph shapes ----

struct Point {
    int x, y;
    // The defaulted == lets whole vectors of kind/point pairs be compared in one EXPECT_EQ.
    bool operator==(const Point &) const = default;
};

// Absolute points of the records: moves, line ends, and control then anchor of curves.
std::vector<std::pair<std::string, Point>> Walk(const std::vector<Record> &records)
{
    std::vector<std::pair<std::string, Point>> out;
    Point pen{0, 0};
    for (const auto &r : records) {
        if (r.kind == "move") {
            pen = {r.values[0], r.values[1]};
            out.push_back({"move", pen});
        } else if (r.kind == "line") {
            pen = {pen.x + r.values[0], pen.y + r.values[1]};
            out.push_back({"line", pen});
        } else {
            const Point control{pen.x + r.values[0], pen.y + r.values[1]};
            pen = {control.x + r.values[2], control.y + r.values[3]};
            out.push_back({"control", control});
            out.push_back({"anchor", pen});
        }
    }
    return out;
}

// What the records must say for an outline: points floored to whole units, y flipped,
// implied on-curve points halfway between controls (sums halved toward zero), every contour
// closed by a straight edge.
std::vector<std::pair<std::string, Point>> Expected(const quillo::fonts::GlyphOutline &outline)
{
    std::vector<std::pair<std::string, Point>> out;
    // 16.16 fixed point is shifted right arithmetically, which floors: y = -1.5 (-0x18000) becomes
    // -2 and, negated, 2.
    auto conv = [](quillo::fonts::FixedPoint p) { return Point{p.x >> 16, -(p.y >> 16)}; };
    for (const auto &poly : outline.polygons) {
        const Point start = conv(poly.start);
        out.push_back({"move", start});
        for (const auto &curve : poly.curves) {
            if (curve.type == quillo::fonts::CurveType::Line) {
                for (auto p : curve.points)
                    out.push_back({"line", conv(p)});
                continue;
            }
            for (std::size_t k = 0; k + 1 < curve.points.size(); ++k) {
                const Point c = conv(curve.points[k]), n = conv(curve.points[k + 1]);
                out.push_back({"control", c});
                // Between two controls the anchor is their midpoint, truncated toward zero: c
                // (10,0) and n (15,3) give (12,1). The last control pairs with the curve's real
                // end point.
                out.push_back({"anchor", k + 2 < curve.points.size() ? Point{(c.x + n.x) / 2, (c.y + n.y) / 2} : n});
            }
        }
        // Every contour ends with a straight line back to its start, even when the last curve
        // already ends there.
        out.push_back({"line", start});
    }
    return out;
}

TEST(GlyphFontWriter, GlyphShapesFollowTheOutlines)
{
    const struct {
        const char *face;
        const char *text;
        // Code-table order is ascending code: '@' 0x40, 'S' 0x53, 'o' 0x6F.
        std::u32string chars; // in code-table order
    } cases[] = {{"Arial", "o@S", U"@So"}, {"宋体", "永", U"永"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.face);
        WriteFont("shapes.fdb", c.face, false, false, {c.text});
        const Dumped d = Dump(TempDir() / "shapes.fdb");
        ASSERT_TRUE(d.complete);
        auto face = quillo::fonts::FontFace::Open(c.face, 400, false);
        ASSERT_EQ(d.shapes.size(), c.chars.size());
        for (std::size_t i = 0; i < c.chars.size(); ++i) {
            const auto outline = face->Outline(c.chars[i]);
            ASSERT_TRUE(outline);
            EXPECT_EQ(Walk(d.shapes[i]), Expected(*outline)) << "glyph " << i;
            // Only the first move sets the fill.
            EXPECT_EQ(d.shapes[i][0].values.back(), 1);
            // Bounds: the extent of all points, grown by 10.
            int xmin = 1 << 20, xmax = -(1 << 20), ymin = 1 << 20, ymax = -(1 << 20);
            // Controls count toward the bounds as well as points on the curve.
            for (const auto &[kind, p] : Walk(d.shapes[i])) {
                xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
                ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
            }
            EXPECT_EQ(d.bounds[i], (std::vector<int>{xmin - 10, xmax + 10, ymin - 10, ymax + 10}));
        }
    }
}

TEST(GlyphFontWriter, ManyLargeGlyphsUseWideOffsets)
{
    std::string text;
    for (char32_t ch = 0x9A00; ch < 0x9A00 + 256; ++ch) { // intricate ideographs
        // Three-byte UTF-8 for U+9A00..U+9AFF: the lead byte carries the top four bits and each
        // continuation byte six more.
        text += static_cast<char>(0xE0 | ch >> 12);
        text += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (ch & 0x3F));
    }
    const Bytes b = WriteFont("wide.fdb", "宋体", false, false, {text});
    ASSERT_GT(b.size(), 65536u);
    // Past 65536 bytes, 16-bit offsets cannot reach every shape, so flag 0x08 is set and offsets
    // widen to four bytes.
    EXPECT_EQ(b[4], 0x84 | 0x08);
    const Dumped d = Dump(TempDir() / "wide.fdb");
    ASSERT_TRUE(d.complete) << "the independent parser could not read the file";
    const long n = d.glyphs;
    ASSERT_EQ(n, 256);
    // Four bytes per offset plus a four-byte code-table offset: 4·256+4 = 1028.
    EXPECT_EQ(d.offsets.front(), 4 * n + 4);
    EXPECT_GT(d.codeTableOffset, 65535);
    EXPECT_EQ(static_cast<long>(d.codes.size()), n);
    EXPECT_EQ(d.codes.back(), 0x9A00 + 255);
    EXPECT_EQ(d.bounds.size(), 256u);

    // The SWF kit reads such a file too.
    Ming_init();
    FILE *file = std::fopen((TempDir() / "wide.fdb").c_str(), "rb");
    ASSERT_TRUE(file);
    SWFFont font = loadSWFFontFromFile(file);
    std::fclose(file);
    EXPECT_TRUE(font);
    // The font is destroyed only when the kit returned one.
    if (font)
        destroySWFFont(font);

    // Small fonts keep 16-bit offsets.
    EXPECT_EQ(WriteFont("narrow.fdb", "宋体", false, false, {"永"})[4], 0x84);
}

TEST(GlyphFontWriter, UnwritablePathWritesNothing)
{
    CGlyphFontWriter writer("Arial", false, false);
    writer.AddText("x");
    const fs::path path = TempDir() / "no-such-folder" / "x.fdb";
    EXPECT_FALSE(writer.WriteFdbFile(path.string()));
    // A path in a missing folder fails the write and leaves no file behind.
    EXPECT_FALSE(fs::exists(path));
}

TEST(GlyphFontWriter, ANewFileOnlyLeavesWhatIsThereAlone)
{
    // A temporary font file is always a new file: an existing file and a link under its name
    // are neither written through nor removed.
    CGlyphFontWriter writer("Arial", false, false);
    writer.AddText("x");
    const fs::path file = TempDir() / "existing.fdb";
    const fs::path victim = TempDir() / "victim.txt";
    const fs::path link = TempDir() / "linked.fdb";
    // Removing these first lets a rerun in the same scratch folder start clean; create_symlink
    // would fail if the link were still there.
    fs::remove(file);
    fs::remove(link);
    std::ofstream(file) << "mine";
    std::ofstream(victim) << "theirs";
    fs::create_symlink(victim, link);
    // NewOnly refuses a path that already exists, and a symbolic link counts as existing even
    // though its target is a different file.
    EXPECT_FALSE(writer.WriteFdbFile(file.string(), quillo::FileCreation::NewOnly));
    EXPECT_FALSE(writer.WriteFdbFile(link.string(), quillo::FileCreation::NewOnly));
    auto content = [](const fs::path &p) {
        std::ifstream in(p);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(content(file), "mine");
    EXPECT_EQ(content(victim), "theirs");
    // The link itself remains; the failed write neither followed nor removed it.
    EXPECT_TRUE(fs::is_symlink(link));

    const fs::path fresh = TempDir() / "fresh.fdb";
    fs::remove(fresh);
    EXPECT_TRUE(writer.WriteFdbFile(fresh.string(), quillo::FileCreation::NewOnly));
    // Masking with perms::all drops any special bits, and the new file must be readable and
    // writable by its owner alone, mode 0600.
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

} // namespace
