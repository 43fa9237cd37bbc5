// The retry of a full-audio upload that did not finish before the program ended, and of the create
// of a recording the backend refused while it was recorded.
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Recordings/AuthorizedRecordingUploader.h"
#include "Murvane/Recordings/RecordingErrorMapping.h"
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneAPI/APIDecoder.h"
#include "MurvaneAPI/Network/URLSession.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneRecording/FullAudioUploadChannel.h"
#include "MurvaneRecording/RecordingCreates.h"
#include "MurvaneRecording/RecordingDirectories.h"
#include "MurvaneRecording/RecordingSession.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace murvane::Recordings {

namespace {

// The backend was not reached at all (no answer came), as opposed to an answer that refused.
bool isUnreachable(const std::exception &error)
{
    const std::optional<PlatformError> transport = URLError::find(error);
    if (!transport)
        return false;
    switch (transport->code()) {
    case URLError::timedOut:
    case URLError::cannotFindHost:
    case URLError::cannotConnectToHost:
    case URLError::networkConnectionLost:
    case URLError::notConnectedToInternet:
    case URLError::secureConnectionFailed: return true;
    default: return false;
    }
}

} // namespace

void Model::retryPendingMediaUploadIfNeeded()
{
    if (m_isRetryingPendingMediaUpload || m_isCreatingPendingRecordings) {
        m_pendingUploadRetryRequested = true;
        return;
    }
    m_pendingUploadsTried.clear();
    m_uploadLinksAnswered.clear();
    // The creates first: each one that succeeds leaves a full-audio upload for the run below.
    m_isCreatingPendingRecordings = true;
    m_storedCreatesRefused.clear();
    QPointer<Model> self(this);
    // Oldest first: an edit stores a record again at the end of the list.
    QList<PendingRecordingCreate> creates = PendingRecordingCreateStore(PreferencesStore::standard()).records();
    std::stable_sort(creates.begin(), creates.end(), [](const PendingRecordingCreate &a, const PendingRecordingCreate &b) {
        return a.startedAt < b.startedAt;
    });
    // What this run tries: a live session's own record is left to that session.
    QSet<QString> tried;
    for (const PendingRecordingCreate &record : std::as_const(creates)) {
        if (std::none_of(m_recordingSessions.cbegin(), m_recordingSessions.cend(), [&](const auto &session) {
                return session->sessionId().toString(QUuid::WithoutBraces) == record.sessionId;
            }))
            tried.insert(record.sessionId);
    }
    createPendingRecordings(creates, [self, tried] {
        if (!self)
            return;
        self->m_isCreatingPendingRecordings = false;
        self->retryPendingMediaUploads(PendingMediaUploadStore(PreferencesStore::standard()).records());
        self->sendStoredCreatesWhenReachable();
        self->proceedWaitingCreates(tried);
    });
}

QList<PendingRecordingCreate> Model::storedCreatesBefore(const QString &sessionId,
                                                         const std::optional<QDateTime> &startedAt) const
{
    QList<PendingRecordingCreate> earlier = PendingRecordingCreateStore(PreferencesStore::standard()).records();
    // What a live session owns is sent by that session; a recording begun after this one waits its turn.
    earlier.removeIf([&](const PendingRecordingCreate &record) {
        return record.sessionId == sessionId || storedCreateRests(record)
                || (startedAt && record.startedAt.isValid() && record.startedAt >= *startedAt)
                || std::any_of(m_recordingSessions.cbegin(), m_recordingSessions.cend(), [&](const auto &live) {
                       return live->sessionId().toString(QUuid::WithoutBraces) == record.sessionId;
                   });
    });
    return earlier;
}

void Model::afterEarlierCreates(const RecordingSession &session, std::function<void(bool)> proceed)
{
    const QString own = session.sessionId().toString(QUuid::WithoutBraces);
    const std::optional<QDateTime> started = session.startRecordingTime();
    const QList<PendingRecordingCreate> earlier = storedCreatesBefore(own, started);
    if (earlier.isEmpty() || !m_api)
        return proceed(true);
    Log::debug(Log::message("The create of session ", own, " waits for ", int(earlier.size()),
                            " stored creates of earlier recordings"),
               {.domain = Log::Domain::recording});
    m_createsWaitingForStoredRun.append({own, started, std::move(proceed)});
    retryPendingMediaUploadIfNeeded();
}

