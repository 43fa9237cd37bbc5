// Scroll state of one scroll area, and the process-wide time of the last scroll movement.
#include "Murvane/Notes/ScrollLiveState.h"

#include "Murvane/UIKit/Motion.h"

#include "MurvanePlatform/Clock/Clock.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QScrollBar>

namespace murvane {

namespace scroll_live_state {
// Built at the first call and shared by the whole process, so a reader gets one time whichever
// scroll area moved last.
std::atomic<double> &lastScrollTime()
{
    static std::atomic<double> time{0};
    return time;
}
} // namespace scroll_live_state

double ScrollLiveStateObserver::lastScrollMediaTime()
{
    return scroll_live_state::lastScrollTime().load(std::memory_order_relaxed);
}

void ScrollLiveStateObserver::setLastScrollMediaTime(double time)
{
    scroll_live_state::lastScrollTime().store(time, std::memory_order_relaxed);
}

ScrollLiveStateObserver::ScrollLiveStateObserver(QObject *parent)
    : QObject(parent)
{
    m_idleTimer.setInterval(int(idleInterval * 1000));
    // A coarse timer may fire up to 5% early, at about 171 ms; idleTick() would then find the
    // interval not yet over and wait one more whole tick.
    m_idleTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_idleTimer, &QTimer::timeout, this, &ScrollLiveStateObserver::idleTick);
}

ScrollLiveStateObserver::~ScrollLiveStateObserver()
{
    detach();
}

void ScrollLiveStateObserver::attach(QAbstractScrollArea *area)
{
    // A null area passes this test, so attach(nullptr) goes on to drop the connections and clear
    // the observed view.
    if (area && m_observedView == area)
        return;
    detach();
    m_observedView = area;
    if (!area)
        return;
    QScrollBar *bar = area->verticalScrollBar();
    m_connections.append(connect(bar, &QScrollBar::sliderPressed, this, [this] { setScrolling(true); }));
    m_connections.append(connect(bar, &QScrollBar::sliderReleased, this, [this] { setScrolling(false); }));
    // Offsets count from the top of the content, wherever the bar's range begins (a list whose
    // header scrolls with it starts below 0).
    m_connections.append(connect(bar, &QScrollBar::valueChanged, this,
                                 [this, bar](int value) { handleOffset(value - bar->minimum()); }));
}

void ScrollLiveStateObserver::detach()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
}

// Takes one offset: a repeat is ignored, a new one updates the scrolled-away state and both
// records of the time. Only the step from rest to scrolling starts the timer here; later movements
// just push m_lastScrollAt forward. A slider drag begun from rest has already set the flag, so no
// timer runs and holding the slider still does not end the scroll; its release does.
void ScrollLiveStateObserver::handleOffset(double y)
{
    if (m_lastBoundsOriginY && *m_lastBoundsOriginY == y)
        return;
    m_lastBoundsOriginY = y;
    updateScrolledAway(y);
    m_lastScrollAt = Clock::shared().monotonic();
    setLastScrollMediaTime(m_lastScrollAt);
    if (!m_isScrolling) {
        setScrolling(true);
        m_idleTimer.start();
    }
}

void ScrollLiveStateObserver::idleTick()
{
    if (Clock::shared().monotonic() - m_lastScrollAt < idleInterval)
        return;
    m_idleTimer.stop();
    setScrolling(false);
}

// Hiding and revealing are measured from the last turning point, so small wobbles change nothing.
// Offsets 10, 30, 35: the anchor stays 10, and 35 hides, being 25 past it. On to 60 and back to
// 55, the anchor becomes 60 and 5 is too little; 49 reveals, at 11. At 24 or less the content
// counts as at the top and is revealed at once.
void ScrollLiveStateObserver::updateScrolledAway(double y)
{
    if (y > topThreshold) {
        const bool down = m_lastOffset < y;
        if (down != m_isScrollingDown) {
            m_isScrollingDown = down;
            m_directionAnchor = m_lastOffset;
        }
        if (down) {
            if (!m_isScrolledAway && y - m_directionAnchor > hideDelta)
                setScrolledAway(true);
        } else if (m_isScrolledAway && m_directionAnchor - y > revealDelta) {
            setScrolledAway(false);
        }
    } else {
        m_directionAnchor = y;
        if (m_isScrolledAway)
            setScrolledAway(false);
    }
    m_lastOffset = y;
}

