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

// Gives the one shared set of texts: the outer key is a language code, the inner key a text key.
// Further languages go in as more outer entries, and bundleLanguages() and preferredLanguage()
// pick them up without other changes. Use the bare code, such as "de", for a new entry, because
// preferredLanguage() compares just the part of a locale name before its first hyphen. The texts
// come back with their placeholders unfilled: "%1 of %2 done" leaves here as it stands, and the
// caller puts the numbers in.
const QHash<QString, TextTable> &textTables()
{
    // Built on the first call and kept until the program ends. The language guarantees that
    // threads arriving during that first call wait until the table is complete, and the const
    // table does not change afterwards, so readers need no lock for it. If a key is listed twice
    // within one language, the later text replaces the earlier one without any message, so search
    // for a key before adding it.
    static const QHash<QString, TextTable> tables{
            {QStringLiteral("en"),
             {
                     {QStringLiteral("auth.signin.error.deeplink_failed"), QStringLiteral("Could not sign you in from the link")},
                     {QStringLiteral("auth.signin.error.keyring"),
                      QStringLiteral("The desktop keyring could not be read or written. Unlock it (or start a "
                                     "keyring such as GNOME Keyring or KWallet) and sign in again.")},
                     {QStringLiteral("auth.signin.error.keyring_title"), QStringLiteral("Desktop keyring unavailable")},
                     {QStringLiteral("auth.signin.error.keyring_read"),
                      QStringLiteral("The desktop keyring could not be read, so you are signed out for now. "
                                     "Unlock it and start Murvane again.")},
                     {QStringLiteral("menubar.cmdq.title"), QStringLiteral("Quit Murvane?")},
                     {QStringLiteral("menubar.cmdq.message"),
                      QStringLiteral("Murvane can keep running in the system tray to detect meetings and remind you "
                                     "of them, or quit completely.")},
                     {QStringLiteral("menubar.cmdq.keep"), QStringLiteral("Keep in Tray")},
                     {QStringLiteral("menubar.cmdq.quit"), QStringLiteral("Quit Completely")},
                     {QStringLiteral("menubar.quit.cancel"), QStringLiteral("Cancel")},
                     {QStringLiteral("menubar.cmdq.remember"), QStringLiteral("Remember my choice")},
                     {QStringLiteral("chat.empty_title"), QStringLiteral("Ask about your meetings")},
                     {QStringLiteral("chat.general_example_1"), QStringLiteral("What did we decide last week?")},
                     {QStringLiteral("chat.general_example_2"), QStringLiteral("Summarise my meetings with the design team")},
                     {QStringLiteral("chat.general_example_3"), QStringLiteral("Which action items are still open?")},
                     {QStringLiteral("chat.general_example_4"), QStringLiteral("What did customers ask for this month?")},
                     {QStringLiteral("chat.ask_me_anything_meeting"), QStringLiteral("Ask me anything about this meeting")},
                     {QStringLiteral("chat.meeting_example_1"), QStringLiteral("What were the key decisions?")},
                     {QStringLiteral("chat.meeting_example_2"), QStringLiteral("Who owns the next steps?")},
                     {QStringLiteral("chat.meeting_example_3"), QStringLiteral("Write a follow-up email")},
                     {QStringLiteral("chat.ask_me_anything"), QStringLiteral("Ask me anything")},
                     {QStringLiteral("chat.copilot_example_1"), QStringLiteral("What have I missed?")},
                     {QStringLiteral("chat.copilot_example_2"), QStringLiteral("What should I ask next?")},
                     {QStringLiteral("chat.copilot_example_3"), QStringLiteral("Summarise the meeting so far")},
                     {QStringLiteral("chat.message_too_long"), QStringLiteral("Your message is too long. Please keep it under 2000 characters.")},
                     {QStringLiteral("chat.processing_question_error"), QStringLiteral("Something went wrong while answering your question. Please try again.")},
                     {QStringLiteral("chat.send_message_error"), QStringLiteral("Your message could not be sent. Please try again.")},
                     {QStringLiteral("chat.error_rate_limit"), QStringLiteral("Too many questions at once. Please wait a moment and try again.")},
                     {QStringLiteral("chat.error_limit_reached"), QStringLiteral("You have reached your message limit.")},
                     {QStringLiteral("chat.error_not_found"), QStringLiteral("This chat could not be found.")},
                     {QStringLiteral("chat.commands_welcome_message"), QStringLiteral("Here is what I can do for you:")},
                     {QStringLiteral("chat.broken_audio_message"), QStringLiteral("The audio of this recording seems to be broken, so I cannot hear the meeting.")},
                     {QStringLiteral("chat.note_saved"), QStringLiteral("Note saved")},
                     {QStringLiteral("chat.note_save_failed"), QStringLiteral("The note could not be saved.")},
                     {QStringLiteral("chat.answer_cut_off"), QStringLiteral("The answer was cut off because it was too long.")},
                     {QStringLiteral("toast.chat.deleted"), QStringLiteral("Chat deleted")},
                     {QStringLiteral("toast.chat.delete_failed"), QStringLiteral("Could not delete the chat")},
                     {QStringLiteral("toast.action.details"), QStringLiteral("Details")},
                     {QStringLiteral("app.action.retry"), QStringLiteral("Retry")},
                     {QStringLiteral("app.action.copied"), QStringLiteral("Copied")},
                     {QStringLiteral("app.action.open"), QStringLiteral("Open")},
                     {QStringLiteral("import.toast.note_ready"), QStringLiteral("Your note is ready")},
                     {QStringLiteral("app.action.cancel"), QStringLiteral("Cancel")},
                     {QStringLiteral("recording.auto_stop.title"), QStringLiteral("Stopping the recording")},
                     {QStringLiteral("recording.auto_stop.subtitle.generic"),
                      QStringLiteral("The meeting seems to have ended")},
                     {QStringLiteral("recording.auto_stop.keep"), QStringLiteral("Keep recording")},
                     {QStringLiteral("app.action.join"), QStringLiteral("Join")},
                     {QStringLiteral("app.action.start_recording"), QStringLiteral("Start recording")},
                     {QStringLiteral("recording.silent_audio.warning.title"), QStringLiteral("No sound is coming in")},
                     {QStringLiteral("recording.silent_audio.warning.body"),
                      QStringLiteral("The recording has heard silence for a while. Check your microphone.")},
                     {QStringLiteral("recording.silent_audio.stopped.title"), QStringLiteral("Recording stopped")},
                     {QStringLiteral("recording.silent_audio.stopped.body"),
                      QStringLiteral("The recording was stopped because no sound came in.")},
                     {QStringLiteral("recording.max_duration_warning.title"), QStringLiteral("The recording ends soon")},
                     {QStringLiteral("recording.max_duration_warning.body"),
                      QStringLiteral("It reaches its longest length in %1 minutes.")},
                     {QStringLiteral("notifications.recording.analysed"), QStringLiteral("Your notes are ready")},
                     {QStringLiteral("recording.local_audio.low_disk.title"), QStringLiteral("Not enough disk space")},
                     {QStringLiteral("recording.local_audio.low_disk.message"),
                      QStringLiteral("The recording's local audio copy could not be saved.")},
                     {QStringLiteral("recording.upload_failed.title"), QStringLiteral("The recording could not be uploaded")},
                     {QStringLiteral("recording.upload_failed.will_send"),
                      QStringLiteral("Its audio is kept on this computer and will be sent when Murvane can reach its "
                                     "server again.")},
                     {QStringLiteral("recording.upload_failed.kept"), QStringLiteral("Its audio is kept on this computer.")},
                     {QStringLiteral("recording.recovered.title.one"),
                      QStringLiteral("Recovered the audio of an interrupted recording")},
                     {QStringLiteral("recording.recovered.title.many"),
                      QStringLiteral("Recovered the audio of %1 interrupted recordings")},
                     {QStringLiteral("recording.recovered.saved_in"), QStringLiteral("Saved in %1.")},
                     {QStringLiteral("recording.recovered.sending"), QStringLiteral("It is being sent to Murvane.")},
                     {QStringLiteral("recording.pending_upload.sent.title"), QStringLiteral("A recording's audio was sent")},
                     {QStringLiteral("recording.pending_upload.sent.message"), QStringLiteral("Murvane now processes it.")},
                     {QStringLiteral("recording.pending_upload.failed.title"),
                      QStringLiteral("A recording's audio could not be sent")},
                     {QStringLiteral("recording.pending_upload.failed.file_missing"),
                      QStringLiteral("Its audio file is gone.")},
                     {QStringLiteral("recording.pending_upload.failed.kept"),
                      QStringLiteral("A copy is kept on this computer.")},
                     {QStringLiteral("notes.view_mode.list"), QStringLiteral("List")},
                     {QStringLiteral("notes.view_mode.tiles"), QStringLiteral("Tiles")},
                     {QStringLiteral("notes.view_mode.timeline"), QStringLiteral("Timeline")},
                     {QStringLiteral("recording.slack.post_title"), QStringLiteral("Posting to Slack…")},
                     {QStringLiteral("recording.slack.posted"), QStringLiteral("Posted to %1")},
                     {QStringLiteral("recording.slack.sent"), QStringLiteral("Sent to %1")},
                     {QStringLiteral("recording.slack.failed"), QStringLiteral("Could not post to Slack")},
                     {QStringLiteral("recording.reanalyse.failed"), QStringLiteral("Could not regenerate the notes")},
                     {QStringLiteral("recording.reanalyse.success"), QStringLiteral("The notes were regenerated")},
                     {QStringLiteral("recording.reanalyse_transcription.success"),
                      QStringLiteral("The transcript was made again")},
                     {QStringLiteral("recording.reanalyse_transcription.failed_title"),
                      QStringLiteral("Could not make the transcript again")},
                     {QStringLiteral("recording.autorecord_callout.message"),
                      QStringLiteral("Murvane recorded this meeting automatically; its notes are ready")},
                     {QStringLiteral("folders.new.folder"), QStringLiteral("New Folder")},
                     {QStringLiteral("folders.rename.folder"), QStringLiteral("Rename Folder")},
                     {QStringLiteral("folders.name.your.folder"), QStringLiteral("Name your folder")},
                     {QStringLiteral("folders.set.name.your.folder"), QStringLiteral("Set a new name for your folder")},
                     {QStringLiteral("folders.folder.name"), QStringLiteral("Folder name")},
                     {QStringLiteral("folders.new.folder.desc"), QStringLiteral("Description (optional)")},
                     {QStringLiteral("folders.folder.name.limit"), QStringLiteral("At most 30 characters")},
                     {QStringLiteral("folders.folder.description.limit"), QStringLiteral("At most 250 characters")},
                     {QStringLiteral("folders.add.new.folder"), QStringLiteral("New folder")},
                     {QStringLiteral("folders.delete.folder"), QStringLiteral("Delete Folder")},
                     {QStringLiteral("app.action.create"), QStringLiteral("Create")},
                     {QStringLiteral("app.action.rename"), QStringLiteral("Rename")},
                     {QStringLiteral("toast.recap.deleted"), QStringLiteral("Recap deleted")},
                     {QStringLiteral("recap.error.load_all_failed"), QStringLiteral("Could not load your recaps")},
                     {QStringLiteral("recap.error.load_failed"), QStringLiteral("Could not load the recap")},
                     {QStringLiteral("recap.error.delete_failed"), QStringLiteral("Could not delete the recap")},
                     {QStringLiteral("recording.merge.failed"), QStringLiteral("Could not merge the recordings")},
                     {QStringLiteral("recording.merge.error.source_unavailable"),
                      QStringLiteral("One of the recordings is no longer available.")},
                     {QStringLiteral("toast.recording.deleted"), QStringLiteral("Recording deleted")},
                     {QStringLiteral("home.greeting.morning"), QStringLiteral("Good morning")},
                     {QStringLiteral("home.greeting.afternoon"), QStringLiteral("Good afternoon")},
                     {QStringLiteral("home.greeting.evening"), QStringLiteral("Good evening")},
                     {QStringLiteral("home.greeting.named"), QStringLiteral("%1, %2")},
                     {QStringLiteral("home.welcome.title"), QStringLiteral("Welcome to Murvane")},
                     {QStringLiteral("home.welcome.subtitle"), QStringLiteral("Four short steps and your meetings take notes of themselves: let Murvane hear them, connect your calendar, record once and send the notes where your team works.")},
                     {QStringLiteral("home.welcome.progress"), QStringLiteral("%1 of %2 done")},
                     {QStringLiteral("home.setup.count"), QStringLiteral("%1/%2 set up")},
                     {QStringLiteral("home.welcome.skip"), QStringLiteral("Skip for now")},
                     {QStringLiteral("home.welcome.skip_hint"), QStringLiteral("You can finish the setup from Home at any time.")},
                     {QStringLiteral("home.setup.step.permissions.title"), QStringLiteral("Allow the microphone and system audio")},
                     {QStringLiteral("home.setup.step.permissions.subtitle"), QStringLiteral("Murvane records your voice and what the others say through the computer's own sound.")},
                     {QStringLiteral("home.setup.step.calendar.title"), QStringLiteral("Connect your calendar")},
                     {QStringLiteral("home.setup.step.calendar.subtitle"), QStringLiteral("Your meetings appear on Home and can be recorded on their own.")},
                     {QStringLiteral("home.setup.step.recording.title"), QStringLiteral("Record your first meeting")},
                     {QStringLiteral("home.setup.step.recording.subtitle"), QStringLiteral("Start a recording now; the notes are ready minutes after it ends.")},
                     {QStringLiteral("home.setup.step.integration.title"), QStringLiteral("Send notes where you work")},
                     {QStringLiteral("home.setup.step.integration.subtitle"), QStringLiteral("Connect Notion, Slack, Google Docs or another tool to share notes and tasks.")},
                     {QStringLiteral("app.action.allow"), QStringLiteral("Allow")},
                     {QStringLiteral("home.setup.connect"), QStringLiteral("Connect")},
                     {QStringLiteral("calendar.meetings.record"), QStringLiteral("Record")},
                     {QStringLiteral("home.setup.granted"), QStringLiteral("Granted")},
                     {QStringLiteral("home.setup.done"), QStringLiteral("Done")},
                     {QStringLiteral("home.setup.next.permissions"), QStringLiteral("Next: allow the microphone and system audio")},
                     {QStringLiteral("home.setup.next.calendar"), QStringLiteral("Next: connect your calendar")},
                     {QStringLiteral("home.setup.next.recording"), QStringLiteral("Next: record your first meeting")},
                     {QStringLiteral("home.setup.next.integration"), QStringLiteral("Next: connect a tool for your notes")},
                     {QStringLiteral("home.setup.complete.title"), QStringLiteral("Setup complete")},
                     {QStringLiteral("home.setup.complete.subtitle"), QStringLiteral("Murvane is ready for your next meeting.")},
                     {QStringLiteral("home.setup.complete.dismiss"), QStringLiteral("Dismiss")},
                     {QStringLiteral("profile.error.load_failed"), QStringLiteral("Could not load your profile")},
                     {QStringLiteral("toast.settings.save_failed"), QStringLiteral("Could not save your settings")},
                     {QStringLiteral("toast.account.delete_failed"), QStringLiteral("Could not delete your account")},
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
                     // The live copilot.
                     {QStringLiteral("copilot.notch.confirm_short"),
                      QStringLiteral("This recording is under 30 seconds and will be discarded.")},
                     {QStringLiteral("copilot.notch.discard.message"), QStringLiteral("Discard this recording?")},
                     {QStringLiteral("copilot.notch.too_long"), QStringLiteral("Messages can be at most 2000 characters.")},
                     {QStringLiteral("copilot.notch.alert.broken_audio"), QStringLiteral("No audio is being recorded")},
                     {QStringLiteral("copilot.notch.alert.details"), QStringLiteral("Details")},
                     {QStringLiteral("copilot.notch.template.from_event"), QStringLiteral("From the meeting's event")},
                     {QStringLiteral("copilot.config.default_template"), QStringLiteral("Default")},
                     {QStringLiteral("copilot.config.auto_language"), QStringLiteral("Detect language")},
                     {QStringLiteral("copilot.short_stop.title"), QStringLiteral("Discard this short recording?")},
                     {QStringLiteral("copilot.short_stop.message"),
                      QStringLiteral("Recordings under 30 seconds are too short for notes. Keep recording, or "
                                     "discard it: nothing is uploaded or saved.")},
                     {QStringLiteral("copilot.short_stop.keep"), QStringLiteral("Keep Recording")},
                     {QStringLiteral("copilot.short_stop.discard"), QStringLiteral("Discard")},
                     {QStringLiteral("copilot.tab.ask"), QStringLiteral("Ask AI")},
                     {QStringLiteral("copilot.tab.notes"), QStringLiteral("Note Taker")},
                     {QStringLiteral("copilot.tab.prep"), QStringLiteral("Prep")},
                     {QStringLiteral("copilot.placeholder.ask"), QStringLiteral("Ask anything about this meeting…")},
                     {QStringLiteral("copilot.placeholder.notes"), QStringLiteral("Write a note…")},
                     {QStringLiteral("copilot.placeholder.prep"), QStringLiteral("Add a prep item…")},
                     {QStringLiteral("copilot.empty.ask"), QStringLiteral("Ask a question while the meeting runs.")},
                     {QStringLiteral("copilot.empty.notes"), QStringLiteral("Notes you write here are saved with the meeting.")},
                     {QStringLiteral("copilot.empty.prep"), QStringLiteral("This meeting has no prep notes.")},
                     {QStringLiteral("copilot.mute"), QStringLiteral("Mute microphone")},
                     {QStringLiteral("copilot.unmute"), QStringLiteral("Unmute microphone")},
                     {QStringLiteral("copilot.stop"), QStringLiteral("Stop recording")},
                     {QStringLiteral("copilot.expand"), QStringLiteral("Expand")},
                     {QStringLiteral("copilot.collapse"), QStringLiteral("Collapse")},
                     {QStringLiteral("copilot.send"), QStringLiteral("Send")},
                     {QStringLiteral("copilot.commands"), QStringLiteral("Commands")},
                     {QStringLiteral("copilot.muted_badge"), QStringLiteral("Muted")},
                     {QStringLiteral("copilot.saved.title"), QStringLiteral("Recording saved")},
                     {QStringLiteral("copilot.discarded.title"), QStringLiteral("Recording discarded")},
                     {QStringLiteral("calendar.event.recording"), QStringLiteral("Recording")},

                     // Recording detail: panel, header, menus, tags, visibility, redo options, dock.
                     {QStringLiteral("recording.detail.error"), QStringLiteral("Couldn't load this recording")},
                     {QStringLiteral("recording.detail.empty.title"), QStringLiteral("No recording selected")},
                     {QStringLiteral("recording.detail.empty.subtitle"),
                      QStringLiteral("Choose a recording from the list to see its notes, transcript and action items.")},
                     {QStringLiteral("recording.detail.tab.summary"), QStringLiteral("Summary")},
                     {QStringLiteral("recording.detail.tab.notes"), QStringLiteral("Notes")},
                     {QStringLiteral("recording.detail.tab.actions"), QStringLiteral("Action items")},
                     {QStringLiteral("recording.detail.tab.transcript"), QStringLiteral("Transcript")},
                     {QStringLiteral("recording.detail.tab.chat"), QStringLiteral("Ask AI")},
                     {QStringLiteral("recording.detail.chat.unavailable"),
                      QStringLiteral("The chat about this recording opens here.")},
                     {QStringLiteral("recording.status.processing"), QStringLiteral("Processing")},
                     {QStringLiteral("recording.detail.recording_title"), QStringLiteral("Recording title")},
                     {QStringLiteral("recording.detail.audio.preparing"), QStringLiteral("Preparing audio…")},
                     {QStringLiteral("recording.detail.audio.empty.subtitle"), QStringLiteral("No audio for this recording")},
                     {QStringLiteral("recording.detail.audio.expired"), QStringLiteral("The audio of this recording has expired")},
                     {QStringLiteral("app.action.download_audio"), QStringLiteral("Download audio")},
                     {QStringLiteral("recording.menu.edit_title"), QStringLiteral("Edit Title")},
                     {QStringLiteral("recording.menu.move_to_folder"), QStringLiteral("Move to Folder")},
                     {QStringLiteral("recording.menu.star"), QStringLiteral("Star")},
                     {QStringLiteral("recording.menu.unstar"), QStringLiteral("Unstar")},
                     {QStringLiteral("app.action.delete"), QStringLiteral("Delete")},
                     {QStringLiteral("recording.detail.delete.title"), QStringLiteral("Delete this recording?")},
                     {QStringLiteral("recording.detail.delete.message"),
                      QStringLiteral("The recording, its notes and its transcript will be deleted.")},
                     {QStringLiteral("recording.detail.header.copied_id"), QStringLiteral("Recording ID copied")},
                     {QStringLiteral("recording.detail.header.add_tag"), QStringLiteral("+ Add tag")},
                     {QStringLiteral("app.action.share"), QStringLiteral("Share")},
                     {QStringLiteral("recording.action.export"), QStringLiteral("Export")},
                     {QStringLiteral("recording.export.connected"), QStringLiteral("Connected")},
                     {QStringLiteral("recording.export.add"), QStringLiteral("Add integration")},
                     {QStringLiteral("recording.export.summary_unavailable"),
                      QStringLiteral("The notes of this recording are not available")},
                     {QStringLiteral("recording.export.summary_not_ready"), QStringLiteral("The notes are not ready yet")},
                     {QStringLiteral("recording.action.web_link"), QStringLiteral("Copy web link")},
                     {QStringLiteral("recording.action.email"), QStringLiteral("Email summary")},
                     {QStringLiteral("recording.action.copy_summary"), QStringLiteral("Copy notes")},
                     {QStringLiteral("recording.action.share_via"), QStringLiteral("Share via…")},
                     {QStringLiteral("recording.share.mail_link"), QStringLiteral("Mail the link")},
                     {QStringLiteral("recording.share.copy_link"), QStringLiteral("Copy the link")},
                     {QStringLiteral("settings.integrations.accounts.fallback"), QStringLiteral("Account")},
                     {QStringLiteral("toast.visibility.update_failed"),
                      QStringLiteral("Could not change who can see this recording")},
                     {QStringLiteral("recordings.alert.add_tag.title"), QStringLiteral("Add a tag")},
                     {QStringLiteral("recordings.alert.add_tag.caption"),
                      QStringLiteral("Tags help you find this recording later.")},
                     {QStringLiteral("recordings.alert.edit.textField.tag_name"), QStringLiteral("Tag name")},
                     {QStringLiteral("recording.transcript.add_speaker.action"), QStringLiteral("Add")},
                     {QStringLiteral("recording.redo.title"), QStringLiteral("Regenerate notes")},
                     {QStringLiteral("recording.redo.subtitle"), QStringLiteral("Choose how the new notes are written.")},
                     {QStringLiteral("recording.redo.language"), QStringLiteral("Language")},
                     {QStringLiteral("recording.redo.length"), QStringLiteral("Length")},
                     {QStringLiteral("recording.redo.meeting_type"), QStringLiteral("Meeting type")},
                     {QStringLiteral("recording.redo.template"), QStringLiteral("Template")},
                     {QStringLiteral("recording.redo.template.default"), QStringLiteral("No template")},
                     {QStringLiteral("recording.redo.ai_model"), QStringLiteral("AI model")},
                     {QStringLiteral("recording.redo.submit"), QStringLiteral("Regenerate")},
                     {QStringLiteral("recording.summary.topics"), QStringLiteral("Topics · %@")},
                     {QStringLiteral("recording.summary.actions"), QStringLiteral("Action items · %@")},
                     {QStringLiteral("recording.summary.actions.open"), QStringLiteral("Open")},
                     {QStringLiteral("recording.summary.actions.open.hint"), QStringLiteral("Open the action items")},
                     {QStringLiteral("recording.summary.actions.no_topic"), QStringLiteral("No topic")},
                     // Recordings search and folder cards.
                     {QStringLiteral("recording.search.hint"), QStringLiteral("Type at least two characters to search your notes")},
                     {QStringLiteral("recording.search.searching"), QStringLiteral("Searching…")},
                     {QStringLiteral("recording.search.results_count"), QStringLiteral("%1 results")},
                     {QStringLiteral("recording.search.no_result"), QStringLiteral("No results")},
                     {QStringLiteral("recording.search.no_result.hint"),
                      QStringLiteral("Try other words, or search for a title, a tag or something said in the meeting.")},
                     {QStringLiteral("folders.folders"), QStringLiteral("Folders (%1)")},
                     {QStringLiteral("recording.autorecord_nudge.title"), QStringLiteral("Switch on automatic recording?")},
                     {QStringLiteral("recording.autorecord_nudge.message"),
                      QStringLiteral("Murvane can start recording when a meeting in your calendar begins, so you never "
                                     "have to remember to press record.")},
                     {QStringLiteral("recording.autorecord_nudge.enable"), QStringLiteral("Enable")},
                     {QStringLiteral("recording.alert.not_now"), QStringLiteral("Not now")},
                     // The chat views and the global chat.
                     {QStringLiteral("app.sidebar.tab.chat"), QStringLiteral("Chat")},
                     {QStringLiteral("chat.empty_subtitle_pro"), QStringLiteral("Ask anything about your recordings: decisions, action items, who said what. Type @ to aim the question at a recording, folder, tag or template.")},
                     {QStringLiteral("chat.empty.try"), QStringLiteral("TRY ASKING")},
                     {QStringLiteral("chat.start_conversation"), QStringLiteral("Start a conversation")},
                     {QStringLiteral("chat.select_command"), QStringLiteral("Ask a question about this meeting or pick a command.")},
                     {QStringLiteral("chat.response_truncated"), QStringLiteral("The answer was cut off at its length limit.")},
                     {QStringLiteral("chat.scope.at_hint"), QStringLiteral("Aim the chat at recordings, folders, tags or templates (@)")},
                     {QStringLiteral("copilot.commands.inline"), QStringLiteral("Commands")},
                     {QStringLiteral("recording.detail.chat.placeholder"), QStringLiteral("Ask about this meeting…")},
                     {QStringLiteral("chat.message_input_placeholder"), QStringLiteral("Ask a follow-up…")},
                     {QStringLiteral("chat.global_input_placeholder"), QStringLiteral("Ask about all your meetings, or type @ to choose…")},
                     {QStringLiteral("chat.scope.all_recordings"), QStringLiteral("All recordings")},
                     {QStringLiteral("chat.no_results"), QStringLiteral("No results")},
                     {QStringLiteral("chat.new"), QStringLiteral("New chat")},
                     {QStringLiteral("chat.default_title"), QStringLiteral("New chat")},
                     {QStringLiteral("home.ask.open_in_chat"), QStringLiteral("Open in Chat")},
                     {QStringLiteral("chat.thinking.01"), QStringLiteral("Thinking…")},
                     {QStringLiteral("chat.thinking.02"), QStringLiteral("Looking through your meetings…")},
                     {QStringLiteral("chat.thinking.03"), QStringLiteral("Reading the notes…")},
                     {QStringLiteral("chat.thinking.04"), QStringLiteral("Connecting the dots…")},
                     {QStringLiteral("chat.thinking.05"), QStringLiteral("Gathering the details…")},
                     {QStringLiteral("chat.thinking.06"), QStringLiteral("Checking the transcript…")},
                     {QStringLiteral("chat.thinking.07"), QStringLiteral("Putting it together…")},
                     {QStringLiteral("chat.thinking.08"), QStringLiteral("Weighing the answer…")},
                     {QStringLiteral("chat.thinking.09"), QStringLiteral("Finding the right words…")},
                     {QStringLiteral("chat.thinking.10"), QStringLiteral("Sorting the points…")},
                     {QStringLiteral("chat.thinking.11"), QStringLiteral("Going over the decisions…")},
                     {QStringLiteral("chat.thinking.12"), QStringLiteral("Looking for action items…")},
                     {QStringLiteral("chat.thinking.13"), QStringLiteral("Reviewing what was said…")},
                     {QStringLiteral("chat.thinking.14"), QStringLiteral("Pulling the threads…")},
                     {QStringLiteral("chat.thinking.15"), QStringLiteral("Double-checking…")},
                     {QStringLiteral("chat.thinking.16"), QStringLiteral("Drafting an answer…")},
                     {QStringLiteral("chat.thinking.17"), QStringLiteral("Searching the recordings…")},
                     {QStringLiteral("chat.thinking.18"), QStringLiteral("Considering…")},
                     {QStringLiteral("chat.thinking.19"), QStringLiteral("Almost there…")},
                     {QStringLiteral("chat.thinking.20"), QStringLiteral("Working on it…")},
                     // The recording detail's tabs and the notes views.
                     {QStringLiteral("recording.detail.summary.title"), QStringLiteral("Summary")},
                     {QStringLiteral("recording.detail.summary.analysing"), QStringLiteral("Analysing your meeting…")},
                     {QStringLiteral("recording.detail.summary.transcript_ready"), QStringLiteral("The transcript is ready")},
                     {QStringLiteral("recording.detail.summary.transcription_error"), QStringLiteral("Transcription failed")},
                     {QStringLiteral("recording.detail.summary.summarization_error"), QStringLiteral("The notes could not be made")},
                     {QStringLiteral("recording.detail.summary.too_short.title"), QStringLiteral("Recording too short")},
                     {QStringLiteral("recording.detail.summary.too_short.message"), QStringLiteral("Recordings shorter than 10 seconds are not analysed.")},
                     {QStringLiteral("recording.detail.summary.empty"), QStringLiteral("No notes for this recording")},
                     {QStringLiteral("recording.detail.summary.reanalyse"), QStringLiteral("Regenerate")},
                     {QStringLiteral("recording.action.retry"), QStringLiteral("Try again")},
                     {QStringLiteral("recording.reanalyse_transcription.in_progress_banner"), QStringLiteral("The transcript is being made again…")},
                     {QStringLiteral("recording.reanalyse_summary.in_progress_banner"), QStringLiteral("The notes are being regenerated…")},
                     {QStringLiteral("recording.reanalyse_transcription.in_progress_label"), QStringLiteral("Transcribing…")},
                     {QStringLiteral("recording.reanalyse_summary.in_progress_label"), QStringLiteral("Regenerating…")},
                     {QStringLiteral("recording.redo.template.none"), QStringLiteral("As before")},
                     {QStringLiteral("app.action.copy"), QStringLiteral("Copy")},
                     {QStringLiteral("app.action.copy.all"), QStringLiteral("Copy all")},
                     {QStringLiteral("app.action.save"), QStringLiteral("Save")},
                     {QStringLiteral("recording.detail.transcript.title"), QStringLiteral("Transcript")},
                     {QStringLiteral("recording.detail.transcript.engine.local.tooltip"), QStringLiteral("Transcribed on this computer")},
                     {QStringLiteral("recording.detail.transcript.engine.server.tooltip"), QStringLiteral("Transcribed by Murvane's servers")},
                     {QStringLiteral("recording.detail.transcript.speakers_count"), QStringLiteral("%lld speakers")},
                     {QStringLiteral("recording.detail.transcript.reanalyse"), QStringLiteral("Transcribe again")},
                     {QStringLiteral("recording.detail.transcript.manage_speakers"), QStringLiteral("Speakers")},
                     {QStringLiteral("recording.detail.transcript.copied"), QStringLiteral("Transcript copied")},
                     {QStringLiteral("recording.detail.transcript.no_speakers"), QStringLiteral("No speakers yet")},
                     {QStringLiteral("recording.detail.transcript.rename_speaker"), QStringLiteral("Rename speaker")},
                     {QStringLiteral("recording.detail.transcript.new_speaker"), QStringLiteral("New speaker")},
                     {QStringLiteral("recording.detail.transcript.speaker_name"), QStringLiteral("Speaker name")},
                     {QStringLiteral("recording.detail.transcript.add_speaker"), QStringLiteral("Add speaker…")},
                     {QStringLiteral("recording.detail.transcript.empty"), QStringLiteral("No transcript")},
                     {QStringLiteral("recording.detail.transcript.empty.caption"), QStringLiteral("This recording has no transcript yet. It appears here once the audio is transcribed.")},
                     {QStringLiteral("recording.speakers.invitees.who"), QStringLiteral("Who is this?")},
                     {QStringLiteral("recording.speakers.invitees.guess"), QStringLiteral("Is %1 actually %2?")},
                     {QStringLiteral("recording.speakers.invitees.yes"), QStringLiteral("Yes")},
                     {QStringLiteral("recording.speakers.invitees.no"), QStringLiteral("No")},
                     {QStringLiteral("recording.reanalyse_transcription.title"), QStringLiteral("Transcribe again")},
                     {QStringLiteral("recording.reanalyse_transcription.subtitle"), QStringLiteral("Murvane makes a new transcript from the audio.")},
                     {QStringLiteral("recording.reanalyse_transcription.warning"), QStringLiteral("Speaker names and changes made to the transcript are replaced by the new transcript.")},
                     {QStringLiteral("recording.reanalyse.language"), QStringLiteral("Language")},
                     {QStringLiteral("recording.reanalyse.auto_detect"), QStringLiteral("Detect automatically")},
                     {QStringLiteral("recording.reanalyse_transcription.reason"), QStringLiteral("Reason")},
                     {QStringLiteral("recording.reanalyse_transcription.reason.none"), QStringLiteral("No reason")},
                     {QStringLiteral("recording.reanalyse_transcription.speakers"), QStringLiteral("Speakers")},
                     {QStringLiteral("recording.reanalyse_transcription.speakers.auto"), QStringLiteral("Automatic")},
                     {QStringLiteral("recording.reanalyse_transcription.speakers.exact"), QStringLiteral("%lld speakers")},
                     {QStringLiteral("recording.reanalyse_transcription.submit"), QStringLiteral("Transcribe")},
                     {QStringLiteral("recording.reanalyse_transcription.retry"), QStringLiteral("Try again")},
                     {QStringLiteral("recording.detail.actions.empty.title"), QStringLiteral("No action items")},
                     {QStringLiteral("recording.detail.actions.empty.subtitle"), QStringLiteral("Action items the notes find in this meeting appear here.")},
                     {QStringLiteral("app.action.copy.text"), QStringLiteral("Copy text")},
                     {QStringLiteral("app.action.export"), QStringLiteral("Export")},
                     {QStringLiteral("app.action.regenerate"), QStringLiteral("Regenerate")},
                     {QStringLiteral("recording.detail.added_at"), QStringLiteral("Added at %1")},
                     {QStringLiteral("recording.transcript.speaker.unknown"), QStringLiteral("Unknown speaker")},
                     {QStringLiteral("recording.transcript.add_speaker.title"), QStringLiteral("Add speaker")},
                     {QStringLiteral("recording.transcript.add_speaker.placeholder"), QStringLiteral("Speaker name")},
                     {QStringLiteral("recording.detail.notes.placeholder"), QStringLiteral("Write a note…")},
                     {QStringLiteral("recording.detail.notes.add"), QStringLiteral("Add note")},
                     {QStringLiteral("recording.detail.notes.save"), QStringLiteral("Save")},
                     {QStringLiteral("calendar.event.description.show_more"), QStringLiteral("Show more")},
                     {QStringLiteral("calendar.event.description.show_less"), QStringLiteral("Show less")},
                     {QStringLiteral("calendar.prepnotes.title"), QStringLiteral("Prep notes")},
                     {QStringLiteral("calendar.prepnotes.saved"), QStringLiteral("Saved")},
                     {QStringLiteral("calendar.prepnotes.affects_summary"), QStringLiteral("Used for the AI summary")},
                     {QStringLiteral("calendar.prepnotes.info"), QStringLiteral("Agenda, questions, goals…")},
                     {QStringLiteral("recording.detail.notes.segment.mine"), QStringLiteral("My notes")},
                     {QStringLiteral("recording.detail.notes.segment.prep"), QStringLiteral("Prep notes")},
                     {QStringLiteral("recording.detail.notes.editing"), QStringLiteral("Editing note")},
                     {QStringLiteral("recording.detail.notes.edit"), QStringLiteral("Edit note")},
                     {QStringLiteral("recording.detail.notes.delete"), QStringLiteral("Delete note")},
                     {QStringLiteral("recording.detail.notes.empty.title"), QStringLiteral("No notes yet")},
                     {QStringLiteral("recording.detail.notes.empty.subtitle"), QStringLiteral("Notes you add to this recording appear here.")},
                     {QStringLiteral("recording.detail.notes.save_failed"), QStringLiteral("The note could not be saved")},
             }},
    };
    // Handing out a reference is sound because the static object outlives its callers, and it
    // spares each lookup a copy of the outer hash.
    return tables;
}

