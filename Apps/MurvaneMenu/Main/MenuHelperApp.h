// The menu-bar helper's application delegate: start-up and the single-instance rule, following the
// main application and quitting, opening the main application with deep links, the menu's actions
// and the ownership of meeting detection.
#pragma once

#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvaneMeetingKit/MenuState.h"
#include "MurvaneMenu/Main/HelperConfiguration.h"
#include "MurvaneMenu/Reminders/HelperReminderPresenter.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QObject>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDBusServiceWatcher;

class QScreen;

namespace murvane {

class HelperDetectionEnvironment;
class HelperEventReminderScheduler;
class HelperStatusItemController;
class MeetingDetectionService;
class SerialQueue;
class Workspace;
struct ReminderRequest;

class MenuHelperApp : public QObject
{
    Q_OBJECT
public:
    using QueryItem = HelperQueryItem;

    struct Services
    {
        // Null: the shared workspace.
        Workspace *workspace = nullptr;
        // Ends the process's event loop; by default QCoreApplication::quit on the next turn.
        std::function<void()> terminateApplication;
        // Whether the status item is made (tests of the delegate's logic go without one).
        bool statusItem = true;
    };

    explicit MenuHelperApp(HelperConfiguration configuration, Services services, QObject *parent = nullptr);
    explicit MenuHelperApp(HelperConfiguration configuration, QObject *parent = nullptr);
    ~MenuHelperApp() override;

    AppGroupExchange *exchange() const { return m_exchange.get(); }
    MeetingDetectionService *detectionService() const { return m_detectionService.get(); }
    HelperReminderPresenter &reminderPresenter();
    bool isExitingAsDuplicate() const { return m_isExitingAsDuplicate; }

    // ---- Start-up and the single instance ----------------------------------------------------------
    void applicationDidFinishLaunching();
    // True when this instance leaves in favour of the one that holds the helper's bus name.
    bool exitIfDuplicateInstance();
    // True when the helper's bus name has no owner or its owner's process has ended.
    bool incumbentHelperIsDead() const;
    bool isMainAppAlive() const;
    bool isMainAppRunning() const;
    void updateStatusItemVisibility();
    void setUpCrashReporting();
    void installStatusItem();

    // ---- Following the main application and quitting ------------------------------------------------
    enum class RunningAppChange { launched, terminated };
    // The main application's bus name got or lost its owner.
    void runningAppsChanged(RunningAppChange change);
    void quit();
    void handleHelperShouldQuit();
    // A termination request from outside: a signal with its sender.
    void quitFromSignal(std::optional<qint32> senderPid);
    bool applicationShouldTerminate();
    void applicationWillTerminate();
    void recordQuitProvenance();

    // ---- Opening the main application -----------------------------------------------------------------
    void openMainApp(const std::optional<QString> &route, QList<QueryItem> queryItems);
    void openMainApp();
    void openInContainingApp(const QUrl &url);
    void joinConference(const QString &url, const std::optional<QString> &nativeURL,
                        const std::optional<QString> &eventId, bool startRecording, const QList<QueryItem> &queryItems);
    QString urlScheme() const;
    // The deep link of a route and its items; every value reads back exactly.
    QUrl deeplinkURL(const std::optional<QString> &route, const QList<QueryItem> &queryItems) const;
    // The parked form: "route?name=value&…", values encoded as in the deep link.
    static QString parkedDeeplink(const QString &route, const QList<QueryItem> &queryItems);

    // ---- Menu actions ----------------------------------------------------------------------------------
    void handleMenuAction(const MenuAction &action);
    void handleMenuCommand(MenuCommand command);
    void openEventDetail(const QString &eventId);
    // Runs an exchange write on the action queue, then refreshes the status item (and runs `thenOnMain`)
    // on the main thread.
    void performOnActionQueue(std::function<void(AppGroupExchange &)> operation, std::function<void()> thenOnMain = {});
    void snoozeReminders(const QString &kind);
    void setInputDevice(const QString &uid);

    // ---- Detection ownership ---------------------------------------------------------------------------
    void setUpDetection();
    void syncDetectionOwnership();
    void applyDetectionQuietRequest();
    void drainGatingReset();
    void handleBitsUpdated();
    void showDetectionReminder(const ReminderRequest &request);
    // The screen chosen for the copilot, while it is connected (a choice still stored by the
    // output's name is renamed by the display's UUID on the way).
    QScreen *chosenCopilotScreen();

    // ---- Timers (the scheduler runs them; tests call them) ------------------------------------------
    void refreshTick();
    void heartbeatTick();
    void handleSnapshotUpdated();

Q_SIGNALS:
    // A deep link or meeting link left the helper: how, and which (tests and diagnostics).
    void linkOpened(const QUrl &url, const QString &how);

private:
    void writeLogLine(const QString &text) const;
    void terminate();
    void refreshStatusItem();
    Workspace &workspace() const;
    bool sendToRunningMainApp(const QUrl &url);
    void openWithWorkspace(const QUrl &url);
    QString mainAppBusName() const;
    QString helperBusName() const;

    HelperConfiguration m_configuration;
    Services m_services;
    std::unique_ptr<AppGroupExchange> m_exchange;
    std::optional<MenuExchangeChannel> m_channel;
    std::optional<QString> m_mainAppBundleId;
    std::unique_ptr<HelperStatusItemController> m_statusItemController;
    std::unique_ptr<HelperDetectionEnvironment> m_detectionEnvironment;
    std::unique_ptr<MeetingDetectionService> m_detectionService;
    std::unique_ptr<HelperEventReminderScheduler> m_eventReminderScheduler;
    std::unique_ptr<HelperReminderPresenter> m_reminderPresenter;
    std::unique_ptr<SerialQueue> m_reminderReadQueue;
    std::optional<MenuExchangeObservation> m_snapshotObservation;
    std::optional<MenuExchangeObservation> m_bitsObservation;
    std::optional<MenuExchangeObservation> m_shouldQuitObservation;
    Scheduler::WorkId m_refreshTimer = 0;
    Scheduler::WorkId m_heartbeatTimer = 0;
    QDBusServiceWatcher *m_mainAppWatcher = nullptr;
    bool m_isExitingAsDuplicate = false;
    bool m_claimedBusName = false;
    std::unique_ptr<SerialQueue> m_actionQueue;
    bool m_wasMonitoring = false;
    bool m_wasRecording = false;
    bool m_reminderSawRecording = false;
    bool m_terminating = false;
    std::atomic<bool> m_mainAppRunning{false};
    std::optional<qint32> m_quitSenderPid;
    bool m_quitFromSignal = false;
};

} // namespace murvane
