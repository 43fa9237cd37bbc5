// The launch's environment (hang detector rules, error-report sampling, analytics with the remote
// client settings), the session's retry and time-out settings from the remote configuration, the
// analytics of sign-in and sign-out, quitting from the application's own Quit and the start-up
// benchmark's mark of the first signed-in frame.
#include "AppTestSupport.h"

#include "../../../../Packages/MurvaneAnalytics/Tests/AnalyticsTestSupport.h"

#include "Murvane/AppServices/ErrorReportContextService.h"
#include "Murvane/AppServices/QuitBehavior.h"
#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/Main/EnvironmentSetUp.h"
#include "Murvane/Main/FirstFrameMark.h"
#include "Murvane/MainWindow/MurvaneApp.h"

#include "MurvaneAPI/API.h"
#include "MurvaneCore/AppURLs.h"
#include "MurvaneCore/BuildConstants.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvaneLog/LogSentry.h"
#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvanePlatform/Analytics/ProductAnalyticsClient.h"
#include "MurvaneUI/ThemeManager.h"
#include "MurvanePlatform/Fakes/FakeFeatureFlagProvider.h"
#include "MurvaneUI/Images/ImageProxy.h"

#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/HttpServer.h"

#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/Home/HomeSetupModel.h"
#include "Murvane/Home/HomeView.h"
#include "Murvane/MainWindow/AuthorizedView.h"
#include "Murvane/MainWindow/MainView.h"
#include "Murvane/Detail/DetailPanelView.h"
#include "Murvane/NotesList/ContentListView.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QToolBar>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLabel>
#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

using namespace murvane;
using namespace murvane::test;

namespace launch_sequence_tests {

QJsonValue payload(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

class LaunchSequenceTest : public AppFixture
{
protected:
    LaunchSequenceTest() { ClientSettings::Testing::reset(); }
    ~LaunchSequenceTest() override { ClientSettings::Testing::reset(); }
    FakeFeatureFlagProvider flags;
    ScopedFeatureFlagProvider scopedFlags{flags};
};

// Calls `seen` with every widget of the application about to be painted.
class PaintWatch final : public QObject
{
public:
    explicit PaintWatch(std::function<void(QWidget *)> seen)
        : m_seen(std::move(seen))
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            m_seen(static_cast<QWidget *>(watched));
        return false;
    }

private:
    std::function<void(QWidget *)> m_seen;
};

} // namespace launch_sequence_tests

using launch_sequence_tests::LaunchSequenceTest;
using launch_sequence_tests::payload;

TEST_F(LaunchSequenceTest, HangDetectorRules)
{
    struct Case
    {
        QVariant stored;
        double threshold;
    };
    for (const Case &c : {Case{QVariant(), 3.0}, Case{0.0, 3.0}, Case{-2.0, 3.0}, Case{5.0, 5.0}, Case{0.5, 0.5}}) {
        if (c.stored.isValid())
            preferences.setValue(QStringLiteral("hangThresholdOverride"), c.stored);
        else
            preferences.removeValue(QStringLiteral("hangThresholdOverride"));
        EXPECT_DOUBLE_EQ(EnvironmentSetUp::hangThreshold(), c.threshold) << c.stored.toString().toStdString();
    }
    const std::optional<QString> support = AppURLs::applicationSupportDirectory();
    ASSERT_TRUE(support);
    EXPECT_EQ(EnvironmentSetUp::hangSnapshotFolder(), *support + QStringLiteral("/hang-snapshots"));
}

// A build without an analytics service asks the development backend for the remote settings, and
// only in the development server mode.
TEST_F(LaunchSequenceTest, TheDevelopmentBackendAnswersTheSettingsOfABuildWithoutAnAnalyticsService)
{
    if (!QByteArray(BuildConstants::analyticsKey).isEmpty() || !QByteArray(BuildConstants::analyticsHost).isEmpty())
        GTEST_SKIP() << "this build names an analytics service";
    preferences.setValue(ApiSettings::localBaseURLKey, QStringLiteral("http://127.0.0.1:4711/api/"));
    for (const char *mode : {"prod", "dev"}) {
        preferences.setValue(ApiSettings::stagingEnvironmentKey, QString::fromLatin1(mode));
        const EnvironmentSetUp::AnalyticsService service = EnvironmentSetUp::analyticsService();
        EXPECT_TRUE(service.key.isEmpty() && service.host.isEmpty()) << mode;
    }
    preferences.setValue(ApiSettings::stagingEnvironmentKey, QStringLiteral("local"));
    const EnvironmentSetUp::AnalyticsService local = EnvironmentSetUp::analyticsService();
    EXPECT_FALSE(local.key.isEmpty());
    EXPECT_EQ(local.host, QUrl(QStringLiteral("http://127.0.0.1:4711/api/analytics/")));
    preferences.removeValue(ApiSettings::stagingEnvironmentKey);
    preferences.removeValue(ApiSettings::localBaseURLKey);
}

TEST_F(LaunchSequenceTest, TraceSamplingComesFromTheRemoteSettingsElseTheFlavour)
{
    EXPECT_DOUBLE_EQ(EnvironmentSetUp::defaultTraceSamplingRate(AppFlavor::internal), 0.1);
    for (AppFlavor flavor : {AppFlavor::release, AppFlavor::debug, AppFlavor::test, AppFlavor::iOS})
        EXPECT_DOUBLE_EQ(EnvironmentSetUp::defaultTraceSamplingRate(flavor), 0.001);
    EXPECT_DOUBLE_EQ(EnvironmentSetUp::traceSamplingRate(), EnvironmentSetUp::defaultTraceSamplingRate(AppFlavor::current()));
    flags.setPayload(QStringLiteral("app_sentry_sampling"), payload(R"({"any": {"traces": 0.25}})"));
    ClientSettings::Testing::reset();
    EXPECT_DOUBLE_EQ(EnvironmentSetUp::traceSamplingRate(), 0.25);
}

