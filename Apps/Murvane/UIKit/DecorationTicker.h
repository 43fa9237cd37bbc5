// The one repeating tick per kind of clock-driven decoration (loading dots, analysing borders,
// accent glow, blinking dot): every widget of a kind repaints on the same tick and reads the time
// from the shared clock, so all of them show the same phase and tests step them with the scheduler.
// The kinds that run at the same time fire from one heartbeat, so that the decorations of a window
// (a banner's sweep beside another's glow) repaint in one frame of the window, not one each.
#pragma once

#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace murvane {

class DecorationTicker : public QObject
{
    Q_OBJECT

public:
    enum class Kind { loading, analysingBorder, accentGlow, blink, buttonBorder, symbolEffect };
    // Thirty frames a second, the decorations' frame rate.
    static constexpr double interval = 1.0 / 30.0;

    static DecorationTicker &shared(Kind kind);

    // The widget repaints on every tick until it is detached or destroyed. The tick runs only
    // while at least one widget is attached.
    void attach(QWidget *widget);
    void detach(QWidget *widget);
    int attachedCount() const;
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    void tick();

private:
    friend class DecorationHeartbeat;
    DecorationTicker() = default;
    void fire();
    void startIfNeeded();
    void stopIfIdle();

    QList<QPointer<QWidget>> m_widgets;
    bool m_running = false;
};

// A decoration that moves for a while when it comes on screen, when its window becomes active and
// when armed again, then rests: a window left alone repaints nothing. Subclasses say how long an
// arming lasts (`arm`) and follow what may run now (`syncTicker`).
class RestingDecoration : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    virtual void arm() = 0;

protected:
    virtual void syncTicker() = 0;
    // Shown, in an active window, and not told otherwise.
    bool mayMove() const;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool m_inBackground = false;
};

// Seconds since 1 January 2001 00:00 UTC on the shared clock: the time base of the decorations.
double decorationTime();

} // namespace murvane
