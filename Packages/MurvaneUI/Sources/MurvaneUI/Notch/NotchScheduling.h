// Delayed and repeating work of the island, behind a small interface that tests replace.
#pragma once

#include <functional>
#include <memory>

namespace murvane {

class Scheduler;

class NotchCancellable
{
public:
    virtual ~NotchCancellable() = default;
    // Stops pending work; cancelling twice, or after one-shot work ran, is harmless.
    virtual void cancel() = 0;
};

class NotchScheduling
{
public:
    using Work = std::function<void()>;
    virtual ~NotchScheduling() = default;

    // Runs work once after `delay` seconds (0: on a later turn of the event loop, never inside the call).
    virtual std::shared_ptr<NotchCancellable> after(double delay, Work work) = 0;
    // Runs work every `interval` seconds, the first time one interval after the call, until cancelled.
    virtual std::shared_ptr<NotchCancellable> repeating(double interval, Work work) = 0;
};

// Runs the island's work on the main thread through the project's scheduler (the shared one
// unless another is given). Dropping a token does not cancel its work.
class NotchMainScheduler final : public NotchScheduling
{
public:
    explicit NotchMainScheduler(Scheduler *scheduler = nullptr);

    std::shared_ptr<NotchCancellable> after(double delay, Work work) override;
    std::shared_ptr<NotchCancellable> repeating(double interval, Work work) override;

private:
    Scheduler &scheduler() const;
    Scheduler *m_scheduler;
};

} // namespace murvane
