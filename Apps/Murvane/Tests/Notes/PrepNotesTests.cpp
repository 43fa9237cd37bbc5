// The meeting prep-notes section and its editor driven by real key events offscreen (the debounced
// save, the outbox write at once, the flush at destruction and when hidden, the height rule, format
// keys and list continuation, links typed as text), the read-only prep notes and the interactive
// note text (ticks for the screen only), with renders in light and dark.
#include "../Support/WindowTestFixture.h"
#include "TextFormatFixtures.h"

#include "Murvane/Notes/InteractiveNoteTextView.h"
#include "Murvane/Notes/MeetingPrepNotesSection.h"
#include "Murvane/Notes/NoteTextFormat.h"
#include "Murvane/Notes/PrepNotesEditor.h"
#include "MurvaneUI/Views/Motion.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace murvane;
using namespace murvane::test;

namespace prep_notes_tests {

using murvane::test::notes::formatAt;

class PrepNotesTest : public WindowTest
{
protected:
    std::unique_ptr<MeetingPrepNotesSection> makeSection(const QString &initial = {})
    {
        auto section = std::make_unique<MeetingPrepNotesSection>(MeetingPrepNotesSection::Options{
                .initialMarkdown = initial,
                .onSave = [this](const QString &markdown) { saves.append(markdown); },
                .onEdit = [this](const QString &markdown) { edits.append(markdown); }});
        section->resize(460, 260);
        section->show();
        section->activateWindow();
        view(*section)->setFocus();
        EXPECT_TRUE(waitFor([&] { return view(*section)->hasFocus(); }));
        scheduler.runPending();
        return section;
    }
    static PrepNoteTextView *view(MeetingPrepNotesSection &section) { return section.editor()->textView(); }

    // Every address stands in the document in this order, followed by a space, linked to itself
    // and drawn as a link at its first and last character (at every one when asked), and the space
    // after it is no link.
    static ::testing::AssertionResult linkedInOrder(QTextDocument &document, const QStringList &addresses,
                                                    bool everyCharacter)
    {
        const QString plain = document.toPlainText();
        qsizetype from = 0;
        for (const QString &address : addresses) {
            const qsizetype at = plain.indexOf(address + QLatin1Char(' '), from);
            if (at < 0)
                return ::testing::AssertionFailure() << address.toStdString() << " is not in the note";
            from = at + address.size();
            const qsizetype last = at + address.size() - 1;
            const qsizetype step = everyCharacter ? 1 : std::max<qsizetype>(1, last - at);
            for (qsizetype inside = at; inside <= last; inside += step) {
                const QTextCharFormat format = formatAt(document, int(inside));
                if (!format.isAnchor() || format.anchorHref() != address || !format.fontUnderline())
                    return ::testing::AssertionFailure()
                            << "the character " << inside - at << " of " << address.toStdString() << " links to \""
                            << format.anchorHref().toStdString() << "\" (underlined: " << format.fontUnderline() << ")";
            }
            if (formatAt(document, int(at + address.size())).isAnchor())
                return ::testing::AssertionFailure() << "the space after " << address.toStdString() << " is a link";
        }
        return ::testing::AssertionSuccess();
    }

    QStringList saves;
    QStringList edits;
};

} // namespace prep_notes_tests

using namespace prep_notes_tests;

