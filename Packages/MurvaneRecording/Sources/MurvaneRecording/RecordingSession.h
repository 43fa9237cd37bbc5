// One recording from its creation to its last upload: creates the backend recording, runs the
// capturer, cuts chunks, uploads each on one serial operation queue, uploads the full audio and
// finalises the recording's folder.
#pragma once

#include "ChunkSeams.h"
#include "RecordedChunkAudit.h"
#include "RecordingSessionConfig.h"
#include "RecordingSessionDelegate.h"
#include "RecordingTallies.h"
#include "TranscriptAccumulator.h"
#include "UploadRecords.h"

#include "MurvaneAudioCapture/AudioCapturer.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneTranscription/TranscriberManager.h"

#include <QDateTime>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace murvane {

class RecordingOperation;
class RecordingOperationQueue;
class TrailingDebouncer;

class RecordingSession : public std::enable_shared_from_this<RecordingSession>
{
public:
    // Why a recording stops: every stop is logged with its cause. `requested` is the owner's call
    // (the person, the meeting's end, sleep, quit; the owner logs which).
    enum class StopCause { requested, cancelled, maxDurationReached, silentAudio, audioWriteFailed };
    static QString stopCauseText(StopCause cause);

    struct Options
    {
        QString recordingType = QStringLiteral("general");
        std::weak_ptr<RecordingSessionDelegate> delegate;
        std::shared_ptr<RecordingUploader> uploader;
        RecordingSessionConfig config;
        std::optional<QByteArray> calendarMetadataJSON;
        bool stealthMode = false;
        // Kept only when it is a server engine (openai, elevenlabs, mistral).
        std::optional<ClientTranscriptionEngine> transcriptionEngine;
        // Borrowed from the owner; started once capture runs, stopped after the last upload.
        std::shared_ptr<TranscriberManager> transcriberManager;
        // The sound server and file writers of the capturer (defaults: the shared ones).
        AudioCapturer::Environment captureEnvironment;
        // Called on the main thread before a create the backend failed is tried again, so that
        // recordings reach the backend in the order they were made: `proceed` is called once, on
        // the main thread, when the recordings made before this one that wait for the backend had
        // their turn; true sends the create, false counts one more failed try without a request
        // (the backend is still away for an earlier one). Without it the create is tried at once.
        std::function<void(const RecordingSession &, std::function<void(bool send)> proceed)> afterEarlierCreates;
    };

    class CreateRecordingOperation;
    class UploadChunkOperation;
    class UploadMediaOperation;

    // The retry bookkeeping of one operation. Remote settings are clamped: at least one attempt,
    // delays of at least 0 s.
    struct RetryPolicy
    {
        double initialDelay = 0;
        double currentDelay = 0;
        int maxRetries = 1;
        int currentRetry = 0;
        ErrorPtr lastError;

        static RetryPolicy make(double delay, int maxRetries);
        // One more retry; the delay grows by half, to at most 15 s. Answers the new delay.
        double backOff();
    };

    // Queues the create-recording operation before it returns (main thread).
    static std::shared_ptr<RecordingSession> create(Options options);
    ~RecordingSession();
    RecordingSession(const RecordingSession &) = delete;
    RecordingSession &operator=(const RecordingSession &) = delete;

    // Control (main thread, except stopRecording, which any thread may call).
    void startRecording();
    void stopRecording(StopCause cause = StopCause::requested);
    void cancel();
    void cutTheChunkIfNeeded(bool forced, bool skipSending);
    void adoptRecordingId(const QString &id);
    bool isMuted() const;
    void setMuted(bool muted);
    void setEnableLoopbackAudio(bool enable);
    void setSaveFullRecordingLocally(bool save, std::optional<QString> directory);
    void updateFullRecordingDirectory(std::optional<QString> directory, std::function<void()> stopAccessing);
    // Runs the event loop until the final chunk was handled and the queue is empty, or the
    // timeout passed; never cancels anything.
    bool waitForPendingUploads(double timeout);
    // From now on each chunk goes up without waiting for its on-device transcript: the one being
    // transcribed goes with what was heard of it so far, the ones after it untranscribed (the
    // backend has their audio). For a program that quits and has only seconds left.
    void sendChunksWithoutTranscripts();

