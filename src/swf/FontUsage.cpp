#include "swf/FontUsage.h"

#include "swf/BuilderGlobals.h"
#include "swf/BuilderXml.h"
#include "swf/GlyphFontWriter.h"

#include "platform/inputfile/InputFile.h"
#include "platform/nls/Utf8.h"
#include "platform/tempdir/RunTempFolder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include <unistd.h>

std::vector<CFontUsage> g_fontUsageList;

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

namespace {

bool SameFont(const CFontUsage &r, const char *name, bool bold, bool italic)
{
    return std::strcmp(r.m_szName, name) == 0 && r.m_bBold == bold && r.m_bItalic == italic;
}

// Gathers the texts of every slide's Texts element (at most MAX_SLIDE_TEXTS each) by font.
void CollectSlideTexts(CXmlNode *slides)
{
    for (CXmlNode *slide : XmlChildren(slides)) {
        CXmlNode *texts = XmlChild(slide, "Texts");
        if (!texts)
            continue;
        int count = 0;
        for (CXmlNode *element : XmlChildren(texts)) {
            if (count++ >= MAX_SLIDE_TEXTS)
                break;
            CFontUsage record;
            FontUsageName(XmlAttrText(element, "FontName"), record.m_szName);
            record.m_bBold = XmlAttrIs(element, "Bold", "True") ? 1 : 0;
            record.m_bItalic = XmlAttrIs(element, "Italic", "True") ? 1 : 0;
            AddFontUsage(std::move(record), XmlAttrText(element, "Content"));
        }
    }
}

// Writes the record's font file with the glyphs of its texts and loads it; the record keeps no
// font when the file cannot be written or read back.
void LoadFont(CFontUsage &record)
{
    const std::string path = FontUsageFilePath(record);
    if (path.empty())
        return;
    try {
        CGlyphFontWriter writer(record.m_szName, record.m_bItalic, record.m_bBold);
        for (const std::string &text : record.m_texts)
            writer.AddText(text.c_str());
        // Two records can share a file name (a '/' written as '_'); each one loads its own
        // font right after writing it, so an earlier record's file makes room. The font file
        // itself is always a new file of this build.
        ::unlink(path.c_str());
        if (!writer.WriteFdbFile(path, quillo::FileCreation::NewOnly))
            return;
    } catch (const CFontUnavailableError &) {
        return; // no face at all: the record keeps no font and its texts are not drawn
    }
    FILE *file = quillo::inputfile::InputFile::Open(path).Release();
    if (!file)
        return;
    g_buildOpenFiles.push_back(file);
    record.m_pFont = loadSWFFontFromFile(file);
}

} // namespace

void AddFontUsage(CFontUsage record, std::string text)
{
    for (CFontUsage &r : g_fontUsageList) {
        if (SameFont(r, record.m_szName, record.m_bBold, record.m_bItalic)) {
            r.m_texts.push_back(std::move(text));
            return;
        }
    }
    record.m_texts.assign(1, std::move(text));
    g_fontUsageList.push_back(std::move(record));
}

SWFFont FindLoadedFont(const char *name, bool bold, bool italic)
{
    for (const CFontUsage &r : g_fontUsageList)
        if (SameFont(r, name, bold, italic) && r.m_pFont)
            return r.m_pFont;
    return nullptr;
}

void PrepareFonts(CXmlNode *slides)
{
    CollectSlideTexts(slides);
    for (CFontUsage &record : g_fontUsageList)
        LoadFont(record);
}
