// The SWF kit through its C API: every movie a test writes is read back by our reader (for the
// exact values) and by yaswfp, an independent parser, which must read every tag to its length.

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "SwfTestSupport.h"
#include "platform/swfformat/RecordReader.h"
#include "platform/swfformat/TagCodes.h"
#include "platform/swfkit/ActionCompiler.h"
#include "platform/swfkit/ming.h"

using namespace quillo::swfformat;
using namespace swfkit_test;

namespace {

// Converts a tag code to the raw number that `Codes()` yields, so the expected tag sequences below
// can be written with names and still compared as plain numbers.
std::uint16_t Code(TagCode c) { return ToU16(c); }

// Each test builds a movie through the C API and passes it to `Save`, which checks the file
// against both parsers before the test inspects single tags.
class SwfKit : public FreshKit {
protected:
    // Holds one saved movie in three forms: the raw file bytes, yaswfp's reading of it, and our
    // own flat tag list. The tag list marks each tag with a level, and the tests use level 1 for
    // tags inside a DefineSprite.
    struct Saved {
        std::vector<std::uint8_t> bytes;
        YaswfpResult independent;
        std::vector<FlatTag> tags;

        // Keeps file order and returns an empty vector when nothing matches. Tests that index
        // `[0]` without an ASSERT rely on the tag being present.
        std::vector<FlatTag> Of(TagCode code, int level = 0) const
        {
            std::vector<FlatTag> out;
            for (const FlatTag &t : tags)
                if (t.code == ToU16(code) && t.level == level)
                    out.push_back(t);
            return out;
        }
        // Codes of one level, with ShowFrame and End included.
        std::vector<std::uint16_t> Codes(int level = 0) const
        {
            std::vector<std::uint16_t> out;
            for (const FlatTag &t : tags)
                if (t.level == level)
                    out.push_back(t.code);
            return out;
        }
    };

    // Saves, reads the file back and checks that the returned byte count equals the file size. It
    // also checks that yaswfp accepts the file, reads version 5 and the same length. The checks
    // are EXPECTs, so a mismatch is reported and the tags are still flattened and returned for the
    // test's own assertions. Looped tests reuse one name, so each case overwrites the previous
    // file.
    Saved Save(SWFMovie movie, const std::string &name)
    {
        Saved saved;
        const std::string path = TempPath(name);
        const int written = SWFMovie_save(movie, path.c_str());
        saved.bytes = ReadFile(path);
        EXPECT_EQ(written, static_cast<int>(saved.bytes.size()));
        saved.independent = RunYaswfp(path);
        EXPECT_TRUE(saved.independent.ok) << saved.independent.output;
        EXPECT_EQ(saved.independent.version, 5);
        EXPECT_EQ(saved.independent.fileLength, static_cast<long>(saved.bytes.size()));
        saved.tags = FlattenTags(saved.bytes);
        return saved;
    }
};

// Draws a closed w × h outline from the origin, with fill and line in one colour. Arguments are in
// pixels and the file holds twips, 20 per pixel: Rectangle(100, 50) becomes edges of 2000 and
// 1000. A line width of 0 is the hairline case.
SWFShape Rectangle(double w, double h, byte r, byte g, byte b, byte a = 255, unsigned short line = 0)
{
    SWFShape s = newSWFShape();
    SWFFill fill = SWFShape_addSolidFill(s, r, g, b, a);
    SWFShape_setLine(s, line, r, g, b, a);
    SWFShape_setRightFill(s, fill);
    SWFShape_movePenTo(s, 0, 0);
    SWFShape_drawLineTo(s, w, 0);
    SWFShape_drawLineTo(s, w, h);
    SWFShape_drawLineTo(s, 0, h);
    SWFShape_drawLineTo(s, 0, 0);
    return s;
}

// Decodes the body with our reader. This only makes sense for PlaceObject2 tags, and callers pass
// nothing else.
PlaceObject2Tag Place(const FlatTag &t)
{
    RecordReader r(t.body);
    return r.ReadPlaceObject2();
}

// Reads the first two body bytes little-endian, where Define* tags keep their character id: bytes
// 0x03, 0x00 give 3. The body must hold at least two bytes.
std::uint16_t FirstId(const FlatTag &t) { return static_cast<std::uint16_t>(t.body[0] | (t.body[1] << 8)); }

} // namespace

