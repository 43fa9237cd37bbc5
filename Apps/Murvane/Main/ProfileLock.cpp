// The profile's instance lock and what a copy that cannot have it says.
#include "Murvane/Main/ProfileLock.h"
#include "Murvane/Localization/Localization.h"

#include "MurvanePlatform/Preferences/FilePreferencesStore.h"

#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>

namespace murvane::ProfileLock {

std::optional<QString> lockPath(const QString &suite)
{
    const std::optional<QString> preferences = FilePreferencesStore::pathForSuite(suite);
    if (!preferences)
        return std::nullopt;
    return QFileInfo(*preferences).absolutePath() + QLatin1Char('/') + suite + QStringLiteral(".instance.lock");
}

tl::expected<FileLock, FileLock::Refusal> claim(const QString &path, int waitMs)
{
    return FileLock::take(path, waitMs);
}

QString refusalTitle(const FileLock::Refusal &refusal)
{
    return localized(refusal.heldByAnother ? "profile_lock.held.title" : "profile_lock.unmade.title");
}

QString refusalText(const FileLock::Refusal &refusal, const QString &path, const std::optional<QUrl> &link)
{
    QString text = refusal.heldByAnother ? localized("profile_lock.held.message")
                                         : localized("profile_lock.unmade.message").arg(path, refusal.reason);
    return text + linkNotOpened(link);
}

QString linkNotOpened(const std::optional<QUrl> &link)
{
    if (!link)
        return {};
    return QLatin1Char(' ') + localized("profile_lock.link_not_opened").arg(link->toDisplayString());
}

std::unique_ptr<QMessageBox> refusalAlert(const FileLock::Refusal &refusal, const QString &path,
                                          const std::optional<QUrl> &link)
{
    return startRefusalAlert(refusalTitle(refusal), refusalText(refusal, path, link));
}

std::unique_ptr<QMessageBox> startRefusalAlert(const QString &title, const QString &text)
{
    auto alert = std::make_unique<QMessageBox>(QMessageBox::Warning, title, title, QMessageBox::Ok);
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(text);
    // The link and the path are outside text: never read as markup.
    if (auto *informative = alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    return alert;
}

} // namespace murvane::ProfileLock
