// The navigation bar: its strip, the button clip's placement, frames and buttons, and the
// buttons' scripts with the movie looping and not.

#include "MovieExtrasTestSupport.h"

#include "swf/BuilderGlobals.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace swftest;
using namespace extrastest;

namespace {

// Builds a one-slide movie from a description that may carry a NavButton element and checks what
// the builder places at depths 9000 and 9001: the strip under the 540-pixel-wide picture, the
// scaled button clip at its right end, and the frame scripts that pick the clip's play or pause
// frame. SetUp gives each test its own folder, a 54-by-54 red photo and a temp folder. Build wraps
// the element into the movie description, and FrameWith finds where a depth first appears. The
// last test walks the clip's two frames and checks each button's press and release actions, its
// three state shapes and its white icon against Scripts and the icon tables.
class NavigationBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is named after the running test, so each TEST_F writes and reads its own
        // files.
        m_dir = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_photo = m_dir + "a.jpg";
        WritePhoto(m_photo, 54, 54, "red");
        // The fixture holds the temp folder, so it lasts through every Build call in the test.
        m_temp = std::make_unique<ScopedTempFolder>(m_dir + "tmp/");
    }

    // The loop text is pasted as is into the Loop attribute, so callers pass "True" or "False";
    // the default builds a looping movie.
    BuildResult Build(const std::string &navButton, const std::string &loop = "True")
    {
        return BuildDescription(m_dir, MovieXml(SlideXml(SlideSetup(m_photo, 8)),
                                                "FrameRate=\"25\" BGColor=\"#FFFFFF\" Loop=\"" + loop + "\"", navButton));
    }

    // Frames are scanned in timeline order, so this returns the first frame that shows the depth.
    // It returns nullptr when no frame does, which NoElementNoBar relies on.
    static const Frame *FrameWith(const BuildResult &r, int depth)
    {
        for (const Frame &frame : r.movie.timeline.frames)
            if (frame.display.contains(depth))
                return &frame;
        return nullptr;
    }

    std::string m_dir, m_photo;
    std::unique_ptr<ScopedTempFolder> m_temp;
};

TEST_F(NavigationBarTest, BarAndClipFollowHeightAndColour)
{
    // Each case gives the element and the strip height and fill colour it should produce. The
    // three-digit "#F00" and the seven-digit "FF00000" without a hash both leave the default grey
    // 0xAAAAAA, and a missing Height leaves 32.
    const struct {
        const char *element;
        int height;
        std::uint8_t r, g, b;
    } cases[] = {
        {"<NavButton />", 32, 0xAA, 0xAA, 0xAA},
        {"<NavButton Height=\"64\" BGColor=\"#FF0000\" />", 64, 0xFF, 0, 0},
        {"<NavButton BGColor=\"#F00\" />", 32, 0xAA, 0xAA, 0xAA},
        {"<NavButton BGColor=\"FF00000\" />", 32, 0xAA, 0xAA, 0xAA},
        {"<NavButton Height=\"16\" BGColor=\"#0000ff\" />", 16, 0, 0, 0xFF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.element);
        const BuildResult r = Build(c.element);
        ASSERT_TRUE(r.written);
        // The stage grows by the strip's height: Height="64" gives yMax 540 + 64 = 604.
        EXPECT_DOUBLE_EQ(r.movie.stage.yMax, 540 + c.height);
        const Frame *frame = FrameWith(r, 9000);
        ASSERT_TRUE(frame);
        const DisplayObject &bar = frame->display.at(9000);
        EXPECT_EQ(bar.name, "Btn Back");
        EXPECT_DOUBLE_EQ(bar.matrix.x, 0);
        EXPECT_DOUBLE_EQ(bar.matrix.y, 540);
        const Character &shape = r.movie.dictionary.at(bar.character);
        EXPECT_DOUBLE_EQ(shape.bounds.xMax - shape.bounds.xMin, 540);
        EXPECT_DOUBLE_EQ(shape.bounds.yMax - shape.bounds.yMin, c.height);
        const auto styles = ReadShape(shape).shape.styles;
        ASSERT_EQ(styles.fills.size(), 1u);
        EXPECT_EQ(styles.fills[0].color.r, c.r);
        EXPECT_EQ(styles.fills[0].color.g, c.g);
        EXPECT_EQ(styles.fills[0].color.b, c.b);

        const DisplayObject &clip = frame->display.at(9001);
        EXPECT_EQ(clip.name, "NavBtn");
        // The clip is scaled by height over 32 and kept 136·s from the right edge. For the default
        // 32, s = 1 and x = 404; for Height 64, s = 2 and x = 540 − 272 = 268.
        const double s = c.height / 32.0;
        EXPECT_NEAR(clip.matrix.scaleX, s, 1e-4);
        EXPECT_NEAR(clip.matrix.scaleY, s, 1e-4);
        EXPECT_DOUBLE_EQ(clip.matrix.x, 540 - 136 * s);
        EXPECT_DOUBLE_EQ(clip.matrix.y, 540);
        // The frame's scripts hold the two that show play or pause, one after the other.
        const auto shows = CompiledAll({"if(_root.bRun==0)_root.NavBtn.gotoAndStop('PlayFrame');",
                                        "if(_root.bRun==1)_root.NavBtn.gotoAndStop('PauseFrame');"});
        // std::search only needs the two scripts as an adjacent run, so other actions may come
        // before or after them.
        EXPECT_NE(std::search(frame->actions.begin(), frame->actions.end(), shows.begin(), shows.end()),
                  frame->actions.end());
    }
}

