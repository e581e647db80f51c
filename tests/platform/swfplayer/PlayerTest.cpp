#include "PlayerTestSupport.h"

#include "platform/swfplayer/Avm1.h"

namespace quillo::swfplayer {
namespace {

using testing::Actions;
using testing::near;
using testing::rgb;

constexpr Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255};

std::vector<int> depths(DisplayObject &clip) {
    std::vector<int> d;
    for (auto &[depth, child] : clip.children) d.push_back(depth);
    return d;
}

TEST(PlayerRender, ShapesStackByDepthWithTransformsAndBackground) {
    testing::Movie m;
    m.background({255, 255, 255, 255});
    m.solidRect(1, kRed, 0, 0, 1000, 1000);    // 50 x 50 px
    m.solidRect(2, kBlue, 0, 0, 400, 400);
    m.place(2, 1);
    m.place(3, 2, Matrix::Translate(200, 200));                       // on top at 10..30 px
    m.place(1, 2, Matrix{2, 0, 0, 2, 1200, 1200});                    // 60..100 px, scaled x2
    ColorTransform half{1, 1, 1, 0.5, 0, 0, 0, 0};
    m.place(4, 1, Matrix::Translate(1000, 0), "", 0, &half);          // half-transparent red over white
    m.showFrame();
    Player p(testing::load(m));
    p.AdvanceFrame();
    CairoRenderer r(100, 100);
    p.Render(r);
    EXPECT_EQ(rgb(r, 5, 5), 0xFF0000u);
    EXPECT_EQ(rgb(r, 20, 20), 0x0000FFu);
    EXPECT_EQ(rgb(r, 80, 80), 0x0000FFu);
    EXPECT_EQ(rgb(r, 55, 55), 0xFFFFFFu);
    EXPECT_TRUE(near(rgb(r, 75, 25), 0xFF8080u));
}

TEST(PlayerRender, ShapesMeetingInsideAPixelLeaveNoSeam) {
    // Two opaque 50-pixel rectangles side by side, the edge between them half a pixel into
    // column 25, as two photos sliding during a push: no background may show between them.
    for (double offset : {-490.0, -500.0 + 3, -500.0 - 7}) {
        SCOPED_TRACE(offset);
        testing::Movie m;
        m.background({255, 255, 255, 255});
        m.solidRect(1, kRed, 0, 0, 1000, 1000);
        m.solidRect(2, kBlue, 0, 0, 1000, 1000);
        m.place(1, 1, Matrix::Translate(offset, 0));
        m.place(2, 2, Matrix::Translate(offset + 1000, 0));
        m.showFrame();
        Player p(testing::load(m));
        p.AdvanceFrame();
        CairoRenderer r(100, 100);
        p.Render(r);
        for (int x = 20; x < 32; ++x) {
            const uint32_t c = rgb(r, x, 10);
            EXPECT_TRUE(c == 0xFF0000u || c == 0x0000FFu) << "column " << x << std::hex << " 0x" << c;
        }
    }
}

TEST(PlayerRender, ClipDepthMasksOnlyTheDepthsItCovers) {
    testing::Movie m;
    m.background({255, 255, 255, 255});
    m.solidRect(1, kGreen, 0, 0, 1000, 2000);   // mask: left half
    m.solidRect(2, kRed, 0, 0, 2000, 2000);
    m.solidRect(3, kBlue, 0, 1000, 2000, 2000); // bottom half
    m.place(1, 1, {}, "", 3);   // masks depths 2 and 3
    m.place(2, 2);
    m.place(4, 3);              // above the mask's range: not masked
    m.showFrame();
    Player p(testing::load(m));
    p.AdvanceFrame();
    CairoRenderer r(100, 100);
    p.Render(r);
    EXPECT_EQ(rgb(r, 20, 20), 0xFF0000u);   // masked-in red
    EXPECT_EQ(rgb(r, 80, 20), 0xFFFFFFu);   // masked-out red: background shows
    EXPECT_EQ(rgb(r, 80, 80), 0x0000FFu);   // unmasked blue
    EXPECT_EQ(rgb(r, 20, 80), 0x0000FFu);
    // the mask itself is never drawn
    EXPECT_NE(rgb(r, 20, 20), 0x00FF00u);
}

TEST(PlayerRender, AClipAsTheMaskMasksWithEveryShapeItHolds)
{
    // The mask is a clip, as the stage mask is: what shows is where its shapes cover, the same
    // as with those shapes placed as the mask themselves.
    struct Case {
        const char *name;
        std::vector<int> maskShapes; // characters placed in the mask clip, one depth each
        std::vector<std::pair<Point, uint32_t>> expected;
    };
    const std::vector<Case> cases = {
        {"one rectangle", {1}, {{{20, 20}, 0xFF0000u}, {{20, 80}, 0xFF0000u}, {{80, 20}, 0xFFFFFFu}}},
        {"two rectangles", {1, 3}, {{{20, 20}, 0xFF0000u}, {{80, 80}, 0xFF0000u}, {{80, 20}, 0xFFFFFFu}}},
        {"nothing", {}, {{{20, 20}, 0xFFFFFFu}, {{80, 80}, 0xFFFFFFu}}},
    };
    auto render = [](const std::vector<int> &maskShapes, bool inClip) {
        testing::Movie m;
        m.background({255, 255, 255, 255});
        m.solidRect(1, kGreen, 0, 0, 1000, 2000); // left half
        m.solidRect(2, kRed, 0, 0, 2000, 2000);
        m.solidRect(3, kGreen, 1000, 1000, 2000, 2000); // bottom right quarter
        testing::Movie clip;
        for (std::size_t i = 0; i < maskShapes.size(); ++i)
            clip.place(uint16_t(i + 1), maskShapes[i]);
        clip.showFrame();
        m.sprite(10, 1, clip.tags);
        if (inClip) {
            m.place(1, 10, {}, "", 2);
        } else {
            for (std::size_t i = 0; i < maskShapes.size(); ++i)
                m.place(1, maskShapes[i], {}, "", 2); // one shape at most in these cases
        }
        m.place(2, 2);
        m.showFrame();
        Player p(testing::load(m));
        p.AdvanceFrame();
        auto r = std::make_unique<CairoRenderer>(100, 100);
        p.Render(*r);
        return r;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto clipped = render(c.maskShapes, true);
        for (const auto &[at, colour] : c.expected)
            EXPECT_EQ(rgb(*clipped, int(at.x), int(at.y)), colour) << at.x << ", " << at.y;
        if (c.maskShapes.size() != 1)
            continue;
        const auto placed = render(c.maskShapes, false);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                ASSERT_EQ(clipped->Pixel(x, y), placed->Pixel(x, y)) << x << ", " << y;
    }
}

TEST(PlayerTimeline, GotoBackwardsRebuildsTheDisplayListOfThatFrame) {
    testing::Movie m;
    m.solidRect(1, kRed, 0, 0, 100, 100);
    m.solidRect(2, kBlue, 0, 0, 100, 100);
    m.place(1, 1, Matrix::Translate(20, 0));                 // frame 1: A at depth 1
    m.label("one");
    m.showFrame();
    m.place(2, 2);                                           // frame 2: + B at depth 2
    m.move(1, Matrix::Translate(40, 0));
    m.showFrame();
    m.remove(1);                                             // frame 3: A gone, C at depth 3
    m.place(3, 1, Matrix::Translate(60, 0));
    m.showFrame();
    Player p(testing::load(m));
    p.AdvanceFrame();
    p.AdvanceFrame();
    p.AdvanceFrame();
    DisplayObject &root = p.Root();
    EXPECT_EQ(root.currentFrame, 3);
    EXPECT_EQ(depths(root), (std::vector<int>{2, 3}));
    DisplayObject *b = root.children.at(2).get();

    p.GotoFrame(root, 2, false);
    EXPECT_EQ(depths(root), (std::vector<int>{1, 2}));
    EXPECT_EQ(root.children.at(1)->matrix.tx, 40);
    EXPECT_EQ(root.children.at(2).get(), b) << "an object present in both frames is kept";

    EXPECT_TRUE(p.GotoLabel(root, "ONE", false)) << "labels match without regard to case";
    EXPECT_EQ(depths(root), (std::vector<int>{1}));
    EXPECT_EQ(root.children.at(1)->matrix.tx, 20);

    p.GotoFrame(root, 3, false);  // forwards again over frame 2
    EXPECT_EQ(depths(root), (std::vector<int>{2, 3}));
    EXPECT_FALSE(root.playing);
}

// A two-frame sprite whose frames count up a variable on the main timeline.
testing::Movie movieWithCountingSprite() {
    testing::Movie m;
    Actions inc1, inc2;
    inc1.push("_root.spriteRuns").push("_root.spriteRuns").op(0x1C).op(0x50).op(0x1D);
    inc2 = inc1;
    m.sprite(10, 2, {testing::tag(12, inc1.end()), testing::tag(1, {}), testing::tag(12, inc2.end()), testing::tag(1, {})});
    m.doAction(Actions().setVar("mainRuns", 1).end());
    m.place(1, 10, {}, "counter");
    m.showFrame();
    m.showFrame();
    m.showFrame();
    return m;
}

TEST(PlayerTimeline, ExportSeekLeavesMainScriptsOutButRunsClipScripts) {
    auto movie = testing::load(movieWithCountingSprite());
    Player exporter(movie);
    exporter.SeekExportFrame(0);
    exporter.SeekExportFrame(1);
    exporter.SeekExportFrame(2);
    Avm1 &vm = exporter.Avm();
    EXPECT_TRUE(vm.GetVariable("mainRuns", &exporter.Root()).IsUndefined());
    EXPECT_EQ(vm.ToNumber(vm.GetVariable("spriteRuns", &exporter.Root())), 3);
    EXPECT_EQ(exporter.Root().currentFrame, 3);
    // going back starts over
    exporter.SeekExportFrame(0);
    EXPECT_EQ(vm.ToNumber(exporter.Avm().GetVariable("spriteRuns", &exporter.Root())), 1);

    Player player(movie);
    player.AdvanceFrame();
    EXPECT_EQ(player.Avm().ToNumber(player.Avm().GetVariable("mainRuns", &player.Root())), 1);
}

TEST(PlayerTimeline, MainTimelineLoopsInPlaybackAndRestartsFrameOneScripts) {
    auto movie = testing::load(movieWithCountingSprite());
    Player p(movie);
    for (int i = 0; i < 4; ++i) p.AdvanceFrame();
    EXPECT_EQ(p.Root().currentFrame, 1);
    EXPECT_EQ(p.Avm().ToNumber(p.Avm().GetVariable("spriteRuns", &p.Root())), 4);
}

TEST(PlayerTimeline, ClipEventsRunOnLoadEveryFrameAndOnMouse) {
    // onClipEvent(load) { _root.loads++ } onClipEvent(enterFrame) { _x = _x + 1 }
    // onClipEvent(mouseDown) { _root.downs++ }, written as a SWF 5 PlaceObject2 with clip actions
    auto bump = [](const std::string &var) {
        return Actions().push(var).push(var).op(0x1C).op(0x50).op(0x1D).end();
    };
    Bytes enter = Actions().push("_x").push("_x").op(0x1C).push(1.0).op(0x47).op(0x1D).end();
    testing::BitWriter w;
    w.u8(0x80 | 0x04 | 0x02);
    w.u16(1);
    w.u16(10);
    testing::matrix(w, Matrix::Translate(200, 0));
    w.u16(0);
    w.u16(0x0013);
    for (auto [events, code] : {std::pair<uint16_t, Bytes>{0x0001, bump("_root.loads")}, {0x0002, enter},
                                {0x0010, bump("_root.downs")}}) {
        w.u16(events);
        w.u32(uint32_t(code.size()));
        w.bytes(code);
    }
    w.u16(0);
    testing::Movie m;
    m.sprite(10, 1, {testing::tag(1, {})});
    m.add(26, w.out);
    m.showFrame();
    m.showFrame();
    m.showFrame();
    Player p(testing::load(m));
    for (int i = 0; i < 3; ++i) p.AdvanceFrame();
    p.MouseDown();
    p.MouseUp();
    Avm1 &vm = p.Avm();
    DisplayObject *clip = p.Root().children.at(1).get();
    EXPECT_EQ(vm.ToNumber(vm.GetVariable("loads", &p.Root())), 1);
    EXPECT_EQ(vm.ToNumber(vm.GetVariable("downs", &p.Root())), 1);
    EXPECT_EQ(clip->matrix.tx, 200 + 2 * 20) << "enterFrame ran in the two frames after the first";

    Player exporter(testing::load(m));
    exporter.SeekExportFrame(2);
    EXPECT_EQ(exporter.Root().children.at(1)->matrix.tx, 200 + 2 * 20) << "clip scripts run in export too";
}

} // namespace
} // namespace quillo::swfplayer