TEST_F(LaunchSequenceTest, AnalyticsOnlyFromReleaseBuildsWithTheSuperProperties)
{
    for (AppFlavor flavor : AppFlavor::allCases())
        EXPECT_EQ(EnvironmentSetUp::isAnalyticsEnabled(flavor), flavor == AppFlavor::release || flavor == AppFlavor::iOS);
    const QVariantMap properties = EnvironmentSetUp::analyticsSuperProperties();
    EXPECT_EQ(properties.value(QStringLiteral("app_source")).toString(), AppSource::current().rawValue());
    EXPECT_EQ(properties.value(QStringLiteral("app_flavor")).toString(),
              EnvironmentSetUp::analyticsFlavorName(AppFlavor::current()));
    EXPECT_EQ(properties.value(QStringLiteral("app_version")).toString(), Version::current().description());
    EXPECT_EQ(EnvironmentSetUp::analyticsFlavorName(AppFlavor::iOS), QStringLiteral("ios"));
}

// The set-up installs the shared tracker and the product-analytics client as the feature-flag
// provider, and the remote client settings follow its deliveries.
TEST_F(LaunchSequenceTest, AnalyticsSetUpObservesTheRemoteClientSettings)
{
    ASSERT_EQ(AnalyticsTracker::shared(), nullptr);
    setUpAnalytics();
    EXPECT_NE(AnalyticsTracker::shared(), nullptr);
    EXPECT_EQ(&FeatureFlagProvider::shared(), static_cast<FeatureFlagProvider *>(&ProductAnalyticsClient::shared()));
    EXPECT_FALSE(ClientSettings::hasReceivedFlags());
    Q_EMIT ProductAnalyticsClient::shared().featureFlagsReceived();
    EXPECT_TRUE(ClientSettings::hasReceivedFlags());
    // A choice of appearance is recorded through the tracker.
    {
        ScopedRecordingTracker recorded;
        ThemeManager::apply(ThemeManager::AppearanceMode::dark);
        ThemeManager::apply(ThemeManager::AppearanceMode::system);
        QStringList themes;
        for (const RecordingTool::Call &call : recorded.tool->calls()) {
            if (call.kind == u"track" && call.properties.value(QStringLiteral("meta.info")).toString() == u"Theme Changed") {
                EXPECT_EQ(call.name, QStringLiteral("app_configuration"));
                EXPECT_EQ(call.properties.value(QStringLiteral("app_config")), QStringLiteral("theme"));
                EXPECT_EQ(call.properties.value(QStringLiteral("placement")), QStringLiteral("settings"));
                EXPECT_EQ(call.properties.value(QStringLiteral("meta.introduced_in")), QStringLiteral("3.3.1"));
                themes.append(call.properties.value(QStringLiteral("metadata")).toString());
            }
        }
        EXPECT_EQ(themes, (QStringList{QStringLiteral("dark"), QStringLiteral("system")}));
    }
    ThemeManager::setEventTracker({});
    AnalyticsTracker::setShared(nullptr);
    FeatureFlagProvider::setShared(&flags);
    Router::setTracker({});
}

TEST_F(LaunchSequenceTest, RequestRetriesAndTimeoutsFollowTheRemoteConfigurationWithinBounds)
{
    EXPECT_EQ(session->retryConfiguration().maxRetries, 3);
    EXPECT_DOUBLE_EQ(session->timeoutConfiguration().requestTimeout, 60);
    EXPECT_DOUBLE_EQ(session->timeoutConfiguration().resourceTimeout, 150);
    struct Case
    {
        const char *retry;
        const char *timeout;
        int maxRetries;
        double delay, request, resource;
    };
    const Case cases[] = {
            {R"({"max_retries": 5, "retry_delay": 2.5})", R"({"request": 20, "resource": 90})", 5, 2.5, 20, 90},
            {R"({"max_retries": 100000, "retry_delay": 86400})", R"({"request": 100000, "resource": 1e12})", 10, 60, 600, 3600},
            {R"({"max_retries": -4, "retry_delay": -1})", R"({"request": 0, "resource": -5})", 0, 0.1, 5, 10},
            {R"({"max_retries": 2, "retry_delay": 1})", R"({"request": 120, "resource": 30})", 2, 1, 120, 120},
    };
    for (const Case &c : cases) {
        QString retryJson = QString::fromUtf8(c.retry);
        retryJson.chop(1);
        retryJson += QStringLiteral(R"(, "max_recording_creation_retries": 5, "recording_creation_retry_delay": 2,
                                    "max_chunk_upload_retries": 5, "chunk_upload_retry_delay": 2})");
        const QString json = QStringLiteral(R"({"any": {"retry": %1, "timeout": %2, "tracking_list": []}})")
                                     .arg(retryJson, QString::fromUtf8(c.timeout));
        flags.setPayload(QStringLiteral("app_api_requests_configs"), QJsonDocument::fromJson(json.toUtf8()).object());
        ClientSettings::Testing::reset();
        SCOPED_TRACE(json.toStdString());
        const RetryConfiguration retry = session->retryConfiguration();
        EXPECT_EQ(retry.maxRetries, c.maxRetries);
        EXPECT_DOUBLE_EQ(retry.retryDelay, c.delay);
        const TimeoutConfiguration timeout = session->timeoutConfiguration();
        EXPECT_DOUBLE_EQ(timeout.requestTimeout, c.request);
        EXPECT_DOUBLE_EQ(timeout.resourceTimeout, c.resource);
    }
}

TEST_F(LaunchSequenceTest, SignInRecordsTheLoginAndSignOutResetsTheTracker)
{
    ScopedRecordingTracker tracker;
    ASSERT_TRUE(session->signIn(credentials(3600), SignInMethod::google));
    const auto calls = tracker.tool->calls();
    const auto event = std::find_if(calls.begin(), calls.end(), [](const RecordingTool::Call &call) {
        return call.kind == u"track" && call.properties.value(QStringLiteral("meta.info")).toString() == u"User Logged In";
    });
    ASSERT_NE(event, calls.end());
    EXPECT_EQ(event->properties.value(QStringLiteral("auth_method")).toString(), QStringLiteral("google"));
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [](const RecordingTool::Call &call) { return call.kind == u"login" && call.name == u"u1"; }));
    const auto resets = [&] {
        const auto all = tracker.tool->calls();
        return std::count_if(all.begin(), all.end(), [](const RecordingTool::Call &call) { return call.kind == u"reset"; });
    };
    EXPECT_EQ(resets(), 0);
    session->logout();
    EXPECT_EQ(resets(), 1);
}

