// Each transition generator on its own, on a 540 x 540 stage at 25 fps: the depths and mask
// levels of its items, its frame count, and the placement of its moving clip or mask in the
// first, second and last frames.

#include "BuilderTestSupport.h"

#include "model/SlideList.h"
#include "swf/BuilderGlobals.h"
#include "swf/MaskTransitions.h"
#include "swf/MotionTransitions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace swftest;
using enum TransitionDirection;

namespace {

// The worked positions and scales are exact to the file's units: whole twips, 16.16 scales.
long Twips(double pixels)
{
    // Rounds to whole twips (20 to a pixel), so two positions compare equal exactly when the file
    // would hold the same twip value; for example, 518.4 px gives 10368.
    return std::lround(pixels * 20);
}
long Fixed16(double scale)
{
    // Rounds to the 65536ths that a 16.16 scale field holds: 0.04 gives 2621 (from 2621.44) and
    // 0.08 gives 5243.
    return std::lround(scale * 65536);
}

// One expected position of an item in one frame, and for masks also its scale; the scales default
// to 1, so the motion cases list only x and y.
struct Expect {
    int frame; // 0-based
    double x, y;
    double scaleX = 1, scaleY = 1;
};

// One motion generator run on its own, with the expected placements of its moving clip and, where
// any are listed, of the lower slide image.
struct MotionCase {
    const char *name;
    Generator run;
    int depth; // of the item that moves
    std::vector<Expect> moving;
    std::vector<Expect> lower; // of the item at 1006
};

TEST(MotionTransitionTest, MovesTheUpperClipAsTheWorkedExamplesSay)
{
    // With N = 25 frames the cover-left clip sits at 540 × (1 − (f + 1) / 25): 518.4 in frame 0,
    // 496.8 in frame 1 and 0 in frame 24. The uncovers and the pushed-out lower clip move the
    // other way, 21.6 per frame, and end a full 540 off the stage. An empty lower list leaves the
    // slide image unchecked.
    const MotionCase cases[] = {
        {"cover left", [](auto l, auto u) { AddCoverTransition(l, u, 100, Left, false); }, DEPTH_INCOMING,
         {{0, 518.4, 0}, {1, 496.8, 0}, {24, 0, 0}}, {{0, 0, 0}, {24, 0, 0}}},
        {"cover down-left", [](auto l, auto u) { AddCoverTransition(l, u, 100, DownLeft, false); }, DEPTH_INCOMING,
         {{0, 518.4, -518.4}, {24, 0, 0}}, {}},
        {"cover up-right", [](auto l, auto u) { AddCoverTransition(l, u, 100, UpRight, false); }, DEPTH_INCOMING,
         {{0, -518.4, 518.4}, {24, 0, 0}}, {}},
        {"uncover down", [](auto l, auto u) { AddCoverTransition(l, u, 100, Down, true); }, DEPTH_INCOMING,
         {{0, 0, 21.6}, {24, 0, 540}}, {{24, 0, 0}}},
        {"uncover up-left", [](auto l, auto u) { AddCoverTransition(l, u, 100, UpLeft, true); }, DEPTH_INCOMING,
         {{0, -21.6, -21.6}, {24, -540, -540}}, {}},
        {"push left", [](auto l, auto u) { AddPushTransition(l, u, 100, Left); }, DEPTH_INCOMING,
         {{0, 518.4, 0}, {24, 0, 0}}, {{0, -21.6, 0}, {24, -540, 0}}},
        {"push up", [](auto l, auto u) { AddPushTransition(l, u, 100, Up); }, DEPTH_INCOMING,
         {{0, 0, 518.4}, {24, 0, 0}}, {{0, 0, -21.6}, {24, 0, -540}}},
    };
    for (const MotionCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Movie movie = RunGenerator(c.name, c.run);
        const Timeline &t = movie.timeline;
        // A duration of 100 at 25 fps gives 25 frames; the frame-count test's case names give N as
        // duration × rate / 100.
        ASSERT_EQ(t.frames.size(), 25u);
        // With RunGenerator's default arguments no frame is expected to carry a script, unlike the
        // runs below that pass 25, 2, 2.
        for (const Frame &f : t.frames) {
            ASSERT_EQ(f.display.count(DEPTH_SLIDE_IMAGE), 1u);
            ASSERT_EQ(f.display.count(DEPTH_INCOMING), 1u);
            EXPECT_TRUE(f.actions.empty());
        }
        for (const Expect &e : c.moving) {
            // The asserts above have already required this depth in every frame, so at() finds it
            // here.
            const Matrix &m = t.frames[e.frame].display.at(c.depth).matrix;
            EXPECT_EQ(Twips(m.x), Twips(e.x)) << "frame " << e.frame;
            EXPECT_EQ(Twips(m.y), Twips(e.y)) << "frame " << e.frame;
        }
        for (const Expect &e : c.lower) {
            const Matrix &m = t.frames[e.frame].display.at(DEPTH_SLIDE_IMAGE).matrix;
            EXPECT_EQ(Twips(m.x), Twips(e.x)) << "frame " << e.frame;
            EXPECT_EQ(Twips(m.y), Twips(e.y)) << "frame " << e.frame;
        }
        // Both clips leave after the last frame, the lower one first.
        std::vector<int> removed;
        // The removes are gathered from the changes after the last ShowFrame in file order, so the
        // expected vector checks their order and not just which depths leave.
        for (const Placement &p : t.unshown.changes)
            if (p.kind == Placement::Remove)
                removed.push_back(p.depth);
        EXPECT_EQ(removed, (std::vector<int>{DEPTH_SLIDE_IMAGE, DEPTH_INCOMING}));
    }
}

TEST(MotionTransitionTest, FadeFollowsTheSquareOfTime)
{
    const Movie movie = RunGenerator("fade", [](auto l, auto u) { AddFadeTransition(l, u, 100); });
    const Timeline &t = movie.timeline;
    ASSERT_EQ(t.frames.size(), 25u);
    // The alpha is ((f + 1) / 25)²: frame 0 gives (1/25)² = 0.0016, frame 1 gives (2/25)² =
    // 0.0064, frame 12 gives (13/25)² = 0.2704, and frame 24 gives 1.
    const double expected[][2] = {{0, 0.0016}, {1, 0.0064}, {12, 0.2704}, {24, 1.0}};
    for (const auto &e : expected)
        EXPECT_NEAR(t.frames[int(e[0])].display.at(DEPTH_INCOMING).color.a, e[1], 1.0 / 256) << e[0];
    // The lower slide image is still fully opaque at the end, while the upper clip has faded in
    // over it.
    EXPECT_DOUBLE_EQ(t.frames[24].display.at(DEPTH_SLIDE_IMAGE).color.a, 1.0);
}

TEST(MotionTransitionTest, RotateInSpinsAndGrowsAboutTheCentre)
{
    const Movie movie = RunGenerator("rotate", [](auto l, auto u) { AddRotateInTransition(l, u, 100); }, 25, 2, 2);
    const Timeline &t = movie.timeline;
    ASSERT_EQ(t.frames.size(), 25u);
    auto check = [&](int frame, double degrees, double scale, double x, double y) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const Matrix &m = t.frames[frame].display.at(DEPTH_INCOMING).matrix;
        // The lengths of the matrix columns give the scale whatever the rotation, so both axes
        // must reach the same expected scale.
        EXPECT_NEAR(std::hypot(m.scaleX, m.skew0), scale, 2e-4);
        EXPECT_NEAR(std::hypot(m.scaleY, m.skew1), scale, 2e-4);
        // Because of fabs the angle lies in 0..180°, so the check does not depend on which way the
        // clip spins; 14.4° is one twenty-fifth of a turn.
        double angle = std::atan2(std::fabs(m.skew0), m.scaleX) * 180 / M_PI;
        EXPECT_NEAR(std::min(angle, 360 - angle), degrees, 0.05);
        EXPECT_NEAR(m.x, x, 0.06);
        EXPECT_NEAR(m.y, y, 0.06);
        // The clip's centre stays on the stage centre (the rotation's sense decides the sign).
        const double cx = m.x + m.scaleX * 270 + m.skew1 * 270;
        const double cy = m.y + m.skew0 * 270 + m.scaleY * 270;
        EXPECT_NEAR(cx, 270, 0.1);
        EXPECT_NEAR(cy, 270, 0.1);
    };
    // The arguments are the frame, the angle in degrees, the scale, and the x and y of the clip's
    // corner.
    check(0, 14.4, 0.0496, 253.70, 260.36);
    check(24, 0, 1, 0, 0);
    // After the last slide: back to slide 1, then tell the host the movie ended.
    EXPECT_EQ(t.frames[24].actions, CompiledAll({"_root.gotoAndPlay('Slide_1');", "getUrl('FSCommand:movieend');"}));
    // No frame before the last may hold any part of the end-of-movie script.
    for (int i = 0; i < 24; ++i)
        EXPECT_TRUE(t.frames[i].actions.empty());
}

