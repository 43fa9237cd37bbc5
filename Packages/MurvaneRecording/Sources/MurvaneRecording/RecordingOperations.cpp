// The session's operation queue and its create-recording, upload-chunk and upload-media operations.
#include "RecordingOperations.h"
#include "ChunkTranscripts.h"

#include "RecordingCreates.h"
#include "RecordingDirectories.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLibraries/Libraries.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <QFileInfo>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <utility>

namespace murvane {

namespace {

Log::Options apiLog(Log::Submission submit = false, Log::Configure configure = {})
{
    return {.domain = Log::Domain::api, .submit = std::move(submit), .configure = std::move(configure)};
}

Log::Options recLog(Log::Submission submit = false, Log::Configure configure = {})
{
    return {.domain = Log::Domain::recording, .submit = std::move(submit), .configure = std::move(configure)};
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A null error gives an empty text, so callers can log the result without checking first. The
// project's own errors give their full description; other exceptions have just what(), read as
// UTF-8.
QString errorDescription(const ErrorPtr &error)
{
    if (!error)
        return {};
    if (const auto *ours = dynamic_cast<const MurvaneError *>(error.get()))
        return ours->fullDescription();
    return QString::fromUtf8(error->what());
}

// Scheme, host and path of a link: presigned links carry their signature in the query.
QString linkForLog(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

} // namespace

// One searchable line for an upload error. A foreign exception gives its what(); one of the
// project's own gives its full description followed by the what() of each error in its chain,
// joined by " | ". UploadChunkOperation::handleResult looks for backend codes in this text, so a
// code nested in an underlying error is found as well as one at the top.
QString uploadErrorText(const ErrorPtr &error)
{
    if (!error)
        return {};
    if (!dynamic_cast<const MurvaneError *>(error.get()))
        return QString::fromUtf8(error->what());
    QStringList parts{errorDescription(error)};
    for (const ErrorPtr &e : errorChainOf(error))
        parts.append(QString::fromUtf8(e->what()));
    return parts.join(QStringLiteral(" | "));
}

// Playing time in seconds, measured by reading the file packet by packet rather than asking the
// container. Nothing is returned when the FFmpeg libraries cannot be opened, the file cannot be
// opened, it has no audio stream, or no audio packet carries a timestamp. The whole file is read,
// so the cost grows with its length.
std::optional<double> audioFileDuration(const QString &path)
{
    if (!libraries::ffmpeg().open().empty())
        return std::nullopt;
    AVFormatContext *context = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // On failure avformat_open_input frees the context itself and leaves the pointer null, so
    // there is nothing to close on this early return. From here on the way out goes through
    // avformat_close_input.
    if (avformat_open_input(&context, name.constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    // The length the audio packets really cover, not the header's word for it: a file cut short
    // by a full disk can claim more than it holds.
    std::optional<double> duration;
    const int stream = avformat_find_stream_info(context, nullptr) >= 0
                               ? av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
                               : -1;
    if (stream >= 0) {
        AVPacket *packet = av_packet_alloc();
        // The two ends start inverted, so a file without a usable packet leaves end below start,
        // and the check after the loop keeps the duration empty instead of computing one from the
        // sentinels.
        int64_t start = INT64_MAX;
        int64_t end = INT64_MIN;
        while (packet && av_read_frame(context, packet) >= 0) {
            // Packets of other streams count in another time base, and packets without a timestamp
            // cannot be placed, so neither kind may move the ends. Taking minimum and maximum
            // makes the result independent of the order of the packets.
            if (packet->stream_index == stream && packet->pts != AV_NOPTS_VALUE) {
                start = std::min(start, packet->pts);
                end = std::max(end, packet->pts + std::max<int64_t>(packet->duration, 0));
            }
            // av_read_frame hands over a new reference with each packet; without this release in
            // every round, skipped packets included, the memory of the whole file would pile up.
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        if (end > start) {
            // Samples before time zero are the encoder's priming, trimmed on decoding.
            const int64_t covered = end - std::max<int64_t>(start, 0);
            // Timestamps are counted in the stream's time base. With a base of 1/48000, a first
            // packet at -1024 and an end at 480000, the start is raised to 0, covered is 480000
            // and the duration is 10 s; without raising it the 1024 priming samples would be
            // counted too.
            duration = double(covered) * av_q2d(context->streams[stream]->time_base);
        }
    }
    avformat_close_input(&context);
    return duration;
}

// ---- Retry policy ------------------------------------------------------------------------------

RecordingSession::RetryPolicy RecordingSession::RetryPolicy::make(double delay, int maxRetries)
{
    // NaN and infinite delays become 0 and negative ones are raised to 0, and at least one try is
    // kept: make(-1, 0) gives no delay and one attempt. The retry checks compare a counter that
    // starts at 0 with maxRetries, so a limit of 0 would fail an operation before its first
    // attempt.
    const double clampedDelay = std::isfinite(delay) ? std::max(delay, 0.0) : 0.0;
    return {clampedDelay, clampedDelay, std::max(maxRetries, 1), 0, {}};
}

// Counts one failed attempt and answers the wait before the next. The delay grows before it is
// returned, so the first wait is already 1.5 times the starting one: from 2 s the waits are 3,
// 4.5, 6.75, 10.125 and then 15 s, where the cap holds. A starting delay of 0 stays 0. Call it
// once per failure, since the create and media operations use currentRetry as their attempt
// counter.
double RecordingSession::RetryPolicy::backOff()
{
    ++currentRetry;
    currentDelay = std::min(currentDelay * 1.5, 15.0);
    return currentDelay;
}

// ---- Operation machinery -----------------------------------------------------------------------

RecordingOperation::RecordingOperation(std::weak_ptr<RecordingSession> session, RecordingSession::RetryPolicy policy)
    : retryPolicy(std::move(policy))
    , m_session(std::move(session))
{
}

// Ends the operation and lets the queue go on. Each path through an operation has to reach this
// call, because the queue starts nothing else until it does. The outcome is read from
// retryPolicy.lastError, so set or clear that first.
void RecordingOperation::finish()
{
    // The exchange lets just the first caller through. A second finish(), from a late callback for
    // instance, would otherwise make the queue clear its running mark while another operation is
    // at work.
    if (m_finished.exchange(true))
        return;
    // The queue is held weakly: when it is gone, the operation ends quietly and its completion is
    // not called from here. The shared pointer passed along keeps the operation alive while the
    // queue drops its own reference.
    if (auto queue = m_queue.lock())
        queue->operationFinished(shared_from_this());
}

// Runs a step of this operation after a delay in seconds. The timer is set from the main queue
// whatever thread calls. Only a weak reference waits with it, so a pending step does not prolong
// the operation's life; if the operation is gone by then, the step is dropped. A step can still
// arrive after the operation has moved on, so it must check the state it finds.
void RecordingOperation::after(double delay, std::function<void(RecordingOperation &)> step)
{
    std::weak_ptr<RecordingOperation> weak = weak_from_this();
    DispatchQueue::runOnMain([weak, delay, step = std::move(step)]() mutable {
        Scheduler::shared().schedule(delay, [weak, step = std::move(step)] {
            if (auto self = weak.lock())
                step(*self);
        });
    });
}

// Records an error just when none is there yet. The closing paths use it so that the concrete
// cause of the last failed attempt is not covered by a general "canceled" or "max retries" error.
void RecordingOperation::failIfNoError(const CommonError &error)
{
    if (!retryPolicy.lastError)
        retryPolicy.lastError = makeErrorPtr(error);
}

// Appends an operation and answers false when the queue has been closed by cancelAll(); the
// operation is then not kept and its completion will not be called by this queue. The back
// reference is set before the operation is listed, since finish() needs it to report back.
bool RecordingOperationQueue::add(std::shared_ptr<RecordingOperation> operation)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        operation->m_queue = weak_from_this();
        m_operations.push_back(std::move(operation));
        m_everAdded = true;
    }
    // The start is posted rather than made here, so the operation's main() does not run inside the
    // caller's add() or under the mutex. An extra pump() is harmless: it returns at once while
    // something runs or the list is empty.
    std::weak_ptr<RecordingOperationQueue> weak = weak_from_this();
    DispatchQueue::runOnMain(0, [weak] {
        if (auto self = weak.lock())
            self->pump();
    });
    return true;
}

// Closes the queue for good and marks the listed operations as cancelled. Nothing is removed here:
// a running operation notices the mark at its next check, and those still waiting are taken up one
// by one by pump(), which ends them as failures, so their completions are still called.
void RecordingOperationQueue::cancelAll()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    for (const auto &operation : m_operations)
        operation->cancel();
}

// The running operation is included, because it stays in the list until operationFinished() erases
// it.
int RecordingOperationQueue::count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_operations.size());
}

// Tells whether an operation was ever accepted, not whether one is listed now: the mark stays set
// after the queue has run empty.
bool RecordingOperationQueue::hasLast() const
{
    std::lock_guard lock(m_mutex);
    return m_everAdded;
}

// Starts the operation at the front unless one is running. Operations span many asynchronous
// steps, so m_running, not the duration of main(), is what keeps them one at a time and in the
// order they were added.
void RecordingOperationQueue::pump()
{
    std::shared_ptr<RecordingOperation> next;
    {
        std::lock_guard lock(m_mutex);
        if (m_running || m_operations.empty())
            return;
        m_running = true;
        // The operation is copied out but left in the list, and the lock ends before it is
        // started: main() can finish synchronously, and operationFinished() takes the same mutex.
        next = m_operations.front();
    }
    if (next->isCancelled()) {
        // Cancelled before it started: it ends at once, without any work, as a failure.
        next->failIfNoError(next->cancellationError());
        next->finish();
        return;
    }
    next->main();
}

// Called by finish(), once per operation. It frees the place in the queue, reports the outcome and
// asks for the next start, in that order.
void RecordingOperationQueue::operationFinished(const std::shared_ptr<RecordingOperation> &operation)
{
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find(m_operations.begin(), m_operations.end(), operation);
        if (it != m_operations.end())
            m_operations.erase(it);
        m_running = false;
    }
    // The completion is taken out of the operation before it is called, so it runs once and
    // whatever it captured is released afterwards, even if it captured the operation itself. It
    // runs without the mutex, so it may add operations or ask for the count.
    auto completion = std::move(operation->completion);
    operation->completion = nullptr;
    if (completion)
        completion(*operation);
    // Posting the next start instead of calling it keeps the stack flat: after cancelAll() a long
    // row of waiting operations is ended in separate turns of the main queue, not in nested calls.
    std::weak_ptr<RecordingOperationQueue> weak = weak_from_this();
    DispatchQueue::runOnMain(0, [weak] {
        if (auto self = weak.lock())
            self->pump();
    });
}

