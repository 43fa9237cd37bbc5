// The application-wide object: flags many parts read, the main window, toasts, system events
// (lock, sleep, wake, low disk) and quitting.
#pragma once

#include "Murvane/AppServices/Toast.h"

#include "MurvaneCore/AnyCancellable.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneLog/LogEvent.h"
#include "MurvaneLog/MurvaneError.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

namespace murvane {

class Alert;
class CalendarService;
class ScreenLockMonitor;
class ShutdownDelayLock;

class ApplicationManager : public QObject
{
    Q_OBJECT
public:
    enum class PromptBlocker { recordingInProgress, copilotVisible, tooSoonAfterLaunch, none };

    struct MainWindow
    {
        QString id;
    };

    explicit ApplicationManager(QObject *parent = nullptr);
    ~ApplicationManager() override;

    static ApplicationManager &shared();
    static void setShared(ApplicationManager *manager);
    // The time of its first reading (the launch reads it first).
    static QDateTime launchDate();

    // The application's calendar service (its shared instance, made with the manager).
    CalendarService &calendar() const;

    bool isMainWindowVisible() const { return m_isMainWindowVisible; }
    void setIsMainWindowVisible(bool visible);
    bool isMainViewTinted() const { return m_isMainViewTinted; }
    void setIsMainViewTinted(bool tinted);
    bool isCopilotVisible() const { return m_isCopilotVisible; }
    void setIsCopilotVisible(bool visible) { m_isCopilotVisible = visible; }
    bool isLaptopUnlocked() const { return m_isLaptopUnlocked; }
    void setIsLaptopUnlocked(bool unlocked);
    bool isQuitFromMenu() const { return m_isQuitFromMenu; }
    void setIsQuitFromMenu(bool fromMenu) { m_isQuitFromMenu = fromMenu; }

    // The main window the application shows (the window helper's scene); null before it exists.
    void setMainWindow(QWidget *window);
    // The first top-level window at least 680 high, else the first visible one, else null.
    QWidget *findMainWindow() const;
    void showMainWindow();
    // Puts the main window the application registered away (never another window, and not while it
    // is in full screen); true when it was on screen and is now hidden.
    bool hideMainWindow();
    void openSettings(const std::optional<QString> &category = std::nullopt);
    void signOut();

    void observeSystemEvents();
    // The session's lock and unlock, and the delay of sleep and shutdown while a recording runs,
    // from the login manager on `bus` (the system bus in the application).
    void observeLoginManager(const QDBusConnection &bus);
    void handleLowDiskNotice(const QVariantMap &userInfo);
    PromptBlocker promptBlocker(quint8 level) const;

    // Sleep, wake, quit and restart.
    void handleSystemWillSleep();
    // "IsRecording", and the running recording's "RecordingId" and "Duration" when one records.
    static void recordingLogMetadata(Log::Event &event);
    void handleSystemDidWake();
    void stopRecordingBeforeSleep();
    void stopRecordingBeforeQuit();
    // Asks before a quit, when needed: a recording that runs, uploads still queued, meeting
    // detection that ends with this program. True means quit; a running recording is then stopped
    // and its uploads waited for.
    bool confirmQuit();
    // Runs one of the quit confirmations (default: modally); tests answer it themselves by
    // pressing one of its buttons.
    std::function<void(QMessageBox &alert)> runQuitAlert;
    void quitApp();
    void quitCompletely();
    void restartApp();
    // Ends the event loop after a confirmed quit or a restart (default: close every window and
    // quit, or leave the loop); tests record it instead.
    std::function<void()> terminateHook;
    // Runs first on a restart: gives the single-instance bus name up.
    std::function<void()> restartHook;
    // Starts the new instance of the program (default: the program detached); false when it could
    // not be started, and this one keeps running.
    std::function<bool(const QString &program)> relaunchHook;

    // The prompt to rate the application after a long meeting: shown when the configuration, the
    // stored answer, the onboarding state, the prompt gate, the installation age and the cool-down
    // all allow it.
    void requestReviewIfNeeded();
    void requestReviewIfNeeded(const ClientSettings::ReviewRequestConfig &config);
    // Shows the prompt (its dismiss button reads "Never show again" with offerNeverAgain).
    void presentReviewPrompt(bool offerNeverAgain);
    // Brings the main window to the front and shows the alert over it one turn later; nothing
    // without a main window.
    void presentAlertOverMainWindow(const std::shared_ptr<Alert> &alert);
    // Shows the alert one turn later over the key window (a sheet such as the settings, which
    // blocks the main window while it is open), else as presentAlertOverMainWindow does.
    void presentAlert(const std::shared_ptr<Alert> &alert);
    // Shows an alert over a window; tests replace it to answer the alert themselves.
    std::function<void(const std::shared_ptr<Alert> &alert, QWidget *window)> alertPresenter;

    // `shown` is given the toolkit's toast once it shows (a progress toast is turned into its
    // outcome there).
    Toast showToast(Toast::Style style, const QString &title, const std::optional<QString> &message = std::nullopt,
                    QWidget *window = nullptr, std::function<void(std::shared_ptr<ui::Toast>)> shown = {});
    // Shows a toast made in full (with its actions) in the window, else the key or main window.
    // One meant for the main window while it is hidden (a recording hides it) is held and shown
    // when the window shows again; a pending one is not (its outcome, held in turn, tells).
    void presentToast(const Toast &toast, QWidget *window, std::function<void(std::shared_ptr<ui::Toast>)> shown = {});
    struct FailureToastOptions
    {
        std::optional<QString> customMessage;
        bool deferMessageFromError = true;
        bool showCopyErrorLogAction = true;
        QWidget *inWindow = nullptr;
        std::function<void()> retryAction;
    };
    Toast presentFailureToast(const CommonError &error, const QString &title, FailureToastOptions options);
    Toast presentFailureToast(const CommonError &error, const QString &title)
    {
        return presentFailureToast(error, title, FailureToastOptions{});
    }

Q_SIGNALS:
    void isMainWindowVisibleChanged();
    void isMainViewTintedChanged();
    void isLaptopUnlockedChanged();
    // The session's screen was unlocked (after the flag and the calendar refresh).
    void screenUnlocked();
    // The user switched back to this login session.
    void sessionDidBecomeActive();
    // Asks for the main window's shake (a disabled button or a refused start); the window shakes
    // a quarter of a second later.
    void shakeWindow();

private:
    // Ends the program after a confirmed quit: every window closes, then the event loop ends.
    void terminateConfirmed();
    // Through alertPresenter when a test set one, else the alert's own presentation.
    void showAlertOneTurnLater(const std::shared_ptr<Alert> &alert, QWidget *window);
    // The toast waits for the hidden main window to show (the latest few only).
    void holdToastUntilShown(const Toast &toast, QWidget *mainWindow);
    bool eventFilter(QObject *watched, QEvent *event) override;

    bool m_isMainWindowVisible = true;
    bool m_isMainViewTinted = false;
    bool m_isCopilotVisible = false;
    bool m_isLaptopUnlocked = true;
    bool m_isQuitFromMenu = false;
    QPointer<QWidget> m_mainWindow;
    ScreenLockMonitor *m_screenLockMonitor = nullptr; // child
    ShutdownDelayLock *m_shutdownDelayLock = nullptr; // child
    QList<AnyCancellable> m_subscriptions;
    QSet<QString> m_lowDiskNoticedRecordingIds;
    QList<Toast> m_heldToasts;
    QPointer<QWidget> m_heldToastsWindow;
};

} // namespace murvane
