// Personal and prep notes as rich text.
#include "Murvane/Notes/NoteTextFormat.h"

#include "Murvane/Notes/NoteRichText.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace murvane {

namespace note_text_format {

// Turns Markdown notes into an editable QTextDocument and back, and continues lists as the user
// types. fillNoteDocument tokenizes the Markdown and inserts one block per token, with appendSpans
// giving each span its format. noteMarkdown goes the other way: readFragment rebuilds the spans
// and the box state of each line, and the tokenizer writes them out. Private format properties
// carry what the look alone cannot tell, such as a link as it was written. Both directions have to
// agree on these properties and on the space after a checkbox.
QColor labelColor()
{
    return QGuiApplication::palette().color(QPalette::Text);
}

QColor secondaryLabelColor()
{
    QColor color = labelColor();
    color.setAlphaF(0.5f);
    return color;
}

QColor accentColor()
{
    return QColor::fromRgbF(0.078f, 0.557f, 1.0f);
}

QTextCharFormat baseFormat(const QFont &font)
{
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(labelColor());
    return format;
}

void appendSpans(QTextCursor &cursor, const QList<NoteInlineSpan> &spans, const QFont &font, bool checked)
{
    for (const NoteInlineSpan &span : spans) {
        QTextCharFormat format = baseFormat(font);
        if (span.bold)
            format.setFontWeight(QFont::Bold);
        if (span.italic)
            format.setFontItalic(true);
        if (checked || span.strike)
            format.setFontStrikeOut(true);
        if (checked) {
            // Marks a strike that is drawn only because the box is ticked. readFragment does not
            // count a marked strike, so a ticked "milk" is saved without strike signs; a span
            // struck in the note itself stays unmarked and keeps them.
            if (!span.strike)
                format.setProperty(murvaneRenderedStrike, true);
            // Set before the link step, so an openable link in a ticked line still gets the accent
            // colour.
            format.setForeground(secondaryLabelColor());
        }
        if (span.link && !span.link->isEmpty()) {
            // The link is kept as written whatever its address ("#agenda", "www.example.com"),
            // so saving gives it back; only one the desktop may open is shown as a link and can
            // be clicked.
            format.setProperty(noteLinkProperty, *span.link);
            const QUrl url(*span.link, QUrl::StrictMode);
            if (NoteRenderer::isOpenableLink(url)) {
                format.setAnchor(true);
                format.setAnchorHref(url.toString(QUrl::FullyEncoded));
                format.setForeground(accentColor());
                format.setFontUnderline(true);
            }
        }
        QString text = span.text;
        cursor.insertText(text, format);
    }
}

// The line being read: its box and its spans.
struct ReadState
{
    // Empty means a plain line; a value means the line has a box, ticked or not.
    std::optional<bool> lineCheckbox;
    QList<NoteInlineSpan> spans;
    QList<NoteToken> tokens;

    void endLine()
    {
        // A line without spans still gives a token, which is how blank lines and boxes without
        // text are kept.
        tokens.append(lineCheckbox ? NoteToken::checkbox(*lineCheckbox, spans) : NoteToken::line(spans));
        lineCheckbox.reset();
        spans.clear();
    }
};

void readFragment(const QTextFragment &fragment, ReadState &state)
{
    const QTextCharFormat format = fragment.charFormat();
    // The box only sets the line's state. Returning here keeps its object replacement character
    // out of the spans.
    if (NoteCheckboxCell::isCheckbox(format)) {
        state.lineCheckbox = NoteCheckboxCell::isChecked(format);
        return;
    }
    const bool bold = format.fontWeight() >= QFont::DemiBold;
    const bool italic = format.fontItalic();
    const bool strike = format.fontStrikeOut() && !format.boolProperty(murvaneRenderedStrike);
    std::optional<QString> link;
    // Our own property comes first because it holds the link as written, while the anchor holds
    // the encoded form. The anchor serves text that has a link but not the property.
    if (format.hasProperty(noteLinkProperty))
        link = format.stringProperty(noteLinkProperty);
    else if (format.isAnchor() && !format.anchorHref().isEmpty())
        link = format.anchorHref();
    // A block can hold several lines split by line separators. For "a", separator, "b" the line
    // with "a" is ended here and "b" stays open for the next fragment or for the caller's endLine.
    const QStringList pieces = fragment.text().split(QChar::LineSeparator);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            state.endLine();
        QString piece = pieces[i];
        // Takes off the space that was inserted behind the box, so " milk" is read as "milk".
        // Without this, each round of filling and saving would add a space to the text.
        if (state.lineCheckbox && state.spans.isEmpty() && piece.startsWith(u' '))
            piece.remove(0, 1);
        if (!piece.isEmpty())
            state.spans.append(NoteInlineSpan{piece, bold, italic, strike, link});
    }
}

} // namespace note_text_format

using namespace note_text_format;

QSizeF NoteCheckboxCell::intrinsicSize(QTextDocument *, int, const QTextFormat &)
{
    return {side, side};
}