// The name under which the chosen language is kept in the preferences store. activeLanguage()
// reads it and switchLanguage() writes it, so both must use this one constant; with another
// string, choices already saved would no longer be found. As a namespace-level object it is set up
// at program start, so the static initialisers of other source files should not ask for texts:
// they may run before it exists.
const QString kLanguageKey = QStringLiteral("LCLCurrentLanguageKey");

// Guards the two cached languages below and nothing else; the text tables and the preferences
// store are used without it. It is not recursive, so a function holding it must not call
// preferredLanguage(), activeLanguage(), switchLanguage() or localized(), each of which takes it
// again and would block its own thread. That is why the functions here lock in small inner blocks.
std::mutex g_localizeMutex;
// The language that texts are looked up in, or no value while it has not been worked out.
// activeLanguage() fills it from the preferences store or the locale, switchLanguage() replaces
// it, and resetLanguage() and resetCache() empty it. It may hold a code that has no table, since a
// stored string is taken as it is; localized() copes with that through its English fallback.
std::optional<QString> g_activeLanguage;
// The language derived from the locale, or no value before the first request. Once set it is a key
// of the text tables, because preferredLanguage() puts "en" in place of a code without a table.
// resetCache() is the one place that empties it, so a later change of the locale goes unnoticed
// until then.
std::optional<QString> g_preferredLanguage;

} // namespace