TEST_F(PrepNotesTest, TypingSavesOnce0Point6sAfterTheLastKeyAndRecordsEveryChangeAtOnce)
{
    auto section = makeSection();
    EXPECT_TRUE(section->isEmpty());
    QTest::keyClicks(view(*section), QStringLiteral("Agen"));
    scheduler.advance(0.5);
    QTest::keyClicks(view(*section), QStringLiteral("da"));
    // Every change reaches the outbox's writer at once; the save waits.
    EXPECT_EQ(edits.last(), QStringLiteral("Agenda"));
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_FALSE(section->findChild<QWidget *>(QStringLiteral("prepNotesSaved"))->isHidden());
    scheduler.advance(0.59);
    EXPECT_TRUE(saves.isEmpty());
    scheduler.advance(0.02);
    EXPECT_EQ(saves, QStringList{QStringLiteral("Agenda")});
    EXPECT_FALSE(section->isEmpty());
    // The saved label stays until 1.5 s after the last change.
    scheduler.advance(0.85);
    EXPECT_FALSE(section->findChild<QWidget *>(QStringLiteral("prepNotesSaved"))->isHidden());
    scheduler.advance(0.1);
    EXPECT_LT(Motion::opacity(section->findChild<QWidget *>(QStringLiteral("prepNotesSaved"))), 1.0) << "it fades out";
    scheduler.advance(MeetingPrepNotesSection::kSavedFadeOutSeconds + 1.0 / 60);
    EXPECT_TRUE(section->findChild<QWidget *>(QStringLiteral("prepNotesSaved"))->isHidden());

    // Deleting everything stores an empty note and shows the placeholder again.
    view(*section)->selectAll();
    QTest::keyClick(view(*section), Qt::Key_Backspace);
    scheduler.advance(0.6);
    EXPECT_EQ(saves.last(), QString());
    EXPECT_TRUE(section->isEmpty());
}

TEST_F(PrepNotesTest, APendingSaveRunsAtOnceWhenTheSectionGoesOrHidesAndNothingOtherwise)
{
    {
        auto section = makeSection(QStringLiteral("Old"));
        QTest::keyClicks(view(*section), QStringLiteral(" and new"));
    }
    EXPECT_EQ(saves, QStringList{QStringLiteral("Old and new")});
    {
        auto section = makeSection(QStringLiteral("Old"));
        QTest::keyClicks(view(*section), QStringLiteral("!"));
        section->hide();
        EXPECT_EQ(saves.last(), QStringLiteral("Old!"));
        // The hide saved what waited: no save is left to come.
        scheduler.advance(1.0);
        EXPECT_EQ(saves.size(), 2);
    }
    // Nothing pending: nothing saved, neither by the hide nor by the destruction.
    EXPECT_EQ(saves.size(), 2);
    auto quiet = makeSection(QStringLiteral("Old"));
    quiet->hide();
    quiet.reset();
    EXPECT_EQ(saves.size(), 2);
}

TEST_F(PrepNotesTest, EditorHeightIsClampedAndIgnoresSmallChanges)
{
    auto section = makeSection();
    struct Step
    {
        int reported;
        int height;
    };
    for (const Step step : {Step{40, 100}, Step{800, 500}, Step{120, 120}, Step{121, 120}, Step{122, 122}}) {
        section->updateHeight(step.reported);
        EXPECT_EQ(section->editorHeight(), step.height) << step.reported;
    }
}

