// Renaming a local copy once its recording's title is known.
#include "Murvane/Recordings/LocalAudioRename.h"

#include "Murvane/AppServices/RecordingPreferences.h"
#include "Murvane/Recordings/LocalFolderCopy.h"

#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvaneRecording/RecordingDirectories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace murvane::LocalAudioRename {

namespace {

// When the copy was made from an earlier file it was named by that file's date; a copy on Linux is
// born when copied, so the date in its name, not its own birth, is the one the new name keeps.
QDateTime creationDate(const QFileInfo &file)
{
    const QString stem = file.fileName().left(17);
    QDateTime named = QLocale::c().toDateTime(stem, QStringLiteral("yyyy-MM-dd HHmmss"));
    if (named.isValid())
        return named;
    return file.birthTime().isValid() ? file.birthTime() : Clock::shared().now();
}

} // namespace

void markAwaitingTitle(const QString &recordingId, const QString &path)
{
    QMap<QString, QString> waiting = RecordingPreferences::localAudioAwaitingTitle().value();
    waiting.insert(recordingId, path);
    RecordingPreferences::localAudioAwaitingTitle().setValue(waiting);
}

void renameWithTitle(const QString &recordingId, const QString &title)
{
    if (RecordingPreferences::localRecordingNameFormat() != LocalRecordingNameFormat::dateTimeTitle)
        return;
    QMap<QString, QString> waiting = RecordingPreferences::localAudioAwaitingTitle().value();
    const std::optional<QString> path
            = waiting.contains(recordingId) ? std::optional(waiting.take(recordingId)) : std::nullopt;
    if (!path)
        return;
    // Tried once: the entry goes before the rename.
    RecordingPreferences::localAudioAwaitingTitle().setValue(waiting);
    const QFileInfo file(*path);
    if (path->isEmpty() || !file.isFile()) {
        Log::debug("Local audio rename skipped — file no longer at the recorded path",
                   {.domain = Log::Domain::recording});
        return;
    }
    const QDir folder = file.absoluteDir();
    const QString extension = file.suffix();
    const QDateTime created = creationDate(file);
    // The title comes from the backend: it may name one file of this folder, nothing else.
    const std::optional<QString> safe = LocalFolderCopy::safeTitle(title);
    const QString name = LocalRecordingNaming::fileName(LocalRecordingNameFormat::dateTimeTitle, created, safe,
                                                        extension, file.fileName());
    if (name == file.fileName())
        return;
    const QString base = QFileInfo(name).completeBaseName();
    QString target = folder.filePath(name);
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = folder.filePath(base + QStringLiteral(" (") + QString::number(n) + QStringLiteral(").") + extension);
    QFile moving(file.absoluteFilePath());
    if (moving.rename(target))
        Log::debug(Log::message("Renamed local audio to: ", QFileInfo(target).fileName()),
                   {.domain = Log::Domain::recording});
    else
        Log::warning(Log::message("Local audio rename failed: ", moving.errorString()),
                     {.domain = Log::Domain::recording});
}

} // namespace murvane::LocalAudioRename
