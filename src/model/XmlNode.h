#pragma once
// A small XML document model: a tree of elements, each with a name, one text value, attributes
// and child elements; a lenient parser (elements, attributes, one text run per element and the
// five predefined entities, nothing else of XML) and a serialiser. Names are compared byte for
// byte: case matters and nothing is trimmed. Not thread-safe: one tree, one thread.

#include "model/XmlEntityTable.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CXmlNode;

// Parse options and the report of the first error.
struct CXmlParseOptions {
    unsigned char bTrimValue = 1;       // trim white space around element text and attribute values
    unsigned char bDecodeEntities = 1;  // replace entity references in them
    CXmlEntityTable *pEntities = nullptr; // table for decoding; NULL: no decoding
    char chEscape = 0;                  // escape character dropped from stored values; 0: none
    unsigned char bError = 0;           // set when an error has been recorded
    const char *pErrorPos = nullptr;    // where it was found, inside the parsed text
    int nErrorCode = 0;                 // see the XmlError* codes
    std::string strError;               // its message

    // Forgets a recorded error, so that the next parse can record its own.
    void ClearError();
};

// Serialiser options.
struct CXmlWriteOptions {
    unsigned char bNewLines = 1;        // every element on a new line indented with tabs
    unsigned char bEscapeEntities = 1;  // entity-encode element text and attribute values
    char chQuote = '"';                 // quote around attribute values
    CXmlEntityTable *pEntities = nullptr; // table for encoding; NULL: no encoding
    int nTabBase = 0;                   // current depth; back to its start value after a tree
};

// Error codes of CXmlParseOptions::nErrorCode.
enum : int {
    XmlErrorElementNotClosed = 1,  // "/" in a start tag not followed by ">"
    XmlErrorMissingEndTag = 2,     // end tag unfinished, or the text ends inside an element
    XmlErrorMismatchedEndTag = 3,  // end tag names another element
    XmlErrorAttribute = 4,         // attribute name without space or "=" before the end
};

// Reading: trim, decode with g_xmlEntities, no escape character.
extern CXmlParseOptions g_xmlParseOptions;
// Writing: new lines, encoding with g_xmlEntities, double quotes, depth 0.
extern CXmlWriteOptions g_xmlWriteOptions;

class CXmlAttr {
public:
    std::string m_strName;
    std::string m_strValue;              // decoded value
    CXmlNode *m_pParent = nullptr;       // not owned

    // name="value" and one space, the value entity-encoded when the options ask for it.
    std::string ToXmlString(const CXmlWriteOptions *options) const;
};

class CXmlNode {
public:
    std::string m_strName;
    std::string m_strValue;
    CXmlNode *m_pParent = nullptr;                     // not owned; NULL for a root
    std::vector<std::unique_ptr<CXmlNode>> m_children; // owned, document order
    std::vector<std::unique_ptr<CXmlAttr>> m_attrs;    // owned, document order, names may repeat

    CXmlNode() = default;
    ~CXmlNode();
    CXmlNode(const CXmlNode &) = delete;
    CXmlNode &operator=(const CXmlNode &) = delete;

    // Empties the name and deletes every child and attribute; the value stays.
    void Close();

    // Building. A created node or attribute belongs to the caller until it is appended.
    static std::unique_ptr<CXmlNode> CreateNode(std::string_view name, const char *value = nullptr);
    static std::unique_ptr<CXmlNode> CreateNode(std::string_view name, std::string_view value);
    CXmlNode *AppendChild(std::unique_ptr<CXmlNode> child);
    static std::unique_ptr<CXmlAttr> CreateAttr(std::string_view name, const char *value = nullptr);
    CXmlAttr *AppendAttr(std::string_view name, const char *value = nullptr);
    CXmlAttr *AppendAttr(std::string_view name, std::string_view value);

    // Querying: first match in document order, or NULL.
    CXmlNode *GetChild(std::string_view name) const;
    CXmlAttr *GetAttr(std::string_view name) const;
    // The value text of the first attribute of that name; NULL when there is none, "" when empty.
    const char *GetAttrValue(std::string_view name) const;
    // The value of that attribute of the first child of that name; NULL when either is missing.
    const char *GetChildAttrValue(std::string_view childName, std::string_view attrName) const;
    // The child pointers in document order (the nodes stay owned by the tree).
    std::vector<CXmlNode *> &GetChildren(std::vector<CXmlNode *> &out) const;

    // Reads the first element of `text` (NUL-terminated) into this node, which becomes the root.
    // Returns the position just after that element, or NULL when the text holds no element or an
    // error stopped the parse (the first error is recorded in `options`, which must not be NULL).
    // On NULL the tree may be partly built.
    const char *Load(const char *text, CXmlParseOptions *options);
    // Reads the attributes of a start tag from just after its name; returns the ">" or "/" that
    // ends the tag, or NULL.
    const char *LoadAttributes(const char *text, CXmlParseOptions *options);

    // The element with its attributes and subtree as text.
    std::string ToXmlString(CXmlWriteOptions *options) const;

private:
    void AppendTo(std::string &out, CXmlWriteOptions *options) const;
    // The children and text of the element from just after its start tag; returns the position
    // after its end tag, or NULL.
    const char *LoadContent(const char *p, CXmlParseOptions *options);
    // The end tag at `p` ("</"), which must close this element; the position after it, or NULL.
    const char *LoadEndTag(const char *p, CXmlParseOptions *options);
};

// Small text routines of the parser.
bool XmlIsSpace(char c); // the C library's white space: space, \t, \n, \v, \f, \r
const char *XmlSkipSpaces(const char *p);
// The first `ch` not protected by `escape` (0: no protection), or the terminating NUL.
const char *XmlFindChar(const char *p, char ch, char escape);
// The first character that is in `set` (an escape character never matches), or the NUL.
const char *XmlFindAnyOf(const char *p, const char *set, char escape);
// Stores [begin, end) into out, trimmed when asked and without escape characters; when nothing
// is left, out keeps its previous content.
void XmlSetString(const char *begin, const char *end, std::string &out, bool trim, char escape);
bool XmlIsBlank(std::string_view text);
bool XmlNameMatches(std::string_view name, const CXmlNode *node);
int XmlCountUnescaped(const char *begin, const char *end, char escape);
int XmlCopyUnescaped(const char *begin, const char *end, char *out, char escape);
