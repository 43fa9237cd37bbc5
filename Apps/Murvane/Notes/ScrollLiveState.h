// Whether a scroll view is being scrolled and whether its content has left the top, announced
// through the default notification centre; and the time of the last scroll movement of any
// observed scroll view, which hover handlers use to ignore rows sliding under a resting pointer.
#pragma once

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QAbstractScrollArea>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <optional>

class QGraphicsOpacityEffect;

namespace murvane {

class ScrollLiveStateObserver : public QObject
{
    Q_OBJECT

public:
    // No sender; user info "isScrolling": Bool.
    static inline const QString scrollLiveStateChanged = QStringLiteral("ai.murvane.scrollLiveStateChanged");
    // The observer as sender; user info "isScrolledAway": Bool.
    static inline const QString scrollAwayStateChanged = QStringLiteral("ai.murvane.scrollAwayStateChanged");
    static constexpr double topThreshold = 24;
    static constexpr double revealDelta = 10;
    static constexpr double hideDelta = 24;
    static constexpr double idleInterval = 0.18;

    explicit ScrollLiveStateObserver(QObject *parent = nullptr);
    ~ScrollLiveStateObserver() override;

    // Monotonic seconds (the shared clock) of the last offset change of any observer; 0 before.
    static double lastScrollMediaTime();
    static void setLastScrollMediaTime(double time);

    bool isScrolling() const { return m_isScrolling; }
    bool isScrolledAway() const { return m_isScrolledAway; }

    // Watches the scroll area's vertical offset and its slider drags (the live scroll); attaching
    // to the same area again does nothing, to another one stops watching the first.
    void attach(QAbstractScrollArea *area);
    void detach();
    QAbstractScrollArea *observedView() const { return m_observedView; }

    // The steps of the observation, callable by hosts whose scrolling is not a scroll area.
    void handleOffset(double y);
    void setScrolling(bool scrolling);
    // The idle check's tick: ends scrolling once a whole interval passed without movement.
    void idleTick();

private:
    void updateScrolledAway(double y);
    void setScrolledAway(bool away);

    bool m_isScrolling = false;
    bool m_isScrolledAway = false;
    QPointer<QAbstractScrollArea> m_observedView;
    QList<QMetaObject::Connection> m_connections;
    std::optional<double> m_lastBoundsOriginY;
    // Written and read on the main thread only: the idle check is a main-thread timer.
    QTimer m_idleTimer;
    double m_lastScrollAt = 0;
    double m_lastOffset = 0;
    double m_directionAnchor = 0;
    bool m_isScrollingDown = true;
};

// An invisible widget placed inside a scroll area's content: on the next turn of the event loop
// (it is in the window by then) it attaches its observer to the nearest enclosing scroll area.
class ScrollStateAccessor : public QWidget
{
    Q_OBJECT

public:
    ScrollStateAccessor(ScrollLiveStateObserver *observer, QWidget *parent = nullptr);

    // Attaches again on the next turn (after the widget moved into another scroll area).
    void scheduleAttach();

protected:
    bool event(QEvent *event) override;

private:
    void attachToEnclosingScrollArea();

    QPointer<ScrollLiveStateObserver> m_observer;
    bool m_attachPending = false;
};

// Makes a floating control give way while its observer's content is scrolled away: fully
// transparent and taking no clicks, fading out and back in over 0.18 s (ease in and out; at once
// with reduced motion). It follows only the observer's own notifications, so a control wrapped
// while the content is already away stays visible until the next change.
class HidesWhenScrolledAway : public QObject
{
    Q_OBJECT

public:
    static constexpr double fadeSeconds = 0.18;

    HidesWhenScrolledAway(QWidget *control, ScrollLiveStateObserver *observer);

    bool isScrolledAway() const { return m_isScrolledAway; }

private:
    void apply();

    QPointer<QWidget> m_control;
    QGraphicsOpacityEffect *m_opacity = nullptr;
    NotificationCenter::Observation m_observation;
    bool m_isScrolledAway = false;
};

} // namespace murvane
