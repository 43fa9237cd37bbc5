// Child windows, sliding and shaking windows, the focus widget and its observation.
#include "MurvaneUI/Windows/WindowAdditions.h"

#include "MurvanePlatform/Appearance/AppearanceService.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/Extensions/CurrentEvent.h"
#include "MurvaneUI/Extensions/PlainText.h"
#include "MurvaneUI/Views/Animator.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <cmath>
#include <mutex>

namespace murvane::WindowAdditions {

namespace {

// A dynamic property on the window itself, so the flag needs no table here and vanishes with the
// window.
const char *const isShakingProperty = "murvane_isShaking";

bool onGuiThread()
{
    // False when no application object exists, whatever the thread.
    return qApp && QThread::currentThread() == qApp->thread();
}

// Runs `work` on the GUI thread: at once there, else on its next turn.
void onGuiThreadRun(std::function<void()> work)
{
    if (onGuiThread()) {
        work();
        return;
    }
    // Without an application object there is no event loop to queue on, and the work is dropped.
    if (qApp)
        QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
}

// GUI thread only. The conditions are judged when this runs, so for a queued call the state of the
// parent and application at that later moment counts.
void attachNow(QWidget *window, QWidget *parent, ChildOrdering ordering)
{
    if (parent == window || !isVisibleInActiveApplication(parent))
        return;
    // A window already attached to this parent is left alone, so its stacking isn't changed even
    // when a different ordering is asked for.
    if (parentWindow(window) == parent)
        return;
    // setParent() hides the window, so its visibility is noted first and restored afterwards; a
    // hidden window stays hidden.
    const bool wasVisible = window->isVisible();
    // Re-parenting a window keeps it a window; the other parent lets go of it on the way.
    window->setParent(parent, window->windowFlags() | Qt::Window);
    if (wasVisible)
        window->show();
    if (ordering == ChildOrdering::above)
        window->raise();
    else
        window->lower();
}

std::mutex reducedMotionMutex;
// Callers must hold reducedMotionMutex while they use the returned reference.
std::function<bool()> &reducedMotionProvider()
{
    static std::function<bool()> provider;
    return provider;
}

// Pre-edit text per widget, from the input-method events the application delivers; a widget with a
// composition in progress has an entry.
class CompositionTracker : public QObject
{
public:
    static CompositionTracker &shared()
    {
        // Owned by the application object, so a new application gets a new tracker.
        static QPointer<CompositionTracker> tracker;
        if (!tracker) {
            tracker = new CompositionTracker;
            tracker->setParent(qApp);
            // A filter on the application object sees the events of every widget in the GUI
            // thread, so no widget has to be registered.
            qApp->installEventFilter(tracker);
        }
        return *tracker;
    }

    bool isComposing(const QWidget *widget) const { return widget && m_composing.contains(widget); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::InputMethod && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            // Committing or abandoning a composition delivers an event with empty pre-edit text,
            // which ends the entry.
            if (static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty()) {
                m_composing.remove(widget);
            } else if (!m_composing.contains(widget)) {
                m_composing.insert(widget);
                // Without this, the address of a dead widget could stay in the set and match a new
                // widget allocated at the same place.
                connect(widget, &QObject::destroyed, this, [this, widget] { m_composing.remove(widget); });
            }
        } else if (event->type() == QEvent::FocusOut && watched->isWidgetType()) {
            // Losing the focus ends the entry even if no closing input-method event reaches the
            // widget.
            m_composing.remove(static_cast<QWidget *>(watched));
        }
        // The tracker only listens; returning true would keep the event from its widget.
        return false;
    }

private:
    // The pointers serve as keys for lookup and are not dereferenced.
    QSet<const QWidget *> m_composing;
};

// Keeps a window's running animation of one kind alive (a new one of that kind replaces it); the
// holder is a child of the window, so the animation ends with it.
class WindowAnimationHolder : public QObject
{
public:
    static void keep(QWidget *window, const QString &kind, std::shared_ptr<Animator> animation)
    {
        // The kind doubles as the holder's object name. Different kinds have separate holders,
        // which lets the fade and the move of one slide run side by side.
        auto *holder = window->findChild<WindowAnimationHolder *>(kind, Qt::FindDirectChildrenOnly);
        if (!holder) {
            holder = new WindowAnimationHolder;
            holder->setObjectName(kind);
            holder->setParent(window);
        }
        holder->m_animation = std::move(animation);
    }

private:
    std::shared_ptr<Animator> m_animation;
};

// A point along the closed polyline `points` at `fraction` (0…1) of its length: paced movement.
QPointF pointAlong(const QList<QPointF> &points, qreal fraction)
{
    // The whole length is measured first so that equal steps of the fraction cover equal
    // distances, however long the single segments are.
    qreal total = 0;
    for (qsizetype i = 1; i < points.size(); ++i)
        total += QLineF(points[i - 1], points[i]).length();
    if (points.isEmpty())
        return {};
    // A single point, or points that all coincide, have no length to move along.
    if (total <= 0)
        return points.first();
    qreal remaining = std::clamp(fraction, 0.0, 1.0) * total;
    // Uses up the distance segment by segment. For x positions 0, -20, 20, 0 the length is 80; a
    // fraction of 0.5 leaves 40, the first segment takes 20, and the other 20 are half of the
    // 40-long second one, giving x = 0.
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QLineF segment(points[i - 1], points[i]);
        if (remaining <= segment.length())
            return segment.length() > 0 ? segment.pointAt(remaining / segment.length()) : segment.p1();
        remaining -= segment.length();
    }
    // Reached when rounding leaves a tiny remainder after the last segment.
    return points.last();
}

} // namespace

