// The note editors' commands on a real editor: partial bold flips, strikethrough, numbered and
// bullet lists on and off, checklists that lose only the strike their ticks added, caret moves
// and link clicks.
#include "../Support/WindowTestFixture.h"

#include "Murvane/Notes/FormatShortcutTextView.h"
#include "Murvane/Notes/NoteCommands.h"
#include "Murvane/Notes/NoteTextFormat.h"

#include <QTextCursor>
#include <QTextDocument>

using namespace murvane;
using namespace murvane::NoteCommands;

namespace note_commands_tests {

// Each Editor is filled with this one font, so the documents under test start from the same base
// format.
QFont editorFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    return font;
}

// A real text view loaded from markdown. A test places the selection, runs a command on the view
// and reads the result back as markdown, so loading and export take part in each expectation too.
struct Editor
{
    FormatShortcutTextView view;

    explicit Editor(const QString &markdown) { fillNoteDocument(*view.document(), markdown, editorFont()); }
    // Both ends are positions in the document, not in the markdown: start becomes the anchor and
    // end the caret. A cursor made from the document moves on its own, so the view's selection
    // changes only once setTextCursor hands it over.
    void select(int start, int end)
    {
        QTextCursor cursor(view.document());
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
    }
    // Qt counts the closing paragraph separator as a character, so the last valid caret position
    // is one less: "abc" counts 4 and is selected from 0 to 3. An empty document counts 1 and
    // gives an empty selection at 0.
    void selectAll() { select(0, view.document()->characterCount() - 1); }
    void caret(int at) { select(at, at); }
    QString markdown() const { return noteMarkdown(*view.document()); }
};

} // namespace note_commands_tests

using namespace note_commands_tests;

TEST(NoteCommands, TableOfEdits)
{
    // A row is one edit: the starting markdown, the command run on a fresh editor, and the exact
    // markdown that must come out.
    struct Case
    {
        const char *name;
        QString markdown;
        std::function<void(Editor &)> act;
        QString after;
    };
    // Bold flips run by run, so in "a **b** c" the outer runs gain it and b loses it, while
    // strikethrough is lifted from the whole selection if a part has it. A list counts as active
    // when its non-blank lines all carry a marker; otherwise each line gets one, which turns "- a"
    // into "- - a". Line breaks count as one position: in "- a\n- b\nc" the third line starts at 3
    // + 1 + 3 + 1 = 8.
    const QList<Case> cases{
            {"bold flips each run", QStringLiteral("a **b** c"), [](Editor &e) { e.selectAll(); toggleFontTrait(FontTrait::bold, &e.view); },
             QStringLiteral("**a **b** c**")},
            {"italic over a part", QStringLiteral("abc"), [](Editor &e) { e.select(1, 2); toggleFontTrait(FontTrait::italic, &e.view); },
             QStringLiteral("a*b*c")},
            {"strike over a partly struck selection removes it", QStringLiteral("a ~~b~~ c"),
             [](Editor &e) { e.selectAll(); toggleStrikethrough(&e.view); }, QStringLiteral("a b c")},
            {"strike over plain text", QStringLiteral("abc"), [](Editor &e) { e.selectAll(); toggleStrikethrough(&e.view); },
             QStringLiteral("~~abc~~")},
            {"bullet at the start", QString(), [](Editor &e) { e.caret(0); toggleList(QStringLiteral("- "), false, &e.view); },
             QStringLiteral("- ")},
            {"bullet inside a line", QStringLiteral("word"), [](Editor &e) { e.caret(2); toggleList(QStringLiteral("- "), false, &e.view); },
             QStringLiteral("wo\n- rd")},
            {"numbered over three lines", QStringLiteral("a\nb\nc"),
             [](Editor &e) { e.selectAll(); toggleList(QStringLiteral("1. "), true, &e.view); }, QStringLiteral("1. a\n2. b\n3. c")},
            {"numbered again removes", QStringLiteral("1. a\n2. b\n10. c"),
             [](Editor &e) { e.selectAll(); toggleList(QStringLiteral("1. "), true, &e.view); }, QStringLiteral("a\nb\nc")},
            {"bullets with a blank line are active", QStringLiteral("- a\n\n• b"),
             [](Editor &e) { e.selectAll(); toggleList(QStringLiteral("- "), false, &e.view); }, QStringLiteral("a\n\nb")},
            {"one unmarked line makes it inactive", QStringLiteral("- a\nb"),
             [](Editor &e) { e.selectAll(); toggleList(QStringLiteral("- "), false, &e.view); }, QStringLiteral("- - a\n- b")},
            {"checklist off keeps only the author's strike", QStringLiteral("- [x] done\n- [x] ~~mine~~"),
             [](Editor &e) { e.selectAll(); toggleChecklist(&e.view); }, QStringLiteral("done\n~~mine~~")},
            {"checklist at the end of a line", QStringLiteral("note"),
             [](Editor &e) { e.caret(4); toggleChecklist(&e.view); }, QStringLiteral("note\n- [ ]")},
            {"checklist over lines", QStringLiteral("a\nb"), [](Editor &e) { e.selectAll(); toggleChecklist(&e.view); },
             QStringLiteral("- [ ] a\n- [ ] b")},
            // A selection that ends at the start of the next line (Shift+Down, a drag) leaves that line alone.
            {"bullets off, selection ending at the next line", QStringLiteral("- a\n- b\nc"),
             [](Editor &e) { e.select(0, 8); toggleList(QStringLiteral("- "), false, &e.view); }, QStringLiteral("a\nb\nc")},
            {"bullets on, selection ending at the next line", QStringLiteral("a\nb\nc"),
             [](Editor &e) { e.select(0, 4); toggleList(QStringLiteral("- "), false, &e.view); }, QStringLiteral("- a\n- b\nc")},
            {"numbers on, selection ending at the next line", QStringLiteral("a\nb\nc"),
             [](Editor &e) { e.select(2, 4); toggleList(QStringLiteral("1. "), true, &e.view); }, QStringLiteral("a\n1. b\nc")},
            {"checklist on, selection ending at the next line", QStringLiteral("a\nb"),
             [](Editor &e) { e.select(0, 2); toggleChecklist(&e.view); }, QStringLiteral("- [ ] a\nb")},
            {"checklist off, selection ending at the next line", QStringLiteral("- [ ] a\nb"),
             [](Editor &e) { e.select(0, 4); toggleChecklist(&e.view); }, QStringLiteral("a\nb")},
            {"bullets to the end of the text mark its empty last line", QStringLiteral("a\n"),
             [](Editor &e) { e.selectAll(); toggleList(QStringLiteral("- "), false, &e.view); }, QStringLiteral("- a\n- ")},
    };
    // A new editor for each case keeps selection, typing format and undo history from reaching the
    // next one.
    for (const Case &c : cases) {
        Editor editor(c.markdown);
        c.act(editor);
        EXPECT_EQ(editor.markdown(), c.after) << c.name;
    }
}