// The editor eases to a new height over 0.12 s; the saved label fades in over 0.15 s in the hint's
// place and out over 0.4 s; under reduced motion both change at once.
TEST_F(PrepNotesTest, TheEditorsHeightAndTheSavedLabelMoveOnTheClock)
{
    constexpr double frame = 1.0 / 60;
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "animated");
        appearance.setReducedMotion(reduced);
        auto section = makeSection();
        QWidget *editor = section->editor();
        QWidget *saved = section->findChild<QWidget *>(QStringLiteral("prepNotesSaved"));
        QWidget *hint = section->findChild<QWidget *>(QStringLiteral("prepNotesHint"));
        ASSERT_TRUE(saved && hint);
        ASSERT_EQ(editor->height(), 100);
        section->updateHeight(300);
        EXPECT_EQ(section->editorHeight(), 300);
        if (!reduced) {
            EXPECT_EQ(editor->height(), 100) << "the height jumped";
            scheduler.advance(MeetingPrepNotesSection::kEditorHeightSeconds / 2);
            EXPECT_GT(editor->height(), 140);
            EXPECT_LT(editor->height(), 260);
            scheduler.advance(MeetingPrepNotesSection::kEditorHeightSeconds / 2 + frame);
        }
        EXPECT_EQ(editor->height(), 300);

        QTest::keyClicks(view(*section), QStringLiteral("A"));
        EXPECT_TRUE(saved->isVisible());
        if (!reduced) {
            EXPECT_EQ(Motion::opacity(saved), 0.0) << "the label jumped in";
            scheduler.advance(MeetingPrepNotesSection::kSavedFadeInSeconds / 2);
            EXPECT_GT(Motion::opacity(saved), 0.2);
            EXPECT_LT(Motion::opacity(saved), 0.8);
            EXPECT_LT(Motion::opacity(hint), 0.8) << "the hint fades the other way";
            scheduler.advance(MeetingPrepNotesSection::kSavedFadeInSeconds / 2 + frame);
        }
        EXPECT_EQ(Motion::opacity(saved), 1.0);
        EXPECT_TRUE(hint->isHidden());
        scheduler.advance(1.5 - (reduced ? 0 : MeetingPrepNotesSection::kSavedFadeInSeconds + frame));
        if (!reduced) {
            scheduler.advance(MeetingPrepNotesSection::kSavedFadeOutSeconds / 2);
            EXPECT_TRUE(saved->isVisible()) << "the label left before its fade";
            EXPECT_GT(Motion::opacity(saved), 0.2);
            EXPECT_LT(Motion::opacity(saved), 0.8);
            scheduler.advance(MeetingPrepNotesSection::kSavedFadeOutSeconds / 2 + frame);
        }
        EXPECT_TRUE(saved->isHidden());
        EXPECT_EQ(Motion::opacity(hint), 1.0);
    }
    appearance.setReducedMotion(false);
}

TEST_F(PrepNotesTest, FormatKeysListsAndTypedLinksReachTheNoteText)
{
    auto section = makeSection();
    PrepNoteTextView *editor = view(*section);
    QTest::keyClicks(editor, QStringLiteral("a"));
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(section->isBold());
    QTest::keyClicks(editor, QStringLiteral("b"));
    EXPECT_EQ(section->markdown(), QStringLiteral("a**b**"));
    // A caret move brings typing back to plain.
    QTest::keyClick(editor, Qt::Key_Left);
    QTest::keyClick(editor, Qt::Key_End);
    EXPECT_FALSE(section->isBold());
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("- one"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("two"));
    EXPECT_EQ(section->markdown(), QStringLiteral("a**b**\n- one\n- two"));
    // The toolbar's checklist button.
    QTest::mouseClick(section->findChild<QPushButton *>(QStringLiteral("prepNotesChecklist")), Qt::LeftButton);
    EXPECT_TRUE(section->markdown().endsWith(QStringLiteral("- [ ] two")) || section->markdown().contains(QStringLiteral("[ ]")))
            << section->markdown().toStdString();

    // Web addresses typed as text become links; other schemes stay text.
    editor->clear();
    QTest::keyClicks(editor, QStringLiteral("see https://example.com/plan and file:///etc/passwd "));
    QTextDocument &document = *editor->document();
    const int web = int(document.toPlainText().indexOf(QStringLiteral("https")));
    const int file = int(document.toPlainText().indexOf(QStringLiteral("file:")));
    EXPECT_TRUE(formatAt(document, web).isAnchor());
    EXPECT_EQ(formatAt(document, web).anchorHref(), QStringLiteral("https://example.com/plan"));
    EXPECT_FALSE(formatAt(document, file).isAnchor());
    // Characters typed after the link stay outside it.
    EXPECT_FALSE(formatAt(document, int(document.toPlainText().indexOf(QStringLiteral(" and")))).isAnchor());
    EXPECT_TRUE(section->markdown().contains(QStringLiteral("https://example.com/plan")));
}

