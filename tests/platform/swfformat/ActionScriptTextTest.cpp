// The ActionScript string escaper that the builder's link scripts and the action listing share:
// every character that could end a literal or is no printable text becomes an escape.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/swfformat/ActionRecords.h"
#include "platform/swfformat/ActionScriptText.h"

using namespace quillo::swfformat;

namespace {

TEST(ActionScriptText, EscapesWhatCouldEndALiteralOrIsNoText)
{
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"", ""},
        {"http://example.com/a?b=1&c=2", "http://example.com/a?b=1&c=2"},
        {"it's", "it\\'s"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"C:\\path", "C:\\\\path"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {std::string("a\0b", 3), "ab"}, // an SWF string cannot hold NUL
        {"中文 é", "中文 é"},           // UTF-8 stays as it is
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EscapeActionScriptString(c.text), c.escaped);
    }
}

// The listing quotes strings with the same escapes, so that it reads as the script that made them.
TEST(ActionScriptText, ListingQuotesStringsAsLiterals)
{
    const std::string text = "it's \"x\"\n";
    std::vector<std::uint8_t> push = {0x96, static_cast<std::uint8_t>(text.size() + 2), 0x00, 0x00};
    push.insert(push.end(), text.begin(), text.end());
    push.push_back(0x00);
    std::string error;
    const auto records = DecodeActionRecords(push, error);
    ASSERT_TRUE(records) << error;
    EXPECT_EQ(DisassembleActions(*records), "Push 'it\\'s \\\"x\\\"\\n'\n");
}

} // namespace
