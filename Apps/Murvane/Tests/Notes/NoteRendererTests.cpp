// The notes renderer: its working copy and callbacks, rows drawn again only when their block or
// the palette changes, the nesting limit, hover beside scrolling, the block views' rules, and
// renders of a whole document in light and dark.
#include "../Support/ShownPart.h"
#include "../Support/WindowTestFixture.h"
#include "Murvane/Localization/Localization.h"
#include "NoteFixtures.h"

#include "Murvane/Notes/BlockContainerView.h"
#include "Murvane/Notes/NoteBlockViews.h"
#include "Murvane/Notes/NoteRenderer.h"
#include "Murvane/Notes/NoteTextView.h"
#include "Murvane/Notes/ScrollLiveState.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "MurvaneKit/ColorPalette.h"
#include "MurvaneUI/Components/List/ListViewController.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRectF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>
#include <QToolButton>

#include <cmath>

using namespace murvane;
using namespace murvane::NoteRenderer;
using namespace murvane::test;
using namespace murvane::test::notes;

namespace note_renderer_tests {
// The main window has a MainView too: this file means the notes renderer's.
using NoteRenderer::MainView;


// Builds the map from id to speaker. The running index follows the order of the entries; an id
// given twice keeps the later entry, though both use up an index.
Speakers speakers(std::initializer_list<std::pair<QString, QString>> entries)
{
    Speakers made;
    int index = 0;
    for (const auto &[id, name] : entries)
        made.insert_or_assign(id, MurvaneModelsUI::Speaker(id, name, index++));
    return made;
}

// Gathers the plain text of the views with this object name at any depth below root, hidden ones
// included. No match gives an empty list, so comparing with an exact list checks the number of
// views as well as their words.
QStringList texts(QWidget &root, const QString &objectName)
{
    QStringList found;
    for (auto *view : root.findChildren<NoteTextView *>(objectName))
        found.append(view->toPlainText());
    return found;
}

class NoteRendererTest : public WindowTest
{
protected:
    // Returns a view whose rows are already laid out, owned by the caller and without a parent.
    // Views are built for the rows that show, so the tall default size lets a test look up any row
    // of a short document with containerOf straight away; the long-document test passes a low
    // height for the opposite reason.
    std::unique_ptr<NoteRenderer::MainView> show(QList<Block> blocks, Speakers people = {}, QSize size = {640, 1400})
    {
        auto view = std::make_unique<NoteRenderer::MainView>(std::move(blocks), std::move(people));
        view->resize(size);
        view->show();
        // Lays the rows out now instead of at some later event, then lets events already posted
        // run, so the caller sees a settled view.
        view->list().layoutRows();
        QCoreApplication::processEvents();
        return view;
    }
};

} // namespace note_renderer_tests

using namespace note_renderer_tests;

// The host may hand the same data over again at any time. Signals are counted to show that equal
// blocks or speakers are swallowed and real differences are announced once each.
TEST_F(NoteRendererTest, WorkingCopyFollowsTheHostOnlyOnRealChanges)
{
    auto view = show({paragraph(QStringLiteral("a"), {seg(QStringLiteral("one"))}), divider(QStringLiteral("d")),
                      paragraph(QStringLiteral("b"), {seg(QStringLiteral("two"))})},
                     speakers({{QStringLiteral("s1"), QStringLiteral("Ana")}}));
    // Dividers are no rows.
    ASSERT_EQ(view->list().rows().size(), 2u);

    int changes = 0;
    QObject::connect(&view->document(), &NoteRendererActions::blocksChanged, [&] { ++changes; });
    // A copy with equal content must count as no change, so the comparison is by value and not by
    // which list object arrives.
    const QList<Block> same = view->document().blocks();
    view->setExternalBlocks(same);
    EXPECT_EQ(changes, 0);
    QList<Block> changed = same;
    // The id stays "a" and just the text differs, so comparing ids alone would miss this change.
    changed[0] = paragraph(QStringLiteral("a"), {seg(QStringLiteral("one!"))});
    view->setExternalBlocks(changed);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(view->document().blocks(), changed);

    int speakerChanges = 0;
    QObject::connect(&view->document(), &NoteRendererActions::speakersChanged, [&] { ++speakerChanges; });
    Speakers recoloured = speakers({{QStringLiteral("s1"), QStringLiteral("Ana")}});
    // The placeholder index is left out of the comparison. A speaker counts as changed by id or
    // name, the two parts that speakersSignature joins as "id:name" with "|" between speakers.
    recoloured.at(QStringLiteral("s1")).placeholderIndex = 7;
    view->setExternalSpeakers(recoloured);
    EXPECT_EQ(speakerChanges, 0);
    view->setExternalSpeakers(speakers({{QStringLiteral("s1"), QStringLiteral("Ana B.")}}));
    EXPECT_EQ(speakerChanges, 1);
    // One more speaker is a change even though the first one is untouched.
    view->setExternalSpeakers(speakers({{QStringLiteral("s1"), QStringLiteral("Ana B.")}, {QStringLiteral("s2"), QStringLiteral("Ben")}}));
    EXPECT_EQ(speakerChanges, 2);
    EXPECT_EQ(speakersSignature(view->document().speakers()), QStringLiteral("s1:Ana B.|s2:Ben"));
}

TEST_F(NoteRendererTest, DeleteRemovesEveryBlockOfTheIdThenTellsTheHostOnce)
{
    // Two blocks share the id "a" with another between them, so a delete that stopped at the first
    // match would leave two blocks instead of one.
    auto view = show({paragraph(QStringLiteral("a"), {seg(QStringLiteral("one"))}), paragraph(QStringLiteral("x"), {seg(QStringLiteral("two"))}),
                      paragraph(QStringLiteral("a"), {seg(QStringLiteral("three"))})});
    QStringList calls;
    // Starts at a size no list can have, so a callback that did not run cannot pass for one that
    // saw a single block.
    qsizetype blocksAtCall = -1;
    view->onBlockDelete = [&](const QString &id) {
        calls.append(id);
        blocksAtCall = view->document().blocks().size();
    };
    // The reload comes between setting the callback on the view and reading it from the document
    // on the next line, so the document hands on the new one.
    view->reload();
    view->document().deleteBlock(QStringLiteral("a"), view->document().onBlockDelete);
    EXPECT_EQ(calls, QStringList{QStringLiteral("a")});
    // The size was taken inside the callback: the blocks are already gone when the host hears of
    // it, so a host that reads the document then sees the new state.
    EXPECT_EQ(blocksAtCall, 1);
    EXPECT_EQ(view->list().rows().size(), 1u);
    // An unknown id changes nothing and is still reported.
    view->document().deleteBlock(QStringLiteral("nope"), view->document().onBlockDelete);
    EXPECT_EQ(calls.size(), 2);
    EXPECT_EQ(view->document().blocks().size(), 1);
}

