// Menu items and models, the popover's placement, and a menu model shown in a popover relative to a
// button of a real (offscreen) window: what closes it, what does not, search, keys and the pointer.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/OutsideMarkup.h"
#include "ViewsTestFixture.h"
#include "X11Probe.h"

#include "MurvaneTestSupport/Contrast.h"

#include "MurvaneCore/NotificationObservation.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneUI/Components/List/ListViewController.h"
#include "MurvaneUI/Extensions/TextViewAdditions.h"
#include "MurvaneUI/Menus/AsyncMenuModel.h"
#include "MurvaneUI/Menus/MenuItem.h"
#include "MurvaneUI/Menus/MenuModel.h"
#include "MurvaneUI/Menus/MenuSeparators.h"
#include "MurvaneUI/Menus/MenuViewController.h"
#include "MurvaneUI/Popovers/Popover.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

namespace murvane::test {
namespace {

// The ids of a menu screen's rows in order: the table header "menuListViewController_headerTitleItem",
// section headers "header:<section id>", items by their id, separators "separator_<n>"; the empty
// state "emptyState" when it shows.
QStringList menuRowIds(MenuListViewController &screen)
{
    // The table header is a header row too, but it falls into the else branch because its section
    // id is tableHeaderSectionId, so it is listed by its own id without the "header:" prefix.
    // Other headers carry the prefix, which keeps them apart from an item that happens to have the
    // same id as its section.
    QStringList ids;
    ListViewController *list = screen.listViewController();
    for (const ListViewController::TableRow &row : list->rows()) {
        if (row.isHeader && row.sectionId != ListViewController::tableHeaderSectionId)
            ids.append(QStringLiteral("header:") + row.item->id());
        else
            ids.append(row.item->id());
    }
    // A list can be empty without showing anything, so the state is reported only when its display
    // setting allows it. Tests of a search without hits rely on this: they expect exactly one
    // entry, "emptyState".
    if (list->sections().isEmpty() && list->emptyState().display != EmptyState::Display::never)
        ids.append(QStringLiteral("emptyState"));
    return ids;
}

// A row's rectangle in the menu screen's view.
QRect menuRowRect(MenuListViewController &screen, int row)
{
    // The rows are laid out before a rectangle is asked for, so that a change of items or
    // selection just before this call is already in the geometry. The result is in the coordinates
    // of the screen's view. A caller that reads pixels of the popover window still has to map it
    // there and multiply by the image's scale.
    ListViewController *list = screen.listViewController();
    list->layoutRows();
    const QRectF rect = list->rectOfRow(row);
    return QRect(list->view()->mapTo(screen.view(), rect.topLeft().toPoint()), rect.size().toSize());
}

// With the default closure the item still has an Execute action, just one with an empty function.
// Tests perform such items directly, and expect the notifications to go out and nothing else to
// happen.
std::shared_ptr<MenuItem> makeItem(const QString &id, const QString &title, std::function<void()> closure = {})
{
    return MenuItem::create({.id = id, .title = title, .action = MenuItem::Execute{std::move(closure)}});
}

// Counts the posts of both item notifications and keeps their user info.
struct ItemPosts
{
    // Both lambdas keep this, so a counter must stay where it was built and must not be copied or
    // moved. Passing nullptr as the object takes the posts of whatever item sends them, which is
    // why tests can build the counter before the items.
    ItemPosts()
        : tokens{Notifications::observe(MenuItem::willPerformActionNotification, nullptr,
                                        [this](const NotificationData &data) { will.append(data.userInfo()); }),
                 Notifications::observe(MenuItem::didPerformActionNotification, nullptr,
                                        [this](const NotificationData &data) { did.append(data.userInfo()); })}
    {
    }
    // One entry for each post, in order. An entry is nullopt when the post had no user info at
    // all, which the tests tell apart from a map without keys.
    QList<std::optional<QVariantMap>> will;
    QList<std::optional<QVariantMap>> did;
    // Declared last on purpose: the observers write into the two lists above, so the lists are
    // built before the tokens and destroyed after them.
    QList<AnyCancellable> tokens;
};

// Lets work end that was put off to a later turn of the event loop: a closed popover letting go of
// itself, an asynchronous action, a close asked for from another thread. It returns without
// waiting for time to pass, so anything on a delay needs the scheduler or a waiting helper
// instead.
void settle()
{
    // The number of passes is fixed rather than run until nothing is left, so events that keep
    // posting new ones cannot hold a test here for ever.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

using MenuItemTest = ViewsTest;

// The item refuses while disabled, and a refusal leaves no trace: it returns false, the closure
// does not run and neither notification goes out. Once enabled it runs twice, first without a key
// and then with one, so entry 0 of each list belongs to the plain run and entry 1 to the shortcut.
TEST_F(MenuItemTest, DisabledItemsDoNothingAndShortcutsTravelAsUserInfo)
{
    ItemPosts posts;
    int runs = 0;
    const auto item = makeItem(QStringLiteral("a"), QStringLiteral("A"), [&] { ++runs; });
    item->setEnabled(false);
    EXPECT_FALSE(item->performAction());
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(posts.will.isEmpty());
    EXPECT_TRUE(posts.did.isEmpty());

    item->setEnabled(true);
    EXPECT_TRUE(item->performAction());
    EXPECT_TRUE(item->performAction(KeyCombination::returnKey()));
    EXPECT_EQ(runs, 2);
    // The count has to be fatal because the next lines index into the lists; a missing post would
    // otherwise read past their end.
    ASSERT_EQ(posts.did.size(), 2);
    EXPECT_FALSE(posts.will[0].has_value());
    EXPECT_FALSE(posts.did[0].has_value());
    ASSERT_TRUE(posts.did[1].has_value());
    // Comparing the whole key list, not just looking the key up, also catches extra entries that
    // would slip into the user info.
    EXPECT_EQ(posts.did[1]->keys(), QStringList{QStringLiteral("usedShortcut")});
    EXPECT_TRUE(posts.did[1]->value(QStringLiteral("usedShortcut")) == QVariant::fromValue(KeyCombination::returnKey()));
}

// A submenu model made without an id takes the id of the first item that shows it. The second item
// shares the same model but does not rename it, so the id is still "more" after "again" was made.
TEST_F(MenuItemTest, SubmenuItemsAreRefusedAndNameTheirModel)
{
    ItemPosts posts;
    const auto submenu = MenuModel::create({makeItem(QStringLiteral("x"), QStringLiteral("X"))});
    bool shown = false;
    const auto first = MenuItem::create({.id = QStringLiteral("more"), .title = QStringLiteral("More"),
                                         .action = MenuItem::ShowSubmenu{submenu, [&] { shown = true; }}});
    const auto second = MenuItem::create({.id = QStringLiteral("again"), .title = QStringLiteral("Again"),
                                          .action = MenuItem::ShowSubmenu{submenu, {}}});
    EXPECT_EQ(submenu->id(), QStringLiteral("more"));
    EXPECT_EQ(first->submenuModel(), submenu);

    // Opening a submenu is the work of the menu that shows the item, not of performAction(). The
    // call returns false, leaves the item's own closure alone, posts nothing and writes one line
    // to the log.
    EXPECT_FALSE(first->performAction());
    EXPECT_FALSE(shown);
    EXPECT_TRUE(posts.will.isEmpty());
    EXPECT_EQ(logged(QStringLiteral("Trying to call performAction() on an item with submenu.")), 1);

    // Giving the item another kind of action does not make it forget the submenu it was made with.
    // Code that wants to know whether an item opens a submenu now must look at the action, not at
    // submenuModel().
    first->setAction(MenuItem::Execute{});
    EXPECT_EQ(first->submenuModel(), submenu);
}

// For an asynchronous action the return value true means only that the run was accepted. The
// coroutine starts on a later turn of the event loop, so the first notification is still missing
// right after the call, and both are there after settle().
TEST_F(MenuItemTest, AsyncActionsAnnounceOnceTheyRunAndAfterTheyEnd)
{
    ItemPosts posts;
    const auto item = MenuItem::create(
            {.id = QStringLiteral("a"), .title = QStringLiteral("A"),
             .action = MenuItem::ExecuteAsync{[]() -> QCoro::Task<void> { co_return; }}});
    EXPECT_TRUE(item->performAction());
    EXPECT_TRUE(posts.will.isEmpty());
    settle();
    EXPECT_EQ(posts.will.size(), 1);
    EXPECT_EQ(posts.did.size(), 1);
}

TEST_F(MenuItemTest, ItemsAreEqualByIdentityAndSectionsByOrder)
{
    // Two items with equal ids and titles are still different, since shared pointers compare by
    // address. A section compares its items in the same way, so swapping a and b makes another
    // section, while a second section built from the same two pointers in the same order is equal.
    const auto a = makeItem(QStringLiteral("same"), QStringLiteral("Same"));
    const auto b = makeItem(QStringLiteral("same"), QStringLiteral("Same"));
    EXPECT_NE(a, b);
    const MenuSection ab{.id = QStringLiteral("s"), .title = std::nullopt, .items = {a, b}};
    const MenuSection ba{.id = QStringLiteral("s"), .title = std::nullopt, .items = {b, a}};
    EXPECT_FALSE(ab == ba);
    EXPECT_TRUE(ab == (MenuSection{.id = QStringLiteral("s"), .title = std::nullopt, .items = {a, b}}));
    // Equal sections must have equal hashes, or a hash container would hold the same section twice
    // or fail to find it.
    EXPECT_EQ(qHash(ab), qHash(MenuSection{.id = QStringLiteral("s"), .title = std::nullopt, .items = {a, b}}));

    int calls = 0;
    {
        const auto c = makeItem(QStringLiteral("c"), QStringLiteral("C"));
        // The handler is told of its own item's runs and not of those of others: c runs once and
        // then a runs, and the count stays at 1.
        c->onDidPerformAction([&](const NotificationData &) { ++calls; });
        c->performAction();
        a->performAction();
        EXPECT_EQ(calls, 1);
        // A notification carries its sender as a raw pointer. This turns it back into the shared
        // pointer that owns the item, so the receiver can keep it. No sender gives a null pointer.
        EXPECT_EQ(MenuItem::fromNotificationObject(c.get()), c);
    }
    EXPECT_EQ(MenuItem::fromNotificationObject(nullptr), nullptr);
}

using MenuModelTest = ViewsTest;

// Flattens the sections, so the comparison covers the items and their order but not where one
// section ends and the next begins. Tests that care about that check the number of sections as
// well.
QStringList titlesOf(const QList<MenuSection> &sections)
{
    QStringList titles;
    for (const MenuSection &section : sections)
        for (const auto &item : section.items)
            titles.append(item->title());
    return titles;
}

// Good only for a search that succeeds and answers before search() returns: the callback writes
// into a local by reference and takes the value without asking for an error. A plain model and an
// asynchronous one that has already loaded both answer this way; a model still waiting for its
// loader does not.
QList<MenuSection> searched(MenuModel &model, const QString &text)
{
    QList<MenuSection> result;
    static_cast<void>(model.search(text, [&](Result<QList<MenuSection>> answer) { result = *answer; }));
    return result;
}

// A section left without hits is dropped from the answer. "Re" finds Recent and Red in the first
// section and nothing in the second, which leaves one section. Accents count, so "ré" does not
// match "Re" and leaves no section at all, while an empty text returns both sections untouched.
TEST_F(MenuModelTest, SearchMatchesTitlesWithoutCaseAndKeepsOrder)
{
    const auto model = MenuModel::create(
            {.sections = {{.id = QStringLiteral("one"), .title = QStringLiteral("One"),
                           .items = {makeItem(QStringLiteral("1"), QStringLiteral("Recent")),
                                     makeItem(QStringLiteral("2"), QStringLiteral("archive")),
                                     makeItem(QStringLiteral("3"), QStringLiteral("Red"))}},
                          {.id = QStringLiteral("two"), .title = QStringLiteral("Two"),
                           .items = {makeItem(QStringLiteral("4"), QStringLiteral("Blue"))}}}});
    struct Case
    {
        QString text;
        QStringList titles;
        int sections;
    };
    for (const Case &c : {Case{QStringLiteral("Re"), {QStringLiteral("Recent"), QStringLiteral("Red")}, 1},
                          Case{QStringLiteral("RE"), {QStringLiteral("Recent"), QStringLiteral("Red")}, 1},
                          Case{QStringLiteral("r\u00E9"), {}, 0},
                          Case{QString(), {QStringLiteral("Recent"), QStringLiteral("archive"), QStringLiteral("Red"), QStringLiteral("Blue")}, 2}}) {
        const QList<MenuSection> result = searched(*model, c.text);
        EXPECT_EQ(titlesOf(result), c.titles) << c.text.toStdString();
        EXPECT_EQ(result.size(), c.sections) << c.text.toStdString();
    }
}

TEST_F(MenuModelTest, TypingAndErasingFindsWhatAFreshSearchFinds)
{
    // A typed text filters the results of its prefix: every step must match a search of all items.
    QList<std::shared_ptr<MenuItem>> items;
    // The titles are mixed so that narrowing and widening give different sets: "pla" finds seven
    // of the eight, "plan" loses Plain and finds six, "plann" finds Planning and Ünplanned, and
    // "plai" finds Plain alone.
    const QStringList titles{"Planning", "plan B", "Planet", "Budget plan", "Retro", "PLANK", "Plain", "Ünplanned"};
    for (int i = 0; i < titles.size(); ++i)
        items.append(makeItem(QString::number(i), titles[i]));
    const auto model = MenuModel::create(items);
    // Works out the expected titles from the list itself and not from another model, so that a
    // mistake in the model's shortcut cannot appear on both sides of the comparison.
    const auto fresh = [&](const QString &text) {
        QStringList expected;
        for (const QString &title : titles)
            if (title.contains(text, Qt::CaseInsensitive))
                expected.append(title);
        return expected;
    };
    // The order of the texts is the point. Going from "plan" back to "pla" must bring Plain back,
    // which the six results of "plan" no longer contain. "PLAN" to "an" changes to a text that
    // does not begin with the one before, and "an" to "a" widens the search again.
    const QStringList texts{"p", "pl", "pla", "plan", "plann", "plan", "pla", "plai", "pl", "", "Pl", "PLAN", "an", "a"};
    for (const QString &text : texts)
        EXPECT_EQ(titlesOf(searched(*model, text)), text.isEmpty() ? titles : fresh(text)) << text.toStdString();

    // New sections are searched afresh, not through the results of the old ones.
    searched(*model, QStringLiteral("pla"));
    // The search for "pla" just before leaves results that a search for "plan" could narrow
    // further. With new sections those results are stale: narrowing them would list the old
    // Planning and Planet instead of Planner.
    model->setSections({{.id = QStringLiteral("s"), .title = std::nullopt,
                         .items = {makeItem(QStringLiteral("n"), QStringLiteral("Planner")),
                                   makeItem(QStringLiteral("m"), QStringLiteral("Memo"))}}});
    EXPECT_EQ(titlesOf(searched(*model, QStringLiteral("plan"))), QStringList{QStringLiteral("Planner")});
    EXPECT_EQ(titlesOf(searched(*model, QStringLiteral("m"))), QStringList{QStringLiteral("Memo")});
}

// The none item and the additional items are shown by the model but do not belong to its sections.
// They appear in the answer to an empty text, while lookups by id and neighbour questions go by
// the model's own items.
TEST_F(MenuModelTest, NoneAndAdditionalItems)
{
    const auto b = makeItem(QStringLiteral("b"), QStringLiteral("B"));
    const auto model = MenuModel::create({makeItem(QStringLiteral("a0"), QStringLiteral("Zero")), b,
                                          makeItem(QStringLiteral("c"), QStringLiteral("C"))});
    const auto none = makeItem(QStringLiteral("none"), QStringLiteral("None"));
    model->setNoneItem(none);
    EXPECT_EQ(none->parentMenuModel(), model);
    // The none item joins the first section instead of getting one of its own: it comes first
    // among the titles, and the number of sections is still one.
    EXPECT_EQ(titlesOf(searched(*model, {})).first(), QStringLiteral("None"));
    EXPECT_EQ(searched(*model, {}).size(), 1);
    EXPECT_FALSE(titlesOf(searched(*model, QStringLiteral("C"))).contains(QStringLiteral("None")));

    // Additional items stand after the none item and before the model's own, the later addition
    // first: A, then B (remembered). The latter has the id of the model's own B and takes its
    // place, so there is one row with id b. Adding a second item with id a changes nothing, and
    // the title stays "A".
    model->addAdditionalItem(makeItem(QStringLiteral("b"), QStringLiteral("B (remembered)")), 2);
    model->addAdditionalItem(makeItem(QStringLiteral("a"), QStringLiteral("A")), 2);
    model->addAdditionalItem(makeItem(QStringLiteral("a"), QStringLiteral("A again")), 2);
    EXPECT_EQ(titlesOf(searched(*model, {})),
              (QStringList{QStringLiteral("None"), QStringLiteral("A"), QStringLiteral("B (remembered)"),
                           QStringLiteral("Zero"), QStringLiteral("C")}));
    EXPECT_EQ(titlesOf(searched(*model, QStringLiteral("C"))), QStringList{QStringLiteral("C")});
    // The own order is unaffected by what was added. The id a is not found although the item is
    // shown, the item after b is still c, and nothing stands before the first own item.
    EXPECT_EQ(model->itemWithId(QStringLiteral("a")), nullptr);
    EXPECT_EQ(model->itemAfter(*b)->id(), QStringLiteral("c"));
    EXPECT_EQ(model->itemBefore(*model->firstItem()), nullptr);
}

// An item names one parent model at a time, the one that took it last. Making a second model from
// the same item therefore moves the link, although the first model still lists the item.
TEST_F(MenuModelTest, NewSectionsUnlinkTheOldItems)
{
    const auto a = makeItem(QStringLiteral("a"), QStringLiteral("A"));
    const auto model = MenuModel::create({a});
    EXPECT_EQ(a->parentMenuModel(), model);
    const auto other = MenuModel::create({a});
    EXPECT_EQ(a->parentMenuModel(), other);
    // Setting equal sections must return early. If it ran through, it would link a to this model
    // again and take it away from the other one.
    model->setSections(model->sections()); // equal: nothing changes
    EXPECT_EQ(a->parentMenuModel(), other);
    const auto b = makeItem(QStringLiteral("b"), QStringLiteral("B"));
    // Dropping an item from the sections clears its parent link, even though at this moment the
    // link names the other model.
    model->setSections({{.id = QStringLiteral("s"), .title = std::nullopt, .items = {b}}});
    EXPECT_EQ(a->parentMenuModel(), nullptr);
    EXPECT_EQ(b->parentMenuModel(), model);
}

TEST(PopoverPlacementTest, PrefersTheEdgeThenFlipsThenClamps)
{
    // Worked through with a 240 by 200 popover on an 800 by 600 screen. The first anchor has its
    // centre at x 350, so the left edge is 350 - 120 = 230, and the top is the anchor's lower
    // edge, 130. For the second, 530 + 200 passes 600, so the popover goes above, at 500 - 200 =
    // 300.
    const QRect screen(0, 0, 800, 600);
    const QSize size(240, 200);
    struct Case
    {
        QRect anchor;
        Popover::Edge preferred;
        Popover::Edge edge;
        QPoint topLeft;
    };
    for (const Case &c : {
                 // Below the anchor (maxY is the bottom in the view's y-down space), centred on it.
                 Case{QRect(300, 100, 100, 30), Popover::Edge::maxY, Popover::Edge::maxY, QPoint(230, 130)},
                 // No room below: above.
                 Case{QRect(300, 500, 100, 30), Popover::Edge::maxY, Popover::Edge::minY, QPoint(230, 300)},
                 // No room above: below.
                 Case{QRect(300, 50, 100, 30), Popover::Edge::minY, Popover::Edge::maxY, QPoint(230, 80)},
                 // Near the right edge: kept on screen.
                 Case{QRect(760, 100, 30, 30), Popover::Edge::maxY, Popover::Edge::maxY, QPoint(560, 130)},
                 Case{QRect(300, 100, 100, 30), Popover::Edge::maxX, Popover::Edge::maxX, QPoint(400, 15)},
                 Case{QRect(700, 100, 50, 30), Popover::Edge::maxX, Popover::Edge::minX, QPoint(460, 15)},
         }) {
        // Flipping and clamping work on different axes. The anchor at x 760 has room below, so the
        // edge stays, but its centred left edge of 655 is pulled back to 800 - 240 = 560. The
        // anchor at x 700 prefers its right side, where 750 + 240 passes 800, so the popover flips
        // to 700 - 240 = 460.
        const Popover::Placement placed = Popover::placement(size, c.anchor, c.preferred, screen);
        EXPECT_EQ(placed.edge, c.edge);
        EXPECT_EQ(placed.frame.topLeft(), c.topLeft);
        EXPECT_TRUE(screen.contains(placed.frame));
    }
}

// A loader the test answers by hand: it keeps the report callback and counts loads and cancels.
struct ManualLoader
{
    // The function it returns keeps this, and so does the token that function hands back. A
    // ManualLoader must therefore outlive the model's last load and the token's last use.
    AsyncMenuModel::Loader loader()
    {
        return [this](AsyncMenuModel::Report report) {
            ++loads;
            // The parameter hides the member of the same name, hence this->. It is stored before
            // the answer below, so both ways of answering go through the same stored callback.
            this->report = std::move(report);
            // This answers from inside the loader call, before the model has received the token
            // returned below. It is the hard order for a model that notes its running load only
            // after the call.
            if (answerAtOnce)
                this->report(sections, true);
            return AnyCancellable([this] { ++cancels; });
        };
    }
    QList<MenuSection> sections{{.id = QStringLiteral("s"), .title = std::nullopt,
                                 .items = {makeItem(QStringLiteral("a"), QStringLiteral("Alpha")),
                                           makeItem(QStringLiteral("b"), QStringLiteral("Beta"))}}};
    bool answerAtOnce = false;
    int loads = 0;
    int cancels = 0;
    // Each load overwrites this with its own callback. A test that wants to answer an earlier load
    // late has to copy the callback before the next load begins.
    AsyncMenuModel::Report report;
};

// A window with a button near its top, and a menu of three items shown under the button.
class MenuPopoverTest : public ViewsTest
{
protected:
    MenuPopoverTest()
    {
        // The font is fixed so that row heights and text widths, and with them the sizes and
        // pixels the tests check, do not depend on the machine's default font.
        QApplication::setFont(testFont(13));
        window.setGeometry(100, 60, 420, 300);
        button.setParent(&window);
        button.setGeometry(20, 20, 140, 28);
        window.show();
        // A non-fatal check, because googletest's fatal ones return from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, test::kHangGuardMs));
        // Many tests rely on the rows this gives: 0 is the header "Edit", 1 Rename, 2 Copy link, 3
        // a separator and 4 Delete recording. The second section has no title, so a separator and
        // not a header parts it from the first. Changing the order or the titles here shifts row
        // numbers and search hits below.
        model = MenuModel::create(
                {.sections = {{.id = QStringLiteral("edit"), .title = QStringLiteral("Edit"),
                               .items = {makeItem(QStringLiteral("rename"), QStringLiteral("Rename"), [this] { ran << QStringLiteral("rename"); }),
                                         MenuItem::create({.id = QStringLiteral("copy"), .title = QStringLiteral("Copy link"),
                                                           .shortcuts = {KeyCombination::commandK()},
                                                           .action = MenuItem::Execute{[this] { ran << QStringLiteral("copy"); }}})}},
                              {.id = QStringLiteral("danger"), .title = std::nullopt,
                               .items = {MenuItem::create({.id = QStringLiteral("delete"), .title = QStringLiteral("Delete recording"),
                                                           .actionType = MenuItem::ActionType::destructive,
                                                           .action = MenuItem::Execute{[this] { ran << QStringLiteral("delete"); }}})}}}});
    }
    // Renders the shown popover window on a grey ground and keeps the image as
    // rendered-menus/<fileName>.
    QImage renderShownPopover(const QString &fileName, qreal scale = 2, QColor ground = QColor(0x80, 0x80, 0x80))
    {
        QWidget *shown = popover->popoverWindow();
        // The image has scale times as many pixels each way, while painting still happens in the
        // widget's own units because of the device pixel ratio. Reading a pixel goes by image
        // pixels, so a widget point has to be multiplied first: at scale 2, the point (12, 50) is
        // the pixel (24, 100).
        QImage image(shown->size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        // The ground stays visible wherever the popover paints nothing. Tests use that to tell the
        // see-through band beside the arrow from the body.
        image.fill(ground);
        shown->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered-menus");
        QDir().mkpath(folder);
        EXPECT_TRUE(image.save(folder + u'/' + fileName));
        return image;
    }
    ~MenuPopoverTest() override
    {
        // Releasing the pointer would not be enough, since a shown popover keeps itself alive. It
        // is closed first, then released, and settle() lets its last reference go while the
        // window, the button and the loader it depends on still exist.
        if (popover)
            popover->close();
        popover.reset();
        settle();
    }

    // Replaces the fixture's reference to any earlier popover, so a second call gives a new one
    // without the close handler set on the first. The event loop is run before returning, so the
    // menu is ready for keys and clicks.
    std::shared_ptr<Popover> show()
    {
        popover = model->showInPopover(button.rect(), &button, 240);
        settle();
        return popover;
    }
    MenuViewController &menu() const
    {
        // The reference outlives the temporary pointer because the popover holds the controller
        // too. It needs a popover in the fixture whose content is a menu, and stays usable after
        // closing for as long as the fixture holds that popover.
        return *std::dynamic_pointer_cast<MenuViewController>(popover->contentViewController());
    }
    // Asked anew on each call, so it follows navigation: with a submenu open, it is the submenu's
    // screen and no longer the root's. Keeping the result across an open or a close of a submenu
    // would mean talking to the wrong screen.
    MenuListViewController &screen() const { return *menu().topViewController(); }

    // The window must come before the button. Members are destroyed in reverse, so the button
    // leaves its parent first; the other way round, the window would delete a child that is a
    // member and not on the heap.
    QWidget window;
    QPushButton button{QStringLiteral("Options")};
    std::shared_ptr<MenuModel> model;
    std::shared_ptr<Popover> popover;
    QStringList ran;
    // For a popover of an asynchronous model: it outlives the popover, which cancels its load when
    // it closes at the end of the test.
    ManualLoader source;
};

TEST_F(MenuPopoverTest, OpensBelowTheButtonWithoutArrowAndSaysSo)
{
    show();
    ASSERT_TRUE(popover->isShown());
    EXPECT_EQ(popover->behavior(), Popover::Behavior::transient);
    EXPECT_TRUE(popover->shouldHideArrow());
    EXPECT_FALSE(popover->animates());
    QWidget *shown = popover->popoverWindow();
    ASSERT_TRUE(shown && shown->isVisible());
    // QRect::bottom() is one less than top plus height, which is why 1 is added back in the check
    // below. The horizontal check compares centres, and both widths are even, so halving them
    // loses nothing.
    const QRect buttonFrame(button.mapToGlobal(QPoint()), button.size());
    // The window starts right under the anchor rectangle moved up by the hidden arrow's 5 points.
    EXPECT_EQ(shown->geometry().top(), buttonFrame.bottom() + 1 - Popover::hiddenArrowShift);
    EXPECT_EQ(shown->x() + shown->width() / 2, buttonFrame.x() + buttonFrame.width() / 2);
    // Three dropdown rows of 38, a header of 30, a separator of 17, the list's insets of 8 above and
    // below, the search bar of 41; 240 wide.
    EXPECT_EQ(menu().preferredContentSize(), QSize(240, 30 + 38 * 3 + 17 + 8 + 8 + 41));
    EXPECT_EQ(menuRowIds(screen()), (QStringList{QStringLiteral("header:edit"), QStringLiteral("rename"),
                                              QStringLiteral("copy"), QStringLiteral("separator_0"),
                                              QStringLiteral("delete")}));
}

TEST_F(MenuPopoverTest, FlipsAboveWhenThereIsNoRoomBelow)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The button ends 48 below the window's top, which leaves about 72 points of the screen under
    // it. The menu is 218 high, so it cannot open below and has to go above.
    window.move(100, available.bottom() - 120);
    settle();
    show();
    EXPECT_LE(popover->popoverWindow()->geometry().bottom(), button.mapToGlobal(QPoint()).y());
    EXPECT_TRUE(available.contains(popover->popoverWindow()->geometry()));
}

// The popover closes by looking at which model the sending item belongs to, not at the item's id.
// The stranger has the same id and title as one of the menu's items but sits in another model, and
// its run leaves the popover open.
TEST_F(MenuPopoverTest, RunningOneOfItsItemsClosesItAndAnotherModelsItemDoesNot)
{
    show();
    const auto stranger = makeItem(QStringLiteral("rename"), QStringLiteral("Rename"));
    const auto submenu = MenuModel::create({stranger});
    stranger->performAction();
    EXPECT_TRUE(popover->isShown());
    // Not an item at all: a sender that merely uses the name.
    int notAnItem = 0;
    // Any code may post under this name with any address as the sender. The popover has to find
    // out that the address is no item before treating it as one.
    NotificationCenter::defaultCenter().post(MenuItem::didPerformActionNotification, &notAnItem);
    EXPECT_TRUE(popover->isShown());

    model->itemWithId(QStringLiteral("rename"))->performAction();
    EXPECT_FALSE(popover->isShown());
    // The window can still be asked for after closing; it is hidden, not gone, for as long as the
    // popover lives.
    EXPECT_FALSE(popover->popoverWindow()->isVisible());
    EXPECT_EQ(ran, QStringList{QStringLiteral("rename")});
}

TEST_F(MenuPopoverTest, TheSubscriptionEndsWithThePopover)
{
    show();
    ASSERT_EQ(popover->subscriptions().size(), 1); // the observation that closes it
    bool released = false;
    // A marker placed among the popover's own subscriptions: it is set when they are released,
    // which shows that they end with the popover and do not live on in the notification centre.
    popover->subscriptions().insert(AnyCancellable([&] { released = true; }));
    std::weak_ptr<Popover> weak = popover;
    popover->close();
    popover.reset();
    settle(); // a closed popover lets go of itself on the next turn of the event loop
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(released);
    // Items still run and announce; nothing is left to close.
    EXPECT_TRUE(model->itemWithId(QStringLiteral("copy"))->performAction());
}

TEST_F(MenuPopoverTest, AShownPopoverLivesWithoutTheCallersReference)
{
    // Only a weak pointer is kept from the call, and the fixture's reference goes next. What keeps
    // the popover alive after that is the popover itself, for as long as it is shown. Running an
    // item closes it, and the next turn of the event loop destroys it.
    std::weak_ptr<Popover> weak = show();
    popover.reset();
    settle();
    ASSERT_FALSE(weak.expired());
    model->itemWithId(QStringLiteral("delete"))->performAction();
    settle();
    EXPECT_TRUE(weak.expired());
}

TEST_F(MenuPopoverTest, APopoverWhoseWindowGoesWithItsAnchorsWindowIsClosed)
{
    // The owner is on the heap so that the test can destroy it midway, and its button with it. The
    // button is the popover's anchor, so the popover loses both the widget it points at and the
    // window it belongs to while still open.
    auto owner = std::make_unique<QWidget>();
    owner->setGeometry(300, 300, 200, 100);
    auto *anchor = new QPushButton(QStringLiteral("More"), owner.get());
    anchor->setGeometry(10, 10, 80, 28);
    owner->show();
    int closes = 0;
    std::weak_ptr<Popover> weak = popover = model->showInPopover(anchor->rect(), anchor, std::nullopt);
    popover->setDidCloseHandler([&] { ++closes; });
    // The fixture's reference has to go before the owner does. Otherwise it would keep the popover
    // alive, and the last check could not show that the popover let go of itself.
    popover.reset();
    settle();
    ASSERT_FALSE(weak.expired());
    owner.reset();
    settle();
    // The close handler is told of this way of closing too, and exactly once.
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(weak.expired());
}

// Search hits are listed without headers and separators. "re" is found in Rename and in the second
// word of Delete recording, so two items from two sections stand directly below each other, with
// the first selected.
TEST_F(MenuPopoverTest, SearchFiltersAndKeysRunTheSelectedItem)
{
    show();
    QLineEdit *field = screen().searchTextField();
    ASSERT_TRUE(field->isVisible());
    QTest::keyClicks(field, QStringLiteral("re"));
    EXPECT_EQ(menuRowIds(screen()), (QStringList{QStringLiteral("rename"), QStringLiteral("delete")}));
    EXPECT_EQ(screen().selectedItemId(), QStringLiteral("rename"));
    // The field now holds "rezz". Emptying it with Escape brings all rows back with the first item
    // selected, so Down moves from Rename to Copy link, past no header or separator.
    QTest::keyClicks(field, QStringLiteral("zz"));
    EXPECT_EQ(menuRowIds(screen()), QStringList{QStringLiteral("emptyState")});
    // Escape clears the text first and keeps the popover.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(popover->isShown());
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(screen().selectedItemId(), QStringLiteral("copy"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(ran, QStringList{QStringLiteral("copy")});
    EXPECT_FALSE(popover->isShown());
}

TEST_F(MenuPopoverTest, TheSearchFieldKeepsTabAndFollowsTheNavigationStyleWhileItStillSearches)
{
    show();
    QLineEdit *field = screen().searchTextField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("re"));
    EXPECT_EQ(menuRowIds(screen()), (QStringList{QStringLiteral("rename"), QStringLiteral("delete")}));
    // Tab that the menu does not take stays in the field.
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->text(), QStringLiteral("re"));
    // In the vim style the field moves its caret by its keys; the text and the search stay.
    NavigationCommandStyleSetting::write(PreferencesStore::standard(), NavigationCommandStyle::vim);
    QTest::keyClick(field, Qt::Key_H, Qt::MetaModifier);
    // Typing two letters left the caret at 2. One step back gives 1 and one forward gives 2 again,
    // while the text stays "re": had the keys been typed as letters, the search would have
    // changed.
    EXPECT_EQ(field->cursorPosition(), 1);
    QTest::keyClick(field, Qt::Key_L, Qt::MetaModifier);
    EXPECT_EQ(field->cursorPosition(), 2);
    // The style lives in the standard preferences store and not in the field or the fixture, so it
    // is written back before the remaining checks.
    NavigationCommandStyleSetting::write(PreferencesStore::standard(), NavigationCommandStyle::macOS);
    EXPECT_EQ(field->text(), QStringLiteral("re"));
    EXPECT_EQ(menuRowIds(screen()), (QStringList{QStringLiteral("rename"), QStringLiteral("delete")}));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(ran, QStringList{QStringLiteral("rename")});
}

// The selection starts again with every new text, not with every new result. A menu that compared
// only the rows would see no change from "r" to "re" and leave Delete recording selected.
TEST_F(MenuPopoverTest, ALongerTextWithTheSameItemsSelectsTheFirstAgainAndRunsWhatIsSelected)
{
    show();
    QLineEdit *field = screen().searchTextField();
    QTest::keyClicks(field, QStringLiteral("r"));
    const QStringList found{QStringLiteral("rename"), QStringLiteral("delete")};
    EXPECT_EQ(menuRowIds(screen()), found);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(screen().selectedItemId(), QStringLiteral("delete"));
    // "re" finds the very same items: a new text still starts at the first.
    QTest::keyClicks(field, QStringLiteral("e"));
    EXPECT_EQ(menuRowIds(screen()), found);
    EXPECT_EQ(screen().selectedItemId(), QStringLiteral("rename"));
    // Down and Return together show that Return runs the selected row. Had it run the first hit,
    // the result would be Rename.
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(ran, QStringList{QStringLiteral("delete")});
}

TEST_F(MenuPopoverTest, AClickOnARowRunsIt)
{
    show();
    // Row 4 is Delete recording. The click goes to the innermost widget at that point, as a real
    // one would, so the point has to be mapped into that widget's own coordinates before it is
    // sent.
    const QPoint center = menuRowRect(screen(), 4).center();
    QWidget *row = screen().view()->childAt(center);
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->mapFrom(screen().view(), center));
    EXPECT_EQ(ran, QStringList{QStringLiteral("delete")});
    EXPECT_FALSE(popover->isShown());
}

TEST_F(MenuPopoverTest, TextHighlightAndPlaceholderMeetTheAaLevels)
{
    for (const bool dark : {false, true}) {
        // Set before the menu is shown, so each round builds its popover in the appearance under
        // test. The popover is closed and released at the end of a round for the same reason.
        appearance.setDark(dark);
        show();
        QTest::keyClick(screen().searchTextField(), Qt::Key_Down);
        QWidget *shown = popover->popoverWindow();
        const int current = screen().listViewController()->selectedRow();
        ASSERT_GE(current, 0);
        const auto rowRect = [&](int row) {
            const QRect rect = menuRowRect(screen(), row);
            return QRect(screen().view()->mapTo(shown, rect.topLeft()), rect.size());
        };
        // An item row that is not highlighted (the rows are: header, two items, separator, item).
        const int plainRow = current == 1 ? 2 : 1;
        for (qreal scale : {1.0, 2.0}) {
            const QString name = QStringLiteral("menu-contrast-%1@%2x.png").arg(dark ? "dark" : "light").arg(int(scale));
            SCOPED_TRACE(name.toStdString());
            const QImage image = renderShownPopover(name, scale);
            // The rectangle is drawn in from the row's edges so that the highlight's rounded
            // corners and the ground around it do not take part in the measurement.
            const QRect highlightRect = rowRect(current).adjusted(12, 4, -12, -4);
            const QColor highlight = contrast::dominantColor(image, highlightRect);
            const QRect plain = rowRect(plainRow);
            const QColor menuGround = contrast::dominantColor(image, plain);
            EXPECT_GE(contrast::ratio(highlight, menuGround), contrast::nonText)
                    << "highlight " << hexOf(highlight) << " on " << hexOf(menuGround);
            const auto onHighlight = contrast::measureAgainst(image, highlightRect, highlight);
            EXPECT_GE(onHighlight.ratio, contrast::bodyText) << "highlighted row: " << onHighlight.describe();
            for (int row = 0; row < int(screen().listViewController()->rows().size()); ++row) {
                const QRect rect = rowRect(row);
                // Heights tell the kinds of rows apart: a separator is 17 high, a header 30 and an
                // item 38, so the limit of 20 leaves out the separator alone. The highlighted row
                // was measured above against its own ground.
                if (row == current || rect.height() < 20)
                    continue; // the highlighted row and the separator
                const auto text = contrast::measure(image, rect.adjusted(12, 2, -12, -2));
                EXPECT_GE(text.ratio, contrast::bodyText) << "row " << row << ": " << text.describe();
            }
            QLineEdit *field = screen().searchTextField();
            // Nothing was typed in this round, so the text drawn in the field is the placeholder.
            // The field is drawn in by 2 on each side to leave out its edge.
            const auto placeholder =
                    contrast::measure(image, QRect(field->mapTo(shown, QPoint(0, 0)), field->size()).adjusted(2, 2, -2, -2));
            EXPECT_GE(placeholder.ratio, contrast::bodyText) << "placeholder: " << placeholder.describe();
        }
        popover->close();
        popover.reset();
        settle();
    }
}

TEST_F(MenuPopoverTest, AnEmbeddedMenuKeepsItsTextReadable)
{
    constexpr int selectionInsetForTests = 10; // inside the highlighted row's rounded rectangle
    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        // The same menu without a popover: the controller's view is put into an ordinary window.
        // The model is the fixture's and is set on a new controller in each round.
        MenuViewController controller(MenuViewController::Options{.preferredWidth = 240});
        controller.setModel(model);
        // On a window of the theme: the menu's panel is a veil over it.
        QWidget host;
        host.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller.view());
        host.show();
        settle();
        QWidget *view = &host;
        MenuListViewController *menuScreen = controller.topViewController();
        for (qreal scale : {1.0, 2.0}) {
            const QString name = QStringLiteral("menu-embedded-%1@%2x").arg(dark ? "dark" : "light").arg(int(scale));
            SCOPED_TRACE(name.toStdString());
            const QImage image = render(*view, name, scale);
            for (int row = 0; row < int(menuScreen->listViewController()->rows().size()); ++row) {
                const QRect rect = menuRowRect(*menuScreen, row);
                if (rect.height() < 20)
                    continue; // the separator
                // All text rows are measured here, the highlighted one too. The left side is drawn
                // in by 14, which puts the measured area inside the highlight and gives the text a
                // single ground colour to be compared with.
                const auto text = contrast::measure(image, QRect(menuScreen->view()->mapTo(view, rect.topLeft()), rect.size())
                                                                   .adjusted(selectionInsetForTests + 4, 2, -20, -2));
                EXPECT_GE(text.ratio, contrast::bodyText) << "row " << row << ": " << text.describe();
            }
        }
    }
}

