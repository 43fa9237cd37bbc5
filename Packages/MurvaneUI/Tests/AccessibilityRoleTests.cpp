// Painted widgets in the role they draw, as assistive technology reads them, and symbol buttons
// named by their help tooltips.
#include "MurvaneUI/Controls/AccessibilityRole.h"

#include <QAccessible>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

using namespace murvane;

namespace {

// A widget that paints a control and takes its clicks itself, as the application's painted rows do.
class PaintedRow final : public QWidget
{
public:
    int clicks = 0;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()))
            ++clicks;
    }
};

// The role Qt's own interface of the widget gives, as a screen reader walking to it finds it.
QAccessible::Role roleOf(QWidget &widget)
{
    QAccessibleInterface *found = QAccessible::queryAccessibleInterface(&widget);
    return found ? found->role() : QAccessible::NoRole;
}

} // namespace

// The role holds whatever was set before it (a name or a state, which an active screen reader
// hears of at once), on a plain widget and on a Qt button alike; a press clicks the widget.
TEST(AccessibilityRole, APaintedWidgetReadsInItsRoleAndAScreenReaderCanPressIt)
{
    PaintedRow row;
    row.resize(120, 30);
    row.setAccessibleName(QStringLiteral("Share"));
    EXPECT_EQ(roleOf(row), QAccessible::Client) << "the fixture's widget is a filler before it has a role";
    NSAccessibility::setAccessibilityRole(&row, QAccessible::Button);
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(&row);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Share"));
    QAccessibleActionInterface *actions = button->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(row.clicks, 1);

    QToolButton chevron;
    chevron.setEnabled(false);
    EXPECT_EQ(roleOf(chevron), QAccessible::Button);
    NSAccessibility::setAccessibilityRole(&chevron, QAccessible::Graphic);
    EXPECT_EQ(roleOf(chevron), QAccessible::Graphic) << "a symbol drawn on a disabled button is a picture";

    PaintedRow engine;
    NSAccessibility::setAccessibilityRole(&engine, QAccessible::RadioButton);
    NSAccessibility::setAccessibilityChecked(&engine, true);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&engine)->state().checked);
    NSAccessibility::setAccessibilityChecked(&engine, false);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(&engine)->state().checked);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&engine)->state().checkable);
}

// A button that shows only a symbol is named by its tooltip, follows a later tooltip, and keeps a
// name given otherwise; a button with a text of its own keeps that; a field is named by its
// placeholder as it shows.
TEST(AccessibilityRole, SymbolButtonsAndFieldsAreNamedByTheirHelpUnlessNamedOtherwise)
{
    NSAccessibility::nameControlsByTheirHelp();
    QToolButton symbol;
    symbol.setToolTip(QStringLiteral("Download audio"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&symbol)->text(QAccessible::Name),
              QStringLiteral("Download audio"));
    symbol.setToolTip(QStringLiteral("Delete note"));
    EXPECT_EQ(symbol.accessibleName(), QStringLiteral("Delete note"));

    QToolButton named;
    named.setAccessibleName(QStringLiteral("Close"));
    named.setToolTip(QStringLiteral("Close the sheet (Esc)"));
    EXPECT_EQ(named.accessibleName(), QStringLiteral("Close"));

    QToolButton titled;
    titled.setText(QStringLiteral("1x"));
    titled.setToolTip(QStringLiteral("Playback speed"));
    EXPECT_EQ(titled.accessibleName(), QString());

    QLineEdit search;
    search.setPlaceholderText(QStringLiteral("Search notes"));
    search.show();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&search)->text(QAccessible::Name), QStringLiteral("Search notes"));
    QLineEdit title;
    title.setAccessibleName(QStringLiteral("Title"));
    title.setPlaceholderText(QStringLiteral("Untitled"));
    title.show();
    EXPECT_EQ(title.accessibleName(), QStringLiteral("Title"));
}

// A popup shown over a window (a popover, a menu) is one of the application's windows as a screen
// reader walks down from the application, with its rows, found back at its index; hidden again, it
// is gone from the list. (Qt's own list of the application's windows leaves popups out.)
TEST(AccessibilityRole, AShownPopupIsAWindowOfTheApplicationWithItsRows)
{
    NSAccessibility::listShownPopups();
    QWidget window;
    window.resize(200, 120);
    window.show();
    QWidget popup(&window, Qt::Popup);
    popup.setAccessibleName(QStringLiteral("Share"));
    auto *row = new QToolButton(&popup);
    row->setText(QStringLiteral("Copy web link"));
    popup.resize(120, 40);
    const auto popupIndex = [&]() -> int {
        QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
        for (int i = 0; application && i < application->childCount(); ++i)
            if (QAccessibleInterface *child = application->child(i); child && child->object() == &popup)
                return i;
        return -1;
    };
    EXPECT_EQ(popupIndex(), -1) << "a popup not shown is listed";
    popup.show();
    const int index = popupIndex();
    ASSERT_GE(index, 0) << "the shown popup is not among the application's windows";
    QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
    QAccessibleInterface *shown = application->child(index);
    EXPECT_EQ(application->indexOfChild(shown), index);
    EXPECT_EQ(shown->parent(), application);
    EXPECT_EQ(shown->text(QAccessible::Name), QStringLiteral("Share"));
    ASSERT_EQ(shown->childCount(), 1);
    EXPECT_EQ(shown->child(0)->text(QAccessible::Name), QStringLiteral("Copy web link"));
    EXPECT_GE(application->indexOfChild(QAccessible::queryAccessibleInterface(&window)), 0)
            << "the window itself is no longer listed";
    popup.hide();
    EXPECT_EQ(popupIndex(), -1) << "a popup closed again is still listed";
}
