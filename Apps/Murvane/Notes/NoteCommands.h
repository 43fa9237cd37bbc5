// The formatting and list commands of the note editors: bold and italic, strikethrough, bullet
// and numbered lists, checklists, and the typing format after a caret move. Every command acts on
// the editor it is given, as one undo step, and does nothing without one.
#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class QTextEdit;
class QTextDocument;
class QTextBlock;

namespace murvane::NoteCommands {

enum class NoteListKind { bullet, numbered, checklist };
enum class FontTrait { bold, italic };

void toggleFontTrait(FontTrait trait, QTextEdit *editor);
void toggleStrikethrough(QTextEdit *editor);
void toggleList(const QString &prefix, bool numbered, QTextEdit *editor);
void toggleChecklist(QTextEdit *editor);
// The markers or boxes put in front of the selected lines (or at the caret, on a line of its own),
// whatever the lines hold already: the toggles above without their removing half.
void insertListMarkers(const QString &prefix, bool numbered, QTextEdit *editor);
void insertChecklist(QTextEdit *editor);
bool isListActive(NoteListKind kind, QTextEdit *editor);
void removeListMarkers(NoteListKind kind, QTextEdit *editor);
bool lineHasListMarker(NoteListKind kind, const QTextBlock &line);
// The length of "12. " at the start of the line, or nothing.
std::optional<int> numberedMarkerLength(const QString &line);
// Plain typing after a caret move: no link, no underline, the label colour and the note font.
void resetTypingAttributes(QTextEdit *editor);
void resetTypingAttributesUnlessAfterLink(QTextEdit *editor);
// A clicked link: opened when it is a URL or a text that forms one (and the desktop may open it).
// False only for a text that forms no URL, or another value, so the editor handles the click.
bool openNoteLink(const QVariant &value);

} // namespace murvane::NoteCommands
