#pragma once
// A shape as the renderer draws it: per style layer, the closed contours of every fill style
// and the open or closed runs of every line style. AssembleShape builds it from the edges of the
// file, where each edge names the fill on its left (fill 0) and on its right (fill 1).

#include "platform/swfplayer/Geometry.h"

#include <cstdint>
#include <vector>

namespace quillo::swfplayer {

struct GradientStop {
    uint8_t ratio = 0;
    Rgba color;
};

struct FillStyle {
    enum class Kind { Solid, LinearGradient, RadialGradient, FocalGradient, Bitmap };
    Kind kind = Kind::Solid;
    Rgba color;                      // Solid
    Matrix matrix;                   // gradient square or bitmap pixels to shape space
    std::vector<GradientStop> stops; // gradients
    int spread = 0;                  // 0 pad, 1 reflect, 2 repeat
    bool linearRgb = false;
    double focal = 0;      // FocalGradient, -1..1
    uint16_t bitmapId = 0; // Bitmap
    bool repeat = false;
    bool smooth = true;
};

struct LineStyle {
    double width = 0; // twips; 0 draws a hairline
    Rgba color;
};

struct Segment {
    bool curve = false;
    Point control;
    Point to;
};

struct Contour {
    Point start;
    std::vector<Segment> segments;
    Point end() const { return segments.empty() ? start : segments.back().to; }
};

struct StyledPath {
    uint32_t style = 0; // index into the layer's fills or lines
    std::vector<Contour> contours;
};

struct ShapeLayer {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
    std::vector<StyledPath> fillPaths;   // in fill style order
    std::vector<StyledPath> strokePaths; // in line style order
};

struct Shape {
    Bounds bounds;
    std::vector<ShapeLayer> layers;
};

// What the reader collects from shape records: one edge with its 1-based styles (0 = none).
struct ShapeEdge {
    Point from;
    Segment segment;
    uint32_t fill0 = 0, fill1 = 0, line = 0;
};

struct RawShapeLayer {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
    std::vector<ShapeEdge> edges;
};

// Chains the edges of each fill style into closed contours (an edge that has the style on its
// left is walked backwards), and the edges of each line style into runs in drawing order.
ShapeLayer AssembleShapeLayer(RawShapeLayer raw);

} // namespace quillo::swfplayer