QWidget *parentWindow(const QWidget *window)
{
    if (!window || !window->isWindow() || !window->parentWidget())
        return nullptr;
    // The parent widget may lie deep inside its window, so the answer is that widget's top-level
    // window.
    return window->parentWidget()->window();
}

void attachAsChild(QWidget *window, QWidget *parent, ChildOrdering ordering)
{
    if (!window || !parent)
        return;
    if (onGuiThread()) {
        attachNow(window, parent, ordering);
        return;
    }
    QPointer<QWidget> weakWindow(window), weakParent(parent);
    onGuiThreadRun([weakWindow, weakParent, ordering] {
        if (weakWindow && weakParent)
            attachNow(weakWindow, weakParent, ordering);
    });
}

void detach(QWidget *window, QWidget *parent)
{
    if (!window || !parent)
        return;
    QPointer<QWidget> weakWindow(window), weakParent(parent);
    onGuiThreadRun([weakWindow, weakParent] {
        // Checked when the work runs: if the window has meanwhile moved to another parent, a late
        // detach must not tear it away from that one.
        if (!weakWindow || !weakParent || parentWindow(weakWindow) != weakParent)
            return;
        const bool wasVisible = weakWindow->isVisible();
        weakWindow->setParent(nullptr, weakWindow->windowFlags() | Qt::Window);
        if (wasVisible)
            weakWindow->show();
    });
}

void addChildWindowSlidingUp(QWidget *parent, QWidget *child, double distance, double duration)
{
    if (!parent || !child || parent == child)
        return;
    // Unlike attachAsChild(), this doesn't ask whether the parent is visible or the application
    // active.
    if (parentWindow(child) != parent)
        child->setParent(parent, child->windowFlags() | Qt::Window);
    // The child's present position is where the slide ends, so the caller must place it
    // beforehand. With home y = 300 and a distance of 20 it starts at 320, and at eased progress
    // 0.5 it is at 310.
    const QPoint home = child->pos();
    // Screen y grows downwards: "lower" is a larger y.
    const QPoint start = home + QPoint(0, int(std::lround(distance)));
    child->move(start);
    // Set before show(), or the child would flash up opaque at its lowered place.
    child->setWindowOpacity(0);
    child->show();
    child->raise();
    QPointer<QWidget> weakChild(child);
    WindowAnimationHolder::keep(child, QStringLiteral("murvane_slideFade"), Animator::run({.duration = duration, .easing = QEasingCurve::Linear, .context = child,
                   .step = [weakChild](qreal progress) {
                       if (weakChild)
                           weakChild->setWindowOpacity(progress);
                   },
                   .reducible = true}));
    WindowAnimationHolder::keep(child, QStringLiteral("murvane_slideMove"), Animator::run({.duration = duration, .easing = QEasingCurve::OutCubic, .context = child,
                   .step = [weakChild, start, home](qreal progress) {
                       if (weakChild)
                           weakChild->move(QPoint(start.x(), int(std::lround(start.y() + (home.y() - start.y()) * progress))));
                   },
                   .reducible = true}));
}

void setReducedMotionProvider(std::function<bool()> provider)
{
    const std::lock_guard lock(reducedMotionMutex);
    reducedMotionProvider() = std::move(provider);
}