TEST_F(PrepNotesTest, AClickOnALinkOpensItAndAnotherEditorKeepsItsOwnText)
{
    PrepNotesEditor editor({.initialMarkdown = QStringLiteral("[plan](https://example.com/plan) and [x](file:///etc/hostname)")});
    editor.resize(400, 120);
    editor.show();
    QTextDocument &document = *editor.textView()->document();
    QTextCursor at(&document);
    at.setPosition(1);
    const QRect plan = editor.textView()->cursorRect(at);
    // Over a link the pointer is a pointing hand, over text (and a link it may not open) the text beam.
    QWidget *viewport = editor.textView()->viewport();
    const auto pointerAt = [&](int position) {
        QTextCursor over(&document);
        over.setPosition(position);
        const QPointF point = editor.textView()->cursorRect(over).center() + QPointF(2, 0);
        QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        return viewport->cursor().shape();
    };
    EXPECT_EQ(pointerAt(1), Qt::PointingHandCursor) << "the pointer over a link is a pointing hand";
    EXPECT_EQ(pointerAt(int(document.toPlainText().indexOf(QStringLiteral("and"))) + 1), Qt::IBeamCursor)
            << "over plain text it is the text beam again";
    EXPECT_EQ(pointerAt(int(document.toPlainText().indexOf(QLatin1Char('x')))), Qt::IBeamCursor)
            << "a link that opens nothing is not pointed at";
    QTest::mouseClick(editor.textView()->viewport(), Qt::LeftButton, {}, plan.center());
    ASSERT_EQ(workspace.opened().size(), 1);
    EXPECT_EQ(workspace.opened().last().url, QUrl(QStringLiteral("https://example.com/plan")));
    // A link the desktop may not open is kept in the text but opens nothing.
    at.setPosition(int(document.toPlainText().indexOf(QLatin1Char('x'))) + 1);
    QTest::mouseClick(editor.textView()->viewport(), Qt::LeftButton, {}, editor.textView()->cursorRect(at).center());
    EXPECT_EQ(workspace.opened().size(), 1);
    EXPECT_EQ(noteMarkdown(document), QStringLiteral("[plan](https://example.com/plan) and [x](file:///etc/hostname)"));
}

TEST_F(PrepNotesTest, ReadOnlyPrepNotesLinkBareAddressesAndKeepTheirSelectionOnTheSameText)
{
    PrepNotesReadOnlyView view(QStringLiteral("[site](https://a.example) then www.example.org/x <b>raw</b>"));
    QTextDocument &document = *view.document();
    EXPECT_EQ(formatAt(document, 0).anchorHref(), QStringLiteral("https://a.example"));
    const int bare = int(document.toPlainText().indexOf(QStringLiteral("www")));
    EXPECT_TRUE(formatAt(document, bare).isAnchor());
    EXPECT_TRUE(formatAt(document, bare).anchorHref().startsWith(QStringLiteral("http")));
    EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("<b>raw</b>")));
    QTextCursor selection(&document);
    selection.setPosition(2);
    selection.setPosition(6, QTextCursor::KeepAnchor);
    view.setTextCursor(selection);
    view.setMarkdown(view.markdown());
    EXPECT_TRUE(view.textCursor().hasSelection());
    EXPECT_TRUE(PrepNotesReadOnlyView::handleLinkClick(QStringLiteral("not a url")));
    EXPECT_TRUE(PrepNotesReadOnlyView::handleLinkClick(QStringLiteral("file:///etc/passwd")));
    EXPECT_TRUE(workspace.opened().isEmpty());
    EXPECT_TRUE(PrepNotesReadOnlyView::handleLinkClick(QUrl(QStringLiteral("https://b.example"))));
    EXPECT_EQ(workspace.opened().size(), 1);
}

