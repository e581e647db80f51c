// A small gallery of movies that show what the kit writes: shapes, moving and fading bitmaps, a
// mask, a clip, a button, a text in a font file and scripts driving a clip to a label. Each is
// checked here by structure; make_gallery_refs.sh renders chosen frames of them with Ruffle into
// the reference pictures under tests/data/swfkit (set SWFKIT_GALLERY_OUT to keep the movies).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "SwfTestSupport.h"
#include "platform/swfkit/ming.h"

using namespace swfkit_test;

namespace {

// Stage size in pixels, shared by NewMovie, by the full-width stripes in Mask and by the
// stage-sized boxes in PanZoom; changing it changes the bytes of every movie and so the snapshot
// the second test compares against.
constexpr float kWidth = 160, kHeight = 120;

// The pen starts at (x, y) and visits (x + w, y), (x + w, y + h) and (x, y + h) before returning
// to the start, so the outline closes and the right fill covers the rectangle; no line style is
// set, so only the fill is drawn, and alpha defaults to opaque.
SWFShape Box(double x, double y, double w, double h, byte r, byte g, byte b, byte a = 255)
{
    SWFShape s = newSWFShape();
    SWFShape_setRightFill(s, SWFShape_addSolidFill(s, r, g, b, a));
    SWFShape_movePenTo(s, x, y);
    SWFShape_drawLineTo(s, x + w, y);
    SWFShape_drawLineTo(s, x + w, y + h);
    SWFShape_drawLineTo(s, x, y + h);
    SWFShape_drawLineTo(s, x, y);
    return s;
}

// Every gallery movie starts from the same stage: 160 x 120 pixels at 12 frames per second, on the
// background colour that PanZoom's stage boxes also use.
SWFMovie NewMovie()
{
    SWFMovie movie = newSWFMovie();
    SWFMovie_setDimension(movie, kWidth, kHeight);
    SWFMovie_setRate(movie, 12);
    SWFMovie_setBackground(movie, 255, 255, 240);
    return movie;
}

void Add(SWFMovie movie, SWFShape shape, int depth)
{
    // The depth is set explicitly, so stacking follows the depths the callers pass rather than the
    // order in which shapes are added.
    SWFDisplayItem_setDepth(SWFMovie_add(movie, (SWFBlock)shape), depth);
}

SWFMovie Shapes()
{
    // One frame with three shapes: an outlined opaque box at depth 1, a disc with alpha 128 at
    // depth 2 overlapping it, and a closed triangle drawn only as a line at depth 3.
    SWFMovie movie = NewMovie();
    SWFShape rect = newSWFShape();
    SWFShape_setRightFill(rect, SWFShape_addSolidFill(rect, 220, 30, 30, 255));
    // A 2-pixel line is added next to the fill, so this one shape carries both a fill style and a
    // line style.
    SWFShape_setLine(rect, 2, 0, 0, 0, 255);
    SWFShape_movePenTo(rect, 10, 10);
    SWFShape_drawLineTo(rect, 90, 10);
    SWFShape_drawLineTo(rect, 90, 70);
    SWFShape_drawLineTo(rect, 10, 70);
    SWFShape_drawLineTo(rect, 10, 10);
    Add(movie, rect, 1);
    SWFShape circle = newSWFShape();
    SWFShape_setRightFill(circle, SWFShape_addSolidFill(circle, 30, 60, 220, 128));
    SWFShape_movePenTo(circle, 100, 65);
    // A radius of 40 around (100, 65) spans x 60..140, so the half-transparent disc covers the
    // box's right part at x 60..90 and shows the blend of the two colours.
    SWFShape_drawCircle(circle, 40);
    Add(movie, circle, 2);
    SWFShape outline = newSWFShape();
    SWFShape_setLine(outline, 0, 0, 120, 0, 255); // hairline, no fill
    SWFShape_movePenTo(outline, 20, 110);
    SWFShape_drawLineTo(outline, 80, 80);
    SWFShape_drawLineTo(outline, 150, 110);
    SWFShape_drawLineTo(outline, 20, 110);
    Add(movie, outline, 3);
    SWFMovie_nextFrame(movie);
    return movie;
}

// Bitmap bytes stay alive until the kit frees its objects: the kit copies them.
SWFShape BitmapShape(std::vector<std::uint8_t> bytes)
{
    // The encoded bytes are wrapped in an input buffer and decoded by the kit into a bitmap; the
    // returned shape is filled with that bitmap clipped, and the content tests show that a null
    // bitmap gives a null shape.
    SWFBitmap bitmap = newSWFBitmap_fromInput(newSWFInput_buffer(bytes.data(), static_cast<int>(bytes.size())));
    return newSWFShapeFromBitmap(bitmap, SWFFILL_CLIPPED_BITMAP);
}

SWFMovie Bitmaps()
{
    // Five frames: the JPEG moves diagonally while it fades, and the PNG with alpha grows and
    // turns on the spot.
    SWFMovie movie = NewMovie();
    SWFDisplayItem jpeg = SWFMovie_add(movie, (SWFBlock)BitmapShape(MakeJpeg(48, 32, false)));
    SWFDisplayItem_setDepth(jpeg, 1);
    SWFDisplayItem png = SWFMovie_add(movie, (SWFBlock)BitmapShape(MakePng(32, 32, true)));
    SWFDisplayItem_setDepth(png, 2);
    SWFDisplayItem_moveTo(png, 110, 20);
    const int frames = 5;
    for (int i = 0; i < frames; ++i) {
        // Frame i places the JPEG at (10 + 20i, 10 + 15i) with alpha 1 - 0.2i: frame 0 at (10, 10)
        // fully opaque, frame 4 at (90, 70) with alpha 0.2.
        SWFDisplayItem_moveTo(jpeg, 10 + 20.0 * i, 10 + 15.0 * i);
        SWFDisplayItem_setColorMult(jpeg, 1, 1, 1, 1.0f - 0.2f * i);
        // Frame 0 keeps the PNG as placed at (110, 20); each later frame applies a further 1.15
        // scale and 15 degrees of rotation, so after frame 4 it is about 1.75 times its size and
        // turned 60 degrees.
        if (i > 0) {
            SWFDisplayItem_scale(png, 1.15, 1.15);
            SWFDisplayItem_rotate(png, 15);
        }
        SWFMovie_nextFrame(movie);
    }
    return movie;
}

SWFMovie Mask()
{
    SWFMovie movie = NewMovie();
    SWFShape circle = newSWFShape();
    SWFShape_setRightFill(circle, SWFShape_addSolidFill(circle, 0, 0, 0, 255));
    SWFShape_movePenTo(circle, 80, 60);
    SWFShape_drawCircle(circle, 45);
    SWFDisplayItem mask = SWFMovie_add(movie, (SWFBlock)circle);
    SWFDisplayItem_setDepth(mask, 1);
    // The circle at depth 1 becomes a mask with clip depth 10: shapes at depths 2 to 10 are drawn
    // only inside it, and the mask itself is not drawn.
    SWFDisplayItem_setMaskLevel(mask, 10);
    // Four stripes 30 pixels high cover the stage at depths 2 to 5 (y 0..30, 30..60, 60..90,
    // 90..120); the circle of radius 45 around (80, 60) spans y 15..105, so the mask cuts a disc
    // showing all four colours.
    const byte colours[4][3] = {{220, 30, 30}, {30, 160, 30}, {30, 60, 220}, {230, 180, 20}};
    for (int i = 0; i < 4; ++i)
        Add(movie, Box(0, 30.0 * i, kWidth, 30, colours[i][0], colours[i][1], colours[i][2]), 2 + i);
    Add(movie, Box(0, 0, 20, 20, 0, 0, 0), 20); // above the masked depths: not clipped
    SWFMovie_nextFrame(movie);
    return movie;
}

// A clip that steps red, green, blue and stops on blue; placed plain and turned.
SWFMovie Clip()
{
    SWFMovieClip clip = newSWFMovieClip();
    const byte colours[3][3] = {{220, 30, 30}, {30, 160, 30}, {30, 60, 220}};
    // The box from the previous frame is removed before the next one is added, so each of the
    // clip's frames shows exactly one box.
    SWFDisplayItem previous = nullptr;
    for (int i = 0; i < 3; ++i) {
        if (previous)
            SWFMovieClip_remove(clip, previous);
        previous = SWFMovieClip_add(clip, (SWFBlock)Box(-20, -20, 40, 40, colours[i][0], colours[i][1], colours[i][2]));
        // The stop is added only in the third frame, so the clip plays red, green and blue once
        // and then rests on blue instead of looping.
        if (i == 2)
            SWFMovieClip_add(clip, (SWFBlock)compileSWFActionCode("stop();"));
        SWFMovieClip_nextFrame(clip);
    }
    SWFMovie movie = NewMovie();
    // The same clip character is placed twice: on the left at (40, 60) unchanged, and on the right
    // at (115, 60), rotated 30 degrees and scaled 1.5 by 0.75, so one frame shows both a plain and
    // a transformed placement.
    SWFDisplayItem plain = SWFMovie_add(movie, (SWFBlock)clip);
    SWFDisplayItem_moveTo(plain, 40, 60);
    SWFDisplayItem turned = SWFMovie_add(movie, (SWFBlock)clip);
    SWFDisplayItem_moveTo(turned, 115, 60);
    SWFDisplayItem_rotate(turned, 30);
    SWFDisplayItem_scale(turned, 1.5, 0.75);
    // The main timeline runs three frames, as many as the clip has.
    for (int i = 0; i < 3; ++i)
        SWFMovie_nextFrame(movie);
    return movie;
}

SWFShape NavCircle(double cx, byte grey, bool icon)
{
    // A disc of radius 12 centred at (cx, 16); with icon set, a white triangle is filled over it
    // with its tip at (cx + 8, 16) and its back edge at x = cx - 4, from y 8 to y 24.
    SWFShape s = newSWFShape();
    SWFShape_setRightFill(s, SWFShape_addSolidFill(s, grey, grey, grey, 255));
    SWFShape_movePenTo(s, cx, 16);
    SWFShape_drawCircle(s, 12);
    if (icon) {
        SWFShape_setRightFill(s, SWFShape_addSolidFill(s, 255, 255, 255, 255));
        SWFShape_movePenTo(s, cx + 8, 16);
        SWFShape_drawLineTo(s, cx - 4, 24);
        SWFShape_drawLineTo(s, cx - 4, 8);
        SWFShape_drawLineTo(s, cx + 8, 16);
    }
    return s;
}

SWFMovie Button()
{
    SWFButton button = newSWFButton();
    // The hit state has only the black disc without the icon; it defines where the pointer counts
    // and is not drawn.
    SWFButton_addShape(button, (SWFCharacter)NavCircle(16, 0, false), SWFBUTTON_HIT);
    SWFButton_addShape(button, (SWFCharacter)NavCircle(16, 0x40, true), SWFBUTTON_UP | SWFBUTTON_DOWN);
    // The over state is the same icon drawn one pixel further left (cx 15 instead of 16), so
    // hovering shifts it slightly.
    SWFButton_addShape(button, (SWFCharacter)NavCircle(15, 0x40, true), SWFBUTTON_OVER);
    // Pressing the button runs script on the root timeline, which makes it play and sets bRun to
    // 1.
    SWFButton_addAction(button, compileSWFActionCode("_root.play();_root.bRun=1;"), SWFBUTTON_MOUSEDOWN);
    // The button sits inside a one-frame clip, and that clip is what the movie places: scaled by
    // 2, at (48, 28), under the instance name NavBtn.
    SWFMovieClip clip = newSWFMovieClip();
    SWFMovieClip_add(clip, (SWFBlock)button);
    SWFMovieClip_nextFrame(clip);
    SWFMovie movie = NewMovie();
    SWFDisplayItem item = SWFMovie_add(movie, (SWFBlock)clip);
    SWFDisplayItem_scale(item, 2, 2);
    SWFDisplayItem_moveTo(item, 48, 28);
    SWFDisplayItem_setName(item, "NavBtn");
    SWFMovie_nextFrame(movie);
    return movie;
}

SWFMovie Text()
{
    // The font is written as an fdb file to a temp path and read back, because loadSWFFontFromFile
    // takes a FILE stream; the glyph set "HILT " covers every letter and the space used by both
    // lines.
    const std::string path = TempPath("gallery-block.fdb");
    const auto fdb = MakeFdb("HILT ");
    std::FILE *out = std::fopen(path.c_str(), "wb");
    std::fwrite(fdb.data(), 1, fdb.size(), out);
    std::fclose(out);
    std::FILE *in = std::fopen(path.c_str(), "rb");
    SWFFont font = loadSWFFontFromFile(in);
    std::fclose(in);
    SWFMovie movie = NewMovie();
    const struct {
        const char *text;
        float height;
        byte r, g, b;
        double x, y;
    } lines[] = {{"HI LIT", 30, 200, 20, 20, 10, 20}, {"TILT", 20, 20, 40, 200, 30, 70}};
    for (const auto &line : lines) {
        SWFText text = newSWFText();
        SWFText_setFont(text, font);
        SWFText_setHeight(text, line.height);
        SWFText_setColor(text, line.r, line.g, line.b, 255);
        SWFText_addString(text, line.text, nullptr);
        SWFDisplayItem item = SWFMovie_add(movie, (SWFBlock)text);
        // Each text is shifted by (x, y + height), so the first line moves by (10, 50) and the
        // second by (30, 90), and each line's height is added below its given y.
        SWFDisplayItem_move(item, line.x, line.y + line.height);
    }
    SWFMovie_nextFrame(movie);
    return movie;
}

// A clip with a "red" and a "blue" frame, each stopping; a second clip's script sends it to
// "blue" one frame after both exist. Blue on the stage means the script ran as written.
SWFMovie Script()
{
    SWFMovieClip target = newSWFMovieClip();
    // Frame 1 of the target holds the red box, a stop and the label "red".
    SWFDisplayItem red = SWFMovieClip_add(target, (SWFBlock)Box(0, 0, 60, 60, 220, 30, 30));
    SWFMovieClip_add(target, (SWFBlock)compileSWFActionCode("stop();"));
    SWFMovieClip_labelFrame(target, "red");
    SWFMovieClip_nextFrame(target);
    // Frame 2 replaces red with a blue box of the same size, again with a stop, under the label
    // "blue"; reaching it leaves blue on show.
    SWFMovieClip_remove(target, red);
    SWFMovieClip_add(target, (SWFBlock)Box(0, 0, 60, 60, 30, 60, 220));
    SWFMovieClip_add(target, (SWFBlock)compileSWFActionCode("stop();"));
    SWFMovieClip_labelFrame(target, "blue");
    SWFMovieClip_nextFrame(target);

    SWFMovieClip controller = newSWFMovieClip();
    // The controller's empty first frame pushes its script into frame 2; the script jumps only
    // while target_mc is still on frame 1, then stops, so it runs once.
    SWFMovieClip_nextFrame(controller);
    SWFMovieClip_add(controller, (SWFBlock)compileSWFActionCode(
                                     "if(_root.target_mc._currentframe==1){_root.target_mc.gotoAndPlay('blue');}stop();"));
    SWFMovieClip_nextFrame(controller);

    SWFMovie movie = NewMovie();
    SWFDisplayItem t = SWFMovie_add(movie, (SWFBlock)target);
    // This name must match target_mc in the controller's script, which reaches the clip through
    // _root.
    SWFDisplayItem_setName(t, "target_mc");
    SWFDisplayItem_moveTo(t, 50, 30);
    // The controller gets no name or position: it draws nothing and only carries its script.
    SWFMovie_add(movie, (SWFBlock)controller);
    SWFMovie_nextFrame(movie);
    return movie;
}

// The movie builder's way of animating a photo: a stage-sized mask clip over everything, the
// photo moved, scaled relative to its current scale (by the new scale times the inverse of the
// last) and faded frame by frame, then a transition clip (mask, backdrop, photo) sliding in.
SWFMovie PanZoom()
{
    // Each call makes a new one-frame clip holding a stage-sized box in the background colour; one
    // copy becomes the mask and the other the backdrop.
    auto stageClip = [] {
        SWFMovieClip clip = newSWFMovieClip();
        SWFMovieClip_add(clip, (SWFBlock)Box(0, 0, kWidth, kHeight, 255, 255, 240));
        SWFMovieClip_nextFrame(clip);
        return clip;
    };
    SWFMovie movie = NewMovie();
    SWFDisplayItem stageMask = SWFMovie_add(movie, (SWFBlock)stageClip());
    SWFDisplayItem_setDepth(stageMask, 50);
    // With the mask at depth 50 and clip depth 8999, everything at depths 51 to 8999 shows only
    // within the stage rectangle; the backdrop at 51, the photo at 1006 and the transition clips
    // at 1006 and 5006 all fall in that range.
    SWFDisplayItem_setMaskLevel(stageMask, 8999);
    SWFDisplayItem_setDepth(SWFMovie_add(movie, (SWFBlock)stageClip()), 51);

    SWFShape photo = BitmapShape(MakeJpeg(200, 150, false));
    SWFDisplayItem item = SWFMovie_add(movie, (SWFBlock)photo);
    SWFDisplayItem_setDepth(item, 1006);
    const int frames = 5;
    // Start and end values of the animation: position (0, 0) to (-60, -45), scale 80 % to 140 %
    // and alpha 40 % to 100 %, each interpolated linearly by f.
    const double x0 = 0, y0 = 0, x1 = -60, y1 = -45, s0 = 80, s1 = 140, a0 = 40, a1 = 100;
    float invScale = 1.0f;
    for (int i = 0; i < frames; ++i) {
        // Over five frames f runs 0, 0.25, 0.5, 0.75 and 1; frames must stay above 1, since frames
        // - 1 is the divisor.
        const double f = i / double(frames - 1);
        if (i == 0)
            SWFMovie_labelFrame(movie, "Slide_1");
        SWFDisplayItem_moveTo(item, x0 + f * (x1 - x0), y0 + f * (y1 - y0));
        const double s = s0 + f * (s1 - s0);
        // Multiplying by the previous inverse undoes the last scale before applying the new one:
        // frame 0 applies 80 * 1 / 100 = 0.8, and frame 1 applies 95 * 1.25 / 100 = 1.1875, giving
        // 0.8 * 1.1875 = 0.95 in total, which is the wanted 95 %.
        SWFDisplayItem_scale(item, s * invScale / 100, s * invScale / 100);
        invScale = static_cast<float>(100 / s);
        // Alpha goes 0.4, 0.55, 0.7, 0.85 and 1.0 over the five frames.
        SWFDisplayItem_setColorMult(item, 1, 1, 1, static_cast<float>((a0 + f * (a1 - a0)) / 100));
        SWFMovie_nextFrame(movie);
    }
    // The animated item is removed after its last frame, while the photo shape itself is reused
    // inside the lower transition clip.
    SWFMovie_remove(movie, item);

    // Transition: the photo's last state as the lower clip, a second photo sliding in from the right.
    auto transitionClip = [&](SWFShape image, double x, double y, double scale) {
        // Each transition clip places the same stage box twice, first as a mask with clip depth 3
        // and then as the backdrop, and then the image, moved and scaled, in one frame.
        SWFMovieClip clip = newSWFMovieClip();
        SWFShape rect = Box(0, 0, kWidth, kHeight, 255, 255, 240);
        SWFDisplayItem_setMaskLevel(SWFMovieClip_add(clip, (SWFBlock)rect), 3);
        SWFMovieClip_add(clip, (SWFBlock)rect);
        SWFDisplayItem p = SWFMovieClip_add(clip, (SWFBlock)image);
        SWFDisplayItem_moveTo(p, x, y);
        SWFDisplayItem_scale(p, scale, scale);
        SWFMovieClip_nextFrame(clip);
        return clip;
    };
    // The lower clip repeats the photo's final state: position (-60, -45) and scale 140 / 100 =
    // 1.4, at the same depth 1006 the photo used.
    SWFDisplayItem lower = SWFMovie_add(movie, (SWFBlock)transitionClip(photo, x1, y1, s1 / 100));
    SWFDisplayItem_setDepth(lower, 1006);
    // The upper clip holds a 32 x 32 PNG scaled by 5, that is 160 x 160, which covers the 160 x
    // 120 stage, where the clip's own mask cuts it off.
    SWFDisplayItem upper = SWFMovie_add(movie, (SWFBlock)transitionClip(BitmapShape(MakePng(32, 32, false)), 0, 0, 5));
    SWFDisplayItem_setDepth(upper, 5006);
    const int steps = 4;
    for (int i = 1; i <= steps; ++i) {
        // Frame i places the upper clip at x = 160 - 40i, so 120, 80, 40 and finally 0, where it
        // covers the stage.
        SWFDisplayItem_moveTo(upper, kWidth - i * (kWidth / steps), 0);
        SWFMovie_nextFrame(movie);
    }
    SWFMovie_remove(movie, lower);
    SWFMovie_remove(movie, upper);
    return movie;
}

struct GalleryMovie {
    const char *name;
    // Builds one movie per call; each test calls it once per movie after StartKit.
    std::function<SWFMovie()> build;
    std::vector<std::string> mustHold; // tag names yaswfp must find
    // Holds bytes that an image codec made (JPEG, zlib): they follow the codec's version, not
    // only the kit.
    bool codecBytes = false;
};

std::vector<GalleryMovie> Gallery()
{
    // The order here is the order in which both tests build and check the movies; each name gives
    // the saved file name, gallery-<name>.swf in temp, or <name>.swf under SWFKIT_GALLERY_OUT and
    // in the snapshot.
    return {
        {"shapes", Shapes, {"DefineShape", "DefineShape3", "PlaceObject2"}},
        {"bitmaps", Bitmaps, {"DefineBitsJPEG2", "DefineBitsLossless2", "DefineShape"}, true},
        {"mask", Mask, {"DefineShape", "PlaceObject2"}},
        {"clip", Clip, {"DefineSprite", "DoAction", "RemoveObject2"}},
        {"button", Button, {"DefineButton2", "DefineSprite"}},
        {"text", Text, {"DefineFont2", "DefineText2"}},
        {"script", Script, {"DefineSprite", "FrameLabel", "DoAction"}},
        {"panzoom", PanZoom, {"DefineBitsJPEG2", "DefineBitsLossless", "DefineSprite", "RemoveObject2"}, true},
    };
}

} // namespace

