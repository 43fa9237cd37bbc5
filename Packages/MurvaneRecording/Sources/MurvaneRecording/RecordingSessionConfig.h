// How one recording session cuts, retries, transcribes and uploads; its state and the errors it
// reports to its delegate.
#pragma once

#include "MurvaneLog/MurvaneError.h"

#include <QString>

#include <optional>

namespace murvane {

struct RecordingSessionConfig
{
    double chunkDuration = 45;
    double maxRecordingDuration = 7200;
    int maxRecordingCreationRetries = 50;
    double recordingCreationRetryDelay = 2.0;
    int maxChunkUploadRetries = 50;
    double chunkUploadRetryDelay = 2.0;
    std::optional<QString> transcriptionLanguage;
    bool shouldUploadAudio = true;
    qint64 fullAudioGatewayMaxBytes = 104857600;
    bool saveFullRecordingLocally = true;
    std::optional<QString> fullRecordingDirectory;
    bool loopbackEnabled = true;
    std::optional<QString> microphoneDeviceName;
    bool micVoiceProcessing = true;
};

enum class RecordingState { idle, recording, interrupted, failed };
QString rawValue(RecordingState state);
std::optional<RecordingState> recordingStateFromRaw(const QString &raw);

// What a session reports through its delegate; a value, never thrown.
struct RecordingSessionError
{
    enum class Kind {
        maxDurationReached,
        recordingCreationFailed,
        chunkUploadFailed,
        audioStartFailed,
        noMicrophoneAvailable,
        silentAudioAutoStop,
        // The recording stopped because its audio could not be written: diskFull when the disk
        // (or the user's quota) is full, which the user must hear about; audioWriteFailed otherwise.
        diskFull,
        audioWriteFailed
    };

    Kind kind = Kind::noMicrophoneAvailable;
    int minutes = 0;     // maxDurationReached
    // recordingCreationFailed, chunkUploadFailed, audioStartFailed, diskFull, audioWriteFailed; for
    // noMicrophoneAvailable, why the sound server could not be asked (nothing when it answered).
    ErrorPtr error;

    static RecordingSessionError maxDurationReached(int minutes) { return {Kind::maxDurationReached, minutes, {}}; }
    static RecordingSessionError recordingCreationFailed(ErrorPtr e) { return {Kind::recordingCreationFailed, 0, e}; }
    static RecordingSessionError chunkUploadFailed(ErrorPtr e) { return {Kind::chunkUploadFailed, 0, e}; }
    static RecordingSessionError audioStartFailed(ErrorPtr e) { return {Kind::audioStartFailed, 0, e}; }
    static RecordingSessionError noMicrophoneAvailable(ErrorPtr soundServer = {})
    {
        return {Kind::noMicrophoneAvailable, 0, soundServer};
    }
    static RecordingSessionError silentAudioAutoStop() { return {Kind::silentAudioAutoStop, 0, {}}; }
    // diskFull when the error is out of space, audioWriteFailed otherwise.
    static RecordingSessionError writeFailed(ErrorPtr e);
};

// The minutes reported with maxDurationReached: the configured maximum in whole seconds, divided
// by 60 (7200 gives 120, 5459.9 gives 90). A maximum that is not a finite positive number gives 0.
int maxDurationMinutes(double maxRecordingDuration);

} // namespace murvane
