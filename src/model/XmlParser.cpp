#include "model/XmlNode.h"

#include <cstring>

CXmlParseOptions g_xmlParseOptions = {1, 1, &g_xmlEntities, 0, 0, nullptr, 0, {}};

void CXmlParseOptions::ClearError()
{
    bError = 0;
    pErrorPos = nullptr;
    nErrorCode = 0;
    strError.clear();
}

bool XmlIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char *XmlSkipSpaces(const char *p)
{
    while (XmlIsSpace(*p))
        ++p;
    return p;
}

const char *XmlFindChar(const char *p, char ch, char escape)
{
    while (*p != '\0') {
        if (escape != 0 && *p == escape) {
            ++p; // the escape character protects the byte after it, but never the terminator
            if (*p == '\0')
                break;
            ++p;
            continue;
        }
        if (*p == ch)
            return p;
        ++p;
    }
    return p;
}

const char *XmlFindAnyOf(const char *p, const char *set, char escape)
{
    while (*p != '\0') {
        if (escape != 0 && *p == escape) {
            ++p;
            if (*p == '\0')
                break;
            ++p;
            continue;
        }
        if (std::strchr(set, *p) != nullptr)
            return p;
        ++p;
    }
    return p;
}

int XmlCountUnescaped(const char *begin, const char *end, char escape)
{
    int n = 0;
    for (const char *p = begin; p < end; ++p) {
        if (escape != 0 && *p == escape) {
            ++p; // dropped; the next character is taken whatever it is
            if (p >= end)
                break;
        }
        ++n;
    }
    return n;
}

int XmlCopyUnescaped(const char *begin, const char *end, char *out, char escape)
{
    int n = 0;
    for (const char *p = begin; p < end; ++p) {
        if (escape != 0 && *p == escape) {
            ++p;
            if (p >= end)
                break;
        }
        out[n++] = *p;
    }
    return n;
}

void XmlSetString(const char *begin, const char *end, std::string &out, bool trim, char escape)
{
    if (trim) {
        while (begin < end && XmlIsSpace(*begin))
            ++begin;
        while (end > begin && XmlIsSpace(end[-1]))
            --end;
    }
    if (end - begin <= 0)
        return;
    if (escape != 0) {
        std::string value(static_cast<std::size_t>(XmlCountUnescaped(begin, end, escape)), '\0');
        XmlCopyUnescaped(begin, end, value.data(), escape);
        out = std::move(value);
    } else {
        out.assign(begin, end);
    }
}

bool XmlIsBlank(std::string_view text)
{
    for (char c : text)
        if (!XmlIsSpace(c))
            return false;
    return true;
}

bool XmlNameMatches(std::string_view name, const CXmlNode *node)
{
    return node != nullptr && name == node->m_strName;
}

namespace {

void RecordError(CXmlParseOptions *options, int code, const char *position, std::string message)
{
    if (options->bError)
        return; // only the first error is kept
    options->bError = 1;
    options->pErrorPos = position;
    options->nErrorCode = code;
    options->strError = std::move(message);
}

// Stores [begin, end) into `value` as the options ask: trimmed, unescaped, entity-decoded
// (with the character references that the writer uses for what trimming and backslashes would
// otherwise change).
void StoreValue(const char *begin, const char *end, std::string &value, const CXmlParseOptions *o)
{
    XmlSetString(begin, end, value, o->bTrimValue != 0, o->chEscape);
    if (o->bDecodeEntities && o->pEntities != nullptr) {
        std::string decoded;
        o->pEntities->DecodeToString(decoded, value.c_str(), true);
        value = std::move(decoded);
    }
}

// Elements and their freeing recurse per level, so nesting is bounded to keep hostile or broken
// input from exhausting the stack. Descriptions nest four levels deep.
constexpr int kMaxXmlDepth = 256;

bool NestedTooDeeply(const CXmlNode *node)
{
    int depth = 0;
    for (; node != nullptr; node = node->m_pParent)
        if (++depth >= kMaxXmlDepth)
            return true;
    return false;
}

// A text run ends at the first "<" that a backslash does not protect, or at the end.
const char *ReadTextRun(const char *p, std::string &value, const CXmlParseOptions *o)
{
    const char *end = XmlFindChar(p, '<', '\\');
    StoreValue(p, end, value, o);
    return end;
}

} // namespace

