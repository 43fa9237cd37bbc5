// The recording session: creation, start, stop, cancel, chunk checks, chunk hand-off, silent-run
// audit, device changes and finalisation.
#include "RecordingSession.h"

#include "RecordingDirectories.h"
#include "RecordingOperations.h"
#include "TrailingDebouncer.h"

#include "MurvaneAudioCapture/CaptureDevice.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/FileManagerAdditions.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimer>

#include <cerrno>
#include <cmath>

namespace murvane {

namespace {

// Puts a log line in the recording domain. Nothing is submitted unless the caller passes a
// Submission with its tags, and `configure` lets the caller add metadata to the event.
Log::Options sessionLog(Log::Submission submit = false, Log::Configure configure = {})
{
    return {.domain = Log::Domain::recording, .submit = std::move(submit), .configure = std::move(configure)};
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Shared by the debouncers of every session.
SerialQueue &deviceChangeQueue()
{
    // A function-local static is built on the first call, thread-safely, and lives until the
    // program ends, so a pending device change never finds its queue gone with one session.
    static SerialQueue queue(QStringLiteral("murvane.ai.recording.deviceChange"));
    return queue;
}

// escalateSilentRunIfNeeded sends its stop here, so the stop itself does not run inside the
// main-thread step that decided on it.
SerialQueue &silentAutoStopQueue()
{
    static SerialQueue queue(QStringLiteral("murvane.recording.silent-auto-stop"));
    return queue;
}

// An empty engine counts as no server engine. The constructor uses this to drop any other preset
// engine, and recordEngine uses it to keep a server engine from being replaced by what the
// transcriber manager reports.
bool isServerEngine(const std::optional<ClientTranscriptionEngine> &engine)
{
    using E = ClientTranscriptionEngine;
    static_assert(std::is_same_v<E, murvane::ClientTranscriptionEngine>);
    return engine && (*engine == E::openai || *engine == E::elevenlabs || *engine == E::mistral);
}

// -1 tells a source that was not recorded from one whose file is there but empty: a microphone
// file of 0 bytes beside no loopback gives 0 and -1. Both numbers go to the audit checks and into
// the log.
qint64 byteCount(const std::optional<RecordedChunk::File> &file)
{
    return file ? qint64(file->data.size()) : -1;
}

} // namespace

// ---- Creation ----------------------------------------------------------------------------------

RecordingSession::RecordingSession(Options options)
    : m_recordingType(std::move(options.recordingType))
    , m_sessionId(QUuid::createUuid())
    , m_calendarMetadataJSON(std::move(options.calendarMetadataJSON))
    , m_stealthMode(options.stealthMode)
    , m_config(std::move(options.config))
    , m_captureEnvironment(std::move(options.captureEnvironment))
    , m_afterEarlierCreates(std::move(options.afterEarlierCreates))
    , m_delegate(std::move(options.delegate))
    , m_uploader(std::move(options.uploader))
    , m_transcriptionEngine(isServerEngine(options.transcriptionEngine) ? options.transcriptionEngine : std::nullopt)
    , m_transcriberManager(std::move(options.transcriberManager))
    , m_operationQueue(std::make_shared<RecordingOperationQueue>())
    , m_deviceChangeDebouncer(std::make_unique<TrailingDebouncer>(deviceChangeQueue(), 0.8))
{
}

// Creation takes two steps because weak_from_this() gives nothing until a shared_ptr owns the
// object, and the create operation needs it. Queuing that operation here puts it ahead of the
// session's chunk uploads, which then wait for it in the queue.
std::shared_ptr<RecordingSession> RecordingSession::create(Options options)
{
    std::shared_ptr<RecordingSession> session(new RecordingSession(std::move(options)));
    session->addCreateRecordingOperation();
    return session;
}

RecordingSession::~RecordingSession()
{
    Log::debug(Log::message("Recording session DEINIT (", m_recordingId.value_or(QStringLiteral("nil")), ")"),
               sessionLog());
    // The ids are copied because the cancelling may run on the main thread after this object is
    // gone; the lambda must not touch `this`.
    const QList<Scheduler::WorkId> timers = m_cancellables;
    DispatchQueue::runOnMain([timers] {
        for (Scheduler::WorkId id : timers)
            Scheduler::shared().cancel(id);
    });
    // Operations hold the session weakly, so one may still be in the queue when the session ends.
    // Closing the queue keeps the rest from going on without it.
    m_operationQueue->cancelAll();
}

// ---- Delegate ----------------------------------------------------------------------------------

void RecordingSession::notifyHere(const std::function<void(RecordingSessionDelegate &, RecordingSession &)> &call)
{
    // Calls the delegate on the caller's own thread. delegate() returns a strong pointer and has
    // released the lock by then, so the delegate stays alive during the call and may use the
    // guarded getters. With no delegate left the call is dropped.
    if (auto d = delegate())
        call(*d, *this);
}

// For callers that may be off the main thread, or that want the delegate called after the current
// step. If the session is gone when the call comes up, nothing is delivered.
void RecordingSession::notifyOnMain(std::function<void(RecordingSessionDelegate &, RecordingSession &)> call)
{
    std::weak_ptr<RecordingSession> weak = weak_from_this();
    // Counted before it is posted and uncounted after the delegate has returned, so
    // waitForPendingUploads sees no gap between the end of an operation and the delegate hearing
    // of it.
    ++m_notificationsOnTheirWay;
    DispatchQueue::runOnMain(0, [weak, call = std::move(call)] {
        if (auto self = weak.lock()) {
            self->notifyHere(call);
            --self->m_notificationsOnTheirWay;
        }
    });
}

// ---- Plain accessors ---------------------------------------------------------------------------

RecordingState RecordingSession::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

// The delegate hears of real changes only. After a normal stop both stopRecording and
// finalChunkSteps post a change to idle; the second finds the state already set and returns
// without a call.
void RecordingSession::setState(RecordingState state)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_state == state)
            return;
        m_state = state;
    }
    // Called after the lock is released, so the delegate can read the session from inside its
    // callback.
    notifyHere([state](RecordingSessionDelegate &d, RecordingSession &s) { d.sessionDidChangeState(s, state); });
}

// Each getter returns a copy taken under the lock. Two getters called in a row are not one
// snapshot: another thread may change the session between them. Code that needs values that belong
// together takes the lock itself.
#define MURVANE_GUARDED_GETTER(Type, name, member) \
    Type RecordingSession::name() const \
    { \
        std::lock_guard lock(m_mutex); \
        return member; \
    }

MURVANE_GUARDED_GETTER(std::optional<QString>, recordingId, m_recordingId)
MURVANE_GUARDED_GETTER(std::optional<QDateTime>, startRecordingTime, m_startRecordingTime)
MURVANE_GUARDED_GETTER(std::shared_ptr<RecordingUploader>, uploader, m_uploader)
MURVANE_GUARDED_GETTER(std::optional<ClientTranscriptionEngine>, transcriptionEngine, m_transcriptionEngine)
MURVANE_GUARDED_GETTER(std::optional<QUrl>, uploadMediaLink, m_uploadMediaLink)
MURVANE_GUARDED_GETTER(std::optional<QUrl>, uploadFullAudioLink, m_uploadFullAudioLink)
MURVANE_GUARDED_GETTER(std::optional<QString>, fullRecordingFileURL, m_fullRecordingFileURL)
MURVANE_GUARDED_GETTER(std::optional<double>, fullSessionAnchorUptime, m_fullSessionAnchorUptime)
MURVANE_GUARDED_GETTER(std::optional<double>, fullSessionClockBreak, m_fullSessionClockBreak)
MURVANE_GUARDED_GETTER(std::optional<double>, fullSessionStartOffset, m_fullSessionStartOffset)
MURVANE_GUARDED_GETTER(std::shared_ptr<AudioCapturer>, audioCapturer, m_audioCapturer)
MURVANE_GUARDED_GETTER(std::optional<AudioOutputRoute>, outputRoute, m_outputRoute)
MURVANE_GUARDED_GETTER(bool, isAwaitingFinalChunk, m_isAwaitingFinalChunk)
MURVANE_GUARDED_GETTER(bool, isStartingRecording, m_isStartingRecording)
MURVANE_GUARDED_GETTER(bool, isCancelled, m_cancelled)
MURVANE_GUARDED_GETTER(bool, audioStartFailed, m_audioStartFailed)
MURVANE_GUARDED_GETTER(bool, audioWriteFailed, m_audioWriteFailed)
MURVANE_GUARDED_GETTER(double, chunkAudioSeconds, m_chunkAudioSeconds)
MURVANE_GUARDED_GETTER(bool, isMuted, m_muted)
MURVANE_GUARDED_GETTER(int, consecutiveSilentChunks, m_consecutiveSilentChunks)
MURVANE_GUARDED_GETTER(double, silentRunSeconds, m_silentRunSeconds)
MURVANE_GUARDED_GETTER(bool, didNotifySilentRun, m_didNotifySilentRun)
MURVANE_GUARDED_GETTER(bool, didAutoStopForSilence, m_didAutoStopForSilence)

#undef MURVANE_GUARDED_GETTER

std::shared_ptr<RecordingSessionDelegate> RecordingSession::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate.lock();
}

// The session holds its delegate weakly, so the owner has to keep it alive; once it is gone,
// notifications are dropped in silence.
void RecordingSession::setDelegate(std::weak_ptr<RecordingSessionDelegate> delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
}

// The engine on record wins, then the one the manager expects to use, then none. This gives an
// answer even before the transcriber has started and recordEngine has run.
ClientTranscriptionEngine RecordingSession::effectiveTranscriptionEngine() const
{
    if (auto engine = transcriptionEngine())
        return *engine;
    if (m_transcriberManager) {
        if (auto expected = m_transcriberManager->expectedEngine())
            return *expected;
    }
    return ClientTranscriptionEngine::none;
}

// The stored path is set by stopRecording and corrected when the folder is moved, so it goes
// first. Before the stop the capturer is the one that knows the file.
std::optional<QString> RecordingSession::currentFullRecordingFileURL() const
{
    if (auto url = fullRecordingFileURL())
        return url;
    if (auto capturer = audioCapturer())
        return capturer->fullRecordingFileURL();
    return std::nullopt;
}

