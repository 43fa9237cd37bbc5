// The deep-link vocabulary of the application's URL scheme: routes (the host), parameters (query
// items), building links, and reading them back. Links from outside go through parseDeeplink(),
// which refuses anything it does not fully understand.
#pragma once

#include "MurvanePlatform/Json/EnumTable.h"

#include "MurvaneLog/Result.h"

#include <QString>
#include <QUrl>

#include <map>
#include <optional>

namespace murvane::AppURLs {

enum class DeeplinkRoute {
    toggleRecording,
    showReminder,
    closeMain,
    mainWindow,
    showRecordings,
    grantCalendar,
    focusCopilot,
    integrationComplete,
    leaveReview,
    settings,
    permissions,
    permissionReminder,
    recording,
    recap,
    templates,
    createTemplate,
    eventDetail,
    auth,
    logout,
    quit,
    stopRecordingMenu,
    dropSnooze,
    snoozeAutorecording,
};

enum class DeeplinkParam {
    eventReference,
    analyticsPlacement,
    analyticsFeature,
    recordingType,
    analyticsDetectedApps,
    analyticsSource,
    reminderAutoDismissDuration,
    reminderTitle,
    reminderSubtitle,
    recordingId,
    recapId,
    integrationProvider,
    settingsTab,
    accessToken,
    refreshToken,
    authMethod,
    errorMsg,
    snoozeKind,
};

} // namespace murvane::AppURLs

namespace murvane {
MURVANE_ENUM_TABLE(AppURLs::DeeplinkRoute, {AppURLs::DeeplinkRoute::toggleRecording, "toggle_recording"},
                   {AppURLs::DeeplinkRoute::showReminder, "show_reminder"},
                   {AppURLs::DeeplinkRoute::closeMain, "close_main"},
                   {AppURLs::DeeplinkRoute::mainWindow, "main_window"},
                   {AppURLs::DeeplinkRoute::showRecordings, "show_recordings"},
                   {AppURLs::DeeplinkRoute::grantCalendar, "grant_calendar"},
                   {AppURLs::DeeplinkRoute::focusCopilot, "focus_copilot"},
                   {AppURLs::DeeplinkRoute::integrationComplete, "integration_complete"},
                   {AppURLs::DeeplinkRoute::leaveReview, "leave_review"},
                   {AppURLs::DeeplinkRoute::settings, "settings"}, {AppURLs::DeeplinkRoute::permissions, "permissions"},
                   {AppURLs::DeeplinkRoute::permissionReminder, "permission_reminder"},
                   {AppURLs::DeeplinkRoute::recording, "recording"}, {AppURLs::DeeplinkRoute::recap, "recap"},
                   {AppURLs::DeeplinkRoute::templates, "templates"},
                   {AppURLs::DeeplinkRoute::createTemplate, "create_template"},
                   {AppURLs::DeeplinkRoute::eventDetail, "event_detail"}, {AppURLs::DeeplinkRoute::auth, "auth"},
                   {AppURLs::DeeplinkRoute::logout, "logout"}, {AppURLs::DeeplinkRoute::quit, "quit"},
                   {AppURLs::DeeplinkRoute::stopRecordingMenu, "stop_recording"},
                   {AppURLs::DeeplinkRoute::dropSnooze, "drop_snooze"},
                   {AppURLs::DeeplinkRoute::snoozeAutorecording, "snooze_autorecording"})
MURVANE_ENUM_TABLE(AppURLs::DeeplinkParam, {AppURLs::DeeplinkParam::eventReference, "event_reference"},
                   {AppURLs::DeeplinkParam::analyticsPlacement, "analytics_placement"},
                   {AppURLs::DeeplinkParam::analyticsFeature, "analytics_feature"},
                   {AppURLs::DeeplinkParam::recordingType, "recording_type"},
                   {AppURLs::DeeplinkParam::analyticsDetectedApps, "analytics_detected_apps"},
                   {AppURLs::DeeplinkParam::analyticsSource, "analytics_source"},
                   {AppURLs::DeeplinkParam::reminderAutoDismissDuration, "reminder_auto_dismiss"},
                   {AppURLs::DeeplinkParam::reminderTitle, "reminder_title"},
                   {AppURLs::DeeplinkParam::reminderSubtitle, "reminder_subtitle"},
                   {AppURLs::DeeplinkParam::recordingId, "recording_id"}, {AppURLs::DeeplinkParam::recapId, "recap_id"},
                   {AppURLs::DeeplinkParam::integrationProvider, "name"},
                   {AppURLs::DeeplinkParam::settingsTab, "settings_tab"},
                   {AppURLs::DeeplinkParam::accessToken, "access_token"},
                   {AppURLs::DeeplinkParam::refreshToken, "refresh_token"},
                   {AppURLs::DeeplinkParam::authMethod, "auth_method"}, {AppURLs::DeeplinkParam::errorMsg, "error_msg"},
                   {AppURLs::DeeplinkParam::snoozeKind, "snooze_kind"})
} // namespace murvane