// Which items a block's menu has depends on two things: whether the block has plain text to copy
// and whether the host gave a delete callback. The task row shows the first without the second,
// the list row the reverse.
TEST_F(NoteRendererTest, ActionMenuCopiesTextAndDeletesOnlyWhereOffered)
{
    // The stray spaces sit at the outer ends of name and context. Joined by a line break and
    // trimmed as a whole, they give "Send notes\nby Friday".
    auto view = show({task(QStringLiteral("k"), QStringLiteral("  Send notes"), QStringLiteral("by Friday  ")),
                      list(QStringLiteral("l"), {element(QStringLiteral("-"), {paragraph(QStringLiteral("la"), {seg(QStringLiteral("item"))})})})});
    BlockContainerView *taskRow = view->containerOf(QStringLiteral("k"));
    ASSERT_TRUE(taskRow);
    taskRow->openMenu();
    EXPECT_EQ(view->document().activeActionMenuBlockId(), QStringLiteral("k"));
    // The menu open now (one closed before waits for its deletion, hidden).
    const auto actionMenu = [&] { return shownPart<QMenu>(&*view, QStringLiteral("noteBlockActionMenu")); };
    ASSERT_TRUE(actionMenu());
    QList<QAction *> items = actionMenu()->actions();
    ASSERT_EQ(items.size(), 1); // no delete callback, no delete item
    QMenu *menu = actionMenu();
    // A real click at the item's place goes through the menu's own mouse handling, which is what
    // decides whether the menu stays open. Triggering the action directly would skip that and
    // prove nothing about it.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(items.first()).center());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Send notes\nby Friday"));
    EXPECT_TRUE(menu->isVisible()) << "copying leaves the block's menu open";
    EXPECT_EQ(view->document().activeActionMenuBlockId(), QStringLiteral("k"));
    ASSERT_FALSE(eventsNamed(QStringLiteral("app_recording")).isEmpty());
    EXPECT_EQ(eventsNamed(QStringLiteral("app_recording")).last().value(QStringLiteral("feature")).toString(),
              QStringLiteral("summary_copy_text"));
    // The copy is confirmed with the "Copied" toast, once the menu is gone.
    const auto copiedToasts = [&] {
        // Counts the announcements whose text is the localized "copied" message, so other
        // announcements do not disturb the result.
        qsizetype count = 0;
        for (const QVariantMap &event : eventsNamed(QStringLiteral("app_announcement")))
            count += event.value(QStringLiteral("metadata")).toString()
                    == localized(QStringLiteral("app.action.copied"));
        return count;
    };
    // The toast may come some time after the click, so the count is polled instead of read once.
    EXPECT_TRUE(waitFor([&] { return copiedToasts() == 1; })) << "no \"Copied\" toast after copying the block";
    // The comparison above takes its text from the same lookup as the toast, so it would also hold
    // for a wrong text. This line pins the words themselves.
    EXPECT_EQ(localized(QStringLiteral("app.action.copied")), QStringLiteral("Copied"));
    actionMenu()->close();
    // Closing the menu must clear the active id, or the row would go on looking as if its menu
    // were open.
    EXPECT_FALSE(view->document().activeActionMenuBlockId());

    QStringList deleted;
    view->onBlockDelete = [&](const QString &id) { deleted.append(id); };
    // Offers are worked out for the rows on reload, so the delete item appears after this call.
    view->reload();
    BlockContainerView *listRow = view->containerOf(QStringLiteral("l"));
    ASSERT_TRUE(listRow);
    listRow->openMenu();
    ASSERT_TRUE(actionMenu());
    items = actionMenu()->actions();
    ASSERT_EQ(items.size(), 1); // a list has no plain text: delete only
    // How the menu reacts to the mouse is not in question here, so triggering the action is
    // enough.
    items.first()->trigger();
    EXPECT_EQ(deleted, QStringList{QStringLiteral("l")});
    // The row has to go along with the block: containerOf finds nothing for the deleted id.
    EXPECT_FALSE(view->containerOf(QStringLiteral("l")));
}

// Building a block's view is the costly step, so the test counts builds through three kinds of
// change: row state, one block's content, and the palette.
TEST_F(NoteRendererTest, RowsAreBuiltAgainOnlyWhenTheirBlockOrThePaletteChanges)
{
    auto view = show(seededDocument(), speakers({{QStringLiteral("s1"), QStringLiteral("Ana")}}));
    // The counter is shared by all renderers and keeps its value from earlier tests, so just
    // differences from this starting point mean something.
    const int built = NoteRenderer::MainView::blockViewBuildCount();
    // Highlight and open menu are set and cleared again. Both are states of an existing row and
    // must not cost a build.
    view->setHighlightedBlockId(QStringLiteral("p1"));
    view->setHighlightedBlockId(std::nullopt);
    view->document().setActiveActionMenuBlockId(QStringLiteral("q1"));
    view->document().setActiveActionMenuBlockId(std::nullopt);
    view->list().layoutRows();
    EXPECT_EQ(NoteRenderer::MainView::blockViewBuildCount(), built);

    QList<Block> blocks = view->document().blocks();
    // Block 3 of seededDocument is p1. It keeps its id and gets new text, so exactly one view is
    // built and the other rows keep theirs.
    blocks[3] = paragraph(QStringLiteral("p1"), {seg(QStringLiteral("Changed text"))});
    view->setExternalBlocks(blocks);
    view->list().layoutRows();
    EXPECT_EQ(NoteRenderer::MainView::blockViewBuildCount(), built + 1);

    // Colours are part of what the rows have drawn, so a new palette calls for new views. How many
    // is left open; the count just has to rise past the one block changed before.
    const ColorPalette &other = PaletteRegistry::lightPalettes().last();
    PaletteStore::shared().select(other);
    view->list().layoutRows();
    EXPECT_GT(NoteRenderer::MainView::blockViewBuildCount(), built + 1);
}