// ---- Create recording --------------------------------------------------------------------------

void RecordingSession::CreateRecordingOperation::main()
{
    // A session that is starting creates its recording once the sound server has offered an input:
    // a start that cannot record leaves nothing on the backend.
    if (auto session = m_session.lock()) {
        // Three states: empty while the start has no answer about an input yet, true when one was
        // found, false when there is none.
        std::optional<bool> found;
        {
            // The answer is read and the callback stored under one lock, so an answer set under
            // the same mutex cannot fall between the two and leave the operation waiting for a
            // call that has already been made.
            std::lock_guard lock(session->m_mutex);
            found = session->m_inputFound;
            if (session->m_isStartingRecording && !found) {
                std::weak_ptr<RecordingOperation> weak = weak_from_this();
                // The callback leaves its caller's thread and locks by posting to the main queue,
                // and it holds the operation weakly. Until it is called the operation stays
                // unfinished and keeps its place in the queue.
                session->m_createAwaitingInput = [weak](bool inputFound) {
                    DispatchQueue::runOnMain(0, [weak, inputFound] {
                        auto self = std::static_pointer_cast<CreateRecordingOperation>(weak.lock());
                        if (!self)
                            return;
                        if (inputFound)
                            return self->attemptCreate();
                        Log::info("Recording not created: the start found no input to record", recLog());
                        // Ends without an error in lastError: a start without an input is not a
                        // failed request, and there is nothing to try again.
                        self->finish();
                    });
                };
                return;
            }
        }
        // An empty optional does not compare equal to false, so this branch is for a definite "no
        // input". A session that is not starting and has no answer falls through and creates its
        // recording.
        if (found == false) {
            Log::info("Recording not created: the start found no input to record", recLog());
            finish();
            return;
        }
    }
    attemptCreate();
}

CommonError RecordingSession::CreateRecordingOperation::cancellationError() const
{
    return CommonError("Creating operation canceled", {.domain = Log::Domain::api});
}

// Entry of each attempt. The first goes straight to sendCreate(); later ones first let the owner
// send earlier recordings. With the retries used up or the operation cancelled there is no point
// in that wait, so sendCreate() is called directly and ends the operation.
void RecordingSession::CreateRecordingOperation::attemptCreate()
{
    // Tried again after the backend failed it: the recordings made before this one that wait for
    // the backend go first (they are its files on disk, sent by the owner's queue).
    if (retryPolicy.currentRetry > 0 && retryPolicy.currentRetry < retryPolicy.maxRetries && !isCancelled()) {
        if (auto session = m_session.lock(); session && session->m_afterEarlierCreates) {
            std::weak_ptr<RecordingOperation> weak = weak_from_this();
            session->m_afterEarlierCreates(*session, [weak](bool send) {
                auto self = std::static_pointer_cast<CreateRecordingOperation>(weak.lock());
                if (!self)
                    return;
                if (send)
                    return self->sendCreate();
                // Treated like a refusal by the backend: it uses up one retry and lengthens the
                // delay, so an earlier recording that stays stuck cannot hold this operation for
                // ever.
                self->handleResult(failure(CommonError("An earlier recording still waits for the backend",
                                                       {.domain = Log::Domain::recording})));
            });
            return;
        }
    }
    sendCreate();
}

// Sends one create request, or ends the operation when no attempt is left. There is no loop: a
// failure comes back through handleResult(), which raises currentRetry and schedules
// attemptCreate(). With maxRetries 3 the counter is 0, 1 and 2 at the three attempts, and the
// fourth call finds 3 and gives up.
void RecordingSession::CreateRecordingOperation::sendCreate()
{
    if (retryPolicy.currentRetry < retryPolicy.maxRetries && !isCancelled()) {
        auto session = m_session.lock();
        std::shared_ptr<RecordingUploader> uploader = session ? session->uploader() : nullptr;
        if (!uploader) {
            // Without a session or an uploader a further attempt could not go differently, so the
            // operation ends instead of backing off. An error left by an earlier attempt is kept.
            failIfNoError(CommonError(session ? "No uploader for recording creation" : "No session for recording creation",
                                      {.domain = Log::Domain::recording}));
            finish();
            return;
        }
        const ClientTranscriptionEngine engine = session->effectiveTranscriptionEngine();
        std::weak_ptr<RecordingOperation> weak = weak_from_this();
        const QString type = session->recordingType();
        const std::optional<QByteArray> metadata = session->calendarMetadataJSON();
        // The kept audio's create of this session may be on its way already: its answer is ours.
        const QString sessionId = session->sessionId().toString(QUuid::WithoutBraces);
        RecordingCreates::create(
                sessionId, uploader->client(),
                [uploader, type, metadata, engine, sessionId](RecordingCreates::Completion sent) {
                    // The closure holds the uploader by shared pointer and the request's values by
                    // copy, so the request can be sent even if the session goes away in between.
                    uploader->createRecording(type, metadata, engine, sessionId, std::move(sent));
                },
                [weak](Result<ServerRecordingResult> result) {
                    // The answer is brought to the main queue, where the operation's other steps
                    // are posted too, and is dropped if the operation no longer exists.
                    DispatchQueue::runOnMain(0, [weak, result = std::move(result)]() mutable {
                        if (auto self = std::static_pointer_cast<CreateRecordingOperation>(weak.lock()))
                            self->handleResult(std::move(result));
                    });
                });
        return;
    }
    // A cancelled operation is logged plainly, while running out of retries is submitted with the
    // last attempt's error underneath. In both cases failIfNoError() leaves that last error in
    // place for the completion, so the general error is stored just when no attempt had failed.
    if (isCancelled()) {
        const CommonError error = cancellationError();
        Log::error(error);
        failIfNoError(error);
    } else {
        CommonError error("Max retries reached for creating recording. Operation failed.",
                          {.domain = Log::Domain::api, .underlyingError = retryPolicy.lastError});
        Log::error(error, Log::Submission{"app", "recording", "create", "after_retry"});
        failIfNoError(error);
    }
    finish();
}

