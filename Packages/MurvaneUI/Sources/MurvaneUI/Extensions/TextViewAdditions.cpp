// Editing helpers of rich text views and the navigation command style preference.
#include "MurvaneUI/Extensions/TextViewAdditions.h"

#include "MurvaneUI/MurvaneStringStyle.h"
#include "MurvaneUI/ThemedControls.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace murvane {

namespace TextViewAdditions {

namespace {

// Edits the document of a QTextEdit through QTextCursor, which puts the changes on the undo stack,
// and turns the navigation command style into display text and a stored preference. Ranges are
// start and length pairs. Replacing and wrapping follow one path: note the selection, test the
// read-only switch, insert, then place the caret or selection from the noted values. The selection
// has to be read before the insert, because the insert moves the view's cursor. The line and
// selection helpers build on selectedRange, and nothing is remembered between calls.
int textLength(const QTextEdit *view)
{
    // characterCount() includes the final paragraph separator that a QTextDocument holds even when
    // empty, so an empty view gives 1 - 1 = 0.
    return view->document()->characterCount() - 1;
}

// The range cut to the text: bad ranges never reach the document.
TextRange clampedRange(const QTextEdit *view, TextRange range)
{
    const int length = textLength(view);
    // The start is cut first, as the room left for the length depends on it: in a text of 5, {8,
    // 10} becomes {5, 0} and {3, 10} becomes {3, 2}. Negative values become 0.
    const int start = std::clamp(range.location, 0, length);
    return {start, std::clamp(range.length, 0, length - start)};
}

QString textIn(const QTextEdit *view, TextRange range)
{
    // toPlainText() swaps separators for line feeds one for one, so document positions can index
    // the string directly.
    return view->document()->toPlainText().mid(range.location, range.length);
}

// The anchor goes to the start and the position to the end, so insertText on the result replaces
// the range; an empty range gives a plain caret. The range must already lie inside the text, since
// nothing is cut here.
QTextCursor cursorOver(QTextEdit *view, TextRange range)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(range.location);
    cursor.setPosition(range.location + range.length, QTextCursor::KeepAnchor);
    return cursor;
}

void select(QTextEdit *view, TextRange range)
{
    range = clampedRange(view, range);
    view->setTextCursor(cursorOver(view, range));
}

// Whether the view lets its text change (the read-only switch is its say).
bool agreesToChange(const QTextEdit *view)
{
    return !view->isReadOnly();
}

} // namespace

QTextCharFormat styledFormat(const QTextEdit *view)
{
    MurvaneStringStyle style;
    style.stringAttributes.setFont(view->font(), QTextCharFormat::FontPropertiesAll);
    if (const auto name = ThemedControls::textColorName(view))
        style.foregroundColorName = *name;
    else
        style.stringAttributes.setForeground(view->palette().color(QPalette::Text));
    return style.attributes().character;
}

bool replaceText(QTextEdit *view, TextRange range, const QString &text)
{
    // The null test has to come first: styledFormat reads the view's font before the longer form
    // could check the pointer.
    return view && replaceText(view, range, text, styledFormat(view));
}

