// The fixed list and the control and content rows, shown offscreen in real lists and driven with
// real pointer and key events: containers kept by id, two-way bindings that write once, validation
// shown on the field, label heights, custom view placement, placeholders, and their rendering.
#include "ViewsTestFixture.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include "MurvaneCore/NotificationObservation.h"
#include "MurvaneUI/Components/List/ContentListItems.h"
#include "MurvaneUI/Components/List/ControlListItems.h"
#include "MurvaneUI/Components/List/ListViewController.h"
#include "MurvaneUI/Components/List/StaticListViewController.h"
#include "MurvaneUI/Components/Tooltip/Tooltip.h"
#include "MurvaneUI/Controls/Button.h"
#include "MurvaneUI/Controls/Dropdown.h"
#include "MurvaneUI/Controls/InternalLabel.h"
#include "MurvaneUI/Controls/Switch.h"
#include "MurvaneUI/Controls/TextField.h"
#include "MurvaneUI/Menus/MenuItem.h"
#include "MurvaneUI/Menus/MenuModel.h"
#include "MurvaneUI/Popovers/Popover.h"
#include "MurvaneUI/Views/MurvaneView.h"
#include "MurvaneUI/Views/ScrollView.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace murvane {
namespace {

using list_detail::StaticListItemContainer;

// A row whose controllers count how often they are made, bound and measured.
struct StaticRowStats
{
    // Totals over all controllers of this type, so a test compares values taken before and after a
    // step.
    int made = 0;
    int updates = 0;
    int measured = 0;
};
// Global because the controllers are made from the type named in viewType(), with no argument
// through which a test could pass its own counters.
StaticRowStats staticRowStats;

// Declared ahead because item and controller refer to each other: the controller's base class
// takes the item type, and viewType() names the controller.
class StaticRowItem;
class StaticRowController : public TypedListItemViewController<StaticRowItem>
{
public:
    StaticRowController() { ++staticRowStats.made; }
    // Defined after StaticRowItem, since the body reads the item's fields.
    ListItemViewHeight height(qreal width, const QVariant &context) override;

protected:
    // Runs when an item is bound, so a reload that binds nothing leaves the count unchanged.
    void update(const StaticRowItem &) override { ++staticRowStats.updates; }
};

class StaticRowItem : public ListItem
{
public:
    StaticRowItem(QString id, std::optional<qreal> height = 30.0) : m_id(std::move(id)), rowHeight(height) {}
    QString id() const override { return m_id; }
    ListItemViewType viewType() const override { return ListItemViewType::of<StaticRowController>(); }
    QString m_id;
    // Nothing: the row keeps the base class's answer.
    std::optional<qreal> rowHeight;
    // When true, the height is reported as uncached and a later change of rowHeight can take
    // effect. When false it is reported as a constant, which a container asks for once.
    bool uncached = false;
};

ListItemViewHeight StaticRowController::height(qreal width, const QVariant &context)
{
    // Counted before the branches, so calls answered by the base class are included.
    ++staticRowStats.measured;
    const auto &item = representedListItem();
    // Without a bound item, or with an item that gives no height, the base class decides. Its
    // answer is 56, as the content height test shows.
    if (!item || !item->rowHeight)
        return TypedListItemViewController::height(width, context);
    // With the default rowHeight of 30 and uncached false, this answers constant(30).
    return item->uncached ? ListItemViewHeight::uncached(*item->rowHeight) : ListItemViewHeight::constant(*item->rowHeight);
}

std::shared_ptr<StaticRowItem> staticRow(const QString &id, std::optional<qreal> height = 30.0)
{
    return std::make_shared<StaticRowItem>(id, height);
}

// The containers in the list's stack, top to bottom.
QList<list_detail::StaticListItemContainer *> shownContainers(StaticListViewController &list)
{
    QList<list_detail::StaticListItemContainer *> shown;
    // The walk goes through the layout and not through the child widgets, because layout order is
    // the order on screen. Layout entries that are not row containers are skipped.
    QLayout *stack = list.verticalStackView()->layout();
    for (int index = 0; index < stack->count(); ++index)
        if (auto *found = qobject_cast<list_detail::StaticListItemContainer *>(stack->itemAt(index)->widget()))
            shown.append(found);
    return shown;
}

// Every container the list holds, shown or not.
qsizetype containerCount(StaticListViewController &list)
{
    // The search covers the whole widget tree. Compared with shownContainers(), it tells a removed
    // container from one that is merely out of the stack.
    return list.view()->findChildren<list_detail::StaticListItemContainer *>().size();
}

QStringList shownIds(StaticListViewController &list)
{
    QStringList ids;
    for (const auto *container : shownContainers(list))
        ids.append(container->item()->id());
    return ids;
}

void settleEvents()
{
    // Work posted while one round runs can be delivered by the next. The final processEvents()
    // also handles window system events, which sendPostedEvents() does not fetch.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// A fixed list that fills a window of 320 by 400. The window stays hidden until showWindow(), so a
// test decides whether its items arrive before or after the list has a size.
class StaticListTest : public test::ViewsTest
{
protected:
    StaticListTest()
    {
        // The counters outlive a test, so each one starts them from zero.
        staticRowStats = {};
        // The font applies to the whole application and keeps label heights independent of the
        // desktop's own font.
        QApplication::setFont(testFont(13));
        window.resize(320, 400);
        auto *layout = new QVBoxLayout(&window);
        // Without margins the list gets the full window width, and rows start at its top edge.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(list.view());
    }
    void showWindow()
    {
        window.show();
        // The layout is applied at once, so the list has its size before the posted events are
        // delivered.
        window.layout()->activate();
        settleEvents();
    }

    QWidget window;
    // Declared after the window, so it is destroyed first, while the window that its view was laid
    // out in still exists.
    StaticListViewController list;
};

TEST_F(StaticListTest, ItemsSetBeforeTheListHasASizeAreBuiltAtTheFirstLayout)
{
    list.setItems({staticRow("a"), staticRow("b"), staticRow("c")});
    // Without a size the list only notes that a reload is due. No container and no controller
    // exists yet.
    EXPECT_TRUE(list.reloadWhenNonEmptyBounds());
    EXPECT_EQ(containerCount(list), 0);
    EXPECT_EQ(staticRowStats.made, 0);

    showWindow();
    EXPECT_FALSE(list.reloadWhenNonEmptyBounds());
    EXPECT_EQ(shownIds(list), (QStringList{"a", "b", "c"}));
    // Stacked top to bottom at the rows' own heights, as wide as the list.
    const auto containers = shownContainers(list);
    // The second row starts at y = 30, directly below the first row's 30.
    EXPECT_EQ(containers[1]->geometry(), QRect(0, 30, list.view()->width(), 30));
}

TEST_F(StaticListTest, ReloadsKeepContainersByIdMoveThemAndDropTheGoneOnes)
{
    auto a = staticRow("a"), b = staticRow("b"), c = staticRow("c");
    showWindow();
    list.setItems({a, b, c});
    // The pointers and counters taken here are the baseline. Any rebuilt controller or repeated
    // binding in the next reload would differ from them.
    ListItemViewController *controllerOfA = list.itemView(*a);
    ListItemViewController *controllerOfC = list.itemView(*c);
    const int made = staticRowStats.made;
    const int updates = staticRowStats.updates;

    // This reload drops b and swaps the order of the other two, using the same item objects.
    list.setItems({c, a});
    EXPECT_EQ(shownIds(list), (QStringList{"c", "a"}));
    EXPECT_EQ(list.itemView(*a), controllerOfA);
    EXPECT_EQ(list.itemView(*c), controllerOfC);
    EXPECT_EQ(staticRowStats.made, made);
    EXPECT_EQ(staticRowStats.updates, updates) << "the same item objects are not bound again";
    EXPECT_EQ(list.itemView(*b), nullptr);
    // Counting every container, and not just the shown ones, proves that the one for b is gone and
    // not only hidden.
    EXPECT_EQ(containerCount(list), 2);
    EXPECT_EQ(shownContainers(list).size(), 2);

    // A new object under a known id binds the same controller again; two items with one id share
    // one container, bound to the later one.
    auto newA = staticRow("a", 80.0);
    // The heights 80 and 90 both differ from the original 30, so the final height tells which
    // answer the container uses.
    auto otherA = staticRow("a", 90.0);
    list.setItems({newA, c, otherA});
    EXPECT_EQ(list.itemView(*newA), controllerOfA);
    // newA comes first in the list and otherA last, and the controller ends up with the last one.
    EXPECT_EQ(controllerOfA->representedObject(), otherA);
    EXPECT_EQ(shownIds(list).count("a"), 1);
    // The container keeps its first cached constant height.
    EXPECT_EQ(list.container(otherA)->height(), 30);
}

TEST_F(StaticListTest, ContentHeightSumsTheRowsUpToTheCap)
{
    showWindow();
    struct Case
    {
        QList<ListItemPtr> items;
        qreal maxHeight;
        qreal expected;
    };
    // The rows add up to 30 + 50 = 80. A cap of 40 cuts that to 40, a cap of 500 leaves it alone,
    // and 0 means no cap. An empty list is 0 high.
    const Case cases[] = {
        {{staticRow("a"), staticRow("b", 50.0)}, 0, 80},
        {{staticRow("a"), staticRow("b", 50.0)}, 40, 40},
        {{staticRow("a"), staticRow("b", 50.0)}, 500, 80},
        {{}, 0, 0},
        // A row that keeps the base answer is 56 high.
        {{staticRow("d", std::nullopt)}, 0, 56},
    };
    for (const Case &one : cases) {
        list.setItems(one.items);
        EXPECT_EQ(list.contentHeight(one.maxHeight), one.expected) << one.maxHeight;
    }
    // A constant answer is asked once per container.
    const int measured = staticRowStats.measured;
    // The list still holds row "d" from the last case, so these calls also show that the base
    // class's answer is cached.
    list.contentHeight(0);
    list.contentHeight(0);
    EXPECT_EQ(staticRowStats.measured, measured);
}

TEST_F(StaticListTest, AHeightChangeOfAnItemGrowsItsContainer)
{
    auto a = staticRow("a"), b = staticRow("b");
    // The height must be uncached here. A constant one would be kept from the first layout, and
    // the container would stay at 30.
    a->uncached = true;
    showWindow();
    list.setItems({a, b});
    // The first layout settles at the old height, which puts b at y = 30, so the later move can
    // only come from the change.
    settleEvents();
    a->rowHeight = 70;
    // Writing rowHeight is a plain field assignment that the list cannot notice. The notification,
    // sent with the item as its object, is what makes it measure again.
    NotificationCenter::defaultCenter().post(ListItem::itemHeightChangedNotification, a.get());
    // The new position arrives through a later layout, so the test waits for it. Row b starts
    // where a ends, at 70.
    EXPECT_TRUE(test::waitUntil([&] { return shownContainers(list)[1]->y() == 70; }, 5000));
    EXPECT_EQ(shownContainers(list)[0]->height(), 70);
}

TEST_F(StaticListTest, ScrollsToAKnownItemOnly)
{
    QList<ListItemPtr> items;
    // 40 rows of 30 make 1200, three times the window's height, so row 30 is out of view at first.
    for (int index = 0; index < 40; ++index)
        items.append(staticRow(QStringLiteral("r%1").arg(index)));
    showWindow();
    list.setItems(items);
    settleEvents();
    EXPECT_TRUE(list.scrollToItem(*items[30], false, false));
    const qreal top = list.scrollView()->clipBounds().top();
    // Row 30 covers 900 to 930. To show all of it in a height of 400, the top must be at least 930
    // - 400 = 530 and at most 900. The extra 1 leaves room for rounding.
    EXPECT_GT(top, 30 * 30 + 30 - 400 - 1);
    EXPECT_LE(top, 30 * 30);
    // The item is a valid one but its id is not in the list, so the call reports false.
    EXPECT_FALSE(list.scrollToItem(*staticRow("unknown"), false, false));
}

// MARK: control rows

class ControlRowsTest : public test::ViewsTest
{
protected:
    // These rows run in a ListViewController with sections, not in the fixed list of the tests
    // above.
    ControlRowsTest()
    {
        QApplication::setFont(testFont(13));
        window.resize(360, 420);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(list.view());
    }
    ~ControlRowsTest() override
    {
        // A popover is a window of its own and could outlast the test. Closing it here also covers
        // a test that an ASSERT ended early.
        if (QWidget *shown = shownPopoverWindow())
            shown->close();
        settleEvents();
    }
    // The window of the popover on screen, if one is.
    static QWidget *shownPopoverWindow()
    {
        // Qt lists hidden top-level widgets too, so the name alone is not enough and visibility is
        // checked as well.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("popoverWindow") && top->isVisible())
                return top;
        return nullptr;
    }
    ::testing::AssertionResult showItems(QList<ListItemPtr> items)
    {
        list.setSections({DefaultListSection::create(QStringLiteral("controls"), nullptr, std::move(items))});
        window.show();
        // The tests on focus and key input depend on an active window.
        window.activateWindow();
        window.layout()->activate();
        // Rows are laid out now, since the tests ask for row controllers and rectangles as soon as
        // this returns.
        list.layoutRows();
        settleEvents();
        // The result is returned and not asserted here, because an ASSERT inside a helper would
        // end only the helper. Callers wrap the call in ASSERT_TRUE and so stop the test itself.
        if (!QTest::qWaitForWindowActive(&window, test::kHangGuardMs))
            return ::testing::AssertionFailure() << "window never became active";
        return ::testing::AssertionSuccess();
    }
    template<typename Controller>
    Controller *rowOf(const ListItem &item)
    {
        // Gives null both when the item has no controller and when the controller has another
        // type, so callers check it before use.
        return dynamic_cast<Controller *>(list.itemView(item));
    }

    QWidget window;
    ListViewController list;
};

TEST_F(ControlRowsTest, ACheckboxRowFollowsItsStateAndWritesAClickOnce)
{
    auto item = std::make_shared<CheckboxListItem>("c", "Record system audio", QColor(Qt::red), std::nullopt,
                                                   Checkbox::State::mixed);
    // Every change of the item's state is recorded here, whether it comes from code or from a
    // click.
    QList<Checkbox::State> written;
    auto token = item->state.observe(ObserverNotification::change,
                                     [&](const Checkbox::State &value, const Checkbox::State &) { written.append(value); });
    ASSERT_TRUE(showItems({item}));
    auto *row = rowOf<CheckboxListItemViewController>(*item);
    ASSERT_TRUE(row);
    Checkbox *box = row->checkbox();
    EXPECT_EQ(box->state(), Checkbox::State::mixed);
    EXPECT_EQ(box->title(), QStringLiteral("Record system audio"));

    item->state.setValue(Checkbox::State::off);
    EXPECT_EQ(box->state(), Checkbox::State::off);
    // The change to off was recorded as well, so it is cleared to leave only what the click
    // writes.
    written.clear();

    // The click aims at the middle of the box itself and not of the whole control. From off it
    // leads to on, and the single entry shows that the two-way binding does not write the value
    // back again.
    QTest::mouseClick(box, Qt::LeftButton, {}, box->boxRect().center().toPoint());
    EXPECT_EQ(written, (QList<Checkbox::State>{Checkbox::State::on}));
    EXPECT_EQ(box->state(), Checkbox::State::on);
    // Top 8, no bottom constraint: the row is the box plus 16.
    EXPECT_EQ(list.rectOfRow(0).height(), list_detail::intrinsicSizeOf(*box).height() + 16);
    EXPECT_EQ(box->geometry().topLeft(), QPoint(16, 8));
}

TEST_F(ControlRowsTest, ASwitchRowFollowsItsValueAndWritesAToggleOnce)
{
    auto item = std::make_shared<SwitchListItem>("s", "Launch at login", true);
    item->customTooltip = Tooltip(QStringLiteral("Starts with the desktop session"));
    int writes = 0;
    auto token = item->isOn.observe(ObserverNotification::change, [&](const bool &, const bool &) { ++writes; });
    ASSERT_TRUE(showItems({item}));
    auto *row = rowOf<SwitchListItemViewController>(*item);
    ASSERT_TRUE(row);
    Switch *toggle = row->switchControl();
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(row->label()->stringValue(), QStringLiteral("Launch at login"));
    // The tooltip belongs to the label, not to the switch.
    EXPECT_TRUE(Tooltip::tooltip(row->label()));
    EXPECT_FALSE(Tooltip::tooltip(toggle));

    // First the direction from item to switch; the click below then tests the way back.
    item->isOn.setValue(false);
    EXPECT_FALSE(toggle->isOn());
    // The observer counted the change made from code too, so the count restarts before the click.
    writes = 0;
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_TRUE(item->isOn.value());
    EXPECT_EQ(writes, 1);
    // The switch sits 16 from the right edge, centred in a row 16 taller than the switch.
    EXPECT_EQ(list.rectOfRow(0).height(), 16 + 16);
    // QRect::right() is the last pixel inside the rectangle, one less than the real edge, hence
    // the + 1. In a row 360 wide the switch ends at 344.
    EXPECT_EQ(toggle->geometry().right() + 1, row->view()->width() - 16);
}

TEST_F(ControlRowsTest, ATextFieldRowWritesTypingValidatesAndShowsTheOutcome)
{
    auto item = std::make_shared<TextFieldListItem>("t", "", "Workspace name", std::nullopt, false);
    int validations = 0;
    // The counter lets the test tell typed text, which is validated, from text set by code, which
    // is not.
    item->setValidator([&](const QString &text) -> ValidationOutcome {
        ++validations;
        if (text.size() < 3)
            return tl::unexpected(AnyError(CommonError(QStringLiteral("At least three characters"))));
        return {};
    });
    // The second field exists to take the focus away, since the error looks different with and
    // without focus.
    auto other = std::make_shared<TextFieldListItem>("u", "", "Other", std::nullopt, false);
    ASSERT_TRUE(showItems({item, other}));
    auto *row = rowOf<TextFieldListItemViewController>(*item);
    ASSERT_TRUE(row && row->textField());
    SingleLineTextField *field = row->textField();
    auto *otherRow = rowOf<TextFieldListItemViewController>(*other);
    // Empty at first: invalid at once, shown by the border while the field has no focus.
    EXPECT_TRUE(row->validationError());
    otherRow->textField()->setFocus();
    // Focus changes arrive through events, so the border is polled and not read at once.
    EXPECT_TRUE(test::waitUntil([&] { return row->textFieldContainer()->borderColorName() == ThemeColorName::errorForeground; }, 5000));
    // Without focus the border alone reports the error. The tooltip is kept for the focused field.
    EXPECT_FALSE(Tooltip::tooltip(row->textFieldContainer()));

    field->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }, 5000));
    // Two characters are one short of the limit, so the text is written to the item although it is
    // invalid.
    QTest::keyClicks(field, "ab");
    EXPECT_EQ(item->text.value(), QStringLiteral("ab"));
    // Focused and invalid: a pinned tooltip under the field and the text colour for the border.
    const auto pinned = Tooltip::tooltip(row->textFieldContainer());
    ASSERT_TRUE(pinned);
    EXPECT_TRUE(pinned->isPinned);
    EXPECT_EQ(pinned->preferredEdge, ViewEdge::centerBottomLeading);
    EXPECT_TRUE(pinned->plainText().contains(QStringLiteral("At least three characters")));
    EXPECT_EQ(row->textFieldContainer()->borderColorName(), ThemeColorName::text);

    // Focus elsewhere: the border turns to the error colour and the tooltip goes.
    otherRow->textField()->setFocus();
    EXPECT_TRUE(test::waitUntil([&] { return row->textFieldContainer()->borderColorName() == ThemeColorName::errorForeground; }, 5000));
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(Tooltip::tooltip(row->textFieldContainer()));

    // Text from code reaches the field without a validation.
    const int before = validations;
    // "abc" is long enough to pass, yet the validation count stays the same. Only the next typed
    // character brings a new verdict.
    item->text.setValue(QStringLiteral("abc"));
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
    EXPECT_EQ(validations, before);

    field->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }, 5000));
    // The character lands after "abc" and gives four characters, which clears the error and brings
    // back the normal border even with focus.
    QTest::keyClicks(field, "d");
    EXPECT_EQ(item->text.value(), QStringLiteral("abcd"));
    EXPECT_FALSE(row->validationError());
    EXPECT_EQ(row->textFieldContainer()->borderColorName(), ThemeColorName::fieldBorder);
    EXPECT_EQ(row->keyView(), field);
    // The field's height plus the padding of 4 above and below.
    EXPECT_EQ(list.rectOfRow(0).height(), list_detail::intrinsicSizeOf(*field).height() + 8);
}

