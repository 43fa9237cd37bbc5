// The product back end against a loopback analytics service: batches, identity, the offline
// queue and its bound, flags, and silence without a key.
#include "AnalyticsTestSupport.h"

#include "MurvaneAnalytics/AnalyticsTools.h"
#include "MurvanePlatform/Analytics/ProductAnalyticsClient.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvaneTestSupport/HttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace murvane;
using namespace murvane::test;

namespace {

// Flattens the recorded /batch/ requests into one list, in the order the server took them, so a
// test can check the order of events across batch borders. Requests to other paths are skipped. A
// body that is not a JSON object parses to an empty one and adds nothing, so tests assert the size
// of the list before they index it.
QList<QJsonObject> batchEvents(const HttpServer &server)
{
    QList<QJsonObject> events;
    for (const HttpRequest &request : server.requests()) {
        if (request.path != QLatin1String("/batch/"))
            continue;
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        for (const QJsonValue &event : body.value(QStringLiteral("batch")).toArray())
            events.append(event.toObject());
    }
    return events;
}

// The global app_version of 4.0.0 is there to collide: one test sends an event with its own
// app_version and expects that value to win. The host comes from the caller because each test
// starts its own server.
ProductAnalyticsTool::Configuration configuration(const QUrl &host)
{
    return {.apiKey = QStringLiteral("phc_testkey0000000000000000000000000000000000000"),
            .host = host,
            .globalProperties = QVariantMap{{QStringLiteral("app_flavor"), QStringLiteral("release")},
                                            {QStringLiteral("app_version"), QStringLiteral("4.0.0")}}};
}

} // namespace

TEST(ProductAnalytics, SendsEventsInOrderWithGlobalPropertiesIdentityAndTheKeyInTheBody)
{
    HttpServer server;
    server.on("POST", QStringLiteral("/batch/"), HttpReply::json(200, R"({"status":1})"));
    HttpProductAnalyticsClient client;
    // The tool gets a plain pointer to the client, so the client is declared first: locals are
    // destroyed in reverse order, and the tool goes before what it points to.
    ProductAnalyticsTool tool(configuration(server.url()), &client);

    tool.track(QStringLiteral("app_recording"), {{QStringLiteral("action"), QStringLiteral("start")}});
    // An event with an empty name is dropped. Of the six calls here, this one and reset() send
    // nothing, which leaves the four events asserted below.
    tool.track(QString(), {});
    tool.identify(QStringLiteral("user-1"), {{QStringLiteral("user_email"), QStringLiteral("a@b.c")}});
    tool.track(QStringLiteral("app_chat"), {{QStringLiteral("app_version"), QStringLiteral("own")}});
    tool.reset();
    tool.track(QStringLiteral("app_account"), {});
    // Tests that go through the tool drain it before they flush the client, so that the calls made
    // above are in the client's queue when the flush starts. Tests that call the client directly
    // need no drain.
    ProductAnalyticsTool::drain();
    ASSERT_TRUE(flushAndWait(client)) << "not everything went out";

    const QList<QJsonObject> events = batchEvents(server);
    // This has to be an ASSERT: the indexes 0 to 3 below would be out of range on a shorter list.
    ASSERT_EQ(events.size(), 4);
    QStringList names;
    for (const auto &event : events)
        names.append(event.value(QStringLiteral("event")).toString());
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("app_recording"), QStringLiteral("$identify"), QStringLiteral("app_chat"),
                           QStringLiteral("app_account")}));
    const QJsonObject first = events[0].value(QStringLiteral("properties")).toObject();
    EXPECT_EQ(first.value(QStringLiteral("app_flavor")).toString(), QStringLiteral("release"));
    EXPECT_EQ(first.value(QStringLiteral("action")).toString(), QStringLiteral("start"));
    // The anonymous id is not known beforehand, so it is read from the first event and used as the
    // reference for the later ones.
    const QString anonymous = first.value(QStringLiteral("distinct_id")).toString();

    const QJsonObject identify = events[1].value(QStringLiteral("properties")).toObject();
    EXPECT_EQ(identify.value(QStringLiteral("distinct_id")).toString(), QStringLiteral("user-1"));
    // The identify event carries both ids, the new one as distinct_id and the earlier one here,
    // which lets the service join the events sent before the sign-in to the user.
    EXPECT_EQ(identify.value(QStringLiteral("$anon_distinct_id")).toString(), anonymous);
    EXPECT_EQ(identify.value(QStringLiteral("$set")).toObject().value(QStringLiteral("user_email")).toString(),
              QStringLiteral("a@b.c"));

    const QJsonObject chat = events[2].value(QStringLiteral("properties")).toObject();
    EXPECT_EQ(chat.value(QStringLiteral("distinct_id")).toString(), QStringLiteral("user-1"));
    EXPECT_EQ(chat.value(QStringLiteral("app_version")).toString(), QStringLiteral("own"))
            << "the event's own value stays";

    // After reset() the id must be a third one. Going back to the first anonymous id would tie the
    // next user's events to the previous user, since identify has already linked that id to
    // user-1.
    const QString afterReset
            = events[3].value(QStringLiteral("properties")).toObject().value(QStringLiteral("distinct_id")).toString();
    EXPECT_NE(afterReset, QStringLiteral("user-1"));
    EXPECT_NE(afterReset, anonymous);

    for (const HttpRequest &request : server.requests()) {
        EXPECT_FALSE(request.path.contains(QStringLiteral("phc_"))) << "no key in a URL";
        EXPECT_TRUE(request.query.isEmpty());
        EXPECT_EQ(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("api_key")).toString(),
                  configuration(server.url()).apiKey);
    }
}

