// Reports travel as JSON over real HTTP to a loopback server, scrubbed of tokens.
#include "LogSinkFixture.h"

#include "MurvanePlatform/Fakes/FakeErrorReportTransport.h"
#include "MurvaneTestSupport/HttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace murvane;

class HttpReporting : public test::LogSinkFixture
{
};

TEST_F(HttpReporting, ScrubbedReportReachesTheServer)
{
    test::HttpServer server;
    server.on("POST", "/api/7/store", test::HttpReply::empty(200));
    errorreport::ErrorReportClient httpClient; // no transport: HTTP made from the DSN
    errorreport::ScopedErrorReportClient scoped(httpClient);
    const QString dsn = QStringLiteral("http://publickey@127.0.0.1:%1/api/7/store").arg(server.port());
    Log::setUp(Log::SentryConfiguration(dsn, "2.3.0 (45)", {"u1", "ana", {}}));

    Log::info(Log::message("GET /notes?access_token=secret123&page=2"));
    Log::error(CommonError("Sign-in failed with eyJhbGciOiJIUzI1.eyJzdWIiOiIxMjM0.c2lnbmF0dXJlLXg"), true,
               [](Log::Event &event) { event.metadata.set("callback", "murvane://auth?refresh_token=r3fr3sh"); });

    ASSERT_TRUE(server.waitForRequests(1, 10000));
    const test::HttpRequest request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/7/store");
    EXPECT_EQ(request.header("X-Murvane-Report-Key"), "publickey");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_FALSE(request.header("Host").contains("publickey"));
    EXPECT_FALSE(request.body.contains("secret123"));
    EXPECT_FALSE(request.body.contains("eyJhbGciOiJIUzI1"));
    EXPECT_FALSE(request.body.contains("r3fr3sh"));

    const QJsonObject report = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(report["message"].toObject()["formatted"].toString(), "Sign-in failed with [Filtered]");
    EXPECT_EQ(report["extra"].toObject()["callback"].toString(), "murvane://auth?refresh_token=[Filtered]");
    EXPECT_EQ(report["release"].toString(), "2.3.0 (45)");
    const QJsonArray crumbs = report["breadcrumbs"].toObject()["values"].toArray();
    ASSERT_EQ(crumbs.size(), 1);
    EXPECT_EQ(crumbs[0].toObject()["message"].toString(), "GET /notes?access_token=[Filtered]&page=2");
}

TEST(ErrorReportClientTest, WithoutAnAddressItKeepsAndSendsNothing)
{
    test::HttpServer server;
    server.on("POST", "/api/7/store", test::HttpReply::empty(200));
    errorreport::ErrorReportClient client; // no transport: HTTP made from the address
    errorreport::Options options;
    for (const QString &unusable : {QString(), QStringLiteral("not a url")}) {
        options.dsn = unusable;
        client.start(options);
        client.addBreadcrumb({errorreport::Level::info, "app", QString("x"), {}, "info", std::nullopt});
        client.capture(errorreport::Event());
    }
    // Neither started it: a usable address still does, and nothing from before was kept or sent.
    options.dsn = QStringLiteral("http://k@127.0.0.1:%1/api/7/store").arg(server.port());
    client.start(options);
    client.capture(errorreport::Event());
    ASSERT_TRUE(server.waitForRequests(1, 10000));
    ASSERT_EQ(server.requests().size(), 1);
    const QJsonObject report = QJsonDocument::fromJson(server.requests().first().body).object();
    EXPECT_TRUE(report["breadcrumbs"].toObject()["values"].toArray().isEmpty());
}

TEST(ErrorReportClientTest, BreadcrumbRingKeepsTheMostRecent)
{
    auto transport = std::make_shared<errorreport::FakeTransport>();
    errorreport::ErrorReportClient client(transport);
    errorreport::Options options;
    options.dsn = "http://k@h/1";
    options.maxBreadcrumbs = 3;
    client.start(options);
    for (int i = 0; i < 5; ++i)
        client.addBreadcrumb({errorreport::Level::info, "app", QString::number(i), {}, "info", std::nullopt});
    client.capture(errorreport::Event());
    const QJsonArray crumbs = transport->payloads().at(0)["breadcrumbs"].toObject()["values"].toArray();
    ASSERT_EQ(crumbs.size(), 3);
    EXPECT_EQ(crumbs[0].toObject()["message"].toString(), "2");
    EXPECT_EQ(crumbs[2].toObject()["message"].toString(), "4");
}

TEST(ErrorReportClientTest, TheTraceSamplerMayUseTheClient)
{
    // A sampler reads settings, and reading settings may log: the client must not be locked then.
    auto transport = std::make_shared<errorreport::FakeTransport>();
    errorreport::ErrorReportClient client(transport);
    errorreport::Options options;
    options.dsn = "http://k@h/1";
    options.tracesSampler = [&client] {
        client.addBreadcrumb({errorreport::Level::warning, "preferences", QString("sampling"), {}, "default",
                              std::nullopt});
        return 1.0;
    };
    client.start(options);
    auto transaction = client.startTransaction("export", "default");
    transaction->finish("ok");
    transaction->send();
    client.capture(errorreport::Event());
    const QList<QJsonObject> payloads = transport->payloads();
    ASSERT_EQ(payloads.size(), 2);
    EXPECT_EQ(payloads[0]["type"].toString(), "transaction"); // sampled, so sent when finished
    const QJsonArray crumbs = payloads[1]["breadcrumbs"].toObject()["values"].toArray();
    ASSERT_EQ(crumbs.size(), 1);
    EXPECT_EQ(crumbs[0].toObject()["message"].toString(), "sampling");
}

// An event captured on one thread while another sets the client's tags and contexts: the hook
// (the scrubbing, outside the client's lock) gets maps of the event's own, never the client's data
// shared, which the other thread would change in place once the hook's copy had let it go.
TEST(ErrorReportClientTest, TheHookGetsTheEventsOwnTagsAndContexts)
{
    auto transport = std::make_shared<errorreport::FakeTransport>();
    errorreport::ErrorReportClient client(transport);
    errorreport::Options options;
    options.dsn = "http://k@h/1";
    std::optional<bool> ownTags;
    std::optional<bool> ownContexts;
    options.beforeSend = [&](errorreport::Event event) -> std::optional<errorreport::Event> {
        ownTags = event.tags && event.tags->isDetached();
        ownContexts = event.contexts && event.contexts->isDetached();
        return event;
    };
    client.start(options);
    client.setTag(QStringLiteral("area"), QStringLiteral("recording"));
    client.setContext(QStringLiteral("screen"), QVariantMap{{QStringLiteral("name"), QStringLiteral("list")}});
    client.capture(errorreport::Event());
    ASSERT_EQ(transport->payloads().size(), 1);
    EXPECT_EQ(ownTags, true) << "the hook's tags share the client's";
    EXPECT_EQ(ownContexts, true) << "the hook's contexts share the client's";
}
