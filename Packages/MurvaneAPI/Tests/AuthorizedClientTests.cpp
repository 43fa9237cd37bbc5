// The signed-in client: headers and credentials per host, the retry rule, the delegate, time-outs,
// uploads that stream and keep their files, and redirect resolution.
#include "ApiTestSupport.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneTestSupport/LogCapture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <thread>

using namespace murvane;
using namespace murvane::test;
using ApiErrorCode = ServerError::ErrorObject::ApiErrorCode;

namespace {

// A delegate that hands out whatever policies a test has stored in its public fields and records
// the server errors it is told of. Tests compare `errors` as a whole list, so a report that is
// missing and one that comes twice both fail.
class RecordingDelegate : public Authorized::AuthorizedDelegate
{
public:
    RetryConfiguration retryConfiguration() override { return retry; }
    TimeoutConfiguration timeoutConfiguration() override { return timeouts; }
    void handleServerError(const ServerError::ErrorObject &error) override
    {
        // Both lists grow by one per report, but tests clear just the one they check, so the same
        // index in the two need not mean the same report later on.
        errors.append(error.code);
        errorThreads.append(QThread::currentThread());
    }

    RetryConfiguration retry;
    TimeoutConfiguration timeouts;
    QList<ApiErrorCode> errors;
    QList<QThread *> errorThreads;
};

// Tests compare the Authorization header with this default access token and search error
// descriptions for it, so its text cannot change here alone.
UserCredentials credentials(const QString &accessToken = QStringLiteral("access-secret"))
{
    const QDateTime expiry(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    return {{accessToken, expiry}, {QStringLiteral("refresh-secret"), expiry}, Authorized::MurvaneUser::mockUser()};
}

// This is the payload without its wrapping: tests pass it through `dataEnvelope` before serving it
// for `/api/account`.
const QByteArray kUser = R"({"id":"u1","name":"N","email":"e@x","joined":"2024-01-01T00:00:00Z",
    "profile":{"role":"user"},"settings":{}})";

class AuthorizedClientTest : public ApiTest
{
protected:
    // The delegate must stay declared before the client, because members are initialised in
    // declaration order and the client's initialiser uses it. The test keeps its own shared
    // pointer, so it can change policies after the client exists.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    Authorized::Client client{credentials(), delegate};
};

TEST_F(AuthorizedClientTest, backendRequestsCarryBearerTokenSessionAndClientHeaders)
{
    server.on("GET", QStringLiteral("/api/account"), HttpReply::json(200, dataEnvelope(kUser)));
    const auto result = run(client.fetchUserProfile());
    ASSERT_TRUE(result) << result.error().failureReason().plainText().toStdString();
    EXPECT_EQ(result->id, QStringLiteral("u1"));
    const HttpRequest request = server.requests().first();
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer access-secret"));
    EXPECT_EQ(request.header("MurvaneSessionId"), client.sessionId().toUtf8());
    EXPECT_EQ(request.header("User-Agent"),
              ("Murvane " + MurvaneAPI::apiSource() + " " + MurvaneAPI::appFlavor()).toUtf8());
    EXPECT_TRUE(request.hasHeader("MurvaneClientTimezone"));
    EXPECT_EQ(request.header("MurvaneAppVersion"), MurvaneAPI::appVersion().toUtf8());
    // What describes the client travels in headers; nothing is added to the query of the URL.
    EXPECT_TRUE(request.query.isEmpty());
}

TEST_F(AuthorizedClientTest, credentialsNeverGoToAnotherHost)
{
    HttpServer storage;
    storage.on("POST", QStringLiteral("/upload"), HttpReply::json(200, dataEnvelope("true")));
    storage.on("GET", QStringLiteral("/landing"), HttpReply::json(200, dataEnvelope("true")));
    // The request is built by the same client method as backend requests but with a URL of the
    // second server, so leaving out the credentials depends on the target and not on the caller.
    Authorized::ApiRequest<bool> direct
            = client.standardApiRequest<bool>(MurvaneAPI::makeRequest(storage.url("/upload"), HTTPMethod::post));
    ASSERT_TRUE(run(direct));
    EXPECT_FALSE(storage.requests().first().hasHeader("Authorization"));
    EXPECT_FALSE(storage.requests().first().hasHeader("MurvaneSessionId"));
    // The descriptive headers still go to the other server; what is held back is the token and the
    // session id.
    EXPECT_TRUE(storage.requests().first().hasHeader("MurvaneAppFlavor"));

    // A backend redirect to another host is followed without the credentials.
    server.on("GET", QStringLiteral("/api/moved"),
              HttpReply::empty(302).withHeader("Location", storage.url("/landing").toEncoded()));
    ASSERT_TRUE(run(client.standardApiRequest<bool>(
            MurvaneAPI::makeRequest(*MurvaneAPI::endpointURL("moved"), HTTPMethod::get))));
    EXPECT_EQ(server.requests().first().header("Authorization"), QByteArray("Bearer access-secret"));
    // The count includes the direct upload above: one POST to `/upload` plus one GET to `/landing`
    // makes two, and `last()` is therefore the redirected request.
    ASSERT_EQ(storage.requestCount(), 2);
    EXPECT_FALSE(storage.requests().last().hasHeader("Authorization"));
}

