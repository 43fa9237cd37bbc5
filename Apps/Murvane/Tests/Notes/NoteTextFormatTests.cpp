// Note text as rich text and back, list continuation, and the editor's format shortcuts (by
// character and by key place, under several layouts), link clicks and pasted rich text.
#include "../Support/WindowTestFixture.h"
#include "TextFormatFixtures.h"

#include "Murvane/Notes/FormatShortcutTextView.h"
#include "Murvane/Notes/NoteTextFormat.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace murvane;

namespace note_text_format_tests {

QFont noteFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels does not depend on the screen's resolution, as a size in points would.
    font.setPixelSize(13);
    return font;
}

// Fills a fresh document from markdown and writes it out again. What differs between input and
// result is what the document form could not keep, or what the writer normalises.
QString roundTrip(const QString &markdown)
{
    QTextDocument document;
    fillNoteDocument(document, markdown, noteFont());
    return noteMarkdown(document);
}

// The format of the character at a position.
using murvane::test::notes::formatAt;

} // namespace note_text_format_tests

using namespace note_text_format_tests;

TEST(NoteTextFormat, RoundTrips)
{
    struct Case
    {
        QString markdown;
        QString readBack;
    };
    // Most cases come back as written; the others show the normal form. An unclosed "**" gets its
    // closing mark at the end. The lone asterisk in "2 * 3 = 6" opens a span that runs to the end,
    // hence the added "*". "- [ ]word" gains a space after the box, and a link whose label equals
    // its address shrinks to the bare address. Unfinished links and empty labels must survive
    // untouched.
    const QList<Case> cases{
            {QString(), QString()},
            {QStringLiteral("plain line"), QStringLiteral("plain line")},
            {QStringLiteral("**bold** and *it* and ~~gone~~"), QStringLiteral("**bold** and *it* and ~~gone~~")},
            {QStringLiteral("***both***"), QStringLiteral("***both***")},
            {QStringLiteral("**open bold"), QStringLiteral("**open bold**")},
            {QStringLiteral("2 * 3 = 6"), QStringLiteral("2 * 3 = 6*")},
            {QStringLiteral("- [x] done"), QStringLiteral("- [x] done")},
            {QStringLiteral("- [x] ~~struck~~"), QStringLiteral("- [x] ~~struck~~")},
            {QStringLiteral("- [ ]"), QStringLiteral("- [ ]")},
            {QStringLiteral("- [ ]word"), QStringLiteral("- [ ] word")},
            {QStringLiteral("- [X] not a box"), QStringLiteral("- [X] not a box")},
            {QStringLiteral("a ~single~ tilde"), QStringLiteral("a ~single~ tilde")},
            {QStringLiteral("[site](https://example.com)"), QStringLiteral("[site](https://example.com)")},
            {QStringLiteral("[https://example.com](https://example.com)"), QStringLiteral("https://example.com")},
            {QStringLiteral("[file](file:///etc/hostname) kept"), QStringLiteral("[file](file:///etc/hostname) kept")},
            // Addresses without a scheme are kept as written, though they are never opened.
            {QStringLiteral("[docs](www.example.com/guide)"), QStringLiteral("[docs](www.example.com/guide)")},
            {QStringLiteral("see [agenda](#agenda)"), QStringLiteral("see [agenda](#agenda)")},
            {QStringLiteral("- [wiki](/wiki/Planning)"), QStringLiteral("- [wiki](/wiki/Planning)")},
            {QStringLiteral("[no end](https://example.com"), QStringLiteral("[no end](https://example.com")},
            {QStringLiteral("[](https://example.com)"), QStringLiteral("[](https://example.com)")},
            {QStringLiteral("- bullet\n1. first\n\n• dot"), QStringLiteral("- bullet\n1. first\n\n• dot")},
            {QStringLiteral("ends with a break\n"), QStringLiteral("ends with a break\n")},
            {QStringLiteral("a <b>tag</b> stays"), QStringLiteral("a <b>tag</b> stays")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(roundTrip(c.markdown), c.readBack) << c.markdown.toStdString();
    // Spans written side by side read back with the first style only (the three-asterisk rule).
    EXPECT_EQ(roundTrip(QStringLiteral("**one****two**")), roundTrip(roundTrip(QStringLiteral("**one****two**"))));
}

// Ticked items look struck, but that strike carries a property of its own, which sets it apart
// from a strike the user wrote. Without the difference, "- [x] done" could not read back without
// tildes while "- [x] ~~struck~~" keeps them.
TEST(NoteTextFormat, TickedItemsAreStruckForDisplayOnly)
{
    QTextDocument document;
    fillNoteDocument(document, QStringLiteral("- [x] done\n- [x] ~~mine~~\n[a](murvane://x) [b](https://example.com)"), noteFont());
    // The box is a formatted character at position 0, and offset 2 lies in the item's text.
    EXPECT_TRUE(NoteCheckboxCell::isCheckbox(formatAt(document, 0)));
    EXPECT_TRUE(NoteCheckboxCell::isChecked(formatAt(document, 0)));
    const QTextCharFormat done = formatAt(document, 2);
    EXPECT_TRUE(done.fontStrikeOut());
    EXPECT_TRUE(done.boolProperty(murvaneRenderedStrike));
    const QTextBlock second = document.begin().next();
    // Positions count through the whole document, so the offset is added to the start of the
    // block.
    const QTextCharFormat mine = formatAt(document, second.position() + 2);
    EXPECT_TRUE(mine.fontStrikeOut());
    // The user's own strike wins over the rendered one: the text is struck, but without the
    // property.
    EXPECT_FALSE(mine.boolProperty(murvaneRenderedStrike));
    // A link the desktop may not open is kept in the text but is no anchor.
    const QTextBlock third = second.next();
    EXPECT_FALSE(formatAt(document, third.position()).isAnchor());
    // The address is kept in a property beside the format, so it is still known although the text
    // cannot be clicked.
    EXPECT_EQ(formatAt(document, third.position()).stringProperty(noteLinkProperty), QStringLiteral("murvane://x"));
    // The third line shows as "a b", so offset 2 is the label of the web link.
    EXPECT_TRUE(formatAt(document, third.position() + 2).isAnchor());
    // Filling again replaces the earlier content, so position 0 is now the label "docs" and the
    // blocks taken above no longer apply.
    fillNoteDocument(document, QStringLiteral("[docs](www.example.com/guide)"), noteFont());
    EXPECT_FALSE(formatAt(document, 0).isAnchor());
    EXPECT_EQ(formatAt(document, 0).stringProperty(noteLinkProperty), QStringLiteral("www.example.com/guide"));
}

TEST(NoteTextFormat, ListContinuation)
{
    struct Case
    {
        QString markdown;
        // False means that the list code did not act and the text is unchanged.
        bool handled;
        QString after;
    };
    // An item with text gets a new line with the next marker: "3." leads to "4.", and a ticked box
    // leads to an empty one. An item with only its marker ends the list, so "12. " loses the
    // marker and leaves two empty lines. The last number is too large for a 64-bit integer, so no
    // successor is made and the line is left alone.
    const QList<Case> cases{
            {QStringLiteral("3. third"), true, QStringLiteral("3. third\n4. ")},
            {QStringLiteral("12. "), true, QStringLiteral("\n")},
            {QStringLiteral("• dot"), true, QStringLiteral("• dot\n• ")},
            {QStringLiteral("- dash"), true, QStringLiteral("- dash\n- ")},
            {QStringLiteral("-"), true, QStringLiteral("\n")},
            {QStringLiteral("- [ ] task"), true, QStringLiteral("- [ ] task\n- [ ]")},
            {QStringLiteral("- [x] task"), true, QStringLiteral("- [x] task\n- [ ]")},
            {QStringLiteral("- [ ] "), true, QStringLiteral("\n")},
            {QStringLiteral("plain"), false, QStringLiteral("plain")},
            {QStringLiteral("99999999999999999999999. big"), false, QStringLiteral("99999999999999999999999. big")},
    };
    for (const Case &c : cases) {
        FormatShortcutTextView editor;
        fillNoteDocument(*editor.document(), c.markdown, noteFont());
        // Continuation works from the cursor, so it has to stand after the item's text.
        editor.moveCursor(QTextCursor::End);
        EXPECT_EQ(continueNoteList(editor), c.handled) << c.markdown.toStdString();
        EXPECT_EQ(noteMarkdown(*editor.document()), c.after) << c.markdown.toStdString();
    }
    FormatShortcutTextView atStart;
    fillNoteDocument(*atStart.document(), QStringLiteral("- item"), noteFont());
    // With the cursor before the marker there is no item text behind it to continue, so the call
    // declines.
    atStart.moveCursor(QTextCursor::Start);
    EXPECT_FALSE(continueNoteList(atStart));
}

TEST(NoteFormatShortcuts, ByCharacterOrByKeyPlaceUnderSeveralLayouts)
{
    // XKB key codes of the B, I and X keys (evdev + 8), and of a key elsewhere.
    constexpr quint32 b = 56, i = 31, x = 53, elsewhere = 57;
    struct Case
    {
        const char *layout;
        int key;
        quint32 scanCode;
        Qt::KeyboardModifiers modifiers;
        // Empty when the key press must not be taken as a format command.
        std::optional<NoteFormatCommand> command;
    };
    // The modifiers have to match exactly: bold and italic take Control alone, strikethrough takes
    // Control with Shift. One more or one fewer, such as Alt added to Control+B, gives no command.
    const QList<Case> cases{
            {"us", Qt::Key_B, b, Qt::ControlModifier, NoteFormatCommand::bold},
            {"us", Qt::Key_I, i, Qt::ControlModifier, NoteFormatCommand::italic},
            {"us", Qt::Key_X, x, Qt::ControlModifier | Qt::ShiftModifier, NoteFormatCommand::strikethrough},
            {"us", Qt::Key_X, x, Qt::ControlModifier, std::nullopt},
            {"us", Qt::Key_B, b, Qt::ControlModifier | Qt::ShiftModifier, std::nullopt},
            {"us", Qt::Key_B, b, Qt::ControlModifier | Qt::AltModifier, std::nullopt},
            {"us", Qt::Key_B, b, Qt::ControlModifier | Qt::MetaModifier, std::nullopt},
            {"us", Qt::Key_B, b, Qt::NoModifier, std::nullopt},
            {"de", Qt::Key_B, b, Qt::ControlModifier, NoteFormatCommand::bold},
            {"de", Qt::Key_I, i, Qt::ControlModifier, NoteFormatCommand::italic},
            {"de", Qt::Key_X, x, Qt::ControlModifier | Qt::ShiftModifier, NoteFormatCommand::strikethrough},
            {"fr", Qt::Key_B, b, Qt::ControlModifier, NoteFormatCommand::bold},
            {"fr", Qt::Key_I, i, Qt::ControlModifier, NoteFormatCommand::italic},
            {"fr", Qt::Key_X, x, Qt::ControlModifier | Qt::ShiftModifier, NoteFormatCommand::strikethrough},
            // A layout whose B key types another letter: the key's place counts.
            {"ru", 0x0418, b, Qt::ControlModifier, NoteFormatCommand::bold},
            // A layout that types "b" on another key: the character counts.
            {"dvorak", Qt::Key_B, elsewhere, Qt::ControlModifier, NoteFormatCommand::bold},
    };
    for (const Case &c : cases) {
        // The native virtual key and native modifiers are 0, so the decision can rest only on the
        // key, the modifiers and the scan code. The layout name is not part of the event and
        // serves only the failure message.
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.scanCode, 0, 0);
        EXPECT_EQ(FormatShortcutTextView::formatCommand(event), c.command) << c.layout << " " << c.key;
    }
}

using NoteEditorTest = murvane::test::WindowTest;

// Sends events to a live editor, to show that shortcuts go to the callback and ordinary letters to
// the text.
TEST_F(NoteEditorTest, RealKeyEventsReachTheOwnerOnlyWithFocusAndACallback)
{
    FormatShortcutTextView editor;
    editor.resize(300, 120);
    editor.show();
    QList<NoteFormatCommand> commands;
    // No callback is set yet, so this press must pass without effect. The text check at the end
    // also covers it, since a "b" typed here would show up there.
    QTest::keyClick(&editor, Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(commands.isEmpty());
    editor.onFormatCommand = [&](NoteFormatCommand command) { commands.append(command); };
    editor.activateWindow();
    editor.setFocus();
    // The window system may grant activation and focus later, so the test waits for it and stops
    // if it does not come, as the events below depend on it.
    ASSERT_TRUE(waitFor([&] { return editor.hasFocus(); }));
    // These events are built by hand so that they carry the scan codes of the B and X keys.
    QKeyEvent bold(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier, 56, 0, 0);
    QApplication::sendEvent(&editor, &bold);
    QKeyEvent strike(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, 53, 0, 0);
    QApplication::sendEvent(&editor, &strike);
    QTest::keyClicks(&editor, QStringLiteral("ab"));
    EXPECT_EQ(commands, (QList<NoteFormatCommand>{NoteFormatCommand::bold, NoteFormatCommand::strikethrough}));
    // Only the two plain letters were typed; the shortcuts left nothing in the text.
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("ab"));
}

TEST_F(NoteEditorTest, PastedRichTextKeepsOnlyTextStylesAndWebLinks)
{
    FormatShortcutTextView editor;
    editor.resize(400, 200);
    editor.show();
    // The clipboard takes ownership in setMimeData, so this object is not deleted here.
    auto *data = new QMimeData;
    data->setHtml(QStringLiteral("<p><b>bold</b> <i>it</i> <s>gone</s> <a href=\"https://example.com\">web</a> "
                                 "<a href=\"file:///etc/passwd\">file</a> <img src=\"file:///etc/hostname\"> "
                                 "<a href=\"murvane://toggle_recording\">ours</a></p>"));
    // Differs from the HTML on purpose: if the paste took the plain text instead, the comparison
    // below would find "fallback".
    data->setText(QStringLiteral("fallback"));
    QGuiApplication::clipboard()->setMimeData(data);
    // The clipboard may pass through the window system, so the paste waits until the HTML can be
    // read back.
    ASSERT_TRUE(waitFor([] { return QGuiApplication::clipboard()->mimeData()->hasHtml(); }));
    editor.paste();
    QTextDocument &document = *editor.document();
    // The image vanishes but the spaces on both sides of it stay, hence two spaces between "file"
    // and "ours".
    EXPECT_EQ(document.toPlainText().trimmed(), QStringLiteral("bold it gone web file  ours"));
    EXPECT_FALSE(document.toPlainText().contains(QChar::ObjectReplacementCharacter));
    // The refused links keep their labels as plain text and lose their addresses, while the web
    // link and the three styles are written back as markdown.
    EXPECT_EQ(noteMarkdown(document).trimmed(), QStringLiteral("**bold** *it* ~~gone~~ [web](https://example.com) file  ours"));

    // A click on a link goes to the desktop only for a web or mail address.
    QStringList clicked;
    // characterCount() includes the separator that ends the last block, so the last real character
    // is one position earlier.
    for (int position = 0; position < document.characterCount() - 1; ++position) {
        const QTextCharFormat format = formatAt(document, position);
        if (format.isAnchor())
            clicked.append(format.anchorHref());
    }
    // The loop adds the address once for each letter of "web", three times in all, so repeats are
    // folded before comparing.
    clicked.removeDuplicates();
    EXPECT_EQ(clicked, QStringList{QStringLiteral("https://example.com")});
}
