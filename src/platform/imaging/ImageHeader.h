#pragma once
// What a picture file declares, read from its header without decoding a pixel: the size of the
// picture as it is meant to be seen (upright) and the orientation tag that says how the stored
// pixels are turned. Safe to call from any thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillo::imaging {

// The EXIF/TIFF orientation values: how the stored rows and columns map onto the upright picture.
enum ImageOrientation : int {
    OrientationUpright = 1,        // also when the file carries no tag
    OrientationMirrored = 2,       // flipped left to right
    OrientationUpsideDown = 3,     // turned 180 degrees
    OrientationFlipped = 4,        // flipped top to bottom
    OrientationTransposed = 5,     // mirrored along the main diagonal
    OrientationTurnedLeft = 6,     // stored turned 90 degrees left: shown turned right (clockwise)
    OrientationTransverse = 7,     // mirrored along the other diagonal
    OrientationTurnedRight = 8,    // stored turned 90 degrees right: shown turned left
};

struct ImageHeader {
    int width = 0;   // upright: the stored sides exchanged when the orientation turns by 90 degrees
    int height = 0;
    int orientation = OrientationUpright;
};

// True when an orientation exchanges width and height (5 to 8).
constexpr bool OrientationSwapsSides(int orientation)
{
    return orientation >= OrientationTransposed && orientation <= OrientationTurnedRight;
}

// Reads the header of the picture file `path` as `format` (an ImageFormat id) and, when that
// fails, by its contents, exactly as Image::Load decodes it; false (with `error` set when given)
// for anything Image::Load refuses before decoding: not a regular file, no listed format, a size
// beyond the pixel budget.
bool ReadImageHeader(const std::string &path, int format, ImageHeader &out, std::string *error = nullptr);
// The same for a picture file held in memory, recognised by its contents.
bool ReadImageHeaderFromMemory(const std::uint8_t *data, std::size_t size, ImageHeader &out,
                               std::string *error = nullptr);


} // namespace quillo::imaging
