// URL additions: literals, scheme and host tests, query items, file locations and resource values,
// cloud-storage states, file-name derivations and copying without overwriting.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>
#include <source_location>
#include <utility>

namespace murvane::Url {

struct QueryItem
{
    QString name;
    std::optional<QString> value;
    friend bool operator==(const QueryItem &, const QueryItem &) = default;
};

// The path extension of cloud placeholders.
inline const QString iCloudPlaceholderExtension = QStringLiteral("icloud");
// The short-link domain of the Google Meet provider.
inline const QString meetShortLinkDomain = QStringLiteral("g.co");

// A URL written into the program; one that does not parse stops the program.
QUrl literal(const QString &text, std::source_location location = std::source_location::current());

std::optional<QUrl> withoutScheme(const QUrl &url);
QUrl withDefaultHTTPSScheme(const QUrl &url);
// Moves a deep link between the schemes of the build flavours (scheme must contain "murvane").
std::optional<QUrl> replacingAppScheme(const QUrl &url, const QString &scheme);
bool isSVG(const QUrl &url);
bool isGoogleServiceHost(const QUrl &url);
bool isGoogleMeetURL(const QUrl &url, const QString &shortLinkDomain = meetShortLinkDomain);

QList<QueryItem> queryItems(const QUrl &url);
std::optional<QueryItem> queryItem(const QUrl &url, const QString &name);
// The query replaced by the pairs, values written as text; nothing when no URL results.
std::optional<QUrl> settingQueryItems(const QUrl &url, const QList<std::pair<QString, QVariant>> &items);
std::optional<QUrl> appendingQueryParameters(const QUrl &url, const QVariantMap &parameters);

// File locations (file URLs compared after firmlink canonicalisation).
bool isAncestor(const QUrl &url, const QUrl &of);
bool isInSystemApplications(const QUrl &url);
bool isInCoreServices(const QUrl &url);
bool isSameFile(const QUrl &url, const QUrl &other);
QUrl canonicalFileURL(const QUrl &url);
QUrl dataVolumeFileURL(const QUrl &url);

// Resource values; nothing (or false) when the item cannot be read.
std::optional<QString> resourceName(const QUrl &url);
std::optional<QString> localizedName(const QUrl &url);
// The MIME type name stands in for the platform's type identifier.
std::optional<QString> typeIdentifier(const QUrl &url);
std::optional<qint64> fileSize(const QUrl &url);
std::optional<qint64> fileAllocatedSize(const QUrl &url);
// "12 bytes", "1 KB", "1.5 MB", "2.25 GB" (decimal units).
std::optional<QString> formattedFileSize(const QUrl &url);
QString formattedByteCount(qint64 bytes);
bool isDirectory(const QUrl &url);
bool isSymbolicLink(const QUrl &url);
std::optional<QDateTime> creationDate(const QUrl &url);
std::optional<QDateTime> contentModificationDate(const QUrl &url);
// One of the values above by its key ("NSURLNameKey", "NSURLFileSizeKey", ...).
std::optional<QVariant> resourceValue(const QUrl &url, const QString &key);

// Cloud storage. There is no cloud-documents service here, so items are never ubiquitous.
QString cloudStorageRootPath();
bool isInCloudStorage(const QUrl &url);
bool isUbiquitousItem(const QUrl &url);
std::optional<QString> ubiquitousItemDownloadingStatus(const QUrl &url);
std::optional<QString> ubiquitousItemContainerDisplayName(const QUrl &url);
bool isUbiquitousItemNotDownloaded(const QUrl &url);
bool isCloudStorageItemNotDownloaded(const QUrl &url);
QUrl removingICloudPlaceholderExtension(const QUrl &url);

// File names: "name-<seconds since 1970>.ext", "name<suffix>.ext",
// "<component name> 2024-03-05 at 14.05.09.ext", "name-<sha256 of the URL>.ext".
QUrl appendingTimestampToFileName(const QUrl &url);
QUrl appendingToFileName(const QUrl &url, const std::function<QString()> &suffix);
QUrl appendingPathComponent(const QUrl &url, const QString &component, bool dated);
std::optional<QUrl> appendingURLHashToFileName(const QUrl &url);
// Copies the file; an identical file already at the target is reused, a different one is kept and
// the copy gets a timestamped name. Returns the URL of the copy; throws PlatformError.
QUrl copy(const QUrl &url, const QUrl &to);

} // namespace murvane::Url
