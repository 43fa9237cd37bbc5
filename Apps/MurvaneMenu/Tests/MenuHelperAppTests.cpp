// The helper's delegate with a fake clock and scheduler: deep links, menu actions, quitting rules,
// detection ownership and the requests the main application leaves in the exchange.
#include "MenuTestSupport.h"
#include "TrayFixtures.h"

#include "MurvaneCore/DeepLinkRoutes.h"
#include "MurvaneMeetingKit/Detection/MeetingDetectionService.h"
#include "MurvaneMenu/Main/MenuHelperApp.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/Fakes/FakeAudioSystem.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/FakeSystemLog.h"
#include "MurvanePlatform/Fakes/FakeWorkspace.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/OffscreenScreens.h"
#include "MurvaneTestSupport/Printers.h"
#include "MurvaneUI/Notch/NotchScreenMetrics.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::menutest;

namespace {

int g_groupCounter = 0;

class MenuHelperAppTest : public ::testing::Test
{
protected:
    MenuHelperAppTest()
        : scheduler(&clock)
    {
        group = QStringLiteral("group.menu.logic%1").arg(++g_groupCounter);
    }

    void SetUp() override { AudioSystem::setShared(&audio); }
    void TearDown() override
    {
        app.reset();
        AudioSystem::setShared(nullptr);
    }

    MenuHelperApp &make(bool withGroup = true)
    {
        HelperConfiguration configuration;
        if (withGroup)
            configuration.appGroupId = group;
        configuration.bundleIdentifier = QStringLiteral("murvane.ai.macos.menu");
        configuration.programFolder = programs.path();
        app = std::make_unique<MenuHelperApp>(
                configuration,
                MenuHelperApp::Services{.workspace = &workspace,
                                        .terminateApplication = [this] { ++terminations; },
                                        .statusItem = false});
        return *app;
    }

    AppGroupExchange &exchange() { return *app->exchange(); }

    QStringList logLines() const
    {
        QStringList lines;
        for (const auto &entry : log.entries())
            lines.append(entry.text);
        return lines;
    }

    QList<QUrl> openedUrls() const
    {
        QList<QUrl> urls;
        for (const auto &opened : workspace.opened())
            urls.append(opened.url);
        return urls;
    }

    FakeClock clock;
    ManualScheduler scheduler;
    ScopedClock scopedClock{clock};
    ScopedScheduler scopedScheduler{scheduler};
    FakeWorkspace workspace;
    FakeSystemLog log;
    ScopedSystemLog scopedLog{log};
    FakeAudioSystem audio;
    QTemporaryDir programs;
    QString group;
    std::unique_ptr<MenuHelperApp> app;
    int terminations = 0;
};

} // namespace

// ---- Deep links -------------------------------------------------------------------------------------

TEST_F(MenuHelperAppTest, MainApplicationNotAliveParksTheLinkAndOpensTheMainWindow)
{
    make();
    app->openMainApp(QStringLiteral("stop_recording"), {});
    EXPECT_EQ(exchange().pendingDeeplink(), QStringLiteral("stop_recording?analytics_placement=menubar"));
    ASSERT_EQ(openedUrls().size(), 1);
    EXPECT_EQ(openedUrls().first().toString(), QStringLiteral("murvane://main_window"));
}

