// The launch sequence, deep links and activation.
#include "Murvane/Main/AppDelegate.h"

#include "Murvane/AppServices/AppUpdater.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/ErrorReportContextService.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/NavigationTrackingService.h"
#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/AppServices/PendingIntegrationConnection.h"
#include "Murvane/AppServices/QuitBehavior.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Calendar/EventNotifications.h"
#include "Murvane/Chat/ChatMessage.h"
#include "Murvane/Copilot/ConfettiWindow.h"
#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Localization/WindowTexts.h"
#include "Murvane/Main/EnvironmentSetUp.h"
#include "Murvane/Main/MenuBarActions.h"
#include "Murvane/Permissions/SystemPermissionService.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/SignIn/PendingSignIn.h"
#include "Murvane/UIKit/AutoRecordingSnooze.h"
#include "Murvane/UIKit/Buttons.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsFailure.h"
#include "MurvaneAnalytics/MeetingLinks.h"
#include "MurvaneCore/AppURLs.h"
#include "MurvaneCore/Bundle.h"
#include "MurvaneCore/NotificationObservation.h"
#include "MurvaneExtensions/DateAdditions.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneLog/Log.h"
#include "MurvaneLog/LogSentry.h"
#include "MurvaneLog/LogSystem.h"
#include "MurvaneMeetingKit/EventIdentity.h"
#include "MurvaneMeetingKit/RecordingClock.h"
#include "MurvaneNavigation/DeepLink.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/AudioPlayback/AudioPlayer.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Workspace/Workspace.h"
#include "MurvaneTranscription/WhisperModelManager.h"
#include "MurvaneUI/Controls/Alert.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include <cstdlib>

namespace murvane {

namespace {
// Runs the launch sequence, then turns links, quit requests and activation changes into calls on
// the application's shared services. A link that arrives before launch is over is parked and
// replayed at the end of launch(); a later one is checked against its origin and either navigates
// through the router or runs as an action. Requests the helper left in the exchange are picked up
// on the way, and its automatic starts are turned into a toggle-recording link, so they share the
// code of the other starts. A quit by key follows a stored choice or asks, while the application's
// own Quit event is filtered for quits that come another way.
AppDelegate *g_sharedAppDelegate = nullptr;
// With 0.1 s between checks, the main window has about two seconds to appear before a parked link
// runs without it.
constexpr int launchDeeplinkChecks = 20;

QString hostOf(const QUrl &url)
{
    return url.host().isEmpty() ? QStringLiteral("?") : url.host();
}

// "murvane://" or "murvane://?..." (either of our schemes): a link that names no route. The helper
// opens the application with one when it only wants it forward; what it asks for waits in the exchange.
bool namesNoRoute(const QUrl &url)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    const qsizetype schemeEnd = text.indexOf(QStringLiteral("://"));
    // Covers a missing separator (-1) and an empty scheme (0). A link with a fragment is left to
    // the full parser.
    if (schemeEnd <= 0 || text.contains(QLatin1Char('#')))
        return false;
    // Only the link's scheme and the alternate one are lowered here, so Bundle::urlScheme() has to
    // be lower case to match.
    const QString scheme = text.left(schemeEnd).toLower();
    if (scheme != Bundle::urlScheme() && scheme != Bundle::alternateURLScheme().toLower())
        return false;
    const QStringView rest = QStringView(text).mid(schemeEnd + 3);
    const qsizetype queryStart = rest.indexOf(QLatin1Char('?'));
    const QStringView authorityAndPath = queryStart < 0 ? rest : rest.left(queryStart);
    return authorityAndPath.isEmpty() || authorityAndPath == u"/";
}
} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{
    // The delegate made last is the shared one. The destructor clears the pointer only while it
    // still points to itself, so an older delegate that goes away later does not unset its
    // successor.
    g_sharedAppDelegate = this;
    // The application's window-shake signal, from any view, reaches the application manager.
    m_subscriptions.append(Notifications::observe(shakeWindowNotification, nullptr, [](const NotificationData &) {
        Q_EMIT ApplicationManager::shared().shakeWindow();
    }));
    // Only the active and inactive states are acted on; hidden and suspended change nothing here.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            handleDidBecomeActive();
        else if (state == Qt::ApplicationInactive)
            handleWillResignActive();
    });
    // Every quit reaches the application as its Quit event first.
    if (qApp)
        qApp->installEventFilter(this);
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The order of the conditions matters: applicationShouldTerminate() can stop a running
    // recording, so it may be asked only for the application's own Quit event and not for the
    // other events that pass through this filter.
    if (watched == qApp && event->type() == QEvent::Quit && !applicationShouldTerminate()) {
        event->ignore();
        return true;
    }
    // Ctrl+Q in any window of the program, the main window hidden or not (a recording started
    // from its toolbar puts it away): the menus' own Quit never sees the key. The shortcut check
    // comes first and once per key; the key press that follows is taken too.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        // The keypad flag is masked out and what remains must be Control alone, so Ctrl+Shift+Q is
        // not taken.
        if (key->key() == Qt::Key_Q && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            if (event->type() == QEvent::ShortcutOverride) {
                // An accepted override tells Qt not to look for a matching shortcut, so the key
                // comes back as a plain key press. That one lands in this same branch and is
                // swallowed without a second request.
                event->accept();
                // A key held down repeats the override event; the repeats are swallowed too but
                // ask for nothing.
                if (!key->isAutoRepeat())
                    requestQuit();
            }
            return true;
        }
    }
    // The main window was covered, hidden, minimised or shown again.
    if (event->type() == QEvent::Expose && watched->isWindowType()) {
        // The filter sits on the application and sees the expose events of its other windows as
        // well. Events reach the QWindow, not the widget, so the main widget's window handle is
        // what is compared.
        QWidget *main = ApplicationManager::shared().findMainWindow();
        if (main && main->windowHandle() == watched)
            reportMainWindowVisibility(main);
    }
    return QObject::eventFilter(watched, event);
}

// Called from the Quit event filter. The quit goes on either way; what is settled here is whether
// the recording must be stopped first, which has to be done before this returns.
bool AppDelegate::applicationShouldTerminate()
{
    Log::info("Application should terminate");
    if (ClientSettings::isInReview())
        return true;
    ApplicationManager &manager = ApplicationManager::shared();
    if (manager.isQuitFromMenu())
        return true;
    // A quit from outside (the desktop session ending) has nobody to answer a question and no way
    // to be refused: the recording is stopped and its uploads waited for, as before a confirmed quit.
    Log::info("External terminate request — stopping the recording without asking",
              {.submit = Log::Submission{QStringLiteral("app")}});
    manager.stopRecordingBeforeQuit();
    return true;
}