TEST_F(MenuPopoverTest, AClickOutsideOrEscapeClosesIt)
{
    int closes = 0;
    show();
    popover->setDidCloseHandler([&] { ++closes; });
    QWidget *shown = popover->popoverWindow();
    // The position is relative to the popover's window but lies left of it and below it. Qt hands
    // an open popup the clicks made elsewhere in the same way, so this takes the path of a real
    // click outside.
    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(-30, shown->height() + 40));
    settle();
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(ran.isEmpty());

    // A new popover, so the counter's handler is not on it. Its search field is empty, which is
    // why a single Escape closes the menu; with text in the field, the first one would only clear
    // it.
    show();
    QTest::keyClick(screen().searchTextField(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(popover->isShown());
}

TEST_F(MenuPopoverTest, RendersTheMenu)
{
    show();
    // The first item is selected when the menu opens, and Down moves on to row 2. That leaves row
    // 1 as the unselected neighbour the samples below are compared with.
    QTest::keyClick(screen().searchTextField(), Qt::Key_Down);
    QWidget *shown = popover->popoverWindow();
    const QImage image = renderShownPopover(QStringLiteral("menu-popover.png"));

    // The selected row is darker than its unselected neighbour (the selection is a dark veil in the
    // light theme), and the body is opaque.
    const auto sample = [&](int row) {
        const QRect rect = menuRowRect(screen(), row);
        const QPoint point = screen().view()->mapTo(shown, QPoint(rect.left() + 12, rect.center().y()));
        // The picture was taken at the default scale of 2, hence the doubled point.
        return image.pixelColor(point * 2);
    };
    EXPECT_LT(sample(2).lightness(), sample(1).lightness());
    EXPECT_EQ(sample(1).alpha(), 255);
}



using AsyncMenuModelTest = ViewsTest;

TEST_F(AsyncMenuModelTest, APrefetchAnsweredAtOnceLeavesTheModelLoaded)
{
    ManualLoader source;
    // The answer arrives while the model is still inside the loader call. A model that marked
    // itself as loading after the call returned would stay in that state for ever, with its items
    // already there.
    source.answerAtOnce = true;
    const auto model = AsyncMenuModel::create(source.loader());
    model->prefetchItems();
    EXPECT_TRUE(model->initialItemsLoaded());
    EXPECT_FALSE(model->initialItemsLoadingInProgress());
    model->prefetchItems();
    EXPECT_EQ(titlesOf(searched(*model, QStringLiteral("al"))), QStringList{QStringLiteral("Alpha")});
    EXPECT_EQ(source.loads, 1) << "a loaded model neither prefetches nor searches through its loader again";
}

// The first search starts the load, and the second joins it instead of starting another. When the
// items arrive, only the second callback is told; "first" never appears in the list.
TEST_F(AsyncMenuModelTest, OnlyTheLastSearchWhileLoadingIsAnswered)
{
    ManualLoader source;
    const auto model = AsyncMenuModel::create(source.loader());
    model->setNoneItem(makeItem(QStringLiteral("none"), QStringLiteral("None")));
    QStringList answered;
    const AnyCancellable first = model->search(QStringLiteral("x"), [&](auto) { answered << QStringLiteral("first"); });
    const AnyCancellable second = model->search(QStringLiteral("y"), [&](Result<QList<MenuSection>> result) {
        answered << titlesOf(*result);
    });
    EXPECT_EQ(source.loads, 1);
    source.report(source.sections, true);
    // None of these titles contains "y". The answer given at the end of the first load holds the
    // none item and all loaded items, without the text being applied to them.
    EXPECT_EQ(answered, (QStringList{QStringLiteral("None"), QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    // Loaded items are linked to the model just like items given to it at the start. The popover
    // needs the link to recognise them as its own and close when one is run.
    EXPECT_EQ(model->itemWithId(QStringLiteral("a"))->parentMenuModel(), model);
}

TEST_F(AsyncMenuModelTest, AFailedOrCancelledLoadIsTriedAgainByTheNextSearch)
{
    ManualLoader source;
    const auto model = AsyncMenuModel::create(source.loader());
    std::optional<QString> failure;
    // Dropping the returned token does not cancel the request: the report further down still
    // reaches this callback. Ending a request takes an explicit cancel().
    static_cast<void>(model->search({}, [&](Result<QList<MenuSection>> result) {
        if (!result)
            failure = result.error().fullDescription();
    }));
    source.report(tl::unexpected(CommonError("offline")), true);
    EXPECT_TRUE(failure && failure->contains(QStringLiteral("offline")));
    EXPECT_FALSE(model->initialItemsLoadingInProgress());
    // A failed load leaves nothing behind that would count as loaded or as running, so the next
    // search asks the loader again and the count goes from 1 to 2.
    static_cast<void>(model->search({}, [](auto) {}));
    EXPECT_EQ(source.loads, 2);

    // Cancelling the running load leaves the model idle; the cancelled load's late answer is ignored.
    AsyncMenuModel::Report cancelledReport = source.report;
    // This joins the load already running, so the count stays at 2. Cancelling it ends that load,
    // since no search is left that waits for it.
    AnyCancellable request = model->search({}, [](auto) {});
    request.cancel();
    EXPECT_GE(source.cancels, 1);
    EXPECT_FALSE(model->initialItemsLoadingInProgress());
    // An answer to a load that was given up must not fill the model. If it did, the search below
    // would be answered from those items and the loader would not be asked a third time.
    cancelledReport(source.sections, true);
    EXPECT_FALSE(model->initialItemsLoaded());
    static_cast<void>(model->search({}, [](auto) {}));
    EXPECT_EQ(source.loads, 3);
}

using PopoverTest = ViewsTest;

// The two ways of closing differ: close() hides the popover without a word and keeps the handler
// for later, while performClose() runs the handler and uses it up.
TEST_F(PopoverTest, TheCloseHandlerRunsOnceAndOnlyOnPerformClose)
{
    QWidget anchor;
    anchor.setGeometry(50, 50, 100, 30);
    anchor.show();
    const auto popover = Popover::create();
    // Without animation the popover is closed as soon as the call returns, so the state can be
    // checked on the next line.
    popover->setAnimates(false);
    int runs = 0;
    popover->setDidCloseHandler([&] { ++runs; });
    popover->show(anchor.rect(), &anchor, Popover::Edge::maxY);
    popover->close();
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(bool(popover->didCloseHandler()));

    popover->show(anchor.rect(), &anchor, Popover::Edge::maxY);
    // The handler is taken out before it is run. That is what lets a handler install its successor
    // from inside: clearing it after the run would wipe the new one. The first close counts 1, the
    // second runs the successor and makes 11, and the third finds none.
    popover->setDidCloseHandler([&] {
        ++runs;
        popover->setDidCloseHandler([&] { runs += 10; });
    });
    popover->performClose();
    EXPECT_EQ(runs, 1);
    popover->performClose(); // not shown: only the handler the first one left
    EXPECT_EQ(runs, 11);
    popover->performClose();
    EXPECT_EQ(runs, 11);

    popover->setBehavior(Popover::Behavior::transient);
    popover->restorePreviousBehavior(); // nothing stored: no change
    EXPECT_EQ(popover->behavior(), Popover::Behavior::transient);
    // Stores transient, changes the behaviour and restores it. The second restore in a row must
    // not fall back to anything else, so the result is still transient.
    popover->storeCurrentBehavior();
    popover->setBehavior(Popover::Behavior::applicationDefined);
    popover->restorePreviousBehavior();
    popover->restorePreviousBehavior();
    EXPECT_EQ(popover->behavior(), Popover::Behavior::transient);
    settle();
}

TEST_F(PopoverTest, ClosingFromAnotherThreadHappensOnTheMainThread)
{
    QWidget anchor;
    anchor.setGeometry(50, 50, 100, 30);
    anchor.show();
    const auto popover = Popover::create();
    popover->setAnimates(false);
    popover->show(anchor.rect(), &anchor, Popover::Edge::maxY);
    // The thread gets its own reference by value. The main thread then blocks in wait() and
    // handles no events meanwhile, so performClose() must only leave a request and return: waiting
    // there for the main thread would lock both. The popover is still shown after wait() and
    // closes once settle() runs the request.
    std::unique_ptr<QThread> thread(QThread::create([popover] { popover->performClose(); }));
    thread->start();
    thread->wait();
    EXPECT_TRUE(popover->isShown());
    settle();
    EXPECT_FALSE(popover->isShown());
}

TEST_F(PopoverTest, AShownArrowLeavesTheAnchorRectangleWhereItIs)
{
    QWidget anchor;
    anchor.setGeometry(50, 50, 100, 30);
    anchor.show();
    const auto popover = Popover::create();
    popover->setAnimates(false);
    popover->setContentViewController(std::make_shared<MenuViewController>(MenuViewController::Options{}));
    popover->show(anchor.rect(), &anchor, Popover::Edge::maxY);
    const QPoint anchorTopLeft = anchor.mapToGlobal(QPoint());
    // With the arrow shown, the window begins exactly at the anchor's lower edge, without the 5
    // points by which a hidden arrow moves it up.
    EXPECT_EQ(popover->popoverWindow()->y(), anchorTopLeft.y() + anchor.height());
    popover->close();
    popover->setShouldHideArrow(true);
    // For the right edge with the arrow hidden, the window still starts exactly at the anchor's
    // side, with no shift along x.
    popover->show(anchor.rect(), &anchor, Popover::Edge::maxX);
    EXPECT_EQ(popover->popoverWindow()->x(), anchorTopLeft.x() + anchor.width());
    popover->close();
    settle();
}

TEST_F(MenuPopoverTest, SubmenusOpenOnTheirOwnScreenAndDoNotCloseThePopover)
{
    QStringList shownSubmenus;
    const auto submenu = MenuModel::create({makeItem(QStringLiteral("mp3"), QStringLiteral("MP3"), [this] { ran << QStringLiteral("mp3"); })});
    // The section is added before the menu is shown, so it is part of the rows from the beginning.
    // Its item has the submenu as its action, and Return on it opens the submenu where an ordinary
    // item would run.
    model->setSections(model->sections() + QList<MenuSection>{
            {.id = QStringLiteral("more"), .title = std::nullopt,
             .items = {MenuItem::create({.id = QStringLiteral("export"), .title = QStringLiteral("Export"),
                                         .action = MenuItem::ShowSubmenu{submenu, [&] { shownSubmenus << QStringLiteral("export"); }}})}}});
    show();
    ASSERT_TRUE(screen().selectItem(QStringLiteral("export")));
    QTest::keyClick(screen().searchTextField(), Qt::Key_Return);
    EXPECT_EQ(int(menu().viewControllers().size()), 2);
    EXPECT_EQ(menu().topModel(), submenu);
    // The submenu had no title of its own and takes that of the item that opens it.
    EXPECT_EQ(submenu->headerTitle(), QStringLiteral("Export"));
    EXPECT_EQ(shownSubmenus, QStringList{QStringLiteral("export")});
    // screen() is now the submenu's screen, whose first item is selected. It runs, but the popover
    // stays open: the item belongs to the submenu's model, and the popover watches for items of
    // the model it was opened with.
    QTest::keyClick(screen().searchTextField(), Qt::Key_Return);
    EXPECT_EQ(ran, QStringList{QStringLiteral("mp3")});
    EXPECT_TRUE(popover->isShown());
    // Escape goes back one screen while a submenu is open and would close the popover only from
    // the root screen.
    QTest::keyClick(screen().searchTextField(), Qt::Key_Escape);
    EXPECT_EQ(int(menu().viewControllers().size()), 1);
    EXPECT_TRUE(popover->isShown());

    // Closing brings the menu back to its root screen with an empty search for the next showing.
    QTest::keyClick(screen().searchTextField(), Qt::Key_Return);
    QTest::keyClicks(screen().searchTextField(), QStringLiteral("mp"));
    ASSERT_EQ(int(menu().viewControllers().size()), 2);
    // Closed from inside the submenu with a text typed there. The menu must not reopen in that
    // state, so both the stack and the root's search field are looked at after the close.
    popover->performClose();
    EXPECT_EQ(int(menu().viewControllers().size()), 1);
    EXPECT_TRUE(menu().rootViewController()->searchTextField()->text().isEmpty());
}

TEST_F(MenuPopoverTest, ControlKeysFollowTheNavigationCommandStyle)
{
    show();
    struct Case
    {
        NavigationCommandStyle style;
        const KeyCombination &key;
        bool moves;
    };
    for (const Case &c : {Case{NavigationCommandStyle::vim, KeyCombination::controlN(), false},
                          Case{NavigationCommandStyle::vim, KeyCombination::controlJ(), true},
                          Case{NavigationCommandStyle::macOS, KeyCombination::controlJ(), false},
                          Case{NavigationCommandStyle::macOS, KeyCombination::controlN(), true},
                          Case{NavigationCommandStyle::legacy, KeyCombination::controlJ(), true}}) {
        // The style changes while the menu is open and has to apply to the very next key. The
        // selection is put back to Rename each round, so a key that moves always ends on Copy
        // link, whatever the round before did.
        NavigationCommandStyleSetting::write(PreferencesStore::standard(), c.style);
        ASSERT_TRUE(screen().selectItem(QStringLiteral("rename")));
        // A key that is not a command in the current style returns false and leaves the selection
        // alone, so the caller can pass it on.
        EXPECT_EQ(screen().handleKeyCombination(c.key), c.moves) << rawValue(c.style).toStdString();
        EXPECT_EQ(screen().selectedItemId(), c.moves ? QStringLiteral("copy") : QStringLiteral("rename"));
    }
}

TEST_F(MenuPopoverTest, CommandDigitsAndItemShortcutsRunItems)
{
    show();
    // The digit counts items and skips headers and separators: Rename is 1, Copy link 2 and Delete
    // recording 3, although the last one is row 4 of the list. There is no fourth item, so that
    // key is not taken.
    EXPECT_TRUE(screen().handleKeyCombination(KeyCombination(ModifierKeys::command, KeyEquivalent(QStringLiteral("3")))));
    EXPECT_EQ(ran, QStringList{QStringLiteral("delete")});
    EXPECT_FALSE(screen().handleKeyCombination(KeyCombination(ModifierKeys::command, KeyEquivalent(QStringLiteral("4")))));
    // The popover has closed by now, yet the screen still answers keys because the fixture holds
    // the popover. A key that no item and no digit claims returns false.
    EXPECT_TRUE(screen().handleKeyCombination(KeyCombination::commandK()));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("delete"), QStringLiteral("copy")}));
    EXPECT_FALSE(screen().handleKeyCombination(KeyCombination::commandP()));
}

TEST_F(MenuPopoverTest, AFailureTextThatLooksLikeMarkupIsShownAsWritten)
{
    // Holds the picture the markup points at. It has to exist until the last check, or the picture
    // would be missing for that reason and the check would prove nothing.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString failure = QStringLiteral("<b>lost</b> ") + localPictureMarkup(folder.path());
    const auto failing = AsyncMenuModel::create(source.loader());
    popover = failing->showInPopover(button.rect(), &button, 240);
    settle();
    source.report(tl::unexpected(CommonError(failure)), true);
    ASSERT_TRUE(screen().errorView() && screen().errorView()->isVisible());
    // A QLabel left to itself guesses the format and would turn such text into rich text, hiding
    // the tags and loading the picture. The fixed plain format is what prevents that; the rendered
    // image then confirms it.
    EXPECT_EQ(screen().errorLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(screen().errorLabel()->text().contains(failure));
    EXPECT_FALSE(showsLocalPicture(renderShownPopover(QStringLiteral("menu-error-markup.png"))));
}

TEST_F(MenuPopoverTest, ASlowModelShowsASpinnerThenItsItemsAndAFailureOffersRetry)
{
    const auto slow = AsyncMenuModel::create(source.loader());
    popover = slow->showInPopover(button.rect(), &button, 240);
    settle();
    // isHidden() asks for the spinner's own flag and not for what is on screen, so a hidden parent
    // does not affect the answer.
    EXPECT_TRUE(!screen().view()->findChild<QWidget *>(QStringLiteral("menuLoadingSpinner"))->isHidden());
    EXPECT_FALSE(screen().isSearchBarVisible());
    source.report(tl::unexpected(CommonError("The network connection was lost.")), true);
    ASSERT_TRUE(screen().errorView() && screen().errorView()->isVisible());
    EXPECT_TRUE(screen().errorLabel()->text().startsWith(QStringLiteral("Couldn't load data: ")));
    EXPECT_TRUE(screen().errorLabel()->text().contains(QStringLiteral("The network connection was lost.")));

    // Retry goes back to waiting at once: a second load has begun and the error is gone before any
    // answer has come.
    QTest::mouseClick(screen().errorRetryButton(), Qt::LeftButton);
    EXPECT_EQ(source.loads, 2);
    EXPECT_FALSE(screen().errorView()->isVisible());
    source.report(source.sections, true);
    EXPECT_TRUE(screen().isSearchBarVisible());
    EXPECT_EQ(menuRowIds(screen()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // Searches answered later show the bar's spinner after 0.4 s.
    AsyncMenuModel::Report pending;
    // Keeps the report instead of answering, which leaves the search open for as long as the test
    // needs. Each call replaces the stored report, so the answer below belongs to the latest text.
    slow->setSearchHandler([&](const QString &, AsyncMenuModel::Report report) {
        pending = std::move(report);
        return AnyCancellable::empty();
    });
    QTest::keyClicks(screen().searchTextField(), QStringLiteral("be"));
    // The clock is moved by hand to either side of the 0.4 s: at 0.39 the spinner is still hidden,
    // and at 0.41 it shows. A quick answer therefore never makes it flash.
    scheduler.advance(0.39);
    EXPECT_FALSE(!screen().view()->findChild<QWidget *>(QStringLiteral("menuSearchSpinner"))->isHidden());
    scheduler.advance(0.02);
    EXPECT_TRUE(!screen().view()->findChild<QWidget *>(QStringLiteral("menuSearchSpinner"))->isHidden());
    pending(QList<MenuSection>{{.id = QStringLiteral("s"), .title = std::nullopt, .items = {slow->itemWithId(QStringLiteral("b"))}}}, true);
    EXPECT_FALSE(!screen().view()->findChild<QWidget *>(QStringLiteral("menuSearchSpinner"))->isHidden());
    EXPECT_EQ(menuRowIds(screen()), QStringList{QStringLiteral("b")});
}

// The loading spinner turns while the menu waits for its items and stands still, asking for no
// frames, while reduced motion is asked for.
TEST_F(MenuPopoverTest, TheLoadingSpinnerStandsStillUnderReducedMotion)
{
    bool reduced = false;
    WindowAdditions::setReducedMotionProvider([&reduced] { return reduced; });
    // Runs on the early return of a failed ASSERT as well. The provider reads a local variable by
    // reference and must not stay installed once this function has ended.
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    const auto slow = AsyncMenuModel::create(source.loader());
    popover = slow->showInPopover(button.rect(), &button, 240);
    settle();
    auto *spinner = screen().view()->findChild<QWidget *>(QStringLiteral("menuLoadingSpinner"));
    ASSERT_TRUE(spinner && spinner->isVisible()) << "the menu waits with its spinner";
    int paints = 0;
    // Watches the spinner's paint events from outside. The filter returns false so that each event
    // still reaches the spinner and it draws as usual.
    struct Counter final : QObject
    {
        int *paints;
        bool eventFilter(QObject *, QEvent *event) override
        {
            *paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    counter.paints = &paints;
    spinner->installEventFilter(&counter);
    const auto frame = [&] { return spinner->grab().toImage(); };
    const auto advance = [&](double seconds) {
        scheduler.advance(seconds);
        QCoreApplication::processEvents();
    };

    advance(0.2);
    const QImage moving = frame();
    advance(0.25);
    EXPECT_NE(frame(), moving) << "without reduced motion the spinner turns";

    reduced = true;
    advance(0.1); // into its steady frame
    const QImage still = frame();
    // Set to zero after the frame was taken, because grabbing a widget paints it and would be
    // counted. The comparing frame further down is likewise grabbed after the count has been
    // checked.
    paints = 0;
    for (int step = 0; step < 10; ++step)
        advance(0.27); // across several of its turns
    EXPECT_EQ(paints, 0) << "a spinner standing still asks for no frames";
    EXPECT_EQ(frame(), still) << "a spinner standing still draws the same frame";

    reduced = false;
    advance(0.2);
    const QImage again = frame();
    advance(0.25);
    EXPECT_NE(frame(), again) << "with motion back the spinner turns again";
}

TEST_F(MenuPopoverTest, LongMenusAreCutSoThatTheLastVisibleRowShowsPartly)
{
    // Ten rows need 380 points, more than the default limit allows. Five rows end at 8 + 190 =
    // 198, and three fifths of the sixth add 22.8, which makes 220.8 and rounds to 221. The cut
    // through a row shows that the list goes on.
    QList<std::shared_ptr<MenuItem>> items;
    for (int i = 0; i < 10; ++i)
        items.append(makeItem(QString::number(i), QStringLiteral("Item %1").arg(i)));
    model = MenuModel::create(items);
    show();
    // Rows of 38 below the list's top inset of 8, under the 206 limit: the sixth row (ending at
    // 8 + 228) shows its upper three fifths.
    EXPECT_EQ(menu().preferredContentSize(), QSize(240, 221 + 41));
    // A limit of 0 means no limit: all ten rows and both insets count. The model is set again so
    // that the menu works out its size with the new value.
    model->setMaxHeight(0);
    menu().setModel(model);
    EXPECT_EQ(menu().preferredContentSize(), QSize(240, 8 + 380 + 8 + 41));
}

TEST_F(MenuPopoverTest, AModelWithoutSearchBarTakesTheKeysInItsList)
{
    model->setHidesSearchBar(true);
    show();
    EXPECT_FALSE(screen().isSearchBarVisible());
    // The screen itself has the keys.
    QWidget *list = screen().view();
    // Focus arrives through the event loop and may not be there when show() returns, so it is
    // waited for. Keys sent earlier could go to a widget that does not handle them.
    ASSERT_TRUE(test::waitUntil([&] { return list->hasFocus(); }));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(screen().selectedItemId(), QStringLiteral("copy"));
    QTest::keyClick(list, Qt::Key_A); // swallowed: nothing to type into
    EXPECT_TRUE(popover->isShown());
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(ran, QStringList{QStringLiteral("copy")});
    EXPECT_FALSE(popover->isShown());
}

TEST_F(MenuPopoverTest, ANewModelKeepsOpenSubmenusWhenTheStackIsPreserved)
{
    // Makes two trees with equal ids but no object in common. The menu can therefore match the
    // second tree to the open screens only by id, not by identity.
    const auto makeTree = [] {
        const auto submenu = MenuModel::create({.id = QStringLiteral("formats"),
                                                .sections = {{.id = QStringLiteral("f"), .title = std::nullopt,
                                                              .items = {makeItem(QStringLiteral("mp3"), QStringLiteral("MP3")),
                                                                        makeItem(QStringLiteral("wav"), QStringLiteral("WAV"))}}}});
        return MenuModel::create({MenuItem::create({.id = QStringLiteral("export"), .title = QStringLiteral("Export"),
                                                    .action = MenuItem::ShowSubmenu{submenu, {}}})});
    };
    model = makeTree();
    show();
    menu().setPreserveNavigationStack(true);
    QTest::keyClick(screen().searchTextField(), Qt::Key_Return);
    ASSERT_EQ(int(menu().viewControllers().size()), 2);
    QTest::keyClick(screen().searchTextField(), Qt::Key_Down);
    EXPECT_EQ(screen().selectedItemId(), QStringLiteral("wav"));

    const auto next = makeTree();
    // The open submenu is found again in the new tree, so the stack keeps two screens and the
    // selection stays on "wav". The screen must now show the new tree's submenu and not hold on to
    // the old one, which is checked against the old item's submenu.
    menu().setModel(next);
    EXPECT_EQ(int(menu().viewControllers().size()), 2);
    EXPECT_EQ(menu().model(), next);
    EXPECT_EQ(menu().topModel()->id(), QStringLiteral("formats"));
    EXPECT_NE(menu().topModel(), model->itemWithId(QStringLiteral("export"))->submenuModel());
    EXPECT_EQ(screen().selectedItemId(), QStringLiteral("wav"));

    // Without the setting, a new model always starts at the root, even though this one has a
    // submenu with the same id.
    menu().setPreserveNavigationStack(false);
    menu().setModel(model);
    EXPECT_EQ(int(menu().viewControllers().size()), 1);
}

TEST_F(MenuPopoverTest, AShownMenuFollowsTheAppearance)
{
    show();
    QWidget *shown = popover->popoverWindow();
    // Renders at scale 1, so widget points are pixels. The sample is taken 6 points from the right
    // edge at half height, on the menu's body and away from the titles.
    const auto bodyLightness = [&] {
        QImage image(shown->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::gray);
        shown->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        return image.pixelColor(shown->width() - 6, shown->height() / 2).lightness();
    };
    EXPECT_GT(bodyLightness(), 200);
    // Changed while the menu is open. The new colours are expected on the next line without a turn
    // of the event loop or a new showing, in the painted body and in the search field's palette
    // alike.
    appearance.setDark(true);
    EXPECT_LT(bodyLightness(), 60);
    EXPECT_EQ(screen().searchTextField()->palette().color(QPalette::Text),
              Theme::current().color(ThemeColorName::text).wrappedColor());
}

TEST_F(MenuPopoverTest, RendersTheArrowAndTheDarkAppearance)
{
    appearance.setDark(true);
    popover = Popover::create();
    // The popover is put together by hand because showInPopover() hides the arrow, and this test
    // needs it shown.
    popover->setAnimates(false);
    auto controller = std::make_shared<MenuViewController>(MenuViewController::Options{
            .listItemSizingStyle = MenuListItem::SizingStyle::dropdown, .style = MenuStyle::transparent, .preferredWidth = 240});
    controller->setModel(model);
    popover->setContentViewController(controller);
    popover->setBehavior(Popover::Behavior::transient);
    popover->show(button.rect(), &button, Popover::Edge::maxY);
    settle();
    QWidget *shown = popover->popoverWindow();
    const QImage image = renderShownPopover(QStringLiteral("menu-popover-arrow-dark.png"));
    // The arrow's tip sits in the band above the body, right under the button's centre.
    const int tipX = button.mapToGlobal(QPoint(button.width() / 2, 0)).x() - shown->x();
    // Two points above the body and at the arrow's centre there must be paint. At the same height,
    // 8 points from the left edge, there must be none: the band beside the arrow lets the grey
    // ground through.
    EXPECT_NE(image.pixelColor(tipX * 2, (Popover::arrowHeight - 2) * 2), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(image.pixelColor(8, (Popover::arrowHeight - 2) * 2), QColor(0x80, 0x80, 0x80));
}


TEST_F(MenuPopoverTest, IconsTakeTheirTintOrTheTitleColour)
{
    // The picture is plain black, so any other colour found at the icon's place must come from the
    // tint and cannot be the picture's own.
    QImage square(32, 32, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::black);
    model = MenuModel::create({MenuItem::create({.id = QStringLiteral("trash"), .title = QStringLiteral("Move to trash"),
                                                 .image = MurvaneImageResource::image(square),
                                                 .actionType = MenuItem::ActionType::destructive}),
                               MenuItem::create({.id = QStringLiteral("star"), .title = QStringLiteral("Star"),
                                                 .image = MurvaneImageResource::image(square),
                                                 .imageTintColorName = ThemeColorName::brand})});
    show();
    settle();
    QWidget *shown = popover->popoverWindow();
    const QImage image = renderShownPopover(QStringLiteral("menu-icons.png"), 1, Qt::gray);
    // The section has no title, so there is no header row and row 0 is already the first item. The
    // picture is at scale 1, so the mapped point needs no multiplying.
    const auto iconCentre = [&](int row) {
        const QRect rect = menuRowRect(screen(), row);
        return image.pixelColor(screen().view()->mapTo(shown, QPoint(rect.left() + 18 + 8, rect.center().y())));
    };
    EXPECT_EQ(iconCentre(0), Theme::current().color(ThemeColorName::errorRedText).wrappedColor());
    EXPECT_EQ(iconCentre(1), Theme::current().color(ThemeColorName::brand).wrappedColor());
}

// Rows are checked by comparing drawings: the menu under test is drawn first, then a second menu
// whose items have only what each row is meant to show. Rows with the same index must then be
// alike pixel for pixel.
TEST_F(MenuPopoverTest, MenuRowsMapTheirItems)
{
    QImage square(16, 16, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::black);
    const auto destructive = MenuItem::create({.id = QStringLiteral("trash"), .title = QStringLiteral("Move to trash"),
                                               .image = MurvaneImageResource::image(square),
                                               .actionType = MenuItem::ActionType::destructive});
    const auto both = MenuItem::create({.id = QStringLiteral("both"), .title = QStringLiteral("Both"),
                                        .shortcuts = {KeyCombination::commandK(), KeyCombination::escape()},
                                        .accessoryLabel = QStringLiteral("3 new")});
    const auto emptyLabel = MenuItem::create({.id = QStringLiteral("empty"), .title = QStringLiteral("Empty label"),
                                              .shortcuts = {KeyCombination::commandK()}, .accessoryLabel = QString()});
    const auto keys = MenuItem::create({.id = QStringLiteral("keys"), .title = QStringLiteral("Keys"),
                                        .shortcuts = {KeyCombination::commandK(), KeyCombination::escape()}});
    keys->setEnabled(false);
    model = MenuModel::create({destructive, both, emptyLabel, keys});
    show();
    settle();
    ListViewController *list = screen().listViewController();
    // Gives -1 for an unknown id. itemOf() below uses the result as an index without a check, so
    // it may be asked only for ids that are in the list, and for item rows rather than headers or
    // separators.
    const auto rowIndex = [&](const QString &id) {
        for (int row = 0; row < int(list->rows().size()); ++row)
            if (list->rows()[row].item->id() == id)
                return row;
        return -1;
    };
    const auto itemOf = [&](const QString &id) {
        return std::static_pointer_cast<MenuListItem>(list->rows()[rowIndex(id)].item);
    };
    // A destructive item without tint: title and icon in the error red (the icon's pixels are
    // IconsTakeTheirTintOrTheTitleColour's).
    EXPECT_EQ(itemOf(QStringLiteral("trash"))->titleColorName(), ThemeColorName::errorRedText);
    EXPECT_EQ(itemOf(QStringLiteral("trash"))->iconTintColorName(), ThemeColorName::errorRedText);
    // What each row draws on the menu as shown: the first row is highlighted, the others plain.
    const auto rowImages = [&](const QString &fileName) {
        // The rows are copied out of the picture at scale 1, so they remain valid after the
        // popover they show has been closed. Two columns on each side are left out to keep the
        // menu's border out of the comparison.
        const QImage image = renderShownPopover(fileName, 1);
        const QPoint origin = screen().view()->mapTo(popover->popoverWindow(), QPoint());
        QList<QImage> rows;
        for (int row = 0; row < int(list->rows().size()); ++row)
            rows << image.copy(menuRowRect(screen(), row).translated(origin).adjusted(2, 0, -2, 0)); // inside the menu's border
        return rows;
    };
    const QList<QImage> shown = rowImages(QStringLiteral("menu-rows-map-items.png"));
    EXPECT_FALSE(list->selectItem(QStringLiteral("keys"), false) && screen().selectedItemId() == QStringLiteral("keys"))
        << "a disabled row cannot be selected";
    // Enabled without a new model or a reload. The list item asks the menu item each time instead
    // of remembering the answer from when the row was made.
    keys->setEnabled(true);
    EXPECT_TRUE(itemOf(QStringLiteral("keys"))->isSelectable()) << "enabled again, at the list's next question";
    // The same rows drawn from what they should show: a label alone, a title alone, the first shortcut
    // alone (disabled, then enabled).
    const auto labelOnly = MenuItem::create({.id = QStringLiteral("labelOnly"), .title = QStringLiteral("Both"),
                                             .accessoryLabel = QStringLiteral("3 new")});
    const auto titleOnly = MenuItem::create({.id = QStringLiteral("titleOnly"), .title = QStringLiteral("Empty label")});
    const auto firstKey = MenuItem::create({.id = QStringLiteral("firstKey"), .title = QStringLiteral("Keys"),
                                            .shortcuts = {KeyCombination::commandK()}});
    firstKey->setEnabled(false);
    // The same row as the one above but enabled. It has no counterpart in the first menu and
    // serves as full strength when the dimming is measured.
    const auto firstKeyLit = MenuItem::create({.id = QStringLiteral("firstKeyLit"), .title = QStringLiteral("Keys"),
                                               .shortcuts = {KeyCombination::commandK()}});
    popover->close();
    settle();
    // The destructive item stays in front so that the highlight falls on row 0 in both menus. The
    // compared rows 1 to 3 are then drawn without highlight and at the same places.
    model = MenuModel::create({destructive, labelOnly, titleOnly, firstKey, firstKeyLit});
    show();
    settle();
    // The helpers above read this variable by reference, so it must point to the new popover's
    // list before they are used again; the old list went with the old popover.
    list = screen().listViewController();
    const QList<QImage> expected = rowImages(QStringLiteral("menu-rows-map-items-expected.png"));
    ASSERT_EQ(shown.size(), 4);
    ASSERT_EQ(expected.size(), 5);
    // How far a row's pixels stray from its ground at most, and how many columns of its trailing half carry ink.
    const auto strength = [](const QImage &row) {
        // The pixel near the row's corner stands for the ground. This holds only for plain rows,
        // where nothing is drawn so close to the corner.
        const QColor ground = row.pixelColor(2, 2);
        int most = 0;
        for (int y = 0; y < row.height(); ++y)
            for (int x = 0; x < row.width(); ++x) {
                const QColor c = row.pixelColor(x, y);
                most = std::max({most, std::abs(c.red() - ground.red()), std::abs(c.green() - ground.green()),
                                 std::abs(c.blue() - ground.blue())});
            }
        return most;
    };
    const auto trailingInk = [](const QImage &row) {
        const QColor ground = row.pixelColor(2, 2);
        int columns = 0;
        for (int x = row.width() / 2; x < row.width(); ++x)
            for (int y = 0; y < row.height(); ++y)
                if (row.pixelColor(x, y) != ground) {
                    ++columns;
                    break;
                }
        return columns;
    };
    // The most two drawings of a row differ by in a channel.
    const auto difference = [](const QImage &a, const QImage &b) {
        // Drawings of different size count as entirely different. 255 is the largest value a
        // channel can differ by, so such a pair fails every check for likeness.
        if (a.size() != b.size())
            return 255;
        int most = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                most = std::max({most, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                 std::abs(p.blue() - q.blue())});
            }
        return most;
    };
    // A label wins over the shortcuts; an empty label shows neither; only the first shortcut shows.
    EXPECT_EQ(difference(shown[1], expected[1]), 0) << "the label alone";
    EXPECT_EQ(difference(shown[2], expected[2]), 0) << "nothing trailing";
    EXPECT_EQ(trailingInk(expected[2]), 0);
    EXPECT_EQ(difference(shown[3], expected[3]), 0) << "the first shortcut alone";
    // Guards the checks for equality above: if the rows came out blank, they would all be alike,
    // and the comparisons would pass without having seen anything.
    EXPECT_GT(difference(shown[1], expected[3]), 40) << "a label and key caps look apart";
    EXPECT_GT(trailingInk(expected[4]), 10) << "key caps at the trailing side";
    // A disabled row is drawn at a third of its strength.
    const int dimmed = strength(expected[3]);
    const int lit = strength(expected[4]);
    // Both rows have the same title and key cap on the same ground, so the ratio of their
    // strengths is the opacity alone. With a lit strength of 200, anything from 54 to 66 passes.
    EXPECT_NEAR(double(dimmed) / lit, 0.3, 0.03) << dimmed << " of " << lit;
    // The title is set in the list's title font: its ink spans that font's advance of it.
    {
        // This row has neither icon nor label nor key caps, so its first and last columns with ink
        // are those of the title. Both columns belong to it, hence the + 1, and the 3 points of
        // play allow for the space a font leaves beside its letters.
        const QImage &row = expected[2];
        const QColor ground = row.pixelColor(2, 2);
        int first = -1, last = -1;
        for (int x = 0; x < row.width(); ++x)
            for (int y = 0; y < row.height(); ++y)
                if (row.pixelColor(x, y) != ground) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        const qreal advance = QFontMetricsF(Theme::currentFont(ThemeFontStyleName::title2Regular, true))
                                      .horizontalAdvance(QStringLiteral("Empty label"));
        EXPECT_NEAR(last - first + 1, advance, 3) << "ink from " << first << " to " << last;
    }
    // Dropdown rows are 38 high whatever their content.
    for (int row = 0; row < int(list->rows().size()); ++row)
        EXPECT_EQ(menuRowRect(screen(), row).height(), 38) << row;
}

TEST_F(MenuPopoverTest, MenuHeadersAreCompactAndKeepTheirTextsOfTheirMaking)
{
    // A menu's header takes only part of what it is given: the separator and the click handler set
    // here are dropped when the header item is made.
    DefaultListSection::HeaderInfo info = DefaultListSection::HeaderInfo::make(QStringLiteral("Recent"));
    info.showsSeparator = true;
    info.clickHandler = [] {};
    auto header = std::static_pointer_cast<MenuListHeaderItem>(MenuListSection::makeHeaderItem(QStringLiteral("s"), info));
    // The title is changed in place after the header was made. A header that shared the title with
    // the info would follow the change and read "Changed".
    info.title.setValue(QStringLiteral("Changed"));
    EXPECT_EQ(header->info().title.value(), QStringLiteral("Recent"));
    EXPECT_FALSE(header->info().showsSeparator);
    EXPECT_FALSE(bool(header->info().clickHandler));
    // The titled section's header in a shown menu: 30 high at the medium text size.
    show();
    EXPECT_EQ(menuRowIds(screen()).first(), QStringLiteral("header:edit"));
    EXPECT_EQ(menuRowRect(screen(), 0).height(), 30);
}

// The same menu on a real X server with a window manager: real pointer and keyboard input from
// xdotool reaches the popup through the server (the MurvaneUI.X11 entry runs these under Xvfb).
class X11MenuPopoverTest : public MenuPopoverTest
{
protected:
    void SetUp() override
    {
        // The platform is checked first, so the X connection is not asked for on any other
        // platform. The constructor has already shown the window by then; skipping here only keeps
        // the test body from running.
        if (QGuiApplication::platformName() != QStringLiteral("xcb") || !murvane::test::X11Probe::connection())
            GTEST_SKIP() << "needs an X server (run by the MurvaneUI.X11 test entry)";
    }

    static bool xdotool(const QStringList &arguments)
    {
        // The program is started directly and not through a shell, so the arguments arrive exactly
        // as given. The result is true only if it ended in time and with exit code 0.
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        return test::waitForFinished(process) && process.exitCode() == 0;
    }
    static bool clickAt(QPoint global)
    {
        // Moves and clicks in a single call, so nothing can come between the two. The point is in
        // screen coordinates, as the server knows nothing of the widgets.
        return xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                        QStringLiteral("click"), QStringLiteral("1")});
    }
    std::shared_ptr<Popover> showAndWait()
    {
        show();
        // Being exposed means the window is on screen, not that it already receives the keyboard
        // and the pointer. The extra 100 ms, with the event loop running, give the server and the
        // window manager time for that.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(popover->popoverWindow(), test::kHangGuardMs));
        QTest::qWait(100);
        return popover;
    }
};

TEST_F(X11MenuPopoverTest, TypingFiltersAndAClickOutsideClosesIt)
{
    showAndWait();
    const QRect frame = popover->popoverWindow()->frameGeometry();
    EXPECT_EQ(frame.top(), button.mapToGlobal(QPoint(0, button.height())).y() - Popover::hiddenArrowShift);

    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("del")}));
    // Real input comes back through the server at its own pace, so results are polled for up to 3
    // seconds where the offscreen tests can look at once.
    EXPECT_TRUE(test::waitUntil([&] { return menuRowIds(screen()) == QStringList{QStringLiteral("delete")}; }, 3000));

    // A point of the owner window well away from the popover.
    ASSERT_TRUE(clickAt(window.mapToGlobal(QPoint(window.width() - 20, window.height() - 20))));
    EXPECT_TRUE(test::waitUntil([&] { return !popover->isShown(); }, 3000));
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(X11MenuPopoverTest, AClickOnARowRunsItAndEscapeClosesAnother)
{
    showAndWait();
    // Row 2 is Copy link. The run and the close are waited for one after the other, since each may
    // become visible on a different turn of the event loop.
    ASSERT_TRUE(clickAt(screen().view()->mapToGlobal(menuRowRect(screen(), 2).center())));
    EXPECT_TRUE(test::waitUntil([&] { return !ran.isEmpty(); }, 3000));
    EXPECT_EQ(ran, QStringList{QStringLiteral("copy")});
    EXPECT_TRUE(test::waitUntil([&] { return !popover->isShown(); }, 3000));

    // The first popover is released and given a moment to go before the next one opens, so that
    // Escape can reach only the new one.
    popover.reset();
    QTest::qWait(50);
    showAndWait();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(test::waitUntil([&] { return !popover->isShown(); }, 3000));
}

} // namespace
} // namespace murvane::test

