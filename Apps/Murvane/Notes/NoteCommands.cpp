// The formatting and list commands of the note editors.
#include "Murvane/Notes/NoteCommands.h"

#include "Murvane/Notes/NoteRichText.h"
#include "Murvane/Notes/NoteTextFormat.h"

#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextDocument>
#include <QTextEdit>

#include <vector>

namespace murvane::NoteCommands {

namespace note_commands {

// The application font at 13 pixels. Setting a pixel size replaces the point size, so the result
// does not follow the application font's own size.
QFont noteFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(13);
    return font;
}

// Weights from DemiBold up count as bold, so a semi-bold text flips to Normal rather than to Bold.
bool hasTrait(const QTextCharFormat &format, FontTrait trait)
{
    return trait == FontTrait::bold ? format.fontWeight() >= QFont::DemiBold : format.fontItalic();
}

// Works on a whole typing format, where the other properties have to survive. For selected text,
// toggleFontTrait builds a format holding just the one changed property instead.
void flipTrait(QTextCharFormat &format, FontTrait trait)
{
    if (trait == FontTrait::bold)
        format.setFontWeight(hasTrait(format, trait) ? QFont::Normal : QFont::Bold);
    else
        format.setFontItalic(!format.fontItalic());
}

// The content of a line for the list tests: its text without boxes, trimmed.
QString lineContent(const QTextBlock &line)
{
    // QTextDocument puts an object replacement character where an inline object stands, so a line
    // with nothing but a checkbox comes out empty here.
    QString text = line.text();
    text.remove(QChar::ObjectReplacementCharacter);
    return text.trimmed();
}

// Whether a selection ends at the start of a line, after the line feed it took in (Shift+Down, a
// drag to the left margin): that line is not part of the selection.
bool endsAtLineStart(const QTextCursor &cursor)
{
    // A bare caret never counts, since end must lie past start. With the lines "ab" and "cd", the
    // second line starts at 3: a selection from 0 to 3 gives true, one from 0 to 2 gives false.
    const int end = cursor.selectionEnd();
    return end > cursor.selectionStart() && cursor.document()->findBlock(end).position() == end;
}

// The same, before more text: the line the caret sits on holds text of its own or is followed by
// more lines. At the very end of the text the empty last line is the selection's own.
bool endsBeforeAnotherLine(const QTextCursor &cursor)
{
    // characterCount includes the closing paragraph separator, so one less is the last caret
    // position. In "ab", line feed, "cd" the count is 6 and an end of 3 is below 5, giving true.
    // In "ab" and an empty last line the count is 4, and 3 is not below 3, giving false.
    return endsAtLineStart(cursor) && cursor.selectionEnd() < cursor.document()->characterCount() - 1;
}

std::vector<QTextBlock> selectedLines(QTextEdit &editor)
{
    const QTextCursor cursor = editor.textCursor();
    QTextDocument *document = editor.document();
    std::vector<QTextBlock> lines;
    // Stepping back one position lands on the separator that closes the previous line, so
    // findBlock returns that line. Without a selection both ends are the caret and the result is
    // the caret's own line.
    const QTextBlock last = document->findBlock(endsAtLineStart(cursor) ? cursor.selectionEnd() - 1 : cursor.selectionEnd());
    for (QTextBlock line = document->findBlock(cursor.selectionStart()); line.isValid(); line = line.next()) {
        lines.push_back(line);
        if (line == last)
            break;
    }
    return lines;
}

bool startsWithBox(const QTextBlock &line)
{
    if (line.text().isEmpty())
        return false;
    // Both the format and the character must match: ordinary text that carries a checkbox format
    // is not taken for a box.
    const QTextBlock::iterator first = line.begin();
    return !first.atEnd() && NoteCheckboxCell::isCheckbox(first.fragment().charFormat())
        && line.text().front() == QChar::ObjectReplacementCharacter;
}

void focus(QTextEdit &editor)
{
    if (editor.window())
        editor.setFocus();
}

QColor labelColor()
{
    // Read from the palette at each call, so text formatted later gets the colour in force at that
    // time.
    return QGuiApplication::palette().color(QPalette::Text);
}

} // namespace note_commands

using namespace note_commands;

