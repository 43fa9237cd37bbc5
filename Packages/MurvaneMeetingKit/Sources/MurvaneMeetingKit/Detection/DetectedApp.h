// The meeting applications and browsers that detection recognises, the keys that tell one detected
// meeting from another, and the rule that ties a calendar event in progress to a detected application.
#pragma once

#include "MurvanePlatform/Json/EnumTable.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace murvane {

// The raw value is the application's display name and its key everywhere else (reminders, cooldowns,
// analytics). "WhatApp" and "Bluejeans" are spelled as the stored records have them.
enum class DetectedApp {
    chrome,
    arc,
    safari,
    zoom,
    skype,
    bluejeans,
    webex,
    around,
    facetime,
    slack,
    teams,
    whatsapp,
    aircall,
    jitsi,
    whereby,
    workplace,
    discord,
};
MURVANE_ENUM_TABLE(DetectedApp, {DetectedApp::chrome, "Chrome"}, {DetectedApp::arc, "Arc"},
                   {DetectedApp::safari, "Safari"}, {DetectedApp::zoom, "Zoom"}, {DetectedApp::skype, "Skype"},
                   {DetectedApp::bluejeans, "Bluejeans"}, {DetectedApp::webex, "Webex"},
                   {DetectedApp::around, "Around"}, {DetectedApp::facetime, "FaceTime"},
                   {DetectedApp::slack, "Slack"}, {DetectedApp::teams, "Teams"},
                   {DetectedApp::whatsapp, "WhatApp"}, {DetectedApp::aircall, "Aircall"},
                   {DetectedApp::jitsi, "Jitsi"}, {DetectedApp::whereby, "Whereby"},
                   {DetectedApp::workplace, "Workplace"}, {DetectedApp::discord, "Discord"})

// How a meeting application shows up on a Linux desktop. The desktop entry id names the
// application in the window manager's class and in launchers, the Flatpak id when it runs sandboxed,
// and the executable names match /proc/<pid>/exe. Applications without a Linux client have none.
struct LinuxAppIdentity
{
    QStringList desktopIds;      // "zoom.desktop" without the ".desktop" suffix
    QStringList flatpakIds;      // "us.zoom.Zoom"
    QStringList executableNames; // the file name of the executable
    QStringList windowClasses;   // WM_CLASS class names, compared without letter case
};

namespace DetectedApps {

QList<DetectedApp> allCases();
// The bundle identifiers the stored records and other clients use, in the table's order.
QStringList bundleIdentifiers(DetectedApp app);
bool isBrowser(DetectedApp app);
// Applications whose meetings are recognised only from their own microphone use.
bool requiresMicActivity(DetectedApp app);
// The application id that stands for the application on Linux (its first desktop entry id), or
// nothing for applications with no Linux client.
std::optional<QString> linuxApplicationId(DetectedApp app);

// The case one of whose bundle identifiers, desktop entry ids or Flatpak ids equals the text exactly.
std::optional<DetectedApp> fromBundleIdentifier(const QString &bundleIdentifier);
// The case a running process belongs to: by its Flatpak id, its window class or its executable name.
std::optional<DetectedApp> fromProcess(const QString &executableName, const QString &flatpakId = {},
                                       const QString &windowClass = {});

} // namespace DetectedApps

struct ActiveCalendarEvent
{
    QString title;
    QStringList conferenceTypes;
    bool operator==(const ActiveCalendarEvent &) const = default;
};

namespace DetectionDedupKey {
// "app:" + bundle id + ":" + seconds since 1970 as the shortest double text ("1700000000.0").
QString app(const QString &bundleId, const QDateTime &at);
QString browser(const QString &bundleId, const QDateTime &at);
// "event:" + title + ":" + app key; no time part.
QString event(const QString &title, const QString &appKey);
// Seconds since 1970 in the shortest decimal text that reads back as the same double, with ".0"
// kept on whole numbers.
QString secondsText(const QDateTime &at);
} // namespace DetectionDedupKey

namespace CalendarEventMatch {
bool appMatchesConferenceType(DetectedApp app, const QString &conferenceType);
std::optional<QString> matchingTitle(const QString &appKey, const std::optional<ActiveCalendarEvent> &event);
} // namespace CalendarEventMatch

} // namespace murvane