// The error-report sampling is applied again on activation at most once in 600 s.
TEST_F(LaunchSequenceTest, ActivationReappliesSamplingAtMostEveryTenMinutes)
{
    delegate->handleDidBecomeActive();
    const int first = flags.reloadCount();
    EXPECT_GE(first, 1);
    clock.advance(599);
    delegate->handleDidBecomeActive();
    EXPECT_EQ(flags.reloadCount(), first);
    clock.advance(1);
    delegate->handleDidBecomeActive();
    EXPECT_EQ(flags.reloadCount(), first + 1);
}

TEST_F(LaunchSequenceTest, QuitBehaviourMigratesOnce)
{
    struct Case
    {
        std::optional<QString> stored;
        bool migrated;
        QString after;
    };
    const Case cases[] = {
            {QStringLiteral("keepInMenuBar"), false, QStringLiteral("ask")},
            {QStringLiteral("keepInMenuBar"), true, QStringLiteral("keepInMenuBar")},
            {QStringLiteral("quit"), false, QStringLiteral("quit")},
            {QStringLiteral("sometimes"), false, QStringLiteral("sometimes")},
            {std::nullopt, false, QString()},
    };
    for (const Case &c : cases) {
        preferences.removeValue(QuitBehavior::storedKey);
        if (c.stored)
            preferences.setValue(QuitBehavior::storedKey, *c.stored);
        preferences.setValue(QuitBehavior::migratedKey, c.migrated);
        QuitBehavior::migrateToTwoTierIfNeeded();
        EXPECT_EQ(preferences.value(QuitBehavior::storedKey).toString(), c.after) << c.stored.value_or("none").toStdString();
        EXPECT_TRUE(preferences.value(QuitBehavior::migratedKey).toBool());
    }
    preferences.setValue(QuitBehavior::storedKey, QStringLiteral("sometimes"));
    EXPECT_EQ(QuitBehavior::stored(), CmdQBehavior::ask);
}

// The helper link's steps run at their places in the launch: the status item before the remote
// settings are applied; the exchange, the commands and the helper after the window is marked
// visible and the system's events are observed, and before the quit-behaviour migration, the end
// of the launch and the link parked before it.
TEST_F(LaunchSequenceTest, TheHelperLinkStartsAtItsPlaceInTheLaunch)
{
    showMainWindow();
    preferences.setValue(QuitBehavior::storedKey, QStringLiteral("keepInMenuBar"));
    preferences.setValue(QuitBehavior::migratedKey, false);
    delegate->openURLs({QUrl("murvane://recap?recap_id=4")});
    const int reloadsBefore = flags.reloadCount();
    QStringList steps;
    delegate->makeStatusItem = [&] {
        steps << QStringLiteral("status item");
        EXPECT_EQ(flags.reloadCount(), reloadsBefore);
    };
    delegate->startHelperLink = [&] {
        steps << QStringLiteral("helper link");
        EXPECT_GT(flags.reloadCount(), reloadsBefore);
        EXPECT_TRUE(manager->isMainWindowVisible());
        EXPECT_EQ(preferences.value(QuitBehavior::storedKey).toString(), QStringLiteral("keepInMenuBar"));
        EXPECT_FALSE(delegate->didFinishLaunching());
        EXPECT_FALSE(model->router().selectedRecapId());
    };
    QObject::connect(delegate.get(), &AppDelegate::didFinishLaunchingChanged, delegate.get(),
                     [&] { steps << QStringLiteral("launched"); });
    delegate->launch();
    EXPECT_EQ(steps, (QStringList{QStringLiteral("status item"), QStringLiteral("helper link"), QStringLiteral("launched")}));
    EXPECT_EQ(preferences.value(QuitBehavior::storedKey).toString(), QStringLiteral("ask"));
    EXPECT_EQ(model->router().selectedRecapId(), QStringLiteral("4"));
    delegate->makeStatusItem = {};
    delegate->startHelperLink = {};
}

// Ctrl+Q and the application menu's Quit follow the stored behaviour; "ask" asks, and a remembered
// answer is kept.
TEST_F(LaunchSequenceTest, QuitFromTheApplicationFollowsTheQuitRules)
{
    int terminations = 0;
    manager->terminateHook = [&] { ++terminations; };
    int asked = 0;
    AppDelegate::QuitChoiceAnswer answer;
    delegate->quitChoicePresenter = [&] {
        ++asked;
        // A second request while the choice is on screen stacks nothing.
        delegate->requestQuit();
        return answer;
    };
    AppGroupExchange &exchange = MenuExchangeService::shared().exchange();
    struct Case
    {
        const char *name;
        QString stored;
        AppDelegate::QuitChoiceAnswer answer;
        int asks, terminations;
        bool quitsHelper;
        QString storedAfter;
    };
    using Button = AppDelegate::QuitChoiceButton;
    const Case cases[] = {
            {"ask, cancel", QStringLiteral("ask"), {Button::cancel, true}, 1, 0, false, QStringLiteral("ask")},
            {"ask, keep", QStringLiteral("ask"), {Button::keep, false}, 1, 1, false, QStringLiteral("ask")},
            {"ask, quit remembered", QStringLiteral("ask"), {Button::quit, true}, 1, 1, true, QStringLiteral("quit")},
            {"keep in menu bar", QStringLiteral("keepInMenuBar"), {}, 0, 1, false, QStringLiteral("keepInMenuBar")},
            {"quit both", QStringLiteral("quit"), {}, 0, 1, true, QStringLiteral("quit")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        preferences.setValue(QuitBehavior::storedKey, c.stored);
        exchange.setQuitCompletelyRequested(false);
        asked = 0;
        terminations = 0;
        answer = c.answer;
        delegate->requestQuit();
        delegate->requestQuit();
        scheduler.runPending();
        ASSERT_TRUE(waitUntil([&] { return !delegate->quitChoiceInProgress(); }, 1000));
        EXPECT_EQ(asked, c.asks);
        EXPECT_EQ(terminations, c.terminations);
        EXPECT_EQ(exchange.quitCompletelyRequested(), c.quitsHelper);
        EXPECT_EQ(preferences.value(QuitBehavior::storedKey).toString(), c.storedAfter);
    }
}

namespace launch_sequence_tests {
// Seen after the delegate's own filter, it keeps each quit from ending the test run.
class QuitStopper : public QObject
{
public:
    int quits = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Quit)
            return false;
        ++quits;
        return true;
    }
};
} // namespace launch_sequence_tests