TEST_F(AuthorizedClientTest, failedGetIsRetriedWithGrowingDelaysThenReportedOnce)
{
    server.on("GET", QStringLiteral("/api/recording/preview"),
              HttpReply::json(500, R"({"error":{"code":1000,"error":"boom"}})"));
    int completions = 0;
    // Stays empty until the completion runs, which lets the wait below tell "not finished" from
    // "finished with a failure".
    std::optional<Result<QList<Authorized::RecordingPreview>>> outcome;
    executeAsync(client.getRecordingPreviews(), [&](Result<QList<Authorized::RecordingPreview>> result) {
        ++completions;
        outcome = std::move(result);
    });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    // One more round of the event loop gives a second completion or report that is already queued
    // the chance to arrive; without it the "once" expectations could pass too early.
    QCoreApplication::processEvents();
    // One first send and three re-sends make four requests, with a delay before each re-send that
    // is twice the one before: 1, 2, 4.
    EXPECT_EQ(server.requestCount(), 4);
    EXPECT_EQ(scheduler.delays, (QList<double>{1, 2, 4}));
    // Four sends failed, yet the delegate holds one error: failures that lead to a re-send are not
    // reported to it.
    EXPECT_EQ(delegate->errors, QList<ApiErrorCode>{ApiErrorCode::internal_server_error});
    EXPECT_EQ(completions, 1);
    // The server's text "boom" is shown to people with a capital first letter.
    EXPECT_EQ(outcome->error().failureReason().plainText(), QStringLiteral("Boom"));
    // The bearer token appears nowhere in what the error can tell.
    EXPECT_FALSE(outcome->error().fullDescription().contains(QStringLiteral("access-secret")));
    EXPECT_FALSE(outcome->error().debugDescription().contains(QStringLiteral("access-secret")));
}