// Handles the answer to one create attempt: a failure schedules the next try, a success stores the
// ids and links that the chunk and media uploads wait for.
void RecordingSession::CreateRecordingOperation::handleResult(Result<ServerRecordingResult> result)
{
    if (!result) {
        retryPolicy.lastError = makeErrorPtr(result.error());
        if (auto session = m_session.lock()) {
            std::lock_guard lock(session->m_mutex);
            // Set at each failed attempt, not just at the last one. The lock lasts for this block
            // alone and is released before the retry is scheduled.
            session->m_recordingCreationFailed = true;
        }
        Log::debug("Retrying creating recording", recLog());
        after(retryPolicy.backOff(), [](RecordingOperation &op) { static_cast<CreateRecordingOperation &>(op).attemptCreate(); });
        return;
    }
    // Checked before anything is stored: if the capture failed to start while the request was
    // under way, the new id must not reach the session, or uploads would attach to a recording
    // that is about to be deleted.
    auto session = m_session.lock();
    if (session && session->audioStartFailed() && result->recordingId) {
        // The capture never started: the backend recording is an orphan for the owner to delete.
        const QString id = *result->recordingId;
        session->notifyHere([id](RecordingSessionDelegate &d, RecordingSession &s) {
            d.sessionDidFailToStartDeletingRecording(s, id);
        });
        finish();
        return;
    }
    retryPolicy.lastError.reset();
    if (session) {
        std::shared_ptr<AudioCapturer> capturer;
        {
            std::lock_guard lock(session->m_mutex);
            // Links are replaced when the answer brings new ones and left alone when it does not.
            // The id is different: the first one stays, so a later answer cannot move the session
            // to another recording.
            if (result->uploadMediaLink)
                session->m_uploadMediaLink = result->uploadMediaLink;
            if (result->uploadFullAudioLink)
                session->m_uploadFullAudioLink = result->uploadFullAudioLink;
            if (result->recordingId && !session->m_recordingId)
                session->m_recordingId = result->recordingId;
            capturer = session->m_audioCapturer;
        }
        // Done after the session's mutex is released, on the capturer copied out under it. An id
        // the capturer already has is not overwritten.
        if (result->recordingId && capturer && !capturer->recordingId())
            capturer->setRecordingId(result->recordingId);
        const ServerRecordingResult value = *result;
        // The delegate is called outside the mutex and with its own copy of the answer, so it may
        // read the session again. finish() follows, so the delegate is told before the next
        // operation is started.
        session->notifyHere([value](RecordingSessionDelegate &d, RecordingSession &s) {
            d.sessionDidReceiveServerResult(s, value);
        });
    }
    finish();
}

// ---- Upload chunk ------------------------------------------------------------------------------

RecordingSession::UploadChunkOperation::UploadChunkOperation(std::weak_ptr<RecordingSession> session, RecordedChunk chunk,
                                                             double totalDuration, RetryPolicy policy)
    : RecordingOperation(std::move(session), std::move(policy))
    , m_chunk(std::move(chunk))
    , m_totalDuration(totalDuration)
{
}

CommonError RecordingSession::UploadChunkOperation::cancellationError() const
{
    return CommonError(Log::message("Upload of chunk ", m_chunk.index, " canceled"), {.domain = Log::Domain::recording});
}

// Ends a chunk that is already cancelled without touching its transcript or files; otherwise it
// enters the attempt cycle.
void RecordingSession::UploadChunkOperation::main()
{
    if (isCancelled()) {
        Log::debug("Operation is canceled", recLog(false, [this](Log::Event &event) {
                       event.metadata.set(QStringLiteral("Recording Id"), m_chunk.recordingId.value_or(QStringLiteral("nil")));
                       event.metadata.set(QStringLiteral("Chunk Index"), m_chunk.index);
                       event.metadata.set(QStringLiteral("Chunk Duration"), m_chunk.duration);
                       event.metadata.set(QStringLiteral("Is Final"), boolText(m_chunk.isFinal));
                   }));
        failIfNoError(cancellationError());
        finish();
        return;
    }
    attemptUpload();
}

// The hub of the chunk's upload, entered again after each wait: first the limits are checked, then
// the transcript, the recording id and the link are obtained, and then the chunk is sent. Each
// missing piece starts its own wait and returns, and that wait calls back here. Waiting for a
// transcript or an id does not count as an attempt; a missing link and a real send do.
void RecordingSession::UploadChunkOperation::attemptUpload()
{
    if (m_attemptCount >= retryPolicy.maxRetries || isCancelled()) {
        // When the chunk is both cancelled and out of attempts, the exhausted retries are what is
        // reported, with the cancellation noted in the event.
        if (m_attemptCount >= retryPolicy.maxRetries) {
            auto session = m_session.lock();
            // Holds the recording id the session has now. It is logged beside the chunk's own
            // recording id, which can be missing when the chunk was made before the backend
            // answered.
            const QString sessionId = session ? session->recordingId().value_or(QStringLiteral("nil")) : QStringLiteral("nil");
            Log::error(Log::message("Max retries reached for chunk ", m_chunk.index, ". Upload failed."),
                       apiLog(Log::Submission{"app", "recording", "chunk", "uploading", "after_retry"},
                              [&](Log::Event &event) {
                                  event.metadata.set(QStringLiteral("Recording Chunk Id"),
                                                     m_chunk.recordingId.value_or(QStringLiteral("nil")));
                                  event.metadata.set(QStringLiteral("Recording Id"), sessionId);
                                  event.metadata.set(QStringLiteral("Is Final"), boolText(m_chunk.isFinal));
                                  event.metadata.set(QStringLiteral("Index"), m_chunk.index);
                                  event.metadata.set(QStringLiteral("Chunk duration"), QString::number(m_chunk.duration));
                                  event.metadata.set(QStringLiteral("Canceled"), boolText(isCancelled()));
                              }));
            failIfNoError(CommonError(Log::message("Max retries reached for chunk ", m_chunk.index, ". Upload failed."),
                                      {.domain = Log::Domain::api}));
        } else {
            failIfNoError(cancellationError());
        }
        finish();
        return;
    }
    auto session = m_session.lock();
    // The uploader, the id and the link are all reached through the session, so without it no
    // later attempt could succeed. The operation ends at once and this error replaces that of any
    // earlier attempt.
    if (!session) {
        Log::warning(Log::message("Session is nil for chunk ", m_chunk.index, " — chunk will be lost"), apiLog());
        retryPolicy.lastError = makeErrorPtr(CommonError("No session for chunk upload", {.domain = Log::Domain::recording}));
        finish();
        return;
    }
    // Transcribed before the id is awaited: a recording the backend has not created yet still has
    // its transcript, kept with the chunk for the upload that follows its later create.
    if (!m_didCaptureTranscript) {
        // transcribe() sets m_didCaptureTranscript before anything else, so when it leads back
        // here this step is passed. A retried upload therefore sends the transcript it already has
        // instead of listening again.
        transcribe(*session);
        return;
    }
    if (!session->recordingId()) {
        waitForRecordingId();
        return;
    }
    if (!session->uploadMediaLink()) {
        Log::warning(Log::message("Chunk ", m_chunk.index, ": uploadMediaLink is nil — cannot upload to audio-worker"),
                     apiLog(false, [&](Log::Event &event) {
                         event.metadata.set(QStringLiteral("Chunk Index"), m_chunk.index);
                         event.metadata.set(QStringLiteral("Recording Id"), session->recordingId().value_or(QString()));
                     }));
        retryPolicy.lastError = makeErrorPtr(CommonError("uploadMediaLink is nil — backend did not return it on recording creation",
                                                         {.domain = Log::Domain::recording}));
        // Counts as an attempt, so a recording without a link gives up instead of blocking the queue.
        ++m_attemptCount;
        // backOff() supplies the delay here, but the limit for chunks is m_attemptCount, which was
        // raised just above.
        after(retryPolicy.backOff(), [](RecordingOperation &op) { static_cast<UploadChunkOperation &>(op).attemptUpload(); });
        return;
    }
    send(*session);
}

