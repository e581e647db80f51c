/*
 * Tests the AVM1 script engine through a full Player. Each test builds a small movie in memory,
 * loads it and plays its first frame. It then runs hand-assembled action bytes against the root
 * clip and reads variables back through the engine's GetVariable, ToString and ToNumber. ScriptRun
 * and SlideshowMovie hold this setup; SlideshowMovie also clicks a button by mouse events, so its
 * press and release scripts run as the player runs them.
 */
#include "PlayerTestSupport.h"

#include "platform/swfplayer/Avm1.h"

namespace quillo::swfplayer {
namespace {

using testing::Actions;

// Runs one action block on the main timeline of a one-frame movie.
struct ScriptRun {
    // The version is the movie's file version, which the conversion cases depend on; the host is
    // moved into the Player so the test's callbacks stay with it.
    explicit ScriptRun(int version = 5, PlayerHost host = {})
    {
        testing::Movie m;
        m.version = version;
        m.ShowFrame();
        player = std::make_unique<Player>(testing::Load(m), std::move(host));
        // Plays the single frame, so every Run works on a root clip that has entered frame 1.
        player->AdvanceFrame();
    }
    bool Run(const Actions &a)
    {
        // Resetting first gives each Run the full allowance, so a block cut off earlier on the
        // same engine cannot starve the next one.
        player->Avm().ResetBudget();
        // End() closes the block. The result is false when the block stops early; the tests below
        // show this for an uncaught throw, an endless loop, a truncated push, an out-of-range jump
        // and runaway recursion.
        return player->Avm().Run(std::make_shared<Bytes>(a.End()), &player->Root());
    }
    Avm1Value Var(const std::string &name) { return player->Avm().GetVariable(name, &player->Root()); }
    std::string Str(const std::string &name) { return player->Avm().ToString(Var(name)); }
    std::unique_ptr<Player> player;
};

TEST(Avm1, ConversionsFollowTheFileVersion)
{
    struct Case {
        int version;
        Actions script;
        const char *expected; // ToString of `r`
    };
    // Every script first pushes the name r and ends with the same action; the expected strings
    // show that this action stores the computed value into r, so one read checks each case.
    Case cases[] = {
        // undefined as a string is empty up to version 6, and as a number 0
        {5, Actions().Push("r").Push("a").PushUndefined().Op(0x47).Op(0x1D), "a"},
        {7, Actions().Push("r").Push("a").PushUndefined().Op(0x47).Op(0x1D), "aundefined"},
        {5, Actions().Push("r").PushUndefined().Push(1.0).Op(0x47).Op(0x1D), "1"},
        {7, Actions().Push("r").PushUndefined().Push(1.0).Op(0x47).Op(0x1D), "NaN"},
        // numbers print like the player does; strings convert to numbers, hex included
        {5, Actions().Push("r").Push(0.1).Push(0.2).Op(0x47).Op(0x1D), "0.3"},
        {5, Actions().Push("r").Push(1.0).Push(3.0).Op(0x0D).Op(0x1D), "0.333333333333333"},
        {5, Actions().Push("r").Push("0x1A").Op(0x4A).Op(0x1D), "26"},
        {5, Actions().Push("r").Push("12px").Op(0x4A).Op(0x1D), "NaN"},
        {5, Actions().Push("r").Push(-7.9).Op(0x18).Op(0x1D), "-7"},
        {5, Actions().Push("r").Push("3").Push(4.0).Op(0x47).Op(0x1D), "34"},
        {5, Actions().Push("r").Push("3").Push(4.0).Op(0x0A).Op(0x1D), "7"},
        // undefined == null, and a number equals its string form
        {5, Actions().Push("r").PushUndefined().Op(0x96, {2}).Op(0x49).Op(0x1D), "true"},
        {5, Actions().Push("r").Push("5").Push(5.0).Op(0x49).Op(0x1D), "true"},
        {5, Actions().Push("r").Push(1.0).PushUndefined().Op(0x48).Op(0x1D), "false"},
        {5, Actions().Push("r").Push(1.0).Push("x").Op(0x48).Op(0x1D), ""},
        // SWF 4 comparisons give numbers
        {4, Actions().Push("r").Push(1.0).Push(2.0).Op(0x0F).Op(0x1D), "1"},
    };
    // A new ScriptRun per case, because the version is fixed when the movie is loaded.
    for (Case &c : cases) {
        ScriptRun s(c.version);
        ASSERT_TRUE(s.Run(c.script));
        // The version goes into the message because several scripts appear at both 5 and 7 with
        // different results.
        EXPECT_EQ(s.Str("r"), c.expected) << "version " << c.version << ", expected " << c.expected;
    }
}

TEST(Avm1, FunctionsRegistersConstantPoolAndStrings)
{
    ScriptRun s;
    // function twice(x) { return x + x; }  r = twice(21);
    Actions body = Actions().Push("x").Op(0x1C).Push("x").Op(0x1C).Op(0x47).Op(0x3E);
    // The name with its terminator, a parameter count of one, the parameter x, then the body
    // length in the low byte with a zero high byte, so the body must stay under 256 bytes.
    Bytes def{'t', 'w', 'i', 'c', 'e', 0, 1, 0, 'x', 0, uint8_t(body.out.size()), 0};
    Actions a;
    a.Op(0x9B, def);
    // The body follows the definition directly; the length in def tells the engine which bytes
    // belong to the function, so the main block carries on at Push("r").
    a.out.insert(a.out.end(), body.out.begin(), body.out.end());
    // Arguments, then their count of one, then the name. The name is TWICE in capitals, and r
    // still becomes 42, so the lookup ignores case.
    a.Push("r").Push(21.0).Push(1.0).Push("TWICE").Op(0x3D).Op(0x1D);
    // constant pool and a register: r2 = "abc".toUpperCase() through CallMethod on a string
    a.Op(0x88, {1, 0, 'a', 'b', 'c', 0}).Op(0x96, {8, 0}).Op(0x87, {1}).Op(0x17);
    a.Push("r2").Push(0.0).Op(0x96, {4, 1}).Push("toUpperCase").Op(0x52).Op(0x1D);
    ASSERT_TRUE(s.Run(a));
    // twice(21) returns x + x, 21 + 21 = 42.
    EXPECT_EQ(s.player->Avm().ToNumber(s.Var("r")), 42);
    EXPECT_EQ(s.Str("r2"), "ABC");
}

TEST(Avm1, TryCatchFinallyAndUncaughtThrows)
{
    // try { throw "boom"; r = "not reached"; } catch (e) { r = e; } finally { f = 1; }
    Actions tryBody = Actions().Push("boom").Op(0x2A).SetVar("r", "not reached");
    // The catch block reads e, the name the try header gives to the thrown value.
    Actions catchBody = Actions().Push("r").Push("e").Op(0x1C).Op(0x1D);
    Actions finallyBody = Actions().SetVar("f", 1.0);
    // Splits a size into little-endian bytes: 300 becomes {44, 1}.
    auto u16 = [](size_t v) { return std::vector<uint8_t>{uint8_t(v & 255), uint8_t(v >> 8)}; };
    // After the leading byte come the three block sizes in try, catch, finally order, then the
    // catch name "e" with its terminator.
    Bytes head{3};
    for (size_t size : {tryBody.out.size(), catchBody.out.size(), finallyBody.out.size()})
        for (uint8_t b : u16(size))
            head.push_back(b);
    head.push_back('e');
    head.push_back(0);
    Actions a;
    a.Op(0x8F, head);
    // The blocks must follow the header in the order of their sizes, or the engine would split
    // them wrongly.
    for (const Actions *part : {&tryBody, &catchBody, &finallyBody})
        a.out.insert(a.out.end(), part->out.begin(), part->out.end());
    a.SetVar("after", 1.0);
    ScriptRun s;
    ASSERT_TRUE(s.Run(a));
    EXPECT_EQ(s.Str("r"), "boom");
    EXPECT_EQ(s.Str("f"), "1");
    EXPECT_EQ(s.Str("after"), "1");
    // Runs on the same ScriptRun, so r, f and after stay set; late is never assigned because the
    // throw ends the block first.
    EXPECT_FALSE(s.Run(Actions().Push(1.0).Op(0x2A).SetVar("late", 1.0))) << "an uncaught throw ends the block";
    EXPECT_TRUE(s.Var("late").IsUndefined());
}

TEST(Avm1, RunawayAndBrokenScriptsStopWithoutHarm)
{
    ScriptRun s;
    // 0xFFFB is -5 as a signed little-endian offset, the jump's own five bytes (opcode, two length
    // bytes, two offset bytes), so control lands back on the jump and only the budget ends the
    // loop.
    Actions loop = Actions().SetVar("before", 1.0).Op(0x99, {0xFB, 0xFF}); // jumps to itself
    // before was set ahead of the loop, so the failed run keeps what it had already done.
    EXPECT_FALSE(s.Run(loop));
    EXPECT_EQ(s.Str("before"), "1");
    Actions cut;
    // A string-type value with no terminator before the action's data ends, so the read runs past
    // it and the block fails.
    cut.Op(0x96, {0, 'a', 'b'}); // string without its end
    EXPECT_FALSE(s.Run(cut));
    Actions wild = Actions().Op(0x9D, {0x00, 0x80}); // pops undefined: no jump taken
    EXPECT_TRUE(s.Run(wild));
    // 0x4000 is 16384 bytes ahead, far past the block's end; 1.0 makes the branch taken, so Run
    // fails.
    Actions far = Actions().Push(1.0).Op(0x9D, {0x00, 0x40}); // jump beyond the block
    EXPECT_FALSE(s.Run(far));
    // deep recursion: function f() { f(); } f();
    Actions body = Actions().Push(0.0).Push("f").Op(0x3D);
    // Name f, no parameters, then the body length.
    Bytes def{'f', 0, 0, 0, uint8_t(body.out.size()), 0};
    Actions rec;
    rec.Op(0x9B, def);
    rec.out.insert(rec.out.end(), body.out.begin(), body.out.end());
    // Each call of f calls f again, so the run grows until it is stopped and Run returns false.
    rec.Push(0.0).Push("f").Op(0x3D);
    EXPECT_FALSE(s.Run(rec));
    // After every failure above the same engine still runs a new block.
    EXPECT_TRUE(s.Run(Actions().SetVar("after", 2.0)));
}

TEST(Avm1, GetUrlAndFsCommandReachTheHost)
{
    std::vector<std::string> calls;
    PlayerHost host;
    // Both lambdas capture calls by reference; it lives until the test ends, after the player is
    // done.
    host.getUrl = [&](const std::string &u, const std::string &t) { calls.push_back("url " + u + " " + t); };
    host.fsCommand = [&](const std::string &c, const std::string &a) { calls.push_back("fs " + c + "|" + a); };
    ScriptRun s(5, host);
    // A URL that begins with FSCommand: and has an empty target; the expected calls show it
    // reaches fsCommand as command movieend with empty arguments, not getUrl.
    Bytes getUrl{'F', 'S', 'C', 'o', 'm', 'm', 'a', 'n', 'd', ':', 'm', 'o', 'v', 'i', 'e', 'e', 'n', 'd', 0, 0};
    ASSERT_TRUE(s.Run(Actions().Op(0x83, getUrl).Push("http://example.com/").Push("_blank").Op(0x9A, {0})));
    // The host saw the calls in script order.
    EXPECT_EQ(calls, (std::vector<std::string>{"fs movieend|", "url http://example.com/ _blank"}));
}

// The slideshow's main timeline: three labelled slides, each setting _root.curSlide, a sound clip
// per slide with "off" and "on" labels, and a navigation button whose release runs `script`.
struct SlideshowMovie {
    explicit SlideshowMovie(const Actions &buttonScript, const Actions &pressScript = Actions())
    {
        testing::Movie m;
        m.SolidRect(1, {0, 0, 0, 255}, 0, 0, 400, 400);
        Actions stop = Actions().Op(0x07);
        // Three frames that each stop. The label tag sits after the first frame's end, so
        // slide1_sound_off names frame 2, which gotoAndstop("slide1_sound_off") reaches in the
        // navigation test.
        m.Sprite(20, 3,
                 {testing::Tag(12, stop.End()), testing::Tag(1, {}),
                  testing::Tag(43, {'s', 'l', 'i', 'd', 'e', '1', '_', 's', 'o', 'u', 'n', 'd', '_', 'o', 'f', 'f', 0}),
                  testing::Tag(12, stop.End()), testing::Tag(1, {}), testing::Tag(12, stop.End()),
                  testing::Tag(1, {})});
        // The button's shape is character 1, so its hit area covers the point (5, 5) that Click
        // uses.
        m.Button2(30, {{0x0F, 1, 1, {}}}, {{0x0004, pressScript.End()}, {0x0008, buttonScript.End()}});
        m.DoAction(Actions().SetVar("_root.totalSlides", 3.0).End());
        // Sets bRun to 1 only while it is undefined, so going back to frame 1 does not overwrite a
        // value set since.
        m.DoAction(Actions()
                       .Push("_root.bRun")
                       .Op(0x1C)
                       .PushUndefined()
                       .Op(0x49)
                       .IfTrue(Actions().SetVar("_root.bRun", 1.0))
                       .End());
        for (int i = 1; i <= 3; ++i) {
            m.DoAction(Actions().SetVar("_root.curSlide", double(i)).End());
            m.Label("Slide_" + std::to_string(i));
            if (i == 1) {
                // Both clips are placed in frame 1 only and stay through later frames.
                m.Place(1, 20, {}, "slide1_sound_mc");
                m.Place(2, 30, {}, "nav");
            }
            m.ShowFrame();
        }
        player = std::make_unique<Player>(testing::Load(m));
        player->AdvanceFrame();
    }
    void Click()
    {
        player->MouseMove(5, 5);
        player->MouseDown();
        player->MouseUp();
    }
    double Num(const std::string &path)
    {
        return player->Avm().ToNumber(player->Avm().GetVariable(path, &player->Root()));
    }
    std::unique_ptr<Player> player;
};

// _root.<a> < _root.<b> etc. assembled as the compiler writes member access.
Actions RootMember(const std::string &name)
{
    // Leaves _root.<name> on the stack: read _root, push the member name, read the member.
    return Actions().Push("_root").Op(0x1C).Push(name).Op(0x4E);
}
Actions &Append(Actions &a, const Actions &b)
{
    a.out.insert(a.out.end(), b.out.begin(), b.out.end());
    return a;
}

TEST(Avm1, NavigationNextStopsTheSoundWithEvalAndWithAndMovesToTheNextSlide)
{
    // curstr2='slide'+_root.curSlide+'_sound_off'; curstr='_root.slide'+_root.curSlide+'_sound_mc';
    // with(eval(curstr)){gotoAndstop(curstr2);}
    // if(_root.curSlide<_root.totalSlides){_root.curSlide=_root.curSlide+1;_root.gotoAndStop('Slide_'+_root.curSlide);}
    // else if(_root.curSlide==_root.totalSlides){_root.gotoAndStop('Slide_1');}
    Actions s;
    s.Push("curstr2").Push("slide");
    Append(s, RootMember("curSlide")).Op(0x47).Push("_sound_off").Op(0x47).Op(0x1D);
    s.Push("curstr").Push("_root.slide");
    Append(s, RootMember("curSlide")).Op(0x47).Push("_sound_mc").Op(0x47).Op(0x1D);
    // eval is two reads: the first gives the string "_root.slide1_sound_mc", the second resolves
    // that path to the clip, which then becomes the scope of the with block.
    s.Push("curstr").Op(0x1C).Op(0x1C).With(
        Actions().Push("curstr2").Op(0x1C).Push(1.0).Push("gotoAndstop").Op(0x3D).Op(0x17));
    Actions advance;
    advance.Push("_root").Op(0x1C).Push("curSlide");
    // Object, member name, then the new value curSlide + 1, stored as a member of _root.
    Append(advance, RootMember("curSlide")).Push(1.0).Op(0x47).Op(0x4F);
    advance.Push("Slide_");
    Append(advance, RootMember("curSlide"))
        .Op(0x47)
        .Push(1.0)
        .Push("_root")
        .Op(0x1C)
        .Push("gotoAndStop")
        .Op(0x52)
        .Op(0x17);
    Actions wrap;
    wrap.Push("Slide_1").Push(1.0).Push("_root").Op(0x1C).Push("gotoAndStop").Op(0x52).Op(0x17);
    Append(s, RootMember("curSlide"));
    Append(s, RootMember("totalSlides")).Op(0x48);
    // Advance ends by jumping over wrap, so wrap runs only when the less-than test is false.
    advance.Op(0x99, {uint8_t(wrap.out.size()), 0});
    s.IfTrue(advance);
    Append(s, wrap);

    SlideshowMovie movie(s);
    Player &p = *movie.player;
    DisplayObject &root = p.Root();
    DisplayObject *sound = root.ChildByName("slide1_sound_mc", true);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->currentFrame, 1);
    EXPECT_EQ(movie.Num("_root.bRun"), 1);

