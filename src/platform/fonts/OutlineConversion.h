#pragma once
// Turns a scalable outline (points tagged on-curve, quadratic control or cubic control, in 26.6
// fixed point, contours closed implicitly) into polygons of line and quadratic-spline records.

#include "platform/fonts/FontFace.h"

#include <optional>
#include <vector>

namespace quillo::fonts {

enum class PointKind { OnCurve, Conic, Cubic };

struct OutlinePoint {
    long x = 0; // 26.6
    long y = 0; // 26.6
    PointKind kind = PointKind::OnCurve;
};

// Largest coordinate magnitude, in units, that a converted outline may reach.
inline constexpr long kMaxCoordinate = 16383;

// contourEnds: index of the last point of each contour. Quadratic runs map onto records as they
// stand (on-curve points, control points, implied midpoints left implied); each cubic segment
// becomes quadratic records within half a unit of it. Nothing for a malformed outline (a cubic
// control without its partner, mixed control kinds in one segment, indices out of range) or one
// that reaches beyond kMaxCoordinate.
std::optional<GlyphOutline> ConvertOutline(const std::vector<OutlinePoint> &points,
                                           const std::vector<int> &contourEnds);

} // namespace quillo::fonts
