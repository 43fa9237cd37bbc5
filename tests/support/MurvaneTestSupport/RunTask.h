// Runs a coroutine to completion inside a local event loop, with a deadline, for tests.
#pragma once

#include "MurvaneTestSupport/HangGuard.h"
#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace murvane::test {

struct TaskTimedOut : std::runtime_error
{
    TaskTimedOut() : std::runtime_error("task did not finish before its deadline") {}
};

namespace detail {

template<typename T>
struct TaskOutcome
{
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;
    QEventLoop *loop = nullptr;
};

template<>
struct TaskOutcome<void>
{
    std::optional<bool> value;
    std::exception_ptr error;
    bool finished = false;
    QEventLoop *loop = nullptr;
};

// The outcome is shared so that a task still suspended after a timed-out run never writes to a
// dead stack frame when it resumes later.
template<typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            outcome->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
    if (outcome->loop)
        outcome->loop->quit();
}

template<typename T>
std::shared_ptr<TaskOutcome<T>> wait(QCoro::Task<T> task, std::chrono::milliseconds deadline)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    QEventLoop loop;
    outcome->loop = &loop;
    auto running = drive<T>(std::move(task), outcome);
    if (!outcome->finished) {
        // The deadline only catches a hang: a slow task on a loaded machine is not a fault.
        QTimer::singleShot(std::max(deadline, std::chrono::milliseconds(kHangGuardMs)), &loop, &QEventLoop::quit);
        loop.exec();
    }
    outcome->loop = nullptr;
    if (!outcome->finished)
        throw TaskTimedOut();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return outcome;
}

} // namespace detail

// Drives the event loop until the task finishes and returns its value (or rethrows its exception).
// Throws TaskTimedOut when the deadline (at least the hang guard) passes first.
template<typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    if constexpr (std::is_void_v<T>) {
        detail::wait<void>(std::move(task), deadline);
    } else {
        return std::move(*detail::wait<T>(std::move(task), deadline)->value);
    }
}

} // namespace murvane::test
