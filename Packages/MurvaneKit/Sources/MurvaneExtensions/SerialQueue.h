// Serial work queues: one worker thread each, blocks run one at a time in order.
#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace murvane {

class SerialQueue
{
public:
    using Block = std::function<void()>;

    explicit SerialQueue(QString label);
    // Runs what is queued, then ends the thread (joins it unless called from a block of its own).
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    void async(Block block);
    // Runs the block on the queue and waits for it; inline when already on this queue.
    void sync(const Block &block);
    // Whether the calling thread is this queue's worker.
    bool isCurrent() const;

    // A shared pool for hand-over work that must not run on the main thread.
    static void global(Block block);

private:
    struct State;
    QString m_label;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// Runs a notification once every entered piece of work has left.
class DispatchGroup
{
public:
    DispatchGroup();
    void enter();
    void leave();
    // Called at once when nothing is pending, else by the last leave().
    void notify(std::function<void()> block);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace murvane
