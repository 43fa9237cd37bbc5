// Key tokens drawn inside rich text.
#include "MurvaneUI/Controls/KeyCombinationCell.h"

#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace murvane {

namespace {

constexpr qreal tokenCornerRadius = 4;
// Without a window of its own the text is laid out for a pixel grid of scale 2.
constexpr qreal tokenLayoutScale = 2;

// Looks the font up again at each call, so a changed theme or text size shows at the next
// measuring or painting.
QFont tokenFont(const ThemeFontStyleName &name)
{
    return Theme::currentFont(name, TextSizeSetting::current());
}

} // namespace

void KeyCombinationCell::registerWith(QTextDocument *document)
{
    // One cell serves the whole document: a later insert finds the handler and leaves it in place.
    auto *layout = document->documentLayout();
    if (layout->handlerForObject(objectType))
        return;
    auto *cell = new KeyCombinationCell;
    // The layout does not own its handlers, so the document as parent deletes the cell.
    cell->setParent(document);
    layout->registerHandler(objectType, cell);
}

void KeyCombinationCell::insert(QTextCursor &cursor, const QString &text, const ThemeColorName &foreground,
                                const ThemeColorName &background, const ThemeFontStyleName &fontStyleName)
{
    // The handler has to be known before the character goes in, as the layout asks it for the
    // size.
    registerWith(cursor.document());
    QTextCharFormat format;
    format.setObjectType(objectType);
    format.setProperty(textProperty, text);
    // Only colour names are stored; drawObject turns them into colours at each paint, so the text
    // need not be rebuilt for another theme.
    format.setProperty(foregroundProperty, foreground.rawValue);
    format.setProperty(backgroundProperty, background.rawValue);
    format.setProperty(fontStyleProperty, fontStyleName.rawValue);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

QSizeF KeyCombinationCell::capSize(const QString &text, const ThemeFontStyleName &fontStyleName, qreal scale)
{
    const QFontMetricsF metrics(tokenFont(fontStyleName));
    // At scale 2 an advance of 17.3 gives ceil(34.6) / 2 + 12 = 29.5; an advance of 7.2 gives
    // 19.5, which the minimum below raises to 24.
    const qreal width = std::ceil(metrics.horizontalAdvance(text) * scale) / scale + 12;
    return {std::max<qreal>(width, 24), metrics.height() + 10};
}

void KeyCombinationCell::paintCap(QPainter &painter, const QRectF &frame, const QString &text, const QColor &foreground,
                                  const QColor &background, const ThemeFontStyleName &fontStyleName)
{
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : tokenLayoutScale;
    QRectF box = frame.adjusted(0, 2, 0, -2);
    // Moves the box without resizing it: at scale 2 a top of 10.3 becomes round(20.6) / 2 = 10.5.
    box.moveTopLeft(QPointF(std::round(box.x() * scale) / scale, std::round(box.y() * scale) / scale));
    // The painter is the text layout's; restore gives back its render hint, pen and font for the
    // text that follows.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(box, tokenCornerRadius, tokenCornerRadius);
    painter.fillPath(plate, background);
    painter.setPen(foreground);
    painter.setFont(tokenFont(fontStyleName));
    painter.drawText(box.adjusted(0, 3, 0, -3), Qt::AlignCenter, text);
    painter.restore();
}

QSizeF KeyCombinationCell::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    // No paint device is known during layout, so capSize works with its default scale of 2.
    return capSize(format.stringProperty(textProperty), ThemeFontStyleName{format.stringProperty(fontStyleProperty)});
}

void KeyCombinationCell::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format)
{
    // Tokens on a card that is dark in every appearance (tooltips) take the dark theme's colours.
    const Theme theme = format.boolProperty(darkCardProperty) ? Theme::murvaneDark() : Theme::current();
    paintCap(*painter, rect, format.stringProperty(textProperty),
             theme.color(ThemeColorName{format.stringProperty(foregroundProperty)}).wrappedColor(),
             theme.color(ThemeColorName{format.stringProperty(backgroundProperty)}).wrappedColor(),
             ThemeFontStyleName{format.stringProperty(fontStyleProperty)});
}

} // namespace murvane