    // State.
    RecordingState state() const;
    void setState(RecordingState state);
    std::optional<QString> recordingId() const;
    std::optional<QDateTime> startRecordingTime() const;
    const QString &recordingType() const { return m_recordingType; }
    const QUuid &sessionId() const { return m_sessionId; }
    const std::optional<QByteArray> &calendarMetadataJSON() const { return m_calendarMetadataJSON; }
    bool stealthMode() const { return m_stealthMode; }
    const RecordingSessionConfig &config() const { return m_config; }
    std::shared_ptr<RecordingSessionDelegate> delegate() const;
    void setDelegate(std::weak_ptr<RecordingSessionDelegate> delegate);
    std::shared_ptr<RecordingUploader> uploader() const;
    std::optional<ClientTranscriptionEngine> transcriptionEngine() const;
    ClientTranscriptionEngine effectiveTranscriptionEngine() const;
    std::optional<QUrl> uploadMediaLink() const;
    std::optional<QUrl> uploadFullAudioLink() const;
    std::optional<QString> fullRecordingFileURL() const;
    std::optional<QString> currentFullRecordingFileURL() const;
    std::optional<double> fullSessionAnchorUptime() const;
    std::optional<double> fullSessionClockBreak() const;
    // Where the full-session file begins on the recording's clock (the transcript's), in seconds;
    // read from the capturer when the recording stops.
    std::optional<double> fullSessionStartOffset() const;
    std::shared_ptr<AudioCapturer> audioCapturer() const;
    std::optional<AudioOutputRoute> outputRoute() const;
    // The session's chunk folder, made on first use (named after the session id); throws CommonError
    // while it cannot be made or written to.
    QString currentRecordingDirectory() const;
    bool isAwaitingFinalChunk() const;
    bool isStartingRecording() const;
    bool audioStartFailed() const;
    // A file of the recording could not be written (the disk filled, FFmpeg is missing).
    bool audioWriteFailed() const;
    // Seconds of audio in the chunks handed over so far that hold any.
    double chunkAudioSeconds() const;
    MicEngineStartReport &micEngineStartReport() { return m_micEngineStartReport; }
    const std::shared_ptr<TranscriberManager> &transcriberManager() const { return m_transcriberManager; }
    // Made new when capture has started (main thread only).
    std::shared_ptr<TranscriptAccumulator> transcriptAccumulator() const { return m_transcriptAccumulator; }

    double recordingDuration() const;
    double currentChunkDuration() const;
    bool isRecording() const;
    // Cancelled (a discarded or signed-out recording): nothing of it is uploaded or copied.
    bool isCancelled() const;
    bool isRecordingUninterrupted() const;
    double currentAudioLevel() const;
    std::optional<MicEngine> micEngine() const;
    bool hasPendingOperations() const;
    int pendingOperationCount() const;
    std::optional<UploadLoss> uploadLoss() const { return m_uploadLossTally.snapshot(); }
    ErrorPtr lastUploadError() const { return m_uploadLossTally.lastError(); }
    // Chunk uploads that ran out of attempts: a recording with a chunk given up and no full audio
    // sent ends as failed to upload.
    int chunkUploadsGivenUp() const;
    // Whether the sound server offers an input to record; when it cannot be asked at all (its
    // library missing or broken, no server running), `soundServerReason` says why.
    bool hasAudioInputDevice(QString *soundServerReason = nullptr) const;
    // The backend refused or missed at least one create of this recording and has given it no id
    // yet; and whether the create ran out of attempts.
    bool recordingCreationFailing() const;
    bool recordingCreationGaveUp() const;

    // Silent-run state (read for tests and the owner).
    int consecutiveSilentChunks() const;
    double silentRunSeconds() const;
    bool didNotifySilentRun() const;
    bool didAutoStopForSilence() const;

    friend bool operator==(const RecordingSession &a, const RecordingSession &b) { return a.m_sessionId == b.m_sessionId; }

    // Inner steps, public so the capturer's and operations' hand-offs can reach them.
    void handleSuccessWithChunk(const RecordedChunk &chunk);
    void handleFailureInChunk(const CommonError &error);
    // A file of the recording could not be written: capture stops and the delegate hears why.
    void handleAudioWriteFailure(const CommonError &error);
    // Queues the full-session upload when the final chunk had nothing to upload.
    void uploadMediaAfterEmptyFinalChunk();
    void handleChunkTimerTick();
    void handleForcedChunkCutoff();
    bool shouldProceedUpload(bool forced);
    void removeUploadedChunkFile(const QUrl &url);
    void checkAndFinalizeIfAllDone();
    void handleAudioDeviceChange();
    // The record of a chunk waiting for its upload, "chunk_<index>.json" beside its files; written
    // before the upload is queued and removed with the files, so a crash keeps what an upload needs.
    static QString chunkRecordPath(const RecordedChunk &chunk);
    void startTranscriberIfNeeded();
    void handleTranscriberSwap(const QString &identifier);

private:
    explicit RecordingSession(Options options);

