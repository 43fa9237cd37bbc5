// URL additions.
#include "MurvaneExtensions/UrlAdditions.h"

#include "MurvaneExtensions/DateAdditions.h"
#include "MurvaneExtensions/FileManagerAdditions.h"
#include "MurvaneExtensions/Formatters.h"
#include "MurvaneExtensions/PathStrings.h"
#include "MurvaneExtensions/StringAdditions.h"
#include "MurvaneExtensions/StringDigests.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringDecoder>
#include <QUrlQuery>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <sys/stat.h>

namespace murvane::Url {

namespace {

// The URL with its path's last component replaced by `name`.
QUrl replacingLastComponent(const QUrl &url, const QString &name)
{
    // Edits a copy, so the scheme, host, query and fragment survive. path() returns decoded text
    // and setPath() takes decoded text by default, so a percent sign in `name` stands for itself.
    QUrl result = url;
    result.setPath(String::appendingPathComponent(String::deletingLastPathComponent(url.path()), name));
    return result;
}

// A file name cut in two so that callers can insert text before the extension; base + ext gives
// the name back.
struct FileNameParts
{
    QString base;
    QString ext; // with its full stop, or empty
};

FileNameParts fileNameParts(const QUrl &url)
{
    const QString last = String::lastPathComponent(url.path());
    const QString extension = String::pathExtension(last);
    // pathExtension gives no full stop, so it is added here, and only when there is an extension:
    // "report.pdf" becomes "report" and ".pdf", while "README" keeps an empty ext and gains no
    // stray stop.
    return {String::deletingPathExtension(last), extension.isEmpty() ? QString() : QStringLiteral(".") + extension};
}

QStringList urlPathComponents(const QUrl &url)
{
    QStringList components = String::pathComponents(url.path());
    // A trailing slash shows up as a last component "/". Dropping it lets "/a/b/" and "/a/b"
    // compare equal; the size check keeps the root's only component.
    if (components.size() > 1 && components.last() == QStringLiteral("/"))
        components.removeLast();
    return components;
}

QUrl standardizedCanonical(const QUrl &url)
{
    // Other URLs only have their "." and ".." segments resolved as text; the file system path
    // helpers apply to local files alone.
    if (!url.isLocalFile())
        return url.adjusted(QUrl::NormalizePathSegments);
    const QString cleaned = QDir::cleanPath(url.toLocalFile());
    return QUrl::fromLocalFile(FileManager::standardPath(cleaned));
}

std::optional<QFileInfo> existingFileInfo(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    QFileInfo info(url.toLocalFile());
    // exists() follows links and is false for a link whose target is gone, so isSymLink() is asked
    // too and a dangling link still counts as existing.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    return info;
}

bool filesHaveEqualContents(const QString &a, const QString &b)
{
    QFile first(a), second(b);
    // A file that cannot be opened, which includes a directory, counts as different. Comparing
    // sizes first avoids reading files that cannot match, and lets the loop below test only one
    // file for its end.
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    // Reading 64 KiB at a time keeps memory use flat for large files.
    constexpr qint64 chunk = 1 << 16;
    while (!first.atEnd()) {
        if (first.read(chunk) != second.read(chunk))
            return false;
    }
    return true;
}

// A query value's usual text. Floating-point numbers are written as the shortest text that reads
// back the same, with at least one digit after the point ("2.0", "1700000000.0"); QVariant's own
// text would drop the fraction of whole numbers and use exponents from seven digits on.
QString describing(const QVariant &value)
{
    if (value.typeId() == QMetaType::Double)
        return Date::secondsText(value.toDouble());
    if (value.typeId() == QMetaType::Float) {
        const float number = value.toFloat();
        // Infinity and NaN must leave here: to_chars would write "inf" or "nan", and the ".0" rule
        // below would turn them into "inf.0".
        if (!std::isfinite(number))
            return Date::secondsText(double(number));
        char buffer[64];
        // Formats the float itself, not a widened double: 0.1f gives "0.1", where the double would
        // give "0.10000000149011612".
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
        QString text = QString::fromLatin1(buffer, result.ptr - buffer);
        // A whole number comes out bare, so 2 becomes "2.0"; text with an exponent, such as
        // "1e+20", is left alone.
        if (!text.contains(QChar(u'.')) && !text.contains(QChar(u'e')))
            text += QStringLiteral(".0");
        return text;
    }
    return value.toString();
}

} // namespace

QUrl literal(const QString &text, std::source_location location)
{
    // StrictMode refuses malformed text instead of repairing it. The failure branch ends the
    // program through qFatal, so callers never receive an invalid URL.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid()) {
        qFatal("Optional value was nil in %s, at line %u. Hint: %s", location.file_name(), unsigned(location.line()),
               qUtf8Printable(text));
    }
    return url;
}

