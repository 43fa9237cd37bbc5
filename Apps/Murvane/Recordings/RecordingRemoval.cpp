// Removing a recording: at once on the screen and on this computer, then on the backend, with the
// lists put back when the backend refuses.
#include "Murvane/Recordings/CompletedActionStore.h"
#include "Murvane/Recordings/RecordingErrorMapping.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingsValues.h"

#include "Murvane/AppServices/GlobalViewModel.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/APIDecoder.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/ApiTracker.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneLog/Log.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneRecording/RecordingDirectories.h"
#include "MurvaneRecording/RecordingSession.h"
#include "MurvaneRecording/UploadRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace murvane::Recordings {

namespace {

QString removalReasonName(Model::RemovalReason reason)
{
    switch (reason) {
    case Model::RemovalReason::failed_start: return QStringLiteral("failed_start");
    case Model::RemovalReason::short_discard: return QStringLiteral("short_discard");
    case Model::RemovalReason::discard_and_stop: return QStringLiteral("discard_and_stop");
    }
    return {};
}

// The window stops showing a recording that is gone.
void clearRouterSelection(const QString &recordingId)
{
    if (!GlobalViewModel::hasShared())
        return;
    Router &router = GlobalViewModel::shared().router();
    if (router.selectedRecordingId() == recordingId)
        router.clearSelection();
}

} // namespace

void Model::removeRecording(const QString &recordingId, bool showToast, std::optional<RemovalReason> reason,
                            std::function<void(bool)> completion, std::optional<RemovalRetries> retries)
{
    AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(analytics::AppRecording{
            .meta = {QStringLiteral("Delete Recording"), Version(3, 1, 0)},
            .feature = analytics::AppFeature::recording_delete,
            .placement = analytics::Placement::recording,
            .action = analytics::UserAction::delete_,
            .recordingId = recordingId,
            .metadata = reason ? std::optional(removalReasonName(*reason)) : std::nullopt,
    }));
    if (isUncreatedRecordingId(recordingId))
        return removeUncreatedRecording(recordingId, std::move(completion));
    bool pending = false;
    for (const std::shared_ptr<RecordingSession> &session : m_recordingSessions) {
        if (session->recordingId() == recordingId) {
            pending = session->hasPendingOperations();
            // Its capture and queued uploads end here; nothing of it is uploaded any more.
            session->cancel();
            removeRecordingSession(*session);
            break;
        }
    }
    // Kept for a rollback: the objects themselves, so a refused deletion shows the same items.
    QPointer<MurvaneModelsUI::Recording> keptRecording = m_recordingList->take(recordingId);
    QPointer<Preview> keptPreview = m_previews->meetingList->take(recordingId);
    m_recordingList->removeAll(recordingId);
    m_previews->meetingList->removeAll(recordingId);
    bumpPreviewContentVersion();

    // Only an id that is one safe path component names a file of ours.
    if (RecordingDirectories::isSafePathComponent(recordingId))
        RecordingDirectories::removeDurableAudioCopy(recordingId);
    removeInterruptedSessionMarker(recordingId);
    insertId(IdSet::recordingsToRemove, recordingId);
    if (std::shared_ptr<DataStoreService> store = m_dataStore) {
        runDetached([store, recordingId]() -> QCoro::Task<void> {
            auto task = store->deleteRecording(recordingId);
            co_await std::move(task);
        });
    }
    Log::debug(Log::message("Removing ", recordingId, " from recentlyUploadedRecordings"));
    removeId(IdSet::recentlyUploadedRecordings, recordingId);
    removeId(IdSet::reconcilingRecordings, recordingId);
    setSelectedRecordingId(std::nullopt);
    clearRouterSelection(recordingId);

    QPointer<Model> self(this);
    const auto dropKept = [keptRecording, keptPreview] {
        if (keptRecording)
            keptRecording->deleteLater();
        if (keptPreview)
            keptPreview->deleteLater();
    };
    // The retry bookkeeping of the deletion, shared by its sends.
    const auto policy = std::make_shared<RecordingSession::RetryPolicy>(
            RecordingSession::RetryPolicy::make(retries ? retries->delay : 0, retries ? retries->attempts : 1));
    const auto send = std::make_shared<std::function<void()>>();
    const std::weak_ptr<std::function<void()>> sendAgain = send;
    *send = [self, recordingId, showToast, completion, keptRecording, keptPreview, dropKept, policy, sendAgain] {
        if (!self || !self->m_api) {
            dropKept();
            return;
        }
        const QDateTime startedAt = Clock::shared().now();
        // Each send holds the next one: the last answer lets it go.
        const std::shared_ptr<std::function<void()>> next = sendAgain.lock();
        executeAsync(
                self->m_api->deleteRecording(recordingId),
                [self, recordingId, showToast, completion, keptRecording, keptPreview, dropKept, policy, next,
                 startedAt](Result<bool> result) {
                    ApiTracker::track(startedAt, ClientSettings::ApiMethod::delete_recording, std::nullopt, recordingId,
                                      std::nullopt, std::nullopt, result ? nullptr : &result.error());
                    if (!self) {
                        dropKept();
                        return;
                    }
                    const auto server
                            = result ? nullptr : result.error().underlyingErrorOfType<ServerError::ErrorObject>();
                    const bool gone = result
                            || (server && server->code == ServerError::ErrorObject::ApiErrorCode::entity_not_found);
                    if (gone) {
                        // The id stays in recordingsToRemove: a late list or detail answer never brings it back.
                        dropKept();
                        // Its ticked action items go with it (the store's and the older per-recording lists).
                        CompletedActionStore::shared().forget(recordingId);
                        if (showToast && result)
                            self->m_toasts->showToast(ToastStyle::success, localized("toast.recording.deleted"),
                                                      std::nullopt);
                        if (completion)
                            completion(true);
                        return;
                    }
                    // A backend in trouble (a server error, no answer) may take it later: sent
                    // again by the retry rule, the recording staying out of the lists meanwhile.
                    const std::optional<int> status = result.error().httpStatusCode();
                    const bool transient = !status || *status >= 500 || *status == 429;
                    if (transient && next && policy->currentRetry + 1 < policy->maxRetries) {
                        const double delay = policy->backOff();
                        Log::warning(Log::message("Removing recording ", recordingId, " failed (attempt ",
                                                  policy->currentRetry, "/", policy->maxRetries, "), retrying in ",
                                                  QString::asprintf("%.1f", delay),
                                                  "s: ", result.error().fullDescription()),
                                     {.domain = Log::Domain::api});
                        DispatchQueue::runOnMain(delay, [next] { (*next)(); });
                        return;
                    }
                    if (policy->maxRetries > 1)
                        Log::warning(Log::message("Gave up removing recording ", recordingId, " after ",
                                                  policy->currentRetry + 1,
                                                  " attempts: ", result.error().fullDescription()),
                                     {.domain = Log::Domain::api});
                    // Refused: everything comes back as it was.
                    self->removeId(IdSet::recordingsToRemove, recordingId);
                    if (keptPreview && !self->m_previews->meetingList->contains(recordingId))
                        self->m_previews->meetingList->insertSorted(keptPreview);
                    if (keptRecording && !self->m_recordingList->contains(recordingId))
                        self->m_recordingList->insertSorted(keptRecording);
                    self->bumpPreviewContentVersion();
                    if (showToast)
                        self->m_toasts->presentFailureToast(result.error(), localized("toast.recording.delete_failed"),
                                                            std::nullopt);
                    if (completion)
                        completion(false);
                    // Only the production backend's refusals are reported; a development or local
                    // backend's are the developer's own.
                    if (MurvaneAPI::serverMode() == ServerMode::prod)
                        Log::error(CommonError(Log::message("Error removing recording (", recordingId, ")"),
                                               {.domain = Log::Domain::api,
                                                .underlyingError = makeErrorPtr(result.error())}),
                                   Log::Submission::withIds({QStringLiteral("app"), QStringLiteral("recordings"),
                                                             QStringLiteral("remove")}));
                });
    };
    // A session with queued work gets a moment to wind down before the backend forgets the recording.
    if (pending)
        DispatchQueue::runOnMain(3.0, [send] { (*send)(); });
    else
        (*send)();
}

