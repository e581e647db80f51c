#include "platform/fonts/OutlineConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quillo::fonts {
namespace {

// 26.6 -> 16.16.
FixedPoint ToFixed(long x, long y)
{
    return {static_cast<std::int32_t>(x * 1024), static_cast<std::int32_t>(y * 1024)};
}

FixedPoint ToFixed(const OutlinePoint &p)
{
    return ToFixed(p.x, p.y);
}

struct Vec {
    double x, y;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }

Vec ToVec(const OutlinePoint &p)
{
    return {p.x / 64.0, p.y / 64.0};
}

FixedPoint ToFixed(Vec v)
{
    return {static_cast<std::int32_t>(std::lround(v.x * 65536.0)),
            static_cast<std::int32_t>(std::lround(v.y * 65536.0))};
}

// Appends quadratic records that follow the cubic p0 c1 c2 p3 within half a unit. A quadratic
// with control (3(c1 + c2) - p0 - p3) / 4 strays from its cubic by at most sqrt(3)/36 times the
// length of p3 - 3 c2 + 3 c1 - p0; splitting the cubic into n equal parameter pieces divides
// that by n^3.
void AppendCubic(std::vector<OutlineCurve> &curves, const OutlinePoint &from, const OutlinePoint &control1,
                 const OutlinePoint &control2, const OutlinePoint &to)
{
    const Vec p0 = ToVec(from), c1 = ToVec(control1), c2 = ToVec(control2), p3 = ToVec(to);
    const Vec d = p3 - 3.0 * c2 + 3.0 * c1 - p0;
    const double deviation = std::sqrt(3.0) / 36.0 * std::hypot(d.x, d.y);
    const int pieces = std::clamp(static_cast<int>(std::ceil(std::cbrt(deviation / 0.5))), 1, 64);

    auto at = [&](double t) {
        const double u = 1.0 - t;
        return u * u * u * p0 + 3.0 * u * u * t * c1 + 3.0 * u * t * t * c2 + t * t * t * p3;
    };
    auto slope = [&](double t) {
        const double u = 1.0 - t;
        return 3.0 * u * u * (c1 - p0) + 6.0 * u * t * (c2 - c1) + 3.0 * t * t * (p3 - c2);
    };
    for (int i = 0; i < pieces; ++i) {
        const double t0 = static_cast<double>(i) / pieces, t1 = static_cast<double>(i + 1) / pieces;
        const double h = (t1 - t0) / 3.0;
        const Vec q0 = at(t0), q3 = at(t1);
        const Vec q1 = q0 + h * slope(t0), q2 = q3 - h * slope(t1);
        const Vec control = 0.25 * (3.0 * (q1 + q2) - q0 - q3);
        const FixedPoint anchor = i + 1 == pieces ? ToFixed(to) : ToFixed(q3);
        curves.push_back({CurveType::QSpline, {ToFixed(control), anchor}});
    }
}

// Where the walk of a contour starts: the first on-curve point, else the last, else (a contour
// of quadratic controls only) the implied point between the last and the first. `from` is the
// index of the first point after the start, `count` the number of points walked before closing.
struct WalkStart {
    OutlinePoint point;
    int from = 0;
    int count = 0;
};

std::optional<WalkStart> FindWalkStart(const OutlinePoint &first, const OutlinePoint &last, int n)
{
    if (first.kind == PointKind::OnCurve)
        return WalkStart{first, 1, n - 1};
    if (last.kind == PointKind::OnCurve)
        return WalkStart{last, 0, n - 1};
    if (first.kind == PointKind::Conic && last.kind == PointKind::Conic)
        return WalkStart{{(first.x + last.x) / 2, (first.y + last.y) / 2, PointKind::OnCurve}, 0, n};
    return std::nullopt;
}

// Builds one polygon from a contour's points in order: control points are collected until the
// next on-curve point, which turns them into a quadratic run or (cubic pairs) quadratic pieces.
class ContourBuilder {
public:
    explicit ContourBuilder(const OutlinePoint &start) : m_pen(start) { m_polygon.start = ToFixed(start); }

    // False when the points do not form a contour of whole curves (mixed or unpaired controls).
    bool Add(const OutlinePoint &p, bool closing)
    {
        switch (p.kind) {
        case PointKind::Conic:
            if (!m_cubics.empty())
                return false;
            m_conics.push_back(p);
            return true;
        case PointKind::Cubic:
            if (!m_conics.empty() || m_cubics.size() == 2)
                return false;
            m_cubics.push_back(p);
            return true;
        case PointKind::OnCurve:
            return Reach(p, closing);
        }
        return true;
    }

    OutlinePolygon Take() { return std::move(m_polygon); }

private:
    bool Reach(const OutlinePoint &p, bool closing)
    {
        if (!m_conics.empty()) {
            OutlineCurve run{CurveType::QSpline, {}};
            for (const OutlinePoint &c : m_conics)
                run.points.push_back(ToFixed(c));
            run.points.push_back(ToFixed(p));
            m_polygon.curves.push_back(std::move(run));
            m_conics.clear();
        } else if (!m_cubics.empty()) {
            if (m_cubics.size() != 2)
                return false;
            AppendCubic(m_polygon.curves, m_pen, m_cubics[0], m_cubics[1], p);
            m_cubics.clear();
        } else if (!closing) {
            // The closing straight edge is implied.
            if (m_polygon.curves.empty() || m_polygon.curves.back().type != CurveType::Line)
                m_polygon.curves.push_back({CurveType::Line, {}});
            m_polygon.curves.back().points.push_back(ToFixed(p));
        }
        m_pen = p;
        return true;
    }

    OutlinePolygon m_polygon;
    std::vector<OutlinePoint> m_conics, m_cubics;
    OutlinePoint m_pen;
};

std::optional<OutlinePolygon> ConvertContour(const std::vector<OutlinePoint> &points, int first, int last)
{
    const int n = last - first + 1;
    auto point = [&](int k) -> const OutlinePoint & { return points[static_cast<std::size_t>(first + k % n)]; };
    const auto start = FindWalkStart(point(0), point(n - 1), n);
    if (!start)
        return std::nullopt;
    ContourBuilder builder(start->point);
    for (int k = 0; k <= start->count; ++k) {
        const bool closing = k == start->count;
        if (!builder.Add(closing ? start->point : point(start->from + k), closing))
            return std::nullopt;
    }
    return builder.Take();
}

} // namespace

std::optional<GlyphOutline> ConvertOutline(const std::vector<OutlinePoint> &points,
                                           const std::vector<int> &contourEnds)
{
    constexpr long limit = kMaxCoordinate * 64;
    for (const OutlinePoint &p : points)
        if (std::labs(p.x) > limit || std::labs(p.y) > limit)
            return std::nullopt;

    GlyphOutline outline;
    int first = 0;
    for (int last : contourEnds) {
        if (last < first || last >= static_cast<int>(points.size()))
            return std::nullopt;
        auto polygon = ConvertContour(points, first, last);
        if (!polygon)
            return std::nullopt;
        outline.polygons.push_back(std::move(*polygon));
        first = last + 1;
    }
    return outline;
}

} // namespace quillo::fonts
