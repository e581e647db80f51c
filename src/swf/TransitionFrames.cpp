/*
 * Frame counts and placement helpers that every transition generator uses.
 */
#include "swf/TransitionFrames.h"

#include "swf/BuilderGlobals.h"
#include "model/SlideList.h"

#include <algorithm>
#include <cstdint>

float FloatFrameCount(int duration)
{
    // The 64-bit product keeps a large duration from overflowing int: rate 12 and duration 1000
    // give 120 frames, unless fewer are left.
    const std::int64_t product = static_cast<std::int64_t>(g_movieFrameRate) * duration;
    // A transition never runs past the frame limit of the movie.
    return static_cast<float>(std::min(static_cast<double>(product) / 100.0, static_cast<double>(MovieFramesLeft())));
}

int IntegerFrameCount(int duration)
{
    const float n = FloatFrameCount(duration);
    // Less than one frame means none.
    return n < 1.0f ? 0 : static_cast<int>(n);
}

SWFDisplayItem PlaceOnStage(SWFBlock block, int depth)
{
    SWFDisplayItem item = SWFMovie_add(g_movie, block);
    SWFDisplayItem_setDepth(item, depth);
    return item;
}

void AddLoopBackIfDue(bool lastFrame)
{
    if (lastFrame && g_curSlide == g_totalSlides)
        AddMovieScript("_root.gotoAndPlay('Slide_1');");
}