TEST_F(ControlRowsTest, SecureAndPlainFieldsNeverShareAController)
{
    // Both items have the same class and differ in id and in the last argument, which makes a
    // field secure. The reuse identifier has to carry that difference, or one controller could
    // serve both kinds.
    const TextFieldListItem plain("p", "", "", std::nullopt, false);
    const TextFieldListItem secure("s", "", "", std::nullopt, true);
    EXPECT_NE(plain.reuseIdentifier(), secure.reuseIdentifier());
    EXPECT_TRUE(secure.reuseIdentifier().startsWith(QStringLiteral("Secure")));
}

TEST_F(ControlRowsTest, ANewDropdownModelKeepsTheChoiceByIdOrTakesTheFirstItem)
{
    const auto item = [](const char *id) { return MenuItem::create({.id = id, .title = QString::fromUtf8(id)}); };
    struct Case
    {
        const char *name;
        std::optional<QString> previousChoice;
        bool newMenuHasNoneItem;
        std::optional<QString> expected;
    };
    // The old menu holds z and b, the new one a and b. Choice b exists in both and stays, z is
    // gone and falls back to the first item a, and so does no choice. With a "None" entry in the
    // new menu, a lost choice becomes empty instead.
    const Case cases[] = {
        {"kept by id", QStringLiteral("b"), false, QStringLiteral("b")},
        {"gone id: first item", QStringLiteral("z"), false, QStringLiteral("a")},
        {"no previous choice: first item", std::nullopt, false, QStringLiteral("a")},
        {"none item: stays empty", QStringLiteral("z"), true, std::nullopt},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        std::shared_ptr<MenuItem> previousSelection = one.previousChoice ? item(qPrintable(*one.previousChoice)) : nullptr;
        auto previous = std::make_shared<DropdownModel>(MenuModel::create({item("z"), item("b")}), previousSelection);
        // The choice is set explicitly, so the starting state does not rest on what the
        // constructor does with its second argument.
        previous->setSelectedItem(previousSelection);
        auto dropdown = std::make_shared<DropdownListItem>("d", previous);
        std::optional<DropdownModel::NoSelectionItem> none;
        if (one.newMenuHasNoneItem)
            none = DropdownModel::NoSelectionItem{QStringLiteral("None"), std::nullopt, {}};
        auto replacement = std::make_shared<DropdownModel>(MenuModel::create({item("a"), item("b")}), nullptr, none);
        // The new model starts without a choice, so the id found at the end was put there by
        // setModel().
        replacement->setSelectedItem(nullptr);
        int updated = 0;
        dropdown->dropdownModelUpdated = [&](DropdownListItem &) { ++updated; };
        // Both the model and its choice can change in this call, yet the callback runs once.
        dropdown->setModel(replacement);
        EXPECT_EQ(replacement->selectedItemId(), one.expected);
        EXPECT_EQ(updated, 1);
    }
}