void Model::proceedWaitingCreates(const QSet<QString> &tried)
{
    QList<std::pair<std::function<void(bool)>, bool>> due;
    m_createsWaitingForStoredRun.removeIf([&](const WaitingCreate &waiting) {
        bool stored = false; // one stored after this run began: the next run tries it first
        bool away = false;   // one the backend failed in this run without refusing it
        for (const PendingRecordingCreate &record : storedCreatesBefore(waiting.sessionId, waiting.startedAt)) {
            if (!tried.contains(record.sessionId))
                stored = true;
            else if (!m_storedCreatesRefused.contains(record.sessionId))
                away = true;
        }
        if (stored && m_api)
            return false;
        due.append({waiting.proceed, !away});
        return true;
    });
    for (const auto &[proceed, send] : due)
        proceed(send);
}

void Model::sendStoredCreatesWhenReachable()
{
    if (m_storedCreateRetryScheduled || !m_api)
        return;
    QList<PendingRecordingCreate> waiting = PendingRecordingCreateStore(PreferencesStore::standard()).records();
    waiting.removeIf([this](const PendingRecordingCreate &record) {
        return storedCreateRests(record)
                || std::any_of(m_recordingSessions.cbegin(), m_recordingSessions.cend(), [&](const auto &session) {
                       return session->sessionId().toString(QUuid::WithoutBraces) == record.sessionId;
                   });
    });
    if (waiting.isEmpty()) {
        m_storedCreateRetryDelay = 2;
        return;
    }
    m_storedCreateRetryScheduled = true;
    const double delay = std::exchange(m_storedCreateRetryDelay, std::min(m_storedCreateRetryDelay * 1.5, 60.0));
    QPointer<Model> self(this);
    DispatchQueue::runOnMain(delay, [self] {
        if (!self)
            return;
        self->m_storedCreateRetryScheduled = false;
        self->retryPendingMediaUploadIfNeeded();
    });
}

bool Model::storedCreateRests(const PendingRecordingCreate &record) const
{
    return m_refusedUntilWake.contains(record.sessionId)
            || (record.refusedAt && record.startedAt.isValid()
                && record.startedAt.secsTo(Clock::shared().now()) > refusedCreateWindow);
}

QString Model::uncreatedRecordingId(const QString &sessionId)
{
    return QStringLiteral("local_id_") + sessionId;
}

std::optional<QString> Model::uncreatedRecordingAudio(const QString &recordingId) const
{
    const auto entry = m_uncreated.constFind(recordingId);
    if (entry == m_uncreated.cend() || !QFileInfo::exists(entry->audioFilePath))
        return std::nullopt;
    return entry->audioFilePath;
}

void Model::showUncreatedRecording(const PendingRecordingCreate &record)
{
    Authorized::MurvaneRecording recording;
    recording.id = uncreatedRecordingId(record.sessionId);
    recording.time = record.startedAt;
    Authorized::MurvaneRecording::AudioInfo audio;
    audio.duration = record.duration;
    recording.audio = audio;
    if (record.calendarMetadata) {
        const QJsonDocument metadata = QJsonDocument::fromJson(*record.calendarMetadata);
        const QString title = metadata.object().value(QStringLiteral("title")).toString();
        if (!title.isEmpty())
            recording.title = title;
    }
    if (record.title)
        recording.title = *record.title;
    recording.starred = record.starred;
    // Its audio never reached the backend: the list shows the failed upload.
    recording.progress.recording.status = Authorized::MurvaneRecording::StageStatus::failed;
    // What this computer transcribed of it is what the user reads until the backend has it.
    const QString folder = QFileInfo(record.audioFilePath).absolutePath();
    Authorized::MurvaneRecording::Transcript transcript;
    transcript.blocks = RecordingRecovery::keptTranscript(folder);
    transcript.engine = Authorized::MurvaneRecording::Transcript::Engine::local;
    recording.transcript = transcript;
    m_uncreated.insert(recording.id, {record.sessionId, record.audioFilePath});
    const MurvaneModelsUI::Recording *shown = m_recordingList->item(recording.id);
    if (!shown || shown->progress().recording.status != recording.progress.recording.status
        || !shown->analysis() || shown->analysis()->transcript() != transcript.blocks
        || shown->title() != recording.title.value_or(shown->title()) || shown->starred() != record.starred.value_or(false)) {
        // Each change of what this computer holds is a version of its own: the list takes it.
        recording.version = shown ? shown->version() + 1 : 0;
        upsertRecording(recording, [&record](MurvaneModelsUI::Recording *shown) {
            shown->setKeptAudioFile(record.audioFilePath);
        });
        bumpPreviewContentVersion();
    }
    transcribeKeptChunks(record.sessionId, folder);
}

