// Where a recording's files live: the recordings folder under the data folder, one folder per
// session, the durable copies of full recordings, and the free-space query of the reports.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QSet>

#include <exception>
#include <functional>
#include <optional>

namespace murvane::RecordingDirectories {

// "Recordings" in the application's data folder, created when missing; throws CommonError
// "Cannot create directory for recordings" when there is no data folder, or the creation error.
QString createRecordingsDirectory();
// Recordings folder + "yyyy-MM-dd" + name, created when missing. Throws CommonError "Failed to
// create new recording directory" (reported) when it cannot be made or written to, with the file
// system's reason below it (isOutOfSpaceError tells a full disk).
QString createRecordingDirectory(const QString &name);

// "Audio" in the application's data folder, created when missing; nothing without a data folder.
std::optional<QString> durableAudioDirectory();
std::optional<QString> durableAudioURL(const QString &recordingId, const QString &fileExtension);
std::optional<QString> durableAudioCopy(const QString &recordingId);
// Copies the file unless a copy exists; true when a copy exists afterwards. A full disk posts
// "localAudioSaveFailedLowDisk" with "recordingId" on the default notification centre.
bool writeDurableAudioCopy(const QString &recordingId, const QString &sourcePath);

// Deletes the durable copy of a recording when there is one; throws CommonError when that fails.
void removeDurableAudioCopy(const QString &recordingId);
// Every durable copy and every full-session file ("full_*") below the recordings folder.
QStringList localAudioFiles();
qint64 localAudioStorageBytes();
// What a clear of the local audio must leave: the audio of recordings that are still running, whose
// upload is pending or that an interrupted-session marker names.
struct KeptLocalAudio
{
    QSet<QString> recordingIds; // durable copies "<id>.<ext>" and session folders named so
    QSet<QString> sessionIds; // session folders named so (any case)
    QSet<QString> files; // absolute paths; their folders are kept whole
};
// Deletes them; answers the bytes freed by the removals that succeeded. `kept` is asked again before
// each folder, so a recording that starts while the walk runs keeps its files. A durable copy is
// named after its recording ("<id>.<ext>", "<id>.<ext>.partial" while written). Links are neither
// followed nor removed.
qint64 deleteLocalAudioFiles(const std::function<KeptLocalAudio()> &kept = {});
// A full disk (ENOSPC, EDQUOT), also as the underlying error of another error.
bool isOutOfSpaceError(const std::exception &error);

// Whether an identifier from outside can name one folder or file: not empty, not "." or "..", no
// "/", "\\" or NUL, at most 255 bytes.
bool isSafePathComponent(const QString &name);

// Free bytes of the volume holding the home folder (statvfs); nothing when it cannot tell.
std::optional<quint64> freeDiskBytes();

inline const QString localAudioSaveFailedLowDisk = QStringLiteral("localAudioSaveFailedLowDisk");
inline const QString audioInputChanged = QStringLiteral("audioInputChanged");

} // namespace murvane::RecordingDirectories

namespace murvane {

enum class LocalRecordingNameFormat { dateTime, dateTimeTitle, legacy };
QString rawValue(LocalRecordingNameFormat format);
std::optional<LocalRecordingNameFormat> localRecordingNameFormatFromRaw(const QString &raw);

namespace LocalRecordingNaming {
// The longest file name, in bytes of the file system's encoding, and the room kept in it for the
// number " (9999)" that a copy of an existing name gets.
inline constexpr qsizetype maximumFileNameBytes = 255;
inline constexpr qsizetype collisionSuffixBytes = 7;
// "yyyy-MM-dd HHmmss[ title].ext" (local time), the title cut at a character so that the whole
// name and a collision number fit the limit; legacy keeps the legacy name.
QString fileName(LocalRecordingNameFormat format, const QDateTime &date, const std::optional<QString> &title,
                 const QString &fileExtension, const QString &legacyName);
// The title with / \ : ? % * | " < > and line breaks turned into spaces, trimmed, at most 80
// characters; nothing when empty.
std::optional<QString> sanitizedTitle(const std::optional<QString> &title);
} // namespace LocalRecordingNaming

namespace PlaybackSource {
// The local file when preferred and present, else the remote address, else the local file.
std::optional<QUrl> resolve(bool preferLocal, const std::optional<QUrl> &localURL, const std::optional<QUrl> &remoteURL);
} // namespace PlaybackSource

} // namespace murvane
