// View additions.
#include "MurvaneUI/Extensions/ViewAdditions.h"

#include "MurvaneLog/Log.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace murvane::ViewAdditions {

// Answers questions about a widget's place in its tree, window and screen, sets a declared anchor
// point, and tracks the mouse for buttons with pressed states. Tracking runs a nested event loop
// inside the press handler: trackMouseOnPairs picks the shape under the press, installs
// MouseTrackingFilter on the application and returns after the release, a hide or the view's
// destruction. The filter reports drags and how the loop ended, and the trackMouse forms translate
// pair indices into properties of the view. The beep handler is shared by the whole process.
bool isObscured(const QWidget *view, QPoint pointInWindow)
{
    // A widget whose window was never put on screen has no platform window: it is in no window.
    const QWidget *top = view ? view->window() : nullptr;
    if (!top || !top->windowHandle())
        return true;
    // childAt() gives the deepest visible child at the point, or null where the window shows its
    // own surface; in that case the window itself counts as hit.
    const QWidget *hit = top->childAt(pointInWindow);
    if (!hit && top->rect().contains(pointInWindow))
        hit = top;
    // A point outside the window has no hit and counts as obscured. A descendant lying over the
    // view does not obscure it.
    return !hit || (hit != view && !view->isAncestorOf(hit));
}

QSet<QWidget *> descendants(QWidget *view, const std::function<bool(QWidget *, SearchControl &)> &predicate)
{
    QSet<QWidget *> found;
    if (!view)
        return found;
    // Fetching direct children level by level lets skipSubviews cut off a subtree, which a
    // recursive search would already have listed. The list holds plain pointers, so the predicate
    // must not delete widgets still waiting in it.
    QList<QWidget *> work = view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    while (!work.isEmpty()) {
        QWidget *candidate = work.takeLast();
        // Made anew for each candidate, so a skip asked for one view does not carry over to the
        // next.
        SearchControl control;
        if (predicate(candidate, control))
            found.insert(candidate);
        // Tested after the insert, so a candidate that is accepted and stops the search is part of
        // the result.
        if (control.stop)
            return found;
        if (!control.skipSubviews)
            work.append(candidate->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    }
    return found;
}

QWidget *firstSuperview(QWidget *view, const std::function<bool(QWidget *)> &predicate)
{
    // Starts at the parent, so the view itself is not tested. parentWidget() also leads from a
    // dialog to the widget that owns it, so the walk can leave the window.
    for (QWidget *ancestor = view ? view->parentWidget() : nullptr; ancestor; ancestor = ancestor->parentWidget()) {
        if (predicate(ancestor))
            return ancestor;
    }
    return nullptr;
}

std::optional<ScreenPlacement> screenPlacement(const QWidget *view, const QRect &rect)
{
    if (!view || !view->window() || !view->window()->windowHandle())
        return std::nullopt;
    QScreen *screen = view->window()->windowHandle()->screen();
    if (!screen)
        return std::nullopt;
    // Mapping the corner is enough, as the size is kept: a view at global (100, 50) turns the
    // rectangle (10, 10, 30 × 20) into (110, 60, 30 × 20). A rectangle wholly outside the window
    // frame comes out empty.
    const QRect global(view->mapToGlobal(rect.topLeft()), rect.size());
    return ScreenPlacement{global.intersected(view->window()->frameGeometry()), screen->availableGeometry()};
}

bool isLeftToRight(const QWidget *view)
{
    return view && view->layoutDirection() == Qt::LeftToRight;
}

void adjustLayerAnchorPoint(QWidget *view, QPointF unitPoint)
{
    const QMetaObject *meta = view ? view->metaObject() : nullptr;
    // Looks up declared properties, because setProperty() on an undeclared name would quietly
    // create a dynamic property that no painting code reads. A null view also ends in the error
    // branch.
    const int index = meta ? meta->indexOfProperty("anchorPoint") : -1;
    if (index < 0 || !meta->property(index).isWritable()) {
        Log::error("Trying to set anchorPoint on view without explicit layer", {.domain = Log::Domain::ui});
        return;
    }
    if (view->property("anchorPoint").toPointF() == unitPoint)
        return;
    view->setProperty("anchorPoint", unitPoint);
}

namespace {

std::function<void()> &trackingBeepHandler()
{
    // A function-local static is built on first use, so setTrackingBeep works whatever the order
    // of static initialisation.
    static std::function<void()> beep;
    return beep;
}

bool isTrackingModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// Takes the events of one tracking loop from every widget while it is installed on the application.
// Events reach the application filter twice (at the window, then at the widget under the pointer or
// with the focus); they are taken at the widget, so Qt's own record of the pressed button is kept.
class MouseTrackingFilter final : public QObject
{
public:
    enum class End { running, released, cancelled };

    MouseTrackingFilter(QWidget *view, QEventLoop &loop, std::function<void(QPointF)> drag)
        : m_view(view), m_loop(loop), m_drag(std::move(drag))
    {
    }

    End end() const { return m_end; }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        // Window-level events pass through so that Qt can deliver them to a widget. Once an end is
        // recorded, events pass as well, and a later one cannot overwrite the outcome.
        if (m_end != End::running || !receiver->isWidgetType())
            return false;
        switch (event->type()) {
        case QEvent::MouseMove: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (!mouse->buttons().testFlag(Qt::LeftButton))
                return false;
            // Handed on in global coordinates, since the receiver can be another widget than the
            // tracked view.
            m_drag(mouse->globalPosition());
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
                return false;
            finish(End::released);
            return true;
        case QEvent::ShortcutOverride:
            // Accepted, so no shortcut fires; the key press that follows is taken below.
            event->accept();
            return true;
        case QEvent::KeyPress:
            // A modifier pressed alone is no key press of its own (it changes the next one's flags).
            if (isTrackingModifierKey(static_cast<QKeyEvent *>(event)->key()))
                return true;
            if (const auto &beep = trackingBeepHandler())
                beep();
            else
                QApplication::beep();
            return true;
        case QEvent::Hide:
            // Hiding an ancestor hides the view too, so both cancel. The event is passed on, as
            // the hidden widget still has to handle it.
            if (m_view && (receiver == m_view || static_cast<QWidget *>(receiver)->isAncestorOf(m_view)))
                finish(End::cancelled);
            return false;
        default:
            return false;
        }
    }

private:
    void finish(End end)
    {
        // Recorded before quitting, because the caller reads end() once the loop has returned.
        m_end = end;
        m_loop.quit();
    }

    QPointer<QWidget> m_view;
    QEventLoop &m_loop;
    std::function<void(QPointF)> m_drag;
    End m_end = End::running;
};

} // namespace

