/*
 * Computes the axis-aligned box that holds a rectangle after an affine transform, by mapping its
 * four corners and taking their extremes.
 */
#include "platform/swfplayer/Geometry.h"

namespace quillo::swfplayer {

Bounds TransformBounds(const Matrix &m, const Bounds &b)
{
    Point corners[4] = {m.Apply({b.xMin, b.yMin}), m.Apply({b.xMax, b.yMin}), m.Apply({b.xMin, b.yMax}),
                        m.Apply({b.xMax, b.yMax})};
    // Seeding with the first corner rather than a default Bounds keeps an unrelated origin out of
    // the result.
    Bounds r{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const Point &p : corners) {
        r.xMin = std::min(r.xMin, p.x);
        r.yMin = std::min(r.yMin, p.y);
        r.xMax = std::max(r.xMax, p.x);
        r.yMax = std::max(r.yMax, p.y);
    }
    return r;
}

} // namespace quillo::swfplayer
