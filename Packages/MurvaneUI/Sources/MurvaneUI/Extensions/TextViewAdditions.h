// Editing helpers of the rich text views (QTextEdit) of note editors and chat inputs: undoable
// replacement that keeps the caret sensible, wrapping a selection in markers, removing line
// prefixes, replacing inside ranges, line wrapping, the placeholder and the used size. Positions
// and lengths are UTF-16 code units, as in QTextDocument. A read-only text view refuses changes.
// Beside them: the user's keyboard navigation command style.
#pragma once

#include "MurvaneUI/Extensions/RichTextAdditions.h"
#include "MurvanePlatform/Json/EnumTable.h"

#include <QSizeF>
#include <QString>
#include <QTextCharFormat>

#include <optional>

class QTextEdit;

namespace murvane {

class PreferencesStore;

namespace TextViewAdditions {

using RichTextAdditions::TextRange;

// Replaces the range with the text in the given format through the document's undo stack, then
// places the caret (whole-text replacements keep it at the same place relative to the changed end)
// and scrolls it into view. False when the view refused.
bool replaceText(QTextEdit *view, TextRange range, const QString &text, const QTextCharFormat &format);
// The same with the view's typing style (styledFormat).
bool replaceText(QTextEdit *view, TextRange range, const QString &text);
// The view's typing style: its font and its theme text colour (by name when it carries one, else
// its text colour).
QTextCharFormat styledFormat(const QTextEdit *view);

// Wraps the selection (or with `wholeLine` the line of the caret) in the markers; absent markers
// count as empty, both absent do nothing. `onSeparateLines` puts the markers on lines of their own.
void wrapSelection(QTextEdit *view, const std::optional<QString> &prefix, const std::optional<QString> &suffix,
                   bool wholeLine = false, bool onSeparateLines = false, std::optional<int> caretOffset = std::nullopt);
// Replaces every occurrence of `text` inside each range (last range first) as one undo step; the
// selection keeps its start and shrinks by the removed length (never below 0).
void replaceOccurrences(QTextEdit *view, const QString &text, const QString &replacement, QList<TextRange> ranges);
// Removes every leading copy of the prefix from the caret's line (after leading white space when
// `trimmingLeadingWhitespace`); true when the line started with it. An empty prefix changes nothing.
bool removeLinePrefix(QTextEdit *view, const QString &prefix, bool trimmingLeadingWhitespace);
// Wrapping at the view's width with no horizontal scroll bar, or long lines with one.
void setLineWrapping(QTextEdit *view, bool wraps);
// The size the laid-out text takes.
QSizeF usedTextSize(const QTextEdit *view);
// Shown while the view is empty, in the view's font and the placeholder colour; empty removes it.
void setPlaceholder(QTextEdit *view, const std::optional<QString> &placeholder);

TextRange selectedRange(const QTextEdit *view);
bool hasSelection(const QTextEdit *view);
// The caret's line with its terminator, and its text.
TextRange currentLineRange(const QTextEdit *view);
QString currentLineText(const QTextEdit *view);
QString selectedText(const QTextEdit *view);

} // namespace TextViewAdditions

// Which Control-key combinations move through lists and text: next, previous, forward, backward.
enum class NavigationCommandStyle { legacy, macOS, vim };

MURVANE_ENUM_TABLE(NavigationCommandStyle, {NavigationCommandStyle::legacy, "legacy"},
                   {NavigationCommandStyle::macOS, "macos"}, {NavigationCommandStyle::vim, "vim"})
// "–", "macOS Standard (^N, ^P, ^F, ^B)", "Vim Style (^J, ^K ^L, ^H)".
QString displayText(NavigationCommandStyle style);

namespace NavigationCommandStyleSetting {
// "navigationCommandStyleIdentifierKey" (not realm-prefixed).
inline const QString preferenceKey = QStringLiteral("navigationCommandStyleIdentifierKey");
// Missing or unknown: macOS.
NavigationCommandStyle read(const PreferencesStore &store);
void write(PreferencesStore &store, NavigationCommandStyle style);
} // namespace NavigationCommandStyleSetting

// Options of text completion: four flags no code reads yet.
enum class TextCompletionOption { option1 = 1, option2 = 2, option3 = 4, option4 = 8 };
Q_DECLARE_FLAGS(TextCompletionOptions, TextCompletionOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TextCompletionOptions)

} // namespace murvane
