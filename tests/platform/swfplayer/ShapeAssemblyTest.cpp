#include "platform/swfplayer/Shape.h"

#include <gtest/gtest.h>

namespace quillo::swfplayer {
namespace {

ShapeEdge Line(double x0, double y0, double x1, double y1, uint32_t fill0, uint32_t fill1, uint32_t ln = 0)
{
    ShapeEdge e;
    e.from = {x0, y0};
    e.segment.to = {x1, y1};
    e.fill0 = fill0;
    e.fill1 = fill1;
    e.line = ln;
    return e;
}

// Every contour must be closed and continuous.
void ExpectClosedContours(const StyledPath &p)
{
    for (const Contour &c : p.contours) {
        ASSERT_FALSE(c.segments.empty());
        EXPECT_EQ(c.end(), c.start);
    }
}

double SignedArea(const Contour &c)
{
    double a = 0;
    Point p = c.start;
    for (const Segment &s : c.segments) {
        a += p.x * s.to.y - s.to.x * p.y;
        p = s.to;
    }
    return a / 2;
}

TEST(ShapeAssembly, EdgesWithAFillOnEachSideCloseBothRegions)
{
    // Two unit squares side by side: left uses fill 1, right fill 2. The shared edge x=10 runs
    // downwards with fill 1 on its left... written in scrambled order as drawing tools do.
    RawShapeLayer raw;
    raw.fills.resize(2);
    raw.edges = {
        Line(10, 0, 10, 10, 2, 1), // shared: fill0 (left of travel) = 2, fill1 (right) = 1
        Line(0, 10, 0, 0, 0, 1),   Line(10, 10, 0, 10, 0, 1), Line(0, 0, 10, 0, 0, 1),
        Line(20, 0, 20, 10, 0, 2), Line(10, 0, 20, 0, 0, 2),  Line(20, 10, 10, 10, 0, 2),
    };
    ShapeLayer layer = AssembleShapeLayer(raw);
    ASSERT_EQ(layer.fillPaths.size(), 2u);
    for (const StyledPath &p : layer.fillPaths) {
        ASSERT_EQ(p.contours.size(), 1u) << "fill " << p.style;
        EXPECT_EQ(p.contours[0].segments.size(), 4u);
        ExpectClosedContours(p);
    }
    // both regions come out with the same orientation, so even-odd and non-zero agree
    EXPECT_GT(SignedArea(layer.fillPaths[0].contours[0]) * SignedArea(layer.fillPaths[1].contours[0]), 0);
}

TEST(ShapeAssembly, HoleAndSeparateRegionsStayApartAndCurvesReverse)
{
    RawShapeLayer raw;
    raw.fills.resize(1);
    // outer square clockwise with the fill on the right, inner square with the fill on the left
    raw.edges = {Line(0, 0, 30, 0, 0, 1),    Line(30, 0, 30, 30, 0, 1),  Line(30, 30, 0, 30, 0, 1),
                 Line(0, 30, 0, 0, 0, 1),    Line(10, 10, 20, 10, 1, 0), Line(20, 10, 20, 20, 1, 0),
                 Line(20, 20, 10, 20, 1, 0), Line(10, 20, 10, 10, 1, 0)};
    ShapeEdge curve;
    curve.from = {50, 0};
    curve.segment = {true, {60, -10}, {70, 0}};
    curve.fill0 = 1;
    raw.edges.push_back(curve);
    raw.edges.push_back(Line(50, 0, 70, 0, 0, 0));
    raw.edges.back().fill1 = 1; // closes the curve's region with the flat edge... in its direction
    ShapeLayer layer = AssembleShapeLayer(raw);
    ASSERT_EQ(layer.fillPaths.size(), 1u);
    const auto &contours = layer.fillPaths[0].contours;
    ASSERT_EQ(contours.size(), 3u);
    ExpectClosedContours(layer.fillPaths[0]);
    // the reversed curve keeps its control point and runs from (70,0) back to (50,0)
    bool sawReversedCurve = false;
    for (const Contour &c : contours)
        for (const Segment &s : c.segments)
            if (s.curve) {
                EXPECT_EQ(s.control, (Point{60, -10}));
                EXPECT_EQ(s.to, (Point{50, 0}));
                sawReversedCurve = true;
            }
    EXPECT_TRUE(sawReversedCurve);
}

TEST(ShapeAssembly, LineRunsJoinConnectedEdgesAndIgnoreBadStyles)
{
    RawShapeLayer raw;
    raw.lines.resize(1);
    raw.edges = {Line(0, 0, 10, 0, 0, 0, 1), Line(10, 0, 10, 10, 0, 0, 1), Line(50, 50, 60, 50, 0, 0, 1),
                 Line(0, 0, 1, 1, 7, 9, 4)}; // styles beyond the arrays are dropped
    ShapeLayer layer = AssembleShapeLayer(raw);
    EXPECT_TRUE(layer.fillPaths.empty());
    ASSERT_EQ(layer.strokePaths.size(), 1u);
    ASSERT_EQ(layer.strokePaths[0].contours.size(), 2u);
    EXPECT_EQ(layer.strokePaths[0].contours[0].segments.size(), 2u);
}

} // namespace
} // namespace quillo::swfplayer