// Every quit reaches the application first: one its own Quit confirmed goes through as it is; any
// other (the desktop session ending, say) runs the quit confirmation first, and then goes on.
TEST_F(LaunchSequenceTest, AQuitTheApplicationDidNotConfirmIsConfirmedFirst)
{
    // Filters run newest first: the stopper, installed before the delegate's, sees what it lets by.
    delegate.reset();
    launch_sequence_tests::QuitStopper stopper;
    qApp->installEventFilter(&stopper);
    delegate = std::make_unique<AppDelegate>();
    delegate->updater = &offlineUpdater;
    const auto confirmations = [&] {
        return log.texts().filter(QStringLiteral("External terminate request")).size();
    };

    QEvent fromTheSession(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &fromTheSession);
    EXPECT_EQ(confirmations(), 1) << "a quit from outside was not confirmed";
    EXPECT_EQ(stopper.quits, 1) << "the confirmed quit did not go on";

    manager->setIsQuitFromMenu(true);
    QEvent fromTheMenu(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &fromTheMenu);
    EXPECT_EQ(confirmations(), 1) << "a quit the application's Quit confirmed was confirmed again";
    EXPECT_EQ(stopper.quits, 2);
    qApp->removeEventFilter(&stopper);
}

// The main window's application menu has Quit on Ctrl+Q, reaching the same rules.
TEST_F(LaunchSequenceTest, TheWindowHasQuitOnCtrlQ)
{
    int terminations = 0;
    manager->terminateHook = [&] { ++terminations; };
    preferences.setValue(QuitBehavior::storedKey, QStringLiteral("keepInMenuBar"));
    MurvaneApp window({.globalModel = model.get(), .hasOnboardingModel = {}});
    ASSERT_NE(window.findChild<QAction *>(QStringLiteral("quitAction")), nullptr);
    EXPECT_EQ(window.findChild<QAction *>(QStringLiteral("quitAction"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(window.findChild<QAction *>(QStringLiteral("quitAction"))->shortcutContext(), Qt::ApplicationShortcut);
    window.findChild<QAction *>(QStringLiteral("quitAction"))->trigger();
    scheduler.runPending();
    EXPECT_TRUE(waitUntil([&] { return terminations == 1; }, 1000));
    manager->setMainWindow(nullptr);
}

// Ctrl+Q quits from any window of the program by the stored behaviour, once a key, also while
// the main window is put away (a recording started from its toolbar hides it).
TEST_F(LaunchSequenceTest, CtrlQQuitsFromAnyWindowWithTheMainWindowHidden)
{
    int terminations = 0;
    manager->terminateHook = [&] { ++terminations; };
    preferences.setValue(QuitBehavior::storedKey, QStringLiteral("keepInMenuBar"));
    MurvaneApp window({.globalModel = model.get(), .hasOnboardingModel = {}});
    struct Case
    {
        const char *what;
        bool mainWindowShown;
    };
    for (const Case &c : {Case{"the main window hidden, another window of the program active", false},
                          Case{"the main window active", true}}) {
        SCOPED_TRACE(c.what);
        terminations = 0;
        QWidget other;
        QWidget *focused = c.mainWindowShown ? static_cast<QWidget *>(&window) : &other;
        window.setVisible(c.mainWindowShown);
        focused->show();
        focused->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(focused, kHangGuardMs));
        QTest::keyClick(focused, Qt::Key_Q, Qt::ControlModifier);
        scheduler.runPending();
        EXPECT_TRUE(waitUntil([&] { return terminations > 0; }, 1000)) << "Ctrl+Q did nothing";
        for (int turn = 0; turn < 5; ++turn) {
            QCoreApplication::processEvents();
            scheduler.runPending();
        }
        EXPECT_EQ(terminations, 1) << "one key quits once";
        window.hide();
    }
    manager->setMainWindow(nullptr);
}

namespace launch_sequence_tests {

// A keyring that is locked: nothing can be read or written.
class LockedCredentialStore final : public CredentialStore
{
public:
    Result<std::optional<UserCredentials>> readCredentials() override
    {
        return failure(CommonError("The keyring is locked"));
    }
    Result<void> saveCredentials(const UserCredentials &) override { return failure(CommonError("The keyring is locked")); }
    void deleteCredentials() override { ++deletes; }

    int deletes = 0;
};

QStringList toastMessages(QWidget *window)
{
    QStringList messages;
    for (QLabel *label : window->findChildren<QLabel *>(QStringLiteral("toastMessage")))
        messages << label->text();
    return messages;
}

} // namespace launch_sequence_tests

// A keyring that refuses the sign-in's answer, or cannot be read at start, is named to the user and
// logged; the link's own failure text alone said nothing of why.
TEST_F(LaunchSequenceTest, ALockedKeyringIsNamedAndLogged)
{
    showMainWindow();
    launch_sequence_tests::LockedCredentialStore locked;
    SessionManager lockedSession({.credentialStore = &locked});
    SessionManager::setShared(&lockedSession);
    delegate->launch();
    delegate->finishMagicLinkSignIn(credentials(3600), SignInMethod::google);
    EXPECT_TRUE(waitUntil([&] { return !launch_sequence_tests::toastMessages(window.get()).isEmpty(); }, 2000));
    EXPECT_TRUE(toastTitles().contains(QStringLiteral("Could not sign you in from the link")));
    EXPECT_TRUE(launch_sequence_tests::toastMessages(window.get()).join(u'\n').contains(QStringLiteral("desktop keyring")));
    EXPECT_TRUE(log.texts().join(u'\n').contains(QStringLiteral("the desktop keyring could not be written")));
    EXPECT_FALSE(lockedSession.isAuthorized());

    // Read at start: signed out for now, told once.
    struct RecordingDelegate final : SessionManagerDelegate
    {
        QStringList titles;
        void sessionDidAuthorize(const UserCredentials &, const std::shared_ptr<Authorized::Client> &) override {}
        void sessionDidRefreshToken(const UserCredentials &, const std::shared_ptr<Authorized::Client> &) override {}
        void sessionDidLogout() override {}
        void sessionDidReceiveServerError(const QString &title, const QString &) override { titles << title; }
    } recorder;
    lockedSession.setDelegate(&recorder);
    EXPECT_FALSE(lockedSession.credentials());
    EXPECT_FALSE(lockedSession.credentials());
    EXPECT_EQ(recorder.titles, QStringList{QStringLiteral("Desktop keyring unavailable")});
    EXPECT_TRUE(log.texts().join(u'\n').contains(QStringLiteral("the desktop keyring could not be read")));
    lockedSession.setDelegate(nullptr);
    SessionManager::setShared(session.get());
}

namespace launch_sequence_tests {

// A keyring whose answer comes when the test gives it, from another thread (as the keyring's thread
// answers); the reads on the calling thread and the deletes are counted.
class LateCredentialStore final : public CredentialStore
{
public:
    ReadAnswer readCredentials() override
    {
        ++reads;
        return std::optional<UserCredentials>();
    }
    Result<void> saveCredentials(const UserCredentials &) override { return {}; }
    void deleteCredentials() override { ++deletes; }
    void readCredentialsInBackground(std::function<void(ReadAnswer)> done) override { m_done = std::move(done); }

    void answer(ReadAnswer answer)
    {
        std::thread([done = std::exchange(m_done, {}), answer = std::move(answer)] { done(answer); }).join();
    }

    int reads = 0;
    int deletes = 0;

private:
    std::function<void(ReadAnswer)> m_done;
};

} // namespace launch_sequence_tests

// A keyring that cannot be read at start signs the user out for this run only: the stored session
// is not deleted (a keyring that was only slow, or locked, has it still for the next start).
TEST_F(LaunchSequenceTest, AKeyringThatCannotBeReadAtStartKeepsTheStoredSession)
{
    launch_sequence_tests::LateCredentialStore store;
    SessionManager starting({.credentialStore = &store});
    starting.beginReadingStoredCredentials();
    GlobalViewModel root(starting);
    store.answer(failure(CommonError("The keyring did not answer")));
    ASSERT_TRUE(waitUntil([&] { return log.texts().join(u'\n').contains(QStringLiteral("the desktop keyring could not be read")); }));
    EXPECT_FALSE(root.authorizedViewModel());
    EXPECT_FALSE(starting.isAuthorized());
    EXPECT_EQ(store.deletes, 0);

    // Read on the calling thread as well (a store without a thread of its own): the same.
    launch_sequence_tests::LockedCredentialStore locked;
    SessionManager lockedSession({.credentialStore = &locked});
    GlobalViewModel lockedRoot(lockedSession);
    EXPECT_FALSE(lockedRoot.authorizedViewModel());
    EXPECT_EQ(locked.deletes, 0);
}

// The start's restore follows the keyring's answer, taken in on the main thread when it comes; until
// then nobody is signed out for good and nothing is read again on the main thread; a sign-in made
// meanwhile wins over what was stored.
TEST_F(LaunchSequenceTest, TheStartsRestoreFollowsTheKeyringsAnswer)
{
    using launch_sequence_tests::LateCredentialStore;
    {
        LateCredentialStore store;
        SessionManager starting({.credentialStore = &store});
        starting.beginReadingStoredCredentials();
        GlobalViewModel root(starting);
        QCoreApplication::processEvents();
        EXPECT_FALSE(starting.credentials());
        EXPECT_FALSE(root.authorizedViewModel());
        EXPECT_FALSE(starting.isAuthorized());
        // The window is up, and the answer signs in when it comes.
        store.answer(std::optional<UserCredentials>(credentials(3600)));
        ASSERT_TRUE(waitUntil([&] { return root.authorizedViewModel() != nullptr; }));
        EXPECT_EQ(root.authorizedViewModel()->user().id, QStringLiteral("u1"));
        EXPECT_TRUE(starting.isAuthorized());
        EXPECT_EQ(store.reads, 0);
        EXPECT_EQ(store.deletes, 0);
    }
    {
        // Nothing stored: signed out, as ever.
        LateCredentialStore store;
        SessionManager starting({.credentialStore = &store});
        starting.beginReadingStoredCredentials();
        GlobalViewModel root(starting);
        store.answer(std::optional<UserCredentials>());
        EXPECT_TRUE(waitUntil([&] { return store.deletes == 1; }));
        EXPECT_FALSE(root.authorizedViewModel());
    }
    {
        // Someone signed in while the keyring was slow: the stored session does not replace theirs.
        LateCredentialStore store;
        SessionManager starting({.credentialStore = &store});
        starting.beginReadingStoredCredentials();
        GlobalViewModel root(starting);
        UserCredentials newer = credentials(7200);
        newer.user.id = QStringLiteral("u2");
        starting.authorize(newer);
        store.answer(std::optional<UserCredentials>(credentials(3600)));
        // The answer is taken in on the main thread before anything queued after it.
        bool answerTakenIn = false;
        DispatchQueue::runOnMain(0, [&answerTakenIn] { answerTakenIn = true; });
        ASSERT_TRUE(waitUntil([&] { return answerTakenIn; }));
        ASSERT_TRUE(root.authorizedViewModel());
        EXPECT_EQ(root.authorizedViewModel()->user().id, QStringLiteral("u2"));
        EXPECT_EQ(starting.credentials()->user.id, QStringLiteral("u2"));
        EXPECT_EQ(store.deletes, 0);
    }
}

// The window is shown before the keyring answers: its first frame is the launch screen (neither the
// sign-in screen nor the signed-in window built, the signed-in window's size already), and the
// answer then brings the screen the stored session calls for; a keyring that keeps the window
// waiting leaves the sign-in screen, and a late answer still signs in.
TEST_F(LaunchSequenceTest, TheFirstFrameWaitsForNeitherTheKeyringNorTheRestore)
{
    using launch_sequence_tests::LateCredentialStore;
    enum class Answer { stored, nothing, late };
    for (const Answer answer : {Answer::stored, Answer::nothing, Answer::late}) {
        SCOPED_TRACE(int(answer));
        LateCredentialStore store;
        SessionManager starting({.credentialStore = &store});
        starting.beginReadingStoredCredentials();
        GlobalViewModel root(starting);
        ASSERT_TRUE(root.isWaitingForStoredSession());
        {
            MurvaneApp window({.globalModel = &root, .hasOnboardingModel = {}});
            bool painted = false;
            QObject::connect(&window, &MurvaneApp::firstPainted, [&] { painted = true; });
            window.show();
            ASSERT_TRUE(waitUntil([&] { return painted; }));
            EXPECT_EQ(window.mainView()->screen(), MainView::Screen::launching);
            EXPECT_FALSE(window.mainView()->signInView());
            EXPECT_FALSE(window.mainView()->authorizedView());
            EXPECT_FALSE(root.authorizedViewModel()) << "no cache store opened before the answer";
            EXPECT_EQ(window.maximumWidth(), QWIDGETSIZE_MAX) << "not the sign-in screen's fixed size";
            if (answer == Answer::late) {
                root.stopWaitingForStoredSession();
                EXPECT_EQ(window.mainView()->screen(), MainView::Screen::signIn);
                EXPECT_TRUE(window.mainView()->signInView());
            }
            store.answer(answer == Answer::nothing ? std::optional<UserCredentials>()
                                                   : std::optional<UserCredentials>(credentials(3600)));
            const MainView::Screen wanted = answer == Answer::nothing ? MainView::Screen::signIn
                                                                      : MainView::Screen::signedIn;
            EXPECT_TRUE(waitUntil([&] { return window.mainView()->screen() == wanted; }));
            EXPECT_FALSE(root.isWaitingForStoredSession());
            if (wanted == MainView::Screen::signedIn) {
                EXPECT_TRUE(window.mainView()->authorizedView());
                EXPECT_FALSE(window.mainView()->signInView());
            } else {
                EXPECT_TRUE(window.mainView()->signInView());
            }
            window.hide();
        }
        manager->setMainWindow(nullptr);
        if (starting.isAuthorized())
            starting.logout(SessionManager::StoredItem::keep);
    }
}

// The helper's "quit" link follows the stored behaviour when the helper asked for it within 15 s,
// and asks otherwise.
TEST_F(LaunchSequenceTest, TheHelpersQuitLinkFollowsTheQuitRules)
{
    showMainWindow();
    delegate->exchange = &MenuExchangeService::shared();
    delegate->launch();
    int terminations = 0;
    manager->terminateHook = [&] { ++terminations; };
    int asked = 0;
    delegate->quitChoicePresenter = [&] {
        ++asked;
        return AppDelegate::QuitChoiceAnswer{AppDelegate::QuitChoiceButton::cancel, false};
    };
    preferences.setValue(QuitBehavior::storedKey, QStringLiteral("keepInMenuBar"));
    AppGroupExchange &exchange = MenuExchangeService::shared().exchange();
    const QUrl quit = AppURLs::url(AppURLs::DeeplinkRoute::quit);
    exchange.setQuitRequestedAt(clock.now());
    delegate->openURLs({quit}, AppDelegate::LinkOrigin::helper);
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(asked, 0);
    clock.advance(20);
    exchange.setQuitRequestedAt(clock.now().addSecs(-16));
    delegate->openURLs({quit}, AppDelegate::LinkOrigin::helper);
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(asked, 1);
    delegate->exchange = nullptr;
}

// The main program reports errors when its build or its preferences give an address, as the helper
// does; without one reporting stays off and the launch goes on.
TEST_F(LaunchSequenceTest, ErrorReportingFollowsTheConfiguredAddress)
{
    ASSERT_FALSE(Log::isErrorReportingSetUp());
    if (!QString::fromUtf8(BuildConstants::errorReportAddress).isEmpty())
        GTEST_SKIP() << "this build has a report address of its own";
    setUpErrorReporting();
    EXPECT_FALSE(Log::isErrorReportingSetUp());
    EXPECT_TRUE(log.texts().join(u'\n').contains(QStringLiteral("Error reporting is off")));
    preferences.setValue(QStringLiteral("errorReportDSN"), QStringLiteral("http://key@127.0.0.1:9/1"));
    EXPECT_EQ(EnvironmentSetUp::errorReportAddress(), QStringLiteral("http://key@127.0.0.1:9/1"));
    setUpErrorReporting();
    EXPECT_TRUE(Log::isErrorReportingSetUp());
    Log::testing::resetErrorReporting();
    // The build number is in the version's description once (2.5.1-412, 2.5.1-internal.412).
    EXPECT_EQ(EnvironmentSetUp::errorReportReleaseName(), Version::current().description());
}

TEST_F(LaunchSequenceTest, TheMarkIsWrittenForTheFirstSignedInFrameOnlyWhenAsked)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString mark = folder.filePath(QStringLiteral("mark"));
    qputenv("MURVANE_FIRST_FRAME_MARK", mark.toLocal8Bit());
    {
        // The sign-in screen: no mark.
        MurvaneApp window({.globalModel = model.get(), .hasOnboardingModel = {}});
        FirstFrameMark::installIfAsked(&window);
        bool painted = false;
        QObject::connect(&window, &MurvaneApp::firstPainted, [&] { painted = true; });
        window.show();
        ASSERT_TRUE(waitUntil([&] { return painted; }));
        spinFor(50);
        EXPECT_FALSE(QFile::exists(mark));
    }
    Authorized::MurvaneUser user;
    user.id = QStringLiteral("u1");
    user.name = QStringLiteral("Sam Sample");
    model->sessionDidAuthorize(UserCredentials{.user = user}, nullptr);
    {
        MurvaneApp window({.globalModel = model.get(), .hasOnboardingModel = {}});
        FirstFrameMark::installIfAsked(&window);
        window.resize(1200, 760);
        window.show();
        QByteArray written;
        ASSERT_TRUE(waitUntil([&] {
            QFile file(mark);
            written = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return written.endsWith('\n');
        }));
        const QList<QByteArray> lines = written.trimmed().split('\n');
        ASSERT_EQ(lines.size(), 3) << written.toStdString();
        const QList<QByteArray> fields = lines.at(0).split(' ');
        ASSERT_EQ(fields.size(), 4) << written.toStdString();
        EXPECT_NEAR(fields.at(0).toDouble(), QDateTime::currentSecsSinceEpoch(), 600);
        EXPECT_GE(fields.at(1).toLong(), fields.at(2).toLong()) << "the peak is at least the size at the frame";
        EXPECT_GT(fields.at(3).toInt(), 10) << "the window's widgets";
        // Then the libraries loaded by the frame, by their file names.
        const QList<QByteArray> libraries = lines.at(1).split(' ');
        EXPECT_EQ(libraries.at(0), "libraries");
        EXPECT_TRUE(std::any_of(libraries.begin(), libraries.end(),
                                [](const QByteArray &name) { return name.startsWith("libQt6Widgets.so.6"); }))
                << lines.at(1).toStdString();
        // Then the steps up to the frame, each named, in the order taken and none after the frame.
        const QList<QByteArray> steps = lines.at(2).split(' ');
        ASSERT_EQ(steps.at(0), "steps");
        QStringList names;
        double before = 0;
        for (qsizetype index = 1; index < steps.size(); ++index) {
            const QList<QByteArray> step = steps.at(index).split('=');
            ASSERT_EQ(step.size(), 2) << lines.at(2).toStdString();
            names.append(QString::fromUtf8(step.at(0)));
            EXPECT_GE(step.at(1).toDouble(), before) << "steps in the order taken: " << lines.at(2).toStdString();
            EXPECT_LE(step.at(1).toDouble(), fields.at(0).toDouble()) << "a step after the frame: " << lines.at(2).toStdString();
            before = step.at(1).toDouble();
        }
        EXPECT_TRUE(names.contains(QStringLiteral("signed-in-view-made"))) << lines.at(2).toStdString();
        EXPECT_TRUE(names.contains(QStringLiteral("signed-in-view-painted"))) << lines.at(2).toStdString();
        spinFor(50);
        window.update();
        spinFor(50);
        QFile file(mark);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), written) << "one mark, for the first frame only";
    }
    qunsetenv("MURVANE_FIRST_FRAME_MARK");
    manager->setMainWindow(nullptr);
}