QString RecordingSession::currentRecordingDirectory() const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_currentRecordingDirectory)
            return *m_currentRecordingDirectory;
    }
    // Made outside the lock so that disk work does not hold up other threads. Two threads may both
    // get here, but they pass the same session id, and the path stored first is the one both
    // return. When the making throws, the field stays empty and the next call tries again; callers
    // must be ready for the exception.
    const QString made = RecordingDirectories::createRecordingDirectory(m_sessionId.toString(QUuid::WithoutBraces).toUpper());
    std::lock_guard lock(m_mutex);
    if (!m_currentRecordingDirectory)
        m_currentRecordingDirectory = made;
    return *m_currentRecordingDirectory;
}

// 0 until there is a capturer, so the longest-recording check cannot fire before capture is set
// up.
double RecordingSession::recordingDuration() const
{
    auto capturer = audioCapturer();
    return capturer ? std::abs(capturer->recordingDuration()) : 0;
}

double RecordingSession::currentChunkDuration() const
{
    auto capturer = audioCapturer();
    return capturer ? capturer->timeSinceLastChunkCut() : 0;
}

// An interrupted recording still counts as recording here; isRecordingUninterrupted is the
// stricter question.
bool RecordingSession::isRecording() const
{
    const RecordingState s = state();
    return s == RecordingState::recording || s == RecordingState::interrupted;
}

bool RecordingSession::isRecordingUninterrupted() const
{
    return state() == RecordingState::recording;
}

double RecordingSession::currentAudioLevel() const
{
    auto capturer = audioCapturer();
    return capturer ? capturer->levelMeter().levels(AudioLevelMeter::uptime())[0] : 0;
}

std::optional<MicEngine> RecordingSession::micEngine() const
{
    auto capturer = audioCapturer();
    return capturer ? std::optional(capturer->micEngine()) : std::nullopt;
}

bool RecordingSession::hasPendingOperations() const
{
    return m_operationQueue->count() > 0;
}

int RecordingSession::pendingOperationCount() const
{
    return m_operationQueue->count();
}

// Connects to the sound server first if need be, which can block. A failed connection returns
// false with a reason; a working connection without a microphone returns false and leaves the
// reason untouched. runStartSequence tells the two apart by whether the text is empty.
bool RecordingSession::hasAudioInputDevice(QString *soundServerReason) const
{
    AudioSystem &system = m_captureEnvironment.audioSystem ? *m_captureEnvironment.audioSystem : AudioSystem::shared();
    if (!system.isConnected()) {
        if (const tl::expected<void, AudioError> connected = system.connect(); !connected) {
            if (soundServerReason)
                *soundServerReason = connected.error().soundServerReason();
            return false;
        }
    }
    const QList<AudioDevice> inputs = system.inputDevices();
    // A monitor source plays back what the outputs are playing, so a machine with nothing but
    // monitors has no microphone.
    return std::any_of(inputs.begin(), inputs.end(), [](const AudioDevice &d) { return !d.isMonitor; });
}

// ---- Setters -----------------------------------------------------------------------------------

void RecordingSession::adoptRecordingId(const QString &id)
{
    std::shared_ptr<AudioCapturer> capturer;
    {
        std::lock_guard lock(m_mutex);
        // The first id stays; a later call does not replace it.
        if (!m_recordingId)
            m_recordingId = id;
        // The id and the capturer may come in either order. setupAudioCapturer stores its capturer
        // and looks for an id under this same lock, so whichever side comes second sees what the
        // other left and passes the id on.
        if (m_state == RecordingState::recording)
            capturer = m_audioCapturer;
    }
    if (capturer && !capturer->recordingId())
        capturer->setRecordingId(id);
}

void RecordingSession::setMuted(bool muted)
{
    std::shared_ptr<AudioCapturer> capturer;
    {
        std::lock_guard lock(m_mutex);
        // Setting the value it already has must not cut a chunk, so it ends here.
        if (m_muted == muted)
            return;
        m_muted = muted;
        capturer = m_audioCapturer;
    }
    if (capturer) {
        // The cut comes before the switch, so the sound before the change and the sound after it
        // fall into different chunks.
        capturer->cutChunk(false, false);
        capturer->setMuted(muted);
    }
}

void RecordingSession::setEnableLoopbackAudio(bool enable)
{
    if (auto capturer = audioCapturer())
        capturer->setEnableLoopbackAudio(enable);
}

// The capturer is told to keep the full file whatever `save` says, since the media upload sends
// that file. What `save` set to false changes is that access to the local folder is given up.
void RecordingSession::setSaveFullRecordingLocally(bool save, std::optional<QString> directory)
{
    if (auto capturer = audioCapturer())
        capturer->setShouldKeepFullRecordingLocally(true, std::move(directory));
    if (!save) {
        std::function<void()> stop;
        {
            std::lock_guard lock(m_mutex);
            // Taken out under the lock and run outside it. stopRecording and cancel take it the
            // same way, so whichever comes first runs it and the others find it empty.
            stop = std::exchange(m_stopAccessingLocalFolder, nullptr);
        }
        if (stop)
            stop();
    }
}

// The new release function replaces the old one in one locked step, and the old one then runs
// outside the lock. A stop or cancel at the same moment therefore finds one or the other, and
// neither is run twice.
void RecordingSession::updateFullRecordingDirectory(std::optional<QString> directory, std::function<void()> stopAccessing)
{
    std::function<void()> previous;
    {
        std::lock_guard lock(m_mutex);
        previous = std::exchange(m_stopAccessingLocalFolder, std::move(stopAccessing));
    }
    if (previous)
        previous();
    if (auto capturer = audioCapturer())
        capturer->setShouldKeepFullRecordingLocally(true, std::move(directory));
}

// ---- Operations --------------------------------------------------------------------------------

void RecordingSession::addOperation(const std::shared_ptr<RecordingOperation> &operation, const char *warningIfNoLast)
{
    // Chunk uploads rely on a create operation queued before them. A queue that has never held an
    // operation breaks that order; this is logged, and the upload is queued all the same.
    if (warningIfNoLast && !m_operationQueue->hasLast())
        Log::warning(warningIfNoLast, sessionLog(Log::Submission{"app", "recording", "chunk", "upload", "operations"}));
    // A queue closed by cancelAll drops the operation unstarted, so its completion does not run
    // either and nothing about it reaches the delegate.
    if (!m_operationQueue->add(operation))
        Log::info("Operation not queued: the session was cancelled", sessionLog());
}

void RecordingSession::addCreateRecordingOperation()
{
    auto operation = std::make_shared<CreateRecordingOperation>(
            weak_from_this(), RetryPolicy::make(m_config.recordingCreationRetryDelay, m_config.maxRecordingCreationRetries));
    // The session owns the queue, which owns the operation and this closure. A strong pointer here
    // would close that circle and keep the session alive for as long as the operation is queued.
    std::weak_ptr<RecordingSession> weak = weak_from_this();
    operation->completion = [weak](RecordingOperation &op) {
        auto self = weak.lock();
        // An empty lastError means the recording was created, and then there is nothing to do
        // here.
        if (!self || !op.retryPolicy.lastError)
            return;
        {
            // The chunks waiting for an id stop waiting: none will come in this session.
            std::lock_guard lock(self->m_mutex);
            self->m_recordingCreationGaveUp = true;
        }
        const ErrorPtr error = op.retryPolicy.lastError;
        self->notifyOnMain([error](RecordingSessionDelegate &d, RecordingSession &s) {
            d.sessionDidFailWithError(s, RecordingSessionError::recordingCreationFailed(error));
        });
    };
    addOperation(operation, nullptr);
}

// Queues the upload of one chunk and says what follows its end: a failure is tallied, the full
// audio is queued if the final chunk was given up, the session is checked for being done, and the
// delegate hears of the failure.
void RecordingSession::addUploadChunkOperation(const RecordedChunk &chunk, double totalDuration)
{
    auto operation = std::make_shared<UploadChunkOperation>(
            weak_from_this(), chunk, totalDuration,
            RetryPolicy::make(m_config.chunkUploadRetryDelay, m_config.maxChunkUploadRetries));
    std::weak_ptr<RecordingSession> weak = weak_from_this();
    // Copied out so that the closure carries one flag and not another copy of the chunk with its
    // audio data.
    const bool isFinal = chunk.isFinal;
    operation->completion = [weak, isFinal](RecordingOperation &op) {
        auto self = weak.lock();
        if (!self)
            return;
        const ErrorPtr error = op.retryPolicy.lastError;
        if (error) {
            // The tally keeps what was lost and why; the counter below is what finalizeIfAllDone
            // reads to decide whether the recording ended whole.
            self->m_uploadLossTally.record(isFinal, error);
            std::lock_guard lock(self->m_mutex);
            ++self->m_chunkUploadsGivenUp;
        }
        // The full audio otherwise follows the final chunk's upload: a final chunk given up must
        // not take the whole recording's audio down with it.
        if (error && isFinal && !self->isCancelled())
            self->addUploadMediaOperationIfNeeded();
        // Must come after the media upload above is queued. With the queue already empty the
        // session could be finalised before the full audio had its turn.
        self->checkAndFinalizeIfAllDone();
        if (error) {
            self->notifyOnMain([error](RecordingSessionDelegate &d, RecordingSession &s) {
                d.sessionDidFailWithError(s, RecordingSessionError::chunkUploadFailed(error));
            });
        }
    };
    addOperation(operation, "lastOperation is nil when trying to add UploadChunkOperation.");
}

