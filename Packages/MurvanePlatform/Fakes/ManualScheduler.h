// A scheduler for tests whose time moves only when told to.
#pragma once

#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QPointer>

#include <map>

namespace murvane {

class FakeClock;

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
    // The work scheduled with `context` that has not run (or, repeating, not been cancelled).
    std::size_t pendingCount(const QObject *context) const;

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

} // namespace murvane
