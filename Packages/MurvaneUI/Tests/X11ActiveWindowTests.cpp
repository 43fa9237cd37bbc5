// The window the user works in, read from the window manager of a real X server (the MurvaneUI.X11
// entry runs these under Xvfb and openbox; elsewhere they are skipped): another program's window
// gives its frame and screen, one of this process gives none.
#include "MurvaneTestSupport/HangGuard.h"
#include "X11Probe.h"

#include "MurvanePlatform/X11Desktop/X11Desktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace murvane {
namespace {

// A window of another X client, on a connection of its own.
class ForeignWindow
{
public:
    explicit ForeignWindow(QRect frame)
    {
        m_x11 = xcb_connect(qgetenv("DISPLAY").constData(), nullptr);
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_x11)).data;
        m_window = xcb_generate_id(m_x11);
        const uint32_t values[] = {screen->white_pixel};
        xcb_create_window(m_x11, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(frame.x()), int16_t(frame.y()),
                          uint16_t(frame.width()), uint16_t(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, values);
        const char title[] = "another program";
        xcb_change_property(m_x11, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(std::strlen(title)), title);
        xcb_map_window(m_x11, m_window);
        xcb_flush(m_x11);
    }
    ~ForeignWindow() { xcb_disconnect(m_x11); }
    quint32 id() const { return m_window; }

private:
    xcb_connection_t *m_x11 = nullptr;
    xcb_window_t m_window = 0;
};

bool onX11()
{
    return QGuiApplication::platformName() == QStringLiteral("xcb") && murvane::test::X11Probe::connection();
}

} // namespace

TEST(X11ActiveWindow, AnotherProgramsWindowGivesItsFrameAndScreen)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X server";
    ForeignWindow other(QRect(120, 90, 320, 200));
    // The window manager maps it in its own time; then it is made the active one.
    ASSERT_TRUE(test::waitUntil(
            [&] {
                X11Desktop::requestActivation(other.id());
                const std::optional<QRect> frame = X11Desktop::activeWindowFrame();
                return frame && frame->size() == QSize(320, 200);
            },
            20000));
    const QRect frame = *X11Desktop::activeWindowFrame();
    QScreen *screen = QGuiApplication::primaryScreen();
    EXPECT_TRUE(screen->geometry().contains(frame.topLeft())) << frame.x() << "," << frame.y();
    EXPECT_EQ(X11Desktop::activeWindowScreen(), screen);
}

TEST(X11ActiveWindow, AWindowOfThisProcessGivesNone)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X server";
    QWidget own;
    own.setWindowTitle(QStringLiteral("this process"));
    own.resize(300, 200);
    own.show();
    ASSERT_TRUE(test::waitUntil([&] { return own.windowHandle() && own.windowHandle()->isExposed(); }, 20000));
    // Once our own window is the active one, the query answers none (the pointer's screen is used).
    ASSERT_TRUE(test::waitUntil(
            [&] {
                X11Desktop::requestActivation(own.windowHandle());
                return own.isActiveWindow();
            },
            20000));
    ASSERT_TRUE(test::waitUntil([] { return !X11Desktop::activeWindowFrame(); }, 20000));
    EXPECT_EQ(X11Desktop::activeWindowScreen(), nullptr);
}

} // namespace murvane
