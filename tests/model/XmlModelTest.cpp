/*
 * Exercises the XML model: building trees and finding children and attributes by exact name, the
 * entity table's encoding and decoding with buffer limits, and the parser's error reports, depth
 * bound and leniencies. It also covers the writer's output forms and round trips of written text
 * back through the parser. Parse copies the global parse options and clears their error before
 * each load, so every case starts with fresh error state. SampleTree, ExpectSameTree, WithCrCrLf
 * and WrittenAndRead build trees, compare them field by field and produce the CR CR LF text the
 * description file holds.
 */
#include "model/XmlNode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Encode(const char *text)
{
    std::string out;
    // The result is returned by value from the call, so the local buffer only serves as the target
    // the table writes into.
    return g_xmlEntities.EncodeToString(out, text);
}

std::string Decode(const char *text)
{
    std::string out;
    return g_xmlEntities.DecodeToString(out, text);
}

} // namespace

TEST(XmlTree, BuildsAndQueriesByExactName)
{
    auto root = CXmlNode::CreateNode("Movie");
    CXmlNode *slides = root->AppendChild(CXmlNode::CreateNode("Slides"));
    root->AppendChild(CXmlNode::CreateNode("Slides", "second"));
    slides->AppendAttr("Width", "540");
    // A second attribute with the same name is kept as well, but lookups stop at the first, so
    // "Width" still reads "540".
    slides->AppendAttr("Width", "999");
    // A null value is stored as an empty string, which a lookup tells apart from a missing
    // attribute: "" versus nullptr.
    slides->AppendAttr("Empty", nullptr);
    slides->AppendAttr("Text", std::string("水平"));

    EXPECT_EQ(slides->m_pParent, root.get());
    EXPECT_EQ(slides->m_attrs[0]->m_pParent, slides);
    EXPECT_EQ(root->GetChild("Slides"), slides) << "the first of two equal names";
    EXPECT_EQ(root->GetChild("slides"), nullptr) << "case matters";
    EXPECT_EQ(root->GetChild("Slides "), nullptr) << "nothing is trimmed";
    EXPECT_STREQ(slides->GetAttrValue("Width"), "540");
    ASSERT_NE(slides->GetAttrValue("Empty"), nullptr);
    EXPECT_STREQ(slides->GetAttrValue("Empty"), "");
    EXPECT_EQ(slides->GetAttrValue("Missing"), nullptr);
    EXPECT_STREQ(slides->GetAttrValue("Text"), "水平");
    EXPECT_STREQ(root->GetChildAttrValue("Slides", "Width"), "540");
    EXPECT_EQ(root->GetChildAttrValue("Slides", "Height"), nullptr);
    EXPECT_EQ(root->GetChildAttrValue("Slide", "Width"), nullptr);

    // Pre-filled with three nulls to show that GetChildren replaces the vector's contents rather
    // than appending to them.
    std::vector<CXmlNode *> children{nullptr, nullptr, nullptr};
    root->GetChildren(children);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], slides);
    EXPECT_EQ(children[1]->m_strValue, "second");

    root->m_strValue = "kept";
    // Close drops the name, children and attributes but leaves m_strValue as it was.
    root->Close();
    EXPECT_TRUE(root->m_strName.empty());
    EXPECT_TRUE(root->m_children.empty());
    EXPECT_TRUE(root->m_attrs.empty());
    EXPECT_EQ(root->m_strValue, "kept");
}

TEST(XmlEntities, EncodeAndDecode)
{
    struct Case {
        const char *from;
        const char *to;
    };
    const Case encodes[] = {
        {"a<b & 'c'", "a&lt;b &amp; &apos;c&apos;"},
        {"\"x\" > y", "&quot;x&quot; &gt; y"},
        {"plain text", "plain text"},
        {"水平百叶窗 & 宋体", "水平百叶窗 &amp; 宋体"},
        {"", ""},
    };
    // Each encoded form must decode back to its source, so encoding and decoding are inverse for
    // these five characters.
    for (const auto &c : encodes) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(Encode(c.from), c.to);
        EXPECT_EQ(Decode(c.to), c.from);
    }
    // A reference needs its semicolon, numeric references are not decoded by this table, and
    // decoding is a single pass, so "&amp;lt;" ends as "&lt;" rather than "<".
    const Case decodes[] = {
        {"&amp;&quot;&apos;&lt;&gt;", "&\"'<>"},
        {"&amp", "&amp"},
        {"&ampX", "&ampX"},
        {"&#65;", "&#65;"},
        {"&amp;lt;", "&lt;"}, // one pass only
        {"a & b", "a & b"},
    };
    for (const auto &c : decodes) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(Decode(c.from), c.to);
    }
    EXPECT_EQ(Encode(nullptr), "");
    EXPECT_EQ(Decode(nullptr), "");
    // Only the five characters < & > ' " count; the x does not, giving 5.
    EXPECT_EQ(g_xmlEntities.CountEscapable("<&>x'\""), 5);
    EXPECT_EQ(g_xmlEntities.CountEscapable(nullptr), 0);
    // A table built from the same definitions with a row count of 0 has no rows.
    EXPECT_TRUE(CXmlEntityTable(g_xmlEntityDefs, 0).Rows().empty());
}

