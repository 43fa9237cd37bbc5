// The application-wide object.
#include "Murvane/AppServices/ApplicationManager.h"

#include "Murvane/HelperLink/MenuExchangeService.h"

#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/Frame/ErrorDetailsView.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Main/LoginManagerWatch.h"
#include "Murvane/Main/MenuBarActions.h"
#include "Murvane/MeetingDetector/MeetingDetector.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/UIKit/AutoRecordingSnooze.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsFailure.h"
#include "MurvaneCore/NotificationObservation.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvaneMeetingKit/RecordingClock.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Workspace/SessionEvents.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/Controls/Alert.h"
#include "MurvaneUI/Notch/NotchPanel.h"
#include "MurvaneUI/Notch/NotchPanelController.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QToolBar>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace murvane {

namespace {
ApplicationManager *g_sharedApplicationManager = nullptr;

// A window's sheets go and come with it: hidden with the window, shown again when it shows. The
// window manager leaves a sheet of a hidden window on the desktop, modal to a window that is gone.
class SheetsWithWindow : public QObject
{
public:
    static QList<QWidget *> shownSheetsOf(QWidget *window)
    {
        QList<QWidget *> sheets;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top == window || !top->isVisible() || !top->parentWidget() || top->parentWidget()->window() != window)
                continue;
            // An alert over the window (the automatic-recording invitation) is a window of its own
            // too, which the window manager left alone on the desktop.
            const Qt::WindowType type = top->windowType();
            if (type == Qt::Dialog || type == Qt::Sheet || qobject_cast<AlertWindow *>(top))
                sheets.append(top);
        }
        return sheets;
    }

    static void hideSheetsOf(QWidget *window)
    {
        SheetsWithWindow *keeper = nullptr;
        for (QObject *child : window->children())
            if ((keeper = dynamic_cast<SheetsWithWindow *>(child)))
                break;
        if (!keeper)
            keeper = new SheetsWithWindow(window);
        for (QWidget *top : shownSheetsOf(window)) {
            // A sheet waiting in a loop of its own for its answer would end that wait as refused.
            if (top == QApplication::activeModalWidget() && QThread::currentThread()->loopLevel() > 1)
                continue;
            keeper->m_sheets.append(top);
            // One closed or answered while away stays closed.
            top->installEventFilter(keeper);
            if (auto *dialog = qobject_cast<QDialog *>(top))
                connect(dialog, &QDialog::finished, keeper, [keeper, dialog] { keeper->m_sheets.removeAll(dialog); });
            top->hide();
        }
    }

    // The window's sheets that show raised above it, a modal one given the focus: the window manager
    // stacks a window it maps after its sheets above them, and gives the focus to the window asked
    // last, which the sheet blocks.
    static void raiseSheetsOf(QWidget *window)
    {
        QWidget *focused = nullptr;
        for (QWidget *sheet : shownSheetsOf(window)) {
            sheet->raise();
            // An alert takes no focus of its own: the window keeps it, and gives its keys to it.
            if (qobject_cast<AlertWindow *>(sheet))
                continue;
            if (!focused || sheet->isModal())
                focused = sheet;
        }
        if (focused)
            focused->activateWindow();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = static_cast<QWidget *>(parent());
        if (watched == window && event->type() == QEvent::Show) {
            // The sheets come once the window is on the screen: shown while it is not yet mapped,
            // they came back below it.
            if (!m_sheets.isEmpty() && window->windowHandle())
                window->windowHandle()->installEventFilter(this);
        } else if (watched == window->windowHandle() && event->type() == QEvent::Expose
                   && window->windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            const QList<QPointer<QWidget>> sheets = std::exchange(m_sheets, {});
            for (const QPointer<QWidget> &sheet : sheets) {
                if (!sheet)
                    continue;
                sheet->removeEventFilter(this);
                if (auto *dialog = qobject_cast<QDialog *>(sheet.data()))
                    disconnect(dialog, &QDialog::finished, this, nullptr);
                sheet->show();
            }
            raiseSheetsOf(window);
        } else if (watched != window && watched != window->windowHandle() && event->type() == QEvent::Close) {
            m_sheets.removeAll(qobject_cast<QWidget *>(watched));
        }
        return false;
    }

