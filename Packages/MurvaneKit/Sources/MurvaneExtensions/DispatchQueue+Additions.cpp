// Main-thread hand-over over queued invocations on the application object.
#include "MurvaneExtensions/DispatchQueue+Additions.h"

#include "MurvaneExtensions/UncaughtErrors.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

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

void queueOnMain(std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    Q_ASSERT_X(app, "DispatchQueue::runOnMain", "needs the application object");
    if (!app)
        return;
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