AppDelegate::~AppDelegate()
{
    if (g_sharedAppDelegate == this) {
        g_sharedAppDelegate = nullptr;
        // The starter that launch() installed is taken away with its delegate, unless a newer
        // delegate has become the shared one and its starter is in use.
        MeetingLinks::removeRecordingStarter();
    }
}

// Null before a delegate has been built and after the shared one is gone, so callers have to
// check.
AppDelegate *AppDelegate::shared()
{
    return g_sharedAppDelegate;
}

// Gives code that knows only the interface the same object, with the same null cases.
AppDelegateInterface *AppDelegateInterface::shared()
{
    return g_sharedAppDelegate;
}

// Parts that links depend on come first and m_didFinishLaunching is set after them; the parked
// link is replayed last. It is meant to run once per delegate, because each call appends another
// calendar subscription.
void AppDelegate::launch()
{
    (void)ApplicationManager::launchDate();
    // The program sets the environment up before the session is restored; a delegate launched on
    // its own (tests) gets the system log and the navigation tracking only.
    setUpSystemLogger();
    Router::setTracker(NavigationTrackingService::shared());
    // The hooks makeStatusItem and startHelperLink are optional and skipped when empty; the
    // updater falls back to the shared one instead. They have to be set before launch() is called,
    // as they are not looked at again here.
    if (makeStatusItem)
        makeStatusItem();
    // The remote error-report sampling (again on activation, at most every 600 s).
    ClientSettings::refresh();
    // Without an update address the build runs without announcements.
    if (!updater)
        updater = &AppUpdater::shared();
    (void)updater->start();
    ApplicationManager &manager = ApplicationManager::shared();
    manager.setIsMainWindowVisible(true);
    manager.observeSystemEvents();
    if (startHelperLink)
        startHelperLink();
    // The helper's auto-start request is tried again when next month's events are (re)loaded and
    // when the screen is unlocked.
    QPointer<AppDelegate> weak(this);
    m_subscriptions.append(manager.calendar().eventsOfNextMonth().observe(
            ObserverNotification::change, [weak](const CalendarService::EventList &events, const CalendarService::EventList &) {
                // A change that brings no list is passed over, since startAutostartRecording() can
                // find the event only in the calendar's lists.
                if (events && weak)
                    weak->drainPendingAutostart();
            }));
    // Qt::UniqueConnection keeps a repeated call from connecting twice. It works for member
    // functions but not for lambdas, so the slot has to stay a member function.
    connect(&manager, &ApplicationManager::screenUnlocked, this, &AppDelegate::drainPendingAutostart, Qt::UniqueConnection);
    connect(&manager, &ApplicationManager::sessionDidBecomeActive, this, &AppDelegate::drainPendingAutostart,
            Qt::UniqueConnection);
    // Joining a meeting from any of the application's own places records it in this process.
    QPointer<AppDelegate> starter(this);
    MeetingLinks::installRecordingStarter(
            {.isRecording = [] { return GlobalViewModel::hasShared() && GlobalViewModel::shared().isRecordingInProgress(); },
             .start = [starter](const QUrl &link) {
                 // False tells the caller that the start was not taken, here because the delegate
                 // is gone or nobody is signed in.
                 if (!starter || !GlobalViewModel::hasShared() || !GlobalViewModel::shared().authorizedViewModel())
                     return false;
                 // Goes straight to the action, without the foreground and router steps of
                 // handleDeeplink(). The application origin lets isAllowed() pass a
                 // toggle-recording link that it would refuse from the desktop.
                 return starter->handleActionDeeplink(link, LinkOrigin::application);
             }});
    // Meeting reminders and automatic starts follow the calendar from launch on.
    Notifications::Service::shared().startEventsRefreshTimer();
    QuitBehavior::migrateToTwoTierIfNeeded();
    // From here on links are acted on at once. The flag must be set before the parked link is
    // replayed below, because handleDeeplink() would otherwise park it again.
    m_didFinishLaunching = true;
    Q_EMIT didFinishLaunchingChanged();
    // The Whisper model is not loaded here: the first recording or import loads it (the provider
    // bridges meanwhile) and the manager frees it after a quiet spell.

    if (!pendingOpenURL())
        return;
    // Link and origin are both copied before the slot is cleared, so the replay does not depend on
    // what the clearing leaves behind.
    const QUrl url = *pendingOpenURL();
    const LinkOrigin origin = m_pendingOrigin;
    setPendingOpenURL(std::nullopt);
    if (manager.findMainWindow()) {
        handleDeeplink(url, origin);
        return;
    }
    QPointer<AppDelegate> self(this);
    // The polling hands on only the link and the attempt number, so the origin is put back into
    // m_pendingOrigin, where each attempt reads it.
    DispatchQueue::runOnMain(0.1, [self, url, origin] {
        if (self)
            self->m_pendingOrigin = origin, self->drainPendingLaunchDeeplink(url, 1);
    });
}

// Looks for the main window and, while there is none, calls itself again through the main queue
// with the attempt raised by one. Attempts 1 to 19 can schedule another; attempt 20 logs a warning
// and runs the link all the same, so a link may come late but is not dropped for want of a window.
void AppDelegate::drainPendingLaunchDeeplink(const QUrl &url, int attempt)
{
    const LinkOrigin origin = m_pendingOrigin;
    if (ApplicationManager::shared().findMainWindow()) {
        handleDeeplink(url, origin);
        return;
    }
    if (attempt < launchDeeplinkChecks) {
        QPointer<AppDelegate> self(this);
        DispatchQueue::runOnMain(0.1, [self, url, attempt] {
            if (self)
                self->drainPendingLaunchDeeplink(url, attempt + 1);
        });
        return;
    }
    Log::warning(Log::message("Launch deeplink '", hostOf(url), "': no window after ", launchDeeplinkChecks,
                              " attempts — running anyway"),
                 {.domain = Log::Domain::menuBar, .submit = false});
    handleDeeplink(url, origin);
}

