// Plain values of the recordings namespace: the date group of a recording, the marker of a
// recording that may have been interrupted, the records kept in the preferences, and the rules
// read off a recording's processing progress.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace murvane::Recordings {

// The group under which the lists show a recording.
class DateCategory
{
public:
    enum class Kind { otherMonth, thisWeek, lastWeek, thisMonth };

    // Against the shared clock's now, in local time.
    explicit DateCategory(const QDateTime &date);
    DateCategory(const QDateTime &date, const QDateTime &now);
    static DateCategory otherMonth(QString text) { return DateCategory(Kind::otherMonth, std::move(text)); }
    static DateCategory of(Kind kind) { return DateCategory(kind, {}); }

    Kind kind() const { return m_kind; }
    // The month's display text for `otherMonth`, else empty.
    const QString &text() const { return m_text; }
    // "This Week", "Last Week", "This Month" or the month text.
    QString title() const;

    friend bool operator==(const DateCategory &, const DateCategory &) = default;

private:
    DateCategory(Kind kind, QString text)
        : m_kind(kind)
        , m_text(std::move(text))
    {
    }
    Kind m_kind = Kind::thisWeek;
    QString m_text;
};

// Dates grouped by their category at `now`: each group holds the positions of its dates, newest
// first (equal dates keep their order); groups ordered by their newest date. Safe on any thread.
using DateGroupIndices = std::pair<DateCategory, QList<int>>;
QList<DateGroupIndices> groupByDate(const QList<QDateTime> &dates, const QDateTime &now);

// The previous calendar week of the same year (a date in the last week of the previous year is not).
bool isInPreviousWeek(const QDateTime &date, const QDateTime &now);

// Written when a recording starts (its recording id is empty until the backend answers) and
// completed with the id and the upload links once it does.
struct InterruptedSessionMarker
{
    QString recordingId;
    QString fullAudioPath;
    QDateTime startedAt;
    // Which session wrote it, and where its audio goes; absent in markers of earlier versions.
    std::optional<QString> sessionId;
    std::optional<QUrl> uploadMediaLink;
    std::optional<QUrl> directUploadLink;

    static InterruptedSessionMarker decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const InterruptedSessionMarker &, const InterruptedSessionMarker &) = default;
};

inline const QString interruptedSessionsKey = QStringLiteral("murvane.recordings.interruptedSessions");
inline const QString saveToICloudKey = QStringLiteral("murvane.recordings.saveToICloud");
inline const QString saveToICloudKeyMigratedKey = QStringLiteral("murvane.recordings.saveToICloudKeyMigrated");
inline const QString legacySaveToICloudKey = QStringLiteral("recordings_saveToICloud");

// Seconds since 2001-01-01 00:00:00 UTC, the stored form of dates in these records.
double referenceDateSeconds(const QDateTime &date);
QDateTime fromReferenceDateSeconds(double seconds);

// The lock file a live session holds in the folder of its full-session file ("owner.lock"): a
// marker whose folder's lock is held belongs to a copy of the program that still records.
QString recordingOwnerLockPath(const QString &fullAudioPath);

QList<InterruptedSessionMarker> loadInterruptedSessionMarkers();
void saveInterruptedSessionMarkers(const QList<InterruptedSessionMarker> &markers);
void removeInterruptedSessionMarker(const QString &recordingId);
// Adds the marker, or replaces the one of the same session.
void upsertInterruptedSessionMarker(const InterruptedSessionMarker &marker);
void removeInterruptedSessionMarkerOfSession(const QString &sessionId);
void migrateSaveToICloudKey();

using Progress = Authorized::MurvaneRecording::RecordingProgress;
using StageStatus = Authorized::MurvaneRecording::StageStatus;

// Every stage completed, failed or skipped.
bool isFinished(const Progress &progress);
// The recording stage failed, or the transcript failed while the summary is not completed.
bool isFailed(const Progress &progress);
// Recording completed, transcript and summary not started.
bool isAwaitingProcessing(const Progress &progress);
// The transcript was skipped and is not being re-analysed.
bool isTranscriptSkipped(const Progress &progress);
// An entry of this computer standing for a recording the backend has not created yet (its audio
// is kept here, not uploaded): "local_id_" and the recording session's id.
inline bool isUncreatedRecordingId(const QString &id)
{
    return id.startsWith(QLatin1String("local_id_"));
}
// recording / 10 + transcript * 40 / 100 + summary * 50 / 100, at most 99; 100 once finished.
qint64 overallPercent(const Progress &progress);
std::optional<Authorized::MurvaneRecording::StageError> firstError(const Progress &progress);

} // namespace murvane::Recordings