// A re-send needs two things at once, a GET and a failure that counts as passing. The table varies
// one at a time: a 500 with error code 1000 is re-sent for GET in the test above but not for PUT
// or DELETE here, and a GET with a bare 500 is sent once because the answer has no error object.
TEST_F(AuthorizedClientTest, onlyRetryableFailuresOfGetRequestsAreRetried)
{
    const struct
    {
        const char *name;
        QByteArray method;
        HttpReply reply;
        // Counts the first send too, so 4 stands for three planned delays and 1 for none.
        int expectedSends;
    } cases[] = {
            {"entity not found", "GET", HttpReply::json(404, R"({"error":{"code":1001,"error":"gone"}})"), 1},
            {"500 without envelope", "GET", HttpReply::text(500, "oops"), 1},
            {"throttled", "GET", HttpReply::json(429, R"({"error":{"code":1004,"error":"busy"}})"), 4},
            {"connection lost", "GET", HttpReply::closeWithoutAnswer(), 4},
            {"POST connection lost", "POST", HttpReply::closeWithoutAnswer(), 1},
            {"PUT server error", "PUT", HttpReply::json(500, R"({"error":{"code":1000,"error":"boom"}})"), 1},
            {"DELETE server error", "DELETE", HttpReply::json(500, R"({"error":{"code":1000,"error":"boom"}})"), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one server, delegate and scheduler. What a row leaves behind is cleared
        // here and at the end of the loop, or the counts would add up across rows.
        server.clearRequests();
        delegate->errors.clear();
        server.on(c.method, QStringLiteral("/api/r"), c.reply);
        URLRequest request = MurvaneAPI::makeRequest(*MurvaneAPI::endpointURL("r"), HTTPMethod::get);
        // The request is made as a GET for all rows and then given the row's method, so the rows
        // differ in method and reply alone.
        request.httpMethod = c.method;
        const Result<bool> result = run(client.standardApiRequest<bool>(request));
        EXPECT_FALSE(result);
        // Re-sends of ours (the network stack may resend once on a closed keep-alive connection).
        EXPECT_EQ(scheduler.delays.size(), c.expectedSends - 1);
        EXPECT_GE(server.requestCount(), c.expectedSends);
        scheduler.delays.clear();
    }
}

TEST_F(AuthorizedClientTest, timedOutPostIsNotRetriedAndTimedOutGetIs)
{
    // The server holds its answer for 2 s against a limit of 0.15 s, so each send runs into the
    // time-out long before the answer.
    server.on("POST", QStringLiteral("/api/slow"), HttpReply::json(200, dataEnvelope("true")).withDelay(2000));
    server.on("GET", QStringLiteral("/api/slow"), HttpReply::json(200, dataEnvelope("true")).withDelay(2000));
    for (const auto &[method, sends] : {std::pair{HTTPMethod::post, 1}, std::pair{HTTPMethod::get, 2}}) {
        server.clearRequests();
        URLRequest request = MurvaneAPI::makeRequest(*MurvaneAPI::endpointURL("slow"), method);
        // The limit is set on the request and on the session below, so the outcome does not depend
        // on which of the two applies.
        request.timeoutInterval = 0.15;
        SessionConfiguration configuration;
        configuration.timeoutIntervalForRequest = 0.15;
        Authorized::ApiRequest<bool> prepared = client.standardApiRequest<bool>(request);
        prepared.session = URLSession(configuration);
        // Allows one re-send for both methods. The GET uses it and reaches two sends; the POST
        // stays at one, because a POST that timed out may already have been carried out by the
        // server.
        prepared.retryConfiguration.maxRetries = 1;
        const Result<bool> result = run(prepared);
        ASSERT_FALSE(result);
        EXPECT_EQ(URLError::find(result.error())->code(), URLError::timedOut);
        // The client's time-out can fire before the server has recorded the last request, so the
        // count is waited for first. The exact comparison after it then catches a send too many.
        EXPECT_TRUE(waitUntil([&, sends = sends] { return server.requestCount() >= sends; }, 1000));
        EXPECT_EQ(server.requestCount(), sends);
    }
}

// A list whose answer trickles in (a byte every 0.2 s, never idle long enough for the wait for more
// data) is given up when the resource time-out has passed, and not sent again: the time-out bounds
// the whole exchange, re-sends and their waits included, not each send of it.
TEST_F(AuthorizedClientTest, aTricklingAnswerEndsTheExchangeAtItsTimeout)
{
    // A thousand one-byte chunks, 200 ms apart, would take 200 s, far beyond both the 1.5 s limit
    // and the 30 s this test is ready to wait.
    server.on("GET", QStringLiteral("/api/recording/preview"),
              HttpReply::chunked(200, QList<QByteArray>(1000, QByteArray("x")), 200, HttpReply::StreamEnd::Finish,
                                 "application/json"));
    // The first number limits the wait for more data, the second the whole exchange. With 60 s for
    // the first, the trickle cannot trip it, so a time-out here must come from the 1.5 s.
    delegate->timeouts = {60, 1.5};
    // A client of its own, built after the time-outs were changed; the fixture's client was
    // constructed before the test body ran.
    Authorized::Client trickled(credentials(), delegate);
    QElapsedTimer waited;
    waited.start();
    const auto result = run(trickled.getRecordingPreviews(), std::chrono::seconds(30));
    // Whole seconds, rounded down, used just for the failure message below.
    const qint64 seconds = waited.elapsed() / 1000;
    ASSERT_FALSE(result);
    const auto urlError = URLError::find(result.error());
    ASSERT_TRUE(urlError) << result.error().failureReason().plainText().toStdString();
    EXPECT_EQ(urlError->code(), URLError::timedOut);
    EXPECT_TRUE(scheduler.delays.isEmpty()) << "a re-send was planned after the time-out had passed";
    EXPECT_EQ(server.requestCount(), 1) << "after " << seconds << " s";

    // A quick failure is sent again while the wait before the re-send ends within the 1.5 s: after
    // 1 s, not after the 2 s more.
    server.on("GET", QStringLiteral("/api/recording/preview"),
              HttpReply::json(500, R"({"error":{"code":1000,"error":"boom"}})"));
    server.clearRequests();
    EXPECT_FALSE(run(trickled.getRecordingPreviews()));
    EXPECT_EQ(server.requestCount(), 2);
    // The second wait would end at about 1 + 2 = 3 s, past the limit, so it is not even handed to
    // the scheduler and the list stops after the first delay.
    EXPECT_EQ(scheduler.delays, (QList<double>{1}));
}

TEST_F(AuthorizedClientTest, cancelledGetIsNotRetried)
{
    // The long delay keeps the exchange open, so that the cancel reaches it before any answer can.
    server.on("GET", QStringLiteral("/api/slow"), HttpReply::json(200, dataEnvelope("true")).withDelay(3000));
    std::optional<Result<bool>> outcome;
    // `task` hands back a task that has not started; nothing is sent until `resume` is called on
    // it.
    URLSessionTask *task = client.standardApiRequest<bool>(
                                         MurvaneAPI::makeRequest(*MurvaneAPI::endpointURL("slow"), HTTPMethod::get))
                                   .task([&](Result<bool> result) { outcome = std::move(result); });
    task->resume();
    // Waiting until the server has the request makes this a cancel of a running exchange and not
    // of one that was still to be sent.
    ASSERT_TRUE(server.waitForRequests(1));
    task->cancel();
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->error().failureReason().plainText(), QStringLiteral("Request cancelled"));
    EXPECT_TRUE(scheduler.delays.isEmpty());
}