    void addCreateRecordingOperation();
    void addUploadChunkOperation(const RecordedChunk &chunk, double totalDuration);
    void addUploadMediaOperationIfNeeded();
    void addOperation(const std::shared_ptr<RecordingOperation> &operation, const char *warningIfNoLast);
    void setupAudioCapturer(const AudioDevice &device);
    void runStartSequence();
    void handleAudioStartFailure(const CommonError &error);
    void startTimers();
    void cancelTimers();
    void endDeviceObservation();
    void finalChunkSteps(int index);
    // At a final chunk that holds nothing: true when no chunk of the recording held audio because
    // its files could not be written (FFmpeg missing, a folder that turned read-only). The
    // recording is then treated as one whose capture never started: its backend recording is the
    // owner's to delete, now or when the create answers.
    bool endsWithoutAnyAudio();
    void writeChunkRecord(const RecordedChunk &chunk, double totalDuration);
    void silentChunkAccounting(const RecordedChunk &chunk, qint64 micBytes, qint64 loopbackBytes);
    void escalateSilentRunIfNeeded();
    void reportSilentChunkSummaryIfNeeded(int finalChunkIndex);
    void finalizeIfAllDone();
    void finalizeRecordingDirectory();
    void stopTranscriber();
    // Records the engine of a provider that started, unless a server engine was chosen.
    void recordEngine(const std::optional<QString> &identifier);
    // Calls the delegate on the main thread (queued), if it is still there.
    void notifyOnMain(std::function<void(RecordingSessionDelegate &, RecordingSession &)> call);
    void notifyHere(const std::function<void(RecordingSessionDelegate &, RecordingSession &)> &call);

    friend class RecordingOperation;
    friend class CreateRecordingOperation;
    friend class UploadChunkOperation;
    friend class UploadMediaOperation;

    const QString m_recordingType;
    const QUuid m_sessionId;
    const std::optional<QByteArray> m_calendarMetadataJSON;
    const bool m_stealthMode;
    const RecordingSessionConfig m_config;
    const AudioCapturer::Environment m_captureEnvironment;
    const std::function<void(const RecordingSession &, std::function<void(bool)>)> m_afterEarlierCreates;

    // Everything below that two threads touch is guarded by m_mutex (never held while calling out).
    mutable std::mutex m_mutex;
    std::weak_ptr<RecordingSessionDelegate> m_delegate;
    std::shared_ptr<RecordingUploader> m_uploader;
    RecordingState m_state = RecordingState::idle;
    std::optional<QString> m_recordingId;
    std::optional<QDateTime> m_startRecordingTime;
    std::optional<ClientTranscriptionEngine> m_transcriptionEngine;
    std::optional<QUrl> m_uploadMediaLink;
    std::optional<QUrl> m_uploadFullAudioLink;
    std::optional<QString> m_fullRecordingFileURL;
    std::optional<double> m_fullSessionAnchorUptime;
    std::optional<double> m_fullSessionClockBreak;
    std::optional<double> m_fullSessionStartOffset;
    bool m_muted = false;
    std::shared_ptr<AudioCapturer> m_audioCapturer;
    std::optional<AudioOutputRoute> m_outputRoute;
    mutable std::optional<QString> m_currentRecordingDirectory;
    bool m_isAwaitingFinalChunk = false;
    bool m_finalChunkHandled = false;
    bool m_cancelled = false;
    bool m_finalized = false;
    int m_chunkUploadsGivenUp = 0;
    bool m_mediaUploadQueued = false;
    bool m_mediaUploadCompleted = false;
    bool m_recordingCreationFailed = false;
    bool m_recordingCreationGaveUp = false;
    int m_consecutiveSilentChunks = 0;
    double m_silentRunSeconds = 0;
    bool m_didNotifySilentRun = false;
    bool m_didAutoStopForSilence = false;
    bool m_isStartingRecording = false;
    // The start's look at the sound server: nothing while it has not answered. The create waits
    // for it (a start that cannot record creates nothing on the backend).
    std::optional<bool> m_inputFound;
    std::function<void(bool found)> m_createAwaitingInput;
    bool m_audioStartFailed = false;
    bool m_audioWriteFailed = false;
    // Chunks handed over with audio in them, and the seconds they hold.
    int m_chunksWithAudio = 0;
    double m_chunkAudioSeconds = 0;
    std::function<void()> m_stopAccessingLocalFolder;
    // Main thread only.
    QList<Scheduler::WorkId> m_cancellables;
    MicEngineStartReport m_micEngineStartReport;
    const std::shared_ptr<TranscriberManager> m_transcriberManager;
    std::shared_ptr<TranscriptAccumulator> m_transcriptAccumulator;
    // The end of the last chunk transcribed, per channel, heard again with the next chunk.
    ChannelSeams m_chunkSeams;
    // The chunk operation whose transcription is awaited now, and whether chunks wait for theirs.
    std::weak_ptr<UploadChunkOperation> m_transcribingChunk;
    bool m_chunksWithoutTranscripts = false;
    // Delegate calls posted to the main thread and not made yet.
    std::atomic<int> m_notificationsOnTheirWay = 0;

    SilentChunkTally m_silentChunkTally;
    UploadLossTally m_uploadLossTally;
    std::shared_ptr<RecordingOperationQueue> m_operationQueue;
    std::unique_ptr<TrailingDebouncer> m_deviceChangeDebouncer;
    std::shared_ptr<void> m_deviceObservation;
    // The microphone the capturer was last given (m_mutex): a device change that leaves it the
    // default input, on the server as it was, changes nothing.
    std::optional<AudioDevice> m_inputDevice;
};

} // namespace murvane
