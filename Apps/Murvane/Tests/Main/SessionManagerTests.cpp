// The session: when a token refresh runs, what it keeps, and what the backend's errors do.
#include "AppTestSupport.h"
#include "../Recordings/RecordingsTestSupport.h"

#include "../../../../Packages/MurvaneAnalytics/Tests/AnalyticsTestSupport.h"

#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/SignIn/PendingSignIn.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/ScopedTimeZone.h"

#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {

// Every test here runs against a scripted backend whose refresh route answers with a second token,
// "access-2", so a test can tell a refreshed session from the one it authorized. Tests set the
// credentials' lifetime, trigger the refresh or hand in a server error, then wait until
// isRefreshingToken() is false before reading the result. A test that needs a refused refresh
// registers its own answer for the same route, which then takes the place of this one.
class SessionManagerTest : public AppFixture
{
protected:
    SessionManagerTest()
    {
        // The answer is built anew for each request. Its 45 days lie well above the seven-day
        // limit, so a session that has just been refreshed has no reason of its own to refresh
        // again.
        backend.on("POST", "/api/auth/refresh-token", [this](const HttpRequest &) {
            UserCredentials fresh = credentials(45 * 86400.0);
            fresh.accessToken.token = QStringLiteral("access-2");
            return HttpReply::json(200,
                                   QJsonDocument(QJsonObject{{"data", fresh.encode()}}).toJson(QJsonDocument::Compact));
        });
    }

    int refreshRequests() const
    {
        // Counted by path, since sign-in and account requests reach the same backend. The count
        // covers everything since the last clearRequests(), so a test that does not clear must
        // expect a running total.
        int count = 0;
        for (const auto &request : backend.requests())
            count += request.path == u"/api/auth/refresh-token";
        return count;
    }
};

} // namespace

TEST_F(SessionManagerTest, RefreshOnlyWithFewerThanSevenDaysLeft)
{
    // The first case stays a minute above the limit and must send nothing; six days must refresh.
    // The last token expired a minute ago, and an expired one is still refreshed rather than given
    // up.
    const struct
    {
        double secondsLeft;
        bool refreshes;
    } cases[] = {{7 * 86400.0 + 60, false}, {6 * 86400.0, true}, {-60, true}};
    for (const auto &c : cases) {
        session->authorize(credentials(c.secondsLeft));
        // Cleared after authorize() and before the call under test, so the refresh of the case
        // before is not counted in this one.
        backend.clearRequests();
        session->maybeRefreshAccessToken(false);
        if (c.refreshes) {
            ASSERT_TRUE(backend.waitForRequests(1, 60000));
            // The request's arrival is not the end of the refresh. Without this wait the next case
            // could start while this one still runs, and its own call would be dropped.
            ASSERT_TRUE(waitUntil([&] { return !session->isRefreshingToken(); }, 60000));
        } else {
            // When no refresh is expected there is no event to wait for; the short wait lets a
            // wrongly sent request arrive before the count is read.
            QTest::qWait(20);
        }
        EXPECT_EQ(refreshRequests(), c.refreshes ? 1 : 0) << c.secondsLeft;
    }
}