TEST_F(SwfKit, MovieHeaderHoldsSizeRateBackgroundAndFrameCount)
{
    // Frame rates are stored as 8.8 fixed point, low byte first. 12.5 has the fraction 0.5 × 256 =
    // 0x80 and the whole part 12 = 0x0C.
    const struct {
        float rate;
        std::uint8_t low, high;
    } rates[] = {{25.0f, 0x00, 0x19}, {12.5f, 0x80, 0x0C}, {15.0f, 0x00, 0x0F}};
    for (const auto &rate : rates) {
        SWFMovie movie = newSWFMovie();
        SWFMovie_setDimension(movie, 540, 400);
        SWFMovie_setRate(movie, rate.rate);
        SWFMovie_setBackground(movie, 1, 2, 3);
        SWFMovie_add(movie, (SWFBlock)Rectangle(10, 10, 255, 0, 0));
        SWFMovie_nextFrame(movie);
        SWFMovie_nextFrame(movie);
        const Saved saved = Save(movie, "header.swf");
        // The header is 8 bytes of signature, version and length, then the frame rect, then 4
        // bytes of rate and count. With 15-bit fields the rect fills 9 bytes, giving 21.
        ASSERT_GE(saved.bytes.size(), 21u);
        EXPECT_EQ(std::string(saved.bytes.begin(), saved.bytes.begin() + 3), "FWS");
        EXPECT_EQ(saved.bytes[3], 5);
        const SwfFile swf = SwfFile::Parse(saved.bytes);
        // The 540 × 400 pixel stage becomes 10800 × 8000 twips.
        EXPECT_EQ(swf.Header().frameSize, (Rect{0, 10800, 0, 8000}));
        EXPECT_EQ(swf.Header().frameRate, rate.low | (rate.high << 8));
        // Both nextFrame calls close a frame, so our reader and yaswfp must agree on 2.
        EXPECT_EQ(swf.Header().frameCount, 2);
        EXPECT_EQ(saved.independent.frameCount, 2);
        const auto bg = saved.Of(TagCode::SetBackgroundColor);
        ASSERT_EQ(bg.size(), 1u);
        EXPECT_EQ(bg[0].body, (std::vector<std::uint8_t>{1, 2, 3}));
        EXPECT_EQ(saved.independent.Names(),
                  (std::vector<std::string>{"SetBackgroundColor", "DefineShape", "PlaceObject2", "ShowFrame", "ShowFrame"}));
        Ming_collectGarbage();
    }
}

