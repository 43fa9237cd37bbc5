// Small key caps drawn inside rich text.
#include "MurvaneUI/Controls/KeyCombinationCellSmall.h"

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

// Sizes are laid out for a pixel grid of scale 2 (the text has no window of its own).
constexpr qreal smallCapLayoutScale = 2;

QFont smallCapFont()
{
    return Theme::currentFont(ThemeFontStyleName::hotkeyText, TextSizeSetting::current());
}

} // namespace

void KeyCombinationCellSmall::registerWith(QTextDocument *document)
{
    auto *layout = document->documentLayout();
    if (layout->handlerForObject(objectType))
        return;
    auto *cell = new KeyCombinationCellSmall;
    cell->setParent(document);
    layout->registerHandler(objectType, cell);
}

void KeyCombinationCellSmall::insert(QTextCursor &cursor, const QString &text, bool showsBorder)
{
    registerWith(cursor.document());
    QTextCharFormat format;
    format.setObjectType(objectType);
    format.setProperty(textProperty, text);
    format.setProperty(showsBorderProperty, showsBorder);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

QSizeF KeyCombinationCellSmall::capSize(const QString &text)
{
    const QFontMetricsF metrics(smallCapFont());
    const qreal width = std::ceil(metrics.horizontalAdvance(text) * smallCapLayoutScale) / smallCapLayoutScale + 14;
    return {width, metrics.height() + 6};
}

QSizeF KeyCombinationCellSmall::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    return capSize(format.stringProperty(textProperty));
}

void KeyCombinationCellSmall::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format)
{
    const Theme &theme = Theme::current();
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : smallCapLayoutScale;
    // The box leaves a point above and below; its origin sits on the device's pixel grid.
    QRectF box = rect.adjusted(0, 1, 0, -1);
    box.moveTopLeft(QPointF(std::round(box.x() * scale) / scale, std::round(box.y() * scale) / scale));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (format.boolProperty(showsBorderProperty)) {
        // A 2-point line clipped to the box: a 1-point ring inside its edge.
        painter->save();
        QPainterPath outline;
        outline.addRoundedRect(box, 4, 4);
        painter->setClipPath(outline, Qt::IntersectClip);
        painter->strokePath(outline, QPen(theme.color(ThemeColorName::tertiaryText).wrappedColor(), 2));
        painter->restore();
    }
    painter->setPen(theme.color(ThemeColorName::text).wrappedColor());
    painter->setFont(smallCapFont());
    painter->drawText(box.adjusted(0, 2, 0, -2), Qt::AlignCenter, format.stringProperty(textProperty));
    painter->restore();
}

} // namespace murvane