TEST(ProductAnalytics, WithoutAKeyNothingIsKeptOrSent)
{
    HttpServer server;
    HttpProductAnalyticsClient client;
    ProductAnalyticsTool tool({.apiKey = QString(), .host = server.url()}, &client);
    // Each route that could cause a request is tried without a key: many events, an
    // identification, an explicit flush and a reload of the flags.
    for (int i = 0; i < 50; ++i)
        tool.track(QStringLiteral("app_chat"), {});
    tool.identify(QStringLiteral("u"), {});
    ProductAnalyticsTool::drain();
    client.flush();
    client.reloadFeatureFlags();
    // There is no signal to wait for when nothing is sent, so the event loop runs for a fixed 100
    // ms to give a request time to arrive before the count is read.
    QTest::qWait(100);
    EXPECT_EQ(server.requestCount(), 0);

    // Given a key later, the client sends nothing of what came before it.
    server.on("POST", QStringLiteral("/batch/"), HttpReply::json(200, "{}"));
    // This sets up the same client again, now with a key. One event stays far below a flushAt of
    // 100, so it is the explicit flush that sends it, together with whatever else the queue might
    // still hold.
    client.setup({.apiKey = QStringLiteral("key"), .host = server.url(), .flushAt = 100});
    client.capture(QStringLiteral("after"), {});
    ASSERT_TRUE(flushAndWait(client)) << "the event after the key did not go out";
    QStringList sent;
    for (const QJsonObject &event : batchEvents(server))
        sent.append(event.value(QStringLiteral("event")).toString());
    EXPECT_EQ(sent, QStringList{QStringLiteral("after")}) << "events from without a key were kept";
}

TEST(ProductAnalytics, OfflineEventsAreKeptUpToTheBoundAndSentOnceTheServiceAnswers)
{
    HttpServer server;
    bool offline = true;
    // The handler captures the flag by reference and reads it for each request, so setting it to
    // false later changes the answers without registering a new handler. A closed connection
    // stands for a service that cannot be reached.
    server.on("POST", QStringLiteral("/batch/"), [&](const HttpRequest &) {
        return offline ? HttpReply::closeWithoutAnswer() : HttpReply::json(200, "{}");
    });
    HttpProductAnalyticsClient client;
    // With room for 30 events, the 100 captured below push out the oldest: event-0 to event-69 go,
    // event-70 to event-99 stay. flushAt only decides when a send starts, not how large it is: 30
    // events in batches of ten make three requests, while batches of five would make six.
    client.setup({.apiKey = QStringLiteral("key"),
                  .host = server.url(),
                  .flushAt = 5,
                  .maxQueueSize = 30,
                  .maxBatchSize = 10});
    for (int i = 0; i < 100; ++i)
        client.capture(QStringLiteral("event-%1").arg(i), {});
    EXPECT_FALSE(flushAndWait(client)) << "the service was not reached: the events stay";
    // Shows that the client did try. Without this, a client that never sent anything would pass
    // the check above as well.
    EXPECT_GT(server.requestCount(), 0);

    offline = false;
    // The server also records requests it closes without an answer. They are cleared here so that
    // the counts and events below cover only what is sent once the service answers.
    server.clearRequests();
    ASSERT_TRUE(flushAndWait(client)) << "the kept events did not go out";
    const QList<QJsonObject> events = batchEvents(server);
    ASSERT_EQ(events.size(), 30);
    EXPECT_EQ(events.first().value(QStringLiteral("event")).toString(), QStringLiteral("event-70"))
            << "the newest are kept";
    EXPECT_EQ(events.last().value(QStringLiteral("event")).toString(), QStringLiteral("event-99"));
    EXPECT_EQ(server.requestCount(), 3) << "batches of at most ten";
}

