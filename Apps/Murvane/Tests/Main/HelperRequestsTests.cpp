// What the application does for the helper and asks of it, over the real exchange of a group of the
// test's own: the actions of the helper's Admin submenu and of the status item's (the helper leaves
// the action in the exchange and asks for it to run, the real command handler drains it), the
// copilot's screen both ways, and the quiet after a stop from the copilot.
#include "AppTestSupport.h"

#include "Calendar/CalendarTestSupport.h"
#include "Murvane/Copilot/CopilotLiveControls.h"
#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/HelperLink/MenuCommandHandler.h"
#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/HelperLink/MenuHelperManager.h"
#include "Murvane/Library/WalkthroughContent.h"
#include "Murvane/Main/HelperLink.h"
#include "Murvane/MeetingDetector/MeetingDetector.h"
#include "Murvane/RecordingControl/SleepPreventer.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/StatusItem/StatusItemController.h"
#include "Murvane/StatusItem/StatusItemMenu.h"
#include "Murvane/UIKit/SharedStyles.h"

#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneMeetingKit/MenuState.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvaneRecording/RecordingSession.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/OffscreenScreens.h"
#include "MurvaneUI/Notch/NotchPanelController.h"
#include "MurvaneUI/Notch/NotchScreenMetrics.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QUuid>

using namespace murvane;
using namespace murvane::test;

namespace {

class HelperRequestsTest : public AppFixture
{
protected:
    HelperRequestsTest()
    {
        MenuExchangeService::Hooks hooks;
        hooks.isHelperProcessRunning = [] { return true; };
        hooks.relaunchStaleHelper = [](std::optional<QDateTime>, std::function<void(QString)>) {};
        hooks.currentUserIsAdmin = [] { return true; };
        hooks.currentInputDeviceUID = [] { return std::optional<QString>(); };
        hooks.calendar = [this]() -> CalendarService & { return calendar; };
        service = std::make_unique<MenuExchangeService>(group, std::move(hooks));
        MenuExchangeService::setShared(service.get());
        commands = std::make_unique<MenuCommandHandler>(*service);
        commands->setActions(&actions);
        HelperLink::setUpAdminActions(*commands);
        manager->relaunchHook = [this](const QString &program) {
            relaunched << program;
            return true;
        };
        // The old instance's end, recorded (it would end this test program's event loops).
        manager->terminateHook = [this] { ++terminations; };
    }
    ~HelperRequestsTest() override { MenuExchangeService::setShared(nullptr); }

    // What the helper does for a row of its Admin submenu: the action in the exchange, then the
    // command; the application's handler drains it.
    void helperRuns(AdminMenuAction action)
    {
        AppGroupExchange(group).setPendingAdminAction(rawValue(action));
        commands->handle(MenuCommand::runAdminAction);
    }

    // Chooses the row of that title in the status item's Admin submenu.
    bool chooseStatusItemRow(const QString &title)
    {
        StatusItemController item(false);
        HelperLink::setUpMenuActions(item);
        QMenu menu;
        QMenu *admin = StatusItemMenu::addAdminMenu(menu, item.handlers);
        for (QAction *row : admin->actions()) {
            if (row->text() == title) {
                row->trigger();
                return true;
            }
        }
        return false;
    }

    const QString group = QStringLiteral("group.test.") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    std::shared_ptr<FakeCalendarSource> calendarSource = std::make_shared<FakeCalendarSource>();
    CalendarService calendar{CalendarService::Options{.api = calendarSource.get()}};
    std::unique_ptr<MenuExchangeService> service;
    AppStatusItemActions actions;
    std::unique_ptr<MenuCommandHandler> commands;
    QStringList relaunched;
    int terminations = 0;
};

} // namespace

TEST_F(HelperRequestsTest, RestartOnboardingClearsTheProgressAndStartsTheProgramAfresh)
{
    OnboardingPreferences::setCompletedTaskIdentifiers({QStringLiteral("calendar"), QStringLiteral("permissions")});
    OnboardingPreferences::onboardingCompleted().setValue(true);
    OnboardingFlags::onboardingCompleted().setValue(true);
    helperRuns(AdminMenuAction::restartOnboarding);
    EXPECT_TRUE(OnboardingPreferences::completedTaskIdentifiers().isEmpty());
    EXPECT_FALSE(OnboardingPreferences::onboardingCompleted().value());
    EXPECT_FALSE(OnboardingFlags::onboardingCompleted().value());
    ASSERT_EQ(relaunched.size(), 1) << "the program was not started again";
    EXPECT_EQ(terminations, 1) << "this instance keeps running";
    EXPECT_TRUE(relaunched.first().endsWith(QStringLiteral("/murvane")));
    EXPECT_FALSE(AppGroupExchange(group).pendingAdminAction()) << "the request is consumed";

    // Already clear, from the status item: the program still starts again.
    EXPECT_TRUE(chooseStatusItemRow(QStringLiteral("Restart Onboarding")));
    EXPECT_EQ(relaunched.size(), 2);
}

