/*
 * Renders vector shapes into one Cairo ARGB32 image: DrawShape turns each contour into a
 * device-pixel path through AppendContour, fills it with a solid colour, gradient or bitmap
 * pattern under a colour transform, and strokes outlines with round caps. Cr() sends all drawing
 * to the innermost open content group, or to the image when none is open. Clip-depth masking needs
 * the calls PushContent, content drawing, BeginMask, mask drawing, EndMaskAndComposite, nested in
 * that order: the content is kept as a pattern on m_contentStack while mask fills build a
 * PendingMask, and the composite restores the save PushContent made. BeginRectangleClip and
 * EndRectangleClip form a cheaper pair that clips straight to a whole-pixel rectangle instead.
 */
#include "platform/swfplayer/CairoRenderer.h"

#include <algorithm>
#include <cmath>

namespace quillo::swfplayer {
namespace {

// Gradient stops are laid out in this square, and the style matrix places the square in shape
// space.
constexpr double kGradientHalf = 16384.0; // the gradient square spans -16384..16384 twips

void SetSourceColor(cairo_t *cr, Rgba c)
{
    // Channels 0..255 become Cairo's 0..1, so 128 becomes about 0.502.
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

cairo_matrix_t ToCairo(const Matrix &m)
{
    cairo_matrix_t cm;
    // a, b, c, d, tx, ty go to Cairo's xx, yx, xy, yy, x0, y0 in that order.
    cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.tx, m.ty);
    return cm;
}

bool FiniteMatrix(const Matrix &m)
{
    // Callers draw nothing when any entry is NaN or infinite, so such values never reach Cairo's
    // paths or pattern matrices.
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.tx) && std::isfinite(m.ty);
}

} // namespace

// Sizes below 1 become 1, so a zero or negative frame still asks Cairo for a 1×1 image; a failed
// creation is not thrown but shows up in Ok().
CairoRenderer::CairoRenderer(int width, int height) : m_width(std::max(1, width)), m_height(std::max(1, height))
{
    m_surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height));
    m_context.reset(cairo_create(m_surface.get()));
}

bool CairoRenderer::Ok() const
{
    // Both are checked because the context can fall into an error state after a drawing call while
    // the surface itself stays valid.
    return cairo_surface_status(m_surface.get()) == CAIRO_STATUS_SUCCESS && cairo_status(Cr()) == CAIRO_STATUS_SUCCESS;
}

