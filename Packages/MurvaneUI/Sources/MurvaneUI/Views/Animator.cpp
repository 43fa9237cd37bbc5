// Animations stepped through the shared Scheduler.
#include "MurvaneUI/Views/Animator.h"

#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QVariantAnimation>

namespace murvane {

namespace {
// Moves a progress value from 0 to 1 by adding fixed steps, not by reading a clock. run hands tick
// to the shared Scheduler, tick adds one interval and passes the eased value to the step callback,
// and finish cancels the repeat and reports completion. The QVariantAnimation is never started; it
// only turns an elapsed time into an eased value.
constexpr double animatorFrameInterval = 1.0 / 60.0;
}

Animator::Animator(Options options)
    : m_options(std::move(options))
    , m_animation(std::make_unique<QVariantAnimation>())
    , m_context(m_options.context)
    , m_hasContext(m_options.context != nullptr)
{
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(std::max(1, int(m_options.duration * 1000.0)));
    m_animation->setEasingCurve(m_options.easing);
}

Animator::~Animator()
{
    if (m_tickId)
        Scheduler::shared().cancel(m_tickId);
}

std::shared_ptr<Animator> Animator::run(Options options)
{
    if (options.reducible && WindowAdditions::prefersReducedMotion())
        options.duration = 0;
    std::shared_ptr<Animator> animator(new Animator(std::move(options)));
    animator->m_running = true;
    if (animator->m_options.step)
        animator->m_options.step(0.0);
    if (animator->m_options.duration <= 0) {
        if (animator->m_options.step)
            animator->m_options.step(1.0);
        animator->finish(true);
        return animator;
    }
    // The repeating job holds only a weak reference, so dropping the last handle destroys the
    // animator, whose destructor cancels the job.
    std::weak_ptr<Animator> weak = animator;
    animator->m_tickId = Scheduler::shared().scheduleRepeating(animatorFrameInterval, [weak] {
        if (auto strong = weak.lock())
            strong->tick();
    });
    return animator;
}

void Animator::tick()
{
    if (!m_running)
        return;
    // A null QPointer alone cannot tell a destroyed context from one never given, hence the flag.
    if (m_hasContext && !m_context) {
        m_running = false;
        Scheduler::shared().cancel(m_tickId);
        m_tickId = 0;
        return;
    }
    m_elapsed += animatorFrameInterval;
    // At 0.25 s the fifteenth tick ends the run; the tiny allowance keeps rounding in the sum from
    // costing a sixteenth.
    const bool done = m_elapsed + 1e-9 >= m_options.duration;
    m_animation->setCurrentTime(done ? m_animation->duration() : int(m_elapsed * 1000.0));
    if (m_options.step)
        m_options.step(m_animation->currentValue().toReal());
    if (done)
        finish(true);
}

void Animator::stop()
{
    if (m_running)
        finish(false);
}

void Animator::finish(bool finished)
{
    // Cleared before completion is called, so a stop() from inside the callback does nothing.
    m_running = false;
    if (m_tickId) {
        Scheduler::shared().cancel(m_tickId);
        m_tickId = 0;
    }
    if (m_options.completion && (!m_hasContext || m_context))
        m_options.completion(finished);
}

} // namespace murvane