// The counterpart of the offline case: a 400 is an answer, so the batch leaves the queue, whereas
// a closed connection keeps it there. A successful flushAndWait therefore means that nothing is
// left to send, not that the service accepted the events.
TEST(ProductAnalytics, ARefusedBatchIsDroppedNotRetriedForEver)
{
    HttpServer server;
    server.on("POST", QStringLiteral("/batch/"), HttpReply::json(400, R"({"error":"bad"})"));
    HttpProductAnalyticsClient client;
    client.setup({.apiKey = QStringLiteral("key"), .host = server.url(), .flushAt = 100});
    client.capture(QStringLiteral("a"), {});
    client.capture(QStringLiteral("b"), {});
    ASSERT_TRUE(flushAndWait(client)) << "a refused batch is kept";
    // One request for two events shows both that they shared a batch and that the refusal caused
    // no second attempt.
    EXPECT_EQ(server.requestCount(), 1);

    // The next batch holds only what came after: the refused events are gone.
    client.capture(QStringLiteral("c"), {});
    ASSERT_TRUE(flushAndWait(client)) << "the next event was not sent";
    ASSERT_EQ(server.requestCount(), 2);
    const QJsonArray next
            = QJsonDocument::fromJson(server.requests().last().body).object().value(QStringLiteral("batch")).toArray();
    ASSERT_EQ(next.size(), 1) << "the refused batch was sent again";
    EXPECT_EQ(next.first().toObject().value(QStringLiteral("event")).toString(), QStringLiteral("c"));
}

TEST(ProductAnalytics, FlagPayloadsArriveAsParsedJsonAndAMalformedAnswerKeepsThem)
{
    HttpServer server;
    // The replies are used in turn: the first reload gets a valid answer, the second one gets JSON
    // that breaks off. In the valid one each payload is a string. The text {"a":1} parses to an
    // object, while the word text is not JSON and stays a string.
    server.on("POST", QStringLiteral("/decide/"),
              QList<HttpReply>{
                      HttpReply::json(200, R"({"featureFlagPayloads":{"client_settings":"{\"a\":1}","plain":"text"}})"),
                      HttpReply::json(200, R"({"featureFlagPayloads":)")});
    HttpProductAnalyticsClient client;
    client.setup({.apiKey = QStringLiteral("key"), .host = server.url()});
    // The flags arrive on the client's worker thread, where this counter is raised.
    std::atomic<int> received = 0;
    // Without a context object the lambda runs directly in the thread that emits the signal, which
    // is why the counter has to be atomic.
    QObject::connect(&client, &FeatureFlagProvider::featureFlagsReceived, [&] { ++received; });
    client.reloadFeatureFlags();
    // The signal is awaited before the payloads are read, because reloadFeatureFlags() returns
    // before the answer is in and the optional dereferenced below would still be empty.
    ASSERT_TRUE(waitFor([&] { return received == 1; }));
    EXPECT_EQ(
            client.featureFlagPayload(QStringLiteral("client_settings"))->toObject().value(QStringLiteral("a")).toInt(),
            1);
    EXPECT_EQ(client.featureFlagPayload(QStringLiteral("plain"))->toString(), QStringLiteral("text"));

    client.reloadFeatureFlags();
    // This only waits until the second request has reached the server. The 100 ms after it give
    // the client time to handle the broken answer, which must neither raise the signal again nor
    // clear the payloads of the first one.
    ASSERT_TRUE(server.waitForRequests(2));
    QTest::qWait(100);
    EXPECT_EQ(received.load(), 1);
    EXPECT_TRUE(client.featureFlagPayload(QStringLiteral("client_settings")).has_value());
    const HttpRequest request = server.requests().first();
    EXPECT_EQ(request.query.toString(), QStringLiteral("v=3"));
}