// Polls for the id that the create operation stores in the session. The poll count belongs to the
// operation, so the 30 s are its total budget. Polling stops early when the session is gone, the
// operation is cancelled or the creation has given up, since none of those can still bring an id.
void RecordingSession::UploadChunkOperation::waitForRecordingId()
{
    // 0.25 s polls, at most 120 of them (30 s); the cancel check comes before each wait.
    auto session = m_session.lock();
    const bool hasId = session && session->recordingId();
    if (!hasId && !isCancelled() && m_recordingIdPolls < 120 && session && !session->recordingCreationGaveUp()) {
        ++m_recordingIdPolls;
        after(0.25, [](RecordingOperation &op) { static_cast<UploadChunkOperation &>(op).waitForRecordingId(); });
        return;
    }
    // An id that is there wins over a cancellation seen in the same round; attemptUpload() checks
    // the cancellation again before it sends anything.
    if (hasId) {
        attemptUpload();
        return;
    }
    Log::warning(Log::message("Recording ID still nil after waiting — chunk ", m_chunk.index, " will be lost"),
                 apiLog(false, [&](Log::Event &event) {
                     event.metadata.set(QStringLiteral("Chunk Index"), m_chunk.index);
                     event.metadata.set(QStringLiteral("Is Final"), boolText(m_chunk.isFinal));
                     event.metadata.set(QStringLiteral("Chunk Duration"), QString::number(m_chunk.duration));
                 }));
    // Ends without an upload attempt. This path removes neither the chunk's audio nor its stored
    // transcript.
    retryPolicy.lastError = makeErrorPtr(CommonError("No recording ID for chunk upload", {.domain = Log::Domain::recording}));
    finish();
}

// Results shared between the detached transcription and the operation. It is owned jointly, so a
// transcription that goes on after the wait was ended still has somewhere to write. The lock
// guards the list, the seams and the two "heard" marks, which the transcription changes while
// endTranscriptionWait() may read them.
struct RecordingSession::UploadChunkOperation::SegmentBox
{
    std::mutex lock;
    QList<TranscriptSegment> storage;
    // The seams this chunk leaves for the next one, per channel, each set once its channel is done.
    ChannelSeams seams;
    // The words the chunk before left to this one, per channel: kept as they were heard when this
    // chunk's hearing of that channel did not end (cut short, or no file of it).
    QList<TranscriptSegment> handedOnMicrophone;
    QList<TranscriptSegment> handedOnSystem;
    bool microphoneHeard = false;
    bool systemHeard = false;
};

// Gets the chunk's transcript from its stored record or by transcribing its channels, and then
// leads back to attemptUpload(). The paths that have nothing to wait for return there directly;
// the others go through endTranscriptionWait(), which is called by the transcription, by the time
// limit or when the program quits.
void RecordingSession::UploadChunkOperation::transcribe(RecordingSession &session)
{
    m_didCaptureTranscript = true;
    m_segmentBox = std::make_shared<SegmentBox>();
    // The end of the chunk before, heard again in front of this one; what this chunk leaves
    // replaces it once its transcription is over.
    const ChannelSeams seams = std::exchange(session.m_chunkSeams, ChannelSeams());
    // Transcribed already (by an earlier run of this operation's program, or while the recording
    // was kept for a later create): the kept transcript goes up as it is.
    if (const std::optional<ChunkTranscript> kept = ChunkTranscripts::readFile(RecordingSession::chunkRecordPath(m_chunk))) {
        // The engine is the one that made the stored transcript, which need not be the one active
        // now.
        m_capturedEngine = kept->engine;
        {
            std::lock_guard lock(m_segmentBox->lock);
            m_segmentBox->storage = kept->segments;
        }
        // Marks the wait as over although none took place, so a later call of
        // endTranscriptionWait() cannot replace the kept transcript with the empty box.
        m_transcriptionWaitOver = true;
        m_transcriptionComplete = kept->complete;
        // A transcript stored after a cut-short hearing goes up as it is, but the chunk's audio is
        // then kept after the upload so that it can be heard in full.
        m_hearAgain = !kept->complete;
        if (!kept->segments.isEmpty()) {
            if (auto accumulator = session.transcriptAccumulator())
                accumulator->append(kept->segments);
        }
        m_capturedSegments = kept->segments;
        attemptUpload();
        return;
    }
    std::shared_ptr<TranscriberManager> manager = session.transcriberManager();
    // m_transcriptionComplete stays unset here, which send() passes on as "not transcribed",
    // distinct from an incomplete transcript. m_hearAgain stays unset as well, so the audio is
    // removed after the upload.
    if (!manager) {
        // Nothing transcribes on this device: the chunk goes up without a transcript.
        attemptUpload();
        return;
    }
    bool awaited = false;
    {
        // The check and the registration share one lock. Code that sets the flag under this mutex
        // and then looks for the transcribing chunk finds either this one, whose wait it can end,
        // or none because this chunk saw the flag.
        std::lock_guard lock(session.m_mutex);
        awaited = !session.m_chunksWithoutTranscripts;
        if (awaited)
            session.m_transcribingChunk = std::static_pointer_cast<UploadChunkOperation>(shared_from_this());
    }
    if (!awaited) {
        Log::info(Log::message("Chunk ", m_chunk.index, " goes up untranscribed: the program is quitting"), recLog());
        // Keeps the audio after the upload, since these words have not been heard at all.
        m_hearAgain = true;
        attemptUpload();
        return;
    }
    m_capturedEngine = manager->activeEngine();
    // Words left over are taken just from the chunk directly before: a seam of chunk 4 counts for
    // chunk 5, while one of chunk 3 gives an empty list, because its words do not border on this
    // audio.
    const auto handedOn = [&](const std::optional<ChannelSeam> &seam) {
        return seam && seam->chunkIndex + 1 == m_chunk.index ? seam->leftWords : QList<TranscriptSegment>();
    };
    m_segmentBox->handedOnMicrophone = handedOn(seams.microphone);
    m_segmentBox->handedOnSystem = handedOn(seams.system);
    m_transcriptionCancellation = std::make_shared<TranscriptionCancellation>();
    const std::optional<QString> language = session.config().transcriptionLanguage;
    // The wait is three quarters of the chunk's length but not under 75 s: a 60 s chunk gets 75 s
    // rather than 45 s, a 200 s chunk gets 150 s. endTranscriptionWait() repeats the expression
    // for its log line, so change both together.
    const double limit = std::max(m_chunk.duration * 0.75, 75.0);
    std::weak_ptr<RecordingOperation> weak = weak_from_this();
    // The detached task works on copies and on the shared box, and holds the operation weakly; it
    // does not touch the operation itself until it is back on the main queue. The channels are
    // heard one after the other, and each result is stored as soon as it is there, so a timeout
    // during the system channel still leaves the microphone's words.
    runDetached([weak, manager, language, chunk = m_chunk, box = m_segmentBox, seams,
                 cancellation = m_transcriptionCancellation]() -> QCoro::Task<void> {
        // microphoneHeard stays false in this case, so the words the previous chunk left for this
        // channel are later added as they are.
        if (!chunk.microphone) {
            Log::warning(Log::message("Chunk ", chunk.index, ": no mic URL for transcription"), recLog());
        } else {
            const QString path = chunk.microphone->url.toLocalFile();
            Log::debug(Log::message("Chunk ", chunk.index, ": starting mic transcription (", QFileInfo(path).fileName(), ")"),
                       recLog());
            // Named tasks: g++ 12 corrupts temporaries held inside a co_await expression.
            auto task = ChunkTranscripts::transcribeChannel(manager, path, AudioChannel::microphone,
                                                            chunk.chunkStartOffset, language, chunk.index, cancellation,
                                                            seams.microphone, !chunk.isFinal, chunk.duration);
            ChannelTranscript heard = co_await std::move(task);
            Log::debug(Log::message("Chunk ", chunk.index, ": mic transcription returned ", int(heard.segments.size()),
                                    " segments"),
                       recLog());
            // Taken after the co_await has returned and held for the storing alone: a lock held
            // across a suspension could be released on another thread, and would block
            // endTranscriptionWait() for the whole hearing.
            std::lock_guard lock(box->lock);
            box->storage.append(heard.segments);
            box->seams.microphone = std::move(heard.seam);
            box->microphoneHeard = true;
        }
        if (chunk.loopback) {
            auto task = ChunkTranscripts::transcribeChannel(manager, chunk.loopback->url.toLocalFile(),
                                                            AudioChannel::system, chunk.chunkStartOffset, language,
                                                            chunk.index, cancellation, seams.system, !chunk.isFinal,
                                                            chunk.duration, chunk.timestamp);
            ChannelTranscript heard = co_await std::move(task);
            Log::debug(Log::message("Chunk ", chunk.index, ": system transcription returned ",
                                    int(heard.segments.size()), " segments"),
                       recLog());
            // The system words are appended after the microphone's, so the list is grouped by
            // channel and not sorted by time.
            std::lock_guard lock(box->lock);
            box->storage.append(heard.segments);
            box->seams.system = std::move(heard.seam);
            box->systemHeard = true;
        }
        DispatchQueue::runOnMain(0, [weak] {
            if (auto self = std::static_pointer_cast<UploadChunkOperation>(weak.lock()))
                self->endTranscriptionWait(TranscriptionEnd::heard);
        });
    });
    // Started beside the transcription, not after it. Whichever ends the wait first decides the
    // outcome; the other call finds m_transcriptionWaitOver set and does nothing.
    after(limit, [](RecordingOperation &op) {
        static_cast<UploadChunkOperation &>(op).endTranscriptionWait(TranscriptionEnd::timedOut);
    });
}

