// The list host with real row widgets offscreen: rows, recycling, heights, selection by keys,
// pointer and code, pages, command-number indicators, the standard rows, and their rendering.
#include "MurvaneCore/Bundle.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvaneTestSupport/DrawnText.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "ViewsTestFixture.h"

#include "MurvaneUI/Components/List/DefaultListItem.h"
#include "MurvaneUI/Components/List/ListViewController.h"
#include "MurvaneUI/Components/Tooltip/Tooltip.h"
#include "MurvaneUI/Controls/InternalTableRowView.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/ThemedControls.h"
#include "MurvaneUI/Views/ScrollView.h"
#include "MurvaneUI/Views/SmallViews.h"

#include <QDir>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace murvane {
namespace {

// A row whose controllers count how often they are made and measured.
struct CountingStats
{
    int made = 0;
    int measured = 0;
};
CountingStats countingStats;

class CountingItem;
class CountingController : public TypedListItemViewController<CountingItem>
{
public:
    CountingController() { ++countingStats.made; }
    ListItemViewHeight height(qreal, const QVariant &) override;
    QString shownId;

protected:
    void update(const CountingItem &item) override;
};

class CountingItem : public ListItem
{
public:
    CountingItem(QString id, bool selectable = true, ListItemViewHeight::Kind kind = ListItemViewHeight::Kind::constant,
                 qreal height = 30)
        : m_id(std::move(id)), m_selectable(selectable), kind(kind), rowHeight(height)
    {
    }
    QString id() const override { return m_id; }
    bool isSelectable() const override { return m_selectable; }
    ListItemViewType viewType() const override { return ListItemViewType::of<CountingController>(); }
    // Rows measured each time must not share the constant height of the others.
    QString reuseIdentifier() const override
    {
        return kind == ListItemViewHeight::Kind::uncached ? QStringLiteral("counting-uncached") : ListItem::reuseIdentifier();
    }
    QString m_id;
    bool m_selectable;
    ListItemViewHeight::Kind kind;
    qreal rowHeight;
};

ListItemViewHeight CountingController::height(qreal, const QVariant &)
{
    ++countingStats.measured;
    const auto &item = representedListItem();
    const qreal h = item ? item->rowHeight : 30;
    if (item && item->kind == ListItemViewHeight::Kind::uncached)
        return ListItemViewHeight::uncached(h);
    return ListItemViewHeight::constant(h);
}

void CountingController::update(const CountingItem &item)
{
    shownId = item.id();
}

ListItemPtr counting(const QString &id, bool selectable = true)
{
    return std::make_shared<CountingItem>(id, selectable);
}

ListSectionPtr section(const QString &id, QList<ListItemPtr> items, ListItemPtr header = nullptr)
{
    return DefaultListSection::create(id, std::move(header), std::move(items));
}

MurvaneImageResource starIcon()
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x3b, 0x82, 0xf6));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(2, 2, 28, 28));
    return MurvaneImageResource::image(image);
}

QStringList rowIds(const ListViewController &list)
{
    QStringList ids;
    for (const auto &row : list.rows())
        ids.append(row.item->id());
    return ids;
}

// The digit each shown row draws at its trailing edge, top to bottom: its background view draws no
// other text (the row's content is its child).
QStringList shownDigits(ListViewController &list)
{
    QList<InternalTableRowView *> rows;
    for (InternalTableRowView *row : list.view()->findChildren<InternalTableRowView *>())
        if (row->isVisible())
            rows.append(row);
    std::sort(rows.begin(), rows.end(), [&](QWidget *a, QWidget *b) {
        return a->mapTo(list.view(), QPoint(0, 0)).y() < b->mapTo(list.view(), QPoint(0, 0)).y();
    });
    QStringList digits;
    for (InternalTableRowView *row : rows)
        digits.append(test::drawnStrings(*row).join(u' '));
    return digits;
}

class ListTest : public test::ViewsTest
{
protected:
    ~ListTest() override
    {
        // Later tests open lists where this one left the pointer: it goes back where it was.
        QCursor::setPos(m_cursorAtStart);
        QCoreApplication::processEvents();
    }
    ListTest()
        : m_cursorAtStart(QCursor::pos())
    {
        countingStats = {};
        QApplication::setFont(testFont(13));
        window.resize(320, 300);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(list.view());
    }
    void showWindow()
    {
        window.show();
        window.layout()->activate();
        list.layoutRows();
    }
    // The row views on screen: the list hides the ones it keeps for reuse.
    // The row view shown for a row: a visible one at the row's place in the list.
    InternalTableRowView *shownRow(int row)
    {
        const QRectF rect = list.rectOfRow(row);
        for (InternalTableRowView *shown : list.view()->findChildren<InternalTableRowView *>()) {
            if (!shown->isVisibleTo(list.view()))
                continue;
            const QPoint at = shown->mapTo(list.view(), QPoint());
            if (std::abs(at.y() - rect.top()) < 1 && std::abs(shown->height() - rect.height()) < 1)
                return shown;
        }
        return nullptr;
    }
    int shownRowViews()
    {
        int shown = 0;
        for (const InternalTableRowView *row : list.view()->findChildren<InternalTableRowView *>())
            shown += row->isVisibleTo(list.view()) ? 1 : 0;
        return shown;
    }
    QPoint globalCenterOfRow(int row)
    {
        return list.view()->mapToGlobal(list.rectOfRow(row).center().toPoint());
    }

    QPoint m_cursorAtStart;
    QWidget window;
    ListViewController list;
};

TEST_F(ListTest, RowsFollowSectionsHeadersAndTheTableHeader)
{
    const auto header = DefaultListSection::makeHeaderItem(QStringLiteral("h-empty"), DefaultListSection::HeaderInfo::make(QStringLiteral("Empty")));
    const auto header2 = DefaultListSection::makeHeaderItem(QStringLiteral("h-full"), DefaultListSection::HeaderInfo::make(QStringLiteral("Full")));
    list.setSections({section(QStringLiteral("empty"), {}, header), section(QStringLiteral("full"), {counting("a")}, header2)});
    EXPECT_EQ(rowIds(list), (QStringList{"h-full", "a"}));

    // A table header set alone shows from the next rebuild.
    list.setTableHeaderItem(counting("top", false));
    EXPECT_EQ(rowIds(list), (QStringList{"h-full", "a"}));
    list.setShowsEmptySections(true);
    list.setSections(list.sections());
    EXPECT_EQ(rowIds(list), (QStringList{"top", "h-empty", "h-full", "a"}));
    EXPECT_EQ(list.rows().front().sectionId, ListViewController::tableHeaderSectionId);
    EXPECT_TRUE(list.rows().front().isHeader);
}

TEST_F(ListTest, DuplicateIdsAreDroppedInEveryBuildSoAClickRunsTheRowItShows)
{
    QList<CommonError> reports;
    list.setLogHandler([&](const CommonError &error) { reports.append(error); });
    const auto first = counting("same");
    const auto second = counting("same");
    list.setSections({section("s", {first, counting("other"), second})});
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().failureReason().plainText().contains(QStringLiteral("duplicated ids: same")));
    EXPECT_EQ(rowIds(list), (QStringList{"same", "other"}));
    // The one row of the id is the first item's.
    EXPECT_EQ(list.rows().front().item, first);

    showWindow();
    ListItemPtr ran;
    list.setAction([&](ListViewController &l) { ran = l.selectedItem(); });
    QTest::mouseMove(list.view(), list.rectOfRow(0).center().toPoint());
    QTest::mouseClick(shownRow(0), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(ran, first);

    // Without a handler the dropped rows are logged, and still only the first shows.
    list.setLogHandler({});
    list.setSections({section("s", {first, second})});
    EXPECT_EQ(rowIds(list), QStringList{"same"});
    EXPECT_EQ(logged(QStringLiteral("duplicated ids")), 1);
}