void AppDelegate::openURLs(const QList<QUrl> &urls, LinkOrigin origin)
{
    // Only the routes are logged: links carry tokens.
    QStringList routes;
    for (const QUrl &url : urls)
        routes.append(hostOf(url));
    Log::info(Log::message("Application open: ", routes.join(QStringLiteral(", "))));
    if (urls.isEmpty())
        return;
    if (!didFinishLaunching()) {
        // The slot holds one link, so of several opened together before launch is over the first
        // is kept. Its origin is stored with it, because the permission check happens only at the
        // replay.
        setPendingOpenURL(urls.first(), origin);
        return;
    }
    for (const QUrl &url : urls)
        handleDeeplink(url, origin);
}

// Decides by route, origin and sign-in state. A quit link is refused from the desktop but passes
// from the helper or the application itself; a sign-in link passes from any origin, but only while
// nobody is signed in. A new route falls to the default and is then open to any program that can
// open a link, so a route that records, signs out or quits has to be listed here.
bool AppDelegate::isAllowed(AppURLs::DeeplinkRoute route, LinkOrigin origin, bool signedIn)
{
    using Route = AppURLs::DeeplinkRoute;
    switch (route) {
    case Route::auth: return !signedIn;
    case Route::toggleRecording:
    case Route::stopRecordingMenu:
    case Route::showReminder:
    case Route::logout:
    case Route::quit: return origin != LinkOrigin::desktop;
    default: return true;
    }
}

void AppDelegate::handleDeeplink(const QUrl &url, LinkOrigin origin)
{
    if (!didFinishLaunching()) {
        Log::info(
                Log::message("handleDeeplink: app not ready yet — deferring '", hostOf(url), "' to didFinishLaunching"),
                {.domain = Log::Domain::menuBar});
        // Parked with its origin and without any check; launch() sends it through this method
        // again, and the checks below are made then.
        setPendingOpenURL(url, origin);
        return;
    }
    // Done before the link is judged, so the helper's waiting requests are picked up even when the
    // link names no route or is refused.
    drainPendingHelperRequests();
    // Opening the application is what brings it forward; a link without a route asks nothing more.
    if (namesNoRoute(url)) {
        Log::info(Log::message("handleDeeplink: no route — main window forward (mainWindow=",
                               ApplicationManager::shared().findMainWindow() ? "true" : "false", ")"),
                  {.domain = Log::Domain::menuBar});
        ApplicationManager::shared().showMainWindow();
        return;
    }
    // A link from outside passes the whole check first; any doubt refuses it whole.
    const auto parsed = AppURLs::parseDeeplink(url);
    if (!parsed) {
        Log::info(Log::message("handleDeeplink: refused a link ('", hostOf(url), "')"),
                  {.domain = Log::Domain::menuBar});
        return;
    }
    const bool signedIn = GlobalViewModel::shared().authorizedViewModel() != nullptr;
    // Stands before anything visible happens: a refused link neither brings the window forward nor
    // moves the router.
    if (!isAllowed(parsed->route, origin, signedIn)) {
        Log::info(Log::message("handleDeeplink: refused '", AppURLs::rawValue(parsed->route), "' from ",
                               origin == LinkOrigin::desktop ? "outside" : "the helper"),
                  {.domain = Log::Domain::menuBar});
        return;
    }
    const QString host = AppURLs::rawValue(parsed->route);
    static const QStringList foregroundNavigationHosts{QStringLiteral("settings"), QStringLiteral("recording"),
                                                       QStringLiteral("templates"), QStringLiteral("event_detail"),
                                                       QStringLiteral("logout")};
    // These routes bring the window forward before the router changes what it shows. Logout is
    // among them although it is no navigation; its work follows in handleActionDeeplink().
    if (foregroundNavigationHosts.contains(host)) {
        Log::info(Log::message("handleDeeplink: foreground+navigate '", host,
                               "' (mainWindow=", ApplicationManager::shared().findMainWindow() ? "true" : "false", ")"),
                  {.domain = Log::Domain::menuBar});
        ApplicationManager::shared().showMainWindow();
        // Settings is counted here because its link normally ends at the router below and does not
        // reach the action switch, where the other menu entries are counted.
        if (host == QLatin1String("settings"))
            trackMenubarDeeplink(url, analytics::MenubarItem::open_settings, "Open Settings Menubar");
    }
    // A link that the router has a destination for ends here; the remaining ones run as actions.
    if (auto destination = DeepLink::destination(url)) {
        GlobalViewModel::shared().router().navigate(*destination);
        return;
    }
    (void)handleActionDeeplink(url, origin);
}

