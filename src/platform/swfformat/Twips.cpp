/*
 * Pixels to whole twips: scaled by twenty and rounded, infinite or NaN results become 0, and the
 * rest is clamped to ±2^30.
 */
#include "platform/swfformat/Twips.h"

#include <algorithm>
#include <cmath>

namespace quillo::swfformat {

std::int32_t ToTwips(double pixels)
{
    const double twips = std::round(Twips::FromPixels(pixels));
    if (!std::isfinite(twips))
        return 0;
    return static_cast<std::int32_t>(std::clamp(twips, -1073741824.0, 1073741823.0));
}

} // namespace quillo::swfformat