// Queues the upload of the full-session file if everything it needs is there. Each missing
// condition is logged with its own message, so the log shows why a recording has no full audio on
// the server.
void RecordingSession::addUploadMediaOperationIfNeeded()
{
    const auto skip = [](Log::Level level, const char *message) { Log::log(level, message, sessionLog()); };
    if (isCancelled())
        return skip(Log::Level::info, "Media upload skipped: the session was cancelled");
    if (!m_config.shouldUploadAudio)
        return skip(Log::Level::info, "Media upload skipped: audio retention is Local Only");
    // This link is required even when a direct upload link exists; the direct one is an optional
    // extra.
    const std::optional<QUrl> link = uploadMediaLink();
    if (!link)
        return skip(Log::Level::info, "Media upload skipped: no uploadMediaLink from server");
    const std::optional<QString> file = fullRecordingFileURL();
    if (!file)
        return skip(Log::Level::warning, "Media upload skipped: fullRecordingFileURL is nil (was it captured before stop?)");
    const std::optional<QString> id = recordingId();
    if (!id)
        return skip(Log::Level::warning, "Media upload skipped: no recording ID");
    {
        // Once per recording (the final chunk's success or its failure queues it).
        std::lock_guard lock(m_mutex);
        // exchange returns the old value: the first caller gets false and goes on, a second gets
        // true and leaves. The flag is set after the checks above have passed, so a call that was
        // skipped for want of an id or a link does not use up the one upload.
        if (std::exchange(m_mediaUploadQueued, true))
            return;
    }

    // The file's duration and the pending record are taken when the operation starts, once the
    // capturer has closed the file.
    const std::optional<QUrl> direct = uploadFullAudioLink();
    auto operation = std::make_shared<UploadMediaOperation>(
            weak_from_this(),
            UploadMediaOperation::Parameters{*file, *link, direct, m_config.fullAudioGatewayMaxBytes,
                                             QStringLiteral("audio/m4a")},
            RetryPolicy::make(m_config.chunkUploadRetryDelay, m_config.maxChunkUploadRetries));
    std::weak_ptr<RecordingSession> weak = weak_from_this();
    operation->completion = [weak](RecordingOperation &op) {
        auto self = weak.lock();
        if (!self)
            return;
        const ErrorPtr error = op.retryPolicy.lastError;
        // A failed media upload is tallied apart and does not raise m_chunkUploadsGivenUp. When
        // every chunk went up, a missing full audio alone does not make finalizeIfAllDone call the
        // recording failed.
        if (error)
            self->m_uploadLossTally.recordMedia(error);
        self->checkAndFinalizeIfAllDone();
        if (error) {
            self->notifyOnMain([error](RecordingSessionDelegate &d, RecordingSession &s) {
                d.sessionDidFailWithError(s, RecordingSessionError::chunkUploadFailed(error));
            });
        }
    };
    addOperation(operation, nullptr);
    const QFileInfo info(*file);
    // A size of -1 in this line means the file was not there when the upload was queued.
    Log::info(Log::message("Queued media upload: recording=", *id, ", file=", info.fileName(),
                           ", size=", info.exists() ? info.size() : qint64(-1), " bytes, gateway cap=",
                           m_config.fullAudioGatewayMaxBytes, " bytes, direct link=", yesNo(direct.has_value())),
              sessionLog());
}

// Deletes one local chunk file. A failure is logged with the system's reason and not passed on, so
// the caller carries on with the file still on disk.
void RecordingSession::removeUploadedChunkFile(const QUrl &url)
{
    QFile file(url.toLocalFile());
    if (file.remove()) {
        Log::debug("Successfully removed chunk", sessionLog(false, [&](Log::Event &event) {
                       event.metadata.set(QStringLiteral("File"), url);
                   }));
        return;
    }
    Log::error(CommonError("Failed to remove chunk",
                           {.domain = Log::Domain::recording,
                            .underlyingError = makeErrorPtr(CommonError(Log::message(file.errorString()),
                                                                        {.domain = Log::Domain::recording}))}),
               Log::Submission{"app", "recording", "chunk", "file", "removing"},
               [&](Log::Event &event) { event.metadata.set(QStringLiteral("File"), url); });
}

// ---- Start -------------------------------------------------------------------------------------

void RecordingSession::startRecording()
{
    {
        // The test and the setting of m_isStartingRecording share one lock, so of two calls at the
        // same moment one starts and the other returns. A cancelled session never starts again.
        std::lock_guard lock(m_mutex);
        if (m_state != RecordingState::idle || m_isStartingRecording || m_cancelled)
            return;
        m_isStartingRecording = true;
    }
    // The state says recording before any sound is captured; m_isStartingRecording stays set until
    // capture runs or has failed. The failure paths put the state back to idle.
    setState(RecordingState::recording);
    {
        std::lock_guard lock(m_mutex);
        // handleAudioDeviceChange measures its grace period from this time, so it is set before
        // the observer below can fire.
        m_startRecordingTime = Clock::shared().now();
    }
    std::weak_ptr<RecordingSession> weak = weak_from_this();
    auto observation = std::make_shared<NotificationCenter::Observation>(NotificationCenter::defaultCenter().addObserver(
            RecordingDirectories::audioInputChanged, nullptr, nullptr, [weak](const Notification &) {
                if (auto self = weak.lock())
                    self->handleAudioDeviceChange();
            }));
    {
        std::lock_guard lock(m_mutex);
        // Kept until endDeviceObservation takes it out. The observer itself holds the session
        // weakly, so being registered does not keep the session alive.
        m_deviceObservation = observation;
    }
    // Talking to the sound server may block: the start continues off the main thread.
    SerialQueue::global([weak] {
        if (auto self = weak.lock())
            self->runStartSequence();
    });
}

// Runs off the main thread: looks for an input, answers the create that waits for that, picks the
// device and goes on to setupAudioCapturer. Failures are posted to the main thread, where the
// state is put back and the delegate told.
void RecordingSession::runStartSequence()
{
    QString soundServerReason;
    const bool inputFound = hasAudioInputDevice(&soundServerReason);
    std::function<void(bool)> create;
    {
        // The answer is stored and the waiting callback taken in one locked step, so code that
        // looks under the same lock sees either no answer yet or the answer with the callback
        // already taken. The callback then runs outside the lock, once.
        std::lock_guard lock(m_mutex);
        m_inputFound = inputFound;
        create = std::exchange(m_createAwaitingInput, nullptr);
    }
    if (create)
        create(inputFound);
    if (!inputFound) {
        // No underlying error means the sound server answered but offered no microphone; otherwise
        // its reason goes along to the log and the delegate.
        const ErrorPtr soundServer = soundServerReason.isEmpty()
                ? nullptr
                : makeErrorPtr(CommonError(Log::message(soundServerReason), {.domain = Log::Domain::recording}));
        Log::error(CommonError("No audio input device available",
                               {.domain = Log::Domain::recording, .underlyingError = soundServer}),
                   Log::Submission{"app", "audio", "session", "no_input"});
        std::weak_ptr<RecordingSession> weak = weak_from_this();
        DispatchQueue::runOnMain(0, [weak, soundServer] {
            auto self = weak.lock();
            if (!self)
                return;
            {
                std::lock_guard lock(self->m_mutex);
                // startRecording turns a call away while this flag is set or the state is not
                // idle, so both have to be put back before the session can be started again.
                self->m_isStartingRecording = false;
            }
            self->setState(RecordingState::idle);
            {
                std::lock_guard lock(self->m_mutex);
                self->m_startRecordingTime.reset();
            }
            self->endDeviceObservation();
            self->notifyHere([soundServer](RecordingSessionDelegate &d, RecordingSession &s) {
                d.sessionDidFailWithError(s, RecordingSessionError::noMicrophoneAvailable(soundServer));
            });
        });
        return;
    }
    // Stays empty when choosing a device throws; deviceError then holds the reason and becomes the
    // underlying error of the failure below.
    std::optional<AudioDevice> device;
    ErrorPtr deviceError;
    try {
        AudioSystem &system = m_captureEnvironment.audioSystem ? *m_captureEnvironment.audioSystem : AudioSystem::shared();
        device = catching([&] { return CaptureDevice::captureDevice(system, m_config.loopbackEnabled); });
    } catch (const CommonError &error) {
        Log::error(error, Log::Submission{"app", "recording", "audio", "device"});
        deviceError = makeErrorPtr(error);
    } catch (const std::exception &error) {
        Log::error(CommonError("Unknown Error", {.domain = Log::Domain::recording, .underlyingError = makeErrorPtr(error)}),
                   Log::Submission{"app", "recording", "audio", "device"});
        deviceError = makeErrorPtr(error);
    }
    if (!device) {
        // The create went out once the input was found: the start fails as one whose audio never
        // started, which deletes the recording the create made.
        const CommonError failure("No device to capture from", {.domain = Log::Domain::recording, .underlyingError = deviceError});
        std::weak_ptr<RecordingSession> weak = weak_from_this();
        DispatchQueue::runOnMain(0, [weak, failure] {
            if (auto self = weak.lock())
                self->handleAudioStartFailure(failure);
        });
        return;
    }
    setupAudioCapturer(*device);
}

