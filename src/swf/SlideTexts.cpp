/*
 * Draws each element of the slide's Texts node, up to MAX_SLIDE_TEXTS, as an SWFText on the main
 * timeline, with its font looked up among the loaded fonts by name, boldness and italics.
 */
#include "swf/SlideTexts.h"

#include "model/WinTypes.h"
#include "platform/nls/Utf8.h"
#include "swf/BuilderGlobals.h"
#include "swf/BuilderXml.h"
#include "swf/FontUsage.h"
#include "swf/HtmlColor.h"

#include <string>

namespace {

constexpr int kDefaultSize = 20;
constexpr int kDefaultPos = 5;

} // namespace

void AddSlideTexts(CXmlNode *slide, SWFDisplayItem *items)
{
    CXmlNode *texts = XmlChild(slide, "Texts");
    if (!texts)
        return;
    int i = 0;
    for (CXmlNode *element : XmlChildren(texts)) {
        // Texts beyond the slots are skipped.
        if (i >= MAX_SLIDE_TEXTS)
            break;
        char name[sizeof(CFontUsage::m_szName)];
        FontUsageName(XmlAttrText(element, "FontName"), name);
        SWFFont font = FindLoadedFont(name, XmlAttrIs(element, "Bold", "True"), XmlAttrIs(element, "Italic", "True"));
        if (!font)
            return; // this text and the slide's later ones are not drawn
        const int size = XmlAttrInt(element, "Size", kDefaultSize);
        // A missing or unreadable Color gives white.
        const COLORREF color = HtmlColorOr(XmlAttrText(element, "Color"), RGB(255, 255, 255));

        SWFText text = newSWFText();
        SWFText_setFont(text, font);
        SWFText_setHeight(text, static_cast<float>(size));
        SWFText_setColor(text, GetRValue(color), GetGValue(color), GetBValue(color), 255);
        SWFText_addString(text, AnsiToUtf8(XmlAttrText(element, "Content")).c_str(), nullptr);
        SWFDisplayItem item = SWFMovie_add(g_movie, (SWFBlock)text);
        items[i] = item;
        // YPos is shifted down by the size: with the defaults the text goes to (5, 25).
        SWFDisplayItem_move(item, XmlAttrInt(element, "XPos", kDefaultPos),
                            XmlAttrInt(element, "YPos", kDefaultPos) + size);
        // One depth per text, so the i-th text never replaces another one.
        SWFDisplayItem_setDepth(item, DEPTH_TEXT_BASE + i);
        ++i;
    }
}