// A running main application too busy to answer within the helper's wait still has the link: it is
// not handed over again, by a start of the program or by the desktop, and arrives once.
TEST_F(MenuHelperAppTest, ALinkTheBusyMainApplicationHasNotAnsweredYetIsNotHandedOverAgain)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs the session bus of scripts/run-tests";
    make();
    // A connection of its own answers only when this thread's event loop turns, which it does not
    // while the helper waits for the answer.
    const QString connection = QStringLiteral("busy-main-application");
    const auto leaveBus = qScopeGuard([&] { QDBusConnection::disconnectFromBus(connection); });
    QDBusConnection own = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
    ASSERT_TRUE(own.isConnected());
    MainApplicationFixture mainApp;
    ASSERT_TRUE(mainApp.start(MenuExchangeChannel::busName(group, ExchangeProgram::mainApplication), own));
    // The program beside the helper, which a hand-over by a start would run.
    QFile program(programs.filePath(QStringLiteral("murvane")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
    exchange().setMainAppAlive(clock.now());
    QStringList ways;
    QObject::connect(app.get(), &MenuHelperApp::linkOpened, [&](const QUrl &, const QString &how) { ways.append(how); });

    app->openMainApp(QStringLiteral("toggle_recording"), {});
    EXPECT_TRUE(workspace.started().isEmpty());
    EXPECT_TRUE(workspace.opened().isEmpty());
    EXPECT_EQ(ways, QStringList{QStringLiteral("bus")});
    ASSERT_TRUE(test::waitUntil([&] { return !mainApp.received.isEmpty(); }, 1000));
    EXPECT_EQ(mainApp.received, QStringList{QStringLiteral("murvane://toggle_recording?analytics_placement=menubar")});
}

TEST_F(MenuHelperAppTest, LinksWithoutRouteAndWithTheirOwnPlacement)
{
    struct Case
    {
        const char *name;
        bool alive;
        std::optional<QString> route;
        QList<HelperQueryItem> items;
        QString expected;
    };
    const QList<Case> cases{
            {"no route, not alive", false, std::nullopt, {}, QStringLiteral("murvane://?analytics_placement=menubar")},
            {"no route, alive", true, std::nullopt, {}, QStringLiteral("murvane://?analytics_placement=menubar")},
            {"placement kept",
             true,
             QStringLiteral("toggle_recording"),
             {{QStringLiteral("analytics_placement"), QStringLiteral("reminder")}},
             QStringLiteral("murvane://toggle_recording?analytics_placement=reminder")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make();
        exchange().setMainAppAlive(c.alive ? std::optional(clock.now()) : std::nullopt);
        const auto before = workspace.opened().size();
        app->openMainApp(c.route, c.items);
        ASSERT_EQ(workspace.opened().size(), before + 1);
        EXPECT_EQ(workspace.opened().last().url.toString(QUrl::FullyEncoded), c.expected);
    }
}

TEST_F(MenuHelperAppTest, ValuesReadBackExactlyInSentAndParkedLinks)
{
    make();
    const QString hostile = QStringLiteral("x&recording_type=calendar+#1=%");
    exchange().setMainAppAlive(clock.now());
    app->openEventDetail(hostile);
    ASSERT_EQ(openedUrls().size(), 1);
    const auto parsed = AppURLs::parseDeeplink(openedUrls().first());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->value(AppURLs::DeeplinkParam::eventReference), hostile);
    EXPECT_FALSE(parsed->value(AppURLs::DeeplinkParam::recordingType).has_value());

    exchange().setMainAppAlive(std::nullopt);
    app->openEventDetail(hostile);
    const QString parked = exchange().pendingDeeplink().value_or(QString());
    const auto reparsed = AppURLs::parseDeeplink(QStringLiteral("murvane://") + parked);
    ASSERT_TRUE(reparsed.has_value()) << parked.toStdString();
    EXPECT_EQ(reparsed->value(AppURLs::DeeplinkParam::eventReference), hostile);
    EXPECT_FALSE(reparsed->value(AppURLs::DeeplinkParam::recordingType).has_value());
}

TEST_F(MenuHelperAppTest, JoiningRecordsFirstThenOpensTheMeetingHalfASecondLater)
{
    make();
    exchange().setMainAppAlive(clock.now());
    workspace.setHandler(QStringLiteral("x-scheme-handler/zoommtg"), QStringLiteral("zoom.desktop"));
    app->joinConference(QStringLiteral("https://zoom.us/j/1"), QStringLiteral("zoommtg://zoom.us/join?confno=1"),
                        QStringLiteral("ev1"), true,
                        {{QStringLiteral("analytics_source"), QStringLiteral("helper_reminder")}});
    ASSERT_EQ(openedUrls().size(), 1);
    const QUrlQuery query(openedUrls().first());
    const auto items = query.queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], qMakePair(QStringLiteral("recording_type"), QStringLiteral("calendar")));
    EXPECT_EQ(items[1], qMakePair(QStringLiteral("event_reference"), QStringLiteral("ev1")));
    EXPECT_EQ(items[2], qMakePair(QStringLiteral("analytics_source"), QStringLiteral("helper_reminder")));
    EXPECT_EQ(items[3], qMakePair(QStringLiteral("analytics_placement"), QStringLiteral("menubar")));
    scheduler.advance(0.49);
    EXPECT_EQ(openedUrls().size(), 1);
    scheduler.advance(0.02);
    ASSERT_EQ(openedUrls().size(), 2);
    EXPECT_EQ(openedUrls().last().scheme(), QStringLiteral("zoommtg"));
}

