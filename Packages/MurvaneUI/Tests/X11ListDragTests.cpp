// A row dragged out of a list with the real pointer on an X server (the MurvaneUI.X11 entry runs
// this under Xvfb and openbox; skipped elsewhere): a drop target of the same program gets the row's
// content and only the actions the list allows for local targets.
#include "MurvaneTestSupport/HangGuard.h"
#include "ViewsTestFixture.h"
#include "X11Probe.h"

#include "MurvaneUI/Components/List/DefaultListItem.h"
#include "MurvaneUI/Components/List/ListViewController.h"

#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

namespace murvane::ui {
namespace {

// Takes any drop and remembers what it was offered and what it took.
class DropRecorder : public QWidget
{
public:
    DropRecorder() { setAcceptDrops(true); }
    Qt::DropActions offered;
    Qt::DropAction proposed = Qt::IgnoreAction;
    Qt::DropAction performed = Qt::IgnoreAction;
    QString text;
    bool dropped = false;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        offered = event->possibleActions();
        proposed = event->proposedAction();
        event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent *event) override
    {
        text = event->mimeData()->text();
        event->acceptProposedAction();
        performed = event->dropAction();
        dropped = true;
    }
};

class X11ListDrag : public test::ViewsTest
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb") || !murvane::test::X11Probe::connection())
            GTEST_SKIP() << "needs an X server (run by the MurvaneUI.X11 test entry)";
    }
};

TEST_F(X11ListDrag, ALocalDropGetsTheRowsContentWithTheLocalActionsOnly)
{
    QWidget window;
    window.setGeometry(100, 100, 320, 300);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    ListViewController list;
    layout->addWidget(list.view(), 1);
    auto *target = new DropRecorder();
    target->setMinimumHeight(120);
    layout->addWidget(target);

    auto item = DefaultListItem::create({.id = "a", .title = "Weekly sync"});
    item->dragNDropContentProvider = [] {
        auto *data = new QMimeData();
        data->setText(QStringLiteral("meeting-a"));
        return data;
    };
    list.setSections({DefaultListSection::create(QStringLiteral("s"), nullptr, {item})});
    list.setDraggingSourceOperationMask(Qt::CopyAction, true);
    list.setDraggingSourceOperationMask(Qt::CopyAction | Qt::MoveAction, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::kHangGuardMs));
    list.layoutRows();

    const QPoint from = list.view()->mapToGlobal(list.rectOfRow(0).center().toPoint());
    const QPoint to = target->mapToGlobal(target->rect().center());
    // The pauses only pace the pointer like a hand; the test waits for the drop itself.
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {"mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.3", "mousedown", "1",
                   "sleep", "0.2", "mousemove", QString::number(from.x() + 12), QString::number(from.y() + 12), "sleep",
                   "0.3", "mousemove", QString::number(to.x()), QString::number(to.y()), "sleep", "0.3", "mousemove",
                   QString::number(to.x() + 3), QString::number(to.y() + 2), "sleep", "0.3", "mouseup", "1"});
    ASSERT_TRUE(test::waitUntil([&] { return target->dropped; }, 20000));
    test::waitForFinished(xdotool);
    EXPECT_EQ(target->text, QStringLiteral("meeting-a"));
    // Other programs may move it; this one only copies.
    EXPECT_EQ(target->offered, Qt::DropActions(Qt::CopyAction));
    EXPECT_EQ(target->proposed, Qt::CopyAction);
    EXPECT_EQ(target->performed, Qt::CopyAction);
}

} // namespace
} // namespace murvane::ui