// The application's own detection forgets its cool-downs, and the helper finds the request to do
// the same in the exchange (it drains it on its next refresh).
TEST_F(HelperRequestsTest, ResetDetectionCooldownReachesBothDetections)
{
    MeetingDetector::Service detection({.appGroupId = group, .helperOwnsDetection = [] { return false; }});
    for (const bool fromStatusItem : {false, true}) {
        SCOPED_TRACE(fromStatusItem);
        detection.service().addCooldownForAllApps(900);
        ASSERT_FALSE(detection.service().cooldownDates().isEmpty());
        AppGroupExchange(group).setGatingResetRequestedAt(std::nullopt);
        clock.advance(1);
        if (fromStatusItem)
            ASSERT_TRUE(chooseStatusItemRow(QStringLiteral("Reset Meeting Detection Cooldown")));
        else
            helperRuns(AdminMenuAction::resetDetectionCooldown);
        EXPECT_TRUE(detection.service().cooldownDates().isEmpty());
        EXPECT_EQ(AppGroupExchange(group).gatingResetRequestedAt(), clock.now());
    }
}

TEST_F(HelperRequestsTest, ToastsShowInTheMainWindowAndHomeStatesNeedASignIn)
{
    showMainWindow();
    helperRuns(AdminMenuAction::toastSuccessPill);
    ASSERT_TRUE(waitUntil([&] { return toastTitles().contains(QStringLiteral("Folder created")); }, 5000));
    helperRuns(AdminMenuAction::homeStateWelcome);
    ASSERT_TRUE(waitUntil([&] { return toastTitles().contains(QStringLiteral("Not signed in")); }, 5000));
    // Resetting the Home page's flags needs no sign-in and says it is done.
    helperRuns(AdminMenuAction::homeStateResetFlags);
    ASSERT_TRUE(waitUntil([&] { return toastTitles().contains(QStringLiteral("Home onboarding reset")); }, 5000))
            << toastTitles().join(u'|').toStdString();
    helperRuns(AdminMenuAction::toastStack);
    scheduler.advance(2);
    ASSERT_TRUE(waitUntil([&] { return toastTitles().contains(QStringLiteral("Template deleted")); }, 5000))
            << toastTitles().join(u'|').toStdString();
    EXPECT_TRUE(chooseStatusItemRow(QStringLiteral("Show Success Toast")));
    ASSERT_TRUE(waitUntil([&] { return toastTitles().contains(QStringLiteral("Test success toast")); }, 5000));
    EXPECT_TRUE(chooseStatusItemRow(QStringLiteral("Show Toast on Copilot Window")));
    ASSERT_TRUE(waitUntil([&] { return toastTitles().contains(QStringLiteral("Copilot window not open")); }, 5000));
}

// The copilot's screen, both ways: chosen in the status item it reaches the exchange the helper
// reads; changed by the helper, the application's island is told once per new value.
TEST_F(HelperRequestsTest, TheCopilotScreenTravelsBothWays)
{
    StatusItemController item(false);
    HelperLink::setUpMenuActions(item);
    ASSERT_TRUE(item.handlers.selectCopilotScreen);
    item.handlers.selectCopilotScreen(QStringLiteral("HDMI-1"));
    EXPECT_EQ(AppGroupExchange(group).copilotScreenID(), QStringLiteral("HDMI-1"));
    int moves = 0;
    service->onCopilotScreenChanged = [&] { ++moves; };
    service->checkCopilotScreen();
    EXPECT_EQ(moves, 0) << "the application's own choice is no change";
    AppGroupExchange(group).setCopilotScreenID(QStringLiteral("DP-2"));
    service->checkCopilotScreen();
    service->checkCopilotScreen();
    EXPECT_EQ(moves, 1);
    item.handlers.selectCopilotScreen(std::nullopt);
    EXPECT_FALSE(AppGroupExchange(group).copilotScreenID());

    // The island: its panel follows the screen stored for the copilot, and the helper's changes
    // reach it through the exchange service.
    service->onCopilotScreenChanged = {};
    Copilot::NotchHost island({.makesPanel = true, .followsDevices = false});
    NotchPanelController *panel = island.controller();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(service->onCopilotScreenChanged) << "the island does not follow the helper's choice";
    // Screens are named by their display's UUID (offscreen: a screen with an output's name).
    ScopedOffscreenScreens screens({{QStringLiteral("DP-2"), QRect(800, 0, 1280, 720)}});
    ASSERT_TRUE(screens.isActive());
    QScreen *screen = QGuiApplication::screens().last();
    ASSERT_TRUE(screen && displayUUID(screen));
    EXPECT_EQ(panel->chosenScreen(), nullptr);
    AppGroupExchange(group).setCopilotScreenID(displayUUID(screen));
    EXPECT_EQ(panel->chosenScreen(), screen);
    service->checkCopilotScreen(); // moves a visible island; this one is not shown
    AppGroupExchange(group).setCopilotScreenID(QStringLiteral("disconnected"));
    EXPECT_EQ(panel->chosenScreen(), nullptr);
}

