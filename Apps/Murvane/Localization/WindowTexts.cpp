// Main-window texts.
#include "Murvane/Localization/WindowTexts.h"

#include "Murvane/Localization/Localization.h"

#include <QHash>

namespace murvane::WindowTexts {

namespace {

const QHash<QString, QString> &windowEnglishTexts()
{
    static const QHash<QString, QString> texts = {
        {QStringLiteral("menubar.about"), QStringLiteral("About %1")},
        {QStringLiteral("menubar.support"), QStringLiteral("Support")},
        {QStringLiteral("menubar.join_community"), QStringLiteral("Join the Community")},
        {QStringLiteral("menubar.open_main_window"), QStringLiteral("Open Main Window")},
        {QStringLiteral("Settings…"), QStringLiteral("Settings…")},
        {QStringLiteral("settings.account.logout_confirm_title"), QStringLiteral("Are you sure you want to log out?")},
        {QStringLiteral("app.action.cancel"), QStringLiteral("Cancel")},
        {QStringLiteral("app.action.logout"), QStringLiteral("Log Out")},
        {QStringLiteral("update.required.title"), QStringLiteral("Update required")},
        {QStringLiteral("update.required.subtitle"),
         QStringLiteral("This version of Murvane is no longer supported. Update to keep recording and taking notes.")},
        {QStringLiteral("update.required.latest"), QStringLiteral("Latest version: ")},
        {QStringLiteral("app.action.update"), QStringLiteral("Update")},
        {QStringLiteral("app.network.connection_lost"), QStringLiteral("No internet connection")},
        {QStringLiteral("app.sidebar.tab.settings"), QStringLiteral("Settings")},
        {QStringLiteral("settings.hub.account"), QStringLiteral("Account")},
        {QStringLiteral("app.sidebar.community"), QStringLiteral("Community")},
        {QStringLiteral("app.sidebar.updates"), QStringLiteral("What's New")},
        {QStringLiteral("app.sidebar.teams"), QStringLiteral("Teams")},
        {QStringLiteral("app.sidebar.team.configure"), QStringLiteral("Team settings")},
        {QStringLiteral("settings.general.contact_support"), QStringLiteral("Contact Support")},
        {QStringLiteral("settings.support.choice.web"), QStringLiteral("Web Form")},
        {QStringLiteral("settings.support.choice.email"), QStringLiteral("E-mail with Diagnostics")},
        {QStringLiteral("app.toolbar.toggle_sidebar"), QStringLiteral("Toggle Sidebar")},
        {QStringLiteral("app.toolbar.search_placeholder"), QStringLiteral("Search notes")},
        {QStringLiteral("import.button.title"), QStringLiteral("Import")},
        {QStringLiteral("app.action.start_recording"), QStringLiteral("Start Recording")},
        {QStringLiteral("menubar.recording.stop"), QStringLiteral("Stop Recording")},
        {QStringLiteral("import.drop.multiple_files.title"), QStringLiteral("One file at a time")},
        {QStringLiteral("import.drop.multiple_files.message"), QStringLiteral("Only the first dropped file is imported.")},
        {QStringLiteral("import.drop.unsupported.title"), QStringLiteral("Unsupported file")},
        {QStringLiteral("import.drop.unsupported.message"),
         QStringLiteral("Drop an audio or video file: MP3, WAV, AIFF, FLAC, M4A, AAC, OGG, MP4 or MOV.")},
        {QStringLiteral("import.drop_overlay.title"), QStringLiteral("Drop an audio or video file to import it")},
        {QStringLiteral("settings.team.tab.members"), QStringLiteral("Members")},
        {QStringLiteral("settings.team.tab.roles"), QStringLiteral("Roles")},
        {QStringLiteral("settings.team.tab.general"), QStringLiteral("General")},
        {QStringLiteral("settings.team.members.list.title"), QStringLiteral("Members")},
        {QStringLiteral("settings.team.members.pending"), QStringLiteral("Invitation pending")},
        {QStringLiteral("settings.team.members.menu"), QStringLiteral("Manage %1")},
        {QStringLiteral("settings.team.roles.permission"), QStringLiteral("Permission")},
        {QStringLiteral("settings.team.roles.owner"), QStringLiteral("Owner")},
        {QStringLiteral("settings.team.roles.admin"), QStringLiteral("Admin")},
        {QStringLiteral("settings.team.roles.member"), QStringLiteral("Member")},
        {QStringLiteral("settings.team.roles.invite_remove"), QStringLiteral("Invite and remove members")},
        {QStringLiteral("settings.team.roles.manage_integrations"), QStringLiteral("Manage integrations")},
        {QStringLiteral("settings.team.roles.manage_folders"), QStringLiteral("Manage team folders")},
        {QStringLiteral("settings.team.roles.share_recordings"), QStringLiteral("Share recordings")},
        {QStringLiteral("settings.team.roles.view_notes"), QStringLiteral("View team notes")},
        {QStringLiteral("settings.team.roles.view_insights"), QStringLiteral("View insights")},
        {QStringLiteral("settings.team.roles.use_ai_chat"), QStringLiteral("Use AI chat")},
        {QStringLiteral("settings.team.general.info.title"), QStringLiteral("Team Info")},
        {QStringLiteral("settings.team.general.name"), QStringLiteral("Name")},
        {QStringLiteral("settings.team.general.description"), QStringLiteral("Description")},
        {QStringLiteral("settings.team.general.description_placeholder"), QStringLiteral("What is this team about?")},
        {QStringLiteral("team.create.name_placeholder"), QStringLiteral("Team name")},
        {QStringLiteral("walkthrough.skip.toast.title"), QStringLiteral("Walkthrough skipped")},
        {QStringLiteral("walkthrough.skip.toast"), QStringLiteral("You can replay it any time from the help menu.")},
        {QStringLiteral("app.sidebar.tab.home"), QStringLiteral("Home")},
        {QStringLiteral("app.sidebar.tab.notes"), QStringLiteral("Notes")},
        {QStringLiteral("app.sidebar.tab.folders"), QStringLiteral("Folders")},
        {QStringLiteral("app.sidebar.tab.templates"), QStringLiteral("Templates")},
        {QStringLiteral("app.sidebar.tab.recaps"), QStringLiteral("Recaps")},
        {QStringLiteral("app.sidebar.tab.calendar"), QStringLiteral("Calendar")},
        {QStringLiteral("app.sidebar.tab.chat"), QStringLiteral("Chat")},
        {QStringLiteral("app.sidebar.tab.notes.short"), QStringLiteral("Notes")},
        {QStringLiteral("app.sidebar.tab.calendar.short"), QStringLiteral("Calendar")},
        {QStringLiteral("folders.title"), QStringLiteral("Folders")},
        {QStringLiteral("home.setup.resume"), QStringLiteral("Resume setup")},
        {QStringLiteral("app.network.offline"), QStringLiteral("Offline")},
        {QStringLiteral("consent.ai.title"), QStringLiteral("How Murvane uses AI")},
        {QStringLiteral("consent.ai.data_description"),
         QStringLiteral("Your meeting audio and transcripts are sent to produce notes and summaries.")},
        {QStringLiteral("consent.ai.provider_description"),
         QStringLiteral("They are processed by our AI provider under a contract that forbids training on your data.")},
        {QStringLiteral("consent.ai.purpose"),
         QStringLiteral("They are used only to give you notes, summaries and answers about your meetings.")},
        {QStringLiteral("consent.ai.learn_more"), QStringLiteral("Read the AI usage policy")},
        {QStringLiteral("consent.ai.accept"), QStringLiteral("Accept and continue")},
        {QStringLiteral("app.action.close"), QStringLiteral("Close")},
        {QStringLiteral("app.action.copy"), QStringLiteral("Copy")},
        {QStringLiteral("app.action.back"), QStringLiteral("Back")},
        {QStringLiteral("app.action.back_event"), QStringLiteral("Event")},
        {QStringLiteral("notes.view_mode.list"), QStringLiteral("List")},
        {QStringLiteral("notes.view_mode.tiles"), QStringLiteral("Tiles")},
        {QStringLiteral("notes.view_mode.timeline"), QStringLiteral("Timeline")},
        {QStringLiteral("app.action.copied"), QStringLiteral("Copied")},
        {QStringLiteral("app.action.not_now"), QStringLiteral("Not now")},
        {QStringLiteral("app.action.open_settings"), QStringLiteral("Open Settings")},
        {QStringLiteral("recording.onboarding.permission.info.title"), QStringLiteral("Record your computer's sound")},
        {QStringLiteral("recording.onboarding.permission.info.subtitle"),
         QStringLiteral("Murvane hears the other participants through your computer's sound output once you allow it. "
                        "[Read how](%1)")},
        // The chat's shortcut as this desktop names it.
        {QStringLiteral("⌘J"), QStringLiteral("Ctrl+J")},
        {QStringLiteral("settings.category.general"), QStringLiteral("General")},
        {QStringLiteral("settings.category.notifications"), QStringLiteral("Notifications")},
        {QStringLiteral("settings.category.recording"), QStringLiteral("Recording")},
        {QStringLiteral("settings.category.storage"), QStringLiteral("Storage")},
        {QStringLiteral("settings.category.events"), QStringLiteral("Events")},
        {QStringLiteral("settings.category.connections"), QStringLiteral("Connections")},
        {QStringLiteral("settings.category.account"), QStringLiteral("Account")},
    };
    return texts;
}

} // namespace

QString text(const QString &key)
{
    const QString found = localized(key);
    if (found != key)
        return found;
    return windowEnglishTexts().value(key, key);
}

QString actionText(const QString &text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace murvane::WindowTexts
