#pragma once
// How the builder reads the movie description tree: element and attribute look-ups by exact
// name, with the defaults the builder applies to absent attributes.

#include "model/XmlNode.h"

#include <memory>
#include <string>
#include <vector>

// The first child element of that name, or nullptr.
CXmlNode *XmlChild(CXmlNode *node, const char *name);
// Every child element in document order.
std::vector<CXmlNode *> XmlChildren(CXmlNode *node);
// The attribute's text, or nullptr when absent (an empty attribute gives "").
const char *XmlAttr(CXmlNode *node, const char *name);
// The attribute's text, empty when absent.
std::string XmlAttrText(CXmlNode *node, const char *name);
// The attribute read with atoi, or `absent` when there is no such attribute.
int XmlAttrInt(CXmlNode *node, const char *name, int absent);
// True only when the attribute's text equals `text` exactly.
bool XmlAttrIs(CXmlNode *node, const char *name, const char *text);
// Parses a whole description text; nullptr when it is not well formed.
std::unique_ptr<CXmlNode> XmlParseDescription(const char *text);