// One mask generator run, with the expected position and scale of its single moving mask.
struct MaskCase {
    const char *name;
    Generator run;
    std::vector<Expect> mask;
};

TEST(MaskTransitionTest, OneMaskIsMovedAndScaledAsTheWorkedExamplesSay)
{
    // Box out in frame 0 scales the mask to 0.04, which is 21.6 px; centred exactly it would sit
    // at (540 − 21.6) / 2 = 259.2, yet the box and circle cases expect whole pixels, 259 (and 248
    // from 248.4 in frame 1), while the diamond keeps 259.2. The strips move 1080 / 25 = 43.2 per
    // frame, from 540 − 43.2 = 496.8 to 540 − 1080 = −540.
    const MaskCase cases[] = {
        {"box out", [](auto l, auto u) { AddBoxTransition(l, u, 100, true); },
         {{0, 259, 259, 0.04, 0.04}, {1, 248, 248, 0.08, 0.08}, {24, 0, 0, 1, 1}}},
        {"box in", [](auto l, auto u) { AddBoxTransition(l, u, 100, false); },
         {{0, 0, 0, 1, 1}, {24, 259, 259, 0.04, 0.04}}},
        {"split vertical in", [](auto l, auto u) { AddSplitTransition(l, u, 100, false, false); },
         {{0, 0, 0, 1, 1}, {24, 259, 0, 0.04, 1}}},
        {"split vertical out", [](auto l, auto u) { AddSplitTransition(l, u, 100, false, true); },
         {{0, 259, 0, 0.04, 1}, {24, 0, 0, 1, 1}}},
        {"split horizontal out", [](auto l, auto u) { AddSplitTransition(l, u, 100, true, true); },
         {{0, 0, 259, 1, 0.04}, {24, 0, 0, 1, 1}}},
        {"wipe left", [](auto l, auto u) { AddWipeTransition(l, u, 100, Left); }, {{0, -21.6, 0}, {24, -540, 0}}},
        {"wipe down", [](auto l, auto u) { AddWipeTransition(l, u, 100, Down); }, {{0, 0, 21.6}, {24, 0, 540}}},
        {"strips down-left", [](auto l, auto u) { AddStripsTransition(l, u, 100, DownLeft); }, {{0, 496.8, 0}, {24, -540, 0}}},
        {"strips up-right", [](auto l, auto u) { AddStripsTransition(l, u, 100, UpRight); }, {{0, -496.8, 0}, {24, 540, 0}}},
        {"diamond", [](auto l, auto u) { AddDiamondTransition(l, u, 100); },
         {{0, 259.2, 259.2, 0.04, 0.04}, {24, 0, 0, 1, 1}}},
        {"circle", [](auto l, auto u) { AddCircleTransition(l, u, 100); },
         {{0, 259, 259, 0.04, 0.04}, {24, 0, 0, 1, 1}}},
    };
    for (const MaskCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Unlike the motion cases, these runs pass 25, 2, 2 to RunGenerator, and the last frame is
        // expected to hold the loop-back script.
        const Movie movie = RunGenerator(c.name, c.run, 25, 2, 2);
        const Timeline &t = movie.timeline;
        ASSERT_EQ(t.frames.size(), 25u);
        // The first frame's mask character is the reference, because a moved-and-scaled mask keeps
        // one shape for the whole transition.
        const int maskCharacter = t.frames[0].display.at(DEPTH_INCOMING).character;
        for (const Frame &f : t.frames) {
            ASSERT_EQ(f.display.count(DEPTH_SLIDE_IMAGE), 1u);
            ASSERT_EQ(f.display.count(DEPTH_MASKED_CLIP), 1u);
            ASSERT_EQ(f.display.count(DEPTH_INCOMING), 1u);
            // Under SWF's clip-depth rule, the object at DEPTH_INCOMING masks the objects placed
            // above it up to depth 7000.
            EXPECT_EQ(f.display.at(DEPTH_INCOMING).clipDepth, 7000);
            EXPECT_EQ(f.display.at(DEPTH_INCOMING).character, maskCharacter);
        }
        for (const Expect &e : c.mask) {
            SCOPED_TRACE("frame " + std::to_string(e.frame));
            const Matrix &m = t.frames[e.frame].display.at(DEPTH_INCOMING).matrix;
            EXPECT_EQ(Twips(m.x), Twips(e.x));
            EXPECT_EQ(Twips(m.y), Twips(e.y));
            // The scales are compared in 65536ths, so a scale of 0.04 must be stored as 2621.
            EXPECT_EQ(Fixed16(m.scaleX), Fixed16(e.scaleX));
            EXPECT_EQ(Fixed16(m.scaleY), Fixed16(e.scaleY));
        }
        // The loop-back action stands in the last frame only.
        EXPECT_EQ(t.frames[24].actions, CompiledAll({"_root.gotoAndPlay('Slide_1');"}));
        std::vector<int> removed;
        for (const Placement &p : t.unshown.changes)
            if (p.kind == Placement::Remove)
                removed.push_back(p.depth);
        // With a single moved mask, the masked clip leaves last, after the mask.
        EXPECT_EQ(removed, (std::vector<int>{DEPTH_SLIDE_IMAGE, DEPTH_INCOMING, DEPTH_MASKED_CLIP}));
    }
}