const char *CXmlNode::Load(const char *text, CXmlParseOptions *options)
{
    Close();
    if (text == nullptr)
        return nullptr;
    const char *p = std::strchr(text, '<');
    if (p == nullptr)
        return nullptr;
    if (p[1] == '/')
        return p; // an end tag: it belongs to the caller

    const char *nameBegin = p + 1;
    const char *nameEnd = XmlFindAnyOf(nameBegin, " />", 0);
    if (*nameEnd == '\0')
        return nullptr;
    m_strName.assign(nameBegin, nameEnd);

    const char *r = LoadAttributes(nameEnd, options);
    if (r == nullptr)
        return nullptr;
    if (*r == '/') {
        if (r[1] == '>')
            return r + 2;
        RecordError(options, XmlErrorElementNotClosed, r + 1, "Element must be closed.");
        return nullptr;
    }

    return LoadContent(r + 1, options);
}

const char *CXmlNode::LoadContent(const char *p, CXmlParseOptions *options)
{
    if (XmlIsBlank(m_strValue))
        p = ReadTextRun(p, m_strValue, options);

    while (*p != '\0') {
        if (std::strchr(p, '<') == nullptr)
            break; // only text is left: the input ends inside this element
        if (p[0] == '<' && p[1] != '/' && NestedTooDeeply(this)) {
            RecordError(options, XmlErrorMissingEndTag, p,
                        "elements are nested more than " + std::to_string(kMaxXmlDepth) + " levels deep");
            return nullptr;
        }
        auto child = std::make_unique<CXmlNode>();
        child->m_pParent = this;
        p = child->Load(p, options);
        if (!child->m_strName.empty())
            m_children.push_back(std::move(child));
        if (p == nullptr)
            return nullptr;
        if (p[0] == '<' && p[1] == '/')
            return LoadEndTag(p, options);
        if (XmlIsBlank(m_strValue) && *p != '<')
            p = ReadTextRun(p, m_strValue, options);
    }

    // The text ended inside this element, before its end tag: truncated input is an error, not
    // an element that quietly ends with the text.
    RecordError(options, XmlErrorMissingEndTag, p + std::strlen(p),
                m_strName + " must be closed with </" + m_strName + ">");
    return nullptr;
}

const char *CXmlNode::LoadEndTag(const char *p, CXmlParseOptions *options)
{
    const char *s = XmlSkipSpaces(p + 2);
    const char *e = XmlFindAnyOf(s, " >", 0);
    if (*e == '\0') {
        RecordError(options, XmlErrorMissingEndTag, s, "it must be closed with </" + m_strName + ">");
        return nullptr;
    }
    const std::string_view endName(s, static_cast<std::size_t>(e - s));
    if (XmlNameMatches(endName, this))
        return e + 1;
    RecordError(options, XmlErrorMismatchedEndTag, e + 1,
                "'<" + m_strName + "> ... </" + std::string(endName) + ">' is not wel-formed.");
    return nullptr;
}

const char *CXmlNode::LoadAttributes(const char *p, CXmlParseOptions *options)
{
    for (;;) {
        if (*p == '\0')
            return nullptr; // the start tag is unfinished
        p = XmlSkipSpaces(p);
        if (*p == '>' || *p == '/')
            return p;
        const char *e = XmlFindAnyOf(p, " =", 0);
        if (*e == '\0') {
            RecordError(options, XmlErrorAttribute, p, "<" + m_strName + "> attribute has error ");
            return nullptr;
        }
        CXmlAttr *attr = AppendAttr(std::string_view(p, static_cast<std::size_t>(e - p)));
        p = XmlSkipSpaces(e);
        if (*p != '=')
            continue; // an attribute without a value
        p = XmlSkipSpaces(p + 1);
        if (*p == '"' || *p == '\'') {
            const char *begin = p + 1;
            const char *end = XmlFindChar(begin, *p, '\\');
            StoreValue(begin, end, attr->m_strValue, options);
            p = *end != '\0' ? end + 1 : end;
        } else {
            const char *end = XmlFindAnyOf(p, " >", 0);
            StoreValue(p, end, attr->m_strValue, options);
            p = end;
        }
    }
}
