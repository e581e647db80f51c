#pragma once
// Affine matrices, colour transforms and colours as the player composes them down the display tree.
// Coordinates are in twips (1/20 pixel) unless a name says otherwise.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/swfformat/Twips.h"

namespace quillo::swfplayer {

using swfformat::Twips;

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba &) const = default;
};

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point &) const = default;
};

struct Bounds {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool Empty() const { return xMax <= xMin || yMax <= yMin; }
};

// x' = a*x + c*y + tx, y' = b*x + d*y + ty (the file's ScaleX, RotateSkew0, RotateSkew1, ScaleY).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Matrix Translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Matrix Scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

    // this * other: apply `other` first, then this (a parent's matrix times a child's).
    Matrix operator*(const Matrix &o) const
    {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Point Apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    double Determinant() const { return a * d - b * c; }
    // The inverse; a singular matrix gives the identity scaled to nothing (all zero) so callers
    // never divide by zero.
    Matrix Inverted() const
    {
        double det = Determinant();
        if (det == 0 || !std::isfinite(det))
            return {0, 0, 0, 0, 0, 0};
        double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
    bool operator==(const Matrix &) const = default;
};

Bounds TransformBounds(const Matrix &m, const Bounds &b);

// A shape drawn at one stage pixel per image pixel, neither turned nor scaled, moved to whole
// pixels. Shapes that meet along an edge inside a pixel (two photos sliding side by side) each
// cover only part of that pixel and are blended one after the other, so the background would
// show through the seam as a faint line. At that scale the move is under half a pixel.
inline Matrix PixelAligned(const Matrix &m)
{
    constexpr double kOnePixel = Twips::ToPixels(1); // shape coordinates are twips
    if (m.b != 0 || m.c != 0 || std::abs(m.a - kOnePixel) > 1e-12 || std::abs(m.d - kOnePixel) > 1e-12)
        return m;
    // Halves round the same way on both sides of zero, so shapes a whole width apart stay joined.
    return {m.a, 0, 0, m.d, std::floor(m.tx + 0.5), std::floor(m.ty + 0.5)};
}

// Colour transform: channel' = clamp(channel * mult + add), mult 1.0 = unchanged, add in 0..255.
struct ColorTransform {
    double rMult = 1, gMult = 1, bMult = 1, aMult = 1;
    double rAdd = 0, gAdd = 0, bAdd = 0, aAdd = 0;

    // parent * child: the child's transform applied first.
    ColorTransform operator*(const ColorTransform &o) const
    {
        return {rMult * o.rMult,       gMult * o.gMult,       bMult * o.bMult,       aMult * o.aMult,
                rMult * o.rAdd + rAdd, gMult * o.gAdd + gAdd, bMult * o.bAdd + bAdd, aMult * o.aAdd + aAdd};
    }
    Rgba Apply(Rgba c) const
    {
        auto ch = [](double v, double m, double ad) {
            return static_cast<uint8_t>(std::clamp(std::floor(v * m + ad), 0.0, 255.0));
        };
        return {ch(c.r, rMult, rAdd), ch(c.g, gMult, gAdd), ch(c.b, bMult, bAdd), ch(c.a, aMult, aAdd)};
    }
    bool IsIdentity() const
    {
        return rMult == 1 && gMult == 1 && bMult == 1 && aMult == 1 && rAdd == 0 && gAdd == 0 && bAdd == 0 && aAdd == 0;
    }
    // Only the alpha multiplier differs from identity: drawable with a plain opacity.
    bool IsAlphaOnly() const
    {
        return rMult == 1 && gMult == 1 && bMult == 1 && rAdd == 0 && gAdd == 0 && bAdd == 0 && aAdd == 0;
    }
    bool operator==(const ColorTransform &) const = default;
};

} // namespace quillo::swfplayer