TEST_F(AuthorizedClientTest, requestsStartedOnAnyThreadCompleteOnTheMainThread)
{
    server.on("GET", QStringLiteral("/api/recording/preview"),
              HttpReply::json(500, R"({"error":{"code":1000,"error":"boom"}})"));
    // The client was built before this change and still follows it: with one re-send allowed, the
    // server sees two requests below.
    delegate->retry.maxRetries = 1;
    QThread *const mainThread = QThread::currentThread();

    // The recording session's upload workers are plain threads without an event loop; a worker
    // QThread has one. Neither may keep the request to itself.
    QThread worker;
    worker.start();
    QObject onWorker;
    onWorker.moveToThread(&worker);
    // Both starters return only when `start` has finished, one through `join` and the other
    // through the blocking connection. That keeps the locals captured by reference valid, and the
    // main thread handles no events meanwhile. A blocking connection needs a receiver on another
    // thread, or it would deadlock.
    const std::function<void(std::function<void()>)> starters[] = {
            [](std::function<void()> start) { std::thread(std::move(start)).join(); },
            [&](std::function<void()> start) {
                QMetaObject::invokeMethod(&onWorker, std::move(start), Qt::BlockingQueuedConnection);
            },
    };
    for (const auto &startOnAnotherThread : starters) {
        server.clearRequests();
        scheduler.threads.clear();
        delegate->errorThreads.clear();
        // Prepared on the main thread; the starter moves just the start of the request to the
        // other thread.
        const auto prepared = client.getRecordingPreviews();
        QThread *completionThread = nullptr;
        QThread *handlerThread = nullptr;
        std::optional<Result<QList<Authorized::RecordingPreview>>> outcome;
        startOnAnotherThread([&] {
            auto request = prepared;
            // Wraps the standard handler to note the thread and passes its answer on, so the
            // failure is treated as usual. The init capture copies the old handler before the
            // assignment replaces it; reading it through `request` later would make the wrapper
            // call itself.
            request.errorHandler = [&, standard = request.errorHandler](const CommonError &error) {
                handlerThread = QThread::currentThread();
                return standard(error);
            };
            executeAsync(request, [&](Result<QList<Authorized::RecordingPreview>> result) {
                completionThread = QThread::currentThread();
                outcome = std::move(result);
            });
        });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        EXPECT_FALSE(*outcome);
        EXPECT_EQ(server.requestCount(), 2);
        EXPECT_EQ(completionThread, mainThread);
        EXPECT_EQ(handlerThread, mainThread);
        // One entry in each list: two sends gave one report to the delegate and one planned
        // re-send, both handled on the main thread.
        EXPECT_EQ(delegate->errorThreads, QList<QThread *>{mainThread});
        EXPECT_EQ(scheduler.threads, QList<QThread *>{mainThread});
    }
    // The thread has to be stopped and waited for, because a QThread object must not be destroyed
    // while its thread still runs.
    worker.quit();
    worker.wait();
}

TEST_F(AuthorizedClientTest, everyHttpErrorStatusIsAnAnswerWithItsEnvelope)
{
    // Qt reports some statuses as failures of its own (400 and 407 as protocol and proxy errors);
    // they are still the backend's answers and carry its error object.
    for (int status : {400, 401, 403, 404, 407, 409, 422, 500, 503}) {
        SCOPED_TRACE(status);
        delegate->errors.clear();
        // The body is the same for all statuses, so the code the delegate receives must come from
        // the error object and not from the status. A POST is not re-sent, which keeps it at one
        // report per status, even for 500.
        server.on("POST", QStringLiteral("/api/r"),
                  HttpReply::json(status, R"({"error":{"code":1002,"error":"bad"}})"));
        const Result<bool> result = run(client.standardApiRequest<bool>(
                MurvaneAPI::makeRequest(*MurvaneAPI::endpointURL("r"), HTTPMethod::post)));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().failureReason().plainText(), QStringLiteral("Bad"));
        EXPECT_EQ(delegate->errors, QList<ApiErrorCode>{ApiErrorCode::invalid_request});
    }
}

TEST_F(AuthorizedClientTest, failureAfterTheClientWasReleasedStillReachesTheDelegate)
{
    // The last request of a client that is gone (signed out, replaced) still tells the
    // application what the backend said, for example that an update is required. It sends
    // nothing more with that user's token: a failure that would be retried is its last word.
    struct Case
    {
        const char *name;
        const char *body;
        int status;
        QString reason;
        ApiErrorCode code;
    };
    const QList<Case> cases{
            {"not found", R"({"error":{"code":1001,"error":"gone"}})", 404, QStringLiteral("Gone"),
             ApiErrorCode::entity_not_found},
            {"retryable server error", R"({"error":{"code":1000,"error":"boom"}})", 500, QStringLiteral("Boom"),
             ApiErrorCode::internal_server_error},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", QStringLiteral("/api/recording/preview"), HttpReply::json(c.status, c.body));
        server.clearRequests();
        scheduler.delays.clear();
        delegate->errors.clear();
        // A second client that shares the fixture's delegate, so it can be destroyed while the
        // delegate goes on recording.
        auto owned = std::make_unique<Authorized::Client>(credentials(), delegate);
        std::optional<Result<QList<Authorized::RecordingPreview>>> outcome;
        executeAsync(owned->getRecordingPreviews(), [&](auto result) { outcome = std::move(result); });
        // No events run between the start and this line, and completions arrive on the main
        // thread, so the outcome can only be delivered once the client is gone.
        owned.reset();
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        QCoreApplication::processEvents();
        ASSERT_FALSE(*outcome);
        EXPECT_EQ(outcome->error().failureReason().plainText(), c.reason);
        EXPECT_EQ(delegate->errors, QList<ApiErrorCode>{c.code});
        // For the row with code 1000, a living client would send this GET four times; here the
        // first failure is final.
        EXPECT_EQ(server.requestCount(), 1) << "sent again after its client was released";
        EXPECT_TRUE(scheduler.delays.isEmpty());
    }
}