// Calls the decoder directly, without a server. A JSON null, the text null and the same text with
// spaces around it all decode to null and are left out. The text 1 becomes the number 1, and nul,
// which is not valid JSON, stays as text.
TEST(ProductAnalytics, ANullPayloadSentAsItIsOrAsTextIsNoPayload)
{
    const auto payloads = decodeFeatureFlagPayloads(
            R"({"featureFlagPayloads":{"raw":null,"text":"null","padded":" null ","number":"1","broken":"nul"}})");
    ASSERT_TRUE(payloads.has_value());
    const std::map<QString, QJsonValue> expected{{QStringLiteral("number"), QJsonValue(1)},
                                                 {QStringLiteral("broken"), QJsonValue(QStringLiteral("nul"))}};
    // Comparing the whole map also proves that the three null keys are absent, not merely present
    // with a null value.
    EXPECT_EQ(*payloads, expected);
}

TEST(ProductAnalytics, OutgoingTextsCarryNoTokensAndNoUrlQueries)
{
    HttpServer server;
    server.on("POST", QStringLiteral("/batch/"), HttpReply::json(200, "{}"));
    HttpProductAnalyticsClient client;
    ProductAnalyticsTool tool(configuration(server.url()), &client);
    // The three properties cover three places to clean: a name=value pair within a sentence, a URL
    // in the middle of a text, and a URL inside a nested map, which is reached only if the
    // cleaning goes down into maps.
    tool.track(QStringLiteral("app_account"),
               {{QStringLiteral("error"), QStringLiteral("Server said: refresh_token=opaqueSecret123 is invalid")},
                {QStringLiteral("metadata"),
                 QStringLiteral("opened https://upload.example.com/put/a.m4a?X-Signature=s3cr3t&x=1 ok")},
                {QStringLiteral("nested"),
                 QVariantMap{{QStringLiteral("link"), QStringLiteral("https://e.com/p?token=abc")}}}});
    ProductAnalyticsTool::drain();
    ASSERT_TRUE(flushAndWait(client));
    ASSERT_EQ(server.requestCount(), 1);
    // The raw bytes are searched rather than the parsed properties, so a leftover is found
    // wherever in the body it ends up.
    const QByteArray body = server.requests().first().body;
    EXPECT_FALSE(body.contains("opaqueSecret123")) << body.constData();
    EXPECT_FALSE(body.contains("s3cr3t")) << body.constData();
    EXPECT_FALSE(body.contains("token=abc")) << body.constData();
    // Only the query is cut. The address up to the question mark and the word after the URL must
    // survive, or the texts would lose their use.
    EXPECT_TRUE(body.contains("https://upload.example.com/put/a.m4a ok")) << body.constData();
}

TEST(ProductAnalytics, TheRepeatingFlushEndsWhenTheApplicationQuits)
{
    // The shared client lives until the process exits, after the shared scheduler is gone: its
    // destructor must find nothing left to cancel there.
    FakeClock clock;
    ManualScheduler scheduler(&clock);
    // The manual scheduler is put in place before the client is made, so the repeating flush is
    // registered where the test can count it.
    ScopedScheduler scopedScheduler(scheduler);
    HttpServer server;
    server.on("POST", QStringLiteral("/batch/"), HttpReply::json(200, R"({"status":1})"));
    auto client = std::make_unique<HttpProductAnalyticsClient>();
    // Taken after construction and before setup(), so the difference of one below is due to
    // setup() alone.
    const std::size_t before = scheduler.pendingCount();
    client->setup({.apiKey = QStringLiteral("key"), .host = server.url()});
    EXPECT_EQ(scheduler.pendingCount(), before + 1);
    // aboutToQuit is a private signal that other classes cannot emit, so it is invoked by name.
    // This runs the connected slots without ending the test application.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
    // The client is still alive here, so it was the quit signal that cancelled the flush and not
    // the destructor.
    EXPECT_EQ(scheduler.pendingCount(), before);
}