// With no element, neither depth appears on any frame, the stage keeps its 540 height and every
// entry in g_navButtons stays null.
TEST_F(NavigationBarTest, NoElementNoBar)
{
    const BuildResult r = Build("");
    ASSERT_TRUE(r.written);
    EXPECT_EQ(FrameWith(r, 9000), nullptr);
    EXPECT_EQ(FrameWith(r, 9001), nullptr);
    EXPECT_DOUBLE_EQ(r.movie.stage.yMax, 540);
    for (SWFButton button : g_navButtons)
        EXPECT_EQ(button, nullptr);
}

// This is the prefix that builds the current slide's sound names, shared by the first, previous,
// next and last scripts.
const char *const kNames = "curstr2='slide'+_root.curSlide+'_sound_off';curstr='_root.slide'+_root.curSlide+'_sound_mc';";

// These are the expected press scripts for the six buttons, filled in by Scripts for a looping or
// a non-looping movie.
struct ButtonScripts {
    std::string first, previous, next, last, play, pause;
};

// The white icon of a button face: each run of straight edges drawn with the white fill, as
// points in pixels from the pen move on.
using IconPath = std::vector<std::pair<double, double>>;

// The 1-based index of the white fill is kept, and 0 means no fill is white. If several fills are
// white, the last one wins. Only pen runs drawn with that fill become paths, so a shape without
// white yields an empty list.
std::vector<IconPath> WhiteIcon(const quillo::swfformat::DefineShapeTag &shape)
{
    std::uint32_t white = 0;
    for (std::size_t i = 0; i < shape.shape.styles.fills.size(); ++i) {
        const auto &c = shape.shape.styles.fills[i].color;
        if (c.r == 255 && c.g == 255 && c.b == 255)
            white = static_cast<std::uint32_t>(i + 1);
    }
    std::vector<IconPath> paths;
    for (const PenRun &run : PenRuns(shape))
        if (white && run.fill == white)
            paths.push_back(run.points);
    return paths;
}

// The icons of the button faces as the bar draws them, before the over shape's shift.
const std::vector<IconPath> kFirstIcon{{{11, 16}, {17, 8}, {17, 16}, {23, 8}, {23, 16}, {23, 24}, {17, 16}, {17, 24},
                                        {11, 16}, {11, 24}, {9, 24}, {9, 8}, {11, 8}, {11, 16}}};
const std::vector<IconPath> kPreviousIcon{
    {{35, 16}, {41, 8}, {41, 16}, {47, 8}, {47, 16}, {47, 24}, {41, 16}, {41, 24}, {35, 16}}};
const std::vector<IconPath> kPlayIcon{{{76, 16}, {64, 24}, {64, 8}, {76, 16}}};
// The pause icon is two bars 3 wide, from x 63 to 66 and from x 70 to 73, both running from y 8 to
// 24.
const std::vector<IconPath> kPauseIcon{{{63, 8}, {63, 24}, {66, 24}, {66, 8}, {63, 8}},
                                       {{70, 8}, {70, 24}, {73, 24}, {73, 8}, {70, 8}}};