    // First click: curSlide 1 < 3, so it becomes 2 and the root stops at Slide_2, frame 2.
    movie.Click();
    EXPECT_EQ(sound->currentFrame, 2) << "with(eval(...)) { gotoAndstop(...) } reaches the sound clip";
    EXPECT_EQ(movie.Num("_root.curSlide"), 2);
    EXPECT_EQ(root.currentFrame, 2);
    EXPECT_FALSE(root.playing);

    movie.Click();
    EXPECT_EQ(root.currentFrame, 3);
    movie.Click();
    // Third click: curSlide 3 is not < 3, so wrap goes to Slide_1, where frame 1's script sets
    // curSlide back to 1.
    EXPECT_EQ(root.currentFrame, 1) << "after the last slide the loop goes back to Slide_1";
    EXPECT_EQ(movie.Num("_root.curSlide"), 1) << "frame 1's script ran again";
}

TEST(Avm1, PauseAndPlayButtonsDriveTheMainTimeline)
{
    // press: _root.stop();_root.bRun=0;   release: if(_root.bRun==0) <the nav clip would show Play>
    Actions pause = Actions().Push(0.0).Push("_root").Op(0x1C).Push("stop").Op(0x52).Op(0x17).SetVar("_root.bRun", 0.0);
    Actions play = Actions().Push(0.0).Push("_root").Op(0x1C).Push("play").Op(0x52).Op(0x17).SetVar("_root.bRun", 1.0);
    // No release script; the pause runs on press.
    SlideshowMovie paused({}, pause);
    paused.Click();
    EXPECT_FALSE(paused.player->Root().playing);
    EXPECT_EQ(paused.Num("_root.bRun"), 0);
    // The root was stopped, so advancing keeps it on frame 1.
    paused.player->AdvanceFrame();
    EXPECT_EQ(paused.player->Root().currentFrame, 1);

    SlideshowMovie resumed({}, play);
    // Stopped by hand so that playing can only turn true through the play script.
    resumed.player->Root().playing = false;
    resumed.Click();
    EXPECT_TRUE(resumed.player->Root().playing);
    resumed.player->AdvanceFrame();
    EXPECT_EQ(resumed.player->Root().currentFrame, 2);
}

TEST(Avm1, PreloaderScaleAndClipPropertiesWithPaths)
{
    ScriptRun s;
    // a clip to act on: not available in the one-frame movie, so build one here
    testing::Movie m;
    m.SolidRect(1, {0, 0, 0, 255}, 0, 0, 200, 200);
    m.Sprite(5, 1, {testing::Tag(26, {0x06, 1, 0, 1, 0, 0}), testing::Tag(1, {})});
    // Placed at (100, 60) in matrix units. Setting _Y to 7 below gives ty 140, so each pixel is 20
    // units, and tx stays 100.
    m.Place(1, 5, Matrix::Translate(100, 60), "bar_mc");
    m.ShowFrame();
    Player p(testing::Load(m));
    p.AdvanceFrame();
    Avm1 &vm = p.Avm();
    // byteloaded = _root.getBytesLoaded(); bytetotal = _root.getBytesTotal();
    // loaded = int((byteloaded / bytetotal) * 100); bar_mc._xscale = loaded;
    Actions a;
    a.Push("byteloaded").Push(0.0).Push("_root").Op(0x1C).Push("getBytesLoaded").Op(0x52).Op(0x1D);
    a.Push("bytetotal").Push(0.0).Push("_root").Op(0x1C).Push("getBytesTotal").Op(0x52).Op(0x1D);
    // Fully loaded, the ratio is 1 and the factor pushed is 50, so loaded is 50 and the _xscale
    // set below gives matrix.a 0.5.
    a.Push("loaded")
        .Push("byteloaded")
        .Op(0x1C)
        .Push("bytetotal")
        .Op(0x1C)
        .Op(0x0D)
        .Push(50.0)
        .Op(0x0C)
        .Op(0x18)
        .Op(0x1D);
    a.Push("bar_mc").Op(0x1C).Push("_xscale").Push("loaded").Op(0x1C).Op(0x4F);
    a.Push("/bar_mc:_Y").Push(7.0).Op(0x1D);      // slash path with a variable part
    // Property index 6 set to 25 gives an aMult of 0.25.
    a.Push("bar_mc").Push(6).Push(25.0).Op(0x23); // SetProperty _alpha
    // BAR_MC in capitals still finds bar_mc, so path lookups ignore case.
    a.Push("vis").Push("_root.BAR_MC._visible").Op(0x1C).Op(0x1D);
    // At an _xscale of 50 the 10 px square is 5 px wide.
    a.Push("w").Push("bar_mc._width").Op(0x1C).Op(0x1D); // 10 px square at 50 %
    // Setting the height of the 10 px square to 30 scales it by 3, so matrix.d becomes 3.
    a.Push("bar_mc._height").Push(30.0).Op(0x1D);        // stretch to 30 px
    ASSERT_TRUE(vm.Run(std::make_shared<Bytes>(a.End()), &p.Root()));
    DisplayObject *bar = p.Root().ChildByName("bar_mc", false);
    ASSERT_NE(bar, nullptr);
    EXPECT_GT(vm.ToNumber(vm.GetVariable("bytetotal", &p.Root())), 0);
    EXPECT_NEAR(bar->matrix.a, 0.5, 1e-9);
    EXPECT_EQ(bar->matrix.ty, 140);
    EXPECT_EQ(bar->matrix.tx, 100);
    EXPECT_NEAR(bar->colorTransform.aMult, 0.25, 1e-9);
    EXPECT_EQ(vm.ToString(vm.GetVariable("vis", &p.Root())), "true");
    EXPECT_EQ(vm.ToNumber(vm.GetVariable("w", &p.Root())), 5);
    EXPECT_NEAR(bar->matrix.d, 3.0, 1e-9);
    // _target gives the slash form of the path, while the clip turned into a string below gives
    // the dotted form under _level0.
    EXPECT_EQ(vm.ToString(vm.GetVariable("_root.bar_mc._target", &p.Root())), "/bar_mc");
    EXPECT_EQ(vm.ToString(vm.GetVariable("bar_mc", &p.Root())), "_level0.bar_mc");
}

} // namespace
} // namespace quillo::swfplayer