// A host that hands over callbacks and reloads keeps the rows it has; new action offers make the
// rows, and their views, anew.
TEST_F(NoteRendererTest, AReloadKeepsItsRowsUntilWhatTheyShowChanges)
{
    auto view = show(seededDocument(), speakers({{QStringLiteral("s1"), QStringLiteral("Ana")}}));
    // Collects the addresses of the row items. Equal lists mean the very same rows were kept,
    // which comparing ids or contents could not show. The addresses are compared and not followed
    // after a reload.
    const auto rowItems = [&] {
        QList<const ListItem *> items;
        for (const ListViewController::TableRow &row : view->list().rows())
            items.append(row.item.get());
        return items;
    };
    const QList<const ListItem *> shown = rowItems();
    ASSERT_FALSE(shown.isEmpty());
    const int built = NoteRenderer::MainView::blockViewBuildCount();
    // Playing and deleting add nothing to a row's own view, so the renderer can take up these
    // callbacks without replacing rows or building views.
    view->onPlayTranscript = [](double) {};
    view->onBlockDelete = [](const QString &) {};
    view->reload();
    view->list().layoutRows();
    EXPECT_EQ(rowItems(), shown);
    EXPECT_EQ(NoteRenderer::MainView::blockViewBuildCount(), built);

    // The export callback does alter what a task shows, since it brings the export button, so
    // after this reload new row items and new views are expected.
    view->onTaskExport = [](const QString &, const MA::TaskContent &, const TaskExportOption &) {};
    view->reload();
    view->list().layoutRows();
    EXPECT_NE(rowItems(), shown);
    EXPECT_GT(NoteRenderer::MainView::blockViewBuildCount(), built);
}

// A long document builds the views of the rows it shows, not of every row; rows placed by an estimate
// take their measured height once they show, so shown rows follow each other without gap or overlap.
TEST_F(NoteRendererTest, ALongDocumentBuildsOnlyTheRowsItShows)
{
    // Six hundred blocks of four kinds in turn, which differ in height, so one guessed height
    // cannot fit them all.
    QList<Block> blocks;
    for (int i = 0; i < 600; ++i) {
        const QString id = QStringLiteral("b%1").arg(i);
        switch (i % 4) {
        case 0: blocks.append(header(id, {seg(QStringLiteral("Topic %1").arg(i))})); break;
        // The text is repeated from 1 to 7 times: block 21 has it once (21 % 7 = 0), block 1 twice
        // and block 13 seven times, so paragraphs wrap to different heights.
        case 1: blocks.append(paragraph(id, {seg(QString(QStringLiteral("A longer paragraph that wraps. ")).repeated(1 + i % 7))})); break;
        case 2: blocks.append(task(id, QStringLiteral("Send the plan"), QStringLiteral("Before Friday"), QStringLiteral("Ann"))); break;
        default: blocks.append(note(id, QStringLiteral("Follow up\nwith design")));
        }
    }
    const int before = NoteRenderer::MainView::blockViewBuildCount();
    auto view = show(blocks, {}, {640, 700});
    const int built = NoteRenderer::MainView::blockViewBuildCount() - before;
    EXPECT_GT(built, 0);
    // The limit is loose on purpose of scale: a few rows beyond the visible ones may be built, but
    // nowhere near all 600.
    EXPECT_LT(built, 80);

    // Checks the rows now shown against each other and against their content. It is run at the top
    // and again at the end of the document. It returns nothing, as ASSERT macros need of the
    // function they stand in.
    const auto checkShownRows = [&] {
        ListViewController &list = view->list();
        const std::vector<ListViewController::TableRow> &rows = list.rows();
        std::optional<QRectF> previous;
        int shown = 0;
        for (int row = 0; row < int(rows.size()); ++row) {
            if (!list.itemView(*rows[size_t(row)].item)) { // only shown rows have a row controller
                // A row without a view still has an estimated place. Forgetting the previous row
                // here keeps two shown rows with such a row between them from being compared as
                // neighbours.
                previous.reset();
                continue;
            }
            ++shown;
            const QRectF rect = list.rectOfRow(row);
            BlockContainerView *container = view->containerOf(rows[size_t(row)].item->id());
            ASSERT_NE(container, nullptr) << row;
            // A shown row must have its measured height: what the content needs at the row's
            // width, plus 12 for the row. A row still at its estimate fails here.
            EXPECT_EQ(int(std::round(rect.height())), container->heightForContent(int(rect.width())) + 12) << row;
            if (previous) {
                // Neighbours must meet within one unit; a larger difference in either direction is
                // a gap or an overlap.
                EXPECT_NEAR(previous->bottom(), rect.top(), 1.0) << row;
            }
            previous = rect;
        }
        // Without this the loop could find no shown row and pass without having checked anything.
        EXPECT_GT(shown, 0);
    };
    checkShownRows();
    // Jumping to the end passes hundreds of rows that were placed by estimate alone, the hardest
    // case for the positions of the last ones.
    view->list().scrollToBottom(false);
    view->list().layoutRows();
    QCoreApplication::processEvents();
    checkShownRows();
    // The count runs from before the view was made and so covers both ends of the document.
    // Building each row passed on the way down would go far beyond 200.
    EXPECT_LT(NoteRenderer::MainView::blockViewBuildCount() - before, 200);
    renderWidget(*view, QStringLiteral("notes-long-document-end-light"));
}

