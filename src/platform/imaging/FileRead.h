#pragma once
// Reading a picture file into memory: one rule for every part of the program that reads a photo
// (thumbnails, image sizes, the movie builder). Only regular files are pictures (see
// platform/inputfile), and no file larger than any picture within the pixel budget can be is read.

#include "platform/imaging/PixelBudget.h"
#include "platform/inputfile/InputFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillo::imaging {

using inputfile::FileDescriptor;
using inputfile::OpenRegularFile;
using inputfile::ReadAt;

// The largest file taken for a picture: the pixel budget at 8 bytes a pixel (16-bit RGBA,
// uncompressed) and room for headers. Anything larger cannot decode within the budget.
inline constexpr std::uint64_t kMaxImageFileBytes = 8 * kMaxImagePixels + (std::uint64_t{1} << 20);

// The whole contents of the regular file `path` (as many bytes as it had when opened), read once
// into `bytes`; a file beyond kMaxImageFileBytes is refused unread, and the message says why.
bool ReadPictureFile(const std::string &path, std::vector<std::uint8_t> &bytes, std::string &error);

} // namespace quillo::imaging