TEST(XmlEntities, EncodingRespectsTheLimit)
{
    // A reference that would not fit is neither cut nor written past the buffer.
    char buffer[8];
    std::memset(buffer, 'X', sizeof buffer);
    // The limit counts written characters: "ab" plus "&amp;" would be 7 > 6, so writing stops
    // after 2 with the terminator at buffer[2] and buffer[3] untouched, while "a&amp;b" is exactly
    // 7 and fits a limit of 7.
    EXPECT_EQ(g_xmlEntities.EncodeEntities("ab&c", buffer, 6), 2);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(buffer[3], 'X');
    EXPECT_EQ(g_xmlEntities.EncodeEntities("a&b", buffer, 7), 7);
    EXPECT_STREQ(buffer, "a&amp;b");
    // Decoding stops after 3 output characters: "&lt;" gives "<", "&gt;" gives ">", then only "x"
    // fits.
    EXPECT_EQ(g_xmlEntities.DecodeEntities("&lt;&gt;xyz", buffer, 3), 3);
    EXPECT_STREQ(buffer, "<>x");
}

namespace {

struct ParseResult {
    const char *end = nullptr;
    CXmlParseOptions options;
};

// Clearing the error matters because the parser keeps the first error it sees (see
// KeepsTheFirstErrorOnly); a stale error would hide the one this load reports.
ParseResult Parse(CXmlNode &root, const char *text)
{
    ParseResult r;
    r.options = g_xmlParseOptions;
    r.options.ClearError();
    r.end = root.Load(text, &r.options);
    return r;
}

} // namespace

TEST(XmlParser, ReportsEachErrorWithCodeMessageAndPosition)
{
    struct Case {
        const char *label;
        const char *text;
        int code;
        const char *message;
        std::ptrdiff_t position; // offset into text
    };
    // Positions show where each error points: "<a /x>" gives 4, the x after the slash; truncated
    // texts mostly point at their end, as "<a>some text" gives 12, its length; a mismatched end
    // tag points past the end tag.
    const Case cases[] = {
        {"slash not followed by >", "<a /x>", 1, "Element must be closed.", 4},
        {"end tag cut off", "<a></a", 2, "it must be closed with </a>", 5},
        {"end tag of another case", "<Movie></movie>", 3, "'<Movie> ... </movie>' is not wel-formed.", 15},
        {"end tag of a child", "<a><b></c> </a>", 3, "'<b> ... </c>' is not wel-formed.", 10},
        {"attribute name runs to the end", "<a b", 4, "<a> attribute has error ", 3},
        {"start tag ends in white space after a value", "<a b=\"1\" ", 4, "<a> attribute has error ", 9},
        {"start tag ends in white space after the name", "<a  ", 4, "<a> attribute has error ", 4},
        {"truncated after a child", "<a><b/>", 2, "a must be closed with </a>", 7},
        {"truncated in text", "<a>some text", 2, "a must be closed with </a>", 12},
        {"truncated after a value and a child", "<a>v<b/> tail", 2, "a must be closed with </a>", 13},
        {"truncated inside a nested element", "<Movie>\r\n<Slides>\r\n", 2,
         "Slides must be closed with </Slides>", 19},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        CXmlNode root;
        const auto r = Parse(root, c.text);
        EXPECT_EQ(r.end, nullptr);
        EXPECT_EQ(r.options.bError, 1);
        EXPECT_EQ(r.options.nErrorCode, c.code);
        EXPECT_EQ(r.options.strError, c.message);
        EXPECT_EQ(r.options.pErrorPos - c.text, c.position);
    }
}