TEST_F(SwfKit, IdsFollowFirstUseAndDefinitionsPrecedeTheirFrame)
{
    SWFMovie movie = newSWFMovie();
    // Creation order is `early` first, but ids are checked against first use at save: `late` is
    // placed in frame 1, `early` only reaches the file through the clip in frame 2.
    SWFShape early = Rectangle(5, 5, 0, 0, 255); // made first, used last
    SWFShape late = Rectangle(6, 6, 0, 255, 0);
    SWFMovieClip clip = newSWFMovieClip();
    SWFMovieClip_add(clip, (SWFBlock)early);
    SWFMovieClip_nextFrame(clip);
    SWFMovie_add(movie, (SWFBlock)late);
    SWFMovie_nextFrame(movie);
    SWFMovie_add(movie, (SWFBlock)clip);
    SWFMovie_add(movie, (SWFBlock)late); // defined once only
    const Saved saved = Save(movie, "ids.swf");

    // In frame 2 the clip's shape is defined before the DefineSprite that places it, and both come
    // before the frame's PlaceObject2 tags.
    const std::vector<std::uint16_t> expected = {
        Code(TagCode::SetBackgroundColor), Code(TagCode::DefineShape), Code(TagCode::PlaceObject2), Code(TagCode::ShowFrame),
        Code(TagCode::DefineShape), Code(TagCode::DefineSprite), Code(TagCode::PlaceObject2), Code(TagCode::PlaceObject2),
        Code(TagCode::ShowFrame), Code(TagCode::End)};
    EXPECT_EQ(saved.Codes(), expected);
    const auto shapes = saved.Of(TagCode::DefineShape);
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(FirstId(shapes[0]), 1); // `late`, first placed
    EXPECT_EQ(FirstId(shapes[1]), 2); // `early`, first used through the clip
    // The sprite takes id 3 because its contents are numbered before it.
    EXPECT_EQ(FirstId(saved.Of(TagCode::DefineSprite)[0]), 3);
    const auto places = saved.Of(TagCode::PlaceObject2);
    EXPECT_EQ(Place(places[0]).characterId, 1);
    EXPECT_EQ(Place(places[1]).characterId, 3);
    EXPECT_EQ(Place(places[2]).characterId, 1);
    // The clip's own timeline is level 1; its only placement names `early` by its id 2.
    EXPECT_EQ(Place(saved.Of(TagCode::PlaceObject2, 1)[0]).characterId, 2);
    // Depths as the kit gives them: in order of adding, per timeline.
    EXPECT_EQ(Place(places[0]).depth, 1);
    EXPECT_EQ(Place(places[1]).depth, 2);
    EXPECT_EQ(Place(places[2]).depth, 3);
}

// Position, scale and rotation are kept apart and composed: scale first, then a turn
// counter-clockwise on the stage, then the move. Expected raw 16.16 values worked out by hand.
TEST_F(SwfKit, DisplayItemScaleAndRotateActOnTheCurrentState)
{
    // A Matrix is listed as two scale fields, two rotate fields and a translation in twips. Moving
    // to (10, 20) px gives (200, 400). Moving by (1.5, −2) then adds (30, −40), giving (230, 360).
    const struct {
        const char *name;
        std::function<void(SWFDisplayItem)> apply;
        Matrix expected;
    } cases[] = {
        {"move to", [](SWFDisplayItem i) { SWFDisplayItem_moveTo(i, 10, 20); }, Matrix{0x10000, 0x10000, 0, 0, 200, 400}},
        {"move by", [](SWFDisplayItem i) { SWFDisplayItem_moveTo(i, 10, 20); SWFDisplayItem_move(i, 1.5, -2); },
         Matrix{0x10000, 0x10000, 0, 0, 230, 360}},
        {"scale twice", [](SWFDisplayItem i) { SWFDisplayItem_scale(i, 2, 3); SWFDisplayItem_scale(i, 0.5, 2); },
         Matrix{0x10000, 0x60000, 0, 0, 0, 0}},
        {"rotate 30 then 60", [](SWFDisplayItem i) { SWFDisplayItem_rotate(i, 30); SWFDisplayItem_rotate(i, 60); },
         Matrix{0, 0, -0x10000, 0x10000, 0, 0}},
        {"rotate -90", [](SWFDisplayItem i) { SWFDisplayItem_rotate(i, -90); }, Matrix{0, 0, 0x10000, -0x10000, 0, 0}},
        {"scale then rotate", [](SWFDisplayItem i) { SWFDisplayItem_scale(i, 2, 1); SWFDisplayItem_rotate(i, 90); },
         Matrix{0, 0, -0x20000, 0x10000, 0, 0}},
        // The inverse of a zero scale is infinite: such a factor leaves the scale as it was.
        {"non-finite factor", [](SWFDisplayItem i) { SWFDisplayItem_scale(i, 0.5, 0.5); SWFDisplayItem_scale(i, INFINITY, NAN); },
         Matrix{0x8000, 0x8000, 0, 0, 0, 0}},
        // 0.0496 of scale at 14.4 degrees: cos 0.968583, sin 0.248690: 3148.46 and 808.4 raw.
        {"rotate-in first frame", [](SWFDisplayItem i) { SWFDisplayItem_rotate(i, 14.4); SWFDisplayItem_scale(i, 0.0496, 0.0496); SWFDisplayItem_moveTo(i, 253.70, 260.36); },
         Matrix{3148, 3148, -808, 808, 5074, 5207}},
    };
    // Each case gets its own movie. All changes happen before the first nextFrame, so they fold
    // into the single PlaceObject2 that first places the item.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SWFMovie movie = newSWFMovie();
        SWFDisplayItem item = SWFMovie_add(movie, (SWFBlock)Rectangle(10, 10, 0, 0, 0));
        c.apply(item);
        SWFMovie_nextFrame(movie);
        const Saved saved = Save(movie, "matrix.swf");
        const auto places = saved.Of(TagCode::PlaceObject2);
        ASSERT_EQ(places.size(), 1u);
        const PlaceObject2Tag p = Place(places[0]);
        ASSERT_TRUE(p.matrix);
        EXPECT_EQ(*p.matrix, c.expected);
        Ming_collectGarbage();
    }
}

