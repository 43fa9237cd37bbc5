// Detected meeting applications, their identities on Linux, meeting keys and calendar matching.
#include "MurvaneMeetingKit/Detection/DetectedApp.h"

#include <QHash>

#include <charconv>

namespace murvane {

namespace {

// Recognises known meeting applications from the identifiers of a running program, builds keys for
// detections, and matches an application to a calendar event. One static table holds the
// identifiers and flags of the applications, and both the flag accessors and the lookups read it.
// The lookups return nothing when no row fits. Calendar matching starts from an application's raw
// name and uses the browser flag to choose how strict to be.
struct DetectedAppRow
{
    DetectedApp app;
    QStringList bundleIds;
    bool browser;
    bool micOnly;
    // Left empty for applications without a Linux client, so those rows cannot match in
    // fromProcess.
    LinuxAppIdentity identity;
};

// Arc, Safari, Around, FaceTime, WhatsApp, Aircall and Workplace have no Linux client; Whereby has no
// client anywhere. Teams' client here is the community "teams-for-linux", which the Flatpak and most
// distributions ship since Microsoft retired its own.
const QList<DetectedAppRow> &detectedAppRows()
{
    // Rows must stand in the order of the DetectedApp enumerators, because detectedAppRow uses the
    // enumerator's number as the index; a misplaced row would give one application the identifiers
    // of another. Row order also settles ties in fromProcess, where the first match wins.
    static const QList<DetectedAppRow> rows{
            {DetectedApp::chrome, {"com.google.Chrome"}, true, false,
             {{"google-chrome"}, {"com.google.Chrome"}, {"chrome"}, {"google-chrome"}}},
            {DetectedApp::arc, {"company.thebrowser.Browser"}, true, false, {}},
            {DetectedApp::safari, {"com.apple.Safari"}, true, false, {}},
            {DetectedApp::zoom,
             {"us.zoom.xos", "us.zoom.us", "us.zoom.videomeetings", "us.zoom.ZoomClips"},
             false,
             false,
             {{"zoom", "Zoom"}, {"us.zoom.Zoom"}, {"zoom", "ZoomLauncher"}, {"zoom"}}},
            {DetectedApp::skype, {"com.skype.skype"}, false, false,
             {{"skypeforlinux"}, {"com.skype.Client"}, {"skypeforlinux"}, {"skype"}}},
            {DetectedApp::bluejeans, {"com.bluejeans.bjnmeetingsapp"}, false, false,
             {{"bluejeans-v2"}, {}, {"bluejeans-v2"}, {"bluejeans"}}},
            {DetectedApp::webex, {"com.cisco.webex.meetings", "com.webex.meetingmanager"}, false, false,
             {{"Webex"}, {}, {"CiscoCollabHost"}, {"CiscoCollabHost"}}},
            {DetectedApp::around, {"co.around.Around"}, false, false, {}},
            {DetectedApp::facetime, {"com.apple.FaceTime"}, false, false, {}},
            {DetectedApp::slack, {"com.tinyspeck.slackmacgap"}, false, true,
             {{"slack"}, {"com.slack.Slack"}, {"slack"}, {"slack"}}},
            {DetectedApp::teams, {"com.microsoft.teams", "com.microsoft.teams2"}, false, false,
             {{"teams-for-linux", "teams"},
              {"com.github.IsmaelMartinez.teams_for_linux"},
              {"teams-for-linux", "teams"},
              {"teams-for-linux", "microsoft teams - preview"}}},
            {DetectedApp::whatsapp, {"net.whatsapp.WhatsApp"}, false, true, {}},
            {DetectedApp::aircall, {"io.aircall.phone"}, false, false, {}},
            {DetectedApp::jitsi, {"org.jitsi.meet.electron"}, false, false,
             {{"jitsi-meet"}, {"org.jitsi.jitsi-meet"}, {"jitsi-meet"}, {"jitsi meet"}}},
            {DetectedApp::whereby, {}, false, false, {}},
            {DetectedApp::workplace, {"com.facebook.WorkplaceChat"}, false, true, {}},
            {DetectedApp::discord, {"com.hnc.Discord"}, false, true,
             {{"discord"}, {"com.discordapp.Discord"}, {"Discord"}, {"discord"}}},
    };
    return rows;
}

const DetectedAppRow &detectedAppRow(DetectedApp app)
{
    return detectedAppRows()[int(app)];
}

} // namespace

namespace DetectedApps {

QList<DetectedApp> allCases()
{
    QList<DetectedApp> cases;
    for (const auto &row : detectedAppRows())
        cases.append(row.app);
    return cases;
}

QStringList bundleIdentifiers(DetectedApp app)
{
    return detectedAppRow(app).bundleIds;
}

bool isBrowser(DetectedApp app)
{
    return detectedAppRow(app).browser;
}

bool requiresMicActivity(DetectedApp app)
{
    return detectedAppRow(app).micOnly;
}

std::optional<QString> linuxApplicationId(DetectedApp app)
{
    const auto &ids = detectedAppRow(app).identity.desktopIds;
    if (ids.isEmpty())
        return std::nullopt;
    // The first id listed is the one handed out, so order within desktopIds matters.
    return ids.first();
}

std::optional<DetectedApp> fromBundleIdentifier(const QString &bundleIdentifier)
{
    // Built once (thread-safe static initialisation), read only afterwards.
    static const QHash<QString, DetectedApp> lookup = [] {
        QHash<QString, DetectedApp> table;
        for (const auto &row : detectedAppRows()) {
            for (const auto &ids : {row.bundleIds, row.identity.desktopIds, row.identity.flatpakIds}) {
                // The three kinds of id share one table. An id repeated within a row changes
                // nothing, but an id present in two rows would go to the later one.
                for (const QString &id : ids)
                    table.insert(id, row.app);
            }
        }
        return table;
    }();
    const auto found = lookup.constFind(bundleIdentifier);
    if (found == lookup.constEnd())
        return std::nullopt;
    return *found;
}

// Each kind of evidence is tried against the whole table before the next, so a Flatpak id matching
// the last row beats a window class matching the first. An unrecognised value does not end the
// search; the next kind is still tried.
std::optional<DetectedApp> fromProcess(const QString &executableName, const QString &flatpakId,
                                       const QString &windowClass)
{
    if (!flatpakId.isEmpty()) {
        for (const auto &row : detectedAppRows()) {
            if (row.identity.flatpakIds.contains(flatpakId))
                return row.app;
        }
    }
    if (!windowClass.isEmpty()) {
        for (const auto &row : detectedAppRows()) {
            // Whole names are compared, not parts. Case is ignored only here, so ZOOM matches
            // zoom, while an executable name must match exactly.
            if (row.identity.windowClasses.contains(windowClass, Qt::CaseInsensitive))
                return row.app;
        }
    }
    if (!executableName.isEmpty()) {
        for (const auto &row : detectedAppRows()) {
            if (row.identity.executableNames.contains(executableName))
                return row.app;
        }
    }
    return std::nullopt;
}

} // namespace DetectedApps

namespace DetectionDedupKey {

QString secondsText(const QDateTime &at)
{
    const double seconds = double(at.toMSecsSinceEpoch()) / 1000.0;
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // whatever the locale. It adds no terminating null, hence the length taken from result.ptr.
    // 1700000000250 ms becomes 1700000000.25.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // Whole seconds come out without a point, so 1700000000 is completed to 1700000000.0 and the
    // text keeps one form.
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

QString app(const QString &bundleId, const QDateTime &at)
{
    return QStringLiteral("app:") + bundleId + u':' + secondsText(at);
}

QString browser(const QString &bundleId, const QDateTime &at)
{
    return QStringLiteral("browser:") + bundleId + u':' + secondsText(at);
}

// Carries no time of its own; any time comes in through appKey. The title is not escaped, so
// compare the key whole rather than splitting it at colons.
QString event(const QString &title, const QString &appKey)
{
    return QStringLiteral("event:") + title + u':' + appKey;
}

} // namespace DetectionDedupKey

namespace CalendarEventMatch {

bool appMatchesConferenceType(DetectedApp app, const QString &conferenceType)
{
    // These names must be lower case, since only conferenceType is lowered before comparing. An
    // application absent here, such as Chrome, matches no type.
    static const QHash<DetectedApp, QString> calendarNames{
            {DetectedApp::zoom, "zoom"},           {DetectedApp::teams, "teams"},
            {DetectedApp::skype, "skype"},         {DetectedApp::webex, "webex"},
            {DetectedApp::around, "around"},       {DetectedApp::bluejeans, "bluejeans"},
            {DetectedApp::jitsi, "jitsi"},         {DetectedApp::whereby, "whereby"},
            {DetectedApp::workplace, "workplace"},
    };
    const auto found = calendarNames.constFind(app);
    return found != calendarNames.constEnd() && conferenceType.toLower() == *found;
}

std::optional<QString> matchingTitle(const QString &appKey, const std::optional<ActiveCalendarEvent> &event)
{
    if (!event)
        return std::nullopt;
    const auto app = fromRaw<DetectedApp>(appKey);
    if (!app)
        return std::nullopt;
    // A browser can host meetings of many services, so the event is accepted without looking at
    // its conference types.
    if (DetectedApps::isBrowser(*app))
        return event->title;
    // One matching type is enough: for Zoom, the types teams and Zoom succeed on the second. An
    // event without types gives no title.
    for (const QString &type : event->conferenceTypes) {
        if (appMatchesConferenceType(*app, type))
            return event->title;
    }
    return std::nullopt;
}

} // namespace CalendarEventMatch

} // namespace murvane
