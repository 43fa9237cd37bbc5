// The one model of the signed-in user's recordings: the lists the views show, the live recording's
// state, the sets of recordings in transitional states, and every operation on a recording.
#pragma once

#include "Murvane/Recordings/RecordingFollowUps.h"
#include "Murvane/Recordings/RecordingList.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/Recordings/ToastPresenter.h"

#include "MurvaneAudioCapture/AudioConfiguration.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneDataStore/DataStoreService.h"
#include "MurvaneLog/Result.h"
#include "MurvaneRecording/RecordingSessionConfig.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class QWidget;

namespace murvane {
class RecordingSession;
class RecordingUploader;
class TranscriberManager;
struct PendingMediaUpload;
struct PendingRecordingCreate;
}

namespace murvane::Recordings {

namespace RecordingRecovery {
struct Chunk;
struct Rescue;
// The transcript this computer made of the chunks kept in a session folder, as transcript blocks
// (the microphone's and the system audio's speakers told apart), in the order they were said.
QList<Authorized::MurvaneAnalysis::Block> keptTranscript(const QString &folder);
} // namespace RecordingRecovery

using RecordingList = List<MurvaneModelsUI::Recording>;

// The previews of the notes browser.
class Previews : public QObject
{
    Q_OBJECT
public:
    explicit Previews(QObject *parent = nullptr)
        : QObject(parent)
        , meetingList(new List<Preview>(this))
    {
    }
    List<Preview> *const meetingList;
};

class Model : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int previewContentVersion READ previewContentVersion NOTIFY previewContentVersionChanged)
public:
    enum class ActiveAlert { edit, delete_, failedToGetRecording, addTag, hidden };

    struct Options
    {
        // Borrowed; outlives the model (the signed-in object graph owns both).
        Authorized::Client *api = nullptr;
        std::shared_ptr<DataStoreService> dataStore;
        std::shared_ptr<ToastPresenter> toasts;
        // False while the screen is locked (the application manager's flag).
        std::function<bool()> isLaptopUnlocked;
        // Optional: the polling of unfinished recordings and the copilot's side of a loaded one.
        std::shared_ptr<ProgressFollowUps> progressFollowUps;
        std::shared_ptr<CopilotRecordingAdopter> copilot;
    };

    explicit Model(Options options, QObject *parent = nullptr);
    ~Model() override;

    Authorized::Client *api() const { return m_api; }
    RecordingList *recordingList() const { return m_recordingList; }
    Previews *previews() const { return m_previews; }
    const std::shared_ptr<DataStoreService> &dataStore() const { return m_dataStore; }
    ToastPresenter &toasts() const { return *m_toasts; }

    RecordingState state() const { return m_state; }
    void setState(RecordingState state);
    const std::optional<QString> &selectedRecordingId() const { return m_selectedRecordingId; }
    void setSelectedRecordingId(std::optional<QString> id);
    const QMap<QString, int> &starToggleSeq() const { return m_starToggleSeq; }
    int previewContentVersion() const { return m_previewContentVersion; }
    void bumpPreviewContentVersion();

    // Sets of recording ids in transitional states; each change is one notification.
    enum class IdSet {
        recordingsToRemove,
        recentlyUploadedRecordings,
        reanalysingSummaryIds,
        reanalysingTranscriptIds,
        reconcilingRecordings,
        backgroundImportAwaitingAnalysis
    };
    const QSet<QString> &ids(IdSet set) const { return m_idSets[int(set)]; }
    void insertId(IdSet set, const QString &id);
    void removeId(IdSet set, const QString &id);
    const QSet<QString> &recordingsToRemove() const { return ids(IdSet::recordingsToRemove); }
    const QSet<QString> &recentlyUploadedRecordings() const { return ids(IdSet::recentlyUploadedRecordings); }

    // Keys "<outcome>:<recording id>" already reported; safe from any thread.
    QSet<QString> reportedUploadEndings() const;
    // Inserts the key; false when it was there already (the check and the insert are one step).
    bool markUploadEndingReported(const QString &outcome, const QString &recordingId);

    // ---- Loading the lists ----------------------------------------------------------------------
    // Shows the cached previews, then the backend's first page, which replaces them in place. A
    // cache answer arriving after the backend's is dropped.
    void loadPreviews(int limit = 50);
    // Only the cached previews (the signed-in window's list view model fetches the first page).
    void restoreCachedPreviews();
    // A first page of the backend arrived (also through the list view model): a cache answer
    // arriving later is older and is dropped.
    void noteBackendPreviewsLoaded() { m_backendPreviewsLoaded = true; }

    // ---- One recording --------------------------------------------------------------------------
    using RecordingCompletion = std::function<void(Result<MurvaneModelsUI::Recording *>)>;
    // Answers from the cache first (when it has the recording), then with the backend's answer.
    void getRecording(const QString &id, Authorized::GetRecordingSource source, bool withChat,
                      RecordingCompletion completion = {});
    // A newer processing state of a listed recording (a changed list entry): the follow-ups decide
    // whether its processing ended.
    void handleProgressUpdate(const QString &recordingId,
                              const Authorized::MurvaneRecording::RecordingProgress &progress);
    void watchProcessingIfNeeded(const QString &recordingId,
                                 const Authorized::MurvaneRecording::RecordingProgress &progress,
                                 const std::optional<QDateTime> &date);
    // Follows a recording whose processing has just started (an upload that ended, a new analysis):
    // it joins the recently uploaded ones and its polling starts after kFollowUpDelay. A recording
    // already among them is polled already; an id leaves the set only when its polling ends.
    void followProcessing(const QString &recordingId);

    // ---- Merging --------------------------------------------------------------------------------
    // Folds a backend recording into both lists; the completion gets the list item. A recording
    // being deleted is dropped and the completion receives nothing (`dropped` is called instead).
    void upsertRecording(const Authorized::MurvaneRecording &recording,
                         std::function<void(MurvaneModelsUI::Recording *)> completion = {},
                         std::function<void()> dropped = {});
    void syncPreview(MurvaneModelsUI::Recording *recording);
    // Shows the recording in the main window's notes section (queued on the main thread).
    void openRecording(const QString &recordingId);
    void setProgress(const Authorized::MurvaneRecording::RecordingProgress &progress, const QString &recordingId);
    void setLocalStarred(const QString &recordingId, bool starred);

    // ---- Edits ----------------------------------------------------------------------------------
    struct UpdateOptions
    {
        Authorized::UpdateRecordingSource source = Authorized::UpdateRecordingSource::set_title;
        bool showToast = false;
        std::optional<QString> successMessage;
        std::optional<QString> errorMessage;
        bool skipMerge = false;
        // Only the star toggle's update carries one.
        std::optional<int> toggleNumber;
        std::function<void()> completion;
        std::function<void()> onError;
    };
    void updateRecording(const Authorized::UpdateRecordingRequest &request, UpdateOptions options);
    void updateTitle(const QString &recordingId, const QString &title, std::function<void()> completion = {});
    void updateTags(const QString &recordingId, const std::optional<QString> &addTag,
                    const std::optional<QString> &removeTag, std::function<void()> completion = {});
    void moveRecording(const QString &recordingId, const std::optional<QString> &folderId, bool showToast,
                       std::function<void(bool)> completion = {});
    void toggleStar(const QString &recordingId, bool starred);

    // ---- Notes, reanalysis, merge, export ----------------------------------------------------------
    using Block = Authorized::MurvaneAnalysis::Block;
    // Each changes the notes at once and brings them in line with the backend's answer.
    void createNote(const QString &recordingId, const QString &text,
                    std::function<void(Result<Block>)> completion = {});
    void updateNote(const QString &recordingId, const QString &noteId, const QString &text,
                    std::function<void(Result<Block>)> completion = {});
    void deleteNote(const QString &recordingId, const QString &noteId,
                    std::function<void(Result<void>)> completion = {});
    void reanalyseRecording(const QString &recordingId, std::optional<ApiLang> lang = {},
                            const std::optional<QString> &summaryLength = {},
                            const std::optional<QString> &summaryType = {},
                            const std::optional<QString> &templateId = {},
                            std::optional<Authorized::AIEngine> engine = {}, std::function<void(bool)> done = {});
    void reanalyseTranscription(const QString &recordingId, std::optional<ApiLang> language = {},
                                std::optional<Authorized::ReanalysisReason> reason = {},
                                std::optional<int> expectedSpeakers = {}, std::function<void(bool)> done = {});
    // The completion gets the new recording's id, or the failure.
    void mergeRecordings(const QStringList &recordingIds, bool deleteSources,
                         std::function<void(Result<QString>)> completion = {});
    // The completion gets the exported page's link (nothing after a failure or for a webhook).
    void exportSummary(const QString &recordingId, Authorized::MeetingSummaryExportProvider provider,
                       const std::optional<QString> &connector,
                       std::function<void(std::optional<QUrl>)> completion = {});
    // Posts the recording's notes to a Slack channel or person; the completion gets whether the
    // backend posted. Neither the toast nor the completion depends on the model still existing.
    void shareToSlack(const QString &recordingId, const Authorized::SlackShareTarget &target,
                      std::function<void(bool)> completion = {});
    // The people of the user's Slack workspace to whom the recording can be sent, as the backend
    // answered.
    void fetchSlackRecipients(const QString &recordingId,
                              std::function<void(Result<Authorized::SlackRecipientsResponse>)> completion);

    // Sends one action item of the notes to a connected task tracker and offers to open or copy the
    // link of the task the tracker created.
    void exportTask(const QString &recordingId, Authorized::IntegrationProvider kind,
                    const Authorized::ExportTaskReq &data);
    // The name and link of the exported task in the recording's notes: the block with the task id,
    // its first link of the tracker; nothing when there is none.
    static std::optional<std::pair<QString, QUrl>> exportedTaskLink(const Authorized::MurvaneRecording &recording,
                                                                    const QString &taskId,
                                                                    Authorized::IntegrationProvider kind);
    // Opens a task link with the desktop's handler (web pages only).
    static void openExportedTaskLink(const QUrl &link);

    // ---- Speakers and blocks -------------------------------------------------------------------------
    // Each edit shows at once and goes to the backend as an update of the recording; the answer to a
    // speaker edit is not merged back, so the user's edit stays what they see even when refused.
    using SpeakerPtr = std::shared_ptr<MurvaneModelsUI::Speaker>;
    // Moves one utterance to an existing speaker.
    void changeSpeaker(const QString &recordingId, const Authorized::UpdateRecordingRequest::SpeakingChunk &chunk);
    // Adds the new speaker and moves one utterance to it.
    void createSpeaker(const QString &recordingId, const SpeakerPtr &speaker, const QString &chunkId);
    // Marks the speaker named, puts it into the recording's analysis and stores its name on the
    // backend (no merge of the answer).
    void renameSpeaker(const QString &recordingId, const SpeakerPtr &speaker);
    // Asks the backend to delete a block of the AI notes; the views show its answer.
    void deleteBlock(const QString &recordingId, const QString &blockId);
    // Gives the utterance with the chunk id the speaker; other blocks and unknown ids change nothing.
    static void setChunkSpeaker(const QString &chunkId, const QString &speakerId, MurvaneModelsUI::Analysis *analysis);
    // The invitees of the recording's calendar event that could still name one of its speakers.
    QList<Authorized::InviteeNames::Candidate> inviteeCandidates(const MurvaneModelsUI::Recording &recording) const;
    struct InviteeGuess
    {
        SpeakerPtr speaker;
        Authorized::InviteeNames::Candidate candidate;
    };
    // The obvious pairing (one unnamed speaker, one remaining invitee) unless the user dismissed it.
    std::optional<InviteeGuess> inviteeGuess(const MurvaneModelsUI::Recording &recording) const;
    // Names the speaker with the trimmed name; an empty name changes nothing.
    void applyInviteeName(const QString &recordingId, const SpeakerPtr &speaker, const QString &name,
                          const QString &source);
    // Remembers that the user dismissed the recording's suggestion (the newest 200 are kept).
    void dismissSpeakerInviteeGuess(const QString &recordingId);
    // The signed-in user (the profile's), read whenever invitee names are proposed.
    void setUserProvider(std::function<std::optional<Authorized::MurvaneUser>()> provider)
    {
        m_user = std::move(provider);
    }
    std::optional<Authorized::MurvaneUser> currentUser() const { return m_user ? m_user() : std::nullopt; }

    // ---- Headphones hint --------------------------------------------------------------------------
    // The copilot's window while it is on screen, else none (the copilot sets it while it lives).
    void setVisibleCopilotWindow(std::function<QWidget *()> window) { m_visibleCopilotWindow = std::move(window); }
    // Once ever, when a recording's microphone started with the sound going to the built-in
    // speakers: an info toast in the copilot's window suggesting headphones (only while that window
    // is on screen; the hint waits for a later recording otherwise).
    void showHeadphonesHintIfNeeded(AudioOutputRoute outputRoute);

    // ---- Removal ----------------------------------------------------------------------------------
    enum class RemovalReason { failed_start, short_discard, discard_and_stop };
    // Removes the recording at once, cancels its live session, deletes its local copies and asks the
    // backend; a refusal puts it back. Its id stays in `recordingsToRemove` once the backend
    // confirmed, so no later answer brings it back.
    //
    // With `retries`, a deletion the backend fails (a server error, no answer) is sent again as a
    // session's operations are (the delay grows by half, to at most 15 s, for at most `attempts`
    // sends in all) while the recording stays out of the lists; only the last failure puts it back.
    // The owner of a failed start's empty recording asks so: nobody else would delete it.
    struct RemovalRetries
    {
        double delay = 0;
        int attempts = 1;
    };
    void removeRecording(const QString &recordingId, bool showToast, std::optional<RemovalReason> reason = {},
                         std::function<void(bool)> completion = {}, std::optional<RemovalRetries> retries = {});

    // ---- Pending full-audio upload -----------------------------------------------------------------
    // Tries a stored full-audio upload once more within 24 hours of its creation; audio kept locally
    // never leaves the computer.
    // Every stored record is tried, one after the other; a call while a run goes on tries, once
    // that run ended, the records it did not reach (a rescue stores new ones).
    void retryPendingMediaUploadIfNeeded();
    bool isRetryingPendingMediaUpload() const { return m_isRetryingPendingMediaUpload; }
    // Stored creates of recordings made while the backend was away are being sent.
    bool isCreatingPendingRecordings() const { return m_isCreatingPendingRecordings; }
    // Why the last retry of that recording dropped its record (none when it did not).
    enum class PendingUploadDrop { none, keptLocally, expired, fileMissing, overCap };
    PendingUploadDrop pendingUploadDrop(const QString &recordingId) const
    {
        return m_pendingUploadDrops.value(recordingId, PendingUploadDrop::none);
    }
    // Why the last retry of that recording left its record for the next start: the backend could
    // not be reached, it answered without taking the audio, or the kept file changed.
    enum class PendingUploadWait { unreachable, refused, fileChanged };
    PendingUploadWait pendingUploadWait(const QString &recordingId) const
    {
        return m_pendingUploadWaits.value(recordingId, PendingUploadWait::unreachable);
    }
    // The signed-in user's audio retention (the profile's), read at each retry.
    void setAudioRetentionProvider(std::function<Authorized::AudioRetention()> provider)
    {
        m_audioRetention = std::move(provider);
    }

    // ---- Recordings the backend has not created ---------------------------------------------------
    // A recording kept on this computer while the backend refused to create it stands in the list
    // as not uploaded, under an id of its own ("local_id_" and the session id: the lists keep
    // "local_id_" entries through the backend's pages, and nothing asks the backend about them),
    // until the backend creates it at a later retry (start and wake, before the pending full-audio
    // uploads).
    static QString uncreatedRecordingId(const QString &sessionId);
    static bool isUncreatedRecordingId(const QString &id) { return Recordings::isUncreatedRecordingId(id); }
    void showUncreatedRecording(const PendingRecordingCreate &record);
    // The backend created it: the entry makes way for the backend's recording.
    void replaceUncreatedRecording(const QString &sessionId, const std::optional<Authorized::MurvaneRecording> &created);
    // The stored creates are tried again, in the order the recordings were made, until the backend
    // takes them: after 2 s, then at growing intervals of at most 60 s, while any is stored that no
    // live session owns. One try at a time.
    void sendStoredCreatesWhenReachable();
    // The computer woke: the stored creates the backend refused since the start, or since the last
    // wake, are offered to it again at the next try. A refused create rests otherwise, and one
    // refused and made more than a day ago is not offered again: it stays on this computer.
    void allowRefusedCreatesAgain() { m_refusedUntilWake.clear(); }
    static constexpr double refusedCreateWindow = 86400;
    // A live session's create that the backend failed goes again only after the stored creates of
    // the recordings made before it had their turn, so that a session still alive when the backend
    // returns does not overtake them: `proceed(true)` once a run of the stored creates tried each
    // of them and the backend took or refused it, `proceed(false)` when the backend was still away
    // for one; `proceed(true)` at once when none is stored or nobody is signed in.
    void afterEarlierCreates(const RecordingSession &session, std::function<void(bool)> proceed);
    // The kept audio of an entry that stands for a recording the backend has not created.
    std::optional<QString> uncreatedRecordingAudio(const QString &recordingId) const;
    // What transcribes the finished chunks of such a recording on this computer (the recording
    // controller's own choice of engine and language); nothing, and they go up untranscribed.
    struct ChunkTranscriber
    {
        std::shared_ptr<TranscriberManager> manager;
        std::optional<QString> language;
    };
    void setChunkTranscriberFactory(std::function<std::optional<ChunkTranscriber>()> factory)
    {
        m_chunkTranscriber = std::move(factory);
    }
    // Transcribes, one after the other, the finished chunks kept in `folder` that hold no
    // transcript yet, each transcript kept in its chunk's record, the entry of `sessionId` showing
    // it as it grows; then `then` (at once when nothing is left to transcribe). A folder being
    // transcribed already is not transcribed twice: `then` waits for that run. One folder at a
    // time, in the order asked: one transcriber in memory, however many recordings wait.
    void transcribeKeptChunks(const QString &sessionId, const QString &folder, std::function<void()> then = {});

    // ---- Recovery ---------------------------------------------------------------------------------
    // Saves the audio of recordings interrupted before they finished (a durable copy, and the
    // local-folder copy when meetings are kept locally); markers of recordings running now stay.
    void recoverInterruptedSessionsIfNeeded();
    // Of the last recovery run that rescued anything: where its audio was saved (durable and
    // local copies), and whether some of it is being sent to the backend.
    const QStringList &lastRecoveryLocations() const { return m_lastRecoveryLocations; }
    bool lastRecoverySends() const { return m_lastRecoverySends; }
    // Of that run: for each rescued recording whose last seconds no file held (the chunk recorded at
    // the kill), where in it (seconds) the lost audio begins.
    const QList<double> &lastRecoveryLostFrom() const { return m_lastRecoveryLostFrom; }
    // Of the last recovery run: the interrupted recordings of which nothing was left to rescue but
    // whose last seconds are lost all the same (their finished chunks had reached the backend).
    const QStringList &lastRecoveryLostOnly() const { return m_lastRecoveryLostOnly; }
    // The chunks a recording's session kept in its folder, their hearing cut short (a time-out, a
    // quit), are transcribed from their audio when nothing records and sent again with their words.
    void resendKeptChunks(const QString &folder, const QString &recordingId, const QUrl &link)
    {
        resendChunksOfCreatedRecording(folder, recordingId, link);
    }
    // Rescued chunks or stored full-audio uploads are being sent.
    bool isSendingRescuedAudio() const { return !m_chunksBeforeFullAudio.isEmpty() || m_isRetryingPendingMediaUpload; }

    // ---- Audio download ---------------------------------------------------------------------------
    // Streams the audio into the folder under one safe file name (the link's, else the recording
    // id, else "recording"), replacing only a regular file of that name.
    void downloadAudio(const QString &recordingId, const QUrl &audioUrl, const QString &destinationDirectory);
    const QMap<QString, bool> &downloadsInProgress() const { return m_downloadsInProgress; }
    // The file name a download writes, or nothing when the link names no file (for tests).
    static QString downloadFileName(const QUrl &audioUrl, const QString &recordingId);

    // ---- Queries --------------------------------------------------------------------------------
    bool hasPendingUploads() const;
    std::optional<QUrl> playableAudioURL(const QString &recordingId,
                                         const std::optional<Authorized::MurvaneRecording::AudioInfo> &audioInfo) const;
    static bool isAudioAvailable(const std::optional<Authorized::MurvaneRecording::AudioInfo> &audioInfo);
    // The codes for which no failure toast is shown.
    static bool isSilencedServerError(const CommonError &error);
    static std::optional<QString> serverErrorMessage(const CommonError &error);

    // Sessions owned by the model, in start order (recording control adds and removes them).
    const QList<std::shared_ptr<RecordingSession>> &recordingSessions() const { return m_recordingSessions; }
    // Whether this application records that recording now: a session of a model that lives holds
    // its id and records (or was interrupted and goes on). What the lists show instead of
    // "Analysing" while the meeting is still being recorded.
    static bool isBeingRecorded(const QString &recordingId);
    void addRecordingSession(std::shared_ptr<RecordingSession> session);
    void removeRecordingSession(const RecordingSession &session);

    // The polling of an unfinished recording starts this long after it was seen, and runs at
    // this interval (seconds).
    static constexpr double kFollowUpDelay = 30;
    static constexpr double kFollowUpPollInterval = 45;