TEST(RetryConfigurationTest, delaysAndConditions)
{
    RetryConfiguration linear;
    linear.retryStrategy = RetryStrategy::linear();
    linear.retryDelay = 2;
    // Linear means a constant wait: `retryDelay` is not multiplied by the attempt, so attempts 0,
    // 1 and 2 all give 2.
    EXPECT_EQ(QList<double>({linear.delay(0), linear.delay(1), linear.delay(2)}), QList<double>({2, 2, 2}));
    QList<int> asked;
    RetryConfiguration custom;
    custom.retryStrategy = RetryStrategy::customDelay([&](int attempt) {
        asked.append(attempt);
        return attempt == 0 ? -1.0 : 1e9;
    });
    // The custom function's result is clamped to the range 0 to 3600: it answers -1 for attempt 0,
    // which becomes 0, and 1e9 for attempt 1, which becomes 3600.
    EXPECT_EQ(custom.delay(0), 0);
    EXPECT_EQ(custom.delay(1), 3600);
    // The function was asked once per call, with the attempt number passed through unchanged and
    // counted from 0.
    EXPECT_EQ(asked, QList<int>({0, 1}));

    // The URL error sits inside a `CommonError` as its underlying error, so the conditions have to
    // look through the wrapper to match.
    const CommonError timedOut("t", {.underlyingError = makeErrorPtr(URLError::make(URLError::timedOut))});
    const CommonError cancelled("c", {.underlyingError = makeErrorPtr(URLError::make(URLError::cancelled))});
    EXPECT_TRUE(RetryCondition::networkFailure().matches(timedOut));
    EXPECT_TRUE(RetryCondition::timeout().matches(timedOut));
    // A cancellation is a URL error too, but it comes from the caller, so neither condition may
    // take it for a network failure.
    EXPECT_FALSE(RetryCondition::networkFailure().matches(cancelled));
    EXPECT_FALSE(RetryCondition::timeout().matches(cancelled));
    RetryConfiguration none;
    // An empty list of conditions means that nothing is retried, not that there is no restriction.
    none.retryConditions.clear();
    EXPECT_FALSE(none.shouldRetry(timedOut));
}

TEST_F(AuthorizedClientTest, sessionsFollowTimeoutsAndTokenUpdates)
{
    delegate->timeouts = {30, 200};
    client.refreshSessions();
    EXPECT_EQ(client.session().configuration().timeoutIntervalForRequest, 30);
    EXPECT_EQ(client.session().configuration().timeoutIntervalForResource, 200);
    // Uploads have lower bounds of 120 and 1800. The delegate's 30 and 200 lie below them and are
    // raised; the 200 and 4000 set further down lie above and are taken as they are.
    EXPECT_EQ(client.uploadSession().configuration().timeoutIntervalForRequest, 120);
    EXPECT_EQ(client.uploadSession().configuration().timeoutIntervalForResource, 1800);
    EXPECT_TRUE(client.uploadSession().configuration().waitsForConnectivity);
    delegate->timeouts = {200, 4000};
    client.refreshSessions();
    EXPECT_EQ(client.uploadSession().configuration().timeoutIntervalForRequest, 200);
    EXPECT_EQ(client.uploadSession().configuration().timeoutIntervalForResource, 4000);

    server.on("GET", QStringLiteral("/api/account"), HttpReply::json(200, dataEnvelope(kUser)));
    // Prepared before the token changes and run after it. The request keeps the token and session
    // id it was prepared with, which is what the `old` expectations check.
    const auto before = client.fetchUserProfile();
    const QString constructionId = client.sessionId();
    client.updateToken({QStringLiteral("new-token"), QDateTime::currentDateTimeUtc().addDays(30)});
    // The fresh request runs first on purpose of the indexes below: request 0 is the new one and
    // request 1 the one prepared earlier.
    ASSERT_TRUE(run(client.fetchUserProfile()));
    ASSERT_TRUE(run(before));
    const HttpRequest fresh = server.requests().at(0);
    const HttpRequest old = server.requests().at(1);
    EXPECT_EQ(fresh.header("Authorization"), QByteArray("Bearer new-token"));
    EXPECT_EQ(old.header("Authorization"), QByteArray("Bearer access-secret"));
    EXPECT_NE(fresh.header("MurvaneSessionId"), old.header("MurvaneSessionId"));
    EXPECT_NE(fresh.header("MurvaneSessionId"), constructionId.toUtf8());
    // A token update changes the session id that is sent, while `sessionId()` goes on returning
    // the one from construction. The two agree only until the first update.
    EXPECT_EQ(client.sessionId(), constructionId);
}