TEST_F(PrepNotesTest, TickingABoxInANoteStrikesItsLineOnScreenOnly)
{
    InteractiveNoteTextView note(QStringLiteral("- [ ] call ~~Ana~~ back\nnext"));
    note.resize(300, note.heightForWidth(300));
    note.show();
    QTextDocument &document = *note.document();
    ASSERT_TRUE(NoteCheckboxCell::isCheckbox(formatAt(document, 0)));
    const int call = 2;
    EXPECT_FALSE(formatAt(document, call).fontStrikeOut());
    QTextCursor box(&document);
    box.setPosition(0);
    QRect where = note.cursorRect(box);
    QTest::mouseClick(note.viewport(), Qt::LeftButton, {}, QPoint(where.left() + 6, where.center().y()));
    EXPECT_TRUE(NoteCheckboxCell::isChecked(formatAt(document, 0)));
    EXPECT_TRUE(formatAt(document, call).fontStrikeOut());
    // The next line is not touched.
    EXPECT_FALSE(formatAt(document, int(document.toPlainText().indexOf(QStringLiteral("next")))).fontStrikeOut());
    QTest::mouseClick(note.viewport(), Qt::LeftButton, {}, QPoint(where.left() + 6, where.center().y()));
    EXPECT_FALSE(NoteCheckboxCell::isChecked(formatAt(document, 0)));
    // Unticking removes all strike of the line, the author's too; the note text is unchanged.
    EXPECT_FALSE(formatAt(document, int(document.toPlainText().indexOf(QStringLiteral("Ana")))).fontStrikeOut());
    EXPECT_EQ(note.text(), QStringLiteral("- [ ] call ~~Ana~~ back\nnext"));
    // Narrow widths lay out at 100; a new text renders again.
    EXPECT_EQ(note.heightForWidth(40), note.heightForWidth(100));
    EXPECT_GE(note.heightForWidth(400), 16);
    note.setText(QStringLiteral("- [x] done"));
    EXPECT_TRUE(NoteCheckboxCell::isChecked(formatAt(document, 0)));
}

TEST_F(PrepNotesTest, RendersTheSectionAndTheReadOnlyViewInLightAndDark)
{
    const QString note = QStringLiteral("**Goals** for *today*\n- [x] ~~budget~~ agreed\n- [ ] hiring plan https://example.com/plan\n1. first\n2. second");
    for (bool dark : {false, true}) {
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        auto section = makeSection(note);
        QTest::keyClick(view(*section), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(view(*section), QStringLiteral("!"));
        section->resize(460, 300);
        QCoreApplication::processEvents();
        renderWidget(*section, QStringLiteral("prep-notes-section-") + suffix);
        auto empty = makeSection();
        empty->resize(460, 180);
        renderWidget(*empty, QStringLiteral("prep-notes-section-empty-") + suffix);
        PrepNotesReadOnlyView readOnly(note);
        readOnly.resize(460, 160);
        readOnly.show();
        renderWidget(readOnly, QStringLiteral("prep-notes-readonly-") + suffix);
        section->flushPendingSave();
    }
}

// After a paste of 5 MB the note text still comes out whole at every key, and addresses are still
// linked where the person types, at the end, inside the pasted text and across a line typed apart.
TEST_F(PrepNotesTest, AfterALargePasteEveryKeyReportsTheWholeNoteAndLinksWhereTyped)
{
    QStringList changes;
    PrepNotesEditor editor({.onChange = [&](const QString &markdown) { changes.append(markdown); }});
    editor.resize(460, 260);
    editor.show();
    PrepNoteTextView *view = editor.textView();
    view->setFocus();
    QString pasted;
    for (int line = 0; pasted.size() < 5'000'000; ++line)
        pasted += QStringLiteral("Line %1 of the agenda with plain words and https://example.com/%1 in it\n").arg(line);
    QTextCursor cursor(view->document());
    cursor.insertText(pasted);
    QTextDocument &document = *view->document();
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_EQ(changes.last(), noteMarkdown(document));
    EXPECT_TRUE(formatAt(document, int(pasted.indexOf(QStringLiteral("https://example.com/1000")))).isAnchor());

    view->moveCursor(QTextCursor::End);
    QTest::keyClicks(view, QStringLiteral("see https://example.org/end "));
    // Inside the pasted text: a new line with an address, then a line break in the middle of one.
    QTextCursor middle(&document);
    middle.setPosition(int(pasted.indexOf(QStringLiteral("Line 20000 "))));
    view->setTextCursor(middle);
    QTest::keyClicks(view, QStringLiteral("read https://example.net/middle now"));
    QTest::keyClick(view, Qt::Key_Return);
    middle.setPosition(int(document.toPlainText().indexOf(QStringLiteral("Line 30000 "))) + 4);
    view->setTextCursor(middle);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_Backspace);
    QTest::keyClicks(view, QStringLiteral("x"));
    // A word made bold far into the note.
    QTextCursor bold(&document);
    bold.setPosition(int(document.toPlainText().indexOf(QStringLiteral("Line 40000 of the agenda"))) + 18);
    bold.setPosition(bold.position() + 6, QTextCursor::KeepAnchor);
    QTextCharFormat weight;
    weight.setFontWeight(QFont::Bold);
    bold.mergeCharFormat(weight);

    const QString plain = document.toPlainText();
    EXPECT_EQ(changes.last(), noteMarkdown(document)) << "the note text reported differs from the document's";
    EXPECT_TRUE(changes.last().contains(QStringLiteral("\nLinex 30000 of")));
    const qsizetype edited = changes.last().indexOf(QStringLiteral("Line 40000 of"));
    EXPECT_TRUE(changes.last().mid(edited).startsWith(QStringLiteral("Line 40000 of the **agenda** with")))
            << changes.last().mid(edited, 60).toStdString();
    EXPECT_EQ(changes.last().size(), noteMarkdown(document).size());
    EXPECT_TRUE(changes.last().endsWith(QStringLiteral("see https://example.org/end ")));
    for (const QString &address :
         {QStringLiteral("https://example.org/end"), QStringLiteral("https://example.net/middle")}) {
        const QTextCharFormat format = formatAt(document, int(plain.indexOf(address)) + 1);
        EXPECT_TRUE(format.isAnchor()) << address.toStdString();
        EXPECT_EQ(format.anchorHref(), address);
    }
    EXPECT_FALSE(formatAt(document, int(plain.indexOf(QStringLiteral(" now"))) + 1).isAnchor());
}