private:
    explicit SheetsWithWindow(QWidget *window)
        : QObject(window)
    {
        window->installEventFilter(this);
    }

    QList<QPointer<QWidget>> m_sheets;
};

// A window put away and brought back has the keyboard again once it is on the screen. The desktop
// gives it back the focus it had when it went: the system's focus window never changed, so its
// widgets were never told that their window is active again, and no key reached them (Escape on
// the sign-out question, typing in the search field) until another window had taken the focus.
class KeyboardWithWindow : public QObject
{
public:
    static void watch(QWidget *window)
    {
        QWindow *handle = window->windowHandle();
        if (!handle)
            return;
        if (handle->isExposed()) {
            takeKeyboard(window);
            return;
        }
        for (QObject *child : window->children())
            if (dynamic_cast<KeyboardWithWindow *>(child))
                return;
        new KeyboardWithWindow(window);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = static_cast<QWidget *>(parent());
        if (watched == window->windowHandle() && event->type() == QEvent::Expose && window->windowHandle()->isExposed()) {
            takeKeyboard(window);
            deleteLater();
        }
        return false;
    }

private:
    explicit KeyboardWithWindow(QWidget *window)
        : QObject(window)
    {
        window->windowHandle()->installEventFilter(this);
    }

    static void takeKeyboard(QWidget *window)
    {
        // Only where the system already has the window as its focus window: a sheet over it that
        // holds the focus keeps it.
        if (QGuiApplication::focusWindow() == window->windowHandle() && QApplication::activeWindow() != window)
            QApplication::setActiveWindow(window);
    }
};
} // namespace

ApplicationManager::ApplicationManager(QObject *parent)
    : QObject(parent)
{
    // The login manager is asked on a worker whether the screen is locked: on this thread its
    // answers (the system bus's connection and three calls, each waited for) held the window up
    // before it was made. Until the answer the screen counts as unlocked, as a person who starts
    // the program has it; a change reported meanwhile (the lock monitor's) is newer and stands.
    auto changedMeanwhile = std::make_shared<bool>(false);
    const QMetaObject::Connection watch = connect(this, &ApplicationManager::isLaptopUnlockedChanged, this,
                                                  [changedMeanwhile] { *changedMeanwhile = true; });
    QThreadPool::globalInstance()->start([self = QPointer<ApplicationManager>(this), changedMeanwhile, watch] {
        const bool locked = SessionActivity::isScreenLocked();
        DispatchQueue::runOnMain([self, changedMeanwhile, watch, locked] {
            if (!self)
                return;
            QObject::disconnect(watch);
            if (!*changedMeanwhile)
                self->setIsLaptopUnlocked(!locked);
        });
    });
    (void)calendar();
    // A refused action shakes the main window a moment later, gently.
    connect(this, &ApplicationManager::shakeWindow, this, [this] {
        QPointer<ApplicationManager> self(this);
        Scheduler::shared().schedule(
                0.25,
                [self] {
                    QWidget *window = self ? (self->m_mainWindow ? self->m_mainWindow.data() : self->findMainWindow())
                                           : nullptr;
                    if (window)
                        WindowAdditions::shake(window, 2, 0.3, 0.01);
                },
                this);
    });
}

CalendarService &ApplicationManager::calendar() const
{
    return CalendarService::shared();
}

ApplicationManager::~ApplicationManager()
{
    if (g_sharedApplicationManager == this)
        g_sharedApplicationManager = nullptr;
}

ApplicationManager &ApplicationManager::shared()
{
    if (!g_sharedApplicationManager)
        g_sharedApplicationManager = new ApplicationManager();
    return *g_sharedApplicationManager;
}

void ApplicationManager::setShared(ApplicationManager *manager)
{
    g_sharedApplicationManager = manager;
}

QDateTime ApplicationManager::launchDate()
{
    static const QDateTime date = Clock::shared().now();
    return date;
}

