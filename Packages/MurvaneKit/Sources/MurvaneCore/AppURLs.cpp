// Application folders and web pages.
#include "MurvaneCore/AppURLs.h"

#include "MurvaneCore/AppFlavor.h"
#include "MurvaneCore/Bundle.h"
#include "MurvaneCore/BuildConstants.h"
#include "MurvaneCore/Version.h"
#include "MurvaneExtensions/UrlAdditions.h"
#include "MurvaneLog/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace murvane::AppURLs {

// False covers several outcomes: no earlier folder, a target already in use, or a failed rename.
// The caller cannot tell them apart and must still make sure that the target exists.
bool moveEarlierFolder(const QString &earlier, const QString &now)
{
    const QFileInfo from(earlier);
    // isDir() follows symbolic links, so a link to a folder needs its own test. Such a link is
    // left alone, because a rename would move the link and not the folder behind it.
    if (!from.isDir() || from.isSymLink())
        return false;
    // An empty folder of the new name (another program of ours made it a moment ago) is replaced by
    // the rename; one with anything in it is the one in use, and the earlier one stays as it is.
    if (QFileInfo::exists(now) && !QDir(now).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return false;
    // A rename on one file system: whole or not at all. Two programs starting together race for it,
    // and the loser finds the folder already moved.
    if (std::rename(QFile::encodeName(earlier).constData(), QFile::encodeName(now).constData()) == 0) {
        // Logs just the last path component, since the full path can contain the user's name.
        Log::info(Log::message("Moved an earlier version's folder to its new name (", QFileInfo(now).fileName(), ")"));
        return true;
    }
    // Saved before anything else runs, because the logging calls may overwrite errno. ENOENT means
    // another program has already moved the folder, and EEXIST or ENOTEMPTY that the target was
    // filled after the check above; these are normal outcomes of the race and are not logged.
    const int code = errno;
    if (code != ENOENT && code != EEXIST && code != ENOTEMPTY)
        Log::warning(Log::message("The earlier version's folder could not be moved: ", QString::fromLocal8Bit(std::strerror(code))));
    return false;
}

namespace appurls_detail {
// Atomic, so configure() and environment() may run on different threads. Until configure() stores
// something else, the value is production.
std::atomic<Environment> storedEnvironment{Environment::production};

// Evaluated on each call and not remembered, so folder names follow the environment. Call
// configure() before the first folder is requested: otherwise a debug build starts in
// "murvane-debug" and continues in "murvane-debug-staging".
QString stagingSuffix()
{
    return environment() == Environment::staging ? QStringLiteral("-staging") : QString();
}

// The query replaced by the items; the URL unchanged when no URL results.
QUrl withQuery(const QUrl &url, const QList<std::pair<QString, QVariant>> &items)
{
    return Url::settingQueryItems(url, items).value_or(url);
}

// Expects segments that are already percent-encoded and joins them with exactly one slash: both
// "/app" and "/app/" with "settings" give "/app/settings". The base's query and fragment stay as
// they are.
QUrl appendingPath(QUrl url, const QString &encodedSegments)
{
    QString path = url.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // The default decoded mode would treat a percent sign as plain text and turn "%2F" into
    // "%252F"; tolerant mode keeps existing escapes.
    url.setPath(path + encodedSegments, QUrl::TolerantMode);
    return url;
}

// What differs between the data and the cache folder. The fingerprint word goes into the submitted
// error, which tells the two failures apart. The texts are held as bare pointers, so they must
// outlive the call, as string literals do.
struct FolderTexts
{
    QStandardPaths::StandardLocation location;
    const char *searchFailure;
    const char *createFailure;
    const char *fingerprintWord;
};

// Finds the folder, takes over an earlier one and creates it if needed; each failure is logged and
// returned as none. The caller passes its own source location, so the log names the public
// function and not this helper.
std::optional<QString> applicationFolder(const FolderTexts &texts, std::source_location location)
{
    const auto identifier = Bundle::main().identifier();
    const QString base = QStandardPaths::writableLocation(texts.location);
    if (!identifier || base.isEmpty()) {
        Log::error(Log::message(texts.searchFailure),
                   {.submit = Log::Submission{QStringLiteral("kit"), QStringLiteral("url"), QString::fromLatin1(texts.fingerprintWord), QStringLiteral("search")}},
                   location);
        return std::nullopt;
    }
    // Our own name under each XDG folder ("murvane"); earlier versions named the folder after the
    // bundle identifier, and that folder (recordings, models, caches) moves once to the new name.
    const QString folder = QDir(base).filePath(configDirectoryName());
    // The result is ignored on purpose: whether the folder moved, never existed or could not be
    // moved, mkpath below provides the new one. With the identifier "murvane.ai.macos" in staging,
    // "murvane.ai.macos-staging" becomes "murvane-staging".
    moveEarlierFolder(QDir(base).filePath(*identifier + stagingSuffix()), folder);
    // Cleared so that a failure below does not report a stale code from an earlier call. mkpath
    // also succeeds when the folder already exists.
    errno = 0;
    if (!QDir().mkpath(folder)) {
        // The file system's reason, without the path (it names the user).
        const int code = errno;
        CommonError error(Log::message(texts.createFailure),
                          {.underlyingError = makeErrorPtr(PlatformError(QStringLiteral("NSPOSIXErrorDomain"), code,
                                                                          {{QStringLiteral("NSLocalizedDescription"), QString::fromLocal8Bit(std::strerror(code))}}))},
                          location);
        Log::error(error, Log::Submission{QStringLiteral("kit"), QStringLiteral("url"), QString::fromLatin1(texts.fingerprintWord), QStringLiteral("create")});
        return std::nullopt;
    }
    return folder;
}
} // namespace appurls_detail

// In a release build the request is dropped silently, with no log entry and no result to check.
void configure(const Configuration &configuration)
{
    if (AppFlavor::current() == AppFlavor::release)
        return;
    appurls_detail::storedEnvironment.store(configuration.environment);
}

// Checks the flavour again on reading, because it follows the main bundle, which can be replaced
// after configure() ran. A stored staging value therefore has no effect while the flavour reads as
// release or iOS.
Environment environment()
{
    const AppFlavor flavor = AppFlavor::current();
    if (flavor == AppFlavor::release || flavor == AppFlavor::iOS)
        return Environment::production;
    return appurls_detail::storedEnvironment.load();
}

QUrl website() { return QUrl(QString::fromUtf8(BuildConstants::websiteUrl)); }
QUrl accountURL() { return QUrl(QString::fromUtf8(BuildConstants::accountUrl)); }
QUrl helpURL() { return QUrl(QString::fromUtf8(BuildConstants::helpUrl)); }
QUrl communityURL() { return QUrl(QString::fromUtf8(BuildConstants::communityUrl)); }
QUrl supportMailURL() { return QUrl(QStringLiteral("mailto:") + QString::fromUtf8(BuildConstants::supportMail)); }

// Adds "settings" to the account page's path, replaces the query and selects the section through
// the fragment.
QUrl assistantsSettingsURL()
{
    QUrl url = appurls_detail::withQuery(appurls_detail::appendingPath(accountURL(), QStringLiteral("settings")),
                                         {{QStringLiteral("utm_source"), QStringLiteral("desktop_app")}});
    url.setFragment(QStringLiteral("assistants"));
    return url;
}

QUrl storeListingURL() { return QUrl(QString::fromUtf8(BuildConstants::storeListingUrl)); }
QString appStoreIdentifier() { return QString::fromUtf8(BuildConstants::storeIdentifier); }

QUrl storeReviewURL()
{
    // No platform store here: the review page is the listing page asked to open its review form.
    return appurls_detail::withQuery(storeListingURL(), {{QStringLiteral("action"), QStringLiteral("write-review")}});
}

// The source location is taken here, in the public function, and handed down for the log;
// cacheDirectory() does the same.
std::optional<QString> applicationSupportDirectory()
{
    return appurls_detail::applicationFolder({QStandardPaths::GenericDataLocation, "Cannot find application support directory",
                                              "Cannot create app specific application support directory", "applicationSupport"},
                                             std::source_location::current());
}

std::optional<QString> cacheDirectory()
{
    return appurls_detail::applicationFolder({QStandardPaths::GenericCacheLocation, "Cannot find cache directory",
                                              "Cannot create app specific cache directory", "cache"},
                                             std::source_location::current());
}

// Only looks the location up; nothing is created, and the folder may not exist.
std::optional<QString> desktopDirectory()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return desktop.isEmpty() ? std::nullopt : std::optional(desktop);
}

