// Application-wide values in the standard preferences: the installation date, the review prompt's
// last ask and permission, and the versions the update notes were checked for.
#pragma once

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace murvane {

class AppDefaults
{
public:
    static AppDefaults &shared();

    // Read once from the preferences; a missing or unusable value takes its default, which is
    // stored then.
    QDateTime appInstallationDate() const;
    void setAppInstallationDate(const QDateTime &date);
    std::optional<QDateTime> lastAskForReviewDate() const;
    void setLastAskForReviewDate(const std::optional<QDateTime> &date);
    bool shouldShowReviewAlert() const;
    void setShouldShowReviewAlert(bool show);
    QStringList lastCheckedUpdatesVersion() const;
    void setLastCheckedUpdatesVersion(const QStringList &versions);

    // The creation date of the application-support folder, or now.
    static QDateTime defaultInstallationDate();
};

} // namespace murvane