// Days are the person's calendar days: across the spring clock change, a token that expires at
// the same wall time seven days on has seven days left, although an hour less than 7 x 24 h.
TEST_F(SessionManagerTest, DaysLeftAreCalendarDaysAcrossAClockChange)
{
    // The days are counted in local time, so the zone decides the outcome: in UTC the same expiry,
    // 10:00 on the 29th seen from 11:00 on the 22nd, would be only six full days away.
    const ScopedTimeZone zone("Europe/Berlin");
    // Noon in Berlin on 22 March (CET), and noon on 29 March (CEST), the day after the change.
    clock.setNow(QDateTime(QDate(2027, 3, 22), QTime(11, 0), Qt::UTC));
    // 11:00 UTC is noon in CET and 10:00 UTC is noon in CEST, so the difference is 604800 - 3600 =
    // 601200 seconds. Dividing that by 86400 gives 6.96, which a plain count of seconds would take
    // for six days and a refresh.
    const double secondsLeft = clock.now().secsTo(QDateTime(QDate(2027, 3, 29), QTime(10, 0), Qt::UTC));
    ASSERT_EQ(secondsLeft, 7 * 86400.0 - 3600) << "the week holds the lost hour";
    session->authorize(credentials(secondsLeft));
    backend.clearRequests();
    session->maybeRefreshAccessToken(false);
    QTest::qWait(20);
    EXPECT_EQ(refreshRequests(), 0) << "seven calendar days left: no refresh yet";
    // The token now expires at 11:59 local time on the 29th, a minute before the seventh day is
    // complete.
    session->authorize(credentials(secondsLeft - 60));
    backend.clearRequests();
    session->maybeRefreshAccessToken(false);
    ASSERT_TRUE(backend.waitForRequests(1, 60000)) << "a minute less is six days and a refresh";
    ASSERT_TRUE(waitUntil([&] { return !session->isRefreshingToken(); }, 60000));
}

TEST_F(SessionManagerTest, RefreshKeepsTheSignedInGraph)
{
    session->authorize(credentials(86400));
    // The graph and the client are taken before the refresh and compared afterwards: the new token
    // has to reach the existing client. Replacing either object would leave its holders with the
    // old one.
    AuthorizedViewModel *graph = model->authorizedViewModel();
    auto client = session->authorizedAPI();
    session->maybeRefreshAccessToken(false);
    // A second call while the first runs is dropped.
    session->maybeRefreshAccessToken(true);
    ASSERT_TRUE(waitUntil([&] { return !session->isRefreshingToken(); }, 60000));
    EXPECT_EQ(refreshRequests(), 1);
    EXPECT_EQ(model->authorizedViewModel(), graph);
    EXPECT_EQ(session->authorizedAPI(), client);
    EXPECT_EQ(client->token().token, u"access-2");
}

TEST_F(SessionManagerTest, ForcedRefreshesAreThirtySecondsApart)
{
    // With thirty days left the seven-day rule asks for nothing, so each request counted here
    // comes from the forced call alone.
    session->authorize(credentials(30 * 86400.0));
    session->maybeRefreshAccessToken(true);
    // Both halves are needed: the flag alone also reads false when no refresh has begun, and the
    // count alone is reached before the answer has been handled.
    ASSERT_TRUE(waitUntil([&] { return refreshRequests() == 1 && !session->isRefreshingToken(); }, 60000));
    clock.advance(29);
    session->maybeRefreshAccessToken(true);
    QTest::qWait(20);
    EXPECT_EQ(refreshRequests(), 1);
    // 29 + 1 makes exactly 30 seconds since the first forced refresh, and that is already enough:
    // the limit is inclusive.
    clock.advance(1);
    session->maybeRefreshAccessToken(true);
    ASSERT_TRUE(waitUntil([&] { return refreshRequests() == 2 && !session->isRefreshingToken(); }, 60000));
}

TEST_F(SessionManagerTest, RefreshRefusedWithAnInvalidTokenSignsOut)
{
    // Takes the place of the fixture's successful answer. The refusal of the token itself ends the
    // session; a plain server failure, as in the 500 case further down, does not.
    backend.on("POST", "/api/auth/refresh-token",
               HttpReply::json(401, R"({"error":{"code":2001,"error":"invalid refresh token"}})"));
    session->authorize(credentials(86400));
    session->maybeRefreshAccessToken(false);
    ASSERT_TRUE(waitUntil([&] { return !session->isAuthorized(); }, 60000));
    EXPECT_FALSE(model->authorizedViewModel());
    EXPECT_FALSE(session->credentials());
}