// Sections that came out empty leave their separators side by side, or at an end of the menu:
// one separator is kept between two entries, none at either end, in submenus too.
TEST(MenuSeparators, OnlyOneSeparatorBetweenTwoEntriesAndNoneAtTheEnds)
{
    // Lists the invisible actions as well, since QMenu::actions() includes them. That is how the
    // expected list can show that a hidden entry stays in the menu.
    const auto names = [](const QMenu &menu) {
        QStringList shown;
        for (QAction *action : menu.actions())
            shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return shown;
    };
    QMenu menu;
    menu.addSeparator();
    menu.addAction(QStringLiteral("Start Recording"));
    menu.addSeparator();
    menu.addSeparator();
    menu.addAction(QStringLiteral("Settings"));
    QMenu *options = menu.addMenu(QStringLiteral("Recording Options"));
    options->addSeparator();
    options->addAction(QStringLiteral("Microphone"));
    options->addSeparator();
    menu.addSeparator();
    // An entry that does not show does not count as an entry between separators. The one before
    // Hidden and the one after it would appear side by side, so the second is removed although
    // Hidden stands between them.
    QAction *hidden = menu.addAction(QStringLiteral("Hidden"));
    hidden->setVisible(false);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Quit"));
    menu.addSeparator();
    // Of the six separators in the main menu, two remain: one between Start Recording and
    // Settings, and one after Recording Options. The first and the last are at the ends and the
    // other two are doubles. The submenu is handled by the same call and keeps its one entry
    // without either separator.
    murvane::removeRedundantSeparators(menu);
    EXPECT_EQ(names(menu), (QStringList{"Start Recording", "-", "Settings", "Recording Options", "-", "Hidden", "Quit"}));
    EXPECT_EQ(names(*options), QStringList{"Microphone"});
}
