// Shared decoration ticks.
#include "Murvane/UIKit/DecorationTicker.h"

#include "MurvanePlatform/Clock/Clock.h"

#include <QDateTime>
#include <QEvent>

#include <map>

namespace murvane {

DecorationTicker &DecorationTicker::shared(Kind kind)
{
    static std::map<Kind, DecorationTicker *> tickers;
    DecorationTicker *&ticker = tickers[kind];
    if (!ticker)
        ticker = new DecorationTicker;
    return *ticker;
}

void DecorationTicker::attach(QWidget *widget)
{
    if (!widget)
        return;
    m_widgets.removeAll(nullptr);
    if (!m_widgets.contains(widget))
        m_widgets.append(widget);
    startIfNeeded();
}

void DecorationTicker::detach(QWidget *widget)
{
    m_widgets.removeAll(widget);
    m_widgets.removeAll(nullptr);
    stopIfIdle();
}

int DecorationTicker::attachedCount() const
{
    int count = 0;
    for (const auto &widget : m_widgets)
        count += widget ? 1 : 0;
    return count;
}

// The one repeating work behind every running ticker.
class DecorationHeartbeat : public QObject
{
public:
    static DecorationHeartbeat &shared()
    {
        static auto *heartbeat = new DecorationHeartbeat;
        return *heartbeat;
    }

    void join(DecorationTicker *ticker)
    {
        if (!m_tickers.contains(ticker))
            m_tickers.append(ticker);
        Scheduler *scheduler = &Scheduler::shared();
        // A test may have put another scheduler in place since the beat started: follow it.
        if (m_work != 0 && m_scheduler == scheduler)
            return;
        m_scheduler = scheduler;
        m_work = scheduler->scheduleRepeating(
                DecorationTicker::interval, [this] { beat(); }, this);
    }

    void leave(DecorationTicker *ticker)
    {
        m_tickers.removeAll(ticker);
        if (!m_tickers.isEmpty() || m_work == 0)
            return;
        if (m_scheduler == &Scheduler::shared())
            m_scheduler->cancel(m_work);
        m_work = 0;
        m_scheduler = nullptr;
    }

private:
    void beat()
    {
        // A ticker that stops while the others fire leaves the list: iterate over a copy.
        const QList<DecorationTicker *> tickers = m_tickers;
        for (DecorationTicker *ticker : tickers) {
            if (m_tickers.contains(ticker))
                ticker->fire();
        }
    }

    QList<DecorationTicker *> m_tickers;
    Scheduler *m_scheduler = nullptr;
    Scheduler::WorkId m_work = 0;
};

void DecorationTicker::startIfNeeded()
{
    m_running = true;
    DecorationHeartbeat::shared().join(this);
}

void DecorationTicker::stopIfIdle()
{
    if (attachedCount() > 0 || !m_running)
        return;
    m_running = false;
    DecorationHeartbeat::shared().leave(this);
}

void DecorationTicker::fire()
{
    m_widgets.removeAll(nullptr);
    for (const auto &widget : std::as_const(m_widgets)) {
        if (widget && widget->isVisible())
            widget->update();
    }
    Q_EMIT tick();
    stopIfIdle();
}

bool RestingDecoration::mayMove() const
{
    const QWidget *top = window();
    return isVisible() && !m_inBackground && top && top->isActiveWindow();
}

void RestingDecoration::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    arm();
}

void RestingDecoration::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    syncTicker();
}

bool RestingDecoration::event(QEvent *event)
{
    // A window's activation reaches the widgets inside it as these two (a window itself also gets
    // ActivationChange).
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate) {
        m_inBackground = false;
        arm();
    } else if (event->type() == QEvent::WindowDeactivate) {
        m_inBackground = true;
        syncTicker();
    }
    return handled;
}

double decorationTime()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return double(reference.msecsTo(Clock::shared().now())) / 1000.0;
}

} // namespace murvane