TEST_F(SessionManagerTest, ServerErrors)
{
    using Code = ServerError::ErrorObject::ApiErrorCode;
    session->authorize(credentials(30 * 86400.0));
    // Consent is asked elsewhere: nothing happens.
    session->handleServerError(ServerError::ErrorObject(Code::invalid_refresh_token, "x", {},
                                                        ServerError::ErrorObject::Reason::needsConsent));
    // Gives a sign-out left on the scheduler the time to run; checked right away, the session
    // could look untouched too early.
    scheduler.advance(1);
    EXPECT_TRUE(session->isAuthorized());
    // An invalid access token with a valid refresh token refreshes instead of signing out.
    session->handleServerError(ServerError::ErrorObject(Code::invalid_access_token, "x"));
    // The access token has thirty days left, so it is the error and not the expiry that starts
    // this refresh.
    ASSERT_TRUE(waitUntil([&] { return refreshRequests() == 1 && !session->isRefreshingToken(); }, 60000));
    EXPECT_TRUE(session->isAuthorized());
    // Ten refused refresh tokens in a row: one sign-out at once.
    for (int i = 0; i < 10; ++i)
        session->handleServerError(ServerError::ErrorObject(Code::invalid_refresh_token, "x"));
    // Runs what is due without moving the time on, so a sign-out put off by a delay would fail the
    // check below.
    scheduler.runPending();
    EXPECT_FALSE(session->isAuthorized());
}

// The backend's "app_restart_needed" (1008), in the answer to a signed-in request, starts the
// program afresh; the user stays signed in.
TEST_F(SessionManagerTest, TheBackendsRestartRequestStartsTheProgramAfresh)
{
    QStringList relaunched;
    // The two hooks stand in for the real start and the real exit, so the test process lives on to
    // check them.
    manager->relaunchHook = [&](const QString &program) {
        relaunched << program;
        return true;
    };
    int terminations = 0;
    manager->terminateHook = [&] { ++terminations; };
    backend.on(
            "POST", "/api/auth/refresh-token",
            HttpReply::json(400, R"({"error":{"code":1008,"error":"app restart needed","message":"Please restart"}})"));
    session->authorize(credentials(86400));
    session->maybeRefreshAccessToken(false);
    ASSERT_TRUE(waitUntil([&] { return !relaunched.isEmpty(); }, 60000)) << "the program was not started again";
    // Only the end of the path is compared, as the directory depends on where the program was
    // built.
    EXPECT_TRUE(relaunched.first().endsWith(QStringLiteral("/murvane")));
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(session->isAuthorized());
}

TEST_F(SessionManagerTest, NoTokenInAnyLogLineOverSignInRefreshAndSignOut)
{
    backend.on("GET", "/api/account", HttpReply::json(200, sampleUserJson()));
    showMainWindow();
    delegate->launch();
    PendingSignIn::shared().begin();
    delegate->openURLs({QUrl("murvane://auth?access_token=tok-A&refresh_token=tok-R&auth_method=google")});
    ASSERT_TRUE(waitUntil([&] { return model->authorizedViewModel() != nullptr; }, 60000));
    session->maybeRefreshAccessToken(true);
    ASSERT_TRUE(waitUntil([&] { return refreshRequests() == 1 && !session->isRefreshingToken(); }, 60000));
    EXPECT_EQ(session->authorizedAPI()->token().token, u"access-2");
    session->logout();
    EXPECT_FALSE(model->authorizedViewModel());
    // With an empty log the loop below would pass without checking anything.
    ASSERT_FALSE(log.texts().isEmpty());
    for (const QString &text : log.texts()) {
        // The parameter names are searched for as well as the values, so a line that quotes the
        // sign-in URL is caught too.
        for (const char *token : {"tok-A", "tok-R", "access-2", "refresh-1", "access_token", "refresh_token"})
            EXPECT_FALSE(text.contains(QLatin1String(token))) << text.toStdString();
    }
    // The pending sign-in is shared by the whole process and would otherwise carry over into the
    // next test.
    PendingSignIn::shared().reset();
}

