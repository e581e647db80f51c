#pragma once
// Reads an SWF file (FWS, or CWS compressed with zlib) into a Movie. Tags that the player does
// not use are skipped. A damaged file gives a partial movie (truncated set, warnings listed) or,
// when not even the header can be read, an error; never a crash or unbounded memory.

#include "platform/swfformat/SwfFile.h"
#include "platform/swfplayer/Movie.h"

#include <memory>
#include <string>

namespace quillo::swfplayer {

// The uncompressed movie may not exceed this size; larger declared sizes are cut off.
constexpr uint32_t kMaxMovieBytes = swfformat::kMaxMovieBytes;

std::shared_ptr<const Movie> ReadSwf(const uint8_t *data, size_t size, std::string *error = nullptr);
std::shared_ptr<const Movie> ReadSwfFile(const std::string &path, std::string *error = nullptr);

} // namespace quillo::swfplayer
