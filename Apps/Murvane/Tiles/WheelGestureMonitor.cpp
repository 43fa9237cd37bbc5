/*
 * Sees the application's events between install() and uninstall(); eventFilter() stamps the time
 * of wheel events that counts() accepts, and a rejected one leaves the earlier time standing.
 */
#include "Murvane/Tiles/WheelGestureMonitor.h"

#include "MurvanePlatform/Clock/Clock.h"

#include <QCoreApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace murvane::Tiles {

WheelGestureMonitor::WheelGestureMonitor(QObject *parent)
    : QObject(parent)
{
}

WheelGestureMonitor::~WheelGestureMonitor()
{
    uninstall();
}

void WheelGestureMonitor::install()
{
    // Without an application object the flag stays false, so a later call can still install.
    if (m_installed || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_installed = true;
}

void WheelGestureMonitor::uninstall()
{
    if (!m_installed)
        return;
    // The application may already be gone at shutdown; the flag is cleared either way.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_installed = false;
}

bool WheelGestureMonitor::counts(const QWheelEvent &event, const QObject *receiver)
{
    if (event.phase() == Qt::ScrollMomentum)
        return false;
    // A child widget is judged by its top-level window; a receiver that is neither widget nor
    // window falls back to Qt::Widget and counts.
    const Qt::WindowType kind = [receiver]() -> Qt::WindowType {
        if (const auto *widget = qobject_cast<const QWidget *>(receiver))
            return widget->window()->windowType();
        if (const auto *window = qobject_cast<const QWindow *>(receiver))
            return window->type();
        return Qt::Widget;
    }();
    return kind != Qt::Tool && kind != Qt::Popup && kind != Qt::ToolTip;
}

bool WheelGestureMonitor::eventFilter(QObject *watched, QEvent *event)
{
    // One wheel event reaches the filter once per receiver on its way up; the time is the same.
    if (event->type() == QEvent::Wheel && counts(*static_cast<QWheelEvent *>(event), watched))
        m_lastWheelAt = Clock::shared().monotonic();
    // False lets the event travel on to its receiver.
    return false;
}

} // namespace murvane::Tiles