// Without a selection only the format of the text typed next changes; with one, each run of equal
// format gets the opposite of its own state.
void toggleFontTrait(FontTrait trait, QTextEdit *editor)
{
    if (!editor)
        return;
    QTextCursor cursor = editor->textCursor();
    if (!cursor.hasSelection()) {
        QTextCharFormat typing = editor->currentCharFormat();
        // A typing format without a size gets the note font first. setFont writes weight and
        // italics too, so calling it after the flip would undo the flip.
        if (!typing.hasProperty(QTextFormat::FontPixelSize) && !typing.hasProperty(QTextFormat::FontPointSize))
            typing.setFont(noteFont());
        flipTrait(typing, trait);
        editor->setCurrentCharFormat(typing);
        return;
    }
    // Each run flips on its own: a partly bold selection is bold exactly where it was not.
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QTextCursor edit(editor->document());
    edit.beginEditBlock();
    int position = start;
    while (position < end) {
        QTextCursor probe(editor->document());
        probe.setPosition(position);
        // charFormat describes the character before the cursor. Moving one character on makes that
        // the character at position; without the move the previous character's format would be
        // read.
        probe.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        const QTextCharFormat format = probe.charFormat();
        // The run of equal formats from here, within the selection.
        QTextBlock block = editor->document()->findBlock(position);
        // The default of one character covers positions inside no fragment, such as the separator
        // between two lines, so the walk still moves on there.
        int runEnd = position + 1;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() <= position && position < fragment.position() + fragment.length()) {
                runEnd = std::min(end, fragment.position() + fragment.length());
                break;
            }
        }
        if (runEnd <= position)
            runEnd = position + 1;
        // Checkbox characters keep their format, but position still advances past them.
        if (!NoteCheckboxCell::isCheckbox(format)) {
            // Holds one property only, so the merge leaves colour, links, size and the other trait
            // of the run alone. Formatting does not change the text length, which keeps start and
            // end valid through the loop.
            QTextCharFormat changed;
            if (trait == FontTrait::bold)
                changed.setFontWeight(hasTrait(format, trait) ? QFont::Normal : QFont::Bold);
            else
                changed.setFontItalic(!format.fontItalic());
            edit.setPosition(position);
            edit.setPosition(runEnd, QTextCursor::KeepAnchor);
            edit.mergeCharFormat(changed);
        }
        position = runEnd;
    }
    edit.endEditBlock();
}

// Unlike toggleFontTrait, this gives the whole selection one state. If only the "b" of "abcd" is
// struck, the first call clears the strike everywhere and the second strikes all four characters.
void toggleStrikethrough(QTextEdit *editor)
{
    if (!editor)
        return;
    QTextCursor cursor = editor->textCursor();
    if (!cursor.hasSelection()) {
        QTextCharFormat typing = editor->currentCharFormat();
        typing.setFontStrikeOut(!typing.fontStrikeOut());
        editor->setCurrentCharFormat(typing);
        return;
    }
    bool struck = false;
    for (int position = cursor.selectionStart(); position < cursor.selectionEnd() && !struck; ++position) {
        QTextCursor probe(editor->document());
        probe.setPosition(position);
        probe.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        struck = probe.charFormat().fontStrikeOut();
    }
    QTextCharFormat changed;
    changed.setFontStrikeOut(!struck);
    cursor.beginEditBlock();
    cursor.mergeCharFormat(changed);
    cursor.endEditBlock();
}

// The length of a leading number, dot and one whitespace character: "12. milk" gives 4, while
// "1.milk" and a line indented before its number give nothing. The length counts from the first
// character left after line breaks are trimmed.
std::optional<int> numberedMarkerLength(const QString &line)
{
    static const QRegularExpression marker(QStringLiteral(R"(^\d+\.\s)"));
    QString trimmed = line;
    while (!trimmed.isEmpty() && (trimmed.front() == u'\n' || trimmed.front() == u'\r'))
        trimmed.remove(0, 1);
    while (!trimmed.isEmpty() && (trimmed.back() == u'\n' || trimmed.back() == u'\r'))
        trimmed.chop(1);
    const QRegularExpressionMatch match = marker.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    return int(match.capturedEnd());
}

bool lineHasListMarker(NoteListKind kind, const QTextBlock &line)
{
    switch (kind) {
    case NoteListKind::bullet:
        // Both accepted markers are two characters long, which removeListMarkers relies on. A
        // prefix passed to toggleList has to begin with one of them for a second toggle to find
        // the list.
        return line.text().startsWith(QStringLiteral("- ")) || line.text().startsWith(QStringLiteral("• "));
    case NoteListKind::numbered:
        return numberedMarkerLength(line.text()).has_value();
    case NoteListKind::checklist:
        return startsWithBox(line);
    }
    return false;
}

// Decides whether the toggles remove or insert. Lines without content are passed over, so "- a",
// an empty line and "- b" is an active list, while "- a" and "b" is not.
bool isListActive(NoteListKind kind, QTextEdit *editor)
{
    if (!editor)
        return false;
    const std::vector<QTextBlock> lines = selectedLines(*editor);
    if (lines.size() == 1 && lines.front().text().isEmpty())
        return false;
    // Stays false when the selection holds just blank lines without markers, so such a selection
    // is no list. A line with a box and no text does count.
    bool counted = false;
    for (const QTextBlock &line : lines) {
        const bool marked = lineHasListMarker(kind, line);
        if (!lineContent(line).isEmpty()) {
            counted = true;
            if (!marked)
                return false;
        } else if (marked) {
            counted = true;
        }
    }
    return counted;
}

