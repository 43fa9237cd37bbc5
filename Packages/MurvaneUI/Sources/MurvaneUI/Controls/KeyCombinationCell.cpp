// Key tokens drawn inside rich text.
#include "MurvaneUI/Controls/KeyCombinationCell.h"

#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace murvane {

namespace {

constexpr qreal tokenHorizontalPadding = 4;
constexpr qreal tokenVerticalPadding = 1;
constexpr qreal tokenCornerRadius = 4;

QFont tokenFont(const QTextFormat &format)
{
    return Theme::currentFont(ThemeFontStyleName{format.stringProperty(KeyCombinationCell::fontStyleProperty)},
                              TextSizeSetting::current());
}

} // namespace

void KeyCombinationCell::registerWith(QTextDocument *document)
{
    auto *layout = document->documentLayout();
    if (layout->handlerForObject(objectType))
        return;
    auto *cell = new KeyCombinationCell;
    cell->setParent(document);
    layout->registerHandler(objectType, cell);
}

void KeyCombinationCell::insert(QTextCursor &cursor, const QString &text, const ThemeColorName &foreground,
                                const ThemeColorName &background, const ThemeFontStyleName &fontStyleName)
{
    registerWith(cursor.document());
    QTextCharFormat format;
    format.setObjectType(objectType);
    format.setProperty(textProperty, text);
    format.setProperty(foregroundProperty, foreground.rawValue);
    format.setProperty(backgroundProperty, background.rawValue);
    format.setProperty(fontStyleProperty, fontStyleName.rawValue);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

QSizeF KeyCombinationCell::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    const QFontMetricsF metrics(tokenFont(format));
    const qreal width = metrics.horizontalAdvance(format.stringProperty(textProperty));
    return {std::max(width + 2 * tokenHorizontalPadding, metrics.height()), metrics.height() + 2 * tokenVerticalPadding};
}

void KeyCombinationCell::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format)
{
    // Tokens on a card that is dark in every appearance (tooltips) take the dark theme's colours.
    const Theme darkTheme = format.boolProperty(darkCardProperty) ? Theme::murvaneDark() : Theme::current();
    const Theme &theme = darkTheme;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(rect, tokenCornerRadius, tokenCornerRadius);
    painter->fillPath(plate, theme.color(ThemeColorName{format.stringProperty(backgroundProperty)}).wrappedColor());
    painter->setPen(theme.color(ThemeColorName{format.stringProperty(foregroundProperty)}).wrappedColor());
    painter->setFont(tokenFont(format));
    painter->drawText(rect, Qt::AlignCenter, format.stringProperty(textProperty));
    painter->restore();
}

} // namespace murvane