void Model::updateUncreatedRecording(const Authorized::UpdateRecordingRequest &request, UpdateOptions options)
{
    const auto entry = m_uncreated.constFind(request.id);
    PendingRecordingCreateStore store(PreferencesStore::standard());
    std::optional<PendingRecordingCreate> record
            = entry == m_uncreated.cend() ? std::nullopt : store.record(entry->sessionId);
    const bool onlyKeptHere = !request.deleteItems && !request.recoverItems && !request.speaker
            && !request.speakingChunk && !request.addTag && !request.removeTag && !request.setFolderId
            && !request.unsetFolderId && !request.deleteBlockId && !request.visibility && !request.templateId;
    if (!record || !onlyKeptHere) {
        // A folder, a tag or a speaker lives on the backend, which does not have this recording.
        Log::warning(Log::message("Edit of the kept recording ", request.id, " refused: the backend has not created it"),
                     {.domain = Log::Domain::recording});
        if (options.showToast)
            m_toasts->showToast(ToastStyle::failure, localized("recording.not_uploaded.edit_refused.title"),
                                localized("recording.not_uploaded.edit_refused.message"));
        if (options.onError)
            DispatchQueue::runOnMain(0, options.onError);
        if (options.completion)
            options.completion();
        return;
    }
    if (request.title)
        record->title = request.title;
    if (request.starred)
        record->starred = request.starred;
    store.save(*record);
    showUncreatedRecording(*record);
    if (options.completion)
        options.completion();
}

void Model::refreshUncreatedTranscript(const QString &sessionId)
{
    if (!m_uncreated.contains(uncreatedRecordingId(sessionId)))
        return;
    if (const std::optional<PendingRecordingCreate> record
        = PendingRecordingCreateStore(PreferencesStore::standard()).record(sessionId))
        showUncreatedRecording(*record);
}

void Model::replaceUncreatedRecording(const QString &sessionId,
                                      const std::optional<Authorized::MurvaneRecording> &created)
{
    const QString id = uncreatedRecordingId(sessionId);
    m_uncreated.remove(id);
    // Open while it was created: the user goes on looking at the same recording, now the backend's.
    if (created && GlobalViewModel::hasShared()) {
        Router &router = GlobalViewModel::shared().router();
        if (router.selectedRecordingId() == id)
            router.selectRecording(created->id, false);
    }
    m_recordingList->removeAll(id);
    m_previews->meetingList->removeAll(id);
    if (created) {
        // Followed as a recording just uploaded is: the backend's first page asked for before this
        // create (as at a start) does not hold it, and would otherwise take it out of the list.
        followProcessing(created->id);
        upsertRecording(*created);
    }
    bumpPreviewContentVersion();
}

void Model::createPendingRecordings(QList<PendingRecordingCreate> queue, std::function<void()> then)
{
    // A session that still runs its own create keeps its record until it ends.
    queue.removeIf([this](const PendingRecordingCreate &record) {
        return std::any_of(m_recordingSessions.cbegin(), m_recordingSessions.cend(), [&](const auto &session) {
            return session->sessionId().toString(QUuid::WithoutBraces) == record.sessionId;
        });
    });
    if (queue.isEmpty() || !m_api)
        return then();
    const PendingRecordingCreate record = queue.takeFirst();
    PendingRecordingCreateStore store(PreferencesStore::standard());
    if (!QFileInfo::exists(QFileInfo(record.audioFilePath).absolutePath())) {
        Log::warning("Pending recording create: its session folder no longer exists — clearing",
                     {.domain = Log::Domain::recording});
        store.remove(record.sessionId);
        replaceUncreatedRecording(record.sessionId, std::nullopt);
        return createPendingRecordings(queue, then);
    }
    showUncreatedRecording(record);
    if (storedCreateRests(record)) {
        // Refused: it waits for the next start or wake, or after a day for nobody. It stays listed
        // as kept on this computer, and holds no later recording back.
        if (!m_refusedUntilWake.contains(record.sessionId)) {
            Log::warning(Log::message("Pending recording create of ", record.sessionId,
                                      " refused and made over a day ago — not offered again; kept on this computer"),
                         {.domain = Log::Domain::recording});
            m_refusedUntilWake.insert(record.sessionId);
        }
        m_storedCreatesRefused.insert(record.sessionId);
        return createPendingRecordings(queue, then);
    }
    // Its chunks are transcribed before it is created: a program that ends meanwhile keeps the
    // stored create, and tries again at the next start with what is transcribed by then, so no
    // chunk is left behind by a create that came before its upload.
    QPointer<Model> self(this);
    transcribeKeptChunks(record.sessionId, QFileInfo(record.audioFilePath).absolutePath(), [self, record, queue, then] {
        if (self)
            self->createPendingRecording(record, queue, then);
    });
}

