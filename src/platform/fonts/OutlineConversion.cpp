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

std::optional<OutlinePolygon> ConvertContour(const std::vector<OutlinePoint> &points, int first, int last)
{
    const int n = last - first + 1;
    auto point = [&](int k) -> const OutlinePoint & { return points[static_cast<std::size_t>(first + k % n)]; };

    // Where the walk starts: the first on-curve point, else the last, else (a contour of
    // quadratic controls only) the implied point between the last and the first.
    OutlinePoint start;
    int from = 0, count = n;
    if (point(0).kind == PointKind::OnCurve) {
        start = point(0);
        from = 1;
        count = n - 1;
    } else if (point(n - 1).kind == PointKind::OnCurve) {
        start = point(n - 1);
        from = 0;
        count = n - 1;
    } else if (point(0).kind == PointKind::Conic && point(n - 1).kind == PointKind::Conic) {
        start = {(point(0).x + point(n - 1).x) / 2, (point(0).y + point(n - 1).y) / 2, PointKind::OnCurve};
    } else {
        return std::nullopt;
    }

    OutlinePolygon polygon;
    polygon.start = ToFixed(start);
    std::vector<OutlinePoint> conics, cubics;
    OutlinePoint pen = start;
    for (int k = 0; k <= count; ++k) {
        const bool closing = k == count;
        const OutlinePoint &p = closing ? start : point(from + k);
        switch (p.kind) {
        case PointKind::Conic:
            if (!cubics.empty())
                return std::nullopt;
            conics.push_back(p);
            break;
        case PointKind::Cubic:
            if (!conics.empty() || cubics.size() == 2)
                return std::nullopt;
            cubics.push_back(p);
            break;
        case PointKind::OnCurve:
            if (!conics.empty()) {
                OutlineCurve run{CurveType::QSpline, {}};
                for (const OutlinePoint &c : conics)
                    run.points.push_back(ToFixed(c));
                run.points.push_back(ToFixed(p));
                polygon.curves.push_back(std::move(run));
                conics.clear();
            } else if (!cubics.empty()) {
                if (cubics.size() != 2)
                    return std::nullopt;
                AppendCubic(polygon.curves, pen, cubics[0], cubics[1], p);
                cubics.clear();
            } else if (!closing) {
                // The closing straight edge is implied.
                if (polygon.curves.empty() || polygon.curves.back().type != CurveType::Line)
                    polygon.curves.push_back({CurveType::Line, {}});
                polygon.curves.back().points.push_back(ToFixed(p));
            }
            pen = p;
            break;
        }
    }
    return polygon;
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
