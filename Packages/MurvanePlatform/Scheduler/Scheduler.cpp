// The timer-backed scheduler and the shared scheduler of the process.
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include "MurvanePlatform/Clock/Clock.h"
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace murvane {

namespace {
std::atomic<Scheduler *> g_installedScheduler{nullptr};

int toMilliseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return int(std::min(seconds * 1000.0, double(std::numeric_limits<int>::max())));
}
} // namespace

Scheduler &Scheduler::shared()
{
    if (Scheduler *installed = g_installedScheduler.load(std::memory_order_acquire))
        return *installed;
    // Never destroyed: the objects made once per process cancel their work on it as they are
    // destroyed at exit, and one made before it would otherwise outlive it.
    static TimerScheduler *const builtIn = new TimerScheduler;
    return *builtIn;
}

void Scheduler::setShared(Scheduler *scheduler)
{
    g_installedScheduler.store(scheduler, std::memory_order_release);
}

TimerScheduler::TimerScheduler()
    : m_owner(std::make_unique<QObject>())
{
}

TimerScheduler::~TimerScheduler() = default;

Scheduler::WorkId TimerScheduler::schedule(double delaySeconds, Work work, QObject *context)
{
    return start(delaySeconds, std::move(work), context, false);
}

Scheduler::WorkId TimerScheduler::scheduleRepeating(double intervalSeconds, Work work, QObject *context)
{
    return start(intervalSeconds, std::move(work), context, true);
}

Scheduler::WorkId TimerScheduler::start(double seconds, Work work, QObject *context, bool repeating)
{
    const WorkId id = m_nextId++;
    auto *timer = new QTimer(m_owner.get());
    timer->setSingleShot(!repeating);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(toMilliseconds(seconds));
    QObject *receiver = context ? context : timer;
    QObject::connect(timer, &QTimer::timeout, receiver, [this, id, timer, repeating, work = std::move(work)] {
        if (!repeating) {
            m_timers.erase(id);
            timer->deleteLater();
        }
        work();
    });
    if (context) {
        // Dropped together with its context.
        QObject::connect(context, &QObject::destroyed, timer, [this, id] { cancel(id); });
    }
    m_timers.emplace(id, timer);
    timer->start();
    return id;
}

void TimerScheduler::cancel(WorkId id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    if (auto *timer = qobject_cast<QTimer *>(it->second.data())) {
        timer->stop();
        timer->deleteLater();
    }
    m_timers.erase(it);
}

} // namespace murvane