// Highlight and open menu are separate states that can sit on different rows at once. Each lookup
// by containerOf checks that a state reached its row and did not spill onto another.
TEST_F(NoteRendererTest, HighlightAndOpenMenuTintOnlyTheirRow)
{
    auto view = show(seededDocument());
    view->setHighlightedBlockId(QStringLiteral("q1"));
    view->document().setActiveActionMenuBlockId(QStringLiteral("p1"));
    ASSERT_TRUE(view->containerOf(QStringLiteral("q1")));
    EXPECT_TRUE(view->containerOf(QStringLiteral("q1"))->isHighlighted());
    EXPECT_FALSE(view->containerOf(QStringLiteral("p1"))->isHighlighted());
    EXPECT_TRUE(view->containerOf(QStringLiteral("p1"))->isActionMenuActive());
    // The menu button shows without any hover here, because the row's menu is the active one.
    EXPECT_TRUE(view->containerOf(QStringLiteral("p1"))->isMenuButtonShown());
    EXPECT_FALSE(view->containerOf(QStringLiteral("h1"))->isActionMenuActive());
    // Opening another row's menu closes the first.
    view->containerOf(QStringLiteral("h1"))->openMenu();
    EXPECT_FALSE(view->containerOf(QStringLiteral("p1"))->isActionMenuActive());
    EXPECT_TRUE(view->containerOf(QStringLiteral("h1"))->isActionMenuActive());
    shownPart<QMenu>(&*view, QStringLiteral("noteBlockActionMenu"))->close();
    EXPECT_FALSE(view->containerOf(QStringLiteral("h1"))->isActionMenuActive());
    // A highlighted utterance's text is blue; another highlighted kind keeps its colours.
    view->setHighlightedBlockId(QStringLiteral("u1"));
    auto *spoken = view->containerOf(QStringLiteral("u1"))->findChild<NoteTextView *>(QStringLiteral("noteUtteranceText"));
    ASSERT_TRUE(spoken);
    QTextCursor first(spoken->document());
    // A cursor reports the format of the character before it, so it moves one step to read the
    // first character's colour.
    first.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    EXPECT_EQ(first.charFormat().foreground().color(), QColor::fromRgbF(0.078f, 0.557f, 1.0f));
    view->setHighlightedBlockId(std::nullopt);
    // The text view found earlier is used again: clearing the highlight recolours the text in
    // place and does not replace the view.
    QTextCursor again(spoken->document());
    again.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    EXPECT_NE(again.charFormat().foreground().color(), QColor::fromRgbF(0.078f, 0.557f, 1.0f));
    // An id that matches no block is accepted and leaves no row highlighted, rather than keeping
    // the last one lit.
    view->setHighlightedBlockId(QStringLiteral("no such block"));
    for (auto *row : view->findChildren<BlockContainerView *>())
        EXPECT_FALSE(row->isHighlighted());
}

// Rows slide under a resting pointer during a scroll, so hover depends on the time since the last
// scroll. The test sets that time against the fixture's clock and moves the clock by hand, with no
// real waiting.
TEST_F(NoteRendererTest, HoverIsIgnoredRightAfterScrollingAndEndsWhenScrollingStarts)
{
    auto view = show(seededDocument());
    BlockContainerView *row = view->containerOf(QStringLiteral("p1"));
    ASSERT_TRUE(row);
    // The last scroll is 0.1 seconds old, too recent for hover to count. After the clock moves on
    // by another 0.1 the same call is accepted at 0.2, so the limit lies between the two.
    ScrollLiveStateObserver::setLastScrollMediaTime(clock.monotonic() - 0.1);
    row->hover(true);
    EXPECT_FALSE(row->isMenuButtonShown());
    clock.advance(0.1);
    row->hover(true);
    EXPECT_TRUE(row->isMenuButtonShown());

    // None of these three is a scroll start: no entry, an entry of false, and the text "true".
    // QVariant would convert that text to true, so the last case asks for a check of the value's
    // type as well.
    for (const QVariantMap &info : {QVariantMap{}, QVariantMap{{QStringLiteral("isScrolling"), false}},
                                    QVariantMap{{QStringLiteral("isScrolling"), QStringLiteral("true")}}}) {
        NotificationCenter::defaultCenter().post(ScrollLiveStateObserver::scrollLiveStateChanged, nullptr, info);
        EXPECT_TRUE(row->isHovering());
    }
    // A real boolean true is the one form that ends the hover.
    NotificationCenter::defaultCenter().post(ScrollLiveStateObserver::scrollLiveStateChanged, nullptr,
                                             {{QStringLiteral("isScrolling"), true}});
    EXPECT_FALSE(row->isHovering());
    // The scroll time is shared by all rows and outlives this test, so it is put back for the
    // tests that follow.
    ScrollLiveStateObserver::setLastScrollMediaTime(0);
}

// Nested views are laid out and drawn by recursion, so the depth must have a bound. Past it the
// remaining content is shown as one plain text instead of being dropped.
TEST_F(NoteRendererTest, DeepNestingIsCutToPlainTextAtThirtyTwoLevels)
{
    // 300 callouts inside each other, then a paragraph: drawn, not a stack of 300 views.
    Block inner = paragraph(QStringLiteral("deepest"), {seg(QStringLiteral("the bottom"))});
    // Even steps wrap the block in a list and odd ones in a callout, which gives 150 of each with
    // c299 outermost. Both kinds have to count toward the same limit.
    for (int i = 0; i < 300; ++i)
        inner = i % 2 ? callout(QStringLiteral("c%1").arg(i), {inner})
                      : list(QStringLiteral("l%1").arg(i), {element(QStringLiteral("1."), {inner})});
    auto view = show({inner});
    ASSERT_EQ(view->list().rows().size(), 1u);
    EXPECT_EQ(texts(*view, QStringLiteral("noteDeepText")), QStringList{QStringLiteral("the bottom")});
    // The two counts are added because a limit kept for each kind apart would allow twice the
    // depth.
    EXPECT_LE(view->findChildren<QWidget *>(QStringLiteral("noteCallout")).size() + view->findChildren<QWidget *>(QStringLiteral("noteList")).size(),
              qsizetype(maximumNesting));
    // Flattening goes through all 300 levels and leaves out list markers and callout icons, so
    // just the paragraph's words remain.
    EXPECT_EQ(flattenedText(inner), QStringLiteral("the bottom"));
}

