// Links into the application: parked before launch, drained after it, checked, routed to the router
// or to their actions; the web sign-in's "auth" link.
#include "AppTestSupport.h"

#include "../../../../Packages/MurvaneAnalytics/Tests/AnalyticsTestSupport.h"

#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/PendingIntegrationConnection.h"
#include "Murvane/Chat/ChatMessage.h"
#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotViewModel.h"
#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/SignIn/PendingSignIn.h"
#include "Murvane/UIKit/AutoRecordingSnooze.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include "MurvaneCore/Bundle.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneUI/Controls/Alert.h"

#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {
// Gives the tests a running application whose parts they drive by hand: links go in through
// `delegate`, time moves through `scheduler` and `clock`, and results are read from `model`,
// `backend`, `log` and `window`. PendingSignIn is shared by the whole process, so it is reset on
// both sides of a test. Otherwise a sign-in begun in one test could let an "auth" link through in
// the next. A test that needs the other shared wait, PendingIntegrationConnection, resets it
// itself.
class DeepLinkHandling : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        PendingSignIn::shared().reset();
    }
    void TearDown() override
    {
        // The shared wait is cleared first, while the application of the base fixture still
        // stands: the reverse of the order in SetUp.
        PendingSignIn::shared().reset();
        AppFixture::TearDown();
    }
};
} // namespace

// Before launch there is room for one link, and handleDeeplink overwrites it: recap 1 is parked,
// recap 2 replaces it, and launch() routes 2. The window is shown first so that launch() can route
// at once, without the timed checks that the tests below step through.
TEST_F(DeepLinkHandling, OnlyTheLastEarlyLinkIsHandledAfterLaunch)
{
    showMainWindow();
    delegate->handleDeeplink(QUrl("murvane://recap?recap_id=1"));
    delegate->handleDeeplink(QUrl("murvane://recap?recap_id=2"));
    // Nothing may reach the router before launch(). Without this check, a delegate that routed
    // both links immediately would also end at recap 2 and pass.
    EXPECT_FALSE(model->router().selectedRecapId());
    delegate->launch();
    EXPECT_EQ(model->router().selectedRecapId(), QStringLiteral("2"));
}

// The early rule is the opposite of handleDeeplink's: of a list given before launch, the first
// link is the one kept.
TEST_F(DeepLinkHandling, OpenURLsKeepsTheFirstBeforeLaunchAndHandlesAllAfter)
{
    showMainWindow();
    const QList<QUrl> links{QUrl("murvane://recap?recap_id=1"), QUrl("murvane://recap?recap_id=2"),
                            QUrl("murvane://recording?recording_id=3")};
    delegate->openURLs(links);
    delegate->launch();
    EXPECT_EQ(model->router().selectedRecapId(), QStringLiteral("1"));
    // The same list after launch is worked through in order: recap 1, recap 2, then recording 3.
    // Selecting the recording clears the recap selection, so the end state shows the last link and
    // no recap.
    delegate->openURLs(links);
    EXPECT_EQ(model->router().selectedRecordingId(), QStringLiteral("3"));
    EXPECT_FALSE(model->router().selectedRecapId());
}

// No window is shown here, so the parked link has to wait. Checks are 0.1 s apart on the test's
// scheduler, and the twentieth gives up waiting and routes the link anyway, about 2 s after
// launch, with one log line to say so.
TEST_F(DeepLinkHandling, ParkedLinkWaitsForTheWindowAtMostTwentyChecks)
{
    delegate->handleDeeplink(QUrl("murvane://recap?recap_id=7"));
    delegate->launch();
    // Runs for checks 1 to 19, which is 1.9 s without a selection; the advance after the loop is
    // the twentieth. The assertion stops at the first early selection and prints which check it
    // was.
    for (int check = 1; check < 20; ++check) {
        scheduler.advance(0.1);
        ASSERT_FALSE(model->router().selectedRecapId()) << check;
    }
    scheduler.advance(0.1);
    EXPECT_EQ(model->router().selectedRecapId(), QStringLiteral("7"));
    EXPECT_TRUE(log.texts().filter("no window after 20 attempts — running anyway").size() == 1);
}

// Three checks pass without a window; it appears after 0.3 s, and the check at 0.4 s finds it. The
// empty log filter tells this path from the one that gives up after twenty.
TEST_F(DeepLinkHandling, ParkedLinkRunsOnceTheWindowExists)
{
    delegate->handleDeeplink(QUrl("murvane://recap?recap_id=7"));
    delegate->launch();
    scheduler.advance(0.3);
    showMainWindow();
    scheduler.advance(0.1);
    EXPECT_EQ(model->router().selectedRecapId(), QStringLiteral("7"));
    EXPECT_TRUE(log.texts().filter("running anyway").isEmpty());
}

