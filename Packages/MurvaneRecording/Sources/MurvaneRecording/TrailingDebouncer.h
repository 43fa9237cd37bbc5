// Runs only the last of a burst of requests, once `interval` seconds passed without a newer one.
#pragma once

#include "MurvaneExtensions/SerialQueue.h"

#include <functional>
#include <memory>

namespace murvane {

class TrailingDebouncer
{
public:
    // The action runs on `queue`, which must outlive the debouncer's pending work.
    explicit TrailingDebouncer(SerialQueue &queue, double interval = 0.8);
    ~TrailingDebouncer();
    TrailingDebouncer(const TrailingDebouncer &) = delete;
    TrailingDebouncer &operator=(const TrailingDebouncer &) = delete;

    // Any thread; requests and cancels take effect in the order they were made from one thread.
    void schedule(std::function<void()> action);
    void cancel();

    double interval() const { return m_interval; }

private:
    struct State;
    SerialQueue &m_queue;
    double m_interval;
    std::shared_ptr<State> m_state;
};

} // namespace murvane