TEST(MaskTransitionTest, ScaledMasksReachTheirShareOfTheStage)
{
    // Long transitions, where a needless rounding of the scale's step product shows in the
    // file's 16.16 scale.
    const struct {
        const char *name;
        Generator run;
        int frames, frame; // N, and the 1-based frame checked: scale frame / N
    } cases[] = {
        {"circle, N = 200", [](auto l, auto u) { AddCircleTransition(l, u, 800); }, 200, 186},
        {"box out, N = 205", [](auto l, auto u) { AddBoxTransition(l, u, 820, true); }, 205, 162},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Movie movie = RunGenerator(c.name, c.run);
        ASSERT_EQ(movie.timeline.frames.size(), std::size_t(c.frames));
        const Matrix &m = movie.timeline.frames[c.frame - 1].display.at(DEPTH_INCOMING).matrix;
        // For the circle, 186 / 200 × 65536 = 60948.48, so the expected scale is 60948 / 65536;
        // for the box, 162 / 205 × 65536 ≈ 51789.42 gives 51789 / 65536. EXPECT_EQ then requires
        // the read-back double to equal this value exactly.
        const double share = std::round(double(c.frame) / c.frames * 65536) / 65536;
        EXPECT_EQ(m.scaleX, share);
        EXPECT_EQ(m.scaleY, share);
    }
}

