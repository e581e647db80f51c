#pragma once
// The fonts of one build: one record per face name, bold and italic combination, with the SWF
// font loaded for it and the texts drawn in it. g_fontUsageList holds the records in the order
// their combination first came; the build object (CSwfBuild) destroys their fonts and deletes
// their font files when the build ends.

#include "platform/swfkit/ming.h"

#include <string>
#include <vector>

class CXmlNode;

struct CFontUsage {
    char m_szName[32] = {};
    unsigned char m_bBold = 0;
    unsigned char m_bItalic = 0;
    SWFFont m_pFont = nullptr;
    std::vector<std::string> m_texts; // the texts drawn in this font, in the order they came
};

extern std::vector<CFontUsage> g_fontUsageList;

// Files `text` under the record with the same name, bold and italic, or appends `record` with
// `text` as its first text.
void AddFontUsage(CFontUsage record, std::string text);
// The loaded font of the first record with this name, bold and italic; nullptr when there is none.
SWFFont FindLoadedFont(const char *name, bool bold, bool italic);
// Collects the fonts of every slide text, writes their font files and loads them.
void PrepareFonts(CXmlNode *slides);

// A face name as a record holds it: at most 31 bytes, cut at a character boundary, so that a
// longer FontName still finds its own record.
void FontUsageName(const std::string &faceName, char (&name)[32]);
// The record's font file: "<temporary folder><name>_<italic>_<bold>.fdb", with every '/' of the
// name written as '_' so that a face name cannot lead the file out of the folder.
std::string FontUsageFilePath(const CFontUsage &record);