std::optional<QUrl> withoutScheme(const QUrl &url)
{
    if (url.scheme().isEmpty())
        return url;
    QString rest = url.toString(QUrl::FullyEncoded).mid(url.scheme().size() + 1);
    if (rest.startsWith(QStringLiteral("//")))
        rest.remove(0, 2);
    const QUrl result(rest, QUrl::StrictMode);
    if (rest.isEmpty() || !result.isValid())
        return std::nullopt;
    return result;
}

QUrl withDefaultHTTPSScheme(const QUrl &url)
{
    if (!url.scheme().isEmpty())
        return url;
    const QUrl result(QStringLiteral("https://") + url.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    return result.isValid() ? result : url;
}

std::optional<QUrl> replacingAppScheme(const QUrl &url, const QString &scheme)
{
    // The word may sit anywhere in the scheme, so variants such as "murvane-beta" qualify. A
    // case-sensitive test is enough because QUrl stores schemes in lower case.
    if (!url.isValid() || url.scheme().isEmpty() || !url.scheme().contains(QStringLiteral("murvane")))
        return std::nullopt;
    QUrl result = url;
    result.setScheme(scheme);
    // setScheme() makes the URL invalid when `scheme` has illegal characters, which is reported as
    // nothing.
    if (!result.isValid())
        return std::nullopt;
    return result;
}

bool isSVG(const QUrl &url)
{
    // Looks at the path alone, so an ".svg" inside the query does not count.
    if (String::pathExtension(url.path()).compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0)
        return true;
    if (url.scheme() == QStringLiteral("data")) {
        // A data URL has its media type right after the colon, which is what withoutScheme()
        // leaves at the front. The prefix test also accepts parameters, as in
        // "image/svg+xml;base64,".
        const auto rest = withoutScheme(url);
        return rest && rest->toString(QUrl::FullyEncoded).startsWith(QStringLiteral("image/svg+xml"));
    }
    return false;
}

bool isGoogleServiceHost(const QUrl &url)
{
    const QString host = url.host();
    if (host.isEmpty())
        return false;
    const QStringList labels = host.split(QChar(u'.'), Qt::SkipEmptyParts);
    // The label must match as a whole: "google" counts, "mygoogle" does not.
    const bool hasGoogle = std::any_of(labels.begin(), labels.end(), [](const QString &label) {
        return label.compare(QStringLiteral("google"), Qt::CaseInsensitive) == 0;
    });
    if (!hasGoogle || labels.size() <= 2)
        return false;
    return !labels.first().contains(QStringLiteral("www"));
}

bool isGoogleMeetURL(const QUrl &url, const QString &shortLinkDomain)
{
    // Accepts whatever isGoogleServiceHost() accepts, whether or not "meet" occurs in the URL. The
    // tests below concern the short-link domain only.
    if (isGoogleServiceHost(url))
        return true;
    const QString host = url.host();
    if (host.isEmpty() || !String::containsIgnoringCase(host, shortLinkDomain))
        return false;
    for (const QString &component : urlPathComponents(url)) {
        if (component.compare(QStringLiteral("meet"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return host.split(QChar(u'.')).contains(QStringLiteral("meet"));
}

QList<QueryItem> queryItems(const QUrl &url)
{
    QList<QueryItem> items;
    // A bare "?" is an empty query: no items, not one without a name.
    if (!url.isValid() || !url.hasQuery() || url.query(QUrl::FullyEncoded).isEmpty())
        return items;
    // The encoded query is split before anything is decoded, so an escaped separator stays in its
    // value: "a=1%262" is one item with the value "1&2". Decoding first would cut it in two.
    for (const QString &piece : url.query(QUrl::FullyEncoded).split(QChar(u'&'))) {
        const qsizetype equals = piece.indexOf(QChar(u'='));
        // Not QUrl::fromPercentEncoding: it drops a leading byte-order mark, which belongs to the text.
        const auto decode = [](const QString &text) -> QString {
            QStringDecoder utf8(QStringDecoder::Utf8,
                                QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
            return utf8.decode(QByteArray::fromPercentEncoding(text.toUtf8()));
        };
        // Only the first "=" separates, so "a=b=c" has the value "b=c". "a" has no value while
        // "a=" has an empty one; callers can tell them apart.
        if (equals < 0)
            items.append(QueryItem{decode(piece), std::nullopt});
        else
            items.append(QueryItem{decode(piece.left(equals)), decode(piece.mid(equals + 1))});
    }
    return items;
}

std::optional<QueryItem> queryItem(const QUrl &url, const QString &name)
{
    // When a name occurs more than once, the first item wins. Names are compared decoded and with
    // case.
    for (const QueryItem &item : queryItems(url)) {
        if (item.name == name)
            return item;
    }
    return std::nullopt;
}

std::optional<QUrl> settingQueryItems(const QUrl &url, const QList<std::pair<QString, QVariant>> &items)
{
    // With no items the URL comes back untouched, keeping any query it has, and even an invalid
    // URL is passed through.
    if (items.isEmpty())
        return url;
    if (!url.isValid())
        return std::nullopt;
    // Separators and percent signs inside a name or value are encoded, so each pair stays one item;
    // "+" too, so servers that read it as a space (form decoding) get it back exactly.
    const auto encoded = [](QString text) {
        // The percent sign must go first, or it would encode the escapes added after it: "50%&"
        // becomes "50%25%26", but with "&" replaced first it would end as "50%25%2526".
        return text.replace(QChar(u'%'), QStringLiteral("%25"))
            .replace(QChar(u'&'), QStringLiteral("%26"))
            .replace(QChar(u'='), QStringLiteral("%3D"))
            .replace(QChar(u'#'), QStringLiteral("%23"))
            .replace(QChar(u'+'), QStringLiteral("%2B"));
    };
    QUrlQuery query;
    for (const auto &[name, value] : items)
        query.addQueryItem(encoded(name), encoded(describing(value)));
    QUrl result = url;
    // Replaces the whole query; items already in the URL are not merged. This holds for
    // appendingQueryParameters() as well, which ends here.
    result.setQuery(query);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

std::optional<QUrl> appendingQueryParameters(const QUrl &url, const QVariantMap &parameters)
{
    QList<std::pair<QString, QVariant>> items;
    // QVariantMap iterates in key order, so the query is sorted by name whatever the insertion
    // order: b=1 and a=2 give "a=2&b=1".
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        items.append({it.key(), it.value()});
    return settingQueryItems(url, items);
}

bool isAncestor(const QUrl &url, const QUrl &of)
{
    // Both sides are normalized the same way first, so that dot segments and trailing slashes do
    // not affect the result. Only path components are compared, not schemes or hosts.
    const QStringList a = urlPathComponents(standardizedCanonical(url));
    const QStringList b = urlPathComponents(standardizedCanonical(of));
    // A path of equal length cannot lie below the other, so a URL is not its own ancestor.
    if (a.size() >= b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Comparing whole components keeps "/a/b" from passing as an ancestor of "/a/bc", which a
        // text prefix test would allow.
        if (a[i] != b[i])
            return false;
    }
    return true;
}

bool isInSystemApplications(const QUrl &url)
{
    return isAncestor(QUrl::fromLocalFile(QStringLiteral("/System/Applications")), url);
}

bool isInCoreServices(const QUrl &url)
{
    return isAncestor(QUrl::fromLocalFile(QStringLiteral("/System/Library/CoreServices")), url);
}

bool isSameFile(const QUrl &url, const QUrl &other)
{
    // Non-file URLs are never the same file, even when identical.
    if (!url.isLocalFile() || !other.isLocalFile())
        return false;
    return canonicalFileURL(url) == canonicalFileURL(other);
}

QUrl canonicalFileURL(const QUrl &url)
{
    return FileManager::standardURL(url);
}

QUrl dataVolumeFileURL(const QUrl &url)
{
    return FileManager::firmlinkURL(url);
}

std::optional<QString> resourceName(const QUrl &url)
{
    const auto info = existingFileInfo(url);
    if (!info)
        return std::nullopt;
    return info->fileName().isEmpty() ? QStringLiteral("/") : info->fileName();
}

std::optional<QString> localizedName(const QUrl &url)
{
    return resourceName(url);
}

std::optional<QString> typeIdentifier(const QUrl &url)
{
    const auto info = existingFileInfo(url);
    if (!info)
        return std::nullopt;
    // The result is a MIME name such as "image/png", and that is also what resourceValue() returns
    // for NSURLTypeIdentifierKey.
    return QMimeDatabase().mimeTypeForFile(*info).name();
}

std::optional<qint64> fileSize(const QUrl &url)
{
    const auto info = existingFileInfo(url);
    // A directory has no size here, so formattedFileSize() gives nothing for it either.
    if (!info || info->isDir())
        return std::nullopt;
    return info->size();
}

std::optional<qint64> fileAllocatedSize(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    struct stat status;
    // stat follows links, so a link reports its target's allocation and a dangling one gives
    // nothing.
    if (::stat(QFile::encodeName(url.toLocalFile()).constData(), &status) != 0 || S_ISDIR(status.st_mode))
        return std::nullopt;
    // st_blocks counts units of 512 bytes whatever the file system's own block size: 8 blocks are
    // 4096 bytes, even for a one-byte file. A sparse file can come out smaller than its
    // fileSize().
    return qint64(status.st_blocks) * 512;
}

QString formattedByteCount(qint64 bytes)
{
    const QLocale locale;
    if (bytes == 1)
        return QStringLiteral("1 byte");
    // Negative counts end here too. What passes is at least 1000, so the loop below runs at least
    // once and `unit` is a valid index afterwards.
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(locale.toString(bytes));
    const char *units[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = double(bytes);
    int unit = -1;
    // Units are steps of 1000, not 1024: 1500000 goes to 1500 (KB), then 1.5 (MB). The limit on
    // `unit` stops at PB, so larger values just get a larger number.
    while (value >= 1000 && unit < 4) {
        value /= 1000;
        ++unit;
    }
    // Larger units show more digits: none for KB, one for MB, two from GB on.
    const int decimals = unit == 0 ? 0 : (unit == 1 ? 1 : 2);
    QString number = locale.toString(value, 'f', decimals);
    // Trailing zeros of the fraction are dropped ("2 MB", "1.5 MB").
    if (decimals > 0) {
        // The decimal point comes from the locale, as it may be a comma. It also stops the zero
        // removal before the whole part: "10.0" becomes "10." and then "10".
        const QString point = locale.decimalPoint();
        while (number.endsWith(QChar(u'0')))
            number.chop(1);
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return number + QChar(u' ') + QString::fromLatin1(units[unit]);
}

std::optional<QString> formattedFileSize(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const auto size = fileSize(url);
    if (!size)
        return std::nullopt;
    return formattedByteCount(*size);
}

bool isDirectory(const QUrl &url)
{
    const auto info = existingFileInfo(url);
    // isDir() follows links, so a link to a directory is both a directory here and a link in
    // isSymbolicLink().
    return info && info->isDir();
}

bool isSymbolicLink(const QUrl &url)
{
    const auto info = existingFileInfo(url);
    return info && info->isSymLink();
}

std::optional<QDateTime> creationDate(const QUrl &url)
{
    const auto info = existingFileInfo(url);
    if (!info)
        return std::nullopt;
    const QDateTime birth = info->birthTime();
    // Some file systems record no birth time. The fallback is the time of the last metadata
    // change, which moves when, for example, permissions change.
    return birth.isValid() ? birth.toUTC() : info->metadataChangeTime().toUTC();
}

std::optional<QDateTime> contentModificationDate(const QUrl &url)
{
    const auto info = existingFileInfo(url);
    if (!info)
        return std::nullopt;
    return info->lastModified().toUTC();
}

std::optional<QVariant> resourceValue(const QUrl &url, const QString &key)
{
    // Lifts a typed optional into an optional QVariant, so a missing value stays absent instead of
    // becoming an invalid QVariant.
    auto wrap = [](const auto &value) -> std::optional<QVariant> {
        if (!value)
            return std::nullopt;
        return QVariant::fromValue(*value);
    };
    if (key == QStringLiteral("NSURLNameKey"))
        return wrap(resourceName(url));
    if (key == QStringLiteral("NSURLLocalizedNameKey"))
        return wrap(localizedName(url));
    if (key == QStringLiteral("NSURLTypeIdentifierKey"))
        return wrap(typeIdentifier(url));
    if (key == QStringLiteral("NSURLFileSizeKey"))
        return wrap(fileSize(url));
    if (key == QStringLiteral("NSURLFileAllocatedSizeKey"))
        return wrap(fileAllocatedSize(url));
    // isDirectory() answers false for a missing file as well, so existence is checked separately
    // to return nothing in that case. The symbolic link key does the same.
    if (key == QStringLiteral("NSURLIsDirectoryKey"))
        return existingFileInfo(url) ? std::optional<QVariant>(isDirectory(url)) : std::nullopt;
    if (key == QStringLiteral("NSURLIsSymbolicLinkKey"))
        return existingFileInfo(url) ? std::optional<QVariant>(isSymbolicLink(url)) : std::nullopt;
    if (key == QStringLiteral("NSURLCreationDateKey"))
        return wrap(creationDate(url));
    if (key == QStringLiteral("NSURLContentModificationDateKey"))
        return wrap(contentModificationDate(url));
    // An unknown key looks the same to the caller as a file without the value.
    return std::nullopt;
}

QString cloudStorageRootPath()
{
    // Computed on the first call and kept for the life of the process.
    static const QString path = String::appendingPathComponent(FileManager::libraryDirectory().toLocalFile(),
                                                               QStringLiteral("CloudStorage"));
    return path;
}

bool isInCloudStorage(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    return FileManager::standardPath(url.toLocalFile()).startsWith(cloudStorageRootPath());
}

bool isUbiquitousItem(const QUrl &)
{
    return false;
}

std::optional<QString> ubiquitousItemDownloadingStatus(const QUrl &)
{
    return std::nullopt;
}

std::optional<QString> ubiquitousItemContainerDisplayName(const QUrl &)
{
    return std::nullopt;
}

bool isUbiquitousItemNotDownloaded(const QUrl &url)
{
    // An absent status compares unequal to the text, so an item without a status is not reported
    // as waiting for download.
    return isUbiquitousItem(url) && ubiquitousItemDownloadingStatus(url) == QStringLiteral("NSURLUbiquitousItemDownloadingStatusNotDownloaded");
}

bool isCloudStorageItemNotDownloaded(const QUrl &url)
{
    return isInCloudStorage(url) && ubiquitousItemDownloadingStatus(url) == QStringLiteral("NSURLUbiquitousItemDownloadingStatusNotDownloaded");
}

QUrl removingICloudPlaceholderExtension(const QUrl &url)
{
    // The extension must match exactly, case included; any other URL is returned as it is. Only
    // the last extension is removed.
    if (!url.isLocalFile() || String::pathExtension(url.path()) != iCloudPlaceholderExtension)
        return url;
    QUrl result = url;
    result.setPath(String::deletingPathExtension(url.path()));
    return result;
}

QUrl appendingTimestampToFileName(const QUrl &url)
{
    const FileNameParts parts = fileNameParts(url);
    // Milliseconds become seconds with a fraction: 1700000000123 gives "report-1700000000.123.pdf"
    // for "report.pdf". The extension stays last, so the file type is still recognizable.
    const double seconds = double(Clock::shared().now().toMSecsSinceEpoch()) / 1000.0;
    return replacingLastComponent(url, parts.base + QChar(u'-') + Date::secondsText(seconds) + parts.ext);
}

QUrl appendingToFileName(const QUrl &url, const std::function<QString()> &suffix)
{
    const FileNameParts parts = fileNameParts(url);
    // `suffix` is called once and its text is inserted with no separator, so it must bring its own
    // hyphen or space.
    return replacingLastComponent(url, parts.base + suffix() + parts.ext);
}

QUrl appendingPathComponent(const QUrl &url, const QString &component, bool dated)
{
    QUrl appended = url;
    appended.setPath(String::appendingPathComponent(url.path(), component));
    if (!dated)
        return appended;
    // Splits the appended URL, so the date goes on the new component and not on the last one of
    // `url`.
    const FileNameParts parts = fileNameParts(appended);
    // Read once for both formatters; two readings around midnight could pair one day's date with
    // the next day's time.
    const QDateTime now = Clock::shared().now();
    return replacingLastComponent(appended, parts.base + QChar(u' ') + DateFormatter::dashedYearMonthDate().string(now)
                                               + QStringLiteral(" at ") + DateFormatter::dottedHoursMinutesSeconds().string(now)
                                               + parts.ext);
}

std::optional<QUrl> appendingURLHashToFileName(const QUrl &url)
{
    // The hash covers the full URL, query included, so "logo.png?v=1" and "logo.png?v=2" get
    // different file names, while the same URL gets the same name every time.
    const auto hash = String::sha256(url.toString(QUrl::FullyEncoded));
    if (!hash)
        return std::nullopt;
    const FileNameParts parts = fileNameParts(url);
    return replacingLastComponent(url, parts.base + QChar(u'-') + *hash + parts.ext);
}

QUrl copy(const QUrl &url, const QUrl &to)
{
    namespace fs = std::filesystem;
    QUrl target = to;
    if (QFileInfo::exists(target.toLocalFile())) {
        // An identical file already in place is reused and nothing is written, so repeating a copy
        // does not pile up duplicates. Directories never compare equal and go on to a new name.
        if (filesHaveEqualContents(url.toLocalFile(), target.toLocalFile()))
            return target;
        // A differing target is kept and the copy gets a timestamped name, so callers must use the
        // returned URL rather than `to`.
        target = appendingTimestampToFileName(target);
    }
    std::error_code error;
    // Directories are copied with their contents and links stay links. No overwrite option is set,
    // so a regular file that has meanwhile appeared under the target name causes an error instead
    // of being replaced.
    fs::copy(fs::path(QFile::encodeName(url.toLocalFile()).toStdString()),
             fs::path(QFile::encodeName(target.toLocalFile()).toStdString()),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    // The error_code overload reports failures without throwing its own exception, so they leave
    // here in the FileManager form, naming the target. Parts of a directory copied before the
    // failure stay on disk.
    if (error)
        throw FileManager::posixError(error.value(), target.toLocalFile());
    return target;
}

} // namespace murvane::Url
