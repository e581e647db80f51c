// The font engine against fontconfig's substitutes and FreeType's own reading of the same faces.

#include "platform/fonts/FontFace.h"
#include "platform/fonts/OutlineConversion.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace quillo::fonts;

// fontconfig leaks a little while parsing its configuration files; that is not ours to fix.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

struct LookupCase {
    const char *name;
    int weight;
    bool italic;
    const char *family; // expected part of the family found
    const char *file;   // expected part of the file name
};

TEST(FindFace, MapsNamesWeightsAndSlantsToInstalledFaces)
{
    const LookupCase cases[] = {
        {"Arial", 400, false, "Liberation Sans", "LiberationSans-Regular."},
        {"Arial", 800, false, "Liberation Sans", "LiberationSans-Bold."},
        {"Arial", 400, true, "Liberation Sans", "LiberationSans-Italic."},
        {"Arial", 800, true, "Liberation Sans", "LiberationSans-BoldItalic."},
        {"Times New Roman", 400, false, "Liberation Serif", "LiberationSerif-Regular."},
        {"宋体", 400, false, "Noto Serif CJK", "NotoSerifCJK-Regular."},
        {"黑体", 800, false, "Noto Sans CJK", "NotoSansCJK-Bold."},
        {"微软雅黑", 400, false, "Noto Sans CJK", "NotoSansCJK-Regular."},
        {"DejaVu Sans", 400, false, "DejaVu Sans", "DejaVuSans."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.weight) + (c.italic ? " italic" : ""));
        auto found = FindFace(c.name, c.weight, c.italic);
        ASSERT_TRUE(found);
        EXPECT_NE(found->family.find(c.family), std::string::npos) << found->family;
        EXPECT_NE(found->file.find(c.file), std::string::npos) << found->file;
    }
}

TEST(FindFace, SlantsAFaceThatHasNoItalic)
{
    auto upright = FontFace::Open("宋体", 400, false);
    auto italic = FontFace::Open("宋体", 400, true);
    ASSERT_TRUE(upright && italic);
    EXPECT_FALSE(upright->Location().syntheticOblique);
    EXPECT_TRUE(italic->Location().syntheticOblique);
    // The top of 中 leans to the right by the shear, its baseline stays.
    auto extent = [](const GlyphOutline &o) {
        std::int32_t top = std::numeric_limits<std::int32_t>::min(), xAtTop = 0;
        for (const auto &poly : o.polygons)
            for (const auto &curve : poly.curves)
                for (const auto &p : curve.points)
                    if (p.y > top || (p.y == top && p.x > xAtTop))
                        top = p.y, xAtTop = p.x;
        return std::pair{top, xAtTop};
    };
    auto [top0, x0] = extent(*upright->Outline(U'中'));
    auto [top1, x1] = extent(*italic->Outline(U'中'));
    EXPECT_EQ(top0, top1);
    EXPECT_NEAR((x1 - x0) / 65536.0, italic->Location().shear * top0 / 65536.0, 1.0);
}

// ---- outlines against FreeType's own decomposition ----

struct Pt {
    double x, y;
};

void SampleQuad(std::vector<Pt> &out, Pt a, Pt c, Pt b)
{
    for (int i = 1; i <= 16; ++i) {
        const double t = i / 16.0, u = 1 - t;
        out.push_back({u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y});
    }
}

void SampleLine(std::vector<Pt> &out, Pt a, Pt b)
{
    for (int i = 1; i <= 16; ++i) {
        const double t = i / 16.0;
        out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
    }
}

Pt FromFixed(FixedPoint p)
{
    return {p.x / 65536.0, p.y / 65536.0};
}