// Lists the languages that have a text table, which makes it the measure of what switchLanguage()
// accepts. The argument has no name and no effect: true and false give the same list. With the
// table above the result is a list holding just "en".
QStringList Localize::bundleLanguages(bool)
{
    // keys() makes a new list, so sorting it below leaves the shared table untouched.
    QStringList languages = textTables().keys();
    // A QHash hands out its keys in no fixed order, and that order can differ from one run to the
    // next. Sorting gives callers that show or compare the list a stable result.
    languages.sort();
    return languages;
}

// Works out which of the available languages suits the user's locale and remembers the answer.
// Unlike activeLanguage() it ignores the saved choice, so it serves as the fallback wherever no
// usable choice exists. The result has a text table in every case, with "en" as the last resort.
QString Localize::preferredLanguage()
{
    // Held to the end of the function, so the test, the calculation and the store into the cache
    // form one step and a second thread waits for the finished value. This works because nothing
    // called below takes the mutex again; textTables() and QLocale do not use it.
    std::lock_guard lock(g_localizeMutex);
    // Only the first call, or the first one after resetCache(), looks at the locale. Later calls
    // return the remembered code even if the application's default locale has been changed in the
    // meantime.
    if (!g_preferredLanguage) {
        // A default-constructed QLocale stands for the application's default locale, which is the
        // system's unless the program has set another. uiLanguages() lists names in order of
        // preference, such as "de-CH" before "de".
        const QStringList preferred = QLocale().uiLanguages();
        // Keeps the part before the first hyphen: "en-GB" becomes "en", "zh-Hans-CN" becomes "zh",
        // and a name without a hyphen stays whole. The test for an empty list has to come first,
        // since first() must not be called on one; the null string used instead matches no table
        // and so leads to English.
        const QString first = preferred.isEmpty() ? QString() : preferred.first().section(u'-', 0, 0);
        // Just the first preference is tried. With "de-DE" ahead of "en-GB" and no German table,
        // the code looks up "de", finds nothing and takes "en" from the fallback, not from the
        // second entry. The "en" table must therefore stay in textTables(): this line names it
        // without checking that it is there.
        g_preferredLanguage = textTables().contains(first) ? first : QStringLiteral("en");
    }
    // The copy for the caller is made before the lock is released, so another thread's
    // resetCache() cannot empty the optional while it is being read. Returning a reference instead
    // would lose that protection.
    return *g_preferredLanguage;
}

