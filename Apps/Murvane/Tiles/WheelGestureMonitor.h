// Whether the user turns a mouse wheel or scrolls a touchpad right now: an application event filter
// that records the monotonic time of the last counted wheel event. Momentum events (the inertia
// after a flick) and wheel events in tool or popup windows are not counted. The scroll engines read
// the time through their gesture probe: an offset change shortly after a wheel event is the user's.
#pragma once

#include <QObject>

#include <limits>

class QWheelEvent;

namespace murvane::Tiles {

class WheelGestureMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr double never = std::numeric_limits<double>::lowest();

    explicit WheelGestureMonitor(QObject *parent = nullptr);
    ~WheelGestureMonitor() override;

    // Installs the filter on the application once; a second call does nothing.
    void install();
    void uninstall();
    // Monotonic seconds (Clock::shared()) of the last counted wheel event; `never` before the first.
    double lastWheelAt() const { return m_lastWheelAt; }

    // Whether a wheel event counts (no momentum phase, not in a tool or popup window).
    static bool counts(const QWheelEvent &event, const QObject *receiver);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_installed = false;
    double m_lastWheelAt = never;
};

} // namespace murvane::Tiles
