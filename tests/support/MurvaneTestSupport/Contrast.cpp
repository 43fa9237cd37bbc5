// Contrast of rendered pixels.
#include "MurvaneTestSupport/Contrast.h"

#include <QHash>

#include <cmath>

namespace murvane::test::contrast {

namespace {

// Takes an sRGB channel from 0 to 1 and undoes its gamma: 0.5 becomes about 0.214. Values near
// black use the straight part of the curve.
double linearChannel(double value)
{
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// The image's pixels inside a region given in device-independent pixels.
QRect devicePixels(const QImage &image, const QRect &region)
{
    const qreal scale = image.devicePixelRatio();
    // At a pixel ratio of 1.5, x 3 and width 5 become 4 and 8, which is columns 4 to 11.
    const QRect scaled(int(std::floor(region.x() * scale)), int(std::floor(region.y() * scale)),
                       int(std::ceil(region.width() * scale)), int(std::ceil(region.height() * scale)));
    // Clipping keeps the callers' loops inside the image. A region wholly outside gives an empty
    // rectangle, whose bottom lies above its top, so those loops do not run.
    return scaled.intersected(image.rect());
}

QString rgbName(const QColor &color)
{
    return color.name(QColor::HexRgb).toUpper();
}

} // namespace

// The weights add up to 1, so black gives 0 and white gives 1.
double relativeLuminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF()) +
           0.0722 * linearChannel(rgb.blueF());
}

// The order of the colours does not matter. Black and white give 1.05 / 0.05 = 21, and equal
// colours give 1.
double ratio(const QColor &a, const QColor &b)
{
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// On a tie the colour that reached the highest count first is kept. An empty region gives black.
QColor dominantColor(const QImage &image, const QRect &region)
{
    const QRect pixels = devicePixels(image, region);
    QHash<QRgb, int> counts;
    QRgb best = 0;
    int bestCount = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            // Forcing the alpha bits makes pixels that differ only in alpha count as one colour.
            const QRgb rgb = image.pixelColor(x, y).rgb() | 0xFF000000u;
            const int count = ++counts[rgb];
            if (count > bestCount) {
                bestCount = count;
                best = rgb;
            }
        }
    }
    return QColor::fromRgb(best);
}

// Starts from the background itself at ratio 1, so an empty region or one of a single colour equal
// to the background reports 1:1 and not an unset colour.
Measurement measureAgainst(const QImage &image, const QRect &region, const QColor &background)
{
    Measurement result{background.toRgb(), background.toRgb(), 1};
    const QRect pixels = devicePixels(image, region);
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            QColor color = image.pixelColor(x, y);
            color.setAlpha(255);
            const double value = ratio(color, background);
            if (value > result.ratio) {
                result.ratio = value;
                result.foreground = color;
            }
        }
    }
    return result;
}

Measurement measure(const QImage &image, const QRect &region)
{
    return measureAgainst(image, region, dominantColor(image, region));
}

// The ratio is rounded to two decimals: 4.496 prints as 4.50 and yet fails a check against 4.5.
std::string Measurement::describe() const
{
    return QStringLiteral("%1 on %2: %3:1")
            .arg(rgbName(foreground), rgbName(background), QString::number(ratio, 'f', 2))
            .toStdString();
}

} // namespace murvane::test::contrast