// The result says whether the link is dealt with, not whether it did something: a refused sign-in
// answer or a start during a running recording also gives true. False means that the link could
// not be parsed, was not allowed, or has no action here. The automatic start relies on this, since
// false keeps the helper's request waiting.
bool AppDelegate::handleActionDeeplink(const QUrl &url, LinkOrigin origin)
{
    // Parsed and checked here again because the recording starter and startAutostartRecording()
    // come in directly, without passing handleDeeplink().
    const auto parsed = AppURLs::parseDeeplink(url);
    if (!parsed)
        return false;
    const bool signedIn = GlobalViewModel::shared().authorizedViewModel() != nullptr;
    if (!isAllowed(parsed->route, origin, signedIn))
        return false;
    using Route = AppURLs::DeeplinkRoute;
    ApplicationManager &manager = ApplicationManager::shared();
    switch (parsed->route) {
    case Route::auth:
        // Any program can open a sign-in link: only the answer to a sign-in of this process,
        // while it waits, signs anyone in. The link itself carries tokens and is never logged.
        if (!PendingSignIn::shared().consume()) {
            Log::info("handleDeeplink: refused 'auth': no sign-in is waiting for an answer",
                      {.domain = Log::Domain::auth});
            return true;
        }
        handleMagicLink(*parsed);
        return true;
    case Route::closeMain: manager.hideMainWindow(); return true;
    case Route::mainWindow:
        manager.showMainWindow();
        // This route is also how a link left in the exchange is fetched: the window comes first,
        // the waiting link shortly after it.
        openPendingHelperDeeplink();
        return true;
    case Route::showRecordings:
        trackMenubarDeeplink(url, analytics::MenubarItem::open_app, "Open App Menubar");
        MenuBarActions::showMainWindow();
        return true;
    case Route::createTemplate:
        manager.showMainWindow();
        GlobalViewModel::shared().router().setSelectedSidebarSection(SidebarSection::templates);
        // The section is switched at once and the draft follows 0.2 s later, which gives the
        // section time to come up. The shared model is looked up again then, because it may be
        // gone by that time.
        DispatchQueue::runOnMain(0.2, [] {
            if (!GlobalViewModel::hasShared())
                return;
            GlobalViewModel &model = GlobalViewModel::shared();
            // The draft is started before its id is selected. Without a signed-in model only the
            // selection is made.
            if (AuthorizedViewModel *graph = model.authorizedViewModel(); graph && graph->templatesViewModel())
                graph->templatesViewModel()->startDraftTemplate();
            model.router().selectTemplate(QString::fromLatin1(TemplatesViewModel::draftTemplateId));
        });
        return true;
    case Route::eventDetail: {
        manager.showMainWindow();
        const std::optional<QString> reference = parsed->value(AppURLs::DeeplinkParam::eventReference);
        // Without an event reference the link just opens the window and still counts as handled.
        if (!reference)
            return true;
        GlobalViewModel::shared().router().setSelectedSidebarSection(SidebarSection::calendar);
        // The reference is copied into the lambda, because the parsed link no longer exists when
        // it runs.
        DispatchQueue::runOnMain(0.2, [id = *reference] {
            if (!GlobalViewModel::hasShared())
                return;
            Router &router = GlobalViewModel::shared().router();
            router.selectCalendarEvent(id);
            // In list mode selecting the event is enough; in the other modes it is opened full
            // screen as well.
            if (router.effectiveViewMode() != NotesViewMode::list)
                router.openFullScreen();
        });
        return true;
    }
    case Route::focusCopilot: {
        trackMenubarDeeplink(url, analytics::MenubarItem::focus_copilot, "Focus Copilot Menubar");
        AuthorizedViewModel *graph = GlobalViewModel::shared().authorizedViewModel();
        // The copilot is focused only while a recording runs; at other times the link counts as
        // handled and leaves the windows alone.
        if (GlobalViewModel::shared().isRecordingInProgress() && graph && graph->copilot())
            graph->copilot()->focusCopilot();
        return true;
    }
    case Route::grantCalendar: {
        manager.showMainWindow();
        const analytics::DeeplinkAnalytics from = deeplinkAnalytics(*parsed);
        // Posted to the main queue, so this handler returns before the permission is asked for.
        // The placement is worked out beforehand and copied; it is main when the link names none.
        DispatchQueue::runOnMain(0, [placement = from.placement.value_or(analytics::Placement::main)] {
            SystemPermissionService::requestPermission(SystemPermission::calendar, placement);
        });
        return true;
    }
    case Route::leaveReview: askForReview(); return true;
    case Route::dropSnooze: Notifications::Defaults::clearAutoRecordingSnooze(); return true;
    case Route::snoozeAutorecording:
        // Two hours and a second: a snooze that ends on the hour would let that hour's meeting start.
        if (parsed->value(AppURLs::DeeplinkParam::snoozeKind) == QStringLiteral("rest_of_day"))
            Notifications::Defaults::snoozeAutoRecordingUntilTomorrow();
        else
            Notifications::Defaults::snoozeAutoRecording(7201);
        return true;
    case Route::templates:
        manager.showMainWindow();
        GlobalViewModel::shared().router().setSelectedSidebarSection(SidebarSection::templates);
        return true;
    case Route::logout:
        trackMenubarDeeplink(url, analytics::MenubarItem::logout, "Log Out Menubar");
        MenuBarActions::logOut();
        return true;
    case Route::quit:
        // A quit the helper asked for within 15 s follows the stored behaviour; any other asks.
        if (exchange && exchange->consumeQuitRequest())
            offerQuitChoice();
        else
            showQuitChoiceAlert();
        return true;
    case Route::toggleRecording: {
        // Sent for each link that gets this far, while the menu event after it needs the menu bar
        // placement. Both come before the check for a running recording, so a link that starts
        // nothing is counted too.
        AnalyticsTracker::trackEvent(
                AnalyticsEvent::appDeeplink({.meta = {QStringLiteral("Toggle Recording Deeplink"), Version(3, 0, 0)},
                                             .deeplink = analytics::DeeplinkKind::toggle_recording})
                        .mapProperties(analytics::withMicrophoneName));
        trackMenubarDeeplink(url, analytics::MenubarItem::start_recording, "Start Recording Menubar");
        // The link never stops a running recording.
        if (GlobalViewModel::shared().isRecordingInProgress())
            return true;
        // The answer is kept because the recording controller is told about it below, and only
        // when this start really put the window away.
        const bool putAway = manager.hideMainWindow();
        // A missing type and one that fromRaw() does not know both end as general.
        Authorized::RecordingType type = Authorized::RecordingType::general;
        if (auto raw = parsed->value(AppURLs::DeeplinkParam::recordingType)) {
            if (auto known = fromRaw<Authorized::RecordingType>(*raw))
                type = *known;
        }
        // Stays empty when the link names no event or the calendar lists do not hold it; the
        // recording then starts without calendar details and no occurrence is marked.
        const std::optional<HelperCalendarEvent> event = calendarEvent(*parsed);
        trackStartFromReminder(*parsed, event);
        if (AuthorizedViewModel *graph = GlobalViewModel::shared().authorizedViewModel()) {
            if (putAway)
                graph->recordingController()->mainWindowPutAwayForStart();
            graph->recordingController()->startRecordingMacOS(
                    type,
                    {.placement = parsed->value(AppURLs::DeeplinkParam::analyticsPlacement),
                     .feature = parsed->value(AppURLs::DeeplinkParam::analyticsFeature)},
                    event ? std::optional(calendarMetadata(*event)) : std::nullopt);
        }
        // The occurrence counts as recorded for the helper's auto-start, signed in or not.
        if (event) {
            // The key is made from the event's identifier and its start, so a recorded meeting of
            // a repeating series marks that one meeting and leaves the later ones free to start by
            // themselves. startAutostartRecording() checks this same list.
            const QString key = EventReminderPlanner::occurrenceKey(event->eventIdentifier, event->start);
            QStringList recorded = Notifications::Defaults::autorecordingEventIds();
            if (!recorded.contains(key)) {
                recorded.append(key);
                Notifications::Defaults::setAutorecordingEventIds(recorded);
                Notifications::Defaults::trimAutorecordingEventIds();
            }
        }
        return true;
    }
    case Route::stopRecordingMenu:
        trackMenubarDeeplink(url, analytics::MenubarItem::stop_recording, "Stop Recording Menubar");
        // A short recording asks first, in the copilot.
        MenuBarActions::stopCopilot();
        return true;
    case Route::showReminder: {
        // A card whose button records: only the helper and this application raise one.
        if (GlobalViewModel::shared().isRecordingInProgress())
            return true;
        const std::optional<Copilot::ReminderData> data
                = Copilot::ReminderData::fromDeeplink(*parsed, [&parsed](const QString &) {
                      // The identifier passed to the callback is ignored: the event is looked up
                      // from the link itself, in the same two calendar lists as for a recording
                      // start.
                      const std::optional<HelperCalendarEvent> event = calendarEvent(*parsed);
                      return event ? std::optional(event->withConferenceData()) : std::nullopt;
                  });
        if (!data) {
            Log::info("handleDeeplink: refused 'show_reminder': no valid duration or title",
                      {.domain = Log::Domain::menuBar});
            return true;
        }
        // Counted only after the card's data has been accepted, so a refused link leaves no
        // reminder event.
        AnalyticsTracker::trackEvent(
                AnalyticsEvent::appDeeplink({.meta = {QStringLiteral("Show Reminder Deeplink"), Version(3, 0, 0)},
                                             .deeplink = analytics::DeeplinkKind::reminder}));
        if (AuthorizedViewModel *graph = GlobalViewModel::shared().authorizedViewModel(); graph && graph->copilot())
            graph->copilot()->showReminderWindow(*data);
        AudioPlayer::playReminderSound();
        return true;
    }
    case Route::integrationComplete: {
        // Any program can open the link: only the answer to a connection of this process, while it
        // waits, is announced.
        const std::optional<QString> provider = parsed->value(AppURLs::DeeplinkParam::integrationProvider);
        if (!PendingIntegrationConnection::shared().consume(provider)) {
            Log::info("handleDeeplink: refused 'integration_complete': no connection is waiting for it",
                      {.domain = Log::Domain::menuBar});
            return true;
        }
        AuthorizedViewModel *graph = GlobalViewModel::shared().authorizedViewModel();
        if (GlobalViewModel::shared().isRecordingInProgress()) {
            // During a meeting the copilot says so in its chat; the main window stays where it is.
            if (graph && graph->copilot()) {
                graph->copilot()->showCopilot();
                const QString text = provider
                        ? QStringLiteral("Integration with ") + *provider + QStringLiteral(" completed 🎉")
                        : QStringLiteral("Integration completed 🎉");
                if (Chat::CopilotViewModel *chat = graph->copilot()->viewModel().copilotChatModel())
                    chat->addMessage(Chat::AssistantMessage::notice(text));
            }
        } else {
            manager.showMainWindow();
        }
        // The short delay gives the window brought up above time to appear before the confetti.
        // The notification goes out during a recording and outside one, with an empty provider
        // when the link names none.
        DispatchQueue::runOnMain(0.15, [provider] {
            Copilot::ConfettiWindowManager::shared().showConfetti();
            NotificationCenter::defaultCenter().post(QStringLiteral("integrationCompleted"), nullptr,
                                                     {{QStringLiteral("provider"), provider.value_or(QString())}});
        });
        return true;
    }
    // These routes belong to the router, and handleDeeplink() sends them there when
    // DeepLink::destination() knows them. One that gets here only brings the window forward and is
    // reported as not handled.
    case Route::settings:
    case Route::permissions:
    case Route::permissionReminder:
    case Route::recording:
    case Route::recap:
        Log::warning("Navigation route fell through to action handler", {.configure = [&url](Log::Event &event) {
                         event.metadata.set(QStringLiteral("URL"), url.toString(QUrl::FullyEncoded));
                     }});
        manager.showMainWindow();
        return false;
    }
    // The switch has no default, so a compiler with enum warnings turned on points out a route
    // without a case. Such a route ends here as not handled.
    return false;
}

