#pragma once
// Writes a Cairo image as a 24-bit bottom-up BMP file (BITMAPINFOHEADER, rows padded to 4 bytes).

#include <cairo.h>

#include <string>

namespace quillo::swfplayer {

bool WriteBmp24(cairo_surface_t *image, const std::string &path);

} // namespace quillo::swfplayer