TEST_F(ListTest, DuplicateIdsWithoutAHandlerAreAnnouncedInInternalAndDebugBuildsOnly)
{
    struct Case
    {
        const char *bundleId;
        bool withHandler;
        bool announced;
    };
    const Case cases[] = {
            {"murvane.ai.macos.internal", false, true},
            {"murvane.ai.macos", false, false},
            {"murvane.ai.macos.internal", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bundleId << (c.withHandler ? " with a handler" : " without a handler"));
        Bundle::setMainForTesting(Bundle(QString::fromLatin1(c.bundleId), {}));
        QStringList announced;
        const auto observation = NotificationCenter::defaultCenter().addObserver(
                ListViewController::assertNotification, nullptr, nullptr, [&](const Notification &notification) {
                    const auto *error = static_cast<const CommonError *>(notification.object);
                    announced.append(error ? error->failureReason().plainText() : QStringLiteral("no error"));
                });
        ListViewController::LogHandler handler;
        if (c.withHandler)
            handler = [](const CommonError &) {};
        list.setLogHandler(handler);
        list.setSections({section("s", {counting("twice"), counting("twice")})});
        Bundle::setMainForTesting(std::nullopt);
        if (c.announced) {
            ASSERT_EQ(announced.size(), 1) << "expected one announcement, saw: " << announced.join(" | ").toStdString();
            EXPECT_TRUE(announced.first().contains(QStringLiteral("duplicated ids: twice")))
                    << announced.first().toStdString();
        } else {
            EXPECT_TRUE(announced.isEmpty())
                    << "expected no announcement, saw: " << announced.join(" | ").toStdString();
        }
        // The list still shows one row of the id.
        EXPECT_EQ(rowIds(list), QStringList{"twice"});
    }
}

TEST_F(ListTest, NarrowingToFewerOfTheSameItemsStillCatchesARepeatedItem)
{
    // Updates that keep some of the same items (a search typed further) skip the full check; any
    // other update, the same item twice among them, is checked again.
    int reports = 0;
    list.setLogHandler([&](const CommonError &) { ++reports; });
    const auto a = counting("a"), b = counting("b"), c = counting("c");
    struct Case
    {
        QList<ListItemPtr> items;
        QStringList shown;
        int reports;
    };
    const Case cases[] = {
        {{a, b, c}, {"a", "b", "c"}, 0},
        {{a, c}, {"a", "c"}, 0},
        {{c, a}, {"c", "a"}, 0},
        {{c, a, a}, {"c", "a"}, 1},
        {{c, a}, {"c", "a"}, 1},
        {{c, counting("c")}, {"c"}, 2},
    };
    for (const Case &one : cases) {
        list.updateSections({section("s", one.items)}, false, false, false);
        EXPECT_EQ(rowIds(list), one.shown);
        EXPECT_EQ(reports, one.reports) << one.shown.join(',').toStdString();
    }
}

TEST_F(ListTest, OnlyTheFirstRowOfEachIdStaysWhereverTheRepeatsSit)
{
    list.setLogHandler([](const CommonError &) {});
    struct Case
    {
        QStringList ids;
        QStringList kept;
    };
    const Case cases[] = {
        {{"a", "b", "a", "c", "b", "a"}, {"a", "b", "c"}},
        {{"x", "x", "x"}, {"x"}},
        {{"p", "q", "r"}, {"p", "q", "r"}},
        {{}, {}},
    };
    for (const Case &one : cases) {
        QList<ListItemPtr> items;
        for (const QString &id : one.ids)
            items.append(counting(id));
        list.setSections({section("s", items)});
        EXPECT_EQ(rowIds(list), one.kept) << one.ids.join(',').toStdString();
        // Each kept row is the first item of its id.
        for (const auto &row : list.rows())
            EXPECT_EQ(row.item, items[one.ids.indexOf(row.item->id())]);
    }
}

TEST_F(ListTest, ConstantHeightsAreAskedOncePerTextSizeAcrossUpdates)
{
    QList<ListItemPtr> items;
    for (int index = 0; index < 20; ++index)
        items.append(counting(QStringLiteral("r%1").arg(index)));
    list.setSections({section("s", items)});
    showWindow();
    const int measured = countingStats.measured;
    list.setSections({section("s", items.mid(5))});
    list.setSections({section("s", items)});
    EXPECT_EQ(countingStats.measured, measured);
    EXPECT_EQ(list.rectOfRow(3).height(), 30);

    TextSizeSetting::setCurrent(TextSize::large);
    list.setSections({section("s", items)});
    EXPECT_EQ(countingStats.measured, measured + 1) << "one answer per reuse identifier and text size";
    TextSizeSetting::setCurrent(TextSize::medium);
}

TEST_F(ListTest, OnlyVisibleRowsHaveWidgetsAndControllersAreRecycled)
{
    QList<ListItemPtr> items;
    for (int i = 0; i < 2000; ++i)
        items.append(counting(QString::number(i)));
    list.setSections({section("s", items)});
    showWindow();
    // 30-point rows in a 300-point view with 8-point inset bands.
    EXPECT_LE(shownRowViews(), 12);
    EXPECT_GE(shownRowViews(), 10);
    // Constant heights are measured once per reuse identifier and text size.
    EXPECT_EQ(countingStats.measured, 1);
    for (int step = 0; step < 200; ++step)
        list.scrollView()->scrollTo(QPointF(0, step * 97.0), false, false);
    // Every controller ever made, live or kept for reuse.
    EXPECT_LE(countingStats.made, 16);
    EXPECT_EQ(countingStats.measured, 1);
    // The rows on screen show their own items.
    const int row = list.rowAt(QPointF(10, 150));
    ASSERT_GE(row, 0);
    auto *controller = static_cast<CountingController *>(list.itemView(*list.rows()[size_t(row)].item));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->shownId, list.rows()[size_t(row)].item->id());
}

// A header and footer that scroll with the rows take room before the first row and after the last
// one: a footer taller than the view (a summary's long action list) places no rows beyond the view.
TEST_F(ListTest, AScrollingFooterPlacesNoRowsBeyondTheView)
{
    QList<ListItemPtr> items;
    for (int i = 0; i < 400; ++i)
        items.append(counting(QString::number(i)));
    list.setContentInsets(EdgeInsets{0, 0, 6, 0});
    list.setHeaderAndFooterScroll(true);
    const auto accessory = [](int height) {
        auto *view = new QWidget;
        auto *layout = new QVBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addSpacing(height);
        return view;
    };
    list.setHeaderView(accessory(60));
    QWidget *footer = accessory(3000);
    list.setFooterView(footer);
    list.setSections({section("s", items)});
    showWindow();
    // The header and footer take their room a turn after they are laid out.
    QCoreApplication::processEvents();
    list.layoutRows();
    ASSERT_EQ(footer->height(), 3000);
    // 30-point rows in a 300-point view, 60 of it the header's.
    EXPECT_LE(shownRowViews(), 10);
    EXPECT_GE(shownRowViews(), 8);
    // Near the end the footer shows below the last rows, and the rows above it are placed.
    list.scrollView()->scrollTo(QPointF(0, 400 * 30 - 150), false, false);
    list.layoutRows();
    EXPECT_GE(shownRowViews(), 5);
    EXPECT_LE(shownRowViews(), 7);
    EXPECT_TRUE(shownRow(399));
}