// The permission table is asked directly, with no launch or window. "auth" depends on the session:
// open to the desktop while signed out, refused once signed in, even from the helper. Toggling or
// stopping a recording, logging out and quitting depend on the origin and are refused to the
// desktop. Plain navigation, such as settings or a recording, is open to the desktop.
TEST_F(DeepLinkHandling, WhoMayAsk)
{
    using Route = AppURLs::DeeplinkRoute;
    using Origin = AppDelegate::LinkOrigin;
    const struct
    {
        Route route;
        Origin origin;
        bool signedIn;
        bool allowed;
    } cases[] = {
            {Route::auth, Origin::desktop, false, true},
            {Route::auth, Origin::desktop, true, false},
            {Route::auth, Origin::helper, true, false},
            {Route::toggleRecording, Origin::desktop, true, false},
            {Route::toggleRecording, Origin::helper, true, true},
            {Route::stopRecordingMenu, Origin::desktop, true, false},
            {Route::logout, Origin::desktop, true, false},
            {Route::logout, Origin::helper, true, true},
            {Route::quit, Origin::desktop, true, false},
            {Route::quit, Origin::helper, true, true},
            {Route::settings, Origin::desktop, true, true},
            {Route::recording, Origin::desktop, false, true},
    };
    // The route's name is added to the failure text, since the line number is the same for every
    // row.
    for (const auto &c : cases)
        EXPECT_EQ(AppDelegate::isAllowed(c.route, c.origin, c.signedIn), c.allowed)
                << AppURLs::rawValue(c.route).toStdString();
}

TEST_F(DeepLinkHandling, RefusedLinksChangeNothingAndLogOnlyTheRoute)
{
    showMainWindow();
    delegate->launch();
    // Three ways to malform a link to a real route (a repeated parameter, the route in the path
    // instead of the host, a fragment), then a foreign scheme. The last two are well formed, but
    // they are not passed as the helper's, and WhoMayAsk refuses both routes to the desktop.
    const QStringList refused{"murvane://recording?recording_id=1&recording_id=2",
                              "murvane:///recording?recording_id=1",
                              "murvane://recording?recording_id=1#x",
                              "https://example.com/recording",
                              "murvane://quit",
                              "murvane://logout"};
    for (const QString &link : refused)
        delegate->openURLs({QUrl(link)});
    EXPECT_FALSE(model->router().selectedRecordingId());
    EXPECT_FALSE(model->showSignOutConfirm());
    // A lower bound, so a refusal may write more than one matching line.
    EXPECT_TRUE(log.texts().filter("refused").size() >= refused.size());
    // The first three links carry recording_id, so finding that word in the log would mean that a
    // link's query had been written out with the refusal.
    for (const QString &text : log.texts())
        EXPECT_FALSE(text.contains("recording_id")) << text.toStdString();
}

// The helper opens the application with a link that names no route when it only wants it forward
// ("Open Murvane", a prepared start, a quit or an admin request left in the exchange).
TEST_F(DeepLinkHandling, ALinkWithoutARouteBringsTheMainWindowForwardAndIsNotRefused)
{
    showMainWindow();
    delegate->launch();
    const struct
    {
        // Here `forward` stands for two results at once: the window becomes visible and no refusal
        // is logged. An empty host with an empty path or a lone "/" counts as naming no route,
        // under either of the application's schemes. A fragment, a real path, a foreign scheme or
        // an unknown host makes it a refused link.
        QString link;
        bool forward;
    } cases[] = {
            {QStringLiteral("murvane://?analytics_placement=menubar"), true},
            {QStringLiteral("murvane://"), true},
            {QStringLiteral("murvane:///?analytics_placement=menubar"), true},
            {Bundle::alternateURLScheme() + QStringLiteral("://?analytics_placement=menubar"), true},
            {QStringLiteral("murvane://?analytics_placement=menubar#x"), false},
            {QStringLiteral("murvane:///recording?recording_id=1"), false},
            {QStringLiteral("https://?analytics_placement=menubar"), false},
            {QStringLiteral("murvane://nowhere?analytics_placement=menubar"), false},
    };
    for (const auto &c : cases) {
        // Hidden again for each row, so that a visible window can only come from this row's link.
        window->hide();
        // The log keeps growing over the rows, so refusals are compared with the count from just
        // before the link.
        const qsizetype refusedBefore = log.texts().filter("refused").size();
        delegate->openURLs({QUrl(c.link)}, AppDelegate::LinkOrigin::helper);
        EXPECT_EQ(window->isVisible(), c.forward) << c.link.toStdString();
        EXPECT_EQ(log.texts().filter("refused").size() == refusedBefore, c.forward) << c.link.toStdString();
    }
    EXPECT_FALSE(model->router().selectedRecordingId());
}

