// Cancellable delayed work over the shared scheduler or a single-shot timer on the queue's thread.
#include "MurvaneCore/DispatchQueue+Cancellable.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/UncaughtErrors.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>

namespace murvane::DispatchQueue {

AnyCancellable cancellableAsyncAfter(QObject *queue, double delay, std::function<void()> work)
{
    Q_ASSERT(queue);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto guarded = [cancelled, work = std::move(work)] {
        if (cancelled->load())
            return;
        try {
            work();
        } catch (...) {
            reportUncaughtException("delayed work");
        }
    };
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && queue->thread() == app->thread()) {
        runOnMain(delay, std::move(guarded));
    } else {
        const int milliseconds = std::isfinite(delay) && delay > 0 ? int(std::min(delay * 1000.0, 2.0e9)) : 0;
        // A timer must be started on the thread that runs it.
        QMetaObject::invokeMethod(
                queue, [queue, milliseconds, guarded] { QTimer::singleShot(milliseconds, queue, guarded); },
                Qt::QueuedConnection);
    }
    return AnyCancellable([cancelled] { cancelled->store(true); });
}

} // namespace murvane::DispatchQueue