TEST_F(ControlRowsTest, ADropdownRowShowsAReplacedModelAtOnceAndFollowsEnabled)
{
    auto first = std::make_shared<DropdownModel>(MenuModel::create({MenuItem::create({.id = "a", .title = QStringLiteral("Alpha")})}), nullptr);
    auto dropdown = std::make_shared<DropdownListItem>("d", first);
    ASSERT_TRUE(showItems({dropdown}));
    auto *row = rowOf<DropdownListItemViewController>(*dropdown);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->dropdownControl()->model(), first);
    auto second = std::make_shared<DropdownModel>(MenuModel::create({MenuItem::create({.id = "b", .title = QStringLiteral("Beta")})}), nullptr);
    // The list is not given its items again. The row on screen picks up the new model from the
    // item, before any event is processed.
    dropdown->setModel(second);
    EXPECT_EQ(row->dropdownControl()->model(), second);
    dropdown->isEnabled.setValue(false);
    EXPECT_FALSE(row->dropdownControl()->isEnabled());
    EXPECT_EQ(list.rectOfRow(0).height(), list_detail::intrinsicSizeOf(*row->dropdownControl()).height() + 8);
}

TEST_F(ControlRowsTest, ButtonRowsSpanTheRowOrKeepTheirWidthAndRunTheirHandler)
{
    int clicks = 0;
    // 32 is the button's height, and the first flag makes the button span the row. The second item
    // has 40 and false in those places.
    auto full = std::make_shared<ButtonListItem>("f", "Add a workspace", std::nullopt, 32, Qt::AlignHCenter, true, true,
                                                 [&] { ++clicks; });
    auto narrow = std::make_shared<ButtonListItem>("n", "More", std::nullopt, 40, Qt::AlignHCenter, false, true, [] {});
    ASSERT_TRUE(showItems({full, narrow}));
    auto *fullRow = rowOf<ButtonListItemViewController>(*full);
    auto *narrowRow = rowOf<ButtonListItemViewController>(*narrow);
    ASSERT_TRUE(fullRow && narrowRow);
    const int width = fullRow->view()->width();
    // The button keeps 16 free on the left and right, so it is 32 narrower than the row. The
    // narrow button starts at the same corner but ends earlier.
    EXPECT_EQ(fullRow->button()->geometry(), QRect(16, 8, width - 32, 32));
    EXPECT_EQ(narrowRow->button()->geometry().topLeft(), QPoint(16, 8));
    EXPECT_LT(narrowRow->button()->width(), width - 32);
    // 8 above and 8 below the button: 8 + 32 + 8 = 48 here, and 8 + 40 + 8 = 56 for the second
    // row.
    EXPECT_EQ(list.rectOfRow(0).height(), 48);
    EXPECT_EQ(list.rectOfRow(1).height(), 56);

    QTest::mouseClick(fullRow->button(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ControlRowsTest, APopupButtonOpensItsMenuUnderItselfAndAChoiceClosesIt)
{
    // Collects a name for each handler that runs, so the final check shows which one ran and which
    // did not.
    QStringList ran;
    auto model = MenuModel::create({MenuItem::create({.id = "x", .title = QStringLiteral("Export"),
                                                      .action = MenuItem::Execute{[&] { ran << "x"; }}})});
    auto popup = std::make_shared<PopupButtonListItem>("p", "Actions", std::nullopt, 32, false, model, 220);
    // Set to show that it stays unused: a click on a popup button opens the menu and does not call
    // this handler.
    popup->actionHandler = [&] { ran << "button"; };
    // With both tooltips set, the button shows customTooltip.
    popup->tooltip = Tooltip(QStringLiteral("never shown"));
    popup->customTooltip = Tooltip(QStringLiteral("More actions"));
    ASSERT_TRUE(showItems({popup}));
    auto *row = rowOf<PopupButtonListItemViewController>(*popup);
    ASSERT_TRUE(row);
    ASSERT_TRUE(Tooltip::tooltip(row->button()));
    EXPECT_EQ(Tooltip::tooltip(row->button())->plainText(), QStringLiteral("More actions"));

    QTest::mouseClick(row->button(), Qt::LeftButton);
    settleEvents();
    // Closing the popover may delete its window. The QPointer then turns null, which the last
    // check accepts as closed.
    const QPointer<QWidget> shown = shownPopoverWindow();
    ASSERT_TRUE(shown);
    // Under the button.
    EXPECT_GT(shown->geometry().top(), row->button()->mapToGlobal(row->button()->rect().center()).y());
    EXPECT_EQ(model->maxHeight(), 144);

    // The item is run through the model, without a click in the menu. That is enough to call its
    // handler and close the popover.
    model->itemWithId("x")->performAction();
    settleEvents();
    EXPECT_EQ(ran, QStringList{"x"});
    EXPECT_TRUE(test::waitUntil([&] { return !shown || !shown->isVisible(); }, 5000));
}

// MARK: content rows

class ContentRowsTest : public StaticListTest
{
};

TEST_F(ContentRowsTest, LabelRowsWrapOrCutAndAReusedRowLosesTheOldStyle)
{
    // Long enough that it cannot fit on one line in the 288 left for text in a window 320 wide.
    const QString longText = QStringLiteral("The recording was saved, and its transcript will be ready in a few minutes");
    // This item is wrapped, right-aligned and in the secondary colour. Each of these has to be
    // gone when its controller is reused for a plain item.
    auto multi = std::make_shared<LabelListItem>("m", longText, ThemeFontStyleName::regularText, ThemeColorName::secondaryText,
                                                 true, Qt::AlignRight);
    auto single = std::make_shared<LabelListItem>("s", longText);
    showWindow();
    list.setItems({multi, single});
    settleEvents();
    auto *multiRow = static_cast<LabelListItemViewController *>(list.itemView(*multi));
    auto *singleRow = static_cast<LabelListItemViewController *>(list.itemView(*single));
    const qreal textWidth = list.view()->width() - 32;
    // At the row's width the wrapping label needs more than its one-line height, the other does not.
    EXPECT_GT(multiRow->label()->heightFor(textWidth), multiRow->label()->heightFor(100000));
    // A width of 100000 forces a single line. A label that does not wrap gives the same height for
    // any width.
    EXPECT_EQ(singleRow->label()->heightFor(textWidth), singleRow->label()->heightFor(100000));
    const auto containers = shownContainers(list);
    const qreal multiHeight = containers[0]->height();
    // The text height is rounded up to a whole number before the padding of 4 above and below is
    // added. A text height of 33.2 would give 34 + 8 = 42.
    EXPECT_EQ(multiHeight, std::ceil(multiRow->label()->heightFor(textWidth)) + 8);
    EXPECT_EQ(multiHeight, std::floor(multiHeight));
    EXPECT_GT(multiHeight, containers[1]->height());
    EXPECT_EQ(singleRow->label()->geometry().topLeft(), QPoint(16, 4));

    // The same controller for a plain item: default style again.
    auto plain = std::make_shared<LabelListItem>("m", QStringLiteral("Short"));
    plain->labelConfigurator = nullptr;
    list.setItems({plain, single});
    // The id "m" is the same as before, so the controller is the same object. The checks below
    // mean something only for a reused label, so the test stops if it is a new one.
    ASSERT_EQ(list.itemView(*plain), multiRow);
    EXPECT_EQ(multiRow->label()->textColorName(), ThemeColorName::text);
    EXPECT_EQ(multiRow->label()->fontStyleName(), ThemeFontStyleName::regularText);
    EXPECT_EQ(multiRow->label()->alignment(), Qt::AlignLeft);
    EXPECT_EQ(multiRow->label()->heightFor(20), multiRow->label()->heightFor(100000)) << "one line again";
}

TEST_F(ContentRowsTest, CustomViewsArePlacedByTheirGravity)
{
    // Makes a new widget at each call, so two items can use the same function without sharing a
    // view.
    const auto box = [] {
        auto *view = new QWidget();
        view->setFixedSize(60, 24);
        return view;
    };
    auto centred = std::make_shared<CustomViewListItem>("c", CustomViewListItem::Gravity::center, box);
    auto trailing = std::make_shared<CustomViewListItem>("t", CustomViewListItem::Gravity::trailing, box);
    auto spanning = std::make_shared<CustomViewListItem>("w", CustomViewListItem::Gravity::width, [] {
        // A line edit has no fixed width, so it can be stretched across the row.
        auto *view = new QLineEdit();
        return view;
    });
    // A controller that was never given an item still has to answer. It falls back to the default
    // of 56.
    CustomViewListItemViewController unbound;
    EXPECT_EQ(unbound.height(320, {}).height, 56);

    showWindow();
    list.setItems({centred, trailing, spanning});
    settleEvents();
    const int width = list.view()->width();
    QWidget *centredView = static_cast<CustomViewListItemViewController *>(list.itemView(*centred))->customView();
    // In a width of 320 the view starts at (320 - 60) / 2 = 130 and keeps its own size.
    EXPECT_EQ(centredView->geometry(), QRect((width - 60) / 2, 0, 60, 24));
    QWidget *trailingView = static_cast<CustomViewListItemViewController *>(list.itemView(*trailing))->customView();
    // The view ends 16 before the right edge of the list, at 304 in a width of 320.
    EXPECT_EQ(trailingView->geometry().right() + 1, width - 16);
    QWidget *spanningView = static_cast<CustomViewListItemViewController *>(list.itemView(*spanning))->customView();
    EXPECT_EQ(spanningView->x(), 16);
    // 16 are left free on both sides, which gives 288 in a width of 320.
    EXPECT_EQ(spanningView->width(), width - 32);
}

TEST_F(ContentRowsTest, PlaceholdersAreDistinctAndFiftySixHighByDefault)
{
    auto plain = std::make_shared<DefaultPlaceholderListItem>();
    auto tall = std::make_shared<DefaultPlaceholderListItem>(72.0);
    // The list keeps one container for each id. With equal ids the two placeholders would share
    // one, and only a single row would appear.
    EXPECT_NE(plain->id(), tall->id());
    const auto section = DefaultListSections::make("loading", {plain, tall});
    EXPECT_EQ(section->items().size(), 2);
    EXPECT_FALSE(section->headerItem());
    // An empty section is valid and simply holds no rows.
    EXPECT_TRUE(DefaultListSections::make("empty", {})->items().isEmpty());

    showWindow();
    list.setItems(section->items());
    settleEvents();
    EXPECT_EQ(shownContainers(list)[0]->height(), 56);
    EXPECT_EQ(shownContainers(list)[1]->height(), 72);
    auto *row = static_cast<PlaceholderListItemViewController *>(list.itemView(*plain));
    const auto style = Theme::current().fontStyle(ThemeFontStyleName::regularText);
    // The title height follows the theme's regular text at medium size, with 13 expected if the
    // theme has no such style.
    EXPECT_EQ(row->titleHeight(), style ? style->fontSize.value(TextSize::medium) : 13.0);
    // The placeholder is inset by 16 on the left and right but fills the full height of the row.
    EXPECT_EQ(row->placeholderView()->geometry(), QRect(16, 0, list.view()->width() - 32, 56));
}

TEST_F(ContentRowsTest, RendersEveryControlAndContentRow)
{
    // Taller than the fixture's 400, to give this long list of rows more space in the picture.
    window.resize(360, 640);
    auto model = std::make_shared<DropdownModel>(MenuModel::create({MenuItem::create({.id = "en", .title = QStringLiteral("English")})}), nullptr);
    AttributedString attributed(QStringLiteral("Transcripts are "));
    attributed.append(QStringLiteral("kept on this computer"),
                      {{AttributedString::Key::inlinePresentationIntent, int(AttributedString::stronglyEmphasized)}});
    attributed.append(QStringLiteral(" until you delete them."));
    auto field = std::make_shared<TextFieldListItem>("t", "Design team", "Workspace name", std::nullopt, false);
    auto secure = std::make_shared<TextFieldListItem>("k", "secret", "API key", std::nullopt, true);
    // The window is still hidden here, so the rows are built at the first showWindow() in the loop
    // below.
    list.setItems({
            std::make_shared<LabelListItem>("l", QStringLiteral("<b>Settings</b> & more"), ThemeFontStyleName::regularText,
                                            ThemeColorName::secondaryText),
            std::make_shared<AttributedLabelListItem>("al", attributed, true),
            std::make_shared<SwitchListItem>("s", "Launch at login", true),
            std::make_shared<CheckboxListItem>("c", "Record system audio", QColor(0x3b, 0x82, 0xf6), std::nullopt,
                                               Checkbox::State::on),
            std::make_shared<DropdownListItem>("d", model),
            field,
            secure,
            std::make_shared<ButtonListItem>("b", "Add a workspace", std::nullopt, 32, Qt::AlignHCenter, true, true, [] {}),
            std::make_shared<ButtonListItem>("n", "More", std::nullopt, 32, Qt::AlignHCenter, false, true, [] {}),
            std::make_shared<CustomViewListItem>("cv", CustomViewListItem::Gravity::center,
                                                 [] {
                                                     auto *view = new MurvaneView();
                                                     // A plain view would be invisible in the picture, so
                                                     // this one gets a background and rounded corners.
                                                     view->setBackgroundColorName(ThemeColorName::controlBackground);
                                                     view->setCornerRadius(6);
                                                     view->setFixedSize(120, 24);
                                                     return view;
                                                 }),
            std::make_shared<DefaultPlaceholderListItem>(),
    });
    // The items are not set again between the two passes, so the second one draws rows that
    // already exist in the changed appearance.
    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        QPalette ground = window.palette();
        // The colour is looked up after setDark(), so the ground behind the rows matches the pass
        // being drawn.
        ground.setColor(QPalette::Window, test::themed(ThemeColorName::windowBackground));
        window.setPalette(ground);
        window.setAutoFillBackground(true);
        showWindow();
        for (qreal scale : {1.0, 2.0}) {
            // The names keep the four pictures apart, for example list-items-dark@2x for the dark
            // pass at scale 2.
            const QString name = QStringLiteral("list-items-%1@%2x").arg(dark ? "dark" : "light").arg(int(scale));
            const QImage image = render(window, name, scale);
            ASSERT_FALSE(image.isNull());
        }
    }
    // The plain label shows its markup as text.
    auto *label = static_cast<LabelListItemViewController *>(list.itemView(*list.items().first()));
    EXPECT_EQ(label->label()->stringValue(), QStringLiteral("<b>Settings</b> & more"));
}

} // namespace
} // namespace murvane