void NoteCheckboxCell::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format)
{
    // The layout puts the object on the baseline; the box sits 3 points below it.
    const QRectF box = QRectF(rect.x(), rect.y() - baselineOffset, side, side).adjusted(1.5, 1.5, -1.5, -1.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (isChecked(format)) {
        QPainterPath circle;
        circle.addEllipse(box);
        painter->fillPath(circle, QColor(52, 199, 89));
        const qreal mx = box.center().x();
        const qreal my = box.center().y();
        // The tick scales with the box. For a box 15 wide, l is 3.3 and m is 0.66: the stroke
        // starts 3.96 left of the centre and 0.66 above it, turns 0.66 left and 2.97 below, and
        // ends 4.62 right and 3.3 above.
        const qreal l = 0.22 * box.width();
        const qreal m = 0.2 * l;
        QPainterPath mark;
        mark.moveTo(mx - 1.2 * l, my - m);
        mark.lineTo(mx - m, my + 0.9 * l);
        mark.lineTo(mx + 1.4 * l, my - l);
        painter->setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(mark);
    } else {
        QColor tertiary = labelColor();
        tertiary.setAlphaF(0.3f);
        painter->setPen(QPen(tertiary, 1.5));
        painter->drawEllipse(box);
    }
    painter->restore();
}

// This format works only on an object replacement character: that is the character for which the
// layout asks the handler of the object type to draw.
QTextCharFormat NoteCheckboxCell::format(bool checked)
{
    QTextCharFormat format;
    format.setObjectType(noteCheckboxObjectType);
    format.setProperty(noteCheckboxCheckedProperty, checked);
    return format;
}

bool NoteCheckboxCell::isCheckbox(const QTextFormat &format)
{
    return format.objectType() == noteCheckboxObjectType;
}

bool NoteCheckboxCell::isChecked(const QTextFormat &format)
{
    return format.boolProperty(noteCheckboxCheckedProperty);
}

void NoteCheckboxCell::install(QTextDocument &document)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    // The flag sits on the layout, where the handler is registered, so filling the same document
    // again does not register a second one, and a document given another layout gets its own.
    if (layout->property("noteCheckboxInstalled").toBool())
        return;
    layout->registerHandler(noteCheckboxObjectType, new NoteCheckboxCell(layout));
    layout->setProperty("noteCheckboxInstalled", true);
}

void insertNoteCheckbox(QTextCursor &cursor, bool checked)
{
    // Read before the box goes in, since afterwards the cursor would report the box's format.
    const QTextCharFormat typing = cursor.charFormat();
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), NoteCheckboxCell::format(checked));
    QTextCharFormat plain = typing;
    // If the cursor stood right behind another box, the typing format would still carry the object
    // type, and the space and the text typed after it would be read as a checkbox.
    plain.clearProperty(QTextFormat::ObjectType);
    plain.clearProperty(noteCheckboxCheckedProperty);
    cursor.insertText(QStringLiteral(" "), plain);
}

QFont noteStyleFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(13);
    return font;
}

void fillNoteDocument(QTextDocument &document, const QString &markdown, const QFont &font)
{
    NoteCheckboxCell::install(document);
    document.clear();
    document.setDefaultFont(font);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    const QList<NoteToken> tokens = NoteMarkdownTokenizer::tokenize(markdown);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        // A cleared document already has one block, so the first token uses it and three tokens
        // make three blocks. The base format keeps an empty line from taking over the strike or
        // link of the line before.
        if (i > 0)
            cursor.insertBlock(QTextBlockFormat(), baseFormat(font));
        const NoteToken &token = tokens[i];
        if (token.kind == NoteToken::Kind::checkbox) {
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), NoteCheckboxCell::format(token.checked));
            cursor.insertText(QStringLiteral(" "), baseFormat(font));
        }
        appendSpans(cursor, token.spans, font, token.kind == NoteToken::Kind::checkbox && token.checked);
    }
    cursor.endEditBlock();
}

QString notePlainText(const QString &markdown)
{
    QStringList lines;
    for (const NoteToken &token : NoteMarkdownTokenizer::tokenize(markdown)) {
        QString line;
        if (token.kind == NoteToken::Kind::checkbox)
            line = token.checked ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ");
        // Only the text of the spans is used, so emphasis and link targets are dropped: a ticked
        // item with a bold "milk" becomes "☑ milk".
        for (const NoteInlineSpan &span : token.spans)
            line += span.text;
        lines.append(line);
    }
    return lines.join(u'\n');
}

QString noteMarkdown(const QTextDocument &document)
{
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        blocks.append(noteBlockMarkdown(block));
    return blocks.join(QLatin1Char('\n'));
}

QString noteBlockMarkdown(const QTextBlock &block)
{
    ReadState state;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        readFragment(it.fragment(), state);
    // Closes the last line, which no separator ends. An empty block therefore still gives one
    // token, and a block with one line separator gives two.
    state.endLine();
    return NoteMarkdownTokenizer::markdown(state.tokens);
}