TEST(SwfKitGallery, MoviesAreWholeAndHoldWhatTheyShow)
{
    // When set, every movie is saved as <name>.swf in that directory and kept there for
    // make_gallery_refs.sh; otherwise it goes to a temp path.
    const char *keep = std::getenv("SWFKIT_GALLERY_OUT");
    for (const GalleryMovie &g : Gallery()) {
        SCOPED_TRACE(g.name);
        StartKit();
        SWFMovie movie = g.build();
        const std::string path =
            keep ? (std::filesystem::path(keep) / (std::string(g.name) + ".swf")).string() : TempPath("gallery-" + std::string(g.name) + ".swf");
        const int written = SWFMovie_save(movie, path.c_str());
        // Garbage is collected only after the save, since the save still walks the movie's
        // objects; the movie handle is not used again afterwards.
        Ming_collectGarbage();
        EXPECT_GT(written, 0);
        // The build and the save must have reported no error through the kit's messages.
        EXPECT_TRUE(Messages::Errors().empty());
        // yaswfp reads the saved file on its own; it must accept it, and each tag name in mustHold
        // must appear at least once in what it saw.
        const YaswfpResult result = RunYaswfp(path);
        EXPECT_TRUE(result.ok) << result.output;
        for (const std::string &name : g.mustHold)
            EXPECT_GT(result.Count(name), 0) << name << "\n" << result.output;
    }
}

