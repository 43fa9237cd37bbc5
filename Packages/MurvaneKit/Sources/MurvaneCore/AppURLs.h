// Where things are: the application's folders (XDG locations), the product's web pages and the
// deployment's addresses. The deep-link vocabulary is in DeepLinkRoutes.h.
#pragma once

#include "MurvanePlatform/Json/EnumTable.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace murvane::AppURLs {

enum class Environment { production, staging };

struct Configuration
{
    Environment environment = Environment::production;
};

// Stores the environment, except in release builds, which always use production.
void configure(const Configuration &configuration);
Environment environment();

struct Reference
{
    // A referral from an e-mail signature of the given package.
    QString signaturePackage;
};

// Deployment addresses (build settings).
QUrl website();
QUrl accountURL();
QUrl helpURL();
QUrl communityURL();
QUrl supportMailURL();
QUrl assistantsSettingsURL();
QUrl storeListingURL();
QString appStoreIdentifier();
QUrl storeReviewURL();

// Folders. The application's own folders are created when missing; nothing when that fails (the
// failure is logged and reported). Each is our name (configDirectoryName(): "murvane", or the
// flavour's) under its XDG folder: data, cache, configuration.
std::optional<QString> applicationSupportDirectory();
std::optional<QString> cacheDirectory();
std::optional<QString> desktopDirectory();
std::optional<QString> configRootDirectory();
std::optional<QString> configDirectory();
QString configDirectoryName();
// Moves a folder of an earlier version to the name it has now, when only the earlier one exists
// (one rename: whole or not at all). True when it moved.
bool moveEarlierFolder(const QString &earlier, const QString &now);

// Web pages with the tracking parameters "utm_source" and "utm_medium".
QUrl webURL(const QString &path);
QUrl privacyPolicyURL();
QUrl termsURL();
QUrl aiUsagePolicyURL();
QUrl updatesURL();
// The support page with the client's identity ("source", "version", "flavor"). The user's tokens
// are never put into it: a URL ends up in browser history, logs and referrers. The page signs the
// user in through the website's own session.
QUrl supportURL();
QUrl websiteURL(const std::optional<Reference> &reference);
// The identifier is escaped as one path segment.
QUrl noteWebURL(const QString &id);
QUrl recapURL(const QString &id);

} // namespace murvane::AppURLs

namespace murvane {
MURVANE_ENUM_TABLE(AppURLs::Environment, {AppURLs::Environment::production, "production"},
                   {AppURLs::Environment::staging, "staging"})
} // namespace murvane
