/*
 * Builds the navigation bar shown below the slide area: a filled strip across the movie's width
 * and, at its right end, a two-frame clip of round buttons whose ActionScript moves the root
 * timeline between the slide labels and plays or stops it. Every button has the same three shapes:
 * a black hit circle, a grey face with a white icon, and a copy of that face shifted up and left
 * by one unit while the pointer is over it. The buttons share `_root.curSlide`,
 * `_root.totalSlides` and `_root.bRun` with the movie's own scripts. Play and pause sit in the
 * same spot, one per frame; their release actions and the movie scripts added last decide which
 * frame the clip shows.
 */
#include "swf/NavigationBar.h"

#include "model/SlideList.h"
#include "model/WinTypes.h"
#include "swf/BuilderGlobals.h"
#include "swf/BuilderXml.h"
#include "swf/HtmlColor.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Button coordinates are laid out for a bar of this height, so the clip's scale is the bar's
// height divided by it.
constexpr int kDefaultBarHeight = 32;
constexpr COLORREF kDefaultBarColor = 0xAAAAAA;
// The button clip's depth on the main timeline; the bar itself uses DEPTH_NAV_BAR.
constexpr int kClipDepth = 9001;

// One closed run of the icon: the pen moves to the first point, then lines to the others.
using IconPath = std::vector<std::pair<double, double>>;

// Where a button sits: its circle is centred at (cx, 16) with radius 12 in the 32-unit strip.
// Centres are 26 units apart, and the rightmost circle ends at 120 + 12 = 132.
struct ButtonLook {
    double cx;
    std::vector<IconPath> icon;
};

// Play and pause share centre 68: they are never shown together, because the clip swaps them
// between its two frames.
const ButtonLook kFirst{16, {{{11, 16}, {17, 8}, {17, 16}, {23, 8}, {23, 16}, {23, 24}, {17, 16}, {17, 24}, {11, 16},
                              {11, 24}, {9, 24}, {9, 8}, {11, 8}, {11, 16}}}};
const ButtonLook kPrevious{42, {{{35, 16}, {41, 8}, {41, 16}, {47, 8}, {47, 16}, {47, 24}, {41, 16}, {41, 24}, {35, 16}}}};
const ButtonLook kPlay{68, {{{76, 16}, {64, 24}, {64, 8}, {76, 16}}}};
const ButtonLook kPause{68, {{{63, 8}, {63, 24}, {66, 24}, {66, 8}, {63, 8}}, {{70, 8}, {70, 24}, {73, 24}, {73, 8}, {70, 8}}}};
const ButtonLook kNext{94, {{{101, 16}, {95, 8}, {95, 16}, {89, 8}, {89, 16}, {89, 24}, {95, 16}, {95, 24}, {101, 16}}}};
const ButtonLook kLast{120, {{{125, 16}, {119, 8}, {119, 16}, {113, 8}, {113, 16}, {113, 24}, {119, 16}, {119, 24}, {125, 16},
                              {125, 24}, {127, 24}, {127, 8}, {125, 8}, {125, 16}}}};

// The hit area only: a plain circle at the button's centre. Its colour is never seen.
SWFShape CircleShape(double cx, byte r, byte g, byte b)
{
    SWFShape shape = newSWFShape();
    SWFShape_setRightFill(shape, SWFShape_addSolidFill(shape, r, g, b, 255));
    SWFShape_movePenTo(shape, cx, 16);
    SWFShape_drawCircle(shape, 12);
    return shape;
}

// The grey circle with the white icon, moved by `offset` in both directions.
SWFShape FaceShape(const ButtonLook &look, double offset)
{
    // The grey disc is drawn first and the icon after it, so the white fill lies on top. An offset
    // of -1 moves both the disc and the icon.
    SWFShape shape = newSWFShape();
    SWFShape_setRightFill(shape, SWFShape_addSolidFill(shape, 0x40, 0x40, 0x40, 255));
    SWFShape_movePenTo(shape, look.cx + offset, 16 + offset);
    SWFShape_drawCircle(shape, 12);
    SWFShape_setRightFill(shape, SWFShape_addSolidFill(shape, 255, 255, 255, 255));
    for (const IconPath &path : look.icon) {
        // Each path starts with a pen move, so paths are drawn separately; pause's two paths form
        // two separate white shapes.
        SWFShape_movePenTo(shape, path.front().first + offset, path.front().second + offset);
        for (std::size_t i = 1; i < path.size(); ++i)
            SWFShape_drawLineTo(shape, path[i].first + offset, path[i].second + offset);
    }
    return shape;
}

