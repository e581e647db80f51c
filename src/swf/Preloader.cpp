/*
 * Adds a loading screen to the start of the main timeline: a framed progress bar centred on the
 * stage with an optional caption, followed by two frames that keep looping until all of the
 * movie's bytes have arrived. The bar's clip is named `bar_mc` so that the loop's script can set
 * its horizontal scale to the percentage loaded. Once the loop's frames are emitted, the
 * preloader's items are removed so the slides that follow do not show them.
 */
#include "swf/Preloader.h"

#include "model/SlideList.h"
#include "model/WinTypes.h"
#include "platform/nls/Utf8.h"
#include "swf/BuilderGlobals.h"
#include "swf/BuilderXml.h"
#include "swf/FontUsage.h"
#include "swf/HtmlColor.h"

#include <string>

namespace {

// The bar lies below the board, which draws the frame around it, and the caption is on top of
// both.
constexpr int kBarDepth = 9000;
constexpr int kBoardDepth = 9001;
constexpr int kCaptionDepth = 9002;

SWFMovieClip OneFrameClip(SWFShape shape)
{
    SWFMovieClip clip = newSWFMovieClip();
    SWFMovieClip_add(clip, (SWFBlock)shape);
    SWFMovieClip_nextFrame(clip);
    return clip;
}

SWFDisplayItem PlaceClip(SWFMovieClip clip, double x, double y, const char *name, int depth)
{
    // Added to the current frame of g_movie, so a clip appears from the frame being built onward.
    SWFDisplayItem item = SWFMovie_add(g_movie, (SWFBlock)clip);
    SWFDisplayItem_moveTo(item, x, y);
    SWFDisplayItem_setName(item, name);
    SWFDisplayItem_setDepth(item, depth);
    return item;
}

// The "Loading..." caption in the build's regular Arial font; nothing without that font.
SWFDisplayItem AddCaption(BYTE r, BYTE g, BYTE b, double x, double y)
{
    SWFFont font = FindLoadedFont("Arial", false, false);
    // Without a loaded regular Arial the preloader still works, only without its caption.
    if (!font)
        return nullptr;
    SWFText caption = newSWFText();
    SWFText_setFont(caption, font);
    SWFText_setHeight(caption, 12);
    SWFText_setColor(caption, r, g, b, 255);
    SWFText_addString(caption, AnsiToUtf8("Loading...").c_str(), nullptr);
    SWFDisplayItem item = SWFMovie_add(g_movie, (SWFBlock)caption);
    SWFDisplayItem_setName(item, "Loading...");
    SWFDisplayItem_setDepth(item, kCaptionDepth);
    // Drawn just above the frame of the bar, since the 12-unit text is placed 3 units above y.
    SWFDisplayItem_moveTo(item, x + 2, y - 3);
    return item;
}

// Two frames: the first scales the bar to the share loaded, the second goes back to the first
// until everything has arrived.
void AddLoadingLoop()
{
    // The label is where the second frame jumps back to. The scripts rerun on each pass, so the
    // bar grows as bytes arrive: with half loaded, `loaded` is 50 and bar_mc is drawn at 50%
    // width.
    SWFMovie_labelFrame(g_movie, "Preloader");
    AddMovieScript("byteloaded = _root.getBytesLoaded();");
    AddMovieScript("bytetotal = _root.getBytesTotal();");
    AddMovieScript("loaded = int ((byteloaded / bytetotal) * 100);");
    AddMovieScript("bar_mc._xscale = loaded;");
    SWFMovie_nextFrame(g_movie);
    // Once everything has loaded the jump is skipped and the timeline plays on into the first
    // slide.
    AddMovieScript("if(byteloaded < bytetotal){_root.gotoAndPlay('Preloader');}");
    SWFMovie_nextFrame(g_movie);
}

} // namespace

void AddPreloader(CXmlNode *root)
{
    CXmlNode *preloader = XmlChild(root, "Preloader");
    if (!preloader)
        return;
    // Black when the Preloader element has no readable Color. The same colour is used for the
    // frame outline, the bar and the caption.
    const COLORREF color = HtmlColorOr(XmlAttrText(preloader, "Color"), RGB(0, 0, 0));
    const BYTE r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);

    SWFShape board = newSWFShape();
    SWFShape_setLine(board, 0, r, g, b, 255);
    DrawRectangle(board, 1, 1, 202, 7);
    SWFMovieClip boardClip = OneFrameClip(board);

    // The bar is the frame's colour at alpha 120, inset inside the outline.
    SWFShape bar = NewFilledRectangle(color, 120, 2, 2, 201, 6);
    SWFMovieClip barClip = OneFrameClip(bar);

    // 202 is the frame's width, so x centres it horizontally, and y is the stage's vertical
    // middle.
    const double x = (g_movieWidth - 202) * 0.5, y = g_movieHeight * 0.5;
    SWFDisplayItem barItem = PlaceClip(barClip, x, y, "bar_mc", kBarDepth);
    SWFDisplayItem boardItem = PlaceClip(boardClip, x, y, "board_mc", kBoardDepth);
    SWFDisplayItem captionItem = AddCaption(r, g, b, x, y);

    AddLoadingLoop();

    // The removal happens on the frame after the loop, so the loop frames still show the items.
    SWFMovie_remove(g_movie, barItem);
    SWFMovie_remove(g_movie, boardItem);
    if (captionItem)
        SWFMovie_remove(g_movie, captionItem);
}
