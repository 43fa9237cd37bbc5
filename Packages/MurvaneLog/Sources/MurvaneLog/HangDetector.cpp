// The hang detector's watchdog thread and its time rules.
#include "MurvaneLog/HangDetector.h"

#include "MurvanePlatform/Clock/Clock.h"

#include <QCoreApplication>
#include <QDir>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace murvane {

namespace {
// Notices when the main thread stops handling events and records it. A detached thread wakes about
// twice a second and runs a cycle, which posts a small ping to the main thread's event queue and
// measures how long the answer stays away; at the threshold it calls the capture given, or writes
// a snapshot. The state is shared between the two threads under m_lock, which is released while
// pinging and capturing. Stopping sets a flag belonging to that one thread and wakes it, without
// waiting for its end. HangDetector's static functions drive a single process-wide watchdog.
constexpr double kWatchdogCycle = 0.5;
// Least number of seconds between two pings; a cycle posts the next one only if the last was
// answered.
constexpr double kPingInterval = 1.0;
// In bytes, 256 KiB. The capture or snapshot runs on this stack too, not only the waiting loop.
constexpr std::size_t kWatchdogStackSize = 262144;

// Queued, so the answer runs only when the application's thread gets back to its event loop, and
// that delay is what is measured. Without an application object the answer is dropped.
void postToMainThread(std::function<void()> answer)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(application, std::move(answer), Qt::QueuedConnection);
}

// Held by a shared_ptr because start() calls shared_from_this(), which throws for an object no
// shared_ptr owns.
HangWatchdog &processWatchdog()
{
    // Process-wide and never destroyed: the watchdog thread may outlive static destruction.
    static auto *watchdog = new std::shared_ptr<HangWatchdog>(std::make_shared<HangWatchdog>());
    return **watchdog;
}

// Carries what the new thread needs through pthread_create's single pointer.
struct WatchdogThreadStart
{
    // A strong reference: the watchdog cannot be destroyed while its thread runs.
    std::shared_ptr<HangWatchdog> watchdog;
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::function<void(HangWatchdog &, std::shared_ptr<std::atomic<bool>>)> run;
};

// Owns the start data from its first line, so that returning frees it and drops the thread's hold
// on the watchdog. The priority is set by kernel thread id, which on Linux changes this thread
// alone.
void *watchdogThreadEntry(void *argument)
{
    std::unique_ptr<WatchdogThreadStart> start(static_cast<WatchdogThreadStart *>(argument));
    // Thread names are limited to 15 bytes on Linux: "murvane.hang-detector" shows as "murvane.hang-de".
    pthread_setname_np(pthread_self(), "murvane.hang-de");
    // A background utility: a little below normal priority.
    setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 5);
    // An exception leaving a thread's entry function would end the whole program.
    try {
        start->run(*start->watchdog, start->cancelled);
    } catch (...) {
        // diagnostics fail silently; the watchdog just ends
    }
    return nullptr;
}
} // namespace

// An empty poster is replaced by the main thread's queue; an empty capture stays empty, and
// runCycle() then writes a snapshot.
HangWatchdog::HangWatchdog(PingPoster poster, Capture capture)
    : m_poster(poster ? std::move(poster) : PingPoster(&postToMainThread))
    , m_capture(std::move(capture))
{
}

HangWatchdog::~HangWatchdog() = default;

// Does nothing while already running, so new settings take effect only after stop(). The lock is
// held to the end: a new thread's first cycle waits until the state here is complete.
void HangWatchdog::start(const QString &storageDirectory, qint64 maxFiles, double threshold, bool spawnThread)
{
    std::unique_lock lock(m_lock);
    if (m_isRunning)
        return;
    // Never shorter than a second: 0.2 becomes 1.0, and 3.0 stays.
    m_threshold = threshold <= 1.0 ? 1.0 : threshold;
    m_storageDirectory = storageDirectory;
    m_maxFiles = maxFiles <= 1 ? 1 : maxFiles;
    // The settings above are kept even when the folder is refused, but the watchdog does not count
    // as running.
    if (storageDirectory.isEmpty() || !QDir().mkpath(storageDirectory))
        return;
    m_isRunning = true;
    // Measured from now, or the time spent stopped would look like a hang in the first cycle.
    const double now = Clock::shared().monotonic();
    m_lastPing = now;
    m_pingInFlight = false;
    m_pingPostedAt = now;
    if (m_threadCancelled)
        m_threadCancelled->store(true);
    m_threadCancelled.reset();
    // Without a thread the caller drives runCycle() itself, with times of its choosing.
    if (!spawnThread)
        return;

    // A new flag for each thread. One stopped a moment ago may not have ended yet; its own flag
    // stays set, so a quick restart cannot revive it although m_isRunning is true again.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto *startInfo = new WatchdogThreadStart{shared_from_this(), cancelled,
                                              [](HangWatchdog &watchdog, std::shared_ptr<std::atomic<bool>> flag) {
                                                  watchdog.threadMain(std::move(flag));
                                              }};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kWatchdogStackSize);
    // Detached, as nothing joins it; its resources are released when it ends.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, &watchdogThreadEntry, startInfo) != 0) {
        // The entry function never ran, so the start data is still owned here.
        delete startInfo;
        m_isRunning = false;
    } else {
        m_threadCancelled = cancelled;
    }
    pthread_attr_destroy(&attributes);
}