void AddButtonAction(SWFButton button, const std::string &script, int flags)
{
    // When the script does not compile, the button gets no action for that event and still shows.
    if (SWFAction action = compileSWFActionCode(script.c_str()))
        SWFButton_addAction(button, action, flags);
}

// The three shapes cover the four states: up and down share the plain face, and over uses the
// shifted face.
SWFButton MakeButton(const ButtonLook &look, const std::string &script)
{
    SWFButton button = newSWFButton();
    SWFButton_addShape(button, (SWFCharacter)CircleShape(look.cx, 0, 0, 0), SWFBUTTON_HIT);
    SWFButton_addShape(button, (SWFCharacter)FaceShape(look, 0), SWFBUTTON_UP | SWFBUTTON_DOWN);
    SWFButton_addShape(button, (SWFCharacter)FaceShape(look, -1), SWFBUTTON_OVER);
    AddButtonAction(button, script, SWFBUTTON_MOUSEDOWN);
    return button;
}

// Names the current slide's sound clip and its off label, as `slide<N>_sound_mc` and
// `slide<N>_sound_off`, matching the names BuildSlide gives. The `with(eval(curstr))` steps below
// send that clip to its off label before leaving the slide.
const char *const kSoundNames = "curstr2='slide'+_root.curSlide+'_sound_off';"
                                "curstr='_root.slide'+_root.curSlide+'_sound_mc';";
// Leaving a slide with gotoAndStop halts the root; this restarts it when the show was running.
const char *const kResume = "if(_root.bRun==1){_root.play();}";
// Without looping, a jump that lands on the last frame leaves the movie stopped there.
const char *const kStopAtEnd = "if(_root._currentFrame == _root._totalFrames){_root.stop();}";

} // namespace

SWFButton MakeFirstButton()
{
    // On slide 1 nothing happens except the resume check.
    return MakeButton(kFirst, std::string(kSoundNames) +
                                  "if(_root.curSlide>1){with(eval(curstr)){gotoAndstop(curstr2);}}"
                                  "if(_root.curSlide>1){_root.gotoAndStop('Slide_1');}" +
                                  kResume);
}

SWFButton MakePreviousButton()
{
    std::string script = kSoundNames;
    // With looping, previous from slide 1 goes to the last slide's label. Without it, slide 1
    // stays where it is.
    if (g_movieLoop)
        script += "with(eval(curstr)){gotoAndstop(curstr2);}"
                  "if(_root.curSlide>1){_root.curSlide=_root.curSlide-1;_root.gotoAndStop('Slide_'+_root.curSlide);}"
                  "else if(_root.curSlide==1){_root.gotoAndStop(('Slide_'+_root.totalSlides));}";
    else
        script += "if(_root.curSlide>1){with(eval(curstr)){gotoAndstop(curstr2);}}"
                  "if(_root.curSlide>1){_root.curSlide=_root.curSlide-1;_root.gotoAndStop('Slide_'+_root.curSlide);}";
    return MakeButton(kPrevious, script + kResume);
}

SWFButton MakeNextButton()
{
    std::string script = kSoundNames;
    // With looping, next from the last slide wraps to Slide_1. Without it, kStopAtEnd is appended
    // after the resume check, so it can undo that play on the final frame.
    if (g_movieLoop)
        script += std::string("with(eval(curstr)){gotoAndstop(curstr2);}"
                              "if(_root.curSlide<_root.totalSlides){_root.curSlide=_root.curSlide+1;_root.gotoAndStop('Slide_'+_root.curSlide);}"
                              "else if(_root.curSlide==_root.totalSlides){_root.gotoAndStop('Slide_1');}") +
                  kResume;
    else
        script += std::string("if(_root.curSlide<_root.totalSlides){with(eval(curstr)){gotoAndstop(curstr2);}}"
                              "if(_root.curSlide<_root.totalSlides){_root.curSlide=_root.curSlide+1;_root.gotoAndStop('Slide_'+_root.curSlide);}") +
                  kResume + kStopAtEnd;
    return MakeButton(kNext, script);
}

SWFButton MakeLastButton()
{
    std::string script = std::string(kSoundNames) +
                         "if(_root.curSlide<_root.totalSlides){with(eval(curstr)){gotoAndstop(curstr2);}}"
                         "if(_root.curSlide<_root.totalSlides){_root.gotoAndStop('Slide_'+_root.totalSlides);}" +
                         kResume;
    if (!g_movieLoop)
        script += kStopAtEnd;
    return MakeButton(kLast, script);
}