TEST_F(AuthorizedClientTest, errorHandlerThatClaimsTheFailureSilencesTheCompletion)
{
    server.on("DELETE", QStringLiteral("/api/account"),
              HttpReply::json(400, R"({"error":{"code":1002,"error":"bad"}})"));
    auto request = client.deleteUser();
    bool claimed = false;
    // The assignment yields true, so this one expression both records the call and claims the
    // failure. A claimed failure ends there, and code that waits for the completion hears nothing.
    request.errorHandler = [&](const CommonError &) { return claimed = true; };
    bool completed = false;
    executeAsync(request, [&](Result<bool>) { completed = true; });
    ASSERT_TRUE(waitUntil([&] { return claimed; }));
    // Gives a completion that may already be queued the chance to run before its absence is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(completed);
}

class UploadTest : public AuthorizedClientTest
{
protected:
    // Writes a new file and returns its path. The file is closed, and so flushed, when `file` goes
    // out of scope. `EXPECT_TRUE` is used because the `ASSERT` macros need a function that returns
    // void.
    QString makeFile(const QByteArray &content)
    {
        // The counter goes up before use, giving `full_1.m4a`, `full_2.m4a` and so on, so a test
        // that makes several files does not overwrite one that must still exist.
        const QString path = dir.filePath(QStringLiteral("full_%1.m4a").arg(++m_files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    // Removes the directory with the files left in it when the fixture is destroyed.
    QTemporaryDir dir;

private:
    int m_files = 0;
};

TEST_F(UploadTest, uploadStreamsTheFileAndKeepsItOnFailure)
{
    const QByteArray audio(256 * 1024, 'a');
    const QString path = makeFile(audio);
    // The replies are used in order. A PUT is not re-sent by itself, so the first `run` gets the
    // 500 and the 200 is left for the second.
    server.on("PUT", QStringLiteral("/api/upload"),
              QList<HttpReply>{HttpReply::text(500, "disk full"), HttpReply::empty(200)});

    // The standard request deletes its file only after a success.
    auto prepared = client.standardApiRequest<EmptyResponse>(
            MurvaneAPI::makeRequest(*MurvaneAPI::endpointURL("upload"), HTTPMethod::put));
    prepared.uploadFileURL = path;
    QList<double> progress;
    prepared.onUploadProgress = [&](double fraction) { progress.append(fraction); };
    const auto failed = run(prepared);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(activity.beganCount(), 1);
    EXPECT_EQ(activity.lastReason(), QStringLiteral("Uploading recording audio"));
    // The activity began once and has ended although the upload failed, so a failure leaves
    // nothing active.
    EXPECT_EQ(activity.activeCount(), 0);

    // The same prepared request is run again, which works only because the failure left its file
    // in place.
    ASSERT_TRUE(run(prepared));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(server.requests().last().body, audio);
    // Progress calls may still be queued when the result arrives, so they are let through before
    // the last value is read.
    QCoreApplication::processEvents();
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 1.0);
}

TEST_F(UploadTest, progressHandlerThatThrowsIsReportedAndTheUploadGoesOn)
{
    // Must exist before the upload starts, or the message logged for the exception could be
    // missed.
    LogCapture log;
    server.on("PUT", QStringLiteral("/api/upload"), HttpReply::empty(200));
    auto prepared = client.standardApiRequest<EmptyResponse>(
            MurvaneAPI::makeRequest(*MurvaneAPI::endpointURL("upload"), HTTPMethod::put));
    prepared.uploadFileURL = makeFile(QByteArray(64 * 1024, 'a'));
    int calls = 0;
    prepared.onUploadProgress = [&](double) {
        ++calls;
        // The exception has to be caught around the handler: the upload must still succeed, and
        // the text given here must turn up in the log.
        throw std::runtime_error("progress view gone");
    };
    ASSERT_TRUE(run(prepared));
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.texts().join(u'\n').contains(QStringLiteral("progress view gone")))
            << log.texts().join(u'\n').toStdString();
}

TEST_F(UploadTest, uploadOfAMissingFileFailsWithoutSending)
{
    // The path lies in the fixture's directory but no file is created for it. The failure comes
    // before anything is sent, which is why the server needs no reply for `/store`.
    auto prepared = client.uploadFullAudioDirect(server.url("/store"), dir.filePath("missing.m4a"),
                                                 QStringLiteral("audio/m4a"));
    const auto result = run(prepared);
    ASSERT_FALSE(result);
    EXPECT_EQ(URLError::find(result.error())->code(), URLError::fileDoesNotExist);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(UploadTest, retriedUploadKeepsItsFileBetweenAttempts)
{
    const QString path = makeFile("abc");
    // An upload with GET is unusual, but GET is the method that is re-sent. The 500 with code 1000
    // leads to the second send, which gets the 200.
    server.on(
            "GET", QStringLiteral("/api/upload"),
            QList<HttpReply>{HttpReply::json(500, R"({"error":{"code":1000,"error":"boom"}})"), HttpReply::empty(200)});
    auto prepared = client.standardApiRequest<EmptyResponse>(
            MurvaneAPI::makeRequest(*MurvaneAPI::endpointURL("upload"), HTTPMethod::get));
    prepared.uploadFileURL = path;
    ASSERT_TRUE(run(prepared));
    EXPECT_EQ(server.requestCount(), 2);
    // The second send carries the whole content, so the file was neither deleted nor left half
    // read by the first.
    EXPECT_EQ(server.requests().last().body, QByteArray("abc"));
    // An activity is begun per send, not per request, so two sends count two.
    EXPECT_EQ(activity.beganCount(), 2);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(UploadTest, movedUploadFailsInsteadOfTurningIntoAGet)
{
    HttpServer storage;
    // The target answers a GET with 200 as well. An upload turned into a GET would therefore look
    // successful, and the expectations on the result and the request count are what expose it.
    storage.on("GET", QStringLiteral("/elsewhere"), HttpReply::empty(200));
    storage.on("PUT", QStringLiteral("/elsewhere"), HttpReply::empty(200));
    const QByteArray audio(64 * 1024, 'a');
    const struct
    {
        int status;
        bool followed; // sent again, with its body, to the target
    } cases[] = {{301, false}, {302, false}, {307, true}, {308, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        storage.clearRequests();
        const QString path = makeFile(audio);
        const QString from = QStringLiteral("/store/%1").arg(c.status);
        storage.on("PUT", from,
                   HttpReply::text(c.status, "moved").withHeader("Location", storage.url("/elsewhere").toEncoded()));
        const auto result = run(client.uploadFullAudioDirect(storage.url(from), path, QStringLiteral("audio/m4a")));
        // Holds for the followed rows too: a direct upload keeps its file even after a success,
        // unlike the standard request, which deletes it.
        EXPECT_TRUE(QFile::exists(path));
        if (c.followed) {
            ASSERT_TRUE(result);
            // The send that was redirected plus the one to the target make two.
            ASSERT_EQ(storage.requestCount(), 2);
            EXPECT_EQ(storage.requests().last().method, QByteArray("PUT"));
            EXPECT_EQ(storage.requests().last().body, audio);
        } else {
            ASSERT_FALSE(result);
            // The redirect itself becomes the error, built from status and body, for example
            // "Server returned HTTP 301: moved".
            EXPECT_EQ(result.error().failureReason().plainText(),
                      QStringLiteral("Server returned HTTP %1: moved").arg(c.status));
            EXPECT_EQ(storage.requestCount(), 1);
        }
    }

    // A JSON POST that was moved is not reported as done either.
    server.on("POST", QStringLiteral("/api/recording/r1/audio/uploaded"),
              HttpReply::empty(302).withHeader("Location", storage.url("/elsewhere").toEncoded()));
    // The 308 row left two requests behind; without clearing them the final count of zero could
    // not hold.
    storage.clearRequests();
    EXPECT_FALSE(run(client.confirmFullAudioUpload(QStringLiteral("r1"), 12.5)));
    EXPECT_EQ(storage.requestCount(), 0);
}

class RedirectTest : public AuthorizedClientTest
{
};

TEST_F(RedirectTest, redirectTargetIsReadWithoutFollowingIt)
{
    // The server has no reply set for `/consent`; the single request counted below shows that the
    // target was read from the header and not visited.
    server.on("GET", QStringLiteral("/api/oauth2/google_calendar"),
              HttpReply::empty(302).withHeader("Location", server.url("/consent?x=1").toEncoded()));
    std::optional<Authorized::RedirectResult> outcome;
    client.resolveIntegrationConnectURL(Authorized::IntegrationProvider::google_calendar,
                                        QStringLiteral("me@example.com"),
                                        [&](Authorized::RedirectResult result) { outcome = std::move(result); });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(*outcome);
    // The first star opens the optional and the second the result inside it, which holds the
    // target URL.
    EXPECT_EQ(**outcome, server.url("/consent?x=1"));
    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequest request = server.requests().first();
    // Decoded fully before comparing, so a value such as the address matches even if it was
    // percent-encoded on the way.
    EXPECT_EQ(request.query.queryItemValue("mode", QUrl::FullyDecoded), QStringLiteral("add"));
    EXPECT_EQ(request.query.queryItemValue("login_hint", QUrl::FullyDecoded), QStringLiteral("me@example.com"));
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer access-secret"));
}

// A redirect loop ends as a failure of its own that says what a person can do, not as the last
// redirect's empty answer ("Server returned HTTP 302: ").
TEST_F(RedirectTest, aRedirectLoopIsToldAsOneWithWhatToDo)
{
    server.on("GET", QStringLiteral("/api/loop"),
              HttpReply::empty(302).withHeader("Location", server.url("/api/loop").toEncoded()));
    URLRequest request = MurvaneAPI::makeRequest(*MurvaneAPI::endpointURL("loop"), HTTPMethod::get);
    Authorized::ApiRequest<bool> prepared = client.standardApiRequest<bool>(request);
    // Without re-sends, the requests counted at the end come from following the redirect alone.
    prepared.retryConfiguration.maxRetries = 0;
    const Result<bool> result = run(prepared);
    ASSERT_FALSE(result);
    const auto urlError = URLError::find(result.error());
    ASSERT_TRUE(urlError) << result.error().failureReason().plainText().toStdString();
    EXPECT_EQ(urlError->code(), URLError::httpTooManyRedirects);
    EXPECT_EQ(result.error().failureReason().plainText(),
              QStringLiteral("Connection Error: The server sent the request on to another address more than 16 times."));
    ASSERT_TRUE(result.error().recoverySuggestion());
    EXPECT_TRUE(result.error().recoverySuggestion()->plainText().contains(QStringLiteral("Try again in a few minutes")));
    // The first send plus 16 followed redirects make 17; the redirect in the seventeenth answer is
    // the one that is refused.
    EXPECT_EQ(server.requestCount(), 17);
}

TEST_F(RedirectTest, answerWithoutRedirectOrUnreachableHostFails)
{
    server.on("GET", QStringLiteral("/api/plain"), HttpReply::json(200, dataEnvelope("true")));
    std::optional<Authorized::RedirectResult> outcome;
    client.resolveRedirect(*MurvaneAPI::endpointURL("plain"),
                           [&](Authorized::RedirectResult result) { outcome = std::move(result); });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(*outcome);
    // The server was reached and answered 200, but an answer without a redirect has no target to
    // give and counts as a failure.
    EXPECT_EQ(outcome->error().code(), URLError::badServerResponse);

    quint16 port = 0;
    {
        // Lives just long enough to obtain a port number. Once the block ends the server is gone,
        // so a connection to that port is refused.
        HttpServer gone;
        port = gone.port();
    }
    // The optional still holds the first failure; without the reset the next wait would end at
    // once and check the old result.
    outcome.reset();
    client.resolveRedirect(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)),
                           [&](Authorized::RedirectResult result) { outcome = std::move(result); });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().code(), URLError::cannotConnectToHost);
}

} // namespace