// Points along our records, with implied midpoints taken exactly.
std::vector<Pt> SampleOurs(const GlyphOutline &outline)
{
    std::vector<Pt> out;
    for (const auto &poly : outline.polygons) {
        Pt pen = FromFixed(poly.start);
        out.push_back(pen);
        for (const auto &curve : poly.curves) {
            const auto &pts = curve.points;
            if (curve.type == CurveType::Line) {
                for (const auto &p : pts) {
                    SampleLine(out, pen, FromFixed(p));
                    pen = FromFixed(p);
                }
                continue;
            }
            for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
                const Pt c = FromFixed(pts[k]), next = FromFixed(pts[k + 1]);
                const Pt anchor = k + 2 < pts.size() ? Pt{(c.x + next.x) / 2, (c.y + next.y) / 2} : next;
                SampleQuad(out, pen, c, anchor);
                pen = anchor;
            }
        }
        SampleLine(out, pen, FromFixed(poly.start));
    }
    return out;
}

struct Decomposed {
    std::vector<Pt> points;
    Pt pen{};
};

Pt FromVector(const FT_Vector *v)
{
    return {v->x / 64.0, v->y / 64.0};
}

// Points along FreeType's own reading of the glyph's outline.
std::vector<Pt> SampleFreeType(const FaceLocation &where, char32_t ch)
{
    FT_Library lib;
    FT_Face face;
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    EXPECT_EQ(FT_New_Face(lib, where.file.c_str(), where.index, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, kEmSize);
    EXPECT_EQ(FT_Load_Char(face, ch, FT_LOAD_NO_HINTING | FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_BITMAP), 0);
    Decomposed d;
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector *to, void *user) {
        auto &d = *static_cast<Decomposed *>(user);
        d.pen = FromVector(to);
        d.points.push_back(d.pen);
        return 0;
    };
    funcs.line_to = [](const FT_Vector *to, void *user) {
        auto &d = *static_cast<Decomposed *>(user);
        SampleLine(d.points, d.pen, FromVector(to));
        d.pen = FromVector(to);
        return 0;
    };
    funcs.conic_to = [](const FT_Vector *c, const FT_Vector *to, void *user) {
        auto &d = *static_cast<Decomposed *>(user);
        SampleQuad(d.points, d.pen, FromVector(c), FromVector(to));
        d.pen = FromVector(to);
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector *c1, const FT_Vector *c2, const FT_Vector *to, void *user) {
        auto &d = *static_cast<Decomposed *>(user);
        const Pt a = d.pen, b = FromVector(c1), c = FromVector(c2), e = FromVector(to);
        for (int i = 1; i <= 64; ++i) {
            const double t = i / 64.0, u = 1 - t;
            d.points.push_back({u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * e.x,
                                u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * e.y});
        }
        d.pen = e;
        return 0;
    };
    EXPECT_EQ(FT_Outline_Decompose(&face->glyph->outline, &funcs, &d), 0);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return d.points;
}

// Largest distance from a point of `a` to the polyline through the points of `b` (the
// contours' joins add a few segments, which only shorten distances).
double Deviation(const std::vector<Pt> &a, const std::vector<Pt> &b)
{
    double worst = 0;
    for (const Pt &p : a) {
        double best = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i + 1 < b.size(); ++i) {
            const Pt u = b[i], v = b[i + 1];
            const double dx = v.x - u.x, dy = v.y - u.y, len2 = dx * dx + dy * dy;
            const double t = len2 > 0 ? std::clamp(((p.x - u.x) * dx + (p.y - u.y) * dy) / len2, 0.0, 1.0) : 0.0;
            best = std::min(best, std::hypot(p.x - (u.x + t * dx), p.y - (u.y + t * dy)));
        }
        worst = std::max(worst, best);
    }
    return worst;
}

struct OutlineCase {
    const char *face;
    const char32_t *text;
    double tolerance; // units
};

TEST(FontFace, OutlinesFollowFreeTypesOwnOutline)
{
    // TrueType quadratics are taken over point for point; CFF cubics are split into quadratics
    // within half a unit (plus the sampling step of the comparison).
    const OutlineCase cases[] = {
        {"Arial", U"Loading@8", 0.02},
        {"Times New Roman", U"gQ&", 0.02},
        {"宋体", U"中文字", 0.6},
        {"黑体", U"体S", 0.6},
    };
    for (const auto &c : cases) {
        auto face = FontFace::Open(c.face, 400, false);
        ASSERT_TRUE(face) << c.face;
        for (const char32_t *ch = c.text; *ch; ++ch) {
            SCOPED_TRACE(std::string(c.face) + " U+" + std::to_string(static_cast<unsigned>(*ch)));
            auto outline = face->Outline(*ch);
            ASSERT_TRUE(outline);
            ASSERT_FALSE(outline->polygons.empty());
            const auto ours = SampleOurs(*outline);
            const auto reference = SampleFreeType(face->Location(), *ch);
            EXPECT_LT(Deviation(ours, reference), c.tolerance);
            EXPECT_LT(Deviation(reference, ours), c.tolerance);
        }
    }
}

