/*
 * Builds and queries an element tree in which each node owns its children and attributes through
 * unique_ptr and each of them points back to its parent without owning it. Create functions hand
 * out owned objects; the Append functions adopt them, set the parent and return a raw pointer that
 * stays valid while the tree holds the object. Lookups scan in document order and return the first
 * match.
 */
#include "model/XmlNode.h"

CXmlNode::~CXmlNode()
{
    Close();
}

void CXmlNode::Close()
{
    m_strName.clear();
    // Clearing the owning vectors frees each subtree recursively.
    m_children.clear();
    m_attrs.clear();
}

std::unique_ptr<CXmlNode> CXmlNode::CreateNode(std::string_view name, const char *value)
{
    // A null value becomes an empty one.
    return CreateNode(name, std::string_view(value != nullptr ? value : ""));
}

std::unique_ptr<CXmlNode> CXmlNode::CreateNode(std::string_view name, std::string_view value)
{
    auto node = std::make_unique<CXmlNode>();
    node->m_strName = name;
    node->m_strValue = value;
    return node;
}

CXmlNode *CXmlNode::AppendChild(std::unique_ptr<CXmlNode> child)
{
    // A null child is ignored and reported as null.
    if (!child)
        return nullptr;
    child->m_pParent = this;
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

std::unique_ptr<CXmlAttr> CXmlNode::CreateAttr(std::string_view name, const char *value)
{
    auto attr = std::make_unique<CXmlAttr>();
    attr->m_strName = name;
    attr->m_strValue = value != nullptr ? value : "";
    return attr;
}

CXmlAttr *CXmlNode::AppendAttr(std::string_view name, const char *value)
{
    auto attr = CreateAttr(name, value);
    attr->m_pParent = this;
    m_attrs.push_back(std::move(attr));
    return m_attrs.back().get();
}

CXmlAttr *CXmlNode::AppendAttr(std::string_view name, std::string_view value)
{
    // Creates the attribute with an empty value, then assigns the view, which need not be
    // NUL-terminated.
    CXmlAttr *attr = AppendAttr(name);
    attr->m_strValue = value;
    return attr;
}

CXmlNode *CXmlNode::GetChild(std::string_view name) const
{
    for (const auto &child : m_children)
        if (child && child->m_strName == name)
            return child.get();
    return nullptr;
}

CXmlAttr *CXmlNode::GetAttr(std::string_view name) const
{
    for (const auto &attr : m_attrs)
        if (attr && attr->m_strName == name)
            return attr.get();
    return nullptr;
}

const char *CXmlNode::GetAttrValue(std::string_view name) const
{
    const CXmlAttr *attr = GetAttr(name);
    // The pointer stays valid until that attribute's value changes or the attribute is freed.
    return attr != nullptr ? attr->m_strValue.c_str() : nullptr;
}

const char *CXmlNode::GetChildAttrValue(std::string_view childName, std::string_view attrName) const
{
    const CXmlNode *child = GetChild(childName);
    return child != nullptr ? child->GetAttrValue(attrName) : nullptr;
}

std::vector<CXmlNode *> &CXmlNode::GetChildren(std::vector<CXmlNode *> &out) const
{
    out.clear();
    out.reserve(m_children.size());
    for (const auto &child : m_children)
        out.push_back(child.get());
    return out;
}