void AppDelegate::trackMenubarDeeplink(const QUrl &url, analytics::MenubarItem item, const char *info)
{
    // Callers need not check where a link came from: without the placement "menubar" nothing is
    // counted, so the same route opened from elsewhere does not show up as a menu click.
    if (DeepLink::queryValue(url, AppURLs::rawValue(AppURLs::DeeplinkParam::analyticsPlacement))
        != QStringLiteral("menubar"))
        return;
    analytics::AppMenubar event{.meta = analytics::Meta{QString::fromLatin1(info), Version(3, 4, 0)}};
    event.menubarItem = item;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appMenubar(event));
}

analytics::DeeplinkAnalytics AppDelegate::deeplinkAnalytics(const AppURLs::Deeplink &link)
{
    using Param = AppURLs::DeeplinkParam;
    // Placement and feature can come back empty and each caller picks its own default: main for
    // the calendar permission, meeting_detection for a start from a reminder.
    return analytics::DeeplinkAnalytics::fromDeeplinkParameters(link.value(Param::analyticsPlacement),
                                                                link.value(Param::analyticsFeature),
                                                                link.value(Param::analyticsDetectedApps));
}

void AppDelegate::trackStartFromReminder(const AppURLs::Deeplink &link, const std::optional<HelperCalendarEvent> &event)
{
    // The link must name the helper's reminder as its source; other starts, the automatic one
    // among them, are not counted here.
    if (link.value(AppURLs::DeeplinkParam::analyticsSource) != QStringLiteral("helper_reminder"))
        return;
    const analytics::DeeplinkAnalytics from = deeplinkAnalytics(link);
    analytics::AppReminder input{.meta = analytics::Meta{QStringLiteral("Start From Reminder"), Version(3, 5, 1)}};
    input.feature = from.feature.value_or(analytics::AppFeature::meeting_detection);
    // Fixed to reminder whatever placement the link carries; the link's own values travel along in
    // deeplinkAnalytics.
    input.placement = analytics::Placement::reminder;
    input.action = analytics::UserAction::start;
    if (event)
        input.calendarEvent = event->analyticsEvent();
    input.deeplinkAnalytics = from;
    input.metadata = QStringLiteral("source=menu_helper");
    AnalyticsTracker::trackEvent(AnalyticsEvent::appReminder(input));
}

