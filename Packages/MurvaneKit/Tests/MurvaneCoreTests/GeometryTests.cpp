// Geometry helpers.
#include "MurvaneCore/Geometry.h"

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::Geometry;

namespace {

// Pins the rectangle, size and point helpers to exact results, with no state shared between the
// calls. The inputs are chosen so that rounding, centring and zero-sized input show up in the
// expected numbers. Rectangles come first, then sizes and points.
TEST(GeometryTest, Rectangles)
{
    EXPECT_DOUBLE_EQ(overlapRatio(QRectF(0, 0, 10, 10), QRectF(0, 0, 10, 10)), 1);
    EXPECT_DOUBLE_EQ(overlapRatio(QRectF(0, 0, 10, 10), QRectF(10, 0, 10, 10)), 0);
    // The overlap of 5 by 10 is 50, half of one rectangle's area of 100; dividing by the union of
    // 150 would give a third.
    EXPECT_DOUBLE_EQ(overlapRatio(QRectF(0, 0, 10, 10), QRectF(5, 0, 10, 10)), 0.5);
    EXPECT_DOUBLE_EQ(halfWidth(QRectF(0, 0, 101, 1)), 50);
    EXPECT_DOUBLE_EQ(thirdWidth(QRectF(0, 0, 100, 1)), 33);
    EXPECT_EQ(clamped(QRectF(90, 0, 30, 10), QRectF(0, 0, 100, 100)), QRectF(70, 0, 30, 10));
    EXPECT_EQ(clamped(QRectF(-5, 0, 300, 10), QRectF(0, 0, 100, 100)), QRectF(0, 0, 100, 10));
    // 1000 / (16 / 9) gives a height of 562.5, and half of the spare 437.5 becomes the top offset
    // of 218.75.
    EXPECT_EQ(aspectFit(QRectF(0, 0, 1000, 1000), 16.0 / 9.0), QRectF(0, 218.75, 1000, 562.5));
    EXPECT_EQ(scaled(QRectF(1, 2, 10, 10), QSizeF(0, 5), QSizeF(5, 5)), QRectF());
    EXPECT_EQ(scaled(QRectF(1, 2, 10, 10), QSizeF(3, 2), QSizeF(2, 3)), QRectF(1, 2, 6, 15));
    // The 30 is a coordinate, not a width: starting at x 10, the slice is 20 wide.
    const auto [slice, remainder] = divided(QRectF(10, 0, 100, 10), 30, RectEdge::minX);
    EXPECT_EQ(slice, QRectF(10, 0, 20, 10));
    EXPECT_EQ(remainder, QRectF(30, 0, 80, 10));
    EXPECT_EQ(divided(QRectF(0, 0, 100, 10), 70, RectEdge::maxX).first, QRectF(70, 0, 30, 10));
    EXPECT_EQ(following(QRectF(5, 5, 1, 1), QRectF(0, 0, 2, 2), QRectF(10, 20, 4, 4)), QRectF(15, 25, 1, 1));
    EXPECT_EQ(aspectFill(QRectF(0, 0, 100, 100), QSizeF(2, 1)), QRectF(-50, 0, 200, 100));
    EXPECT_EQ(inset(QRectF(0, 0, 100, 100), QMarginsF(1, 2, 3, 4)), QRectF(1, 2, 96, 94));
}

TEST(GeometryTest, SizesAndPoints)
{
    EXPECT_EQ(fitted(QSizeF(100, 100), 2.0), QSizeF(100, 50));
    EXPECT_EQ(filled(QSizeF(100, 100), QSizeF(2, 1)), QSizeF(200, 100));
    // A zero side gives no usable ratio, so the size comes back unchanged.
    EXPECT_EQ(filled(QSizeF(100, 100), QSizeF(0, 1)), QSizeF(100, 100));
    EXPECT_EQ(rounded(QPointF(1.5, -1.5)), QPointF(2, -2));
    EXPECT_EQ(flipped(QPointF(3, 10), QRectF(0, 0, 50, 100)), QPointF(3, 90));
    EXPECT_EQ(plus(QSizeF(10, 10), insets(1, 2)), QSizeF(12, 14));
    EXPECT_DOUBLE_EQ(Rounding::standard(), 10);
}

} // namespace
