// The application's text tables and the language choice.
#include "Murvane/Localization/Localization.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QHash>
#include <QLocale>

#include <mutex>
#include <optional>

namespace murvane {

namespace {

using TextTable = QHash<QString, QString>;

const QHash<QString, TextTable> &textTables()
{
    static const QHash<QString, TextTable> tables{
            {QStringLiteral("en"),
             {
                     {QStringLiteral("auth.signin.error.deeplink_failed"), QStringLiteral("Could not sign you in from the link")},
                     {QStringLiteral("toast.action.details"), QStringLiteral("Details")},
                     {QStringLiteral("app.action.retry"), QStringLiteral("Retry")},
                     {QStringLiteral("app.action.copied"), QStringLiteral("Copied")},
                     {QStringLiteral("app.action.open"), QStringLiteral("Open")},
                     {QStringLiteral("import.toast.note_ready"), QStringLiteral("Your note is ready")},
                     {QStringLiteral("app.action.cancel"), QStringLiteral("Cancel")},
                     {QStringLiteral("recording.auto_stop.title"), QStringLiteral("Stopping the recording")},
                     {QStringLiteral("recording.auto_stop.subtitle.generic"),
                      QStringLiteral("The meeting seems to have ended")},
                     {QStringLiteral("recording.local_audio.low_disk.title"), QStringLiteral("Not enough disk space")},
                     {QStringLiteral("recording.local_audio.low_disk.message"),
                      QStringLiteral("The recording's local audio copy could not be saved.")},
                     {QStringLiteral("notes.view_mode.list"), QStringLiteral("List")},
                     {QStringLiteral("notes.view_mode.tiles"), QStringLiteral("Tiles")},
                     {QStringLiteral("notes.view_mode.timeline"), QStringLiteral("Timeline")},
                     {QStringLiteral("recording.slack.post_title"), QStringLiteral("Posting to Slack…")},
                     {QStringLiteral("recording.slack.posted"), QStringLiteral("Posted to %1")},
                     {QStringLiteral("recording.slack.sent"), QStringLiteral("Sent to %1")},
                     {QStringLiteral("recording.slack.failed"), QStringLiteral("Could not post to Slack")},
                     {QStringLiteral("recording.reanalyse.failed"), QStringLiteral("Could not regenerate the notes")},
                     {QStringLiteral("recording.merge.failed"), QStringLiteral("Could not merge the recordings")},
                     {QStringLiteral("recording.merge.error.source_unavailable"),
                      QStringLiteral("One of the recordings is no longer available.")},
                     {QStringLiteral("toast.recording.deleted"), QStringLiteral("Recording deleted")},
                     {QStringLiteral("toast.recording.delete_failed"), QStringLiteral("Could not delete the recording")},
                     {QStringLiteral("toast.audio.download_failed"), QStringLiteral("Could not download the audio")},
                     {QStringLiteral("toast.audio.downloaded"), QStringLiteral("Audio downloaded")},
                     {QStringLiteral("recording.detail.transcript.unknown_participant"), QStringLiteral("Participant %1")},

                     {QStringLiteral("alert.enjoying_app.title"), QStringLiteral("Enjoying Murvane?")},
                     {QStringLiteral("alert.enjoying_app.message"),
                      QStringLiteral("A short review helps others find Murvane and helps us make it better.")},
                     {QStringLiteral("app.action.write_review"), QStringLiteral("Write a Review")},
                     {QStringLiteral("recording.export.task_exporting"), QStringLiteral("Exporting the task…")},
                     {QStringLiteral("recording.export.task_exported"), QStringLiteral("Task exported")},
                     {QStringLiteral("recording.export.task_failed"), QStringLiteral("Could not export the task")},
                     {QStringLiteral("recording.export.task_not_found"),
                      QStringLiteral("The task was exported but its link was not found.")},
                     {QStringLiteral("recording.export.open_task"), QStringLiteral("Open Task")},
                     {QStringLiteral("recording.export.copy_link"), QStringLiteral("Copy Link")},
                     {QStringLiteral("recording.permission.required.title"),
                      QStringLiteral("Microphone access is needed")},
                     {QStringLiteral("recording.permission.required.message"),
                      QStringLiteral("Murvane cannot record because no microphone can be used. Check that a "
                                     "microphone is connected and not muted in the sound settings.")},
                     {QStringLiteral("recording.permission.open_settings"), QStringLiteral("Open Settings")},
                     {QStringLiteral("reminder.autodetection.title"), QStringLiteral("Meeting detected")},
                     {QStringLiteral("speaker_names.reading"), QStringLiteral("Reading names from %1")},
                     {QStringLiteral("speaker_names.missing.zoom_no_speaker.title"),
                      QStringLiteral("No speaker names from Zoom")},
                     {QStringLiteral("speaker_names.missing.zoom_no_speaker.message"),
                      QStringLiteral("Zoom did not show who was speaking. Keep the speaker view visible to get names.")},
                     {QStringLiteral("speaker_names.missing.teams_hidden.title"),
                      QStringLiteral("No speaker names from Teams")},
                     {QStringLiteral("speaker_names.missing.teams_hidden.message"),
                      QStringLiteral("The Teams meeting window was hidden most of the time, so no names could be read.")},
                     {QStringLiteral("toast.obsidian.exported"), QStringLiteral("Exported to Obsidian")},
                     {QStringLiteral("toast.obsidian.export_failed"), QStringLiteral("Could not export to Obsidian")},
                     {QStringLiteral("toast.obsidian.bookmark_stale"),
                      QStringLiteral("The Obsidian vault folder cannot be found. Choose it again.")},
                     {QStringLiteral("toast.craft.app_not_found.title"), QStringLiteral("Craft not found")},
                     {QStringLiteral("toast.craft.app_not_found.message"),
                      QStringLiteral("No application on this computer opens Craft documents.")},
                     {QStringLiteral("toast.craft.too_long"),
                      QStringLiteral("These notes are too long to hand to Craft.")},
                     {QStringLiteral("toast.email.too_long"),
                      QStringLiteral("This summary is too long to hand to the mail program.")},
             }},
    };
    return tables;
}

const QString kLanguageKey = QStringLiteral("LCLCurrentLanguageKey");

std::mutex g_localizeMutex;
std::optional<QString> g_activeLanguage;
std::optional<QString> g_preferredLanguage;

} // namespace

QStringList Localize::bundleLanguages(bool)
{
    QStringList languages = textTables().keys();
    languages.sort();
    return languages;
}

QString Localize::preferredLanguage()
{
    std::lock_guard lock(g_localizeMutex);
    if (!g_preferredLanguage) {
        const QStringList preferred = QLocale().uiLanguages();
        const QString first = preferred.isEmpty() ? QString() : preferred.first().section(u'-', 0, 0);
        g_preferredLanguage = textTables().contains(first) ? first : QStringLiteral("en");
    }
    return *g_preferredLanguage;
}

QString Localize::activeLanguage()
{
    {
        std::lock_guard lock(g_localizeMutex);
        if (g_activeLanguage)
            return *g_activeLanguage;
    }
    const QVariant stored = PreferencesStore::standard().value(kLanguageKey);
    const QString language = stored.typeId() == QMetaType::QString ? stored.toString() : preferredLanguage();
    std::lock_guard lock(g_localizeMutex);
    g_activeLanguage = language;
    return language;
}

void Localize::switchLanguage(const QString &language)
{
    const QString selected = bundleLanguages().contains(language) ? language : preferredLanguage();
    if (selected == activeLanguage())
        return;
    PreferencesStore::standard().setValue(kLanguageKey, selected);
    {
        std::lock_guard lock(g_localizeMutex);
        g_activeLanguage = selected;
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("LCLLanguageChangeNotification"));
}

void Localize::resetLanguage()
{
    {
        std::lock_guard lock(g_localizeMutex);
        g_activeLanguage.reset();
    }
    switchLanguage(preferredLanguage());
}

QString Localize::languageDisplayName(const QString &language)
{
    const QLocale active(activeLanguage());
    const QLocale target(language);
    if (target.language() == QLocale::C)
        return {};
    return active.languageToString(target.language());
}

void Localize::resetCache()
{
    std::lock_guard lock(g_localizeMutex);
    g_activeLanguage.reset();
    g_preferredLanguage.reset();
}

QString localized(const QString &key)
{
    const auto &tables = textTables();
    const QString text = tables.value(Localize::activeLanguage()).value(key);
    if (!text.isEmpty())
        return text;
    return tables.value(QStringLiteral("en")).value(key, key);
}

} // namespace murvane