// Finds the language to show texts in, trying three sources in turn: the cached value, the string
// saved in the preferences store, and the language from preferredLanguage(). The answer is cached,
// so the store is read on the first call and again only after resetLanguage() or resetCache() has
// cleared the cache. A language that came from the locale is cached but not saved; only
// switchLanguage() writes to the store.
QString Localize::activeLanguage()
{
    {
        // The inner block ends this lock before the code below runs. Were it held to the end of
        // the function, the call to preferredLanguage() would try to lock the same mutex on the
        // same thread and hang.
        std::lock_guard lock(g_localizeMutex);
        // The usual way out once a language is known. localized() comes through here for each text
        // it looks up, so it costs one short lock and a string copy and leaves the preferences
        // store alone.
        if (g_activeLanguage)
            return *g_activeLanguage;
    }
    // Read without the mutex, so that no code of the preferences store runs while it is held and
    // other threads can still get at the cached languages during the read.
    const QVariant stored = PreferencesStore::standard().value(kLanguageKey);
    // The type is tested instead of just converting, because a QVariant holding a number would
    // also turn into a string, and a stored 1 would become the language "1". An invalid value or
    // one of another type leads to preferredLanguage(), which is called only in that case. A
    // stored string is not compared with the tables: a saved "fr" without a French table stays the
    // active language, and localized() then shows the English texts.
    const QString language = stored.typeId() == QMetaType::QString ? stored.toString() : preferredLanguage();
    // A second, separate lock for the write. The first one ended with its block, and
    // preferredLanguage() has released its own by the time it returns, so the mutex is not held by
    // this thread here.
    std::lock_guard lock(g_localizeMutex);
    // From here on the store is not asked again. A value written to it directly, without
    // switchLanguage(), has no effect on the texts until the cache is cleared.
    g_activeLanguage = language;
    // Returns this call's own string, not the cached one, so there is no optional to unwrap a
    // second time.
    return language;
}