// Builds the capturer, stores it in the session, starts it and then finishes the start on the main
// thread. Still off the main thread here, so each outcome is posted there.
void RecordingSession::setupAudioCapturer(const AudioDevice &device)
{
    std::weak_ptr<RecordingSession> weak = weak_from_this();
    QString chunkFolder;
    try {
        chunkFolder = currentRecordingDirectory();
    } catch (const CommonError &error) {
        // Nothing is recorded where no later start would find it: the start fails, and says why.
        const CommonError failure("The recording cannot be stored: its folder cannot be made or written to",
                                  {.domain = Log::Domain::recording, .underlyingError = makeErrorPtr(error)});
        DispatchQueue::runOnMain(0, [weak, failure] {
            if (auto self = weak.lock())
                self->handleAudioStartFailure(failure);
        });
        return;
    }
    // Without a configured folder the full-session file lies beside the chunks and moves with them
    // in finalizeRecordingDirectory; a file in a configured folder stays where it is.
    const QString fullFolder = m_config.fullRecordingDirectory.value_or(chunkFolder);
    AudioSystem &system = m_captureEnvironment.audioSystem ? *m_captureEnvironment.audioSystem : AudioSystem::shared();
    const AudioOutputRoute route = AudioOutputRoutes::current(system);
    // Headphones switch voice processing off whatever the configuration says; on any other route
    // the configuration decides. The route is read once, at the start.
    const bool voiceProcessing = route == AudioOutputRoute::headphones ? false : m_config.micVoiceProcessing;
    // Holds the session weakly, since the session owns the capturer that keeps this callback. A
    // chunk that comes after the session is gone is dropped here.
    auto callback = [weak](Result<RecordedChunk> result) {
        auto self = weak.lock();
        if (!self)
            return;
        if (result)
            self->handleSuccessWithChunk(*result);
        else
            self->handleFailureInChunk(result.error());
    };
    // Write failures go over to the main thread first, while chunk results are handled on the
    // thread that delivers them.
    auto writeFailure = [weak](const CommonError &error) {
        DispatchQueue::runOnMain(0, [weak, error] {
            if (auto self = weak.lock())
                self->handleAudioWriteFailure(error);
        });
    };
    std::shared_ptr<AudioCapturer> capturer = AudioCapturer::create({.device = device,
                                                                     .audioConfig = AudioConfiguration{44100, 128000},
                                                                     .outputDirectory = chunkFolder,
                                                                     .enableLoopbackAudio = m_config.loopbackEnabled,
                                                                     .shouldKeepFullRecordingLocally = true,
                                                                     .fullRecordingDirectory = fullFolder,
                                                                     .voiceProcessingRequested = voiceProcessing,
                                                                     .callback = callback,
                                                                     .writeFailureCallback = writeFailure,
                                                                     .environment = m_captureEnvironment});
    {
        // Stored before start(), so that a chunk, a stop or a cancel coming during the start
        // already finds the capturer.
        std::lock_guard lock(m_mutex);
        m_outputRoute = route;
        m_audioCapturer = capturer;
        m_inputDevice = device;
        // The other half of adoptRecordingId: an id that arrived before the capturer existed is
        // handed over now.
        if (m_recordingId && !capturer->recordingId())
            capturer->setRecordingId(m_recordingId);
    }
    capturer->setShouldKeepFullRecordingLocally(true, fullFolder);
    const Result<void> started = capturer->start();
    if (!started) {
        const CommonError error = started.error();
        DispatchQueue::runOnMain(0, [weak, error] {
            if (auto self = weak.lock())
                self->handleAudioStartFailure(error);
        });
        return;
    }
    DispatchQueue::runOnMain(0, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        std::shared_ptr<AudioCapturer> late;
        {
            std::lock_guard lock(self->m_mutex);
            self->m_isStartingRecording = false;
            // A stop can come while runStartSequence is still connecting: stopRecording then finds
            // no capturer to stop and just sets the state to idle. This check finds the idle
            // state, and the capturer that has started since is stopped below, with no timers, no
            // transcriber and no word of a start.
            if (self->m_cancelled || self->m_state == RecordingState::idle)
                late = self->m_audioCapturer;
        }
        if (late) {
            // Stopped or cancelled while the capture started: it does not run on.
            late->stopRecording();
            return;
        }
        self->startTimers();
        self->startTranscriberIfNeeded();
        const QUuid id = self->m_sessionId;
        self->notifyHere([id](RecordingSessionDelegate &d, RecordingSession &s) { d.sessionDidStartWithSessionId(s, id); });
    });
}

// The one way out for a start that got past finding an input but captured nothing. It stops what
// may be half started, returns the session to idle and tells the delegate, on the main thread.
void RecordingSession::handleAudioStartFailure(const CommonError &error)
{
    std::shared_ptr<AudioCapturer> capturer;
    {
        std::lock_guard lock(m_mutex);
        // The flag lets one failure through. endsWithoutAnyAudio sets the same flag, so a
        // recording is not reported for deletion twice.
        if (m_audioStartFailed)
            return;
        m_audioStartFailed = true;
        m_isStartingRecording = false;
        capturer = m_audioCapturer;
    }
    Log::error(CommonError("Audio capture failed to start; aborting recording",
                           {.domain = Log::Domain::recording, .underlyingError = makeErrorPtr(error)}),
               Log::Submission{"app", "audio", "session", "start_failed"});
    if (capturer)
        capturer->stopRecording();
    setState(RecordingState::idle);
    std::optional<QString> id;
    {
        std::lock_guard lock(m_mutex);
        m_startRecordingTime.reset();
        id = m_recordingId;
    }
    endDeviceObservation();
    // With no id yet there is no recording to name, so the delegate gets the error alone.
    if (id) {
        notifyHere([id](RecordingSessionDelegate &d, RecordingSession &s) { d.sessionDidFailToStartDeletingRecording(s, *id); });
    }
    const ErrorPtr underlying = makeErrorPtr(error);
    notifyHere([underlying](RecordingSessionDelegate &d, RecordingSession &s) {
        d.sessionDidFailWithError(s, RecordingSessionError::audioStartFailed(underlying));
    });
}

// Reached from the capturer and from a chunk record that could not be written. A full disk tends
// to fail both, so only the first report acts; after a cancel none does.
void RecordingSession::handleAudioWriteFailure(const CommonError &error)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_audioWriteFailed || m_cancelled)
            return;
        m_audioWriteFailed = true;
    }
    const ErrorPtr underlying = makeErrorPtr(error);
    // Changes the wording and the tag of the log entry; the delegate gets the same writeFailed
    // error either way.
    const bool diskFull = RecordingDirectories::isOutOfSpaceError(error);
    Log::error(CommonError(diskFull ? "The disk is full; stopping the recording" : "Recording audio could not be written; stopping the recording",
                           {.domain = Log::Domain::recording, .underlyingError = underlying}),
               Log::Submission{"app", "recording", "audio", diskFull ? "disk_full" : "write_failed"});
    // Stopping finishes what was written, so that it decodes, and sends the chunks it holds.
    const RecordingState current = state();
    // stopRecording runs for a live recording, so the full file's path is kept and the final chunk
    // awaited. In another state a capturer that still exists is simply stopped.
    if (current == RecordingState::recording || current == RecordingState::interrupted)
        stopRecording(StopCause::audioWriteFailed);
    else if (auto capturer = audioCapturer())
        capturer->stopRecording();
    notifyHere([underlying](RecordingSessionDelegate &d, RecordingSession &s) {
        d.sessionDidFailWithError(s, RecordingSessionError::writeFailed(underlying));
    });
}

// Runs on the main thread once capture is up. Both ticks hold the session weakly, because the
// scheduler keeps them until they are cancelled.
void RecordingSession::startTimers()
{
    std::weak_ptr<RecordingSession> weak = weak_from_this();
    const auto durationTick = [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        const double seconds = self->recordingDuration();
        self->notifyHere([seconds](RecordingSessionDelegate &d, RecordingSession &s) { d.sessionDidUpdateDuration(s, seconds); });
    };
    const auto chunkTick = [weak] {
        if (auto self = weak.lock())
            self->handleChunkTimerTick();
    };
    // Run once by hand, since the repeating timers first fire a second from now; the delegate gets
    // a duration straight away.
    durationTick();
    chunkTick();
    m_cancellables.append(Scheduler::shared().scheduleRepeating(1.0, durationTick));
    m_cancellables.append(Scheduler::shared().scheduleRepeating(1.0, chunkTick));
}

// The list is filled and emptied on the main thread, so it needs no lock. Emptying it makes a
// second call harmless: stopRecording and cancel may both come here.
void RecordingSession::cancelTimers()
{
    std::weak_ptr<RecordingSession> weak = weak_from_this();
    DispatchQueue::runOnMain([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        for (Scheduler::WorkId id : std::exchange(self->m_cancellables, {}))
            Scheduler::shared().cancel(id);
    });
}

void RecordingSession::endDeviceObservation()
{
    std::shared_ptr<void> observation;
    {
        std::lock_guard lock(m_mutex);
        // Moving leaves the field empty, so a second call releases nothing. The release itself
        // happens outside the lock.
        observation = std::move(m_deviceObservation);
    }
    observation.reset();
    // A device change still waiting in the debouncer must not reach a recording that has ended.
    m_deviceChangeDebouncer->cancel();
}

// ---- Chunk checks ------------------------------------------------------------------------------

void RecordingSession::handleChunkTimerTick()
{
    // Runs once a second and asks two things: is a chunk due, and has capture stalled. Without a
    // capturer the elapsed time is 0 and nothing is cut.
    auto capturer = audioCapturer();
    const double elapsed = capturer ? capturer->timeSinceLastChunkCut() : 0;
    // With a chunk length of 30 s, a tick that finds exactly 30.0 s waits and the next one cuts at
    // about 31 s, so chunks may run up to about a second over.
    if (elapsed > m_config.chunkDuration) {
        cutTheChunkIfNeeded(true, false);
        return;
    }
    if (!capturer)
        return;
    // Here the capturer's own count has not passed the chunk length, but the clock may have. With
    // 30 s chunks, a count stuck at 12 s while the last cut is 61 s ago means that capture stands
    // still.
    if (const std::optional<double> lastCut = capturer->lastChunkCutUptime()) {
        const double stall = Clock::shared().monotonic() - *lastCut;
        // The fixed second matters for very short chunks: with a length of 0.2 s, twice that is
        // 0.4 s, which an ordinary gap between two ticks would already exceed.
        if (stall > 1.0 && stall > 2 * m_config.chunkDuration)
            handleForcedChunkCutoff();
    }
}

void RecordingSession::handleForcedChunkCutoff()
{
    // Logs what lies in the recording folder with the file sizes, cuts the stalled chunk and
    // reports broken audio. The listing is for the log alone; a missing folder does not prevent
    // the cut.
    QString folder;
    try {
        folder = currentRecordingDirectory();
    } catch (const std::exception &) {
        // Reported where it was made; the listing below then says the folder does not exist.
    }
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) {
        Log::error(Log::message("Failed to retrieve directory contents or file attributes: ", "The folder \"", folder,
                                "\" does not exist."),
                   sessionLog());
    } else {
        QVariantMap files;
        for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
            files.insert(entry.fileName(), entry.isFile() ? QStringLiteral("%1 bytes").arg(entry.size())
                                                          : QStringLiteral("size unavailable"));
        Log::warning("Something went wrong with audio recording. Time to force avoided",
                     sessionLog(Log::Submission{"app", "recording", "audio", "broken_audio", "time_forced"},
                                [&](Log::Event &event) {
                                    event.metadata.set(QStringLiteral("Directory"), folder);
                                    event.metadata.set(QStringLiteral("Files"), QVariant(files));
                                }));
    }
    // Forced, so the length check is passed over, and with skipSending set, so that the capturer
    // does not hand the broken chunk on for upload.
    cutTheChunkIfNeeded(true, true);
    notifyHere([](RecordingSessionDelegate &d, RecordingSession &s) { d.sessionDidDetectBrokenAudio(s); });
}