void removeListMarkers(NoteListKind kind, QTextEdit *editor)
{
    if (!editor)
        return;
    const std::vector<QTextBlock> lines = selectedLines(*editor);
    const QTextCursor selection = editor->textCursor();
    const int location = selection.selectionStart();
    const int length = selection.selectionEnd() - location;
    int removedBefore = 0;
    QTextCursor edit(editor->document());
    edit.beginEditBlock();
    // Goes from the bottom line up, so that removing a marker never shifts a line still to be
    // handled. Each lineStart can therefore be compared with location, which was taken before the
    // edits.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const QTextBlock &line = *it;
        int marker = 0;
        switch (kind) {
        case NoteListKind::bullet:
            // The continue leaves the switch and moves on to the next line, so unmarked lines in
            // the selection stay untouched.
            if (!lineHasListMarker(kind, line))
                continue;
            marker = 2;
            break;
        case NoteListKind::numbered:
            if (const std::optional<int> found = numberedMarkerLength(line.text()))
                marker = *found;
            else
                continue;
            break;
        case NoteListKind::checklist:
            if (!startsWithBox(line))
                continue;
            // Takes the space after the box along when there is one, so the remaining text does
            // not start with a gap.
            marker = line.text().size() > 1 && line.text().at(1) == u' ' ? 2 : 1;
            break;
        }
        const int lineStart = line.position();
        // Has to run before the box is removed, because the ticked state is read from the box's
        // own format.
        if (kind == NoteListKind::checklist && NoteCheckboxCell::isChecked(line.begin().fragment().charFormat())) {
            // A removed ticked box leaves plain text: its display strike goes, the author's stays.
            const int textEnd = lineStart + line.text().size();
            for (int position = lineStart + marker; position < textEnd; ++position) {
                QTextCursor run(editor->document());
                run.setPosition(position);
                run.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
                QTextCharFormat format = run.charFormat();
                // The property marks a strike that was added for display. Text struck without it
                // keeps its strike.
                if (format.boolProperty(murvaneRenderedStrike)) {
                    format.setFontStrikeOut(false);
                    format.clearProperty(murvaneRenderedStrike);
                }
                format.setForeground(labelColor());
                run.setCharFormat(format);
            }
        }
        edit.setPosition(lineStart);
        edit.setPosition(lineStart + marker, QTextCursor::KeepAnchor);
        edit.removeSelectedText();
        // Only the part of the marker in front of the old selection start moves that start. With a
        // line at 10, a marker of 2 and a start of 11, one character counts and the start becomes
        // 10.
        if (lineStart < location)
            removedBefore += std::min(location - lineStart, marker);
    }
    edit.endEditBlock();
    QTextCursor restored(editor->document());
    const int end = editor->document()->characterCount() - 1;
    const int start = std::clamp(location - removedBefore, 0, end);
    restored.setPosition(start);
    restored.setPosition(std::min(end, start + length), QTextCursor::KeepAnchor);
    editor->setTextCursor(restored);
}

void toggleList(const QString &prefix, bool numbered, QTextEdit *editor)
{
    if (!editor)
        return;
    const NoteListKind kind = numbered ? NoteListKind::numbered : NoteListKind::bullet;
    if (isListActive(kind, editor)) {
        removeListMarkers(kind, editor);
        focus(*editor);
        return;
    }
    insertListMarkers(prefix, numbered, editor);
}

void insertListMarkers(const QString &prefix, bool numbered, QTextEdit *editor)
{
    if (!editor)
        return;
    QTextCursor cursor = editor->textCursor();
    cursor.beginEditBlock();
    if (!cursor.hasSelection()) {
        const int position = cursor.position();
        const QChar before = position > 0 ? editor->document()->characterAt(position - 1) : QChar();
        // A marker belongs at the start of a line. With the caret after "buy", a line feed goes in
        // first and the marker opens a new line.
        const bool lineStart = position == 0 || before == QChar::ParagraphSeparator || before == u'\n';
        cursor.insertText(lineStart ? prefix : u'\n' + prefix);
    } else {
        QStringList pieces = cursor.selection().toPlainText().split(u'\n');
        // Read before insertText replaces the selection. Selecting "a" and "b" with the line feed
        // after "b" splits into "a", "b" and an empty piece; dropping that piece keeps the
        // following line from getting a marker.
        const bool keepsNextLine = endsBeforeAnotherLine(cursor);
        if (keepsNextLine)
            pieces.removeLast();
        QStringList marked;
        // Numbers count from 1 within the selection, and blank lines get a marker and a number
        // too. For a numbered list the prefix matters only without a selection.
        for (qsizetype i = 0; i < pieces.size(); ++i)
            marked.append((numbered ? QString::number(i + 1) + QStringLiteral(". ") : prefix) + pieces[i]);
        // The dropped line feed is put back so the next line stays separate. The replaced text
        // takes the current typing format throughout.
        cursor.insertText(marked.join(u'\n') + (keepsNextLine ? QStringLiteral("\n") : QString()), editor->currentCharFormat());
    }
    cursor.endEditBlock();
    // textCursor returns a copy, so the editor's caret moves only when the cursor is set back.
    editor->setTextCursor(cursor);
    focus(*editor);
}

