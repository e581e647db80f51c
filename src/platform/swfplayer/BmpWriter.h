#pragma once
// Writes a Cairo image as a 24-bit bottom-up BMP file (BITMAPINFOHEADER, rows padded to 4 bytes).

#include "platform/tempdir/RunTempFolder.h"

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillo::swfplayer {

// `buffer`, when given, holds the file's bytes and is reused by the next call. False with errno
// set when the file cannot be created or written (a partly written file is removed).
bool WriteBmp24(cairo_surface_t *image, const std::string &path, std::vector<uint8_t> *buffer = nullptr,
                FileCreation how = FileCreation::Replace);

// One row of an opaque Cairo image (32-bit pixels 0xXXRRGGBB) as `width` B, G, R byte triples.
// PackRowBgr takes the processor's vector instructions where it has them; PackRowBgrPlain is the
// form that every processor runs. Both are here so that tests hold them to the same bytes.
void PackRowBgr(const uint32_t *row, int width, uint8_t *out);
void PackRowBgrPlain(const uint32_t *row, int width, uint8_t *out);

} // namespace quillo::swfplayer