// Paragraphs, quotes and a task's context are the notes' body text: 13 regular, muted, and 5.6
// between their lines (a paragraph set without the spacing reads cramped beside the quotes).
TEST_F(NoteRendererTest, BodyTextKeepsItsLineSpacingInParagraphsQuotesAndTaskContexts)
{
    // The line break inside the paragraph is there so that the spacing is checked beyond its first
    // line.
    auto view = show({paragraph(QStringLiteral("p"), {seg(QStringLiteral("First line\nsecond line"))}),
                      quote(QStringLiteral("q"), {seg(QStringLiteral("Quoted"))}),
                      task(QStringLiteral("t"), QStringLiteral("Name"), QStringLiteral("The context"))});
    view->list().layoutRows();
    for (const char *name : {"noteRichText", "noteQuote", "noteTaskContext"}) {
        const auto found = view->findChildren<NoteTextView *>(QLatin1String(name));
        ASSERT_EQ(found.size(), 1) << name;
        QTextDocument *document = found.first()->document();
        // Qt keeps line spacing in the format of each text block, so a value set on the first
        // block says nothing about the next. The loop visits them all.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            // With this type the number is extra distance between lines; the same 5.6 under
            // another type would be read as a height or a percentage.
            EXPECT_EQ(block.blockFormat().lineHeightType(), int(QTextBlockFormat::LineDistanceHeight)) << name;
            EXPECT_DOUBLE_EQ(block.blockFormat().lineHeight(), 5.6) << name << ": 5.6 between the lines";
        }
        QTextCursor first(document);
        first.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        // Colour and size are properties of characters, not of blocks, so they are read from the
        // first character.
        EXPECT_EQ(first.charFormat().foreground().color(), paletteColor(ColorToken::textMuted)) << name;
        EXPECT_EQ(first.charFormat().font().pointSizeF(), appFont(13, QFont::Normal).pointSizeF()) << name;
    }
}

// One document holds the odd cases of several block kinds, and the object names of the views tell
// which rule each one followed.
TEST_F(NoteRendererTest, BlockViewsFollowTheirRules)
{
    // The odd inputs are a bold h4 header, a header of nothing but white space, three sorts of
    // list marker, an empty and an absent owner, and a callout with no blocks.
    auto view = show({header(QStringLiteral("h"), {seg(QStringLiteral("Small caps"), bold())}, MA::TextSize::h4),
                      header(QStringLiteral("blank"), {seg(QStringLiteral("  \n "))}),
                      list(QStringLiteral("l"), {element(QStringLiteral("1."), {paragraph(QStringLiteral("a"), {seg(QStringLiteral("numbered"))})}),
                                                 element(QStringLiteral("1234."), {paragraph(QStringLiteral("b"), {seg(QStringLiteral("long marker"))})}),
                                                 element(QStringLiteral("-"), {paragraph(QStringLiteral("c"), {seg(QStringLiteral("bullet"))})})}),
                      task(QStringLiteral("k1"), QStringLiteral("Name"), QString(), QStringLiteral("")),
                      task(QStringLiteral("k2"), QStringLiteral("Other"), QStringLiteral("ctx")),
                      note(QStringLiteral("n"), QStringLiteral("plain **strong**")),
                      button(QStringLiteral("btn")), callout(QStringLiteral("empty"), {})});
    EXPECT_EQ(texts(*view, QStringLiteral("noteHeaderCaps")), QStringList{QStringLiteral("SMALL CAPS")});
    QStringList markers;
    // Of "1.", "1234." and "-" just the first gets a label with this name; the long number and the
    // dash take other paths.
    for (auto *label : view->findChildren<QLabel *>(QStringLiteral("noteListMarker")))
        markers.append(label->text());
    EXPECT_EQ(markers, QStringList{QStringLiteral("1.")});
    // The first task has an empty owner, which still brings the brackets; the second has none and
    // shows its bare name. The first also has an empty context and gets no context view, so the
    // next check finds a single text.
    EXPECT_EQ(texts(*view, QStringLiteral("noteTaskTitle")), (QStringList{QStringLiteral("Name ()"), QStringLiteral("Other")}));
    EXPECT_EQ(texts(*view, QStringLiteral("noteTaskContext")), QStringList{QStringLiteral("ctx")});
    // The stars are gone because the card reads its text as markdown.
    EXPECT_EQ(texts(*view, QStringLiteral("noteCardText")), QStringList{QStringLiteral("plain strong")});
    EXPECT_TRUE(view->findChildren<QWidget *>(QStringLiteral("noteCardTime")).isEmpty());
    // No export or regenerate without the host's callbacks; empty blocks keep their row.
    EXPECT_TRUE(view->findChildren<QPushButton *>(QStringLiteral("noteTaskExport")).isEmpty());
    EXPECT_TRUE(view->findChildren<QAbstractButton *>(QStringLiteral("noteRegenerate")).isEmpty());
    // All eight blocks count, the blank header and the empty callout too, so an empty block can
    // still be reached by its row.
    EXPECT_EQ(view->list().rows().size(), 8u);

    int regenerated = 0;
    view->onRegenerateSummary = [&] { ++regenerated; };
    // A block with a new id gets a new row, which is made with the callback just set, so no
    // separate reload is needed here.
    view->setExternalBlocks({button(QStringLiteral("btn2"))});
    view->list().layoutRows();
    // The notes' call to action: the application's primary button, not a plain push button.
    auto buttons = view->findChildren<PrimaryButton *>(QStringLiteral("noteRegenerate"));
    ASSERT_EQ(buttons.size(), 1) << "one regenerate button drawn as the primary button";
    buttons.first()->click();
    EXPECT_EQ(regenerated, 1);
}