void Model::createPendingRecording(const PendingRecordingCreate &transcribed, QList<PendingRecordingCreate> queue,
                                   std::function<void()> then)
{
    if (!m_api)
        return then();
    // As it is stored now: deleted, or renamed, while its chunks were transcribed.
    const std::optional<PendingRecordingCreate> stored
            = PendingRecordingCreateStore(PreferencesStore::standard()).record(transcribed.sessionId);
    if (!stored)
        return createPendingRecordings(queue, then);
    const PendingRecordingCreate record = *stored;
    const Authorized::AudioRetention retention
            = m_audioRetention ? m_audioRetention() : Authorized::AudioRetention::sevenDays;
    auto uploader = std::make_shared<AuthorizedRecordingUploader>(m_api, retention);
    QPointer<Model> self(this);
    // A create of an earlier run that was killed before its answer came: the backend may have made
    // a recording of it that nothing names, and cannot be asked which.
    const std::optional<QDateTime> lost = RecordingCreates::lostCreate(record.sessionId);
    // The session's own create may still be on its way (a session torn down while it waited for
    // its answer): its recording is this one, and no second is asked for.
    RecordingCreates::create(
            record.sessionId, m_api,
            [uploader, record](RecordingCreates::Completion sent) {
                uploader->createRecording(record.recordingType, record.calendarMetadata, record.transcriptionEngine,
                                          record.sessionId, std::move(sent));
            },
            [self, record, queue, then, uploader, lost](Result<ServerRecordingResult> result) {
                DispatchQueue::runOnMain(0, [self, record, queue, then, lost, result = std::move(result)] {
                    if (!self)
                        return;
                    PendingRecordingCreateStore store(PreferencesStore::standard());
                    if (!result || !result->recordingId) {
                        // A backend that is away (no answer, a server error, a rate limit) holds
                        // the later ones back, so the recordings reach it in the order they were
                        // made. A refusal of this one record alone (the backend's own error, or an
                        // answer without an id) must not hold back every later recording for
                        // good: it stays stored and is tried again, and the next ones go on.
                        const CommonError *error = result ? nullptr : &result.error();
                        const std::optional<int> status = error ? error->httpStatusCode() : std::optional<int>(200);
                        using Code = ServerError::ErrorObject::ApiErrorCode;
                        const auto refusal = error ? error->underlyingErrorOfType<ServerError::ErrorObject>() : nullptr;
                        // The backend's envelope names its reason: its own failure, a throttle or a
                        // session to renew are the backend away; the rest refuse this request.
                        const bool refused = refusal && refusal->code != Code::unknown_error
                                && refusal->code != Code::internal_server_error
                                && refusal->code != Code::server_throttling && refusal->code != Code::invalid_access_token
                                && refusal->code != Code::invalid_refresh_token
                                && refusal->code != Code::app_restart_needed && refusal->code != Code::update_required;
                        const bool away = !refused
                                && (!status || *status >= 500 || *status == 401 || *status == 408 || *status == 429);
                        if (!away) {
                            Log::warning(Log::message("Pending recording create refused — kept and offered again "
                                                      "at the next start or wake; the next ones go on"),
                                         {.domain = Log::Domain::recording});
                            self->m_storedCreatesRefused.insert(record.sessionId);
                            self->m_refusedUntilWake.insert(record.sessionId);
                            self->tellRefusedCreate(record);
                            return self->createPendingRecordings(queue, then);
                        }
                        Log::warning(Log::message("Pending recording create failed — ", int(queue.size()),
                                                  " later ones wait; tried again soon, at the next launch or wake"),
                                     {.domain = Log::Domain::recording});
                        return then();
                    }
                    // The backend answers: the next stored create is tried soon again.
                    self->m_storedCreateRetryDelay = 2;
                    const QString id = *result->recordingId;
                    if (self->recordingsToRemove().contains(uncreatedRecordingId(record.sessionId))) {
                        // Deleted while its create was on its way: the recording just made goes too.
                        store.remove(record.sessionId);
                        self->removeRecording(id, false);
                        return self->createPendingRecordings(queue, then);
                    }
                    if (!store.record(record.sessionId)) {
                        // Its record went while the create was on its way: the user signed out
                        // (nothing of theirs is kept for the next user to send) or its own session
                        // took the recording over and uploads it itself.
                        Log::warning(Log::message("Pending recording create: the backend created ", id,
                                                  " after its record was cleared — nothing of it is uploaded from here"),
                                     {.domain = Log::Domain::recording});
                        return self->createPendingRecordings(queue, then);
                    }
                    // The upload record first: a program killed between the two steps sends the
                    // audio rather than creating the recording twice.
                    if (result->uploadMediaLink) {
                        if (record.duration > 0) {
                            PendingMediaUpload upload{id,
                                                      *result->uploadMediaLink,
                                                      result->uploadFullAudioLink,
                                                      record.audioFilePath,
                                                      record.duration,
                                                      record.contentType,
                                                      Clock::shared().now()};
                            upload.keepFileAsItIs();
                            PendingMediaUploadStore(PreferencesStore::standard()).save(upload);
                        }
                        self->resendChunksOfCreatedRecording(QFileInfo(record.audioFilePath).absolutePath(), id,
                                                             *result->uploadMediaLink);
                    } else {
                        Log::warning(Log::message("Pending recording create: the backend gave ", id,
                                                  " no upload link — its audio stays on this computer"),
                                     {.domain = Log::Domain::recording});
                    }
                    store.remove(record.sessionId);
                    Log::info(Log::message("Pending recording create: the backend created ", id),
                              {.domain = Log::Domain::recording});
                    if (lost) {
                        Log::warning(Log::message("Pending recording create: a create of ", record.sessionId,
                                                  " sent before the program ended was never answered"),
                                     {.domain = Log::Domain::recording});
                        const QString when = QLocale().toString(lost->toLocalTime(), QLocale::ShortFormat);
                        self->m_toasts->showToast(ToastStyle::failure, localized("recording.lost_create.title"),
                                                  localized("recording.lost_create.message").arg(when));
                    }
                    const auto *created = std::any_cast<Authorized::MurvaneRecording>(&result->data);
                    self->replaceUncreatedRecording(record.sessionId,
                                                    created ? std::optional(*created) : std::nullopt);
                    if (record.title || record.starred) {
                        // What the user gave it here goes to the backend's recording.
                        Authorized::UpdateRecordingRequest edits;
                        edits.id = id;
                        edits.title = record.title;
                        edits.starred = record.starred;
                        self->updateRecording(edits, {.source = record.title ? Authorized::UpdateRecordingSource::set_title
                                                                             : Authorized::UpdateRecordingSource::toggle_star});
                    }
                    self->createPendingRecordings(queue, then);
                });
            });
}