QTextCharFormat noteCharacterFormat(const QTextDocument &document, int position)
{
    const QTextBlock block = document.findBlock(position);
    auto it = block.begin();
    // An empty block has no fragment to ask for a position, hence the test before the first
    // access.
    for (int at = it.atEnd() ? 0 : it.fragment().position(); !it.atEnd(); ++it) {
        const int length = it.fragment().length();
        // A fragment at 10 with length 4 covers 10 to 13. Position 14 belongs to the next fragment
        // or, behind the last one, gets the default format.
        if (position < at + length)
            return position >= at ? it.fragment().charFormat() : QTextCharFormat();
        at += length;
    }
    return {};
}

// Returns true once it has edited the text and moved the editor's cursor, and false with the
// document untouched. The tests for items without text come before those that add a marker, so a
// second line break on an empty item ends the list.
bool continueNoteList(QTextEdit &editor)
{
    QTextCursor cursor = editor.textCursor();
    const int location = cursor.selectionStart();
    if (location < 1)
        return false;
    QTextDocument *document = editor.document();
    // The character count includes the final paragraph separator, which is not part of the text.
    const int length = document->characterCount() - 1;
    const QTextBlock line = document->findBlock(std::min(length - 1, location - 1));
    const QString text = line.text();
    const int lineStart = line.position();
    // The line and its break, as far as the text goes.
    const int lineEnd = std::min(line.position() + line.length(), length);

    // Puts a single break in place of the line and its own break, so the marker goes away and the
    // cursor lands behind the new break.
    auto replaceLine = [&] {
        QTextCursor edit(document);
        edit.beginEditBlock();
        edit.setPosition(lineStart);
        edit.setPosition(lineEnd, QTextCursor::KeepAnchor);
        edit.insertText(QStringLiteral("\n"));
        edit.endEditBlock();
        editor.setTextCursor(edit);
    };
    // The cursor still holds the user's selection, so the inserted text replaces it.
    auto insert = [&](const QString &inserted) {
        cursor.beginEditBlock();
        cursor.insertText(inserted);
        cursor.endEditBlock();
        editor.setTextCursor(cursor);
    };

    static const QRegularExpression emptyNumbered(QStringLiteral(R"(^\d+\.\s*$)"));
    static const QRegularExpression numbered(QStringLiteral(R"(^(\d+)\.\s)"));
    // Has to run before the numbered test, because "3. " matches both patterns and would otherwise
    // go on as "4. ".
    if (emptyNumbered.match(text).hasMatch() || text == u"-" || text == u"•" || text == u"- " || text == u"• ") {
        replaceLine();
        return true;
    }
    if (const QRegularExpressionMatch match = numbered.match(text); match.hasMatch()) {
        bool ok = false;
        const qulonglong n = match.captured(1).toULongLong(&ok);
        // "9. milk" continues with "10. ". A number too large to read, or the largest one, whose
        // successor would wrap to 0, falls through to the tests below.
        if (ok && n < std::numeric_limits<qulonglong>::max()) {
            insert(u'\n' + QString::number(n + 1) + QStringLiteral(". "));
            return true;
        }
    }
    if (text.startsWith(QStringLiteral("- ")) || text.startsWith(QStringLiteral("• "))) {
        // The first two characters are the marker and its space, so a dash list goes on with
        // dashes and a bullet list with bullets.
        insert(u'\n' + text.left(2));
        return true;
    }
    bool hasBox = false;
    // The box is recognised by its format, as in readFragment; the replacement character alone
    // could stand for another object.
    for (auto it = line.begin(); !it.atEnd(); ++it)
        hasBox = hasBox || NoteCheckboxCell::isCheckbox(it.fragment().charFormat());
    if (hasBox) {
        QString rest = text;
        rest.remove(QChar::ObjectReplacementCharacter);
        if (rest.trimmed().isEmpty()) {
            replaceLine();
            return true;
        }
        const QTextCharFormat typing = editor.currentCharFormat();
        cursor.beginEditBlock();
        // The break gets an empty format, so the look of the old item is not carried into it.
        cursor.insertText(QStringLiteral("\n"), QTextCharFormat());
        cursor.setCharFormat(typing);
        QTextCharFormat plain = typing;
        // Behind a ticked item the typing format has the strike, its mark and the grey colour. The
        // new item is not ticked, so all three are taken off.
        plain.clearProperty(murvaneRenderedStrike);
        plain.setFontStrikeOut(false);
        plain.setForeground(labelColor());
        // insertNoteCheckbox reads the cursor's format for the space behind the box, so the
        // cleaned one must be set before the call.
        cursor.setCharFormat(plain);
        insertNoteCheckbox(cursor, false);
        cursor.endEditBlock();
        editor.setTextCursor(cursor);
        return true;
    }
    return false;
}

} // namespace murvane