// Follows one web sign-in from end to end: begin() opens the wait, the "auth" link brings the
// tokens, the account is fetched with them, and only then does authorizedViewModel() exist. Links
// that arrive before and after this must leave the session as it was.
TEST_F(DeepLinkHandling, WebSignInThroughTheAuthLink)
{
    backend.on("GET", "/api/account", HttpReply::json(200, sampleUserJson()));
    showMainWindow();
    delegate->launch();
    // A link that no sign-in of ours waits for changes nothing, and asks nobody.
    delegate->openURLs({QUrl("murvane://auth?access_token=tok-X&refresh_token=tok-Y&auth_method=Google")});
    // Lets the event loop run, so that a request sent by mistake has time to arrive. Checked at
    // once, a count of zero would prove little.
    QTest::qWait(50);
    EXPECT_EQ(backend.requestCount(), 0);
    EXPECT_FALSE(model->authorizedViewModel());
    EXPECT_EQ(log.texts().filter("refused 'auth'").size(), 1);

    PendingSignIn::shared().begin();
    delegate->openURLs({QUrl("murvane://auth?access_token=tok-A&refresh_token=tok-R&auth_method=Google")});
    ASSERT_TRUE(waitUntil([&] { return model->authorizedViewModel() != nullptr; }, 60000));
    EXPECT_EQ(model->authorizedViewModel()->user().name, u"Sam Sample");
    // The first request already carries the link's access token, so the account that signs in is
    // the one the token belongs to.
    EXPECT_EQ(backend.requests().first().header("Authorization"), "Bearer tok-A");
    EXPECT_EQ(session->credentials()->refreshToken.token, u"tok-R");
    // 45 and 90 days from now.
    EXPECT_EQ(clock.now().secsTo(session->credentials()->accessToken.expiration), 3'888'000);
    // In seconds, 45 × 86,400 = 3,888,000 for the access token and 90 × 86,400 = 7,776,000 for the
    // refresh token. Exact equality works because the test's clock has not been moved since the
    // sign-in.
    EXPECT_EQ(clock.now().secsTo(session->credentials()->refreshToken.expiration), 7'776'000);
    // Tokens never reach the log.
    for (const QString &text : log.texts())
        EXPECT_FALSE(text.contains("tok-") || text.contains("access_token")) << text.toStdString();

    // Signed in: another account's link is refused without asking the backend, even while a
    // sign-in is pending again. (The signed-in graph loads its lists and the account itself: the
    // sign-in's fetch and the profile's.)
    const auto accountFetches = [&] {
        // Held in a local so that both iterators below come from the same list.
        const QList<HttpRequest> requests = backend.requests();
        return std::count_if(requests.cbegin(), requests.cend(),
                             [](const HttpRequest &request) { return request.path == QStringLiteral("/api/account"); });
    };
    // Both expected fetches must be in before the next link is opened. A late profile fetch would
    // otherwise raise the count and look like a request caused by the refused link.
    ASSERT_TRUE(waitUntil([&] { return accountFetches() == 2; }));
    // With a sign-in pending again, the missing wait cannot be the reason for the refusal; being
    // signed in is.
    PendingSignIn::shared().begin();
    delegate->openURLs({QUrl("murvane://auth?access_token=other&refresh_token=other")});
    QTest::qWait(50);
    EXPECT_EQ(accountFetches(), 2);
    // Covers requests to any path, not just the account fetches counted above.
    for (const HttpRequest &request : backend.requests())
        EXPECT_NE(request.header("Authorization"), "Bearer other");
    EXPECT_EQ(model->authorizedViewModel()->user().name, u"Sam Sample");
}

