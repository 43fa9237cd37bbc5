// The trailing debouncer: the wait goes through the shared scheduler on the main thread, the
// action runs on the debouncer's queue.
#include "TrailingDebouncer.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

namespace murvane {

struct TrailingDebouncer::State
{
    // Touched on the main thread only.
    Scheduler::WorkId pending = 0;
};

TrailingDebouncer::TrailingDebouncer(SerialQueue &queue, double interval)
    : m_queue(queue)
    , m_interval(interval)
    , m_state(std::make_shared<State>())
{
}

TrailingDebouncer::~TrailingDebouncer()
{
    cancel();
}

void TrailingDebouncer::schedule(std::function<void()> action)
{
    SerialQueue *queue = &m_queue;
    const double interval = m_interval;
    DispatchQueue::runOnMain([state = m_state, queue, interval, action = std::move(action)]() mutable {
        if (state->pending)
            Scheduler::shared().cancel(state->pending);
        state->pending = Scheduler::shared().schedule(interval, [queue, action = std::move(action)] {
            queue->async(action);
        });
    });
}

void TrailingDebouncer::cancel()
{
    DispatchQueue::runOnMain([state = m_state] {
        if (state->pending)
            Scheduler::shared().cancel(state->pending);
        state->pending = 0;
    });
}

} // namespace murvane
