/*
 * Moves a scroll bar to a bound target, either in one step or through repeating scheduler ticks
 * that interpolate from the bar's value at the start. The target outlives the motion, so the owner
 * can apply it again until it releases it.
 */
#include "Murvane/Tiles/ScrollAnimation.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvaneUI/Views/Motion.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace murvane::Tiles {

ScrollAnimation::ScrollAnimation(QScrollBar *bar, QObject *parent)
    : QObject(parent)
    , m_bar(bar)
{
}

ScrollAnimation::~ScrollAnimation()
{
    stop();
}

// Two parabolas meet at the middle: 0.25 gives 0.125 and 0.75 gives 0.875. The clamp makes a late
// last tick, where t passes 1, land exactly on the target.
double ScrollAnimation::easeInOut(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}

void ScrollAnimation::set(double value)
{
    if (!m_bar)
        return;
    m_programmatic = true;
    m_bar->setValue(int(std::lround(value)));
    m_programmatic = false;
}

void ScrollAnimation::stop()
{
    if (m_work) {
        Scheduler::shared().cancel(m_work);
        m_work = 0;
    }
}

void ScrollAnimation::scrollTo(double y, bool animated)
{
    stop();
    m_target = y;
    if (!m_bar)
        return;
    // Under reduced motion an animated scroll lands at once.
    if (!animated || Motion::isReduced()) {
        set(y);
        return;
    }
    m_from = m_bar->value();
    m_startedAt = Clock::shared().monotonic();
    QPointer<ScrollAnimation> self(this);
    m_work = Scheduler::shared().scheduleRepeating(tick, [self] {
        if (!self || !self->m_target)
            return;
        const double t = (Clock::shared().monotonic() - self->m_startedAt) / duration;
        self->set(self->m_from + (*self->m_target - self->m_from) * easeInOut(t));
        if (t >= 1)
            self->stop();
    }, this);
}

void ScrollAnimation::release()
{
    stop();
    m_target.reset();
}

void ScrollAnimation::reapply()
{
    // A running animation is left alone, since applying the target now would jump to its end.
    if (m_target && !m_work)
        set(*m_target);
}

} // namespace murvane::Tiles