void ApplicationManager::setIsMainWindowVisible(bool visible)
{
    if (m_isMainWindowVisible == visible)
        return;
    m_isMainWindowVisible = visible;
    Q_EMIT isMainWindowVisibleChanged();
}

void ApplicationManager::setIsMainViewTinted(bool tinted)
{
    if (m_isMainViewTinted == tinted)
        return;
    m_isMainViewTinted = tinted;
    Q_EMIT isMainViewTintedChanged();
}

void ApplicationManager::setIsLaptopUnlocked(bool unlocked)
{
    if (m_isLaptopUnlocked == unlocked)
        return;
    m_isLaptopUnlocked = unlocked;
    Q_EMIT isLaptopUnlockedChanged();
}

void ApplicationManager::setMainWindow(QWidget *window)
{
    m_mainWindow = window;
}

QWidget *ApplicationManager::findMainWindow() const
{
    if (m_mainWindow)
        return m_mainWindow.data();
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isWindow() && window->frameGeometry().height() >= 680)
            return window;
    }
    for (QWidget *window : windows) {
        if (window->isWindow() && window->isVisible())
            return window;
    }
    return nullptr;
}

void ApplicationManager::showMainWindow()
{
    if (QWidget *window = findMainWindow()) {
        if (window->isMinimized())
            window->showNormal();
        window->show();
        window->raise();
        window->activateWindow();
        // A sheet already showing stays above its window and keeps the focus the window would take.
        SheetsWithWindow::raiseSheetsOf(window);
        KeyboardWithWindow::watch(window);
    }
}

bool ApplicationManager::hideMainWindow()
{
    // Only the registered window: the fallback of findMainWindow could be the copilot or a dialog.
    QWidget *window = m_mainWindow.data();
    if (!window || window->isFullScreen())
        return false;
    const bool shown = window->isVisible();
    SheetsWithWindow::hideSheetsOf(window);
    window->hide();
    return shown;
}

void ApplicationManager::openSettings(const std::optional<QString> &category)
{
    showMainWindow();
    // The main window presents the sheet the router holds, at the section asked (its first without).
    if (GlobalViewModel::hasShared())
        GlobalViewModel::shared().router().presentSheet(SheetDestination::settings(category));
}

void ApplicationManager::signOut()
{
    // The window leaves the signed-in look first: its toolbar goes, and full screen or the
    // maximised state ends, which the window manager animates; the session ends after that.
    double delay = 0.15;
    if (QWidget *window = findMainWindow()) {
        if (auto *main = qobject_cast<QMainWindow *>(window)) {
            for (QToolBar *toolbar : main->findChildren<QToolBar *>(QString(), Qt::FindDirectChildrenOnly)) {
                main->removeToolBar(toolbar);
                toolbar->deleteLater();
            }
        }
        if (window->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)) {
            window->setWindowState(window->windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized));
            delay = 0.6;
        }
    }
    Scheduler::shared().schedule(
            delay, [] { SessionManager::shared().logout(); }, this);
}
void ApplicationManager::observeSystemEvents()
{
    observeLoginManager(QDBusConnection::systemBus());
    QPointer<ApplicationManager> self(this);
    NotificationCenter &workspace = NotificationCenter::workspaceCenter();
    m_subscriptions.append(Notifications::observe(workspace, WorkspaceNotification::willSleep, nullptr,
                                                  [self](const NotificationData &) {
                                                      if (self)
                                                          self->handleSystemWillSleep();
                                                  }));
    m_subscriptions.append(Notifications::observe(workspace, WorkspaceNotification::didWake, nullptr,
                                                  [self](const NotificationData &) {
                                                      if (self)
                                                          self->handleSystemDidWake();
                                                  }));
    m_subscriptions.append(Notifications::observe(
            QStringLiteral("localAudioSaveFailedLowDisk"), nullptr, [self](const NotificationData &notification) {
                const QVariantMap info = notification.userInfo().value_or(QVariantMap());
                DispatchQueue::runOnMain([self, info] {
                    if (self)
                        self->handleLowDiskNotice(info);
                });
            }));
}
void ApplicationManager::observeLoginManager(const QDBusConnection &bus)
{
    delete m_screenLockMonitor;
    delete m_shutdownDelayLock;
    m_screenLockMonitor = new ScreenLockMonitor(bus, this);
    connect(m_screenLockMonitor, &ScreenLockMonitor::locked, this, [this] { setIsLaptopUnlocked(false); });
    connect(m_screenLockMonitor, &ScreenLockMonitor::unlocked, this, [this] {
        setIsLaptopUnlocked(true);
        calendar().refreshEventsInBackground();
        Q_EMIT screenUnlocked();
    });
    connect(m_screenLockMonitor, &ScreenLockMonitor::becameActive, this, &ApplicationManager::sessionDidBecomeActive);
    // While a recording runs, sleep and shutdown wait (up to the login manager's limit) for it to
    // be stopped and its last part written.
    m_shutdownDelayLock = new ShutdownDelayLock(bus, this);
    ShutdownDelayLock *delay = m_shutdownDelayLock;
    connect(delay, &ShutdownDelayLock::shutdownAhead, this, [this, delay] {
        Log::info("System will shut down", {.domain = Log::Domain::recording});
        stopRecordingBeforeQuit();
        delay->setActive(false);
    });
    if (GlobalViewModel::hasShared()) {
        GlobalViewModel *model = &GlobalViewModel::shared();
        delay->setActive(model->isRecordingInProgress());
        connect(model, &GlobalViewModel::isRecordingInProgressChanged, delay,
                [model, delay] { delay->setActive(model->isRecordingInProgress()); });
    }
}

