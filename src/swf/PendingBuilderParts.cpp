// Stand-ins for the builder's fonts, texts, sounds, navigation bar and preloader until they
// are written: fonts are only recorded, nothing else is added to the movie.

#include "swf/FontUsage.h"
#include "swf/NavigationBar.h"
#include "swf/Preloader.h"
#include "swf/SlideTexts.h"
#include "swf/SoundClip.h"

#include <cstdlib>
#include <cstring>

CFontUsage *g_fontUsageList = nullptr;

void AddFontUsage(CFontUsage *record, char *text)
{
    CFontText *node = static_cast<CFontText *>(std::malloc(sizeof(CFontText)));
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
        if (std::strcmp(r->m_szName, record->m_szName) == 0 && r->m_bBold == record->m_bBold
            && r->m_bItalic == record->m_bItalic) {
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

void PrepareFonts(CXmlNode *) {}

void AddSlideTexts(CXmlNode *, SWFDisplayItem *) {}

SWFMovieClip MakeSoundClip(const char *, bool)
{
    return nullptr;
}

void AddNavigationBar(CXmlNode *) {}

void AddPreloader(CXmlNode *) {}