// The e-mail sign-in and the token refresh report their backend calls, as the analytics service
// receives them (both are on the built-in tracked list), a refused one with the backend's error.
TEST_F(SessionManagerTest, SignInAndTokenRefreshReportTheirBackendCalls)
{
    LoopbackAnalytics analytics;
    // Captured by reference, so one handler accepts the first sign-in and refuses the second. The
    // accepted one comes first, and its session is the one refreshed afterwards.
    bool refuse = false;
    backend.on("POST", "/api/sign-in", [&](const HttpRequest &) {
        if (refuse)
            return HttpReply::json(400,
                                   R"({"error":{"code":1002,"error":"invalid_request","message":"Wrong password"}})");
        return HttpReply::json(
                200, QJsonDocument(QJsonObject{{"data", credentials(86400).encode()}}).toJson(QJsonDocument::Compact));
    });
    for (const bool refused : {false, true}) {
        refuse = refused;
        std::optional<bool> signedIn;
        session->login(QStringLiteral("ann@example.com"), QStringLiteral("secret"),
                       [&](Result<UserCredentials> result) { signedIn = bool(result); });
        ASSERT_TRUE(waitUntil([&] { return signedIn.has_value(); }, 60000));
        EXPECT_EQ(*signedIn, !refused);
    }
    ASSERT_TRUE(waitUntil([&] { return session->isAuthorized(); }, 60000));
    session->maybeRefreshAccessToken(false);
    ASSERT_TRUE(waitUntil([&] { return refreshRequests() == 1 && !session->isRefreshingToken(); }, 60000));

    QList<LoopbackAnalytics::Event> calls;
    for (const LoopbackAnalytics::Event &event : analytics.events())
        if (event.name == u"api_called")
            calls.append(event);
    ASSERT_EQ(calls.size(), 3);
    QStringList seen;
    for (const LoopbackAnalytics::Event &event : calls)
        seen << event.properties.value("api_method").toString() + u' '
                        + event.properties.value("auth_method").toString() + u' '
                        + event.properties.value("error_name").toString();
    // Method, sign-in kind and error are joined by single spaces, and an empty property keeps its
    // place: an accepted sign-in ends in one space, the refresh in two.
    EXPECT_EQ(seen, (QStringList{"signin email ", "signin email invalid_request", "refresh_token  "}));
}

// A refresh tells the log its facts and never a token: the new expirations once it worked; the
// failure with the expiration of the refresh token it sent, reported grouped as a sign-in failure.
TEST_F(SessionManagerTest, ARefreshLogsItsExpirationsAndAFailureIsReportedAsASignInFailure)
{
    session->authorize(credentials(86400));
    session->maybeRefreshAccessToken(false);
    ASSERT_TRUE(waitUntil([&] { return refreshRequests() == 1 && !session->isRefreshingToken(); }, 60000));
    const QStringList received = log.texts().filter(QStringLiteral("Received new token"));
    ASSERT_EQ(received.size(), 1);
    EXPECT_TRUE(received.first().contains(QStringLiteral("new_date")) && received.first().contains(QStringLiteral("new_refresh_date")))
            << received.first().toStdString();

    LoopbackErrorReports reports;
    backend.on("POST", "/api/auth/refresh-token", HttpReply::json(500, R"({"error":{"code":1000,"error":"internal"}})"));
    const UserCredentials sent = credentials(86400, 30 * 86400.0);
    // The refresh above left a token with 45 days, which an unforced call would not renew; a token
    // with one day left makes it due again. The request count was not cleared, hence the 2 below.
    session->authorize(sent);
    session->maybeRefreshAccessToken(false);
    ASSERT_TRUE(waitUntil([&] { return refreshRequests() == 2 && !session->isRefreshingToken(); }, 60000));
    const QStringList failed = log.texts().filter(QStringLiteral("Failed to refresh access token"));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed.first().contains(QStringLiteral("expiration_date"))) << failed.first().toStdString();
    EXPECT_TRUE(session->isAuthorized()) << "a failure of the server is no reason to sign out";
    // A report travels to its own server and can arrive after the refresh has ended, so this is
    // polled. The whole array must match, in this order.
    const auto reported = [&] {
        for (const HttpRequest &request : reports.server.requests()) {
            const QJsonObject report = QJsonDocument::fromJson(request.body).object();
            if (report[QStringLiteral("fingerprint")].toArray() == QJsonArray{QStringLiteral("app"), QStringLiteral("sign_in")})
                return true;
        }
        return false;
    };
    EXPECT_TRUE(waitUntil(reported, 10000)) << "no report grouped by [app, sign_in]";
    for (const QString &text : log.texts()) {
        for (const char *token : {"access-1", "access-2", "refresh-1"})
            EXPECT_FALSE(text.contains(QLatin1String(token))) << text.toStdString();
    }
}