// The program's start makes of the signed-in view only what Home's first frame shows: the content
// column's list, the detail column and the search's panel follow that frame, made once.
// Signed in, with the program's own way of making the signed-in view.
class DeferredSignedInViewTest : public LaunchSequenceTest
{
protected:
    DeferredSignedInViewTest()
    {
        AuthorizedView::setBuildsHiddenPartsAfterFirstPaint(true);
        Authorized::MurvaneUser user;
        user.id = QStringLiteral("u1");
        user.name = QStringLiteral("Sam Sample");
        model->sessionDidAuthorize(UserCredentials{.user = user}, nullptr);
    }
    ~DeferredSignedInViewTest() override
    {
        AuthorizedView::setBuildsHiddenPartsAfterFirstPaint(false);
        manager->setMainWindow(nullptr);
    }
};

TEST_F(DeferredSignedInViewTest, TheSignedInViewMakesWhatHomeDoesNotShowAfterItsFirstPaint)
{
    MurvaneApp window({.globalModel = model.get(), .hasOnboardingModel = {}});
    AuthorizedView *view = window.mainView()->authorizedView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->findChild<NotesList::ContentListView *>(), nullptr) << "the content list, made before Home's frame";
    EXPECT_EQ(view->findChild<Detail::DetailPanelView *>(), nullptr) << "the detail column, made before Home's frame";
    bool painted = false;
    launch_sequence_tests::PaintWatch watch([&](QWidget *widget) {
        if (widget == view)
            painted = true;
    });
    window.resize(1200, 760);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return view->findChild<Detail::DetailPanelView *>() != nullptr; }))
            << "the hidden parts were never made";
    EXPECT_TRUE(painted) << "made before the view's first paint";
    const auto lists = view->findChildren<NotesList::ContentListView *>();
    EXPECT_EQ(lists.size(), 1);
    EXPECT_EQ(view->findChildren<Detail::DetailPanelView *>().size(), 1);
    EXPECT_TRUE(view->findChild<QWidget *>(QStringLiteral("homeArea"))->isVisible()) << "Home stays on the screen";
    // Another section shows the list made after the frame, not a second one.
    model->router().setSelectedSidebarSection(SidebarSection::notes);
    ASSERT_TRUE(waitUntil([&] { return !lists.isEmpty() && lists.first()->isVisible(); }))
            << "the content list is not shown in the library section";
    EXPECT_EQ(view->findChildren<NotesList::ContentListView *>().size(), 1);
    window.hide();
}