// Returns without waiting for the thread, which may still be finishing a capture.
void HangWatchdog::stop()
{
    {
        std::lock_guard lock(m_lock);
        m_isRunning = false;
        // Set under the lock the thread waits with, so the change cannot fall between its check of
        // the flag and its going to sleep, where the wake-up would be lost.
        if (m_threadCancelled)
            m_threadCancelled->store(true);
        m_threadCancelled.reset();
    }
    m_wake.notify_all();
}

bool HangWatchdog::isRunning() const
{
    std::lock_guard lock(m_lock);
    return m_isRunning;
}

// The value in use after start() raised it to its minimum, not necessarily the one asked for.
double HangWatchdog::threshold() const
{
    std::lock_guard lock(m_lock);
    return m_threshold;
}

qint64 HangWatchdog::maxFiles() const
{
    std::lock_guard lock(m_lock);
    return m_maxFiles;
}

QString HangWatchdog::storageDirectory() const
{
    std::lock_guard lock(m_lock);
    return m_storageDirectory;
}

void HangWatchdog::postPing(double at)
{
    {
        // Marked in flight before posting, so that an answer arriving at once is not overwritten.
        // The lock is released before the poster is called because the answer takes it too: a
        // poster that ran it directly would otherwise deadlock.
        std::lock_guard lock(m_lock);
        m_pingInFlight = true;
        m_pingPostedAt = at;
    }
    // The queued answer does not keep the watchdog alive; if a shared one is gone by then, the
    // answer does nothing. For one that is not shared, the plain pointer requires it to outlive
    // its pings.
    std::weak_ptr<HangWatchdog> weak = weak_from_this();
    HangWatchdog *unowned = weak.expired() ? this : nullptr; // watchdogs driven by tests are not shared
    m_poster([weak, unowned] {
        std::shared_ptr<HangWatchdog> self = weak.lock();
        HangWatchdog *target = self ? self.get() : unowned;
        if (!target)
            return;
        std::lock_guard lock(target->m_lock);
        // The time the main thread got to the ping, not the time it was posted.
        target->m_lastPing = Clock::shared().monotonic();
        target->m_pingInFlight = false;
    });
}

// One step of the watch, returning false only when the watchdog is not running. The caller keeps
// nextPingAt between calls.
bool HangWatchdog::runCycle(double now, double &nextPingAt)
{
    bool pingDue = false;
    {
        std::lock_guard lock(m_lock);
        if (!m_isRunning)
            return false;
        // No second ping while one is unanswered: it would move m_pingPostedAt forward and hide
        // how long the main thread has been stuck.
        pingDue = !m_pingInFlight && nextPingAt <= now;
    }
    if (pingDue) {
        postPing(now);
        // Counted from this cycle rather than from the missed due time, so a late cycle is not
        // followed by a burst of pings.
        nextPingAt = now + kPingInterval;
    }
    std::unique_lock lock(m_lock);
    // With a threshold of 3, a ping posted at 10.0 and still unanswered at 13.0 gives 13.0 - 10.0
    // = 3.0 and is captured. With no ping out, the last answer counts instead.
    const double reference = m_pingInFlight ? m_pingPostedAt : m_lastPing;
    if (now - reference >= m_threshold && !m_capturing) {
        // Keeps another caller of runCycle() from starting a second capture while the lock is
        // released below.
        m_capturing = true;
        // Copied under the lock, since a stop and a new start may change them during the capture.
        const QString folder = m_storageDirectory;
        const qint64 maxFiles = m_maxFiles;
        const double threshold = m_threshold;
        // A capture can take long; stop(), the getters and the ping's answer must not wait for it.
        lock.unlock();
        if (m_capture)
            m_capture(reference, now);
        else
            HangDetector::writeSnapshot(folder, maxFiles, threshold, reference, now);
        lock.lock();
        m_capturing = false;
        // The count begins afresh, read from the clock because the capture itself took time. A
        // hang that goes on is captured again, not in every cycle: after a capture ending at 13.2,
        // the next ping goes out at about 13.7 and, with a threshold of 3, the next capture comes
        // at about 16.7.
        m_lastPing = Clock::shared().monotonic();
        m_pingInFlight = false;
    }
    return true;
}

// Takes its own share of the flag, which stop() drops from the watchdog while this thread may
// still have to read it.
void HangWatchdog::threadMain(std::shared_ptr<std::atomic<bool>> cancelled)
{
    if (cancelled->load())
        return;
    // Due at once, so the first cycle already posts a ping.
    double nextPingAt = Clock::shared().monotonic();
    while (runCycle(Clock::shared().monotonic(), nextPingAt)) {
        std::unique_lock lock(m_lock);
        // Sleeps for one cycle or until stop() wakes it. The condition also covers a stop that
        // came before the wait and wake-ups without a cause. It looks at this thread's flag, not
        // m_isRunning, which a restart may have set again.
        m_wake.wait_for(lock, std::chrono::duration<double>(kWatchdogCycle), [&] { return cancelled->load(); });
        if (cancelled->load())
            return;
    }
}

void HangDetector::start(const QString &storageDirectory, qint64 maxFiles, double threshold)
{
    processWatchdog().start(storageDirectory, maxFiles, threshold);
}

void HangDetector::stop()
{
    processWatchdog().stop();
}

// Lists the folder last given to start(), also after stop(), which leaves it in place; empty if
// none was given.
QStringList HangDetector::snapshotFiles()
{
    const QString folder = processWatchdog().storageDirectory();
    if (folder.isEmpty())
        return {};
    return snapshotFiles(folder);
}

} // namespace murvane
