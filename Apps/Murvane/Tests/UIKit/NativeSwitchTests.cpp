// The labelled switch: where its parts sit, what a flip reports, and what an update changes.
#include "../Support/WindowTestFixture.h"

#include "Murvane/UIKit/NativeSwitch.h"

#include "MurvaneUI/Controls/Switch.h"

#include <QLabel>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

using NativeSwitchView = WindowTest;

// Each pass builds a new view at 320 by 24 and processes events before measuring, so pending
// layout work is done when the geometry is read.
TEST_F(NativeSwitchView, PartsSitWhereTheTitleSays)
{
    // An unset title and a set but null string must both count as unlabelled; only the third case
    // shows the label.
    for (const std::optional<QString> &title : {std::optional<QString>(), std::optional<QString>(QString()),
                                                std::optional<QString>(QStringLiteral("Record <b>calls</b>"))}) {
        NativeSwitch view({.title = title, .tooltip = QStringLiteral("Starts with the meeting")});
        view.resize(320, 24);
        view.show();
        QCoreApplication::processEvents();
        const QRect control = view.switchControl()->geometry();
        // QRect::right() is left + width - 1, hence the + 1: the control's outer edge lands at
        // 304, leaving a 16 pixel margin.
        EXPECT_EQ(control.right() + 1, 320 - 16);
        EXPECT_EQ(control.height(), 24);
        const bool labelled = title && !title->isEmpty();
        EXPECT_EQ(view.label()->isVisible(), labelled);
        if (labelled) {
            EXPECT_EQ(view.label()->geometry().left(), 16);
            EXPECT_EQ(view.label()->geometry().right() + 1, control.left() - 8);
            // The format needs its own check, because QLabel::text() returns the same string even
            // when the markup is rendered as bold.
            EXPECT_EQ(view.label()->textFormat(), Qt::PlainText);
            EXPECT_EQ(view.label()->text(), *title);
        }
        EXPECT_EQ(view.toolTip(), QStringLiteral("Starts with the meeting"));
    }
}

TEST_F(NativeSwitchView, FlipsReportTheNewPositionUpdatesDoNot)
{
    // Declared before the view because the callback holds a reference to it, so the list outlives
    // the switch.
    QList<bool> reported;
    NativeSwitch view(
            {.title = QStringLiteral("Auto-record"), .onSwitch = [&reported](bool on) { reported.append(on); }});
    view.resize(320, 24);
    view.show();
    QCoreApplication::processEvents();
    const QPoint middle = view.switchControl()->rect().center();
    QTest::mouseClick(view.switchControl(), Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseClick(view.switchControl(), Qt::LeftButton, Qt::NoModifier, middle);
    // With no isOn given the switch starts off, so the first click reports true and the second
    // false.
    EXPECT_EQ(reported, (QList<bool>{true, false}));

    // An update shows the position silently and keeps the label when it brings no title.
    view.update({.isOn = true});
    EXPECT_TRUE(view.switchControl()->isOn());
    // Still the two entries from the clicks: the update moved the switch without calling onSwitch.
    EXPECT_EQ(reported.size(), 2);
    EXPECT_EQ(view.label()->text(), QStringLiteral("Auto-record"));
    view.update({.title = QStringLiteral("Auto-record meetings"), .isOn = false});
    EXPECT_EQ(view.label()->text(), QStringLiteral("Auto-record meetings"));
    EXPECT_FALSE(view.switchControl()->isOn());
}