void RecordingSession::cutTheChunkIfNeeded(bool forced, bool skipSending)
{
    // The limit is checked here and not on each tick: handleChunkTimerTick comes this way when a
    // chunk is due or stalled. A recording can therefore pass the limit by about one chunk before
    // it is stopped.
    const double duration = recordingDuration();
    if (duration > m_config.maxRecordingDuration) {
        Log::warning("Recording max duration reached; stopping session", sessionLog(false, [&](Log::Event &event) {
                         event.metadata.set(QStringLiteral("RecordingId"), recordingId().value_or(QStringLiteral("nil")));
                         event.metadata.set(QStringLiteral("Duration"), QString::number(std::ceil(duration)));
                         event.metadata.set(QStringLiteral("MaxDuration"),
                                            QString::number(std::ceil(m_config.maxRecordingDuration)));
                     }));
        // No cut follows in this case, because stopping the capturer brings the final chunk with
        // what was recorded since the last cut.
        stopRecording(StopCause::maxDurationReached);
        const int minutes = maxDurationMinutes(m_config.maxRecordingDuration);
        notifyOnMain([minutes](RecordingSessionDelegate &d, RecordingSession &s) {
            d.sessionDidFailWithError(s, RecordingSessionError::maxDurationReached(minutes));
        });
        return;
    }
    auto capturer = audioCapturer();
    if (shouldProceedUpload(forced) && capturer)
        capturer->cutChunk(false, skipSending);
}

// A forced cut skips the length check, since the timer tick has already made its own. An unforced
// one goes ahead once the current chunk is longer than the configured length.
bool RecordingSession::shouldProceedUpload(bool forced)
{
    if (forced) {
        Log::debug("Proceed chunk upload FORCED", sessionLog());
        return true;
    }
    const double sinceCut = currentChunkDuration();
    if (sinceCut > m_config.chunkDuration)
        return true;
    Log::debug("Skip uploading", sessionLog(false, [&](Log::Event &event) {
                   event.metadata.set(QStringLiteral("total duration"), QString::number(std::ceil(recordingDuration())));
                   event.metadata.set(QStringLiteral("last chunk duration"), QString::number(sinceCut));
                   event.metadata.set(QStringLiteral("forced"), yesNo(forced));
               }));
    return false;
}

// ---- Chunk hand-off (capturer's delivery thread) -----------------------------------------------

void RecordingSession::handleSuccessWithChunk(const RecordedChunk &chunk)
{
    // Sorts a chunk into one path: dropped after a cancel, lost to a failed write, uploaded, an
    // empty tail of the stop, or silent. Whichever path a final chunk takes after this check, it
    // has to reach finalChunkSteps, or the session would never be finalised.
    if (isCancelled()) {
        // The final chunk of the stop inside cancel, or a straggler: it stays on disk, unsent.
        Log::info(Log::message("Chunk ", chunk.index, " arrived after the session was cancelled — not uploading"),
                  sessionLog());
        return;
    }
    // The capturer measures where the full-session file begins once a chunk is handed over: the
    // final one comes after the stop.
    if (const std::shared_ptr<AudioCapturer> capturer = audioCapturer()) {
        if (const std::optional<double> start = capturer->fullSessionStartOffset()) {
            std::lock_guard lock(m_mutex);
            m_fullSessionStartOffset = start;
        }
    }
    const qint64 micBytes = byteCount(chunk.microphone);
    const qint64 loopbackBytes = byteCount(chunk.loopback);
    // endsWithoutAnyAudio changes the session and tells the delegate, so it stands last: it runs
    // only for a final chunk that is empty.
    if (chunk.isFinal && RecordedChunkAudit::carriesNoAudio(micBytes, loopbackBytes) && endsWithoutAnyAudio()) {
        // Nothing to send, not even the full-session file.
        finalChunkSteps(chunk.index);
        return;
    }
    if (!RecordedChunkAudit::carriesNoAudio(micBytes, loopbackBytes)) {
        std::lock_guard lock(m_mutex);
        // Counted before any upload is tried. endsWithoutAnyAudio relies on this being 0 to say
        // that nothing at all was recorded.
        ++m_chunksWithAudio;
        // A duration that is not a number would turn the whole sum into one for good, so such
        // values and negative ones are left out.
        if (std::isfinite(chunk.duration) && chunk.duration > 0)
            m_chunkAudioSeconds += chunk.duration;
    }
    if (chunk.writeError) {
        // A part of this chunk could not be written: what it held is lost, counted as such; a
        // part that was written whole still goes out.
        Log::warning(Log::message("Chunk ", chunk.index, " lost audio to a failed write"), sessionLog());
        m_uploadLossTally.record(chunk.isFinal, chunk.writeError);
        // Nothing is left of this chunk. It is not counted as silence, since the disk failed and
        // not the microphone. A final one still sends the full file and closes the session;
        // another one just checks whether the session is done.
        if (RecordedChunkAudit::carriesNoAudio(micBytes, loopbackBytes)) {
            if (chunk.isFinal) {
                uploadMediaAfterEmptyFinalChunk();
                finalChunkSteps(chunk.index);
            } else {
                checkAndFinalizeIfAllDone();
            }
            return;
        }
    }
    Log::debug(Log::message("Chunk ", chunk.index, " ready for upload (isFinal=", yesNo(chunk.isFinal), ", mic=", micBytes,
                            " bytes, loopback=", loopbackBytes, " bytes, duration=",
                            QString::asprintf("%.1f", chunk.duration), "s)"),
               sessionLog());
    if (!RecordedChunkAudit::carriesNoAudio(micBytes, loopbackBytes)) {
        bool notifyRecovery = false;
        {
            // The run ends here, under the lock, so a silent chunk that follows counts from zero.
            std::lock_guard lock(m_mutex);
            // Read before it is cleared, so recovery is reported only when the delegate had been
            // told of the silence.
            notifyRecovery = m_didNotifySilentRun;
            m_consecutiveSilentChunks = 0;
            m_silentRunSeconds = 0;
            m_didNotifySilentRun = false;
        }
        if (notifyRecovery) {
            notifyOnMain([](RecordingSessionDelegate &d, RecordingSession &s) { d.sessionDidRecoverFromSilentAudio(s); });
        }
        // Written before the upload is queued, so the chunk is described on disk whatever becomes
        // of its upload. The total is where the chunk ends in the recording: one that starts at 60
        // s and lasts 30 s gives 90.
        writeChunkRecord(chunk, chunk.duration + chunk.chunkStartOffset);
        addUploadChunkOperation(chunk, chunk.duration + chunk.chunkStartOffset);
        if (chunk.isFinal)
            finalChunkSteps(chunk.index);
        return;
    }
    if (RecordedChunkAudit::isBenignStopRaceTail(chunk.isFinal, chunk.index)) {
        Log::warning("Final chunk carries no audio — benign stop-race tail, not uploading",
                     sessionLog(false, [&](Log::Event &event) { event.metadata.set(QStringLiteral("Chunk"), chunk.index); }));
        // Queued before finalChunkSteps, whose check would otherwise find an empty queue and could
        // finalise the session without the full audio. This empty tail is not counted as a silent
        // chunk.
        uploadMediaAfterEmptyFinalChunk();
        finalChunkSteps(chunk.index);
        return;
    }
    // A chunk without audio that neither a failed write nor the stop explains: the capture itself
    // gave nothing.
    silentChunkAccounting(chunk, micBytes, loopbackBytes);
    if (chunk.isFinal)
        finalChunkSteps(chunk.index);
    else
        checkAndFinalizeIfAllDone();
}

// The record lies beside the chunk's audio, the microphone file being asked first: chunk 3 gives
// chunk_3.json in that folder. With neither file the path is empty, and writeChunkRecord then
// writes nothing.
QString RecordingSession::chunkRecordPath(const RecordedChunk &chunk)
{
    const std::optional<RecordedChunk::File> &file = chunk.microphone ? chunk.microphone : chunk.loopback;
    if (!file)
        return {};
    return QFileInfo(file->url.toLocalFile()).dir().filePath(QStringLiteral("chunk_%1.json").arg(chunk.index));
}

void RecordingSession::writeChunkRecord(const RecordedChunk &chunk, double totalDuration)
{
    const QString path = chunkRecordPath(chunk);
    if (path.isEmpty())
        return;
    // JSON has no form for infinity or NaN, so such durations are stored as 0.
    QJsonObject object{{QStringLiteral("index"), chunk.index},
                       {QStringLiteral("duration"), std::isfinite(chunk.duration) ? chunk.duration : 0.0},
                       {QStringLiteral("isFinal"), chunk.isFinal},
                       {QStringLiteral("timestamp"), chunk.timestamp},
                       {QStringLiteral("chunkStartOffset"), std::isfinite(chunk.chunkStartOffset) ? chunk.chunkStartOffset : 0.0},
                       {QStringLiteral("totalDuration"), std::isfinite(totalDuration) ? totalDuration : 0.0}};
    // File names without their folder, because finalizeRecordingDirectory later moves the folder
    // and a full path would then point nowhere.
    if (chunk.microphone)
        object.insert(QStringLiteral("microphone"), QFileInfo(chunk.microphone->url.toLocalFile()).fileName());
    if (chunk.loopback)
        object.insert(QStringLiteral("loopback"), QFileInfo(chunk.loopback->url.toLocalFile()).fileName());
    // The recording may not have been created yet. The id is then left out, and the session id
    // below still tells which session the chunk belongs to.
    if (const std::optional<QString> id = recordingId())
        object.insert(QStringLiteral("recordingId"), *id);
    object.insert(QStringLiteral("sessionId"), m_sessionId.toString(QUuid::WithoutBraces).toUpper());
    // QSaveFile writes to a temporary file and puts it in place on commit, so a write broken off
    // halfway leaves no half record under the real name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || !FileManager::writeAll(file, QJsonDocument(object).toJson(QJsonDocument::Compact))
        || !FileManager::commitAll(file)) {
        // Reason and code are read before cancelWriting, which sets an error of its own on the
        // file.
        const QString reason = FileManager::writeFailureText(file);
        Log::warning(Log::message("Failed to write the chunk record: ", reason), sessionLog());
        // Qt names a write that found no space a resource error (ENOSPC).
        const qint64 code = file.error() == QFileDevice::ResourceError ? ENOSPC : EIO;
        file.cancelWriting();
        // The system's code goes along inside the error, so handleAudioWriteFailure can tell a
        // full disk from another failure.
        const ErrorPtr underlying
                = std::make_shared<PlatformError>(QStringLiteral("NSPOSIXErrorDomain"), code,
                                                  QVariantMap{{QStringLiteral("NSLocalizedDescription"), reason}});
        const CommonError error("Failed to write the chunk record",
                                {.domain = Log::Domain::recording, .underlyingError = underlying});
        std::weak_ptr<RecordingSession> weak = weak_from_this();
        // A failed record is treated like failed audio: it stops the recording. This runs on the
        // capturer's delivery thread, so the stop is posted to the main thread.
        DispatchQueue::runOnMain(0, [weak, error] {
            if (auto self = weak.lock())
                self->handleAudioWriteFailure(error);
        });
    }
}