TEST_F(MenuHelperAppTest, UnsafeMeetingLinksAreNeverOpened)
{
    make();
    const QList<QPair<QString, std::optional<QString>>> cases{
            {QStringLiteral("file:///etc/passwd"), std::nullopt},
            {QStringLiteral("murvane://logout"), std::nullopt},
            {QStringLiteral("javascript:alert(1)"), QStringLiteral("file:///tmp/x.desktop")},
    };
    for (const auto &[web, native] : cases) {
        app->joinConference(web, native, std::nullopt, false, {});
        scheduler.advance(1);
    }
    EXPECT_TRUE(openedUrls().isEmpty());
}

// ---- Menu actions -------------------------------------------------------------------------------------

TEST_F(MenuHelperAppTest, TwoQuickTogglesEndAtTheStartingValueAndPostTwice)
{
    make();
    exchange().setDetectionEnabled(true);
    int posts = 0;
    const auto observation
            = MenuExchangeChannel(group).observe(MenuExchangeNotification::bitsUpdated, [&] { ++posts; });
    app->handleMenuAction(MenuAction::plain(MenuAction::Kind::toggleDetection));
    app->handleMenuAction(MenuAction::plain(MenuAction::Kind::toggleDetection));
    ASSERT_TRUE(waitUntil([&] { return posts == 2; }));
    EXPECT_TRUE(exchange().detectionEnabled());
}

TEST_F(MenuHelperAppTest, QuitFromTheMenuDependsOnTheRunningMainApplicationOnly)
{
    make();
    exchange().setMainAppAlive(clock.now()); // recent, but not running
    app->handleMenuAction(MenuAction::plain(MenuAction::Kind::quitHelper));
    EXPECT_EQ(exchange().helperExitReason(), QStringLiteral("user clicked Quit in helper menu"));
    EXPECT_EQ(terminations, 1);
}

TEST_F(MenuHelperAppTest, StealthStartWithoutMainApplicationOnlyBringsItUp)
{
    make();
    app->handleMenuCommand(MenuCommand::startStealthRecording);
    EXPECT_FALSE(exchange().pendingStealthStartAt().has_value());
    ASSERT_EQ(openedUrls().size(), 1);
    EXPECT_EQ(openedUrls().first().toString(), QStringLiteral("murvane://?analytics_placement=menubar"));
}

TEST_F(MenuHelperAppTest, InputDeviceChoice)
{
    make();
    audio.setInputDevices({AudioDevice{.uniqueID = QStringLiteral("mic.usb"), .name = QStringLiteral("USB")}});
    app->setInputDevice(QStringLiteral("mic.none"));
    EXPECT_TRUE(logLines().contains(QStringLiteral("MenuHelper: failed to set default input mic.none")));
    EXPECT_FALSE(exchange().currentInputDeviceUID().has_value());
    app->setInputDevice(QStringLiteral("mic.usb"));
    EXPECT_EQ(exchange().currentInputDeviceUID(), QStringLiteral("mic.usb"));
    EXPECT_EQ(audio.defaultInputUID(), QStringLiteral("mic.usb"));
}

TEST_F(MenuHelperAppTest, SnoozeEnds)
{
    make();
    app->snoozeReminders(QStringLiteral("2h"));
    const QDateTime later = clock.now().addSecs(7201);
    EXPECT_TRUE(waitUntil([&] { return exchange().helperSnoozeRequestUntil() == later; }))
            << exchange().helperSnoozeRequestUntil().value_or(QDateTime()).toString(Qt::ISODate).toStdString();
    app->snoozeReminders(QStringLiteral("rest_of_day"));
    const QDateTime local = clock.now().toLocalTime();
    const QDateTime endOfDay = QDateTime(local.date(), QTime(23, 59, 59), local.timeZone()).toUTC();
    EXPECT_TRUE(waitUntil([&] { return exchange().helperSnoozeRequestUntil() == endOfDay; }))
            << exchange().helperSnoozeRequestUntil().value_or(QDateTime()).toString(Qt::ISODate).toStdString();
}

TEST_F(MenuHelperAppTest, CopilotScreenChoiceWithoutIdentifierRemovesIt)
{
    make();
    exchange().setCopilotScreenID(QStringLiteral("DP-1"));
    app->handleMenuAction(MenuAction::selectCopilotScreen(std::nullopt));
    EXPECT_TRUE(waitUntil([&] { return !exchange().copilotScreenID().has_value(); }));
}

