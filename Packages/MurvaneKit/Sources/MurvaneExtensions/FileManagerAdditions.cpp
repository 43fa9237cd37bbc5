// File-system operations and the firmlink table.
#include "MurvaneExtensions/FileManagerAdditions.h"

#include "MurvaneExtensions/PathStrings.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Files/CheckedSave.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace murvane::FileManager {

namespace {

void throwFilesystemError(const std::error_code &error, const QString &path)
{
    throw posixError(error.value(), path);
}

QUrl fileURLWithConvertedPath(const QUrl &url, QString (*convert)(const QString &))
{
    if (!url.isLocalFile())
        return url;
    return QUrl::fromLocalFile(convert(url.toLocalFile()));
}

} // namespace

PlatformError posixError(int code, const QString &path)
{
    QVariantMap info{{QStringLiteral("NSLocalizedDescription"), QString::fromLocal8Bit(std::strerror(code))}};
    if (!path.isEmpty())
        info.insert(QStringLiteral("NSFilePath"), path);
    return PlatformError(QStringLiteral("NSPOSIXErrorDomain"), code, info);
}

void makeExecutable(const QString &path)
{
    struct stat info;
    int failure = 0;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        failure = errno;
    else if (::chmod(QFile::encodeName(path).constData(), 0755) != 0)
        failure = errno;
    if (failure == 0)
        return;
    Log::Message anchor("Inaccessible path at ");
    anchor.append(Log::Message::Fragment{path, Log::Message::Mask::hash(4)});
    throw Log::debug(CommonError("Unable to make file executable",
                                 {.helpAnchor = anchor, .underlyingError = makeErrorPtr(posixError(failure, path))}),
                     Log::Submission{"kit", "url", "executable", "create"});
}

std::optional<qint64> fileSize(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        Log::warning(CommonError("Unable to retrieve file size", {.underlyingError = makeErrorPtr(posixError(errno, path))}),
                     false);
        return std::nullopt;
    }
    return qint64(info.st_size);
}

