// Contrast measured on rendered pixels, by the WCAG 2.1 rule: relative luminance of the sRGB
// colour and the ratio (lighter + 0.05) / (darker + 0.05), from 1 to 21. Regions are given in
// device-independent pixels of the image (its device pixel ratio is applied).
//
//   const QImage image = widget.grab().toImage();
//   const auto text = test::contrast::measure(image, labelRect);
//   EXPECT_GE(text.ratio, test::contrast::bodyText) << text.describe();
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <string>

namespace murvane::test::contrast {

// The WCAG 2.1 AA levels.
inline constexpr double bodyText = 4.5;
inline constexpr double nonText = 3.0;

double relativeLuminance(const QColor &color);
double ratio(const QColor &a, const QColor &b);

// The colour most pixels of the region have (alpha ignored): the background a mark is drawn on.
QColor dominantColor(const QImage &image, const QRect &region);

struct Measurement
{
    QColor background;
    QColor foreground;
    double ratio = 1;

    // "#RRGGBB on #RRGGBB: 3.21:1", for failure messages.
    std::string describe() const;
};

// The region's dominant colour, and of all its pixels the one that contrasts most with it: for
// text that is the colour of its stems (anti-aliased edges only come closer to the background).
Measurement measure(const QImage &image, const QRect &region);
// The same against a given background (a mark that covers most of its region, a frame's panel).
Measurement measureAgainst(const QImage &image, const QRect &region, const QColor &background);

} // namespace murvane::test::contrast
