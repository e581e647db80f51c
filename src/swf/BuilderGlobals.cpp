/*
 * Holds the state that every step of one movie build shares, and the CSwfBuild object that empties
 * it when a build starts and releases it when the build ends. The rest are helpers the steps
 * share: a message hook, a script adder, checks of how many frames and characters are left, and
 * rectangle drawing in the stage size and background colour.
 */
#include "swf/BuilderGlobals.h"

#include "model/SlideList.h"
#include "swf/FontUsage.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

SWFMovie g_movie = nullptr;
SWFButton g_movieLinkButton = nullptr;
SWFButton g_navButtons[6] = {};
std::vector<SWFButton> g_slideLinkButtons;
int g_curSlide = 0;
int g_totalSlides = 0;
bool g_slideHasSound = false;
std::set<std::string> g_unusablePhotos;
std::vector<FILE *> g_buildOpenFiles;

namespace {

void DestroyButton(SWFButton &button)
{
    if (button)
        destroySWFButton(button);
    // Set to null even when it already was, so a later pass over the same slot finds it empty and
    // never destroys it twice.
    button = nullptr;
}

// Each font's file is deleted under the name PrepareFonts wrote it.
void FreeFontUsage()
{
    for (CFontUsage &record : g_fontUsageList) {
        std::remove(FontUsageFilePath(record).c_str());
        if (record.m_pFont)
            destroySWFFont(record.m_pFont);
    }
    g_fontUsageList.clear();
}

} // namespace

CSwfBuild::CSwfBuild()
{
    g_unusablePhotos.clear();
    g_movieLinkButton = nullptr;
    for (SWFButton &button : g_navButtons)
        button = nullptr;
}

CSwfBuild::~CSwfBuild()
{
    // The font and sound streams close first, because they were kept open only for the save, which
    // has already happened or been abandoned here.
    for (FILE *file : g_buildOpenFiles)
        std::fclose(file);
    g_buildOpenFiles.clear();
    DestroyButton(g_movieLinkButton);
    for (SWFButton &button : g_navButtons)
        DestroyButton(button);
    for (SWFButton &button : g_slideLinkButtons)
        DestroyButton(button);
    g_slideLinkButtons.clear();
    g_unusablePhotos.clear();
    FreeFontUsage();
    // g_movie is cleared only after the kit's collection has freed the movie, so the next build
    // never sees the old one.
    Ming_collectGarbage();
    g_movie = nullptr;
}

namespace {
BuilderMessageBox &MessageBoxHook()
{
    // A function-local static exists on first use, so ShowBuilderMessage works even when no box
    // was ever set.
    static BuilderMessageBox hook;
    return hook;
}
} // namespace

void SetBuilderMessageBox(BuilderMessageBox box)
{
    MessageBoxHook() = std::move(box);
}

void ShowBuilderMessage(const std::string &message)
{
    if (MessageBoxHook())
        MessageBoxHook()(message);
    else
        std::cerr << message << '\n';
}

void AddMovieScript(const std::string &script)
{
    if (SWFAction action = compileSWFActionCode(script.c_str()))
        SWFMovie_add(g_movie, (SWFBlock)action);
}

int MovieFramesLeft()
{
    // With 65530 frames closed this gives 4; a count at or past the cap gives 0, never a negative
    // number.
    return std::max(0, MAX_MOVIE_FRAMES - SWFMovie_getFrameCount(g_movie));
}

int MovieCharactersLeft()
{
    // The reserve is 2*200+64 = 464, so with 60000 blocks made this gives 65535-464-60000 = 5071.
    return std::max(0, MAX_MOVIE_CHARACTERS - SLIDE_CHARACTER_RESERVE - Ming_getBlockCount());
}

void DrawRectangle(SWFShape shape, double x0, double y0, double x1, double y1)
{
    SWFShape_movePenTo(shape, x0, y0);
    SWFShape_drawLineTo(shape, x1, y0);
    SWFShape_drawLineTo(shape, x1, y1);
    SWFShape_drawLineTo(shape, x0, y1);
    SWFShape_drawLineTo(shape, x0, y0);
}

void DrawStageRectangle(SWFShape shape)
{
    DrawRectangle(shape, 0, 0, g_movieWidth, g_movieHeight);
}

SWFShape NewFilledRectangle(std::uint32_t color, byte alpha, double x0, double y0, double x1, double y1)
{
    SWFShape shape = newSWFShape();
    SWFFill fill = SWFShape_addSolidFill(shape, GetRValue(color), GetGValue(color), GetBValue(color), alpha);
    // The outline shares the fill's colour and alpha, so a width-0 edge adds no visible border.
    SWFShape_setLine(shape, 0, GetRValue(color), GetGValue(color), GetBValue(color), alpha);
    SWFShape_setRightFill(shape, fill);
    DrawRectangle(shape, x0, y0, x1, y1);
    return shape;
}

SWFShape NewStageRectangle()
{
    return NewFilledRectangle(g_movieBgColor, 255, 0, 0, g_movieWidth, g_movieHeight);
}