// Makes a language the active one, saves it and announces the change. A code without a table is
// not refused; the user's preferred language takes its place, so what gets saved here is a
// language that has texts. The caller gets no result back and has to ask activeLanguage() which
// language was taken. It must not be called with the mutex held, as nearly every step below locks
// it.
void Localize::switchLanguage(const QString &language)
{
    // The comparison is exact, including case and region: "en" is accepted, while "EN" and "en-US"
    // are not in the list and are replaced by preferredLanguage(). With English as the only table,
    // a request for "fr" therefore ends up as "en".
    const QString selected = bundleLanguages().contains(language) ? language : preferredLanguage();
    // Compares with the language in effect after the replacement above, not with the argument. If
    // "en" is active and "fr" is asked for, the selection is "en" and the function ends here, with
    // nothing written and nothing posted, which spares listeners a pointless rebuild. When the
    // cache is empty, activeLanguage() first fills it from the store, so the comparison is then
    // made with the saved language.
    if (selected == activeLanguage())
        return;
    // Saved before the cache changes and before anyone is told, so code that reacts to the
    // notification finds the new language both in the store and in the cache. The write happens
    // outside the lock, like the read in activeLanguage().
    PreferencesStore::standard().setValue(kLanguageKey, selected);
    {
        // Limited to this block because the notification follows. If the mutex were still held
        // during the post, a listener called on this thread that asked for a text would wait for
        // it for ever.
        std::lock_guard lock(g_localizeMutex);
        // The cache has to be set here explicitly. Writing to the store does not clear it, so
        // without this line activeLanguage() would go on returning the old language until a reset.
        g_activeLanguage = selected;
    }
    // Must stay the last step: a listener that fetches its texts again through localized() has to
    // find the new language already in the cache. Listeners are matched by this name, so it has to
    // be the same string wherever they register. The notification is given just the name here, and
    // a listener that needs the language asks activeLanguage().
    NotificationCenter::defaultCenter().post(QStringLiteral("LCLLanguageChangeNotification"));
}

