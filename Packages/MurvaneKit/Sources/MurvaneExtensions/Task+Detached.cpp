// Detached coroutines: kept alive until they end, with escaping exceptions reported.
#include "MurvaneExtensions/Task+Detached.h"

#include "MurvaneExtensions/UncaughtErrors.h"

namespace murvane {

namespace {

QCoro::Task<void> driveDetachedCoroutine(std::function<QCoro::Task<void>()> coroutine)
{
    // `coroutine` lives in this frame, so the lambda's captures outlive every suspension.
    try {
        co_await coroutine();
    } catch (...) {
        reportUncaughtException("a detached task");
    }
}

QCoro::Task<void> driveDetachedTask(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaughtException("a detached task");
    }
}

} // namespace

void runDetached(std::function<QCoro::Task<void>()> coroutine)
{
    // The returned task is dropped: a QCoro coroutine that is still running frees itself at its end.
    driveDetachedCoroutine(std::move(coroutine));
}

void runDetached(QCoro::Task<void> task)
{
    driveDetachedTask(std::move(task));
}

} // namespace murvane
