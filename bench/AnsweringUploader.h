// What the recording benchmarks share for a backend: an uploader that answers every call at once
// with success. A benchmark overrides uploadChunk to look at what the session sends.
#pragma once

#include "MurvaneRecording/RecordingSessionDelegate.h"

namespace bench {

class AnsweringUploader : public murvane::RecordingUploader
{
public:
    void createRecording(const QString &, const std::optional<QByteArray> &, murvane::ClientTranscriptionEngine,
                         const QString &, Completion<murvane::ServerRecordingResult> completion) override
    {
        completion(murvane::ServerRecordingResult{{}, QStringLiteral("bench"), QUrl(QStringLiteral("https://upload.test/u")), {}});
    }
    void uploadChunk(const murvane::ChunkUploadRequest &request, Completion<murvane::ServerRecordingResult> completion) override
    {
        completion(murvane::ServerRecordingResult{{}, request.recordingId, {}, {}});
    }
    void uploadMedia(const QUrl &, const QString &, double, const QString &,
                     Completion<murvane::ServerRecordingResult> completion) override
    {
        completion(murvane::ServerRecordingResult{});
    }
    void uploadFullAudioDirect(const QUrl &, const QString &, const QString &, Completion<void> completion) override
    {
        completion({});
    }
    void confirmFullAudioUpload(const QString &, double, ConfirmCompletion completion) override { completion({}); }
};

} // namespace bench
