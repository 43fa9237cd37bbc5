// Window-manager hints of our floating windows under X11 (EWMH through xcb). Elsewhere (Wayland,
// offscreen) every call does nothing and every query answers "unknown".
#pragma once

#include <QByteArray>
#include <QRect>

#include <optional>

class QWindow;

namespace murvane::X11Window {

// Marks a floating window before it is mapped: kept above other windows, on every desktop, out
// of the task bar and the pager, and a utility window that the window manager does not focus.
// A widget window makes its X window for this with QWidget::create(), never winId(): winId() marks
// the widget native, and Qt then makes every child of the widget's parent native too (for a panel
// over the main window: its menu bar, toolbar and content), and at a fractional scale factor such
// children leave strips unpainted where another window uncovered them.
void prepareFloating(QWindow *window);

// The window that the window manager reports as active (_NET_ACTIVE_WINDOW), 0 for none.
std::optional<quint32> activeWindow();

// Whether a native event (as QWidget::nativeEvent hands it) says that the window manager put a
// frame around a window or changed it (_NET_FRAME_EXTENTS written). A window whose frame comes
// back while it stays where it is (no move, no resize) is told of it only so.
bool isFrameExtentsChange(const QByteArray &eventType, const void *message);

} // namespace murvane::X11Window
