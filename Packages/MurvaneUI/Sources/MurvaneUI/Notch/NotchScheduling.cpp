// The island's scheduler over the project's timers.
#include "MurvaneUI/Notch/NotchScheduling.h"

#include "MurvanePlatform/Scheduler/Scheduler.h"

namespace murvane {

namespace {

// Hands work to a scheduler and returns a token holding that scheduler and the work's id, so
// cancelling reaches the timer that took the work. The token keeps a plain reference, so the
// scheduler must outlive it.
class NotchSchedulerToken final : public NotchCancellable
{
public:
    NotchSchedulerToken(Scheduler &scheduler, Scheduler::WorkId id) : m_scheduler(scheduler), m_id(id) {}
    void cancel() override { m_scheduler.cancel(m_id); }

private:
    Scheduler &m_scheduler;
    Scheduler::WorkId m_id;
};

} // namespace

NotchMainScheduler::NotchMainScheduler(Scheduler *scheduler) : m_scheduler(scheduler) {}

Scheduler &NotchMainScheduler::scheduler() const
{
    // Resolved on each call, so the shared scheduler is first asked for when work is scheduled.
    return m_scheduler ? *m_scheduler : Scheduler::shared();
}

std::shared_ptr<NotchCancellable> NotchMainScheduler::after(double delay, Work work)
{
    // Looked up once, because an id means something only to the scheduler that issued it.
    Scheduler &target = scheduler();
    return std::make_shared<NotchSchedulerToken>(target, target.schedule(delay, std::move(work)));
}

std::shared_ptr<NotchCancellable> NotchMainScheduler::repeating(double interval, Work work)
{
    Scheduler &target = scheduler();
    return std::make_shared<NotchSchedulerToken>(target, target.scheduleRepeating(interval, std::move(work)));
}

} // namespace murvane