bool prefersReducedMotion()
{
    std::function<bool()> provider;
    {
        const std::lock_guard lock(reducedMotionMutex);
        // Copied under the lock but called outside it, so a provider that itself sets a new
        // provider doesn't deadlock on the non-recursive mutex.
        provider = reducedMotionProvider();
    }
    return provider ? provider() : AppearanceService::shared().prefersReducedMotion();
}

bool isShaking(const QWidget *window)
{
    return window && window->property(isShakingProperty).toBool();
}

void shake(QWidget *window, int count, double duration, double vigour)
{
    if (!window || prefersReducedMotion() || isShaking(window))
        return;
    window->setProperty(isShakingProperty, true);
    QPointer<QWidget> weakWindow(window);
    // The flag is cleared by its own timer after the same duration, not by the animation's end.
    Scheduler::shared().schedule(duration, [weakWindow] {
        if (weakWindow)
            weakWindow->setProperty(isShakingProperty, false);
    }, window);
    const QPointF origin = window->pos();
    // With the default vigour of 0.05, a window 400 pixels wide swings 20 pixels to each side.
    const qreal amplitude = window->width() * vigour;
    QList<QPointF> points{origin};
    // Each count adds one swing left and one right: a count of 2 with amplitude 20 gives x offsets
    // 0, -20, 20, -20, 20, 0. A count of zero or less leaves only the origin twice, so the window
    // stays where it is.
    for (int i = 0; i < std::max(count, 0); ++i) {
        points.append(origin - QPointF(amplitude, 0));
        points.append(origin + QPointF(amplitude, 0));
    }
    // Ending on the origin brings the window back to where it stood when progress reaches 1.
    points.append(origin); // closed
    WindowAnimationHolder::keep(window, QStringLiteral("murvane_shake"), Animator::run({.duration = duration, .easing = QEasingCurve::InOutQuad, .context = window,
                   .step = [weakWindow, points](qreal progress) {
                       if (weakWindow)
                           weakWindow->move(pointAlong(points, progress).toPoint());
                   }}));
}

