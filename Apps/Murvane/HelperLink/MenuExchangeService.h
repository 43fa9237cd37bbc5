// The main application's side of the link to the menu-bar helper: publishes the application's
// state into the app-group exchange, keeps its alive time fresh, decides whether the helper does
// meeting detection, drains the helper's requests and watches the helper's heartbeat.
//
// Every exchange read and write runs on the main thread, one at a time: the exchange's writes
// return at once (its writer thread reaches the disk), and each read-and-clear of a pending request
// is one suite transaction, so a request is handed out once even when the helper clears it too.
#pragma once

#include "Murvane/Calendar/HelperCalendar.h"

#include "MurvaneCore/AnyCancellable.h"
#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvaneMeetingKit/MenuState.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace murvane {

class CalendarService;

class MenuExchangeService : public QObject
{
    Q_OBJECT
public:
    // What the service asks of the rest of the application; each has a sensible default.
    struct Hooks
    {
        // Whether the helper process runs (default: a process owns the helper's bus name).
        std::function<bool()> isHelperProcessRunning;
        // Whether a helper this application started is on its way to its bus name (default: the
        // shared helper manager's last launch still runs).
        std::function<bool()> isHelperStarting;
        // Hands a stale or missing helper to the helper manager (default: the shared manager).
        std::function<void(std::optional<QDateTime> heartbeat, std::function<void(QString)> journal)>
                relaunchStaleHelper;
        // Starts (true) or stops (false) the application's own meeting detection.
        std::function<void(bool)> setOwnMonitoring;
        // Whether the signed-in user may run admin actions (default: the signed-in profile's role is
        // admin or intern, or an internal build).
        std::function<bool()> currentUserIsAdmin;
        // The application's signed-in and recording flags (default: the global view model).
        std::function<bool()> isAuthorized;
        std::function<bool()> isRecordingInProgress;
        // The default input's UID (default: the sound server's default source).
        std::function<std::optional<QString>()> currentInputDeviceUID;
        // The calendar whose events and settings the helper is told of (default: the
        // application's, taken when the service starts).
        std::function<CalendarService &()> calendar;
        // The remote detection configuration and update information (default: the client settings).
        std::function<std::optional<QByteArray>()> detectionConfigData;
        std::function<std::optional<QString>()> updateVersion;
    };

    explicit MenuExchangeService(const QString &groupId, Hooks hooks = {}, QObject *parent = nullptr);
    ~MenuExchangeService() override;

    // The application's instance (for the build flavour's group), made on first use.
    static MenuExchangeService &shared();
    static void setShared(MenuExchangeService *service);

    AppGroupExchange &exchange() { return m_exchange; }
    const MenuExchangeChannel &channel() const { return m_channel; }

    // Called with true while the helper detects meetings (the application's status item hides).
    std::function<void(bool)> onStatusItemSuppressionChange;

    void start();
    void stop();
    // The application's own meeting detection, started and stopped as the helper's ownership changes.
    void setOwnMonitoringHook(std::function<void(bool)> hook) { m_hooks.setOwnMonitoring = std::move(hook); }
    // Runs the body on the exchange, then posts "bitsUpdated".
    void update(const std::function<void(AppGroupExchange &)> &body);

    bool helperDetectionActive();
    bool isHelperProcessRunning() const;
    bool cachedHelperOwnsDetection() const { return m_cachedHelperOwnsDetection; }
    void setHelperOwnsDetection(bool owns);

    enum class RecordingState { idle, recording, interrupted, failed };
    void publishRecordingState(RecordingState state, bool stealth);
    const std::optional<QDateTime> &recordingEpoch() const { return m_recordingEpoch; }
    void requestQuitCompletely();

    // ---- The alive tick and what it runs (public for the tests that drive them) ----------------
    void aliveTick();
    void refreshOwnership();
    void applyStatusItemSuppression();
    void adoptHelperToggles();
    void publishCurrentInputDevice();
    void publishAudioTapPermission();
    // The remote meeting-detection configuration as the helper reads it ("detection-config.json",
    // rewritten only when its bytes change, removed when there is none), then "snapshotUpdated".
    void publishDetectionConfiguration();
    // Whether a newer version is out and which ("updateNeeded", "updateVersion"), written only
    // when either changed, then "bitsUpdated".
    void publishUpdateInformation();
    void notificationPreferencesChanged();
    void autoRecordingPreferencesChanged();

