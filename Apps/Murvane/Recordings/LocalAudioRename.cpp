// Renaming a local copy once its recording's title is known.
#include "Murvane/Recordings/LocalAudioRename.h"

#include "Murvane/Recordings/LocalFolderCopy.h"

#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneRecording/RecordingDirectories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace murvane::LocalAudioRename {

void markAwaitingTitle(const QString &recordingId, const QString &path)
{
    PreferencesStore::standard().transaction([&](QVariantMap &values) {
        QVariantMap waiting = values.value(awaitingTitleKey).toMap();
        waiting.insert(recordingId, path);
        values.insert(awaitingTitleKey, waiting);
    });
}

void renameWithTitle(const QString &recordingId, const QString &title)
{
    PreferencesStore &preferences = PreferencesStore::standard();
    const QVariant format = preferences.value(nameFormatKey);
    if (format.typeId() != QMetaType::QString
        || localRecordingNameFormatFromRaw(format.toString()) != LocalRecordingNameFormat::dateTimeTitle)
        return;
    std::optional<QString> path;
    preferences.transaction([&](QVariantMap &values) {
        QVariantMap waiting = values.value(awaitingTitleKey).toMap();
        const QVariant entry = waiting.take(recordingId);
        if (!entry.isValid())
            return;
        path = entry.toString();
        values.insert(awaitingTitleKey, waiting);
    });
    if (!path)
        return;
    const QFileInfo file(*path);
    if (path->isEmpty() || !file.isFile()) {
        Log::debug("Local audio rename skipped — file no longer at the recorded path",
                   {.domain = Log::Domain::recording});
        return;
    }
    const QDir folder = file.absoluteDir();
    const QString extension = file.suffix();
    const QDateTime created = file.birthTime().isValid() ? file.birthTime() : Clock::shared().now();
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
