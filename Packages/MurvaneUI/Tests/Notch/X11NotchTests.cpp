// The island's panel on a real X server with a window manager (the MurvaneUI.X11 test entry runs
// these under Xvfb and openbox; elsewhere they are skipped). The pointer is moved and clicked with
// xdotool, as a person would; screenshots of the desktop are kept under the build folder.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/X11Shapes.h"
#include "../X11Probe.h"

#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvanePlatform/X11Desktop/X11Desktop.h"
#include "MurvaneUI/Notch/NotchContent.h"
#include "MurvaneUI/Notch/NotchExpandedPanel.h"
#include "MurvaneUI/Notch/NotchLayout.h"
#include "MurvaneUI/Notch/NotchPanelController.h"

#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace murvane {
namespace {

template<typename Condition>
bool waitForDesktop(Condition condition, int milliseconds = 10000)
{
    return test::waitUntil(condition, milliseconds);
}

void xdotool(const QStringList &arguments)
{
    test::runProgram(QStringLiteral("xdotool"), arguments);
}

void moveAndClick(QPoint at, bool click)
{
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    if (click)
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// A window of another kind beneath the island that counts the clicks it gets.
class ClickCounter : public QWidget
{
public:
    ClickCounter()
    {
        setWindowTitle(QStringLiteral("beneath"));
        setStyleSheet(QStringLiteral("background: #6b8fb8;"));
    }
    int clicks = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++clicks; }
};

void saveDesktop(const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(folder);
    const QSize size = QGuiApplication::primaryScreen()->geometry().size() * QGuiApplication::primaryScreen()->devicePixelRatio();
    test::runProgram(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                                 QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-video_size"),
                                                 QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), QStringLiteral("-i"),
                                                 QString::fromLocal8Bit(qgetenv("DISPLAY")), QStringLiteral("-frames:v"),
                                                 QStringLiteral("1"), folder + u'/' + name + QStringLiteral(".png")});
}

class X11Notch : public testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb") || !murvane::test::X11Probe::connection())
            GTEST_SKIP() << "needs an X server (run by the MurvaneUI.X11 test entry)";
        model = std::make_unique<NotchModel>(NotchStrings(), NotchActions(), std::make_shared<NotchMainScheduler>(&timers));
        model->setMeetingTitle(QStringLiteral("Weekly product sync"));
        model->setElapsed(421);
        controller = std::make_unique<NotchPanelController>(model.get());
        beneath.setGeometry(QGuiApplication::primaryScreen()->geometry().adjusted(0, 0, 0, -200));
        beneath.show();
        ASSERT_TRUE(waitForDesktop([&] { return beneath.isVisible() && beneath.windowHandle()->isExposed(); }));
    }
    void TearDown() override
    {
        controller.reset();
        model.reset();
    }

    NotchPanel *panel() const { return controller->panel(); }
    // The island as the panel shows it.
    NotchRootView *islandView() const { return panel()->findChild<NotchRootView *>(); }
    QRect islandOnScreen() const { return controller->islandHitRect().adjusted(4, 4, -4, -4).toRect(); }

    TimerScheduler timers;
    ClickCounter beneath;
    std::unique_ptr<NotchModel> model;
    std::unique_ptr<NotchPanelController> controller;
};