void toggleChecklist(QTextEdit *editor)
{
    if (!editor)
        return;
    if (isListActive(NoteListKind::checklist, editor)) {
        removeListMarkers(NoteListKind::checklist, editor);
        focus(*editor);
        return;
    }
    insertChecklist(editor);
}

void insertChecklist(QTextEdit *editor)
{
    if (!editor)
        return;
    NoteCheckboxCell::install(*editor->document());
    QTextCursor cursor = editor->textCursor();
    // Taken before any edit, so the line feeds, boxes and text inserted below share one format
    // even after the selection is removed.
    const QTextCharFormat typing = editor->currentCharFormat();
    cursor.beginEditBlock();
    if (!cursor.hasSelection()) {
        const int position = cursor.position();
        const QChar before = position > 0 ? editor->document()->characterAt(position - 1) : QChar();
        if (position > 0 && before != QChar::ParagraphSeparator && before != u'\n')
            cursor.insertText(QStringLiteral("\n"), typing);
        cursor.setCharFormat(typing);
        insertNoteCheckbox(cursor, false);
    } else {
        QStringList pieces = cursor.selection().toPlainText().split(u'\n');
        const bool keepsNextLine = endsBeforeAnotherLine(cursor);
        if (keepsNextLine)
            pieces.removeLast();
        // The pieces and keepsNextLine depend on the selection, so both are read before it is
        // removed.
        cursor.removeSelectedText();
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                cursor.insertText(QStringLiteral("\n"), typing);
            // Set anew for each line, because inserting the previous box may leave another format
            // on the cursor.
            cursor.setCharFormat(typing);
            insertNoteCheckbox(cursor, false);
            cursor.insertText(pieces[i], typing);
        }
        if (keepsNextLine)
            cursor.insertText(QStringLiteral("\n"), typing);
    }
    cursor.endEditBlock();
    editor->setTextCursor(cursor);
    focus(*editor);
}

// Makes the next typed text plain: no link, no underline, the note font and the palette's text
// colour. Bold and italics go with the font, while a strike is kept.
void resetTypingAttributes(QTextEdit *editor)
{
    if (!editor)
        return;
    QTextCharFormat typing = editor->currentCharFormat();
    typing.setAnchor(false);
    typing.setAnchorHref(QString());
    typing.clearProperty(noteLinkProperty);
    typing.setFontUnderline(false);
    typing.setForeground(labelColor());
    // Saved before setFont, which with FontPropertiesAll overwrites the strike with that of the
    // note font.
    const bool strike = typing.fontStrikeOut();
    typing.setFont(noteFont(), QTextCharFormat::FontPropertiesAll);
    typing.setFontStrikeOut(strike);
    editor->setCurrentCharFormat(typing);
}

void resetTypingAttributesUnlessAfterLink(QTextEdit *editor)
{
    if (!editor)
        return;
    QTextDocument *document = editor->document();
    if (document->isEmpty()) {
        resetTypingAttributes(editor);
        return;
    }
    // Looks at the character before the caret: a caret at 5 reads position 4. At the start of the
    // text the first character is read instead. An empty document is handled above, as it has no
    // character to read.
    const QTextCharFormat format = noteCharacterFormat(*document, std::max(0, editor->textCursor().position() - 1));
    if (format.isAnchor() || format.hasProperty(noteLinkProperty))
        return;
    resetTypingAttributes(editor);
}

// Returns whether the value was handed on. A QUrl passes as it is, a string only when it parses
// strictly and names a scheme, so "notes.html" gives false, as does a value of another type.
bool openNoteLink(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QUrl>()) {
        // The namespace has to be spelled out: a plain openNoteLink would call this function again
        // without end.
        NoteRenderer::openNoteLink(value);
        return true;
    }
    if (value.metaType() == QMetaType::fromType<QString>()) {
        const QUrl url(value.toString(), QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty())
            return false;
        NoteRenderer::openNoteLink(url);
        return true;
    }
    return false;
}

} // namespace murvane::NoteCommands