// Three links carry the test: one after the wait has run out, one with an error that uses up a
// fresh wait, and one with good tokens that then finds no wait left.
TEST_F(DeepLinkHandling, AuthLinkIsTakenOnceAndOnlyWhileTheSignInWaits)
{
    backend.on("GET", "/api/account", HttpReply::json(200, sampleUserJson()));
    showMainWindow();
    delegate->launch();
    // Started too long ago: the wait is over.
    PendingSignIn::shared().begin();
    // One step past the lifetime, so the wait has clearly ended and this link is refused despite
    // its complete tokens.
    clock.advance(PendingSignIn::lifetime + 1);
    delegate->openURLs({QUrl("murvane://auth?access_token=tok-A&refresh_token=tok-R")});
    // Taken once: a failed answer ends the wait, and the next link finds none.
    PendingSignIn::shared().begin();
    delegate->openURLs({QUrl("murvane://auth?error_msg=Denied")});
    delegate->openURLs({QUrl("murvane://auth?access_token=tok-A&refresh_token=tok-R")});
    QTest::qWait(50);
    EXPECT_EQ(backend.requestCount(), 0);
    EXPECT_EQ(toastTitles(), QStringList{"Denied"});
    // The two refusals are the late link and the one after "Denied". The error link itself was
    // accepted, which is why its toast is the only one, and neither token link reached the
    // backend.
    EXPECT_EQ(log.texts().filter("refused 'auth'").size(), 2);
    EXPECT_FALSE(model->authorizedViewModel());
}

// Goes through the failures in a fixed order, because toasts and events pile up and later checks
// count or index into them. begin() comes before each link since an answer, even a failed one,
// ends the wait; without it the link would be refused and not reported as a failed sign-in.
TEST_F(DeepLinkHandling, WebSignInFailures)
{
    backend.on("GET", "/api/account",
               HttpReply::json(401, R"({"error":{"code":2002,"error":"invalid access token"}})"));
    showMainWindow();
    delegate->launch();
    ScopedRecordingTracker tracker;
    // Each failure is one account event naming the method and why.
    const auto failures = [&] {
        // Rebuilt from all recorded calls each time, as "method reason" strings, for example
        // "email missing_tokens". Other tracked calls are skipped, so the positions used below
        // count failures alone.
        QStringList seen;
        for (const RecordingTool::Call &call : tracker.tool->calls()) {
            if (call.kind != u"track" || call.properties.value("meta.info").toString() != u"Magic Link Auth Failed")
                continue;
            EXPECT_EQ(call.name, QStringLiteral("app_account"));
            EXPECT_EQ(call.properties.value("meta.introduced_in").toString(), QStringLiteral("3.1.0"));
            EXPECT_EQ(call.properties.value("feature").toString(), QStringLiteral("login"));
            seen << call.properties.value("auth_method").toString() + u' ' + call.properties.value("error").toString();
        }
        return seen;
    };

    // The error text is shown as plain text, never as markup.
    PendingSignIn::shared().begin();
    // The text decodes to <b>No</b>. The error wins although both tokens are present: no request
    // is made, as the count of zero after the next link confirms.
    delegate->openURLs({QUrl("murvane://auth?error_msg=%3Cb%3ENo%3C%2Fb%3E&access_token=a&refresh_token=r")});
    EXPECT_EQ(toastTitles(), QStringList{"<b>No</b>"});
    for (QLabel *label : window->findChildren<QLabel *>(QStringLiteral("toastTitle")))
        EXPECT_EQ(label->textFormat(), Qt::PlainText);

    PendingSignIn::shared().begin();
    // A lone access token is not enough. Without an auth_method the event names the method
    // "email".
    delegate->openURLs({QUrl("murvane://auth?access_token=a")});
    EXPECT_TRUE(toastTitles().contains("Could not sign you in from the link"));
    EXPECT_EQ(backend.requestCount(), 0);

    // An empty error text with both tokens: the tokens are used.
    PendingSignIn::shared().begin();
    delegate->openURLs({QUrl("murvane://auth?error_msg=&access_token=a&refresh_token=r")});
    // The tokens are sent this time and the backend answers 401, so this failure arrives later
    // than the first two and has to be waited for, first the request, then the third toast.
    ASSERT_TRUE(backend.waitForRequests(1, 60000));
    ASSERT_TRUE(waitUntil([&] { return toastTitles().size() == 3; }, 60000));
    EXPECT_FALSE(model->authorizedViewModel());
    ASSERT_TRUE(waitUntil([&] { return failures().size() == 3; })) << failures().join(u'\n').toStdString();
    const QStringList seen = failures();
    EXPECT_EQ(seen.mid(0, 2), (QStringList{"email <b>No</b>", "email missing_tokens"}));
    // "email " is six characters long, so a size above 6 asks for some reason after the method
    // without fixing its wording.
    EXPECT_TRUE(seen.at(2).startsWith(u"email ") && seen.at(2).size() > 6) << seen.at(2).toStdString();

    // A method the web names in any case is kept; an unknown one is e-mail.
    PendingSignIn::shared().begin();
    delegate->openURLs({QUrl("murvane://auth?auth_method=Google&error_msg=Denied")});
    PendingSignIn::shared().begin();
    delegate->openURLs({QUrl("murvane://auth?auth_method=github&refresh_token=r")});
    // Skips the three failures already checked. "Google" is recorded as "google", while "github"
    // falls back to "email"; its link also lacks the access token, hence missing_tokens.
    EXPECT_EQ(failures().mid(3), (QStringList{"google Denied", "email missing_tokens"}));
}

