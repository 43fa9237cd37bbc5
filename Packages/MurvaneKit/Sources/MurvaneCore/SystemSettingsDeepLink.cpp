// Desktop settings panes through gnome-control-center or KDE's systemsettings.
#include "MurvaneCore/SystemSettingsDeepLink.h"

#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Workspace/Workspace.h"

#include <QThreadPool>

namespace murvane::SystemSettingsDeepLink {

namespace settingslink_detail {
// These words are put into the log messages of open(), where they stand before "settings" or after
// "settings for".
QString name(Pane pane)
{
    switch (pane) {
    case Pane::screenCapture: return QStringLiteral("screen capture");
    case Pane::microphone: return QStringLiteral("microphone");
    case Pane::notifications: return QStringLiteral("notifications");
    case Pane::accessibility: return QStringLiteral("accessibility");
    case Pane::calendars: return QStringLiteral("calendars");
    }
    return {};
}

// Nothing means that GNOME has no panel to offer for the pane, and command() then goes on to the
// KDE module.
std::optional<QString> gnomePanel(Pane pane)
{
    switch (pane) {
    case Pane::microphone: return QStringLiteral("microphone");
    case Pane::notifications: return QStringLiteral("notifications");
    case Pane::accessibility: return QStringLiteral("universal-access");
    case Pane::calendars: return QStringLiteral("online-accounts");
    case Pane::screenCapture: return std::nullopt; // the desktop asks at each capture
    }
    return std::nullopt;
}

std::optional<QString> kdeModule(Pane pane)
{
    switch (pane) {
    case Pane::microphone: return QStringLiteral("kcm_pulseaudio");
    case Pane::notifications: return QStringLiteral("kcm_notifications");
    case Pane::accessibility: return QStringLiteral("kcm_access");
    case Pane::calendars: return QStringLiteral("kcm_kaccounts");
    // Empty here as in gnomePanel(), so command() finds nothing for screen capture and
    // openScreenCapturePrivacy() ends in a log line.
    case Pane::screenCapture: return std::nullopt;
    }
    return std::nullopt;
}

void open(Pane pane)
{
    // The lookup and the start run on the global thread pool, so the caller returns at once and
    // learns of a failure only through the log. The pane is captured by value because the
    // parameter is gone by the time the task runs.
    QThreadPool::globalInstance()->start([pane] {
        const auto arguments = command(pane);
        if (!arguments) {
            Log::info(Log::message("No desktop settings for ", name(pane), " found; nothing opened"));
            return;
        }
        // command() returns the program first and its panel second, so first() is valid and mid(1)
        // holds the arguments.
        if (!Workspace::shared().startDetached(arguments->first(), arguments->mid(1)))
            Log::warning(Log::message("Cannot start ", arguments->first(), " for the ", name(pane), " settings"));
    });
}
} // namespace settingslink_detail

// The choice follows which program is installed, not which desktop is running: with both present,
// gnome-control-center wins.
std::optional<QStringList> command(Pane pane)
{
    const Workspace &workspace = Workspace::shared();
    const auto gnome = settingslink_detail::gnomePanel(pane);
    // The panel is tested first, which spares the search for the executable when the pane has
    // none.
    if (gnome && !workspace.findExecutable(QStringLiteral("gnome-control-center")).isEmpty())
        return QStringList{QStringLiteral("gnome-control-center"), *gnome};
    const auto kde = settingslink_detail::kdeModule(pane);
    if (kde && !workspace.findExecutable(QStringLiteral("systemsettings")).isEmpty())
        return QStringList{QStringLiteral("systemsettings"), *kde};
    return std::nullopt;
}

void openScreenCapturePrivacy() { settingslink_detail::open(Pane::screenCapture); }
void openMicrophonePrivacy() { settingslink_detail::open(Pane::microphone); }
void openNotificationSettings() { settingslink_detail::open(Pane::notifications); }
void openAccessibilityPrivacy() { settingslink_detail::open(Pane::accessibility); }
void openCalendarsPrivacy() { settingslink_detail::open(Pane::calendars); }

} // namespace murvane::SystemSettingsDeepLink
