// Floating panels on a real X server with a window manager (the MurvaneUI.X11 test entry runs
// these under Xvfb and openbox; elsewhere they are skipped).
#include "ViewsTestFixture.h"
#include "X11Probe.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "MurvaneUI/Views/HelperReminderStrip.h"
#include "MurvaneUI/Windows/Windows.h"
#include "MurvaneUI/Windows/X11Window.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace murvane;
using namespace murvane::test;

namespace {

// The window's frame as the X server reports it, through xdotool ("Position: x,y", "Geometry: wxh").
QRect serverGeometry(QWindow *window)
{
    // Each call runs a fresh xdotool process, so a caller that polls gets the server's current
    // answer and not a cached one. The window id is passed in decimal.
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("getwindowgeometry"), QString::number(window->winId())});
    // An xdotool run that doesn't finish, or output that lacks either line, gives a null
    // rectangle, so a polling caller simply tries again.
    if (!test::waitForFinished(xdotool))
        return {};
    const QString output = QString::fromLocal8Bit(xdotool.readAllStandardOutput());
    // Positions may be negative, for a window left of or above the origin; sizes may not.
    // "Position: 1604,16" with "Geometry: 300x70" becomes QRect(1604, 16, 300, 70).
    const QRegularExpression position(QStringLiteral("Position: (-?\\d+),(-?\\d+)"));
    const QRegularExpression size(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
    const auto p = position.match(output);
    const auto s = size.match(output);
    if (!p.hasMatch() || !s.hasMatch())
        return {};
    return {p.captured(1).toInt(), p.captured(2).toInt(), s.captured(1).toInt(), s.captured(2).toInt()};
}

// Waits (real time) until the condition holds, letting the X server and the window manager work.
template<typename Condition>
bool waitForX11(Condition condition, int milliseconds = 10000)
{
    return test::waitUntil(condition, milliseconds);
}

class X11 : public ViewsTest
{
protected:
    void SetUp() override
    {
        // The platform name is tested first, so the probe is asked for a connection only under
        // xcb. A skip in SetUp keeps the test body from running.
        if (QGuiApplication::platformName() != QStringLiteral("xcb") || !murvane::test::X11Probe::connection())
            GTEST_SKIP() << "needs an X server (run by the MurvaneUI.X11 test entry)";
        // Real time drives the window system here; the scheduler of the fixture stays unused.
    }
};

} // namespace

TEST_F(X11, FloatingPanelStaysAboveOutOfTheTaskBarAndDoesNotTakeTheFocus)
{
    ActivatingWindow owner(QSize(400, 300));
    owner.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(owner.windowHandle(), test::kHangGuardMs));
    const auto activeBefore = X11Window::activeWindow();
    // Qt's view of the active window was awaited above; this waits for the X server's view, which
    // the check after the click compares against.
    ASSERT_TRUE(waitForX11([&] { return X11Window::activeWindow() == quint32(owner.winId()); }));

    FloatingPanel panel;
    panel.resize(200, 80);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.windowHandle(), test::kHangGuardMs));
    QStringList states;
    // The result of the wait is ignored on purpose: after a timeout the checks below still run on
    // the last states read, and print them, so the log shows which one is absent.
    waitForX11([&] {
        states = murvane::test::X11Probe::windowStates(panel.windowHandle()).value_or(QStringList());
        return states.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER"));
    });
    EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))) << states.join(u' ').toStdString();
    EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"))) << states.join(u' ').toStdString();
    EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER"))) << states.join(u' ').toStdString();
    EXPECT_EQ(murvane::test::X11Probe::acceptsFocus(panel.windowHandle()), false);

    // Clicking the panel leaves the owner focused.
    QTest::qWait(200);
    QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    // Nothing can be polled for a change that must not happen, so a fixed pause gives a stray
    // focus change time to arrive.
    QTest::qWait(200);
    EXPECT_EQ(X11Window::activeWindow(), quint32(owner.winId()));
    EXPECT_NE(QGuiApplication::focusWindow(), panel.windowHandle());
    Q_UNUSED(activeBefore);
}

TEST_F(X11, ReminderPanelGoesToTheTopRightOfTheScreen)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    HelperReminderStrip::Options options;
    options.title = QStringLiteral("Design review");
    options.subtitle = QStringLiteral("Starts in 1 minute");
    options.recordTitle = QStringLiteral("Record");
    FloatingPanel panel;
    auto *strip = new HelperReminderStrip(options, &panel);
    // expandedTo() takes the larger value in each direction: a hint of 300x60 and a size of 280x70
    // give 300x70.
    panel.resize(strip->sizeHint().expandedTo(strip->size()));
    strip->resize(panel.size());
    const QRect available = screen->availableGeometry();
    // QRect::right() is left + width - 1, hence the + 1. With an available area 1920 wide from x =
    // 0 and a panel 300 wide, x is 1919 + 1 - 300 - 16 = 1604.
    const QPoint target(available.right() + 1 - panel.width() - 16, available.top() + 16);
    panel.move(target);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.windowHandle(), test::kHangGuardMs));
    // Declared outside the lambda so that the failure message and the checks below see the last
    // geometry polled.
    QRect onServer;
    ASSERT_TRUE(waitForX11([&] {
        onServer = serverGeometry(panel.windowHandle());
        return onServer.topLeft() == target;
    })) << onServer.x() << "," << onServer.y() << " wanted " << target.x() << "," << target.y();
    EXPECT_EQ(onServer.size(), panel.size());
    EXPECT_TRUE(available.contains(onServer));
}
