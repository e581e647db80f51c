/*
 * Converts between doubles and SWF fixed-point raw values. It scales by 65536 or 256, rounds to
 * nearest, maps NaN to 0 and clamps values that are out of range.
 */
#include "platform/swfformat/Fixed.h"

#include <algorithm>
#include <cmath>

namespace quillo::swfformat {

std::int32_t ToFixed16(double value)
{
    const double scaled = std::round(value * 65536.0);
    // Only NaN is unequal to itself; returning 0 here keeps NaN away from the clamp and the
    // integer cast.
    if (!(scaled == scaled))
        return 0;
    // Clamped to a 31-bit signed range; e.g. 20000.0 scales to 1310720000 and becomes 1073741823.
    return static_cast<std::int32_t>(std::clamp(scaled, -1073741824.0, 1073741823.0));
}

std::int16_t ToFixed8(double value)
{
    const double scaled = std::round(value * 256.0);
    if (!(scaled == scaled))
        return 0;
    // CXFORM terms are at most 15 bits wide.
    return static_cast<std::int16_t>(std::clamp(scaled, -16384.0, 16383.0));
}

std::uint16_t ToUnsignedFixed8(double value)
{
    const double scaled = std::round(value * 256.0);
    if (!(scaled == scaled))
        return 0;
    return static_cast<std::uint16_t>(std::clamp(scaled, 0.0, 65535.0));
}

double FromFixed16(std::int32_t raw)
{
    return raw / 65536.0;
}
double FromFixed8(std::int16_t raw)
{
    return raw / 256.0;
}
double FromUnsignedFixed8(std::uint16_t raw)
{
    return raw / 256.0;
}

} // namespace quillo::swfformat
