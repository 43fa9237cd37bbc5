// The scheduler that tests move by hand.
#include "MurvanePlatform/Fakes/ManualScheduler.h"

#include "MurvanePlatform/Fakes/FakeClock.h"

#include <algorithm>
#include <cmath>

namespace murvane {

ManualScheduler::ManualScheduler(FakeClock *clock)
    : m_clock(clock)
{
}

Scheduler::WorkId ManualScheduler::add(double delay, double interval, Work work, QObject *context)
{
    const WorkId id = m_nextId++;
    Entry entry;
    entry.due = m_now + std::max(0.0, std::isfinite(delay) ? delay : 0.0);
    entry.interval = interval;
    entry.work = std::move(work);
    entry.context = context;
    entry.hasContext = context != nullptr;
    m_entries.emplace(id, std::move(entry));
    return id;
}

Scheduler::WorkId ManualScheduler::schedule(double delaySeconds, Work work, QObject *context)
{
    return add(delaySeconds, 0, std::move(work), context);
}

Scheduler::WorkId ManualScheduler::scheduleRepeating(double intervalSeconds, Work work, QObject *context)
{
    // A zero interval would never let time move on; treat it as one millisecond.
    const double interval = std::max(intervalSeconds, 0.001);
    return add(interval, interval, std::move(work), context);
}

void ManualScheduler::cancel(WorkId id)
{
    m_entries.erase(id);
}

std::size_t ManualScheduler::pendingCount() const
{
    return m_entries.size();
}

std::size_t ManualScheduler::pendingCount(const QObject *context) const
{
    return std::size_t(std::count_if(m_entries.begin(), m_entries.end(), [context](const auto &entry) {
        return entry.second.hasContext && entry.second.context == context;
    }));
}

void ManualScheduler::advance(double seconds)
{
    const double end = m_now + std::max(0.0, seconds);
    // Steps that add up to a delay in decimal (ten times 0.1 for 1.0) can fall short of it by a
    // rounding error; work due within a nanosecond of the end of the window belongs to it.
    const double reach = end + 1e-9;
    for (;;) {
        // Earliest due entry; ties run in the order they were scheduled (lowest id first).
        auto next = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->second.due <= reach && (next == m_entries.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_entries.end())
            break;
        Entry &entry = next->second;
        if (entry.hasContext && !entry.context) {
            m_entries.erase(next);
            continue;
        }
        if (m_clock && entry.due > m_now)
            m_clock->advance(entry.due - m_now);
        m_now = std::max(m_now, entry.due);
        Work work = entry.work;
        if (entry.interval > 0)
            entry.due += entry.interval;
        else
            m_entries.erase(next);
        work();
    }
    // Work may have advanced further itself (a nested advance): time never goes back.
    if (m_clock && end > m_now)
        m_clock->advance(end - m_now);
    m_now = std::max(m_now, end);
}

} // namespace murvane