void ApplicationManager::handleLowDiskNotice(const QVariantMap &userInfo)
{
    const QVariant id = userInfo.value(QStringLiteral("recordingId"));
    if (id.typeId() == QMetaType::QString && !id.toString().isEmpty()) {
        if (m_lowDiskNoticedRecordingIds.contains(id.toString()))
            return;
        m_lowDiskNoticedRecordingIds.insert(id.toString());
    }
    showToast(Toast::Style::failure, localized(QStringLiteral("recording.local_audio.low_disk.title")),
              localized(QStringLiteral("recording.local_audio.low_disk.message")));
}

ApplicationManager::PromptBlocker ApplicationManager::promptBlocker(quint8 level) const
{
    if (GlobalViewModel::hasShared() && GlobalViewModel::shared().isRecordingInProgress())
        return PromptBlocker::recordingInProgress;
    if (m_isCopilotVisible && level != 0)
        return PromptBlocker::copilotVisible;
    if (level > 1 && launchDate().msecsTo(Clock::shared().now()) < 60'000)
        return PromptBlocker::tooSoonAfterLaunch;
    return PromptBlocker::none;
}

void ApplicationManager::recordingLogMetadata(Log::Event &event)
{
    const bool recording = GlobalViewModel::hasShared() && GlobalViewModel::shared().isRecordingInProgress();
    event.metadata.set(QStringLiteral("IsRecording"), recording ? QStringLiteral("true") : QStringLiteral("false"));
    if (const std::optional<MenuBarActions::RunningRecording> running = MenuBarActions::runningRecording()) {
        event.metadata.set(QStringLiteral("RecordingId"), running->recordingId);
        event.metadata.set(QStringLiteral("Duration"), running->duration);
    }
}

void ApplicationManager::handleSystemWillSleep()
{
    Log::info("System will sleep notification received",
              {.domain = Log::Domain::recording, .configure = [](Log::Event &event) { recordingLogMetadata(event); }});
    stopRecordingBeforeSleep();
}

void ApplicationManager::handleSystemDidWake()
{
    setIsLaptopUnlocked(!SessionActivity::isScreenLocked());
    calendar().refreshEventsInBackground();
    // A full-audio upload that failed is retried within its window; interrupted sessions are taken up.
    if (GlobalViewModel::hasShared()) {
        if (AuthorizedViewModel *graph = GlobalViewModel::shared().authorizedViewModel()) {
            graph->recordingModel()->allowRefusedCreatesAgain();
            graph->recordingModel()->retryPendingMediaUploadIfNeeded();
            graph->recordingModel()->recoverInterruptedSessionsIfNeeded();
        }
    }
    Log::info("System did wake notification received",
              {.domain = Log::Domain::recording, .configure = [](Log::Event &event) { recordingLogMetadata(event); }});
}
void ApplicationManager::stopRecordingBeforeSleep()
{
    if (!GlobalViewModel::hasShared())
        return;
    AuthorizedViewModel *graph = GlobalViewModel::shared().authorizedViewModel();
    if (!graph || graph->recordingModel()->state() != RecordingState::recording)
        return;
    Log::info("Stopping recording before sleep", {.domain = Log::Domain::recording});
    // The final chunk is cut and its uploads queued; nothing waits before the system sleeps.
    graph->recordingController()->stopRecording(std::nullopt, QStringLiteral("sleep"));
}

void ApplicationManager::stopRecordingBeforeQuit()
{
    if (!GlobalViewModel::hasShared())
        return;
    if (AuthorizedViewModel *graph = GlobalViewModel::shared().authorizedViewModel())
        graph->recordingController()->flushBeforeQuit(5.0, QStringLiteral("Quit"));
}

namespace {

// One quit confirmation: its first button quits, its second keeps the program running.
std::unique_ptr<QMessageBox> makeQuitAlert(QMessageBox::Icon icon, const QString &titleKey, const QString &messageKey,
                                           QWidget *window)
{
    auto alert = std::make_unique<QMessageBox>(icon, QStringLiteral("Murvane"), localized(titleKey),
                                               QMessageBox::NoButton, window);
    alert->setObjectName(QStringLiteral("quitConfirmAlert"));
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(localized(messageKey));
    alert->addButton(localized(QStringLiteral("menubar.quit")), QMessageBox::DestructiveRole)
            ->setObjectName(QStringLiteral("quitConfirmQuit"));
    QPushButton *cancel = alert->addButton(localized(QStringLiteral("menubar.quit.cancel")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("quitConfirmCancel"));
    // Enter keeps the program (and its recording) running; only a deliberate press quits.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    return alert;
}

} // namespace

bool ApplicationManager::confirmQuit()
{
    Log::pauseAppHangTracking();
    const auto resume = qScopeGuard([] { Log::resumeAppHangTracking(); });
    // True when the person pressed the alert's quit button.
    const auto ask = [this](QMessageBox::Icon icon, const QString &titleKey, const QString &messageKey) {
        showMainWindow();
        QWidget *window = m_mainWindow ? m_mainWindow.data() : findMainWindow();
        if (window) {
            window->raise();
            window->activateWindow();
        }
        const std::unique_ptr<QMessageBox> alert = makeQuitAlert(icon, titleKey, messageKey, window);
        if (runQuitAlert)
            runQuitAlert(*alert);
        else
            alert->exec();
        const bool quit = alert->clickedButton()
                && alert->clickedButton() == alert->findChild<QPushButton *>(QStringLiteral("quitConfirmQuit"));
        Log::info(Log::message("Quit confirmation '", titleKey, "': ", quit ? "quit" : "cancelled"),
                  {.domain = Log::Domain::recording});
        return quit;
    };
    bool confirmed = false;
    AuthorizedViewModel *graph
            = GlobalViewModel::hasShared() ? GlobalViewModel::shared().authorizedViewModel() : nullptr;
    if (graph) {
        const QList<std::shared_ptr<RecordingSession>> sessions = graph->recordingModel()->recordingSessions();
        const bool recording = std::any_of(sessions.cbegin(), sessions.cend(), [](const auto &session) {
            return session->state() == RecordingState::recording;
        });
        if (recording) {
            if (!ask(QMessageBox::Warning, QStringLiteral("recording.quit_while_recording.title"),
                     QStringLiteral("recording.quit_while_recording.message")))
                return false;
            confirmed = true;
        } else if (graph->recordingModel()->hasPendingUploads()) {
            if (!ask(QMessageBox::Critical, QStringLiteral("recording.quit_warning.title"),
                     QStringLiteral("recording.quit_warning.message")))
                return false;
        }
    }
    // Meetings go unnoticed once this program has gone, unless the helper detects them.
    const bool autoRecording = Notifications::Defaults::Autorecording::stored().enabled;
    const bool detection = MeetingDetector::detectionPreference();
    const bool helperDetects = MenuExchangeService::shared().helperDetectionActive();
    if (!confirmed && !helperDetects && (detection || autoRecording)
        && !ask(QMessageBox::Warning, QStringLiteral("menubar.quit.title"), QStringLiteral("menubar.quit.message")))
        return false;
    stopRecordingBeforeQuit();
    return true;
}

void ApplicationManager::quitApp()
{
    if (!confirmQuit())
        return;
    terminateConfirmed();
}

void ApplicationManager::terminateConfirmed()
{
    setIsQuitFromMenu(true);
    if (terminateHook) {
        terminateHook();
        return;
    }
    QMetaObject::invokeMethod(
            qApp,
            [] {
                QApplication::closeAllWindows();
                QApplication::quit();
            },
            Qt::QueuedConnection);
}

void ApplicationManager::quitCompletely()
{
    // Asked first: a cancelled quit leaves the helper no request to leave with a later one.
    if (!confirmQuit())
        return;
    // The helper reads the request when this program has gone and leaves as well.
    MenuExchangeService::shared().requestQuitCompletely();
    terminateConfirmed();
}

void ApplicationManager::restartApp()
{
    // The bus name goes first: started before, the new instance would hand over to this one.
    if (restartHook)
        restartHook();
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/murvane");
    const bool started = relaunchHook ? relaunchHook(program) : QProcess::startDetached(program, {});
    if (!started)
        return;
    if (terminateHook) {
        terminateHook();
        return;
    }
    QApplication::exit(0);
}

namespace {

QString toastStyleName(Toast::Style style)
{
    switch (style) {
    case Toast::Style::pending: return QStringLiteral("pending");
    case Toast::Style::animate: return QStringLiteral("animate");
    case Toast::Style::success: return QStringLiteral("success");
    case Toast::Style::failure: return QStringLiteral("failure");
    case Toast::Style::info: return QStringLiteral("info");
    }
    return QStringLiteral("info");
}

// The panel of the copilot's island while it shows something and the panel is up.
QWidget *islandToastWindow()
{
    if (!GlobalViewModel::hasShared())
        return nullptr;
    AuthorizedViewModel *graph = GlobalViewModel::shared().authorizedViewModel();
    if (!graph || !graph->copilot())
        return nullptr;
    Copilot::NotchHost &island = graph->copilot()->notchHost();
    if (island.model().scenario() == NotchModel::Scenario::hidden)
        return nullptr;
    NotchPanelController *controller = island.controller();
    return controller ? controller->visiblePanel() : nullptr;
}

void trackToastShown(const QString &info, const QString &title, const QString &bannerId)
{
    AnalyticsTracker::trackEvent(AnalyticsEvent::appAnnouncement(analytics::AppAnnouncement{
            .meta = {info, Version(3, 3, 1)},
            .banner = analytics::BannerKind::system,
            .action = analytics::UserAction::show,
            .metadata = title,
            .bannerId = bannerId,
    }));
}

} // namespace

Toast ApplicationManager::showToast(Toast::Style style, const QString &title, const std::optional<QString> &message,
                                    QWidget *window, std::function<void(std::shared_ptr<ui::Toast>)> shown)
{
    trackToastShown(QStringLiteral("Toast Shown"), title, toastStyleName(style));
    Toast toast;
    toast.style = style;
    toast.title = title;
    toast.message = message;
    presentToast(toast, window, std::move(shown));
    return toast;
}

Toast ApplicationManager::presentFailureToast(const CommonError &error, const QString &title,
                                              FailureToastOptions options)
{
    Toast toast;
    toast.style = Toast::Style::failure;
    toast.title = title;
    if (isCancellation(error)) {
        Log::debug(Log::message("Suppressing failure toast for cancellation: ", title));
        return toast;
    }
    const QString description = error.toPlatformError().localizedDescription();
    // Once per failure in ten minutes, however often it is shown.
    static AnalyticsRepeatThrottle failureToastThrottle(600);
    const QString reported = options.customMessage.value_or(description);
    if (failureToastThrottle.shouldReport(title + QLatin1Char('|') + reported, Clock::shared().now()))
        trackToastShown(QStringLiteral("Failure Toast Shown"), title, reported);
    if (options.customMessage)
        toast.message = options.customMessage;
    else if (options.deferMessageFromError)
        toast.message = description;
    if (options.showCopyErrorLogAction) {
        const std::optional<QString> message = toast.message;
        toast.primaryAction
                = Toast::Action{localized(QStringLiteral("toast.action.details")), true, [title, message, error] {
                                    DispatchQueue::runOnMain(0, [title, message, error] {
                                        ErrorDetailsView::showWindow(title, message, &error);
                                    });
                                }};
    }
    if (options.retryAction)
        toast.secondaryAction = Toast::Action{localized(QStringLiteral("app.action.retry")), true, options.retryAction};
    presentToast(toast, options.inWindow);
    return toast;
}

void ApplicationManager::presentToast(const Toast &toast, QWidget *window,
                                      std::function<void(std::shared_ptr<ui::Toast>)> shown)
{
    // Windows are touched on the main thread only.
    QPointer<ApplicationManager> self(this);
    QPointer<QWidget> given(window);
    const bool hadWindow = window != nullptr;
    DispatchQueue::runOnMain([self, toast, given, hadWindow, shown] {
        if (!self)
            return;
        QWidget *target = given.data();
        if (!hadWindow) {
            // The key window, unless it is the island's panel; else the island while it shows
            // something; else the main window. (A window just closed, such as the copilot's panel
            // after a discard, may still be named key for a moment: it is no longer one.)
            target = QApplication::activeWindow();
            if (target && (isNotchPanel(target) || !target->isVisible()))
                target = nullptr;
            if (!target)
                target = islandToastWindow();
        }
        if (!target) {
            target = self->findMainWindow();
            // Told while the main window is away (a discard from the copilot's panel, which
            // closes with it): the person meets it when the window comes back. A progress toast
            // (pending, or the spinning one of a rename or an export) is not held: shown later it
            // would spin there beside its outcome, which finds no shown toast to turn into and is
            // held as a toast of its own.
            if (target && !target->isVisible()) {
                if (toast.style != Toast::Style::pending && toast.style != Toast::Style::animate)
                    self->holdToastUntilShown(toast, target);
                return;
            }
        }
        if (target) {
            std::shared_ptr<ui::Toast> made = toast.show(target);
            if (shown)
                shown(std::move(made));
        }
    });
}

void ApplicationManager::holdToastUntilShown(const Toast &toast, QWidget *mainWindow)
{
    // A window shows at most three toasts at once: older ones would only be pushed out.
    constexpr qsizetype kHeldToasts = 3;
    if (m_heldToastsWindow != mainWindow) {
        if (m_heldToastsWindow)
            m_heldToastsWindow->removeEventFilter(this);
        m_heldToasts.clear();
        m_heldToastsWindow = mainWindow;
        mainWindow->installEventFilter(this);
    }
    m_heldToasts.append(toast);
    while (m_heldToasts.size() > kHeldToasts)
        m_heldToasts.removeFirst();
    Log::info(Log::message("Toast '", toast.title.value_or(QString()), "' held until the main window shows"),
              {.domain = Log::Domain::ui});
}

bool ApplicationManager::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched == m_heldToastsWindow.data()) {
        m_heldToastsWindow->removeEventFilter(this);
        QPointer<QWidget> window = m_heldToastsWindow;
        m_heldToastsWindow.clear();
        const QList<Toast> held = std::exchange(m_heldToasts, {});
        // After the show itself: a toast is placed in a window that is visible.
        QMetaObject::invokeMethod(
                this,
                [window, held] {
                    for (const Toast &toast : held) {
                        if (window && window->isVisible())
                            toast.show(window);
                    }
                },
                Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace murvane
