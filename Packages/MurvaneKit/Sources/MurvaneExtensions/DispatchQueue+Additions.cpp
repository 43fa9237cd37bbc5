// Main-thread hand-over over queued invocations on the application object.
#include "MurvaneExtensions/DispatchQueue+Additions.h"

#include "MurvaneExtensions/UncaughtErrors.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>

namespace murvane::DispatchQueue {

namespace {

void runGuarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (...) {
        reportUncaughtException("work queued on the main thread");
    }
}

// Set while the application object goes: its post routines run before it lets go of itself, and
// Qt waits for its global thread pool only afterwards. Cleared when an application object is made.
std::atomic<bool> applicationEnded{false};

void noteApplicationStart()
{
    applicationEnded.store(false);
    qAddPostRoutine([] { applicationEnded.store(true); });
}
Q_COREAPP_STARTUP_FUNCTION(noteApplicationStart)

void queueOnMain(std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        // Once the application has gone there is no main loop left to run the work: a worker that
        // ends at exit (a thread pool's last job, an owner released on its worker) has its post
        // dropped, as Qt drops what was still queued. Before the application object is made, a post
        // is a mistake of the caller.
        Q_ASSERT_X(applicationEnded.load(), "DispatchQueue::runOnMain", "needs the application object");
        return;
    }
    QMetaObject::invokeMethod(
            app, [work = std::move(work)] { runGuarded(work); }, Qt::QueuedConnection);
}

} // namespace

bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void runOnMain(std::function<void()> work)
{
    if (isMainThread())
        work();
    else
        queueOnMain(std::move(work));
}

void runOnMain(double after, std::function<void()> work)
{
    if (after == 0.0) {
        queueOnMain(std::move(work));
        return;
    }
    // The shared scheduler belongs to the main thread: reach it there first.
    auto schedule = [after, work = std::move(work)]() mutable {
        Scheduler::shared().schedule(after, [work = std::move(work)] { runGuarded(work); });
    };
    if (isMainThread())
        schedule();
    else
        queueOnMain(std::move(schedule));
}

} // namespace murvane::DispatchQueue
