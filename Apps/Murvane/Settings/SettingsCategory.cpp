// Settings categories.
#include "Murvane/Settings/SettingsCategory.h"

#include "Murvane/Localization/Localization.h"

namespace murvane::Settings {

namespace {

// One row of the table below. It holds no Category of its own: a row belongs to a category only by
// its position.
struct CategoryInfo
{
    const char *raw;
    const char *titleKey;
    const char *icon;
    analytics::AppTab tab;
};

const CategoryInfo &info(Category category)
{
    // Rows stand in the order of the enum, because info() uses the enum's number as the index:
    // Category::events is 4 and picks the fifth row, "events" with the calendar tab. A category
    // added or moved in the enum needs the same change here, or titles, icons and tabs shift to a
    // neighbour without a compile error.
    static const CategoryInfo table[] = {
        {"general", "settings.hub.general", "gearshape.fill", analytics::AppTab::general},
        {"notifications", "settings.general.notifications", "bell", analytics::AppTab::notifications},
        {"recording", "settings.hub.recording", "mic.fill", analytics::AppTab::recording},
        {"storage", "settings.recording.storage", "externaldrive", analytics::AppTab::storage},
        {"events", "settings.category.events", "calendar", analytics::AppTab::calendar},
        {"connections", "settings.hub.connections", "puzzlepiece.extension.fill", analytics::AppTab::connections},
        {"account", "settings.hub.account", "person.fill", analytics::AppTab::account},
    };
    return table[static_cast<int>(category)];
}

} // namespace

const QList<Category> &allCategories()
{
    // categoryFromRawValue searches this list and not the enum, so a category left out here could
    // not be found by its name.
    static const QList<Category> all = {Category::general, Category::notifications, Category::recording,
                                        Category::storage, Category::events,        Category::connections,
                                        Category::account};
    return all;
}

QString rawValue(Category category)
{
    return QString::fromLatin1(info(category).raw);
}

std::optional<Category> categoryFromRawValue(const QString &raw)
{
    // The comparison is exact and case-sensitive: "events" gives Category::events, while "Events"
    // runs through the whole list and gives none.
    for (Category category : allCategories()) {
        if (rawValue(category) == raw)
            return category;
    }
    return std::nullopt;
}

QString titleKey(Category category)
{
    return QString::fromLatin1(info(category).titleKey);
}

QString title(Category category)
{
    return localized(titleKey(category));
}

QString icon(Category category)
{
    return QString::fromLatin1(info(category).icon);
}

analytics::AppTab analyticsTab(Category category)
{
    return info(category).tab;
}

const QStringList &searchKeywords(Category category)
{
    // A second table indexed by the enum's number, to be kept in the same order: Category::storage
    // is 3 and gets the list that begins with "files".
    static const QStringList keywords[] = {
        {"theme", "appearance", "font", "palette", "permissions", "walkthrough", "support", "updates", "launch", "cmd q"},
        {"alerts", "push", "notify", "reminders"},
        {"capture", "system audio", "transcription", "whisper", "language", "summary", "autostart",
         "meeting detection", "diarization"},
        {"files", "disk", "icloud", "retention", "cache", "folder", "local"},
        {"calendar", "google", "outlook", "menu bar", "meetings", "schedule"},
        {"integrations", "connections", "notion", "jira", "linear", "todoist", "webhook", "byok", "api key", "export",
         "ai models"},
        {"profile", "email", "delete account", "logout"},
    };
    return keywords[static_cast<int>(category)];
}

} // namespace murvane::Settings