std::optional<QString> configRootDirectory()
{
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return root.isEmpty() ? std::nullopt : std::optional(root);
}

// Only composes the path below the configuration root: unlike applicationFolder(), it neither
// creates the folder nor moves an earlier one.
std::optional<QString> configDirectory()
{
    const auto root = configRootDirectory();
    return root ? std::optional(QDir(*root).filePath(configDirectoryName())) : std::nullopt;
}

// Also names the data and cache folders, so a change here moves all of them. Identifiers must
// match exactly; any other one, or none, gives "murvane". The staging suffix comes last, as in
// "murvane-internal-staging".
QString configDirectoryName()
{
    const auto identifier = Bundle::main().identifier();
    QString name = QStringLiteral("murvane");
    if (identifier == QStringLiteral("murvane.ai.macos.debug"))
        name = QStringLiteral("murvane-debug");
    else if (identifier == QStringLiteral("murvane.ai.macos.internal"))
        name = QStringLiteral("murvane-internal");
    return name + appurls_detail::stagingSuffix();
}

// The whole path is escaped as a single segment, so "a/b" becomes "a%2Fb"; nested pages cannot be
// reached through this function. For a build identified as "murvane.ai.macos" the parameters are
// utm_source=macos and utm_medium=release.
QUrl webURL(const QString &path)
{
    const QUrl page = appurls_detail::appendingPath(website(), QString::fromLatin1(QUrl::toPercentEncoding(path)));
    return appurls_detail::withQuery(page, {{QStringLiteral("utm_source"), AppSource::current().rawValue()},
                                            {QStringLiteral("utm_medium"), AppFlavor::current().rawValue()}});
}