// A section other than Home asked for before the view is painted (a link at the start) has its
// list at once.
TEST_F(DeferredSignedInViewTest, ASectionOtherThanHomeMakesTheHiddenPartsAtOnce)
{
    MurvaneApp window({.globalModel = model.get(), .hasOnboardingModel = {}});
    AuthorizedView *view = window.mainView()->authorizedView();
    ASSERT_NE(view, nullptr);
    model->router().setSelectedSidebarSection(SidebarSection::notes);
    EXPECT_EQ(view->findChildren<NotesList::ContentListView *>().size(), 1);
    EXPECT_EQ(view->findChildren<Detail::DetailPanelView *>().size(), 1);
}

// A restart whose backend answers the first list of recordings late: the launch screen stays until
// Home's setup count is known, and the first frame of the signed-in window is the settled Home, its
// toolbar in place above it (before, Home was painted with the recording step open and no toolbar,
// then blank, then settled and pushed down). Home made again shows its pieces in the same turn.
TEST_F(LaunchSequenceTest, ARestartPaintsTheSettledHomeAsItsFirstSignedInFrame)
{
    using launch_sequence_tests::LateCredentialStore;
    auto previewsHeld = std::make_shared<test::HttpHold>();
    const QByteArray previews = R"({"data":[{"id":"r1","time":"2026-03-04T09:00:00Z","version":1,)"
                                R"("title":"Planning","duration":1800,"progress":{"recording":{"status":"completed","pct":100},)"
                                R"("transcript":{"status":"completed","pct":100},"summary":{"status":"completed","pct":100}}}]})";
    backend.on("GET", QStringLiteral("/api/recording/preview"), test::HttpReply::json(200, previews).heldBy(previewsHeld));
    backend.setFallback([](const test::HttpRequest &) { return test::HttpReply::json(200, R"({"data":[]})"); });
    // The model's queued work runs on the fake scheduler: it runs as the waits go.
    const auto settled = [this](const std::function<bool()> &condition) {
        return waitUntil([&] {
            scheduler.advance(0.01);
            return condition();
        });
    };
    LateCredentialStore store;
    SessionManager starting({.credentialStore = &store});
    starting.beginReadingStoredCredentials();
    GlobalViewModel root(starting);
    {
        MurvaneApp window({.globalModel = &root, .hasOnboardingModel = {}});
        window.resize(1200, 760);
        bool painted = false;
        QObject::connect(&window, &MurvaneApp::firstPainted, [&] { painted = true; });
        window.show();
        ASSERT_TRUE(waitUntil([&] { return painted; }));

        // What each paint of the signed-in view met.
        struct Frame
        {
            bool countKnown = false;
            bool recordingStepDone = false;
        };
        std::vector<Frame> frames;
        launch_sequence_tests::PaintWatch watch([&](QWidget *painted) {
            HomeSetupModel *setup = root.authorizedViewModel() ? root.authorizedViewModel()->homeSetupModel() : nullptr;
            if (painted == window.mainView()->authorizedView())
                frames.push_back({.countKnown = setup && setup->isCountKnown(),
                                  .recordingStepDone = setup && setup->completed().contains(HomeSetupStep::firstRecording)});
        });
        // The toolbar as the signed-in view is made, before the event loop's next turn paints it.
        std::optional<bool> toolbarInPlace;
        QObject::connect(window.mainView(), &MainView::screenChanged, &window, [&](MainView::Screen screen) {
            if (screen != MainView::Screen::signedIn || toolbarInPlace)
                return;
            auto *toolbar = window.findChild<QToolBar *>();
            AuthorizedView *view = window.mainView()->authorizedView();
            toolbarInPlace = toolbar && view && toolbar->isVisible()
                    && view->mapTo(&window, QPoint(0, 0)).y() >= toolbar->geometry().bottom();
        });
        UserCredentials stored = credentials(3600);
        stored.user.settings.connectors = QList<Authorized::Connector>{};
        store.answer(std::optional<UserCredentials>(stored));
        ASSERT_TRUE(settled([&] { return previewsHeld->waiting() == 1; }));
        for (int turn = 0; turn < 10; ++turn) {
            scheduler.advance(0.01);
            spinFor(10);
        }
        EXPECT_EQ(window.mainView()->screen(), MainView::Screen::launching) << "Home is not known yet";
        EXPECT_FALSE(window.mainView()->authorizedView());
        EXPECT_TRUE(frames.empty());
        // The signed-in view is made while the answer is awaited, behind the launch screen.
        const QPointer<AuthorizedView> madeAhead = window.mainView()->findChild<AuthorizedView *>();
        ASSERT_TRUE(madeAhead) << "the signed-in view made during the wait";
        EXPECT_FALSE(madeAhead->isVisible()) << "hidden until Home is known";
        previewsHeld->release();
        ASSERT_TRUE(settled([&] { return !frames.empty(); }));
        EXPECT_EQ(window.mainView()->authorizedView(), madeAhead.data()) << "the view made ahead is the one shown";
        const Frame &first = frames.front();
        EXPECT_TRUE(first.countKnown);
        EXPECT_TRUE(first.recordingStepDone) << "the recording step as the answer has it";
        EXPECT_EQ(toolbarInPlace, std::optional<bool>(true)) << "shown and laid out with the signed-in view";
        QImage shot(window.size(), QImage::Format_ARGB32_Premultiplied);
        window.render(&shot);
        QDir().mkpath(QDir::currentPath() + QStringLiteral("/rendered/launch"));
        EXPECT_TRUE(shot.save(QDir::currentPath() + QStringLiteral("/rendered/launch/restart-first-home.png")));

        // Home made again: its new pieces show at once, not on a later turn that a paint can precede.
        auto *home = window.findChild<Home::HomeView *>();
        ASSERT_TRUE(home);
        home->rebuild();
        const QList<QWidget *> pieces = home->column()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [](QWidget *piece) { return piece->isVisible(); }));
        window.hide();
    }
    manager->setMainWindow(nullptr);
    if (starting.isAuthorized())
        starting.logout(SessionManager::StoredItem::keep);
}

