#include "swf/MaskTransitions.h"

#include "swf/BuilderGlobals.h"
#include "swf/TransitionFrames.h"
#include "model/SlideList.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace {

using Point = std::pair<double, double>;

enum class Fill { Left, Right };

// A mask shape filled and edged in the background colour, opaque.
SWFShape NewMaskShape(Fill side)
{
    SWFShape shape = newSWFShape();
    const std::uint32_t color = g_movieBgColor;
    const byte r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    SWFFill fill = SWFShape_addSolidFill(shape, r, g, b, 255);
    SWFShape_setLine(shape, 0, r, g, b, 255);
    if (side == Fill::Left)
        SWFShape_setLeftFill(shape, fill);
    else
        SWFShape_setRightFill(shape, fill);
    return shape;
}

// The points are worked out in double precision and handed to the kit in single precision.
void DrawOutline(SWFShape shape, const std::vector<Point> &points)
{
    auto single = [](double v) { return static_cast<float>(v); };
    SWFShape_movePenTo(shape, single(points[0].first), single(points[0].second));
    for (std::size_t k = 1; k < points.size(); ++k)
        SWFShape_drawLineTo(shape, single(points[k].first), single(points[k].second));
}

// x0, y0 to x1, y1, drawn (x0,y0) (x1,y0) (x1,y1) (x0,y1) back to the start.
void DrawBox(SWFShape shape, double x0, double y0, double x1, double y1)
{
    DrawOutline(shape, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
}

SWFShape StageRectangleMask()
{
    SWFShape shape = NewMaskShape(Fill::Right);
    DrawBox(shape, 0, 0, g_movieWidth, g_movieHeight);
    return shape;
}

// a div b, truncating towards zero on 32-bit integers, as a float.
float IntDiv(std::int64_t a, std::int64_t b)
{
    return static_cast<float>(static_cast<std::int32_t>(static_cast<std::int32_t>(a) / static_cast<std::int32_t>(b)));
}

// The kit's scale multiplies the current one; this reaches an absolute scale j x (L / N) / L by
// multiplying with the inverse of the previous one.
class RelativeScale {
public:
    RelativeScale(float length, int n) : m_length(length), m_step(length / static_cast<float>(n)) {}

    float Factor(int j)
    {
        // Worked out in double precision and rounded once, when it is kept.
        const float g = static_cast<float>(j * static_cast<double>(m_step) / m_length);
        // A stage without width or height has no scale to reach; leave the mask as it is.
        if (g == 0 || !std::isfinite(g))
            return 1.0f;
        const float factor = static_cast<float>(static_cast<double>(g) * m_inverse);
        m_inverse = static_cast<float>(1.0 / g);
        return factor;
    }

private:
    float m_length;
    float m_step;
    float m_inverse = 1.0f;
};

// The frames of a transition whose one mask stays for the whole transition and is only moved or
// scaled: `frame(mask, i)` sets it up for frame i.
void RunOneMask(SWFMovieClip lower, SWFMovieClip upper, int duration, SWFShape maskShape,
                const std::function<void(SWFDisplayItem, int, int)> &frame)
{
    SWFDisplayItem lowerItem = PlaceOnStage((SWFBlock)lower, DEPTH_SLIDE_IMAGE);
    SWFDisplayItem mask = PlaceOnStage((SWFBlock)maskShape, DEPTH_INCOMING);
    SWFDisplayItem_setMaskLevel(mask, TRANSITION_MASK_LEVEL);
    SWFDisplayItem upperItem = PlaceOnStage((SWFBlock)upper, DEPTH_MASKED_CLIP);
    const int n = IntegerFrameCount(duration);
    for (int i = 1; i <= n; ++i) {
        frame(mask, i, n);
        AddLoopBackIfDue(i == n);
        SWFMovie_nextFrame(g_movie);
    }
    SWFMovie_remove(g_movie, lowerItem);
    SWFMovie_remove(g_movie, mask);
    SWFMovie_remove(g_movie, upperItem);
}

// The frames of a transition that draws a new mask in every frame: `shapeFor(i, n)`.
void RunPerFrameMask(SWFMovieClip lower, SWFMovieClip upper, int duration,
                     const std::function<SWFShape(int, int)> &shapeFor)
{
    SWFDisplayItem lowerItem = PlaceOnStage((SWFBlock)lower, DEPTH_SLIDE_IMAGE);
    SWFDisplayItem upperItem = PlaceOnStage((SWFBlock)upper, DEPTH_MASKED_CLIP);
    // Each frame's mask is a character of its own: the movie's character ids bound them too.
    const int n = std::min(IntegerFrameCount(duration), MovieCharactersLeft());
    for (int i = 1; i <= n; ++i) {
        SWFDisplayItem mask = PlaceOnStage((SWFBlock)shapeFor(i, n), DEPTH_INCOMING);
        SWFDisplayItem_setMaskLevel(mask, TRANSITION_MASK_LEVEL);
        AddLoopBackIfDue(i == n);
        SWFMovie_nextFrame(g_movie);
        SWFMovie_remove(g_movie, mask);
    }
    SWFMovie_remove(g_movie, lowerItem);
    SWFMovie_remove(g_movie, upperItem);
}

// An integer product divided by `divisor`, rounded to single precision.
double Part(std::int64_t product, double divisor)
{
    return static_cast<float>(product / divisor);
}

// Frame i of n of a checkerboard: six bands across the stage (rows when `horizontal`, columns
// otherwise), each of six cells along it, the odd bands of seven cells shifted back by half a
// cell; every cell grows from its start by i/n of its length.
SWFShape CheckerboardMask(int i, int n, bool horizontal)
{
    const int W = g_movieWidth, H = g_movieHeight;
    const int across = horizontal ? H : W, along = horizontal ? W : H;
    const float t = static_cast<float>(along / (6.0 * n));
    const double e = i * static_cast<double>(t);
    SWFShape shape = NewMaskShape(Fill::Right);
    for (int band = 0; band < 6; ++band) {
        const double b0 = std::int64_t(across) * band / 6.0;
        const double b1 = std::int64_t(across) * (band + 1) / 6.0;
        const bool odd = band % 2 == 1;
        for (int cell = 0; cell < (odd ? 7 : 6); ++cell) {
            const double c0 = std::int64_t(along) * cell / 6.0 - (odd ? along / 12.0 : 0.0);
            if (horizontal)
                DrawBox(shape, c0, b0, c0 + e, b1);
            else
                DrawBox(shape, b0, c0, b1, c0 + e);
        }
    }
    return shape;
}

} // namespace

void AddBoxTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, bool outward)
{
    const int W = g_movieWidth, H = g_movieHeight;
    RelativeScale scale(static_cast<float>(W), std::max(1, IntegerFrameCount(duration)));
    RunOneMask(lower, upper, duration, StageRectangleMask(), [&](SWFDisplayItem mask, int i, int n) {
        const int steps = outward ? n - i : i - 1;
        const int j = outward ? i : n - i + 1;
        SWFDisplayItem_moveTo(mask, IntDiv(std::int64_t(steps) * W, 2 * n), IntDiv(std::int64_t(steps) * H, 2 * n));
        const float f = scale.Factor(j);
        SWFDisplayItem_scale(mask, f, f);
    });
}

void AddSplitTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, bool horizontal, bool out)
{
    const int W = g_movieWidth, H = g_movieHeight;
    RelativeScale scale(static_cast<float>(horizontal ? H : W), std::max(1, IntegerFrameCount(duration)));
    RunOneMask(lower, upper, duration, StageRectangleMask(), [&](SWFDisplayItem mask, int i, int n) {
        const int steps = out ? n - i : i - 1;
        const int j = out ? i : n - i + 1;
        const float f = scale.Factor(j);
        if (horizontal) {
            SWFDisplayItem_moveTo(mask, 0, IntDiv(std::int64_t(steps) * H, 2 * n));
            SWFDisplayItem_scale(mask, 1, f);
        } else {
            SWFDisplayItem_moveTo(mask, IntDiv(std::int64_t(steps) * W, 2 * n), 0);
            SWFDisplayItem_scale(mask, f, 1);
        }
    });
}

void AddWipeTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, TransitionDirection direction)
{
    const int n = IntegerFrameCount(duration);
    const float sx = static_cast<float>(g_movieWidth / static_cast<double>(n));
    const float sy = static_cast<float>(g_movieHeight / static_cast<double>(n));
    float stepX = 0, stepY = 0;
    switch (direction) {
    case TransitionDirection::Left: stepX = -sx; break;
    case TransitionDirection::Down: stepY = sy; break;
    case TransitionDirection::Right: stepX = sx; break;
    default: stepY = -sy; break; // up
    }
    RunOneMask(lower, upper, duration, StageRectangleMask(), [&](SWFDisplayItem mask, int i, int) {
        SWFDisplayItem_moveTo(mask, static_cast<float>(i * static_cast<double>(stepX)),
                              static_cast<float>(i * static_cast<double>(stepY)));
    });
}

void AddStripsTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, TransitionDirection direction)
{
    const int W = g_movieWidth, H = g_movieHeight;
    const bool leftward = direction == TransitionDirection::DownLeft || direction == TransitionDirection::UpLeft;
    SWFShape shape = NewMaskShape(leftward ? Fill::Left : Fill::Right);
    const double farX = leftward ? 2.0 * W : -W;
    std::vector<Point> outline{{farX, 0}};
    for (int j = 0; j <= 9; ++j) {
        int column;
        switch (direction) {
        case TransitionDirection::DownLeft: column = j; break;
        case TransitionDirection::DownRight: column = 10 - j; break;
        case TransitionDirection::UpRight: column = j + 1; break;
        default: column = 9 - j; break; // up and left
        }
        const double x = Part(std::int64_t(W) * column, 10.0);
        const double top = Part(std::int64_t(H) * j, 10.0);
        const double bottom = Part(H, 10.0) + top;
        outline.emplace_back(x, top);
        outline.emplace_back(x, bottom);
    }
    outline.emplace_back(farX, H);
    outline.emplace_back(farX, 0);
    DrawOutline(shape, outline);

    const int n = IntegerFrameCount(duration);
    const float step = static_cast<float>(2.0 * W / n);
    RunOneMask(lower, upper, duration, shape, [&](SWFDisplayItem mask, int i, int) {
        const float x = leftward ? static_cast<float>(W - i * static_cast<double>(step))
                                 : static_cast<float>(i * static_cast<double>(step) - W);
        SWFDisplayItem_moveTo(mask, x, 0);
    });
}

