/*
 * Writes a small SWF test movie into the run's temporary folder, with one frame per colour, an
 * optional button and an optional last-frame script.
 */
#include "AppTestSupport.h"

#include "platform/swfkit/ming.h"
#include "platform/tempdir/RunTempFolder.h"

namespace quillo::testing {

std::string MakeColourMovie(const std::string &name, const std::vector<MovieColour> &colours,
                            const std::string &buttonScript, const std::string &lastFrameScript)
{
    Ming_init();
    SWFMovie movie = newSWFMovie();
    SWFMovie_setDimension(movie, 100, 100);
    SWFMovie_setRate(movie, 25);
    SWFMovie_setBackground(movie, 0, 0, 0);
    // A solid rectangle from x 0 to width, the full 100 units tall; width 100 fills the stage and
    // width 50 fills its left half.
    auto square = [](MovieColour c, double width) {
        SWFShape s = newSWFShape();
        SWFShape_setRightFill(s, SWFShape_addSolidFill(s, c.r, c.g, c.b, 255));
        SWFShape_movePenTo(s, 0, 0);
        SWFShape_drawLineTo(s, width, 0);
        SWFShape_drawLineTo(s, width, 100);
        SWFShape_drawLineTo(s, 0, 100);
        SWFShape_drawLineTo(s, 0, 0);
        return s;
    };
    SWFButton button = nullptr;
    SWFDisplayItem shown = nullptr;
    for (std::size_t k = 0; k < colours.size(); ++k) {
        // The previous frame's square is removed so that each frame shows only its own colour.
        if (shown)
            SWFMovie_remove(movie, shown);
        shown = SWFMovie_add(movie, (SWFBlock)square(colours[k], 100));
        SWFDisplayItem_setDepth(shown, 1 + int(k));
        // The button is added once, in the first frame, at depth 1000 above every square, and it
        // stays for the later frames.
        if (k == 0 && !buttonScript.empty()) {
            button = newSWFButton();
            SWFButton_addShape(button, (SWFCharacter)square({255, 255, 255}, 50),
                               SWFBUTTON_UP | SWFBUTTON_OVER | SWFBUTTON_DOWN | SWFBUTTON_HIT);
            SWFButton_addAction(button, compileSWFActionCode(buttonScript.c_str()), SWFBUTTON_MOUSEUP);
            SWFDisplayItem_setDepth(SWFMovie_add(movie, (SWFBlock)button), 1000);
        }
        // With an empty list no frame is written and neither script is added.
        if (k + 1 == colours.size() && !lastFrameScript.empty())
            SWFMovie_add(movie, (SWFBlock)compileSWFActionCode(lastFrameScript.c_str()));
        SWFMovie_nextFrame(movie);
    }
    const std::string path = quillo::RunTempFolder() + name;
    SWFMovie_save(movie, path.c_str());
    if (button)
        destroySWFButton(button);
    Ming_collectGarbage();
    return path;
}

} // namespace quillo::testing