// Carries the recording links through to the sessions in the recording model, where WhoMayAsk
// stops at the permission. The steps build on each other: a refused start, a start, a repeated
// start that adds no session, then a stop that turns into a question.
TEST_F(DeepLinkHandling, RecordingLinksFromTheHelperReachTheRecordingControl)
{
    showMainWindow();
    delegate->launch();
    const UserCredentials signedIn = credentials(3600);
    // Signs in directly, without the "auth" link, so the signed-in graph exists as soon as this
    // returns.
    model->sessionDidAuthorize(signedIn, std::make_shared<Authorized::Client>(signedIn, nullptr));
    AuthorizedViewModel *graph = model->authorizedViewModel();
    ASSERT_TRUE(graph && graph->recordingModel() && graph->recordingController());
    // The lists load at sign-in.
    EXPECT_TRUE(waitUntil([&] {
        const QList<HttpRequest> requests = backend.requests();
        return std::any_of(requests.cbegin(), requests.cend(), [](const HttpRequest &request) {
            return request.path == QStringLiteral("/api/recording/preview");
        });
    }));

    delegate->handleDeeplink(QUrl("murvane://toggle_recording"), AppDelegate::LinkOrigin::desktop);
    EXPECT_TRUE(graph->recordingModel()->recordingSessions().isEmpty()) << "only the helper may start one";
    delegate->handleDeeplink(QUrl("murvane://toggle_recording?recording_type=calendar"),
                             AppDelegate::LinkOrigin::helper);
    EXPECT_EQ(graph->recordingModel()->recordingSessions().size(), 1);
    delegate->handleDeeplink(QUrl("murvane://toggle_recording"), AppDelegate::LinkOrigin::helper);
    EXPECT_EQ(graph->recordingModel()->recordingSessions().size(), 1) << "a second start hands back the first";
    // A recording under 30 s is not stopped at once: the copilot asks first.
    delegate->handleDeeplink(QUrl("murvane://stop_recording"), AppDelegate::LinkOrigin::helper);
    // This log line would mark a stop carried out at once, so its absence shows that the link led
    // to the question instead.
    EXPECT_EQ(log.texts().filter("Stop recording requested (Placement: menubar").size(), 0);
    // The question may already be showing in the notch or still be pending in the copilot's view
    // model; either one counts.
    EXPECT_TRUE(graph->copilot()->notchHost().model().isConfirmingShortStop()
                || graph->copilot()->viewModel().pendingShortStop());

    // Signing out takes the sessions down with the graph.
    model->sessionDidLogout();
    EXPECT_FALSE(model->authorizedViewModel());
    EXPECT_FALSE(model->isRecordingInProgress());
}

// The helper's recording and reminder links are recorded as deep-link events when the delegate
// takes them, as the analytics service receives them; a refused link records nothing.
TEST_F(DeepLinkHandling, TheHelpersRecordingAndReminderLinksAreRecorded)
{
    showMainWindow();
    delegate->launch();
    const UserCredentials signedIn = credentials(3600);
    model->sessionDidAuthorize(signedIn, std::make_shared<Authorized::Client>(signedIn, nullptr));
    ASSERT_TRUE(model->authorizedViewModel());
    // Created after the sign-in, so the events read below come from the four links.
    LoopbackAnalytics analytics;

    delegate->handleDeeplink(QUrl("murvane://show_reminder?reminder_title=Weekly&reminder_auto_dismiss=30"),
                             AppDelegate::LinkOrigin::helper);
    // A negative auto-dismiss time makes the whole link invalid, so it is refused and not recorded
    // with a corrected value.
    delegate->handleDeeplink(QUrl("murvane://show_reminder?reminder_title=Weekly&reminder_auto_dismiss=-1"),
                             AppDelegate::LinkOrigin::helper);
    delegate->handleDeeplink(QUrl("murvane://toggle_recording"), AppDelegate::LinkOrigin::desktop);
    delegate->handleDeeplink(QUrl("murvane://toggle_recording?recording_type=calendar"),
                             AppDelegate::LinkOrigin::helper);
    QStringList seen;
    for (const LoopbackAnalytics::Event &event : analytics.events())
        if (event.name == u"app_deeplink")
            seen << event.info() + u' ' + event.properties.value("deeplink").toString();
    // Four links, two events: the reminder with -1 and the desktop's toggle leave none. The order
    // is the order in which the links were taken.
    EXPECT_EQ(seen, (QStringList{"Show Reminder Deeplink reminder", "Toggle Recording Deeplink toggle_recording"}));
    model->sessionDidLogout();
}

