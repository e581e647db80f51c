// Clip-depth masks in the Cairo renderer: content shows exactly where the mask's fills and
// strokes cover, whether the mask is one rectangle (clipped), a rectangle with an outline that
// reaches past it, several fills, or nothing at all. And alpha-only bitmap fills blend the same
// inside and at the anti-aliased edge of their shape. Groups (a mask's content, a fill faded by
// its alpha) give the pixels Cairo's own groups give, and nothing of an earlier frame's.
#include "platform/swfplayer/CairoRenderer.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace quillo::swfplayer {
namespace {

Contour Box(double x0, double y0, double x1, double y1)
{
    Contour c;
    c.start = {x0, y0};
    for (Point p : {Point{x1, y0}, Point{x1, y1}, Point{x0, y1}, Point{x0, y0}})
        c.segments.push_back({false, {}, p});
    return c;
}

// One shape: each box a fill path of its own style; an optional outline of the first box.
Shape Boxes(std::initializer_list<Bounds> boxes, double outlineWidth = 0)
{
    ShapeLayer layer;
    for (const Bounds &b : boxes) {
        FillStyle fill;
        fill.color = {255, 0, 0, 255};
        layer.fillPaths.push_back({uint32_t(layer.fills.size()), {Box(b.xMin, b.yMin, b.xMax, b.yMax)}});
        layer.fills.push_back(fill);
    }
    if (outlineWidth > 0) {
        const Bounds &b = *boxes.begin();
        layer.lines.push_back({outlineWidth, {0, 0, 0, 255}});
        layer.strokePaths.push_back({0, {Box(b.xMin, b.yMin, b.xMax, b.yMax)}});
    }
    Shape s;
    s.layers.push_back(layer);
    return s;
}

uint32_t Rgb(const CairoRenderer &r, int x, int y)
{
    return r.Pixel(x, y) & 0xFFFFFF;
}

} // namespace

TEST(CairoMask, ContentShowsWhereTheMaskCovers)
{
    constexpr uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF;
    struct Case {
        const char *name;
        Shape mask;
        std::vector<std::pair<Point, uint32_t>> expected;
    };
    const std::vector<Case> cases = {
        {"one whole-pixel rectangle",
         Boxes({{10, 10, 30, 30}}),
         {{{10, 10}, kRed}, {{29, 29}, kRed}, {{9, 20}, kWhite}, {{30, 20}, kWhite}}},
        {"the stage with its outline",
         Boxes({{0, 0, 40, 40}}, 2),
         {{{0, 0}, kRed}, {{39, 39}, kRed}, {{20, 20}, kRed}}},
        {"a rectangle whose outline reaches past it",
         Boxes({{10, 10, 30, 30}}, 4),
         {{{9, 20}, kRed}, {{31, 20}, kRed}, {{20, 20}, kRed}, {{5, 20}, kWhite}}},
        {"two rectangles",
         Boxes({{0, 0, 10, 10}, {20, 20, 30, 30}}),
         {{{5, 5}, kRed}, {{25, 25}, kRed}, {{15, 15}, kWhite}}},
        {"a rectangle off the pixel grid", Boxes({{10.5, 10, 30, 30}}), {{{20, 20}, kRed}, {{9, 20}, kWhite}}},
        {"nothing", Shape{}, {{{20, 20}, kWhite}, {{0, 0}, kWhite}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CairoRenderer r(40, 40);
        r.Clear({255, 255, 255, 255});
        r.PushContent({0, 0, 40, 40});
        r.DrawShape(Boxes({{0, 0, 40, 40}}), Matrix{}, ColorTransform{}, nullptr);
        r.BeginMask();
        r.DrawShape(c.mask, Matrix{}, ColorTransform{}, nullptr);
        r.EndMaskAndComposite();
        for (const auto &[p, colour] : c.expected)
            EXPECT_EQ(Rgb(r, int(p.x), int(p.y)), colour) << p.x << ", " << p.y;
        // Half a pixel of the mask off the grid shows half of the content.
        if (std::string(c.name) == "a rectangle off the pixel grid") {
            uint32_t edge = Rgb(r, 10, 20);
            EXPECT_NEAR(int((edge >> 8) & 255), 128, 3);
        }
    }
}

TEST(CairoMask, AlphaBitmapFillBlendsInsideAndAtItsEdge)
{
    // A white bitmap at alpha 0.5 over black, filling a shape whose left edge is half a pixel off
    // the grid: 50 % inside, 25 % in the half-covered column, nothing outside.
    struct White : BitmapSource {
        SurfacePtr s{cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4)};
        White()
        {
            const ContextPtr cr(cairo_create(s.get()));
            cairo_set_source_rgb(cr.get(), 1, 1, 1);
            cairo_paint(cr.get());
        }
        BitmapSurface Bitmap(uint16_t, double) override { return {s.get(), 1}; }
    } white;
    Shape shape = Boxes({{4.5, 4, 16, 16}});
    shape.layers[0].fills[0].kind = FillStyle::Kind::Bitmap;
    shape.layers[0].fills[0].bitmapId = 1;
    shape.layers[0].fills[0].repeat = true;
    ColorTransform half;
    half.aMult = 0.5;
    CairoRenderer r(20, 20);
    r.Clear({0, 0, 0, 255});
    r.DrawShape(shape, Matrix{}, half, &white);
    EXPECT_NEAR(int(Rgb(r, 10, 10) & 255), 128, 2);
    EXPECT_NEAR(int(Rgb(r, 4, 10) & 255), 64, 3);
    EXPECT_EQ(Rgb(r, 3, 10), 0u);
    EXPECT_EQ(Rgb(r, 17, 10), 0u);
}

} // namespace quillo::swfplayer

