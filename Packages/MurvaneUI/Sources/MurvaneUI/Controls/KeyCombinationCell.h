// A key token inside rich text: a rounded plate with the key's text, drawn by the text layout for
// each object character whose format carries the cell's object type.
#pragma once

#include "MurvaneUI/Theme+Fonts.h"
#include "MurvaneUI/ThemeColorName.h"

#include <QObject>
#include <QTextFormat>
#include <QTextObjectInterface>

class QTextCursor;
class QTextDocument;

namespace murvane {

class KeyCombinationCell : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int objectType = QTextFormat::UserObject + 16;
    enum Property { textProperty = QTextFormat::UserProperty + 160, foregroundProperty, backgroundProperty, fontStyleProperty, darkCardProperty };

    // Inserts one token at the cursor, drawn with the theme's colours and font style by name.
    static void insert(QTextCursor &cursor, const QString &text, const ThemeColorName &foreground,
                       const ThemeColorName &background, const ThemeFontStyleName &fontStyleName);
    // Lets the document's layout draw tokens (done by insert).
    static void registerWith(QTextDocument *document);

    // A cap's frame: the text's width rounded up to the pixel grid of `scale` plus 12 points, at
    // least 24, and the font's line height plus 10.
    static QSizeF capSize(const QString &text, const ThemeFontStyleName &fontStyleName, qreal scale = 2);
    // Draws one cap in its frame: the plate leaves 2 points above and below and sits on the device's
    // pixel grid; the text is centred in it, 3 points in from its top and bottom.
    static void paintCap(QPainter &painter, const QRectF &frame, const QString &text, const QColor &foreground,
                         const QColor &background, const ThemeFontStyleName &fontStyleName);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;
};

} // namespace murvane
