// File-system operations: permissions, sizes, temporary folders, copies, free file names, the
// user's standard folders and the firmlink table of systems with a separate data volume.
#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QList>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace murvane {

class PlatformError;

namespace FileManager {

enum class SearchPathType { standard, firmlink };

// The user's standard folders (the platform's search-path directories in the user domain).
enum class SearchPathDirectory { desktop, documents, downloads, library, applicationSupport, caches, movies, music, pictures };

struct Firmlink
{
    QString source;
    QString destination;
    QStringList sourceComponents;
    QStringList destinationComponents;
    friend bool operator==(const Firmlink &, const Firmlink &) = default;
};

inline constexpr const char *kFirmlinksFile = "/usr/share/firmlinks";
inline constexpr const char *kDataVolumeRoot = "/System/Volumes/Data";

// Sets the permissions of the item to 0755; throws a CommonError (logged) when it cannot.
void makeExecutable(const QString &path);
// Sizes in bytes; nothing (and a local warning) when the item cannot be read.
std::optional<qint64> fileSize(const QString &path);
// The sum of the sizes of everything below the folder; nothing when no entry gave a size.
std::optional<qint64> folderSize(const QString &path);
std::optional<qint64> size(const QString &path);

// A new empty folder under the temporary folder; throws PlatformError.
QUrl createTemporaryDirectory();
bool directoryExists(const QString &path);
bool directoryExists(const QUrl &url);
// Removes a folder (recursively) when there is one; a file is left alone. Throws PlatformError.
void removeDirectoryIfExists(const QUrl &url);
// Replaces the destination by a copy of the source, creating its folder; returns whether an item
// was there before. Throws PlatformError.
bool replaceItem(const QUrl &destination, const QUrl &source);
// "a.txt", then "a-1.txt", "a-2.txt" ... (a name without extension gets "a-1").
QUrl uniqueURL(const QUrl &url);
QString uniquePath(const QString &path);

// The checked writes of MurvanePlatform/Files/CheckedSave.h (a short write goes on, a commit after a
// failed flush fails, a full disk names itself), for the callers that reach files through here.
bool writeAll(QFileDevice &file, const QByteArray &bytes);
bool commitAll(QSaveFile &file);
QString writeFailureText(const QFileDevice &file);

std::optional<QUrl> url(SearchPathDirectory directory, SearchPathType type = SearchPathType::standard);
QUrl desktopDirectory();
QUrl libraryDirectory();
QUrl downloadsDirectory();

// The firmlink table, read once from kFirmlinksFile (empty where the file does not exist).
const QList<Firmlink> &firmlinks();
QList<Firmlink> parseFirmlinks(const QString &text);

QString firmlinkPath(const QString &path);
QString standardPath(const QString &path);
QString firmlinkPath(const QString &path, const QList<Firmlink> &table);
QString standardPath(const QString &path, const QList<Firmlink> &table);
QUrl firmlinkURL(const QUrl &url);
QUrl standardURL(const QUrl &url);

// A platform error for an errno value (domain "NSPOSIXErrorDomain").
PlatformError posixError(int code, const QString &path = QString());

} // namespace FileManager
} // namespace murvane