// The player's conformance test plays a snapshot of the gallery (tests/data/swfplayer/kit-gallery):
// what the kit writes now must be those bytes, whatever way it gets them into the file. A change
// meant to alter the movies refreshes the snapshot with refresh_kit_gallery.sh.
TEST(SwfKitGallery, MoviesAreTheBytesOfThePlayersSnapshot)
{
    const std::filesystem::path snapshot = std::filesystem::path(QUILLO_TEST_DATA) / "swfplayer" / "kit-gallery";
    for (const GalleryMovie &g : Gallery()) {
        // This skips bitmaps and panzoom, the two movies marked as holding codec bytes.
        if (g.codecBytes)
            continue;
        SCOPED_TRACE(g.name);
        StartKit();
        SWFMovie movie = g.build();
        const std::string path = TempPath("gallery-snapshot-" + std::string(g.name) + ".swf");
        const int written = SWFMovie_save(movie, path.c_str());
        Ming_collectGarbage();
        const std::vector<std::uint8_t> expected = ReadFile((snapshot / (std::string(g.name) + ".swf")).string());
        // An empty read means the snapshot file is absent or empty; ASSERT returns from the whole
        // test, so later movies in the list then go unchecked.
        ASSERT_FALSE(expected.empty());
        // Comparing sizes first gives a readable count when lengths differ; the byte comparison
        // below still catches changes of equal length.
        EXPECT_EQ(written, static_cast<int>(expected.size()));
        EXPECT_TRUE(ReadFile(path) == expected) << "the movie's bytes differ from the snapshot";
    }
}
