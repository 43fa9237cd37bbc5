// A stream of live transcript segments: unbounded, written from any thread, read by one consumer.
#pragma once

#include "MurvaneTranscription/TranscriptionTypes.h"

#include <QCoroTask>

#include <coroutine>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace murvane {

class TranscriptSegmentStream : public std::enable_shared_from_this<TranscriptSegmentStream>
{
public:
    [[nodiscard]] static std::shared_ptr<TranscriptSegmentStream> make();
    // A stream that has already ended: a reader gets no segment.
    [[nodiscard]] static std::shared_ptr<TranscriptSegmentStream> makeFinished();

    ~TranscriptSegmentStream();

    // Producer side. A yield never blocks and never drops; yields after finish() are ignored.
    void yield(TranscriptSegment segment);
    void finish();

    // Consumer side. Waits for the next segment; nothing once the stream has ended. The waiting
    // coroutine resumes on its own thread (which must run a Qt event loop while it waits). One
    // reader at a time.
    [[nodiscard]] QCoro::Task<std::optional<TranscriptSegment>> next();

private:
    struct Waiter;
    class Awaiter;
    TranscriptSegmentStream() = default;
    void wake(std::unique_lock<std::mutex> &lock);

    mutable std::mutex m_mutex;
    std::deque<TranscriptSegment> m_buffer;
    bool m_finished = false;
    Waiter *m_waiter = nullptr;
};

} // namespace murvane
