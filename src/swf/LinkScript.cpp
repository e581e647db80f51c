/*
 * Builds a stage-sized link button. MakeGetUrlScript writes a getURL call with an escaped address
 * and target. AddLinkButtonClip draws the button's shape, attaches that script to mouse-down,
 * wraps the button in a one-frame clip and places the clip on g_movie.
 */
#include "swf/LinkScript.h"

#include "swf/BuilderGlobals.h"

#include "platform/swfformat/ActionScriptText.h"

std::string MakeGetUrlScript(const std::string &url, const std::string &target)
{
    using quillo::swfformat::EscapeActionScriptString;
    return "getURL('" + EscapeActionScriptString(url) + "','" + EscapeActionScriptString(target) + "');";
}

SWFDisplayItem AddLinkButtonClip(SWFButton button, const std::string &url, const std::string &target)
{
    SWFShape shape = newSWFShape();
    // Alpha 0 keeps the button invisible, while the same shape as its hit state still catches
    // clicks over the whole stage.
    SWFShape_setRightFill(shape, SWFShape_addSolidFill(shape, 0, 0, 0, 0));
    DrawStageRectangle(shape);
    SWFButton_addShape(button, (SWFCharacter)shape, SWFBUTTON_UP | SWFBUTTON_OVER | SWFBUTTON_DOWN | SWFBUTTON_HIT);
    // If the script does not compile, the button is still added, with no action.
    if (SWFAction action = compileSWFActionCode(MakeGetUrlScript(url, target).c_str()))
        SWFButton_addAction(button, action, SWFBUTTON_MOUSEDOWN);
    SWFMovieClip clip = newSWFMovieClip();
    SWFMovieClip_add(clip, (SWFBlock)button);
    SWFMovieClip_nextFrame(clip);
    SWFDisplayItem item = SWFMovie_add(g_movie, (SWFBlock)clip);
    SWFDisplayItem_setName(item, "LinkURL");
    return item;
}
