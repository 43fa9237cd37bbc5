// Menu items and models, the popover's placement, and a menu model shown in a popover relative to a
// button of a real (offscreen) window: what closes it, what does not, search, keys and the pointer.
#include "ViewsTestFixture.h"

#include "MurvaneCore/NotificationObservation.h"
#include "MurvaneUI/Menus/MenuItem.h"
#include "MurvaneUI/Menus/MenuModel.h"
#include "MurvaneUI/Menus/MenuViewController.h"
#include "MurvaneUI/Popovers/Popover.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace murvane::test {
namespace {

std::shared_ptr<MenuItem> makeItem(const QString &id, const QString &title, std::function<void()> closure = {})
{
    return MenuItem::create({.id = id, .title = title, .action = MenuItem::Execute{std::move(closure)}});
}

// Counts the posts of both item notifications and keeps their user info.
struct ItemPosts
{
    ItemPosts()
        : tokens{Notifications::observe(MenuItem::willPerformActionNotification, nullptr,
                                        [this](const NotificationData &data) { will.append(data.userInfo()); }),
                 Notifications::observe(MenuItem::didPerformActionNotification, nullptr,
                                        [this](const NotificationData &data) { did.append(data.userInfo()); })}
    {
    }
    QList<std::optional<QVariantMap>> will;
    QList<std::optional<QVariantMap>> did;
    QList<AnyCancellable> tokens;
};

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

using MenuItemTest = ViewsTest;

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
    ASSERT_EQ(posts.did.size(), 2);
    EXPECT_FALSE(posts.will[0].has_value());
    EXPECT_FALSE(posts.did[0].has_value());
    ASSERT_TRUE(posts.did[1].has_value());
    EXPECT_EQ(posts.did[1]->keys(), QStringList{QStringLiteral("usedShortcut")});
    EXPECT_TRUE(posts.did[1]->value(QStringLiteral("usedShortcut")) == QVariant::fromValue(KeyCombination::returnKey()));
}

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

    EXPECT_FALSE(first->performAction());
    EXPECT_FALSE(shown);
    EXPECT_TRUE(posts.will.isEmpty());
    EXPECT_EQ(logged(QStringLiteral("Trying to call performAction() on an item with submenu.")), 1);

    first->setAction(MenuItem::Execute{});
    EXPECT_EQ(first->submenuModel(), submenu);
}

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
    const auto a = makeItem(QStringLiteral("same"), QStringLiteral("Same"));
    const auto b = makeItem(QStringLiteral("same"), QStringLiteral("Same"));
    EXPECT_NE(a, b);
    const MenuSection ab{.id = QStringLiteral("s"), .title = std::nullopt, .items = {a, b}};
    const MenuSection ba{.id = QStringLiteral("s"), .title = std::nullopt, .items = {b, a}};
    EXPECT_FALSE(ab == ba);
    EXPECT_TRUE(ab == (MenuSection{.id = QStringLiteral("s"), .title = std::nullopt, .items = {a, b}}));
    EXPECT_EQ(qHash(ab), qHash(MenuSection{.id = QStringLiteral("s"), .title = std::nullopt, .items = {a, b}}));

    int calls = 0;
    {
        const auto c = makeItem(QStringLiteral("c"), QStringLiteral("C"));
        c->onDidPerformAction([&](const NotificationData &) { ++calls; });
        c->performAction();
        a->performAction();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(MenuItem::fromNotificationObject(c.get()), c);
    }
    EXPECT_EQ(MenuItem::fromNotificationObject(nullptr), nullptr);
}

using MenuModelTest = ViewsTest;

QStringList titlesOf(const QList<MenuSection> &sections)
{
    QStringList titles;
    for (const MenuSection &section : sections)
        for (const auto &item : section.items)
            titles.append(item->title());
    return titles;
}

QList<MenuSection> searched(MenuModel &model, const QString &text)
{
    QList<MenuSection> result;
    static_cast<void>(model.search(text, [&](Result<QList<MenuSection>> answer) { result = *answer; }));
    return result;
}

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

