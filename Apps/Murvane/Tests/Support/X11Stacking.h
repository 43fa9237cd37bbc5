// What the window manager of the X11 entries reports about the program's windows (their stacking
// and which has the focus, read from the root window's properties through xcb), a person's
// keyboard and pointer through xdotool, and the round a sheet makes with its window: the tray's
// Start puts the window away, the tray's "Show Recordings" brings it back.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace murvane {
class ApplicationManager;
}

namespace murvane::test::x11stacking {

// Whether the window manager stacks `upper` above `lower`.
bool stackedAbove(const QWidget &upper, const QWidget &lower);
// Whether the window manager gives `window` the focus.
bool isActiveOnTheDesktop(const QWidget &window);
bool exposed(const QWidget &window);

// The X server's keyboard and pointer, as a person's.
void xdotool(const QStringList &arguments);
// The pointer moved to a point of a widget (in its own coordinates) and clicked there.
void clickAt(const QWidget &widget, QPoint point);

// The window put away and brought back as the tray does it, twice; each time the sheet must come
// back with it, stacked above it and holding the focus. What went wrong, or nothing.
QString sheetRoundTripFailure(ApplicationManager &manager, QWidget &window, const QWidget &sheet);

// A view laid in a window of its own that is the application manager's main window, the manager
// shared while this lives; the view goes back to its owner (parentless) when this goes.
class ManagedHostWindow
{
public:
    ManagedHostWindow(QWidget &content, QSize size);
    ~ManagedHostWindow();
    // Shown and given the focus by the window manager.
    bool showActive();
    ApplicationManager &manager() { return *m_manager; }
    QWidget &window() { return m_window; }

private:
    std::unique_ptr<ApplicationManager> m_manager;
    QWidget m_window;
    QPointer<QWidget> m_content;
};

} // namespace murvane::test::x11stacking
