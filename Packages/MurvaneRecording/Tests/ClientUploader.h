// An uploader over the backend client's recordings endpoints, for the tests that talk to the
// loopback server the way the application does.
#pragma once

#include "MurvaneRecording/RecordingSession.h"
#include "MurvaneRecording/RecordingSessionDelegate.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTestSupport/HttpServer.h"

#include <QMap>
#include <QUuid>

namespace murvane::test {

// Turns a session's upload calls into backend client requests, and supplies a loopback server that
// answers them. Each call fills in a request, starts it asynchronously and passes either the error
// or a converted result to the caller's completion, which the callback holds by value so that it
// outlives the call. The session from makeLoopbackSession owns such an uploader, and
// LoopbackBackend points the client at its own server, so the backend has to live as long as
// requests are expected. The server keeps what it received, and multipartParts splits a chunk
// request back into named parts for checking.
class ClientUploader final : public RecordingUploader
{
public:
    ClientUploader()
        : m_client(credentials(), nullptr)
    {
    }

    // Static, and free of any member, because the constructor calls it while m_client is still
    // being initialised. Both tokens share one expiry.
    static UserCredentials credentials()
    {
        const QDateTime expiry(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
        return {{QStringLiteral("access-secret"), expiry},
                {QStringLiteral("refresh-secret"), expiry},
                Authorized::MurvaneUser::mockUser()};
    }

    // The engine is the one argument that reaches the request; the unnamed ones are dropped, so a
    // test cannot check them through the server.
    void createRecording(const QString &, const std::optional<QByteArray> &, ClientTranscriptionEngine engine,
                         const QString &, Completion<ServerRecordingResult> completion) override
    {
        Authorized::CreateRecordingReq body;
        body.transcriptionEngine = ClientTranscriptionEngines::toAuthorized(engine);
        executeAsync(m_client.createRecording(body), [completion](Result<Authorized::MurvaneRecording> result) {
            if (!result)
                return completion(failure(result.error()));
            // Both links start out empty and are filled in below if the reply carries them, so an
            // absent link stays nullopt instead of becoming an empty QUrl.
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
        // Bit rate and sample rate are fixed here and not read from the chunk, so they say nothing
        // about the audio that was actually encoded.
        body.bitRate = 128000;
        body.sampleRate = 44100;
        // Without segments no transcript is attached at all, so transcriptionComplete is not sent
        // for such a chunk either.
        if (!request.transcriptSegments.isEmpty()) {
            Authorized::OndeviceTranscript transcript;
            transcript.engine = request.transcriptionEngine ? std::optional(rawValue(*request.transcriptionEngine))
                                                            : std::nullopt;
            transcript.transcriptionComplete = request.transcriptionComplete;
            QList<Authorized::OndeviceTranscript::Segment> segments;
            for (const TranscriptSegment &segment : request.transcriptSegments) {
                Authorized::OndeviceTranscript::Segment uploaded;
                // A new id is made on each call, so sending the same chunk again gives its
                // segments different ids.
                uploaded.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                uploaded.text = segment.text;
                // Any channel other than system is sent as microphone.
                uploaded.channel = segment.channel == AudioChannel::system ? Authorized::AudioChannel::system
                                                                           : Authorized::AudioChannel::microphone;
                uploaded.startTime = segment.startTime;
                uploaded.endTime = segment.endTime;
                uploaded.time = segment.timestamp;
                segments.append(uploaded);
            }
            transcript.segments = segments;
            body.ondeviceTranscript = transcript;
        }
        // Keeps a missing track apart from an empty one: no file gives nullopt, while a file with
        // no bytes gives an empty array.
        const auto data = [](const std::optional<RecordedChunk::File> &file) -> std::optional<QByteArray> {
            if (!file)
                return std::nullopt;
            return file->data;
        };
        auto prepared = m_client.uploadRecording(body, data(request.chunk.microphone), data(request.chunk.loopback),
                                                 std::nullopt, request.uploadMediaLink);
        // On this path the completion runs before uploadChunk returns, so a caller must be ready
        // for it at once.
        if (!prepared)
            return completion(failure(CommonError("The request could not be prepared.")));
        executeAsync(*prepared, [completion](Result<Authorized::MurvaneRecording> result) {
            if (!result)
                return completion(failure(result.error()));
            // Unlike createRecording, this copies no full-audio link; that field stays empty in a
            // chunk's result.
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
        // The audio file belongs to the caller and has to survive the request.
        prepared->deleteUploadFileAfterUpload = false;
        executeAsync(*prepared, [completion](Result<EmptyResponse> result) {
            if (!result)
                return completion(failure(result.error()));
            // The reply has no body to convert, so success is reported with a default result that
            // holds no recording data.
            completion(ServerRecordingResult{});
        });
    }

    void uploadFullAudioDirect(const QUrl &uploadURL, const QString &audioFilePath, const QString &contentType,
                               Completion<void> completion) override
    {
        // This call hands back the request itself, not an optional, so there is no preparation
        // failure to report.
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
            // The failure is classified first, since this completion takes a
            // FullAudioConfirmFailure where the others take the plain error.
            if (!result)
                return completion(tl::unexpected(FullAudioConfirmFailure::classify(makeErrorPtr(result.error()))));
            completion({});
        });
    }

private:
    Authorized::Client m_client;
};

// The multipart parts of a chunk upload: part name -> bytes.
inline QMap<QString, QByteArray> multipartParts(const HttpRequest &request)
{
    QMap<QString, QByteArray> parts;
    const QByteArray type = request.header("Content-Type");
    // The 9 skips "boundary=". With "multipart/form-data; boundary=abc" the delimiter becomes
    // "--abc". Everything to the end of the header is taken, so the boundary must be its last
    // parameter and unquoted.
    const QByteArray boundary = "--" + type.mid(type.indexOf("boundary=") + 9);
    qsizetype at = 0;
    while ((at = request.body.indexOf(boundary, at)) >= 0) {
        at += boundary.size();
        const qsizetype headersEnd = request.body.indexOf("\r\n\r\n", at);
        const qsizetype next = request.body.indexOf(boundary, at);
        // After the closing delimiter there is no further one, which ends the loop; a part cut off
        // before its delimiter is left out for the same reason.
        if (headersEnd < 0 || next < 0)
            break;
        const QByteArray headers = request.body.mid(at, headersEnd - at);
        // The 6 skips name=" and the first match counts. Since filename=" contains the same text,
        // name has to come before filename in the headers.
        const qsizetype nameAt = headers.indexOf("name=\"") + 6;
        const QString name = QString::fromUtf8(headers.mid(nameAt, headers.indexOf('"', nameAt) - nameAt));
        // Content starts after the blank line's 4 bytes and stops before the 2-byte line break
        // that precedes the next delimiter. With headersEnd 100 and next 210, it starts at 104 and
        // is 210 - 2 - 104 = 104 bytes long. A repeated name replaces the earlier part.
        parts.insert(name, request.body.mid(headersEnd + 4, next - 2 - (headersEnd + 4)));
    }
    return parts;
}

// The backend on the loopback server, set as the client's base address while it lives: creating a
// recording answers with `recordingId` and an upload link back to the server; uploads succeed.
class LoopbackBackend
{
public:
    explicit LoopbackBackend(const QString &recordingId)
        : m_preferences(m_store)
    {
        m_store.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
        // The handler captures this to build links from server, so it depends on the object
        // staying where it was constructed.
        server.setFallback([this, recordingId](const HttpRequest &request) {
            if (request.method == "PUT")
                return HttpReply::empty(200);
            // Any request other than a PUT gets this same reply, whatever its path, so creates and
            // chunk uploads both read back the same id. The id is inserted unescaped and must not
            // contain quotes or backslashes.
            return HttpReply::json(200, R"({"data":{"id":")" + recordingId.toUtf8() + R"(","version":2,"time":"2025-03-05T14:00:00Z","progress":{
                "recording":{"status":"completed","pct":100},"transcript":{"status":"completed","pct":100},
                "summary":{"status":"in_flight","pct":10}},"uploadMediaLink":")"
                    + server.url(QStringLiteral("/upload/media")).toString().toUtf8() + R"("}})");
        });
    }

private:
    // Declared before m_preferences, which is constructed from it and must be destroyed first.
    MemoryPreferencesStore m_store;
    ScopedPreferences m_preferences;

public:
    // Public so that tests can read the received requests. Being declared last, it is destroyed
    // before the preferences and the store.
    HttpServer server;
};

// A session of one-second chunks that sends through the client (to a LoopbackBackend).
inline std::shared_ptr<RecordingSession> makeLoopbackSession(const std::shared_ptr<RecordingSessionDelegate> &delegate)
{
    RecordingSession::Options options;
    options.delegate = delegate;
    options.uploader = std::make_shared<ClientUploader>();
    options.config.chunkDuration = 1;
    options.config.micVoiceProcessing = false;
    return RecordingSession::create(std::move(options));
}

} // namespace murvane::test