// A stop from the copilot keeps every meeting application quiet for a while, in this program's
// detection and, through the exchange, in the helper's (which takes the request on its next
// refresh); a stop from elsewhere does not.
TEST_F(HelperRequestsTest, TheCopilotsStopQuietsDetectionHereAndInTheHelper)
{
    MeetingDetector::Service detection({.appGroupId = group, .helperOwnsDetection = [] { return false; }});
    Copilot::LiveControls controls({});
    // The main window lets go of its sheet after a stop from the copilot only.
    int sheetCloses = 0;
    const NotificationCenter::Observation closes = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("closeCopilotWindowShowMain"), nullptr, nullptr,
            [&sheetCloses](const Notification &) { ++sheetCloses; });
    controls.stopNow(QStringLiteral("menubar"));
    EXPECT_FALSE(AppGroupExchange(group).detectionQuietRequestedUntil());
    EXPECT_TRUE(detection.service().cooldownDates().isEmpty());
    EXPECT_EQ(sheetCloses, 0) << "a stop from the menu bar closed the main window's sheet";
    controls.stopNow();
    EXPECT_EQ(sheetCloses, 1) << "the copilot's stop did not tell the main window";
    const double quiet = FeatureFlags::isInternalBuild() ? 30 : 900;
    EXPECT_EQ(AppGroupExchange(group).detectionQuietRequestedUntil(), clock.now().addSecs(qint64(quiet)));
    EXPECT_EQ(AppGroupExchange(group).consumeDetectionQuietRequest(clock.now()), quiet) << "as the helper takes it";
    ASSERT_TRUE(detection.service().cooldownDates().contains(QStringLiteral("Zoom")))
            << QStringList(detection.service().cooldownDates().keys()).join(u',').toStdString();
    EXPECT_EQ(detection.service().cooldownDates().value(QStringLiteral("Zoom")), clock.now().addSecs(qint64(quiet)));
}

// The helper leaves an admin action and opens the application's main window with a link (how its
// Admin rows reach a running application): the link's handling runs the action, once.
TEST_F(HelperRequestsTest, AnAdminActionLeftBeforeALinkRunsWhenTheLinkIsHandled)
{
    showMainWindow();
    delegate->exchange = service.get();
    delegate->adminExecutor = commands->adminExecutor;
    delegate->launch();
    AppGroupExchange(group).setPendingAdminAction(rawValue(AdminMenuAction::toastSuccessPill));
    delegate->openURLs({QUrl(QStringLiteral("murvane://main_window"))}, AppDelegate::LinkOrigin::helper);
    ASSERT_TRUE(waitUntil([&] { return toastTitles().contains(QStringLiteral("Folder created")); }, 5000));
    EXPECT_FALSE(AppGroupExchange(group).pendingAdminAction());
}