void CairoRenderer::Clear(Rgba background)
{
    cairo_save(Cr());
    // SOURCE replaces the pixels instead of blending, and set_source_rgb gives alpha 1, so the
    // whole image becomes opaque background whatever it held; background.a is not used.
    cairo_set_operator(Cr(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(Cr(), background.r / 255.0, background.g / 255.0, background.b / 255.0);
    cairo_paint(Cr());
    // The restore puts back the operator and source that were in force before the clear.
    cairo_restore(Cr());
}

void CairoRenderer::AppendContour(const Contour &c, const Matrix &m, bool closeIt)
{
    // Points go through m before Cairo sees them, so the path is already in device pixels.
    Point p = m.Apply(c.start);
    cairo_move_to(Cr(), p.x, p.y);
    for (const Segment &s : c.segments) {
        Point to = m.Apply(s.to);
        if (s.curve) {
            // A quadratic becomes a cubic with controls two thirds of the way toward ctl from each
            // end: p (0,0), ctl (3,0), to (3,3) give controls (2,0) and (3,1).
            Point ctl = m.Apply(s.control);
            // quadratic (p, ctl, to) as a cubic
            cairo_curve_to(Cr(), p.x + 2.0 / 3.0 * (ctl.x - p.x), p.y + 2.0 / 3.0 * (ctl.y - p.y),
                           to.x + 2.0 / 3.0 * (ctl.x - to.x), to.y + 2.0 / 3.0 * (ctl.y - to.y), to.x, to.y);
        } else {
            cairo_line_to(Cr(), to.x, to.y);
        }
        // The next segment's conversion needs this end point as its start.
        p = to;
    }
    // Fills always close their contours; strokes close only contours that end where they start.
    if (closeIt)
        cairo_close_path(Cr());
}

cairo_surface_t *CairoRenderer::TransformedSurface(cairo_surface_t *src, const ColorTransform &cx)
{
    // The copy is reused only for the same surface, the same transform and a result that exists.
    if (m_cxSource.get() == src && m_cxTransform == cx && m_cxResult)
        return m_cxResult.get();
    m_cxResult.reset();
    // The reference is taken before the copy is made, so the address in m_cxSource cannot be
    // reused by another surface while it is cached.
    m_cxSource = ShareSurface(src);
    m_cxTransform = cx;
    // Flushing makes pending Cairo drawing reach the pixel data read below.
    cairo_surface_flush(src);
    int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
    m_cxResult.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    const unsigned char *in = cairo_image_surface_get_data(src);
    unsigned char *out = cairo_image_surface_get_data(m_cxResult.get());
    int inStride = cairo_image_surface_get_stride(src), outStride = cairo_image_surface_get_stride(m_cxResult.get());
    // Only ARGB32 carries alpha; in any other format each pixel's alpha is taken as 255.
    bool srcHasAlpha = cairo_image_surface_get_format(src) == CAIRO_FORMAT_ARGB32;
    // Without pixel data on either side, the new surface is returned as it was created, unfilled.
    if (!in || !out)
        return m_cxResult.get();
    for (int y = 0; y < h; ++y) {
        const uint32_t *ri = reinterpret_cast<const uint32_t *>(in + y * inStride);
        uint32_t *ro = reinterpret_cast<uint32_t *>(out + y * outStride);
        for (int x = 0; x < w; ++x) {
            uint32_t v = ri[x];
            uint8_t a = srcHasAlpha ? v >> 24 : 255;
            Rgba c{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), a};
            // Stored colours are premultiplied: r 64 at alpha 128 gives 64 * 255 / 128 = 127; the
            // min with 255 catches values that rounding pushes above 255, and alpha 0 leaves the
            // channels as read.
            if (a != 0 && a != 255) { // unpremultiply
                c.r = static_cast<uint8_t>(std::min(255, c.r * 255 / a));
                c.g = static_cast<uint8_t>(std::min(255, c.g * 255 / a));
                c.b = static_cast<uint8_t>(std::min(255, c.b * 255 / a));
            }
            Rgba t = cx.Apply(c);
            // The result is premultiplied again with the transformed alpha: t.r 200 at t.a 128
            // stores 200 * 128 / 255 = 100.
            ro[x] = (uint32_t(t.a) << 24) | (uint32_t(t.r * t.a / 255) << 16) | (uint32_t(t.g * t.a / 255) << 8) |
                    uint32_t(t.b * t.a / 255);
        }
    }
    cairo_surface_mark_dirty(m_cxResult.get());
    return m_cxResult.get();
}

void CairoRenderer::FillWithStyle(const FillStyle &style, const Matrix &toDevice, const ColorTransform &cx,
                                  BitmapSource *bitmaps)
{
    using Kind = FillStyle::Kind;
    switch (style.kind) {
    case Kind::Solid:
        // Solid fills take the style colour through the colour transform, alpha included.
        SetSourceColor(Cr(), cx.Apply(style.color));
        cairo_fill(Cr());
        return;
    case Kind::LinearGradient:
    case Kind::RadialGradient:
    case Kind::FocalGradient: FillWithGradient(style, toDevice, cx); return;
    case Kind::Bitmap: FillWithBitmap(style, toDevice, cx, bitmaps); return;
    }
}

void CairoRenderer::FillWithGradient(const FillStyle &style, const Matrix &toDevice, const ColorTransform &cx)
{
    using Kind = FillStyle::Kind;
    // m maps the gradient square straight to device pixels.
    Matrix m = toDevice * style.matrix;
    // With no stops, a zero determinant or non-finite entries, no pattern can be built: the last
    // stop's colour fills the shape, or with no stops the path is dropped.
    if (style.stops.empty() || m.Determinant() == 0 || !FiniteMatrix(m)) {
        if (!style.stops.empty()) {
            SetSourceColor(Cr(), cx.Apply(style.stops.back().color));
            cairo_fill(Cr());
        } else {
            cairo_new_path(Cr());
        }
        return;
    }
    // A linear gradient runs along x across the square; a radial one goes from a zero-radius
    // point, moved to focal * 16384 on x for focal gradients (0.5 gives 8192), out to a circle of
    // radius 16384 around the origin.
    PatternPtr p(style.kind == Kind::LinearGradient
                     ? cairo_pattern_create_linear(-kGradientHalf, 0, kGradientHalf, 0)
                     : cairo_pattern_create_radial(style.kind == Kind::FocalGradient ? style.focal * kGradientHalf : 0,
                                                   0, 0, 0, 0, kGradientHalf));
    for (const GradientStop &s : style.stops) {
        Rgba c = cx.Apply(s.color);
        // Ratio 0..255 becomes Cairo's offset 0..1, so 255 is the outer end.
        cairo_pattern_add_color_stop_rgba(p.get(), s.ratio / 255.0, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    }
    // Spread 1 reflects, 2 repeats, and every other value pads with the end colours.
    cairo_pattern_set_extend(p.get(), style.spread == 1   ? CAIRO_EXTEND_REFLECT
                                      : style.spread == 2 ? CAIRO_EXTEND_REPEAT
                                                          : CAIRO_EXTEND_PAD);
    // A Cairo pattern matrix maps user space to pattern space, so it is the inverse of the
    // square-to-device matrix.
    cairo_matrix_t pm = ToCairo(m.Inverted());
    cairo_pattern_set_matrix(p.get(), &pm);
    cairo_set_source(Cr(), p.get());
    cairo_fill(Cr());
}

void CairoRenderer::FillWithBitmap(const FillStyle &style, const Matrix &toDevice, const ColorTransform &cx,
                                   BitmapSource *bitmaps)
{
    Matrix m = toDevice * style.matrix;
    // The mean scale of bitmap pixels to output pixels: a matrix that halves both axes has
    // determinant 0.25 and gives 0.5, which the source gets when choosing a surface.
    double pixelsPerBitmapPixel = std::sqrt(std::abs(m.Determinant()));
    BitmapSurface bs =
        bitmaps && FiniteMatrix(m) ? bitmaps->Bitmap(style.bitmapId, pixelsPerBitmapPixel) : BitmapSurface{};
    // A zero determinant cannot be inverted for the pattern matrix below.
    if (!bs.surface || m.Determinant() == 0) {
        cairo_new_path(Cr()); // a missing bitmap draws nothing
        return;
    }
    cairo_surface_t *src = bs.surface;
    double alpha = 1;
    if (!cx.IsIdentity() && InMask() == false) {
        // A transform that only scales alpha is applied as paint alpha, clamped to 0..1, instead
        // of copying the bitmap.
        if (cx.IsAlphaOnly())
            alpha = std::clamp(cx.aMult, 0.0, 1.0);
        else
            src = TransformedSurface(bs.surface, cx);
    }
    PatternPtr p(cairo_pattern_create_for_surface(src));
    // One surface pixel stands for bs.scale bitmap pixels, so the bitmap matrix is widened by that
    // factor before inverting: at scale 2 a 50-pixel-wide surface covers 100 bitmap pixels.
    cairo_matrix_t pm = ToCairo((m * Matrix::Scale(bs.scale, bs.scale)).Inverted());
    cairo_pattern_set_matrix(p.get(), &pm);
    cairo_pattern_set_filter(p.get(), style.smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    // Without repeat, the edge pixels extend past the bitmap.
    cairo_pattern_set_extend(p.get(), style.repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    cairo_set_source(Cr(), p.get());
    // Full alpha fills directly, zero alpha drops the path, and anything between goes through
    // FillWithAlpha.
    if (alpha >= 1)
        cairo_fill(Cr());
    else if (alpha > 0)
        FillWithAlpha(alpha);
    else
        cairo_new_path(Cr());
}

// Filled opaque into a group, then the group painted with the alpha: the same coverage times
// alpha as clipping and painting with alpha, at a third of the cost. The group is cleared only
// where the fill can reach; the clip that is set limits the painting.
void CairoRenderer::FillWithAlpha(double alpha)
{
    cairo_t *parent = Cr();
    double x0, y0, x1, y1, cx0, cy0, cx1, cy1;
    cairo_fill_extents(parent, &x0, &y0, &x1, &y1);
    cairo_clip_extents(parent, &cx0, &cy0, &cx1, &cy1);
    // The box is the fill's extents cut to the clip and rounded outward to whole pixels.
    x0 = std::floor(std::max(x0, cx0)), y0 = std::floor(std::max(y0, cy0));
    x1 = std::ceil(std::min(x1, cx1)), y1 = std::ceil(std::min(y1, cy1));
    if (x0 >= x1 || y0 >= y1) {
        cairo_new_path(parent);
        return;
    }
    // The scratch level above all open content groups is used, so their pixels are not
    // overwritten.
    const ContextPtr group = OpenScratch(parent, m_scratchesInUse, x0, y0, x1, y1);
    // Without a scratch image, Cairo's own group does the same work.
    if (!group) {
        cairo_push_group(parent);
        cairo_fill(parent);
        cairo_pop_group_to_source(parent);
        cairo_paint_with_alpha(parent, alpha);
        return;
    }
    const PathPtr path(cairo_copy_path(parent));
    // The path is taken out of the parent so that the parent does not still hold it after this
    // call.
    cairo_new_path(parent);
    cairo_append_path(group.get(), path.get());
    // The scratch context gets the parent's fill rule and source, so its fill matches what the
    // parent would have drawn.
    cairo_set_fill_rule(group.get(), cairo_get_fill_rule(parent));
    cairo_set_source(group.get(), cairo_get_source(parent));
    cairo_fill(group.get());
    cairo_save(parent);
    cairo_rectangle(parent, x0, y0, x1 - x0, y1 - y0);
    // Clipping to the box is needed because the scratch is cleared only inside the box and may
    // hold earlier pixels outside it.
    cairo_clip(parent);
    // The scratch's device offset puts its pixels in line with the parent's coordinates, so it is
    // placed at 0,0.
    cairo_set_source_surface(parent, cairo_get_target(group.get()), 0, 0);
    cairo_paint_with_alpha(parent, alpha);
    cairo_restore(parent);
}

ContextPtr CairoRenderer::OpenScratch(cairo_t *parent, std::size_t level, double x0, double y0, double x1, double y1)
{
    // Missing levels are created up to the one asked for, each the size of the output, and are
    // kept for later calls.
    while (m_scratches.size() <= level) {
        SurfacePtr surface = NewImageSurface(CAIRO_FORMAT_ARGB32, m_width, m_height);
        if (!surface)
            return nullptr;
        m_scratches.push_back(std::move(surface));
    }
    cairo_surface_t *surface = m_scratches[level].get();
    // The clips set are boxes of whole pixels (the group's own, rectangle clips), and inside
    // a group only the group's box is set: the parent's clip extents are what they cover.
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(parent, &cx0, &cy0, &cx1, &cy1);
    // The clip's top left, clamped to the image and rounded down, becomes the scratch's origin.
    cx0 = std::floor(std::max(0.0, cx0)), cy0 = std::floor(std::max(0.0, cy0));
    // With a clip starting at x 100, user x 100 lands on scratch pixel 0.
    cairo_surface_set_device_offset(surface, -cx0, -cy0);
    // A fresh context is made on each call, while the surface is reused.
    ContextPtr group(cairo_create(surface));
    if (cairo_status(group.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    x0 = std::max(x0, cx0), y0 = std::max(y0, cy0);
    // The box is cut to the clip, and x1 and y1 are kept at least x0 and y0, so the rectangle
    // never has a negative size.
    x1 = std::max(x0, std::min(x1, std::ceil(cx1))), y1 = std::max(y0, std::min(y1, std::ceil(cy1)));
    cairo_rectangle(group.get(), x0, y0, x1 - x0, y1 - y0);
    cairo_clip(group.get());
    // CLEAR inside the clipped box empties only the pixels this use can reach; OVER is then set
    // for drawing.
    cairo_set_operator(group.get(), CAIRO_OPERATOR_CLEAR);
    cairo_paint(group.get());
    cairo_set_operator(group.get(), CAIRO_OPERATOR_OVER);
    return group;
}

void CairoRenderer::DrawShape(const Shape &shape, const Matrix &toDevice, const ColorTransform &cx,
                              BitmapSource *bitmaps, const Rgba *colorOverride)
{
    // A non-finite matrix draws nothing at all.
    if (!FiniteMatrix(toDevice))
        return;
    cairo_set_fill_rule(Cr(), CAIRO_FILL_RULE_EVEN_ODD);
    bool masking = InMask();
    for (const ShapeLayer &layer : shape.layers) {
        for (const StyledPath &fp : layer.fillPaths) {
            // Fill style indices past the style list are skipped.
            if (fp.style >= layer.fills.size())
                continue;
            cairo_new_path(Cr());
            for (const Contour &c : fp.contours)
                AppendContour(c, toDevice, true);
            if (masking) {
                // In a mask only the coverage counts, so the fill style is ignored.
                AddMaskFill();
            } else if (colorOverride) {
                SetSourceColor(Cr(), cx.Apply(*colorOverride));
                cairo_fill(Cr());
            } else {
                FillWithStyle(layer.fills[fp.style], toDevice, cx, bitmaps);
            }
        }
        // The mean scale turns twips into pixels: at 20 twips per pixel the determinant is 1/400,
        // giving 0.05, so a 40-twip line is 2 pixels wide.
        double scale = std::sqrt(std::abs(toDevice.Determinant()));
        for (const StyledPath &sp : layer.strokePaths) {
            if (sp.style >= layer.lines.size())
                continue;
            const LineStyle &ls = layer.lines[sp.style];
            cairo_new_path(Cr());
            for (const Contour &c : sp.contours)
                AppendContour(c, toDevice, c.end() == c.start && c.segments.size() > 1);
            // Lines are never thinner than one pixel, so hairlines stay visible.
            cairo_set_line_width(Cr(), std::max(1.0, ls.width * scale));
            cairo_set_line_cap(Cr(), CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(Cr(), CAIRO_LINE_JOIN_ROUND);
            if (masking) {
                // A stroke inside the mask's one rectangle is skipped so that the mask keeps its
                // cheap path form.
                if (StrokeAddsNothingToMask()) {
                    cairo_new_path(Cr());
                    continue;
                }
                MaterializeMask();
                // Opaque black, since only the alpha of the mask group is used.
                cairo_set_source_rgba(Cr(), 0, 0, 0, 1);
            } else {
                SetSourceColor(Cr(), cx.Apply(ls.color));
            }
            cairo_stroke(Cr());
        }
    }
    // Each call leaves the context with no path.
    cairo_new_path(Cr());
}

// The content is drawn into a scratch image (cleared within the box), and drawn back through
// the mask with the box clipped on the image: what Cairo's own group would do.
void CairoRenderer::PushContent(const Bounds &deviceBounds)
{
    cairo_t *parent = Cr();
    // This save is undone by the restore at the end of EndMaskAndComposite.
    cairo_save(parent);
    // The bounds are clamped to the image and rounded outward: xMin -3.2 becomes 0 and xMax 120.4
    // becomes 121.
    double x0 = std::floor(std::max(0.0, deviceBounds.xMin)), y0 = std::floor(std::max(0.0, deviceBounds.yMin));
    double x1 = std::ceil(std::min<double>(m_width, deviceBounds.xMax)),
           y1 = std::ceil(std::min<double>(m_height, deviceBounds.yMax));
    x1 = std::max(x0, x1), y1 = std::max(y0, y1);
    cairo_rectangle(parent, x0, y0, x1 - x0, y1 - y0);
    cairo_clip(parent);
    if (ContextPtr group = OpenScratch(parent, m_scratchesInUse, x0, y0, x1, y1)) {
        // Only scratch groups are counted, because the count picks the next scratch level.
        ++m_scratchesInUse;
        m_groups.push_back({group.get(), std::move(group)});
    } else {
        cairo_push_group(parent);
        // For Cairo's own group, drawing still goes to the parent context, in which the group was
        // pushed.
        m_groups.push_back({parent, nullptr});
    }
}

// The mask's fills are first only kept as paths: a mask that is one path (a rectangle or any
// other outline with the even-odd rule) clips the content, which is cheaper than rasterizing an
// alpha group and masking with it, and covers the same pixels. Anything else (several paths,
// strokes) is drawn into an alpha group as it comes.
void CairoRenderer::BeginMask()
{
    // Closing the content group makes Cr() fall back to the parent, so mask drawing goes there
    // under PushContent's clip.
    const OpenGroup group = std::move(m_groups.back());
    m_groups.pop_back();
    if (group.scratch) {
        // A scratch's pattern reads its surface directly, so that surface stays in use and the
        // count is not lowered until the composite.
        m_contentStack.push_back({PatternPtr(cairo_pattern_create_for_surface(cairo_get_target(group.context))), true});
    } else {
        m_contentStack.push_back({PatternPtr(cairo_pop_group(group.context)), false});
    }
    m_masks.push_back({});
    ++m_maskDepth;
}

void CairoRenderer::AddMaskFill()
{
    PendingMask &mask = m_masks.back();
    // Only the first fill of a mask not yet in a group is kept as a path; any later fill switches
    // to the alpha group.
    if (!mask.inGroup && mask.paths.empty()) {
        mask.paths.emplace_back(cairo_copy_path(Cr()));
        cairo_new_path(Cr());
        return;
    }
    MaterializeMask();
    cairo_set_source_rgba(Cr(), 0, 0, 0, 1);
    cairo_fill(Cr());
}

namespace {

// True when the path is one axis-aligned rectangle with whole-pixel corners; its box then.
bool PixelAlignedRectangle(const cairo_path_t *path, double &x0, double &y0, double &x1, double &y1)
{
    std::vector<std::pair<double, double>> corners;
    bool closed = false;
    // Each record is header.length entries long: a header followed by its points.
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t &d = path->data[i];
        switch (d.header.type) {
        case CAIRO_PATH_MOVE_TO:
            // A second move_to without a close means there are several subpaths.
            if (!corners.empty() && !closed)
                return false;
            // Cairo adds a move_to after each close_path; that one is skipped.
            if (closed)
                break; // the move to the start that follows a close
            [[fallthrough]];
        case CAIRO_PATH_LINE_TO:
            // Any line after the close belongs to another subpath.
            if (closed)
                return false;
            corners.emplace_back(path->data[i + 1].point.x, path->data[i + 1].point.y);
            break;
        case CAIRO_PATH_CURVE_TO: return false;
        case CAIRO_PATH_CLOSE_PATH: closed = true; break;
        }
    }
    // A rectangle drawn with an explicit line back to its start has five corners; the last one
    // repeats the first.
    if (corners.size() == 5 && corners.front() == corners.back())
        corners.pop_back();
    if (corners.size() != 4)
        return false;
    for (auto [x, y] : corners)
        if (x != std::round(x) || y != std::round(y))
            return false;
    for (std::size_t i = 0; i < 4; ++i) {
        auto [ax, ay] = corners[i];
        auto [bx, by] = corners[(i + 1) % 4];
        // Each edge must keep either x or y constant, and a corner repeated back to back is
        // rejected.
        if (ax != bx && ay != by)
            return false; // not axis-aligned
        if (ax == bx && ay == by)
            return false;
    }
    // In an axis-aligned rectangle, corners 0 and 2 are opposite, so three corners span both x and
    // y.
    x0 = std::min({corners[0].first, corners[1].first, corners[2].first});
    x1 = std::max({corners[0].first, corners[1].first, corners[2].first});
    y0 = std::min({corners[0].second, corners[1].second, corners[2].second});
    y1 = std::max({corners[0].second, corners[1].second, corners[2].second});
    return x1 > x0 && y1 > y0;
}

} // namespace

// A stroke of the mask that lies, where it can show, inside the mask's one fill, a rectangle
// of whole pixels, covers nothing more (the outline of a stage-sized mask).
bool CairoRenderer::StrokeAddsNothingToMask()
{
    const PendingMask &mask = m_masks.back();
    // The test only holds while the mask is a single kept path.
    if (mask.inGroup || mask.paths.size() != 1)
        return false;
    double rx0, ry0, rx1, ry1;
    if (!PixelAlignedRectangle(mask.paths.front().get(), rx0, ry0, rx1, ry1))
        return false;
    double sx0, sy0, sx1, sy1, cx0, cy0, cx1, cy1;
    // The extents use the line width, cap and join that DrawShape set just before this call.
    cairo_stroke_extents(Cr(), &sx0, &sy0, &sx1, &sy1);
    cairo_clip_extents(Cr(), &cx0, &cy0, &cx1, &cy1);
    // Only the part of the stroke inside the clip can show.
    sx0 = std::max(sx0, cx0), sy0 = std::max(sy0, cy0), sx1 = std::min(sx1, cx1), sy1 = std::min(sy1, cy1);
    if (sx0 >= sx1 || sy0 >= sy1)
        return true; // nothing of it can show
    return sx0 >= rx0 && sy0 >= ry0 && sx1 <= rx1 && sy1 <= ry1;
}

bool CairoRenderer::BeginRectangleClip(const Shape &mask, const Matrix &toDevice)
{
    // Inside an open mask the rectangle would clip the mask's own drawing, so this form is refused
    // there.
    if (InMask() || !FiniteMatrix(toDevice))
        return false;
    const StyledPath *fill = nullptr;
    for (const ShapeLayer &layer : mask.layers)
        for (const StyledPath &fp : layer.fillPaths) {
            if (fp.style >= layer.fills.size())
                continue;
            // A second fill path means the mask is not one rectangle.
            if (fill)
                return false;
            fill = &fp;
        }
    if (!fill)
        return false;
    cairo_new_path(Cr());
    for (const Contour &c : fill->contours)
        AppendContour(c, toDevice, true);
    // The path is copied in device pixels, then removed from the context.
    const PathPtr path(cairo_copy_path(Cr()));
    cairo_new_path(Cr());
    double rx0, ry0, rx1, ry1;
    if (!PixelAlignedRectangle(path.get(), rx0, ry0, rx1, ry1))
        return false;
    // Every outline must lie inside the rectangle where it can show.
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(Cr(), &cx0, &cy0, &cx1, &cy1);
    const double scale = std::sqrt(std::abs(toDevice.Determinant()));
    for (const ShapeLayer &layer : mask.layers)
        for (const StyledPath &sp : layer.strokePaths) {
            if (sp.style >= layer.lines.size())
                continue;
            cairo_new_path(Cr());
            for (const Contour &c : sp.contours)
                AppendContour(c, toDevice, c.end() == c.start && c.segments.size() > 1);
            // Save and restore keep the line settings from leaking into later drawing.
            cairo_save(Cr());
            cairo_set_line_width(Cr(), std::max(1.0, layer.lines[sp.style].width * scale));
            cairo_set_line_cap(Cr(), CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(Cr(), CAIRO_LINE_JOIN_ROUND);
            double sx0, sy0, sx1, sy1;
            cairo_stroke_extents(Cr(), &sx0, &sy0, &sx1, &sy1);
            cairo_restore(Cr());
            cairo_new_path(Cr());
            sx0 = std::max(sx0, cx0), sy0 = std::max(sy0, cy0), sx1 = std::min(sx1, cx1), sy1 = std::min(sy1, cy1);
            // Any visible part of an outline outside the rectangle makes the cheap form refuse.
            if (sx0 < sx1 && sy0 < sy1 && (sx0 < rx0 || sy0 < ry0 || sx1 > rx1 || sy1 > ry1))
                return false;
        }
    // This save is balanced by the restore in EndRectangleClip.
    cairo_save(Cr());
    cairo_rectangle(Cr(), rx0, ry0, rx1 - rx0, ry1 - ry0);
    cairo_clip(Cr());
    return true;
}

void CairoRenderer::EndRectangleClip()
{
    cairo_restore(Cr());
}

void CairoRenderer::MaterializeMask()
{
    PendingMask &mask = m_masks.back();
    // The group is pushed at most once per mask.
    if (mask.inGroup)
        return;
    // The current path is set aside, because filling the kept paths below would consume it.
    const PathPtr current(cairo_copy_path(Cr()));
    cairo_new_path(Cr());
    // An alpha-only group is enough, since only coverage is used to mask.
    cairo_push_group_with_content(Cr(), CAIRO_CONTENT_ALPHA);
    mask.inGroup = true;
    cairo_set_source_rgba(Cr(), 0, 0, 0, 1);
    cairo_set_fill_rule(Cr(), CAIRO_FILL_RULE_EVEN_ODD);
    for (const PathPtr &path : mask.paths) {
        cairo_append_path(Cr(), path.get());
        cairo_fill(Cr());
    }
    mask.paths.clear();
    // The path set aside is put back for the caller to fill or stroke into the group.
    cairo_append_path(Cr(), current.get());
}

void CairoRenderer::EndMaskAndComposite()
{
    const PendingMask mask = std::move(m_masks.back());
    m_masks.pop_back();
    --m_maskDepth;
    const PatternPtr content = std::move(m_contentStack.back().pattern);
    // The scratch level becomes free again for the next PushContent or FillWithAlpha.
    if (m_contentStack.back().scratch)
        --m_scratchesInUse;
    m_contentStack.pop_back();
    if (mask.inGroup) {
        const PatternPtr group(cairo_pop_group(Cr()));
        cairo_set_source(Cr(), content.get());
        // The group's alpha decides how much of the content shows at each pixel.
        cairo_mask(Cr(), group.get());
    } else if (!mask.paths.empty()) {
        cairo_new_path(Cr());
        cairo_append_path(Cr(), mask.paths.front().get());
        cairo_set_fill_rule(Cr(), CAIRO_FILL_RULE_EVEN_ODD);
        // A single kept path clips with the even-odd rule, the same pixels as filling it into a
        // group.
        cairo_clip(Cr());
        cairo_set_source(Cr(), content.get());
        cairo_paint(Cr());
    } // an empty mask shows nothing of the content
    // The restore drops PushContent's box clip and any mask clip set here.
    cairo_restore(Cr());
}

uint32_t CairoRenderer::Pixel(int x, int y) const
{
    // Coordinates outside the image return 0.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    // Flushing makes Cairo's pending drawing visible in the data read below.
    cairo_surface_flush(m_surface.get());
    const unsigned char *data = cairo_image_surface_get_data(m_surface.get());
    return reinterpret_cast<const uint32_t *>(data + y * cairo_image_surface_get_stride(m_surface.get()))[x];
}

bool CairoRenderer::WritePng(const std::string &path) const
{
    // True only when Cairo reports that the PNG was written.
    return cairo_surface_write_to_png(m_surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

} // namespace quillo::swfplayer
