// How a recording session reaches the application: the delegate that hears what happens to a
// recording, and the uploader that performs the backend calls of the session's operations.
#pragma once

#include "FullAudioUploadChannel.h"
#include "RecordingSessionConfig.h"
#include "UploadRecords.h"

#include "MurvaneLog/Result.h"

#include <QUuid>

#include <functional>

namespace murvane {

class RecordingSession;

// Every method may be left empty. All arrive on the main thread, except
// sessionDidReceiveServerResult (the operation's thread, here the main thread too),
// sessionDidDetectBrokenAudio for a silent chunk (the capturer's delivery thread) and
// sessionDidPreparePendingMediaUpload (the final chunk's operation).
class RecordingSessionDelegate
{
public:
    virtual ~RecordingSessionDelegate() = default;

    virtual void sessionDidChangeState(RecordingSession &, RecordingState) {}
    virtual void sessionDidStartWithSessionId(RecordingSession &, const QUuid &) {}
    virtual void sessionDidStopRecording(RecordingSession &) {}
    virtual void sessionDidReceiveServerResult(RecordingSession &, const ServerRecordingResult &) {}
    virtual void sessionDidFinishAllUploads(RecordingSession &, const QString & /*recordingId*/) {}
    // In place of sessionDidFinishAllUploads: every operation ended, but a chunk upload gave up and
    // the full audio did not reach the backend either. The folder is finalised as usual; the
    // pending full-audio record (when one was prepared) is what still sends the audio.
    virtual void sessionDidFailToUploadAudio(RecordingSession &, const QString & /*recordingId*/) {}
    // In place of both: every operation ended and the backend never created the recording (its
    // create gave up). The audio is only in the session's folder, which keeps the session id.
    virtual void sessionDidEndWithoutRecording(RecordingSession &) {}
    virtual void sessionDidFailWithError(RecordingSession &, const RecordingSessionError &) {}
    virtual void sessionDidUpdateDuration(RecordingSession &, double /*seconds*/) {}
    virtual void sessionDidStartTranscription(RecordingSession &, const std::optional<QString> & /*engine*/) {}
    virtual void sessionDidFailToStartTranscription(RecordingSession &) {}
    virtual void sessionDidDetectBrokenAudio(RecordingSession &) {}
    virtual void sessionDidDetectSilentAudio(RecordingSession &) {}
    virtual void sessionDidRecoverFromSilentAudio(RecordingSession &) {}
    virtual void sessionDidPreparePendingMediaUpload(RecordingSession &, const PendingMediaUpload &) {}
    virtual void sessionDidCompleteMediaUpload(RecordingSession &, const QString & /*recordingId*/) {}
    virtual void sessionDidFailToStartDeletingRecording(RecordingSession &, const QString & /*recordingId*/) {}
};

// Each call starts its work and returns at once; its completion is called exactly once, from any
// thread.
class RecordingUploader
{
public:
    template<typename T>
    using Completion = std::function<void(Result<T>)>;
    using ConfirmCompletion = std::function<void(tl::expected<void, FullAudioConfirmFailure>)>;

    virtual ~RecordingUploader() = default;

    // The object that reads the backend's answers, when there is one: its end ends every call on
    // its way.
    virtual const QObject *client() const { return nullptr; }

    // `idempotencyKey`: one per recording (its session's id), the same on every send of its create.
    virtual void createRecording(const QString &type, const std::optional<QByteArray> &calendarMetadata,
                                 ClientTranscriptionEngine transcriptionEngine, const QString &idempotencyKey,
                                 Completion<ServerRecordingResult> completion)
            = 0;
    virtual void uploadChunk(const ChunkUploadRequest &request, Completion<ServerRecordingResult> completion) = 0;
    virtual void uploadMedia(const QUrl &uploadURL, const QString &audioFilePath, double duration,
                             const QString &contentType, Completion<ServerRecordingResult> completion) = 0;
    virtual void uploadFullAudioDirect(const QUrl &uploadURL, const QString &audioFilePath, const QString &contentType,
                                       Completion<void> completion) = 0;
    virtual void confirmFullAudioUpload(const QString &recordingId, double duration,
                                        ConfirmCompletion completion) = 0;
};

} // namespace murvane