std::optional<qint64> folderSize(const QString &path)
{
    const QFileInfo folder(path);
    if (!folder.isDir() || !folder.isReadable()) {
        const int code = !folder.exists() ? ENOENT : (!folder.isDir() ? ENOTDIR : EACCES);
        Log::warning(CommonError("Unable to retrieve folder size", {.underlyingError = makeErrorPtr(posixError(code, path))}),
                     false);
        return std::nullopt;
    }
    std::optional<qint64> total;
    QDirIterator iterator(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
    const QDir base(path);
    while (iterator.hasNext()) {
        iterator.next();
        const QString joined = String::appendingPathComponent(path, base.relativeFilePath(iterator.filePath()));
        if (const auto entrySize = fileSize(joined))
            total = total.value_or(0) + *entrySize;
    }
    return total;
}

std::optional<qint64> size(const QString &path)
{
    return directoryExists(path) ? folderSize(path) : fileSize(path);
}

QUrl createTemporaryDirectory()
{
    const QString path = String::appendingPathComponent(
        QDir::tempPath(), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        throwFilesystemError(error, path);
    return QUrl::fromLocalFile(path);
}

bool directoryExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool directoryExists(const QUrl &url)
{
    return directoryExists(url.toLocalFile());
}

void removeDirectoryIfExists(const QUrl &url)
{
    const QString path = url.toLocalFile();
    if (!directoryExists(path))
        return;
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        throwFilesystemError(error, path);
}

bool replaceItem(const QUrl &destination, const QUrl &source)
{
    namespace fs = std::filesystem;
    const QString destinationPath = destination.toLocalFile();
    const fs::path target(QFile::encodeName(destinationPath).toStdString());
    std::error_code error;
    const bool existed = fs::exists(fs::symlink_status(target, error));
    if (existed) {
        fs::remove_all(target, error);
        if (error)
            throwFilesystemError(error, destinationPath);
    }
    fs::create_directories(target.parent_path(), error);
    if (error)
        throwFilesystemError(error, destinationPath);
    fs::copy(fs::path(QFile::encodeName(source.toLocalFile()).toStdString()), target,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error)
        throwFilesystemError(error, destinationPath);
    return existed;
}

QUrl uniqueURL(const QUrl &url)
{
    const QString path = url.toLocalFile();
    const QString extension = String::pathExtension(path);
    const QString base = String::lastPathComponent(String::deletingPathExtension(path));
    const QString directory = String::deletingLastPathComponent(path);
    QString candidate = path;
    for (qint64 n = 1; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n) {
        const QString name = extension.isEmpty() ? QStringLiteral("%1-%2").arg(base).arg(n)
                                                 : QStringLiteral("%1-%2.%3").arg(base).arg(n).arg(extension);
        candidate = String::appendingPathComponent(directory, name);
    }
    return QUrl::fromLocalFile(candidate);
}

QString uniquePath(const QString &path)
{
    return uniqueURL(QUrl::fromLocalFile(path)).toLocalFile();
}

std::optional<QUrl> url(SearchPathDirectory directory, SearchPathType type)
{
    QStandardPaths::StandardLocation location = QStandardPaths::HomeLocation;
    switch (directory) {
    case SearchPathDirectory::desktop: location = QStandardPaths::DesktopLocation; break;
    case SearchPathDirectory::documents: location = QStandardPaths::DocumentsLocation; break;
    case SearchPathDirectory::downloads: location = QStandardPaths::DownloadLocation; break;
    case SearchPathDirectory::library: location = QStandardPaths::GenericDataLocation; break;
    case SearchPathDirectory::applicationSupport: location = QStandardPaths::AppDataLocation; break;
    case SearchPathDirectory::caches: location = QStandardPaths::GenericCacheLocation; break;
    case SearchPathDirectory::movies: location = QStandardPaths::MoviesLocation; break;
    case SearchPathDirectory::music: location = QStandardPaths::MusicLocation; break;
    case SearchPathDirectory::pictures: location = QStandardPaths::PicturesLocation; break;
    }
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty())
        return std::nullopt;
    if (type == SearchPathType::firmlink)
        return QUrl::fromLocalFile(firmlinkPath(path));
    return QUrl::fromLocalFile(path);
}

QUrl desktopDirectory()
{
    return url(SearchPathDirectory::desktop)
        .value_or(QUrl::fromLocalFile(String::appendingPathComponent(QDir::homePath(), QStringLiteral("Desktop"))));
}

QUrl libraryDirectory()
{
    return url(SearchPathDirectory::library)
        .value_or(QUrl::fromLocalFile(String::appendingPathComponent(QDir::homePath(), QStringLiteral("Library"))));
}

QUrl downloadsDirectory()
{
    return QUrl::fromLocalFile(String::appendingPathComponent(QDir::homePath(), QStringLiteral("Downloads")));
}

QList<Firmlink> parseFirmlinks(const QString &text)
{
    static const QRegularExpression newline(QStringLiteral("\\R"));
    QList<Firmlink> table;
    for (const QString &line : text.split(newline)) {
        QStringList fields;
        for (const QString &field : line.split(QChar(u'\t'))) {
            QString trimmedField = field;
            while (!trimmedField.isEmpty() && (trimmedField.front() == u' ' || trimmedField.front() == u'\t'))
                trimmedField.remove(0, 1);
            while (!trimmedField.isEmpty() && (trimmedField.back() == u' ' || trimmedField.back() == u'\t'))
                trimmedField.chop(1);
            if (!trimmedField.isEmpty())
                fields.append(trimmedField);
        }
        if (fields.size() != 2)
            continue;
        Firmlink entry;
        entry.source = fields[0];
        entry.destination = String::appendingPathComponent(QString::fromLatin1(kDataVolumeRoot), fields[1]);
        entry.sourceComponents = String::pathComponents(entry.source);
        entry.destinationComponents = String::pathComponents(entry.destination);
        table.append(entry);
    }
    return table;
}

const QList<Firmlink> &firmlinks()
{
    static const QList<Firmlink> table = [] {
        QFile file(QString::fromLatin1(kFirmlinksFile));
        if (!file.open(QIODevice::ReadOnly))
            return QList<Firmlink>();
        return parseFirmlinks(QString::fromUtf8(file.readAll()));
    }();
    return table;
}

// The path with its leading `from` component prefix of the first matching entry replaced by `to`.
static QString translateFirmlinkPrefix(const QString &path, const QList<Firmlink> &table, QString Firmlink::*from,
                                       QString Firmlink::*to)
{
    for (const Firmlink &entry : table) {
        if (path == entry.*from)
            return entry.*to;
        if (path.startsWith(entry.*from + QChar(u'/')))
            return entry.*to + path.mid((entry.*from).size());
    }
    return path;
}

QString firmlinkPath(const QString &path, const QList<Firmlink> &table)
{
    return translateFirmlinkPrefix(path, table, &Firmlink::source, &Firmlink::destination);
}

QString standardPath(const QString &path, const QList<Firmlink> &table)
{
    // Only a whole-component prefix is translated, and only that prefix.
    return translateFirmlinkPrefix(path, table, &Firmlink::destination, &Firmlink::source);
}

QString firmlinkPath(const QString &path)
{
    return firmlinkPath(path, firmlinks());
}

QString standardPath(const QString &path)
{
    return standardPath(path, firmlinks());
}

QUrl firmlinkURL(const QUrl &url)
{
    return fileURLWithConvertedPath(url, static_cast<QString (*)(const QString &)>(&firmlinkPath));
}

QUrl standardURL(const QUrl &url)
{
    return fileURLWithConvertedPath(url, static_cast<QString (*)(const QString &)>(&standardPath));
}

bool writeAll(QFileDevice &file, const QByteArray &bytes)
{
    return files::writeAll(file, bytes);
}

bool commitAll(QSaveFile &file)
{
    return files::commitAll(file);
}

QString writeFailureText(const QFileDevice &file)
{
    return files::writeFailureText(file);
}

} // namespace murvane::FileManager