TEST_F(MenuModelTest, NoneAndAdditionalItems)
{
    const auto b = makeItem(QStringLiteral("b"), QStringLiteral("B"));
    const auto model = MenuModel::create({makeItem(QStringLiteral("a0"), QStringLiteral("Zero")), b,
                                          makeItem(QStringLiteral("c"), QStringLiteral("C"))});
    const auto none = makeItem(QStringLiteral("none"), QStringLiteral("None"));
    model->setNoneItem(none);
    EXPECT_EQ(none->parentMenuModel(), model);
    EXPECT_EQ(titlesOf(searched(*model, {})).first(), QStringLiteral("None"));
    EXPECT_EQ(searched(*model, {}).size(), 1);
    EXPECT_FALSE(titlesOf(searched(*model, QStringLiteral("C"))).contains(QStringLiteral("None")));

    model->addAdditionalItem(makeItem(QStringLiteral("b"), QStringLiteral("B (remembered)")), 2);
    model->addAdditionalItem(makeItem(QStringLiteral("a"), QStringLiteral("A")), 2);
    model->addAdditionalItem(makeItem(QStringLiteral("a"), QStringLiteral("A again")), 2);
    EXPECT_EQ(titlesOf(searched(*model, {})),
              (QStringList{QStringLiteral("None"), QStringLiteral("A"), QStringLiteral("B (remembered)"),
                           QStringLiteral("Zero"), QStringLiteral("C")}));
    EXPECT_EQ(titlesOf(searched(*model, QStringLiteral("C"))), QStringList{QStringLiteral("C")});
    EXPECT_EQ(model->itemWithId(QStringLiteral("a")), nullptr);
    EXPECT_EQ(model->itemAfter(*b)->id(), QStringLiteral("c"));
    EXPECT_EQ(model->itemBefore(*model->firstItem()), nullptr);
}

TEST_F(MenuModelTest, NewSectionsUnlinkTheOldItems)
{
    const auto a = makeItem(QStringLiteral("a"), QStringLiteral("A"));
    const auto model = MenuModel::create({a});
    EXPECT_EQ(a->parentMenuModel(), model);
    const auto other = MenuModel::create({a});
    EXPECT_EQ(a->parentMenuModel(), other);
    model->setSections(model->sections()); // equal: nothing changes
    EXPECT_EQ(a->parentMenuModel(), other);
    const auto b = makeItem(QStringLiteral("b"), QStringLiteral("B"));
    model->setSections({{.id = QStringLiteral("s"), .title = std::nullopt, .items = {b}}});
    EXPECT_EQ(a->parentMenuModel(), nullptr);
    EXPECT_EQ(b->parentMenuModel(), model);
}

TEST(PopoverPlacementTest, PrefersTheEdgeThenFlipsThenClamps)
{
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
        const Popover::Placement placed = Popover::placement(size, c.anchor, c.preferred, screen);
        EXPECT_EQ(placed.edge, c.edge);
        EXPECT_EQ(placed.frame.topLeft(), c.topLeft);
        EXPECT_TRUE(screen.contains(placed.frame));
    }
}

// A window with a button near its top, and a menu of three items shown under the button.
class MenuPopoverTest : public ViewsTest
{
protected:
    MenuPopoverTest()
    {
        QApplication::setFont(testFont(13));
        window.setGeometry(100, 60, 420, 300);
        button.setParent(&window);
        button.setGeometry(20, 20, 140, 28);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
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
    ~MenuPopoverTest() override
    {
        if (popover)
            popover->close();
        popover.reset();
        settle();
    }

    std::shared_ptr<Popover> show()
    {
        popover = model->showInPopover(button.rect(), &button, 240);
        settle();
        return popover;
    }
    MenuViewController &menu() const
    {
        return *std::dynamic_pointer_cast<MenuViewController>(popover->contentViewController());
    }
    MenuListViewController &screen() const { return *menu().topViewController(); }

    QWidget window;
    QPushButton button{QStringLiteral("Options")};
    std::shared_ptr<MenuModel> model;
    std::shared_ptr<Popover> popover;
    QStringList ran;
};

TEST_F(MenuPopoverTest, OpensBelowTheButtonWithoutArrowAndSaysSo)
{
    show();
    ASSERT_TRUE(popover->isShown());
    EXPECT_EQ(popover->behavior(), Popover::Behavior::transient);
    EXPECT_TRUE(popover->shouldHideArrow());
    EXPECT_FALSE(popover->animates());
    EXPECT_EQ(popover->shownEdge(), Popover::Edge::maxY);
    QWidget *shown = popover->popoverWindow();
    ASSERT_TRUE(shown && shown->isVisible());
    const QRect buttonFrame(button.mapToGlobal(QPoint()), button.size());
    // The window starts right under the anchor rectangle moved up by the hidden arrow's 5 points.
    EXPECT_EQ(shown->geometry().top(), buttonFrame.bottom() + 1 - Popover::hiddenArrowShift);
    EXPECT_EQ(shown->x() + shown->width() / 2, buttonFrame.x() + buttonFrame.width() / 2);
    // Three dropdown rows of 38, a header of 30, a separator of 9, the search bar of 41; 240 wide.
    EXPECT_EQ(menu().preferredContentSize(), QSize(240, 30 + 38 * 3 + 9 + 41));
    EXPECT_EQ(screen().rowIds(), (QStringList{QStringLiteral("header:edit"), QStringLiteral("rename"),
                                              QStringLiteral("copy"), QStringLiteral("separator_0"),
                                              QStringLiteral("delete")}));
}

TEST_F(MenuPopoverTest, FlipsAboveWhenThereIsNoRoomBelow)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    window.move(100, available.bottom() - 120);
    settle();
    show();
    EXPECT_EQ(popover->shownEdge(), Popover::Edge::minY);
    EXPECT_LE(popover->popoverWindow()->geometry().bottom(), button.mapToGlobal(QPoint()).y());
    EXPECT_TRUE(available.contains(popover->popoverWindow()->geometry()));
}