TEST_F(ListTest, InsetsSetBeforeAnyRowWasMeasuredPlaceNothing)
{
    // A view that sets the insets in its constructor, before any row was measured.
    list.setContentInsets(EdgeInsets{8, 0, 8, 0});
    list.setSections({section("s", {counting("a"), counting("b")})});
    list.setContentInsets(EdgeInsets{12, 0, 12, 0});
    showWindow();
    EXPECT_EQ(shownRowViews(), 2);
}

TEST_F(ListTest, UncachedHeightsAreAskedAgainAndAHeightChangeMovesTheRowsBelow)
{
    auto tall = std::make_shared<CountingItem>("tall", true, ListItemViewHeight::Kind::uncached, 40);
    list.setSections({section("s", {tall, counting("b")})});
    showWindow();
    EXPECT_EQ(list.rectOfRow(1).top() - list.rectOfRow(0).top(), 40);
    tall->rowHeight = 70;
    NotificationCenter::defaultCenter().post(ListItem::itemHeightChangedNotification, tall.get());
    EXPECT_EQ(list.rectOfRow(1).top() - list.rectOfRow(0).top(), 70);
}

// A row that changes height (told by its item, measured again for a new look or at a new width) moves the rows
// below it to their new places with the default animation: where they were at its start,
// part-way in its middle, in place at its end; at once under reduced motion.
TEST_F(ListTest, ARowHeightChangeMovesTheRowsBelowWithTheDefaultAnimation)
{
    struct Case
    {
        const char *name;
        std::function<void(CountingItem &tall, int height)> change;
    };
    int widthStep = 0;
    const Case cases[] = {
            {"the item tells of its new height",
             [](CountingItem &tall, int height) {
                 tall.rowHeight = height;
                 NotificationCenter::defaultCenter().post(ListItem::itemHeightChangedNotification, &tall);
             }},
            {"the look changes",
             [](CountingItem &tall, int height) {
                 tall.rowHeight = height;
                 NotificationCenter::defaultCenter().post(Theme::didChangeNotification, nullptr);
             }},
            {"the list is measured at a new width",
             [&](CountingItem &tall, int height) {
                 tall.rowHeight = height;
                 window.resize(window.width() + (++widthStep % 2 ? 40 : -40), window.height());
                 window.layout()->activate();
             }},
    };
    showWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto tall = std::make_shared<CountingItem>("tall", true, ListItemViewHeight::Kind::uncached, 40);
        const auto below = counting("b");
        list.setSections({section("s", {tall, below})});
        list.layoutRows();
        const auto drawnTop = [&] {
            QWidget *cell = list.itemView(*below)->view();
            return cell->parentWidget()->mapTo(list.view(), QPoint()).y() - int(list.rectOfRow(0).top());
        };
        ASSERT_EQ(drawnTop(), 40);

        c.change(*tall, 70);
        EXPECT_EQ(list.rectOfRow(1).top() - list.rectOfRow(0).top(), 70) << "the row's place is the new one at once";
        EXPECT_EQ(drawnTop(), 40) << "the row below should start from where it was drawn";
        scheduler.advance(0.125);
        EXPECT_GT(drawnTop(), 45) << "half-way the row below should be on its way";
        EXPECT_LT(drawnTop(), 65) << "half-way the row below should be on its way";
        render(window, QStringLiteral("list-row-height-change-half-way"));
        scheduler.advance(0.125 + 1.0 / 60);
        EXPECT_EQ(drawnTop(), 70) << "the row below should end at its new place";
        EXPECT_TRUE(shownRow(1)) << "at rest the row view should sit at the row's place";
        render(window, QStringLiteral("list-row-height-change-end"));

        appearance.setReducedMotion(true);
        c.change(*tall, 40);
        EXPECT_EQ(drawnTop(), 40) << "under reduced motion the row below should move at once";
        appearance.setReducedMotion(false);
    }
}

TEST_F(ListTest, KeysMoveOverSelectableRowsAndSections)
{
    list.setSections({section("one", {counting("a"), counting("sep", false), counting("b")},
                              DefaultListSection::makeHeaderItem("h1", DefaultListSection::HeaderInfo::make("One"))),
                      section("two", {counting("c"), counting("d"), counting("e"), counting("f"), counting("g"), counting("h")},
                              DefaultListSection::makeHeaderItem("h2", DefaultListSection::HeaderInfo::make("Two")))});
    list.setAllowsEmptySelection(true);
    // Rows: h1 a sep b h2 c d e f g h
    struct Case
    {
        const char *from;
        bool down;
        ModifierKeys modifiers;
        const char *expected;
    };
    const Case cases[] = {
        {nullptr, true, {}, "a"},
        {nullptr, false, {}, "h"},
        {"a", true, {}, "b"},
        {"b", false, {}, "a"},
        {"b", true, {}, "c"},
        {"a", false, {}, "a"},
        {"b", true, ModifierKeys::command, "c"},
        {"d", false, ModifierKeys::command, "c"},
        {"c", false, ModifierKeys::command, "a"},
        {"b", false, ModifierKeys::option, "a"},
        {"e", true, ModifierKeys::option, "h"},
        {"a", true, ModifierKeys::option, "d"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from ? c.from : "none") + (c.down ? " down" : " up"));
        if (c.from)
            ASSERT_TRUE(list.selectItem(QString::fromLatin1(c.from), false));
        else
            list.updateSections(list.sections(), false, false, false);
        list.selectItem(QString::fromLatin1(c.from ? c.from : ""), false);
        if (!c.from) {
            // No selection: clear it through an update without keeping.
            list.setSections(list.sections());
            list.updateSections(list.sections(), false, false, false);
        }
        if (c.down)
            list.selectNextItem(c.modifiers);
        else
            list.selectPreviousItem(c.modifiers);
        EXPECT_EQ(list.selectedItemId().value_or(QString()), QString::fromLatin1(c.expected));
    }
    // The first selectable row of the first section: up by section scrolls and keeps it.
    ASSERT_TRUE(list.selectItem("a", false));
    EXPECT_TRUE(list.selectPreviousSection());
    EXPECT_EQ(list.selectedItemId(), QStringLiteral("a"));
    // Digits count selectable rows only; a non-selectable row can still be selected by id.
    EXPECT_TRUE(list.selectItemAtSelectableIndex(2));
    EXPECT_EQ(list.selectedItemId(), QStringLiteral("c"));
    EXPECT_EQ(list.selectedSelectableIndex(), 2);
    EXPECT_FALSE(list.selectItemAtSelectableIndex(8));
    EXPECT_TRUE(list.selectItem("sep", false));
    EXPECT_FALSE(list.selectItem("missing", false));
}

TEST_F(ListTest, AnUpdateKeepsTheSelectedItemOrItsPlace)
{
    list.setSections({section("s", {counting("a"), counting("b"), counting("c")})});
    ASSERT_TRUE(list.selectItem("b", false));
    list.updateSections({section("s", {counting("x"), counting("a"), counting("b")})}, true, true, false);
    EXPECT_EQ(list.selectedItemId(), QStringLiteral("b"));
    // The item went: the row at its place in the same section is chosen.
    list.updateSections({section("s", {counting("x"), counting("a"), counting("c")})}, true, true, false);
    EXPECT_EQ(list.selectedItemId(), QStringLiteral("c"));
    // Without keeping, and no empty selection allowed, the first selectable row.
    list.updateSections({section("s", {counting("n", false), counting("m")})}, false, false, false);
    EXPECT_EQ(list.selectedItemId(), QStringLiteral("m"));
}