void Model::tellRefusedCreate(const PendingRecordingCreate &refused)
{
    // Told once, at the first refusal: the record keeps when that was.
    PendingRecordingCreateStore store(PreferencesStore::standard());
    std::optional<PendingRecordingCreate> record = store.record(refused.sessionId);
    if (!record || record->refusedAt)
        return;
    record->refusedAt = Clock::shared().now();
    store.save(*record);
    const QString place = QDir::toNativeSeparators(QFileInfo(record->audioFilePath).absolutePath());
    const QDateTime until = record->startedAt.addSecs(qint64(refusedCreateWindow));
    if (until <= Clock::shared().now()) {
        m_toasts->showToast(ToastStyle::failure, localized("recording.refused.title"),
                            localized("recording.refused.kept").arg(place));
        return;
    }
    m_toasts->showToast(ToastStyle::failure, localized("recording.refused.title"),
                        localized("recording.refused.retrying")
                                .arg(place, QLocale().toString(until.toLocalTime(), QLocale::ShortFormat)));
}

void Model::retryPendingMediaUploads(QList<PendingMediaUpload> queue)
{
    // A live session of the same recording still uploading takes care of its record itself; one
    // whose kept chunks are still on their way goes once they went.
    queue.removeIf([this](const PendingMediaUpload &record) {
        return m_pendingUploadsTried.contains(record.recordingId)
                || m_chunksBeforeFullAudio.contains(record.recordingId)
                || std::any_of(m_recordingSessions.cbegin(), m_recordingSessions.cend(), [&](const auto &session) {
                       return session->recordingId() == record.recordingId && session->hasPendingOperations();
                   });
    });
    if (queue.isEmpty()) {
        m_isRetryingPendingMediaUpload = false;
        // Asked again while this run created recordings: the records stored since get their turn,
        // as do the stored creates a live session's create waits for.
        if (std::exchange(m_pendingUploadRetryRequested, false) || !m_createsWaitingForStoredRun.isEmpty()) {
            QPointer<Model> self(this);
            DispatchQueue::runOnMain(0, [self] {
                if (self)
                    self->retryPendingMediaUploadIfNeeded();
            });
        }
        return;
    }
    m_isRetryingPendingMediaUpload = true;
    const PendingMediaUpload record = queue.takeFirst();
    m_pendingUploadsTried.insert(record.recordingId);
    QPointer<Model> self(this);
    retryPendingMediaUpload(record, [self, record, queue](const QString &outcome, PendingUploadDrop drop) {
        if (!self)
            return;
        self->m_pendingUploadDrops.insert(record.recordingId, drop);
        const bool last = queue.isEmpty() && !self->m_pendingUploadRetryRequested;
        if (last)
            self->m_isRetryingPendingMediaUpload = false;
        Q_EMIT self->pendingMediaUploadRetried(record.recordingId, outcome);
        if (self && last && !self->m_createsWaitingForStoredRun.isEmpty())
            DispatchQueue::runOnMain(0, [self] {
                if (self)
                    self->retryPendingMediaUploadIfNeeded();
            });
        if (!self || last)
            return;
        // The next record, or the ones stored while this run went on.
        DispatchQueue::runOnMain(0, [self, queue] {
            if (!self)
                return;
            if (!queue.isEmpty())
                return self->retryPendingMediaUploads(queue);
            self->m_pendingUploadRetryRequested = false;
            self->retryPendingMediaUploads(PendingMediaUploadStore(PreferencesStore::standard()).records());
        });
    });
}

