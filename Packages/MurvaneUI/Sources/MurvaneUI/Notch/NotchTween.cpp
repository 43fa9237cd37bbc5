// Ease-out and spring moves of a single value on the island's scheduler.
#include "MurvaneUI/Notch/NotchTween.h"

#include "MurvanePlatform/Clock/Clock.h"

#include <algorithm>

namespace murvane {

// Computes a single moving number from the clock instead of storing it frame by frame: value()
// works out the position from the start time and the curve whenever it is asked. moveTo() starts a
// repeating ticker on the scheduler from attach(), and the existence of that ticker is what marks
// a move as running. The ticker calls the frame callback and ends itself once the curve's time is
// over.
double notchMonotonicSeconds()
{
    return Clock::shared().monotonic();
}

QColor notchBlend(const QColor &a, const QColor &b, double x)
{
    x = std::clamp(x, 0.0, 1.0);
    const auto mix = [x](float from, float to) { return float(from + (to - from) * x); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

NotchTween::NotchTween(Curve curve, double value) : m_curve(curve), m_from(value), m_to(value)
{
}

NotchTween::~NotchTween()
{
    stopTicker();
}

void NotchTween::attach(std::function<double()> now, NotchScheduling *scheduler, std::function<void()> frame)
{
    m_now = std::move(now);
    m_scheduler = scheduler;
    m_frame = std::move(frame);
}

double NotchTween::fraction(double elapsed) const
{
    if (m_curve.spring) {
        if (elapsed >= m_curve.spring->settleTime())
            return 1;
        return m_curve.spring->progress(std::max(elapsed, 0.0));
    }
    if (m_curve.duration <= 0)
        return 1;
    const double x = std::clamp(elapsed / m_curve.duration, 0.0, 1.0);
    // Halfway through the time, x = 0.5 gives 1 - 0.125 = 0.875 of the way.
    return 1 - (1 - x) * (1 - x) * (1 - x); // cubic ease-out
}

double NotchTween::value() const
{
    if (!m_ticker || !m_now)
        return m_to;
    return m_from + (m_to - m_from) * fraction(m_now() - m_startedAt);
}

void NotchTween::stopTicker()
{
    if (m_ticker) {
        m_ticker->cancel();
        m_ticker.reset();
    }
}

void NotchTween::jumpTo(double value)
{
    stopTicker();
    m_from = m_to = value;
}

void NotchTween::moveTo(double target, bool animated)
{
    // Asking again for the target of a running move must not restart its curve.
    if (target == m_to && (m_ticker || value() == target))
        return;
    if (!animated || !m_scheduler || !m_now) {
        jumpTo(target);
        if (m_frame)
            m_frame();
        return;
    }
    // Read before m_to and m_startedAt change, since value() is computed from them; a move
    // redirected midway goes on from the position shown.
    m_from = value();
    m_to = target;
    m_startedAt = m_now();
    // The running ticker reads m_startedAt at each tick, so it serves the new move too.
    if (m_ticker)
        return;
    m_ticker = m_scheduler->repeating(1.0 / 60, [this] {
        const double end = m_curve.spring ? m_curve.spring->settleTime() : m_curve.duration;
        // Stopped before the frame callback, so the last frame already draws exactly m_to.
        if (m_now() - m_startedAt >= end)
            stopTicker();
        if (m_frame)
            m_frame();
    });
}

} // namespace murvane
