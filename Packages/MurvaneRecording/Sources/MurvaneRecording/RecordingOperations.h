// The session's operation queue and its three operations (create recording, upload a chunk,
// upload the full audio). Every step of an operation runs on the main thread; waits between
// attempts are timers of the shared scheduler, so nothing ever blocks a thread.
#pragma once

#include "FullAudioUploadChannel.h"
#include "RecordingSession.h"

#include "MurvaneLog/Log.h"

#include <atomic>
#include <deque>

namespace murvane {

class RecordingOperationQueue;

class RecordingOperation : public std::enable_shared_from_this<RecordingOperation>
{
public:
    RecordingOperation(std::weak_ptr<RecordingSession> session, RecordingSession::RetryPolicy policy);
    virtual ~RecordingOperation() = default;

    // Starts the work (main thread); the operation later calls finish() exactly once.
    virtual void main() = 0;
    // The error an operation gives when it is cancelled before it is done.
    virtual CommonError cancellationError() const = 0;

    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

    RecordingSession::RetryPolicy retryPolicy; // main thread only
    // Run by the queue on the main thread once the operation finished; then dropped.
    std::function<void(RecordingOperation &)> completion;

protected:
    void finish();
    // Runs `step` on the main thread after `delay` seconds, unless the operation is gone by then.
    void after(double delay, std::function<void(RecordingOperation &)> step);
    // A give-up without a failure of its own still ends as a failure.
    void failIfNoError(const CommonError &error);

    std::weak_ptr<RecordingSession> m_session;

private:
    friend class RecordingOperationQueue;
    std::weak_ptr<RecordingOperationQueue> m_queue;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
};

// Runs one operation at a time, in the order they were added (each depends on the one before).
class RecordingOperationQueue : public std::enable_shared_from_this<RecordingOperationQueue>
{
public:
    // Any thread. False, and the operation is dropped unstarted, once cancelAll() has run: a
    // cancelled session takes on no new work.
    bool add(std::shared_ptr<RecordingOperation> operation);
    // Cancels every queued operation and closes the queue to new ones.
    void cancelAll();
    // Operations not yet finished (queued or running).
    int count() const;
    bool hasLast() const;

private:
    friend class RecordingOperation;
    void pump();
    void operationFinished(const std::shared_ptr<RecordingOperation> &operation);

    mutable std::mutex m_mutex;
    std::deque<std::shared_ptr<RecordingOperation>> m_operations;
    bool m_running = false;
    bool m_everAdded = false;
    bool m_closed = false;
};

class RecordingSession::CreateRecordingOperation final : public RecordingOperation
{
public:
    using RecordingOperation::RecordingOperation;
    void main() override;
    CommonError cancellationError() const override;

private:
    void attemptCreate();
    void sendCreate();
    void handleResult(Result<ServerRecordingResult> result);
};

class RecordingSession::UploadChunkOperation final : public RecordingOperation
{
public:
    UploadChunkOperation(std::weak_ptr<RecordingSession> session, RecordedChunk chunk, double totalDuration,
                         RetryPolicy policy);
    void main() override;
    CommonError cancellationError() const override;

    const RecordedChunk &chunk() const { return m_chunk; }
    int attemptCount() const { return m_attemptCount; }

    enum class TranscriptionEnd { heard, timedOut, notAwaited };
    // Main thread: the chunk goes up with what its transcription has given so far (once).
    void endTranscriptionWait(TranscriptionEnd end);

private:
    void attemptUpload();
    void waitForRecordingId();
    void transcribe(RecordingSession &session);
    void send(RecordingSession &session);
    void handleResult(Result<ServerRecordingResult> result);

    RecordedChunk m_chunk;
    double m_totalDuration = 0;
    int m_attemptCount = 0;
    int m_recordingIdPolls = 0;
    QList<TranscriptSegment> m_capturedSegments;
    std::optional<ClientTranscriptionEngine> m_capturedEngine;
    bool m_didCaptureTranscript = false;
    bool m_transcriptionWaitOver = false;
    std::optional<bool> m_transcriptionComplete;
    // The chunk's hearing was cut short (its time ran out, or the program was quitting): its audio
    // and record stay after the upload, to be heard again once the recording has ended and sent
    // again with all its words.
    bool m_hearAgain = false;
    struct SegmentBox;
    std::shared_ptr<SegmentBox> m_segmentBox;
    CancellationFlag m_transcriptionCancellation;
};

class RecordingSession::UploadMediaOperation final : public RecordingOperation
{
public:
    struct Parameters
    {
        QString audioFileURL;
        QUrl uploadURL;
        std::optional<QUrl> directUploadURL;
        qint64 gatewayMaxBytes = 0;
        QString contentType = QStringLiteral("audio/m4a");
    };
    UploadMediaOperation(std::weak_ptr<RecordingSession> session, Parameters parameters, RetryPolicy policy);
    void main() override;
    CommonError cancellationError() const override;

    double duration() const { return m_duration; }

private:
    void begin();
    void attemptUpload();
    void handleGatewayResult(Result<ServerRecordingResult> result);
    void attemptDirectUpload(const QUrl &url);
    void confirmDirectUpload(const QUrl &url, const QString &recordingId, std::shared_ptr<RecordingUploader> uploader);
    void retryDirectUpload(const QUrl &url, const ErrorPtr &error);
    void completeUpload(const QString &recordingId);
    void giveUp(const char *message, const QString &id, std::function<void(Log::Event &)> metadata,
                Log::Level level = Log::Level::error);

    Parameters m_parameters;
    double m_duration = 0;
    bool m_directPutLanded = false;
};

// An operation's view of an error as one text: our errors with their whole chain, joined by " | ".
QString uploadErrorText(const ErrorPtr &error);

// Duration in seconds of an audio file as its container tells it; nothing when it cannot.
std::optional<double> audioFileDuration(const QString &path);

} // namespace murvane