// "integration_complete" comes from the provider's page through the desktop: it is announced only
// while a connection of this process waits for it, once, for the provider it names.
TEST_F(DeepLinkHandling, IntegrationCompleteOnlyAnswersAPendingConnection)
{
    showMainWindow();
    delegate->launch();
    PendingIntegrationConnection &pending = PendingIntegrationConnection::shared();
    // The wait is shared by the process, and the first step relies on nothing pending.
    pending.reset();
    QStringList announced;
    NotificationCenter::Observation observation = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("integrationCompleted"), nullptr, nullptr,
            [&](const Notification &notification) { announced << notification.userInfo.value(QStringLiteral("provider")).toString(); });
    const auto open = [&](const char *link) {
        delegate->openURLs({QUrl(QString::fromUtf8(link))}, AppDelegate::LinkOrigin::desktop);
        // The announcement follows the link after a short delay on the scheduler. Moving past it
        // also gives a wrongly accepted link the time to show itself.
        scheduler.advance(0.15);
    };
    struct Step
    {
        const char *name;
        std::function<void()> before;
        const char *link;
        // The full list of announcements so far, not this step's share: a refused link repeats the
        // previous row's list.
        QStringList announcedAfter;
    };
    // The rows depend on their order, since the pending connection carries over. "slack" matches
    // the pending "Slack" whatever the case and is announced as the link spells it. A link for
    // Slack leaves the wait for Notion in place, so the next link, which has no name, can take it
    // and is announced with an empty provider.
    const Step steps[] = {
            {"nothing waits", [] {}, "murvane://integration_complete?name=Slack", {}},
            {"Slack waits", [&] { pending.begin(QStringLiteral("Slack")); }, "murvane://integration_complete?name=slack",
             {QStringLiteral("slack")}},
            {"taken once", [] {}, "murvane://integration_complete?name=Slack", {QStringLiteral("slack")}},
            {"another provider waits", [&] { pending.begin(QStringLiteral("Notion")); },
             "murvane://integration_complete?name=Slack", {QStringLiteral("slack")}},
            {"no name takes the pending one", [] {}, "murvane://integration_complete", {QStringLiteral("slack"), QString()}},
            {"stale after ten minutes",
             [&] {
                 pending.begin(QStringLiteral("Slack"));
                 // Moves the clock by exactly the lifetime: the wait is already over at that
                 // moment, not just after it.
                 clock.advance(PendingIntegrationConnection::lifetime);
             },
             "murvane://integration_complete?name=Slack", {QStringLiteral("slack"), QString()}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        open(step.link);
        EXPECT_EQ(announced, step.announcedAfter);
    }
    EXPECT_TRUE(log.texts().join(u'\n').contains(QStringLiteral("refused 'integration_complete'")));
    pending.reset();
}