// These helpers need no window, so they are called directly instead of through a rendered view.
TEST(NoteBlockRules, TimestampsTitlesAndTopicSplits)
{
    struct Case
    {
        double seconds;
        QString text;
    };
    // Seconds are cut, not rounded: 59.9 stays "00:59". Minutes run on past an hour: 3725.4 is 62
    // * 60 + 5, so "62:05". NaN and infinity have no clock reading and give an empty text.
    for (const Case &c : QList<Case>{{0, QStringLiteral("00:00")}, {59.9, QStringLiteral("00:59")},
                                      {3725.4, QStringLiteral("62:05")}, {std::nan(""), QString()},
                                      {INFINITY, QString()}})
        EXPECT_EQ(timestampText(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(taskTitle({QStringLiteral("Do"), {}, QStringLiteral("Ana"), {}}), QStringLiteral("Do (Ana)"));
    EXPECT_EQ(taskTitle({QStringLiteral("Do"), {}, std::nullopt, {}}), QStringLiteral("Do"));
    // The second segment's colour name is unknown, yet it still counts as an accent, so the split
    // does not depend on the colour being drawable.
    const QList<Segment> segments{seg(QStringLiteral("Title")), seg(QStringLiteral("Hot"), colored(QStringLiteral("nonsense")))};
    EXPECT_EQ(titleSegments(segments).size(), 1);
    EXPECT_EQ(accentSegments(segments).size(), 1);
    // An id that is not among the speakers gets the localized unknown name instead of an empty
    // text.
    EXPECT_EQ(speakerName(QStringLiteral("gone"), {}), noteText(QStringLiteral("recording.transcript.speaker.unknown")));
}

// Follows one utterance through both ways of changing its speaker: picking a known one and
// creating a new one. Each time the working copy, the host's callback and the button's label have
// to agree.
TEST_F(NoteRendererTest, UtteranceReassignsAndCreatesSpeakersThroughTheDocument)
{
    auto view = show({utterance(QStringLiteral("u"), QStringLiteral("s1"), 12, QStringLiteral("Hello"))},
                     speakers({{QStringLiteral("s1"), QStringLiteral("ana")}, {QStringLiteral("s2"), QStringLiteral("Ben")}}));
    QList<std::pair<QString, QString>> changes;
    QList<double> played;
    view->onChangeSpeakerExternal = [&](const QString &block, const QString &speaker) { changes.append({block, speaker}); };
    view->onPlayTranscript = [&](double t) { played.append(t); };
    view->reload();
    auto *speakerButton = view->findChild<QToolButton *>(QStringLiteral("noteSpeakerButton"));
    ASSERT_TRUE(speakerButton);
    EXPECT_EQ(speakerButton->text(), QStringLiteral("ana"));
    {
        // The speaker is a chip: its name 4 in from the edges of a rounded surface-coloured fill.
        view->list().layoutRows();
        const QImage chip = renderWidget(*speakerButton, QStringLiteral("notes-speaker-chip"));
        // The sample lies 3 in from the left, so it is on the fill but before the name at 4, and
        // at half height, clear of the rounded corners.
        EXPECT_EQ(chip.pixelColor(3, chip.height() / 2).rgb(), paletteColor(ColorToken::surface).rgb())
                << "the chip is filled with the surface colour";
        // The width has to hold the name plus 4 on each side, hence 8.
        EXPECT_GE(speakerButton->width(), QFontMetrics(appFont(11, QFont::Medium)).horizontalAdvance(QStringLiteral("ana")) + 8)
                << "the name sits 4 in from both edges";
    }
    QMenu *menu = speakerButton->menu();
    // Sends the signal that normally comes just before the menu opens, so entries filled in at
    // that moment are there without a popup on screen.
    QMetaObject::invokeMethod(menu, "aboutToShow");
    QStringList names;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            names.append(action->text());
    EXPECT_EQ(names, (QStringList{QStringLiteral("ana"), QStringLiteral("Ben"), noteText(QStringLiteral("recording.transcript.add_speaker.title"))}));
    // Entry 1 is the second speaker, the one not yet in use; the test expects s2 to arrive with
    // the utterance's block id.
    menu->actions().at(1)->trigger();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first(), std::make_pair(QStringLiteral("u"), QStringLiteral("s2")));
    // Reassigning writes the new speaker id into the document's own copy and must carry over the
    // text and start time unchanged.
    const auto &content = std::get<MA::Content::Transcript>(view->document().blocks().first().content.value).value;
    EXPECT_EQ(content.speakerId, QStringLiteral("s2"));
    EXPECT_EQ(content.text, QStringLiteral("Hello"));
    EXPECT_EQ(content.startTime, 12);
    EXPECT_EQ(eventsNamed(QStringLiteral("app_recording")).last().value(QStringLiteral("feature")).toString(),
              QStringLiteral("transcript_speaker_change"));

    auto *utteranceView = view->findChild<QWidget *>(QStringLiteral("noteUtterance"));
    ASSERT_TRUE(utteranceView);
    // The click lands in the middle near the lower edge, on the utterance itself and away from the
    // speaker button, whose own click opens the menu.
    QTest::mouseClick(utteranceView, Qt::LeftButton, {}, QPoint(utteranceView->width() / 2, utteranceView->height() - 4));
    // The start time of the utterance is what is passed on to play from.
    EXPECT_EQ(played, QList<double>{12});

    // A new speaker: a blank name is refused, a real one joins the document and the utterance.
    QList<QString> created;
    view->onCreateSpeakerExternal = [&](const MurvaneModelsUI::Speaker &speaker, const QString &block) {
        created.append(speaker.name + u'@' + block);
    };
    view->reload();
    // The speaker change replaced what the row shows, so the button is looked up anew instead of
    // using the earlier pointer.
    speakerButton = view->findChild<QToolButton *>(QStringLiteral("noteSpeakerButton"));
    ASSERT_TRUE(speakerButton);
    EXPECT_EQ(speakerButton->text(), QStringLiteral("Ben"));
    menu = speakerButton->menu();
    QMetaObject::invokeMethod(menu, "aboutToShow");
    // The entry for adding a speaker comes after the known ones, so it is reached as the last
    // action however many speakers there are.
    menu->actions().last()->trigger();
    QWidget *popover = nullptr;
    // The popover may appear later, so it is polled for, and the pointer is set again at each try.
    ASSERT_TRUE(waitFor([&] {
        popover = view->findChild<QWidget *>(QStringLiteral("noteCreateSpeaker"));
        return popover && popover->isVisible();
    }));
    auto *field = popover->findChild<QLineEdit *>(QStringLiteral("noteCreateSpeakerName"));
    auto *create = popover->findChild<QPushButton *>(QStringLiteral("noteCreateSpeakerCreate"));
    QTest::keyClicks(field, QStringLiteral("   "));
    EXPECT_FALSE(create->isEnabled());
    // Return is a second way to submit and does not go through the disabled button, so it needs
    // its own refusal of a blank name.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(created.isEmpty());
    // The name is trimmed before use: the callback gets "Cleo" without the spaces around it.
    field->setText(QStringLiteral("  Cleo "));
    EXPECT_TRUE(create->isEnabled());
    create->click();
    EXPECT_EQ(created, QList<QString>{QStringLiteral("Cleo@u")});
    const auto &after = std::get<MA::Content::Transcript>(view->document().blocks().first().content.value).value;
    // The new speaker's id is made up during creation, so the test reads it from the utterance and
    // then finds the name under it. That proves both places hold the same id.
    ASSERT_TRUE(after.speakerId);
    ASSERT_TRUE(view->document().speakers().count(*after.speakerId));
    EXPECT_EQ(view->document().speakers().at(*after.speakerId).name, QStringLiteral("Cleo"));
    // The row catches up with the document later. Each try looks for the button again, as the one
    // found before may have been replaced.
    ASSERT_TRUE(waitFor([&] {
        auto *button = view->findChild<QToolButton *>(QStringLiteral("noteSpeakerButton"));
        return button && button->isVisible() && button->text() == QStringLiteral("Cleo");
    }));
}

TEST_F(NoteRendererTest, SeededDocumentRendersInLightAndDark)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        auto view = show(seededDocument(), speakers({{QStringLiteral("s1"), QStringLiteral("Ana Lima")}}), {640, 1500});
        // The callbacks are set so that the parts they bring, such as the export and regenerate
        // buttons, are in the picture too.
        view->onTaskExport = [](const QString &, const MA::TaskContent &, const TaskExportOption &) {};
        view->onRegenerateSummary = [] {};
        view->onBlockDelete = [](const QString &) {};
        view->setHighlightedBlockId(QStringLiteral("q1"));
        view->reload();
        view->list().layoutRows();
        // Puts one row in its hovered state so the render also shows the menu button.
        view->containerOf(QStringLiteral("p1"))->hover(true);
        QCoreApplication::processEvents();
        // The view does not paint the page itself, so it is placed in a frame filled with the
        // background colour of the current look.
        QWidget frame;
        frame.resize(view->size());
        QPalette palette = frame.palette();
        palette.setColor(QPalette::Window, paletteColor(ColorToken::bg));
        frame.setPalette(palette);
        frame.setAutoFillBackground(true);
        // Qt hides a widget when its parent changes, so the frame is shown after this and the rows
        // are laid out again before the render.
        view->setParent(&frame);
        frame.show();
        view->list().layoutRows();
        QCoreApplication::processEvents();
        const QImage image = renderWidget(frame, dark ? QStringLiteral("notes-document-dark") : QStringLiteral("notes-document-light"));
        EXPECT_FALSE(image.isNull());
        // Every kind drew: its texts are on screen.
        EXPECT_TRUE(texts(frame, QStringLiteral("noteHeaderCaps")).contains(QStringLiteral("SUMMARY")));
        EXPECT_EQ(texts(frame, QStringLiteral("noteQuote")), QStringList{QStringLiteral("We should not slip the date again.")});
        EXPECT_FALSE(frame.findChildren<QWidget *>(QStringLiteral("noteColumn")).isEmpty());
        EXPECT_FALSE(frame.findChildren<QWidget *>(QStringLiteral("noteUtterance")).isEmpty());
        // The frame was declared after the view and is destroyed first. As its child the view
        // would be deleted with it and then once more by its unique_ptr, so it is detached here.
        view->setParent(nullptr);
    }
}

