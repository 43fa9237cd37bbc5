// The uploader of a signed-in user's recording sessions: creates the recording, uploads each chunk
// and the full audio through the backend client, and never lets audio leave the computer when the
// user keeps audio locally.
#pragma once

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneRecording/RecordingSessionDelegate.h"

namespace murvane {

class AuthorizedRecordingUploader final : public RecordingUploader
{
public:
    // `api` is borrowed: the signed-in object graph owns it and outlives its sessions.
    AuthorizedRecordingUploader(Authorized::Client *api, Authorized::AudioRetention audioRetention);

    Authorized::Client *api() const { return m_api; }
    Authorized::AudioRetention audioRetention() const { return m_audioRetention; }
    const QObject *client() const override { return m_api; }

    void createRecording(const QString &type, const std::optional<QByteArray> &calendarMetadata,
                         ClientTranscriptionEngine transcriptionEngine, const QString &idempotencyKey,
                         Completion<ServerRecordingResult> completion) override;
    void uploadChunk(const ChunkUploadRequest &request, Completion<ServerRecordingResult> completion) override;
    void uploadMedia(const QUrl &uploadURL, const QString &audioFilePath, double duration, const QString &contentType,
                     Completion<ServerRecordingResult> completion) override;
    void uploadFullAudioDirect(const QUrl &uploadURL, const QString &audioFilePath, const QString &contentType,
                               Completion<void> completion) override;
    void confirmFullAudioUpload(const QString &recordingId, double duration, ConfirmCompletion completion) override;

    // The request bodies, for tests.
    static Authorized::DeviceSpecs deviceSpecs();
    static Authorized::UploadRecordingReq chunkBody(const ChunkUploadRequest &request, double now);
    // Scheme, host and path: presigned links carry their credentials in the query.
    static QUrl loggableURL(const QUrl &url);

private:
    bool keepsAudioLocal() const { return m_audioRetention == Authorized::AudioRetention::local; }

    Authorized::Client *m_api = nullptr;
    Authorized::AudioRetention m_audioRetention = Authorized::AudioRetention::processOnly;
};

} // namespace murvane