TEST_F(MenuHelperAppTest, WithoutAnAppGroupTheCommandsStillWork)
{
    make(false);
    EXPECT_EQ(app->exchange(), nullptr);
    EXPECT_TRUE(logLines().contains(
            QStringLiteral("MenuHelper: missing MRVAppGroupId in Info.plist \u2014 exchange disabled")));
    app->handleMenuAction(MenuAction::plain(MenuAction::Kind::toggleDetection));
    app->handleMenuAction(MenuAction::command(MenuCommand::openSettings));
    app->handleMenuAction(MenuAction::openURL(QStringLiteral("https://murvane.ai/help")));
    ASSERT_EQ(openedUrls().size(), 2);
    EXPECT_EQ(openedUrls()[0].host(), QStringLiteral("main_window"));
    EXPECT_EQ(openedUrls()[1].host(), QStringLiteral("murvane.ai"));
    app->runningAppsChanged(MenuHelperApp::RunningAppChange::terminated);
    EXPECT_EQ(terminations, 0);
}

// ---- Quitting --------------------------------------------------------------------------------------------

TEST_F(MenuHelperAppTest, MainApplicationTerminationRules)
{
    struct Case
    {
        bool owns;
        bool full;
        int terminations;
        QString reason;
        QString line;
    };
    const QList<Case> cases{
            {true, false, 0, QString(), QString()},
            {false, false, 1, QStringLiteral("main app quit, helper not owning detection (C3)"),
             QStringLiteral("MenuHelper: main app quit while not owning detection \u2014 exiting (C3)")},
            {true, true, 1, QStringLiteral("main app quit completely"),
             QStringLiteral("MenuHelper: main app requested full quit \u2014 exiting")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        make();
        terminations = 0;
        log.clear();
        exchange().recordHelperExit(QString(), QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
        exchange().setHelperOwnsDetection(c.owns);
        exchange().setQuitCompletelyRequested(c.full);
        app->runningAppsChanged(MenuHelperApp::RunningAppChange::terminated);
        EXPECT_EQ(terminations, c.terminations);
        EXPECT_EQ(exchange().helperExitReason().value_or(QString()), c.reason);
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(logLines().contains(c.line));
        }
        // The provenance adds nothing after an explicit reason.
        app->applicationWillTerminate();
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(exchange().helperExitReason().value_or(QString()), c.reason);
        }
    }
}