// A renderer that lives through a switch of appearance draws its headings and task titles in the
// primary text colour of the look it is in, as one made in that look does: rows built in light kept
// their near-black text on the dark page.
TEST_F(NoteRendererTest, HeadingsAndTaskTitlesFollowASwitchOfAppearance)
{
    // Runs in both directions, since text left in the old colour is unreadable either way: dark on
    // dark or light on light.
    for (const bool startDark : {false, true}) {
        SCOPED_TRACE(startDark ? "dark to light" : "light to dark");
        setDark(startDark);
        QWidget frame;
        frame.resize(640, 360);
        // The frame owns this view as its parent, so it is created with plain new and goes away
        // with the frame.
        auto *view = new NoteRenderer::MainView(
                {header(QStringLiteral("h2"), {seg(QStringLiteral("Permissions"))}, MA::TextSize::h2),
                 paragraph(QStringLiteral("p1"), {seg(QStringLiteral("text"))}),
                 task(QStringLiteral("k1"), QStringLiteral("Book the usability room"), QStringLiteral("By Friday"),
                      QStringLiteral("Lee Okafor"))},
                Speakers{}, &frame);
        view->resize(frame.size());
        frame.show();
        view->list().layoutRows();
        QCoreApplication::processEvents();

        // The switch comes after the rows were built and drawn, which is the point: a renderer
        // made afterwards would take the new colours anyway.
        setDark(!startDark);
        // The frame has its own fill and has to be given the new background, or the text would be
        // measured against the old page.
        fillWithBackground(frame, frame.size());
        view->list().layoutRows();
        QCoreApplication::processEvents();
        const QImage image = renderWidget(frame, QStringLiteral("notes-switched-to-%1").arg(startDark ? u"light" : u"dark"));
        const QColor background = paletteColor(ColorToken::bg);
        for (const QString &name : {QStringLiteral("noteHeader"), QStringLiteral("noteTaskTitle")}) {
            SCOPED_TRACE(name.toStdString());
            const QList<NoteTextView *> found = frame.findChildren<NoteTextView *>(name);
            ASSERT_EQ(found.size(), 1);
            NoteTextView *text = found.first();
            // What the document holds: the look's primary text colour.
            QTextCursor first(text->document());
            // No selection is needed: after one step the cursor reports the character before it,
            // the first of the text.
            first.movePosition(QTextCursor::NextCharacter);
            EXPECT_EQ(first.charFormat().foreground().color(), paletteColor(ColorToken::text));
            // What is drawn: the inkiest pixel of the text against the page.
            const QRect onFrame(text->mapTo(&frame, QPoint(0, 0)), text->size());
            // Contrast starts at 1, the ratio of two equal colours. Pixels at the edges of letters
            // are blended with the page, so the highest ratio in the area stands for the real text
            // colour.
            double best = 1;
            for (int y = onFrame.top(); y <= onFrame.bottom(); ++y)
                for (int x = onFrame.left(); x <= onFrame.right(); ++x)
                    best = std::max(best, contrastRatio(image.pixelColor(x, y), background));
            EXPECT_GE(best, 7.0) << "the text is readable on the page";
        }
    }
}