TEST_F(SwfKit, ChangesInOneFrameGoOutAsOnePlaceObject2)
{
    SWFMovie movie = newSWFMovie();
    SWFDisplayItem item = SWFMovie_add(movie, (SWFBlock)Rectangle(10, 10, 0, 0, 0));
    // Depth, name and mask level are set in the frame the item is added, so they all go out in its
    // first PlaceObject2.
    SWFDisplayItem_setDepth(item, 1006);
    SWFDisplayItem_setName(item, "pic");
    SWFDisplayItem_setMaskLevel(item, 0); // masks nothing
    SWFMovie_nextFrame(movie);
    // Only the last position of the frame counts: (2, 3) px becomes (40, 60) twips. The earlier
    // (1, 1) leaves no trace.
    SWFDisplayItem_moveTo(item, 1, 1);
    SWFDisplayItem_moveTo(item, 2, 3);
    SWFDisplayItem_scale(item, 0.5, 0.5);
    // An alpha multiplier of 0.5 is stored as 0.5 × 256 = 128.
    SWFDisplayItem_setColorMult(item, 1, 1, 1, 0.5f);
    SWFMovie_nextFrame(movie);
    SWFMovie_nextFrame(movie); // no change: no PlaceObject2
    const Saved saved = Save(movie, "changes.swf");
    const auto places = saved.Of(TagCode::PlaceObject2);
    ASSERT_EQ(places.size(), 2u);
    const PlaceObject2Tag first = Place(places[0]);
    // The first placement adds a new item at the depth, so it has no move flag, and mask level 0
    // leaves clipDepth out.
    EXPECT_FALSE(first.move);
    EXPECT_EQ(first.depth, 1006);
    EXPECT_EQ(first.name, std::optional<std::string>("pic"));
    EXPECT_FALSE(first.colorTransform);
    EXPECT_FALSE(first.clipDepth);
    const PlaceObject2Tag second = Place(places[1]);
    EXPECT_TRUE(second.move);
    EXPECT_EQ(second.depth, 1006);
    // A change to an item already shown carries only the depth and the move flag, not the
    // character again.
    EXPECT_FALSE(second.characterId);
    EXPECT_EQ(second.matrix, (Matrix{0x8000, 0x8000, 0, 0, 40, 60}));
    ColorTransform half;
    half.multA = 128;
    EXPECT_EQ(second.colorTransform, half);
    // The unchanged third frame still counts, though it wrote no PlaceObject2.
    EXPECT_EQ(saved.independent.frameCount, 3);
}

