// The worker thread of one recognition engine: work runs there one job at a time, and the caller's
// coroutine waits for it on its own thread.
#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>

namespace murvane {

class ProviderWorker
{
public:
    ProviderWorker()
    {
        m_pool.setMaxThreadCount(1);
        m_pool.setExpiryTimeout(30000);
    }
    ~ProviderWorker() { m_pool.waitForDone(); }

    // Runs `work` on the worker thread after the jobs before it; its exception reaches the caller.
    template<typename Work, typename R = std::invoke_result_t<Work>>
    QCoro::Task<R> run(Work work)
    {
        struct Outcome
        {
            std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
            std::exception_ptr error;
        };
        auto future = QtConcurrent::run(&m_pool, [work = std::move(work)]() mutable {
            Outcome outcome;
            try {
                if constexpr (std::is_void_v<R>)
                    work();
                else
                    outcome.value.emplace(work());
            } catch (...) {
                outcome.error = std::current_exception();
            }
            return outcome;
        });
        Outcome outcome = co_await std::move(future);
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        if constexpr (!std::is_void_v<R>)
            co_return std::move(*outcome.value);
    }

    // Runs `work` on the worker thread without waiting for it; an exception it throws is dropped.
    template<typename Work>
    void post(Work work)
    {
        (void)QtConcurrent::run(&m_pool, [work = std::move(work)]() mutable {
            try {
                work();
            } catch (...) {
            }
        });
    }

private:
    QThreadPool m_pool;
};

} // namespace murvane
