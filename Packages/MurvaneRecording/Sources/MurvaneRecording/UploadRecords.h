// The values that travel between a recording session, its operations and the uploader: the
// backend's answers, one chunk upload, and the record of a full-audio upload to take up later.
#pragma once

#include "MurvaneTranscription/ClientTranscriptionEngine.h"
#include "MurvaneTranscription/TranscriptionTypes.h"
#include "MurvaneAudioCapture/RecordedChunk.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QDateTime>
#include <QUrl>

#include <any>
#include <functional>
#include <optional>

namespace murvane {

class PreferencesStore;

struct ServerRecordingResult
{
    std::any data; // the backend's answer: an Authorized::MurvaneRecording, or the empty answer
    std::optional<QString> recordingId;
    std::optional<QUrl> uploadMediaLink;
    std::optional<QUrl> uploadFullAudioLink;
};

struct ChunkUploadRequest
{
    QString recordingId;
    RecordedChunk chunk;
    double totalDuration = 0;
    std::optional<QString> microphoneDeviceName;
    std::optional<QByteArray> calendarMetadata;
    QList<TranscriptSegment> transcriptSegments; // microphone file first, then system audio
    std::optional<ClientTranscriptionEngine> transcriptionEngine;
    std::optional<bool> transcriptionComplete;
    QUrl uploadMediaLink;
};

struct PendingMediaUpload
{
    QString recordingId;
    QUrl uploadMediaLink;
    std::optional<QUrl> directUploadLink;
    QString audioFilePath;
    double duration = 0;
    QString contentType;
    QDateTime createdAt;
    // The file's size when the record was made (the writer had closed it): the retry sends that
    // file and no other state of it. Absent in records stored before it was kept.
    std::optional<qint64> audioFileBytes;

    static PendingMediaUpload decode(const json::Decoder &decoder);
    // Fails (nothing) only for a duration that is not finite.
    std::optional<QJsonValue> encode() const;
    // More than maxAge seconds after createdAt; an instant before createdAt never is.
    bool isExpired(const QDateTime &at, double maxAge) const;
    // Notes the size of `audioFilePath` as it is now, as the file kept for this upload.
    void keepFileAsItIs();
    // Whether the file at `path` is still the one kept (of its size; any size for an older record).
    bool isKeptFile(const QString &path) const;

    friend bool operator==(const PendingMediaUpload &, const PendingMediaUpload &) = default;
};

// A recording whose audio was captured while the backend refused to create it: everything the
// create needs, and the full-session file to upload once it exists. Tried again at the next start
// and wake, like the pending full-audio uploads, until the backend takes it.
struct PendingRecordingCreate
{
    QString sessionId;
    QString recordingType;
    std::optional<QByteArray> calendarMetadata;
    ClientTranscriptionEngine transcriptionEngine = ClientTranscriptionEngine::unknown;
    QString audioFilePath;
    double duration = 0;
    QString contentType;
    QDateTime startedAt;
    // Given on this computer while the backend had no recording: sent to it once it creates one.
    std::optional<QString> title;
    std::optional<bool> starred;
    // When the backend first refused to create it (a refusal of the request, not an outage).
    std::optional<QDateTime> refusedAt;

    static PendingRecordingCreate decode(const json::Decoder &decoder);
    // Fails (nothing) only for a duration that is not finite.
    std::optional<QJsonValue> encode() const;

    friend bool operator==(const PendingRecordingCreate &, const PendingRecordingCreate &) = default;
};

// The pending full-audio uploads kept in the preferences under
// "murvane.recordings.pendingMediaUpload", one per recording, so that a second recording never
// overwrites the record of the first. The value is a JSON array of records; a lone record written
// in the older one-object form reads as a list of one.
class PendingMediaUploadStore
{
public:
    static inline const QString key = QStringLiteral("murvane.recordings.pendingMediaUpload");

    explicit PendingMediaUploadStore(PreferencesStore &store);

    // Records that do not decode are left out.
    QList<PendingMediaUpload> records() const;
    std::optional<PendingMediaUpload> record(const QString &recordingId) const;
    // Replaces the record of the same recording; a record that cannot be encoded removes it.
    void save(const PendingMediaUpload &record);
    void remove(const QString &recordingId);

private:
    // Reads the records, drops the one of `recordingId`, applies `change` and writes the result,
    // as one step of the preferences suite (across threads and processes).
    void update(const QString &recordingId, const std::function<void(QList<PendingMediaUpload> &)> &change);

    PreferencesStore &m_store;
};

// The recordings waiting for the backend to create them, under
// "murvane.recordings.pendingRecordingCreate": a JSON array of records, one per session.
class PendingRecordingCreateStore
{
public:
    static inline const QString key = QStringLiteral("murvane.recordings.pendingRecordingCreate");

    explicit PendingRecordingCreateStore(PreferencesStore &store);

    // Records that do not decode are left out.
    QList<PendingRecordingCreate> records() const;
    std::optional<PendingRecordingCreate> record(const QString &sessionId) const;
    // Replaces the record of the same session.
    void save(const PendingRecordingCreate &record);
    void remove(const QString &sessionId);

private:
    PreferencesStore &m_store;
};

} // namespace murvane