Q_SIGNALS:
    void stateChanged(RecordingState previous);
    // The recordings being recorded here changed (see isBeingRecorded).
    void recordingsBeingRecordedChanged();
    // The backend answered the first load of the previews (with the list or a failure).
    void firstPreviewsAnswered();
    void selectedRecordingIdChanged();
    void starToggleSeqChanged();
    void previewContentVersionChanged();
    void idsChanged(IdSet set);
    void reportedUploadEndingsChanged();
    void recordingSessionsChanged();
    void downloadsInProgressChanged();
    // A recovery run ended: the recordings whose durable copy it wrote.
    void interruptedSessionsRecovered(const QStringList &recordingIds);
    // A retry ended: "completed", "gave_up", "will_retry" or "dropped".
    void pendingMediaUploadRetried(const QString &recordingId, const QString &outcome);
    // A download ended: the file written, or nothing.
    void audioDownloadFinished(const QString &recordingId, const std::optional<QString> &path);
    // "folderContentsChanged" of the views.
    void folderContentsChanged();

private:
    void setDownloadInProgress(const QString &recordingId, bool running);
    // Starts a follow-up on the main queue after kFollowUpDelay, when the model and its follow-ups
    // still exist then.
    void startFollowUpAfterDelay(std::function<void(ProgressFollowUps &)> start);
    void fetchFirstPreviews(int limit);
    void finishRecovery(const QList<RecordingRecovery::Rescue> &rescues);
    // The chunks go up one after the other, each to its target (recording id, upload link); the
    // full audio of those recordings waits until they went (or failed).
    void resendRescuedChunks(std::shared_ptr<RecordingUploader> uploader, QList<RecordingRecovery::Chunk> chunks,
                             QList<std::pair<QString, QUrl>> targets);
    void sendNextRescuedChunk(std::shared_ptr<RecordingUploader> uploader, QList<RecordingRecovery::Chunk> chunks,
                              QList<std::pair<QString, QUrl>> targets, QStringList held);
    // A recording's kept chunks reach the backend before its full audio, as a session sends them:
    // while a recording is held, its stored full-audio upload waits; the last release sends it.
    void holdFullAudioForChunks(const QStringList &recordingIds);
    void releaseFullAudioAfterChunks(const QStringList &recordingIds);
    void retryPendingMediaUploads(QList<PendingMediaUpload> queue);
    // The finished chunks a recording created late left in its session folder go up to it.
    void resendChunksOfCreatedRecording(const QString &folder, const QString &recordingId, const QUrl &link);
    // One after the other; a created one leaves a pending full-audio upload. Then `then`.
    void createPendingRecordings(QList<PendingRecordingCreate> queue, std::function<void()> then);
    // The create of the first of them (its chunks transcribed); then the rest of `queue`.
    void createPendingRecording(const PendingRecordingCreate &record, QList<PendingRecordingCreate> queue,
                                std::function<void()> then);
    void retryPendingMediaUpload(const PendingMediaUpload &record,
                                 std::function<void(const QString &, PendingUploadDrop)> end);
    // A stored upload link may lead nowhere now (refused, unreachable, expired): the backend is
    // asked for the recording's links again, once per link that failed. `renewed` hears the new
    // gateway link and direct link, or nothing when the backend gave none that differs from
    // `failed` (or was asked about it before). A stored full-audio upload takes the new links.
    void renewUploadLinks(const QString &recordingId, const QUrl &failed,
                          std::function<void(std::optional<std::pair<QUrl, std::optional<QUrl>>>)> renewed);
    void applyRecording(const Authorized::MurvaneRecording &recording, bool fromCache, RecordingCompletion completion);
    // Keeps the backend's answer in the cache store, off the caller's way; nothing without a store.
    void saveDetailInBackground(const Authorized::MurvaneRecording &recording) const;
    // Removes the cached detail and list entry of a recording whose notes are being made again.
    void dropCachedRecording(const QString &recordingId) const;

    Authorized::Client *m_api = nullptr;
    std::shared_ptr<DataStoreService> m_dataStore;
    std::shared_ptr<ToastPresenter> m_toasts;
    std::function<QWidget *()> m_visibleCopilotWindow;
    std::function<bool()> m_isLaptopUnlocked;
    std::shared_ptr<ProgressFollowUps> m_progressFollowUps;
    std::shared_ptr<CopilotRecordingAdopter> m_copilot;
    RecordingList *m_recordingList = nullptr;
    Previews *m_previews = nullptr;

    RecordingState m_state = RecordingState::idle;
    std::optional<QString> m_selectedRecordingId;
    QMap<QString, int> m_starToggleSeq;
    int m_previewContentVersion = 0;
    QSet<QString> m_idSets[6];
    mutable std::mutex m_reportedMutex;
    QSet<QString> m_reportedUploadEndings;
    QList<std::shared_ptr<RecordingSession>> m_recordingSessions;
    // The ids isBeingRecorded answered for at the last change of state or sessions.
    QSet<QString> m_recordedIds;
    void refreshRecordedIds();

    QMap<QString, bool> m_downloadsInProgress;
    bool m_isRetryingPendingMediaUpload = false;
    bool m_pendingUploadRetryRequested = false;
    bool m_isCreatingPendingRecordings = false;
    QSet<QString> m_pendingUploadsTried;
    QHash<QString, PendingUploadDrop> m_pendingUploadDrops;
    QHash<QString, PendingUploadWait> m_pendingUploadWaits;
    // Recordings whose links the backend answered about in this run (with or without a new one).
    QSet<QString> m_uploadLinksAnswered;
    // The upload links the backend was asked for again, by recording: each failed link is asked about once.
    QHash<QString, QSet<QUrl>> m_uploadLinksAskedAbout;
    // Of each entry standing for an uncreated recording: its session and its kept audio.
    struct UncreatedEntry
    {
        QString sessionId;
        QString audioFilePath;
    };
    QHash<QString, UncreatedEntry> m_uncreated;
    std::function<std::optional<ChunkTranscriber>()> m_chunkTranscriber;
    // Folders whose kept chunks are being transcribed or wait for it, with what waits for the end
    // of each run; the waiting ones in order (the first runs).
    QHash<QString, QList<std::function<void()>>> m_keptTranscriptions;
    QList<std::pair<QString, QString>> m_keptTranscriptionOrder;
    bool m_keptTranscriptionRunning = false;
    void startNextKeptTranscription();
    void endKeptTranscription(const QString &folder);
    bool m_storedCreateRetryScheduled = false;
    double m_storedCreateRetryDelay = 2;
    // The live sessions' creates waiting for a run of the stored creates, and the sessions whose
    // stored create the backend refused in the run going on.
    struct WaitingCreate
    {
        QString sessionId;
        std::optional<QDateTime> startedAt;
        std::function<void(bool)> proceed;
    };
    QList<WaitingCreate> m_createsWaitingForStoredRun;
    QSet<QString> m_storedCreatesRefused;
    QSet<QString> m_refusedUntilWake;
    // Refused and not offered again now (until the next start or wake, or for good).
    bool storedCreateRests(const PendingRecordingCreate &record) const;
    // The person hears of the first refusal of a stored create: where its audio is, until when it
    // is offered again, and what they can do with it.
    void tellRefusedCreate(const PendingRecordingCreate &refused);
    QList<PendingRecordingCreate> storedCreatesBefore(const QString &sessionId,
                                                      const std::optional<QDateTime> &startedAt) const;
    void proceedWaitingCreates(const QSet<QString> &tried);
    // Deleting such an entry: its stored create and its session's folder go, the backend is not asked.
    void removeUncreatedRecording(const QString &recordingId, std::function<void(bool)> completion);
    static void removeUncreatedSessionFiles(const QString &sessionId, const QString &audioFilePath);
    // The entry of a kept session shows what its chunks' transcripts hold now.
    void refreshUncreatedTranscript(const QString &sessionId);
    // An edit of such an entry: a title and a star are kept with its stored create (and sent to
    // the backend once it creates the recording); anything else needs the backend and is refused.
    void updateUncreatedRecording(const Authorized::UpdateRecordingRequest &request, UpdateOptions options);
    QStringList m_lastRecoveryLocations;
    bool m_lastRecoverySends = false;
    QList<double> m_lastRecoveryLostFrom;
    QStringList m_lastRecoveryLostOnly;
    // Recordings whose kept chunks are being transcribed or sent: how many runs hold each.
    QHash<QString, int> m_chunksBeforeFullAudio;
    std::function<Authorized::AudioRetention()> m_audioRetention;
    std::function<std::optional<Authorized::MurvaneUser>()> m_user;
    QNetworkAccessManager *m_downloads = nullptr;
    bool m_backendPreviewsLoaded = false;
    // Recordings the backend has answered for: a later cache answer never replaces them.
    QSet<QString> m_backendAnswered;
};

} // namespace murvane::Recordings
