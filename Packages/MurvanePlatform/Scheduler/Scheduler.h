// Injectable timers: delayed and repeating work on the thread that owns the scheduler.
#pragma once

#include "MurvanePlatform/Shared/SharedService.h"
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>

namespace murvane {

class Scheduler
{
public:
    using WorkId = quint64;
    using Work = std::function<void()>;

    virtual ~Scheduler() = default;

    // Runs work once after delaySeconds (0 = on the next turn of the event loop). When a context
    // object is given, the work is dropped once the context is destroyed.
    virtual WorkId schedule(double delaySeconds, Work work, QObject *context = nullptr) = 0;
    // Runs work every intervalSeconds until cancelled; the first run comes after one interval.
    virtual WorkId scheduleRepeating(double intervalSeconds, Work work, QObject *context = nullptr) = 0;
    // Cancelling an unknown or finished id does nothing.
    virtual void cancel(WorkId id) = 0;

    // The process-wide scheduler (main thread); tests put a ManualScheduler in its place.
    static Scheduler &shared();
    static void setShared(Scheduler *scheduler);
};

// QTimer-backed scheduler: work runs on the thread of the scheduler's owner object.
class TimerScheduler final : public Scheduler
{
public:
    TimerScheduler();
    ~TimerScheduler() override;

    WorkId schedule(double delaySeconds, Work work, QObject *context = nullptr) override;
    WorkId scheduleRepeating(double intervalSeconds, Work work, QObject *context = nullptr) override;
    void cancel(WorkId id) override;

private:
    WorkId start(double seconds, Work work, QObject *context, bool repeating);

    std::unique_ptr<QObject> m_owner;
    std::map<WorkId, QPointer<QObject>> m_timers;
    WorkId m_nextId = 1;
};

// Resumes the awaiting coroutine after `seconds` through the shared scheduler (main thread).
struct SchedulerSleep
{
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        Scheduler::shared().schedule(seconds, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

// Installs a scheduler as the shared one for the lifetime of the guard (tests).
using ScopedScheduler = ScopedService<Scheduler>;

} // namespace murvane
