/*
 * Tests the UTF-8 helpers: decoding one character at a position with NextUtf8Char, measuring the
 * first character of a C string, encoding a code point with AppendUtf8, and converting text from a
 * named codeset or the current locale with AnsiToUtf8. Walk repeatedly decodes and advances by the
 * returned length, so each table row lists the exact sequence of characters a string yields. Every
 * malformed byte is expected to come back as U+FFFD with length 1, which makes the decoder resume
 * at the very next byte rather than skipping bytes that might start a valid character.
 */
#include "platform/nls/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quillo::nls::NextUtf8Char;
using quillo::nls::Utf8CharLength;

namespace {

// One decode result: the code point, how many bytes it took, and whether the bytes formed a
// well-formed character.
struct Step {
    char32_t codePoint;
    std::size_t length;
    bool valid;
};

// Each call must consume at least one byte for pos to move on; the EXPECT reports a zero length.
std::vector<Step> Walk(std::string_view text)
{
    std::vector<Step> steps;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = NextUtf8Char(text, pos);
        EXPECT_GT(c.length, 0u);
        steps.push_back({c.codePoint, c.length, c.valid});
        pos += c.length;
    }
    return steps;
}

// A label for SCOPED_TRACE, the input bytes, and the steps Walk should produce, in order.
struct WalkCase {
    const char *label;
    std::string text;
    std::vector<Step> expected;
};

} // namespace

TEST(Utf8Walk, DecodesValidAndResynchronisesAfterInvalidSequences)
{
    // Invalid input yields one replacement per byte: in "\xC0\xAF", C0 cannot begin a
    // shortest-form character so it is rejected alone and AF is then a stray continuation, giving
    // two steps; in "\xE4\xB8" "A", E4 lacks its third byte, so E4 and B8 each become U+FFFD and
    // 'A' decodes normally.
    const std::vector<WalkCase> cases = {
        {"ascii", "Ab", {{'A', 1, true}, {'b', 1, true}}},
        {"two, three and four bytes",
         "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
         {{0xE9, 2, true}, {0x4E2D, 3, true}, {0x1F600, 4, true}}},
        {"chinese slide text", "水平", {{0x6C34, 3, true}, {0x5E73, 3, true}}},
        {"stray continuation", "\x80" "a", {{0xFFFD, 1, false}, {'a', 1, true}}},
        {"overlong two-byte", "\xC0\xAF", {{0xFFFD, 1, false}, {0xFFFD, 1, false}}},
        {"overlong three-byte", "\xE0\x80\xAF",
         {{0xFFFD, 1, false}, {0xFFFD, 1, false}, {0xFFFD, 1, false}}},
        {"surrogate", "\xED\xA0\x80" "x",
         {{0xFFFD, 1, false}, {0xFFFD, 1, false}, {0xFFFD, 1, false}, {'x', 1, true}}},
        {"above U+10FFFF", "\xF4\x90\x80\x80",
         {{0xFFFD, 1, false}, {0xFFFD, 1, false}, {0xFFFD, 1, false}, {0xFFFD, 1, false}}},
        {"cut off by a non-continuation", "\xE4\xB8" "A",
         {{0xFFFD, 1, false}, {0xFFFD, 1, false}, {'A', 1, true}}},
        {"cut off by the end", "\xE4\xB8", {{0xFFFD, 1, false}, {0xFFFD, 1, false}}},
        {"GBK bytes are not UTF-8", "\xD6\xD0", {{0xFFFD, 1, false}, {0xFFFD, 1, false}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const auto steps = Walk(c.text);
        // ASSERT stops the test before the loop could index past the shorter of the two vectors.
        ASSERT_EQ(steps.size(), c.expected.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].codePoint, c.expected[i].codePoint) << "step " << i;
            EXPECT_EQ(steps[i].length, c.expected[i].length) << "step " << i;
            EXPECT_EQ(steps[i].valid, c.expected[i].valid) << "step " << i;
        }
    }
    // A position at or beyond the end gives length 0, which is how a caller detects the end.
    EXPECT_EQ(NextUtf8Char("abc", 3).length, 0u);
    EXPECT_EQ(NextUtf8Char("abc", 99).length, 0u);
}

TEST(Utf8Walk, CStringLengthStopsAtTheTerminator)
{
    EXPECT_EQ(Utf8CharLength(nullptr), 0u);
    EXPECT_EQ(Utf8CharLength(""), 0u);
    // A complete three-byte character counts all three bytes.
    EXPECT_EQ(Utf8CharLength("\xE4\xB8\xAD"), 3u);
    EXPECT_EQ(Utf8CharLength("\xE4\xB8"), 1u); // cut off by the NUL: never read past it
    // Only the first character is measured; the following 'z' is not counted.
    EXPECT_EQ(Utf8CharLength("\xF0\x9F\x98\x80z"), 4u);
}

