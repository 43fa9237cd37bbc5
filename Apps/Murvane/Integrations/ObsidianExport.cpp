/*
 * Writes a recording as a Markdown note into the vault and reports the outcome with a toast.
 * exportToObsidian reads the stored vault path, resolves it to a folder that exists and passes it
 * to writeObsidianNote, which asks obsidianFileName for one candidate name after another. The free
 * name is claimed with an empty file before the content is saved over it, so the order of claim,
 * save and cleanup matters. Nothing is remembered between exports except the stored path; the
 * folder itself shows which names are taken.
 */
#include "Murvane/Integrations/ObsidianExport.h"

#include "Murvane/Integrations/ExportMarkdown.h"
#include "Murvane/Localization/Localization.h"

#include "MurvaneExtensions/FileManagerAdditions.h"
#include "MurvaneExtensions/Graphemes.h"
#include "MurvaneLog/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

namespace murvane::Integrations {

namespace obsidian_export {

// Names tried before giving up (a folder with ten thousand notes of one date and title).
constexpr int maximumNumber = 10000;

// Replaces one character with one character, so the length stays the same: "10:30 A/B" becomes
// "10-30 A-B". A "/" left in the title would make the name point into a subfolder.
QString cleanedTitle(const QString &title)
{
    QString out;
    out.reserve(title.size());
    for (const QChar c : title) {
        if (c == u'/' || c == u':' || c.category() == QChar::Other_Control)
            out += QLatin1Char('-');
        else
            out += c;
    }
    return out;
}

} // namespace obsidian_export

UserDefaultsValue<std::optional<QString>> obsidianVaultPath(PreferencesStore *storage)
{
    return UserDefaultsValue<std::optional<QString>>(UserDefaultsKey("obsidianVaultPath"),
                                                     UserDefaultsRealm("integrations"), storage);
}

std::optional<QString> resolveObsidianVaultURL(PreferencesStore *storage)
{
    const auto path = obsidianVaultPath(storage).value();
    if (!path || path->isEmpty())
        return std::nullopt;
    // isDir follows symbolic links, so a link to a folder is accepted as a vault.
    if (!QFileInfo(*path).isDir())
        return std::nullopt;
    return QDir::cleanPath(*path);
}

QString obsidianFileName(const QDateTime &date, const QString &title, int number)
{
    const QString prefix = QLocale().toString(date.toLocalTime().date(), QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ');
    const QString suffix = (number > 0 ? QLatin1Char(' ') + QString::number(number) : QString()) + QStringLiteral(".md");
    QString cleaned = obsidian_export::cleanedTitle(title);
    cleaned.truncate(Graphemes::offsetAfter(cleaned, 100));
    // Cut whole characters from the end until the whole name fits the file system's limit, with
    // room for the suffix the atomic save gives its temporary file.
    const qsizetype budget = maximumFileNameBytes - saveFileSuffixBytes - QFile::encodeName(prefix).size()
            - QFile::encodeName(suffix).size();
    // With an 11-byte date prefix and ".md" the budget is 255 - 7 - 11 - 3 = 234 bytes, so a title
    // of 100 three-byte characters is cut to 78. A number in the suffix lowers the budget further,
    // which is why the cut is made anew for each number.
    cleaned.truncate(Graphemes::offsetFittingFileNameBytes(cleaned, budget));
    QString name = prefix + cleaned + suffix;
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('-');
    return name;
}

NoteWrite writeObsidianNote(const QString &vaultPath, const MurvaneModelsUI::Recording &recording)
{
    const QByteArray content = MurvaneModelsUI::markdownDocument(recording, true, true, true).toUtf8();
    QDir vault(vaultPath);
    // This must come before mkpath, which creates missing parents and would bring a vanished vault
    // back as an empty folder.
    if (!vault.exists())
        return {{}, QStringLiteral("The vault folder is gone")};
    if (!vault.mkpath(QStringLiteral("Meetings")) || !QFileInfo(vault.filePath(QStringLiteral("Meetings"))).isDir())
        return {{}, QStringLiteral("The folder \"Meetings\" could not be created")};
    const QDir folder(vault.filePath(QStringLiteral("Meetings")));

    for (int number = 0; number <= obsidian_export::maximumNumber; ++number) {
        const QString path = folder.filePath(obsidianFileName(recording.date(), recording.title(), number));
        // The exclusive create claims the name: a file that appeared since the last look, or the
        // user's own note, is never overwritten.
        QFile claim(path);
        if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Tells a taken name from a real failure such as missing write permission. A link
            // whose target is gone reports exists() as false but still blocks the exclusive
            // create, hence the second test.
            const QFileInfo info(path);
            if (info.exists() || info.isSymLink())
                continue;
            return {{}, claim.errorString()};
        }
        claim.close();
        // The save replaces the empty file claimed above, which holds the name until the content
        // is committed.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !FileManager::writeAll(file, content)
            || !FileManager::commitAll(file)) {
            // The reason is read before the cleanup. Removing the claimed file keeps a failed
            // export from leaving a blank note behind.
            const QString error = FileManager::writeFailureText(file);
            file.cancelWriting();
            QFile::remove(path);
            return {{}, error};
        }
        return {path, {}};
    }
    return {{}, QStringLiteral("No free file name for the note")};
}

} // namespace murvane::Integrations

namespace murvane::Recordings {

void exportToObsidian(const MurvaneModelsUI::Recording &recording, ToastPresenter &toasts,
                      const std::function<void()> &openConnectionsSettings, PreferencesStore *storage)
{
    // An unset path means Obsidian was never set up, so the settings open without an error toast;
    // a path that is set but does not resolve is reported below.
    if (!Integrations::obsidianVaultPath(storage).value()) {
        if (openConnectionsSettings)
            openConnectionsSettings();
        return;
    }
    const auto vault = Integrations::resolveObsidianVaultURL(storage);
    if (!vault) {
        toasts.showToast(ToastStyle::failure, localized(QStringLiteral("toast.obsidian.bookmark_stale")), std::nullopt);
        if (openConnectionsSettings)
            openConnectionsSettings();
        return;
    }
    const auto written = Integrations::writeObsidianNote(*vault, recording);
    if (!written.ok()) {
        Log::error(Log::message("Failed to write Obsidian file: ", written.error), {.domain = Log::Domain::integrations});
        toasts.showToast(ToastStyle::failure, localized(QStringLiteral("toast.obsidian.export_failed")), written.error);
        return;
    }
    toasts.showToast(ToastStyle::success, localized(QStringLiteral("toast.obsidian.exported")), std::nullopt);
}

} // namespace murvane::Recordings
