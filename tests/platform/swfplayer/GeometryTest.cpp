/*
 * Checks the player's affine matrices and colour transforms. It confirms that parent * child
 * applies the child first, that inverting undoes a matrix and turns a singular one into all zeros,
 * and that transformed bounds enclose the rotated corners. It also checks that colour transforms
 * multiply, add and clamp per channel, and that composing two of them equals applying the child
 * and then the parent.
 */
#include "platform/swfplayer/Geometry.h"

#include <gtest/gtest.h>

namespace quillo::swfplayer {
namespace {

// Compares all six fields within a tolerance, because a product with an inverse leaves rounding
// error.
void ExpectNear(const Matrix &a, const Matrix &b)
{
    EXPECT_NEAR(a.a, b.a, 1e-9);
    EXPECT_NEAR(a.b, b.b, 1e-9);
    EXPECT_NEAR(a.c, b.c, 1e-9);
    EXPECT_NEAR(a.d, b.d, 1e-9);
    EXPECT_NEAR(a.tx, b.tx, 1e-9);
    EXPECT_NEAR(a.ty, b.ty, 1e-9);
}

TEST(Matrix, ParentTimesChildAppliesTheChildFirst)
{
    Matrix parent = Matrix::Translate(100, 0) * Matrix::Scale(2, 2);
    Matrix child = Matrix::Translate(10, 5);
    Point p = (parent * child).Apply({1, 1});
    // Traced: the child moves (1,1) to (11,6), the parent's scale gives (22,12), and its
    // translation gives (122,12).
    EXPECT_DOUBLE_EQ(p.x, 100 + 2 * 11);
    EXPECT_DOUBLE_EQ(p.y, 2 * 6);
    // a rotation by 90 degrees: x' = -y, y' = x
    Matrix rot{0, 1, -1, 0, 0, 0};
    Point q = rot.Apply({3, 4});
    EXPECT_DOUBLE_EQ(q.x, -4);
    EXPECT_DOUBLE_EQ(q.y, 3);
}

TEST(Matrix, InverseUndoesAndSingularGivesZero)
{
    Matrix m{1.5, 0.25, -0.5, 2, 30, -7};
    ExpectNear(m * m.Inverted(), Matrix{});
    ExpectNear(m.Inverted() * m, Matrix{});
    // A zero determinant gives every field zero, the translation included, not just the linear
    // part.
    ExpectNear(Matrix{0, 0, 0, 0, 5, 5}.Inverted(), Matrix{0, 0, 0, 0, 0, 0});
}

TEST(Matrix, TransformBoundsCoversRotatedCorners)
{
    // The corners (0,0), (10,0), (0,20) and (10,20) map by x' = -y, y' = x to (0,0), (0,10),
    // (-20,0) and (-20,10), so the box spans -20..0 by 0..10.
    Bounds b = TransformBounds(Matrix{0, 1, -1, 0, 0, 0}, Bounds{0, 0, 10, 20});
    EXPECT_DOUBLE_EQ(b.xMin, -20);
    EXPECT_DOUBLE_EQ(b.xMax, 0);
    EXPECT_DOUBLE_EQ(b.yMin, 0);
    EXPECT_DOUBLE_EQ(b.yMax, 10);
}

TEST(ColorTransform, AppliesMultiplyThenAddAndClamps)
{
    struct Case {
        ColorTransform cx;
        Rgba in, out;
    } cases[] = {
        {{}, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {{0.5, 0.5, 0.5, 0.5, 0, 0, 0, 0}, {200, 100, 50, 255}, {100, 50, 25, 127}},
        {{1, 1, 1, 1, 100, -100, 0, 0}, {200, 50, 7, 255}, {255, 0, 7, 255}},
        {{-1, 1, 1, 1, 255, 0, 0, -55}, {55, 1, 2, 255}, {200, 1, 2, 200}},
    };
    // Traced: 255 * 0.5 = 127.5 comes out as 127; 200 + 100 clamps to 255 and 50 - 100 to 0; in
    // the last case red is -55 + 255 = 200 and alpha is 255 - 55 = 200.
    for (const Case &c : cases)
        EXPECT_EQ(c.cx.Apply(c.in), c.out);
}

TEST(ColorTransform, CompositionEqualsApplyingChildThenParent)
{
    ColorTransform parent{0.5, 1, 2, 0.5, 10, 0, -20, 0};
    ColorTransform child{2, 0.5, 1, 0.5, -30, 40, 5, 20};
    Rgba c{120, 60, 30, 200};
    ColorTransform both = parent * child;
    // no clamping in between for these values, so the results agree exactly
    Rgba step = child.Apply(c);
    Rgba twice = parent.Apply(step);
    Rgba once = both.Apply(c);
    // A tolerance of one step allows for rounding to whole channel values after each of two
    // applies versus once.
    EXPECT_NEAR(once.r, twice.r, 1);
    EXPECT_NEAR(once.g, twice.g, 1);
    EXPECT_NEAR(once.b, twice.b, 1);
    EXPECT_NEAR(once.a, twice.a, 1);
    EXPECT_TRUE(ColorTransform{}.IsIdentity());
    // Scaling alpha alone counts as alpha-only; both scales and offsets red, green and blue, so it
    // does not.
    EXPECT_TRUE((ColorTransform{1, 1, 1, 0.3, 0, 0, 0, 0}).IsAlphaOnly());
    EXPECT_FALSE(both.IsAlphaOnly());
}

} // namespace
} // namespace quillo::swfplayer
