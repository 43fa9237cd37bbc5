// Recording folders and durable copies.
#include "RecordingDirectories.h"

#include "MurvaneCore/AppURLs.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>

namespace murvane::RecordingDirectories {

QString createRecordingsDirectory()
{
    const std::optional<QString> data = AppURLs::applicationSupportDirectory();
    if (!data)
        throw CommonError("Cannot create directory for recordings", {.domain = Log::Domain::recording});
    const QString folder = QDir(*data).filePath(QStringLiteral("Recordings"));
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            throw CommonError(Log::message("Cannot create directory ", folder), {.domain = Log::Domain::recording});
        Log::debug(Log::message("Recording directory created at: ", folder), {.domain = Log::Domain::recording});
    }
    return folder;
}

QString createRecordingDirectory(const QString &name)
{
    try {
        const QString root = createRecordingsDirectory();
        const QString day = Clock::shared().now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
        const QString folder = QDir(root).filePath(day + QLatin1Char('/') + name);
        if (!QFileInfo::exists(folder) && !QDir().mkpath(folder))
            throw CommonError(Log::message("Cannot create directory ", folder), {.domain = Log::Domain::recording});
        Log::debug("Created new recording directory", {.domain = Log::Domain::recording,
                                                         .configure = [&](Log::Event &event) {
                                                             event.metadata.set(QStringLiteral("Directory"), folder);
                                                         }});
        return folder;
    } catch (const std::exception &error) {
        Log::error(CommonError("Failed to create new recording directory",
                               {.domain = Log::Domain::recording, .underlyingError = makeErrorPtr(error)}),
                   Log::Submission{"recording", "app", "audio", "file_creation"});
        const QString fallback = QDir(QDir::tempPath()).filePath(name);
        QDir().mkpath(fallback);
        return fallback;
    }
}

std::optional<QString> durableAudioDirectory()
{
    const std::optional<QString> data = AppURLs::applicationSupportDirectory();
    if (!data)
        return std::nullopt;
    const QString folder = QDir(*data).filePath(QStringLiteral("Audio"));
    QDir().mkpath(folder);
    return folder;
}

std::optional<QString> durableAudioURL(const QString &recordingId, const QString &fileExtension)
{
    const std::optional<QString> folder = durableAudioDirectory();
    if (!folder || !isSafePathComponent(recordingId + QLatin1Char('.') + fileExtension))
        return std::nullopt;
    return QDir(*folder).filePath(recordingId + QLatin1Char('.') + fileExtension);
}

std::optional<QString> durableAudioCopy(const QString &recordingId)
{
    const std::optional<QString> folder = durableAudioDirectory();
    if (!folder)
        return std::nullopt;
    const QFileInfoList entries = QDir(*folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.completeBaseName() == recordingId)
            return entry.filePath();
    }
    return std::nullopt;
}

bool writeDurableAudioCopy(const QString &recordingId, const QString &sourcePath)
{
    if (!QFileInfo::exists(sourcePath))
        return false;
    if (durableAudioCopy(recordingId))
        return true;
    const std::optional<QString> target = durableAudioURL(recordingId, QFileInfo(sourcePath).suffix());
    if (!target)
        return false;
    // Copy beside the target and rename, so a half-written copy never carries the final name.
    const QString partial = *target + QStringLiteral(".partial");
    QFile::remove(partial);
    QFile source(sourcePath);
    bool copied = source.copy(partial);
    QString reason = source.errorString();
    bool outOfSpace = false;
    if (copied) {
        copied = QFile::rename(partial, *target);
        if (!copied)
            reason = QStringLiteral("Cannot rename the copy");
    } else {
        // QFile reports a full disk only through its text; ask the volume directly.
        const std::optional<quint64> free = freeDiskBytes();
        outOfSpace = source.error() != QFileDevice::NoError && free && *free < quint64(QFileInfo(sourcePath).size());
    }
    if (copied)
        return true;
    QFile::remove(partial);
    Log::warning(Log::message("Failed to write durable audio copy for ", recordingId, ": ", reason),
                 {.domain = Log::Domain::recording});
    if (outOfSpace) {
        NotificationCenter::defaultCenter().post(localAudioSaveFailedLowDisk, nullptr,
                                                 {{QStringLiteral("recordingId"), recordingId}});
    }
    return false;
}

bool isSafePathComponent(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return false;
    return name.toUtf8().size() <= 255;
}

std::optional<quint64> freeDiskBytes()
{
    struct statvfs info;
    const QByteArray home = QFile::encodeName(QDir::homePath());
    if (::statvfs(home.constData(), &info) != 0)
        return std::nullopt;
    return quint64(info.f_bavail) * quint64(info.f_frsize);
}

} // namespace murvane::RecordingDirectories