// The review page opens only from the main button. Declining does nothing, and neither answer is
// stored here.
void AppDelegate::askForReview()
{
    auto alert = std::make_shared<Alert>(Alert::Options{
            .title = WindowTexts::text("alert.enjoying_app.title"),
            .message = WindowTexts::text("alert.enjoying_app.message"),
            .primaryAction = Alert::Action::defaultAction(
                    WindowTexts::text("settings.profile.leave_review"), KeyCombination::returnKey(),
                    [] { Workspace::shared().openUrl(AppURLs::storeReviewURL()); }),
            .dismissAction = Alert::Action::cancel(WindowTexts::text("app.action.not_now"), [] {}),
    });
    ApplicationManager::shared().presentAlertOverMainWindow(alert);
}

std::optional<HelperCalendarEvent> AppDelegate::calendarEvent(const AppURLs::Deeplink &link)
{
    const std::optional<QString> reference = link.value(AppURLs::DeeplinkParam::eventReference);
    if (!reference)
        return std::nullopt;
    // Conference links are worked out from the event's own fields whenever they are read.
    const CalendarService &calendar = ApplicationManager::shared().calendar();
    // Next month's list is searched first, so an event that is in both lists is taken from it. A
    // list that is not loaded counts as empty, and the search goes on to today's.
    if (auto found = HelperCalendarEvent::event(*reference, calendar.eventsOfNextMonth().value().value_or(QList<HelperCalendarEvent>())))
        return found;
    return HelperCalendarEvent::event(*reference, calendar.eventsOfToday().value().value_or(QList<HelperCalendarEvent>()));
}

void AppDelegate::openPendingHelperDeeplink()
{
    if (!exchange)
        return;
    const std::optional<QUrl> url = exchange->consumePendingDeeplink();
    if (!url)
        return;
    // The helper wrote it: its recording and quit commands are taken as its own.
    QPointer<AppDelegate> self(this);
    // Run from the main queue and not directly, so the link that led here is finished before the
    // next one is handled.
    DispatchQueue::runOnMain(0.1, [self, url = *url] {
        if (self)
            self->handleDeeplink(url, LinkOrigin::helper);
    });
}

void AppDelegate::drainPendingHelperRequests()
{
    if (!exchange)
        return;
    // Without an executor the administrator request is not drained, while the two kinds of start
    // below are picked up regardless.
    if (adminExecutor)
        exchange->drainPendingAdminAction(adminExecutor);
    exchange->drainPendingStealthStart([] { MenuBarActions::startCopilot(true); });
    drainPendingAutostart();
}

void AppDelegate::drainPendingAutostart()
{
    QPointer<AppDelegate> self(this);
    // Calendar changes, unlocking and incoming links all end here, sometimes close together. Each
    // gets its own turn on the main queue, and once one of them has a recording running,
    // startAutostartRecording() answers the next with true and starts nothing more.
    DispatchQueue::runOnMain(0, [self] {
        if (!self || !self->exchange)
            return;
        // The callback has its own guarded pointer, because the exchange could hold it longer than
        // this turn lasts. With the delegate gone it answers false, the same as for a start that
        // has to wait.
        QPointer<AppDelegate> weak(self.data());
        self->exchange->drainPendingAutostart([weak](const QString &eventId) {
            return weak ? weak->startAutostartRecording(eventId) : false;
        });
    });
}

// True ends the helper's request and false keeps it for a later try. True is therefore also the
// answer when a recording is already running, the occurrence has been recorded or the meeting
// began too long ago. False is the answer while nobody is signed in, the event is not in the
// calendar lists, the machine is not in use or the microphone was not granted.
bool AppDelegate::startAutostartRecording(const QString &eventId)
{
    GlobalViewModel &model = GlobalViewModel::shared();
    if (model.isRecordingInProgress())
        return true;
    if (!model.authorizedViewModel())
        return false;
    const CalendarService &calendar = ApplicationManager::shared().calendar();
    std::optional<HelperCalendarEvent> event =
            HelperCalendarEvent::event(eventId, calendar.eventsOfNextMonth().value().value_or(QList<HelperCalendarEvent>()));
    if (!event)
        event = HelperCalendarEvent::event(eventId, calendar.eventsOfToday().value().value_or(QList<HelperCalendarEvent>()));
    // The lists may simply not be loaded yet, so the request is kept; the calendar observer set up
    // in launch() tries again when they change.
    if (!event)
        return false;
    const auto note = [&eventId](const char *ending) {
        Log::info(Log::message("Autostart handoff for event ", eventId, ending),
                  {.domain = Log::Domain::calendar, .submit = false});
    };
    // The mark is looked up under the requested id and under the series identifier; a single event
    // has no series, so its own identifier takes that place. The start tells one meeting of a
    // series from the next.
    if (EventReminderPlanner::isMarked(Notifications::Defaults::autorecordingEventIds(), eventId,
                                       event->recurringEventIdentifier.value_or(event->eventIdentifier), event->start)) {
        note(": occurrence already recorded — intent consumed");
        return true;
    }
    // Whole minutes since the start; negative before it.
    if (Date::minutes(Clock::shared().now(), event->start) > 6) {
        // For a meeting that begins at 10:00, 10:06:59 is still six whole minutes and goes on,
        // while 10:07 gives seven and ends here. A meeting that has not begun gives a negative
        // number and passes this check.
        note(": skipped — too long after event start — intent cleared");
        return true;
    }
    // A function set in isActiveOnConsole answers in place of the system's check. When nobody is
    // at the machine the request waits, and the unlock and session signals connected in launch()
    // bring it back here.
    const bool onConsole = isActiveOnConsole ? isActiveOnConsole() : SessionActivity::isMachineInUse();
    if (!onConsole) {
        note(": deferred — screen locked or session not on console — intent kept");
        return false;
    }
    using Param = AppURLs::DeeplinkParam;
    // The start is written as a link so that it runs through the toggle-recording action, which
    // reads the type and analytics values, finds the event by its reference and marks the
    // occurrence as recorded. The parameter names must be the ones that action reads.
    QUrl link = AppURLs::url(AppURLs::DeeplinkRoute::toggleRecording);
    link = AppURLs::appendingDeeplinkParams(link, {{Param::recordingType, QStringLiteral("autostart")}});
    link = AppURLs::appendingDeeplinkParams(link, {{Param::eventReference, eventId}});
    link = AppURLs::appendingDeeplinkParams(link, {{Param::analyticsPlacement, QStringLiteral("reminder")}});
    link = AppURLs::appendingDeeplinkParams(link, {{Param::analyticsFeature, QStringLiteral("autorecording")}});
    // Read before the link runs, because the start can prompt for the microphone and so change the
    // answer.
    const bool microphoneGranted = model.microphonePermission().granted();
    // The request came from the helper through the exchange.
    const bool handled = handleActionDeeplink(link, LinkOrigin::helper);
    if (!microphoneGranted) {
        note(": mic not granted — prompted, intent kept");
        return false;
    }
    if (handled) {
        note(": dispatched");
        return true;
    }
    return false;
}