TEST_F(MenuHelperAppTest, QuitProvenance)
{
    make();
    exchange().recordHelperExit(QString(), QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    const int before = exchange().helperExitHistory().size();
    app->applicationWillTerminate();
    const QString external = QStringLiteral(
            "external quit \u2014 no AppleEvent context (in-process terminate outside sites, or session end)");
    EXPECT_EQ(exchange().helperExitReason(), external);
    EXPECT_TRUE(logLines().contains(QStringLiteral("MenuHelper: quit provenance \u2014 ") + external));
    app->applicationWillTerminate();
    EXPECT_EQ(exchange().helperExitHistory().size(), before + 1);
}

TEST_F(MenuHelperAppTest, ExitHistoryKeepsTheLastTwelve)
{
    make();
    for (int i = 0; i < 13; ++i) {
        clock.advance(1);
        exchange().recordHelperExit(QStringLiteral("exit %1").arg(i), clock.now());
    }
    const QStringList history = exchange().helperExitHistory();
    ASSERT_EQ(history.size(), 12);
    EXPECT_TRUE(history.first().endsWith(QStringLiteral(" exit 1")));
    EXPECT_TRUE(history.last().endsWith(QStringLiteral(" exit 12")));
}

TEST_F(MenuHelperAppTest, MainApplicationAliveByItsLastSignOfLife)
{
    make();
    const QList<QPair<double, bool>> cases{{89, true}, {90, false}, {-30, true}};
    for (const auto &[age, alive] : cases) {
        exchange().setMainAppAlive(clock.now().addMSecs(qint64(-age * 1000)));
        EXPECT_EQ(app->isMainAppAlive(), alive) << age;
    }
}

// ---- Detection ownership ---------------------------------------------------------------------------------

TEST_F(MenuHelperAppTest, OwnershipSwitchesMonitoringWithCooldownAfterARecording)
{
    make();
    exchange().setHelperOwnsDetection(true);
    exchange().setDetectionEnabled(true);
    exchange().setIsAuthorized(true);
    app->setUpDetection();
    MeetingDetectionService &service = *app->detectionService();

    app->syncDetectionOwnership();
    EXPECT_EQ(service.state(), MeetingDetectionService::MonitoringState::monitoring);
    EXPECT_TRUE(service.cooldownDates().isEmpty());
    EXPECT_TRUE(logLines().filter(QStringLiteral("monitoring OFF")).isEmpty());

    exchange().setIsRecording(true);
    app->handleBitsUpdated();
    EXPECT_TRUE(logLines().contains(QStringLiteral(
            "MenuHelper: detection monitoring OFF (owns=true enabled=true authorized=true isRecording=true)")));
    EXPECT_EQ(service.state(), MeetingDetectionService::MonitoringState::idle);

    // No configuration at all: 30 s for every application.
    exchange().setIsRecording(false);
    app->handleBitsUpdated();
    EXPECT_EQ(service.state(), MeetingDetectionService::MonitoringState::monitoring);
    ASSERT_FALSE(service.cooldownDates().isEmpty());
    for (const QDateTime &until : service.cooldownDates())
        EXPECT_EQ(clock.now().secsTo(until), 30);

    exchange().setHelperOwnsDetection(false);
    app->handleBitsUpdated();
    EXPECT_FALSE(service.isDetectionEnabled());
    EXPECT_EQ(service.state(), MeetingDetectionService::MonitoringState::idle);
    EXPECT_TRUE(logLines().contains(QStringLiteral(
            "MenuHelper: detection monitoring OFF (owns=false enabled=true authorized=true isRecording=false)")));
}

TEST_F(MenuHelperAppTest, QuietRequestAndGatingReset)
{
    make();
    app->setUpDetection();
    MeetingDetectionService &service = *app->detectionService();
    exchange().setDetectionQuietRequestedUntil(clock.now().addMSecs(120700));
    app->applyDetectionQuietRequest();
    EXPECT_TRUE(logLines().contains(QStringLiteral("MenuHelper: detection quiet for 120s requested by the app")));
    ASSERT_FALSE(service.cooldownDates().isEmpty());
    EXPECT_EQ(clock.now().msecsTo(service.cooldownDates().cbegin().value()), 120700);
    EXPECT_FALSE(exchange().detectionQuietRequestedUntil().has_value());

    exchange().setGatingResetRequestedAt(clock.now());
    app->refreshTick();
    app->refreshTick();
    EXPECT_TRUE(service.cooldownDates().isEmpty());
    EXPECT_EQ(logLines().filter(QStringLiteral("gating reset drained")).size(), 1);
}

TEST(HelperConfiguration, ReleaseNameAndMainApplicationIdentifier)
{
    struct Case
    {
        std::optional<QString> version;
        std::optional<QString> build;
        std::optional<QString> suffix;
        QString release;
    };
    const QList<Case> cases{
            {QStringLiteral("2.4.0"), QStringLiteral("812"), QStringLiteral("staging"),
             QStringLiteral("2.4.0-staging.812")},
            {QStringLiteral("2.4.0"), QStringLiteral("812"), QString(), QStringLiteral("2.4.0-812")},
            {std::nullopt, std::nullopt, std::nullopt, QStringLiteral("0.0.0-0")},
    };
    for (const Case &c : cases) {
        HelperConfiguration configuration;
        configuration.shortVersion = c.version;
        configuration.buildVersion = c.build;
        configuration.errorReportReleaseSuffix = c.suffix;
        EXPECT_EQ(configuration.errorReportReleaseName(), c.release);
    }
    HelperConfiguration configuration;
    configuration.bundleIdentifier = QStringLiteral("murvane.ai.macos.debug.menu");
    EXPECT_EQ(configuration.mainAppBundleId(), QStringLiteral("murvane.ai.macos.debug"));
    configuration.bundleIdentifier = QStringLiteral("murvane.ai.macos");
    EXPECT_FALSE(configuration.mainAppBundleId().has_value());
    configuration.programFolder = QStringLiteral("/nonexistent");
    EXPECT_FALSE(configuration.containingAppPath().has_value());
}

// A copilot screen stored by its output's name (as older versions did) is found and renamed in the
// exchange by the display's UUID; a UUID finds its screen as it is.
TEST_F(MenuHelperAppTest, TheCopilotScreenChoiceIsRenamedByTheDisplaysUUID)
{
    test::ScopedOffscreenScreens screens({{QStringLiteral("HDMI-1"), QRect(800, 0, 1920, 1080)}});
    ASSERT_TRUE(screens.isActive());
    QScreen *hdmi = nullptr;
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == QStringLiteral("HDMI-1"))
            hdmi = screen;
    }
    ASSERT_NE(hdmi, nullptr);
    make();
    EXPECT_EQ(app->chosenCopilotScreen(), nullptr);
    exchange().setCopilotScreenID(QStringLiteral("HDMI-1"));
    EXPECT_EQ(app->chosenCopilotScreen(), hdmi);
    EXPECT_EQ(exchange().copilotScreenID(), displayUUID(hdmi));
    EXPECT_EQ(app->chosenCopilotScreen(), hdmi);
    EXPECT_EQ(exchange().copilotScreenID(), displayUUID(hdmi));
}