TEST_F(X11Notch, PanelSitsAtTheTopCentreAboveEverythingWithoutFocus)
{
    model->showLive();
    controller->present();
    ASSERT_TRUE(waitForDesktop([&] { return panel()->windowHandle() && panel()->windowHandle()->isExposed(); }));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_TRUE(waitForDesktop([&] { return panel()->geometry().top() == screen.top(); }));
    EXPECT_EQ(panel()->geometry().center().x(), screen.center().x());
    const QRect island = islandOnScreen();
    EXPECT_EQ(island.top(), screen.top());
    EXPECT_NEAR(island.center().x(), screen.center().x(), 1);
    const auto states = murvane::test::X11Probe::windowStates(panel()->windowHandle());
    ASSERT_TRUE(states);
    for (const char *state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(states->contains(QLatin1String(state))) << state;
    EXPECT_EQ(murvane::test::X11Probe::acceptsFocus(panel()->windowHandle()), false);
    test::spinFor(300);
    saveDesktop(QStringLiteral("x11-notch-collapsed"));
}

TEST_F(X11Notch, ClicksOutsideTheIslandReachTheWindowBeneath)
{
    model->showLive();
    controller->present();
    ASSERT_TRUE(waitForDesktop([&] { return panel()->windowHandle() && panel()->windowHandle()->isExposed(); }));
    test::spinFor(300);
    // A point inside the panel's frame but well beside the island.
    const QRect frame = panel()->geometry();
    const QPoint beside(frame.left() + 30, frame.top() + 200);
    ASSERT_FALSE(controller->islandHitRect().contains(beside));
    moveAndClick(beside, true);
    EXPECT_TRUE(waitForDesktop([&] { return beneath.clicks == 1; })) << "the click passed through the panel";
    EXPECT_TRUE(test::x11InputShape(panel()->windowHandle()).isEmpty() || !model->isPointerInside());
}

TEST_F(X11Notch, HoverTurnsThePillIntoTheCardAndAClickElsewhereClosesAMenu)
{
    model->showLive();
    controller->present();
    ASSERT_TRUE(waitForDesktop([&] { return panel()->windowHandle() && panel()->windowHandle()->isExposed(); }));
    moveAndClick(islandOnScreen().center(), false);
    ASSERT_TRUE(waitForDesktop([&] { return model->liveView() == NotchModel::LiveView::hover; }));
    test::spinFor(800);
    saveDesktop(QStringLiteral("x11-notch-hover"));
    model->toggleMenu(NotchModel::Menu::stop);
    ASSERT_TRUE(model->openMenu());
    // A click in another program, far from the panel.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    moveAndClick(QPoint(screen.left() + 40, screen.bottom() - 260), true);
    EXPECT_TRUE(waitForDesktop([&] { return !model->openMenu(); }));
    EXPECT_TRUE(waitForDesktop([&] { return model->liveView() == NotchModel::LiveView::collapsed; }));
    EXPECT_TRUE(waitForDesktop([&] { return beneath.clicks == 1; }));
}

// The saved card comes up where the person's pointer rests (on the Stop button they pressed, on the
// toolbar of the window beneath): it goes by itself after its 4 s, and a click there without a move
// reaches the window beneath. A pointer moved onto the card holds it, as before.
TEST_F(X11Notch, ACardShownUnderAPointerAtRestGoesByItselfAndLetsItsClickThrough)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint rest(screen.center().x(), screen.top() + 24);
    moveAndClick(rest, false);
    ASSERT_TRUE(waitForDesktop([&] { return QCursor::pos() == rest; }));
    const NotchStopped saved{.saved = true, .title = QStringLiteral("Recording saved"),
                             .subtitle = QStringLiteral("Notes are on their way")};
    model->showStopped(saved);
    controller->present();
    ASSERT_TRUE(waitForDesktop([&] { return panel()->windowHandle() && panel()->windowHandle()->isExposed(); }));
    ASSERT_TRUE(controller->islandHitRect().contains(rest)) << "the card does not come up over the pointer";
    test::spinFor(300);
    saveDesktop(QStringLiteral("x11-notch-saved-under-pointer"));
    EXPECT_FALSE(model->isPointerInside()) << "a pointer at rest counts as hovering the card";
    moveAndClick(rest, true);
    EXPECT_TRUE(waitForDesktop([&] { return beneath.clicks == 1; })) << "the click meant for the window beneath went to the card";
    EXPECT_TRUE(waitForDesktop([&] { return model->scenario() == NotchModel::Scenario::hidden; }, 30000))
            << "the card stayed under a pointer at rest";

    // Moved onto the card, the pointer holds it.
    moveAndClick(QPoint(screen.left() + 40, screen.bottom() - 260), false);
    model->showStopped(saved);
    controller->present();
    ASSERT_TRUE(waitForDesktop([&] { return model->scenario() == NotchModel::Scenario::stopped; }));
    moveAndClick(islandOnScreen().center(), false);
    ASSERT_TRUE(waitForDesktop([&] { return model->isPointerInside(); }));
    test::spinFor(5000);
    EXPECT_EQ(model->scenario(), NotchModel::Scenario::stopped) << "the card went while the pointer was on it";
}

// A person moves onto the reminder's Record and clicks at once: the press comes with the motion,
// before the island has seen the pointer arrive. It records, and the window beneath gets nothing.
TEST_F(X11Notch, AClickTheInstantThePointerReachesTheReminderRecordRecords)
{
    int recorded = 0;
    NotchActions actions;
    actions.reminderPrimary = [&] { ++recorded; };
    actions.reminderDismiss = [] {};
    model->setActions(actions);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    moveAndClick(QPoint(screen.left() + 40, screen.bottom() - 260), false);
    model->showReminder({.title = QStringLiteral("Meeting Detected"), .subtitle = QStringLiteral("Zoom"),
                         .primaryTitle = QStringLiteral("Record"), .duration = 60});
    controller->present();
    ASSERT_TRUE(waitForDesktop([&] { return panel()->windowHandle() && panel()->windowHandle()->isExposed(); }));
    ASSERT_TRUE(waitForDesktop([&] { return islandView()->controls().size() >= 2; }));
    test::spinFor(300);
    const QRectF record = islandView()->controls().at(1).rect;
    const QPoint at = islandView()->mapToGlobal(record.center().toPoint());
    ASSERT_TRUE(controller->islandHitRect().contains(at));
    // One xdotool call: the move and the press reach the server back to back.
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    ASSERT_TRUE(waitForDesktop([&] { return recorded > 0 || beneath.clicks > 0; }));
    test::spinFor(300);
    EXPECT_EQ(recorded, 1) << "the click on arrival did not reach Record";
    EXPECT_EQ(beneath.clicks, 0) << "the click went to the window beneath the card";
}

