/*
 * Builds a shape's records incrementally from pen calls and writes them as a DefineShape tag.
 * Style changes and moves are held pending and emitted as one style-change record only when the
 * next edge is drawn. Each edge grows running bounds, which Bounds pads by half the widest line.
 * Lines and curves too long for a record's delta fields are split, and circles use enough
 * quadratic arcs to stay within a tolerance. At save time, bitmap fills get their bitmap's id,
 * plus a stretch when the bitmap was stored reduced. The C functions below convert to twips and
 * ignore handles that are not shapes.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "platform/swfkit/KitObjects.h"

using namespace quillo::swfformat;

namespace quillo::swfkit {

namespace {
// Edges longer than this are split: a delta field holds at most 17 signed bits.
constexpr std::int32_t kMaxDelta = 65535;
// The largest distance a drawn circle may stray from the true one, in twips (a quarter pixel,
// leaving room for rounding the points to whole twips).
constexpr double kCircleTolerance = 5.0;

// Makes a fill matrix map bitmap pixels that stand for `sx` x `sy` pixels of the original.
void StretchBitmapFill(Matrix &m, double sx, double sy)
{
    // An unreduced bitmap keeps its matrix untouched.
    if (sx == 1 && sy == 1)
        return;
    // Multiplies a fixed-point matrix entry by the factor, rounding to nearest: stretched by 2,
    // 65536 becomes 131072.
    const auto stretch = [](std::int32_t fixed, double by) {
        return static_cast<std::int32_t>(std::lround(static_cast<double>(fixed) * by));
    };
    // In the SWF matrix, scaleX and rotateSkew0 both multiply a bitmap x coordinate, and
    // rotateSkew1 and scaleY a y coordinate, so each pair takes its own axis's factor.
    m.scaleX = stretch(m.scaleX, sx);
    m.rotateSkew0 = stretch(m.rotateSkew0, sx);
    m.rotateSkew1 = stretch(m.rotateSkew1, sy);
    m.scaleY = stretch(m.scaleY, sy);
}
} // namespace

ShapeImpl::ShapeImpl() = default;
ShapeImpl::~ShapeImpl() = default;

SWFFill ShapeImpl::AddFill(const FillStyle &fill, BitmapImpl *bitmap)
{
    // Fills are never merged, so each call adds a style whose 1-based index is the new count.
    m_shape.styles.fills.push_back(fill);
    // Bitmaps are kept in the order of their bitmap fills; WriteDefinition pairs them by that
    // order.
    if (bitmap)
        m_bitmaps.push_back(bitmap);
    // The handle remembers its shape so the fill setters can refuse a fill from another shape; the
    // shape owns the handle.
    auto handle = std::make_unique<SWFFill_s>();
    handle->shape = this;
    handle->index = static_cast<std::uint32_t>(m_shape.styles.fills.size());
    m_fillHandles.push_back(std::move(handle));
    return m_fillHandles.back().get();
}

void ShapeImpl::SetLine(std::uint16_t widthTwips, Rgba color)
{
    const LineStyle line{widthTwips, color};
    auto &lines = m_shape.styles.lines;
    // Equal line styles are reused, so switching back to an earlier width and colour adds no
    // style.
    auto it = std::find(lines.begin(), lines.end(), line);
    if (it == lines.end()) {
        lines.push_back(line);
        it = lines.end() - 1;
    }
    // The index is 1-based: the first line style gives 1.
    m_pendingLine = static_cast<std::uint32_t>(it - lines.begin() + 1);
}

void ShapeImpl::SetFill0(std::uint32_t index) { m_pendingFill0 = index; }
void ShapeImpl::SetFill1(std::uint32_t index) { m_pendingFill1 = index; }

void ShapeImpl::FlushStyleChange(bool forceMove)
{
    // A move is needed after MoveTo, or when the pen is not where the last record left it.
    const bool move = forceMove || m_moved || m_penX != m_drawX || m_penY != m_drawY;
    // Nothing pending and the pen in place: the new edge continues the current path without a
    // record.
    if (!move && !m_pendingFill0 && !m_pendingFill1 && !m_pendingLine)
        return;
    StyleChangeRecord sc;
    if (move)
        sc.moveTo = Point{m_penX, m_penY};
    sc.fillStyle0 = m_pendingFill0;
    sc.fillStyle1 = m_pendingFill1;
    sc.lineStyle = m_pendingLine;
    // Only an index naming an existing line style counts toward the bounds padding.
    if (m_pendingLine) {
        const auto &lines = m_shape.styles.lines;
        if (*m_pendingLine > 0 && *m_pendingLine <= lines.size()) {
            m_usesLine = true;
            m_widestLine = std::max(m_widestLine, lines[*m_pendingLine - 1].width);
        }
    }
    m_shape.records.push_back(sc);
    m_pendingFill0.reset();
    m_pendingFill1.reset();
    m_pendingLine.reset();
    m_moved = false;
    m_drawX = m_penX;
    m_drawY = m_penY;
    // The start point of the new path is part of the edge bounds.
    GrowEdgeBounds(m_penX, m_penY);
}

void ShapeImpl::GrowEdgeBounds(double x, double y)
{
    // The first point sets the box instead of widening it from zero, so a shape lying wholly at x
    // = 100 gets minX 100, not 0.
    if (!m_hasEdges) {
        m_minX = m_maxX = x;
        m_minY = m_maxY = y;
        m_hasEdges = true;
        return;
    }
    m_minX = std::min(m_minX, x);
    m_maxX = std::max(m_maxX, x);
    m_minY = std::min(m_minY, y);
    m_maxY = std::max(m_maxY, y);
}

void ShapeImpl::MoveTo(std::int32_t x, std::int32_t y)
{
    // Only records the pen. The move record is written by the next edge, so several moves in a row
    // produce one record.
    m_penX = x;
    m_penY = y;
    m_moved = true;
}

void ShapeImpl::LineTo(std::int32_t x, std::int32_t y)
{
    FlushStyleChange(false);
    GrowEdgeBounds(m_drawX, m_drawY);
    // Computed in 64 bits, since two int32 coordinates can differ by more than int32 holds.
    std::int64_t dx = static_cast<std::int64_t>(x) - m_drawX;
    std::int64_t dy = static_cast<std::int64_t>(y) - m_drawY;
    // The longer axis divided by kMaxDelta, rounded up, with a minimum of 1: dx 150000 and dy 10
    // give 3 pieces.
    const std::int64_t pieces = std::max<std::int64_t>(1, (std::max(std::llabs(dx), std::llabs(dy)) + kMaxDelta - 1) / kMaxDelta);
    std::int32_t fromX = m_drawX, fromY = m_drawY;
    for (std::int64_t i = 1; i <= pieces; ++i) {
        // Each end point comes from a proportion of the whole delta rather than from added steps,
        // so rounding never accumulates and the last piece ends exactly at (x, y).
        const auto toX = static_cast<std::int32_t>(m_drawX + dx * i / pieces);
        const auto toY = static_cast<std::int32_t>(m_drawY + dy * i / pieces);
        m_shape.records.push_back(StraightEdgeRecord{toX - fromX, toY - fromY});
        fromX = toX;
        fromY = toY;
    }
    m_drawX = m_penX = x;
    m_drawY = m_penY = y;
    GrowEdgeBounds(x, y);
}

void ShapeImpl::CurveTo(std::int32_t cx, std::int32_t cy, std::int32_t ax, std::int32_t ay)
{
    FlushStyleChange(false);
    // The control delta and the anchor delta are each limited; the largest of the four components
    // decides whether to split.
    const std::int64_t largest = std::max({std::llabs(static_cast<std::int64_t>(cx) - m_drawX),
                                           std::llabs(static_cast<std::int64_t>(cy) - m_drawY),
                                           std::llabs(static_cast<std::int64_t>(ax) - cx),
                                           std::llabs(static_cast<std::int64_t>(ay) - cy)});
    if (largest > kMaxDelta) {
        // Too long for one record: split the curve in halves (de Casteljau).
        const double x0 = m_drawX, y0 = m_drawY;
        // m1 and m2 are the midpoints of the two control legs, and their midpoint lies on the
        // curve at t = 0.5. Each half is a quadratic with control m1 or m2, and recursion
        // continues until both halves fit.
        const double m1x = (x0 + cx) / 2, m1y = (y0 + cy) / 2, m2x = (double(cx) + ax) / 2, m2y = (double(cy) + ay) / 2;
        auto r = [](double v) { return static_cast<std::int32_t>(std::lround(v)); };
        CurveTo(r(m1x), r(m1y), r((m1x + m2x) / 2), r((m1y + m2y) / 2));
        CurveTo(r(m2x), r(m2y), ax, ay);
        return;
    }
    const double x0 = m_drawX, y0 = m_drawY;
    GrowEdgeBounds(x0, y0);
    GrowEdgeBounds(ax, ay);
    // The curve's own extremes (where its derivative is zero), not its control point.
    auto extreme = [](double p0, double p1, double p2, double &t) {
        // The derivative is zero at t = (p0 - p1) / d. For example, p0 = 0, p1 = 10, p2 = 0 gives
        // d = -20, t = 0.5, and an extreme at 5. When d is 0, there is no interior extreme.
        const double d = p0 - 2 * p1 + p2;
        if (d == 0)
            return false;
        t = (p0 - p1) / d;
        return t > 0 && t < 1;
    };
    auto at = [](double p0, double p1, double p2, double t) {
        return (1 - t) * (1 - t) * p0 + 2 * (1 - t) * t * p1 + t * t * p2;
    };
    double t;
    if (extreme(x0, cx, ax, t))
        GrowEdgeBounds(at(x0, cx, ax, t), at(y0, cy, ay, t));
    if (extreme(y0, cy, ay, t))
        GrowEdgeBounds(at(x0, cx, ax, t), at(y0, cy, ay, t));
    // Stored as the curved edge record holds them: the control relative to the start, and the
    // anchor relative to the control.
    m_shape.records.push_back(CurvedEdgeRecord{cx - m_drawX, cy - m_drawY, ax - cx, ay - cy});
    m_drawX = m_penX = ax;
    m_drawY = m_penY = ay;
}

void ShapeImpl::Circle(double r)
{
    // A negative radius is drawn as its magnitude. A non-finite radius, or one above 1e8 twips,
    // draws nothing.
    r = std::abs(r);
    if (!std::isfinite(r) || r > 1e8)
        return;
    const double cx = m_penX, cy = m_penY;
    // Quadratic arcs of angle 2h lie outside the circle, farthest at their middle, by
    // r * ((cos h + 1 / cos h) / 2 - 1). Enough arcs to stay within the tolerance.
    int n = 8;
    // n doubles from 8, up to 1024 arcs, until the error fits. For r = 2000 twips, n = 8 strays
    // about 6.3 twips, while n = 16 strays about 0.4, so 16 arcs are drawn.
    while (n < 1024) {
        const double h = std::numbers::pi / n;
        if (r * ((std::cos(h) + 1 / std::cos(h)) / 2 - 1) <= kCircleTolerance)
            break;
        n *= 2;
    }
    const double h = std::numbers::pi / n;
    // A control point at r / cos h on the arc's bisector makes the arc tangent to the circle at
    // both ends.
    const double controlRadius = r / std::cos(h);
    auto round = [](double v) { return static_cast<std::int32_t>(std::lround(v)); };
    // From the top, clockwise on the stage (y grows downwards), so a right fill is the inside.
    MoveTo(round(cx), round(cy - r));
    for (int i = 1; i <= n; ++i) {
        // Arc i spans angles 2(i-1)h to 2ih with its control at the middle angle, measured from
        // the top, with x from the sine and y from minus the cosine.
        const double mid = (2 * i - 1) * h;
        const double end = 2 * i * h;
        CurveTo(round(cx + controlRadius * std::sin(mid)), round(cy - controlRadius * std::cos(mid)),
                round(cx + r * std::sin(end)), round(cy - r * std::cos(end)));
    }
    // The pen returns to the centre, as it was before.
    MoveTo(round(cx), round(cy));
}

Rect ShapeImpl::Bounds() const
{
    if (!m_hasEdges)
        return Rect{};
    // Lines reach half their width past the edges: edges spanning 0 to 100 with a 40-twip line
    // give -20 to 120.
    const double half = m_usesLine ? m_widestLine / 2.0 : 0.0;
    // Floor and ceil keep fractional curve extremes inside the whole-twip box.
    return Rect{static_cast<std::int32_t>(std::floor(m_minX - half)), static_cast<std::int32_t>(std::ceil(m_maxX + half)),
                static_cast<std::int32_t>(std::floor(m_minY - half)), static_cast<std::int32_t>(std::ceil(m_maxY + half))};
}

int ShapeImpl::Version() const
{
    const auto &styles = m_shape.styles;
    // Any translucent solid fill or line colour needs DefineShape3, the shape tag that stores
    // alpha.
    const bool alpha = std::any_of(styles.fills.begin(), styles.fills.end(),
                                   [](const FillStyle &f) { return f.type == FillSolid && f.color.a != 255; }) ||
                       std::any_of(styles.lines.begin(), styles.lines.end(),
                                   [](const LineStyle &l) { return l.color.a != 255; });
    if (alpha)
        return 3;
    // 255 or more styles of one kind need DefineShape2's extended style count.
    if (styles.fills.size() >= 255 || styles.lines.size() >= 255)
        return 2;
    return 1;
}

void ShapeImpl::DefineDependencies(SaveContext &ctx)
{
    // Bitmaps are defined before the shape takes its id, so IdOf finds each one in
    // WriteDefinition.
    for (BitmapImpl *bitmap : m_bitmaps)
        ctx.Define(bitmap);
}

void ShapeImpl::WriteDefinition(SaveContext &ctx, std::uint16_t id)
{
    DefineShapeTag tag;
    tag.id = id;
    tag.bounds = Bounds();
    // A copy, so the ids and stretches written into it leave the shape's own fills unchanged.
    tag.shape = m_shape;
    // Bitmap fills name their bitmap by its id in this movie. A bitmap stored with fewer pixels
    // than the photo has is stretched by its fill so that it covers the photo's own size.
    std::size_t next = 0;
    // The n-th bitmap fill takes the n-th bitmap in m_bitmaps.
    for (FillStyle &fill : tag.shape.styles.fills)
        if (IsBitmapFill(fill.type) && next < m_bitmaps.size()) {
            BitmapImpl *bitmap = m_bitmaps[next++];
            // Waits for any background reduction, so the stored size read below is final.
            bitmap->Finish();
            fill.bitmapId = ctx.IdOf(bitmap);
            // A photo 4000 pixels wide stored at 1000 gives a factor of 4, so each stored pixel
            // covers four of the photo's.
            if (bitmap->storedWidth > 0 && bitmap->storedHeight > 0)
                StretchBitmapFill(fill.matrix, static_cast<double>(bitmap->width) / bitmap->storedWidth,
                                  static_cast<double>(bitmap->height) / bitmap->storedHeight);
        }
    tag.version = static_cast<std::uint8_t>(Version());
    ctx.Out().WriteTag(tag);
}

} // namespace quillo::swfkit

using namespace quillo::swfkit;

namespace {
ShapeImpl *AsShape(SWFShape shape) { return dynamic_cast<ShapeImpl *>(shape); }
} // namespace

SWFShape newSWFShape(void) { return NewBlock<ShapeImpl>(); }

SWFFill SWFShape_addSolidFill(SWFShape shape, byte r, byte g, byte b, byte a)
{
    ShapeImpl *impl = AsShape(shape);
    if (!impl)
        return nullptr;
    FillStyle fill;
    fill.color = Rgba{r, g, b, a};
    return impl->AddFill(fill, nullptr);
}

void SWFShape_setLine(SWFShape shape, unsigned short width, byte r, byte g, byte b, byte a)
{
    if (ShapeImpl *impl = AsShape(shape)) {
        // Clamped to the 16-bit line width field, 0 to 65535 twips.
        const std::int32_t twips = std::clamp(ToTwips(width), 0, 0xFFFF);
        impl->SetLine(static_cast<std::uint16_t>(twips), Rgba{r, g, b, a});
    }
}

void SWFShape_setRightFill(SWFShape shape, SWFFill fill)
{
    // A null fill, or one made by another shape, sets style 0.
    if (ShapeImpl *impl = AsShape(shape))
        impl->SetFill1(fill && fill->shape == impl ? fill->index : 0);
}

void SWFShape_setLeftFill(SWFShape shape, SWFFill fill)
{
    if (ShapeImpl *impl = AsShape(shape))
        impl->SetFill0(fill && fill->shape == impl ? fill->index : 0);
}

void SWFShape_movePenTo(SWFShape shape, double x, double y)
{
    if (ShapeImpl *impl = AsShape(shape))
        impl->MoveTo(ToTwips(x), ToTwips(y));
}

void SWFShape_drawLineTo(SWFShape shape, double x, double y)
{
    if (ShapeImpl *impl = AsShape(shape))
        impl->LineTo(ToTwips(x), ToTwips(y));
}

void SWFShape_drawCircle(SWFShape shape, double r)
{
    // The radius stays a double, so Circle rounds each point itself.
    if (ShapeImpl *impl = AsShape(shape))
        impl->Circle(Twips::FromPixels(r));
}

SWFShape newSWFShapeFromBitmap(SWFBitmap bitmap, int flag)
{
    auto *impl = dynamic_cast<BitmapImpl *>(bitmap);
    if (!impl) {
        ReportError("no bitmap for the shape");
        return nullptr;
    }
    // An unknown fill kind falls back to a clipped bitmap fill.
    if (!IsBitmapFill(static_cast<std::uint8_t>(flag))) {
        ReportWarning("unknown bitmap fill kind; using a clipped fill");
        flag = FillClippedBitmap;
    }
    ShapeImpl *shape = NewBlock<ShapeImpl>();
    FillStyle fill;
    fill.type = static_cast<std::uint8_t>(flag);
    // One bitmap pixel to one stage unit.
    fill.matrix.scaleX = fill.matrix.scaleY = ToFixed16(Twips::kPerPixel);
    SWFFill handle = shape->AddFill(fill, impl);
    // The rectangle below runs clockwise with y growing downwards, so the right fill covers its
    // inside.
    shape->SetFill1(handle->index);
    // The rectangle takes the photo's upright size, not the possibly smaller stored size.
    const std::int32_t w = ToTwips(impl->width), h = ToTwips(impl->height);
    shape->MoveTo(0, 0);
    shape->LineTo(w, 0);
    shape->LineTo(w, h);
    shape->LineTo(0, h);
    shape->LineTo(0, 0);
    return shape;
}
