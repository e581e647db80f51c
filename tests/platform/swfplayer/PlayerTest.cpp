/*
 * Drives the player end to end on movies built in memory. Each test writes tags with the test
 * writer, parses them through Load and steps a Player with AdvanceFrame, GotoFrame, GotoLabel,
 * SeekExportFrame or mouse calls. It then checks pixels from a 100 x 100 CairoRenderer, or the
 * root's display list and script variables read through Avm. The rendering cases cover depth
 * stacking, matrix and colour transforms, seams between shapes and clip-depth masks. The timeline
 * cases cover seeking backwards, export seeking, looping and clip events.
 */
#include "PlayerTestSupport.h"

#include "platform/swfplayer/Avm1.h"

namespace quillo::swfplayer {
namespace {

using testing::Actions;
using testing::Near;
using testing::Rgb;

// Opaque colours shared by the render tests; read back through Rgb they give 0xFF0000, 0x0000FF
// and 0x00FF00.
constexpr Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255};

// Returns the depths in the container's iteration order; the tests compare against ascending
// vectors such as {2, 3}, so they expect children kept in depth order.
std::vector<int> Depths(DisplayObject &clip)
{
    std::vector<int> d;
    for (auto &[depth, child] : clip.children)
        d.push_back(depth);
    return d;
}

TEST(PlayerRender, ShapesStackByDepthWithTransformsAndBackground)
{
    testing::Movie m;
    m.Background({255, 255, 255, 255});
    m.SolidRect(1, kRed, 0, 0, 1000, 1000); // 50 x 50 px
    m.SolidRect(2, kBlue, 0, 0, 400, 400);
    // Place takes the depth first and the character id second: the red square goes to depth 2, and
    // the lines below put the blue square at depths 3 and 1.
    m.Place(2, 1);
    m.Place(3, 2, Matrix::Translate(200, 200));    // on top at 10..30 px
    // Scale 2 makes the 400-twip square 800 twips (40 px), and the 1200-twip offset (60 px) puts
    // it at 60..100 px, the area checked at (80, 80).
    m.Place(1, 2, Matrix{2, 0, 0, 2, 1200, 1200}); // 60..100 px, scaled x2
    ColorTransform half{1, 1, 1, 0.5, 0, 0, 0, 0};
    m.Place(4, 1, Matrix::Translate(1000, 0), "", 0, &half); // half-transparent red over white
    m.ShowFrame();
    Player p(testing::Load(m));
    p.AdvanceFrame();
    CairoRenderer r(100, 100);
    p.Render(r);
    EXPECT_EQ(Rgb(r, 5, 5), 0xFF0000u);
    EXPECT_EQ(Rgb(r, 20, 20), 0x0000FFu);
    EXPECT_EQ(Rgb(r, 80, 80), 0x0000FFu);
    // (55, 55) lies outside every shape: the red square ends at 50, the blue squares cover 10..30
    // and 60..100, and the half red stops at y 50, so the white background shows.
    EXPECT_EQ(Rgb(r, 55, 55), 0xFFFFFFu);
    EXPECT_TRUE(Near(Rgb(r, 75, 25), 0xFF8080u));
}

TEST(PlayerRender, ShapesMeetingInsideAPixelLeaveNoSeam)
{
    // Two opaque 50-pixel rectangles side by side, the edge between them half a pixel into
    // column 25, as two photos sliding during a push: no background may show between them.
    for (double offset : {-490.0, -500.0 + 3, -500.0 - 7}) {
        // The red edge lands at offset + 1000 twips: 510, 503 and 493 twips, that is 25.5, 25.15
        // and 24.65 px, three different fractions of a pixel around column 25.
        SCOPED_TRACE(offset);
        testing::Movie m;
        m.Background({255, 255, 255, 255});
        m.SolidRect(1, kRed, 0, 0, 1000, 1000);
        m.SolidRect(2, kBlue, 0, 0, 1000, 1000);
        m.Place(1, 1, Matrix::Translate(offset, 0));
        m.Place(2, 2, Matrix::Translate(offset + 1000, 0));
        m.ShowFrame();
        Player p(testing::Load(m));
        p.AdvanceFrame();
        CairoRenderer r(100, 100);
        p.Render(r);
        for (int x = 20; x < 32; ++x) {
            const uint32_t c = Rgb(r, x, 10);
            // Only pure red or pure blue passes, so the pixel that holds the edge may not blend
            // with the white background or with the other rectangle.
            EXPECT_TRUE(c == 0xFF0000u || c == 0x0000FFu) << "column " << x << std::hex << " 0x" << c;
        }
    }
}

TEST(PlayerRender, ClipDepthMasksOnlyTheDepthsItCovers)
{
    testing::Movie m;
    m.Background({255, 255, 255, 255});
    // The mask covers x 0..50 px over the full height, so whether a point is masked depends only
    // on its column: x 20 is inside and x 80 is outside.
    m.SolidRect(1, kGreen, 0, 0, 1000, 2000); // mask: left half
    m.SolidRect(2, kRed, 0, 0, 2000, 2000);
    m.SolidRect(3, kBlue, 0, 1000, 2000, 2000); // bottom half
    m.Place(1, 1, {}, "", 3);                   // masks depths 2 and 3
    m.Place(2, 2);
    m.Place(4, 3); // above the mask's range: not masked
    m.ShowFrame();
    Player p(testing::Load(m));
    p.AdvanceFrame();
    CairoRenderer r(100, 100);
    p.Render(r);
    EXPECT_EQ(Rgb(r, 20, 20), 0xFF0000u); // masked-in red
    EXPECT_EQ(Rgb(r, 80, 20), 0xFFFFFFu); // masked-out red: background shows
    EXPECT_EQ(Rgb(r, 80, 80), 0x0000FFu); // unmasked blue
    // (20, 80) is inside the mask, but the blue at depth 4 is drawn over the red there whether or
    // not the red is masked.
    EXPECT_EQ(Rgb(r, 20, 80), 0x0000FFu);
    // the mask itself is never drawn
    EXPECT_NE(Rgb(r, 20, 20), 0x00FF00u);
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
    // In the "nothing" case the sprite holds no shapes, so the mask covers no area and all of the
    // red is hidden.
    const std::vector<Case> cases = {
        {"one rectangle", {1}, {{{20, 20}, 0xFF0000u}, {{20, 80}, 0xFF0000u}, {{80, 20}, 0xFFFFFFu}}},
        {"two rectangles", {1, 3}, {{{20, 20}, 0xFF0000u}, {{80, 80}, 0xFF0000u}, {{80, 20}, 0xFFFFFFu}}},
        {"nothing", {}, {{{20, 20}, 0xFFFFFFu}, {{80, 80}, 0xFFFFFFu}}},
    };
    // Builds one movie per call. Sprite 10 holds the given shapes at depths 1, 2 and so on, and
    // depth 1 of the main timeline carries clip depth 2 over the red at depth 2, either as that
    // sprite or as the shape placed directly. The renderer is returned on the heap so two results
    // can be kept and compared pixel by pixel.
    auto render = [](const std::vector<int> &maskShapes, bool inClip) {
        testing::Movie m;
        m.Background({255, 255, 255, 255});
        m.SolidRect(1, kGreen, 0, 0, 1000, 2000); // left half
        m.SolidRect(2, kRed, 0, 0, 2000, 2000);
        // 1000..2000 on both axes is x and y 50..100 px, so with shapes {1, 3} red shows at (80,
        // 80) but not at (80, 20).
        m.SolidRect(3, kGreen, 1000, 1000, 2000, 2000); // bottom right quarter
        testing::Movie clip;
        for (std::size_t i = 0; i < maskShapes.size(); ++i)
            clip.Place(uint16_t(i + 1), maskShapes[i]);
        clip.ShowFrame();
        m.Sprite(10, 1, clip.tags);
        if (inClip) {
            m.Place(1, 10, {}, "", 2);
        } else {
            for (std::size_t i = 0; i < maskShapes.size(); ++i)
                m.Place(1, maskShapes[i], {}, "", 2); // one shape at most in these cases
        }
        m.Place(2, 2);
        m.ShowFrame();
        Player p(testing::Load(m));
        p.AdvanceFrame();
        auto r = std::make_unique<CairoRenderer>(100, 100);
        p.Render(*r);
        return r;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto clipped = render(c.maskShapes, true);
        for (const auto &[at, colour] : c.expected)
            EXPECT_EQ(Rgb(*clipped, int(at.x), int(at.y)), colour) << at.x << ", " << at.y;
        // The placed-shape comparison runs only for a single mask shape: with none no mask would
        // be placed at all, and with two the loop would put both at depth 1.
        if (c.maskShapes.size() != 1)
            continue;
        const auto placed = render(c.maskShapes, false);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                ASSERT_EQ(clipped->Pixel(x, y), placed->Pixel(x, y)) << x << ", " << y;
    }
}

TEST(PlayerTimeline, GotoBackwardsRebuildsTheDisplayListOfThatFrame)
{
    testing::Movie m;
    m.SolidRect(1, kRed, 0, 0, 100, 100);
    m.SolidRect(2, kBlue, 0, 0, 100, 100);
    // currentFrame and GotoFrame count frames from 1. Translations are in twips, so matrix.tx
    // reads back as 20, 40 or 60.
    m.Place(1, 1, Matrix::Translate(20, 0)); // frame 1: A at depth 1
    m.Label("one");
    m.ShowFrame();
    m.Place(2, 2); // frame 2: + B at depth 2
    m.Move(1, Matrix::Translate(40, 0));
    m.ShowFrame();
    m.Remove(1); // frame 3: A gone, C at depth 3
    m.Place(3, 1, Matrix::Translate(60, 0));
    m.ShowFrame();
    Player p(testing::Load(m));
    p.AdvanceFrame();
    p.AdvanceFrame();
    p.AdvanceFrame();
    DisplayObject &root = p.Root();
    EXPECT_EQ(root.currentFrame, 3);
    EXPECT_EQ(Depths(root), (std::vector<int>{2, 3}));
    // Raw pointer kept only for the identity check after the jump back; the object stays owned by
    // root.children.
    DisplayObject *b = root.children.at(2).get();

    // Going back to frame 2 has to restore depth 1 with its frame-2 position (tx 40 from the Move)
    // and drop depth 3, which is added only in frame 3.
    p.GotoFrame(root, 2, false);
    EXPECT_EQ(Depths(root), (std::vector<int>{1, 2}));
    EXPECT_EQ(root.children.at(1)->matrix.tx, 40);
    EXPECT_EQ(root.children.at(2).get(), b) << "an object present in both frames is kept";

    // The label was stored as "one"; looking up "ONE" lands on frame 1, where only A at tx 20
    // exists.
    EXPECT_TRUE(p.GotoLabel(root, "ONE", false)) << "labels match without regard to case";
    EXPECT_EQ(Depths(root), (std::vector<int>{1}));
    EXPECT_EQ(root.children.at(1)->matrix.tx, 20);

    p.GotoFrame(root, 3, false); // forwards again over frame 2
    EXPECT_EQ(Depths(root), (std::vector<int>{2, 3}));
    // Every goto in this test passes false as the last argument, and the root is expected to be
    // stopped afterwards.
    EXPECT_FALSE(root.playing);
}

// A two-frame sprite whose frames count up a variable on the main timeline.
testing::Movie MovieWithCountingSprite()
{
    testing::Movie m;
    Actions inc1, inc2;
    // Pushes the name twice, reads one copy, increments it and stores it under the other copy,
    // which is _root.spriteRuns++. The same bytes go into both sprite frames, so the counter rises
    // once for each sprite frame shown.
    inc1.Push("_root.spriteRuns").Push("_root.spriteRuns").Op(0x1C).Op(0x50).Op(0x1D);
    inc2 = inc1;
    m.Sprite(10, 2,
             {testing::Tag(12, inc1.End()), testing::Tag(1, {}), testing::Tag(12, inc2.End()), testing::Tag(1, {})});
    // mainRuns is set only by a main-timeline script in frame 1, so it shows whether main scripts
    // ran.
    m.DoAction(Actions().SetVar("mainRuns", 1).End());
    m.Place(1, 10, {}, "counter");
    m.ShowFrame();
    m.ShowFrame();
    m.ShowFrame();
    return m;
}

TEST(PlayerTimeline, ExportSeekLeavesMainScriptsOutButRunsClipScripts)
{
    auto movie = testing::Load(MovieWithCountingSprite());
    Player exporter(movie);
    // Export frames count from 0: seeking to 2 leaves currentFrame at 3.
    exporter.SeekExportFrame(0);
    exporter.SeekExportFrame(1);
    exporter.SeekExportFrame(2);
    Avm1 &vm = exporter.Avm();
    // The main-timeline script did not run, while the sprite's script ran once per frame shown,
    // giving 3 after frames 0, 1 and 2.
    EXPECT_TRUE(vm.GetVariable("mainRuns", &exporter.Root()).IsUndefined());
    EXPECT_EQ(vm.ToNumber(vm.GetVariable("spriteRuns", &exporter.Root())), 3);
    EXPECT_EQ(exporter.Root().currentFrame, 3);
    // going back starts over
    exporter.SeekExportFrame(0);
    // A fresh start from frame 0 leaves a single sprite run, so the earlier count of 3 is not
    // carried over.
    EXPECT_EQ(vm.ToNumber(exporter.Avm().GetVariable("spriteRuns", &exporter.Root())), 1);

    // A second Player on the same loaded movie plays normally and does run the frame-1 main
    // script.
    Player player(movie);
    player.AdvanceFrame();
    EXPECT_EQ(player.Avm().ToNumber(player.Avm().GetVariable("mainRuns", &player.Root())), 1);
}

TEST(PlayerTimeline, MainTimelineLoopsInPlaybackAndRestartsFrameOneScripts)
{
    auto movie = testing::Load(MovieWithCountingSprite());
    Player p(movie);
    // Three frames and then one more: the fourth advance wraps the main timeline back to frame 1,
    // and the sprite counter reaches 4, one per advance.
    for (int i = 0; i < 4; ++i)
        p.AdvanceFrame();
    EXPECT_EQ(p.Root().currentFrame, 1);
    EXPECT_EQ(p.Avm().ToNumber(p.Avm().GetVariable("spriteRuns", &p.Root())), 4);
}

TEST(PlayerTimeline, ClipEventsRunOnLoadEveryFrameAndOnMouse)
{
    // onClipEvent(load) { _root.loads++ } onClipEvent(enterFrame) { _x = _x + 1 }
    // onClipEvent(mouseDown) { _root.downs++ }, written as a SWF 5 PlaceObject2 with clip actions
    auto bump = [](const std::string &var) { return Actions().Push(var).Push(var).Op(0x1C).Op(0x50).Op(0x1D).End(); };
    // _x = _x + 1: reads _x, adds 1 and stores the result, so each run moves the clip 1 px, which
    // is 20 twips.
    Bytes enter = Actions().Push("_x").Push("_x").Op(0x1C).Push(1.0).Op(0x47).Op(0x1D).End();
    testing::BitWriter w;
    // Flag byte of the PlaceObject2 body, with the same bits Movie::Place uses (2 for the
    // character, 4 for the matrix) plus 0x80 for the clip actions that follow.
    w.U8(0x80 | 0x04 | 0x02);
    w.U16(1);
    // Depth 1, then character 10, the sprite added to the movie before this tag.
    w.U16(10);
    testing::WriteMatrix(w, Matrix::Translate(200, 0));
    // A reserved 16-bit field, then the union of the event flags of all records: 0x0001 | 0x0002 |
    // 0x0010 = 0x0013.
    w.U16(0);
    w.U16(0x0013);
    // One record per event: 16-bit event flags, the 32-bit byte length of the code, then the code
    // with its closing 0.
    for (auto [events, code] :
         {std::pair<uint16_t, Bytes>{0x0001, bump("_root.loads")}, {0x0002, enter}, {0x0010, bump("_root.downs")}}) {
        w.U16(events);
        w.U32(uint32_t(code.size()));
        w.Append(code);
    }
    // A zero event-flags word ends the record list.
    w.U16(0);
    testing::Movie m;
    // The sprite has one empty frame, so the clip events are its only code.
    m.Sprite(10, 1, {testing::Tag(1, {})});
    m.Add(26, w.out);
    m.ShowFrame();
    m.ShowFrame();
    m.ShowFrame();
    Player p(testing::Load(m));
    for (int i = 0; i < 3; ++i)
        p.AdvanceFrame();
    // MouseDown and MouseUp make one press; only mouseDown has a handler, so downs ends at 1.
    p.MouseDown();
    p.MouseUp();
    Avm1 &vm = p.Avm();
    DisplayObject *clip = p.Root().children.at(1).get();
    EXPECT_EQ(vm.ToNumber(vm.GetVariable("loads", &p.Root())), 1);
    EXPECT_EQ(vm.ToNumber(vm.GetVariable("downs", &p.Root())), 1);
    EXPECT_EQ(clip->matrix.tx, 200 + 2 * 20) << "enterFrame ran in the two frames after the first";

    Player exporter(testing::Load(m));
    // Seeking straight to export frame 2 has to run the load and enterFrame handlers on the way in
    // order to reach tx 240.
    exporter.SeekExportFrame(2);
    EXPECT_EQ(exporter.Root().children.at(1)->matrix.tx, 200 + 2 * 20) << "clip scripts run in export too";
}

} // namespace
} // namespace quillo::swfplayer
