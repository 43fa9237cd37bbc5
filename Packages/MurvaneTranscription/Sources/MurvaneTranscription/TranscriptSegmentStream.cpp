// The live segment stream: a locked queue and one suspended reader woken on its own thread.
#include "MurvaneTranscription/TranscriptSegmentStream.h"

#include <QObject>

namespace murvane {

// Passes segments from producers to one reader through a mutex-guarded queue. A yield or finish
// changes the state under the lock and, if a reader is suspended, gives it the front segment and
// posts its resumption to the thread it suspended on. The reader's side first tries the queue and
// suspends only while that is empty and the stream unfinished. The waiter record lives inside the
// awaiter, so the stream merely borrows a pointer to it, cleared on wake or when the awaiter is
// destroyed.
struct TranscriptSegmentStream::Waiter
{
    std::coroutine_handle<> handle;
    std::unique_ptr<QObject> context; // lives in the reader's thread; the resumption is queued to it
    std::optional<TranscriptSegment> result;
};

class TranscriptSegmentStream::Awaiter
{
public:
    explicit Awaiter(std::shared_ptr<TranscriptSegmentStream> stream)
        : m_stream(std::move(stream))
    {
    }
    Awaiter(Awaiter &&) = default;
    // A reader destroyed while it waits (its task dropped) leaves the stream.
    ~Awaiter()
    {
        // A moved-from awaiter has no stream left, so it has nothing to deregister.
        if (!m_stream)
            return;
        std::lock_guard lock(m_stream->m_mutex);
        if (m_stream->m_waiter == &m_waiter)
            m_stream->m_waiter = nullptr;
    }

    bool await_ready()
    {
        std::lock_guard lock(m_stream->m_mutex);
        return takeLocked();
    }
    bool await_suspend(std::coroutine_handle<> handle)
    {
        std::lock_guard lock(m_stream->m_mutex);
        // Looks again under the lock that registers the waiter: a segment yielded since
        // await_ready() found no waiter to wake, and the reader would sleep beside it.
        if (takeLocked())
            return false;
        m_waiter.handle = handle;
        m_waiter.context = std::make_unique<QObject>();
        m_stream->m_waiter = &m_waiter;
        return true;
    }
    std::optional<TranscriptSegment> await_resume()
    {
        if (m_ready)
            return std::move(m_result);
        return std::move(m_waiter.result);
    }

private:
    bool takeLocked()
    {
        // The queue comes before the end flag, so after two yields and a finish() the reader still
        // gets both segments, then nothing.
        if (!m_stream->m_buffer.empty()) {
            m_result = std::move(m_stream->m_buffer.front());
            m_stream->m_buffer.pop_front();
            m_ready = true;
        } else if (m_stream->m_finished) {
            m_ready = true;
        }
        return m_ready;
    }

    std::shared_ptr<TranscriptSegmentStream> m_stream;
    std::optional<TranscriptSegment> m_result;
    bool m_ready = false;
    Waiter m_waiter;
};

std::shared_ptr<TranscriptSegmentStream> TranscriptSegmentStream::make()
{
    return std::shared_ptr<TranscriptSegmentStream>(new TranscriptSegmentStream);
}

std::shared_ptr<TranscriptSegmentStream> TranscriptSegmentStream::makeFinished()
{
    auto stream = make();
    stream->m_finished = true;
    return stream;
}

TranscriptSegmentStream::~TranscriptSegmentStream() = default;

void TranscriptSegmentStream::wake(std::unique_lock<std::mutex> &lock)
{
    // Needs a registered waiter and the lock held. Clearing the pointer here means a second yield
    // before the reader runs only queues its segment.
    Waiter *waiter = std::exchange(m_waiter, nullptr);
    if (!m_buffer.empty()) {
        waiter->result = std::move(m_buffer.front());
        m_buffer.pop_front();
    }
    lock.unlock();
    const auto handle = waiter->handle;
    // Queued, so the reader never runs inside the producer's call.
    QMetaObject::invokeMethod(
            waiter->context.get(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

void TranscriptSegmentStream::yield(TranscriptSegment segment)
{
    std::unique_lock lock(m_mutex);
    if (m_finished)
        return;
    m_buffer.push_back(std::move(segment));
    if (m_waiter)
        wake(lock);
}

void TranscriptSegmentStream::finish()
{
    std::unique_lock lock(m_mutex);
    if (m_finished)
        return;
    m_finished = true;
    if (m_waiter)
        wake(lock);
}

QCoro::Task<std::optional<TranscriptSegment>> TranscriptSegmentStream::next()
{
    // The reader keeps the stream alive while it waits.
    // Never `co_return co_await`: g++ 12 corrupts the heap with a non-trivial result there.
    Awaiter awaiter(shared_from_this());
    std::optional<TranscriptSegment> segment = co_await std::move(awaiter);
    co_return segment;
}

} // namespace murvane