// Closes the wait exactly once, collects what has been heard, passes the seams on, stores the
// transcript and resumes the upload. A hearing that was cut short does not stop the chunk: it goes
// up with the words it has, marked as incomplete.
void RecordingSession::UploadChunkOperation::endTranscriptionWait(TranscriptionEnd end)
{
    // The second condition covers a call before transcribe() has made the box: then there is no
    // wait to end.
    if (m_transcriptionWaitOver || !m_segmentBox)
        return;
    m_transcriptionWaitOver = true;
    // Despite its name this is also true when the program is quitting: both ends cut the hearing
    // short and are treated alike below, apart from the log line.
    const bool timedOut = end != TranscriptionEnd::heard;
    if (end == TranscriptionEnd::timedOut)
        Log::warning(Log::message("Chunk ", m_chunk.index, " transcription timed out (",
                                  qint64(std::max(m_chunk.duration * 0.75, 75.0)), "s)"),
                     recLog());
    else if (end == TranscriptionEnd::notAwaited)
        Log::info(Log::message("Chunk ", m_chunk.index, " goes up with its transcript so far: the program is quitting"),
                  recLog());
    // Tells the transcription to stop. If it still delivers something later, that goes into the
    // box, which is not read again.
    if (timedOut)
        m_transcriptionCancellation->cancel();
    m_transcriptionComplete = !timedOut;
    m_hearAgain = timedOut;
    QList<TranscriptSegment> segments;
    ChannelSeams seams;
    {
        // The transcription may still be appending when the wait was cut short, so the segments
        // are copied under the box's lock, not moved out of it.
        std::lock_guard lock(m_segmentBox->lock);
        segments = m_segmentBox->storage;
        // A transcription cut short says nothing of where its words end: the next chunk is heard alone.
        if (!timedOut)
            seams = std::move(m_segmentBox->seams);
        // A channel that did finish had the previous chunk's leftover words in its input, so
        // adding them again would double them. A channel that did not finish, or has no file,
        // would lose them without this.
        if (!m_segmentBox->microphoneHeard)
            segments.append(m_segmentBox->handedOnMicrophone);
        if (!m_segmentBox->systemHeard)
            segments.append(m_segmentBox->handedOnSystem);
    }
    auto session = m_session.lock();
    // Stored before attemptUpload(), so the seams are in place for the next chunk before this
    // operation can finish. After a cut-short hearing this writes empty seams.
    if (session)
        session->m_chunkSeams = std::move(seams);
    // Words are added to the session's running transcript here, once per chunk. Upload retries
    // send m_capturedSegments and do not pass this point again, so nothing is added twice.
    if (!segments.isEmpty()) {
        if (session) {
            if (auto accumulator = session->transcriptAccumulator())
                accumulator->append(segments);
        }
        m_capturedSegments = segments;
    } else {
        Log::warning(Log::message("Chunk ", m_chunk.index, ": transcription produced 0 segments (mic=",
                                  m_chunk.microphone ? "true" : "false", ", loopback=", m_chunk.loopback ? "true" : "false",
                                  ")"),
                     recLog());
    }
    // Kept with the chunk until it goes up: a chunk that waits for a later create, or a program
    // that ends first, does not transcribe it again.
    static_cast<void>(ChunkTranscripts::store(RecordingSession::chunkRecordPath(m_chunk),
                                              {m_capturedSegments, m_capturedEngine, !timedOut}));
    attemptUpload();
}

