#include "PlayerTestSupport.h"

#include "platform/swfplayer/Avm1.h"

namespace quillo::swfplayer {
namespace {

using testing::Actions;

// Runs one action block on the main timeline of a one-frame movie.
struct ScriptRun {
    explicit ScriptRun(int version = 5, PlayerHost host = {}) {
        testing::Movie m;
        m.version = version;
        m.showFrame();
        player = std::make_unique<Player>(testing::load(m), std::move(host));
        player->AdvanceFrame();
    }
    bool run(const Actions &a) {
        player->Avm().ResetBudget();
        return player->Avm().Run(std::make_shared<Bytes>(a.end()), &player->Root()); }
    Avm1Value var(const std::string &name) { return player->Avm().GetVariable(name, &player->Root()); }
    std::string str(const std::string &name) { return player->Avm().ToString(var(name)); }
    std::unique_ptr<Player> player;
};

TEST(Avm1, ConversionsFollowTheFileVersion) {
    struct Case {
        int version;
        Actions script;
        const char *expected;  // ToString of `r`
    };
    Case cases[] = {
        // undefined as a string is empty up to version 6, and as a number 0
        {5, Actions().push("r").push("a").pushUndefined().op(0x47).op(0x1D), "a"},
        {7, Actions().push("r").push("a").pushUndefined().op(0x47).op(0x1D), "aundefined"},
        {5, Actions().push("r").pushUndefined().push(1.0).op(0x47).op(0x1D), "1"},
        {7, Actions().push("r").pushUndefined().push(1.0).op(0x47).op(0x1D), "NaN"},
        // numbers print like the player does; strings convert to numbers, hex included
        {5, Actions().push("r").push(0.1).push(0.2).op(0x47).op(0x1D), "0.3"},
        {5, Actions().push("r").push(1.0).push(3.0).op(0x0D).op(0x1D), "0.333333333333333"},
        {5, Actions().push("r").push("0x1A").op(0x4A).op(0x1D), "26"},
        {5, Actions().push("r").push("12px").op(0x4A).op(0x1D), "NaN"},
        {5, Actions().push("r").push(-7.9).op(0x18).op(0x1D), "-7"},
        {5, Actions().push("r").push("3").push(4.0).op(0x47).op(0x1D), "34"},
        {5, Actions().push("r").push("3").push(4.0).op(0x0A).op(0x1D), "7"},
        // undefined == null, and a number equals its string form
        {5, Actions().push("r").pushUndefined().op(0x96, {2}).op(0x49).op(0x1D), "true"},
        {5, Actions().push("r").push("5").push(5.0).op(0x49).op(0x1D), "true"},
        {5, Actions().push("r").push(1.0).pushUndefined().op(0x48).op(0x1D), "false"},
        {5, Actions().push("r").push(1.0).push("x").op(0x48).op(0x1D), ""},
        // SWF 4 comparisons give numbers
        {4, Actions().push("r").push(1.0).push(2.0).op(0x0F).op(0x1D), "1"},
    };
    for (Case &c : cases) {
        ScriptRun s(c.version);
        ASSERT_TRUE(s.run(c.script));
        EXPECT_EQ(s.str("r"), c.expected) << "version " << c.version << ", expected " << c.expected;
    }
}

TEST(Avm1, FunctionsRegistersConstantPoolAndStrings) {
    ScriptRun s;
    // function twice(x) { return x + x; }  r = twice(21);
    Actions body = Actions().push("x").op(0x1C).push("x").op(0x1C).op(0x47).op(0x3E);
    Bytes def{'t', 'w', 'i', 'c', 'e', 0, 1, 0, 'x', 0, uint8_t(body.out.size()), 0};
    Actions a;
    a.op(0x9B, def);
    a.out.insert(a.out.end(), body.out.begin(), body.out.end());
    a.push("r").push(21.0).push(1.0).push("TWICE").op(0x3D).op(0x1D);
    // constant pool and a register: r2 = "abc".toUpperCase() through CallMethod on a string
    a.op(0x88, {1, 0, 'a', 'b', 'c', 0}).op(0x96, {8, 0}).op(0x87, {1}).op(0x17);
    a.push("r2").push(0.0).op(0x96, {4, 1}).push("toUpperCase").op(0x52).op(0x1D);
    ASSERT_TRUE(s.run(a));
    EXPECT_EQ(s.player->Avm().ToNumber(s.var("r")), 42);
    EXPECT_EQ(s.str("r2"), "ABC");
}

TEST(Avm1, TryCatchFinallyAndUncaughtThrows) {
    // try { throw "boom"; r = "not reached"; } catch (e) { r = e; } finally { f = 1; }
    Actions tryBody = Actions().push("boom").op(0x2A).setVar("r", "not reached");
    Actions catchBody = Actions().push("r").push("e").op(0x1C).op(0x1D);
    Actions finallyBody = Actions().setVar("f", 1.0);
    auto u16 = [](size_t v) { return std::vector<uint8_t>{uint8_t(v & 255), uint8_t(v >> 8)}; };
    Bytes head{3};
    for (size_t size : {tryBody.out.size(), catchBody.out.size(), finallyBody.out.size()})
        for (uint8_t b : u16(size)) head.push_back(b);
    head.push_back('e');
    head.push_back(0);
    Actions a;
    a.op(0x8F, head);
    for (const Actions *part : {&tryBody, &catchBody, &finallyBody}) a.out.insert(a.out.end(), part->out.begin(), part->out.end());
    a.setVar("after", 1.0);
    ScriptRun s;
    ASSERT_TRUE(s.run(a));
    EXPECT_EQ(s.str("r"), "boom");
    EXPECT_EQ(s.str("f"), "1");
    EXPECT_EQ(s.str("after"), "1");
    EXPECT_FALSE(s.run(Actions().push(1.0).op(0x2A).setVar("late", 1.0))) << "an uncaught throw ends the block";
    EXPECT_TRUE(s.var("late").IsUndefined());
}

TEST(Avm1, RunawayAndBrokenScriptsStopWithoutHarm) {
    ScriptRun s;
    Actions loop = Actions().setVar("before", 1.0).op(0x99, {0xFB, 0xFF});  // jumps to itself
    EXPECT_FALSE(s.run(loop));
    EXPECT_EQ(s.str("before"), "1");
    Actions cut;
    cut.op(0x96, {0, 'a', 'b'});  // string without its end
    EXPECT_FALSE(s.run(cut));
    Actions wild = Actions().op(0x9D, {0x00, 0x80});  // pops undefined: no jump taken
    EXPECT_TRUE(s.run(wild));
    Actions far = Actions().push(1.0).op(0x9D, {0x00, 0x40});  // jump beyond the block
    EXPECT_FALSE(s.run(far));
    // deep recursion: function f() { f(); } f();
    Actions body = Actions().push(0.0).push("f").op(0x3D);
    Bytes def{'f', 0, 0, 0, uint8_t(body.out.size()), 0};
    Actions rec;
    rec.op(0x9B, def);
    rec.out.insert(rec.out.end(), body.out.begin(), body.out.end());
    rec.push(0.0).push("f").op(0x3D);
    EXPECT_FALSE(s.run(rec));
    EXPECT_TRUE(s.run(Actions().setVar("after", 2.0)));
}

TEST(Avm1, GetUrlAndFsCommandReachTheHost) {
    std::vector<std::string> calls;
    PlayerHost host;
    host.getUrl = [&](const std::string &u, const std::string &t) { calls.push_back("url " + u + " " + t); };
    host.fsCommand = [&](const std::string &c, const std::string &a) { calls.push_back("fs " + c + "|" + a); };
    ScriptRun s(5, host);
    Bytes getUrl{'F', 'S', 'C', 'o', 'm', 'm', 'a', 'n', 'd', ':', 'm', 'o', 'v', 'i', 'e', 'e', 'n', 'd', 0, 0};
    ASSERT_TRUE(s.run(Actions().op(0x83, getUrl).push("http://example.com/").push("_blank").op(0x9A, {0})));
    EXPECT_EQ(calls, (std::vector<std::string>{"fs movieend|", "url http://example.com/ _blank"}));
}

// The slideshow's main timeline: three labelled slides, each setting _root.curSlide, a sound clip
// per slide with "off" and "on" labels, and a navigation button whose release runs `script`.
struct SlideshowMovie {
    explicit SlideshowMovie(const Actions &buttonScript, const Actions &pressScript = Actions()) {
        testing::Movie m;
        m.solidRect(1, {0, 0, 0, 255}, 0, 0, 400, 400);
        Actions stop = Actions().op(0x07);
        m.sprite(20, 3, {testing::tag(12, stop.end()), testing::tag(1, {}),
                         testing::tag(43, {'s', 'l', 'i', 'd', 'e', '1', '_', 's', 'o', 'u', 'n', 'd', '_', 'o', 'f', 'f', 0}),
                         testing::tag(12, stop.end()), testing::tag(1, {}), testing::tag(12, stop.end()), testing::tag(1, {})});
        m.button2(30, {{0x0F, 1, 1, {}}}, {{0x0004, pressScript.end()}, {0x0008, buttonScript.end()}});
        m.doAction(Actions().setVar("_root.totalSlides", 3.0).end());
        m.doAction(Actions().push("_root.bRun").op(0x1C).pushUndefined().op(0x49)
                       .ifTrue(Actions().setVar("_root.bRun", 1.0)).end());
        for (int i = 1; i <= 3; ++i) {
            m.doAction(Actions().setVar("_root.curSlide", double(i)).end());
            m.label("Slide_" + std::to_string(i));
            if (i == 1) {
                m.place(1, 20, {}, "slide1_sound_mc");
                m.place(2, 30, {}, "nav");
            }
            m.showFrame();
        }
        player = std::make_unique<Player>(testing::load(m));
        player->AdvanceFrame();
    }
    void click() {
        player->MouseMove(5, 5);
        player->MouseDown();
        player->MouseUp();
    }
    double num(const std::string &path) { return player->Avm().ToNumber(player->Avm().GetVariable(path, &player->Root())); }
    std::unique_ptr<Player> player;
};

// _root.<a> < _root.<b> etc. assembled as the compiler writes member access.
Actions rootMember(const std::string &name) { return Actions().push("_root").op(0x1C).push(name).op(0x4E); }
Actions &append(Actions &a, const Actions &b) { a.out.insert(a.out.end(), b.out.begin(), b.out.end()); return a; }

TEST(Avm1, NavigationNextStopsTheSoundWithEvalAndWithAndMovesToTheNextSlide) {
    // curstr2='slide'+_root.curSlide+'_sound_off'; curstr='_root.slide'+_root.curSlide+'_sound_mc';
    // with(eval(curstr)){gotoAndstop(curstr2);}
    // if(_root.curSlide<_root.totalSlides){_root.curSlide=_root.curSlide+1;_root.gotoAndStop('Slide_'+_root.curSlide);}
    // else if(_root.curSlide==_root.totalSlides){_root.gotoAndStop('Slide_1');}
    Actions s;
    s.push("curstr2").push("slide"); append(s, rootMember("curSlide")).op(0x47).push("_sound_off").op(0x47).op(0x1D);
    s.push("curstr").push("_root.slide"); append(s, rootMember("curSlide")).op(0x47).push("_sound_mc").op(0x47).op(0x1D);
    s.push("curstr").op(0x1C).op(0x1C).with(Actions().push("curstr2").op(0x1C).push(1.0).push("gotoAndstop").op(0x3D).op(0x17));
    Actions advance;
    advance.push("_root").op(0x1C).push("curSlide"); append(advance, rootMember("curSlide")).push(1.0).op(0x47).op(0x4F);
    advance.push("Slide_"); append(advance, rootMember("curSlide")).op(0x47).push(1.0).push("_root").op(0x1C).push("gotoAndStop").op(0x52).op(0x17);
    Actions wrap;
    wrap.push("Slide_1").push(1.0).push("_root").op(0x1C).push("gotoAndStop").op(0x52).op(0x17);
    append(s, rootMember("curSlide")); append(s, rootMember("totalSlides")).op(0x48);
    advance.op(0x99, {uint8_t(wrap.out.size()), 0});
    s.ifTrue(advance);
    append(s, wrap);

    SlideshowMovie movie(s);
    Player &p = *movie.player;
    DisplayObject &root = p.Root();
    DisplayObject *sound = root.ChildByName("slide1_sound_mc", true);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->currentFrame, 1);
    EXPECT_EQ(movie.num("_root.bRun"), 1);

