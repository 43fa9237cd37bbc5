// The main bundle of the running program, made from the build's constants.
#include "MurvaneCore/Bundle.h"

#include "MurvaneCore/AppFlavor.h"
#include "MurvaneCore/BuildConstants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <cstring>
#include <mutex>

namespace murvane {

namespace bundle_detail {
// Guards mainOverride, which main() reads and setMainForTesting() writes.
std::mutex mainMutex;
std::optional<Bundle> mainOverride;

// Reads the build constant directly and must not ask AppFlavor::current(): that calls
// Bundle::main(), which comes back here, and the calls would never end. AppFlavor::current() maps
// the identifier back, so "internal" here ends as the internal flavour; any other constant gets
// the release identifier.
QString configuredIdentifier()
{
    if (std::strcmp(BuildConstants::flavor, "debug") == 0)
        return QStringLiteral("murvane.ai.macos.debug");
    if (std::strcmp(BuildConstants::flavor, "internal") == 0)
        return QStringLiteral("murvane.ai.macos.internal");
    return QStringLiteral("murvane.ai.macos");
}

Bundle configuredBundle()
{
    QHash<QString, QString> info;
    info.insert(QStringLiteral("CFBundleName"), QStringLiteral("Murvane"));
    info.insert(QStringLiteral("CFBundleDisplayName"), QStringLiteral("Murvane"));
    info.insert(QStringLiteral("CFBundleShortVersionString"), QString::fromUtf8(BuildConstants::version));
    info.insert(QStringLiteral("CFBundleVersion"), QString::fromUtf8(BuildConstants::buildNumber));
    info.insert(QStringLiteral("DTSDKName"), QStringLiteral("linux"));
    // Left out when empty, so infoString() answers none instead of an empty text.
    if (std::strlen(BuildConstants::gitCommit) > 0)
        info.insert(QStringLiteral("GITCommitHash"), QString::fromUtf8(BuildConstants::gitCommit));
    // The program's folder is known only once the application object exists. Before that the path
    // is empty; as the bundle is made anew on each main() call, later calls pick it up.
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return Bundle(configuredIdentifier(), info, path);
}
} // namespace bundle_detail

Bundle::Bundle(std::optional<QString> identifier, QHash<QString, QString> info, QString path)
    : m_identifier(std::move(identifier))
    , m_info(std::move(info))
    , m_path(std::move(path))
{
}

// Returns a copy, so a caller's bundle stays valid when the override changes. The lock is released
// before the configured bundle is built.
Bundle Bundle::main()
{
    {
        std::lock_guard lock(bundle_detail::mainMutex);
        if (bundle_detail::mainOverride)
            return *bundle_detail::mainOverride;
    }
    return bundle_detail::configuredBundle();
}

// Passing none removes the override. Flavour, folder names and URL schemes follow at once, since
// they ask main() each time.
void Bundle::setMainForTesting(std::optional<Bundle> bundle)
{
    std::lock_guard lock(bundle_detail::mainMutex);
    bundle_detail::mainOverride = std::move(bundle);
}

std::optional<QString> Bundle::infoString(const QString &key) const
{
    const auto it = m_info.constFind(key);
    if (it == m_info.constEnd())
        return std::nullopt;
    return *it;
}

QString Bundle::name() const
{
    if (auto value = infoString(QStringLiteral("CFBundleName")))
        return *value;
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// None unless both parts are present. Version 1.4.0 with build 212 gives "1.4.0-debug.212" in a
// debug build and "1.4.0-212" in a release. The flavour comes from the main bundle, even when this
// object is another one.
std::optional<QString> Bundle::fullVersionString() const
{
    const auto version = shortVersion();
    const auto buildNumber = build();
    if (!version || !buildNumber)
        return std::nullopt;
    const AppFlavor flavor = AppFlavor::current();
    QString text = *version + QLatin1Char('-');
    if (flavor == AppFlavor::debug || flavor == AppFlavor::internal || flavor == AppFlavor::test)
        text += flavor.rawValue() + QLatin1Char('.');
    return text + *buildNumber;
}

// Always yields a text, with placeholders for missing parts: a release build 212 of 1.4.0 without
// a commit reads "linux • v1.4.0-212 • dev".
QString Bundle::buildInfo() const
{
    const AppFlavor flavor = AppFlavor::current();
    QString label;
    switch (flavor) {
    case AppFlavor::debug:
    case AppFlavor::test:
    case AppFlavor::internal: label = flavor.rawValue(); break;
    default: label = AppSource::current().distributionLabel(); break;
    }
    const QString separator = QStringLiteral(" \u2022 ");
    return label + separator + QLatin1Char('v') + shortVersion().value_or(QStringLiteral("?")) + QLatin1Char('-')
           + build().value_or(QStringLiteral("?")) + separator + gitCommitHash().value_or(QStringLiteral("dev"));
}

bool Bundle::isTranslocated() const
{
    // Compares whole path components, so a folder called "AppTranslocation2" does not match.
    return QDir::fromNativeSeparators(m_path).split(QLatin1Char('/')).contains(QStringLiteral("AppTranslocation"));
}

bool Bundle::isOnReadOnlyVolume() const
{
    if (m_path.isEmpty())
        return false;
    const QStorageInfo storage(m_path);
    return storage.isValid() && storage.isReadOnly();
}

// Test and iOS share the release scheme; only debug and internal have their own.
QString Bundle::urlScheme()
{
    switch (AppFlavor::current()) {
    case AppFlavor::debug: return QStringLiteral("murvanedebug");
    case AppFlavor::internal: return QStringLiteral("murvaneinternal");
    default: return QStringLiteral("murvane");
    }
}

// Built from the web domain, with the flavour appended for debug and internal only.
QString Bundle::alternateURLScheme()
{
    const QString domain = QString::fromUtf8(BuildConstants::webDomain);
    switch (AppFlavor::current()) {
    case AppFlavor::debug: return domain + QStringLiteral(".debug");
    case AppFlavor::internal: return domain + QStringLiteral(".internal");
    default: return domain;
    }
}

} // namespace murvane