// Sends one attempt. The recording id and the media link are dereferenced without a check, so call
// it just after attemptUpload() has found both.
void RecordingSession::UploadChunkOperation::send(RecordingSession &session)
{
    ChunkUploadRequest request;
    request.recordingId = *session.recordingId();
    request.chunk = m_chunk;
    request.totalDuration = m_totalDuration;
    request.microphoneDeviceName = session.config().microphoneDeviceName;
    request.calendarMetadata = session.calendarMetadataJSON();
    request.transcriptSegments = m_capturedSegments;
    request.transcriptionEngine = m_capturedEngine;
    request.transcriptionComplete = m_transcriptionComplete;
    request.uploadMediaLink = *session.uploadMediaLink();
    // For the log line alone. Unset means no transcription took place, true means it was heard to
    // its end, and false is shown as "timeout" even when it was the quitting program that cut it
    // short.
    const QString status = !m_transcriptionComplete ? QStringLiteral("n/a")
                                                    : (*m_transcriptionComplete ? QStringLiteral("complete")
                                                                                : QStringLiteral("timeout"));
    Log::debug(Log::message("Uploading chunk ", m_chunk.index, " (isFinal=", boolText(m_chunk.isFinal),
                            ", duration=", QString::asprintf("%.1f", m_chunk.duration), "s, segments=", int(m_capturedSegments.size()),
                            ", engine=", m_capturedEngine ? rawValue(*m_capturedEngine) : QStringLiteral("none"),
                            ", txStatus=", status, ")"),
               recLog());
    // Raised before the request goes out, so an attempt counts whatever its answer. With
    // maxRetries 3, the fourth entry into attemptUpload() finds 3 and gives up.
    ++m_attemptCount;
    std::shared_ptr<RecordingUploader> uploader = session.uploader();
    // Not retried: the operation ends at once, keeping the error of an earlier attempt if there is
    // one.
    if (!uploader) {
        failIfNoError(CommonError("No uploader for chunk upload", {.domain = Log::Domain::recording}));
        finish();
        return;
    }
    std::weak_ptr<RecordingOperation> weak = weak_from_this();
    uploader->uploadChunk(request, [weak](Result<ServerRecordingResult> result) {
        DispatchQueue::runOnMain(0, [weak, result = std::move(result)]() mutable {
            if (auto self = std::static_pointer_cast<UploadChunkOperation>(weak.lock()))
                self->handleResult(std::move(result));
        });
    });
}

// Sorts the answer to one chunk upload into three cases: a refusal that repeating cannot change
// ends the operation, another failure is tried again after a delay, and a success updates the
// session and removes the chunk's files.
void RecordingSession::UploadChunkOperation::handleResult(Result<ServerRecordingResult> result)
{
    auto session = m_session.lock();
    if (!result) {
        const ErrorPtr error = makeErrorPtr(result.error());
        // The whole error chain is searched below, because the backend's answer can sit in an
        // underlying error. The codes are matched as text, in exactly this spelling, without a
        // space after the colon.
        const QString text = uploadErrorText(error);
        const auto terminal = [&](const char *what) {
            Log::warning(Log::message("Chunk ", m_chunk.index, what),
                         apiLog(false, [&](Log::Event &event) {
                             event.metadata.set(QStringLiteral("Recording Id"),
                                                session ? session->recordingId().value_or(QStringLiteral("nil"))
                                                        : QStringLiteral("nil"));
                             event.metadata.set(QStringLiteral("Chunk Index"), m_chunk.index);
                             event.metadata.set(QStringLiteral("Is Final"), boolText(m_chunk.isFinal));
                         }));
            retryPolicy.lastError = error;
            finish();
        };
        // Both the code and the message must be present; code 1001 with another message is retried
        // like an ordinary failure. Code 1002 below is enough by itself.
        if (text.contains(QLatin1String("\"code\":1001")) && text.contains(QLatin1String("entity not found"))) {
            terminal(" upload hit terminal 404 (recording gone) — aborting retries");
            return;
        }
        if (text.contains(QLatin1String("\"code\":1002"))) {
            terminal(" upload hit terminal 1002 (invalid request) — aborting retries");
            return;
        }
        retryPolicy.lastError = error;
        // The attempt was already counted in send(), so here backOff() matters for the delay
        // alone.
        after(retryPolicy.backOff(), [](RecordingOperation &op) { static_cast<UploadChunkOperation &>(op).attemptUpload(); });
        return;
    }
    Log::debug(Log::message("Chunk ", m_chunk.index, " uploaded successfully."), recLog());
    retryPolicy.lastError.reset();
    if (session) {
        // A newer link serves the chunks and attempts that follow. An answer without one leaves
        // the known link in place.
        if (result->uploadMediaLink) {
            std::lock_guard lock(session->m_mutex);
            session->m_uploadMediaLink = result->uploadMediaLink;
        }
        if (m_hearAgain) {
            // Its words so far went up with it; the rest are heard from its audio later, not made up.
            Log::info(Log::message("Chunk ", m_chunk.index,
                                   " keeps its audio: its hearing was cut short, and it is heard again once the "
                                   "recording has ended"),
                      recLog());
        } else {
            // The local files go just after the backend has accepted the chunk; on every failing
            // path above they stay on disk. The stored transcript is removed with them, as it
            // would otherwise describe audio that is no longer there.
            if (m_chunk.microphone)
                session->removeUploadedChunkFile(m_chunk.microphone->url);
            if (m_chunk.loopback)
                session->removeUploadedChunkFile(m_chunk.loopback->url);
            QFile::remove(RecordingSession::chunkRecordPath(m_chunk));
        }
        const ServerRecordingResult value = *result;
        session->notifyHere([value](RecordingSessionDelegate &d, RecordingSession &s) {
            d.sessionDidReceiveServerResult(s, value);
        });
        // The full audio is asked for from here once the final chunk is up. This comes before
        // finish(), so the request is made while this operation still counts in its queue.
        if (m_chunk.isFinal)
            session->addUploadMediaOperationIfNeeded();
    }
    finish();
}

// ---- Upload media ------------------------------------------------------------------------------

RecordingSession::UploadMediaOperation::UploadMediaOperation(std::weak_ptr<RecordingSession> session,
                                                             Parameters parameters, RetryPolicy policy)
    : RecordingOperation(std::move(session), std::move(policy))
    , m_parameters(std::move(parameters))
{
}

CommonError RecordingSession::UploadMediaOperation::cancellationError() const
{
    return CommonError("Full audio upload canceled", {.domain = Log::Domain::recording});
}

// Delays begin() until the full-session file is complete; reading it earlier would measure and
// upload a file that is still growing. Without a session or a capturer there is nothing to wait
// for.
void RecordingSession::UploadMediaOperation::main()
{
    // The full-session file is read only once the capturer has closed it.
    auto session = m_session.lock();
    std::shared_ptr<AudioCapturer> capturer = session ? session->audioCapturer() : nullptr;
    if (!capturer) {
        begin();
        return;
    }
    std::weak_ptr<RecordingOperation> weak = weak_from_this();
    capturer->whenFullSessionFinished([weak] {
        DispatchQueue::runOnMain(0, [weak] {
            if (auto self = std::static_pointer_cast<UploadMediaOperation>(weak.lock()))
                self->begin();
        });
    });
}