// The launch hands the image proxy its settings: a server-resized image is then fetched scaled,
// through an address of the configured proxy signed with the configured key and salt, and no
// error says they are missing.
TEST_F(LaunchSequenceTest, TheImageProxyIsSetUpWithTheDeploymentsKeyAndSalt)
{
    ImageProxy::testing::reset();
    const auto forget = qScopeGuard([] { ImageProxy::testing::reset(); });
    setUpImageProxy({QUrl(QStringLiteral("https://proxy.example.test")), QStringLiteral("0a0b0c0d"), QStringLiteral("ff01")});
    const QUrl source(QStringLiteral("https://images.example.com/logo.png"));
    const QUrl proxied = Url::imageProxyOrSelf(source, QSizeF(64, 64));
    ASSERT_NE(proxied, source) << "the image would be fetched whole";
    EXPECT_EQ(proxied.host(), QStringLiteral("proxy.example.test"));
    const QByteArray path = "rs:fill:64:64/dpr:2/"
            + source.toString(QUrl::FullyEncoded).toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
            + ".png";
    const QByteArray signature = QMessageAuthenticationCode::hash(QByteArray::fromHex("ff01") + '/' + path,
                                                                  QByteArray::fromHex("0a0b0c0d"), QCryptographicHash::Sha256)
                                         .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    EXPECT_EQ(proxied.toString(QUrl::FullyEncoded),
              QStringLiteral("https://proxy.example.test/") + QString::fromLatin1(signature + '/' + path));
    EXPECT_FALSE(log.texts().join(u'\n').contains(QStringLiteral("should be set on launch")));
}