TEST(MaskTransitionTest, MaskShapesHaveTheirWorkedExtent)
{
    // The worked extents: the strips are 1080 wide, the diamond spans 270 ± 540 and the circle 270
    // ± 381. The blinds slats are 90 high and grow 3.6 per frame, so in frame 1 the sixth slat
    // ends at 450 + 3.6 = 453.6. The checkerboard's odd rows start half a cell left, at −45, and
    // their seventh cell ends at 495 + 3.6 = 498.6, or at 495 + 90 = 585 in frame 25.
    const struct {
        const char *name;
        Generator run;
        int frame;
        Rect bounds; // of the mask shape itself, before its placement
    } cases[] = {
        {"strips down-left", [](auto l, auto u) { AddStripsTransition(l, u, 100, DownLeft); }, 0, {0, 1080, 0, 540}},
        {"strips down-right", [](auto l, auto u) { AddStripsTransition(l, u, 100, DownRight); }, 0, {-540, 540, 0, 540}},
        {"diamond", [](auto l, auto u) { AddDiamondTransition(l, u, 100); }, 0, {-270, 810, -270, 810}},
        {"circle radius 381", [](auto l, auto u) { AddCircleTransition(l, u, 100); }, 0, {-111, 651, -111, 651}},
        {"blinds horizontal, frame 1", [](auto l, auto u) { AddBlindsTransition(l, u, 100, true); }, 0, {0, 540, 0, 453.6}},
        {"blinds horizontal, frame 25", [](auto l, auto u) { AddBlindsTransition(l, u, 100, true); }, 24, {0, 540, 0, 540}},
        {"blinds vertical, frame 1", [](auto l, auto u) { AddBlindsTransition(l, u, 100, false); }, 0, {0, 453.6, 0, 540}},
        {"checkerboard horizontal, frame 1", [](auto l, auto u) { AddHorizontalCheckerboardTransition(l, u, 100); }, 0, {-45, 498.6, 0, 540}},
        {"checkerboard horizontal, frame 25", [](auto l, auto u) { AddHorizontalCheckerboardTransition(l, u, 100); }, 24, {-45, 585, 0, 540}},
        {"checkerboard vertical, frame 1", [](auto l, auto u) { AddVerticalCheckerboardTransition(l, u, 100); }, 0, {0, 540, -45, 498.6}},
        {"cross, frame 1", [](auto l, auto u) { AddCrossTransition(l, u, 100); }, 0, {0, 540, 0, 540}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Movie movie = RunGenerator(c.name, c.run);
        ASSERT_EQ(movie.timeline.frames.size(), 25u);
        const DisplayObject &mask = movie.timeline.frames[c.frame].display.at(DEPTH_INCOMING);
        EXPECT_EQ(mask.clipDepth, 7000);
        const Rect &b = movie.dictionary.at(mask.character).bounds;
        // The 0.11 px tolerance is 2.2 twips, so the stored bounds may differ by up to two twips.
        EXPECT_NEAR(b.xMin, c.bounds.xMin, 0.11);
        EXPECT_NEAR(b.xMax, c.bounds.xMax, 0.11);
        EXPECT_NEAR(b.yMin, c.bounds.yMin, 0.11);
        EXPECT_NEAR(b.yMax, c.bounds.yMax, 0.11);
    }
}

TEST(MaskTransitionTest, PerFrameMasksReplaceEachOther)
{
    // These generators place a new mask shape in every frame instead of moving a single one.
    const Generator runs[] = {
        [](auto l, auto u) { AddBlindsTransition(l, u, 100, true); },
        [](auto l, auto u) { AddHorizontalCheckerboardTransition(l, u, 100); },
        [](auto l, auto u) { AddVerticalCheckerboardTransition(l, u, 100); },
        [](auto l, auto u) { AddCrossTransition(l, u, 100); },
    };
    for (const Generator &run : runs) {
        const Movie movie = RunGenerator("per-frame", run);
        const Timeline &t = movie.timeline;
        ASSERT_EQ(t.frames.size(), 25u);
        std::set<int> masks;
        for (std::size_t i = 0; i < t.frames.size(); ++i) {
            const Frame &f = t.frames[i];
            // The collected character ids must come to 25 distinct values, one new shape per
            // frame.
            masks.insert(f.display.at(DEPTH_INCOMING).character);
            EXPECT_EQ(f.display.at(DEPTH_INCOMING).clipDepth, 7000);
            EXPECT_EQ(f.display.count(DEPTH_MASKED_CLIP), 1u);
            // From frame 2 on, the previous frame's mask leaves before the new one comes.
            if (i > 0) {
                // Each frame after the first needs at least the remove of the old mask and the
                // place of the new one.
                ASSERT_GE(f.changes.size(), 2u);
                EXPECT_EQ(f.changes[0].kind, Placement::Remove);
                EXPECT_EQ(f.changes[0].depth, DEPTH_INCOMING);
            }
        }
        EXPECT_EQ(masks.size(), 25u);
        std::vector<int> removed;
        for (const Placement &p : t.unshown.changes)
            if (p.kind == Placement::Remove)
                removed.push_back(p.depth);
        // Unlike the moved-mask cases, here the last mask leaves first, ahead of the slide image
        // and the masked clip.
        EXPECT_EQ(removed, (std::vector<int>{DEPTH_INCOMING, DEPTH_SLIDE_IMAGE, DEPTH_MASKED_CLIP}));
    }
}

TEST(TransitionFrameCountTest, FloatAndIntegerCounts)
{
    // N = duration × rate / 100 is cut down to whole frames: 3 × 25 / 100 = 0.75 gives none, 150 ×
    // 15 / 100 = 22.5 gives 22, and 4 × 25 / 100 = 1 gives one. At N = 22.5 the cover and push
    // clip's last frame is at 540 × (1 − 22 / 22.5) = 12, not 0, while the fade's last alpha is
    // expected at exactly 1.
    const struct {
        const char *name;
        Generator run;
        int frameRate;
        std::size_t frames;
        bool loopBack; // in the last frame, after the last slide
        double lastX;  // of the moving item, when checked
        double lastAlpha = -1; // of the upper clip, when checked
    } cases[] = {
        {"cover, N = 0.75", [](auto l, auto u) { AddCoverTransition(l, u, 3, Left, false); }, 25, 0, false, 0},
        {"box, N = 0.75", [](auto l, auto u) { AddBoxTransition(l, u, 3, true); }, 25, 0, false, 0},
        {"blinds, N = 0.75", [](auto l, auto u) { AddBlindsTransition(l, u, 3, true); }, 25, 0, false, 0},
        {"cover, N = 22.5", [](auto l, auto u) { AddCoverTransition(l, u, 150, Left, false); }, 15, 22, false, 12},
        {"push, N = 22.5", [](auto l, auto u) { AddPushTransition(l, u, 150, Left); }, 15, 22, false, 12},
        {"rotate, N = 22.5", [](auto l, auto u) { AddRotateInTransition(l, u, 150); }, 15, 22, false, -1},
        {"fade, N = 22.5", [](auto l, auto u) { AddFadeTransition(l, u, 150); }, 15, 22, true, -1, 1.0},
        {"wipe, N = 22.5", [](auto l, auto u) { AddWipeTransition(l, u, 150, Left); }, 15, 22, true, -1},
        {"cross, N = 22.5", [](auto l, auto u) { AddCrossTransition(l, u, 150); }, 15, 22, true, -1},
        {"box, N = 1", [](auto l, auto u) { AddBoxTransition(l, u, 4, true); }, 25, 1, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Movie movie = RunGenerator("counts", c.run, c.frameRate, 2, 2);
        const Timeline &t = movie.timeline;
        ASSERT_EQ(t.frames.size(), c.frames);
        bool loopBack = false;
        for (const Frame &f : t.frames)
            loopBack |= !f.actions.empty();
        EXPECT_EQ(loopBack, c.loopBack);
        if (c.loopBack) {
            EXPECT_EQ(t.frames.back().actions.front(), Compiled("_root.gotoAndPlay('Slide_1');"));
        }
        // A negative lastX marks an unchecked position, and with zero frames there is no last
        // frame to check.
        if (c.frames > 0 && c.lastX >= 0) {
            EXPECT_EQ(Twips(t.frames.back().display.at(DEPTH_INCOMING).matrix.x), Twips(c.lastX));
        }
        if (c.lastAlpha >= 0) {
            EXPECT_EQ(t.frames.back().display.at(DEPTH_INCOMING).color.a, c.lastAlpha);
        }
        if (c.frames == 1) {
            // With one frame, the share f / N is 1 / 1, so the box mask is at full scale straight
            // away.
            EXPECT_EQ(Fixed16(t.frames[0].display.at(DEPTH_INCOMING).matrix.scaleX), Fixed16(1));
        }
        if (c.frames == 0) {
            // Added and removed again within the open frame: nothing is left on the stage.
            std::map<int, int> net;
            for (const Placement &p : t.unshown.changes)
                net[p.depth] += p.kind == Placement::Remove ? -1 : p.kind == Placement::Place ? 1 : 0;
            for (const auto &[depth, count] : net)
                EXPECT_EQ(count, 0) << depth;
        }
    }
}

} // namespace

namespace {

using Points = std::vector<std::pair<double, double>>;

// The outline of a rectangle as the masks draw it: (x0,y0) (x1,y0) (x1,y1) (x0,y1) back.
Points Box(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// The tolerance of 0.051 px is just over one twip (0.05 px). With leftFill the outline must have a
// fill only on its fill0 side, and otherwise only on its fill1 side.
void ExpectOutline(const Outline &o, const Points &want, bool leftFill)
{
    ASSERT_EQ(o.points.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_NEAR(o.points[k].first, want[k].first, 0.051) << "point " << k;
        EXPECT_NEAR(o.points[k].second, want[k].second, 0.051) << "point " << k;
    }
    EXPECT_EQ(o.fill0 != 0, leftFill);
    EXPECT_EQ(o.fill1 != 0, !leftFill);
}

TEST(MaskTransitionTest, MaskOutlinesFollowTheirWorkedGeometry)
{
    // Builds the expected staircase outline of the strips mask for direction codes 1, 3, 5 and 7,
    // which the cases below pair with DownLeft, DownRight, UpRight and UpLeft.
    auto strips = [](int code) {
        Points p;
        const bool leftward = code == 1 || code == 7;
        // Codes 1 and 7 close the outline along a far edge at x = 1080, the others at −540, which
        // matches the bounds 0..1080 and −540..540 checked above.
        const double far = leftward ? 1080 : -540;
        p.emplace_back(far, 0);
        for (int j = 0; j <= 9; ++j) {
            // Each of the ten 54 px rows adds one vertical step at x = 54 × column. For code 1,
            // row 0 gives (0,0),(0,54) and row 1 gives (54,54),(54,108), so the steps move one
            // column right per row.
            const int column = code == 1 ? j : code == 3 ? 10 - j : code == 5 ? j + 1 : 9 - j;
            p.emplace_back(54.0 * column, 54.0 * j);
            p.emplace_back(54.0 * column, 54.0 * j + 54);
        }
        p.emplace_back(far, 540);
        // The outline ends where it began: 1 + 20 + 2 = 23 points in all.
        p.emplace_back(far, 0);
        return p;
    };
    struct Case {
        const char *name;
        Generator run;
        int frame;
        bool leftFill;
        std::vector<std::pair<std::size_t, Points>> outlines; // index, points
        std::size_t count;
    };
    // The checkerboard's 39 outlines are rows 90 high that alternate between 6 cells from x = 0
    // and 7 cells from −45, so 3 × 6 + 3 × 7 = 39; index 6 is row 1's first cell and index 12 its
    // seventh, at 495. In frame 1 the cross is a vertical bar 21.6 wide about x = 270, plus one
    // horizontal half on each side. The horizontal blinds run opposite to Box's order, which is
    // why their fill lies on the left.
    const Case cases[] = {
        {"box: the stage", [](auto l, auto u) { AddBoxTransition(l, u, 100, true); }, 0, false,
         {{0, Box(0, 0, 540, 540)}}, 1},
        {"strips 1", [](auto l, auto u) { AddStripsTransition(l, u, 100, DownLeft); }, 0, true, {{0, strips(1)}}, 1},
        {"strips 3", [](auto l, auto u) { AddStripsTransition(l, u, 100, DownRight); }, 0, false, {{0, strips(3)}}, 1},
        {"strips 5", [](auto l, auto u) { AddStripsTransition(l, u, 100, UpRight); }, 0, false, {{0, strips(5)}}, 1},
        {"strips 7", [](auto l, auto u) { AddStripsTransition(l, u, 100, UpLeft); }, 0, true, {{0, strips(7)}}, 1},
        {"diamond", [](auto l, auto u) { AddDiamondTransition(l, u, 100); }, 0, false,
         {{0, {{-270, 270}, {270, -270}, {810, 270}, {270, 810}, {-270, 270}}}}, 1},
        {"blinds horizontal, frame 1", [](auto l, auto u) { AddBlindsTransition(l, u, 100, true); }, 0, true,
         {{0, {{0, 0}, {0, 3.6}, {540, 3.6}, {540, 0}, {0, 0}}}, {5, {{0, 450}, {0, 453.6}, {540, 453.6}, {540, 450}, {0, 450}}}}, 6},
        {"blinds vertical, frame 25", [](auto l, auto u) { AddBlindsTransition(l, u, 100, false); }, 24, false,
         {{0, Box(0, 0, 90, 540)}, {3, Box(270, 0, 360, 540)}}, 6},
        {"checkerboard horizontal, frame 1", [](auto l, auto u) { AddHorizontalCheckerboardTransition(l, u, 100); }, 0, false,
         {{0, Box(0, 0, 3.6, 90)}, {6, Box(-45, 90, -41.4, 180)}, {12, Box(495, 90, 498.6, 180)}}, 39},
        {"checkerboard vertical, frame 25", [](auto l, auto u) { AddVerticalCheckerboardTransition(l, u, 100); }, 24, false,
         {{0, Box(0, 0, 90, 90)}, {6, Box(90, -45, 180, 45)}, {12, Box(90, 495, 180, 585)}}, 39},
        {"cross, frame 1", [](auto l, auto u) { AddCrossTransition(l, u, 100); }, 0, false,
         {{0, Box(259.2, 0, 280.8, 540)}, {1, Box(0, 259.2, 259.2, 280.8)}, {2, Box(280.8, 259.2, 540, 280.8)}}, 3},
        {"cross, frame 25", [](auto l, auto u) { AddCrossTransition(l, u, 100); }, 24, false,
         {{0, Box(0, 0, 540, 540)}}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Movie movie = RunGenerator(c.name, c.run);
        ASSERT_EQ(movie.timeline.frames.size(), 25u);
        // The mask checked is the character shown at DEPTH_INCOMING in the chosen frame.
        const Character &mask = movie.dictionary.at(movie.timeline.frames[c.frame].display.at(DEPTH_INCOMING).character);
        // The number of outlines is checked first, so the indexes in the case are known to exist.
        ASSERT_EQ(mask.outlines.size(), c.count);
        for (const auto &[index, points] : c.outlines) {
            SCOPED_TRACE("outline " + std::to_string(index));
            ExpectOutline(mask.outlines[index], points, c.leftFill);
        }
    }
}

TEST(MaskTransitionTest, OutlinePointsGoToTheKitInSinglePrecision)
{
    // With N = 112 these points lie a hair below a half twip: in single precision the first
    // three land on it and round up; the last two stay below, unless the slat depth or the half
    // width, which are products, were rounded to single precision on the way.
    const struct {
        // Here N = 448 × 25 / 100 = 112. Vertical blinds in frame 77: the slat width is 90 × 77 /
        // 112 = 61.875, so slat 1's right edge is at 151.875 px = 3037.5 twips, giving 3038. Cross
        // in frame 21: 270 − 270 × 21 / 112 = 219.375, which is 4387.5 twips, giving 4388. In
        // frame 63: −45 + 50.625 = 5.625, which is 112.5 twips and is expected as 112, and 270 −
        // 151.875 = 118.125, which is 2362.5 twips and is expected as 2362.
        const char *name;
        Generator run;
        int frame; // 1-based
        std::size_t outline, point;
        long twipsX;
    } cases[] = {
        {"blinds vertical, slat 1", [](auto l, auto u) { AddBlindsTransition(l, u, 448, false); }, 77, 1, 1, 3038},
        {"checkerboard horizontal, row 0 cell 1", [](auto l, auto u) { AddHorizontalCheckerboardTransition(l, u, 448); }, 77, 1, 1, 3038},
        {"cross, left edge of the bar", [](auto l, auto u) { AddCrossTransition(l, u, 448); }, 21, 0, 0, 4388},
        {"checkerboard horizontal, row 1 cell 0", [](auto l, auto u) { AddHorizontalCheckerboardTransition(l, u, 448); }, 63, 6, 1, 112},
        {"cross, left edge of the bar later", [](auto l, auto u) { AddCrossTransition(l, u, 448); }, 63, 0, 0, 2362},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Movie movie = RunGenerator(c.name, c.run);
        ASSERT_EQ(movie.timeline.frames.size(), 112u);
        const Character &mask = movie.dictionary.at(movie.timeline.frames[c.frame - 1].display.at(DEPTH_INCOMING).character);
        ASSERT_GT(mask.outlines.size(), c.outline);
        ASSERT_GT(mask.outlines[c.outline].points.size(), c.point);
        // The stored x is converted back to whole twips with lround, so a value exactly on a half
        // twip rounds up, while one just below it rounds down.
        EXPECT_EQ(std::lround(mask.outlines[c.outline].points[c.point].first * 20), c.twipsX);
    }
}

} // namespace