// The helper, asked for a command while the application was not running, parks it in the exchange
// and opens the main window: the window comes up, then the parked command runs as the helper's (a
// recording start is the helper's to ask), once.
TEST_F(HelperRequestsTest, TheMainWindowLinkRunsTheCommandTheHelperParked)
{
    showMainWindow();
    window->hide();
    delegate->exchange = service.get();
    delegate->launch();
    AppGroupExchange(group).setPendingDeeplink(QStringLiteral("settings?settings_tab=recording"));
    delegate->openURLs({QUrl(QStringLiteral("murvane://main_window"))});
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(AppGroupExchange(group).pendingDeeplink()) << "taken once";
    EXPECT_FALSE(model->router().presentingSheet()) << "it runs a moment after the window";
    scheduler.advance(0.1);
    EXPECT_EQ(model->router().presentingSheet(), SheetDestination::settings(QStringLiteral("recording")));

    model->router().dismissSheet();
    signIn();
    AppGroupExchange(group).setPendingDeeplink(QStringLiteral("toggle_recording?analytics_placement=menubar"));
    delegate->openURLs({QUrl(QStringLiteral("murvane://main_window"))});
    scheduler.advance(0.1);
    EXPECT_EQ(recordingSessionCount(), 1) << "the parked start was the helper's";
    delegate->openURLs({QUrl(QStringLiteral("murvane://main_window"))});
    scheduler.advance(0.1);
    EXPECT_EQ(recordingSessionCount(), 1) << "nothing is left to run";
    model->sessionDidLogout();
    EXPECT_FALSE(model->isRecordingInProgress());
}

// What the helper reads of a recording: its state, and whether it records in stealth mode, also
// while it is interrupted (the helper keeps its stealth look through the interruption); a session
// that only waits interrupted still counts, and the end clears both.
TEST_F(HelperRequestsTest, TheHelperReadsTheStealthOfAnInterruptedRecording)
{
    signIn();
    // The helper program itself is not started: what it would read is in the exchange.
    MenuHelperManager helpers(group);
    helpers.launchOverride = [] { return true; };
    helpers.runningHelperOverride = [] { return std::optional<MenuHelperManager::Instance>(); };
    MenuHelperManager::setShared(&helpers);
    const auto unshare = qScopeGuard([] { MenuHelperManager::setShared(nullptr); });
    HelperLink link;
    link.start();
    const auto stop = qScopeGuard([&] { link.stop(); });
    Recordings::Model *recordings = model->authorizedViewModel()->recordingModel();
    const auto session = [](bool stealth) {
        RecordingSession::Options options;
        options.stealthMode = stealth;
        return RecordingSession::create(std::move(options));
    };
    const std::shared_ptr<RecordingSession> open = session(false);
    const std::shared_ptr<RecordingSession> stealth = session(true);
    const auto letGo = qScopeGuard([&] {
        recordings->removeRecordingSession(*open);
        recordings->removeRecordingSession(*stealth);
        open->cancel();
        stealth->cancel();
        SleepPreventer::shared().end();
    });
    recordings->addRecordingSession(open);
    recordings->addRecordingSession(stealth);
    const auto helperSees = [&](MenuRecordingState state, bool stealthMode) {
        return waitUntil([&] {
            const AppGroupExchange exchange(group);
            return exchange.recordingState() == state && exchange.stealthModeActive() == stealthMode;
        });
    };
    const auto seen = [&] {
        const AppGroupExchange exchange(group);
        return "the helper reads " + rawValue(exchange.recordingState()).toStdString()
                + (exchange.stealthModeActive() ? ", in stealth mode" : ", not in stealth mode");
    };
    const struct
    {
        const char *what;
        RecordingState openState;
        RecordingState stealthState;
        RecordingState modelState;
        MenuRecordingState helperState;
        bool helperStealth;
    } cases[] = {
            {"the stealth one records", RecordingState::idle, RecordingState::recording, RecordingState::recording,
             MenuRecordingState::recording, true},
            {"the stealth one is interrupted", RecordingState::idle, RecordingState::interrupted,
             RecordingState::interrupted, MenuRecordingState::interrupted, true},
            {"an open one records beside the interrupted stealth one", RecordingState::recording,
             RecordingState::interrupted, RecordingState::recording, MenuRecordingState::recording, false},
            {"both interrupted: the first, open, one counts", RecordingState::interrupted, RecordingState::interrupted,
             RecordingState::interrupted, MenuRecordingState::interrupted, false},
            {"the stealth one interrupted, the open one ended", RecordingState::idle, RecordingState::interrupted,
             RecordingState::idle, MenuRecordingState::idle, false},
    };
    for (const auto &c : cases) {
        open->setState(c.openState);
        stealth->setState(c.stealthState);
        recordings->setState(c.modelState);
        EXPECT_TRUE(helperSees(c.helperState, c.helperStealth))
                << c.what << ": expected " << rawValue(c.helperState).toStdString()
                << (c.helperStealth ? " in stealth mode" : " not in stealth mode") << ", " << seen();
    }
}