TEST_F(SwfKit, RemovalTakesEffectInTheOpenFrame)
{
    SWFMovie movie = newSWFMovie();
    SWFDisplayItem kept = SWFMovie_add(movie, (SWFBlock)Rectangle(10, 10, 0, 0, 0));
    SWFDisplayItem_setDepth(kept, 1006);
    SWFDisplayItem mask = SWFMovie_add(movie, (SWFBlock)Rectangle(10, 10, 0, 0, 0));
    SWFDisplayItem_setDepth(mask, 5006);
    SWFDisplayItem_setMaskLevel(mask, 7000);
    SWFMovie_nextFrame(movie);
    // The next frame's mask replaces this one at the same depth; an item added and removed in
    // the same frame never appears.
    SWFMovie_remove(movie, mask);
    SWFDisplayItem next = SWFMovie_add(movie, (SWFBlock)Rectangle(20, 20, 0, 0, 0));
    SWFDisplayItem_setDepth(next, 5006);
    SWFDisplayItem_setMaskLevel(next, 7000);
    // This item is added and removed in one frame. The expected codes show no DefineShape for its
    // 30 × 30 shape and no tag at depth 4000.
    SWFDisplayItem ghost = SWFMovie_add(movie, (SWFBlock)Rectangle(30, 30, 0, 0, 0));
    SWFDisplayItem_setDepth(ghost, 4000);
    SWFMovie_remove(movie, ghost);
    SWFDisplayItem_moveTo(ghost, 5, 5); // ignored after removal
    SWFMovie_nextFrame(movie);
    SWFMovie_remove(movie, kept);
    // The second call on an item already removed adds nothing; only one RemoveObject2 at depth
    // 1006 appears below.
    SWFMovie_remove(movie, kept); // twice: once only
    SWFMovie_nextFrame(movie);
    const Saved saved = Save(movie, "remove.swf");

    // In frame 2, the RemoveObject2 at depth 5006 is written before the PlaceObject2 that takes
    // the same depth.
    const std::vector<std::uint16_t> expected = {
        Code(TagCode::SetBackgroundColor), Code(TagCode::DefineShape), Code(TagCode::DefineShape),
        Code(TagCode::PlaceObject2), Code(TagCode::PlaceObject2), Code(TagCode::ShowFrame),
        Code(TagCode::DefineShape), Code(TagCode::RemoveObject2), Code(TagCode::PlaceObject2), Code(TagCode::ShowFrame),
        Code(TagCode::RemoveObject2), Code(TagCode::ShowFrame), Code(TagCode::End)};
    EXPECT_EQ(saved.Codes(), expected);
    const auto removes = saved.Of(TagCode::RemoveObject2);
    // Depths are little-endian: 5006 = 0x138E, and 1006 = 0x03EE.
    EXPECT_EQ(removes[0].body, (std::vector<std::uint8_t>{0x8E, 0x13})); // 5006
    EXPECT_EQ(removes[1].body, (std::vector<std::uint8_t>{0xEE, 0x03})); // 1006
    const PlaceObject2Tag replacement = Place(saved.Of(TagCode::PlaceObject2)[2]);
    EXPECT_EQ(replacement.depth, 5006);
    EXPECT_EQ(replacement.clipDepth, std::optional<std::uint16_t>(7000));
    // The 20 × 20 shape gets id 3 after the two shapes of frame 1, since the removed item's shape
    // was never written.
    EXPECT_EQ(replacement.characterId, 3);
}

TEST_F(SwfKit, MovieEndingInRemovalsGetsNoBlankLastFrame)
{
    // The main timeline drops an open frame that only takes items away; a clip keeps it, since
    // it loops through that frame.
    SWFMovieClip clip = newSWFMovieClip();
    SWFDisplayItem inClip = SWFMovieClip_add(clip, (SWFBlock)Rectangle(10, 10, 0, 0, 0));
    SWFMovieClip_nextFrame(clip);
    // The clip's second, open frame holds only this removal, and the clip keeps it.
    SWFMovieClip_remove(clip, inClip);

    SWFMovie movie = newSWFMovie();
    SWFDisplayItem photo = SWFMovie_add(movie, (SWFBlock)Rectangle(10, 10, 0, 0, 0));
    SWFMovie_add(movie, (SWFBlock)clip);
    SWFMovie_nextFrame(movie);
    SWFMovie_nextFrame(movie);
    // The movie's third frame is still open when saved and only takes the photo away, so it is
    // dropped along with its RemoveObject2.
    SWFMovie_remove(movie, photo);
    const Saved saved = Save(movie, "trailing-removal.swf");

    EXPECT_EQ(saved.independent.frameCount, 2);
    EXPECT_EQ(saved.Of(TagCode::ShowFrame).size(), 2u);
    EXPECT_TRUE(saved.Of(TagCode::RemoveObject2).empty());
    const DefineSpriteTag sprite = ParseDefineSprite(saved.Of(TagCode::DefineSprite)[0].body);
    EXPECT_EQ(sprite.frameCount, 2);
    // The clip's removal is kept inside the sprite as its second frame.
    EXPECT_EQ(saved.Of(TagCode::RemoveObject2, 1).size(), 1u);
}

