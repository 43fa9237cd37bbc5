// Injectable timers: delayed and repeating work on the thread that owns the scheduler.
#pragma once

#include "MurvanePlatform/Shared/SharedService.h"
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

namespace murvane {

class FakeClock;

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

// A scheduler whose time moves only through advance(); it moves the fake clock along with it, so
// clock readings inside scheduled work match the time the work was due.
class ManualScheduler final : public Scheduler
{
public:
    explicit ManualScheduler(FakeClock *clock = nullptr);

    WorkId schedule(double delaySeconds, Work work, QObject *context = nullptr) override;
    WorkId scheduleRepeating(double intervalSeconds, Work work, QObject *context = nullptr) override;
    void cancel(WorkId id) override;

    // Runs, in due order, all work that falls due within the next `seconds`, including work that
    // the running work schedules inside that window.
    void advance(double seconds);
    // Runs work that is already due (delay 0) without moving time.
    void runPending() { advance(0); }

    double now() const { return m_now; }
    std::size_t pendingCount() const;

private:
    struct Entry
    {
        double due = 0;
        double interval = 0; // 0 = once
        Work work;
        QPointer<QObject> context;
        bool hasContext = false;
    };
    WorkId add(double delay, double interval, Work work, QObject *context);

    FakeClock *m_clock;
    double m_now = 0;
    WorkId m_nextId = 1;
    std::map<WorkId, Entry> m_entries;
};

// Installs a scheduler as the shared one for the lifetime of the guard (tests).
using ScopedScheduler = ScopedService<Scheduler>;

} // namespace murvane
