// The recordings model: state, list loading, loading one recording, merging server recordings and
// the list edits.
#include "Murvane/Recordings/RecordingsModel.h"

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/ImportFinalizeWaiter.h"
#include "Murvane/AppServices/RecordingPreferences.h"
#include "Murvane/AppServices/Toast.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Recordings/ApiCallTracking.h"
#include "Murvane/Recordings/CallFailureLog.h"
#include "Murvane/Recordings/LocalAudioRename.h"
#include "Murvane/Recordings/RecordingErrorMapping.h"
#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvaneAPI/APIDecoder.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneAnalytics/ApiTracker.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneLog/Log.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Memory/FreedMemory.h"
#include "MurvaneRecording/RecordingDirectories.h"
#include "MurvaneRecording/RecordingSession.h"

#include <QWidget>

namespace murvane::Recordings {

namespace {

// Who speaks which of the first ten utterances: "<block id, 8 characters>→<speaker id or nil>".
QString transcriptAssignments(const QList<Authorized::MurvaneAnalysis::Block> &blocks)
{
    // Looks at the first ten blocks and skips those that are not utterances, so fewer than ten
    // parts can come out. A block "a1b2c3d4e5" spoken by "S1" gives "a1b2c3d4→S1".
    QStringList parts;
    for (const Authorized::MurvaneAnalysis::Block &block : blocks.mid(0, 10)) {
        const auto *utterance = std::get_if<Authorized::MurvaneAnalysis::Content::Transcript>(&block.content.value);
        if (utterance)
            parts.append(block.id.left(8) + QStringLiteral("\u2192")
                         + utterance->value.speakerId.value_or(QStringLiteral("nil")));
    }
    return parts.join(QStringLiteral(", "));
}

// The speakers and utterance assignments of a speaker edit's answer beside the local copy's.
QString speakerOpDiagnostic(Authorized::UpdateRecordingSource source, const Authorized::MurvaneRecording &answer,
                            MurvaneModelsUI::Recording *local)
{
    // "nil" means that the answer carried no speakers; an empty text between the brackets means
    // that it carried an empty list.
    QString speakers = QStringLiteral("nil");
    if (answer.transcript && answer.transcript->speakers) {
        QStringList named;
        for (const Authorized::MurvaneAnalysis::Speaker &speaker : *answer.transcript->speakers)
            named.append(speaker.id + u':' + speaker.name);
        speakers = named.join(QStringLiteral(", "));
    }
    const QString api = answer.transcript ? transcriptAssignments(answer.transcript->blocks) : QString();
    MurvaneModelsUI::Analysis *analysis = local ? local->analysis() : nullptr;
    // The local side is read as it stands when the answer is handled, so the log line shows both
    // assignments at the same moment.
    const QString localText = analysis ? transcriptAssignments(analysis->transcript()) : QStringLiteral("nil");
    return QStringLiteral("Speaker op [") + rawValue(source) + QStringLiteral("] response v")
            + QString::number(answer.version) + QStringLiteral(": speakers=[") + speakers
            + QStringLiteral("] apiTranscript=[") + api + QStringLiteral("] localTranscript=[") + localText
            + QStringLiteral("]");
}

using ErrorCode = ServerError::ErrorObject::ApiErrorCode;

// Null when the error does not stem from an error object of the server, such as a failed
// connection, so callers test the pointer before reading the code.
std::shared_ptr<const ServerError::ErrorObject> recordingsServerError(const CommonError &error)
{
    return error.underlyingErrorOfType<ServerError::ErrorObject>();
}

bool recordingsIsNotModified(const CommonError &error)
{
    return error.underlyingErrorOfType<NotModifiedError>() != nullptr;
}

// The models that live, for the lists that ask which recordings are being recorded.
QList<Model *> &liveModels()
{
    // Created on first use and shared by all models of the process. The pointers are not owned:
    // the constructor adds a model and the destructor takes it out.
    static QList<Model *> models;
    return models;
}

// An interrupted session still counts as recording.
bool sessionRecords(const RecordingSession &session)
{
    const RecordingState state = session.state();
    return state == RecordingState::recording || state == RecordingState::interrupted;
}

} // namespace

Model::Model(Options options, QObject *parent)
    : QObject(parent)
    , m_api(options.api)
    , m_dataStore(std::move(options.dataStore))
    , m_toasts(options.toasts ? std::move(options.toasts) : std::make_shared<NullToastPresenter>())
    , m_isLaptopUnlocked(options.isLaptopUnlocked ? std::move(options.isLaptopUnlocked) : [] { return true; })
    , m_progressFollowUps(std::move(options.progressFollowUps))
    , m_copilot(std::move(options.copilot))
    , m_recordingList(new RecordingList(this))
    , m_previews(new Previews(this))
{
    liveModels().append(this);
    // Through this connection, adding or removing a session needs only to emit
    // recordingSessionsChanged for the recorded ids and their rows to follow.
    connect(this, &Model::recordingSessionsChanged, this, &Model::refreshRecordedIds);
}

Model::~Model()
{
    // Without this, isBeingRecorded() would walk into a destroyed model.
    liveModels().removeAll(this);
    Log::debug("Recordings.Model DEINIT");
}

// The new state is stored before anything is announced, so slots read it from the model and get
// the old one as the argument. Setting the same state again does nothing.
void Model::setState(RecordingState state)
{
    if (m_state == state)
        return;
    const RecordingState previous = m_state;
    m_state = state;
    // Comes before stateChanged, so its slots already find the recorded ids up to date.
    refreshRecordedIds();
    Q_EMIT stateChanged(previous);
    // Kept chunks wait while a recording runs: its own transcriber is the one in memory then.
    if (state != RecordingState::recording && !m_keptTranscriptionRunning)
        startNextKeptTranscription();
}

// Asks the sessions of all live models, not of one, which lets a list row ask without knowing a
// model. A session without a recording id yet matches no id.
bool Model::isBeingRecorded(const QString &recordingId)
{
    for (const Model *model : liveModels()) {
        for (const std::shared_ptr<RecordingSession> &session : model->m_recordingSessions) {
            if (session->recordingId() == recordingId && sessionRecords(*session))
                return true;
        }
    }
    return false;
}

// Collects the ids of the running sessions anew and then tells the rows concerned. It runs on each
// change of state or of the session list.
void Model::refreshRecordedIds()
{
    QSet<QString> ids;
    for (const std::shared_ptr<RecordingSession> &session : m_recordingSessions) {
        if (const std::optional<QString> id = session->recordingId(); id && sessionRecords(*session))
            ids.insert(*id);
    }
    // The rows of the sessions' recordings draw again: a session's id may have come after its
    // start was reported, so the last answer is not all that changed.
    QSet<QString> changed = ids + m_recordedIds;
    for (const std::shared_ptr<RecordingSession> &session : m_recordingSessions) {
        if (const std::optional<QString> id = session->recordingId())
            changed.insert(*id);
    }
    // Stored after the old ids went into the changed set and before the first signal. Earlier,
    // rows whose recording has just stopped would be missed; later, slots would read the old set.
    m_recordedIds = std::move(ids);
    for (const QString &id : changed) {
        // Ids without a row in the list are passed over.
        if (Preview *preview = m_previews->meetingList->item(id))
            Q_EMIT preview->isBeingRecordedChanged();
    }
    Q_EMIT recordingsBeingRecordedChanged();
}

// An empty optional clears the selection; choosing the selected recording again sends no signal.
void Model::setSelectedRecordingId(std::optional<QString> id)
{
    if (m_selectedRecordingId == id)
        return;
    m_selectedRecordingId = std::move(id);
    Q_EMIT selectedRecordingIdChanged();
}

void Model::bumpPreviewContentVersion()
{
    // A plain counter that says "row contents changed" without saying which. Finished list merges,
    // a removed recording, star changes and folder moves raise it.
    ++m_previewContentVersion;
    Q_EMIT previewContentVersionChanged();
}

// The signal names the set and is sent only when the id was really new, so repeated inserts are
// harmless to listeners.
void Model::insertId(IdSet set, const QString &id)
{
    QSet<QString> &ids = m_idSets[int(set)];
    if (ids.contains(id))
        return;
    ids.insert(id);
    Q_EMIT idsChanged(set);
}

void Model::removeId(IdSet set, const QString &id)
{
    // remove() reports whether the id was there, which keeps a needless call silent.
    if (m_idSets[int(set)].remove(id))
        Q_EMIT idsChanged(set);
}

QSet<QString> Model::reportedUploadEndings() const
{
    // Returns a copy made under the lock, so the caller can go through it while another thread
    // adds an ending.
    std::lock_guard lock(m_reportedMutex);
    return m_reportedUploadEndings;
}

// Answers true for the first report of an outcome for a recording and false for repeats.
// "failed:42" and "done:42" are separate keys, so each outcome of one recording can be reported
// once.
bool Model::markUploadEndingReported(const QString &outcome, const QString &recordingId)
{
    const QString key = outcome + QLatin1Char(':') + recordingId;
    {
        // Looking up and inserting happen under one lock; otherwise two threads could both find
        // the key missing and both report. The lock is released before the signal is queued, so a
        // slot can call reportedUploadEndings() without waiting on it.
        std::lock_guard lock(m_reportedMutex);
        if (m_reportedUploadEndings.contains(key))
            return false;
        m_reportedUploadEndings.insert(key);
    }
    QPointer<Model> self(this);
    // The caller may be on another thread, so the signal is sent from the main one, provided that
    // the model still exists.
    DispatchQueue::runOnMain([self] {
        if (self)
            Q_EMIT self->reportedUploadEndingsChanged();
    });
    return true;
}

// ---- Lists ------------------------------------------------------------------------------------

void Model::loadPreviews(int limit)
{
    // Both loads run side by side. The cache fills the list quickly, and m_backendPreviewsLoaded
    // keeps a slow cache from overwriting a backend answer that came first.
    restoreCachedPreviews();
    fetchFirstPreviews(limit);
}

void Model::restoreCachedPreviews()
{
    QPointer<Model> self(this);
    if (m_dataStore) {
        // The coroutine holds its own share of the store, which therefore outlives the model if
        // the load takes longer.
        std::shared_ptr<DataStoreService> store = m_dataStore;
        runDetached([self, store]() -> QCoro::Task<void> {
            QList<Authorized::RecordingPreview> cached;
            {
                // The finished load is released here: the list is then ours alone and its entries
                // move into the list items instead of being copied.
                auto task = store->loadRecordingPreviews();
                cached = co_await std::move(task);
            }
            // The backend's list, once it arrived, stands: the cache is older.
            if (!self || self->m_backendPreviewsLoaded)
                co_return;
            // Applied in slices: ten thousand cached rows never hold up the GUI thread at once.
            // Recordings being deleted are left out as their slice runs.
            Model *model = self.data();
            // The first predicate says yes to each id, so rows already in the list are kept even
            // if the cache does not know them. The second leaves out recordings being deleted.
            model->m_previews->meetingList->replaceAllInSlices<Authorized::RecordingPreview>(
                    std::move(cached), [](const QString &) { return true; },
                    [model](const QString &id) { return !model->recordingsToRemove().contains(id); },
                    [self] {
                        if (self)
                            self->bumpPreviewContentVersion();
                    });
        });
    }
}

// Fetches the first page, merges it into the list in slices, stores it and starts following
// unfinished recordings. A failure leaves the list as it is.
void Model::fetchFirstPreviews(int limit)
{
    if (!m_api)
        return;
    QPointer<Model> self(this);
    executeAsync(m_api->getRecordingPreviews(limit), [self](Result<QList<Authorized::RecordingPreview>> result) {
        if (!self)
            return;
        if (!result) {
            Log::warning(Log::message("Failed to load recording previews: ", result.error().fullDescription()),
                         {.domain = Log::Domain::api});
            // Sent on failure as well, so whoever waits for the first answer is released.
            // m_backendPreviewsLoaded stays false, and a cache load still under way may fill the
            // list.
            Q_EMIT self->firstPreviewsAnswered();
            return;
        }
        // Set before the merge starts: a cache load that ends during the slices must already find
        // it true and step back.
        self->m_backendPreviewsLoaded = true;
        Q_EMIT self->firstPreviewsAnswered();
        // The answer as it came (shared, not copied) unless recordings being deleted are left out.
        QList<Authorized::RecordingPreview> shown = std::move(*result);
        if (!self->recordingsToRemove().isEmpty()) {
            const QSet<QString> &removing = self->recordingsToRemove();
            shown.removeIf(
                    [&removing](const Authorized::RecordingPreview &preview) { return removing.contains(preview.id); });
        }
        // Recordings still being uploaded are not on the server's first page yet, nor are those
        // it has not created (asked as each slice runs: a kept recording may be created meanwhile).
        Model *model = self.data();
        // Rows missing from the answer go, unless the first predicate keeps them. A recording
        // still in recentlyUploadedRecordings stays although the page lacks it.
        self->m_previews->meetingList->replaceAllInSlices<Authorized::RecordingPreview>(
                shown,
                [model](const QString &id) {
                    return model->recentlyUploadedRecordings().contains(id) || isUncreatedRecordingId(id);
                },
                [model](const QString &id) { return !model->recordingsToRemove().contains(id); },
                [self, store = self->m_dataStore, shown] {
                    if (!self)
                        return;
                    self->bumpPreviewContentVersion();
                    // Stored once the list shows it: writing thousands of rows meanwhile would take
                    // the processor from the merge the user waits for.
                    if (store) {
                        runDetached([store, shown]() -> QCoro::Task<void> {
                            auto task = store->saveRecordingPreviews(shown, PreviewPage::first);
                            co_await std::move(task);
                        });
                    }
                });
        // Recordings the backend is still processing are followed until their notes are there
        // (settled ones and ones already followed are skipped). Started from the answer itself, not
        // at the end of the merge: a later merge (the list view model's first page of a restored
        // session) drops the rest of this one, and the poll would then never start.
        for (const Authorized::RecordingPreview &entry : std::as_const(shown))
            self->watchProcessingIfNeeded(entry.id, entry.progress, entry.time);
    });
}

// ---- One recording ----------------------------------------------------------------------------

void Model::getRecording(const QString &id, Authorized::GetRecordingSource source, bool withChat,
                         RecordingCompletion completion)
{
    // Captures completion by reference, so it may be called only while getRecording() itself runs.
    // The asynchronous handlers below hold their own copies.
    const auto fail = [&completion](const QString &text) {
        if (completion)
            completion(failure(CommonError(Log::message(text))));
    };
    // The refusals come first, and each answers the caller with a failure at once, before a cache
    // or network request is started.
    if (!m_isLaptopUnlocked()) {
        Log::debug("Laptop locked, skipping the getRecording request");
        fail(QStringLiteral("Laptop locked, skipping the getRecording request"));
        return;
    }
    if (recordingsToRemove().contains(id)) {
        Log::debug(Log::message("Recording ", id, " is being deleted, skipping getRecording"));
        fail(QStringLiteral("Recording is being deleted"));
        return;
    }
    Log::debug(Log::message("Loading recording [", id, "]"));
    // Ids with this mark were given on this computer, so they end here and are not sent to the
    // backend.
    if (id.contains(QLatin1String("local_id_"))) {
        // A recording the backend has not created yet: what this computer holds of it.
        if (MurvaneModelsUI::Recording *kept = isUncreatedRecordingId(id) ? m_recordingList->item(id) : nullptr) {
            if (completion)
                completion(kept);
            return;
        }
        const QString text = QStringLiteral("Trying to loading recording with localId: ") + id;
        Log::warning(Log::message(text));
        // The id is dropped from the followed set too, since no answer will come for it.
        removeId(IdSet::recentlyUploadedRecordings, id);
        fail(text);
        return;
    }

    // Shared by the cache load and the backend request of this one call. Both outlive the
    // function, hence the shared pointer below instead of local variables.
    struct LoadState
    {
        bool answeredFromCache = false;
        bool backendAnswered = false;
    };
    auto state = std::make_shared<LoadState>();
    QPointer<Model> self(this);

    // Started beside the backend request, not before it. When both answer, completion runs twice,
    // first with the cached state and then with the merged backend state, so callers must cope
    // with a second call.
    if (m_dataStore) {
        std::shared_ptr<DataStoreService> store = m_dataStore;
        runDetached([self, store, id, state, completion]() -> QCoro::Task<void> {
            auto task = store->loadRecordingDetail(id);
            const std::optional<Authorized::MurvaneRecording> cached = co_await std::move(task);
            // A cache answer never replaces the backend's, whichever arrives first.
            if (!cached || !self || state->backendAnswered || self->m_backendAnswered.contains(id))
                co_return;
            // Also silences a later backend failure: the caller has a recording to show by then.
            state->answeredFromCache = true;
            self->applyRecording(*cached, true, completion);
        });
    }

    if (!m_api) {
        fail(QStringLiteral("No backend client"));
        return;
    }
    const std::optional<bool> withChatValue = withChat ? std::optional<bool>(false) : std::nullopt;
    const auto handleRecording = [self, id, source, state, completion](Result<Authorized::MurvaneRecording> result) {
        if (!self)
            return;
        state->backendAnswered = true;
        if (!result) {
            const CommonError &error = result.error();
            if (recordingsIsNotModified(error))
                return;
            const auto server = recordingsServerError(error);
            // Checked before answeredFromCache, because a recording that is gone must disappear
            // even if the cache has just shown it. It leaves both lists, the followed set and the
            // store, and the caller gets the error.
            if (server && server->code == ErrorCode::entity_not_found) {
                Log::info(Log::message("Recording ", id, " not found on server, removing from cache"));
                self->m_recordingList->removeAll(id);
                self->m_previews->meetingList->removeAll(id);
                self->bumpPreviewContentVersion();
                self->removeId(IdSet::recentlyUploadedRecordings, id);
                if (std::shared_ptr<DataStoreService> store = self->m_dataStore) {
                    runDetached([store, id]() -> QCoro::Task<void> {
                        auto task = store->deleteRecording(id);
                        co_await std::move(task);
                    });
                }
                if (completion)
                    completion(failure(error));
                return;
            }
            // An ordinary failure after a cached answer is neither logged nor passed on.
            if (state->answeredFromCache)
                return;
            Log::error(Log::message("Error to get recording (", id, "): ", error.fullDescription()),
                       {.domain = Log::Domain::api,
                        .submit = Log::Submission::withIds({QStringLiteral("app"), QStringLiteral("recordings"),
                                                            QStringLiteral("get_recording"), rawValue(source)})});
            self->removeId(IdSet::recentlyUploadedRecordings, id);
            if (completion)
                completion(failure(error));
            return;
        }
        // Kept for the life of the model, unlike the state of this call: later loads of the same
        // id no longer apply the cached copy over the live one.
        self->m_backendAnswered.insert(id);
        const Authorized::MurvaneRecording fetched = *result;
        // The merge gets its own main-loop turn with its own copy of the answer. The model may be
        // destroyed before then, so it is checked again.
        DispatchQueue::runOnMain(0, [self, fetched, completion] {
            if (self)
                self->applyRecording(fetched, false, completion);
        });
        self->saveDetailInBackground(fetched);
    };
    // Measured first ("get_recording"), then handled as it came.
    const ApiCall call{.startedAt = Clock::shared().now(),
                       .apiMethod = ClientSettings::ApiMethod::get_recording,
                       .recordingId = id};
    // The tracking wraps the handler, so the call is measured for success and failure alike, and
    // the handler still receives the untouched result.
    executeAsync(m_api->getRecording(id, source, withChatValue),
                 [call, handleRecording](Result<Authorized::MurvaneRecording> result) {
                     trackApiCall(std::move(result), call, handleRecording);
                 });
}

// Works without waiting and without reporting back; the coroutine owns copies of the store pointer
// and the recording, so it does not depend on the model. Without a store it does nothing.
void Model::saveDetailInBackground(const Authorized::MurvaneRecording &recording) const
{
    if (std::shared_ptr<DataStoreService> store = m_dataStore) {
        runDetached([store, recording]() -> QCoro::Task<void> {
            auto task = store->saveRecordingDetail(recording);
            co_await std::move(task);
        });
    }
}

void Model::applyRecording(const Authorized::MurvaneRecording &recording, bool fromCache,
                           RecordingCompletion completion)
{
    // The copilot takes over the backend's answer only, before the caller hears of it.
    std::shared_ptr<CopilotRecordingAdopter> copilot = fromCache ? nullptr : m_copilot;
    // The two callbacks exclude each other: a merged recording ends in the first, one being
    // deleted in the second. Both run before upsertRecording() returns, so the follow-ups below
    // are told after the caller.
    upsertRecording(
            recording,
            [completion, copilot](MurvaneModelsUI::Recording *merged) {
                if (copilot)
                    copilot->adoptRecordingIfCurrent(*merged);
                if (completion)
                    completion(merged);
            },
            [completion] {
                // Ends the caller's progress state: a spinner never waits for a swallowed answer.
                if (completion)
                    completion(failure(CommonError(Log::message("Recording is being deleted"))));
            });
    // The progress is handed on for cached and backend states alike, even when the merge was
    // dropped.
    if (m_progressFollowUps)
        m_progressFollowUps->applyFetchedProgress(recording.id, recording.progress);
}

// For callers that know only the progress and have no full recording to merge.
void Model::handleProgressUpdate(const QString &recordingId,
                                 const Authorized::MurvaneRecording::RecordingProgress &progress)
{
    if (m_progressFollowUps)
        m_progressFollowUps->applyFetchedProgress(recordingId, progress);
}

// Chooses between two ways of following an unfinished recording by its age. Finished ones and
// those already followed as recently uploaded are left alone.
void Model::watchProcessingIfNeeded(const QString &recordingId,
                                    const Authorized::MurvaneRecording::RecordingProgress &progress,
                                    const std::optional<QDateTime> &date)
{
    if (isFinished(progress) || recentlyUploadedRecordings().contains(recordingId))
        return;
    const double maxDuration = ClientSettings::recordingConfiguration().recording_max_duration;
    // Older than the longest possible recording plus 900 seconds: with a limit of 7200 seconds the
    // line lies at 8100. Beyond it the recording is reconciled instead of being treated as a fresh
    // upload. Without a date the normal way is taken.
    if (date && double(date->secsTo(Clock::shared().now())) > maxDuration + 900) {
        if (ids(IdSet::reconcilingRecordings).contains(recordingId))
            return;
        // Entered before the delay starts, so a second call in the meantime finds the id and
        // starts no second poll.
        insertId(IdSet::reconcilingRecordings, recordingId);
        startFollowUpAfterDelay([recordingId](ProgressFollowUps &followUps) {
            followUps.pollReconciling(recordingId, 0, kFollowUpPollInterval);
        });
        return;
    }
    followProcessing(recordingId);
}

void Model::followProcessing(const QString &recordingId)
{
    // Tested here again because this method can also be called directly, without
    // watchProcessingIfNeeded().
    if (recentlyUploadedRecordings().contains(recordingId))
        return;
    // Marks the recording at once, although polling starts later. The mark prevents a second poll
    // and also keeps the row in the list when a first page without it is merged.
    insertId(IdSet::recentlyUploadedRecordings, recordingId);
    startFollowUpAfterDelay([recordingId](ProgressFollowUps &followUps) {
        followUps.pollRecentlyUploaded(recordingId, kFollowUpPollInterval);
    });
}

void Model::startFollowUpAfterDelay(std::function<void(ProgressFollowUps &)> start)
{
    QPointer<Model> self(this);
    // The follow-ups are looked up when the delay has passed, not when it begins, so a model
    // destroyed meanwhile starts nothing.
    DispatchQueue::runOnMain(kFollowUpDelay, [self, start = std::move(start)] {
        if (self && self->m_progressFollowUps)
            start(*self->m_progressFollowUps);
    });
}

// ---- Merging ----------------------------------------------------------------------------------

void Model::upsertRecording(const Authorized::MurvaneRecording &recording,
                            std::function<void(MurvaneModelsUI::Recording *)> completion, std::function<void()> dropped)
{
    // The single way a server recording enters the model: waiting imports are told, the recording
    // is merged, its list row is matched, and then completion runs. For a recording being deleted
    // dropped runs instead and nothing is merged, so the row cannot come back.
    const QString id = recording.id;
    if (recordingsToRemove().contains(id)) {
        if (dropped)
            dropped();
        return;
    }
    // Finished, failed and skipped all end the wait, since an import must not wait for notes that
    // will not come.
    if (isFinished(recording.progress) || isFailed(recording.progress) || isTranscriptSkipped(recording.progress)) {
        // Each flow decides itself whether it waited for this recording.
        for (const std::shared_ptr<ImportFinalizeWaiter> &flow : ImportFinalizeWaiter::waiting())
            flow->resolveIfWaitingOnFinalize(id, recording.title);
    }
    if (ids(IdSet::backgroundImportAwaitingAnalysis).contains(id) && isFinished(recording.progress)) {
        // Taken out of the set before the toast appears, so the next merge of the same finished
        // recording shows no second one.
        removeId(IdSet::backgroundImportAwaitingAnalysis, id);
        QPointer<Model> self(this);
        // The action can be clicked long afterwards, so it holds a guarded pointer and the id, not
        // the recording.
        m_toasts->showToast(ToastStyle::success, localized("import.toast.note_ready"), recording.title,
                            ToastAction{localized("app.action.open"), [self, id] {
                                            if (self)
                                                self->openRecording(id);
                                        }});
    }
    // Updates the object already in the list or adds one. The returned object, not the server
    // value, feeds the row below, so the row shows the merged state, including progress that
    // update() refused to lower.
    MurvaneModelsUI::Recording *item = m_recordingList->upsert<Authorized::MurvaneRecording>(recording);
    syncPreview(item);
    // Processed, the recording has the title the backend gave it: a local copy named before that
    // takes it now (once; nothing happens without a copy waiting for it).
    if (isFinished(recording.progress) && recording.title && !recording.title->trimmed().isEmpty())
        LocalAudioRename::renameWithTitle(id, *recording.title);
    if (completion)
        completion(item);
}

void Model::openRecording(const QString &recordingId)
{
    // Navigation waits for a fresh main-loop turn, and the shared view model is checked in that
    // turn because it may not exist.
    DispatchQueue::runOnMain(0, [recordingId] {
        if (!GlobalViewModel::hasShared())
            return;
        Router &router = GlobalViewModel::shared().router();
        router.setSelectedSidebarSection(SidebarSection::notes);
        router.selectRecording(recordingId, false);
    });
}

// Keeps one row per recording. An existing row is changed inside updateItem(), so that the list
// takes part in the change; a missing one is created and placed by insertSorted().
void Model::syncPreview(MurvaneModelsUI::Recording *recording)
{
    List<Preview> *list = m_previews->meetingList;
    if (Preview *preview = list->item(recording->id())) {
        list->updateItem(preview, [&] { preview->update(*recording); });
        return;
    }
    list->insertSorted(new Preview(*recording));
}

// The recording and its row hold separate copies of the progress, so both are set. Either may be
// missing: a listed recording need not have been opened. The value is taken as it comes, without
// the no-step-back rule of update().
void Model::setProgress(const Authorized::MurvaneRecording::RecordingProgress &progress, const QString &recordingId)
{
    if (MurvaneModelsUI::Recording *recording = m_recordingList->item(recordingId))
        recording->setProgress(progress);
    if (Preview *preview = m_previews->meetingList->item(recordingId))
        preview->setProgress(progress);
}

// Changes only what is shown here. toggleStar() uses it for the early display and the way back,
// and updateRecording() for the confirmed value.
void Model::setLocalStarred(const QString &recordingId, bool starred)
{
    if (MurvaneModelsUI::Recording *recording = m_recordingList->item(recordingId))
        recording->setStarred(starred);
    if (Preview *preview = m_previews->meetingList->item(recordingId))
        preview->setStarred(starred);
    bumpPreviewContentVersion();
}

// ---- Edits ------------------------------------------------------------------------------------

void Model::updateRecording(const Authorized::UpdateRecordingRequest &request, UpdateOptions options)
{
    // The backend has no such recording yet: what this computer can keep is kept here.
    if (isUncreatedRecordingId(request.id))
        return updateUncreatedRecording(request, std::move(options));
    // Stays null when no toast was asked for, which is why each later use tests it.
    std::shared_ptr<Toast> toast;
    if (options.showToast)
        toast = m_toasts->showToast(ToastStyle::animate, QStringLiteral("Updating recording.."), std::nullopt);
    if (!m_api) {
        if (options.completion)
            options.completion();
        return;
    }
    QPointer<Model> self(this);
    const QString recordingId = request.id;
    const QDateTime startedAt = Clock::shared().now();
    const auto prepared = m_api->updateRecording(request);
    // A copy of the request as sent, kept so that a failure can be logged with its kind of HTTP
    // error.
    const URLRequest sent = prepared.request;
    executeAsync(prepared,
                 [self, options, toast, recordingId, startedAt, sent](Result<Authorized::MurvaneRecording> result) {
                     // Comes before the check of the model, so the call is measured even if the
                     // model has gone in the meantime.
                     ApiTracker::track(startedAt, ClientSettings::ApiMethod::update_recording, std::nullopt,
                                       recordingId, std::nullopt, std::nullopt, result ? nullptr : &result.error());
                     if (!self)
                         return;
                     if (!result) {
                         // Copied because the result ends with this handler, while the toast is
                         // updated in a later turn.
                         const CommonError error = result.error();
                         const QString title = options.errorMessage.value_or(QStringLiteral("Failed to update 💔"));
                         DispatchQueue::runOnMain(0, [toast, title, error] {
                             if (toast)
                                 toast->updateToFailure(title, error.fullDescription());
                         });
                         logCallFailure(Log::Level::error, "Error updating recording folder", error,
                                        httpKind(sent, error),
                                        Log::Submission::withIds({QStringLiteral("app"), QStringLiteral("recordings"),
                                                                  QStringLiteral("update"), rawValue(options.source)}));
                         // onError is queued while completion is called right here, so completion
                         // runs first. A caller that wants to act after its rollback must queue
                         // its own step, as moveRecording() does.
                         if (options.onError)
                             DispatchQueue::runOnMain(0, options.onError);
                         if (options.completion)
                             options.completion();
                         return;
                     }
                     const Authorized::MurvaneRecording answer = *result;
                     // Stored for each successful answer, also when the merge into the live model
                     // is skipped below.
                     self->saveDetailInBackground(answer);
                     DispatchQueue::runOnMain(0, [self, options, toast, answer, recordingId] {
                         if (!self)
                             return;
                         // For callers that keep their own local state: the answer is only written
                         // to the debug log beside the local copy, and the live recording is left
                         // as it is.
                         if (options.skipMerge) {
                             Log::debug(Log::message(speakerOpDiagnostic(
                                                options.source, answer,
                                                self->m_recordingList ? self->m_recordingList->item(recordingId)
                                                                      : nullptr)),
                                        {.domain = Log::Domain::recording});
                             if (options.completion)
                                 options.completion();
                         } else if (options.toggleNumber
                                    && options.source == Authorized::UpdateRecordingSource::toggle_star) {
                             // Only the answer to the latest toggle counts. Star, then unstar
                             // quickly: the answer to number 1 arrives when the counter is at 2
                             // and is ignored, so the star does not flicker back. The other fields
                             // of the answer are not merged here.
                             if (self->m_starToggleSeq.value(recordingId, 0) == *options.toggleNumber)
                                 self->setLocalStarred(recordingId, answer.starred.value_or(false));
                             if (options.completion)
                                 options.completion();
                         } else {
                             // A dropped merge (the recording is being deleted) still ends the caller's wait.
                             self->upsertRecording(
                                     answer,
                                     [options](MurvaneModelsUI::Recording *) {
                                         if (options.completion)
                                             options.completion();
                                     },
                                     [options] {
                                         if (options.completion)
                                             options.completion();
                                     });
                         }
                         if (toast)
                             toast->updateToSuccess(options.successMessage.value_or(QStringLiteral("Updated 🎉")),
                                                    std::nullopt);
                     });
                 });
}

void Model::updateTitle(const QString &recordingId, const QString &title, std::function<void()> completion)
{
    Authorized::UpdateRecordingRequest request;
    request.id = recordingId;
    request.title = title;
    updateRecording(request,
                    {.source = Authorized::UpdateRecordingSource::set_title,
                     .showToast = true,
                     .completion = std::move(completion)});
}

void Model::updateTags(const QString &recordingId, const std::optional<QString> &addTag,
                       const std::optional<QString> &removeTag, std::function<void()> completion)
{
    // Adding and removing travel in one request, so a tag can be swapped with a single update;
    // either side may be empty.
    Authorized::UpdateRecordingRequest request;
    request.id = recordingId;
    request.addTag = addTag;
    request.removeTag = removeTag;
    updateRecording(request,
                    {.source = Authorized::UpdateRecordingSource::change_tags,
                     .showToast = true,
                     .completion = std::move(completion)});
}

// Shows the new folder at once and takes it back if the backend refuses. An empty folderId means
// "out of its folder".
void Model::moveRecording(const QString &recordingId, const std::optional<QString> &folderId, bool showToast,
                          std::function<void(bool)> completion)
{
    Preview *preview = m_previews->meetingList->item(recordingId);
    // Has to be read before the row is changed, because the rollback restores this value.
    const std::optional<QString> oldFolder = preview ? preview->folderId() : std::nullopt;
    if (preview)
        preview->setFolderId(folderId);
    if (MurvaneModelsUI::Recording *recording = m_recordingList->item(recordingId))
        recording->setFolderId(folderId);
    bumpPreviewContentVersion();

    // Shared by two callbacks that run at different times: onError sets it, and the queued end of
    // completion reads it.
    auto failed = std::make_shared<bool>(false);
    QPointer<Model> self(this);
    Authorized::UpdateRecordingRequest request;
    request.id = recordingId;
    // Leaving a folder has a flag of its own in the request rather than an empty folder id.
    if (folderId)
        request.setFolderId = folderId;
    else
        request.unsetFolderId = true;
    updateRecording(
            request,
            {.source = folderId ? Authorized::UpdateRecordingSource::set_folder
                                : Authorized::UpdateRecordingSource::unset_folder,
             .showToast = showToast,
             .successMessage = folderId ? QStringLiteral("Added to folder") : QStringLiteral("Removed from folder"),
             .completion =
                     [self, failed, completion] {
                         // Sent after a refusal as well as after a success.
                         if (self)
                             Q_EMIT self->folderContentsChanged();
                         // The rollback was queued before: the flag is read after it ran.
                         DispatchQueue::runOnMain(0, [failed, completion] {
                             if (completion)
                                 completion(!*failed);
                         });
                     },
             .onError =
                     [self, failed, recordingId, oldFolder] {
                         *failed = true;
                         if (!self)
                             return;
                         // Row and recording are looked up again by id, since the pointers from
                         // the start may have been deleted while the request ran.
                         if (Preview *preview = self->m_previews->meetingList->item(recordingId)) {
                             preview->setFolderId(oldFolder);
                             self->bumpPreviewContentVersion();
                         }
                         if (MurvaneModelsUI::Recording *recording
                             = self->m_recordingList ? self->m_recordingList->item(recordingId) : nullptr)
                             recording->setFolderId(oldFolder);
                     }});
}

// Shows the star at once, numbers the toggle and sends it. The number goes with the request, so
// that late answers and late failures of earlier toggles can be told from the current one.
void Model::toggleStar(const QString &recordingId, bool starred)
{
    AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(analytics::AppRecording{
            .meta = {QStringLiteral("Toggle Star"), Version(3, 1, 0)},
            .feature = analytics::AppFeature::recording_edit,
            .placement = analytics::Placement::recordings,
            .action = starred ? analytics::UserAction::enable : analytics::UserAction::disable,
            .recordingId = recordingId,
            .metadata = QStringLiteral("star"),
    }));
    // Counted per recording, starting at 1, so toggles on one recording do not disturb another.
    const int number = m_starToggleSeq.value(recordingId, 0) + 1;
    m_starToggleSeq.insert(recordingId, number);
    Q_EMIT starToggleSeqChanged();
    setLocalStarred(recordingId, starred);