void setTrackingBeep(std::function<void()> beep)
{
    trackingBeepHandler() = std::move(beep);
}

TrackingOutcome trackMouseOnPairs(QWidget *view, const QMouseEvent &press, const QList<QPainterPath> &shapes,
                                  const std::function<void(int, bool)> &mark, const std::function<void()> &atEnd)
{
    TrackingOutcome outcome;
    if (!view || !view->isVisible() || !view->window()->windowHandle() || press.button() != Qt::LeftButton)
        return outcome;
    // Mapped from the global position, so the press may have been delivered in another widget's
    // coordinates.
    const QPointF start = view->mapFromGlobal(press.globalPosition());
    // Where shapes overlap, the first in the list wins.
    for (int index = 0; index < shapes.size(); ++index) {
        if (shapes[index].contains(start)) {
            outcome.pair = index;
            break;
        }
    }
    if (outcome.pair < 0)
        return outcome;

    const QPointer<QWidget> guard(view);
    const QPainterPath shape = shapes[outcome.pair];
    // Starts as true because the press was just found inside the shape, which matches the mark
    // made next.
    bool inside = true;
    mark(outcome.pair, true);

    QEventLoop loop;
    MouseTrackingFilter filter(view, loop, [&](QPointF global) {
        if (!guard)
            return;
        const bool nowInside = shape.contains(guard->mapFromGlobal(global));
        // Marks on crossings of the edge alone: moves that go inside, outside, outside, inside
        // give one false and one true.
        if (nowInside != inside) {
            inside = nowInside;
            mark(outcome.pair, inside);
        }
    });
    // Destroying the view sends no release, so the loop has to be ended here; the filter's end
    // then stays at running.
    const QMetaObject::Connection gone = QObject::connect(view, &QObject::destroyed, &loop, &QEventLoop::quit);
    qApp->installEventFilter(&filter);
    loop.exec();
    qApp->removeEventFilter(&filter);
    QObject::disconnect(gone);

    if (!guard) {
        // The view went away during tracking: nothing of it may be touched.
        return TrackingOutcome{outcome.pair, false};
    }
    // inside holds the answer of the last drag. A cancelled loop gives false even when the pointer
    // was still inside.
    outcome.releasedInside = filter.end() == MouseTrackingFilter::End::released && inside;
    // Runs while the pressed state still stands, so a caller can read it before the next line
    // clears it.
    if (atEnd)
        atEnd();
    mark(outcome.pair, false);
    return outcome;
}

std::optional<QByteArray> trackMouse(QWidget *view, const QMouseEvent &press, const QList<TrackedShape> &pairs)
{
    QList<QPainterPath> shapes;
    shapes.reserve(pairs.size());
    for (const TrackedShape &pair : pairs)
        shapes.append(pair.shape);
    const TrackingOutcome outcome = trackMouseOnPairs(view, press, shapes, [&](int index, bool pressed) {
        // Reached with a live view: trackMouseOnPairs returns before marking when the view is null
        // and does not mark after its destruction.
        view->setProperty(pairs[index].pressedProperty.constData(), pressed);
    });
    if (outcome.pair < 0 || !outcome.releasedInside)
        return std::nullopt;
    return pairs[outcome.pair].pressedProperty;
}

bool trackMouse(QWidget *view, const QMouseEvent &press, const QPainterPath &shape, const QByteArray &pressedProperty)
{
    bool value = false;
    // The property is read back in the end step, before it is reset, so a view whose setter turned
    // the value down makes the result false.
    const TrackingOutcome outcome = trackMouseOnPairs(
            view, press, {shape}, [&](int, bool pressed) { view->setProperty(pressedProperty.constData(), pressed); },
            [&] { value = view->property(pressedProperty.constData()).toBool(); });
    return outcome.releasedInside && value;
}

} // namespace murvane::ViewAdditions