QUrl privacyPolicyURL() { return webURL(QStringLiteral("privacy")); }
QUrl termsURL() { return webURL(QStringLiteral("terms")); }
QUrl aiUsagePolicyURL() { return webURL(QStringLiteral("ai-usage-policy")); }
QUrl updatesURL() { return webURL(QStringLiteral("updates")); }

QUrl supportURL()
{
    const QUrl page = appurls_detail::appendingPath(website(), QStringLiteral("support"));
    return appurls_detail::withQuery(page, {{QStringLiteral("source"), AppSource::current().rawValue()},
                                            {QStringLiteral("version"), Version::current().description()},
                                            {QStringLiteral("flavor"), AppFlavor::current().rawValue()}});
}

QUrl websiteURL(const std::optional<Reference> &reference)
{
    if (!reference)
        return website();
    // Capitalises each word and lowers the rest: "basic PLUS" becomes "Basic Plus" and the
    // parameter "signatureBasic Plus". Empty pieces from repeated spaces are kept, so the join
    // restores the same spacing.
    QStringList words = reference->signaturePackage.split(QLatin1Char(' '));
    for (QString &word : words) {
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    const QString signature = QStringLiteral("signature") + words.join(QLatin1Char(' '));
    return appurls_detail::withQuery(website(), {{QStringLiteral("ref"), signature}});
}

// Only the identifier is escaped, not the "notes/" before it: "a/b" gives "notes/a%2Fb", so a
// slash in an identifier cannot add a path level.
QUrl noteWebURL(const QString &id)
{
    return appurls_detail::appendingPath(accountURL(), QStringLiteral("notes/") + QString::fromLatin1(QUrl::toPercentEncoding(id)));
}

QUrl recapURL(const QString &id)
{
    return appurls_detail::appendingPath(accountURL(), QStringLiteral("recaps/") + QString::fromLatin1(QUrl::toPercentEncoding(id)));
}

} // namespace murvane::AppURLs