TEST(XmlParser, FailsWithoutErrorWhenThereIsNoWholeStartTag)
{
    // Without a complete start tag the load returns null yet sets no error, so callers must check
    // bError to tell "no element" from a malformed one.
    for (const char *text : {"", "no element here", "<a", "<a b=\"x", "<a b='unfinished>"}) {
        SCOPED_TRACE(text);
        CXmlNode root;
        const auto r = Parse(root, text);
        EXPECT_EQ(r.end, nullptr);
        EXPECT_EQ(r.options.bError, 0);
    }
}

TEST(XmlParser, KeepsTheFirstErrorOnly)
{
    // The same options serve two failing loads; the second load's error (code 3) does not replace
    // the first, so code, position and message all still describe bad1.
    CXmlParseOptions options = g_xmlParseOptions;
    options.ClearError();
    CXmlNode first;
    const char *bad1 = "<a /x>";
    EXPECT_EQ(first.Load(bad1, &options), nullptr);
    CXmlNode second;
    EXPECT_EQ(second.Load("<Movie></movie>", &options), nullptr);
    EXPECT_EQ(options.nErrorCode, 1);
    EXPECT_EQ(options.pErrorPos, bad1 + 4);
    EXPECT_EQ(options.strError, "Element must be closed.");
}

TEST(XmlParser, BoundsNestingDepth)
{
    auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "<a>";
        for (int i = 0; i < levels; ++i)
            text += "</a>";
        return text;
    };
    {
        CXmlParseOptions options = g_xmlParseOptions;
        options.ClearError();
        CXmlNode root;
        // 255 nested levels load fully: the returned end points at the terminating NUL.
        const std::string text = nested(255);
        EXPECT_EQ(root.Load(text.c_str(), &options), text.c_str() + text.size());
        EXPECT_EQ(options.bError, 0);
    }
    {
        // Deep enough to overflow the stack if each level recursed.
        CXmlParseOptions options = g_xmlParseOptions;
        options.ClearError();
        CXmlNode root;
        const std::string text = nested(200000);
        EXPECT_EQ(root.Load(text.c_str(), &options), nullptr);
        EXPECT_EQ(options.nErrorCode, XmlErrorMissingEndTag);
        // The deep text fails as a missing end tag at offset 768, where the 257th "<a>" starts,
        // since each "<a>" is 3 characters.
        EXPECT_EQ(options.pErrorPos, text.c_str() + 3 * 256);
    }
}

