// The analytics of a recording's life: its start and stop, a start that failed, the microphone
// engine it started with, how its uploads ended, and a quit that left uploads behind.
#pragma once

#include "MurvaneRecording/RecordedChunkAudit.h"
#include "MurvaneRecording/RecordingSessionConfig.h"

#include <QString>

#include <optional>

namespace murvane {
class RecordingSession;
}

namespace murvane::Recordings::RecordingAnalytics {

// "Start Recording": where the start came from, the transcription choice and stealth.
void trackStart(const std::optional<QString> &placement, const std::optional<QString> &feature,
                const QString &transcriberUserSelection, bool stealth);
// "Stop Recording", before the session is told to stop (its duration at the request).
void trackStop(const RecordingSession &session, const std::optional<QString> &placement);
// "Start Recording Failed" for a create that failed, audio that did not start and a missing
// microphone; nothing for the other failures.
void trackStartFailure(const RecordingSession &session, const RecordingSessionError &error);
// "Mic Engine Started"; nothing without an event.
void trackMicEngineStarted(const std::optional<MicEngineStartReport::Event> &event, const RecordingSession &session);
// "Recording Uploads Finished" with what the session's uploads lost.
void trackUploadsFinished(const RecordingSession &session, const QString &recordingId);
// "Quit With Pending Uploads" with the number of uploads still queued.
void trackQuitWithPendingUploads(const QString &recordingId, int pendingUploads);
// "Transcription Started" with the engine that transcribes the recording.
void trackTranscriptionStarted(const QString &engine);

} // namespace murvane::Recordings::RecordingAnalytics
