// Where a recording's files live: the recordings folder under the data folder, one folder per
// session, the durable copies of full recordings, and the free-space query of the reports.
#pragma once

#include <QString>

#include <optional>

namespace murvane::RecordingDirectories {

// "Recordings" in the application's data folder, created when missing; throws CommonError
// "Cannot create directory for recordings" when there is no data folder, or the creation error.
QString createRecordingsDirectory();
// Recordings folder + "yyyy-MM-dd" + name, created when missing; never fails (falls back to the
// temporary folder + name, reported).
QString createRecordingDirectory(const QString &name);

// "Audio" in the application's data folder, created when missing; nothing without a data folder.
std::optional<QString> durableAudioDirectory();
std::optional<QString> durableAudioURL(const QString &recordingId, const QString &fileExtension);
std::optional<QString> durableAudioCopy(const QString &recordingId);
// Copies the file unless a copy exists; true when a copy exists afterwards. A full disk posts
// "localAudioSaveFailedLowDisk" with "recordingId" on the default notification centre.
bool writeDurableAudioCopy(const QString &recordingId, const QString &sourcePath);

// Whether an identifier from outside can name one folder or file: not empty, not "." or "..", no
// "/", "\\" or NUL, at most 255 bytes.
bool isSafePathComponent(const QString &name);

// Free bytes of the volume holding the home folder (statvfs); nothing when it cannot tell.
std::optional<quint64> freeDiskBytes();

inline const QString localAudioSaveFailedLowDisk = QStringLiteral("localAudioSaveFailedLowDisk");
inline const QString audioInputChanged = QStringLiteral("audioInputChanged");

} // namespace murvane::RecordingDirectories