TEST_F(MenuPopoverTest, RunningOneOfItsItemsClosesItAndAnotherModelsItemDoesNot)
{
    show();
    const auto stranger = makeItem(QStringLiteral("rename"), QStringLiteral("Rename"));
    const auto submenu = MenuModel::create({stranger});
    stranger->performAction();
    EXPECT_TRUE(popover->isShown());
    // Not an item at all: a sender that merely uses the name.
    int notAnItem = 0;
    NotificationCenter::defaultCenter().post(MenuItem::didPerformActionNotification, &notAnItem);
    EXPECT_TRUE(popover->isShown());

    model->itemWithId(QStringLiteral("rename"))->performAction();
    EXPECT_FALSE(popover->isShown());
    EXPECT_FALSE(popover->popoverWindow()->isVisible());
    EXPECT_EQ(ran, QStringList{QStringLiteral("rename")});
}

TEST_F(MenuPopoverTest, TheSubscriptionEndsWithThePopover)
{
    show();
    ASSERT_EQ(popover->subscriptions().size(), 1); // the observation that closes it
    bool released = false;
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
    std::weak_ptr<Popover> weak = show();
    popover.reset();
    settle();
    ASSERT_FALSE(weak.expired());
    model->itemWithId(QStringLiteral("delete"))->performAction();
    settle();
    EXPECT_TRUE(weak.expired());
}

TEST_F(MenuPopoverTest, SearchFiltersAndKeysRunTheSelectedItem)
{
    show();
    QLineEdit *field = screen().searchTextField();
    ASSERT_TRUE(field->isVisible());
    QTest::keyClicks(field, QStringLiteral("re"));
    EXPECT_EQ(screen().rowIds(), (QStringList{QStringLiteral("rename"), QStringLiteral("delete")}));
    EXPECT_EQ(screen().selectedItemId(), QStringLiteral("rename"));
    QTest::keyClicks(field, QStringLiteral("zz"));
    EXPECT_EQ(screen().rowIds(), QStringList{QStringLiteral("emptyState")});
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

TEST_F(MenuPopoverTest, AClickOnARowRunsIt)
{
    show();
    QListView *list = screen().listView();
    const QRect row = list->visualRect(list->model()->index(4, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(ran, QStringList{QStringLiteral("delete")});
    EXPECT_FALSE(popover->isShown());
}

TEST_F(MenuPopoverTest, AClickOutsideOrEscapeClosesIt)
{
    int closes = 0;
    show();
    popover->setDidCloseHandler([&] { ++closes; });
    QWidget *shown = popover->popoverWindow();
    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(-30, shown->height() + 40));
    settle();
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(ran.isEmpty());

    show();
    QTest::keyClick(screen().searchTextField(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(popover->isShown());
}

TEST_F(MenuPopoverTest, RendersTheMenu)
{
    show();
    QTest::keyClick(screen().searchTextField(), Qt::Key_Down);
    QWidget *shown = popover->popoverWindow();
    QImage image(shown->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(0x80, 0x80, 0x80));
    shown->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered-menus");
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + QStringLiteral("/menu-popover.png")));

    // The selected row is darker than its unselected neighbour (the selection is a dark veil in the
    // light theme), and the body is opaque.
    QListView *list = screen().listView();
    const auto sample = [&](int row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        const QPoint point = list->viewport()->mapTo(shown, QPoint(rect.left() + 12, rect.center().y()));
        return image.pixelColor(point * 2);
    };
    EXPECT_LT(sample(2).lightness(), sample(1).lightness());
    EXPECT_EQ(sample(1).alpha(), 255);
}

} // namespace
} // namespace murvane::test
