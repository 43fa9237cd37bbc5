// Blocking work (model loading, decoding, recognition) on the global thread pool, awaited by a
// coroutine that resumes on its own thread through a queued signal.
#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class BackgroundWorkSignal : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void finished();
};

template<typename T>
QCoro::Task<T> runInBackground(std::function<T()> work)
{
    struct Outcome
    {
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    // Lives on the awaiting thread; whichever side lets go last, it is deleted there.
    std::shared_ptr<BackgroundWorkSignal> signal(new BackgroundWorkSignal,
                                                 [](BackgroundWorkSignal *s) { s->deleteLater(); });
    QThreadPool::globalInstance()->start([outcome, signal, work = std::move(work)]() mutable {
        try {
            outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
        // What the work held and its outcome are let go here, before the awaiting side is told:
        // the outcome (an exception it is still reading among it) is then released there, last.
        work = nullptr;
        outcome.reset();
        QMetaObject::invokeMethod(
                signal.get(), [signal] { Q_EMIT signal->finished(); }, Qt::QueuedConnection);
    });
    co_await qCoro(signal.get(), &BackgroundWorkSignal::finished);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->value);
}

} // namespace murvane