bool isVisibleInActiveApplication(const QWidget *window)
{
    if (!window)
        return false;
    // internalWinId() only reports the native handle, while winId() would create one and make the
    // test true by asking.
    return (window->isVisible() || window->isMinimized()) && window->internalWinId() != 0
        && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

QWidget *effectiveFirstResponder(const QWidget *window)
{
    if (!window)
        return nullptr;
    QWidget *focus = window->window()->focusWidget();
    if (auto *edit = qobject_cast<QLineEdit *>(focus)) {
        // Climbs from the line edit towards the window, because the editor need not be a direct
        // child of its control.
        for (QWidget *up = edit->parentWidget(); up && up != window; up = up->parentWidget()) {
            if (auto *spin = qobject_cast<QAbstractSpinBox *>(up))
                return spin;
            // The combo box must name this very edit as its own; another line edit that merely
            // sits inside it is not its editor.
            if (auto *combo = qobject_cast<QComboBox *>(up); combo && combo->lineEdit() == edit)
                return combo;
        }
    }
    return focus;
}

AnyCancellable observeFirstResponder(QWidget *window, std::function<void(QWidget *)> handler)
{
    if (!window || !handler || !qApp)
        return {};
    // State shared by the three closures below: the returned token holds it strongly, the signal
    // handler and the scheduled call only weakly.
    struct Observation
    {
        QPointer<QWidget> window;
        QPointer<QWidget> lastFocus;
        std::function<void(QWidget *)> handler;
        Scheduler::WorkId pending = 0;
        QMetaObject::Connection connection;
    };
    auto observation = std::make_shared<Observation>();
    observation->window = window;
    // The focus at the start is the baseline, so the handler isn't called for the state found on
    // registration.
    observation->lastFocus = window->focusWidget();
    observation->handler = std::move(handler);
    // A strong capture in the connection would keep the observation and its handler alive after
    // the token was dropped.
    std::weak_ptr<Observation> weak = observation;
    // focusChanged reports the whole application, so the window's own focusWidget() is compared
    // instead of the arguments. Switching to another window and back leaves that unchanged and
    // gives no call.
    observation->connection = QObject::connect(qApp, &QApplication::focusChanged, window, [weak](QWidget *, QWidget *) {
        const auto held = weak.lock();
        if (!held || !held->window)
            return;
        QWidget *focus = held->window->focusWidget();
        if (focus == held->lastFocus)
            return;
        // Updated at each change and not when the handler runs, so going from A to B and back to A
        // within one turn still gives one call.
        held->lastFocus = focus;
        // Coalesce: a pending call is replaced, so one turn's changes give one call after it.
        if (held->pending)
            Scheduler::shared().cancel(held->pending);
        held->pending = Scheduler::shared().schedule(0, [weak] {
            const auto later = weak.lock();
            if (!later || !later->window)
                return;
            // Cleared before the handler runs, so a focus change made by the handler schedules a
            // new call and doesn't try to cancel this finished one.
            later->pending = 0;
            later->handler(later->window);
        }, held->window);
    });
    return AnyCancellable([observation] {
        QObject::disconnect(observation->connection);
        if (observation->pending)
            Scheduler::shared().cancel(observation->pending);
        observation->pending = 0;
        // An empty lambda and not a null function: a call that still got through would do nothing,
        // where a null std::function throws. It also releases whatever the handler captured.
        observation->handler = [](QWidget *) {};
    });
}

bool hasInputMethodCandidatePanel(const QWidget *window)
{
    if (!window || !qApp)
        return false;
    return CompositionTracker::shared().isComposing(window->window()->focusWidget());
}

void installCompositionTracker()
{
    // Queued: the application object is still being made when start-up functions run.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { CompositionTracker::shared(); }, Qt::QueuedConnection);
}

QMargins frameMargins(const QWidget *window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    // QRect's right() and bottom() lie one pixel inside the true edge, but on both rectangles
    // alike, so the differences are exact. The window must not be null.
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

QRect keptClearOf(const QRect &frame, const QRect &available, const std::optional<QRect> &keptClear, int gap)
{
    if (!keptClear || !frame.intersects(*keptClear))
        return frame;
    // bottom() is the last row inside the rectangle, hence the + 1. An area with top 0 and height
    // 40 has bottom 39, so a gap of 16 puts the frame at 56.
    const int top = keptClear->bottom() + 1 + gap;
    // With an available area 1080 high from 0, a frame 1000 high at top 56 ends at 1056 and fits;
    // one 1030 high would end at 1086 and stays where it was.
    if (top + frame.height() > available.bottom() + 1)
        return frame;
    QRect moved = frame;
    moved.moveTop(top);
    return moved;
}

namespace {

QRect deviceGeometry(const QScreen *screen)
{
    const QRect logical = screen->geometry();
    // Only the size is scaled: a 1280 × 720 screen at (1920, 0) with ratio 1.5 covers 1920 × 1080
    // device pixels, still from (1920, 0).
    return {logical.topLeft(), (QSizeF(logical.size()) * screen->devicePixelRatio()).toSize()};
}

QRect scaledAbout(const QRect &rect, QPoint origin, double factor)
{
    // Scales the offset from the screen's origin and then adds the origin back. With origin (1920,
    // 0) and factor 1.5, a 200 × 100 rectangle at (2020, 100) becomes 300 × 150 at (2070, 150).
    const QPointF topLeft = QPointF(rect.topLeft() - origin) * factor + QPointF(origin);
    return {topLeft.toPoint(), (QSizeF(rect.size()) * factor).toSize()};
}

} // namespace

QRect toDevicePixels(const QRect &logical)
{
    QScreen *screen = QGuiApplication::screenAt(logical.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return logical;
    return scaledAbout(logical, screen->geometry().topLeft(), screen->devicePixelRatio());
}

QRect fromDevicePixels(const QRect &device)
{
    // The primary screen stays the choice when no screen contains the centre.
    QScreen *found = QGuiApplication::primaryScreen();
    for (QScreen *screen : QGuiApplication::screens()) {
        // The rectangle is in device pixels, so it is tested against the screens' device geometry;
        // screenAt() expects logical coordinates and could pick the wrong screen.
        if (deviceGeometry(screen).contains(device.center())) {
            found = screen;
            break;
        }
    }
    if (!found)
        return device;
    return scaledAbout(device, found->geometry().topLeft(), 1.0 / found->devicePixelRatio());
}

} // namespace murvane::WindowAdditions

// The trackers must see compositions and input from the first event on, and the plain-text
// default must hold for the first label.
static void murvaneWindowAdditionsStartup()
{
    murvane::WindowAdditions::installCompositionTracker();
    murvane::CurrentEvent::install();
    murvane::PlainText::installDefaults();
}
// Qt runs this from the application object's constructor, before the event loop starts, so the
// queued tracker installation waits until events are processed.
Q_COREAPP_STARTUP_FUNCTION(murvaneWindowAdditionsStartup)
