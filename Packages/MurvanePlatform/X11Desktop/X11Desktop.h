// Small X11 facilities of the island's panel: window shapes (xcb-shape), the compositing manager's
// presence, and a watch on pointer activity anywhere on the desktop (XInput2 raw events) and on the
// window manager's active window and desktop (EWMH root properties). Without an X server every call
// does nothing and the watch stays silent.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRect>

#include <memory>
#include <optional>

class QScreen;
class QWindow;

namespace murvane::X11Desktop {

bool isAvailable();

// What a program starts on, decided before its application object exists. A Wayland compositor
// (with Qt 6.4: xdg-shell only) lets no program place its own windows: the island, the recording
// pill and the reminders landed wherever the compositor put them, mid-screen. Where the session
// also reaches an X server (XWayland: DISPLAY set beside WAYLAND_DISPLAY) the programs run on it,
// and those windows sit at the edge they are drawn for, above the others; a platform the person
// chose (QT_QPA_PLATFORM, -platform) is kept, and without an X server nothing changes.
struct StartEnvironment
{
    QByteArray waylandDisplay;
    QByteArray display;
    QByteArray qpaPlatform;
    QList<QByteArray> arguments;
    // Whether the X server (DISPLAY) and the compositor (WAYLAND_DISPLAY) take a connection: a
    // display that is set can still be gone (a closed ssh session, another user's under sudo).
    bool xServerAnswers = true;
    bool waylandAnswers = true;
};
// "xcb" when the program should start on XWayland, "wayland" where XWayland's DISPLAY answers no
// more but the compositor does, nothing otherwise.
std::optional<QByteArray> platformForFloatingWindows(const StartEnvironment &start);
// Reads the process's environment and arguments and sets QT_QPA_PLATFORM accordingly.
void choosePlatformBeforeStart(int argc, char **argv);
// Whether the program has nowhere to show its windows: no X server (DISPLAY) and no Wayland
// compositor (WAYLAND_DISPLAY) set or answering, and no other platform the person chose
// (QT_QPA_PLATFORM, -platform); a chosen xcb or wayland needs its own display to answer.
bool hasNoDisplay(const StartEnvironment &start);
// Before the application object: without a display (or with one that does not answer), tells on
// standard error what the program needs and how to give it, and returns true (the program then ends with status 1). Qt's own
// message would only say to reinstall the application.
bool refuseWithoutDisplay(const char *program, int argc, char **argv);

// The rectangles (window coordinates, device pixels) that take pointer input; none: every click
// passes through to the windows beneath.
void setInputShape(QWindow *window, const QList<QRect> &rects);
// The rectangles that are drawn at all (none: nothing is drawn).
void setBoundingShape(QWindow *window, const QList<QRect> &rects);
// Whether a compositing manager owns _NET_WM_CM_S<screen> (translucent windows blend only then).
bool hasCompositor();
// Asks the window manager to give the window focus (_NET_ACTIVE_WINDOW, from the application).
void requestActivation(QWindow *window);
// The same for any window of the desktop, by its id (giving focus back to where it was).
void requestActivation(quint32 windowId);

// The frame (root coordinates, device pixels) of the window the window manager reports active
// (_NET_ACTIVE_WINDOW), when it belongs to another program and is wider than nothing; none for a
// window of this process, no active window, or without X.
std::optional<QRect> activeWindowFrame();
// The screen that holds that frame's top-left corner; none when there is no such window or screen.
QScreen *activeWindowScreen();

// Pointer motion and button presses anywhere on the desktop, and changes of the active window and
// of the current desktop, read from a connection of our own.
class ActivityWatch : public QObject
{
    Q_OBJECT

public:
    explicit ActivityWatch(QObject *parent = nullptr);
    ~ActivityWatch() override;

Q_SIGNALS:
    void pointerMoved();
    // 1 left, 2 middle, 3 right.
    void buttonPressed(int button);
    void activeWindowChanged();
    void currentDesktopChanged();

private:
    void readEvents();

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace murvane::X11Desktop
