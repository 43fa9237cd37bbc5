/*
 * Resolves a text key in two steps: the application's localized lookup goes first, and a key it
 * hands back unchanged is looked up in the English table built here. Because a miss in both
 * returns the key, a gap shows as a raw key on screen and not as an empty label. The overload with
 * arguments goes through the same lookup and fills the placeholders afterwards, so both forms
 * follow one order of precedence. The table is constant once built, and callers need no setup call
 * before the first lookup.
 */
#include "Murvane/Tiles/TilesTexts.h"

#include "Murvane/Localization/Localization.h"

#include <QHash>

namespace murvane::Tiles {

namespace tiles_texts {

// The placeholders in the values are numbered %1, %2 and so on, even for the keys spelled with
// %lld: those keys are matched as plain strings and nothing here parses them. Singular forms are
// keys of their own, such as recap.recordings_count.one, and the caller has to pick them, since no
// lookup here looks at a number. Keys must match exactly, including case; if a key were listed
// twice, the later entry would win.
const QHash<QString, QString> &englishTexts()
{
    // A function-local static is built on the first call, and C++ makes that initialization
    // thread-safe. The reference returned below therefore stays valid until the program shuts
    // down, and no other static object has to be constructed first.
    static const QHash<QString, QString> table{
            {QStringLiteral("notes.digest.meta"), QStringLiteral("%1 recordings · last at %2")},
            {QStringLiteral("notes.digest.stat.recordings"), QStringLiteral("Recordings")},
            {QStringLiteral("notes.digest.stat.total"), QStringLiteral("Total time")},
            {QStringLiteral("notes.digest.stat.platform"), QStringLiteral("Mostly on")},
            {QStringLiteral("notes.digest.stat.actions"), QStringLiteral("Action items")},
            {QStringLiteral("notes.digest.duration.minutes"), QStringLiteral("%1m")},
            {QStringLiteral("notes.digest.duration.hours"), QStringLiteral("%1h %2m")},
            {QStringLiteral("notes.digest.platform.local"), QStringLiteral("Local")},
            {QStringLiteral("notes.digest.focus"), QStringLiteral("Focus")},
            {QStringLiteral("notes.digest.summary"), QStringLiteral("Summary")},
            {QStringLiteral("notes.digest.actions"), QStringLiteral("Action items")},
            {QStringLiteral("notes.digest.actions.empty"), QStringLiteral("No action items this day")},
            {QStringLiteral("notes.digest.people"), QStringLiteral("People")},
            {QStringLiteral("notes.digest.people.empty"), QStringLiteral("Nobody named this day")},
            {QStringLiteral("notes.digest.people.speakers"), QStringLiteral("%1 speakers")},
            {QStringLiteral("notes.digest.toggle"), QStringLiteral("Day digest")},
            {QStringLiteral("notes.view_mode.list"), QStringLiteral("List")},
            {QStringLiteral("notes.view_mode.tiles"), QStringLiteral("Tiles")},
            {QStringLiteral("notes.view_mode.timeline"), QStringLiteral("Timeline")},
            {QStringLiteral("notes.view_mode.switch_to"), QStringLiteral("Switch to %1")},
            {QStringLiteral("recordings.status.analysing"), QStringLiteral("Analysing")},
            {QStringLiteral("recordings.status.recording"), QStringLiteral("Recording")},
            {QStringLiteral("recordings.status.error"), QStringLiteral("Error")},
            {QStringLiteral("calendar.event.recording.empty"), QStringLiteral("Nothing was captured")},
            {QStringLiteral("recordings.topics_count"), QStringLiteral("%1 topics")},
            {QStringLiteral("recordings.actions_count"), QStringLiteral("%1 actions")},
            {QStringLiteral("recording.menu.edit_title"), QStringLiteral("Edit Title")},
            {QStringLiteral("recordings.alert.edit.textField.title"), QStringLiteral("Title")},
            {QStringLiteral("app.action.save"), QStringLiteral("Save")},
            {QStringLiteral("app.action.cancel"), QStringLiteral("Cancel")},
            {QStringLiteral("app.action.delete"), QStringLiteral("Delete")},
            {QStringLiteral("app.action.copy"), QStringLiteral("Copy")},
            {QStringLiteral("app.action.copied"), QStringLiteral("Copied")},
            {QStringLiteral("app.action.update"), QStringLiteral("Update")},
            {QStringLiteral("app.banner.update.title"), QStringLiteral("%1 %2 is available")},
            {QStringLiteral("app.banner.update.message"), QStringLiteral("Get the newest features and fixes.")},
            {QStringLiteral("folders.detail.title"), QStringLiteral("%1 folders")},
            {QStringLiteral("folders.detail.subtitle"), QStringLiteral("Pick a folder to see its recordings")},
            {QStringLiteral("template.detail.select"), QStringLiteral("Select a template")},
            {QStringLiteral("calendar.detail.select"), QStringLiteral("Select an event")},
            {QStringLiteral("calendar.detail.subtitle"), QStringLiteral("Its details and prep notes show here")},
            {QStringLiteral("chat.detail.start"), QStringLiteral("Start a chat")},
            {QStringLiteral("chat.detail.subtitle"), QStringLiteral("Ask anything about your meetings")},
            {QStringLiteral("recap.tab.summary"), QStringLiteral("Summary")},
            {QStringLiteral("recap.tab.recordings"), QStringLiteral("Recordings")},
            {QStringLiteral("recap.tab.actions"), QStringLiteral("Actions")},
            {QStringLiteral("recap.recordings_count"), QStringLiteral("%1 recordings")},
            {QStringLiteral("recap.recordings_count.one"), QStringLiteral("%1 recording")},
            {QStringLiteral("recap.stats.meetings"), QStringLiteral("Meetings")},
            {QStringLiteral("recap.stats.action_items"), QStringLiteral("Action items")},
            {QStringLiteral("recap.stats.total_duration"), QStringLiteral("Total duration")},
            {QStringLiteral("recap.no_recordings"), QStringLiteral("No recordings in this recap")},
            {QStringLiteral("recap.no_action_items"), QStringLiteral("No action items in this recap")},
            {QStringLiteral("recap.completed_period"), QStringLiteral("completed this period")},
            {QStringLiteral("recap.delete.title"), QStringLiteral("Delete this recap?")},
            {QStringLiteral("recap.delete.message"), QStringLiteral("The recap is deleted for good.")},
            {QStringLiteral("recap.error.email_failed"), QStringLiteral("Could not open the mail program")},
            {QStringLiteral("recording.action.email"), QStringLiteral("Email")},
            {QStringLiteral("recording.action.web_link"), QStringLiteral("Web link")},
            {QStringLiteral("%lld/%lld"), QStringLiteral("%1/%2")},
            {QStringLiteral("%lld"), QStringLiteral("%1")},
            {QStringLiteral("chat.detail.pending"), QStringLiteral("Chats open here")},
    };
    return table;
}

} // namespace tiles_texts

// An entry in the application's table wins over the English one, so adding a key there takes
// effect without removing it here.
QString text(const QString &key)
{
    const QString shared = localized(key);
    // Getting the key back counts as "not found". For app.action.save, an answer of
    // "app.action.save" falls through to "Save" below, while any other answer is returned as it
    // is. A shared text that happens to equal its key also falls through, which matters for a key
    // like %lld: the table then supplies "%1".
    if (shared != key)
        return shared;
    // The second argument is the default of the hash lookup; without it an unknown key would give
    // an empty string.
    return tiles_texts::englishTexts().value(key, key);
}

// The lookup comes before the filling, so a translation may place its placeholders in another
// order than the English text. With the English entry of notes.digest.duration.hours, the
// arguments "2" and "5" turn "%1h %2m" into "2h 5m".
QString text(const QString &key, const QStringList &arguments)
{
    return fillArguments(text(key), arguments);
}

} // namespace murvane::Tiles