TEST(Utf8Encode, GivesTheShortestFormAndReplacesWhatHasNone)
{
    struct EncodeCase {
        char32_t codePoint;
        std::string bytes;
    };
    // Cases sit on each boundary between the one-, two-, three- and four-byte forms (0x7F/0x80,
    // 0x7FF/0x800, 0xFFFF/0x10000) and at the top of Unicode, 0x10FFFF.
    const EncodeCase cases[] = {
        {U'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x4E2D, "\xE4\xB8\xAD"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"},   // surrogates have no UTF-8 form
        {0xDFFF, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"}, // beyond Unicode
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.codePoint));
        // Starting from "x" checks that AppendUtf8 appends and does not replace.
        std::string out = "x";
        quillo::nls::AppendUtf8(out, c.codePoint);
        EXPECT_EQ(out, "x" + c.bytes);
        // What is written decodes back to itself (or to the replacement character).
        const auto back = NextUtf8Char(out, 1);
        EXPECT_TRUE(back.valid);
        EXPECT_EQ(back.length, c.bytes.size());
        // Unencodable inputs are written as EF BF BD, the UTF-8 form of U+FFFD, so they decode to
        // kReplacementChar rather than to the original value.
        EXPECT_EQ(back.codePoint, c.bytes == "\xEF\xBF\xBD" ? quillo::nls::kReplacementChar : c.codePoint);
    }
}

TEST(AnsiToUtf8, ConvertsFromNamedCodesets)
{
    struct Case {
        const char *label;
        std::string text;
        const char *codeset;
        std::string expected;
    };
    // In "\x81\x7F" "Z", 0x81 is a GBK lead byte but 0x7F is not a valid trail, so only 0x81
    // becomes U+FFFD and 0x7F stays as ASCII; a lead byte at the end likewise gives one
    // replacement. An unknown codeset or an ASCII locale name leaves UTF-8 text unchanged.
    const std::vector<Case> cases = {
        {"GBK character", "\xD6\xD0", "GBK", "\xE4\xB8\xAD"},
        {"GBK mixed with ASCII", "A\xD6\xD0" "B", "GBK", "A\xE4\xB8\xAD" "B"},
        {"GBK cut off after a lead byte", "A\xD6", "GBK", "A\xEF\xBF\xBD"},
        {"GBK invalid trail byte", "\x81\x7F" "Z", "GBK", "\xEF\xBF\xBD\x7FZ"},
        {"Latin-1", "caf\xE9", "ISO-8859-1", "caf\xC3\xA9"},
        {"UTF-8 is identity", "水平百叶窗", "UTF-8", "水平百叶窗"},
        {"ASCII locale keeps UTF-8 text", "水平", "ANSI_X3.4-1968", "水平"},
        {"invalid UTF-8 is replaced", "a\xFF" "b", "UTF-8", "a\xEF\xBF\xBD" "b"},
        {"unknown codeset falls back to UTF-8", "ok", "NO-SUCH-CODESET", "ok"},
        {"empty", "", "GBK", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(AnsiToUtf8(c.text, c.codeset), c.expected);
    }
}

TEST(AnsiToUtf8, LocaleOverloadsUnderTheDefaultLocale)
{
    // Overloads without a codeset use the process locale; under the default locale a null pointer
    // gives an empty string, and ASCII and UTF-8 text pass through unchanged.
    EXPECT_EQ(AnsiToUtf8(static_cast<const char *>(nullptr)), "");
    EXPECT_EQ(AnsiToUtf8(""), "");
    EXPECT_EQ(AnsiToUtf8("Loading..."), "Loading...");
    EXPECT_EQ(AnsiToUtf8(std::string("宋体")), "宋体");
    // Long input crosses the converter's internal buffer several times.
    const std::string gbk(3000, '\x41');
    EXPECT_EQ(AnsiToUtf8(gbk, "GBK"), gbk);
    // 1000 two-byte GBK characters become 1000 three-byte UTF-8 ones, so the output (3000 bytes)
    // is longer than the input (2000).
    std::string chinese;
    for (int i = 0; i < 1000; ++i)
        chinese += "\xD6\xD0";
    std::string expected;
    for (int i = 0; i < 1000; ++i)
        expected += "\xE4\xB8\xAD";
    EXPECT_EQ(AnsiToUtf8(chinese, "GBK"), expected);
}