const std::vector<IconPath> kNextIcon{
    {{101, 16}, {95, 8}, {95, 16}, {89, 8}, {89, 16}, {89, 24}, {95, 16}, {95, 24}, {101, 16}}};
const std::vector<IconPath> kLastIcon{{{125, 16}, {119, 8}, {119, 16}, {113, 8}, {113, 16}, {113, 24}, {119, 16},
                                       {119, 24}, {125, 16}, {125, 24}, {127, 24}, {127, 8}, {125, 8}, {125, 16}}};

// The icon is taken by value, and both coordinates of every point are moved by the same amount.
// The over face uses −1.
std::vector<IconPath> Shifted(std::vector<IconPath> icon, double by)
{
    for (auto &path : icon)
        for (auto &[x, y] : path)
            x += by, y += by;
    return icon;
}

// The loop setting changes four scripts. When looping, previous on slide 1 jumps to
// Slide_<totalSlides>, and next on the last slide jumps to Slide_1; both always stop the current
// sound. Without looping, both do nothing at the ends. Next, last and play then also stop the
// movie on its final frame, and play sets bRun back to 0 there.
ButtonScripts Scripts(bool loop)
{
    const std::string names = kNames, resume = "if(_root.bRun==1){_root.play();}",
                      stopAtEnd = "if(_root._currentFrame == _root._totalFrames){_root.stop();}";
    ButtonScripts s;
    s.first = names + "if(_root.curSlide>1){with(eval(curstr)){gotoAndstop(curstr2);}}"
                      "if(_root.curSlide>1){_root.gotoAndStop('Slide_1');}" + resume;
    s.previous = loop ? names + "with(eval(curstr)){gotoAndstop(curstr2);}"
                                "if(_root.curSlide>1){_root.curSlide=_root.curSlide-1;_root.gotoAndStop('Slide_'+_root.curSlide);}"
                                "else if(_root.curSlide==1){_root.gotoAndStop(('Slide_'+_root.totalSlides));}" + resume
                      : names + "if(_root.curSlide>1){with(eval(curstr)){gotoAndstop(curstr2);}}"
                                "if(_root.curSlide>1){_root.curSlide=_root.curSlide-1;_root.gotoAndStop('Slide_'+_root.curSlide);}" + resume;
    s.next = loop ? names + "with(eval(curstr)){gotoAndstop(curstr2);}"
                            "if(_root.curSlide<_root.totalSlides){_root.curSlide=_root.curSlide+1;_root.gotoAndStop('Slide_'+_root.curSlide);}"
                            "else if(_root.curSlide==_root.totalSlides){_root.gotoAndStop('Slide_1');}" + resume
                  : names + "if(_root.curSlide<_root.totalSlides){with(eval(curstr)){gotoAndstop(curstr2);}}"
                            "if(_root.curSlide<_root.totalSlides){_root.curSlide=_root.curSlide+1;_root.gotoAndStop('Slide_'+_root.curSlide);}" +
                        resume + stopAtEnd;
    s.last = names + "if(_root.curSlide<_root.totalSlides){with(eval(curstr)){gotoAndstop(curstr2);}}"
                     "if(_root.curSlide<_root.totalSlides){_root.gotoAndStop('Slide_'+_root.totalSlides);}" + resume +
             (loop ? "" : stopAtEnd);
    s.play = std::string("_root.play();_root.bRun=1;") +
             (loop ? "" : "if(_root._currentFrame == _root._totalFrames){_root.stop();_root.bRun=0;}");
    s.pause = "_root.stop();_root.bRun=0;";
    return s;
}