bool RecordingSession::endsWithoutAnyAudio()
{
    std::optional<QString> id;
    {
        std::lock_guard lock(m_mutex);
        // True only if a write failed and no chunk ever carried audio. One good chunk before the
        // disk filled up makes the count 1, and the recording ends in the normal way.
        if (!m_audioWriteFailed || m_chunksWithAudio > 0 || m_audioStartFailed || m_cancelled)
            return false;
        // Marks the session as one whose audio never started, so neither this function nor
        // handleAudioStartFailure reports it again.
        m_audioStartFailed = true;
        id = m_recordingId;
    }
    Log::warning("Nothing of the recording could be written: it ends without audio", sessionLog());
    if (id)
        notifyOnMain([id](RecordingSessionDelegate &d, RecordingSession &s) {
            d.sessionDidFailToStartDeletingRecording(s, *id);
        });
    return true;
}

void RecordingSession::uploadMediaAfterEmptyFinalChunk()
{
    // The full-session file otherwise follows the final chunk's upload; a final chunk with nothing
    // to send (a stop-race tail, or its files lost to a full disk) must not take the whole
    // recording's audio down with it.
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
    }
    addUploadMediaOperationIfNeeded();
}

// Closes the chunk side of the session, whether the final chunk was uploaded, empty or lost. The
// uploads still queued go on after it.
void RecordingSession::finalChunkSteps(int index)
{
    reportSilentChunkSummaryIfNeeded(index);
    {
        std::lock_guard lock(m_mutex);
        // The first flag releases waitForPendingUploads from waiting for a chunk; the second is
        // what finalizeIfAllDone requires before it does anything.
        m_isAwaitingFinalChunk = false;
        m_finalChunkHandled = true;
    }
    std::weak_ptr<RecordingSession> weak = weak_from_this();
    // Posted before the check below posts finalizeIfAllDone, which refuses to run unless the state
    // is idle.
    DispatchQueue::runOnMain(0, [weak] {
        if (auto self = weak.lock())
            self->setState(RecordingState::idle);
    });
    // Also when the final chunk was queued: its upload may already have ended.
    checkAndFinalizeIfAllDone();
}

void RecordingSession::handleFailureInChunk(const CommonError &error)
{
    // An interruption is expected now and then and is logged as a warning. Either way the failure
    // is just logged with the device's details, and the recording goes on.
    const Log::Level level = isAVFoundationInterruption(error) ? Log::Level::warning : Log::Level::error;
    auto capturer = audioCapturer();
    Log::log(level,
             CommonError("Failed to get audio chunk result", {.domain = Log::Domain::recording, .underlyingError = makeErrorPtr(error)}),
             Log::Submission{"app", "recording", "audio"}, [&](Log::Event &event) {
                 if (capturer)
                     event.metadata.merge(CaptureDevice::deviceMetadata(capturer->device()), Log::Metadata::PreferredSource::last);
             });
}

// ---- Silent audio ------------------------------------------------------------------------------

void RecordingSession::silentChunkAccounting(const RecordedChunk &chunk, qint64 micBytes, qint64 loopbackBytes)
{
    int consecutive = 0;
    {
        // These two describe the current run and are cleared by the next chunk with audio.
        // m_silentChunkTally below covers the whole recording and is not cleared.
        std::lock_guard lock(m_mutex);
        consecutive = ++m_consecutiveSilentChunks;
        m_silentRunSeconds += chunk.duration;
    }
    // Returns the count before this chunk, so 0 marks the first silent chunk of the recording. Of
    // five silent chunks the first is submitted, the other four are merely logged, and the summary
    // at the end covers them.
    const int before = m_silentChunkTally.record(chunk.duration);
    const std::optional<quint64> freeBytes = RecordingDirectories::freeDiskBytes();
    const auto metadata = [&](Log::Event &event) {
        event.metadata.set(QStringLiteral("Chunk"), chunk.index);
        event.metadata.set(QStringLiteral("Mic Bytes"), micBytes);
        event.metadata.set(QStringLiteral("Loopback Bytes"), loopbackBytes);
        event.metadata.set(QStringLiteral("Is Final"), yesNo(chunk.isFinal));
        event.metadata.set(QStringLiteral("Consecutive Silent Chunks"), consecutive);
        event.metadata.set(QStringLiteral("Free Disk Bytes"),
                           freeBytes ? QString::number(*freeBytes) : QStringLiteral("unknown"));
    };
    const CommonError error("Chunk carries no audio from either source — not uploading", {.domain = Log::Domain::recording});
    if (before == 0)
        Log::error(error, Log::Submission{"app", "recording", "audio", "broken_audio", "empty_chunk"}, metadata);
    else
        Log::error(error, false, metadata);
    notifyHere([](RecordingSessionDelegate &d, RecordingSession &s) { d.sessionDidDetectBrokenAudio(s); });
    std::weak_ptr<RecordingSession> weak = weak_from_this();
    // This is still the delivery thread; the decision to warn or stop is made on the main thread.
    DispatchQueue::runOnMain(0, [weak] {
        if (auto self = weak.lock())
            self->escalateSilentRunIfNeeded();
    });
}

// Decides what a run of silent chunks leads to: nothing more, a word to the delegate, or an
// automatic stop. Once the automatic stop has been chosen, later silent chunks end here.
void RecordingSession::escalateSilentRunIfNeeded()
{
    int consecutive = 0;
    double seconds = 0;
    RecordedChunkAudit::SilentRunAction action = RecordedChunkAudit::SilentRunAction::report;
    {
        std::lock_guard lock(m_mutex);
        if (m_didAutoStopForSilence)
            return;
        // Read again and not passed along: if a chunk with audio came in since, the counters are
        // back at zero and the decision is made on that.
        consecutive = m_consecutiveSilentChunks;
        seconds = m_silentRunSeconds;
        action = RecordedChunkAudit::action(consecutive, m_didNotifySilentRun, seconds, m_config.chunkDuration);
        // Set in the same locked step as the decision, so the delegate is told once per run; a
        // chunk with audio clears it and a new run can warn again.
        if (action == RecordedChunkAudit::SilentRunAction::notify)
            m_didNotifySilentRun = true;
        if (action == RecordedChunkAudit::SilentRunAction::autoStop) {
            // Only a running recording is stopped. An interrupted one is left alone, and since the
            // flag stays unset, a later silent chunk can still bring the stop.
            if (m_state != RecordingState::recording)
                return;
            m_didAutoStopForSilence = true;
        }
    }
    switch (action) {
    case RecordedChunkAudit::SilentRunAction::report:
        return;
    case RecordedChunkAudit::SilentRunAction::notify:
        notifyHere([](RecordingSessionDelegate &d, RecordingSession &s) { d.sessionDidDetectSilentAudio(s); });
        return;
    case RecordedChunkAudit::SilentRunAction::autoStop:
        break;
    }
    Log::error(CommonError("Auto-stopping: persistent silent-chunk run — capture is producing nothing",
                           {.domain = Log::Domain::recording}),
               Log::Submission{"app", "recording", "audio", "broken_audio", "auto_stop"}, [&](Log::Event &event) {
                   event.metadata.set(QStringLiteral("Consecutive Silent Chunks"), consecutive);
                   event.metadata.set(QStringLiteral("Chunk Duration"), qint64(m_config.chunkDuration));
                   event.metadata.set(QStringLiteral("Silent Run Seconds"), qint64(seconds));
               });
    // The delegate learns the reason before the stop begins, so it does not see a recording end
    // without cause.
    notifyHere([](RecordingSessionDelegate &d, RecordingSession &s) {
        d.sessionDidFailWithError(s, RecordingSessionError::silentAudioAutoStop());
    });
    std::weak_ptr<RecordingSession> weak = weak_from_this();
    silentAutoStopQueue().async([weak] {
        if (auto self = weak.lock())
            self->stopRecording(StopCause::silentAudio);
    });
}

void RecordingSession::reportSilentChunkSummaryIfNeeded(int finalChunkIndex)
{
    // Plain variables, not a structured binding: clang 14 (the fuzz build) cannot capture one.
    const std::pair<int, double> tally = m_silentChunkTally.read();
    const int chunks = tally.first;
    const double seconds = tally.second;
    // A single silent chunk was already submitted when it came, and an automatic stop has its own
    // entry, so neither needs a summary.
    if (chunks <= 1 || didAutoStopForSilence())
        return;
    Log::warning("Recording finished with silent chunks",
                 sessionLog(Log::Submission{"app", "recording", "audio", "broken_audio", "empty_chunk_summary"},
                            [&](Log::Event &event) {
                                event.metadata.set(QStringLiteral("Silent Chunks"), chunks);
                                // Indexes count from 0, so a final chunk with index 9 means 10
                                // chunks.
                                event.metadata.set(QStringLiteral("Total Chunks"), finalChunkIndex + 1);
                                event.metadata.set(QStringLiteral("Silent Seconds"), qint64(seconds));
                            }));
}

// ---- Device changes ----------------------------------------------------------------------------