// Measures the file, decides whether it may stand for the recording, hands a record of the upload
// to the delegate and then picks the way to send it. The order matters: a file that is turned down
// must not leave a record behind, and the record must exist before the first attempt.
void RecordingSession::UploadMediaOperation::begin()
{
    auto session = m_session.lock();
    // The playing time of the file; the capture's length when the file cannot tell.
    const std::optional<double> fileDuration = audioFileDuration(m_parameters.audioFileURL);
    // A missing, non-finite or non-positive length all become 0, which the checks below read as
    // "holds nothing".
    const double held = fileDuration && std::isfinite(*fileDuration) && *fileDuration > 0 ? *fileDuration : 0;
    if (held > 0)
        m_duration = held;
    else
        m_duration = session ? session->recordingDuration() : 0;
    // The chunks hold the recording: a full-session file that holds nothing, or less than they do
    // after a write failed (the disk filled while it was written), never stands in for it on the
    // backend, now or from a stored record.
    const double chunksHold = session ? session->chunkAudioSeconds() : 0;
    // With 600 s in the chunks and a failed write, a file of 598 s is turned down (599 < 600) and
    // one of 599.5 s goes up (600.5 is not below 600): one second of difference is tolerated.
    // Without a write failure a shorter file is accepted as long as it holds something. The
    // session can be used here because chunksHold is above 0 only when there is one.
    if (chunksHold > 0 && (held <= 0 || (session->audioWriteFailed() && held + 1.0 < chunksHold))) {
        Log::warning(Log::message("The full-session file holds ", QString::asprintf("%.1f", held), " s of the ",
                                  QString::asprintf("%.1f", chunksHold),
                                  " s its chunks hold — not uploaded; the chunks carry the recording"),
                     recLog());
        // Ends without setting an error, since the chunks already carry the recording.
        finish();
        return;
    }

    // The record is handed over before the cancellation check, so an upload cancelled before its
    // first byte is still known to the delegate. Without a recording id there is nothing to file
    // it under and no record is made.
    if (session) {
        const std::optional<QString> id = session->recordingId();
        if (id) {
            PendingMediaUpload record{*id, m_parameters.uploadURL, m_parameters.directUploadURL, m_parameters.audioFileURL,
                                      m_duration, m_parameters.contentType, Clock::shared().now()};
            record.keepFileAsItIs();
            session->notifyHere([record](RecordingSessionDelegate &d, RecordingSession &s) {
                d.sessionDidPreparePendingMediaUpload(s, record);
            });
        }
    }
    if (isCancelled()) {
        failIfNoError(cancellationError());
        finish();
        return;
    }
    // Chosen once, from the file, the direct link and the gateway's limit. Retries stay on the
    // chosen way and do not come back here.
    const FullAudioUploadChannel channel = FullAudioUploadChannel::choose(
            m_parameters.audioFileURL, m_parameters.directUploadURL, m_parameters.gatewayMaxBytes);
    switch (channel.kind) {
    case FullAudioUploadChannel::Kind::gateway:
        attemptUpload();
        return;
    case FullAudioUploadChannel::Kind::direct:
        Log::info("Full audio is over the upload gateway's size cap — uploading it directly to storage", recLog());
        attemptDirectUpload(channel.directURL);
        return;
    // Neither way can take the file, so the operation fails without an attempt and without using a
    // retry.
    case FullAudioUploadChannel::Kind::overCap: {
        const QString id = session ? session->recordingId().value_or(QStringLiteral("nil")) : QStringLiteral("nil");
        Log::error("Full audio is over the upload gateway's size cap and there is no direct link — not uploading.",
                   apiLog(Log::Submission{"app", "recording", "media", "upload", "over_cap"}, [&](Log::Event &event) {
                       event.metadata.set(QStringLiteral("Recording Id"), id);
                       event.metadata.set(QStringLiteral("Duration"), QString::number(qint64(m_duration)));
                   }));
        retryPolicy.lastError = makeErrorPtr(CommonError("Full audio is over the upload size cap", {.domain = Log::Domain::api}));
        finish();
        return;
    }
    }
}

// Submits the log entry and nothing more. It neither sets lastError nor ends the operation, so
// callers must do both themselves. The id becomes the last part of the submission and tells the
// reasons apart.
void RecordingSession::UploadMediaOperation::giveUp(const char *message, const QString &id,
                                                    std::function<void(Log::Event &)> metadata, Log::Level level)
{
    Log::log(level, message, apiLog(Log::Submission{"app", "recording", "media", "upload", id}, std::move(metadata)));
}

// One attempt through the gateway, or the end of the operation when the retries are used up or it
// was cancelled. handleGatewayResult() schedules the next call after a failure.
void RecordingSession::UploadMediaOperation::attemptUpload()
{
    auto session = m_session.lock();
    const QString recordingId = session ? session->recordingId().value_or(QStringLiteral("nil")) : QStringLiteral("nil");
    if (retryPolicy.currentRetry < retryPolicy.maxRetries && !isCancelled()) {
        std::shared_ptr<RecordingUploader> uploader = session ? session->uploader() : nullptr;
        if (!uploader) {
            giveUp("No session or uploader for media upload — upload will be lost", QStringLiteral("no_session"),
                   [&](Log::Event &event) {
                       event.metadata.set(QStringLiteral("Recording Id"), recordingId);
                       event.metadata.set(QStringLiteral("Session Nil"), boolText(!session));
                   });
            retryPolicy.lastError = makeErrorPtr(CommonError("No session or uploader", {.domain = Log::Domain::recording}));
            finish();
            return;
        }
        std::weak_ptr<RecordingOperation> weak = weak_from_this();
        uploader->uploadMedia(m_parameters.uploadURL, m_parameters.audioFileURL, m_duration, m_parameters.contentType,
                              [weak](Result<ServerRecordingResult> result) {
                                  DispatchQueue::runOnMain(0, [weak, result = std::move(result)]() mutable {
                                      if (auto self = std::static_pointer_cast<UploadMediaOperation>(weak.lock()))
                                          self->handleGatewayResult(std::move(result));
                                  });
                              });
        return;
    }
    // A cancellation is an expected end and is not submitted as a failure.
    if (!isCancelled()) {
        giveUp("Max retries reached for media upload. Upload failed.", QStringLiteral("after_retry"), [&](Log::Event &event) {
            event.metadata.set(QStringLiteral("Recording Id"), recordingId);
            // The address is logged without its query, which can carry a signature.
            event.metadata.set(QStringLiteral("Upload URL"), linkForLog(m_parameters.uploadURL));
        });
    }
    // After exhausted retries lastError already holds the last attempt's failure and stays; the
    // cancellation error is stored just when no attempt had failed before.
    failIfNoError(cancellationError());
    finish();
}

// Ends the operation on a success or on a refusal that repeating would not change, and schedules
// another attempt for other failures.
void RecordingSession::UploadMediaOperation::handleGatewayResult(Result<ServerRecordingResult> result)
{
    auto session = m_session.lock();
    const QString recordingId = session ? session->recordingId().value_or(QStringLiteral("nil")) : QStringLiteral("nil");
    if (!result) {
        retryPolicy.lastError = makeErrorPtr(result.error());
        const auto terminal = [&](const char *message, const char *id, Log::Level level) {
            giveUp(message, QString::fromLatin1(id), [&](Log::Event &event) {
                event.metadata.set(QStringLiteral("Recording Id"), recordingId);
                event.metadata.set(QStringLiteral("Attempt"), retryPolicy.currentRetry);
            }, level);
            finish();
        };
        // These answers are not retried: sending the same file again would meet the same limit or
        // the same unreadable answer. The timeout is logged as a warning, the other two as errors.
        // The error itself is already in lastError, so the completion sees it.
        if (auto refusal = FullAudioUploadChannel::gatewayRefusal(retryPolicy.lastError)) {
            switch (*refusal) {
            case FullAudioUploadChannel::GatewayRefusal::undecodableResponse:
                return terminal("Media upload hit terminal decoding error — not retrying (server response envelope mismatch).",
                                "decode_failure", Log::Level::error);
            case FullAudioUploadChannel::GatewayRefusal::tooLarge:
                return terminal("Media upload rejected with HTTP 413 — not retrying (file exceeds upload size limit).",
                                "too_large", Log::Level::error);
            case FullAudioUploadChannel::GatewayRefusal::timeout:
                return terminal("Media upload timed out — not retrying (server-side limit).", "timeout", Log::Level::warning);
            }
        }
        // backOff() comes before the log line because it raises the counter: the first failure of
        // three is then shown as attempt 1/3, with the delay that is really used.
        const double delay = retryPolicy.backOff();
        Log::warning(Log::message("Media upload attempt ", retryPolicy.currentRetry, "/", retryPolicy.maxRetries,
                                  " failed, retrying in ", QString::asprintf("%.1f", delay), "s: ",
                                  errorDescription(retryPolicy.lastError)),
                     recLog());
        after(delay, [](RecordingOperation &op) { static_cast<UploadMediaOperation &>(op).attemptUpload(); });
        return;
    }
    Log::debug("Full audio media upload completed successfully", recLog());
    retryPolicy.lastError.reset();
    // Completion is reported under the recording id, so without one the operation just ends.
    if (session && session->recordingId())
        completeUpload(*session->recordingId());
    finish();
}