    QPointer<Model> self(this);
    Authorized::UpdateRecordingRequest request;
    request.id = recordingId;
    request.starred = starred;
    updateRecording(request,
                    {.source = Authorized::UpdateRecordingSource::toggle_star,
                     .toggleNumber = number,
                     .onError = [self, recordingId, number, starred] {
                         // Undone only if no newer toggle followed; otherwise the rollback would
                         // overwrite the user's later choice.
                         if (self && self->m_starToggleSeq.value(recordingId, 0) == number)
                             self->setLocalStarred(recordingId, !starred);
                     }});
}

// ---- Queries ----------------------------------------------------------------------------------

bool Model::hasPendingUploads() const
{
    // One session with pending operations is enough; without sessions the answer is false.
    return std::any_of(
            m_recordingSessions.cbegin(), m_recordingSessions.cend(),
            [](const std::shared_ptr<RecordingSession> &session) { return session->hasPendingOperations(); });
}

// The same rule as Recording::isServerAudioAvailable(), for audio data without a model object. The
// two must be changed together, or the views and the player would disagree.
bool Model::isAudioAvailable(const std::optional<Authorized::MurvaneRecording::AudioInfo> &audioInfo)
{
    if (!audioInfo || !audioInfo->link || audioInfo->link->host().startsWith(QLatin1String("none.")))
        return false;
    if (audioInfo->isDeleted.value_or(false))
        return false;
    return !audioInfo->expirationTime || !(*audioInfo->expirationTime < Clock::shared().now());
}