void RecordingSession::handleAudioDeviceChange()
{
    if (const std::optional<QDateTime> start = startRecordingTime()) {
        // Starting the capture changes the audio setup by itself. A change 4.2 s after the start
        // is ignored; one at 5.0 s is looked at.
        if (double(start->msecsTo(Clock::shared().now())) / 1000.0 < 5.0) {
            Log::debug("Ignoring device change during startup grace period", sessionLog());
            return;
        }
    }
    std::weak_ptr<RecordingSession> weak = weak_from_this();
    // One plugged device brings several notifications. The debouncer turns such a burst into one
    // look at the default device, made on the shared queue once it has settled.
    m_deviceChangeDebouncer->schedule([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        AudioSystem &system = self->m_captureEnvironment.audioSystem ? *self->m_captureEnvironment.audioSystem
                                                                     : AudioSystem::shared();
        AudioDevice device;
        try {
            // Throws when there is no usable default input, for instance with the last microphone
            // unplugged; the current device is then kept.
            device = CaptureDevice::defaultDevice(system);
        } catch (const std::exception &error) {
            Log::error(CommonError("Failed to get audio device input",
                                   {.domain = Log::Domain::recording, .underlyingError = makeErrorPtr(error)}),
                       Log::Submission{"app", "audio", "device", "recording"});
            return;
        }
        // Our own system-audio capture records a monitor source: never a microphone to switch to.
        if (device.name == QLatin1String("MurvaneAggregateDevice") || device.isMonitor) {
            Log::debug("Ignoring device change to our own tap aggregate — keeping the current mic", sessionLog());
            return;
        }
        // Only a change of the device recorded from is one: another default input, or the one in
        // use gone (a device plugged in again comes back under a new server index). Another
        // program's stream, a sound on the speakers or a new output leave it as it was.
        bool unchanged = false;
        {
            // Compared and replaced in one locked step. The new device is on record before the
            // capturer switches, so a notification that follows is measured against it and does
            // not cause a second switch.
            std::lock_guard lock(self->m_mutex);
            const std::optional<AudioDevice> &inUse = self->m_inputDevice;
            unchanged = inUse && inUse->uniqueID == device.uniqueID && inUse->serverIndex == device.serverIndex;
            if (!unchanged)
                self->m_inputDevice = device;
        }
        if (unchanged) {
            Log::debug(Log::message("Audio device unchanged — keeping ", device.name), sessionLog());
            return;
        }
        Log::warning("Audio device has changed", sessionLog(false, [&](Log::Event &event) {
                         event.metadata.merge(CaptureDevice::deviceMetadata(device), Log::Metadata::PreferredSource::last);
                     }));
        // The capturer is looked up again on the main thread, since the session may be gone by
        // then or not have one.
        DispatchQueue::runOnMain(0, [weak, device] {
            auto self = weak.lock();
            if (auto capturer = self ? self->audioCapturer() : nullptr)
                capturer->updateInputDevice(device);
        });
    });
}

// ---- Stop and cancel ---------------------------------------------------------------------------

QString RecordingSession::stopCauseText(StopCause cause)
{
    // The switch has no default, so a compiler that checks for it can warn when a new cause is
    // added without a text.
    switch (cause) {
    case StopCause::requested: return QStringLiteral("stop requested");
    case StopCause::cancelled: return QStringLiteral("recording cancelled");
    case StopCause::maxDurationReached: return QStringLiteral("longest recording reached");
    case StopCause::silentAudio: return QStringLiteral("capture produced no audio");
    case StopCause::audioWriteFailed: return QStringLiteral("audio could not be written");
    }
    return {};
}

// Ends the capture for any cause and from any thread: it keeps what the later steps need from the
// capturer, stops it, releases the observer, folder and timers, and posts the change of state to
// the main thread. The final chunk comes later through handleSuccessWithChunk.
void RecordingSession::stopRecording(StopCause cause)
{
    // Every stop says why: a recording that ended by itself is otherwise a mystery.
    const bool automatic = cause != StopCause::requested && cause != StopCause::cancelled;
    Log::log(automatic ? Log::Level::warning : Log::Level::info,
             Log::message("Recording stopped: ", stopCauseText(cause)), sessionLog(false, [&](Log::Event &event) {
                 event.metadata.set(QStringLiteral("Stop Cause"), stopCauseText(cause));
                 event.metadata.set(QStringLiteral("RecordingId"), recordingId().value_or(QStringLiteral("nil")));
                 event.metadata.set(QStringLiteral("Duration"), QString::number(recordingDuration(), 'f', 1));
             }));
    std::shared_ptr<AudioCapturer> capturer = audioCapturer();
    const std::optional<QString> fullFile = capturer ? capturer->fullRecordingFileURL() : std::nullopt;
    Log::debug(Log::message("stopRecording: captured fullRecordingFileURL=",
                            fullFile ? QFileInfo(*fullFile).fileName() : QStringLiteral("nil")),
               sessionLog());
    std::function<void()> stopAccessing;
    {
        std::lock_guard lock(m_mutex);
        // Stored before the capturer is stopped. The stop can bring the final chunk at once, and
        // the media upload that follows it looks for this path.
        m_fullRecordingFileURL = fullFile;
        m_fullSessionAnchorUptime = capturer ? capturer->fullSessionAnchorUptime() : std::nullopt;
        m_fullSessionClockBreak = capturer ? capturer->fullSessionClockBreak() : std::nullopt;
        m_fullSessionStartOffset = capturer ? capturer->fullSessionStartOffset() : std::nullopt;
        // Nothing is awaited when the final chunk was already handled or the session is cancelled;
        // waitForPendingUploads would otherwise sit out its whole timeout.
        m_isAwaitingFinalChunk = !m_finalChunkHandled && !m_cancelled;
        stopAccessing = std::exchange(m_stopAccessingLocalFolder, nullptr);
    }
    // Called without the lock, because handing over the final chunk takes it.
    if (capturer)
        capturer->stopRecording();
    endDeviceObservation();
    if (stopAccessing)
        stopAccessing();
    cancelTimers();
    std::weak_ptr<RecordingSession> weak = weak_from_this();
    DispatchQueue::runOnMain(0, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // The state changes first, so a delegate that reads the session when told of the stop
        // finds it idle. If finalChunkSteps has already set it, this does nothing.
        self->setState(RecordingState::idle);
        {
            std::lock_guard lock(self->m_mutex);
            self->m_startRecordingTime.reset();
        }
        self->notifyHere([](RecordingSessionDelegate &d, RecordingSession &s) { d.sessionDidStopRecording(s); });
    });
}