void ScrollLiveStateObserver::setScrolling(bool scrolling)
{
    if (scrolling == m_isScrolling)
        return;
    m_isScrolling = scrolling;
    if (!scrolling)
        m_idleTimer.stop();
    NotificationCenter::defaultCenter().post(scrollLiveStateChanged, nullptr, {{QStringLiteral("isScrolling"), scrolling}});
}

void ScrollLiveStateObserver::setScrolledAway(bool away)
{
    if (away == m_isScrolledAway)
        return;
    m_isScrolledAway = away;
    NotificationCenter::defaultCenter().post(scrollAwayStateChanged, this, {{QStringLiteral("isScrolledAway"), away}});
}

ScrollStateAccessor::ScrollStateAccessor(ScrollLiveStateObserver *observer, QWidget *parent)
    : QWidget(parent)
    , m_observer(observer)
{
    setObjectName(QStringLiteral("scrollStateAccessor"));
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    scheduleAttach();
}

void ScrollStateAccessor::scheduleAttach()
{
    if (m_attachPending)
        return;
    m_attachPending = true;
    QMetaObject::invokeMethod(this, &ScrollStateAccessor::attachToEnclosingScrollArea, Qt::QueuedConnection);
}

bool ScrollStateAccessor::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        scheduleAttach();
    return QWidget::event(event);
}

void ScrollStateAccessor::attachToEnclosingScrollArea()
{
    // Cleared first, so that a parent change from here on queues another attach; until then
    // repeated requests share one call.
    m_attachPending = false;
    if (!m_observer)
        return;
    // The walk climbs through the content and the viewport; where areas are nested, the innermost
    // wins. With none found, the observer keeps what it had.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(ancestor)) {
            m_observer->attach(area);
            return;
        }
    }
}

HidesWhenScrolledAway::HidesWhenScrolledAway(QWidget *control, ScrollLiveStateObserver *observer)
    : QObject(control)
    , m_control(control)
{
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(1);
    m_opacity->setEnabled(false);
    // The control takes the effect over and deletes any it had before, so a control that already
    // draws a shadow this way loses it.
    control->setGraphicsEffect(m_opacity);
    m_observation = NotificationCenter::defaultCenter().addObserver(
            ScrollLiveStateObserver::scrollAwayStateChanged, observer, this, [this](const Notification &notification) {
                const QVariant away = notification.userInfo.value(QStringLiteral("isScrolledAway"));
                if (away.typeId() != QMetaType::Bool || away.toBool() == m_isScrolledAway)
                    return;
                m_isScrolledAway = away.toBool();
                apply();
            });
}

void HidesWhenScrolledAway::apply()
{
    if (!m_control)
        return;
    m_control->setAttribute(Qt::WA_TransparentForMouseEvents, m_isScrolledAway);
    // The control fades from where it is; the effect is on only while it is not fully shown, so a
    // shown control paints directly.
    const double from = m_opacity->isEnabled() ? m_opacity->opacity() : 1.0;
    const double to = m_isScrolledAway ? 0.0 : 1.0;
    m_opacity->setOpacity(from);
    m_opacity->setEnabled(true);
    QPointer<QGraphicsOpacityEffect> effect(m_opacity);
    Motion::animate(this, "scrolledAway", fadeSeconds, QEasingCurve::InOutQuad, [effect, from, to](double progress) {
        if (!effect)
            return;
        // Turned round at 0.4 on the way out, the fade runs from 0.4 to 1 and stands at 0.7 when
        // progress is 0.5.
        effect->setOpacity(from + (to - from) * progress);
        if (progress >= 1 && to >= 1)
            effect->setEnabled(false);
    });
}

} // namespace murvane