TEST_F(SwfKit, ShapesChooseTheirTagAndBoundIncludingTheLine)
{
    const struct {
        const char *name;
        byte alpha;
        unsigned short line;
        TagCode code;
        Rect bounds;
    } cases[] = {
        {"opaque hairline", 255, 0, TagCode::DefineShape, Rect{0, 2000, 0, 1000}},
        {"opaque 2 px line", 255, 2, TagCode::DefineShape, Rect{-20, 2020, -20, 1020}},
        {"translucent", 120, 0, TagCode::DefineShape3, Rect{0, 2000, 0, 1000}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SWFMovie movie = newSWFMovie();
        SWFMovie_add(movie, (SWFBlock)Rectangle(100, 50, 10, 20, 30, c.alpha, c.line));
        const Saved saved = Save(movie, "shape.swf");
        const auto defs = saved.Of(c.code);
        ASSERT_EQ(defs.size(), 1u);
        RecordReader r(defs[0].body);
        const DefineShapeTag tag = r.ReadDefineShape(c.code == TagCode::DefineShape3 ? 3 : 1);
        EXPECT_EQ(tag.bounds, c.bounds);
        ShapeWithStyle expected;
        FillStyle fill;
        fill.color = Rgba{10, 20, 30, c.alpha};
        expected.styles.fills = {fill};
        // The stored width is pixels × 20, so the hairline case stores width 0.
        expected.styles.lines = {LineStyle{static_cast<std::uint16_t>(c.line * 20), Rgba{10, 20, 30, c.alpha}}};
        StyleChangeRecord start;
        start.moveTo = Point{0, 0};
        start.fillStyle1 = 1;
        start.lineStyle = 1;
        expected.records = {start, StraightEdgeRecord{2000, 0}, StraightEdgeRecord{0, 1000},
                            StraightEdgeRecord{-2000, 0}, StraightEdgeRecord{0, -1000}};
        EXPECT_EQ(tag.shape, expected);
        Ming_collectGarbage();
    }
}

TEST_F(SwfKit, CirclesStayWithinHalfAPixelAndClose)
{
    for (double radius : {12.0, 100.0, 381.0, 1500.0, 9000.0}) {
        SCOPED_TRACE(radius);
        SWFMovie movie = newSWFMovie();
        SWFShape s = newSWFShape();
        SWFShape_setRightFill(s, SWFShape_addSolidFill(s, 0, 0, 0, 255));
        SWFShape_movePenTo(s, 270, 270);
        SWFShape_drawCircle(s, radius);
        SWFMovie_add(movie, (SWFBlock)s);
        const Saved saved = Save(movie, "circle.swf");
        const auto defs = saved.Of(TagCode::DefineShape);
        ASSERT_EQ(defs.size(), 1u);
        RecordReader r(defs[0].body);
        const DefineShapeTag tag = r.ReadDefineShape(1);
        // The pen sits at 270 px = 5400 twips, and the radius is also taken to twips.
        const double cx = 270 * 20, cy = 270 * 20, r20 = radius * 20;
        double x = 0, y = 0, startX = 0, startY = 0, worst = 0;
        int curves = 0;
        for (const ShapeRecord &rec : tag.shape.records) {
            // Every style change must carry a move. It resets the start point that the closing
            // check compares against.
            if (const auto *sc = std::get_if<StyleChangeRecord>(&rec)) {
                ASSERT_TRUE(sc->moveTo);
                x = startX = sc->moveTo->x;
                y = startY = sc->moveTo->y;
            } else if (const auto *c = std::get_if<CurvedEdgeRecord>(&rec)) {
                // The control point is relative to the current point, and the anchor is relative
                // to the control point.
                const double qx = x + c->controlDx, qy = y + c->controlDy;
                const double ex = qx + c->anchorDx, ey = qy + c->anchorDy;
                // Each quadratic curve is sampled at 17 points (t = 0, 1/16, …, 1). The largest
                // distance from the true radius is kept.
                for (int k = 0; k <= 16; ++k) {
                    const double t = k / 16.0;
                    const double px = (1 - t) * (1 - t) * x + 2 * (1 - t) * t * qx + t * t * ex;
                    const double py = (1 - t) * (1 - t) * y + 2 * (1 - t) * t * qy + t * t * ey;
                    worst = std::max(worst, std::abs(std::hypot(px - cx, py - cy) - r20));
                }
                x = ex;
                y = ey;
                ++curves;
            } else {
                ADD_FAILURE() << "a circle has no straight edges";
            }
        }
        EXPECT_GE(curves, 8); // also a circle far larger than the stage fits the 17-bit edge fields
        EXPECT_LE(worst, 10.0); // half a pixel in twips
        // Exact equality: the summed integer deltas must lead back to the starting point.
        EXPECT_EQ(x, startX);
        EXPECT_EQ(y, startY);
        // The bounds may miss the exact circle by up to 12 twips at its left and bottom.
        EXPECT_NEAR(tag.bounds.xMin, cx - r20, 12);
        EXPECT_NEAR(tag.bounds.yMax, cy + r20, 12);
        Ming_collectGarbage();
    }
}

TEST_F(SwfKit, MessagesAndFailedSavesAreReported)
{
    SWFMovie movie = newSWFMovie();
    EXPECT_EQ(SWFMovie_save(movie, "/nonexistent-folder/x/movie.swf"), -1);
    ASSERT_EQ(Messages::Errors().size(), 1u);
    EXPECT_NE(Messages::Errors()[0].find("cannot create"), std::string::npos);
    // Clearing between steps lets each count below cover only the step it follows.
    Messages::Clear();
    EXPECT_EQ(SWFMovie_add(movie, nullptr), nullptr);
    // Adding null returns null and reports one error.
    EXPECT_EQ(Messages::Errors().size(), 1u);
    // Bitmaps and fonts are no display items.
    std::vector<std::uint8_t> png = MakePng(4, 4, false);
    SWFBitmap bitmap = newSWFBitmap_fromInput(newSWFInput_buffer(png.data(), static_cast<int>(png.size())));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(SWFMovie_add(movie, (SWFBlock)bitmap), nullptr);
    const std::vector<std::uint8_t> fdb = MakeFdb("A");
    // The font loader reads from a stream, so the test writes the bytes to a temporary file and
    // rewinds it first.
    std::FILE *f = std::tmpfile();
    std::fwrite(fdb.data(), 1, fdb.size(), f);
    std::rewind(f);
    SWFFont font = loadSWFFontFromFile(f);
    std::fclose(f);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(SWFMovie_add(movie, (SWFBlock)font), nullptr);
    // The null add, the bitmap and the font each reported one error.
    EXPECT_EQ(Messages::Errors().size(), 3u);
    // A clip inside itself, directly or through another clip, is refused or fails the save.
    SWFMovieClip outer = newSWFMovieClip(), inner = newSWFMovieClip();
    // A clip added to itself is refused at once.
    EXPECT_EQ(SWFMovieClip_add(outer, (SWFBlock)outer), nullptr);
    SWFMovieClip_add(outer, (SWFBlock)inner);
    // A cycle through a second clip is accepted when added. It is only caught by the save below.
    SWFMovieClip_add(inner, (SWFBlock)outer);
    SWFMovie_add(movie, (SWFBlock)outer);
    // Cleared here so that the one expected error is the save's own.
    Messages::Clear();
    EXPECT_EQ(SWFMovie_save(movie, TempPath("cycle.swf").c_str()), -1);
    EXPECT_EQ(Messages::Errors().size(), 1u);
}
