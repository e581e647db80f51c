#include "swf/Preloader.h"

#include "model/SlideList.h"
#include "model/WinTypes.h"
#include "platform/nls/Utf8.h"
#include "swf/BuildSwf.h"
#include "swf/BuilderXml.h"
#include "swf/FontUsage.h"

#include <string>

namespace {

constexpr int kBarDepth = 9000;
constexpr int kBoardDepth = 9001;
constexpr int kCaptionDepth = 9002;

void DrawRectangle(SWFShape shape, double x0, double y0, double x1, double y1)
{
    SWFShape_movePenTo(shape, x0, y0);
    SWFShape_drawLineTo(shape, x1, y0);
    SWFShape_drawLineTo(shape, x1, y1);
    SWFShape_drawLineTo(shape, x0, y1);
    SWFShape_drawLineTo(shape, x0, y0);
}

SWFMovieClip OneFrameClip(SWFShape shape)
{
    SWFMovieClip clip = newSWFMovieClip();
    SWFMovieClip_add(clip, (SWFBlock)shape);
    SWFMovieClip_nextFrame(clip);
    return clip;
}

} // namespace

void AddPreloader(CXmlNode *root)
{
    CXmlNode *preloader = XmlChild(root, "Preloader");
    if (!preloader)
        return;
    COLORREF color = RGB(0, 0, 0);
    const std::string text = XmlAttrText(preloader, "Color");
    if (text.size() == 7 && text[0] == '#')
        color = ParseHtmlColor(text);
    const BYTE r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);

    SWFShape board = newSWFShape();
    SWFShape_setLine(board, 0, r, g, b, 255);
    DrawRectangle(board, 1, 1, 202, 7);
    SWFMovieClip boardClip = OneFrameClip(board);

    SWFShape bar = newSWFShape();
    SWFFill fill = SWFShape_addSolidFill(bar, r, g, b, 120);
    SWFShape_setLine(bar, 0, r, g, b, 120);
    SWFShape_setRightFill(bar, fill);
    DrawRectangle(bar, 2, 2, 201, 6);
    SWFMovieClip barClip = OneFrameClip(bar);

    const double x = (g_movieWidth - 202) * 0.5, y = g_movieHeight * 0.5;
    SWFDisplayItem barItem = SWFMovie_add(g_movie, (SWFBlock)barClip);
    SWFDisplayItem_moveTo(barItem, x, y);
    SWFDisplayItem_setName(barItem, "bar_mc");
    SWFDisplayItem_setDepth(barItem, kBarDepth);
    SWFDisplayItem boardItem = SWFMovie_add(g_movie, (SWFBlock)boardClip);
    SWFDisplayItem_moveTo(boardItem, x, y);
    SWFDisplayItem_setName(boardItem, "board_mc");
    SWFDisplayItem_setDepth(boardItem, kBoardDepth);

    SWFDisplayItem captionItem = nullptr;
    if (SWFFont font = FindLoadedFont("Arial", false, false)) {
        SWFText caption = newSWFText();
        SWFText_setFont(caption, font);
        SWFText_setHeight(caption, 12);
        SWFText_setColor(caption, r, g, b, 255);
        SWFText_addString(caption, AnsiToUtf8("Loading...").c_str(), nullptr);
        captionItem = SWFMovie_add(g_movie, (SWFBlock)caption);
        SWFDisplayItem_setName(captionItem, "Loading...");
        SWFDisplayItem_setDepth(captionItem, kCaptionDepth);
        SWFDisplayItem_moveTo(captionItem, x + 2, y - 3);
    }

    SWFMovie_labelFrame(g_movie, "Preloader");
    AddMovieScript("byteloaded = _root.getBytesLoaded();");
    AddMovieScript("bytetotal = _root.getBytesTotal();");
    AddMovieScript("loaded = int ((byteloaded / bytetotal) * 100);");
    AddMovieScript("bar_mc._xscale = loaded;");
    SWFMovie_nextFrame(g_movie);
    AddMovieScript("if(byteloaded < bytetotal){_root.gotoAndPlay('Preloader');}");
    SWFMovie_nextFrame(g_movie);

    SWFMovie_remove(g_movie, barItem);
    SWFMovie_remove(g_movie, boardItem);
    if (captionItem)
        SWFMovie_remove(g_movie, captionItem);
}
