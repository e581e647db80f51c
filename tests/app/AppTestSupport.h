#pragma once
// Small movies for the player tests, made with the SWF kit.

#include <string>
#include <vector>

namespace quillo::testing {

struct MovieColour {
    unsigned char r, g, b;
};

// A 100 x 100 movie at 25 frames per second whose frame k fills the stage with colours[k - 1].
// When `buttonScript` is given, a button over the left half (x < 50) runs it on release. The
// last frame runs `lastFrameScript`. Returns the path written in the run's temporary folder.
std::string MakeColourMovie(const std::string &name, const std::vector<MovieColour> &colours,
                            const std::string &buttonScript = "", const std::string &lastFrameScript = "");

} // namespace quillo::testing
