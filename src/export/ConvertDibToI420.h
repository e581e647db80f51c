#pragma once
// Colour conversion of one rendered frame: 24-bit bottom-up BGR rows (exactly 3 * width bytes
// each, as the image kit hands them out) into planar YUV 4:2:0 (I420: Y, then Cb, then Cr, each
// plane top row first), BT.601 studio range, chroma point-sampled.

#include <cstdint>

namespace quillo::exporter {

// `length` holds the size of `out` on entry and the bytes written on return
// (width * height * 3 / 2); bytes of `out` beyond the picture are cleared. Returns false, writing
// nothing and setting `length` to 0, for odd sizes and for an output buffer that is too small. A
// width or height of 0 writes nothing. Uses the processor's vector instructions where it has
// them; the result is byte for byte that of ConvertDibToI420Plain.
bool ConvertDibToI420(const uint8_t *pixels, uint32_t width, uint32_t height, uint8_t *out,
                      uint32_t &length);

// The same conversion one pixel at a time, in plain integer arithmetic: the reference that the
// vector form must match.
bool ConvertDibToI420Plain(const uint8_t *pixels, uint32_t width, uint32_t height, uint8_t *out, uint32_t &length);

} // namespace quillo::exporter