void Model::removeUncreatedRecording(const QString &recordingId, std::function<void(bool)> completion)
{
    const std::optional<UncreatedEntry> entry = m_uncreated.contains(recordingId)
            ? std::optional(m_uncreated.take(recordingId))
            : std::nullopt;
    m_recordingList->removeAll(recordingId);
    m_previews->meetingList->removeAll(recordingId);
    bumpPreviewContentVersion();
    insertId(IdSet::recordingsToRemove, recordingId);
    if (selectedRecordingId() == recordingId)
        setSelectedRecordingId(std::nullopt);
    clearRouterSelection(recordingId);
    if (entry) {
        PendingRecordingCreateStore(PreferencesStore::standard()).remove(entry->sessionId);
        removeUncreatedSessionFiles(entry->sessionId, entry->audioFilePath);
    }
    Log::info(Log::message("Deleted the kept recording ", recordingId, " on this computer"),
              {.domain = Log::Domain::recording});
    if (completion)
        completion(true);
}

void Model::removeUncreatedSessionFiles(const QString &sessionId, const QString &audioFilePath)
{
    // The session's own folder (its chunks, its fragments and the full audio), when it is one of
    // the recordings folder's: "<recordings>/<day>/<session>". Anything else loses only the audio.
    const QFileInfo audio(audioFilePath);
    const QString folder = audio.absolutePath();
    QString root;
    try {
        root = QFileInfo(RecordingDirectories::createRecordingsDirectory()).canonicalFilePath();
    } catch (const std::exception &) {
    }
    QDir above(folder);
    // No link on the way: the folder is where its path says.
    const bool isSessionFolder = !root.isEmpty() && QFileInfo(folder).canonicalFilePath() == QDir::cleanPath(folder)
            && QFileInfo(folder).fileName().compare(sessionId, Qt::CaseInsensitive) == 0 && above.cdUp()
            && above.cdUp() && above.canonicalPath() == root;
    if (isSessionFolder) {
        if (!QDir(folder).removeRecursively())
            Log::warning("Deleting a kept recording: its session folder could not be removed whole",
                         {.domain = Log::Domain::recording});
    } else if (audio.exists() && !QFile::remove(audio.absoluteFilePath())) {
        Log::warning("Deleting a kept recording: its audio could not be removed", {.domain = Log::Domain::recording});
    }
}

} // namespace murvane::Recordings