void RecordingSession::cancel()
{
    Log::debug("Session cancel called", sessionLog());
    {
        // First, so that the final chunk the stop below hands over finds the session cancelled.
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    // Closed before the stop, so nothing the stop sets off can be queued any more.
    m_operationQueue->cancelAll();
    const RecordingState current = state();
    if (current == RecordingState::recording || current == RecordingState::interrupted) {
        stopRecording(StopCause::cancelled);
    } else if (auto capturer = audioCapturer()) {
        capturer->stopRecording(); // a capturer still running never outlives a cancel
    }
    std::function<void()> stopAccessing;
    {
        std::lock_guard lock(m_mutex);
        // Needed when the recording was stopped earlier and its final chunk was still on the way:
        // handleSuccessWithChunk drops that chunk after a cancel and would not clear the flag.
        m_isAwaitingFinalChunk = false;
        stopAccessing = std::exchange(m_stopAccessingLocalFolder, nullptr);
    }
    stopTranscriber();
    if (stopAccessing)
        stopAccessing();
    cancelTimers();
}

// Call it on the main thread: the operations take their steps there, and processEvents is what
// lets them run during the wait. Other main-thread events run too, so the session may change under
// the caller. True means that everything ended, false that the time ran out first.
bool RecordingSession::waitForPendingUploads(double timeout)
{
    // Seconds become milliseconds: 2.5 gives 2500. A negative timeout counts as 0, which still
    // returns true if nothing is pending.
    QDeadlineTimer deadline(qint64(std::max(timeout, 0.0) * 1000.0));
    // Sleeps in the event loop between checks (until an event comes, 50 ms at most): the uploads'
    // threads and replies need the processor this thread would take by spinning.
    QTimer wake;
    wake.setSingleShot(true);
    // The delegate hears of the last uploads too (the stored full-audio record is cleared then).
    while (isAwaitingFinalChunk() || hasPendingOperations() || m_notificationsOnTheirWay > 0) {
        if (deadline.hasExpired())
            return false;
        // Bounds the sleep to between 1 and 50 ms: 400 ms left sleeps 50, 20 ms left sleeps 20.
        // Without this timer, WaitForMoreEvents could sleep past the deadline when no event comes.
        wake.start(int(std::clamp<qint64>(deadline.remainingTime(), 1, 50)));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Call it on the main thread, as endTranscriptionWait asks. The chunk now being transcribed goes
// up with the words it has so far.
void RecordingSession::sendChunksWithoutTranscripts()
{
    std::shared_ptr<UploadChunkOperation> waiting;
    {
        std::lock_guard lock(m_mutex);
        // The flag is for chunks still to come and the pointer for the one at work. Both are
        // handled under one lock, so a chunk registered under that lock is either found here or
        // sees the flag.
        m_chunksWithoutTranscripts = true;
        waiting = m_transcribingChunk.lock();
    }
    if (waiting)
        waiting->endTranscriptionWait(UploadChunkOperation::TranscriptionEnd::notAwaited);
}

// ---- Transcription -----------------------------------------------------------------------------

void RecordingSession::recordEngine(const std::optional<QString> &identifier)
{
    std::lock_guard lock(m_mutex);
    // A server engine chosen at creation stays on record whatever engine runs on this side.
    if (isServerEngine(m_transcriptionEngine))
        return;
    std::optional<ClientTranscriptionEngine> engine;
    if (identifier)
        engine = fromRaw<ClientTranscriptionEngine>(*identifier);
    // A missing or unrecognised name is recorded as unknown and not left empty, so
    // effectiveTranscriptionEngine stops answering with what the manager merely expected.
    m_transcriptionEngine = engine.value_or(ClientTranscriptionEngine::unknown);
}

void RecordingSession::startTranscriberIfNeeded()
{
    // Made even without a manager, and new for each start, so no words of an earlier start carry
    // over.
    m_transcriptAccumulator = std::make_shared<TranscriptAccumulator>();
    if (!m_transcriberManager)
        return;
    std::weak_ptr<RecordingSession> weak = weak_from_this();
    // Set before the manager is started, so a swap that happens during the start is not missed.
    m_transcriberManager->setOnBridgeSwapped([weak](const QString &identifier) {
        DispatchQueue::runOnMain(0, [weak, identifier] {
            if (auto self = weak.lock())
                self->handleTranscriberSwap(identifier);
        });
    });
    std::shared_ptr<TranscriberManager> manager = m_transcriberManager;
    const std::optional<QString> language = m_config.transcriptionLanguage;
    // The closure owns the manager but holds the session weakly: a slow start does not keep the
    // session alive, and the manager stays valid while it runs.
    runDetached([weak, manager, language]() -> QCoro::Task<void> {
        const TranscriberManager::StartResult result = co_await manager->start(language);
        // Locked after the wait and not before, since the session may have ended in the meantime.
        auto self = weak.lock();
        if (!self)
            co_return;
        std::optional<QString> active = manager->activeEngineIdentifier();
        if (!active)
            active = manager->activeProviderName();
        const QString activeText = active.value_or(QStringLiteral("none"));
        using K = TranscriberManager::StartResult::Kind;
        switch (result.kind) {
        case K::bridged:
            Log::info(Log::message("Transcription bridge started (", activeText, ") while ", result.name, " warms up"),
                      sessionLog());
            self->recordEngine(active);
            self->notifyHere([active](RecordingSessionDelegate &d, RecordingSession &s) { d.sessionDidStartTranscription(s, active); });
            break;
        // No engine runs yet, so none is recorded and the delegate is not told of a start.
        case K::warmingUp:
            Log::info(Log::message("Transcription deferred — ", result.name, " is warming up, will start when ready"),
                      sessionLog());
            break;
        case K::started:
            Log::info(Log::message("Transcription engine started: ", activeText), sessionLog());
            self->recordEngine(active);
            self->notifyHere([active](RecordingSessionDelegate &d, RecordingSession &s) { d.sessionDidStartTranscription(s, active); });
            break;
        case K::noProvider:
            Log::warning("No transcription provider available", sessionLog());
            // With a server engine the words do not depend on a provider here, so a missing one is
            // no failure for the delegate.
            if (!isServerEngine(self->transcriptionEngine()))
                self->notifyHere([](RecordingSessionDelegate &d, RecordingSession &s) { d.sessionDidFailToStartTranscription(s); });
            break;
        }
    });
}

// Recorded before the delegate is told, so a delegate that asks the session for its engine gets
// the new one.
void RecordingSession::handleTranscriberSwap(const QString &identifier)
{
    recordEngine(identifier);
    Log::info(Log::message("Transcription engine swapped to primary: ", identifier), sessionLog());
    const std::optional<QString> engine = identifier;
    notifyHere([engine](RecordingSessionDelegate &d, RecordingSession &s) { d.sessionDidStartTranscription(s, engine); });
}

void RecordingSession::stopTranscriber()
{
    if (!m_transcriberManager)
        return;
    // The closure holds the manager and not the session, so the stop is carried through even if
    // the session ends right after.
    std::shared_ptr<TranscriberManager> manager = m_transcriberManager;
    DispatchQueue::runOnMain([manager] { runDetached([manager]() -> QCoro::Task<void> { co_await manager->stop(); }); });
}

// ---- Finalisation ------------------------------------------------------------------------------

void RecordingSession::checkAndFinalizeIfAllDone()
{
    // A quick test that saves most posts. It may be called from any thread and more than once; the
    // decision is made again on the main thread, where m_finalized lets a single call through.
    if (m_operationQueue->count() > 0)
        return;
    std::weak_ptr<RecordingSession> weak = weak_from_this();
    DispatchQueue::runOnMain(0, [weak] {
        if (auto self = weak.lock())
            self->finalizeIfAllDone();
    });
}

void RecordingSession::finalizeIfAllDone()
{
    std::optional<QString> id;
    {
        // Once, after the final chunk arrived and every queued operation ended, never after a cancel.
        std::lock_guard lock(m_mutex);
        if (m_state != RecordingState::idle || !m_finalChunkHandled || m_cancelled || m_finalized)
            return;
        // Asked again because an operation may have been queued between the check that posted this
        // call and now.
        if (m_operationQueue->count() > 0)
            return;
        m_finalized = true;
        id = m_recordingId;
    }
    bool uploadFailed = false;
    {
        std::lock_guard lock(m_mutex);
        // The full audio makes up for lost chunks. With two chunks given up and the media upload
        // completed, the recording is finished; with the same two and no full audio it has failed.
        uploadFailed = m_chunkUploadsGivenUp > 0 && !m_mediaUploadCompleted;
    }
    Log::info(Log::message("All upload operations finished for recording ", id.value_or(QStringLiteral("nil"))), sessionLog());
    stopTranscriber();
    // Done before the delegate is told, so the paths it reads from the session are the ones after
    // the move.
    finalizeRecordingDirectory();
    if (!id) {
        // Its audio is whole on disk: the owner keeps it and has the create tried again later.
        notifyHere([](RecordingSessionDelegate &d, RecordingSession &s) { d.sessionDidEndWithoutRecording(s); });
        return;
    }
    if (uploadFailed) {
        // Not finished: the backend misses audio that only the stored full-audio upload can bring.
        Log::warning(Log::message("Recording ", *id, " ended with ", chunkUploadsGivenUp(),
                                  " chunk uploads given up and no full audio sent"),
                     sessionLog());
        notifyHere([id](RecordingSessionDelegate &d, RecordingSession &s) { d.sessionDidFailToUploadAudio(s, *id); });
        return;
    }
    notifyHere([id](RecordingSessionDelegate &d, RecordingSession &s) { d.sessionDidFinishAllUploads(s, *id); });
}

// An id settles the matter: a failed attempt before a successful one no longer counts as failing.
bool RecordingSession::recordingCreationFailing() const
{
    std::lock_guard lock(m_mutex);
    return !m_recordingId && (m_recordingCreationFailed || m_recordingCreationGaveUp);
}

bool RecordingSession::recordingCreationGaveUp() const
{
    std::lock_guard lock(m_mutex);
    return m_recordingCreationGaveUp;
}

int RecordingSession::chunkUploadsGivenUp() const
{
    std::lock_guard lock(m_mutex);
    return m_chunkUploadsGivenUp;
}

// Renames the folder from the session id to the recording id, beside where it was. Where that
// cannot be done the files stay in the session folder, and the session goes on pointing there.
void RecordingSession::finalizeRecordingDirectory()
{
    QString folder;
    try {
        folder = currentRecordingDirectory();
    } catch (const std::exception &) {
        return; // no folder was made (the start failed for it): nothing was recorded, nothing moves
    }
    const std::optional<QString> id = recordingId();
    if (!id) {
        Log::warning("Recording ID nil at finalization, skipping directory rename",
                     sessionLog(false, [&](Log::Event &event) { event.metadata.set(QStringLiteral("Directory"), folder); }));
        return;
    }
    // The id becomes a folder name below. One containing a path separator, for example, would name
    // another place, so the folder then keeps its name.
    if (!RecordingDirectories::isSafePathComponent(*id)) {
        Log::error(CommonError("Recording ID cannot name a folder, skipping directory rename",
                               {.domain = Log::Domain::recording}),
                   Log::Submission{"recording", "app", "audio", "file_move"},
                   [&](Log::Event &event) { event.metadata.set(QStringLiteral("From"), folder); });
        return;
    }
    const std::optional<QString> fullFile = fullRecordingFileURL();
    // The copy is taken before the move, while this path still leads to the file.
    if (fullFile)
        RecordingDirectories::writeDurableAudioCopy(*id, *fullFile);

    const QString target = QFileInfo(folder).dir().filePath(*id);
    bool moved = false;
    QString failure;
    if (!QFileInfo::exists(target)) {
        moved = QDir().rename(folder, target);
        if (!moved)
            failure = QStringLiteral("Cannot move \"%1\" to \"%2\"").arg(folder, target);
    } else {
        // A folder of that name exists (an earlier attempt): move our files into it, never over
        // one of its files. What cannot move stays in the session folder.
        QStringList kept;
        const QDir source(folder);
        for (const QString &name : source.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString destination = QDir(target).filePath(name);
            // Tested first so that a file already in the target is left as it is. Anything that
            // cannot move is remembered by name for the error text.
            if (QFileInfo::exists(destination) || !QDir().rename(source.filePath(name), destination))
                kept.append(name);
        }
        // One entry left behind is enough to count as not moved; the session folder then still
        // exists and stays the current one.
        moved = kept.isEmpty();
        if (moved)
            QDir().rmdir(folder);
        else
            failure = QStringLiteral("Entries already present in \"%1\": %2").arg(target, kept.join(QStringLiteral(", ")));
    }
    if (moved) {
        Log::debug("Move recording to", sessionLog(false, [&](Log::Event &event) {
                       event.metadata.set(QStringLiteral("Directory"), QUrl::fromLocalFile(target).toString());
                   }));
        std::lock_guard lock(m_mutex);
        m_currentRecordingDirectory = target;
        // The path of the full file follows only if the file lay directly in the moved folder. One
        // in a folder chosen by the configuration did not move and keeps its path.
        if (m_fullRecordingFileURL && QFileInfo(*m_fullRecordingFileURL).absolutePath() == QFileInfo(folder).absoluteFilePath())
            m_fullRecordingFileURL = QDir(target).filePath(QFileInfo(*m_fullRecordingFileURL).fileName());
        return;
    }
    // A failed move is reported but does not stop finalizeIfAllDone, which goes on to tell the
    // delegate how the uploads ended.
    Log::error(CommonError("Failed to move directory",
                           {.domain = Log::Domain::recording,
                            .underlyingError = makeErrorPtr(CommonError(Log::message(failure), {.domain = Log::Domain::recording}))}),
               Log::Submission{"recording", "app", "audio", "file_move"},
               [&](Log::Event &event) { event.metadata.set(QStringLiteral("From"), QUrl::fromLocalFile(folder).toString()); });
}

} // namespace murvane