    movie.click();
    EXPECT_EQ(sound->currentFrame, 2) << "with(eval(...)) { gotoAndstop(...) } reaches the sound clip";
    EXPECT_EQ(movie.num("_root.curSlide"), 2);
    EXPECT_EQ(root.currentFrame, 2);
    EXPECT_FALSE(root.playing);

    movie.click();
    EXPECT_EQ(root.currentFrame, 3);
    movie.click();
    EXPECT_EQ(root.currentFrame, 1) << "after the last slide the loop goes back to Slide_1";
    EXPECT_EQ(movie.num("_root.curSlide"), 1) << "frame 1's script ran again";
}

TEST(Avm1, PauseAndPlayButtonsDriveTheMainTimeline) {
    // press: _root.stop();_root.bRun=0;   release: if(_root.bRun==0) <the nav clip would show Play>
    Actions pause = Actions().push(0.0).push("_root").op(0x1C).push("stop").op(0x52).op(0x17).setVar("_root.bRun", 0.0);
    Actions play = Actions().push(0.0).push("_root").op(0x1C).push("play").op(0x52).op(0x17).setVar("_root.bRun", 1.0);
    SlideshowMovie paused({}, pause);
    paused.click();
    EXPECT_FALSE(paused.player->Root().playing);
    EXPECT_EQ(paused.num("_root.bRun"), 0);
    paused.player->AdvanceFrame();
    EXPECT_EQ(paused.player->Root().currentFrame, 1);

    SlideshowMovie resumed({}, play);
    resumed.player->Root().playing = false;
    resumed.click();
    EXPECT_TRUE(resumed.player->Root().playing);
    resumed.player->AdvanceFrame();
    EXPECT_EQ(resumed.player->Root().currentFrame, 2);
}

TEST(Avm1, PreloaderScaleAndClipPropertiesWithPaths) {
    ScriptRun s;
    // a clip to act on: not available in the one-frame movie, so build one here
    testing::Movie m;
    m.solidRect(1, {0, 0, 0, 255}, 0, 0, 200, 200);
    m.sprite(5, 1, {testing::tag(26, {0x06, 1, 0, 1, 0, 0}), testing::tag(1, {})});
    m.place(1, 5, Matrix::Translate(100, 60), "bar_mc");
    m.showFrame();
    Player p(testing::load(m));
    p.AdvanceFrame();
    Avm1 &vm = p.Avm();
    // byteloaded = _root.getBytesLoaded(); bytetotal = _root.getBytesTotal();
    // loaded = int((byteloaded / bytetotal) * 100); bar_mc._xscale = loaded;
    Actions a;
    a.push("byteloaded").push(0.0).push("_root").op(0x1C).push("getBytesLoaded").op(0x52).op(0x1D);
    a.push("bytetotal").push(0.0).push("_root").op(0x1C).push("getBytesTotal").op(0x52).op(0x1D);
    a.push("loaded").push("byteloaded").op(0x1C).push("bytetotal").op(0x1C).op(0x0D).push(50.0).op(0x0C).op(0x18).op(0x1D);
    a.push("bar_mc").op(0x1C).push("_xscale").push("loaded").op(0x1C).op(0x4F);
    a.push("/bar_mc:_Y").push(7.0).op(0x1D);                     // slash path with a variable part
    a.push("bar_mc").push(6).push(25.0).op(0x23);                 // SetProperty _alpha
    a.push("vis").push("_root.BAR_MC._visible").op(0x1C).op(0x1D);
    a.push("w").push("bar_mc._width").op(0x1C).op(0x1D);                 // 10 px square at 50 %
    a.push("bar_mc._height").push(30.0).op(0x1D);                         // stretch to 30 px
    ASSERT_TRUE(vm.Run(std::make_shared<Bytes>(a.end()), &p.Root()));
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
    EXPECT_EQ(vm.ToString(vm.GetVariable("_root.bar_mc._target", &p.Root())), "/bar_mc");
    EXPECT_EQ(vm.ToString(vm.GetVariable("bar_mc", &p.Root())), "_level0.bar_mc");
}

} // namespace
} // namespace quillo::swfplayer