namespace {
// Every way the link's sign-in can fail is counted as one account event.
void trackMagicLinkFailure(SignInMethod method, AnalyticsFailure failure)
{
    AnalyticsTracker::trackEvent(AnalyticsEvent::appAccount({
            .meta = analytics::Meta{QStringLiteral("Magic Link Auth Failed"), Version(3, 1, 0)},
            .feature = analytics::AppFeature::login,
            .authMethod = method,
            .failure = std::move(failure),
    }));
}
} // namespace

void AppDelegate::handleMagicLink(const AppURLs::Deeplink &link)
{
    using Param = AppURLs::DeeplinkParam;
    // Email stands when the link names no method or an unknown one. The text is lowered first, so
    // the case in the link does not matter.
    SignInMethod method = SignInMethod::email;
    if (auto raw = link.value(Param::authMethod)) {
        if (auto known = fromRaw<SignInMethod>(raw->toLower()))
            method = *known;
    }
    ApplicationManager &manager = ApplicationManager::shared();
    manager.showMainWindow();
    // An error in the link wins over any tokens in it: the message is shown as it came and the
    // tokens are not looked at. An empty message counts as none.
    if (auto message = link.value(Param::errorMsg); message && !message->isEmpty()) {
        Log::warning("Magic Link Auth Failed", {.domain = Log::Domain::auth, .submit = false});
        trackMagicLinkFailure(method, AnalyticsFailure(*message));
        manager.showToast(Toast::Style::failure, *message);
        return;
    }
    const auto access = link.value(Param::accessToken);
    const auto refresh = link.value(Param::refreshToken);
    // Both tokens are needed, and one alone fails like none at all.
    if (!access || !refresh) {
        Log::warning("Magic Link Auth Failed: missing_tokens", {.domain = Log::Domain::auth, .submit = false});
        trackMagicLinkFailure(method, AnalyticsFailure("missing_tokens"));
        manager.showToast(Toast::Style::failure, localized(QStringLiteral("auth.signin.error.deeplink_failed")));
        return;
    }
    QPointer<AppDelegate> self(this);
    // The result is carried over to the main queue, since what follows shows toasts and windows.
    // The guarded pointer is checked only there, and an answer that arrives after the delegate is
    // gone is dropped.
    SessionManager::shared().fetchCredentials(*access, *refresh, [self, method](Result<UserCredentials> result) {
        DispatchQueue::runOnMain([self, method, result = std::move(result)] {
            if (self)
                self->finishMagicLinkSignIn(result, method);
        });
    });
}

// Each failure is logged, counted once and shown as a toast before returning. Only a finished
// sign-in reaches the end, where the window is brought forward again, because it may have been
// covered while the credentials were fetched.
void AppDelegate::finishMagicLinkSignIn(const Result<UserCredentials> &result, SignInMethod method)
{
    ApplicationManager &manager = ApplicationManager::shared();
    const QString title = localized(QStringLiteral("auth.signin.error.deeplink_failed"));
    if (!result) {
        Log::warning(Log::message("Magic Link Auth Failed: ", result.error().toPlatformError().localizedDescription()),
                     {.domain = Log::Domain::auth, .submit = false});
        trackMagicLinkFailure(method, AnalyticsFailure(result.error()));
        manager.presentFailureToast(result.error(), title);
        return;
    }
    if (auto signedIn = SessionManager::shared().signIn(*result, method); !signedIn) {
        // The answer was right; the desktop keyring refused to keep it.
        Log::error(Log::message("Magic Link Auth Failed: the desktop keyring could not be written: ",
                                signedIn.error().failureReason()),
                   {.domain = Log::Domain::auth});
        trackMagicLinkFailure(method, AnalyticsFailure(signedIn.error()));
        manager.showToast(Toast::Style::failure, title, localized(QStringLiteral("auth.signin.error.keyring")));
        return;
    }
    manager.showMainWindow();
}

void AppDelegate::applicationWillTerminate()
{
    Log::info("Application will terminate");
    // Before the shared model exists, or with nobody signed in, there is no recording controller
    // to flush.
    if (!GlobalViewModel::hasShared())
        return;
    if (AuthorizedViewModel *graph = GlobalViewModel::shared().authorizedViewModel())
        graph->recordingController()->flushBeforeQuit(4.5, QStringLiteral("willTerminate"));
}

void AppDelegate::handleDidBecomeActive()
{
    ErrorReportContextService &context = ErrorReportContextService::shared();
    // The flag and the tag are set before refreshContext(), so the refreshed context already
    // describes the new state. handleWillResignActive() keeps the same order the other way round.
    context.isBackground = false;
    context.setTag(QStringLiteral("foreground"), QStringLiteral("app_state"));
    context.refreshContext();
    reportMainWindowVisibility(ApplicationManager::shared().findMainWindow());
    ApplicationManager::shared().setIsMainWindowVisible(true);
    refreshErrorReportSamplingIfNeeded();
    SessionManager::shared().maybeRefreshAccessToken(false);
}

void AppDelegate::reportMainWindowVisibility(QWidget *window)
{
    // No window, another window or a frame lower than 680 is passed over, and the tag keeps its
    // last value.
    if (!window || window != ApplicationManager::shared().findMainWindow() || window->frameGeometry().height() < 680)
        return;
    const QWindow *handle = window->windowHandle();
    // isVisible() stays true for a window that is minimised or covered by others, so both the
    // minimised state and the exposure of the window handle are asked as well.
    const bool visible = window->isVisible() && !window->isMinimized() && handle && handle->isExposed();
    ErrorReportContextService::shared().setTag(visible ? QStringLiteral("yes") : QStringLiteral("no"),
                                               QStringLiteral("main_window_visible"));
}

