#include "swf/TransitionFrames.h"

#include "swf/BuilderGlobals.h"
#include "model/SlideList.h"

#include <cstdint>

float FloatFrameCount(int duration)
{
    const std::int64_t product = static_cast<std::int64_t>(g_movieFrameRate) * duration;
    return static_cast<float>(static_cast<double>(product) / 100.0);
}

int IntegerFrameCount(int duration)
{
    const float n = FloatFrameCount(duration);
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