// Where the host exports, a task carries the export button (its text, then the tray, on a capsule
// in the surface colour); its choices come from the host and the one chosen goes back with the task.
TEST_F(NoteRendererTest, ATasksExportButtonOffersTheHostsChoicesAndHandsTheChosenOneBack)
{
    // Declared before the view, the frame is destroyed after it. The view then leaves its parent
    // on its own and need not be detached at the end.
    QWidget frame;
    fillWithBackground(frame, QSize(640, 240));
    auto view = std::make_unique<NoteRenderer::MainView>(
            QList<Block>{task(QStringLiteral("k1"), QStringLiteral("Send the budget"), QStringLiteral("Before Friday"),
                              QStringLiteral("Ana"))},
            Speakers{});
    // Keeps its own copies of what the callback was given, so it can be checked after the call has
    // returned.
    struct Export
    {
        QString id;
        QString name;
        QString option;
    };
    QList<Export> exports;
    // The host is asked for the choices of a given task; here each task gets the same two.
    view->taskExportOptions = [](const Authorized::MurvaneAnalysis::TaskContent &) { return QList<NoteRenderer::TaskExportOption>{QStringLiteral("Linear"), QStringLiteral("Jira")}; };
    view->onTaskExport = [&](const QString &id, const Authorized::MurvaneAnalysis::TaskContent &content, const NoteRenderer::TaskExportOption &option) {
        exports.append({id, content.name, option});
    };
    view->reload();
    view->setParent(&frame);
    view->resize(frame.size());
    frame.show();
    view->list().layoutRows();
    QCoreApplication::processEvents();
    auto buttons = frame.findChildren<QPushButton *>(QStringLiteral("noteTaskExport"));
    ASSERT_EQ(buttons.size(), 1) << "a host that exports gets the export button";
    QPushButton *button = buttons.first();
    const QImage image = renderWidget(frame, QStringLiteral("notes-task-export"));
    // The point is 6 in from the left at half height, on the capsule's fill and before the
    // button's text.
    const QPoint capsule = button->mapTo(&frame, QPoint(6, button->height() / 2));
    EXPECT_EQ(image.pixelColor(capsule).rgb(), paletteColor(ColorToken::surface).rgb())
            << "the button sits on a capsule in the surface colour";
    button->click();
    // The menu is looked up among the parts that are on screen, so one that exists but stayed
    // hidden does not count.
    auto *menu = shownPart<QMenu>(&frame, QStringLiteral("noteTaskExportMenu"));
    ASSERT_TRUE(menu) << "pressing the button shows the host's choices";
    QStringList labels;
    for (QAction *action : menu->actions())
        labels.append(action->text());
    // The choices appear in the host's order and with its wording.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Linear"), QStringLiteral("Jira")}));
    // The second choice is taken, so a handler that handed back the first one whatever was picked
    // would fail.
    menu->actions().last()->trigger();
    ASSERT_EQ(exports.size(), 1);
    EXPECT_EQ(exports.first().id, QStringLiteral("k1"));
    EXPECT_EQ(exports.first().name, QStringLiteral("Send the budget"));
    EXPECT_EQ(exports.first().option, QStringLiteral("Jira"));
    // Closing may take some time, so the menu's visibility is polled.
    EXPECT_TRUE(waitFor([&] { return !menu->isVisible(); })) << "choosing closes the choices";
}

// Measures the card in both looks: the text's distance from the edges by widget geometry, the fill
// and the border by pixels of the render.
TEST_F(NoteRendererTest, TaskSitsOnTheBorderedGlassCard)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        QWidget frame;
        fillWithBackground(frame, QSize(640, 320));
        auto view = std::make_unique<NoteRenderer::MainView>(
                QList<Block>{task(QStringLiteral("k1"), QStringLiteral("Send the budget"), QStringLiteral("Before Friday"),
                                  QStringLiteral("Ana"))},
                Speakers{});
        view->setParent(&frame);
        view->resize(frame.size());
        frame.show();
        view->list().layoutRows();
        QCoreApplication::processEvents();
        auto *card = frame.findChild<QWidget *>(QStringLiteral("noteTask"));
        ASSERT_TRUE(card);
        auto *box = card->findChild<BorderedBox *>(QStringLiteral("noteTaskBox"));
        ASSERT_TRUE(box) << "the task is set on the bordered box";
        const QImage image = renderWidget(frame, QStringLiteral("notes-task-card-%1").arg(dark ? u"dark" : u"light"));

        // The title and the context sit 12 in from the card's sides and 16 below its top.
        auto titles = card->findChildren<NoteTextView *>(QStringLiteral("noteTaskTitle"));
        ASSERT_EQ(titles.size(), 1);
        // Mapped into the box's own coordinates, the title's corner is directly its inset: 12 from
        // the left, 16 from the top.
        EXPECT_EQ(titles.first()->mapTo(box, QPoint(0, 0)), QPoint(12, 16));
        auto contexts = card->findChildren<NoteTextView *>(QStringLiteral("noteTaskContext"));
        ASSERT_EQ(contexts.size(), 1);
        EXPECT_EQ(contexts.first()->mapTo(box, QPoint(0, 0)).x(), 12);
        // The space below is the box height less the lower edge of the context, which is the last
        // text on the card; it has to match the 16 above the title.
        EXPECT_EQ(box->height() - (contexts.first()->mapTo(box, QPoint(0, 0)).y() + contexts.first()->height()), 16);

        // Not hovered, the card still shows the surface inside a 1-point border.
        const QRect onFrame(box->mapTo(&frame, QPoint(0, 0)), box->size());
        const QColor surface = paletteColor(ColorToken::surface);
        // Six in from the lower right corner is past the border and below the last text, which
        // ends 16 above the edge. Each channel may differ by 3 from the surface colour.
        const QColor inside = image.pixelColor(onFrame.right() - 6, onFrame.bottom() - 6);
        EXPECT_NEAR(inside.red(), surface.red(), 3);
        EXPECT_NEAR(inside.green(), surface.green(), 3);
        EXPECT_NEAR(inside.blue(), surface.blue(), 3);
        // Samples go straight down from the middle of the top edge at 0, 2 and 4. The title starts
        // at 16, so they meet just border and fill: 0 differs from 2, and 2 equals 4.
        const QPoint edge(onFrame.center().x(), onFrame.top());
        EXPECT_NE(image.pixelColor(edge), image.pixelColor(edge + QPoint(0, 2))) << "the border line";
        EXPECT_EQ(image.pixelColor(edge + QPoint(0, 2)), image.pixelColor(edge + QPoint(0, 4))) << "one point wide";
        view->setParent(nullptr);
    }
}
