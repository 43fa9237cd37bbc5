// The helper's start-up, single instance, deep links, menu actions and quitting.
#include "MurvaneMenu/Main/MenuHelperApp.h"

#include "MurvaneCore/DeepLinkRoutes.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/SerialQueue.h"
#include "MurvaneLog/Log.h"
#include "MurvaneLog/LogSentry.h"
#include "MurvaneLog/LogSystem.h"
#include "MurvaneMeetingKit/Detection/HelperPolicies.h"
#include "MurvaneMeetingKit/Detection/MeetingDetectionService.h"
#include "MurvaneMeetingKit/HelperMenuModel.h"
#include "MurvaneMenu/Detection/HelperDetectionEnvironment.h"
#include "MurvaneMenu/Main/QuitSignals.h"
#include "MurvaneMenu/Reminders/HelperEventReminderScheduler.h"
#include "MurvaneMenu/Reminders/HelperReminderPresenter.h"
#include "MurvaneMenu/StatusItem/HelperStatusItemController.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/DistributedNotifications/DistributedNotificationCenter.h"
#include "MurvanePlatform/SystemLog/SystemLog.h"
#include "MurvanePlatform/Workspace/Workspace.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <unistd.h>

namespace murvane {

namespace {

const QString kMainAppObjectPath = QStringLiteral("/ai/murvane/MainApplication");
const QString kMainAppInterface = QStringLiteral("ai.murvane.MainApplication");

QString helperUrlEncoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

MenuHelperApp::MenuHelperApp(HelperConfiguration configuration, Services services, QObject *parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_services(std::move(services))
    , m_actionQueue(std::make_unique<SerialQueue>(QStringLiteral("ai.murvane.menu-helper.actions")))
{
    if (m_configuration.appGroupId) {
        m_exchange = std::make_unique<AppGroupExchange>(*m_configuration.appGroupId);
        m_channel.emplace(*m_configuration.appGroupId);
    } else {
        writeLogLine(QStringLiteral("MenuHelper: missing MRVAppGroupId in Info.plist \u2014 exchange disabled"));
    }
    m_mainAppBundleId = m_configuration.mainAppBundleId();
}

MenuHelperApp::MenuHelperApp(HelperConfiguration configuration, QObject *parent)
    : MenuHelperApp(std::move(configuration), Services{}, parent)
{
}

MenuHelperApp::~MenuHelperApp()
{
    Scheduler::shared().cancel(m_refreshTimer);
    Scheduler::shared().cancel(m_heartbeatTimer);
    // The queued writes land before the exchange goes.
    m_actionQueue.reset();
    m_eventReminderScheduler.reset();
    m_reminderPresenter.reset();
    m_detectionService.reset();
    m_detectionEnvironment.reset();
    m_statusItemController.reset();
    if (m_claimedBusName && m_configuration.appGroupId)
        MenuExchangeChannel::release(*m_configuration.appGroupId, ExchangeProgram::helper);
}

// ---- Logging ----------------------------------------------------------------------------------------

void MenuHelperApp::writeLogLine(const QString &text) const
{
    const std::shared_ptr<SystemLogger> logger = SystemLog::shared().makeLogger(
            m_configuration.bundleIdentifier.value_or(QStringLiteral("murvane-menu")), QStringLiteral("MenuHelper"));
    if (logger)
        logger->write(SystemLogger::Type::standard, text);
}

Workspace &MenuHelperApp::workspace() const
{
    return m_services.workspace ? *m_services.workspace : Workspace::shared();
}

QString MenuHelperApp::mainAppBusName() const
{
    return MenuExchangeChannel::busName(m_configuration.appGroupId.value_or(QString()),
                                        ExchangeProgram::mainApplication);
}

QString MenuHelperApp::helperBusName() const
{
    return MenuExchangeChannel::busName(m_configuration.appGroupId.value_or(QString()), ExchangeProgram::helper);
}

// ---- Start-up ----------------------------------------------------------------------------------------

void MenuHelperApp::applicationDidFinishLaunching()
{
    if (m_configuration.bundleIdentifier) {
        try {
            Log::setUp(Log::SystemLogConfiguration(*m_configuration.bundleIdentifier));
        } catch (const std::exception &) {
            // An empty identifier or a back end already installed: the helper logs as before.
        }
    }
    setUpCrashReporting();
    if (exitIfDuplicateInstance())
        return;
    QPointer<MenuHelperApp> weakSelf(this);
    Scheduler::shared().schedule(
            3.0,
            [weakSelf] {
                if (weakSelf)
                    weakSelf->exitIfDuplicateInstance();
            },
            this);
    // The main application's bus name stands for its process: its owner changes are its launches
    // and terminations.
    if (m_configuration.appGroupId) {
        m_mainAppWatcher = new QDBusServiceWatcher(mainAppBusName(), QDBusConnection::sessionBus(),
                                                   QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_mainAppWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &, const QString &oldOwner, const QString &newOwner) {
                    m_mainAppRunning = !newOwner.isEmpty();
                    if (!oldOwner.isEmpty())
                        runningAppsChanged(RunningAppChange::terminated);
                    if (!newOwner.isEmpty())
                        runningAppsChanged(RunningAppChange::launched);
                });
        m_mainAppRunning = SessionBus::nameOwner(mainAppBusName()).has_value();
    }
    // The menu's screen list names screens by their display's UUID: an older choice is renamed first.
    (void)chosenCopilotScreen();
    installStatusItem();
    refreshStatusItem();
    if (m_channel) {
        m_snapshotObservation = m_channel->observe(MenuExchangeNotification::snapshotUpdated, [weakSelf] {
            if (weakSelf)
                weakSelf->handleSnapshotUpdated();
        });
    }
    m_refreshTimer = Scheduler::shared().scheduleRepeating(
            60,
            [weakSelf] {
                if (weakSelf)
                    weakSelf->refreshTick();
            },
            this);
    if (m_channel) {
        m_shouldQuitObservation = m_channel->observe(MenuExchangeNotification::helperShouldQuit, [weakSelf] {
            if (weakSelf)
                weakSelf->handleHelperShouldQuit();
        });
    }
    if (m_exchange) {
        // Clears the previous run's reason and time; an empty reason adds no history line.
        m_exchange->recordHelperExit(QString(), QDateTime::fromSecsSinceEpoch(-62135596800LL, Qt::UTC));
        m_exchange->setHelperHeartbeat(Clock::shared().now());
        // A card a previous run left on the screen went with it.
        m_exchange->setReminderCardFrame(std::nullopt);
    }
    if (m_channel)
        m_channel->post(MenuExchangeNotification::bitsUpdated);
    m_heartbeatTimer = Scheduler::shared().scheduleRepeating(
            30,
            [weakSelf] {
                if (weakSelf)
                    weakSelf->heartbeatTick();
            },
            this);
    setUpDetection();
    if (m_channel) {
        m_bitsObservation = m_channel->observe(MenuExchangeNotification::bitsUpdated, [weakSelf] {
            if (weakSelf)
                weakSelf->handleBitsUpdated();
        });
    }
    syncDetectionOwnership();
    updateStatusItemVisibility();
}

namespace {
// Whether a process has ended: gone from /proc, or a zombie its parent has not reaped yet.
bool menuHelperProcessHasEnded(uint pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state follows the command name, which is in parentheses and may itself hold them.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && (line.at(close + 2) == 'Z' || line.at(close + 2) == 'X');
}
} // namespace

bool MenuHelperApp::incumbentHelperIsDead() const
{
    const std::optional<QString> owner = SessionBus::nameOwner(helperBusName());
    if (!owner)
        return true;
    const std::optional<SessionBus::PeerProcess> peer = SessionBus::peerProcess(*owner);
    // The bus let go of that owner between the two questions (its connection closed): the name is
    // free or held by someone else now, and the next claim tells which.
    if (!peer)
        return SessionBus::nameOwner(helperBusName()) != owner;
    return peer->pid != 0 && menuHelperProcessHasEnded(peer->pid);
}

bool MenuHelperApp::exitIfDuplicateInstance()
{
    if (!m_configuration.bundleIdentifier || !m_configuration.appGroupId)
        return false;
    bool stays;
    if (!m_claimedBusName) {
        // The claim is atomic on the bus: of two helpers started together exactly one gets the name,
        // and the one holding it is the incumbent.
        stays = MenuExchangeChannel::claim(*m_configuration.appGroupId, ExchangeProgram::helper);
        // A helper that was just killed or replaced still holds the name until the bus has seen its
        // connection close; a dead incumbent is no instance to give way to: wait for the bus to let
        // go of it. A busy machine can keep the bus from that for seconds; the bound only stops a
        // bus that never does.
        const QDeadlineTimer bound(30000);
        while (!stays && !bound.hasExpired() && incumbentHelperIsDead()) {
            QThread::msleep(100);
            stays = MenuExchangeChannel::claim(*m_configuration.appGroupId, ExchangeProgram::helper);
        }
        m_claimedBusName = stays;
    } else {
        const std::optional<QString> owner = SessionBus::nameOwner(helperBusName());
        stays = !owner || *owner == QDBusConnection::sessionBus().baseService();
    }
    if (stays)
        return false;
    const QString pid = QString::number(::getpid());
    writeLogLine(QStringLiteral("MenuHelper: duplicate instance detected (pid ") + pid
                 + QStringLiteral(") \u2014 exiting in favour of the incumbent"));
    m_isExitingAsDuplicate = true;
    if (m_exchange) {
        m_exchange->appendHelperExitHistory(QStringLiteral("duplicate helper instance \u2014 exiting (pid ") + pid
                                                    + QLatin1Char(')'),
                                            Clock::shared().now());
    }
    terminate();
    return true;
}

bool MenuHelperApp::isMainAppRunning() const
{
    if (!m_mainAppBundleId || !m_configuration.appGroupId)
        return false;
    // Kept by the owner watch on the main thread: the status item asks from its state queue.
    return m_mainAppRunning.load();
}

bool MenuHelperApp::isMainAppAlive() const
{
    if (isMainAppRunning())
        return true;
    if (m_exchange) {
        if (const auto alive = m_exchange->mainAppAlive())
            return alive->secsTo(Clock::shared().now()) < 90 && alive->msecsTo(Clock::shared().now()) < 90000;
    }
    return false;
}

void MenuHelperApp::updateStatusItemVisibility()
{
    if (!m_statusItemController)
        return;
    const bool visible = m_exchange ? (m_exchange->helperOwnsDetection() || !isMainAppAlive()) : !isMainAppAlive();
    m_statusItemController->setVisible(visible);
}

void MenuHelperApp::setUpCrashReporting()
{
    const auto &address = m_configuration.errorReportAddress;
    if (!address || address->isEmpty() || Log::isErrorReportingSetUp())
        return;
    try {
        const Log::SentryConfiguration configuration(
                *address, m_configuration.errorReportReleaseName(),
                {.userId = QStringLiteral("Anonymus"), .username = QStringLiteral("Anonymus"), .additionalData = {}},
                0.001);
        Log::setUp(configuration);
        Log::setTag(QStringLiteral("menu-helper"), QStringLiteral("process"));
    } catch (const std::exception &error) {
        Log::error(Log::message("MenuHelper: error reporting could not be set up: ", QString::fromUtf8(error.what())),
                   {.domain = Log::Domain::menuBar});
    }
}

void MenuHelperApp::installStatusItem()
{
    if (!m_exchange || !m_configuration.appGroupId || !m_services.statusItem)
        return;
    QPointer<MenuHelperApp> weakSelf(this);
    m_statusItemController = std::make_unique<HelperStatusItemController>(
            *m_exchange, *m_configuration.appGroupId, [weakSelf] { return weakSelf && weakSelf->isMainAppAlive(); });
    m_statusItemController->onAction = [weakSelf](const MenuAction &action) {
        if (weakSelf)
            weakSelf->handleMenuAction(action);
    };
    m_statusItemController->onOpenEvent = [weakSelf](const QString &eventId) {
        if (weakSelf)
            weakSelf->openEventDetail(eventId);
    };
}

void MenuHelperApp::refreshStatusItem()
{
    if (m_statusItemController)
        m_statusItemController->refresh();
}

void MenuHelperApp::refreshTick()
{
    refreshStatusItem();
    drainGatingReset();
    applyDetectionQuietRequest();
    updateStatusItemVisibility();
}

void MenuHelperApp::heartbeatTick()
{
    if (m_exchange)
        m_exchange->setHelperHeartbeat(Clock::shared().now());
    if (m_channel)
        m_channel->post(MenuExchangeNotification::bitsUpdated);
}

void MenuHelperApp::handleSnapshotUpdated()
{
    refreshStatusItem();
    if (m_detectionService)
        m_detectionService->reloadDetectionConfig();
    if (m_eventReminderScheduler)
        m_eventReminderScheduler->checkForReminders();
    applyDetectionQuietRequest();
}

// ---- Following the main application and quitting -------------------------------------------------

void MenuHelperApp::runningAppsChanged(RunningAppChange change)
{
    if (m_terminating)
        return;
    if (change == RunningAppChange::terminated && m_mainAppBundleId && m_exchange) {
        if (m_exchange->quitCompletelyRequested()) {
            writeLogLine(QStringLiteral("MenuHelper: main app requested full quit \u2014 exiting"));
            m_exchange->recordHelperExit(QStringLiteral("main app quit completely"), Clock::shared().now());
            terminate();
            return;
        }
        if (!m_exchange->helperOwnsDetection()) {
            writeLogLine(QStringLiteral("MenuHelper: main app quit while not owning detection \u2014 exiting (C3)"));
            m_exchange->recordHelperExit(QStringLiteral("main app quit, helper not owning detection (C3)"),
                                         Clock::shared().now());
            terminate();
            return;
        }
    }
    updateStatusItemVisibility();
}

void MenuHelperApp::quit()
{
    if (m_terminating)
        return;
    if (m_exchange)
        m_exchange->recordHelperExit(QStringLiteral("user clicked Quit in helper menu"), Clock::shared().now());
    terminate();
}

void MenuHelperApp::handleHelperShouldQuit()
{
    if (m_terminating)
        return;
    if (m_exchange)
        m_exchange->recordHelperExit(QStringLiteral("helperShouldQuit signal"), Clock::shared().now());
    terminate();
}

void MenuHelperApp::quitFromSignal(std::optional<qint32> senderPid)
{
    if (m_terminating)
        return;
    m_quitFromSignal = true;
    m_quitSenderPid = senderPid;
    terminate();
}

void MenuHelperApp::terminate()
{
    if (!applicationShouldTerminate())
        return;
    if (m_terminating)
        return;
    m_terminating = true;
    if (m_services.terminateApplication) {
        m_services.terminateApplication();
        return;
    }
    QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

bool MenuHelperApp::applicationShouldTerminate()
{
    recordQuitProvenance();
    return true;
}

void MenuHelperApp::applicationWillTerminate()
{
    recordQuitProvenance();
}

void MenuHelperApp::recordQuitProvenance()
{
    if (m_isExitingAsDuplicate || !m_exchange)
        return;
    std::optional<qint32> senderPid;
    std::optional<QString> senderName;
    if (m_quitFromSignal && m_quitSenderPid && *m_quitSenderPid > 0) {
        senderPid = m_quitSenderPid;
        senderName = QuitSignals::processName(*senderPid);
    }
    const std::optional<QString> provenance
            = HelperQuitProvenance::reason(m_exchange->helperExitReason(), senderPid, senderName);
    if (!provenance)
        return;
    writeLogLine(QStringLiteral("MenuHelper: quit provenance \u2014 ") + *provenance);
    m_exchange->recordHelperExit(*provenance, Clock::shared().now());
}

// ---- Opening the main application ---------------------------------------------------------------------

QString MenuHelperApp::urlScheme() const
{
    if (m_exchange) {
        if (auto scheme = m_exchange->mainAppURLScheme(); scheme && !scheme->isEmpty())
            return *scheme;
    }
    return QStringLiteral("murvane");
}

QUrl MenuHelperApp::deeplinkURL(const std::optional<QString> &route, const QList<QueryItem> &queryItems) const
{
    QString text = urlScheme() + QStringLiteral("://") + route.value_or(QString());
    QStringList pieces;
    for (const QueryItem &item : queryItems) {
        // Every value is encoded whole ("&", "=", "+" and "#" included), so it reads back exactly.
        QString piece = helperUrlEncoded(item.name);
        if (item.value)
            piece += QLatin1Char('=') + helperUrlEncoded(*item.value);
        pieces.append(piece);
    }
    if (!pieces.isEmpty())
        text += QLatin1Char('?') + pieces.join(QLatin1Char('&'));
    return QUrl(text, QUrl::StrictMode);
}

QString MenuHelperApp::parkedDeeplink(const QString &route, const QList<QueryItem> &queryItems)
{
    QStringList pieces;
    for (const QueryItem &item : queryItems) {
        if (item.value)
            pieces.append(helperUrlEncoded(item.name) + QLatin1Char('=') + helperUrlEncoded(*item.value));
    }
    return route + QLatin1Char('?') + pieces.join(QLatin1Char('&'));
}

void MenuHelperApp::openMainApp(const std::optional<QString> &route, QList<QueryItem> queryItems)
{
    const QString placement = AppURLs::rawValue(AppURLs::DeeplinkParam::analyticsPlacement);
    const bool hasPlacement = std::any_of(queryItems.cbegin(), queryItems.cend(),
                                          [&](const QueryItem &item) { return item.name == placement; });
    if (!hasPlacement)
        queryItems.append({placement, QStringLiteral("menubar")});
    const QString mainWindow = AppURLs::rawValue(AppURLs::DeeplinkRoute::mainWindow);
    if (!route || *route == mainWindow || isMainAppAlive()) {
        const QUrl url = deeplinkURL(route, queryItems);
        if (url.isValid())
            openInContainingApp(url);
        return;
    }
    if (m_exchange)
        m_exchange->setPendingDeeplink(parkedDeeplink(*route, queryItems));
    const QUrl url = deeplinkURL(mainWindow, {});
    if (url.isValid())
        openInContainingApp(url);
}

void MenuHelperApp::openMainApp()
{
    openMainApp(std::nullopt, {});
}

bool MenuHelperApp::sendToRunningMainApp(const QUrl &url)
{
    if (!m_configuration.appGroupId)
        return false;
    const std::optional<QString> owner = SessionBus::nameOwner(mainAppBusName());
    if (!owner)
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(mainAppBusName(), kMainAppObjectPath, kMainAppInterface,
                                                       QStringLiteral("OpenURL"));
    call << url.toString(QUrl::FullyEncoded);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    // No answer in time is no refusal: the call waits in the queue of the application that holds the
    // name, and a busy one takes it when it gets to it. Handed over again by a start of the program,
    // the link would reach it twice, and that start, kept waiting too, would tell the person that
    // Murvane does not answer. Only an owner that went meanwhile has lost it.
    const bool unanswered = reply.errorName() == QDBusError::errorString(QDBusError::NoReply)
                            || reply.errorName() == QDBusError::errorString(QDBusError::Timeout);
    if (reply.type() == QDBusMessage::ErrorMessage && unanswered && SessionBus::nameOwner(mainAppBusName()) == owner) {
        Log::warning(Log::message("MenuHelper: murvane has not answered for ",
                                  url.host().isEmpty() ? QStringLiteral("a deeplink") : url.host(),
                                  " yet; it takes it when it gets to it"),
                     {.domain = Log::Domain::menuBar});
        Q_EMIT linkOpened(url, QStringLiteral("bus"));
        return true;
    }
    if (reply.type() == QDBusMessage::ErrorMessage) {
        Log::warning(Log::message("MenuHelper: murvane did not take ",
                                  url.host().isEmpty() ? QStringLiteral("a deeplink") : url.host(), " (",
                                  reply.errorMessage(), "); opening by scheme"),
                     {.domain = Log::Domain::menuBar});
        return false;
    }
    Q_EMIT linkOpened(url, QStringLiteral("bus"));
    return true;
}

void MenuHelperApp::openWithWorkspace(const QUrl &url)
{
    Q_EMIT linkOpened(url, QStringLiteral("workspace"));
    (void)workspace().openUrl(url);
}

void MenuHelperApp::openInContainingApp(const QUrl &url)
{
    if (sendToRunningMainApp(url))
        return;
    const std::optional<QString> program = m_configuration.containingAppPath();
    if (!program) {
        openWithWorkspace(url);
        return;
    }
    // The main application picks the link up itself (or hands it to a running instance).
    if (workspace().startDetached(*program, {url.toString(QUrl::FullyEncoded)})) {
        Q_EMIT linkOpened(url, QStringLiteral("launch"));
        return;
    }
    Log::warning(Log::message("MenuHelper: murvane did not take ",
                              url.host().isEmpty() ? QStringLiteral("a deeplink") : url.host(),
                              " (could not be started); opening by scheme"),
                 {.domain = Log::Domain::menuBar});
    openWithWorkspace(url);
}

void MenuHelperApp::joinConference(const QString &url, const std::optional<QString> &nativeURL,
                                   const std::optional<QString> &eventId, bool startRecording,
                                   const QList<QueryItem> &queryItems)
{
    if (startRecording) {
        QList<QueryItem> items{{AppURLs::rawValue(AppURLs::DeeplinkParam::recordingType), QStringLiteral("calendar")}};
        if (eventId)
            items.append({AppURLs::rawValue(AppURLs::DeeplinkParam::eventReference), *eventId});
        items.append(queryItems);
        openMainApp(AppURLs::rawValue(AppURLs::DeeplinkRoute::toggleRecording), items);
    }
    // Calendar links come from outside: only https and the meeting applications' own schemes open.
    std::optional<QUrl> web;
    if (HelperMenuModel::isOpenableInvitationLink(url))
        web = QUrl(url, QUrl::StrictMode);
    std::optional<QUrl> native;
    if (nativeURL && HelperMenuModel::isOpenableInvitationLink(*nativeURL)) {
        const QUrl candidate(*nativeURL, QUrl::StrictMode);
        if (candidate.isValid())
            native = candidate;
    }
    std::optional<QUrl> target = web;
    if (native && workspace().defaultApplicationId(*native))
        target = native;
    if (!target || !target->isValid())
        return;
    QPointer<MenuHelperApp> weakSelf(this);
    Scheduler::shared().schedule(
            0.5,
            [weakSelf, link = *target] {
                if (weakSelf)
                    weakSelf->openWithWorkspace(link);
            },
            this);
}

// ---- Menu actions --------------------------------------------------------------------------------------

void MenuHelperApp::handleMenuAction(const MenuAction &action)
{
    using Kind = MenuAction::Kind;
    QPointer<MenuHelperApp> weakSelf(this);
    const auto toggle = [this](bool (AppGroupExchange::*get)() const, void (AppGroupExchange::*set)(bool)) {
        performOnActionQueue([get, set](AppGroupExchange &exchange) { (exchange.*set)(!(exchange.*get)()); });
    };
    switch (action.kind) {
    case Kind::command:
        if (action.menuCommand)
            handleMenuCommand(*action.menuCommand);
        break;
    case Kind::selectInput:
        m_actionQueue->async([weakSelf, uid = action.value] {
            if (weakSelf)
                weakSelf->setInputDevice(uid);
        });
        break;
    case Kind::openURL: {
        const QUrl url(action.value, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            openWithWorkspace(url);
        break;
    }
    case Kind::joinConference:
        joinConference(action.value, action.optionalValue, action.eventId, action.startRecording, {});
        break;
    case Kind::dismissEvent:
        performOnActionQueue([id = action.value](AppGroupExchange &exchange) { exchange.markHelperDismissed(id); });
        break;
    case Kind::runAdminAction:
        if (isMainAppAlive() && m_exchange) {
            AppGroupExchange *exchange = m_exchange.get();
            m_actionQueue->async([weakSelf, exchange, id = action.value] {
                exchange->setPendingAdminAction(id);
                DispatchQueue::runOnMain([weakSelf] {
                    if (weakSelf)
                        weakSelf->openMainApp();
                });
            });
        } else {
            openMainApp();
        }
        break;
    case Kind::selectCopilotScreen:
        performOnActionQueue(
                [id = action.optionalValue](AppGroupExchange &exchange) { exchange.setCopilotScreenID(id); },
                [this] {
                    // A reminder on the island moves to the newly chosen screen.
                    if (m_reminderPresenter && m_reminderPresenter->isIslandShown())
                        m_reminderPresenter->refreshIslandPlacement();
                });
        break;
    case Kind::toggleDetection:
        toggle(&AppGroupExchange::detectionEnabled, &AppGroupExchange::setDetectionEnabled);
        break;
    case Kind::toggleAutostart:
        toggle(&AppGroupExchange::autoRecordingEnabled, &AppGroupExchange::setAutoRecordingEnabled);
        break;
    case Kind::toggleLoopback: toggle(&AppGroupExchange::loopbackEnabled, &AppGroupExchange::setLoopbackEnabled); break;
    case Kind::dropSnooze:
        performOnActionQueue([](AppGroupExchange &exchange) { exchange.requestOpenHelperSnooze(); });
        break;
    case Kind::grantSystemAudioPermission:
        // The sound server needs no permission for capturing the system's sound: there is no page to open.
        writeLogLine(QStringLiteral("MenuHelper: system audio needs no permission on this system"));
        break;
    case Kind::quitHelper:
        if (isMainAppRunning()) {
            if (m_exchange)
                m_exchange->setQuitRequestedAt(Clock::shared().now());
            openMainApp(AppURLs::rawValue(AppURLs::DeeplinkRoute::quit), {});
        } else {
            quit();
        }
        break;
    case Kind::openMainApp: openMainApp(); break;
    }
}

void MenuHelperApp::handleMenuCommand(MenuCommand command)
{
    using Route = AppURLs::DeeplinkRoute;
    const auto route = [this](Route value) { openMainApp(AppURLs::rawValue(value), {}); };
    switch (command) {
    case MenuCommand::startRecording: route(Route::toggleRecording); break;
    case MenuCommand::stopRecording: route(Route::stopRecordingMenu); break;
    case MenuCommand::startStealthRecording:
        if (isMainAppAlive() && m_exchange)
            m_exchange->setPendingStealthStartAt(Clock::shared().now());
        openMainApp();
        break;
    case MenuCommand::focusCopilot: route(Route::focusCopilot); break;
    case MenuCommand::showRecordings: route(Route::showRecordings); break;
    case MenuCommand::openSettings: route(Route::settings); break;
    case MenuCommand::logout: route(Route::logout); break;
    case MenuCommand::quitApp:
    case MenuCommand::runAdminAction: openMainApp(); break;
    }
}

void MenuHelperApp::openEventDetail(const QString &eventId)
{
    openMainApp(AppURLs::rawValue(AppURLs::DeeplinkRoute::eventDetail),
                {{AppURLs::rawValue(AppURLs::DeeplinkParam::eventReference), eventId}});
}

void MenuHelperApp::performOnActionQueue(std::function<void(AppGroupExchange &)> operation,
                                         std::function<void()> thenOnMain)
{
    if (!m_exchange || !m_channel)
        return;
    AppGroupExchange *exchange = m_exchange.get();
    const MenuExchangeChannel channel = *m_channel;
    QPointer<MenuHelperApp> weakSelf(this);
    m_actionQueue->async([weakSelf, exchange, channel, operation = std::move(operation), thenOnMain = std::move(thenOnMain)] {
        operation(*exchange);
        channel.post(MenuExchangeNotification::bitsUpdated);
        DispatchQueue::runOnMain([weakSelf, thenOnMain] {
            if (!weakSelf)
                return;
            weakSelf->refreshStatusItem();
            if (thenOnMain)
                thenOnMain();
        });
    });
}

void MenuHelperApp::setInputDevice(const QString &uid)
{
    if (!AudioSystem::shared().setDefaultInputDevice(uid)) {
        writeLogLine(QStringLiteral("MenuHelper: failed to set default input ") + uid);
        return;
    }
    if (!m_exchange || !m_channel)
        return;
    m_exchange->setCurrentInputDeviceUID(uid);
    m_channel->post(MenuExchangeNotification::bitsUpdated);
}

void MenuHelperApp::snoozeReminders(const QString &kind)
{
    const QDateTime now = Clock::shared().now();
    QDateTime end;
    if (kind == QLatin1String("rest_of_day")) {
        const QDateTime local = now.toLocalTime();
        end = QDateTime(local.date(), QTime(23, 59, 59), local.timeZone());
        if (end < local)
            end = QDateTime(local.date().addDays(1), QTime(23, 59, 59), local.timeZone());
        end = end.toUTC();
    } else {
        end = now.addSecs(7201);
    }
    if (!end.isValid())
        return;
    performOnActionQueue([end](AppGroupExchange &exchange) { exchange.requestHelperSnooze(end); });
}

} // namespace murvane
