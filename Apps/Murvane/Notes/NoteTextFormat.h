// Personal and prep notes as rich text: the note text (our small markdown dialect) rendered into
// a QTextDocument of character formats and read back, the checklist box drawn and hit by us as a
// text object, the mark of strikethrough added only because a box is ticked, and the list
// continuation of a new line.
#pragma once

#include "MurvaneCore/NoteMarkdownTokenizer.h"

#include <QFont>
#include <QObject>
#include <QSizeF>
#include <QTextFormat>
#include <QTextObjectInterface>

#include <optional>

class QTextCursor;
class QTextBlock;
class QTextDocument;
class QTextEdit;

namespace murvane {

// The object type of a checklist box in a document (U+FFFC with this object format).
inline constexpr int noteCheckboxObjectType = QTextFormat::UserObject + 37;
// Character-format properties: the box's tick; strikethrough that a ticked box added (true);
// the link of a span as the note text holds it, openable or not.
inline constexpr int noteCheckboxCheckedProperty = QTextFormat::UserProperty + 370;
inline constexpr int murvaneRenderedStrike = QTextFormat::UserProperty + 371;
inline constexpr int noteLinkProperty = QTextFormat::UserProperty + 372;

// Draws the boxes of a document and tells whether a format is one.
class NoteCheckboxCell : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    static constexpr qreal side = 18;
    static constexpr qreal baselineOffset = -3;

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

    static QTextCharFormat format(bool checked);
    static bool isCheckbox(const QTextFormat &format);
    static bool isChecked(const QTextFormat &format);
    // Makes the document draw boxes (once per document).
    static void install(QTextDocument &document);
};

// The note style of the prep-notes and note views: the system font at 13 px.
QFont noteStyleFont();

// The note text as a fresh document in the font (ticked items struck and dimmed, links of a real
// address in the accent colour and underlined).
void fillNoteDocument(QTextDocument &document, const QString &markdown, const QFont &font);
// The document as note text: a box anywhere on a line makes it a checklist item, strikethrough of
// ticked boxes is not written, colours and sizes are not part of the text.
QString noteMarkdown(const QTextDocument &document);
// One paragraph of the document as note text; the document's is its paragraphs' joined by line breaks.
QString noteBlockMarkdown(const QTextBlock &block);
// The format of the character at `position`, read from its paragraph's fragments (a cursor placed in
// a long paragraph outside an edit shapes the whole paragraph again to find its caret's place).
QTextCharFormat noteCharacterFormat(const QTextDocument &document, int position);

// The note text as a person reads it in plain text (a preview in a label): a checklist item as a box,
// empty or ticked, before its words; the emphasis markers and a link's address left out.
QString notePlainText(const QString &markdown);

// The box and separator of a new checklist item at the cursor, in the cursor's format.
void insertNoteCheckbox(QTextCursor &cursor, bool checked);

// What a new line does in a note editor: continues or ends a numbered, bullet or checklist item.
// True when it made the edit itself; false when the editor inserts a plain line break.
bool continueNoteList(QTextEdit &editor);

} // namespace murvane
