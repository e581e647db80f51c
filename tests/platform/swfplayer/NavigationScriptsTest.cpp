// The slideshow's scripts as the SWF kit's compiler turns them into actions, played through
// buttons with the mouse: start-up, the navigation buttons, play and pause, the preloader.

#include "PlayerTestSupport.h"

#include "platform/swfkit/ActionCompiler.h"
#include "platform/swfplayer/Avm1.h"

namespace quillo::swfplayer {
namespace {

using testing::Bytes;

// Compiles a script to action bytes; on failure it records a test failure and returns a single
// zero byte, so the movie can still be built.
Bytes Compile(const std::string &script)
{
    std::string error;
    auto code = swfkit::CompileActionScript(script, error);
    EXPECT_TRUE(code) << script << ": " << error;
    return code.value_or(Bytes{0});
}

// For curSlide 2 these give curstr2 = "slide2_sound_off", a frame label, and curstr =
// "_root.slide2_sound_mc", the path that with(eval(curstr)) resolves to the slide's sound clip.
const std::string kSoundOffNames = "curstr2='slide'+_root.curSlide+'_sound_off';"
                                   "curstr='_root.slide'+_root.curSlide+'_sound_mc';";
// On slide 1 both jumps are skipped, so the button only resumes play when bRun is 1.
const std::string kFirst = kSoundOffNames + "if(_root.curSlide>1){with(eval(curstr)){gotoAndstop(curstr2);}}"
                                            "if(_root.curSlide>1){_root.gotoAndStop('Slide_1');}"
                                            "if(_root.bRun==1){_root.play();}";
// Wraps from slide 1 to the last slide; any other slide steps back one and jumps to its label.
const std::string kPreviousLoop =
    kSoundOffNames + "with(eval(curstr)){gotoAndstop(curstr2);}"
                     "if(_root.curSlide>1){_root.curSlide=_root.curSlide-1;_root.gotoAndStop('Slide_'+_root.curSlide);}"
                     "else if(_root.curSlide==1){_root.gotoAndStop(('Slide_'+_root.totalSlides));}"
                     "if(_root.bRun==1){_root.play();}";
// Wraps from the last slide to Slide_1, where the frame script resets curSlide to 1.
const std::string kNextLoop =
    kSoundOffNames +
    "with(eval(curstr)){gotoAndstop(curstr2);}"
    "if(_root.curSlide<_root.totalSlides){_root.curSlide=_root.curSlide+1;_root.gotoAndStop('Slide_'+_root.curSlide);}"
    "else if(_root.curSlide==_root.totalSlides){_root.gotoAndStop('Slide_1');}"
    "if(_root.bRun==1){_root.play();}";
// Never wraps: on the last slide nothing moves, and curSlide is left for the target frame's script
// to set.
const std::string kLastNoLoop = kSoundOffNames +
                                "if(_root.curSlide<_root.totalSlides){with(eval(curstr)){gotoAndstop(curstr2);}}"
                                "if(_root.curSlide<_root.totalSlides){_root.gotoAndStop('Slide_'+_root.totalSlides);}"
                                "if(_root.bRun==1){_root.play();}"
                                "if(_root._currentFrame == _root._totalFrames){_root.stop();}";
const std::string kPlay = "_root.play();_root.bRun=1;";
const std::string kPause = "_root.stop();_root.bRun=0;";

// Three slides of two frames each; every slide places a sound clip "slideN_sound_mc" (kept at a
// depth of its own here, so that a test can look at it later) with the frames off/on as the
// builder makes them; a navigation clip "NavBtn" holds the buttons
// first, previous, next, last at x = 0, 20, 40, 60 and pause (frame "PauseFrame") or play
// (frame "PlayFrame") at x = 80.
struct Slideshow {
    // The root ends up with six frames, two per slide: Slide_1 is frame 1, Slide_2 frame 3 and
    // Slide_3 frame 5. Every start-up script sits in frame 1, so each jump back to Slide_1 runs
    // them again.
    explicit Slideshow(bool autoStart = true)
    {
        testing::Movie m;
        m.width = 200;
        m.height = 100;
        // 300 twips at 20 per pixel gives a 15 px square, the shape every button uses as its look
        // and its hit area.
        m.SolidRect(1, {0, 0, 0, 255}, 0, 0, 300, 300); // 15 px hit square
        auto button = [&](uint16_t id, const std::string &press, const std::string &release) {
            // The lambda's press script goes under condition 0x0004 and its release script under
            // 0x0008, so a click runs the press script before the release script.
            std::vector<testing::Movie::ButtonCondition> actions{{0x0004, Compile(press)}};
            if (!release.empty())
                actions.push_back({0x0008, Compile(release)});
            m.Button2(id, {{0x0F, 1, 1, {}}}, actions);
        };
        button(30, kFirst, "");
        button(31, kPreviousLoop, "");
        button(32, kNextLoop, "");
        button(33, kLastNoLoop, "");
        // The release script runs after the press script has set bRun, so it sees the new state
        // and sends the clip holding the button to the matching frame.
        button(34, kPlay, "if(_root.bRun==1)gotoAndstop('PauseFrame');");
        button(35, kPause, "if(_root.bRun==0)gotoAndstop('PlayFrame');");
        auto placeIn = [](uint16_t depth, uint16_t id, double x) {
            testing::BitWriter w;
            w.U8(0x06);
            w.U16(depth);
            w.U16(id);
            testing::WriteMatrix(w, Matrix::Translate(x * 20, 0));
            return testing::Tag(26, w.out);
        };
        // Frame 1 places the four jump buttons and the pause button at depth 5 under the label
        // PauseFrame. Frame 2 drops depth 5 and places the play button at depth 6 under PlayFrame.
        // Each frame stops the clip.
        m.Sprite(40, 2,
                 {placeIn(1, 30, 0), placeIn(2, 31, 20), placeIn(3, 32, 40), placeIn(4, 33, 60),
                  testing::Tag(12, Compile("stop();")), placeIn(5, 35, 80),
                  testing::Tag(43, {'P', 'a', 'u', 's', 'e', 'F', 'r', 'a', 'm', 'e', 0}), testing::Tag(1, {}),
                  testing::Tag(28, {5, 0}), testing::Tag(12, Compile("stop();")), placeIn(6, 34, 80),
                  testing::Tag(43, {'P', 'l', 'a', 'y', 'F', 'r', 'a', 'm', 'e', 0}), testing::Tag(1, {})});
        // Frame 1 is unlabelled, frame 2 is "off" and frame 3 is "on"; each frame stops the clip,
        // so a jump lands and stays.
        for (int s = 1; s <= 3; ++s) { // sound clips: stop / off / on
            std::string prefix = "slide" + std::to_string(s) + "_sound_";
            auto label = [](const std::string &l) {
                Bytes b(l.begin(), l.end());
                b.push_back(0);
                return testing::Tag(43, b);
            };
            m.Sprite(uint16_t(50 + s), 3,
                     {testing::Tag(12, Compile("stop();")), testing::Tag(1, {}), testing::Tag(12, Compile("stop();")),
                      label(prefix + "off"), testing::Tag(1, {}), testing::Tag(12, Compile("stop();")),
                      label(prefix + "on"), testing::Tag(1, {})});
        }
        // The undefined checks make these lines act only on the first pass through frame 1, so a
        // later jump to Slide_1 keeps the bRun that the buttons set.
        m.DoAction(
            Compile(autoStart ? "if(_root.bRun==undefined)_root.bRun=1;" : "if(_root.bRun==undefined)_root.stop();"));
        if (!autoStart)
            m.DoAction(Compile("if(_root.bRun==undefined)_root.bRun=0;"));
        m.DoAction(Compile("_root.totalSlides=3;"));
        // At y = 1000 twips the bar sits 50 px down, which is why Click aims at y = 55.
        m.Place(9001, 40, Matrix::Translate(0, 1000), "NavBtn");
        m.DoAction(Compile("if(_root.bRun==0)_root.NavBtn.gotoAndStop('PlayFrame');"));
        m.DoAction(Compile("if(_root.bRun==1)_root.NavBtn.gotoAndStop('PauseFrame');"));
        // Each slide's first frame sets curSlide, carries the label, places that slide's sound
        // clip at its own depth 100 + s and sends it to "on"; the second frame is plain.
        for (int s = 1; s <= 3; ++s) {
            std::string prefix = "slide" + std::to_string(s) + "_sound_";
            m.DoAction(Compile("_root.curSlide=" + std::to_string(s) + ";"));
            m.Label("Slide_" + std::to_string(s));
            m.Place(uint16_t(100 + s), uint16_t(50 + s), {}, prefix + "mc");
            m.DoAction(Compile("_root." + prefix + "mc.gotoAndPlay('" + prefix + "on');"));
            m.ShowFrame();
            m.ShowFrame();
        }
        player = std::make_unique<Player>(testing::Load(m));
        // One advance runs frame 1's scripts, so a new Slideshow starts on slide 1 with bRun and
        // the nav clip already set.
        player->AdvanceFrame();
    }
    void Click(double x)
    {
        // x + 5 and y = 55 hit the middle of the 15 px button at bar offset x, 5 px below the
        // bar's top.
        player->MouseMove(x + 5, 55);
        player->MouseDown();
        player->MouseUp();
        // Afterwards the pointer goes to a far corner, away from every button.
        player->MouseMove(199, 99);
    }
    double Num(const std::string &path)
    {
        // Looks up a variable path relative to the root and converts it with the machine's own
        // number rules.
        return player->Avm().ToNumber(player->Avm().GetVariable(path, &player->Root()));
    }
    DisplayObject &Clip(const std::string &name)
    {
        // A missing clip throws with its name, so the test fails with a message instead of
        // dereferencing null.
        DisplayObject *c = player->Root().ChildByName(name, true);
        if (!c)
            throw std::runtime_error("no clip " + name);
        return *c;
    }
    std::unique_ptr<Player> player;
};

TEST(NavigationScripts, StartUpPauseAndPlay)
{
    Slideshow s;
    DisplayObject &root = s.player->Root();
    DisplayObject &nav = s.Clip("NavBtn");
    EXPECT_EQ(s.Num("_root.bRun"), 1);
    EXPECT_EQ(nav.currentFrame, 1) << "playing: the pause button shows";
    EXPECT_EQ(s.Clip("slide1_sound_mc").currentFrame, 3) << "the slide's sound clip was sent to its 'on' frame";

    // The press stops the root and sets bRun to 0; the release then sends NavBtn to PlayFrame, its
    // frame 2.
    s.Click(80); // pause
    EXPECT_FALSE(root.playing);
    EXPECT_EQ(s.Num("_root.bRun"), 0);
    EXPECT_EQ(nav.currentFrame, 2) << "on release the clip shows the play button";
    s.player->AdvanceFrame();
    EXPECT_EQ(root.currentFrame, 1);

    s.Click(80); // play
    EXPECT_TRUE(root.playing);
    EXPECT_EQ(s.Num("_root.bRun"), 1);
    EXPECT_EQ(nav.currentFrame, 1);
    s.player->AdvanceFrame();
    EXPECT_EQ(root.currentFrame, 2);

    Slideshow paused(false);
    EXPECT_FALSE(paused.player->Root().playing);
    EXPECT_EQ(paused.Num("_root.bRun"), 0);
    EXPECT_EQ(paused.Clip("NavBtn").currentFrame, 2) << "a movie that starts paused shows the play button";
}

TEST(NavigationScripts, JumpButtonsStopTheSoundAndKeepThePlayState)
{
    Slideshow s;
    DisplayObject &root = s.player->Root();
    s.Click(40); // next
    // The 'off' frame is frame 2 of the sound clip, reached through the with block before the
    // jump.
    EXPECT_EQ(s.Clip("slide1_sound_mc").currentFrame, 2) << "with(eval(curstr)){gotoAndstop(curstr2);}";
    EXPECT_EQ(s.Num("_root.curSlide"), 2);
    // Traced: curSlide 1 < 3, so it becomes 2 and the root goes to Slide_2, which is frame 3.
    EXPECT_EQ(root.currentFrame, 3);
    EXPECT_TRUE(root.playing) << "bRun is 1, so the movie plays on";

    s.Click(60); // last
    // kLastNoLoop does not set curSlide itself; the 3 comes from the Slide_3 frame script at frame
    // 5.
    EXPECT_EQ(root.currentFrame, 5);
    EXPECT_EQ(s.Num("_root.curSlide"), 3) << "the frame script of Slide_3 ran";

    s.Click(40); // next on the last slide, loop on: back to Slide_1
    EXPECT_EQ(root.currentFrame, 1);
    EXPECT_EQ(s.Num("_root.curSlide"), 1);

    // curSlide is 1 here, so kPreviousLoop goes to Slide_3, which is frame 5.
    s.Click(20); // previous on the first slide, loop on: to the last slide
    EXPECT_EQ(root.currentFrame, 5);

    s.Click(80); // pause, then jump: the movie stays stopped
    s.Click(0);  // first
    EXPECT_EQ(root.currentFrame, 1);
    // kFirst only calls play when bRun is 1, so after the pause the jump leaves the root stopped.
    EXPECT_FALSE(root.playing);
}

TEST(NavigationScripts, PreloaderBarFollowsTheLoadedBytes)
{
    testing::Movie m;
    m.SolidRect(1, {0, 0, 0, 255}, 0, 0, 200, 200);
    // The bar is a one-frame sprite around the 10 px square, so _xscale maps straight to matrix.a.
    m.Sprite(5, 1, {testing::Tag(26, {0x06, 1, 0, 1, 0, 0}), testing::Tag(1, {})});
    m.Place(9000, 5, Matrix::Translate(400, 400), "bar_mc");
    m.Label("Preloader");
    for (const char *script : {"byteloaded = _root.getBytesLoaded();", "bytetotal = _root.getBytesTotal();",
                               "loaded = int ((byteloaded / bytetotal) * 100);", "bar_mc._xscale = loaded;"})
        m.DoAction(Compile(script));
    m.ShowFrame();
    m.DoAction(Compile("if(byteloaded < bytetotal){_root.gotoAndPlay('Preloader');}"));
    m.ShowFrame();
    m.Remove(9000);
    m.ShowFrame();
    Player p(testing::Load(m));
    p.AdvanceFrame();
    DisplayObject *bar = p.Root().ChildByName("bar_mc", true);
    ASSERT_NE(bar, nullptr);
    // The whole movie is in memory, so loaded/total is 1; the percent is 100, and _xscale 100
    // gives a = 1.0.
    EXPECT_NEAR(bar->matrix.a, 1.0, 1e-9) << "everything is loaded: 100 %";
    p.AdvanceFrame();
    p.AdvanceFrame();
    // Frame 2's loop-back is skipped because byteloaded equals bytetotal; frame 3 then removes the
    // bar.
    EXPECT_EQ(p.Root().currentFrame, 3) << "loaded, so the movie moves on past the preloader";
    EXPECT_EQ(p.Root().ChildByName("bar_mc", true), nullptr);
}

TEST(NavigationScripts, ColorObjectsAndDuplicatedClips)
{
    testing::Movie m;
    m.SolidRect(1, {0, 0, 0, 255}, 0, 0, 200, 200);
    m.Sprite(5, 1, {testing::Tag(26, {0x06, 1, 0, 1, 0, 0}), testing::Tag(1, {})});
    m.Place(1, 5, {}, "box");
    // The copy is placed at depth 5, and _x = 50 px is stored as 1000 twips; o.ra = 50 is a
    // percent, so it becomes rMult 0.5.
    m.DoAction(Compile("c = new Color(box); c.setRGB(0x336699); rgb = c.getRGB();"
                       "box.duplicateMovieClip('copy', 5); copy._x = 50;"
                       "t = new Color('_root.copy'); o = new Object(); o.ra = 50; o.ab = -20; t.setTransform(o);"
                       "alpha = t.getTransform().ab; copies = typeof(copy);"));
    m.ShowFrame();
    m.DoAction(Compile("copy.removeMovieClip(); after = typeof(copy);"));
    m.ShowFrame();
    Player p(testing::Load(m));
    p.AdvanceFrame();
    Avm1 &vm = p.Avm();
    auto var = [&](const char *name) { return vm.GetVariable(name, &p.Root()); };
    EXPECT_EQ(vm.ToNumber(var("rgb")), 0x336699);
    EXPECT_EQ(vm.ToNumber(var("alpha")), -20);
    EXPECT_EQ(vm.ToString(var("copies")), "movieclip");
    DisplayObject *copy = p.Root().ChildByName("copy", true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->matrix.tx, 1000);
    EXPECT_EQ(copy->colorTransform.rMult, 0.5);
    CairoRenderer r(100, 100);
    p.Render(r);
    // Pixel (5,5) lies inside the 10 px box; the copy sits 50 px to the right, so only setRGB
    // decides this colour.
    EXPECT_EQ(testing::Rgb(r, 5, 5), 0x336699u) << "setRGB paints the clip in one colour";
    p.AdvanceFrame();
    EXPECT_EQ(p.Root().ChildByName("copy", true), nullptr);
    // typeof gives "undefined" once the clip is removed, so the name no longer resolves.
    EXPECT_EQ(vm.ToString(var("after")), "undefined");
}

} // namespace
} // namespace quillo::swfplayer
