#include "platform/swfplayer/CairoRenderer.h"

#include <algorithm>
#include <cmath>

namespace quillo::swfplayer {
namespace {

constexpr double kGradientHalf = 16384.0;  // the gradient square spans -16384..16384 twips

void setSourceColor(cairo_t *cr, Rgba c) {
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

cairo_matrix_t toCairo(const Matrix &m) {
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.tx, m.ty);
    return cm;
}

bool finiteMatrix(const Matrix &m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.tx) && std::isfinite(m.ty);
}

} // namespace

CairoRenderer::CairoRenderer(int width, int height)
    : width_(std::max(1, width)), height_(std::max(1, height)) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    cr_ = cairo_create(surface_);
}

CairoRenderer::~CairoRenderer() {
    for (PendingMask &mask : masks_)
        for (cairo_path_t *path : mask.paths) cairo_path_destroy(path);
    for (cairo_pattern_t *p : contentStack_) cairo_pattern_destroy(p);
    if (cxResult_) cairo_surface_destroy(cxResult_);
    if (cxSource_) cairo_surface_destroy(cxSource_);
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

bool CairoRenderer::ok() const {
    return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS && cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
}

void CairoRenderer::clear(Rgba background) {
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr_, background.r / 255.0, background.g / 255.0, background.b / 255.0);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

void CairoRenderer::appendContour(const Contour &c, const Matrix &m, bool closeIt) {
    Point p = m.apply(c.start);
    cairo_move_to(cr_, p.x, p.y);
    for (const Segment &s : c.segments) {
        Point to = m.apply(s.to);
        if (s.curve) {
            Point ctl = m.apply(s.control);
            // quadratic (p, ctl, to) as a cubic
            cairo_curve_to(cr_, p.x + 2.0 / 3.0 * (ctl.x - p.x), p.y + 2.0 / 3.0 * (ctl.y - p.y),
                           to.x + 2.0 / 3.0 * (ctl.x - to.x), to.y + 2.0 / 3.0 * (ctl.y - to.y), to.x, to.y);
        } else {
            cairo_line_to(cr_, to.x, to.y);
        }
        p = to;
    }
    if (closeIt) cairo_close_path(cr_);
}

cairo_surface_t *CairoRenderer::transformedSurface(cairo_surface_t *src, const ColorTransform &cx) {
    if (cxSource_ == src && cxTransform_ == cx && cxResult_) return cxResult_;
    if (cxResult_) cairo_surface_destroy(cxResult_);
    if (cxSource_) cairo_surface_destroy(cxSource_);
    cxSource_ = cairo_surface_reference(src);
    cxTransform_ = cx;
    cairo_surface_flush(src);
    int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
    cxResult_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    const unsigned char *in = cairo_image_surface_get_data(src);
    unsigned char *out = cairo_image_surface_get_data(cxResult_);
    int inStride = cairo_image_surface_get_stride(src), outStride = cairo_image_surface_get_stride(cxResult_);
    bool srcHasAlpha = cairo_image_surface_get_format(src) == CAIRO_FORMAT_ARGB32;
    if (!in || !out) return cxResult_;
    for (int y = 0; y < h; ++y) {
        const uint32_t *ri = reinterpret_cast<const uint32_t *>(in + y * inStride);
        uint32_t *ro = reinterpret_cast<uint32_t *>(out + y * outStride);
        for (int x = 0; x < w; ++x) {
            uint32_t v = ri[x];
            uint8_t a = srcHasAlpha ? v >> 24 : 255;
            Rgba c{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), a};
            if (a != 0 && a != 255) {  // unpremultiply
                c.r = static_cast<uint8_t>(std::min(255, c.r * 255 / a));
                c.g = static_cast<uint8_t>(std::min(255, c.g * 255 / a));
                c.b = static_cast<uint8_t>(std::min(255, c.b * 255 / a));
            }
            Rgba t = cx.apply(c);
            ro[x] = (uint32_t(t.a) << 24) | (uint32_t(t.r * t.a / 255) << 16) |
                    (uint32_t(t.g * t.a / 255) << 8) | uint32_t(t.b * t.a / 255);
        }
    }
    cairo_surface_mark_dirty(cxResult_);
    return cxResult_;
}

