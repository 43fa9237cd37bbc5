// Additions to views: hidden-under-another-view test, tree searches, placing a rectangle on the
// screen, the layout direction, adding a subview with a configuration step, moving the anchor point
// and the mouse-tracking loops of buttons with pressed states.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QMouseEvent;

namespace murvane::ViewAdditions {

// True when the view has no window (its window was never shown, so no platform window exists), or
// the topmost widget at the point (window coordinates) is neither the view nor one of its descendants.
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

// Moves the point (unit coordinates) about which the view's own scale and rotation turn. Views that
// paint such a transform declare a writable QPointF property "anchorPoint" (MurvaneView does); the
// frame never moves, since a widget's geometry does not depend on it. Other views log an error.
void adjustLayerAnchorPoint(QWidget *view, QPointF unitPoint);

// Mouse tracking from a left press on `view`: until the left button is released, left drags,
// the release and key presses are taken by the loop (no other widget sees them). The pair whose
// shape (view coordinates) holds the press is marked pressed exactly while the pointer is inside
// its shape; a key press beeps and tracking goes on. The result names the pair when the pointer
// was inside at the release. Nothing happens (result none) when the view is not shown in a window,
// the press is not of the left button or no shape holds it. The loop also ends, with result none, when the view is destroyed
// (nothing is marked then) or it or its window is hidden.
//
// Pressed states are written to Qt properties of the view, named by the pair.
struct TrackedShape
{
    QByteArray pressedProperty;
    QPainterPath shape;
};
std::optional<QByteArray> trackMouse(QWidget *view, const QMouseEvent &press, const QList<TrackedShape> &pairs);

// The same with keys of any type; the pressed state is reported through `highlight`.
template<typename Key>
std::optional<Key> trackMouse(QWidget *view, const QMouseEvent &press, const QList<std::pair<Key, QPainterPath>> &pairs,
                              const std::function<void(const Key &, bool)> &highlight);

// One shape: the result is the property's value when the loop ends (true when released inside).
bool trackMouse(QWidget *view, const QMouseEvent &press, const QPainterPath &shape, const QByteArray &pressedProperty);

// The loop behind the three forms, on pair indices. `atEnd` runs when the loop ends with the view
// still there, before the pair is marked not pressed; the outcome's pair is -1 when no shape held
// the press or nothing was tracked.
struct TrackingOutcome
{
    int pair = -1;
    bool releasedInside = false;
};
TrackingOutcome trackMouseOnPairs(QWidget *view, const QMouseEvent &press, const QList<QPainterPath> &shapes,
                                  const std::function<void(int, bool)> &mark, const std::function<void()> &atEnd = {});

// The beep of a key press during tracking; tests put their own in place (empty: the system beep).
void setTrackingBeep(std::function<void()> beep);

template<typename Key>
std::optional<Key> trackMouse(QWidget *view, const QMouseEvent &press, const QList<std::pair<Key, QPainterPath>> &pairs,
                              const std::function<void(const Key &, bool)> &highlight)
{
    QList<QPainterPath> shapes;
    shapes.reserve(pairs.size());
    for (const auto &pair : pairs)
        shapes.append(pair.second);
    const TrackingOutcome outcome = trackMouseOnPairs(view, press, shapes, [&](int index, bool pressed) {
        highlight(pairs[index].first, pressed);
    });
    if (outcome.pair < 0 || !outcome.releasedInside)
        return std::nullopt;
    return pairs[outcome.pair].first;
}

} // namespace murvane::ViewAdditions
