#pragma once
// Writes a Cairo image as a 24-bit bottom-up BMP file (BITMAPINFOHEADER, rows padded to 4 bytes).

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillo::swfplayer {

// `buffer`, when given, holds the file's bytes and is reused by the next call.
bool WriteBmp24(cairo_surface_t *image, const std::string &path, std::vector<uint8_t> *buffer = nullptr);

} // namespace quillo::swfplayer
