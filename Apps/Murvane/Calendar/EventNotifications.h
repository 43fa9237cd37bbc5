// The application's desktop notifications and calendar-driven prompts: the meeting reminder, the
// automatic start of a meeting's recording, the meeting, auto-stop, silent-audio, maximum-duration
// and summary-ready notifications, and the user's answers to them as the application's own links.
#pragma once

#include "Murvane/Calendar/HelperCalendar.h"

#include "MurvaneCore/AnyCancellable.h"
#include "MurvanePlatform/DesktopNotifications/DesktopNotifications.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <functional>
#include <optional>

namespace murvane {
class PermissionState;
}

namespace murvane::Notifications {

class Service : public QObject
{
    Q_OBJECT

public:
    // What the service reads and does outside itself; the defaults are the application's.
    struct Environment
    {
        std::function<DesktopNotifications &()> notifications;
        // Opens one of the application's own links in process (never out to the desktop and back:
        // a link that comes back from outside may not start a recording).
        std::function<void(const QUrl &)> openLink;
        std::function<std::optional<QList<HelperCalendarEvent>>()> todayEvents;
        // Calls back on every later change of today's events (not for the current list) while the
        // token lives.
        std::function<AnyCancellable(std::function<void()>)> observeTodayEvents;
        std::function<bool(const HelperCalendarEvent &)> isDismissed;
        std::function<bool()> helperOwnsDetection;
        std::function<bool()> isRecordingInProgress;
        std::function<bool()> isLaptopUnlocked;
        std::function<bool()> isMachineInUse;
        std::function<bool()> isDailyReminderCapReached;
        std::function<void()> recordReminderShown;
        // The title of a recording, or none when it cannot be loaded; the completion runs once.
        std::function<void(const QString &recordingId, std::function<void(std::optional<QString>)>)> recordingTitle;
        std::function<void()> refreshCalendarSources;
        // The picture shown with warnings and summaries; none when empty.
        QString iconPath;
        // Asks whether the desktop shows our notifications; the answer comes on the context's
        // thread. Unset: never asked.
        std::function<void(QObject *context, std::function<void(bool allowed)>)> authorizationStatus;
        // Where that answer is shown (the settings' switches and banner, the sidebar's badge).
        std::function<PermissionState &()> notificationsPermission;
    };

    Service();
    explicit Service(Environment environment);
    ~Service() override;

    // The application's one service, made on first use; tests put their own in place.
    static Service &shared();
    static void setShared(Service *service);
    // Whether the helper detects meetings itself, when it does not prompt here (the program wires its
    // helper link's answer; unset: never).
    void setHelperOwnsDetection(std::function<bool()> owns);
    // The daily reminder count shared with the helper's own reminders (the program wires its
    // meeting detection; unset: no cap and nothing counted).
    void setDailyReminderCap(std::function<bool()> isReached, std::function<void()> recordShown);

    static inline const QString meetingCategory = QStringLiteral("MEETING_CATEGORY");
    static inline const QString autoStopCategory = QStringLiteral("AUTO_STOP_CATEGORY");
    static inline const QString autoStopKeepRecordingNotification = QStringLiteral("autoStopKeepRecording");

    // The meeting starting or under way now with a recognised meeting link, with its links.
    std::optional<HelperCalendarEvent> currentEventWithConferenceLink() const;
    // Opens the reminder of the meeting that is starting, once per occurrence, within the daily cap.
    void scheduleCalendarEventReminderIfNeeded();
    // Starts the current meeting's recording from 5 s before its start on, up to 7 minutes after.
    void autostartRecordingIfNeeded();
    // The occurrence keys that mark the event as recorded (its own and its series').
    static QStringList autostartOccurrenceKeys(const HelperCalendarEvent &event);
    // A recording started or stopped by hand during a meeting: its occurrence counts as recorded,
    // so neither its reminder nor its automatic start comes after the person stopped it.
    void markCurrentMeetingRecorded();
    // The next refresh (reminder, then automatic start), after `eventRefreshInterval`. The first
    // call also follows today's events: each change runs the automatic start, then the reminder.
    void startEventsRefreshTimer();
    double eventRefreshInterval() const { return m_eventRefreshInterval; }

    void scheduleCalendarNotification(const HelperCalendarEvent &event);
    // The meeting notification of the event in progress, else a plain "Test Notification" a second
    // later (the admin tools' check that notifications reach the desktop).
    void sendTestNotification();
    void sendAutoStopWarning(const std::optional<QString> &meetingTitle);
    void withdrawAutoStopWarning();
    void sendSilentAudioWarning(bool stopped);
    // Sound came back: the warning leaves the screen.
    void withdrawSilentAudioWarning();
    void sendMaxDurationWarning(int minutesLeft);
    void sendAnalysingFinishedNotification(const QString &recordingId);

    // Asks the desktop again whether it shows our notifications and republishes the answer in the
    // notifications permission: at start, when the application becomes active and when the
    // permission's state is announced as changed.
    void refreshAuthorizationStatus();

    // A user's answer: an action (or "default", a body click) or a dismissal.
    void handleResponse(const QString &identifier, const std::optional<QString> &action);

private:
    // A change of the notifications switch restarts the refresh, at 30 s from the one after.
    void notificationPreferencesChanged();
    struct Posted
    {
        QString category;
        QVariantMap userInfo;
        // Answered by an action: a dismissal that follows is not a second answer.
        bool answered = false;
    };
    void post(const DesktopNotificationRequest &request, const QString &category, const QVariantMap &userInfo,
              std::function<void(const DesktopNotificationResult &)> completion = {});

    Environment m_environment;
    QPointer<DesktopNotifications> m_connected;
    QHash<QString, Posted> m_posted;
    // The recordings whose summary notice is on its way and not yet posted.
    QSet<QString> m_summaryNoticesUnderWay;
    double m_eventRefreshInterval = 30.0;
    quint64 m_refreshWork = 0;
    bool m_lastLoggedNoAutostartEvent = false;
    NotificationCenter::Observation m_permissionObservation;
    NotificationCenter::Observation m_recordingStateObservation;
    NotificationCenter::Observation m_preferencesObservation;
    std::optional<AnyCancellable> m_todayEventsObservation;
};

} // namespace murvane::Notifications