TEST(XmlParser, Leniencies)
{
    {
        SCOPED_TRACE("text around the root is ignored");
        CXmlNode root;
        const char *text = "junk <a x=\"1\"/> trailing <b/>";
        const auto r = Parse(root, text);
        // The root ends after `<a x="1"/>`: 5 characters of junk plus 10 of element give text +
        // 15, and the trailing <b/> is never read.
        EXPECT_EQ(r.end, text + 15);
        EXPECT_EQ(root.m_strName, "a");
        EXPECT_STREQ(root.GetAttrValue("x"), "1");
    }
    {
        SCOPED_TRACE("a text that starts with an end tag is an empty success");
        CXmlNode root;
        const char *text = "  </Movie><a/>";
        const auto r = Parse(root, text);
        // The returned end is the "<" of "</Movie>", two characters in, with an unnamed empty root
        // and no error.
        EXPECT_EQ(r.end, text + 2);
        EXPECT_TRUE(root.m_strName.empty());
        EXPECT_TRUE(root.m_children.empty());
        EXPECT_EQ(r.options.bError, 0);
    }
    {
        SCOPED_TRACE("backslash protects a quote; unquoted values end at a space");
        CXmlNode root;
        // The backslash stays in the stored value but keeps the quote after it from ending the
        // value; flag has no "=" and reads as empty; spaces around "=" are allowed.
        const auto r = Parse(root, "<a p=\"C:\\dir\\\" more\" u=abc w='x\\'y' flag q = 'z' />");
        ASSERT_NE(r.end, nullptr);
        EXPECT_STREQ(root.GetAttrValue("p"), "C:\\dir\\\" more");
        EXPECT_STREQ(root.GetAttrValue("u"), "abc");
        EXPECT_STREQ(root.GetAttrValue("w"), "x\\'y");
        ASSERT_NE(root.GetAttrValue("flag"), nullptr);
        EXPECT_STREQ(root.GetAttrValue("flag"), "");
        EXPECT_STREQ(root.GetAttrValue("q"), "z");
    }
    {
        SCOPED_TRACE("a backslash protects text from ending at <");
        CXmlNode root;
        const auto r = Parse(root, "<a>x \\<y</a>");
        ASSERT_NE(r.end, nullptr);
        EXPECT_EQ(root.m_strValue, "x \\<y");
    }
    {
        SCOPED_TRACE("the escape option drops escape characters from stored values");
        CXmlNode root;
        CXmlParseOptions options = g_xmlParseOptions;
        options.ClearError();
        options.chEscape = '\\';
        // With chEscape set, each escape character is dropped and the one after it kept literally:
        // the text C:\\x\"y is stored as C:\x"y, and t\<u as t<u.
        ASSERT_NE(root.Load("<a v=\"C:\\\\x\\\"y\">t\\<u</a>", &options), nullptr);
        EXPECT_STREQ(root.GetAttrValue("v"), "C:\\x\"y");
        EXPECT_EQ(root.m_strValue, "t<u");
    }
    {
        SCOPED_TRACE("element text is trimmed, then decoded; only the first run counts");
        CXmlNode root;
        // Leading and trailing CR LF and spaces are trimmed before "&amp;" is decoded; " second
        // run " after the child is ignored because the first run already gave a value.
        const auto r = Parse(root, "<a>\r\n  a &amp; b \r\n<b>inner</b> second run </a>");
        ASSERT_NE(r.end, nullptr);
        EXPECT_EQ(root.m_strValue, "a & b");
        ASSERT_EQ(root.m_children.size(), 1u);
        EXPECT_EQ(root.m_children[0]->m_strValue, "inner");
        EXPECT_EQ(root.m_children[0]->m_pParent, &root);
    }
    {
        SCOPED_TRACE("a run after a child becomes the value when the first was blank");
        CXmlNode root;
        // The first run is only spaces, so the run after <b/> supplies the value; both children
        // are still kept.
        ASSERT_NE(Parse(root, "<a>  <b/> later <c/></a>").end, nullptr);
        EXPECT_EQ(root.m_strValue, "later");
        EXPECT_EQ(root.m_children.size(), 2u);
    }
    {
        SCOPED_TRACE("without trimming and decoding values are kept as written");
        CXmlNode root;
        CXmlParseOptions options = g_xmlParseOptions;
        options.ClearError();
        options.bTrimValue = 0;
        options.bDecodeEntities = 0;
        // With trimming and decoding off, both the attribute and the element text keep their
        // spaces and the "&lt;" as written.
        ASSERT_NE(root.Load("<a v=\" &lt; \"> x </a>", &options), nullptr);
        EXPECT_STREQ(root.GetAttrValue("v"), " &lt; ");
        EXPECT_EQ(root.m_strValue, " x ");
    }
    {
        SCOPED_TRACE("a declaration is read as an element and fails");
        CXmlNode root;
        EXPECT_EQ(Parse(root, "<?xml version=\"1.0\"?><a/>").end, nullptr);
    }
}

