/*
 * Serializes a CXmlNode tree to XML text: ToXmlString starts an empty string, and AppendTo walks
 * the node depth first, appending the node, its attributes (each from CXmlAttr::ToXmlString) and
 * its children to that one string. Values go through the options' entity encoder when escaping is
 * on. The options are shared and changed during the walk: nTabBase rises by one while a node's
 * children are written and falls after, so each line break is indented to the node's depth.
 */
#include "model/XmlNode.h"

CXmlWriteOptions g_xmlWriteOptions = {1, 1, '"', &g_xmlEntities, 0};

namespace {

// Encoded with character references too, so that the reader gives back every value exactly.
void AppendEncoded(std::string &out, const std::string &value, const CXmlWriteOptions *options)
{
    if (options->bEscapeEntities && options->pEntities != nullptr) {
        std::string encoded;
        options->pEntities->EncodeToString(encoded, value.c_str(), true);
        out += encoded;
    } else {
        out += value;
    }
}

// Starts a new line indented by `tabs` tab characters; zero or a negative count adds no tabs.
void AppendLineBreak(std::string &out, int tabs)
{
    out += "\r\n";
    if (tabs > 0)
        out.append(static_cast<std::size_t>(tabs), '\t');
}

} // namespace

std::string CXmlAttr::ToXmlString(const CXmlWriteOptions *options) const
{
    std::string out = m_strName;
    out += '=';
    out += options->chQuote;
    AppendEncoded(out, m_strValue, options);
    out += options->chQuote;
    // Each attribute ends with a space, so attributes need no separator between them; the last one
    // leaves a space before the bracket.
    out += ' ';
    return out;
}

std::string CXmlNode::ToXmlString(CXmlWriteOptions *options) const
{
    std::string out;
    AppendTo(out, options);
    return out;
}

void CXmlNode::AppendTo(std::string &out, CXmlWriteOptions *options) const
{
    const bool newLines = options->bNewLines != 0;
    const bool hasChildren = !m_children.empty();
    if (newLines)
        AppendLineBreak(out, options->nTabBase);
    out += '<';
    out += m_strName;
    if (!m_attrs.empty()) {
        out += ' ';
        for (const auto &attr : m_attrs)
            out += attr->ToXmlString(options);
    }
    // A node with neither children nor text closes itself, e.g. <a x="1" />.
    if (!hasChildren && m_strValue.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    // Only nodes with children indent; a text-only node stays on one line as <a>text</a>.
    if (newLines && hasChildren)
        ++options->nTabBase;
    for (const auto &child : m_children)
        child->AppendTo(out, options);
    if (!m_strValue.empty()) {
        if (newLines && hasChildren)
            AppendLineBreak(out, options->nTabBase);
        AppendEncoded(out, m_strValue, options);
    }
    if (newLines && hasChildren)
        AppendLineBreak(out, options->nTabBase - 1);
    out += "</";
    out += m_strName;
    out += '>';
    // Restores the depth, so siblings and the caller indent as they did before this node.
    if (newLines && hasChildren)
        --options->nTabBase;
}
