// Text helpers.
#include "MurvaneUI/Extensions/TextUtilities.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace murvane::TextUtilities {

// Holds a sample text and helpers that quote a string, measure it as a single line, or paint it
// into a square transparent image.
const QString loremIpsum = QStringLiteral(
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore "
        "et dolore magna aliqua. Ut enim ad minima veniam, quis nostrud.");

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

QString singleQuoted(const QString &text)
{
    return u'\'' + text + u'\'';
}

QSizeF size(const QString &text, const QFont &font, bool roundedUp)
{
    // The natural width of the laid-out line (fractional, as the text system draws it).
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    qreal width = 0;
    if (line.isValid()) {
        // Allows as many columns as the text has characters, so the line is not broken to fit a
        // width.
        line.setNumColumns(int(text.size()));
        width = line.naturalTextWidth();
    }
    layout.endLayout();
    const qreal height = QFontMetricsF(font).height();
    if (!roundedUp)
        return {width, height};
    // Rounding up keeps whole-pixel boxes from cutting the text: 41.3 by 16.2 becomes 42 by 17.
    return {std::ceil(width), std::ceil(height)};
}

QImage image(const QString &text, int side, qreal devicePixelRatio)
{
    QImage drawn(QSize(side, side) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set before painting, the drawing below uses logical units: side 20 at ratio 2
    // has 40 by 40 pixels.
    drawn.setDevicePixelRatio(devicePixelRatio);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    // Side 20 gives a 16 pixel font; side 1 would truncate to 0, which setPixelSize() does not
    // accept, hence the minimum of 1.
    font.setPixelSize(std::max(1, int(side * 0.8)));
    painter.setFont(font);
    painter.drawText(QRectF(0, 2, side, side), Qt::AlignHCenter | Qt::AlignTop, text);
    return drawn;
}

} // namespace murvane::TextUtilities