void AppDelegate::refreshErrorReportSamplingIfNeeded()
{
    const QDateTime now = Clock::shared().now();
    // The absolute difference also handles a clock that was set back: 20 minutes back gives
    // -1200000 ms, which is over the 600000 ms limit without its sign, so the settings are
    // refreshed. With the sign kept, nothing would be refreshed until the clock had caught up.
    if (m_lastAppOpenedTrackingEventDate && std::abs(m_lastAppOpenedTrackingEventDate->msecsTo(now)) < 600000)
        return;
    m_lastAppOpenedTrackingEventDate = now;
    ClientSettings::refresh();
}

void AppDelegate::requestQuit()
{
    if (ClientSettings::isInReview()) {
        ApplicationManager::shared().quitApp();
        return;
    }
    // While a request waits for its turn or its question is open, another is dropped; otherwise
    // pressing Ctrl+Q twice would stack two boxes.
    if (m_quitChoiceInProgress)
        return;
    m_quitChoiceInProgress = true;
    Log::info("User-initiated quit (menu, Ctrl+Q) — offering quit choice", {.submit = Log::Submission{QStringLiteral("app")}});
    QPointer<AppDelegate> self(this);
    // Ctrl+Q calls this from the event filter, in the middle of delivering a key. A modal box runs
    // its own event loop, so it is opened from the main queue, after the key has been dealt with.
    DispatchQueue::runOnMain(0, [self] {
        if (self)
            self->offerQuitChoice();
    });
}

void AppDelegate::offerQuitChoice()
{
    switch (QuitBehavior::stored()) {
    case CmdQBehavior::ask: showQuitChoiceAlert(); break;
    case CmdQBehavior::keepInMenuBar: ApplicationManager::shared().quitApp(); break;
    case CmdQBehavior::quit: ApplicationManager::shared().quitCompletely(); break;
    }
    // showQuitChoiceAlert() returns only once the box is answered, so the flag covers the whole
    // time it is open. It must be cleared here, because after a cancel the program goes on and has
    // to accept the next Ctrl+Q.
    m_quitChoiceInProgress = false;
}

// Builds the box without showing it. showQuitChoiceAlert() finds the buttons and the check box by
// their object names, so a name changed here has to be changed there too, or the lookup gives
// null.
std::unique_ptr<QMessageBox> AppDelegate::makeQuitChoiceBox(QWidget *window)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Murvane"),
                                             localized(QStringLiteral("menubar.cmdq.title")), QMessageBox::NoButton, window);
    box->setObjectName(QStringLiteral("quitChoiceAlert"));
    // Keeps Qt from reading markup into the localized texts.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(localized(QStringLiteral("menubar.cmdq.message")));
    QPushButton *keep = box->addButton(localized(QStringLiteral("menubar.cmdq.keep")), QMessageBox::AcceptRole);
    keep->setObjectName(QStringLiteral("quitChoiceKeep"));
    box->addButton(localized(QStringLiteral("menubar.cmdq.quit")), QMessageBox::DestructiveRole)
            ->setObjectName(QStringLiteral("quitChoiceQuit"));
    QPushButton *cancel = box->addButton(localized(QStringLiteral("menubar.quit.cancel")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("quitChoiceCancel"));
    // Return chooses to keep the program, and Escape or closing the box cancels, so neither key
    // quits completely by accident.
    box->setDefaultButton(keep);
    box->setEscapeButton(cancel);
    auto *remember = new QCheckBox(localized(QStringLiteral("menubar.cmdq.remember")), box.get());
    remember->setObjectName(QStringLiteral("quitChoiceRemember"));
    box->setCheckBox(remember);
    return box;
}

void AppDelegate::showQuitChoiceAlert()
{
    QuitChoiceAnswer answer;
    // A presenter that is set answers in place of the box, and its answer is then handled exactly
    // like a real one.
    if (quitChoicePresenter) {
        answer = quitChoicePresenter();
    } else {
        const std::unique_ptr<QMessageBox> box = makeQuitChoiceBox(ApplicationManager::shared().findMainWindow());
        auto *keep = box->findChild<QPushButton *>(QStringLiteral("quitChoiceKeep"));
        auto *quit = box->findChild<QPushButton *>(QStringLiteral("quitChoiceQuit"));
        auto *remember = box->findChild<QCheckBox *>(QStringLiteral("quitChoiceRemember"));
        // The box belongs to the main window, which may be hidden, so that window is brought up
        // before the box opens.
        ApplicationManager::shared().showMainWindow();
        // exec() holds this call until the person answers, which hang tracking could take for a
        // frozen application. The pause has to be lifted right after it.
        Log::pauseAppHangTracking();
        box->exec();
        Log::resumeAppHangTracking();
        answer.remember = remember->isChecked();
        // Only the two known buttons count; a box closed any other way ends as cancel.
        answer.button = box->clickedButton() == quit ? QuitChoiceButton::quit
                : box->clickedButton() == keep       ? QuitChoiceButton::keep
                                                     : QuitChoiceButton::cancel;
    }
    // Returns before the check box is looked at, so ticking it and then cancelling stores nothing.
    if (answer.button == QuitChoiceButton::cancel)
        return;
    // Stored before either quit call, because the process may not live long enough afterwards.
    if (answer.remember)
        QuitBehavior::store(answer.button == QuitChoiceButton::quit ? CmdQBehavior::quit : CmdQBehavior::keepInMenuBar);
    if (answer.button == QuitChoiceButton::quit)
        ApplicationManager::shared().quitCompletely();
    else
        ApplicationManager::shared().quitApp();
}

void AppDelegate::handleWillResignActive()
{
    // This flag follows activation, not what can be seen: it turns false as soon as another
    // program is in front, even with the window in full view. The exposed state is reported
    // separately by reportMainWindowVisibility().
    ApplicationManager::shared().setIsMainWindowVisible(false);
    ErrorReportContextService &context = ErrorReportContextService::shared();
    context.isBackground = true;
    context.setTag(QStringLiteral("background"), QStringLiteral("app_state"));
    context.refreshContext();
}

bool AppDelegate::applicationShouldHandleReopen()
{
    ApplicationManager &manager = ApplicationManager::shared();
    manager.showMainWindow();
    // True only if there is still no main window after the attempt to show it.
    return manager.findMainWindow() == nullptr;
}

} // namespace murvane