TEST_F(NavigationBarTest, ClipHoldsTheButtonsWithTheirScripts)
{
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "Loop on" : "Loop off");
        const BuildResult r = Build("<NavButton />", loop ? "True" : "False");
        const Frame *frame = FrameWith(r, 9001);
        ASSERT_TRUE(frame);
        const Character &clip = r.movie.dictionary.at(frame->display.at(9001).character);
        // Tag 39 is the SWF DefineSprite tag, so the clip is a movie clip with its own timeline.
        ASSERT_EQ(clip.tag, 39);
        const auto &frames = clip.sprite.frames;
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].label, "PauseFrame");
        EXPECT_EQ(frames[1].label, "PlayFrame");
        EXPECT_EQ(frames[0].actions, CompiledAll({"stop();"}));
        EXPECT_EQ(frames[1].actions, CompiledAll({"stop();"}));

        // Frame 1: first, previous, next, last and pause, in that order of depth; frame 2 shows
        // play in place of pause.
        std::vector<int> shown;
        for (const auto &[depth, object] : frames[0].display)
            shown.push_back(object.character);
        ASSERT_EQ(shown.size(), 5u);
        const auto &second = frames[1].display;
        ASSERT_EQ(second.size(), 5u);
        // The play button is the one character in the second frame that the first frame does not
        // show. It stays −1 if the two frames show the same five characters.
        int play = -1;
        for (const auto &[depth, object] : second)
            if (std::find(shown.begin(), shown.end(), object.character) == shown.end())
                play = object.character;
        ASSERT_NE(play, -1);
        EXPECT_EQ(std::find(shown.begin(), shown.end(), play), shown.end());

        const ButtonScripts s = Scripts(loop);
        // The button centres are 26 apart (16, 42, 68, 94, 120). Play and pause share the middle
        // slot at 68, and they are the only buttons with a release script, which switches the clip
        // to the other frame.
        const struct {
            int character;
            std::string press;
            std::string release;
            double cx;
            const std::vector<IconPath> &icon;
        } buttons[] = {{shown[0], s.first, "", 16, kFirstIcon},
                       {shown[1], s.previous, "", 42, kPreviousIcon},
                       {shown[2], s.next, "", 94, kNextIcon},
                       {shown[3], s.last, "", 120, kLastIcon},
                       {shown[4], s.pause, "if(_root.bRun==0)gotoAndstop('PlayFrame');", 68, kPauseIcon},
                       {play, s.play, "if(_root.bRun==1)gotoAndstop('PauseFrame');", 68, kPlayIcon}};
        for (const auto &b : buttons) {
            SCOPED_TRACE(b.press);
            const Character &c = r.movie.dictionary.at(b.character);
            // Tag 34 is the SWF DefineButton2 tag, which carries condition actions.
            ASSERT_EQ(c.tag, 34);
            const auto button = ReadButton(c);
            // There is one action record for the press, and a second one only when a release
            // script is expected.
            ASSERT_EQ(button.actions.size(), b.release.empty() ? 1u : 2u);
            EXPECT_EQ(button.actions[0].conditions, quillo::swfformat::CondOverUpToOverDown);
            EXPECT_EQ(button.actions[0].actions, Compiled(b.press));
            if (!b.release.empty()) {
                EXPECT_EQ(button.actions[1].conditions, quillo::swfformat::CondOverDownToOverUp);
                EXPECT_EQ(button.actions[1].actions, Compiled(b.release));
            }
            // Hit, up and down, over: circles of radius 12 around (cx, 16), over moved by (-1, -1).
            ASSERT_EQ(button.characters.size(), 3u);
            // The state records must come in this order. The width of 24 checked below matches a
            // radius of 12.
            const struct {
                std::uint8_t states;
                double cx, cy;
            } looks[] = {{quillo::swfformat::ButtonStateHitTest, b.cx, 16},
                         {quillo::swfformat::ButtonStateUp | quillo::swfformat::ButtonStateDown, b.cx, 16},
                         {quillo::swfformat::ButtonStateOver, b.cx - 1, 15}};
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(button.characters[i].states, looks[i].states);
                const Character &shape = r.movie.dictionary.at(button.characters[i].characterId);
                EXPECT_NEAR((shape.bounds.xMin + shape.bounds.xMax) / 2, looks[i].cx, 0.1);
                EXPECT_NEAR((shape.bounds.yMin + shape.bounds.yMax) / 2, looks[i].cy, 0.1);
                EXPECT_NEAR(shape.bounds.xMax - shape.bounds.xMin, 24, 0.2);
                // The faces carry the white icon, the over face moved with its circle.
                const auto icon = WhiteIcon(ReadShape(shape));
                // The hit shape has no white icon. The up/down face has the icon unshifted, and
                // the over face (i == 2) has it shifted by −1 like its circle.
                if (i == 0)
                    EXPECT_TRUE(icon.empty());
                else
                    EXPECT_EQ(icon, Shifted(b.icon, i == 2 ? -1 : 0)) << "shape " << i;
            }
        }
    }
}

} // namespace
