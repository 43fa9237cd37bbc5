/*
 * Turns a dotted key into the text shown to the user, with a built-in English table as a second
 * source behind the shared lookup. A key goes to localized() first, and only when that hands the
 * key back unchanged is the table here consulted; a key unknown to both comes out as itself. Texts
 * with placeholders take the same path and have their arguments filled in last. The only state
 * kept here is the constant table, so a language switch needs no reset in this code.
 */
#include "Murvane/Localization/NotesListTexts.h"

#include "Murvane/Localization/Localization.h"

#include <QHash>
#include <QStringList>

namespace murvane::NotesList {

namespace notes_list_texts {

// Holds the English wording by key. An entry has effect only while localized() has no text for its
// key, so editing one here changes nothing on screen once the shared tables cover it. Singular
// forms are separate entries ending in ".one"; nothing here looks at a count, so the caller has to
// ask for the right key.
const QHash<QString, QString> &englishTexts()
{
    // Built on the first call and kept until the program ends; C++ runs this initialisation once
    // even if several threads arrive together, and afterwards the table is only read. Values must
    // use %1, %2 and so on, since those are what fillArguments() replaces. The %lld in some keys
    // is just part of the name: "+%lld" yields "+%1", which becomes "+4" for the argument "4". A
    // repeated key still compiles, but only one of its values survives.
    static const QHash<QString, QString> table{
            {QStringLiteral("recordings.filter.all"), QStringLiteral("All")},
            {QStringLiteral("recordings.filter.today"), QStringLiteral("Today")},
            {QStringLiteral("recordings.filter.this_week"), QStringLiteral("This Week")},
            {QStringLiteral("recordings.filter.starred"), QStringLiteral("Starred")},
            {QStringLiteral("app.sidebar.tab.notes.short"), QStringLiteral("Notes")},
            {QStringLiteral("recording.bulk.select"), QStringLiteral("Select")},
            {QStringLiteral("recordings.refreshed"), QStringLiteral("Recordings refreshed")},
            {QStringLiteral("Refresh"), QStringLiteral("Refresh")},
            {QStringLiteral("recordings.status.analysing"), QStringLiteral("Analysing")},
            {QStringLiteral("recordings.status.recording"), QStringLiteral("Recording")},
            {QStringLiteral("recordings.status.error"), QStringLiteral("Error")},
            {QStringLiteral("recordings.status.not_uploaded"), QStringLiteral("Not uploaded")},
            {QStringLiteral("calendar.event.recording.empty"), QStringLiteral("Nothing was captured")},
            {QStringLiteral("recordings.topics_count"), QStringLiteral("%1 topics")},
            {QStringLiteral("recordings.actions_count"), QStringLiteral("%1 actions")},
            {QStringLiteral("recordings.topics_count.one"), QStringLiteral("%1 topic")},
            {QStringLiteral("recordings.actions_count.one"), QStringLiteral("%1 action")},
            {QStringLiteral("+%lld"), QStringLiteral("+%1")},
            {QStringLiteral("recordings.empty.title"), QStringLiteral("No recordings yet")},
            {QStringLiteral("recordings.empty.subtitle"),
             QStringLiteral("Record a meeting or import audio, and its notes appear here.")},
            {QStringLiteral("recordings.empty.filtered.title"), QStringLiteral("No recordings match this filter")},
            {QStringLiteral("recordings.empty.filtered.subtitle"),
             QStringLiteral("Choose another filter or show all recordings.")},
            {QStringLiteral("recordings.load_failed"),
             QStringLiteral("Your recordings could not be loaded. Try again with the refresh button above.")},
            {QStringLiteral("notes.digest.toggle"), QStringLiteral("Day digest")},
            {QStringLiteral("recording.bulk.delete_selected"), QStringLiteral("Delete selected recordings?")},
            {QStringLiteral("recording.bulk.delete_selected.permanently"),
             QStringLiteral("%1 recordings and their local copies will be deleted permanently.")},
            {QStringLiteral("app.action.delete"), QStringLiteral("Delete")},
            {QStringLiteral("app.action.cancel"), QStringLiteral("Cancel")},
            {QStringLiteral("toast.recording.move_failed"), QStringLiteral("Could not move the recordings")},
            {QStringLiteral("toast.recording.delete_failed"), QStringLiteral("Could not delete the recordings")},
            {QStringLiteral("toast.bulk.partial_failed"), QStringLiteral("%1 of %2 failed")},
            {QStringLiteral("recording.menu.edit_title"), QStringLiteral("Edit Title")},
            {QStringLiteral("recordings.alert.edit.textField.title"), QStringLiteral("Title")},
            {QStringLiteral("recording.menu.move_to_folder"), QStringLiteral("Move to Folder")},
            {QStringLiteral("recording.menu.no_folder"), QStringLiteral("No Folder")},
            {QStringLiteral("recording.menu.star"), QStringLiteral("Star")},
            {QStringLiteral("recording.menu.unstar"), QStringLiteral("Unstar")},
            {QStringLiteral("recording.export.copy_link"), QStringLiteral("Copy Link")},
            {QStringLiteral("app.action.copied"), QStringLiteral("Copied")},
            {QStringLiteral("recording.bulk.deleting"), QStringLiteral("Deleting recordings")},
            {QStringLiteral("recording.bulk.moving"), QStringLiteral("Moving recordings")},
            {QStringLiteral("app.action.hide"), QStringLiteral("Hide")},
            {QStringLiteral("recording.merge.title"), QStringLiteral("Merge %1 recordings")},
            {QStringLiteral("recording.merge.order_hint"), QStringLiteral("They are joined oldest first.")},
            {QStringLiteral("recording.merge.total_duration"), QStringLiteral("%1 in total")},
            {QStringLiteral("recording.merge.total_duration_warning"),
             QStringLiteral("%1 in total: longer than the 3 hours a merge can hold")},
            {QStringLiteral("recording.merge.large_gap_warning"),
             QStringLiteral("An hour or more passes between two of them")},
            {QStringLiteral("recording.merge.language_mismatch_warning"),
             QStringLiteral("They are in different languages")},
            {QStringLiteral("recording.merge.delete_originals"), QStringLiteral("Delete the originals after merging")},
            {QStringLiteral("recording.bulk.merge"), QStringLiteral("Merge")},
            {QStringLiteral("recording.merge.max_sources_hint"), QStringLiteral("At most 10 recordings can be merged")},
            {QStringLiteral("recording.merge.max_duration_hint"), QStringLiteral("At most 3 hours can be merged")},
            {QStringLiteral("recordings.time.in_minutes"), QStringLiteral("In %1 min")},
            {QStringLiteral("recordings.time.starting_now"), QStringLiteral("Starting now")},
            {QStringLiteral("app.action.join"), QStringLiteral("Join")},
            {QStringLiteral("recording.bulk.move_to"), QStringLiteral("Move to Folder")},
            {QStringLiteral("folders.empty_listt.folders"), QStringLiteral("No folders yet")},
            {QStringLiteral("folders.empty_list.description"),
             QStringLiteral("Create a folder and the recordings move into it.")},
            {QStringLiteral("folders.remove.from.folder"), QStringLiteral("Remove from folder")},
            {QStringLiteral("recording.bulk.select_all"), QStringLiteral("Select All")},
            {QStringLiteral("recording.bulk.move"), QStringLiteral("Move")},
            {QStringLiteral("%lld selected"), QStringLiteral("%1 selected")},
            {QStringLiteral("import.button.title"), QStringLiteral("Import")},
    };
    // Returning a reference avoids a copy and stays valid after the call because the table is
    // static.
    return table;
}

} // namespace notes_list_texts

// Does not report a missing key: the result is then the key itself, so a misspelt one shows up on
// screen as its dotted name.
QString text(const QString &key)
{
    // Asked first so that a translation in the active language wins over the English wording kept
    // here.
    const QString shared = localized(key);
    // Getting the key back is the sign of a miss. A real text that equals its key, such as
    // "Refresh", also counts as one, and the table then gives the same word.
    if (shared != key)
        return shared;
    // The second argument is the default for an absent key; without it value() would return a null
    // string and the label would be blank.
    return notes_list_texts::englishTexts().value(key, key);
}

// Arguments are matched by position, the first one going to %1: "toast.bulk.partial_failed" with
// "2" and "5" gives "2 of 5 failed" when the English pattern is used.
QString text(const QString &key, const QStringList &arguments)
{
    // The pattern is looked up before filling, because the tables hold patterns and not finished
    // sentences. This calls the one-argument overload, so shared translations and the English
    // fallback apply here too, and an unknown key without placeholders comes back as it was.
    return fillArguments(text(key), arguments);
}

} // namespace murvane::NotesList
