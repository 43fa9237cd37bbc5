// The application defaults.
#include "Murvane/Main/AppDefaults.h"

#include "Murvane/AppServices/AuthorizedViewState.h"

#include "MurvaneCore/AppURLs.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QFileInfo>

namespace murvane {

namespace {
// Reads and writes a few application-wide values in the shared preferences store and keeps no copy
// of its own, so each getter sees what is stored now. The installation date and the review
// permission go through one helper, which writes the default back when the stored value is missing
// or of another type; reading them can therefore also write. The last review request gets no
// default and stays optional. The checked update versions are handed on to AuthorizedViewState.
const QString kInstallationDate = QStringLiteral("vocorinInstallationDate");
const QString kLastAskForReviewDate = QStringLiteral("lastAskForReviewDate");
const QString kShouldShowReviewAlert = QStringLiteral("shouldShowReviewAlert");

// A stored value of the wanted type, else the default, stored.
QVariant appDefault(const QString &key, QMetaType::Type type, const std::function<QVariant()> &fallback)
{
    PreferencesStore &store = PreferencesStore::standard();
    const QVariant stored = store.value(key);
    // The type must match exactly: a date that comes back as text is unusable and is replaced in
    // the store.
    if (stored.isValid() && stored.typeId() == type)
        return stored;
    // Asked only on this path, so the folder is not looked up again once a date is stored.
    const QVariant value = fallback();
    store.setValue(key, value);
    return value;
}
} // namespace

AppDefaults &AppDefaults::shared()
{
    static AppDefaults instance;
    return instance;
}

QDateTime AppDefaults::defaultInstallationDate()
{
    if (auto folder = AppURLs::applicationSupportDirectory()) {
        const QFileInfo info(*folder);
        // Not valid on file systems that record no creation time; the current time is used then,
        // as without a folder.
        const QDateTime created = info.birthTime();
        if (created.isValid())
            return created.toUTC();
    }
    return Clock::shared().now();
}

QDateTime AppDefaults::appInstallationDate() const
{
    return appDefault(kInstallationDate, QMetaType::QDateTime, [] { return QVariant(defaultInstallationDate()); })
            .toDateTime();
}

void AppDefaults::setAppInstallationDate(const QDateTime &date)
{
    PreferencesStore::standard().setValue(kInstallationDate, date);
}

std::optional<QDateTime> AppDefaults::lastAskForReviewDate() const
{
    const QVariant stored = PreferencesStore::standard().value(kLastAskForReviewDate);
    if (stored.typeId() == QMetaType::QDateTime)
        return stored.toDateTime();
    return std::nullopt;
}

void AppDefaults::setLastAskForReviewDate(const std::optional<QDateTime> &date)
{
    // No date removes the key, so the getter goes back to nullopt.
    if (date)
        PreferencesStore::standard().setValue(kLastAskForReviewDate, *date);
    else
        PreferencesStore::standard().removeValue(kLastAskForReviewDate);
}

bool AppDefaults::shouldShowReviewAlert() const
{
    return appDefault(kShouldShowReviewAlert, QMetaType::Bool, [] { return QVariant(true); }).toBool();
}

void AppDefaults::setShouldShowReviewAlert(bool show)
{
    PreferencesStore::standard().setValue(kShouldShowReviewAlert, show);
}

QStringList AppDefaults::lastCheckedUpdatesVersion() const
{
    return AuthorizedViewState::storedLastCheckedUpdatesVersion();
}

void AppDefaults::setLastCheckedUpdatesVersion(const QStringList &versions)
{
    AuthorizedViewState::storeLastCheckedUpdatesVersion(versions);
}

} // namespace murvane