bool replaceText(QTextEdit *view, TextRange range, const QString &text, const QTextCharFormat &format)
{
    if (!view)
        return false;
    range = clampedRange(view, range);
    const TextRange noted = selectedRange(view);
    const int oldLength = textLength(view);
    if (!agreesToChange(view)) {
        // A refusal puts the noted selection back and still scrolls to it, so the caller sees the
        // same view state with false as the result.
        select(view, noted);
        view->ensureCursorVisible();
        return false;
    }
    QTextCursor cursor = cursorOver(view, range);
    cursor.insertText(text, format);
    // Measured in the document rather than taken from text.size(), because insertText turns "\r\n"
    // into a single block separator.
    const int newLength = textLength(view);
    const int s = noted.location, l = noted.length;
    // A caret past the end of a shrunk text is still placed (and kept inside the text): the
    // whole-text replacement "hello world" → "hello" with the caret at 8 leaves it at 2.
    if (s < oldLength && range.length >= 1) {
        // A partial replacement puts the caret at the old selection start. A whole-text one shifts
        // the old selection end by the change in length: caret 2 in "hello" → "hello world" goes
        // to 2 + 0 + 6 = 8, and selection {6, 5} in "hello world" → "hello" goes to 6 + 5 - 6 = 5.
        int p = s;
        if (range.length == oldLength) {
            if (newLength > oldLength)
                p = s + l + (newLength - oldLength);
            else if (newLength < oldLength && l == 0)
                p = std::max(s - (oldLength - newLength), 0);
            else
                p = s + l - (oldLength - newLength);
        }
        // The shift can leave the text: with selection {0, 2} and a text shrinking from 11 to 5, p
        // is 2 - 6 = -4 and becomes 0.
        select(view, {std::clamp(p, 0, newLength), 0});
    }
    view->ensureCursorVisible();
    return true;
}

void wrapSelection(QTextEdit *view, const std::optional<QString> &prefix, const std::optional<QString> &suffix,
                   bool wholeLine, bool onSeparateLines, std::optional<int> caretOffset)
{
    if (!view || (!prefix && !suffix))
        return;
    QString before = prefix.value_or(QString());
    QString after = suffix.value_or(QString());
    if (onSeparateLines) {
        // The line breaks go on the outer side of the markers, so before.size() below counts the
        // leading break too.
        before.prepend(u'\n');
        after.append(u'\n');
    }
    const TextRange selection = selectedRange(view);
    const TextRange target = wholeLine ? currentLineRange(view) : selection;
    const QString replacement = before + textIn(view, target) + after;
    if (!agreesToChange(view))
        return;
    QTextCursor cursor = cursorOver(view, target);
    cursor.beginEditBlock();
    cursor.insertText(replacement);
    cursor.endEditBlock();
    // With nothing to wrap, the caret lands between the markers: caret 4 and prefix "**" give 4 +
    // 2 = 6.
    if (target.length == 0)
        select(view, {selection.location + int(before.size()), 0});
    else if (caretOffset)
        select(view, {selectedRange(view).location + *caretOffset, 0});
    else if (!wholeLine)
        select(view, {target.location, int(replacement.size())});
}

void replaceOccurrences(QTextEdit *view, const QString &text, const QString &replacement, QList<TextRange> ranges)
{
    if (!view)
        return;
    const TextRange noted = selectedRange(view);
    // Working from the last range to the first keeps the positions of the remaining ranges valid,
    // since a replacement of another length shifts just the text behind it. An overlapping or
    // duplicate range reads text that an earlier pass has already changed.
    std::sort(ranges.begin(), ranges.end(), [](const TextRange &a, const TextRange &b) { return a.location > b.location; });
    // The edit block belongs to the document, so the inserts made through other cursors inside it
    // join the same undo step.
    QTextCursor batch(view->document());
    batch.beginEditBlock();
    int difference = 0;
    for (TextRange range : std::as_const(ranges)) {
        range = clampedRange(view, range);
        const QString old = textIn(view, range);
        QString changed = old;
        if (!text.isEmpty()) // an empty search text occurs nowhere
            changed.replace(text, replacement);
        difference += int(old.size() - changed.size());
        if (agreesToChange(view) && changed != old) {
            QTextCursor cursor = cursorOver(view, range);
            cursor.insertText(changed);
        }
    }
    batch.endEditBlock();
    // Shrinking "hello hello" by replacing "hello" with "hi" gives a difference of 11 - 5 = 6, so
    // a selection of 11 becomes 5. Growth makes the difference negative and the selection longer.
    select(view, {noted.location, std::max(noted.length - difference, 0)});
}