namespace murvane::AppURLs {

QString rawValue(DeeplinkRoute route);
std::optional<DeeplinkRoute> deeplinkRouteFromRaw(const QString &raw);
QString rawValue(DeeplinkParam param);
std::optional<DeeplinkParam> deeplinkParamFromRaw(const QString &raw);

struct QueryItem
{
    QString name;
    std::optional<QString> value;
    friend bool operator==(const QueryItem &, const QueryItem &) = default;
};
QueryItem queryItem(DeeplinkParam param, std::optional<QString> value);

// Marks a recording started from the menu-bar helper's reminder.
inline const QString helperReminderSource = QStringLiteral("helper_reminder");

// "<scheme of the running flavour>://<route>".
QUrl url(DeeplinkRoute route);

// Ready-made route links, each equal to url() of its route.
// clang-format off
inline QUrl toggleRecordingURL() { return url(DeeplinkRoute::toggleRecording); }
inline QUrl showReminderURL() { return url(DeeplinkRoute::showReminder); }
inline QUrl closeMainURL() { return url(DeeplinkRoute::closeMain); }
inline QUrl mainWindowURL() { return url(DeeplinkRoute::mainWindow); }
inline QUrl grantCalendarURL() { return url(DeeplinkRoute::grantCalendar); }
inline QUrl settingsURL() { return url(DeeplinkRoute::settings); }
inline QUrl permissionsURL() { return url(DeeplinkRoute::permissions); }
inline QUrl permissionReminderURL() { return url(DeeplinkRoute::permissionReminder); }
inline QUrl recordingURL() { return url(DeeplinkRoute::recording); }
inline QUrl templatesURL() { return url(DeeplinkRoute::templates); }
inline QUrl createTemplateURL() { return url(DeeplinkRoute::createTemplate); }
inline QUrl eventDetailURL() { return url(DeeplinkRoute::eventDetail); }
// clang-format on

// The URL with the parameters appended as query items after the existing ones; values are
// percent-encoded so that they read back exactly. Unchanged when the URL cannot be rebuilt.
QUrl appendingDeeplinkParams(const QUrl &url, const std::map<DeeplinkParam, QString> &params);
// The value of the first query item with the parameter's name.
std::optional<QString> deeplinkValue(const QUrl &url, DeeplinkParam param);

// A deep link that passed every check: a known route of one of our schemes and only the parameters
// that route takes, each once, each value well-formed.
struct Deeplink
{
    DeeplinkRoute route;
    std::map<DeeplinkParam, QString> params;

    std::optional<QString> value(DeeplinkParam param) const;
};

// Checks a link from outside; any doubt refuses the whole link. The error never repeats values.
[[nodiscard]] Result<Deeplink> parseDeeplink(const QString &text);
[[nodiscard]] Result<Deeplink> parseDeeplink(const QUrl &url);

} // namespace murvane::AppURLs