namespace quillo::swfplayer {

TEST(CairoMask, RectangleClipTakesOnlyMasksThatAreOneWholePixelRectangle)
{
    // Half-transparent content over blue, masked through the alpha group and through the
    // rectangle clip: the same image where the clip is taken, and no clip where it would differ.
    struct Case {
        const char *name;
        Shape mask;
        bool clipped;
    };
    const std::vector<Case> cases = {
        {"one rectangle", Boxes({{10, 10, 30, 30}}), true},
        {"the stage with its outline", Boxes({{0, 0, 40, 40}}, 2), true},
        {"an outline reaching past it", Boxes({{10, 10, 30, 30}}, 4), false},
        {"two rectangles", Boxes({{0, 0, 10, 10}, {20, 20, 30, 30}}), false},
        {"off the pixel grid", Boxes({{10.5, 10, 30, 30}}), false},
        {"nothing", Shape{}, false},
    };
    Shape content = Boxes({{5, 5, 35, 35}});
    content.layers[0].fills[0].color = {255, 0, 0, 128};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CairoRenderer grouped(40, 40), clipped(40, 40);
        for (CairoRenderer *r : {&grouped, &clipped})
            r->Clear({0, 0, 255, 255});
        grouped.PushContent({0, 0, 40, 40});
        grouped.DrawShape(content, Matrix{}, ColorTransform{}, nullptr);
        grouped.BeginMask();
        grouped.DrawShape(c.mask, Matrix{}, ColorTransform{}, nullptr);
        grouped.EndMaskAndComposite();
        ASSERT_EQ(clipped.BeginRectangleClip(c.mask, Matrix{}), c.clipped);
        if (!c.clipped)
            continue;
        clipped.DrawShape(content, Matrix{}, ColorTransform{}, nullptr);
        clipped.EndRectangleClip();
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_NEAR(int(Rgb(clipped, x, y) >> 16), int(Rgb(grouped, x, y) >> 16), 1) << x << ", " << y;
        // The clip ends with the call: drawing afterwards reaches the whole image.
        clipped.DrawShape(Boxes({{0, 0, 40, 40}}), Matrix{}, ColorTransform{}, nullptr);
        EXPECT_EQ(Rgb(clipped, 0, 0), 0xFF0000u);
    }
}

} // namespace quillo::swfplayer

