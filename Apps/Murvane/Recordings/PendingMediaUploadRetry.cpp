// The retry of a full-audio upload that did not finish before the program ended.
#include "Murvane/RecordingControl/AuthorizedRecordingUploader.h"
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneAPI/APIDecoder.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneRecording/FullAudioUploadChannel.h"
#include "MurvaneRecording/RecordingDirectories.h"
#include "MurvaneRecording/RecordingSession.h"

#include <QDir>
#include <QFileInfo>

namespace murvane::Recordings {

void Model::retryPendingMediaUploadIfNeeded()
{
    if (m_isRetryingPendingMediaUpload) {
        m_pendingUploadRetryRequested = true;
        return;
    }
    m_pendingUploadsTried.clear();
    retryPendingMediaUploads(PendingMediaUploadStore(PreferencesStore::standard()).records());
}

void Model::retryPendingMediaUploads(QList<PendingMediaUpload> queue)
{
    // A live session of the same recording still uploading takes care of its record itself.
    queue.removeIf([this](const PendingMediaUpload &record) {
        return m_pendingUploadsTried.contains(record.recordingId)
                || std::any_of(m_recordingSessions.cbegin(), m_recordingSessions.cend(), [&](const auto &session) {
                       return session->recordingId() == record.recordingId && session->hasPendingOperations();
                   });
    });
    if (queue.isEmpty()) {
        m_isRetryingPendingMediaUpload = false;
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
        Log::error(
                Log::message("Pending media upload exceeded 24h retry window — giving up (", record.recordingId, ")"),
                {.domain = Log::Domain::api,
                 .submit = Log::Submission::withIds({QStringLiteral("app"), QStringLiteral("recording"),
                                                     QStringLiteral("media"), QStringLiteral("upload"),
                                                     QStringLiteral("retry_timeout")})});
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
    }
    const Authorized::AudioRetention retention
            = m_audioRetention ? m_audioRetention() : Authorized::AudioRetention::sevenDays;
    if (retention == Authorized::AudioRetention::local) {
        Log::info("Pending media upload skipped: audio retention is Local Only — clearing",
                  {.domain = Log::Domain::recording});
        store.remove(record.recordingId);
        end(QStringLiteral("dropped"), PendingUploadDrop::keptLocally);
        return;
    }
    auto uploader = std::make_shared<AuthorizedRecordingUploader>(m_api, retention);
    const FullAudioUploadChannel channel = FullAudioUploadChannel::choose(
            file, record.directUploadLink, FullAudioUploadChannel::defaultGatewayMaxBytes);
    const auto outcome = [record, end, uploader](std::optional<ErrorPtr> error, bool permanent) {
        PendingMediaUploadStore store(PreferencesStore::standard());
        if (!error) {
            Log::debug(Log::message("Pending media upload completed for ", record.recordingId),
                       {.domain = Log::Domain::recording});
            store.remove(record.recordingId);
            end(QStringLiteral("completed"));
        } else if (permanent) {
            Log::error(Log::message("Pending media upload cannot succeed — giving up (", record.recordingId, ")"),
                       {.domain = Log::Domain::api,
                        .submit = Log::Submission::withIds({QStringLiteral("app"), QStringLiteral("recording"),
                                                            QStringLiteral("media"), QStringLiteral("upload"),
                                                            QStringLiteral("recovery_gave_up")})});
            store.remove(record.recordingId);
            end(QStringLiteral("gave_up"));
        } else {
            Log::warning("Pending media upload failed — will retry on the next launch or wake",
                         {.domain = Log::Domain::recording});
            end(QStringLiteral("will_retry"));
        }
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

} // namespace murvane::Recordings
