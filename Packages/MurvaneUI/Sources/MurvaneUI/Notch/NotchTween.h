// One number that moves between two values on an ease-out curve or a spring, driven by the island's
// scheduler: frames are asked for only while it moves.
#pragma once

#include "MurvaneUI/Notch/NotchMorph.h"
#include "MurvaneUI/Notch/NotchScheduling.h"

#include <QColor>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

// The island's time in seconds: the shared clock's monotonic reading (a test's fake clock moves it).
double notchMonotonicSeconds();
// The colour `x` of the way from `a` to `b` (0: a, 1: b), alpha included.
QColor notchBlend(const QColor &a, const QColor &b, double x);

class NotchTween
{
public:
    struct Curve
    {
        // Ease-out over `duration` seconds unless a spring is given.
        double duration = 0.15;
        std::optional<NotchSpring> spring;
    };

    NotchTween(Curve curve, double value);
    ~NotchTween();
    NotchTween(const NotchTween &) = delete;
    NotchTween &operator=(const NotchTween &) = delete;

    // The clock in seconds, the scheduler for frames and what each frame does (usually a repaint).
    void attach(std::function<double()> now, NotchScheduling *scheduler, std::function<void()> frame);

    // Moves to `target` from where it is now; without a scheduler (or `animated` false) it jumps.
    void moveTo(double target, bool animated = true);
    // Jumps to `value` and stops.
    void jumpTo(double value);
    double value() const;
    double target() const { return m_to; }
    bool isMoving() const { return bool(m_ticker); }

private:
    double fraction(double elapsed) const;
    void stopTicker();

    Curve m_curve;
    double m_from;
    double m_to;
    double m_startedAt = 0;
    std::function<double()> m_now;
    NotchScheduling *m_scheduler = nullptr;
    std::function<void()> m_frame;
    std::shared_ptr<NotchCancellable> m_ticker;
};

} // namespace murvane
