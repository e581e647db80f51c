#include "swf/FontUsage.h"

#include "swf/BuilderGlobals.h"
#include "swf/BuilderXml.h"
#include "swf/GlyphFontWriter.h"

#include "platform/nls/Utf8.h"
#include "platform/tempdir/RunTempFolder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include <unistd.h>

CFontUsage *g_fontUsageList = nullptr;

void FontUsageName(const std::string &faceName, char (&name)[32])
{
    std::size_t length = 0;
    for (std::size_t pos = 0; pos < faceName.size() && faceName[pos] != '\0';) {
        const auto ch = quillo::nls::NextUtf8Char(faceName, pos);
        if (pos + ch.length > sizeof name - 1)
            break;
        pos += ch.length;
        length = pos;
    }
    std::memcpy(name, faceName.data(), length);
    name[length] = '\0';
}

std::string FontUsageFilePath(const CFontUsage &record)
{
    std::string folder;
    try {
        folder = quillo::RunTempFolder();
    } catch (const std::system_error &) {
        return {}; // no temporary folder: no font file (its texts are not drawn)
    }
    std::string name = record.m_szName;
    std::replace(name.begin(), name.end(), '/', '_');
    return folder + name + "_" + std::to_string(record.m_bItalic) + "_" + std::to_string(record.m_bBold) + ".fdb";
}

void AddFontUsage(CFontUsage *record, char *text)
{
    auto *node = static_cast<CFontText *>(std::malloc(sizeof(CFontText)));
    if (!node) {
        std::free(text);
        std::free(record);
        return;
    }
    node->m_pszText = text;
    node->m_pNext = nullptr;
    CFontUsage **link = &g_fontUsageList;
    for (; *link; link = &(*link)->m_pNext) {
        CFontUsage *r = *link;
        if (std::strcmp(r->m_szName, record->m_szName) == 0 && r->m_bBold == record->m_bBold &&
            r->m_bItalic == record->m_bItalic) {
            CFontText **tail = &r->m_pTexts;
            while (*tail)
                tail = &(*tail)->m_pNext;
            *tail = node;
            std::free(record);
            return;
        }
    }
    record->m_pNext = nullptr;
    record->m_pTexts = node;
    *link = record;
}

void PrepareFonts(CXmlNode *slides)
{
    for (CXmlNode *slide : XmlChildren(slides)) {
        CXmlNode *texts = XmlChild(slide, "Texts");
        if (!texts)
            continue;
        int count = 0;
        for (CXmlNode *element : XmlChildren(texts)) {
            if (count++ >= MAX_SLIDE_TEXTS)
                break;
            const std::string content = XmlAttrText(element, "Content");
            auto *record = static_cast<CFontUsage *>(std::calloc(1, sizeof(CFontUsage)));
            auto *copy = static_cast<char *>(std::malloc(content.size() + 1));
            if (!record || !copy) {
                std::free(record);
                std::free(copy);
                continue;
            }
            std::memcpy(copy, content.c_str(), content.size() + 1);
            FontUsageName(XmlAttrText(element, "FontName"), record->m_szName);
            record->m_bBold = XmlAttrIs(element, "Bold", "True") ? 1 : 0;
            record->m_bItalic = XmlAttrIs(element, "Italic", "True") ? 1 : 0;
            AddFontUsage(record, copy);
        }
    }

    for (CFontUsage *record = g_fontUsageList; record; record = record->m_pNext) {
        const std::string path = FontUsageFilePath(*record);
        if (path.empty())
            continue;
        try {
            CGlyphFontWriter writer(record->m_szName, record->m_bItalic, record->m_bBold);
            for (CFontText *text = record->m_pTexts; text; text = text->m_pNext)
                writer.AddText(text->m_pszText);
            // Two records can share a file name (a '/' written as '_'); each one loads its own
            // font right after writing it, so an earlier record's file makes room. The font file
            // itself is always a new file of this build.
            ::unlink(path.c_str());
            if (!writer.WriteFdbFile(path, quillo::FileCreation::NewOnly))
                continue;
        } catch (const CFontUnavailableError &) {
            continue; // no face at all: the record keeps no font and its texts are not drawn
        }
        FILE *file = std::fopen(path.c_str(), "rb");
        if (!file)
            continue;
        g_buildOpenFiles.push_back(file);
        record->m_pFont = loadSWFFontFromFile(file);
    }
}