SWFButton MakePlayButton()
{
    // bRun records the running state for the other buttons' kResume and for the frame switch
    // below.
    std::string script = "_root.play();_root.bRun=1;";
    if (!g_movieLoop)
        script += "if(_root._currentFrame == _root._totalFrames){_root.stop();_root.bRun=0;}";
    return MakeButton(kPlay, script);
}

SWFButton MakePauseButton()
{
    return MakeButton(kPause, "_root.stop();_root.bRun=0;");
}

SWFMovieClip MakeNavButtonClip()
{
    SWFButton first = MakeFirstButton(), previous = MakePreviousButton(), next = MakeNextButton(),
              last = MakeLastButton(), play = MakePlayButton(), pause = MakePauseButton();
    // Stored in the order first, previous, next, last, play, pause.
    g_navButtons[0] = first;
    g_navButtons[1] = previous;
    g_navButtons[2] = next;
    g_navButtons[3] = last;
    g_navButtons[4] = play;
    g_navButtons[5] = pause;
    // Release actions run after the press action has set bRun. Pressing play sets bRun to 1, then
    // release shows the pause frame; pause does the reverse.
    AddButtonAction(play, "if(_root.bRun==1)gotoAndstop('PauseFrame');", SWFBUTTON_MOUSEUP);
    AddButtonAction(pause, "if(_root.bRun==0)gotoAndstop('PlayFrame');", SWFBUTTON_MOUSEUP);

    // Frame 1 holds the four step buttons and pause, and stops the clip so it does not cycle into
    // frame 2.
    SWFMovieClip clip = newSWFMovieClip();
    for (SWFButton button : {first, previous, next, last})
        SWFMovieClip_add(clip, (SWFBlock)button);
    if (SWFAction stop = compileSWFActionCode("stop();"))
        SWFMovieClip_add(clip, (SWFBlock)stop);
    SWFDisplayItem pauseItem = SWFMovieClip_add(clip, (SWFBlock)pause);
    SWFMovieClip_labelFrame(clip, "PauseFrame");
    SWFMovieClip_nextFrame(clip);

    // The step buttons stay on from frame 1; only pause is swapped for play.
    SWFMovieClip_remove(clip, pauseItem);
    if (SWFAction stop = compileSWFActionCode("stop();"))
        SWFMovieClip_add(clip, (SWFBlock)stop);
    SWFMovieClip_add(clip, (SWFBlock)play);
    SWFMovieClip_labelFrame(clip, "PlayFrame");
    SWFMovieClip_nextFrame(clip);
    return clip;
}

void AddNavigationBar(CXmlNode *root)
{
    CXmlNode *nav = XmlChild(root, "NavButton");
    if (!nav)
        return;
    // The bar's height also sets the button scale: a Height of 64 gives s = 2, so the clip spans
    // 272 units and is placed at width − 272.
    const int navH = XmlAttrInt(nav, "Height", kDefaultBarHeight);
    const COLORREF color = HtmlColorOr(XmlAttrText(nav, "BGColor"), kDefaultBarColor);
    SWFShape bar = NewFilledRectangle(color, 255, 0, 0, g_movieWidth, navH);
    SWFDisplayItem barItem = SWFMovie_add(g_movie, (SWFBlock)bar);
    SWFDisplayItem_setDepth(barItem, DEPTH_NAV_BAR);
    SWFDisplayItem_setName(barItem, "Btn Back");
    // Placed at the movie's height, below the slide area rather than over it.
    SWFDisplayItem_moveTo(barItem, 0, g_movieHeight);

    SWFDisplayItem clipItem = SWFMovie_add(g_movie, (SWFBlock)MakeNavButtonClip());
    // 0.03125 is 1/32, the kDefaultBarHeight the buttons are drawn for. 136 is the 132-unit button
    // span plus a margin of 4.
    const double s = navH * 0.03125;
    SWFDisplayItem_scale(clipItem, s, s);
    SWFDisplayItem_moveTo(clipItem, g_movieWidth - 136 * s, g_movieHeight);
    SWFDisplayItem_setDepth(clipItem, kClipDepth);
    SWFDisplayItem_setName(clipItem, "NavBtn");

    // Shows the button that fits the running state at this point of the timeline: play while
    // stopped, pause while running.
    AddMovieScript("if(_root.bRun==0)_root.NavBtn.gotoAndStop('PlayFrame');");
    AddMovieScript("if(_root.bRun==1)_root.NavBtn.gotoAndStop('PauseFrame');");
}
