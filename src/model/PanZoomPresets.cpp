// The seven pan/zoom presets. The keys are computed with the rounding of single-precision
// storage at fixed points (a value computed in double, then stored as a float, and every later
// use taking the float), which decides several keys by one pixel: a 1000 x 750 photo gets a
// vertical travel of 134, not the 135 that double precision throughout would give.

#include "model/SlideItem.h"
#include "model/SlideList.h"

#include <cmath>

namespace {

float Single(double x)
{
    return static_cast<float>(x);
}

int Trunc(double x)
{
    return static_cast<int>(std::trunc(x));
}

struct Sizes {
    double W, H; // stage
    double w, h; // photo
};

Sizes CurrentSizes(const CSlideItem &item)
{
    return {static_cast<double>(g_movieWidth), static_cast<double>(g_movieHeight),
            static_cast<double>(static_cast<std::uint32_t>(item.m_imageInfo.m_nImageWidth)),
            static_cast<double>(static_cast<std::uint32_t>(item.m_imageInfo.m_nImageHeight))};
}

void SetPosition(CPanZoomKey &key, int x, int y, int zoom)
{
    key.m_nXPos = x;
    key.m_nYPos = y;
    key.m_nXZoom = zoom;
}

// The photo fitted into the stage and centred (zoom 100), and the same at 110 percent.
void FitKeys(const Sizes &s, CPanZoomKey &fit, CPanZoomKey &large)
{
    const float sx = Single(s.W / s.w);
    const float sy = Single(s.H / s.h);
    const float f = sy < sx ? sy : sx;
    const float fw = Single(s.w * f);
    const float fh = Single(s.h * f);
    SetPosition(fit, Trunc((s.W - fw) * 0.5), Trunc((s.H - fh) * 0.5), 100);
    SetPosition(large, Trunc((s.W - Single(fw * 1.1)) * 0.5), Trunc((s.H - Single(fh * 1.1)) * 0.5),
                110);
}

// Horizontal pans: the photo scaled so that its height fills the stage.
void HorizontalPan(CSlideItem &item, bool leftToRight)
{
    const Sizes s = CurrentSizes(item);
    const float scale = Single(s.H / s.h);
    const float sw = Single(scale * s.w);
    const int a = Trunc(s.W - sw);
    int startX;
    int endX;
    int zoom;
    if (s.w >= s.h) {
        // Wider than the stage: the photo's edges travel across it.
        zoom = static_cast<int>(std::ceil(Single(sw * 100.0 / s.W)));
        startX = leftToRight ? a : 0;
        endX = leftToRight ? 0 : a;
    } else {
        // Narrower than the stage: the fitted photo travels within it.
        zoom = 100;
        startX = leftToRight ? 0 : a;
        endX = leftToRight ? a : 0;
    }
    item.m_nPanZoomKind = leftToRight ? PANZOOM_LEFT_TO_RIGHT : PANZOOM_RIGHT_TO_LEFT;
    SetPosition(item.m_panZoomStart, startX, 0, zoom);
    SetPosition(item.m_panZoomEnd, endX, 0, zoom);
}

// Vertical pans: the photo scaled so that its width fills the stage.
void VerticalPan(CSlideItem &item, bool topToBottom)
{
    const Sizes s = CurrentSizes(item);
    const float scale = Single(s.W / s.w);
    const float sh = Single(scale * s.h);
    const int b = Trunc(s.H - sh);
    int startY;
    int endY;
    int zoom;
    if (s.h >= s.w) {
        zoom = static_cast<int>(std::ceil(Single(sh * 100.0 / s.H)));
        startY = topToBottom ? b : 0;
        endY = topToBottom ? 0 : b;
    } else {
        zoom = 100;
        startY = topToBottom ? 0 : b;
        endY = topToBottom ? b : 0;
    }
    item.m_nPanZoomKind = topToBottom ? PANZOOM_TOP_TO_BOTTOM : PANZOOM_BOTTOM_TO_TOP;
    SetPosition(item.m_panZoomStart, 0, startY, zoom);
    SetPosition(item.m_panZoomEnd, 0, endY, zoom);
}

} // namespace

bool CSlideItem::SetCentredPreset()
{
    if (!m_pThumbnail)
        return false;
    CPanZoomKey fit;
    CPanZoomKey large;
    FitKeys(CurrentSizes(*this), fit, large);
    m_nPanZoomKind = PANZOOM_CENTRED;
    SetPosition(m_panZoomStart, fit.m_nXPos, fit.m_nYPos, fit.m_nXZoom);
    m_panZoomEnd = m_panZoomStart; // the whole key, opacity included
    return true;
}

bool CSlideItem::SetZoomInPreset()
{
    if (!m_pThumbnail)
        return false;
    CPanZoomKey fit;
    CPanZoomKey large;
    FitKeys(CurrentSizes(*this), fit, large);
    m_nPanZoomKind = PANZOOM_ZOOM_IN;
    SetPosition(m_panZoomStart, fit.m_nXPos, fit.m_nYPos, fit.m_nXZoom);
    SetPosition(m_panZoomEnd, large.m_nXPos, large.m_nYPos, large.m_nXZoom);
    return true;
}

bool CSlideItem::SetZoomOutPreset()
{
    if (!m_pThumbnail)
        return false;
    CPanZoomKey fit;
    CPanZoomKey large;
    FitKeys(CurrentSizes(*this), fit, large);
    m_nPanZoomKind = PANZOOM_ZOOM_OUT;
    SetPosition(m_panZoomStart, large.m_nXPos, large.m_nYPos, large.m_nXZoom);
    SetPosition(m_panZoomEnd, fit.m_nXPos, fit.m_nYPos, fit.m_nXZoom);
    return true;
}

bool CSlideItem::SetLeftToRightPreset()
{
    if (!m_pThumbnail)
        return false;
    HorizontalPan(*this, true);
    return true;
}

bool CSlideItem::SetRightToLeftPreset()
{
    if (!m_pThumbnail)
        return false;
    HorizontalPan(*this, false);
    return true;
}

bool CSlideItem::SetTopToBottomPreset()
{
    if (!m_pThumbnail)
        return false;
    VerticalPan(*this, true);
    return true;
}

bool CSlideItem::SetBottomToTopPreset()
{
    if (!m_pThumbnail)
        return false;
    VerticalPan(*this, false);
    return true;
}