namespace {

// Remembers the thread its answer was decoded on.
struct DecodingThreadProbe
{
    QThread *thread = nullptr;
    static DecodingThreadProbe decode(const json::Decoder &decoder)
    {
        // Throwing here gives the tests an answer that is valid JSON with status 200 and still
        // fails, inside the decoding step.
        if (!decoder.required<bool>(QStringLiteral("ok")))
            throw json::DecodingError(json::DecodingError::Kind::dataCorrupted, {}, QStringLiteral("not ok"));
        return {QThread::currentThread()};
    }
};

} // namespace

TEST_F(AuthorizedClientTest, answersAreDecodedOffTheMainThreadAndReportedOnIt)
{
    struct Case
    {
        const char *name;
        HttpReply reply;
        bool succeeds;
    };
    // The rows cover the three ways an answer ends: decoded, failed in `decode`, and failed by its
    // status, where an error object is read instead of the probe.
    const QList<Case> cases{
            {"decoded", HttpReply::json(200, dataEnvelope(R"({"ok":true})")), true},
            {"undecodable", HttpReply::json(200, dataEnvelope(R"({"ok":false})")), false},
            {"error answer", HttpReply::json(400, R"({"error":{"code":1002,"error":"invalid_request"}})"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.on("POST", QStringLiteral("/api/probe"), c.reply);
        std::optional<Result<DecodingThreadProbe>> outcome;
        QThread *completionThread = nullptr;
        QThread *handlerThread = nullptr;
        Authorized::ApiRequest<DecodingThreadProbe> request = client.standardApiRequest<DecodingThreadProbe>(
                MurvaneAPI::makeRequest(*MurvaneAPI::endpointURL("probe"), HTTPMethod::post));
        request.errorHandler = [&](const CommonError &) {
            handlerThread = QThread::currentThread();
            // False leaves the failure unclaimed, so the completion still runs; true would silence
            // it and the wait below would fail.
            return false;
        };
        executeAsync(request, [&](Result<DecodingThreadProbe> result) {
            completionThread = QThread::currentThread();
            outcome = std::move(result);
        });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(completionThread, QThread::currentThread());
        ASSERT_EQ(outcome->has_value(), c.succeeds);
        if (c.succeeds) {
            // A null pointer also differs from the current thread, so it is ruled out before the
            // comparison that matters.
            ASSERT_NE((*outcome)->thread, nullptr);
            EXPECT_NE((*outcome)->thread, QThread::currentThread()) << "the answer is decoded on a worker";
        } else {
            // The handler is expected on the main thread for both failing rows, including the one
            // whose exception was thrown during decoding.
            EXPECT_EQ(handlerThread, QThread::currentThread());
        }
    }
}