// The helper's menu and the calendar's pages open command links: each does what it names, at once
// or after its short wait, and a navigation link that names no place shows the window and says so.
TEST_F(DeepLinkHandling, CommandLinksDoWhatTheyName)
{
    showMainWindow();
    delegate->launch();
    signIn();
    Router &router = model->router();
    std::vector<QString> alerts;
    // Stands in for the real alert, so nothing opens and blocks the test. Each alert becomes one
    // string, title|primary|dismiss, with "|icon" added when it has an icon.
    manager->alertPresenter = [&](const std::shared_ptr<Alert> &alert, QWidget *) {
        alerts.push_back(alert->title + u'|' + alert->primaryAction->title + u'|' + alert->dismissAction->title
                         + (alert->icon ? QStringLiteral("|icon") : QString()));
    };
    const QDateTime endOfDay(clock.now().date(), QTime(23, 59, 59));
    const auto snooze = [] { return Notifications::Defaults::Autorecording::stored().snoozeDate; };
    // The time just before a row's link is opened. It is declared outside the loop because the
    // checks capture it by reference and run later.
    QDateTime opened;
    const struct
    {
        const char *link;
        // Puts the state away from the expected result, such as another section or a cleared
        // snooze, so a link that does nothing cannot pass on what an earlier row left.
        std::function<void()> before;
        std::function<std::optional<QString>()> check; // what went wrong, or nothing
    } cases[] = {
            {"murvane://snooze_autorecording", [] { Notifications::Defaults::clearAutoRecordingSnooze(); },
             [&]() -> std::optional<QString> {
                 if (snooze() && opened.secsTo(*snooze()) == 7201)
                     return std::nullopt;
                 // The -1 stands for "no snooze stored" in the message.
                 return QStringLiteral("a snooze of 7201 s, not %1 s").arg(snooze() ? opened.secsTo(*snooze()) : -1);
             }},
            {"murvane://snooze_autorecording?snooze_kind=rest_of_day",
             [] { Notifications::Defaults::clearAutoRecordingSnooze(); },
             [&]() -> std::optional<QString> {
                 // The exact end is left open: not before 23:59:59 today and less than 86,400 s
                 // from now, which rules out a snooze running through the whole of tomorrow.
                 if (snooze() && *snooze() >= endOfDay && clock.now().secsTo(*snooze()) < 86400)
                     return std::nullopt;
                 return QStringLiteral("a snooze to the end of the day");
             }},
            {"murvane://drop_snooze", [] { Notifications::Defaults::snoozeAutoRecording(3600); },
             [&]() -> std::optional<QString> {
                 if (!snooze())
                     return std::nullopt;
                 return QStringLiteral("no snooze left");
             }},
            {"murvane://create_template", [&] { router.setSelectedSidebarSection(SidebarSection::notes); },
             [&]() -> std::optional<QString> {
                 if (router.selectedSidebarSection() == SidebarSection::templates
                     && router.selectedTemplateId() == QStringLiteral("draft-new-template"))
                     return std::nullopt;
                 return QStringLiteral("the new template's draft selected in Templates");
             }},
            {"murvane://event_detail?event_reference=E1",
             [&] { router.setSelectedSidebarSection(SidebarSection::notes); },
             [&]() -> std::optional<QString> {
                 if (router.selectedSidebarSection() == SidebarSection::calendar
                     && router.selectedCalendarEventId() == QStringLiteral("E1"))
                     return std::nullopt;
                 return QStringLiteral("event E1 selected in the calendar");
             }},
            {"murvane://event_detail", [&] { router.setSelectedSidebarSection(SidebarSection::notes); },
             [&]() -> std::optional<QString> {
                 // Without an event reference the section must stay at notes, where the step
                 // before the link put it.
                 if (router.selectedSidebarSection() == SidebarSection::notes)
                     return std::nullopt;
                 return QStringLiteral("no event: the section left as it was");
             }},
            {"murvane://leave_review", [&] { alerts.clear(); },
             [&]() -> std::optional<QString> {
                 // Comparing the whole list checks the texts, that the question came once, and
                 // that it has no icon, which would have added "|icon".
                 if (alerts == std::vector<QString>{QStringLiteral("Enjoying Murvane?|Leave a Review|Not now")})
                     return std::nullopt;
                 return QStringLiteral("the review question once, not [%1]")
                         .arg(QStringList(alerts.begin(), alerts.end()).join(u','));
             }},
            {"murvane://recap", [&] { window->hide(); },
             [&]() -> std::optional<QString> {
                 // The filter reads the log of the whole test, so a single warning also means that
                 // none of the earlier rows fell through.
                 const QStringList warned = log.texts().filter("Navigation route fell through to action handler");
                 if (window->isVisible() && warned.size() == 1 && warned.first().contains("murvane://recap"))
                     return std::nullopt;
                 return QStringLiteral("the window shown and one warning with the link");
             }},
    };
    for (const auto &c : cases) {
        c.before();
        opened = clock.now();
        delegate->openURLs({QUrl(QString::fromLatin1(c.link))}, AppDelegate::LinkOrigin::helper);
        // Long enough for the short waits some of these commands have before they act.
        scheduler.advance(0.25);
        // The alert is shown one turn of the event loop later.
        QCoreApplication::processEvents();
        const std::optional<QString> wrong = c.check();
        EXPECT_FALSE(wrong) << c.link << ": expected " << wrong.value_or(QString()).toStdString();
    }
    // The presenter captures this test's locals by reference and must not outlive them.
    manager->alertPresenter = nullptr;
    model->sessionDidLogout();
}