namespace launch_sequence_tests {

// The error reports say whether the main window is on screen: on activation and whenever it is
// hidden or shown again; a window too small to be the main window is never reported.
TEST_F(LaunchSequenceTest, ErrorReportsTellWhetherTheMainWindowIsOnScreen)
{
    ErrorReportContextService &context = ErrorReportContextService::shared();
    const auto previousSink = context.tagSink;
    QStringList visibility;
    context.tagSink = [&](const QString &value, const QString &key) {
        if (key == u"main_window_visible")
            visibility.append(value);
    };
    const auto restore = qScopeGuard([&] { context.tagSink = previousSink; });

    showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kHangGuardMs)) << "the main window never came on screen";
    visibility.clear();
    delegate->handleDidBecomeActive();
    EXPECT_EQ(visibility, QStringList{QStringLiteral("yes")}) << "activation reports the shown window";

    visibility.clear();
    window->hide();
    QCoreApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return visibility.contains(QStringLiteral("no")); }))
            << "hiding reports it; seen " << visibility.join(u',').toStdString();
    visibility.clear();
    window->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return visibility.contains(QStringLiteral("yes")); }))
            << "showing it again reports it; seen " << visibility.join(u',').toStdString();

    auto small = std::make_unique<QWidget>();
    small->resize(400, 300);
    small->show();
    manager->setMainWindow(small.get());
    visibility.clear();
    delegate->handleDidBecomeActive();
    EXPECT_TRUE(visibility.isEmpty()) << visibility.join(u',').toStdString();
    manager->setMainWindow(window.get());
}

} // namespace launch_sequence_tests
