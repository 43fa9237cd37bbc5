// The contrast helper against known WCAG values and a drawn image at scale 1 and 2.
#include "MurvaneTestSupport/Contrast.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace murvane::test;

// The ratio is (lighter + 0.05) / (darker + 0.05) over relative luminances, so white on black
// gives 1.05 / 0.05 = 21. Argument order must not matter, hence the swapped pair, and equal
// colours give 1.
TEST(Contrast, KnownRatios)
{
    struct Case
    {
        QColor a, b;
        double expected;
    };
    const Case cases[] = {
        {Qt::white, Qt::black, 21.0},
        {Qt::black, Qt::white, 21.0},
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48}, // the classic grey just under 4.5
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
        {QColor(0xFF, 0x63, 0x63), Qt::white, 2.91},
        {QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56), 1.0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(contrast::ratio(c.a, c.b), c.expected, 0.01) << c.a.name().toStdString();
}

// One drawing is checked at both pixel densities: all rectangles are in logical units, so the same
// expectations must hold whether a unit is one pixel or two.
TEST(Contrast, MeasuresTheMarkAgainstItsBackgroundAtEveryScale)
{
    for (qreal scale : {1.0, 2.0}) {
        QImage image(QSize(40, 20) * scale, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so that it draws in logical coordinates; at scale 2 the
        // 80x40 pixels still span 40x20 units.
        image.setDevicePixelRatio(scale);
        image.fill(QColor(0x20, 0x20, 0x20));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), 2)); // whole pixels at its centre, soft ends
        painter.drawLine(QPointF(5, 5), QPointF(5, 15));
        painter.fillRect(QRect(30, 0, 10, 20), Qt::white); // outside the measured region
        painter.end();

        const contrast::Measurement mark = contrast::measure(image, QRect(0, 0, 20, 20));
        EXPECT_EQ(mark.background, QColor(0x20, 0x20, 0x20));
        EXPECT_EQ(mark.foreground, QColor(0xA0, 0xA0, 0xA0)) << mark.describe();
        EXPECT_NEAR(mark.ratio, contrast::ratio(QColor(0xA0, 0xA0, 0xA0), QColor(0x20, 0x20, 0x20)), 0.01);
        // Widening the region takes in the white bar at x 30 to 40, which stands out from the dark
        // fill more than the grey line does, so it becomes the foreground.
        EXPECT_EQ(contrast::measure(image, QRect(0, 0, 40, 20)).foreground, QColor(Qt::white));
        // This region, x 8 to 18, lies between the line and the bar and holds only the fill, which
        // is compared with the black passed in.
        EXPECT_EQ(contrast::measureAgainst(image, QRect(8, 0, 10, 20), Qt::black).ratio,
                  contrast::ratio(QColor(0x20, 0x20, 0x20), Qt::black));
    }
}