namespace {
// A keyring that takes nothing in.
class RefusingCredentialStore final : public CredentialStore
{
public:
    // Answers that nothing is stored, which is not an error, so saving is the only step of this
    // store that fails.
    ReadAnswer readCredentials() override { return std::optional<UserCredentials>(); }
    Result<void> saveCredentials(const UserCredentials &) override
    {
        return failure(CommonError("The keyring is full"));
    }
    void deleteCredentials() override {}
};
} // namespace

// A refused e-mail sign-in and credentials the keyring would not keep are reported, each grouped
// by its own fingerprint; a save logs the two expirations as its facts and keeps the new
// credentials in memory.
TEST_F(SessionManagerTest, SignInAndSaveFailuresAreReportedByTheirFingerprints)
{
    LoopbackErrorReports reports;
    backend.on("POST", "/api/sign-in",
               HttpReply::json(400, R"({"error":{"code":1002,"error":"invalid_request","message":"Wrong password"}})"));
    std::optional<bool> signedIn;
    session->login(QStringLiteral("ann@example.com"), QStringLiteral("secret"),
                   [&](Result<UserCredentials> result) { signedIn = bool(result); });
    ASSERT_TRUE(waitUntil([&] { return signedIn.has_value(); }, 60000));
    EXPECT_FALSE(*signedIn);

    RefusingCredentialStore refusing;
    // A second manager with its own store leaves the fixture's session alone. The store is
    // declared first because the manager holds a pointer to it and is destroyed before it. As the
    // store keeps nothing, the token read back below can only come from memory.
    SessionManager unkept({.credentialStore = &refusing});
    const UserCredentials fresh = credentials(86400);
    unkept.saveCredentials(fresh);
    EXPECT_EQ(unkept.credentials()->accessToken.token, fresh.accessToken.token);
    const QStringList saving = log.texts().filter(QStringLiteral("Saving new credentials"));
    ASSERT_FALSE(saving.isEmpty());
    EXPECT_TRUE(saving.last().contains(QStringLiteral("Access Token Exp"))
                && saving.last().contains(QStringLiteral("Refresh Token Exp")))
            << saving.last().toStdString();

    // Reads all reports again at each poll, since the two may arrive in either order. A report
    // without a fingerprint yields an empty array and matches neither.
    const auto fingerprints = [&] {
        QList<QJsonArray> seen;
        for (const HttpRequest &request : reports.server.requests())
            seen << QJsonDocument::fromJson(request.body).object()[QStringLiteral("fingerprint")].toArray();
        return seen;
    };
    // The refused e-mail sign-in is grouped under "signin", the failed refresh in the test above
    // under "sign_in". They are two separate groups, and changing either spelling would move its
    // reports to another.
    const QJsonArray signinPrint{QStringLiteral("app"), QStringLiteral("signin")};
    const QJsonArray savePrint{QStringLiteral("app"), QStringLiteral("credentials"), QStringLiteral("read")};
    EXPECT_TRUE(waitUntil([&] { return fingerprints().contains(signinPrint) && fingerprints().contains(savePrint); },
                          10000))
            << "reports seen: " << fingerprints().size();
}