// Tries the sources in order: an available web link, the audio kept for a recording that the
// backend has not created, the durable local copy, and at last the web link even if it counts as
// unavailable. Empty when none exists.
std::optional<QUrl>
Model::playableAudioURL(const QString &recordingId,
                        const std::optional<Authorized::MurvaneRecording::AudioInfo> &audioInfo) const
{
    std::optional<QUrl> remote = audioInfo ? audioInfo->link : std::nullopt;
    // The backend's link is a web address; anything else ("file:", "concat:") would make the
    // player open a local file or assemble inputs of the link's choosing.
    if (remote && remote->scheme().toLower() != QLatin1String("https") && remote->scheme().toLower() != QLatin1String("http"))
        remote.reset();
    // Both halves are needed: the availability check looks at the data as sent, while remote may
    // just have been cleared because of its scheme.
    if (isAudioAvailable(audioInfo) && remote)
        return remote;
    if (const std::optional<QString> kept = uncreatedRecordingAudio(recordingId))
        return QUrl::fromLocalFile(*kept);
    // The id becomes part of a file path, so one that cannot be a path component is not looked up.
    if (RecordingDirectories::isSafePathComponent(recordingId)) {
        if (const std::optional<QString> local = RecordingDirectories::durableAudioCopy(recordingId))
            return QUrl::fromLocalFile(*local);
    }
    return remote;
}

