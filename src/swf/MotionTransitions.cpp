/*
 * Builds the frames of slide transitions that slide, fade or turn the upper clip over the lower
 * one on g_movie. CoverMotion derives a start offset and a per-frame step from the direction and
 * frame count. RunMotion places both clips, calls a per-frame callback for i = 1 up to n, passes
 * the last-frame flag to AddLoopBackIfDue, and removes the clips. Cover, push and fade each supply
 * such a callback, while rotate-in runs its own loop because each of its scale calls builds on the
 * previous one.
 */
#include "swf/MotionTransitions.h"

#include "swf/BuilderGlobals.h"
#include "swf/TransitionFrames.h"
#include "model/SlideList.h"

#include <cmath>

namespace {

// Start offset and per-frame step of the moving clip, in stage units.
struct Motion {
    float startX, startY, stepX, stepY;
};

// Where the moving clip starts and how far it travels per frame.
Motion CoverMotion(TransitionDirection direction, float n)
{
    const float W = static_cast<float>(g_movieWidth);
    const float H = static_cast<float>(g_movieHeight);
    // Each step is a whole stage width or height over n frames, so the clip covers one stage in n
    // frames: W = 800 and n = 20 give sx = 40, and a start of 800 with step -40 reaches 0 at frame
    // 20.
    const float sx = static_cast<float>(g_movieWidth / static_cast<double>(n));
    const float sy = static_cast<float>(g_movieHeight / static_cast<double>(n));
    switch (direction) {
    case TransitionDirection::Left: return {W, 0, -sx, 0};
    case TransitionDirection::DownLeft: return {W, -H, -sx, sy};
    case TransitionDirection::Down: return {0, -H, 0, sy};
    case TransitionDirection::DownRight: return {-W, -H, sx, sy};
    case TransitionDirection::Right: return {-W, 0, sx, 0};
    case TransitionDirection::UpRight: return {-W, H, sx, -sy};
    case TransitionDirection::Up: return {0, H, 0, -sy};
    // Every direction not listed, UpLeft included, starts below and to the right.
    default: return {W, H, -sx, -sy}; // up and left
    }
}

float At(float start, int i, float step)
{
    // Worked out in double and rounded once, so frame i sits at start + i·step rather than at a
    // running float sum.
    return static_cast<float>(start + static_cast<double>(i) * step);
}

void RemoveBoth(SWFDisplayItem lower, SWFDisplayItem upper)
{
    SWFMovie_remove(g_movie, lower);
    SWFMovie_remove(g_movie, upper);
}

// Places both clips, the upper one above the lower, runs `frame` for the frames i = 1, 2, ...
// while i <= n, each closed with the loop back when due, and removes the clips.
template <typename Frame>
void RunMotion(SWFMovieClip lower, SWFMovieClip upper, float n, Frame frame)
{
    SWFDisplayItem lowerItem = PlaceOnStage((SWFBlock)lower, DEPTH_SLIDE_IMAGE);
    SWFDisplayItem upperItem = PlaceOnStage((SWFBlock)upper, DEPTH_INCOMING);
    // n may be fractional: 7.5 gives seven frames, and the last-frame flag is true only when n is
    // whole and i reaches it.
    for (int i = 1; static_cast<float>(i) <= n; ++i) {
        frame(lowerItem, upperItem, i);
        AddLoopBackIfDue(static_cast<float>(i) == n);
        SWFMovie_nextFrame(g_movie);
    }
    RemoveBoth(lowerItem, upperItem);
}

} // namespace

void AddCoverTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, TransitionDirection direction,
                        bool uncover)
{
    const float n = FloatFrameCount(duration);
    Motion m = CoverMotion(direction, n);
    // The upper clip starts in place and steps off the stage, revealing the lower clip.
    if (uncover)
        m.startX = m.startY = 0;
    RunMotion(lower, upper, n, [&m](SWFDisplayItem, SWFDisplayItem upperItem, int i) {
        SWFDisplayItem_moveTo(upperItem, At(m.startX, i, m.stepX), At(m.startY, i, m.stepY));
    });
}

void AddPushTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, TransitionDirection direction)
{
    const float n = FloatFrameCount(duration);
    const Motion m = CoverMotion(direction, n);
    RunMotion(lower, upper, n, [&m](SWFDisplayItem lowerItem, SWFDisplayItem upperItem, int i) {
        SWFDisplayItem_moveTo(upperItem, At(m.startX, i, m.stepX), At(m.startY, i, m.stepY));
        // The lower clip moves by the same step from 0, so the two travel together and end one
        // stage apart.
        SWFDisplayItem_moveTo(lowerItem, At(0, i, m.stepX), At(0, i, m.stepY));
    });
}

void AddFadeTransition(SWFMovieClip lower, SWFMovieClip upper, int duration)
{
    // Whole frames only: the last one is fully opaque.
    const int n = IntegerFrameCount(duration);
    RunMotion(lower, upper, static_cast<float>(n), [n](SWFDisplayItem, SWFDisplayItem upperItem, int i) {
        // Opacity is t squared, so it starts slowly: n = 4 gives 1/16, 1/4, 9/16 and 1.
        const float t = static_cast<float>(i / static_cast<double>(static_cast<float>(n)));
        SWFDisplayItem_setColorMult(upperItem, 1.0f, 1.0f, 1.0f, t * t);
    });
}

void AddRotateInTransition(SWFMovieClip lower, SWFMovieClip upper, int duration)
{
    SWFDisplayItem lowerItem = PlaceOnStage((SWFBlock)lower, DEPTH_SLIDE_IMAGE);
    SWFDisplayItem upperItem = PlaceOnStage((SWFBlock)upper, DEPTH_INCOMING);
    const float n = FloatFrameCount(duration);
    // s runs from e + q to 1 at i = n: n = 10 gives 0.109 in the first frame.
    const float e = 0.01f;
    // One full turn, spread over n frames.
    const float a = static_cast<float>(360.0 / n);
    const float q = static_cast<float>((1.0 - e) / n);
    const float sumOfSquares = static_cast<float>(g_movieWidth * g_movieWidth + g_movieHeight * g_movieHeight);
    const float rho = static_cast<float>(static_cast<float>(std::sqrt(sumOfSquares)) / 2.0);
    // atan(W / H), also defined for an empty stage.
    const double theta0 = std::atan2(static_cast<double>(g_movieWidth), static_cast<double>(g_movieHeight));
    // Each scale call multiplies the clip's current scale, so v holds the inverse of the previous
    // frame's s, and s·v reaches the absolute scale s.
    float v = 1.0f;
    for (int i = 1; static_cast<float>(i) <= n; ++i) {
        SWFDisplayItem_rotate(upperItem, a);
        const double s = static_cast<double>(i) * q + e;
        const float factor = static_cast<float>(s * v);
        SWFDisplayItem_scale(upperItem, factor, factor);
        // Keep the turned, scaled clip centred: its top-left corner lies at distance r from the
        // centre, at the corner's angle plus the turn so far.
        const double phi = i * static_cast<double>(a) * 3.1415926 / 180 + theta0;
        const float r = static_cast<float>(rho * s);
        SWFDisplayItem_moveTo(upperItem, static_cast<float>(g_movieWidth / 2.0 - r * std::sin(phi)),
                              static_cast<float>(g_movieHeight / 2.0 - r * std::cos(phi)));
        // On the last frame of the last slide, the movie jumps back to Slide_1 and signals
        // movieend, in place of the AddLoopBackIfDue call that RunMotion makes.
        if (static_cast<float>(i) == n && g_curSlide == g_totalSlides) {
            AddMovieScript("_root.gotoAndPlay('Slide_1');");
            AddMovieScript("getUrl('FSCommand:movieend');");
        }
        v = static_cast<float>(1.0 / s);
        SWFMovie_nextFrame(g_movie);
    }
    RemoveBoth(lowerItem, upperItem);
}