void CairoRenderer::fillWithStyle(const FillStyle &style, const Matrix &toDevice, const ColorTransform &cx,
                                  BitmapSource *bitmaps) {
    using Kind = FillStyle::Kind;
    switch (style.kind) {
    case Kind::Solid:
        setSourceColor(cr_, cx.apply(style.color));
        cairo_fill(cr_);
        return;
    case Kind::LinearGradient:
    case Kind::RadialGradient:
    case Kind::FocalGradient: {
        Matrix m = toDevice * style.matrix;
        if (style.stops.empty() || m.determinant() == 0 || !finiteMatrix(m)) {
            if (!style.stops.empty()) {
                setSourceColor(cr_, cx.apply(style.stops.back().color));
                cairo_fill(cr_);
            } else {
                cairo_new_path(cr_);
            }
            return;
        }
        cairo_pattern_t *p = style.kind == Kind::LinearGradient
            ? cairo_pattern_create_linear(-kGradientHalf, 0, kGradientHalf, 0)
            : cairo_pattern_create_radial(style.kind == Kind::FocalGradient ? style.focal * kGradientHalf : 0,
                                          0, 0, 0, 0, kGradientHalf);
        for (const GradientStop &s : style.stops) {
            Rgba c = cx.apply(s.color);
            cairo_pattern_add_color_stop_rgba(p, s.ratio / 255.0, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
        }
        cairo_pattern_set_extend(p, style.spread == 1 ? CAIRO_EXTEND_REFLECT
                                    : style.spread == 2 ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
        cairo_matrix_t pm = toCairo(m.inverted());
        cairo_pattern_set_matrix(p, &pm);
        cairo_set_source(cr_, p);
        cairo_fill(cr_);
        cairo_pattern_destroy(p);
        return;
    }
    case Kind::Bitmap: {
        Matrix m = toDevice * style.matrix;
        double pixelsPerBitmapPixel = std::sqrt(std::abs(m.determinant()));
        BitmapSurface bs = bitmaps && finiteMatrix(m) ? bitmaps->bitmap(style.bitmapId, pixelsPerBitmapPixel)
                                                      : BitmapSurface{};
        if (!bs.surface || m.determinant() == 0) {
            cairo_new_path(cr_);  // a missing bitmap draws nothing
            return;
        }
        cairo_surface_t *src = bs.surface;
        double alpha = 1;
        if (!cx.isIdentity() && inMask() == false) {
            if (cx.isAlphaOnly()) alpha = std::clamp(cx.aMult, 0.0, 1.0);
            else src = transformedSurface(bs.surface, cx);
        }
        cairo_pattern_t *p = cairo_pattern_create_for_surface(src);
        cairo_matrix_t pm = toCairo((m * Matrix::scale(bs.scale, bs.scale)).inverted());
        cairo_pattern_set_matrix(p, &pm);
        cairo_pattern_set_filter(p, style.smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
        cairo_pattern_set_extend(p, style.repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
        cairo_set_source(cr_, p);
        if (alpha >= 1) {
            cairo_fill(cr_);
        } else if (alpha > 0) {
            // Filled opaque into a group, then the group painted with the alpha: the same
            // coverage times alpha as clipping and painting with alpha, at a third of the cost.
            cairo_push_group(cr_);
            cairo_fill(cr_);
            cairo_pop_group_to_source(cr_);
            cairo_paint_with_alpha(cr_, alpha);
        } else {
            cairo_new_path(cr_);
        }
        cairo_pattern_destroy(p);
        return;
    }
    }
}

void CairoRenderer::drawShape(const Shape &shape, const Matrix &toDevice, const ColorTransform &cx,
                              BitmapSource *bitmaps, const Rgba *colorOverride) {
    if (!finiteMatrix(toDevice)) return;
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    bool masking = inMask();
    for (const ShapeLayer &layer : shape.layers) {
        for (const StyledPath &fp : layer.fillPaths) {
            if (fp.style >= layer.fills.size()) continue;
            cairo_new_path(cr_);
            for (const Contour &c : fp.contours) appendContour(c, toDevice, true);
            if (masking) {
                addMaskFill();
            } else if (colorOverride) {
                setSourceColor(cr_, cx.apply(*colorOverride));
                cairo_fill(cr_);
            } else {
                fillWithStyle(layer.fills[fp.style], toDevice, cx, bitmaps);
            }
        }
        double scale = std::sqrt(std::abs(toDevice.determinant()));
        for (const StyledPath &sp : layer.strokePaths) {
            if (sp.style >= layer.lines.size()) continue;
            const LineStyle &ls = layer.lines[sp.style];
            cairo_new_path(cr_);
            for (const Contour &c : sp.contours) appendContour(c, toDevice, c.end() == c.start && c.segments.size() > 1);
            cairo_set_line_width(cr_, std::max(1.0, ls.width * scale));
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
            if (masking) {
                if (strokeAddsNothingToMask()) {
                    cairo_new_path(cr_);
                    continue;
                }
                materializeMask();
                cairo_set_source_rgba(cr_, 0, 0, 0, 1);
            } else {
                setSourceColor(cr_, cx.apply(ls.color));
            }
            cairo_stroke(cr_);
        }
    }
    cairo_new_path(cr_);
}

void CairoRenderer::pushContent(const Bounds &deviceBounds) {
    cairo_save(cr_);
    double x0 = std::floor(std::max(0.0, deviceBounds.xMin)), y0 = std::floor(std::max(0.0, deviceBounds.yMin));
    double x1 = std::ceil(std::min<double>(width_, deviceBounds.xMax)), y1 = std::ceil(std::min<double>(height_, deviceBounds.yMax));
    cairo_rectangle(cr_, x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0));
    cairo_clip(cr_);
    cairo_push_group(cr_);
}

// The mask's fills are first only kept as paths: a mask that is one path (a rectangle or any
// other outline with the even-odd rule) clips the content, which is cheaper than rasterizing an
// alpha group and masking with it, and covers the same pixels. Anything else (several paths,
// strokes) is drawn into an alpha group as it comes.
void CairoRenderer::beginMask() {
    contentStack_.push_back(cairo_pop_group(cr_));
    masks_.push_back({});
    ++maskDepth_;
}

void CairoRenderer::addMaskFill() {
    PendingMask &mask = masks_.back();
    if (!mask.inGroup && mask.paths.empty()) {
        mask.paths.push_back(cairo_copy_path(cr_));
        cairo_new_path(cr_);
        return;
    }
    materializeMask();
    cairo_set_source_rgba(cr_, 0, 0, 0, 1);
    cairo_fill(cr_);
}

namespace {

// True when the path is one axis-aligned rectangle with whole-pixel corners; its box then.
bool pixelAlignedRectangle(const cairo_path_t *path, double &x0, double &y0, double &x1, double &y1) {
    std::vector<std::pair<double, double>> corners;
    bool closed = false;
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t &d = path->data[i];
        switch (d.header.type) {
        case CAIRO_PATH_MOVE_TO:
            if (!corners.empty() && !closed) return false;
            if (closed) break;  // the move to the start that follows a close
            [[fallthrough]];
        case CAIRO_PATH_LINE_TO:
            if (closed) return false;
            corners.emplace_back(path->data[i + 1].point.x, path->data[i + 1].point.y);
            break;
        case CAIRO_PATH_CURVE_TO:
            return false;
        case CAIRO_PATH_CLOSE_PATH:
            closed = true;
            break;
        }
    }
    if (corners.size() == 5 && corners.front() == corners.back()) corners.pop_back();
    if (corners.size() != 4) return false;
    for (auto [x, y] : corners)
        if (x != std::round(x) || y != std::round(y)) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        auto [ax, ay] = corners[i];
        auto [bx, by] = corners[(i + 1) % 4];
        if (ax != bx && ay != by) return false;  // not axis-aligned
        if (ax == bx && ay == by) return false;
    }
    x0 = std::min({corners[0].first, corners[1].first, corners[2].first});
    x1 = std::max({corners[0].first, corners[1].first, corners[2].first});
    y0 = std::min({corners[0].second, corners[1].second, corners[2].second});
    y1 = std::max({corners[0].second, corners[1].second, corners[2].second});
    return x1 > x0 && y1 > y0;
}

} // namespace

// A stroke of the mask that lies, where it can show, inside the mask's one fill, a rectangle
// of whole pixels, covers nothing more (the outline of a stage-sized mask).
bool CairoRenderer::strokeAddsNothingToMask() {
    const PendingMask &mask = masks_.back();
    if (mask.inGroup || mask.paths.size() != 1) return false;
    double rx0, ry0, rx1, ry1;
    if (!pixelAlignedRectangle(mask.paths.front(), rx0, ry0, rx1, ry1)) return false;
    double sx0, sy0, sx1, sy1, cx0, cy0, cx1, cy1;
    cairo_stroke_extents(cr_, &sx0, &sy0, &sx1, &sy1);
    cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
    sx0 = std::max(sx0, cx0), sy0 = std::max(sy0, cy0), sx1 = std::min(sx1, cx1), sy1 = std::min(sy1, cy1);
    if (sx0 >= sx1 || sy0 >= sy1) return true;  // nothing of it can show
    return sx0 >= rx0 && sy0 >= ry0 && sx1 <= rx1 && sy1 <= ry1;
}

bool CairoRenderer::beginRectangleClip(const Shape &mask, const Matrix &toDevice) {
    if (inMask() || !finiteMatrix(toDevice)) return false;
    const StyledPath *fill = nullptr;
    for (const ShapeLayer &layer : mask.layers)
        for (const StyledPath &fp : layer.fillPaths) {
            if (fp.style >= layer.fills.size()) continue;
            if (fill) return false;
            fill = &fp;
        }
    if (!fill) return false;
    cairo_new_path(cr_);
    for (const Contour &c : fill->contours) appendContour(c, toDevice, true);
    cairo_path_t *path = cairo_copy_path(cr_);
    cairo_new_path(cr_);
    double rx0, ry0, rx1, ry1;
    bool rectangle = pixelAlignedRectangle(path, rx0, ry0, rx1, ry1);
    cairo_path_destroy(path);
    if (!rectangle) return false;
    // Every outline must lie inside the rectangle where it can show.
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
    const double scale = std::sqrt(std::abs(toDevice.determinant()));
    for (const ShapeLayer &layer : mask.layers)
        for (const StyledPath &sp : layer.strokePaths) {
            if (sp.style >= layer.lines.size()) continue;
            cairo_new_path(cr_);
            for (const Contour &c : sp.contours) appendContour(c, toDevice, c.end() == c.start && c.segments.size() > 1);
            cairo_save(cr_);
            cairo_set_line_width(cr_, std::max(1.0, layer.lines[sp.style].width * scale));
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
            double sx0, sy0, sx1, sy1;
            cairo_stroke_extents(cr_, &sx0, &sy0, &sx1, &sy1);
            cairo_restore(cr_);
            cairo_new_path(cr_);
            sx0 = std::max(sx0, cx0), sy0 = std::max(sy0, cy0), sx1 = std::min(sx1, cx1), sy1 = std::min(sy1, cy1);
            if (sx0 < sx1 && sy0 < sy1 && (sx0 < rx0 || sy0 < ry0 || sx1 > rx1 || sy1 > ry1)) return false;
        }
    cairo_save(cr_);
    cairo_rectangle(cr_, rx0, ry0, rx1 - rx0, ry1 - ry0);
    cairo_clip(cr_);
    return true;
}

void CairoRenderer::endRectangleClip() {
    cairo_restore(cr_);
}

void CairoRenderer::materializeMask() {
    PendingMask &mask = masks_.back();
    if (mask.inGroup) return;
    cairo_path_t *current = cairo_copy_path(cr_);
    cairo_new_path(cr_);
    cairo_push_group_with_content(cr_, CAIRO_CONTENT_ALPHA);
    mask.inGroup = true;
    cairo_set_source_rgba(cr_, 0, 0, 0, 1);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    for (cairo_path_t *path : mask.paths) {
        cairo_append_path(cr_, path);
        cairo_fill(cr_);
        cairo_path_destroy(path);
    }
    mask.paths.clear();
    cairo_append_path(cr_, current);
    cairo_path_destroy(current);
}

void CairoRenderer::endMaskAndComposite() {
    PendingMask mask = masks_.back();
    masks_.pop_back();
    --maskDepth_;
    cairo_pattern_t *content = contentStack_.back();
    contentStack_.pop_back();
    if (mask.inGroup) {
        cairo_pattern_t *group = cairo_pop_group(cr_);
        cairo_set_source(cr_, content);
        cairo_mask(cr_, group);
        cairo_pattern_destroy(group);
    } else if (!mask.paths.empty()) {
        cairo_new_path(cr_);
        cairo_append_path(cr_, mask.paths.front());
        cairo_path_destroy(mask.paths.front());
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(cr_);
        cairo_set_source(cr_, content);
        cairo_paint(cr_);
    }  // an empty mask shows nothing of the content
    cairo_pattern_destroy(content);
    cairo_restore(cr_);
}

uint32_t CairoRenderer::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    cairo_surface_flush(surface_);
    const unsigned char *data = cairo_image_surface_get_data(surface_);
    return reinterpret_cast<const uint32_t *>(data + y * cairo_image_surface_get_stride(surface_))[x];
}

bool CairoRenderer::writePng(const std::string &path) const {
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

} // namespace quillo::swfplayer
