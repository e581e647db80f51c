#pragma once
// Draws shapes into a Cairo ARGB32 image the size of the output frame: anti-aliased fills with
// the even-odd rule, gradients, bitmap fills with bilinear smoothing, strokes with a minimum
// width of one pixel, colour transforms with alpha, and alpha masks for clip depths.

#include "platform/swfplayer/CairoHandles.h"
#include "platform/swfplayer/Geometry.h"
#include "platform/swfplayer/Shape.h"

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillo::swfplayer {

// A decoded bitmap surface; `scale` is how many bitmap pixels one surface pixel stands for
// (1 at full size, 2, 4 or 8 when decoded at a reduced scale).
struct BitmapSurface {
    cairo_surface_t *surface = nullptr;
    double scale = 1;
};

class BitmapSource {
public:
    virtual ~BitmapSource() = default;
    // `pixelsPerBitmapPixel`: how many output pixels one bitmap pixel covers at this draw.
    virtual BitmapSurface Bitmap(uint16_t id, double pixelsPerBitmapPixel) = 0;
};

class CairoRenderer {
public:
    CairoRenderer(int width, int height);
    CairoRenderer(const CairoRenderer &) = delete;
    CairoRenderer &operator=(const CairoRenderer &) = delete;

    bool Ok() const;
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    cairo_surface_t *Surface() { return m_surface.get(); }

    void Clear(Rgba background);

    // toDevice maps shape twips to output pixels. colorOverride replaces every fill's paint (glyphs).
    void DrawShape(const Shape &shape, const Matrix &toDevice, const ColorTransform &cx, BitmapSource *bitmaps,
                   const Rgba *colorOverride = nullptr);

    // Clip-depth masks: content drawn between pushContent and popContent is shown only where the
    // shapes drawn between beginMask and endMask cover.
    void PushContent(const Bounds &deviceBounds);
    void BeginMask();
    void EndMaskAndComposite();
    bool InMask() const { return m_maskDepth > 0; }
    // The cheap form of a mask that is one rectangle of whole pixels (with outlines that add
    // nothing to it): when `mask`, drawn with toDevice, is such a rectangle, clips to it and
    // returns true; the content is then drawn straight into the image, and endRectangleClip ends
    // the clip. false (nothing changed) for any other mask, which takes pushContent.
    bool BeginRectangleClip(const Shape &mask, const Matrix &toDevice);
    void EndRectangleClip();

    // Pixel (x, y) as 0xAARRGGBB, premultiplied; for tests.
    uint32_t Pixel(int x, int y) const;
    bool WritePng(const std::string &path) const;

private:
    // Where drawing goes: the image, or the scratch image of the content group that is open.
    cairo_t *Cr() const { return m_groups.empty() ? m_context.get() : m_groups.back().context; }
    // A group drawn into an image of the output's size made on first use and kept, where a
    // group of Cairo's own would be a fresh allocation, its page faults and its clearing every
    // frame. Its pixels lie where Cairo's group would put them: the origin at the top left of
    // the clip extents of `parent` (bitmaps are sampled relative to it). Cleared and clipped
    // to the whole-pixel box; nullptr when the image cannot be made.
    ContextPtr OpenScratch(cairo_t *parent, std::size_t level, double x0, double y0, double x1, double y1);
    void AppendContour(const Contour &c, const Matrix &m, bool closeIt);
    void FillWithStyle(const FillStyle &style, const Matrix &toDevice, const ColorTransform &cx, BitmapSource *bitmaps);
    void FillWithGradient(const FillStyle &style, const Matrix &toDevice, const ColorTransform &cx);
    void FillWithBitmap(const FillStyle &style, const Matrix &toDevice, const ColorTransform &cx,
                        BitmapSource *bitmaps);
    void FillWithAlpha(double alpha); // the current path with the current source
    cairo_surface_t *TransformedSurface(cairo_surface_t *src, const ColorTransform &cx);
    // Mask drawing: the current path as a fill of the mask; switching to an alpha group.
    void AddMaskFill();
    void MaterializeMask();
    bool StrokeAddsNothingToMask();

    struct PendingMask {
        std::vector<PathPtr> paths; // fills kept as paths while not in a group
        bool inGroup = false;       // an alpha group is pushed for this mask
    };

    struct OpenGroup {
        cairo_t *context;   // where the content goes: the scratch's or, for Cairo's own group, the parent
        ContextPtr scratch; // owns the scratch's context; nullptr for Cairo's own group
    };

    int m_width, m_height;
    SurfacePtr m_surface;
    ContextPtr m_context;
    int m_maskDepth = 0;
    std::vector<SurfacePtr> m_scratches; // by group level, kept from frame to frame
    std::vector<OpenGroup> m_groups;     // content groups being drawn into
    std::size_t m_scratchesInUse = 0;    // content groups open, up to their composite
    struct Content {
        PatternPtr pattern;
        bool scratch; // a scratch image's, in use until its composite
    };
    std::vector<Content> m_contentStack;
    std::vector<PendingMask> m_masks;
    // One cached colour-transformed copy of a bitmap: transitions repeat the same transform.
    // The source is held by a reference of its own: the bitmap cache may drop its surface while
    // this copy is kept, and a new surface at the same address must not look like the old one.
    SurfacePtr m_cxSource;
    ColorTransform m_cxTransform;
    SurfacePtr m_cxResult;
};

} // namespace quillo::swfplayer