void Model::retryPendingMediaUpload(const PendingMediaUpload &record,
                                    std::function<void(const QString &, PendingUploadDrop)> finish)
{
    const auto end = [finish](const QString &outcome, PendingUploadDrop drop = PendingUploadDrop::none) {
        finish(outcome, drop);
    };
    PendingMediaUploadStore store(PreferencesStore::standard());
    const auto drop = [&store, &record, &end](const char *why, PendingUploadDrop reason) {
        Log::warning(Log::message(why), {.domain = Log::Domain::recording});
        store.remove(record.recordingId);
        end(QStringLiteral("dropped"), reason);
    };
    if (record.isExpired(Clock::shared().now(), 86400)) {
        const QString ageHours
                = QString::asprintf("%.1f", double(record.createdAt.msecsTo(Clock::shared().now())) / 3600000.0);
        // A warning, though reported: the recording's chunks reached the backend; only its full
        // copy is missing. The record's id goes in the metadata.
        Log::warning(
                CommonError("Pending media upload exceeded 24h retry window — giving up", {.domain = Log::Domain::api}),
                Log::Submission::withIds({QStringLiteral("app"), QStringLiteral("recording"), QStringLiteral("media"),
                                          QStringLiteral("upload"), QStringLiteral("retry_timeout")}),
                [&record, &ageHours](Log::Event &event) {
                    event.metadata.set(QStringLiteral("Recording Id"), record.recordingId);
                    event.metadata.set(QStringLiteral("Age Hours"), ageHours);
                    event.metadata.set(QStringLiteral("Audio File Path"), record.audioFilePath);
                });
        store.remove(record.recordingId);
        end(QStringLiteral("dropped"), PendingUploadDrop::expired);
        return;
    }
    QString file = record.audioFilePath;
    if (!QFileInfo::exists(file)) {
        // The session folder takes the recording id as its name once the session finished.
        const QFileInfo info(file);
        const QString finalised = RecordingDirectories::isSafePathComponent(record.recordingId)
                // Cleaned first: the path through the session folder, which is gone, would not resolve.
                ? QDir::cleanPath(info.dir().absolutePath() + QStringLiteral("/../") + record.recordingId
                                  + QLatin1Char('/') + info.fileName())
                : QString();
        if (finalised.isEmpty() || !QFileInfo::exists(finalised)) {
            drop("Pending media upload file no longer exists — clearing stale entry", PendingUploadDrop::fileMissing);
            return;
        }
        file = QDir::cleanPath(finalised);
        Log::debug(Log::message("Pending media upload: found file at finalized path ", QFileInfo(file).fileName()),
                   {.domain = Log::Domain::recording});
    }
    Log::debug(Log::message("Found pending media upload for recording ", record.recordingId, ", retrying"),
               {.domain = Log::Domain::recording});
    const Authorized::AudioRetention retention
            = m_audioRetention ? m_audioRetention() : Authorized::AudioRetention::sevenDays;
    if (retention == Authorized::AudioRetention::local) {
        Log::info("Pending media upload skipped: audio retention is Local Only — clearing",
                  {.domain = Log::Domain::recording});
        store.remove(record.recordingId);
        end(QStringLiteral("dropped"), PendingUploadDrop::keptLocally);
        return;
    }
    // What goes up is the file as it was kept: another state of it (cut, or written again since)
    // is not the recording's full audio, whatever the server would answer. The record waits; the
    // chunks carry the recording meanwhile.
    QPointer<Model> self(this);
    const auto waits = [self, id = record.recordingId](PendingUploadWait why) {
        if (self)
            self->m_pendingUploadWaits.insert(id, why);
    };
    const auto notKept = [record, file, waits] {
        waits(PendingUploadWait::fileChanged);
        Log::warning(Log::message("Pending media upload of ", record.recordingId, ": ", QFileInfo(file).fileName(),
                                  " holds ", QFileInfo(file).size(), " bytes, not the ",
                                  record.audioFileBytes.value_or(0), " bytes kept — not sent"),
                     {.domain = Log::Domain::recording});
    };
    if (!record.isKeptFile(file)) {
        notKept();
        end(QStringLiteral("will_retry"));
        return;
    }
    auto uploader = std::make_shared<AuthorizedRecordingUploader>(m_api, retention);
    const FullAudioUploadChannel channel = FullAudioUploadChannel::choose(
            file, record.directUploadLink, FullAudioUploadChannel::defaultGatewayMaxBytes);
    const auto settle = [self, record, end, uploader, file, notKept, waits](std::optional<ErrorPtr> error,
                                                                            bool permanent) {
        PendingMediaUploadStore store(PreferencesStore::standard());
        // Changed between the look above and the send's open: what went up is not what was kept.
        if (!error && !record.isKeptFile(file)) {
            notKept();
            end(QStringLiteral("will_retry"));
            return;
        }
        if (!error) {
            Log::debug(Log::message("Pending media upload completed for ", record.recordingId),
                       {.domain = Log::Domain::recording});
            store.remove(record.recordingId);
            end(QStringLiteral("completed"));
        } else if (permanent) {
            Log::error(CommonError(Log::message("Pending media upload cannot succeed — giving up (", record.recordingId, ")"),
                                   {.domain = Log::Domain::api, .underlyingError = *error}),
                       Log::Submission::withIds({QStringLiteral("app"), QStringLiteral("recording"), QStringLiteral("media"),
                                                 QStringLiteral("upload"), QStringLiteral("recovery_gave_up")}),
                       [&record](Log::Event &event) {
                           event.metadata.set(QStringLiteral("Recording Id"), record.recordingId);
                           event.metadata.set(QStringLiteral("Direct"), record.directUploadLink.has_value());
                       });
            store.remove(record.recordingId);
            end(QStringLiteral("gave_up"));
        } else {
            // Told as what happened: a backend that answered the question for new links, or
            // answered this upload at all, was reached.
            const bool answered = self && self->m_uploadLinksAnswered.contains(record.recordingId);
            waits(!answered && isUnreachable(**error) ? PendingUploadWait::unreachable : PendingUploadWait::refused);
            Log::warning("Pending media upload failed — will retry on the next launch or wake",
                         {.domain = Log::Domain::recording});
            end(QStringLiteral("will_retry"));
        }
    };
    // Nothing is given up, or left for the next start, on a link that may be stale: the backend's
    // links for the recording now are tried first.
    const QUrl used = channel.kind == FullAudioUploadChannel::Kind::direct ? channel.directURL : record.uploadMediaLink;
    const auto outcome = [self, settle, record, finish, used](std::optional<ErrorPtr> error, bool permanent) {
        if (!error || !self || !FullAudioUploadChannel::isStaleLinkFailure(*error))
            return settle(error, permanent);
        self->renewUploadLinks(record.recordingId, used, [self, settle, record, finish, error, permanent](auto links) {
            if (!links || !self)
                return settle(error, permanent);
            PendingMediaUpload renewed = record;
            renewed.uploadMediaLink = links->first;
            if (links->second)
                renewed.directUploadLink = links->second;
            self->retryPendingMediaUpload(renewed, finish);
        });
    };
    switch (channel.kind) {
    case FullAudioUploadChannel::Kind::overCap:
        drop("Pending media upload is over the gateway's size cap and has no direct link — clearing",
             PendingUploadDrop::overCap);
        return;
    case FullAudioUploadChannel::Kind::direct:
        uploader->uploadFullAudioDirect(
                channel.directURL, file, record.contentType, [outcome, uploader, record](Result<void> result) {
                    if (!result) {
                        const ErrorPtr error = makeErrorPtr(result.error());
                        outcome(error, FullAudioUploadChannel::isPermanentDirectUploadFailure(error));
                        return;
                    }
                    uploader->confirmFullAudioUpload(record.recordingId, record.duration,
                                                     [outcome](tl::expected<void, FullAudioConfirmFailure> confirmed) {
                                                         if (confirmed)
                                                             return outcome(std::nullopt, false);
                                                         outcome(confirmed.error().error(),
                                                                 confirmed.error().kind()
                                                                         != FullAudioConfirmFailure::Kind::transient);
                                                     });
                });
        return;
    case FullAudioUploadChannel::Kind::gateway:
        uploader->uploadMedia(record.uploadMediaLink, file, record.duration, record.contentType,
                              [outcome](Result<ServerRecordingResult> result) {
                                  if (result)
                                      return outcome(std::nullopt, false);
                                  const ErrorPtr error = makeErrorPtr(result.error());
                                  const auto server = result.error().underlyingErrorOfType<ServerError::ErrorObject>();
                                  const bool permanent = (server && server->error == QLatin1String("invalid_jwt"))
                                          || FullAudioUploadChannel::gatewayRefusal(error).has_value();
                                  outcome(error, permanent);
                              });
        return;
    }
}