namespace quillo::swfplayer {
namespace {

// A bitmap of distinct pixels, drawn smoothed at an odd scale: sampled anywhere but where
// Cairo samples it, some pixel of the output differs.
struct Distinct : BitmapSource {
    static constexpr int kWidth = 301, kHeight = 203;
    SurfacePtr s{cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight)};
    Distinct()
    {
        cairo_surface_flush(s.get());
        unsigned char *data = cairo_image_surface_get_data(s.get());
        const int stride = cairo_image_surface_get_stride(s.get());
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                reinterpret_cast<uint32_t *>(data + y * stride)[x] = 0xFF000000u | uint32_t(x * 37 % 256) << 16 |
                                                                     uint32_t(y * 53 % 256) << 8 |
                                                                     uint32_t(x * y * 29 % 256);
        cairo_surface_mark_dirty(s.get());
    }
    BitmapSurface Bitmap(uint16_t, double) override { return {s.get(), 1}; }
};

const Matrix kOddScale{0.5371, 0, 0, 0.7723, -13.37, -7.91};

Shape DistinctBox(Bounds b)
{
    Shape shape = Boxes({b});
    FillStyle &fill = shape.layers[0].fills[0];
    fill.kind = FillStyle::Kind::Bitmap;
    fill.bitmapId = 1;
    fill.matrix = kOddScale;
    return shape;
}

void ExpectSameImage(cairo_surface_t *a, cairo_surface_t *b)
{
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto at = [&](cairo_surface_t *s) {
                return reinterpret_cast<const uint32_t *>(cairo_image_surface_get_data(s) +
                                                          y * cairo_image_surface_get_stride(s))[x];
            };
            ASSERT_EQ(at(a), at(b)) << x << ", " << y;
        }
}

} // namespace

TEST(CairoGroups, AnAlphaFillInsideAClipIsWhatCairosOwnGroupGives)
{
    // The bitmap at 60 % over grey, inside a clip whose corner is not the image's: Cairo's
    // group starts at that corner, and the bitmap is sampled relative to it.
    Distinct bitmap;
    ColorTransform alpha;
    alpha.aMult = 0.6;
    CairoRenderer r(160, 160);
    r.Clear({128, 128, 128, 255});
    ASSERT_TRUE(r.BeginRectangleClip(Boxes({{37, 53, 150, 141}}), Matrix{}));
    r.DrawShape(DistinctBox({3.5, 4.25, 156.5, 155.75}), Matrix{}, alpha, &bitmap);
    r.EndRectangleClip();

    const SurfacePtr expected(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 160, 160));
    const ContextPtr cr(cairo_create(expected.get()));
    cairo_set_source_rgb(cr.get(), 128 / 255.0, 128 / 255.0, 128 / 255.0);
    cairo_paint(cr.get());
    cairo_rectangle(cr.get(), 37, 53, 113, 88);
    cairo_clip(cr.get());
    cairo_push_group(cr.get());
    cairo_rectangle(cr.get(), 3.5, 4.25, 153, 151.5);
    const PatternPtr pattern(cairo_pattern_create_for_surface(bitmap.s.get()));
    const Matrix inverse = kOddScale.Inverted();
    cairo_matrix_t pm;
    cairo_matrix_init(&pm, inverse.a, inverse.b, inverse.c, inverse.d, inverse.tx, inverse.ty);
    cairo_pattern_set_matrix(pattern.get(), &pm);
    cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    cairo_set_source(cr.get(), pattern.get());
    cairo_fill(cr.get());
    cairo_pop_group_to_source(cr.get());
    cairo_paint_with_alpha(cr.get(), 0.6);
    ExpectSameImage(r.Surface(), expected.get());
}

TEST(CairoGroups, NothingOfAnEarlierFramesGroupsShowsInTheNext)
{
    // Groups of one frame (a masked bitmap, and inside it one faded by its alpha) drawn after
    // a frame with larger groups: the same image as a renderer that draws only that frame.
    Distinct bitmap;
    ColorTransform alpha;
    alpha.aMult = 0.5;
    const auto frame = [&](CairoRenderer &r, Bounds content, Bounds mask) {
        r.Clear({255, 255, 255, 255});
        r.PushContent(content);
        r.DrawShape(DistinctBox(content), Matrix{}, ColorTransform{}, &bitmap);
        r.DrawShape(DistinctBox({content.xMin + 2, content.yMin + 2, content.xMax - 2, content.yMax - 2}), Matrix{},
                    alpha, &bitmap);
        r.BeginMask();
        r.DrawShape(Boxes({mask}), Matrix{}, ColorTransform{}, nullptr);
        r.EndMaskAndComposite();
    };
    CairoRenderer reused(40, 40), fresh(40, 40);
    frame(reused, {0, 0, 40, 40}, {0.5, 0.5, 39.5, 39.5});
    frame(reused, {10.5, 12, 30, 27.5}, {11, 13.5, 29.5, 26});
    frame(fresh, {10.5, 12, 30, 27.5}, {11, 13.5, 29.5, 26});
    ExpectSameImage(reused.Surface(), fresh.Surface());
}

} // namespace quillo::swfplayer