    // ---- Helper requests, each consumed at most once --------------------------------------------
    // A request is fresh for 15 s; one dated more than a second ahead of now is never fresh.
    static bool isFreshRequest(const QDateTime &at, const QDateTime &now);
    void drainPendingStealthStart(const std::function<void()> &handler);
    void drainPendingAutostart(const std::function<bool(QString)> &handler);
    void clearPendingAutostart(const QString &matching);
    bool consumeQuitRequest();
    // The pending link when it is one of this program's own routes (through the deep-link parser);
    // anything else is dropped with a warning.
    std::optional<QUrl> consumePendingDeeplink();
    // Runs the handler only when the application's own signed-in user is an admin.
    void drainPendingAdminAction(const std::function<void(AdminMenuAction)> &handler);
    void requestGatingReset();
    void requestDetectionQuiet(double seconds);
    void setCopilotScreen(const std::optional<QString> &screenId, const std::function<void()> &completion = {});
    void drainHelperDismissedEvents();
    void checkSnoozeRequest();
    void checkCopilotScreen();
    std::function<void()> onCopilotScreenChanged;

    // ---- The main window's toolbar -------------------------------------------------------------
    // The controls the helper's reminder cards keep clear of, as the application's own reminder
    // and island do (held weakly; nullptr for none). Its place on the screen ("mainRecordControlFrame") is
    // published while the service runs, again as it or its window moves, and withdrawn while a
    // person cannot see it.
    void keepClearOf(QWidget *control);
    void publishRecordControlFrame();

    // ---- The helper's reminder card ------------------------------------------------------------
    // Where the helper's card lies on the screen (global coordinates) while the helper runs and
    // shows one, as it last wrote; read again on every "bitsUpdated", and every two seconds while
    // there is one (a helper that ended leaves its last frame behind).
    std::optional<QRect> helperCardFrame() const { return m_helperCardFrame; }
    void checkHelperCard();

Q_SIGNALS:
    void helperCardFrameChanged();

public:

    // ---- Reminders the helper showed, relayed as analytics (each record once) ------------------
    void relayHelperReminderShown();
    void relayHelperReminderOutcome();

    // ---- Watchdog ----------------------------------------------------------------------------
    void relaunchHelperIfStale();
    void noteSystemWake();

    // ---- Calendar ----------------------------------------------------------------------------
    // The seven calendar keys from the calendar's settings and the given events (without a list:
    // today's events as last loaded), then "bitsUpdated".
    void publishCalendarBits(const std::optional<QList<HelperCalendarEvent>> &events = std::nullopt);
    // The snapshots of the events the helper should know of now, by the calendar's settings and
    // the events the user dismissed.
    QList<MenuEventSnapshot> buildEventSnapshots(const QList<HelperCalendarEvent> &events);
    // Builds and writes the snapshots of next month's events, when they have been loaded.
    void rewriteEventSnapshots();
    // Writes the list and posts "snapshotUpdated", unless it equals the list written last.
    void writeEventSnapshots(const QList<MenuEventSnapshot> &events);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initialPublication();
    // The helper took its bus name (it launched): whether it detects is decided at once, and again
    // once it had time to beat.
    void helperLaunched();
    void resetRecordingBits();
    std::optional<QDateTime> newestDiskHeartbeat() const;
    void appendJournal(const QString &line);
    QVariant takeValue(AppGroupExchange::Key key);
    // The calendar of the hooks, taken on first use.
    CalendarService &calendar();

    QString m_groupId;
    AppGroupExchange m_exchange;
    MenuExchangeChannel m_channel;
    Hooks m_hooks;
    bool m_started = false;
    bool m_cachedHelperOwnsDetection = false;
    std::optional<QDateTime> m_recordingEpoch;
    std::optional<QString> m_lastCopilotScreenID;
    std::optional<MenuHelperReminderRecord> m_lastRelayedHelperReminder;
    std::optional<MenuHelperReminderRecord> m_lastRelayedHelperOutcome;
    std::optional<QList<MenuEventSnapshot>> m_lastWrittenEvents;
    std::optional<QDateTime> m_lastStaleReadReport;
    std::optional<QDateTime> m_lastWakeAt;
    bool m_autostartDrainInFlight = false;
    std::optional<Scheduler::WorkId> m_aliveTimer;
    std::vector<MenuExchangeObservation> m_observations;
    std::vector<NotificationCenter::Observation> m_subscriptions;
    CalendarService *m_calendar = nullptr;
    std::optional<AnyCancellable> m_nextMonthSubscription;
    QPointer<QWidget> m_recordControl;
    QPointer<QWidget> m_recordControlWindow;
    QMetaObject::Connection m_recordControlGone;
    std::optional<QRect> m_publishedRecordControlFrame;
    // A window dragged across the screen moves many times a second: one write per tenth of a second.
    QTimer m_recordControlMoves;
    std::optional<QRect> m_helperCardFrame;
    QTimer m_helperCardCheck;
    // Whether this service carries the notification defaults' mirrored values (from its start on).
    bool m_mirrorsNotificationDefaults = false;
};

} // namespace murvane
