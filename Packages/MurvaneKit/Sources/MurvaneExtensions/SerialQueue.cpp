// Serial queues on std::thread, the shared hand-over pool and dispatch groups.
#include "MurvaneExtensions/SerialQueue.h"

#include <QThreadPool>

#include <exception>

#include "MurvaneLog/Log.h"

namespace murvane {

// Each queue pairs one worker thread with a mutex-guarded deque: async() appends a block and wakes
// the worker, which takes blocks from the front and runs them outside the lock. The worker shares
// ownership of this state, so its loop can finish even when the destructor detached it. A dispatch
// group counts entered work under its own mutex and hands the stored callback to the leave() that
// reaches zero.
struct SerialQueue::State
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Block> blocks;
    bool closing = false;
    std::thread::id workerId;
};

namespace {
void runGuarded(const QString &label, const SerialQueue::Block &block)
{
    try {
        block();
    } catch (const std::exception &error) {
        Log::error(Log::message("Uncaught error on ", label, ": ", QString::fromUtf8(error.what())),
                   {.domain = Log::Domain::recording});
    } catch (...) {
        Log::error(Log::message("Uncaught exception on ", label), {.domain = Log::Domain::recording});
    }
}
} // namespace

SerialQueue::SerialQueue(QString label) : m_label(std::move(label)), m_state(std::make_shared<State>())
{
    std::thread worker([state = m_state, label = m_label] {
        for (;;) {
            Block block;
            {
                std::unique_lock lock(state->mutex);
                // Closing alone does not end the loop: the return below also needs an empty deque,
                // so blocks still queued at destruction run first.
                state->wake.wait(lock, [&] { return state->closing || !state->blocks.empty(); });
                if (state->blocks.empty())
                    return;
                block = std::move(state->blocks.front());
                state->blocks.pop_front();
            }
            // The lock is released by now, so the block may call async() or isCurrent() on this
            // queue, which take the same non-recursive mutex.
            runGuarded(label, block);
        }
    });
    {
        std::lock_guard lock(m_state->mutex);
        m_state->workerId = worker.get_id();
    }
    m_thread = std::move(worker);
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->closing = true;
    }
    m_state->wake.notify_all();
    if (m_thread.joinable()) {
        if (std::this_thread::get_id() == m_thread.get_id())
            m_thread.detach(); // the last owner went away inside one of our own blocks
        else
            m_thread.join();
    }
}

void SerialQueue::async(Block block)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->blocks.push_back(std::move(block));
    }
    m_state->wake.notify_one();
}

void SerialQueue::sync(const Block &block)
{
    // Waiting here on the worker itself would deadlock, as no other thread could run the block.
    if (isCurrent()) {
        block();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    async([&] {
        runGuarded(m_label, block);
        // Notifying under the lock keeps the waiting caller from returning and destroying these
        // stack objects before notify_one() is done.
        std::lock_guard lock(doneMutex);
        done = true;
        doneWake.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneWake.wait(lock, [&] { return done; });
}

bool SerialQueue::isCurrent() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->workerId == std::this_thread::get_id();
}

void SerialQueue::global(Block block)
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(4);
        return p;
    }();
    pool->start([block = std::move(block)] { runGuarded(QStringLiteral("the hand-over pool"), block); });
}

struct DispatchGroup::State
{
    std::mutex mutex;
    int pending = 0;
    std::function<void()> notify;
};

DispatchGroup::DispatchGroup() : m_state(std::make_shared<State>()) {}

void DispatchGroup::enter()
{
    std::lock_guard lock(m_state->mutex);
    ++m_state->pending;
}

void DispatchGroup::leave()
{
    std::function<void()> notify;
    {
        std::lock_guard lock(m_state->mutex);
        if (--m_state->pending == 0)
            notify = std::move(m_state->notify);
    }
    // Called after unlocking, so the callback may use the group again.
    if (notify)
        notify();
}

void DispatchGroup::notify(std::function<void()> block)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->pending > 0) {
            m_state->notify = std::move(block);
            return;
        }
    }
    block();
}

} // namespace murvane