void Model::renewUploadLinks(const QString &recordingId, const QUrl &failed,
                             std::function<void(std::optional<std::pair<QUrl, std::optional<QUrl>>>)> renewed)
{
    QSet<QUrl> &asked = m_uploadLinksAskedAbout[recordingId];
    if (!m_api || recordingId.startsWith(QLatin1String("local_id_")) || asked.contains(failed))
        return renewed(std::nullopt);
    asked.insert(failed);
    Log::info(Log::message("The upload link of ", recordingId, " failed: asking the backend for its links again"),
              {.domain = Log::Domain::recording});
    QPointer<Model> self(this);
    executeAsync(m_api->getRecording(recordingId, Authorized::GetRecordingSource::sync, false),
                 [self, recordingId, failed, renewed](Result<Authorized::MurvaneRecording> result) {
                     DispatchQueue::runOnMain(0, [self, recordingId, failed, renewed, result = std::move(result)] {
                         if (!self)
                             return;
                         if (result || !isUnreachable(result.error()))
                             self->m_uploadLinksAnswered.insert(recordingId);
                         const auto link = [](const std::optional<QString> &text) -> std::optional<QUrl> {
                             const QUrl url(text.value_or(QString()), QUrl::StrictMode);
                             if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http"))
                                 return std::nullopt;
                             return url;
                         };
                         const std::optional<QUrl> media = result ? link(result->uploadMediaLink) : std::nullopt;
                         const std::optional<QUrl> direct = result ? link(result->uploadFullAudioLink) : std::nullopt;
                         if (!media || (*media == failed && (!direct || *direct == failed))) {
                             Log::warning(
                                     Log::message("The backend gave ", recordingId, " no new upload link",
                                                  result ? QString() : QStringLiteral(": ") + result.error().what()),
                                     {.domain = Log::Domain::recording});
                             return renewed(std::nullopt);
                         }
                         Log::info(Log::message("The backend gave ", recordingId, " a new upload link"),
                                   {.domain = Log::Domain::recording});
                         // The stored full-audio upload goes to the new links too.
                         PendingMediaUploadStore store(PreferencesStore::standard());
                         if (std::optional<PendingMediaUpload> stored = store.record(recordingId)) {
                             stored->uploadMediaLink = *media;
                             if (direct)
                                 stored->directUploadLink = direct;
                             store.save(*stored);
                         }
                         renewed(std::pair{*media, direct});
                     });
                 });
}

} // namespace murvane::Recordings
