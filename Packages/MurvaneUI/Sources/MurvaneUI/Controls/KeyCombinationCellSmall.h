// The small key cap inside rich text: the key's text in the "hotkeyText" font, with an optional
// rounded border and no fill. Drawn by the text layout for each object character whose format
// carries the cell's object type.
//
//   QTextCursor cursor(&document);
//   KeyCombinationCellSmall::insert(cursor, QStringLiteral("Ctrl"), true);
#pragma once

#include <QObject>
#include <QTextFormat>
#include <QTextObjectInterface>

class QTextCursor;
class QTextDocument;

namespace murvane {

class KeyCombinationCellSmall : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int objectType = QTextFormat::UserObject + 18;
    enum Property { textProperty = QTextFormat::UserProperty + 180, showsBorderProperty };

    // Inserts one cap at the cursor.
    static void insert(QTextCursor &cursor, const QString &text, bool showsBorder);
    // Lets the document's layout draw small caps (done by insert).
    static void registerWith(QTextDocument *document);

    // The cap's size: the text's width rounded up to the pixel grid of scale 2 plus 14 points, and
    // the font's line height plus 6.
    static QSizeF capSize(const QString &text);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;
};

} // namespace murvane