// A link from the helper's menu (it marks them "menubar") is recorded as a menu-bar event with its
// item; the same link from elsewhere is not. Show, log out and stop run the menu's own actions,
// which record their event in any case.
TEST_F(DeepLinkHandling, MenuLinksRecordTheirMenuBarItem)
{
    showMainWindow();
    delegate->launch();
    signIn();
    const struct
    {
        const char *link;
        const char *info;
        const char *item;
        // How many matching events are expected with and without the "menubar" mark. Settings and
        // focus record just for the mark: 1 and 0. Show and log out also record from the action
        // itself, so the mark brings a second: 2 and 1.
        int fromTheMenu;
        int fromElsewhere;
    } cases[] = {
            {"murvane://settings", "Open Settings Menubar", "open_settings", 1, 0},
            {"murvane://focus_copilot", "Focus Copilot Menubar", "focus_copilot", 1, 0},
            {"murvane://show_recordings", "Open App Menubar", "open_app", 2, 1},
            {"murvane://logout", "Log Out Menubar", "logout", 2, 1},
    };
    for (const auto &c : cases) {
        for (const bool fromTheMenu : {true, false}) {
            // A fresh recorder for each link, so counts start at zero and the marked link's events
            // do not run into the unmarked one's.
            LoopbackAnalytics analytics;
            QString link = QString::fromLatin1(c.link);
            if (fromTheMenu)
                link += QStringLiteral("?analytics_placement=menubar");
            delegate->openURLs({QUrl(link)}, AppDelegate::LinkOrigin::helper);
            scheduler.advance(0.2);
            int seen = 0;
            for (const LoopbackAnalytics::Event &event : analytics.events())
                if (event.name == u"app_menubar" && event.info() == QLatin1String(c.info)
                    && event.properties.value("menubar_item").toString() == QLatin1String(c.item))
                    ++seen;
            EXPECT_EQ(seen, fromTheMenu ? c.fromTheMenu : c.fromElsewhere) << link.toStdString();
        }
    }
    // The logout links ask before signing out, so the question is closed here before the session
    // is ended directly.
    model->setShowSignOutConfirm(false);
    model->sessionDidLogout();
}

// The helper's reminder starts a recording with its own link; during that meeting a finished
// integration is told in the copilot's chat (the main window stays away) and no reminder shows.
TEST_F(DeepLinkHandling, DuringAMeetingTheCopilotTellsAndNoReminderShows)
{
    showMainWindow();
    delegate->launch();
    signIn();
    AuthorizedViewModel *graph = model->authorizedViewModel();
    // Created after the sign-in and before the link that starts the recording, because that link's
    // own events are part of the final list.
    LoopbackAnalytics analytics;
    delegate->handleDeeplink(QUrl("murvane://toggle_recording?analytics_source=helper_reminder&analytics_placement="
                                  "reminder&analytics_feature=meeting_detection&analytics_detected_apps=zoom"),
                             AppDelegate::LinkOrigin::helper);
    // The recording starts some time after the link is taken. What follows depends on a meeting
    // being under way, so the test stops here if none begins.
    ASSERT_TRUE(waitUntil([&] { return model->isRecordingInProgress(); }, 60000)) << "the recording never started";
    ASSERT_TRUE(graph->copilot());

    // Hidden so that a link bringing the window forward would be noticed.
    window->hide();
    PendingIntegrationConnection::shared().reset();
    PendingIntegrationConnection::shared().begin(QStringLiteral("Slack"));
    delegate->openURLs({QUrl("murvane://integration_complete?name=Slack")});
    delegate->handleDeeplink(QUrl("murvane://show_reminder?reminder_title=Weekly&reminder_auto_dismiss=30"),
                             AppDelegate::LinkOrigin::helper);
    // One wait covers both links, the integration's announcement and the reminder's display.
    scheduler.advance(0.15);
    EXPECT_FALSE(window->isVisible()) << "the main window came forward during the meeting";
    QStringList chat;
    for (const Chat::ChatMessagePtr &message : graph->copilot()->viewModel().copilotChatModel()->messages())
        chat << message->text();
    EXPECT_TRUE(chat.contains(QStringLiteral("Integration with Slack completed 🎉"))) << chat.join(" | ").toStdString();

    QStringList seen;
    for (const LoopbackAnalytics::Event &event : analytics.events()) {
        if (event.name == u"app_reminder")
            seen << event.info() + u' ' + event.properties.value("metadata").toString() + u' '
                            + event.properties.value("placement").toString();
        if (event.name == u"app_deeplink")
            seen << event.info();
    }
    // The start gives two events: the deep link, then the reminder it came from, whose metadata
    // reads source=menu_helper and not the link's helper_reminder. The reminder link sent during
    // the meeting adds nothing, although the same link is recorded when no meeting is running.
    EXPECT_EQ(seen, (QStringList{"Toggle Recording Deeplink", "Start From Reminder source=menu_helper reminder"}));
    PendingIntegrationConnection::shared().reset();
    // The recording is stopped before the session ends, as signing out takes the graph and its
    // controller away.
    graph->recordingController()->stopRecording(QStringLiteral("test"));
    model->sessionDidLogout();
}