void AddDiamondTransition(SWFMovieClip lower, SWFMovieClip upper, int duration)
{
    const double W = g_movieWidth, H = g_movieHeight;
    SWFShape shape = NewMaskShape(Fill::Right);
    DrawOutline(shape, {{-W / 2, H / 2}, {W / 2, -H / 2}, {3 * W / 2, H / 2}, {W / 2, 3 * H / 2}, {-W / 2, H / 2}});
    RelativeScale scale(static_cast<float>(W), std::max(1, IntegerFrameCount(duration)));
    RunOneMask(lower, upper, duration, shape, [&](SWFDisplayItem mask, int i, int n) {
        const double share = 0.5 - i / (2.0 * n);
        SWFDisplayItem_moveTo(mask, static_cast<float>(share * W), static_cast<float>(share * H));
        const float f = scale.Factor(i);
        SWFDisplayItem_scale(mask, f, f);
    });
}

void AddCircleTransition(SWFMovieClip lower, SWFMovieClip upper, int duration)
{
    const int W = g_movieWidth, H = g_movieHeight;
    const float sumOfSquares = static_cast<float>(std::int64_t(W) * W + std::int64_t(H) * H);
    const float rho = static_cast<float>(static_cast<float>(std::sqrt(sumOfSquares)) / 2.0);
    SWFShape shape = NewMaskShape(Fill::Right);
    SWFShape_movePenTo(shape, W / 2.0, H / 2.0);
    SWFShape_drawCircle(shape, static_cast<int>(rho));
    RelativeScale scale(rho, std::max(1, IntegerFrameCount(duration)));
    RunOneMask(lower, upper, duration, shape, [&](SWFDisplayItem mask, int i, int n) {
        SWFDisplayItem_moveTo(mask, IntDiv(std::int64_t(n - i) * W, 2 * n), IntDiv(std::int64_t(n - i) * H, 2 * n));
        const float f = scale.Factor(i);
        SWFDisplayItem_scale(mask, f, f);
    });
}

void AddBlindsTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, bool horizontal)
{
    const int W = g_movieWidth, H = g_movieHeight;
    RunPerFrameMask(lower, upper, duration, [=](int i, int n) {
        const float t = static_cast<float>((horizontal ? H : W) / (6.0 * n));
        const double e = i * static_cast<double>(t);
        SWFShape shape = NewMaskShape(horizontal ? Fill::Left : Fill::Right);
        for (int j = 0; j < 6; ++j) {
            if (horizontal) {
                const double y0 = std::int64_t(H) * j / 6.0;
                DrawOutline(shape, {{0, y0}, {0, y0 + e}, {double(W), y0 + e}, {double(W), y0}, {0, y0}});
            } else {
                const double x0 = std::int64_t(W) * j / 6.0;
                DrawOutline(shape, {{x0, 0}, {x0 + e, 0}, {x0 + e, double(H)}, {x0, double(H)}, {x0, 0}});
            }
        }
        return shape;
    });
}

void AddHorizontalCheckerboardTransition(SWFMovieClip lower, SWFMovieClip upper, int duration)
{
    RunPerFrameMask(lower, upper, duration, [](int i, int n) { return CheckerboardMask(i, n, true); });
}

void AddVerticalCheckerboardTransition(SWFMovieClip lower, SWFMovieClip upper, int duration)
{
    RunPerFrameMask(lower, upper, duration, [](int i, int n) { return CheckerboardMask(i, n, false); });
}

void AddCrossTransition(SWFMovieClip lower, SWFMovieClip upper, int duration)
{
    const double W = g_movieWidth, H = g_movieHeight;
    RunPerFrameMask(lower, upper, duration, [=](int i, int n) {
        // Only the quotients are single precision; the half widths are worked out in double.
        const double a = i * static_cast<double>(static_cast<float>(W / (2.0 * n)));
        const double b = i * static_cast<double>(static_cast<float>(H / (2.0 * n)));
        SWFShape shape = NewMaskShape(Fill::Right);
        DrawBox(shape, W / 2 - a, 0, W / 2 + a, H);
        DrawBox(shape, 0, H / 2 - b, W / 2 - a, H / 2 + b);
        DrawBox(shape, W / 2 + a, H / 2 - b, W, H / 2 + b);
        return shape;
    });
}
