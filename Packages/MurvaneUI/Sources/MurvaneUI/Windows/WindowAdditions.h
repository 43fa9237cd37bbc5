// Small operations on top-level windows: attaching and detaching child windows from any thread,
// sliding a child in, shaking a window, the control that really holds the keyboard focus and being
// told when it moves, and whether an input-method composition is in progress.
#pragma once

#include "MurvaneCore/AnyCancellable.h"

#include <QMargins>
#include <QRect>

#include <functional>
#include <optional>

class QWidget;

namespace murvane::WindowAdditions {

enum class ChildOrdering { above, below };

// Makes `window` a child window of `parent` (owned by it, kept over it by the window manager).
// Nothing when the parent is the window itself, is neither visible nor minimised, has no native
// window yet, or the application is not active; a child of another window moves to `parent`.
// Callable from any thread: off the GUI thread it runs on the next turn of the GUI thread, and not
// at all when either window is gone by then.
void attachAsChild(QWidget *window, QWidget *parent, ChildOrdering ordering);
// Makes `window` a top-level window of its own again when `parent` is its parent window; any
// thread, like attachAsChild.
void detach(QWidget *window, QWidget *parent);
// The parent window of a child window, or null.
QWidget *parentWindow(const QWidget *window);

// Adds `child` above `parent`, starts it `distance` pixels lower and transparent, and slides it up
// (ease-out) while it fades in (linear) over `duration` seconds.
void addChildWindowSlidingUp(QWidget *parent, QWidget *child, double distance, double duration);

// Shakes the window sideways `count` times over `duration` seconds by `vigour` × its width. A shake
// asked for while one runs, or while the desktop asks for reduced motion, does nothing.
void shake(QWidget *window, int count = 2, double duration = 0.3, double vigour = 0.05);
bool isShaking(const QWidget *window);
// Whether reduced motion is asked for: the provider's answer when one is set (tests), else the
// desktop's own setting (its animations turned off, from the appearance service).
void setReducedMotionProvider(std::function<bool()> provider);
bool prefersReducedMotion();

// True when the window is visible or minimised, has a native window and the application is active.
bool isVisibleInActiveApplication(const QWidget *window);

// The widget holding the keyboard focus in the window; when that is the editor inside a spin box or
// an editable combo box, the control itself.
QWidget *effectiveFirstResponder(const QWidget *window);

// Calls `handler` after the window's focus widget changed; several changes within one turn of the
// event loop give one call, after the turn. Cancelling or dropping the token stops it.
AnyCancellable observeFirstResponder(QWidget *window, std::function<void(QWidget *window)> handler);

// True when the focus widget of the window holds an input-method composition (pre-edit text).
bool hasInputMethodCandidatePanel(const QWidget *window);
// Starts watching input-method events (done at application start; calling it again does no harm).
void installCompositionTracker();

// A frame resting at the top of a screen's available area, moved down to `gap` below `keptClear`
// when it would cover it and the area has room for it there; otherwise the frame as given.
QRect keptClearOf(const QRect &frame, const QRect &available, const std::optional<QRect> &keptClear, int gap = 16);

// The window manager's frame around a top-level window, as margins (none while it is not framed).
QMargins frameMargins(const QWidget *window);

// A rectangle of this program's coordinates in the screens' device pixels, and back (another
// program may scale differently). A screen keeps its origin in device pixels; only what lies
// inside it is scaled, by the screen of the rectangle's centre (the primary screen off every screen).
QRect toDevicePixels(const QRect &logical);
QRect fromDevicePixels(const QRect &device);

} // namespace murvane::WindowAdditions