bool removeLinePrefix(QTextEdit *view, const QString &prefix, bool trimmingLeadingWhitespace)
{
    if (!view)
        return false;
    QString line = currentLineText(view);
    if (trimmingLeadingWhitespace) {
        qsizetype first = 0;
        while (first < line.size() && line.at(first).isSpace())
            ++first;
        line.remove(0, first);
    }
    // startsWith is true for an empty prefix, so without this return the removal loop below would
    // not end. The trimming above changed a copy, so the document is still as it was.
    if (prefix.isEmpty())
        return false; // matches everywhere and removes nothing
    // Noted before the loop strips the copies: "> > note" with the prefix "> " becomes "note" and
    // the result is true. The result tells of the match, not of the edit, so a read-only view can
    // also give true.
    const bool started = line.startsWith(prefix);
    while (line.startsWith(prefix))
        line.remove(0, prefix.size());
    if (agreesToChange(view)) {
        QTextCursor cursor = cursorOver(view, currentLineRange(view));
        cursor.insertText(line);
    }
    return started;
}

void setLineWrapping(QTextEdit *view, bool wraps)
{
    if (!view)
        return;
    view->setLineWrapMode(wraps ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    view->setHorizontalScrollBarPolicy(wraps ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

QSizeF usedTextSize(const QTextEdit *view)
{
    // The empty result is QSizeF's default, an invalid size with sides of -1, not 0 × 0.
    if (!view || !view->document()->documentLayout())
        return {};
    return view->document()->documentLayout()->documentSize();
}

void setPlaceholder(QTextEdit *view, const std::optional<QString> &placeholder)
{
    if (view)
        view->setPlaceholderText(placeholder.value_or(QString()));
}

TextRange selectedRange(const QTextEdit *view)
{
    if (!view)
        return {};
    const QTextCursor cursor = view->textCursor();
    // selectionStart() is the smaller end whichever way the user dragged, so the length is not
    // negative; a bare caret gives length 0.
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

bool hasSelection(const QTextEdit *view)
{
    return selectedRange(view).length != 0;
}

TextRange currentLineRange(const QTextEdit *view)
{
    if (!view)
        return {};
    // A selection over several lines counts as being on its first line. For "ab\ncd", caret 1
    // gives {0, 3} with the break, and caret 4 gives {3, 2}.
    const QTextBlock block = view->document()->findBlock(selectedRange(view).location);
    if (!block.isValid())
        return {};
    // A block's length counts its separator; the last block's is not part of the text.
    const bool isLast = !block.next().isValid();
    return clampedRange(view, {block.position(), block.length() - (isLast ? 1 : 0)});
}

QString currentLineText(const QTextEdit *view)
{
    return view ? textIn(view, currentLineRange(view)) : QString();
}

QString selectedText(const QTextEdit *view)
{
    return view ? textIn(view, selectedRange(view)) : QString();
}

} // namespace TextViewAdditions

QString displayText(NavigationCommandStyle style)
{
    switch (style) {
    case NavigationCommandStyle::legacy:
        return QStringLiteral("\u2013");
    case NavigationCommandStyle::macOS:
        return QStringLiteral("macOS Standard (^N, ^P, ^F, ^B)");
    case NavigationCommandStyle::vim:
        return QStringLiteral("Vim Style (^J, ^K ^L, ^H)");
    }
    // Reached by a value outside the enumerators; with no default case, a compiler can warn when a
    // new style is not handled above.
    return {};
}

namespace NavigationCommandStyleSetting {

NavigationCommandStyle read(const PreferencesStore &store)
{
    const QVariant stored = store.value(preferenceKey);
    const QString raw = stored.isValid() ? stored.toString() : QStringLiteral("macos");
    // Text that is not in the enum table falls back here, while the line above covers a key that
    // was not stored.
    return fromRaw<NavigationCommandStyle>(raw).value_or(NavigationCommandStyle::macOS);
}

void write(PreferencesStore &store, NavigationCommandStyle style)
{
    store.setValue(preferenceKey, rawValue(style));
}

} // namespace NavigationCommandStyleSetting

} // namespace murvane