TEST(NoteCommands, TypingFormatWithoutASelectionAndTheCaretAfterRemovals)
{
    Editor empty(QStringLiteral("text"));
    empty.caret(4);
    // With nothing selected there is no text to restyle, so bold goes into the format for the next
    // typed characters and the markdown stays as it was.
    toggleFontTrait(FontTrait::bold, &empty.view);
    EXPECT_EQ(empty.view.currentCharFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(empty.markdown(), QStringLiteral("text"));

    Editor numbered(QStringLiteral("10. ten"));
    // The caret stands before the last "n". Removing the four characters of "10. " must keep it
    // there, so 6 becomes 6 - 4 = 2.
    numbered.caret(6);
    removeListMarkers(NoteListKind::numbered, &numbered.view);
    EXPECT_EQ(numbered.markdown(), QStringLiteral("ten"));
    EXPECT_EQ(numbered.view.textCursor().position(), 2);

    Editor early(QStringLiteral("- ab"));
    // Here the caret is inside the marker. Taking off the marker's two characters would give 1 - 2
    // = -1, so the caret has to stop at the start of the line.
    early.caret(1);
    removeListMarkers(NoteListKind::bullet, &early.view);
    EXPECT_EQ(early.view.textCursor().position(), 0);

    // The length covers the digits, the dot and the space after them: 2 + 1 + 1 = 4. Without that
    // space the text is no marker, and the result tests as false.
    EXPECT_EQ(numberedMarkerLength(QStringLiteral("12. twelve")), 4);
    EXPECT_FALSE(numberedMarkerLength(QStringLiteral("1.a")));
    EXPECT_FALSE(numberedMarkerLength(QStringLiteral("3.")));
    // Nothing happens without an editor.
    toggleChecklist(nullptr);
    // A null view is accepted by both kinds of command: the toggle returns without effect and the
    // query answers false.
    EXPECT_FALSE(isListActive(NoteListKind::bullet, nullptr));
}

using NoteCommandLinks = murvane::test::WindowTest;

// The return value says whether the click was dealt with, not whether something was opened, so the
// list of opened addresses has to be checked beside it.
TEST_F(NoteCommandLinks, ClicksOpenOnlyWhatParses)
{
    // A link may arrive as a QUrl or as a string; a value of another type, such as 42 below, is
    // refused.
    EXPECT_TRUE(NoteCommands::openNoteLink(QUrl(QStringLiteral("https://example.com"))));
    EXPECT_TRUE(NoteCommands::openNoteLink(QStringLiteral("mailto:ana@example.com")));
    EXPECT_TRUE(NoteCommands::openNoteLink(QStringLiteral("file:///etc/passwd"))); // handled, never opened
    EXPECT_FALSE(NoteCommands::openNoteLink(QStringLiteral("not a link")));
    EXPECT_FALSE(NoteCommands::openNoteLink(42));
    // Three calls returned true but two addresses were opened. The last one is the mail link, so
    // the file link that came after it added nothing. ASSERT stops the test before last() could be
    // called on an empty list.
    ASSERT_EQ(workspace.opened().size(), 2);
    EXPECT_EQ(workspace.opened().last().url, QUrl(QStringLiteral("mailto:ana@example.com")));
}
