#pragma once
// The fonts of one build: one record per face name, bold and italic combination, with the SWF
// font loaded for it and the texts drawn in it. Records, text nodes and text copies are
// allocated with malloc and owned by g_fontUsageList.

#include "platform/swfkit/ming.h"

#include <string>

class CXmlNode;

struct CFontText {
    char *m_pszText;
    CFontText *m_pNext;
};

struct CFontUsage {
    char m_szName[32];
    unsigned char m_bBold;
    unsigned char m_bItalic;
    SWFFont m_pFont;
    CFontText *m_pTexts;
    CFontUsage *m_pNext;
};

extern CFontUsage *g_fontUsageList;

// Files `text` under the record with the same name, bold and italic, or appends `record`;
// takes ownership of both.
void AddFontUsage(CFontUsage *record, char *text);
// Collects the fonts of every slide text, writes their font files and loads them.
void PrepareFonts(CXmlNode *slides);

// A face name as a record holds it: at most 31 bytes, cut at a character boundary, so that a
// longer FontName still finds its own record.
void FontUsageName(const std::string &faceName, char (&name)[32]);
// The record's font file: "<temporary folder><name>_<italic>_<bold>.fdb", with every '/' of the
// name written as '_' so that a face name cannot lead the file out of the folder.
std::string FontUsageFilePath(const CFontUsage &record);