bool Model::isSilencedServerError(const CommonError &error)
{
    return isQuietServerError(error);
}

std::optional<QString> Model::serverErrorMessage(const CommonError &error)
{
    // The namespace has to be written out: the bare name would find this member and call itself
    // without end.
    return Recordings::serverErrorMessage(error);
}

void Model::addRecordingSession(std::shared_ptr<RecordingSession> session)
{
    // The model shares ownership of the session from here until removeRecordingSession(). The
    // signal also refreshes the recorded ids through the connection made in the constructor.
    m_recordingSessions.append(std::move(session));
    Q_EMIT recordingSessionsChanged();
}

void Model::removeRecordingSession(const RecordingSession &session)
{
    // Matched by session id rather than by address, so the caller needs no shared pointer to the
    // session.
    const qsizetype removed = m_recordingSessions.removeIf(
            [&](const std::shared_ptr<RecordingSession> &owned) { return owned->sessionId() == session.sessionId(); });
    // An unknown session changes nothing, so neither the memory release nor the signal happens.
    if (removed) {
        // The session's decoder, encoders and buffers go with its last owners.
        FreedMemory::releaseSoon();
        Q_EMIT recordingSessionsChanged();
    }
}

void Model::showHeadphonesHintIfNeeded(AudioOutputRoute outputRoute)
{
    // Shown once per user setting, and only while the sound comes from the built-in speakers.
    if (RecordingPreferences::headphonesHintShown().value() || outputRoute != AudioOutputRoute::builtInSpeakers)
        return;
    // The callback may be unset, and the window may be hidden; in both cases the hint stays
    // unshown and can appear another time.
    QWidget *window = m_visibleCopilotWindow ? m_visibleCopilotWindow() : nullptr;
    if (!window || !window->isVisible())
        return;
    const QString title = murvane::localized(QStringLiteral("recording.hint.headphones.title"));
    AnalyticsTracker::trackEvent(AnalyticsEvent::appAnnouncement(analytics::AppAnnouncement{
            .meta = {QStringLiteral("Toast Shown"), Version(3, 3, 1)},
            .banner = analytics::BannerKind::system,
            .action = analytics::UserAction::show,
            .metadata = title,
            .bannerId = QStringLiteral("info"),
    }));
    murvane::Toast toast;
    toast.style = murvane::Toast::Style::info;
    toast.title = title;
    toast.message = murvane::localized(QStringLiteral("recording.hint.headphones"));
    // The setting is written only after the toast really appeared; a toast that could not be shown
    // leaves the hint for the next call.
    if (!toast.show(window))
        return;
    RecordingPreferences::headphonesHintShown().setValue(true);
    AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(analytics::AppRecording{
                                         .meta = {QStringLiteral("Headphones Hint Shown"), Version(3, 5, 1)},
                                         .placement = analytics::Placement::copilot,
                                         .action = analytics::UserAction::show,
                                 })
                                         .mapProperties(analytics::withMicrophoneName));
}

} // namespace murvane::Recordings