TEST(FontFace, SpaceIsEmptyAndMissingCharactersHaveNoOutline)
{
    auto face = FontFace::Open("Arial", 400, false);
    ASSERT_TRUE(face);
    auto space = face->Outline(U' ');
    ASSERT_TRUE(space);
    EXPECT_TRUE(space->polygons.empty());
    EXPECT_EQ(face->Advance(U' '), 285); // 569 of 2048 units, rounded
    EXPECT_EQ(face->Advance(U'L'), 570); // 1139 of 2048

    // U+0378 is unassigned: no face has it.
    EXPECT_FALSE(face->HasChar(U'\u0378'));
    EXPECT_FALSE(face->Outline(U'\u0378'));
    EXPECT_GT(face->Advance(U'\u0378'), 0); // drawn as the missing-glyph box
    EXPECT_EQ(&face->FaceFor(U'\u0378'), face.get());
}

// Chinese in a Latin face once came out as empty glyphs, so that a title vanished: each character
// the face lacks is drawn from a face that has it.
TEST(FontFace, CharactersTheFaceLacksComeFromAFaceThatHasThem)
{
    for (const bool bold : {false, true}) {
        SCOPED_TRACE(bold ? "bold" : "regular");
        auto face = FontFace::Open("Arial", bold ? 800 : 400, false);
        ASSERT_TRUE(face);
        EXPECT_EQ(&face->FaceFor(U'A'), face.get());
        for (const char32_t ch : {U'中', U'你', U'好', U'。'}) {
            EXPECT_FALSE(face->HasChar(ch));
            const FontFace &fallback = face->FaceFor(ch);
            ASSERT_NE(&fallback, face.get());
            EXPECT_TRUE(fallback.HasChar(ch));
            EXPECT_NE(fallback.Location().family.find("CJK"), std::string::npos) << fallback.Location().family;
            const auto outline = face->Outline(ch);
            ASSERT_TRUE(outline);
            if (ch != U'。') {
                EXPECT_GE(outline->polygons.size(), 3u);
            }
            // The same glyph as the fallback face draws, and a full-width advance.
            EXPECT_EQ(outline->polygons.size(), fallback.Outline(ch)->polygons.size());
            EXPECT_NEAR(face->Advance(ch), 1024, bold ? 50 : 0);
        }
        // One fallback face serves every Chinese character.
        EXPECT_EQ(&face->FaceFor(U'中'), &face->FaceFor(U'好'));
    }
}

TEST(FontFace, MetricsComeFromTheWindowsLineBox)
{
    auto face = FontFace::Open("Arial", 400, false);
    ASSERT_TRUE(face);
    const FontMetrics m = face->Metrics();
    EXPECT_EQ(m.ascent, 927);  // 1854 of 2048
    EXPECT_EQ(m.descent, 217); // 434 of 2048
    EXPECT_EQ(m.externalLeading, 34); // line gap 67 of 2048
}

