// Programmatic scrolling of a scroll bar through the shared scheduler: at once, or in 0.35 s with
// an ease-in-out curve stepped by repeating ticks (tests step them with a manual scheduler). The
// target stays bound until released: a change of the content's size scrolls to it again.
#pragma once

#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QScrollBar;

namespace murvane::Tiles {

class ScrollAnimation : public QObject
{
    Q_OBJECT
public:
    static constexpr double duration = 0.35;
    static constexpr double tick = 1.0 / 60;

    explicit ScrollAnimation(QScrollBar *bar, QObject *parent = nullptr);
    ~ScrollAnimation() override;

    void scrollTo(double y, bool animated);
    // Frees the bar from the target (and stops a running animation).
    void release();
    // The content changed size: a bound target is applied again.
    void reapply();

    static double easeInOut(double t);

private:
    void set(double value);
    void stop();

    QPointer<QScrollBar> m_bar;
    std::optional<double> m_target;
    double m_from = 0;
    double m_startedAt = 0;
    Scheduler::WorkId m_work = 0;
    bool m_programmatic = false;
};

} // namespace murvane::Tiles
