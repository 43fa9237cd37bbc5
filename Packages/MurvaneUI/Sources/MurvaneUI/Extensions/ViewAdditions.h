// Additions to views: hidden-under-another-view test, tree searches, placing a rectangle on the
// screen, the layout direction and adding a subview with a configuration step.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

namespace murvane::ViewAdditions {

// True when the view has no window, or the topmost widget at the point (window coordinates) is
// neither the view nor one of its descendants.
bool isObscured(const QWidget *view, QPoint pointInWindow);

// The descendants (never the view itself) that the predicate accepts, searched depth first from
// the last child; the predicate may skip a view's subtree or stop the search.
struct SearchControl
{
    bool skipSubviews = false;
    bool stop = false;
};
QSet<QWidget *> descendants(QWidget *view, const std::function<bool(QWidget *, SearchControl &)> &predicate);

// The nearest ancestor that satisfies the predicate.
QWidget *firstSuperview(QWidget *view, const std::function<bool(QWidget *)> &predicate);

// The rectangle (view coordinates) in global coordinates, cut to the window's frame, with the
// visible frame of the window's screen; none when the view is not in a shown window on a screen.
struct ScreenPlacement
{
    QRect frame;
    QRect visibleFrame;
};
std::optional<ScreenPlacement> screenPlacement(const QWidget *view, const QRect &rect);

bool isLeftToRight(const QWidget *view);

// Adds the view as a child and returns what the configuration step returns.
template<typename Configure>
auto addSubview(QWidget *parent, QWidget *view, Configure &&configure)
{
    view->setParent(parent);
    view->show();
    return std::forward<Configure>(configure)(view);
}

} // namespace murvane::ViewAdditions