// Returns to the language taken from the locale. It does not delete the saved choice but lets
// switchLanguage() overwrite it. If "de" is saved and the locale leads to "en", then "en" is saved
// and the change is announced. If nothing usable is saved, both sides of the comparison in
// switchLanguage() come out as the preferred language, and nothing is written or posted.
void Localize::resetLanguage()
{
    {
        // The block releases the mutex before the last line, where preferredLanguage() and
        // switchLanguage() both need it.
        std::lock_guard lock(g_localizeMutex);
        // Emptying the cache makes the comparison in switchLanguage() read the saved language
        // again. That way a value in the store that differs from the cached one is noticed and
        // overwritten too. The language derived from the locale is kept, so a locale changed since
        // it was worked out plays no part in this reset; resetCache() would have to run first.
        g_activeLanguage.reset();
    }
    // The argument is a key of the text tables by the rule preferredLanguage() keeps, so
    // switchLanguage() takes it over without replacing it.
    switchLanguage(preferredLanguage());
}

// Turns a language code into a readable name, or an empty string if the code is not recognised.
// The code is interpreted by QLocale and not looked up in the text tables, so languages that
// Murvane has no texts for get a name as well.
QString Localize::languageDisplayName(const QString &language)
{
    const QLocale active(activeLanguage());
    // QLocale accepts a bare code such as "de" as well as one with a region such as "de-AT". It
    // reports no error for a name it cannot interpret but becomes the C locale, which the next
    // test relies on.
    const QLocale target(language);
    // Catches unknown codes, and also the name "C" itself. Without this test such input would get
    // the name of the C locale, as if it were a language the user could choose. Callers should be
    // ready for the empty result and decide what to show in its place.
    if (target.language() == QLocale::C)
        return {};
    // Only the language is passed on, not the region, so "de-AT" and "de-DE" give the same name. A
    // list that offers both would need something more to tell them apart.
    return active.languageToString(target.language());
}

