/*
 * These helpers wrap the CXmlNode look-ups so that a null node gives nullptr, an empty list, an
 * empty text or the caller's default, and never dereferences a missing element.
 */
#include "swf/BuilderXml.h"

#include <cstdlib>
#include <cstring>

CXmlNode *XmlChild(CXmlNode *node, const char *name)
{
    return node ? node->GetChild(name) : nullptr;
}

std::vector<CXmlNode *> XmlChildren(CXmlNode *node)
{
    std::vector<CXmlNode *> children;
    if (node)
        node->GetChildren(children);
    return children;
}

const char *XmlAttr(CXmlNode *node, const char *name)
{
    return node ? node->GetAttrValue(name) : nullptr;
}

std::string XmlAttrText(CXmlNode *node, const char *name)
{
    const char *value = XmlAttr(node, name);
    return value ? value : "";
}

int XmlAttrInt(CXmlNode *node, const char *name, int absent)
{
    const char *value = XmlAttr(node, name);
    // An attribute that is present but not a number reads as atoi's 0, not as `absent`.
    return value ? std::atoi(value) : absent;
}

bool XmlAttrIs(CXmlNode *node, const char *name, const char *text)
{
    const char *value = XmlAttr(node, name);
    return value && std::strcmp(value, text) == 0;
}

std::unique_ptr<CXmlNode> XmlParseDescription(const char *text)
{
    auto root = std::make_unique<CXmlNode>();
    if (!root->Load(text, &g_xmlParseOptions))
        return nullptr;
    return root;
}
