// The note composer driven by real key events: Return sends only real text, Shift+Return continues
// lists, Ctrl+B with nothing selected arms bold, a note loaded for editing replaces a draft, and a
// ticked item comes back unchanged after edits elsewhere.
#include "../Support/WindowTestFixture.h"

#include "Murvane/Notes/FormatShortcutTextView.h"
#include "Murvane/Notes/MarkdownNoteInput.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/FontStore.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace murvane;

using NoteComposer = murvane::test::WindowTest;

TEST_F(NoteComposer, ReturnSendsAndShiftReturnContinuesLists)
{
    MarkdownNoteInput input;
    input.resize(400, 200);
    input.show();
    int sent = 0;
    QStringList reported;
    input.onSend = [&] { ++sent; };
    input.onTextChange = [&](const QString &text) { reported.append(text); };
    FormatShortcutTextView *editor = input.findChild<FormatShortcutTextView *>(QStringLiteral("noteComposerEditor"));
    editor->setFocus();
    EXPECT_TRUE(input.placeholder()->isVisible());
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("   "));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(sent, 0);
    EXPECT_FALSE(input.findChild<QPushButton *>(QStringLiteral("noteComposerSend"))->isEnabled());
    editor->clear();
    QTest::keyClicks(editor, QStringLiteral("- a"));
    QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(editor, QStringLiteral("b"));
    EXPECT_EQ(input.text(), QStringLiteral("- a\n- b"));
    EXPECT_EQ(reported.last(), QStringLiteral("- a\n- b"));
    EXPECT_FALSE(input.placeholder()->isVisible());
    QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier); // an empty item ends the list
    QTest::keyClicks(editor, QStringLiteral("plain"));
    QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(input.text(), QStringLiteral("- a\n- b\n\nplain\n"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(sent, 1);
    input.setSending(true);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(sent, 1);
}

TEST_F(NoteComposer, FormatShortcutArmsTheTypingFont)
{
    MarkdownNoteInput input;
    input.resize(400, 200);
    input.show();
    input.activateWindow();
    input.findChild<FormatShortcutTextView *>(QStringLiteral("noteComposerEditor"))->setFocus();
    ASSERT_TRUE(waitFor([&] {
        return input.findChild<FormatShortcutTextView *>(QStringLiteral("noteComposerEditor"))->hasFocus();
    }));
    QTest::keyClicks(input.findChild<FormatShortcutTextView *>(QStringLiteral("noteComposerEditor")),
                     QStringLiteral("a "));
    QKeyEvent bold(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier, 56, 0, 0);
    QApplication::sendEvent(input.findChild<FormatShortcutTextView *>(QStringLiteral("noteComposerEditor")), &bold);
    EXPECT_TRUE(input.isBoldActive());
    QTest::keyClicks(input.findChild<FormatShortcutTextView *>(QStringLiteral("noteComposerEditor")),
                     QStringLiteral("b"));
    EXPECT_EQ(input.text(), QStringLiteral("a **b**"));
}

TEST_F(NoteComposer, LoadingAnotherNoteReplacesTheDraftAndTicksSurviveEdits)
{
    MarkdownNoteInput input;
    input.resize(400, 200);
    input.show();
    input.findChild<FormatShortcutTextView *>(QStringLiteral("noteComposerEditor"))->setFocus();
    QTest::keyClicks(input.findChild<FormatShortcutTextView *>(QStringLiteral("noteComposerEditor")),
                     QStringLiteral("draft"));
    EXPECT_EQ(input.text(), QStringLiteral("draft"));
    // Editing a stored note while a draft is in the composer shows that note, not the draft.
    input.setEditing(true);
    input.setText(QStringLiteral("- [x] done\nnext"));
    EXPECT_EQ(input.findChild<FormatShortcutTextView *>(QStringLiteral("noteComposerEditor"))
                      ->toPlainText()
                      .contains(QStringLiteral("draft")),
              false);
    EXPECT_EQ(input.findChild<QPushButton *>(QStringLiteral("noteComposerSend"))->text(), QStringLiteral("Save"));
    QTest::keyClicks(input.findChild<FormatShortcutTextView *>(QStringLiteral("noteComposerEditor")),
                     QStringLiteral(" step"));
    EXPECT_EQ(input.text(), QStringLiteral("- [x] done\nnext step"));
    input.setText(QString());
    EXPECT_TRUE(input.findChild<FormatShortcutTextView *>(QStringLiteral("noteComposerEditor"))->document()->isEmpty());
    EXPECT_TRUE(input.placeholder()->isVisible());
}

TEST_F(NoteComposer, ListButtonsInsertAtTheCaret)
{
    MarkdownNoteInput input;
    input.resize(400, 200);
    input.show();
    input.setText(QStringLiteral("word"));
    QTextCursor cursor = input.findChild<FormatShortcutTextView *>(QStringLiteral("noteComposerEditor"))->textCursor();
    cursor.setPosition(2);
    input.findChild<FormatShortcutTextView *>(QStringLiteral("noteComposerEditor"))->setTextCursor(cursor);
    input.findChild<QPushButton *>(QStringLiteral("noteComposerNumbers"))->click();
    EXPECT_EQ(input.text(), QStringLiteral("wo\n1. rd"));
    input.findChild<FormatShortcutTextView *>(QStringLiteral("noteComposerEditor"))->moveCursor(QTextCursor::End);
    input.findChild<QPushButton *>(QStringLiteral("noteComposerChecklist"))->click();
    EXPECT_EQ(input.text(), QStringLiteral("wo\n1. rd\n- [ ]"));
}

// The composer's list buttons only ever add: lines that carry a marker already get another one,
// and the checklist button on a checklist line starts a new item instead of removing the box.
TEST_F(NoteComposer, ListButtonsAddMarkersWhereLinesHaveThem)
{
    struct Case
    {
        const char *name;
        QString note;
        bool selectAll;
        const char *button;
        QString expected;
    };
    const Case cases[] = {
            {"bullets over bullets", QStringLiteral("- a\n- b"), true, "noteComposerBullets",
             QStringLiteral("- - a\n- - b")},
            {"numbers over numbers", QStringLiteral("1. a\n2. b"), true, "noteComposerNumbers",
             QStringLiteral("1. 1. a\n2. 2. b")},
            {"checklist after a box", QStringLiteral("- [ ] a"), false, "noteComposerChecklist",
             QStringLiteral("- [ ] a\n- [ ]")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MarkdownNoteInput input;
        input.resize(400, 200);
        input.show();
        input.setText(c.note);
        if (c.selectAll)
            input.findChild<FormatShortcutTextView *>(QStringLiteral("noteComposerEditor"))->selectAll();
        else
            input.findChild<FormatShortcutTextView *>(QStringLiteral("noteComposerEditor"))
                    ->moveCursor(QTextCursor::End);
        input.findChild<QPushButton *>(QString::fromLatin1(c.button))->click();
        EXPECT_EQ(input.text(), c.expected) << "the note after pressing " << c.button;
    }
}

// The composer as a person sees it: the text on a rounded block of the secondary surface, the
// format buttons muted until active (then in the accent on a faint accent fill), and the send
// button white on the accent only while a note can go.
TEST_F(NoteComposer, TheComposerDrawsItsBlockFormatStateAndSendButton)
{
    MarkdownNoteInput input;
    input.resize(420, 200);
    input.show();
    QWidget *block = input.findChild<QWidget *>(QStringLiteral("noteComposerBlock"));
    ASSERT_TRUE(block) << "the editor sits in its block";
    auto *editor = input.findChild<FormatShortcutTextView *>(QStringLiteral("noteComposerEditor"));
    EXPECT_EQ(editor->geometry().topLeft(), QPoint(8, 8)) << "the text is 8 in from the block's edges";
    EXPECT_EQ(input.placeholder()->font().pointSizeF(), appFont(13, QFont::Normal).pointSizeF());
    EXPECT_EQ(input.placeholder()->mapTo(block, QPoint(0, 0)), QPoint(12, 10))
            << "the placeholder is 12 in and 10 down in the block";
    auto *send = input.findChild<QPushButton *>(QStringLiteral("noteComposerSend"));
    auto *bold = input.findChild<QPushButton *>(QStringLiteral("noteComposerBold"));
    ASSERT_TRUE(send && bold);
    const auto colourIn = [&](const QImage &image, QWidget *part, QPoint at) {
        return image.pixelColor(part->mapTo(&input, at)).rgb();
    };
    QImage image = test::renderWidget(input, QStringLiteral("note-composer-empty"));
    EXPECT_EQ(colourIn(image, block, QPoint(4, block->height() / 2)), paletteColor(ColorToken::surfaceSecondary).rgb())
            << "the block is filled with the secondary surface";
    EXPECT_EQ(colourIn(image, send, QPoint(3, send->height() / 2)), paletteColor(ColorToken::surfaceSecondary).rgb())
            << "with nothing to send the button is the secondary surface";

    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("Plan"));
    editor->selectAll();
    bold->click();
    image = test::renderWidget(input, QStringLiteral("note-composer-bold"));
    EXPECT_TRUE(bold->property("active").toBool());
    EXPECT_EQ(colourIn(image, send, QPoint(3, send->height() / 2)), paletteColor(ColorToken::accent).rgb())
            << "with a note to send the button is the accent";
    auto *italic = input.findChild<QPushButton *>(QStringLiteral("noteComposerItalic"));
    EXPECT_FALSE(italic->property("active").toBool());
    EXPECT_NE(colourIn(image, bold, QPoint(3, 3)), colourIn(image, italic, QPoint(3, 3)))
            << "an active format button has its faint accent fill, an inactive one none";
}