TEST(FontFace, KerningPairsMatchFreeTypesKernTable)
{
    auto face = FontFace::Open("Arial", 400, false);
    ASSERT_TRUE(face);
    const auto pairs = face->KerningPairs();
    ASSERT_FALSE(pairs.empty());

    FT_Library lib;
    FT_Face ft;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    ASSERT_EQ(FT_New_Face(lib, face->Location().file.c_str(), face->Location().index, &ft), 0);
    const std::u16string chars = u"AVTWYaoyvLP.,";
    int checked = 0;
    for (char16_t a : chars)
        for (char16_t b : chars) {
            FT_Vector k{};
            FT_Get_Kerning(ft, FT_Get_Char_Index(ft, a), FT_Get_Char_Index(ft, b), FT_KERNING_UNSCALED, &k);
            const long expected = std::lround(k.x * 1024.0 / ft->units_per_EM);
            const auto found = std::find_if(pairs.begin(), pairs.end(),
                                            [&](const KerningPair &p) { return p.first == a && p.second == b; });
            SCOPED_TRACE(std::to_string(a) + "," + std::to_string(b));
            if (k.x == 0) {
                EXPECT_EQ(found, pairs.end());
            } else {
                ASSERT_NE(found, pairs.end());
                EXPECT_EQ(found->amount, expected);
                ++checked;
            }
        }
    EXPECT_GT(checked, 5); // the sample holds real pairs such as A-V
    FT_Done_Face(ft);
    FT_Done_FreeType(lib);
}

// ---- contour walking ----

OutlinePoint On(long x, long y) { return {x * 64, y * 64, PointKind::OnCurve}; }
OutlinePoint Q(long x, long y) { return {x * 64, y * 64, PointKind::Conic}; }
OutlinePoint C(long x, long y) { return {x * 64, y * 64, PointKind::Cubic}; }
FixedPoint F(long x, long y) { return {static_cast<std::int32_t>(x * 65536), static_cast<std::int32_t>(y * 65536)}; }

TEST(ConvertOutline, WalksContoursFromAnOnCurvePoint)
{
    // Lines grouped into one record; the closing edge left implied.
    auto square = ConvertOutline({On(0, 0), On(0, 10), On(10, 10), On(10, 0)}, {3});
    ASSERT_TRUE(square);
    ASSERT_EQ(square->polygons.size(), 1u);
    EXPECT_EQ(square->polygons[0].start, F(0, 0));
    ASSERT_EQ(square->polygons[0].curves.size(), 1u);
    EXPECT_EQ(square->polygons[0].curves[0].points, (std::vector{F(0, 10), F(10, 10), F(10, 0)}));

    // A contour that begins with controls starts at its last on-curve point; controls run on
    // to the next on-curve point, the last run ends back at the start.
    auto bump = ConvertOutline({Q(0, 10), Q(10, 10), On(10, 0), On(0, 0)}, {3});
    ASSERT_TRUE(bump);
    const auto &poly = bump->polygons[0];
    EXPECT_EQ(poly.start, F(0, 0));
    ASSERT_EQ(poly.curves.size(), 1u);
    EXPECT_EQ(poly.curves[0].type, CurveType::QSpline);
    EXPECT_EQ(poly.curves[0].points, (std::vector{F(0, 10), F(10, 10), F(10, 0)}));

    // Only controls: start at the implied point between the last and the first.
    auto ring = ConvertOutline({Q(0, 0), Q(0, 10), Q(10, 10), Q(10, 0)}, {3});
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->polygons[0].start, F(5, 0));
    ASSERT_EQ(ring->polygons[0].curves.size(), 1u);
    EXPECT_EQ(ring->polygons[0].curves[0].points.size(), 5u);
    EXPECT_EQ(ring->polygons[0].curves[0].points.back(), F(5, 0));
}

TEST(ConvertOutline, RefusesMalformedAndOversizedOutlines)
{
    EXPECT_FALSE(ConvertOutline({On(0, 0), C(5, 5), On(10, 0)}, {2}));        // lone cubic control
    EXPECT_FALSE(ConvertOutline({On(0, 0), Q(5, 5), C(6, 6), On(10, 0)}, {3})); // mixed controls
    EXPECT_FALSE(ConvertOutline({On(0, 0), On(1, 1)}, {5}));                    // contour past the points
    EXPECT_FALSE(ConvertOutline({On(0, 0), On(16384, 0), On(0, 1)}, {2}));      // too large
    EXPECT_TRUE(ConvertOutline({On(0, 0), On(16383, 0), On(0, -16383)}, {2}));
    EXPECT_TRUE(ConvertOutline({}, {}));
}

} // namespace
