/*
 * Supplies the words that the template editor and the chat and team lists put on screen.
 * Everything rests on one lookup by key, which signals a miss by handing the key back unchanged,
 * so each step can test for it by comparing two strings. One function fills placeholders into the
 * result of that lookup, and two others turn a meeting type into a key and send it down the same
 * path. No answer is kept between calls, so a text fetched again reflects what the shared
 * localisation returns at that moment.
 */
#include "Murvane/LibraryViews/TemplateEditorTexts.h"

#include "Murvane/Library/TemplateKindDisplay.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Tiles/TilesTexts.h"

#include <QHash>

namespace murvane::LibraryViews {

namespace template_editor_texts {

// The table goes out by const reference and is never changed, so the reference stays valid after
// the call and a lookup copies just the one text it returns. A key has to be spelt here exactly as
// at its call site, case and dots included, because the hash compares whole strings.
const QHash<QString, QString> &englishTexts()
{
    // Built at the first call and kept until the program ends; C++ runs the initialisation of a
    // local static once, even when several threads arrive together. Each key belongs in the list
    // once, since QHash holds one value per key and a second entry would silently replace the
    // first. Some counts have a singular under the same key with ".one" added, such as "%1
    // meetings" and "%1 meeting". Neither the table nor the lookup chooses between them, so the
    // caller has to name the one it wants.
    static const QHash<QString, QString> table{
            {QStringLiteral("template.detail.settings"), QStringLiteral("SETTINGS")},
            {QStringLiteral("template.detail.saved"), QStringLiteral("Template saved")},
            {QStringLiteral("template.detail.created"), QStringLiteral("Template created")},
            {QStringLiteral("template.detail.unsaved.title"), QStringLiteral("Save the new template?")},
            {QStringLiteral("template.detail.unsaved.message"),
             QStringLiteral("The new template has not been created yet. Create it now or discard it.")},
            {QStringLiteral("template.detail.create_template"), QStringLiteral("Create template")},
            {QStringLiteral("template.detail.discard"), QStringLiteral("Discard")},
            {QStringLiteral("template.detail.delete.title"), QStringLiteral("Delete this template?")},
            {QStringLiteral("template.detail.delete.message"),
             QStringLiteral("The template is deleted for good. Notes made with it stay as they are.")},
            {QStringLiteral("template.detail.not_found"), QStringLiteral("Template not found")},
            {QStringLiteral("template.detail.name_placeholder"), QStringLiteral("Template name")},
            {QStringLiteral("template.detail.draft"), QStringLiteral("DRAFT")},
            {QStringLiteral("template.detail.editing"), QStringLiteral("EDITING")},
            {QStringLiteral("template.detail.not_saved_yet"), QStringLiteral("Not saved yet")},
            {QStringLiteral("template.detail.created_at"), QStringLiteral("Created %1")},
            {QStringLiteral("template.detail.updated_at"), QStringLiteral("Updated %1")},
            {QStringLiteral("template.detail.meetings_count"), QStringLiteral("%1 meetings")},
            {QStringLiteral("template.detail.meetings_count.one"), QStringLiteral("%1 meeting")},
            {QStringLiteral("template.detail.draft_not_saved"), QStringLiteral("Draft — not saved yet")},
            {QStringLiteral("template.detail.unsaved_changes"), QStringLiteral("Unsaved changes")},
            {QStringLiteral("template.detail.all_saved"), QStringLiteral("All changes saved")},
            {QStringLiteral("template.detail.save_changes"), QStringLiteral("Save changes")},
            {QStringLiteral("template.detail.ai_instruction"), QStringLiteral("AI INSTRUCTION")},
            {QStringLiteral("template.detail.word_count"), QStringLiteral("%1 / %2 words")},
            {QStringLiteral("template.detail.chip_decisions"), QStringLiteral("List the decisions made")},
            {QStringLiteral("template.detail.chip_blockers"), QStringLiteral("call out blockers")},
            {QStringLiteral("template.detail.chip_action_owners"), QStringLiteral("name an owner for each action item")},
            {QStringLiteral("template.detail.prompt_placeholder"), QStringLiteral("No instruction yet")},
            {QStringLiteral("template.detail.prompt_hint"), QStringLiteral("Try:")},
            {QStringLiteral("template.detail.meeting_format"), QStringLiteral("Meeting format")},
            {QStringLiteral("template.detail.ai_engine"), QStringLiteral("AI engine")},
            {QStringLiteral("template.detail.summary_language"), QStringLiteral("Summary language")},
            {QStringLiteral("template.detail.folder"), QStringLiteral("Folder")},
            {QStringLiteral("template.detail.no_engine"), QStringLiteral("Default engine")},
            {QStringLiteral("template.detail.language_auto"), QStringLiteral("Automatic")},
            {QStringLiteral("template.detail.no_folder"), QStringLiteral("No folder")},
            {QStringLiteral("template.detail.none"), QStringLiteral("None")},
            {QStringLiteral("template.detail.tags"), QStringLiteral("Tags")},
            {QStringLiteral("template.detail.add_tag"), QStringLiteral("+ Add tag")},
            {QStringLiteral("template.detail.tag_max_chars"), QStringLiteral("A tag has at most %1 characters")},
            {QStringLiteral("template.detail.tag_exists"), QStringLiteral("This tag is already there")},
            {QStringLiteral("template.detail.meetings"), QStringLiteral("LINKED MEETINGS")},
            {QStringLiteral("template.detail.events_outside_range"),
             QStringLiteral("%1 linked meetings are outside the loaded calendar range")},
            {QStringLiteral("template.detail.no_linked_meetings"), QStringLiteral("No meetings linked yet")},
            {QStringLiteral("template.detail.attach_meeting"), QStringLiteral("Attach meeting")},
            {QStringLiteral("template.detail.repeats"), QStringLiteral("Repeats")},
            {QStringLiteral("template.detail.unlink"), QStringLiteral("Unlink")},
            {QStringLiteral("template.detail.next_two_weeks"), QStringLiteral("Next two weeks")},
            {QStringLiteral("template.detail.events_count"), QStringLiteral("%1 events")},
            {QStringLiteral("template.detail.events_count.one"), QStringLiteral("%1 event")},
            {QStringLiteral("template.detail.holidays_hidden"), QStringLiteral("holidays hidden")},
            {QStringLiteral("template.detail.filter_work"), QStringLiteral("Work")},
            {QStringLiteral("template.detail.filter_all"), QStringLiteral("All")},
            {QStringLiteral("template.detail.no_upcoming"), QStringLiteral("No meetings in the next two weeks")},
            {QStringLiteral("template.detail.add_tag.title"), QStringLiteral("Add tag")},
            {QStringLiteral("chat.list_title"), QStringLiteral("Chats")},
            {QStringLiteral("chat.search_placeholder"), QStringLiteral("Search chats")},
            {QStringLiteral("chat.no_conversations"), QStringLiteral("No conversations yet")},
            {QStringLiteral("chat.empty.subtitle"), QStringLiteral("Ask the assistant about your meetings to start one.")},
            {QStringLiteral("chat.untitled_chat"), QStringLiteral("Untitled chat")},
            {QStringLiteral("chat.messages_count"), QStringLiteral("%1 messages")},
            {QStringLiteral("chat.copy_title"), QStringLiteral("Copy title")},
            {QStringLiteral("app.sidebar.tab.team_notes"), QStringLiteral("Team notes")},
            {QStringLiteral("app.search.team_notes"), QStringLiteral("Search team notes")},
            {QStringLiteral("app.team.no_recordings.title"), QStringLiteral("No shared notes yet")},
            {QStringLiteral("app.team.no_recordings.subtitle"), QStringLiteral("Notes shared with your team show up here.")},
            {QStringLiteral("app.recording.untitled"), QStringLiteral("Untitled")},
            {QStringLiteral("app.sidebar.tab.team_folders"), QStringLiteral("Team folders")},
            {QStringLiteral("app.search.team_folders"), QStringLiteral("Search team folders")},
            {QStringLiteral("app.team.no_folders.title"), QStringLiteral("No shared folders yet")},
            {QStringLiteral("app.team.no_folders.subtitle"), QStringLiteral("Folders shared with your team show up here.")},
            {QStringLiteral("folders.edit_title"), QStringLiteral("Edit folder")},
            {QStringLiteral("app.action.move_to_personal"), QStringLiteral("Move to personal")},
            {QStringLiteral("folders.folder.name"), QStringLiteral("Folder name")},
            {QStringLiteral("folders.new.folder.desc"), QStringLiteral("Description")},
            {QStringLiteral("folders.save_changes"), QStringLiteral("Save changes")},
            {QStringLiteral("app.sidebar.tab.team_templates"), QStringLiteral("Team templates")},
            {QStringLiteral("app.search.team_templates"), QStringLiteral("Search team templates")},
            {QStringLiteral("app.team.no_templates.title"), QStringLiteral("No shared templates yet")},
            {QStringLiteral("app.team.no_templates.subtitle"), QStringLiteral("Templates shared with your team show up here.")},
            {QStringLiteral("template.used_count"), QStringLiteral("Used %1 times")},
            {QStringLiteral("chat.new"), QStringLiteral("New chat")},
            {QStringLiteral("app.action.done"), QStringLiteral("Done")},
            {QStringLiteral("app.action.edit"), QStringLiteral("Edit")},
            {QStringLiteral("app.action.cancel"), QStringLiteral("Cancel")},
            {QStringLiteral("app.action.delete"), QStringLiteral("Delete")},
    };
    return table;
}

} // namespace template_editor_texts

// The English table is consulted just on a miss, so a text added to the shared localisation later
// takes over without a change here. If localized returns "template.detail.draft" as it came, the
// comparison finds no difference and the table answers "DRAFT".
QString editorText(const QString &key)
{
    const QString shared = localized(key);
    // A shared text that happens to equal its key counts as a miss too and goes on to the English
    // table.
    if (shared != key)
        return shared;
    // The second argument is what value returns for an absent key. Returning the key rather than
    // an empty text keeps a gap visible on screen and gives kindDescription something to
    // recognise.
    return template_editor_texts::englishTexts().value(key, key);
}

// The pattern is looked up first and filled afterwards, so a translation may place its
// placeholders in another order than the English text. With "template.detail.word_count" and the
// arguments "12" and "500", the English pattern "%1 / %2 words" becomes "12 / 500 words". Numbers
// arrive as strings, so grouping or rounding them is up to the caller.
QString editorText(const QString &key, const QStringList &arguments)
{
    return fillArguments(editorText(key), arguments);
}

// The kind becomes a key, which is then looked up like any other. No further source stands behind
// it: a title key held by neither table is shown as it is, whereas a description has one more
// fallback.
QString kindTitle(Authorized::TemplateKind kind)
{
    return editorText(TemplateKindDisplay::titleKey(kind));
}

QString kindDescription(Authorized::TemplateKind kind)
{
    // Kept in a variable because the test at the end needs it to tell a found text from a miss.
    const QString key = TemplateKindDisplay::descriptionKey(kind);
    const QString text = editorText(key);
    // Getting the key back means that both tables lack it, and the description that Authorized
    // gives for the kind takes its place. A text from either table wins over that one.
    return text == key ? Authorized::description(kind) : text;
}

} // namespace murvane::LibraryViews