// A paragraph of 400 KB without a line break, pasted: every address in it becomes a link drawn as
// one, a key typed at its end and one in its middle keep that, and the note saved after the pause
// (and the one the section holds) is the document's whole note text.
TEST_F(PrepNotesTest, ALongParagraphPastedIsLinkedAllThroughAndSavedWhole)
{
    auto section = makeSection();
    PrepNoteTextView *editor = view(*section);
    QString pasted;
    QStringList addresses;
    for (int word = 0; pasted.size() < 400'000; ++word) {
        addresses << QStringLiteral("https://example.com/p%1").arg(word);
        pasted += QStringLiteral("words of the plan and %1 to read ").arg(addresses.last());
    }
    QGuiApplication::clipboard()->setText(pasted);
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::clipboard()->text() == pasted; }));
    editor->paste();
    QTextDocument &document = *editor->document();
    ASSERT_EQ(document.blockCount(), 1);
    QTest::keyClicks(editor, QStringLiteral(" x"));
    QTextCursor middle(&document);
    middle.setPosition(int(pasted.indexOf(QStringLiteral(" words of"), pasted.size() / 2)) + 1);
    editor->setTextCursor(middle);
    QTest::keyClicks(editor, QStringLiteral("y"));

    ASSERT_TRUE(linkedInOrder(document, addresses, false));
    EXPECT_TRUE(saves.isEmpty());
    scheduler.advance(0.7);
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves.last(), noteMarkdown(document)) << "the note saved is not the document's";
    EXPECT_EQ(section->markdown(), saves.last());
    EXPECT_TRUE(saves.last().contains(addresses.last()));
}