// Forgets both languages, so that the next request works them out afresh from the preferences
// store and the current default locale. It leaves the saved choice alone and posts no
// notification: texts already on screen stay as they are until something else fetches them again.
// To change the language for the user, call switchLanguage() or resetLanguage() instead.
void Localize::resetCache()
{
    // One lock covers both resets, so no other thread can see one value cleared and the other
    // still in place.
    std::lock_guard lock(g_localizeMutex);
    // The next activeLanguage() reads the store again and so picks up a value that was written
    // there directly.
    g_activeLanguage.reset();
    // Needed along with the line above: with no saved choice, the active language is taken from
    // preferredLanguage(), and a value left here would bring the old locale's language straight
    // back.
    g_preferredLanguage.reset();
}

// Looks a text up in three steps: the active language's table, then the English table, then the
// key itself. A missing translation thus shows as English, and a missing text as its key, which
// makes the gap visible on screen instead of leaving a blank. With "en" active, "app.action.retry"
// gives "Retry", while an unlisted "app.action.foo" comes back as "app.action.foo". It takes the
// mutex through activeLanguage(), so it must not be called while that is held.
QString localized(const QString &key)
{
    const auto &tables = textTables();
    // Neither lookup fails on a missing entry. A language without a table yields an empty table,
    // and a missing key yields an empty string, so both cases end in the single test below.
    // value() also adds nothing to the hash, which operator[] on a modifiable one would do. The
    // inner table is returned by value, but Qt shares its data, so the texts are not copied.
    const QString text = tables.value(Localize::activeLanguage()).value(key);
    // An entry that exists but has an empty text counts as missing too. A translation can
    // therefore be left blank in its table until it is written, and the English text is shown in
    // the meantime.
    if (!text.isEmpty())
        return text;
    // The second argument is what value() returns when the key is absent, and here that is the key
    // again. It applies only to an absent key: an English entry with an empty text would be
    // returned empty, unlike in the step above. With English active this repeats the search that
    // has just come up empty, which costs one more lookup and leads to the same fallback.
    return tables.value(QStringLiteral("en")).value(key, key);
}

} // namespace murvane
