// Onboarding film: painting helpers shared by the layers.
#include "Murvane/Onboarding/JourneyFilmPaint.h"

#include "Murvane/Onboarding/JourneyFilm.h"
#include "MurvaneExtensions/Graphemes.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStaticText>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace murvane::JourneyFilm {

// Draws the text, shadows, faded groups and letter tiles that the film's layers are built from.
// filmFont and filmColour prepare the inputs; filmText and filmTextSize share one cache of wrapped
// layouts, and paintSoftShadow keeps its shadow images in another. Both caches are plain statics
// without a lock, so these helpers have to be called from one thread at a time. A cache that
// outgrows its limit is emptied whole, and its entries are made again when next asked for.
QFont filmFont(double size, QFont::Weight weight, bool italic, double tracking)
{
    QFont font = QGuiApplication::font();
    // Pixel sizes are whole numbers above zero: 12.6 becomes 13, and 0.3 is lifted to 1.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(weight);
    font.setItalic(italic);
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// The opacity replaces the alpha the colour had and is not multiplied with it; values outside 0 to
// 1 are clamped.
QColor filmColour(QColor colour, double opacity)
{
    colour.setAlphaF(float(clamp01(opacity)));
    return colour;
}

namespace {

// A wrapped text laid out once: each line as its own prepared text at its place, the lines
// `lineSpacing` apart beyond their own height.
struct FilmLayout
{
    QList<std::pair<QPointF, QStaticText>> lines;
    QSizeF size;
};

// The film's texts are few and fixed, so each one's layout is kept per font, width and spacing.
const FilmLayout &filmLayout(const QString &text, const QFont &font, double width, double lineSpacing)
{
    // The returned reference is good until the next call, which may clear or grow the table, so
    // callers finish with one layout before they ask for another.
    static QHash<QString, FilmLayout> layouts;
    // Width and spacing enter the key in quarter pixels: 120.1 gives 480, the same as 120.0, so
    // tiny changes of width reuse a layout.
    const QString key = text + QChar(0x1f) + font.key() + QChar(0x1f) + QString::number(int(std::lround(width * 4)))
            + QChar(0x1f) + QString::number(int(std::lround(lineSpacing * 4)));
    auto it = layouts.find(key);
    if (it == layouts.end()) {
        if (layouts.size() > 1024)
            layouts.clear();
        FilmLayout layout;
        // Wrapped at word boundaries, as the texts always were.
        QTextLayout lines(text, font);
        lines.beginLayout();
        double y = 0;
        double widest = 0;
        for (QTextLine line = lines.createLine(); line.isValid(); line = lines.createLine()) {
            line.setLineWidth(width);
            if (y > 0)
                y += lineSpacing;
            // Trimming drops the space left at the end of a line where the text was broken.
            QStaticText piece(text.mid(line.textStart(), line.textLength()).trimmed());
            // Without this, text that looks like markup would be read as rich text.
            piece.setTextFormat(Qt::PlainText);
            piece.prepare(QTransform(), font);
            layout.lines.append({QPointF(0, y), piece});
            widest = std::max(widest, line.naturalTextWidth());
            y += line.height();
        }
        lines.endLayout();
        layout.size = QSizeF(widest, y);
        it = layouts.insert(key, layout);
    }
    return *it;
}

} // namespace

// With draw off nothing is painted and the height alone is returned, so a caller can measure with
// the same layout it will later draw.
double filmText(QPainter &painter, const QString &text, const QFont &font, const QColor &colour, double left,
                double top, double width, bool draw, bool strike, double lineSpacing)
{
    QFont used = font;
    used.setStrikeOut(strike);
    const FilmLayout &layout = filmLayout(text, used, width, lineSpacing);
    if (draw) {
        painter.setFont(used);
        painter.setPen(colour);
        for (const auto &[at, line] : layout.lines)
            painter.drawStaticText(QPointF(left, top) + at, line);
    }
    return layout.size.height();
}

QSizeF filmTextSize(const QString &text, const QFont &font, double width, double lineSpacing)
{
    const FilmLayout &layout = filmLayout(text, font, width, lineSpacing);
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    // The width is that of the text on one line, rounded up and capped: 83.2 gives 84, or 60 where
    // only 60 is allowed. The height comes from the wrapped layout.
    return {std::min(width, std::ceil(natural)), layout.size.height()};
}

double filmLine(QPainter &painter, const QString &text, const QFont &font, const QColor &colour, const QRectF &box,
                Qt::Alignment alignment)
{
    const QFontMetricsF metrics(font);
    const QString shown = metrics.horizontalAdvance(text) <= box.width()
            ? text
            : metrics.elidedText(text, Qt::ElideRight, box.width());
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, int(alignment) | Qt::TextSingleLine, shown);
    // Measured after eliding, so the caller gets the width of what was really drawn.
    return metrics.horizontalAdvance(shown);
}