// A key in a long paragraph looks again only at the text around it, cut some way off on either
// side: where a cut falls inside an address ("//example.com/p12" of "https://example.com/p12"), the
// address keeps its own link whole, its tail not linked to an address of its own. The plain words
// between the addresses differ in length, so that the keys, one after each address, put the cuts
// at every place of an address.
TEST_F(PrepNotesTest, KeysInALongParagraphLeaveTheLinksAroundThemWhole)
{
    auto section = makeSection();
    PrepNoteTextView *editor = view(*section);
    QString pasted;
    QStringList addresses;
    QList<int> keys;
    for (int word = 0; pasted.size() < 7'000; ++word) {
        addresses << QStringLiteral("https://example.com/p%1").arg(word);
        pasted += QStringLiteral("see ") + addresses.last() + QStringLiteral(" then");
        keys.append(int(pasted.size()));
        pasted += QStringLiteral(" and").repeated(word * 5 % 11) + QLatin1Char(' ');
    }
    QGuiApplication::clipboard()->setText(pasted);
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::clipboard()->text() == pasted; }));
    editor->paste();
    QTextDocument &document = *editor->document();
    ASSERT_EQ(document.blockCount(), 1);
    // The last place first: the text before a key stays where it was.
    for (auto key = keys.crbegin(); key != keys.crend(); ++key) {
        QTextCursor at(&document);
        at.setPosition(*key);
        editor->setTextCursor(at);
        QTest::keyClicks(editor, QStringLiteral("q"));
    }
    EXPECT_TRUE(linkedInOrder(document, addresses, true));
}

// The note text an editor reported is written out only when read, and then as the note stands: a
// value kept past the editor's end still reads the last note, and one read twice reads the same.
TEST_F(PrepNotesTest, TheReportedNoteIsTheLatestOneAlsoAfterTheEditorIsGone)
{
    PrepNoteMarkdown kept;
    int reports = 0;
    QString expected;
    {
        PrepNotesEditor editor(
                {.initialMarkdown = QStringLiteral("- [ ] agenda"), .onChange = [&](const PrepNoteMarkdown &markdown) {
                     kept = markdown;
                     ++reports;
                 }});
        editor.show();
        PrepNoteTextView *text = editor.textView();
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, QStringLiteral(" and **notes** at https://example.com/a"));
        QTest::keyClick(text, Qt::Key_Return);
        QTest::keyClicks(text, QStringLiteral("next"));
        expected = noteMarkdown(*text->document());
        EXPECT_EQ(kept.toString(), expected);
        EXPECT_EQ(kept.toString(), editor.markdown());
        EXPECT_FALSE(kept.isEmpty());
        QTest::keyClicks(text, QStringLiteral("!"));
        expected = noteMarkdown(*text->document());
        EXPECT_TRUE(expected.endsWith(QStringLiteral("next!"))) << expected.toStdString();
    }
    EXPECT_GT(reports, 10);
    EXPECT_EQ(kept.toString(), expected) << "the value kept past the editor reads its last note";
    EXPECT_EQ(PrepNoteMarkdown(QStringLiteral("fixed")).toString(), QStringLiteral("fixed"));
    EXPECT_TRUE(PrepNoteMarkdown().isEmpty());
}

// The read-only prep notes of a paragraph of 400 KB link every bare address in it.
TEST_F(PrepNotesTest, TheReadOnlyViewLinksALongParagraphAllThrough)
{
    QString note;
    int count = 0;
    for (; note.size() < 400'000; ++count)
        note += QStringLiteral("see https://example.org/r%1 then ").arg(count);
    PrepNotesReadOnlyView view(note);
    QTextDocument &document = *view.document();
    const QString plain = document.toPlainText();
    int linked = 0;
    qsizetype from = 0;
    for (int i = 0; i < count; ++i) {
        const QString address = QStringLiteral("https://example.org/r%1").arg(i);
        const qsizetype at = plain.indexOf(address + QLatin1Char(' '), from);
        ASSERT_GE(at, 0);
        from = at + address.size();
        const QTextCharFormat format = formatAt(document, int(at + address.size() - 1));
        ASSERT_EQ(format.anchorHref(), address);
        ++linked;
    }
    EXPECT_EQ(linked, count);
}