namespace {

// Covers all five escapable characters in one attribute, non-ASCII text, an empty attribute, three
// levels of nesting and a leaf holding only text.
std::unique_ptr<CXmlNode> SampleTree()
{
    auto movie = CXmlNode::CreateNode("Movie");
    movie->AppendAttr("FrameRate", "25");
    movie->AppendAttr("BGColor", "#FFFFFF");
    auto slides = CXmlNode::CreateNode("Slides");
    slides->AppendAttr("Width", "540");
    auto slide = CXmlNode::CreateNode("Slide");
    auto image = CXmlNode::CreateNode("Image");
    image->AppendAttr("FileName", "/pics/a&b 'c' \"d\" <e>.jpg");
    slide->AppendChild(std::move(image));
    auto texts = CXmlNode::CreateNode("Texts");
    auto text = CXmlNode::CreateNode("Text");
    text->AppendAttr("Content", "水平百叶窗");
    text->AppendAttr("Bold", "");
    texts->AppendChild(std::move(text));
    slide->AppendChild(std::move(texts));
    slides->AppendChild(std::move(slide));
    movie->AppendChild(std::move(slides));
    movie->AppendChild(CXmlNode::CreateNode("Note", "a < b & c"));
    return movie;
}

// Attributes and children are compared in order and children recursively; an ASSERT failure
// returns only from the current level of this function.
void ExpectSameTree(const CXmlNode &a, const CXmlNode &b)
{
    EXPECT_EQ(a.m_strName, b.m_strName);
    EXPECT_EQ(a.m_strValue, b.m_strValue) << a.m_strName;
    ASSERT_EQ(a.m_attrs.size(), b.m_attrs.size()) << a.m_strName;
    for (std::size_t i = 0; i < a.m_attrs.size(); ++i) {
        EXPECT_EQ(a.m_attrs[i]->m_strName, b.m_attrs[i]->m_strName);
        EXPECT_EQ(a.m_attrs[i]->m_strValue, b.m_attrs[i]->m_strValue);
    }
    ASSERT_EQ(a.m_children.size(), b.m_children.size()) << a.m_strName;
    for (std::size_t i = 0; i < a.m_children.size(); ++i)
        ExpectSameTree(*a.m_children[i], *b.m_children[i]);
}

// Every LF as CR LF, as the description file holds it.
std::string WithCrCrLf(const std::string &text)
{
    std::string out;
    for (char c : text) {
        // The writer's lines already end in CR LF, so each "\r\n" becomes "\r\r\n".
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace

TEST(XmlSerialiser, WritesTheIndentedFormAndReadsItBack)
{
    const auto tree = SampleTree();
    CXmlWriteOptions options = g_xmlWriteOptions;
    const std::string text = tree->ToXmlString(&options);
    // nTabBase is 0 again after writing, so the same options object can be passed to another call.
    EXPECT_EQ(options.nTabBase, 0);
    // Each element starts on a new CR LF line indented one tab per depth; tags with attributes end
    // in a space before ">" or "/>", elements without children or value self-close, and a
    // text-only element stays on one line.
    EXPECT_EQ(text,
              "\r\n<Movie FrameRate=\"25\" BGColor=\"#FFFFFF\" >"
              "\r\n\t<Slides Width=\"540\" >"
              "\r\n\t\t<Slide>"
              "\r\n\t\t\t<Image FileName=\"/pics/a&amp;b &apos;c&apos; &quot;d&quot; &lt;e&gt;.jpg\" />"
              "\r\n\t\t\t<Texts>"
              "\r\n\t\t\t\t<Text Content=\"水平百叶窗\" Bold=\"\" />"
              "\r\n\t\t\t</Texts>"
              "\r\n\t\t</Slide>"
              "\r\n\t</Slides>"
              "\r\n\t<Note>a &lt; b &amp; c</Note>"
              "\r\n</Movie>");

    // Both line-ending forms must parse to the end of the string, rebuild the same tree and write
    // back the identical text.
    for (const std::string &form : {text, WithCrCrLf(text)}) {
        CXmlNode back;
        const auto r = Parse(back, form.c_str());
        ASSERT_NE(r.end, nullptr) << r.options.strError;
        EXPECT_EQ(*r.end, '\0');
        ExpectSameTree(*tree, back);
        CXmlWriteOptions again = g_xmlWriteOptions;
        EXPECT_EQ(back.ToXmlString(&again), text);
    }
}

TEST(XmlSerialiser, OtherOptionForms)
{
    auto root = CXmlNode::CreateNode("r", "top");
    root->AppendAttr("k", "v'<");
    root->AppendChild(CXmlNode::CreateNode("c", "x&y"));

    // Going by the outputs, the first field turns line breaks and tabs off, the second turns
    // entity encoding on, and the third is the attribute quote, so ' inside the value is encoded;
    // the child is written before the parent's own text.
    CXmlWriteOptions flat = {0, 1, '\'', &g_xmlEntities, 0};
    EXPECT_EQ(root->ToXmlString(&flat), "<r k='v&apos;&lt;' ><c>x&amp;y</c>top</r>");
    // Indented but unencoded: "'", "<" and "&" are written raw, and the parent's text "top" gets
    // its own indented line after the child.
    CXmlWriteOptions raw = {1, 0, '"', &g_xmlEntities, 0};
    EXPECT_EQ(root->ToXmlString(&raw), "\r\n<r k=\"v'<\" >\r\n\t<c>x&y</c>\r\n\ttop\r\n</r>");
    EXPECT_EQ(raw.nTabBase, 0);
    // With no attributes, an empty element closes as "<e/>" with no space before the slash.
    EXPECT_EQ(CXmlNode::CreateNode("e")->ToXmlString(&flat), "<e/>");
}

namespace {

// Writes a tree as the description file holds it (CR CR LF) and reads it back.
std::unique_ptr<CXmlNode> WrittenAndRead(const CXmlNode &tree, std::string *written = nullptr)
{
    CXmlWriteOptions options = g_xmlWriteOptions;
    const std::string text = WithCrCrLf(tree.ToXmlString(&options));
    if (written)
        *written = text;
    auto back = std::make_unique<CXmlNode>();
    const auto r = Parse(*back, text.c_str());
    EXPECT_NE(r.end, nullptr) << r.options.strError;
    return back;
}

} // namespace

TEST(XmlSerialiser, EveryByteValueRoundTripsInAttributesAndText)
{
    // Each byte 1-255 alone, first, last, between others, doubled, and before a run of one or two
    // backslashes at the end; the siblings after each value must survive too. (0 ends a value.)
    auto root = CXmlNode::CreateNode("Movie");
    // Byte 0 is left out because it would end the C string of a value.
    for (int b = 1; b < 256; ++b) {
        const std::string c(1, static_cast<char>(b));
        const std::string values[] = {c, c + "x", "x" + c, "a" + c + "b", c + c, "p" + c + "\\",
                                      c + "\\\\", " " + c + " ", "\\" + c};
        auto element = CXmlNode::CreateNode("Slide");
        for (std::size_t i = 0; i < std::size(values); ++i)
            element->AppendAttr("A" + std::to_string(i), values[i]);
        // Text ending in a backslash, followed by a sibling element that must still be read after
        // it.
        element->AppendChild(CXmlNode::CreateNode("Text", c + "\\"));
        element->AppendChild(CXmlNode::CreateNode("Transition"));
        element->m_children.back()->AppendAttr("Name", "after");
        root->AppendChild(std::move(element));
        // A text-only sibling after each Slide, so a value that swallowed what follows would show
        // up as a changed tree.
        root->AppendChild(CXmlNode::CreateNode("Value", "a" + c));
    }
    const auto back = WrittenAndRead(*root);
    ExpectSameTree(*root, *back);
}

TEST(XmlSerialiser, ValuesEndingInABackslashKeepWhatFollows)
{
    // A link whose address or target ends in a backslash: the element keeps its target, and the
    // slide keeps its transition.
    auto slide = CXmlNode::CreateNode("Slide");
    slide->AppendChild(CXmlNode::CreateNode("Link"));
    slide->m_children.back()->AppendAttr("URL", "http://x/\\");
    slide->m_children.back()->AppendAttr("Target", "_blank\\");
    slide->AppendChild(CXmlNode::CreateNode("Transition"));
    slide->m_children.back()->AppendAttr("Name", "水平百叶窗");
    slide->m_children.back()->AppendAttr("Duration", "100");
    std::string written;
    const auto back = WrittenAndRead(*slide, &written);
    ExpectSameTree(*slide, *back);
    // A trailing backslash is written as the reference "&#92;", so it cannot protect the closing
    // quote when read back.
    EXPECT_NE(written.find("URL=\"http://x/&#92;\" Target=\"_blank&#92;\" "), std::string::npos) << written;

    // Values that read back before are written as before: backslashes inside a value stay.
    auto image = CXmlNode::CreateNode("Image");
    image->AppendAttr("FileName", "C:\\pic\\a.jpg");
    CXmlWriteOptions options = g_xmlWriteOptions;
    // Backslashes inside a value are written unchanged; only one at the end is turned into a
    // reference.
    EXPECT_EQ(image->ToXmlString(&options), "\r\n<Image FileName=\"C:\\pic\\a.jpg\" />");
}

TEST(XmlParser, OlderFilesReadAsBefore)
{
    struct Case {
        const char *text;
        const char *value;
    };
    // What the writer never wrote, or wrote before character references: a backslash before a
    // quote still protects it, "&amp;#92;" is the text "&#92;", white space is trimmed, and only
    // ASCII references are read.
    const Case cases[] = {
        {"<a v=\"C:\\pic\\a.jpg\"/>", "C:\\pic\\a.jpg"},
        {"<a v=\"C:\\dir\\\" more\"/>", "C:\\dir\\\" more"},
        {"<a v=\"&amp;#92;\"/>", "&#92;"},
        {"<a v=\"  padded\t\"/>", "padded"},
        {"<a v=\"&#65;&#x42;&#x5c;\"/>", "AB\\"},
        {"<a v=\"&#0;&#128;&#;&#x;&#65\"/>", "&#0;&#128;&#;&#x;&#65"},
    };
    // Of the numeric references, only those naming ASCII 1 to 127 with a closing semicolon are
    // read (&#65;, &#x42;, &#x5c;); &#0;, &#128;, empty digits and a missing semicolon stay as
    // written.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        CXmlNode root;
        ASSERT_NE(Parse(root, c.text).end, nullptr);
        EXPECT_STREQ(root.GetAttrValue("v"), c.value);
    }
}