namespace {

// The shadow of a rounded rectangle of `size`: layers of widening, fading rounded rectangles, which
// follow a blur closely enough at these sizes.
QImage softShadowImage(QSizeF size, double cornerRadius, double blur, const QColor &colour, double margin)
{
    QImage image(QSize(int(std::ceil(size.width() + 2 * margin)), int(std::ceil(size.height() + 2 * margin))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter draw(&image);
    draw.setRenderHint(QPainter::Antialiasing);
    draw.setPen(Qt::NoPen);
    constexpr int kLayers = 8;
    const QRectF local(margin, margin, size.width(), size.height());
    for (int i = kLayers; i >= 1; --i) {
        // With a blur of 16 the outlines run from 8 px outside the rectangle to 6 px inside it.
        // The largest is half the blur, so it stays within the margin of blur + 2.
        const double grow = blur * (double(i) / kLayers - 0.5);
        QColor layer = colour;
        // The layers add up where they overlap: an alpha of 0.36 gives 0.04 per layer and about
        // 0.28 under all eight.
        layer.setAlphaF(float(colour.alphaF() / (kLayers + 1)));
        draw.setBrush(layer);
        const double radius = std::max(0.0, cornerRadius + grow);
        draw.drawRoundedRect(local.adjusted(-grow, -grow, grow, grow), radius, radius);
    }
    draw.end();
    return image;
}

} // namespace

void paintSoftShadow(QPainter &painter, const QRectF &rect, double cornerRadius, double blur, double offsetY,
                     const QColor &colour)
{
    if (rect.width() < 1 || rect.height() < 1)
        return;
    static QHash<QString, QImage> shadows;
    if (shadows.size() > 96)
        shadows.clear();
    const double margin = std::ceil(blur + 2);
    const QRectF target = rect.translated(0, offsetY).adjusted(-margin, -margin, margin, margin);
    // Beyond the corner radius every layer runs straight: the shadow is drawn once per radius as
    // nine pieces (corners kept, edges and middle stretched), so a card that changes size does not
    // draw its shadow again.
    const double corner = std::ceil(cornerRadius) + 1;
    // A radius of 12 gives a corner of 13 and a core of 27, whose middle strip is 1 px wide. A
    // smaller rectangle would make the corner pieces overlap, so it takes the path below.
    const double core = 2 * corner + 1;
    if (rect.width() >= core && rect.height() >= core) {
        const QString key = QStringLiteral("9/%1/%2/%3").arg(corner).arg(blur).arg(colour.rgba());
        auto it = shadows.find(key);
        if (it == shadows.end())
            it = shadows.insert(key, softShadowImage(QSizeF(core, core), cornerRadius, blur, colour, margin));
        const double edge = margin + corner; // the corner piece's side
        // With a radius of 12 and a blur of 16 the margin is 18 and the edge 31, so the cuts are
        // at 0, 31, 32 and 63. For a rectangle 200 wide the 1 px strip is stretched to 174.
        const double xs[] = {0, edge, edge + 1, 2 * edge + 1};
        const double tx[] = {target.left(), target.left() + edge, target.right() - edge, target.right()};
        const double ty[] = {target.top(), target.top() + edge, target.bottom() - edge, target.bottom()};
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                const QRectF to(QPointF(tx[column], ty[row]), QPointF(tx[column + 1], ty[row + 1]));
                const QRectF from(QPointF(xs[column], xs[row]), QPointF(xs[column + 1], xs[row + 1]));
                painter.drawImage(to, *it, from);
            }
        }
        return;
    }
    const QSize size(int(std::lround(rect.width())), int(std::lround(rect.height())));
    // This key holds the size, as the image is not stretched here. The vertical offset is in
    // neither key, because it moves the image without changing it.
    const QString key = QStringLiteral("%1x%2/%3/%4/%5")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(cornerRadius)
                                .arg(blur)
                                .arg(colour.rgba());
    auto it = shadows.find(key);
    if (it == shadows.end())
        it = shadows.insert(key, softShadowImage(QSizeF(size), cornerRadius, blur, colour, margin));
    painter.drawImage(QPointF(rect.left() - margin, rect.top() + offsetY - margin), *it);
}

// Fades the group as one picture: drawn shape by shape at half opacity, overlapping shapes would
// show through each other. The callback must stay within bounds, since the layer cuts off the
// rest, and must set its own pen, brush and font, since the layer's painter takes over just the
// render hints and transform.
void paintFadedGroup(QPainter &painter, const QRectF &bounds, double opacity,
                     const std::function<void(QPainter &)> &paint)
{
    if (opacity <= 0)
        return;
    if (opacity >= 1 || !painter.device()) {
        painter.save();
        painter.setOpacity(painter.opacity() * std::min(1.0, opacity));
        paint(painter);
        painter.restore();
        return;
    }
    const QTransform world = painter.worldTransform();
    const QRect area = world.mapRect(bounds).toAlignedRect().intersected(
            QRect(0, 0, painter.device()->width(), painter.device()->height()));
    if (area.isEmpty())
        return;
    const double ratio = painter.device()->devicePixelRatioF();
    // The layer has device pixels: an area of 200 by 100 at a ratio of 2 gets 400 by 200.
    QImage layer(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter draw(&layer);
    draw.setRenderHints(painter.renderHints());
    // The group keeps its transform, shifted so that the area's top left falls on the layer's
    // origin.
    draw.setTransform(world * QTransform::fromTranslate(-area.left(), -area.top()));
    paint(draw);
    draw.end();
    painter.save();
    // The area is already in device coordinates, so the transform must not be applied a second
    // time.
    painter.resetTransform();
    // Multiplied so that nested fades combine: 0.5 within 0.5 shows at 0.25.
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawImage(area.topLeft(), layer);
    painter.restore();
}

void paintMonogramTile(QPainter &painter, const QRectF &box, const QString &name, const QColor &colour)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Radius and letter scale with the tile: at 40 by 40 the radius is 9.6 and the font size 24.8,
    // rounded to 25.
    const double radius = box.width() * 0.24;
    painter.drawRoundedRect(box, radius, radius);
    painter.setFont(filmFont(box.height() * 0.62, QFont::Bold));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, name.left(Graphemes::offsetAfter(name, 1)).toUpper());
    painter.restore();
}

} // namespace murvane::JourneyFilm