// Marks the session and tells the delegate that the full audio has arrived. Shared by the gateway
// and the direct way; the caller still has to call finish() afterwards.
void RecordingSession::UploadMediaOperation::completeUpload(const QString &recordingId)
{
    if (auto session = m_session.lock()) {
        {
            // Before the operation finishes: the finalisation reads it.
            std::lock_guard lock(session->m_mutex);
            session->m_mediaUploadCompleted = true;
        }
        session->notifyOnMain([recordingId](RecordingSessionDelegate &d, RecordingSession &s) {
            d.sessionDidCompleteMediaUpload(s, recordingId);
        });
    }
}

// Direct upload in two steps, first the file to storage, then a confirmation to the backend, with
// one retry budget for both. With maxRetries 3: the put fails (1), the second put lands but its
// confirmation fails (2), the third round repeats the confirmation alone and fails (3), and the
// next call gives up with "Put Landed" true.
void RecordingSession::UploadMediaOperation::attemptDirectUpload(const QUrl &url)
{
    auto session = m_session.lock();
    const QString recordingId = session ? session->recordingId().value_or(QStringLiteral("nil")) : QStringLiteral("nil");
    if (retryPolicy.currentRetry < retryPolicy.maxRetries && !isCancelled()) {
        std::shared_ptr<RecordingUploader> uploader = session ? session->uploader() : nullptr;
        const std::optional<QString> id = session ? session->recordingId() : std::nullopt;
        // Unlike the gateway way, this one needs the recording id too, because the confirmation
        // names the recording.
        if (!uploader || !id) {
            giveUp("No session, uploader or recording id for the direct full-audio upload — upload will be lost",
                   QStringLiteral("direct_no_session"), [&](Log::Event &event) {
                       event.metadata.set(QStringLiteral("Recording Id"), recordingId);
                       event.metadata.set(QStringLiteral("Session Nil"), boolText(!session));
                   });
            retryPolicy.lastError = makeErrorPtr(CommonError("No session or uploader", {.domain = Log::Domain::recording}));
            finish();
            return;
        }
        // The file is in storage already and just the confirmation failed, so the large transfer
        // is not repeated.
        if (m_directPutLanded) {
            confirmDirectUpload(url, *id, uploader);
            return;
        }
        std::weak_ptr<RecordingOperation> weak = weak_from_this();
        uploader->uploadFullAudioDirect(url, m_parameters.audioFileURL, m_parameters.contentType,
                                        [weak, url, id = *id, uploader](Result<void> result) {
                                            DispatchQueue::runOnMain(0, [weak, url, id, uploader, result]() {
                                                auto self = std::static_pointer_cast<UploadMediaOperation>(weak.lock());
                                                if (!self)
                                                    return;
                                                if (result) {
                                                    // Set before the confirmation is sent, since a
                                                    // failed confirmation relies on it to skip the put
                                                    // in the next round. The confirmation follows at
                                                    // once, without a delay and without using a retry.
                                                    self->m_directPutLanded = true;
                                                    self->confirmDirectUpload(url, id, uploader);
                                                    return;
                                                }
                                                self->retryPolicy.lastError = makeErrorPtr(result.error());
                                                // A refusal that would be repeated for the same link
                                                // and file ends the operation. Other failures share
                                                // the delayed retry with the confirmation step.
                                                if (FullAudioUploadChannel::isPermanentDirectUploadFailure(
                                                            self->retryPolicy.lastError)) {
                                                    self->giveUp("Direct full-audio upload refused by storage — not retrying.",
                                                                 QStringLiteral("direct_rejected"), [&](Log::Event &event) {
                                                                     event.metadata.set(QStringLiteral("Recording Id"), id);
                                                                     event.metadata.set(QStringLiteral("Attempt"),
                                                                                        self->retryPolicy.currentRetry);
                                                                     // -1 stands for an error that carries no HTTP
                                                                     // status.
                                                                     event.metadata.set(QStringLiteral("Status"),
                                                                                        httpStatusOf(self->retryPolicy.lastError)
                                                                                                .value_or(-1));
                                                                 });
                                                    self->finish();
                                                    return;
                                                }
                                                self->retryDirectUpload(url, self->retryPolicy.lastError);
                                            });
                                        });
        return;
    }
    if (!isCancelled()) {
        giveUp("Max retries reached for the direct full-audio upload. Upload failed.", QStringLiteral("direct_after_retry"),
               [&](Log::Event &event) {
                   event.metadata.set(QStringLiteral("Recording Id"), recordingId);
                   event.metadata.set(QStringLiteral("Put Landed"), boolText(m_directPutLanded));
               });
    }
    // Keeps the last failure if there was one, as in attemptUpload().
    failIfNoError(cancellationError());
    finish();
}

// Tells the backend that the file is in storage, together with its measured length. The upload
// counts as complete just after this answer, not after the put.
void RecordingSession::UploadMediaOperation::confirmDirectUpload(const QUrl &url, const QString &recordingId,
                                                                 std::shared_ptr<RecordingUploader> uploader)
{
    std::weak_ptr<RecordingOperation> weak = weak_from_this();
    uploader->confirmFullAudioUpload(recordingId, m_duration, [weak, url, recordingId](
                                                                      tl::expected<void, FullAudioConfirmFailure> result) {
        DispatchQueue::runOnMain(0, [weak, url, recordingId, result]() {
            auto self = std::static_pointer_cast<UploadMediaOperation>(weak.lock());
            if (!self)
                return;
            if (result) {
                Log::info("Full audio uploaded directly to storage and confirmed", recLog());
                self->retryPolicy.lastError.reset();
                // Before finish(), so the session's completed mark is set when the operation's
                // completion runs.
                self->completeUpload(recordingId);
                self->finish();
                return;
            }
            const FullAudioConfirmFailure &failure = result.error();
            // The underlying error is preferred for the report; a failure without one is wrapped
            // itself, so lastError is set in either case.
            self->retryPolicy.lastError = failure.error() ? failure.error() : makeErrorPtr(failure);
            switch (failure.kind()) {
            case FullAudioConfirmFailure::Kind::objectMissing:
                // Storage does not have the file after all, so the mark is taken back and the next
                // round sends it again. The transient case below leaves the mark set and repeats
                // the confirmation alone.
                self->m_directPutLanded = false;
                self->retryDirectUpload(url, self->retryPolicy.lastError);
                return;
            case FullAudioConfirmFailure::Kind::transient:
                self->retryDirectUpload(url, self->retryPolicy.lastError);
                return;
            case FullAudioConfirmFailure::Kind::rejected:
                self->giveUp("Direct full-audio upload confirmation rejected — not retrying.",
                             QStringLiteral("direct_confirm_rejected"), [&](Log::Event &event) {
                                 event.metadata.set(QStringLiteral("Recording Id"), recordingId);
                                 event.metadata.set(QStringLiteral("Attempt"), self->retryPolicy.currentRetry);
                             });
                self->finish();
                return;
            }
        });
    });
}

// Schedules the next round for both steps; attemptDirectUpload() decides from m_directPutLanded
// which step it repeats. Both callers pass retryPolicy.lastError by reference, which backOff()
// does not change, so the text logged is that of the failure just seen.
void RecordingSession::UploadMediaOperation::retryDirectUpload(const QUrl &url, const ErrorPtr &error)
{
    const double delay = retryPolicy.backOff();
    Log::warning(Log::message("Direct full-audio upload attempt ", retryPolicy.currentRetry, "/", retryPolicy.maxRetries,
                              " failed (put landed: ", boolText(m_directPutLanded), "), retrying in ",
                              QString::asprintf("%.1f", delay), "s: ", errorDescription(error)),
                 recLog());
    after(delay, [url](RecordingOperation &op) { static_cast<UploadMediaOperation &>(op).attemptDirectUpload(url); });
}

} // namespace murvane
