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
                     {QStringLiteral("recording.local_audio.low_disk.title"), QStringLiteral("Not enough disk space")},
                     {QStringLiteral("recording.local_audio.low_disk.message"),
                      QStringLiteral("The recording's local audio copy could not be saved.")},
                     {QStringLiteral("notes.view_mode.list"), QStringLiteral("List")},
                     {QStringLiteral("notes.view_mode.tiles"), QStringLiteral("Tiles")},
                     {QStringLiteral("notes.view_mode.timeline"), QStringLiteral("Timeline")},
                     {QStringLiteral("alert.enjoying_app.title"), QStringLiteral("Enjoying Murvane?")},
                     {QStringLiteral("alert.enjoying_app.message"),
                      QStringLiteral("A short review helps others find Murvane and helps us make it better.")},
                     {QStringLiteral("app.action.write_review"), QStringLiteral("Write a Review")},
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