TEST_F(ListTest, HoverSelectsAndAClickOnTheSelectedRowRunsTheAction)
{
    list.setSections({section("s", {counting("a"), counting("sep", false), counting("b")})});
    showWindow();
    QStringList ran;
    list.setAction([&](ListViewController &l) { ran.append(*l.selectedItemId()); });
    QTest::mouseMove(list.view(), list.rectOfRow(2).center().toPoint());
    EXPECT_EQ(list.selectedItemId(), QStringLiteral("b"));
    // Over a separator the selection stays (no empty selection).
    QTest::mouseMove(list.view(), list.rectOfRow(1).center().toPoint());
    EXPECT_EQ(list.selectedItemId(), QStringLiteral("b"));
    QTest::mouseClick(shownRow(1), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(list.selectedItemId(), QStringLiteral("b"));
    QTest::mouseClick(shownRow(2), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(ran, QStringList{"b"});

    // In highlight mode hovering only highlights; a double click runs the action.
    list.setSelectionMode(ListViewController::SelectionMode::highlightOnHover);
    QTest::mouseMove(list.view(), list.rectOfRow(0).center().toPoint());
    EXPECT_EQ(list.selectedItemId(), QStringLiteral("b"));
    EXPECT_TRUE(shownRow(0)->isHighlighted());
    EXPECT_FALSE(shownRow(2)->isHighlighted());
}

// In highlight mode a highlight follows the pointer, not the rows: rows scrolled away from under a
// resting pointer lose it (the row now under the pointer lights up when the pointer moves), and a
// list shown again starts without the highlight it had when it was hidden.
TEST_F(ListTest, AHighlightLeftBehindByAScrollOrAHideIsTakenAway)
{
    QList<ListItemPtr> items;
    for (int i = 0; i < 30; ++i)
        items.append(counting(QStringLiteral("r%1").arg(i)));
    list.setSections({section("s", items)});
    list.setSelectionMode(ListViewController::SelectionMode::highlightOnHover);
    showWindow();
    const QPoint pointer = globalCenterOfRow(2);
    QCursor::setPos(pointer);
    QTest::mouseMove(list.view(), list.view()->mapFromGlobal(pointer));
    QCoreApplication::processEvents();
    ASSERT_TRUE(shownRow(2)->isHighlighted()) << "the row under the pointer lights up";

    // One row down: row 2 still shows, row 3 is under the pointer now.
    const QRectF before = list.scrollView()->clipBounds();
    list.scrollView()->scrollTo(before.topLeft() + QPointF(0, 30), false, false);
    ASSERT_EQ(list.rowAt(list.view()->mapFromGlobal(pointer)), 3);
    QCoreApplication::processEvents();
    ASSERT_NE(shownRow(2), nullptr);
    EXPECT_FALSE(shownRow(2)->isHighlighted()) << "the rows moved away from under the pointer";
    EXPECT_FALSE(shownRow(3)->isHighlighted()) << "the new row waits for the pointer to move";
    QTest::mouseMove(list.view(), list.view()->mapFromGlobal(pointer) + QPoint(1, 0));
    EXPECT_TRUE(shownRow(3)->isHighlighted());

    // Hidden with that highlight and shown again where the pointer rests: no row is lit.
    window.hide();
    QCoreApplication::processEvents();
    window.show();
    QCoreApplication::processEvents();
    for (int row = 0; row < 30; ++row)
        if (InternalTableRowView *shown = shownRow(row)) {
            EXPECT_FALSE(shown->isHighlighted()) << "row " << row << " after showing again";
        }
}

// With only the table header row the empty state shows, a quarter of that row's height (to the
// nearest point) below the middle, so it sits in the room the row leaves; without one, in the middle.
TEST_F(ListTest, TheEmptyStateSitsAQuarterOfTheTableHeadersHeightLower)
{
    list.setEmptyState(EmptyState::noResults());
    showWindow();
    EmptyStateView *empty = list.emptyStateView();
    const auto columnOffset = [&] {
        QCoreApplication::processEvents();
        return empty->column()->geometry().center().y() - empty->rect().center().y();
    };
    ASSERT_TRUE(empty->isVisible());
    const int centred = columnOffset();
    for (const auto &[height, offset] : {std::pair{40.0, 10}, std::pair{50.0, 13}}) {
        SCOPED_TRACE(height);
        list.setTableHeaderItem(std::make_shared<CountingItem>(QStringLiteral("top-%1").arg(height), false,
                                                               ListItemViewHeight::Kind::uncached, height));
        list.setSections({});
        ASSERT_EQ(rowIds(list).size(), 1);
        EXPECT_TRUE(empty->isVisible()) << "only the table header row: the list counts as empty";
        EXPECT_EQ(columnOffset(), centred + offset) << "moved down by a quarter of " << height;
    }
    list.setTableHeaderItem(nullptr);
    list.setSections({});
    EXPECT_EQ(columnOffset(), centred);
}

TEST_F(ListTest, PreferredHeightCutsLongListsSoTheLastRowShowsPartly)
{
    QList<ListItemPtr> items;
    for (int i = 0; i < 10; ++i)
        items.append(counting(QString::number(i)));
    list.setSections({section("s", items)});
    showWindow();
    // 10 rows of 30 plus the two 8-point bands.
    struct Case
    {
        qreal maxHeight;
        qreal expected;
    };
    const Case cases[] = {
        {0, 316},    // no limit
        {310, 316},  // 8 points over the limit or less is not cut
        {400, 316},
        {200, 206},  // the row under 192 (row 6, 180 to 210) is cut 12 points above its end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maxHeight);
        EXPECT_EQ(list.preferredContentHeight(c.maxHeight), c.expected);
    }
    // An empty list leaves room for its empty state.
    list.setSections({});
    EXPECT_EQ(list.preferredContentHeight(0), 16 + 56);
}

// A page of placeholders after any row asked about; remembers the ids it was asked after.
class PagingPlaceholder : public PlaceholderListItem
{
public:
    explicit PagingPlaceholder(QString id) : m_id(std::move(id)) {}
    QString id() const override { return m_id; }
    ListItemViewType viewType() const override { return ListItemViewType::of<CountingController>(); }
    QString m_id;
};
class PagingProvider : public ListPaginationStatusProvider
{
public:
    int paginationThreshold() const override { return 2; }
    std::optional<ListPaginationStatus> paginationStatus(const QString &afterItemId) override
    {
        asked.append(afterItemId);
        return ListPaginationStatus::loading({std::make_shared<PagingPlaceholder>("p1"), std::make_shared<PagingPlaceholder>("p2")});
    }
    QStringList asked;
};

// A control of the list's window that runs its handler for a key or a button pressed on it, as a
// host's own key and click handling does.
class InputHandler : public QWidget
{
public:
    using QWidget::QWidget;
    std::function<void()> onInput;

protected:
    void keyPressEvent(QKeyEvent *) override { onInput(); }
    void mousePressEvent(QMouseEvent *) override { onInput(); }
};

TEST_F(ListTest, APageLoadAppendsPlaceholdersUntilTheNextUpdate)
{
    auto pages = std::make_shared<PagingProvider>();
    list.setPaginationStatusProvider(pages);
    list.setSections({section("s", {counting("a"), counting("b"), counting("c"), counting("d")})});
    showWindow();
    QTRY_COMPARE(rowIds(list), (QStringList{"a", "b", "c", "d", "p1", "p2"}));
    EXPECT_EQ(pages->asked.first(), QStringLiteral("d"));
    list.updateSections({section("s", {counting("a"), counting("b"), counting("c"), counting("d"), counting("e")})}, true,
                        false, false);
    EXPECT_FALSE(rowIds(list).contains(QStringLiteral("p1")));
}

TEST_F(ListTest, AKeyThatShowsTheLastRowsAsksForTheNextPageAtOnceAClickATurnLater)
{
    auto pages = std::make_shared<PagingProvider>();
    list.setPaginationStatusProvider(pages);
    QList<ListItemPtr> items;
    for (int i = 0; i < 30; ++i)
        items.append(counting(QString::number(i)));
    list.setSections({section("s", items)});
    auto *handler = new InputHandler(&window);
    handler->setFixedHeight(20);
    window.layout()->addWidget(handler);
    showWindow();
    QCoreApplication::processEvents();
    ASSERT_TRUE(pages->asked.isEmpty());
    handler->onInput = [&] { list.scrollView()->scrollTo(QPointF(0, 30 * 30), false, false); };

    QTest::keyClick(handler, Qt::Key_Down);
    EXPECT_EQ(pages->asked, QStringList{QStringLiteral("29")}) << "asked while the key press is handled";
    EXPECT_TRUE(rowIds(list).contains(QStringLiteral("p1")));

    list.scrollView()->scrollTo(QPointF(0, 0), false, false);
    list.updateSections({section("s", items)}, false, false, false);
    QCoreApplication::processEvents();
    ASSERT_FALSE(rowIds(list).contains(QStringLiteral("p1")));
    pages->asked.clear();
    QTest::mouseClick(handler, Qt::LeftButton);
    EXPECT_TRUE(pages->asked.isEmpty()) << "a click waits for the next turn";
    EXPECT_TRUE(test::waitUntil([&] { return !pages->asked.isEmpty(); }, 1000));
    EXPECT_EQ(pages->asked, QStringList{QStringLiteral("29")});
}

TEST_F(ListTest, HoldingCtrlAloneShowsTheDigitsAfterAPause)
{
    QList<ListItemPtr> items;
    for (int i = 0; i < 12; ++i)
        items.append(counting(QString::number(i), i != 1));
    window.resize(320, 600);
    list.setSections({section("s", items)});
    list.setDisplaysCommandNumberShortcuts(true);
    showWindow();
    QWidget *target = list.view();
    // Released before 0.4 s: nothing shows.
    QTest::keyPress(target, Qt::Key_Control, Qt::ControlModifier);
    scheduler.advance(0.3);
    QTest::keyRelease(target, Qt::Key_Control, Qt::NoModifier);
    scheduler.advance(0.3);
    EXPECT_FALSE(list.commandNumberShortcutIndicatorsVisible());
    QTest::keyPress(target, Qt::Key_Control, Qt::ControlModifier);
    scheduler.advance(0.41);
    EXPECT_TRUE(list.commandNumberShortcutIndicatorsVisible());
    // The second row is not selectable: it gets no digit; the tenth selectable row gets 0, the rest none.
    EXPECT_EQ(shownDigits(list), (QStringList{"1", "", "2", "3", "4", "5", "6", "7", "8", "9", "0", ""}));
    // Any key press hides them.
    QTest::keyPress(target, Qt::Key_1, Qt::ControlModifier);
    EXPECT_FALSE(list.commandNumberShortcutIndicatorsVisible());
    EXPECT_EQ(shownDigits(list), QStringList(12, QString()));
}

TEST_F(ListTest, StandardRowsShowShortcutsSubtitlesAndAccessories)
{
    const KeyCombination combination(ModifierKeys::command, KeyEquivalent(QStringLiteral("k")));
    auto own = DefaultListItem::create({.id = "own", .title = "Own", .shortcut = combination});
    auto accessory = DefaultListItem::create(
        {.id = "acc", .title = "Accessory",
         .accessory = DefaultListItem::Accessory::shortcuts({combination, KeyCombination(ModifierKeys(), KeyEquivalent(QStringLiteral("j")))}, false)});
    auto live = DefaultListItem::create({.id = "live", .title = "Live"});
    // Rows that show what the rows above should: the title alone, the first combination's caps
    // alone and enabled, the subtitle from the start.
    auto plainOwn = DefaultListItem::create({.id = "plainOwn", .title = "Own"});
    auto enabledAccessory = DefaultListItem::create(
        {.id = "enabledAcc", .title = "Accessory", .accessory = DefaultListItem::Accessory::shortcuts({combination}, true)});
    auto liveNow = DefaultListItem::create({.id = "liveNow", .title = "Live", .subtitle = QStringLiteral("now")});
    auto plainLive = DefaultListItem::create({.id = "plainLive", .title = "Live"});
    list.setAllowsEmptySelection(true);
    window.resize(320, 600);
    list.setSections({section("s", {own, accessory, live, plainOwn, enabledAccessory, liveNow, plainLive})});
    showWindow();
    // What a bound row draws, on white.
    const auto picture = [&](const std::shared_ptr<DefaultListItem> &item) {
        QWidget *view = list.itemView(*item)->view();
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        view->render(&image);
        return image;
    };
    // The columns with ink from `from` on, and how much ink in all (0 for white).
    struct Ink
    {
        int left = -1;
        int right = -1;
        qint64 amount = 0;
    };
    const auto inkOf = [](const QImage &image, int from = 0) {
        Ink ink;
        for (int x = from; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                const int strength = 3 * 255 - c.red() - c.green() - c.blue();
                if (strength > 24) {
                    ink.left = ink.left < 0 ? x : ink.left;
                    ink.right = x;
                }
                ink.amount += strength;
            }
        return ink;
    };
    for (const auto &item : {own, accessory, live, plainOwn, enabledAccessory, liveNow, plainLive})
        ASSERT_TRUE(list.itemView(*item)) << item->id().toStdString();
    const int width = list.itemView(*own)->view()->width();
    // The item's own shortcut shows only while the row is selected, right after the title.
    list.selectItem("acc", false);
    const QImage ownUnselected = picture(own);
    EXPECT_TRUE(ownUnselected == picture(plainOwn)) << "no key caps on an unselected row";
    list.selectItem("own", false);
    const QImage ownSelected = picture(own);
    EXPECT_FALSE(ownSelected == ownUnselected) << "the selected row shows its key caps";
    EXPECT_GT(inkOf(ownSelected).right, inkOf(ownUnselected).right + 20);
    EXPECT_LT(inkOf(ownSelected).right, width / 2) << "the caps follow the title";
    // A shortcuts accessory: the first combination's caps at the trailing side, dimmed while disabled.
    const Ink caps = inkOf(picture(accessory), width / 2);
    const Ink enabledCaps = inkOf(picture(enabledAccessory), width / 2);
    EXPECT_GT(caps.right, width - int(DefaultListItemViewController::horizontalPadding()) - 3)
        << "the caps end at the trailing padding";
    EXPECT_EQ(caps.left, enabledCaps.left) << "the same caps as the first combination's alone";
    EXPECT_EQ(caps.right, enabledCaps.right);
    EXPECT_NEAR(double(caps.amount) / enabledCaps.amount, 0.4, 0.03)
        << caps.amount << " of " << enabledCaps.amount << ": disabled caps are drawn at 0.4";

    // A subtitle set on the item reaches the bound row and goes again when emptied.
    const QImage without = picture(plainLive);
    EXPECT_TRUE(picture(live) == without);
    EXPECT_FALSE(picture(liveNow) == without);
    live->setSubtitle(QStringLiteral("now"));
    QTRY_VERIFY(picture(live) == picture(liveNow));
    live->setSubtitle(QString());
    QTRY_VERIFY(picture(live) == without);
    auto *liveRow = static_cast<DefaultListItemViewController *>(list.itemView(*live));
    EXPECT_EQ(liveRow->height(10, {}).height, 56);
}

TEST_F(ListTest, ARowBoundAgainOrInANewTextSizeDrawsWhatAFreshRowDraws)
{
    // A row keeps what it measured and shaped of its texts while it only moves; whatever it shows
    // next (another item, a changed subtitle, another text size) must look as if drawn anew.
    const KeyCombination combination(ModifierKeys::command, KeyEquivalent(QStringLiteral("k")));
    auto first = DefaultListItem::create({.id = "first", .title = "Quarterly planning with the whole product team",
                                          .subtitle = QStringLiteral("Tomorrow 10:00"),
                                          .accessory = DefaultListItem::Accessory::shortcuts({combination})});
    auto second = DefaultListItem::create({.id = "second", .title = "Retro", .subtitle = QStringLiteral("Friday"),
                                           .accessory = DefaultListItem::Accessory::label(QStringLiteral("3 min"))});
    const auto picture = [](DefaultListItemViewController &row) {
        QWidget *view = row.view();
        view->resize(320, 56);
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        view->render(&image);
        return image;
    };
    const auto fresh = [&](const std::shared_ptr<DefaultListItem> &item) {
        DefaultListItemViewController row;
        row.setRepresentedObject(item);
        return picture(row);
    };
    DefaultListItemViewController reused;
    reused.setRepresentedObject(first);
    const QImage firstPicture = picture(reused);
    EXPECT_TRUE(firstPicture == fresh(first));
    reused.setRepresentedObject(second);
    EXPECT_TRUE(picture(reused) == fresh(second));
    second->setSubtitle(QStringLiteral("Friday afternoon, after the demo"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(picture(reused) == fresh(second));
    reused.setRepresentedObject(first);
    EXPECT_TRUE(picture(reused) == firstPicture);
    for (const TextSize size : {TextSize::large, TextSize::small}) {
        TextSizeSetting::setCurrent(size);
        const QImage shown = picture(reused);
        EXPECT_TRUE(shown == fresh(first)) << int(size);
        EXPECT_FALSE(shown == firstPicture) << int(size);
    }
    TextSizeSetting::setCurrent(TextSize::medium);
    EXPECT_TRUE(picture(reused) == firstPicture);
}

TEST_F(ListTest, SubtitleAndAccessoryIconsSitBesideTheirTexts)
{
    // Table: subtitle icon with and without a subtitle; accessory icon with a text and alone.
    auto withBoth = DefaultListItem::create(
        {.id = "both", .title = "Planning", .subtitle = QStringLiteral("Shared"), .subtitleIcon = starIcon(),
         .accessory = [] {
             auto accessory = DefaultListItem::Accessory::label(QStringLiteral("Live"), ThemeColorName::text);
             accessory.icon = starIcon();
             accessory.iconColor = ThemeColorName::text;
             accessory.iconSpacing = 6;
             return accessory;
         }()});
    auto iconsOnly = DefaultListItem::create({.id = "alone", .title = "Retro", .subtitleIcon = starIcon(), .accessory = [] {
                                                  auto accessory = DefaultListItem::Accessory::label(QString());
                                                  accessory.icon = starIcon();
                                                  return accessory;
                                              }()});
    auto plain = DefaultListItem::create({.id = "plain", .title = "Standup", .subtitle = QStringLiteral("Daily")});
    list.setSections({section("s", {withBoth, iconsOnly, plain})});
    showWindow();
    const auto iconsOf = [&](const ListItem &item) {
        QWidget *row = list.itemView(item)->view();
        return std::pair(row->findChild<ImageView *>(QStringLiteral("subtitleIcon")),
                         row->findChild<ImageView *>(QStringLiteral("accessoryIcon")));
    };
    const qreal size = TextSized<qreal>(12.0, 16.0, 18.0).value(TextSizeSetting::current());
    const qreal padding = DefaultListItemViewController::horizontalPadding();
    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        render(window, QStringLiteral("list-row-icons-%1").arg(dark ? "dark" : "light"));
        const auto [subtitleIcon, accessoryIcon] = iconsOf(*withBoth);
        ASSERT_TRUE(subtitleIcon && accessoryIcon);
        EXPECT_TRUE(subtitleIcon->isVisible());
        EXPECT_TRUE(accessoryIcon->isVisible());
        EXPECT_EQ(subtitleIcon->size(), QSize(int(size), int(size)));
        // After the title, before the subtitle.
        const QFontMetricsF titleMetrics(Theme::currentFont(ThemeFontStyleName::regularText, true));
        EXPECT_GE(subtitleIcon->x(), padding + titleMetrics.horizontalAdvance(QStringLiteral("Planning")));
        // The accessory icon ends its spacing before the accessory text, which ends at the padding.
        const qreal textWidth = titleMetrics.horizontalAdvance(QStringLiteral("Live"));
        const qreal rowWidth = list.itemView(*withBoth)->view()->width();
        EXPECT_NEAR(accessoryIcon->geometry().right() + 1, rowWidth - padding - textWidth - 6, 1.0);
        EXPECT_EQ(ThemedControls::contentTintColorName(accessoryIcon), std::optional(ThemeColorName::text));

        // Without a text the accessory icon takes the trailing edge itself.
        const auto [aloneSubtitleIcon, aloneAccessoryIcon] = iconsOf(*iconsOnly);
        ASSERT_TRUE(aloneSubtitleIcon && aloneAccessoryIcon);
        EXPECT_TRUE(aloneSubtitleIcon->isVisible());
        EXPECT_NEAR(aloneAccessoryIcon->geometry().right() + 1, rowWidth - padding, 1.0);
        EXPECT_EQ(ThemedControls::contentTintColorName(aloneAccessoryIcon), std::nullopt);

        const auto [plainSubtitleIcon, plainAccessoryIcon] = iconsOf(*plain);
        EXPECT_FALSE(plainSubtitleIcon->isVisible());
        EXPECT_FALSE(plainAccessoryIcon->isVisible());
    }

    // Rebinding with a shortcuts accessory hides the accessory icon.
    withBoth->setAccessory(DefaultListItem::Accessory::shortcuts({}));
    withBoth->setSubtitleIcon(std::nullopt);
    list.setSections({section("s", {withBoth, iconsOnly, plain})});
    list.layoutRows();
    const auto [subtitleIcon, accessoryIcon] = iconsOf(*withBoth);
    EXPECT_FALSE(subtitleIcon->isVisible());
    EXPECT_FALSE(accessoryIcon->isVisible());
}

TEST_F(ListTest, SeparatorsAndSpacersHaveTheirHeights)
{
    auto plain = SeparatorListItem::withIndex(1);
    auto small = SeparatorListItem::withIndex(2, 5.0);
    auto form = FormSeparatorItem::withIndex(3, true);
    auto spacer = SpacerListItem::withIndex(4, 12);
    EXPECT_EQ(plain->id(), QStringLiteral("separator_1"));
    EXPECT_EQ(spacer->id(), QStringLiteral("spacer_4"));
    list.setSections({section("s", {plain, small, form, spacer, counting("x")})});
    showWindow();
    const qreal heights[] = {17, 5, 9, 12};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(list.rectOfRow(row).height(), heights[row]) << row;
    // The form separator's line stops 16 points short of either end.
    QWidget *formLine = list.itemView(*form)->view();
    const QImage line = render(*formLine, QStringLiteral("list-form-separator"));
    const int lineY = formLine->height() / 2;
    const int right = formLine->width() - 1;
    EXPECT_EQ(pixelAt(line, {8, lineY}), pixelAt(line, {8, 0})) << "no line inside the inset";
    EXPECT_EQ(pixelAt(line, {right - 8, lineY}), pixelAt(line, {right - 8, 0})) << "no line inside the inset";
    EXPECT_NE(pixelAt(line, {20, lineY}), pixelAt(line, {20, 0})) << "the line starts after the inset";
    EXPECT_NE(pixelAt(line, {right - 20, lineY}), pixelAt(line, {right - 20, 0})) << "the line runs to the inset";
    spacer->height = 20;
    NotificationCenter::defaultCenter().post(ListItem::itemHeightChangedNotification, spacer.get());
    EXPECT_EQ(list.rectOfRow(3).height(), 20);
    EXPECT_FALSE(list.selectItemAtSelectableIndex(1));
}

TEST_F(ListTest, HeadersShowTheirImageAndAMultiLineTitleGrowsTheRow)
{
    auto plainInfo = DefaultListSection::HeaderInfo::make(QStringLiteral("Upcoming\nmeetings"));
    plainInfo.image = starIcon();
    auto wrappedInfo = DefaultListSection::HeaderInfo::make(
            QStringLiteral("Meetings that were recorded on this computer while you were signed out of your workspace"));
    wrappedInfo.allowMultilineTitle = true;
    list.setSections({section("one", {counting("a")}, DefaultListSection::makeHeaderItem("h1", plainInfo)),
                      section("two", {counting("b")}, DefaultListSection::makeHeaderItem("h2", wrappedInfo))});
    showWindow();
    EXPECT_EQ(list.rectOfRow(0).height(), DefaultListHeaderItemViewController::minimumHeight());
    auto *imageView = list.itemView(*list.rows()[0].item)->view()->findChild<ImageView *>();
    ASSERT_TRUE(imageView);
    EXPECT_TRUE(imageView->isVisible());
    render(window, QStringLiteral("list-headers-light"));
    EXPECT_EQ(imageView->geometry().size(), QSize(16, 16));
    EXPECT_EQ(imageView->x(), 16);

    // Wrapped to more than one line: taller than the least height, by whole lines.
    const qreal wrapped = list.rectOfRow(2).height();
    EXPECT_GT(wrapped, DefaultListHeaderItemViewController::minimumHeight());
    const qreal lineHeight = QFontMetricsF(Theme::currentFont(ThemeFontStyleName::mediumTextSmall, true)).height();
    const qreal lines = (wrapped - DefaultListHeaderItemViewController::topPadding() - 8) / lineHeight;
    EXPECT_NEAR(lines, std::round(lines), 1.0 / lineHeight + 0.01);
    EXPECT_GE(std::round(lines), 2);
    EXPECT_LE(std::round(lines), 4);
    appearance.setDark(true);
    render(window, QStringLiteral("list-headers-dark"));
}

TEST_F(ListTest, HeaderHeightsMeasureAWrappedTitleAndTheDescriptionAndAreReused)
{
    const QString longTitle = QStringLiteral("Meetings that were recorded on this computer while you were signed out");
    const QString longDescription = QStringLiteral(
        "They stay on this computer until you sign in again; then they are uploaded and shared with your workspace.");
    const auto header = [](const QString &title, const QString &description, bool multiline) {
        auto info = DefaultListSection::HeaderInfo::make(title);
        info.description = description;
        info.allowMultilineTitle = multiline;
        return DefaultListSection::makeHeaderItem(title + description, info);
    };
    auto oneLine = header(QStringLiteral("Offline"), QStringLiteral("Kept here"), false);
    auto wrappedTitle = header(longTitle, QStringLiteral("Kept here"), true);
    auto wrappedBoth = header(longTitle, longDescription, true);
    auto noTitle = header(QString(), QStringLiteral("Kept here"), false);
    list.setSections({section("s", {oneLine, wrappedTitle, wrappedBoth, noTitle, counting("x")})});
    showWindow();
    render(window, QStringLiteral("list-header-descriptions-light"));
    appearance.setDark(true);
    render(window, QStringLiteral("list-header-descriptions-dark"));

    const qreal titleLine = QFontMetricsF(Theme::currentFont(ThemeFontStyleName::mediumTextSmall, true)).height();
    const qreal descriptionLine = QFontMetricsF(Theme::currentFont(ThemeFontStyleName::regularText, true)).height();
    // Title height + 16 above it + description height + 20.
    EXPECT_EQ(list.rectOfRow(0).height(), std::ceil(titleLine + 16 + descriptionLine + 20));
    EXPECT_EQ(list.rectOfRow(3).height(), std::ceil(16 + descriptionLine + 20));
    // Each wrapped line adds its own height: the title's lines and the description's both count.
    const auto extraLines = [](qreal extra, qreal line) { return extra / line; };
    const qreal titleLines = extraLines(list.rectOfRow(1).height() - list.rectOfRow(0).height(), titleLine) + 1;
    EXPECT_GE(titleLines, 1.9);
    EXPECT_LE(titleLines, 4.1);
    const qreal descriptionLines = extraLines(list.rectOfRow(2).height() - list.rectOfRow(1).height(), descriptionLine) + 1;
    EXPECT_GE(descriptionLines, 1.9);
    EXPECT_LE(descriptionLines, 4.1);

    // Asked again with its own answer, for the same texts and width, the header answers without
    // measuring: a larger text size is not looked at. Another width or title is measured again.
    auto *controller = list.itemView(*wrappedBoth);
    ASSERT_TRUE(controller);
    const ListItemViewHeight first = controller->height(300, {});
    ASSERT_EQ(first.kind, ListItemViewHeight::Kind::reusable);
    const TextSize textSizeBefore = TextSizeSetting::current();
    TextSizeSetting::setCurrent(TextSize::large);
    const ListItemViewHeight again = controller->height(300, first.context);
    EXPECT_EQ(again.kind, ListItemViewHeight::Kind::reusable);
    EXPECT_EQ(again.height, first.height);
    EXPECT_GT(controller->height(300, {}).height, first.height);
    EXPECT_NE(controller->height(200, first.context).height, first.height);
    TextSizeSetting::setCurrent(textSizeBefore);
    static_cast<const DefaultListHeaderItem &>(*wrappedBoth).info().title.setValue(QStringLiteral("Offline"));
    EXPECT_LT(controller->height(300, first.context).height, first.height);
}

TEST_F(ListTest, PaintedPartsShowTheirTooltipsAndPassClicksToTheRow)
{
    int providerCalls = 0;
    auto shared = DefaultListItem::create({.id = "shared", .title = "Planning", .subtitle = QStringLiteral("3 people"),
                                           .subtitleTooltipProvider = [&]() -> std::optional<TooltipItem> {
                                               ++providerCalls;
                                               return TooltipItem(QStringLiteral("Anna, Ben & <b>Carla</b>"));
                                           }});
    auto live = DefaultListItem::create({.id = "live", .title = "Standup", .accessory = [] {
                                             auto accessory = DefaultListItem::Accessory::label(QStringLiteral("Live"));
                                             accessory.tooltip = Tooltip(QStringLiteral("Recording now"));
                                             accessory.icon = starIcon();
                                             accessory.iconTooltip = Tooltip(QStringLiteral("Microphone on"));
                                             return accessory;
                                         }()});
    auto keys = DefaultListItem::create(
        {.id = "keys", .title = "Search",
         .accessory = [] {
             auto accessory = DefaultListItem::Accessory::shortcuts(
                 {KeyCombination(ModifierKeys::command, KeyEquivalent(QStringLiteral("k")))});
             accessory.tooltip = Tooltip(QStringLiteral("Open the search"));
             return accessory;
         }()});
    auto plain = DefaultListItem::create({.id = "plain", .title = "Retro", .subtitle = QStringLiteral("Daily"),
                                          .accessory = DefaultListItem::Accessory::label(QStringLiteral("3 min"))});
    list.setSections({section("s", {shared, live, keys, plain})});
    QStringList ran;
    list.setAction([&](ListViewController &l) { ran.append(*l.selectedItemId()); });
    showWindow();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kHangGuardMs));
    QCoreApplication::processEvents();

    struct Case
    {
        std::shared_ptr<DefaultListItem> item;
        const char *area;
        const char *text;
    };
    const Case cases[] = {
        {shared, "subtitleTooltipArea", "Anna, Ben & <b>Carla</b>"},
        {live, "accessoryTooltipArea", "Recording now"},
        {live, "accessoryIconTooltipArea", "Microphone on"},
        {keys, "shortcutTooltipArea", "Open the search"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.area);
        QWidget *row = list.itemView(*c.item)->view();
        auto *area = row->findChild<QWidget *>(QString::fromLatin1(c.area));
        ASSERT_TRUE(area);
        ASSERT_TRUE(area->isVisible());
        // The area lies over the painted part, inside the row.
        EXPECT_TRUE(row->rect().contains(area->geometry()));
        EXPECT_GT(area->width(), 4);
        const QPoint center = area->rect().center();
        QTest::mouseMove(area, center);
        QTest::mouseMove(area, center + QPoint(1, 0));
        TooltipPanel *panel = tooltip_detail::shownPanel(area);
        ASSERT_TRUE(panel);
        auto *card = panel->findChild<TooltipView *>();
        ASSERT_TRUE(card);
        EXPECT_EQ(card->accessibleName(), QString::fromUtf8(c.text));
        // The hover under the area still reached the row, and a click there runs it.
        EXPECT_EQ(list.selectedItemId(), c.item->id());
        QTest::mouseClick(area, Qt::LeftButton, {}, center + QPoint(1, 0));
        EXPECT_EQ(ran.last(), c.item->id());
        EXPECT_FALSE(tooltip_detail::shownPanel(area));
    }
    // The provider was asked when the card was drawn, not when the row was bound.
    EXPECT_GE(providerCalls, 1);

    // Parts without a tooltip have no area; rebinding without tooltips takes them away.
    QWidget *plainRow = list.itemView(*plain)->view();
    for (const char *name : {"subtitleTooltipArea", "accessoryTooltipArea", "accessoryIconTooltipArea", "shortcutTooltipArea"})
        EXPECT_FALSE(plainRow->findChild<QWidget *>(QString::fromLatin1(name))->isVisible()) << name;
    live->setAccessory(DefaultListItem::Accessory::label(QStringLiteral("Live")));
    list.setSections({section("s", {shared, live, keys, plain})});
    list.layoutRows();
    QWidget *liveRow = list.itemView(*live)->view();
    liveRow->repaint();
    EXPECT_FALSE(liveRow->findChild<QWidget *>(QStringLiteral("accessoryTooltipArea"))->isVisible());
    EXPECT_FALSE(Tooltip::tooltip(liveRow->findChild<QWidget *>(QStringLiteral("accessoryIconTooltipArea"))));
}

TEST_F(ListTest, ADraggedRowCarriesItsItemsContentAndPicture)
{
    int made = 0;
    auto draggable = DefaultListItem::create({.id = "a", .title = "Weekly sync", .icon = starIcon(),
                                              .subtitle = QStringLiteral("Tomorrow 10:00")});
    draggable->dragNDropContentProvider = [&] {
        ++made;
        auto *data = new QMimeData();
        data->setText(QStringLiteral("meeting-a"));
        return data;
    };
    auto fixed = DefaultListItem::create({.id = "b", .title = "Design review"});
    list.setSections({section("s", {draggable, fixed})});
    showWindow();

    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        list.selectItem("a", false);
        const QPixmap picture = list.dragImage(0);
        ASSERT_FALSE(picture.isNull());
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
        QDir().mkpath(folder);
        picture.save(folder + QStringLiteral("/list-drag-image-%1.png").arg(dark ? "dark" : "light"));
        const QImage image = picture.toImage();
        EXPECT_EQ(picture.size(), list.rectOfRow(0).size().toSize());
        // The cell as shown: the icon and the title are drawn, the selection run is not.
        const qreal padding = DefaultListItemViewController::horizontalPadding();
        test::expectColour(pixelAt(image, QPoint(int(padding) + 10, 28)), QColor(0x3b, 0x82, 0xf6), 40);
        EXPECT_EQ(image.pixelColor(12, 4).alpha(), 0);
        int inked = 0;
        for (int x = 50; x < 140; ++x)
            inked += image.pixelColor(x, 28).alpha() > 0 ? 1 : 0;
        EXPECT_GT(inked, 5);
    }
    EXPECT_TRUE(list.dragImage(5).isNull());

    // A press and a move past the drag distance asks the row's item for its content once; a row
    // without content, or a list with no actions at all, starts nothing.
    const auto dragOver = [&](int row) {
        QWidget *rowView = shownRow(row);
        const QPoint start(40, 20);
        QTest::mousePress(rowView, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(QApplication::startDragDistance() + 4, 0)),
                         rowView->mapToGlobal(QPointF(start + QPoint(QApplication::startDragDistance() + 4, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rowView, &move);
        QTest::mouseRelease(rowView, Qt::LeftButton, {}, start);
    };
    dragOver(0);
    EXPECT_EQ(made, 1);
    dragOver(1);
    EXPECT_EQ(made, 1);
    list.setDraggingSourceOperationMask(Qt::IgnoreAction, true);
    list.setDraggingSourceOperationMask(Qt::IgnoreAction, false);
    dragOver(0);
    EXPECT_EQ(made, 1);
}

TEST_F(ListTest, RendersRowsHeadersSeparatorsSelectionAndHover)
{
    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        const KeyCombination combination(ModifierKeys::command, KeyEquivalent(QStringLiteral("k")));
        auto headerInfo = DefaultListSection::HeaderInfo::make(QStringLiteral("Recent <b>meetings</b>"), QStringLiteral("3"));
        headerInfo.showsSeparator = true;
        list.setSections(
            {section("one",
                     {DefaultListItem::create({.id = "a", .title = "Weekly sync & planning",
                                               .icon = starIcon(),
                                               .subtitle = QStringLiteral("Tomorrow 10:00"), .shortcut = combination}),
                      DefaultListItem::create({.id = "b", .title = "<i>Design review</i>",
                                               .accessory = DefaultListItem::Accessory::shortcuts({combination})}),
                      DefaultListItem::create({.id = "c", .title = "Customer call",
                                               .accessory = DefaultListItem::Accessory::label(QStringLiteral("3 min"))})},
                     DefaultListSection::makeHeaderItem("h", headerInfo)),
             section("two", {SeparatorListItem::withIndex(0), DefaultListItem::create({.id = "d", .title = "Retro"})})});
        showWindow();
        list.selectItem("a", false);
        list.setSelectionMode(ListViewController::SelectionMode::highlightOnHover);
        QTest::mouseMove(list.view(), list.rectOfRow(3).center().toPoint());
        for (qreal scale : {1.0, 2.0}) {
            const QString name = QStringLiteral("list-rows-%1@%2x").arg(dark ? "dark" : "light").arg(int(scale));
            const QImage image = render(window, name, scale);
            // The selected row paints the selection colour inside its inset, not the ground.
            const QPoint inSelection = list.view()->mapTo(&window, list.rectOfRow(1).topLeft().toPoint() + QPoint(12, 4));
            EXPECT_EQ(pixelAt(image, inSelection), Theme::current().color(ThemeColorName::listSelectionBackground).wrappedColor());
        }
        list.setSelectionMode(ListViewController::SelectionMode::selectOnHover);
    }
}

} // namespace
} // namespace murvane
