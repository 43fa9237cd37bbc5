// English texts of the status item.
#include "Murvane/Localization/StatusItemTexts.h"

#include "Murvane/Localization/Localization.h"

#include <QHash>

namespace murvane {

QString statusText(const QString &key)
{
    static const QHash<QString, QString> english{
            {QStringLiteral("menubar.update.alert"), QStringLiteral("A new version is available")},
            {QStringLiteral("menubar.update.message"), QStringLiteral("Update to %1")},
            {QStringLiteral("menubar.recording.start"), QStringLiteral("Start Recording")},
            {QStringLiteral("menubar.recording.stop"), QStringLiteral("Stop Recording")},
            {QStringLiteral("menubar.recording.start.stealth"), QStringLiteral("Start Stealth Recording")},
            {QStringLiteral("menubar.focus_copilot"), QStringLiteral("Show Copilot")},
            {QStringLiteral("menubar.recordings.show"), QStringLiteral("Show Recordings")},
            {QStringLiteral("menubar.settings"), QStringLiteral("Settings…")},
            {QStringLiteral("menubar.handbook"), QStringLiteral("Handbook")},
            {QStringLiteral("menubar.log_out"), QStringLiteral("Log Out")},
            {QStringLiteral("menubar.quit"), QStringLiteral("Quit Murvane")},
            {QStringLiteral("menubar.recording.options"), QStringLiteral("Recording Options")},
            {QStringLiteral("menubar.recording.autostart"), QStringLiteral("Auto-record Calendar Events")},
            {QStringLiteral("menubar.recording.autodetection"), QStringLiteral("Detect Meetings")},
            {QStringLiteral("menubar.recording.system_audio"), QStringLiteral("Record System Audio")},
            {QStringLiteral("menubar.recording.grant_permission"), QStringLiteral("Allow System Audio…")},
            {QStringLiteral("menubar.recording.select_microphone"), QStringLiteral("Microphone")},
            {QStringLiteral("menubar.recording.copilot_screen"), QStringLiteral("Copilot Screen")},
            {QStringLiteral("menubar.recording.copilot_screen.automatic"), QStringLiteral("Automatic")},
            {QStringLiteral("menubar.recording.drop_snooze"), QStringLiteral("Resume Auto-recording (snoozed until %1)")},
            {QStringLiteral("menubar.event.all_day"), QStringLiteral("All day")},
            {QStringLiteral("menubar.event.join"), QStringLiteral("Join %1")},
            {QStringLiteral("menubar.event.join_select"), QStringLiteral("Join with")},
            {QStringLiteral("menubar.event.dismiss"), QStringLiteral("Dismiss Event")},
            {QStringLiteral("menubar.event.open_in_calendar"), QStringLiteral("Open in Calendar")},
            {QStringLiteral("menubar.event.open_in_cron"), QStringLiteral("Open in Cron")},
            {QStringLiteral("menubar.event.open_in_fantastical"), QStringLiteral("Open in Fantastical")},
            {QStringLiteral("menubar.events.show_all"), QStringLiteral("Show All Events")},
            {QStringLiteral("menubar.events.empty"), QStringLiteral("No upcoming events")},
            {QStringLiteral("menubar.events.no_more_today"), QStringLiteral("No more events today")},
            {QStringLiteral("menubar.events.none_today"), QStringLiteral("No events today")},
            {QStringLiteral("menubar.tooltip.autorecording_on"), QStringLiteral("Auto-recording is on")},
            {QStringLiteral("menubar.tooltip.autorecording_off"), QStringLiteral("Auto-recording is off")},
            {QStringLiteral("onboarding.macos.permissions.title"), QStringLiteral("Permissions")},
            {QStringLiteral("onboarding.macos.permissions.subtitle"),
             QStringLiteral("Murvane needs these to record and remind you of meetings.")},
            {QStringLiteral("app.action.ok"), QStringLiteral("OK")},
            {QStringLiteral("app.action.allow"), QStringLiteral("Allow")},
            {QStringLiteral("app.banner.notifications.title"), QStringLiteral("Turn on notifications")},
            {QStringLiteral("app.banner.notifications.message"),
             QStringLiteral("Get meeting reminders and know when your summary is ready.")},
    };
    const QString text = localized(key);
    if (text != key)
        return text;
    return english.value(key, key);
}

} // namespace murvane