TEST_F(X11Notch, TypingReachesTheComposerAndTheIslandTakesNoFocusOtherwise)
{
    beneath.activateWindow();
    ASSERT_TRUE(waitForDesktop([&] { return QGuiApplication::focusWindow() == beneath.windowHandle(); }));
    model->showLive();
    controller->present();
    ASSERT_TRUE(waitForDesktop([&] { return panel()->windowHandle() && panel()->windowHandle()->isExposed(); }));
    // Hovering and opening the island leave the keyboard where it was.
    moveAndClick(islandOnScreen().center(), false);
    ASSERT_TRUE(waitForDesktop([&] { return model->liveView() == NotchModel::LiveView::hover; }));
    model->expand();
    QPlainTextEdit *field
            = islandView()->findChild<QWidget *>(QStringLiteral("notchComposer"))->findChild<QPlainTextEdit *>();
    ASSERT_TRUE(waitForDesktop([&] { return field->isVisible(); }));
    test::spinFor(300);
    EXPECT_EQ(QGuiApplication::focusWindow(), beneath.windowHandle());
    EXPECT_EQ(murvane::test::X11Probe::acceptsFocus(panel()->windowHandle()), false);

    // A click in the composer gives it the keyboard: typing reaches it.
    moveAndClick(field->mapToGlobal(field->rect().center()), true);
    ASSERT_TRUE(waitForDesktop([&] { return QGuiApplication::focusWindow() == panel()->windowHandle(); }));
    ASSERT_TRUE(waitForDesktop([&] { return field->hasFocus() && model->isComposerFocused(); }));
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("launch date?")});
    EXPECT_TRUE(waitForDesktop([&] { return model->draft() == QStringLiteral("launch date?"); })) << model->draft().toStdString();
    saveDesktop(QStringLiteral("x11-notch-composer"));

    // Collapsing hands the keyboard back, and the panel takes no focus again.
    model->collapse();
    EXPECT_TRUE(waitForDesktop([&] { return QGuiApplication::focusWindow() == beneath.windowHandle(); }));
    EXPECT_EQ(murvane::test::X11Probe::acceptsFocus(panel()->windowHandle()), false);
    EXPECT_FALSE(model->isComposerFocused());
}

TEST_F(X11Notch, DismissOrdersThePanelOutAfterTheRetraction)
{
    model->showLive();
    controller->present();
    ASSERT_TRUE(waitForDesktop([&] { return panel()->isVisible(); }));
    QElapsedTimer clock;
    clock.start();
    controller->dismiss();
    EXPECT_EQ(model->presentation(), NotchLayout::Presentation::hidden);
    EXPECT_TRUE(panel()->isVisible()) << "the island retracts first";
    ASSERT_TRUE(waitForDesktop([&] { return !panel()->isVisible(); }));
    EXPECT_GE(clock.elapsed(), 790);
    EXPECT_FALSE(controller->hasMonitors());
    // Presenting again within the retraction keeps the panel.
    model->showLive();
    controller->present();
    ASSERT_TRUE(waitForDesktop([&] { return panel()->isVisible(); }));
    controller->dismiss();
    model->showLive();
    controller->present();
    test::spinFor(1200);
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_TRUE(controller->hasMonitors());
}

} // namespace
} // namespace murvane

namespace murvane {
namespace {
TEST(X11NotchWatch, SeesClicksAnywhere)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb") || !murvane::test::X11Probe::connection())
        GTEST_SKIP() << "needs an X server";
    X11Desktop::ActivityWatch watch;
    int moves = 0, presses = 0;
    QObject::connect(&watch, &X11Desktop::ActivityWatch::pointerMoved, [&] { ++moves; });
    QObject::connect(&watch, &X11Desktop::ActivityWatch::buttonPressed, [&](int) { ++presses; });
    // xdotool warps the pointer, which makes no raw motion; its clicks are device events.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("200")});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitForDesktop([&] { return presses > 0; }));
    Q_UNUSED(moves);
}
} // namespace
} // namespace murvane
