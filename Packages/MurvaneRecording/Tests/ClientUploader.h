// An uploader over the backend client's recordings endpoints, for the tests that talk to the
// loopback server the way the application does.
#pragma once

#include "MurvaneRecording/RecordingSessionDelegate.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"

namespace murvane::test {

class ClientUploader final : public RecordingUploader
{
public:
    ClientUploader()
        : m_client(credentials(), nullptr)
    {
    }

    static UserCredentials credentials()
    {
        const QDateTime expiry(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
        return {{QStringLiteral("access-secret"), expiry},
                {QStringLiteral("refresh-secret"), expiry},
                Authorized::MurvaneUser::mockUser()};
    }

    void createRecording(const QString &, const std::optional<QByteArray> &, ClientTranscriptionEngine engine,
                         Completion<ServerRecordingResult> completion) override
    {
        Authorized::CreateRecordingReq body;
        body.transcriptionEngine = ClientTranscriptionEngines::toAuthorized(engine);
        executeAsync(m_client.createRecording(body), [completion](Result<Authorized::MurvaneRecording> result) {
            if (!result)
                return completion(failure(result.error()));
            ServerRecordingResult value{*result, result->id, std::nullopt, std::nullopt};
            if (result->uploadMediaLink)
                value.uploadMediaLink = QUrl(*result->uploadMediaLink);
            if (result->uploadFullAudioLink)
                value.uploadFullAudioLink = QUrl(*result->uploadFullAudioLink);
            completion(value);
        });
    }

    void uploadChunk(const ChunkUploadRequest &request, Completion<ServerRecordingResult> completion) override
    {
        Authorized::UploadRecordingReq body;
        body.rid = request.recordingId;
        body.duration = request.totalDuration;
        body.timestamp = qint64(request.chunk.timestamp);
        body.chunkDuration = request.chunk.duration;
        body.index = request.chunk.index;
        body.device = request.microphoneDeviceName;
        body.isLast = request.chunk.isFinal;
        body.bitRate = 128000;
        body.sampleRate = 44100;
        const auto data = [](const std::optional<RecordedChunk::File> &file) -> std::optional<QByteArray> {
            if (!file)
                return std::nullopt;
            return file->data;
        };
        auto prepared = m_client.uploadRecording(body, data(request.chunk.microphone), data(request.chunk.loopback),
                                                 std::nullopt, request.uploadMediaLink);
        if (!prepared)
            return completion(failure(CommonError("The request could not be prepared.")));
        executeAsync(*prepared, [completion](Result<Authorized::MurvaneRecording> result) {
            if (!result)
                return completion(failure(result.error()));
            ServerRecordingResult value{*result, result->id, std::nullopt, std::nullopt};
            if (result->uploadMediaLink)
                value.uploadMediaLink = QUrl(*result->uploadMediaLink);
            completion(value);
        });
    }

    void uploadMedia(const QUrl &uploadURL, const QString &audioFilePath, double duration, const QString &contentType,
                     Completion<ServerRecordingResult> completion) override
    {
        auto prepared = m_client.uploadMedia(uploadURL, audioFilePath, duration, contentType);
        if (!prepared)
            return completion(failure(CommonError("The request could not be prepared.")));
        prepared->deleteUploadFileAfterUpload = false;
        executeAsync(*prepared, [completion](Result<EmptyResponse> result) {
            if (!result)
                return completion(failure(result.error()));
            completion(ServerRecordingResult{});
        });
    }

    void uploadFullAudioDirect(const QUrl &uploadURL, const QString &audioFilePath, const QString &contentType,
                               Completion<void> completion) override
    {
        auto prepared = m_client.uploadFullAudioDirect(uploadURL, audioFilePath, contentType);
        prepared.deleteUploadFileAfterUpload = false;
        executeAsync(prepared, [completion](Result<EmptyResponse> result) {
            if (!result)
                return completion(failure(result.error()));
            completion({});
        });
    }

    void confirmFullAudioUpload(const QString &recordingId, double duration, ConfirmCompletion completion) override
    {
        executeAsync(m_client.confirmFullAudioUpload(recordingId, duration), [completion](Result<EmptyResponse> result) {
            if (!result)
                return completion(tl::unexpected(FullAudioConfirmFailure::classify(makeErrorPtr(result.error()))));
            completion({});
        });
    }

private:
    Authorized::Client m_client;
};

} // namespace murvane::test
