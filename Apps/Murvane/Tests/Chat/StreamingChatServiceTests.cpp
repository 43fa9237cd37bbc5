// The streaming service over real event streams from the loopback server: publishing pace on the
// fake clock, how each kind of end settles, the size bounds and a superseded answer.
#include "ChatTestSupport.h"

#include "Murvane/Chat/StreamingChatService.h"

#include "MurvaneExtensions/Task+Detached.h"

#include <MurvaneTestSupport/RunTask.h>

using namespace murvane;
using namespace murvane::test;
using namespace murvane::test::chat;
using HttpEnd = murvane::test::HttpReply::StreamEnd;

namespace streamingchatservicetests {

// Feeds the streaming service canned event streams from a loopback server and compares what it
// publishes on the way with the outcome it returns. The constructor records the text at each
// change together with the fake clock's time, so that pacing can be judged afterwards. A test
// registers a reply for the chat path, opens a stream through the client, hands it to the service
// and runs the coroutine to its end. The superseding test detaches its coroutines instead, because
// there two streams have to be open at once. A reply must be registered before the stream that is
// to receive it is run.
class StreamingChatServiceTest : public ChatBackendTest
{
public:
    StreamingChatServiceTest()
    {
        QObject::connect(&service, &StreamingChatService::streamTextChanged, [this] {
            published.append(service.streamText());
            publishedAt.append(clock.monotonic());
        });
    }

    std::shared_ptr<Authorized::ChatEventStream> open()
    {
        Authorized::SendGeneralChatMessageReq request;
        request.text = QStringLiteral("Hi");
        return client->streamChatMessage(request);
    }
    // One whole exchange: the reply is put on the chat path first, then the request is opened and
    // run until the service settles. The end decides whether the server finishes the body, drops
    // the connection or leaves it open; with an open body it returns only if the service stops
    // reading by itself.
    StreamOutcome consume(const QList<QByteArray> &chunks, HttpEnd end = HttpEnd::Finish, int intervalMs = 5)
    {
        server.on("POST", QStringLiteral("/api/chat/message"), HttpReply::chunked(200, chunks, intervalMs, end));
        return runTask(service.consumeStream(open()));
    }

    StreamingChatService service{client};
    QStringList published;
    QList<double> publishedAt;
};

} // namespace streamingchatservicetests

using namespace streamingchatservicetests;

// The fake clock stands still here, so the first token is published at once, "b" and "c" fall into
// the same interval, and the end publishes what was held back: "a", then "abc", never "ab".
TEST_F(StreamingChatServiceTest, TokensWithinOnePublishIntervalAppearAtOnceAndWhollyAtTheEnd)
{
    const StreamOutcome outcome = consume({start(), token(QStringLiteral("a")), token(QStringLiteral("b")),
                                           token(QStringLiteral("c")), done()});
    EXPECT_EQ(published, (QStringList{QStringLiteral("a"), QStringLiteral("abc")}));
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.result->text, QStringLiteral("abc"));
    EXPECT_EQ(outcome.result->messageId, QStringLiteral("m1"));
    EXPECT_EQ(outcome.result->chatId, QStringLiteral("c1"));
    EXPECT_EQ(outcome.result->model, QStringLiteral("gpt"));
    EXPECT_FALSE(outcome.result->finishReason);
    EXPECT_FALSE(service.isStreaming());
}

TEST_F(StreamingChatServiceTest, PublishingKeepsItsPaceAsTheClockMoves)
{
    server.on("POST", QStringLiteral("/api/chat/message"),
              HttpReply::chunked(200, {start(), token("1"), token("2"), token("3"), token("4"), token("5"), token("6"),
                                       token("7"), token("8"), done()},
                                 5));
    // The stream is opened apart from its consumption so that the slot below is connected before
    // the service gets hold of it. Qt calls slots in the order of their connection, which puts the
    // clock's step ahead of any slot the service connects.
    auto stream = open();
    // Every piece of the answer that arrives moves the clock 25 ms on, before it is read.
    QObject::connect(stream.get(), &Authorized::ChatEventStream::eventsAvailable, [this] { clock.advance(0.025); });
    const StreamOutcome outcome = runTask(service.consumeStream(stream));
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(published.last(), QStringLiteral("12345678"));
    EXPECT_EQ(published.first(), QStringLiteral("1"));
    // The last publication is left out, because the end of the stream publishes at once whatever
    // the interval says. The small tolerance absorbs rounding in the sums of 0.025.
    for (qsizetype i = 1; i + 1 < publishedAt.size(); ++i)
        EXPECT_GE(publishedAt.at(i) - publishedAt.at(i - 1), StreamingChatService::publishInterval - 1e-9) << i;
}

TEST_F(StreamingChatServiceTest, EachEndOfAStreamSettlesItsOwnWay)
{
    struct Case
    {
        const char *name;
        HttpReply reply;
        // The check gets the service as well as the outcome, since the error text and API code are
        // read from the service while the text and the cancelled flag belong to the outcome.
        std::function<void(const StreamOutcome &, const StreamingChatService &)> check;
    };
    const Case cases[] = {
            {"done with the length reason", HttpReply::chunked(200, {start(), token("ab"), done(QStringLiteral("m9"), QStringLiteral("length"))}, 2),
             [](const StreamOutcome &o, const StreamingChatService &s) {
                 // A failed ASSERT returns from this lambda alone, so the remaining cases still
                 // run.
                 ASSERT_TRUE(o.result);
                 EXPECT_EQ(o.result->finishReason, QStringLiteral("length"));
                 EXPECT_EQ(o.result->messageId, QStringLiteral("m9"));
                 EXPECT_EQ(s.finishReason(), QStringLiteral("length"));
             }},
            {"an error event", HttpReply::chunked(200, {start(), token("ab"), errorEvent(QStringLiteral("X"), QStringLiteral("Y"))}, 2),
             [](const StreamOutcome &o, const StreamingChatService &s) {
                 // Text that arrived before an error event does not make a result: "ab" is dropped
                 // and the event's code and message are reported.
                 EXPECT_FALSE(o.result);
                 EXPECT_EQ(s.error(), QStringLiteral("Y"));
                 EXPECT_EQ(s.streamErrorCode(), QStringLiteral("X"));
                 EXPECT_EQ(o.streamErrorCode, QStringLiteral("X"));
             }},
            {"a 429 envelope without a message",
             HttpReply::json(429, R"({"error":{"code":1004,"error":"throttled"}})"),
             [](const StreamOutcome &o, const StreamingChatService &s) {
                 EXPECT_FALSE(o.result);
                 EXPECT_EQ(s.error(), QStringLiteral("throttled"));
                 EXPECT_EQ(s.errorCode(), ServerError::ErrorObject::ApiErrorCode::server_throttling);
             }},
            {"a 200 JSON body", HttpReply::json(200, R"({"data":{"text":"hello"}})"),
             [](const StreamOutcome &o, const StreamingChatService &s) {
                 // A successful status with a body that is no event stream is an error without an
                 // API code, and is not taken for a cancellation.
                 EXPECT_FALSE(o.result);
                 EXPECT_TRUE(s.error());
                 EXPECT_FALSE(s.errorCode());
                 EXPECT_FALSE(o.cancelled);
             }},
            {"ends after a token without done", HttpReply::chunked(200, {start(QStringLiteral("c2"), QStringLiteral("m2")), token("hi")}, 2),
             [](const StreamOutcome &o, const StreamingChatService &s) {
                 // A body that ends in an orderly way after some text is an answer even without
                 // its done event. The ids then come from the start event and the model stays
                 // empty.
                 ASSERT_TRUE(o.result);
                 EXPECT_EQ(o.result->text, QStringLiteral("hi"));
                 EXPECT_EQ(o.result->messageId, QStringLiteral("m2"));
                 EXPECT_TRUE(o.result->model.isEmpty());
                 EXPECT_FALSE(s.error());
             }},
            {"ends without any event", HttpReply::chunked(200, {}, 2),
             [](const StreamOutcome &o, const StreamingChatService &s) {
                 EXPECT_FALSE(o.result);
                 EXPECT_FALSE(o.cancelled);
                 EXPECT_FALSE(s.error());
             }},
            {"the connection drops in the middle of an event",
             HttpReply::chunked(200, {start(), token("Hel"), QByteArray("event: token\ndata: {\"t\":\"lo")}, 2, HttpEnd::Close),
             [](const StreamOutcome &o, const StreamingChatService &s) {
                 // Unlike the orderly end above, a dropped connection gives no result, although
                 // "Hel" had already arrived whole.
                 EXPECT_FALSE(o.result);
                 EXPECT_TRUE(s.error());
                 EXPECT_FALSE(s.errorCode());
             }},
    };
    // One service goes through the cases in turn, so each run must also clear what the last one
    // left: the case without a done event expects no error right after a case that set one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.on("POST", QStringLiteral("/api/chat/message"), c.reply);
        const StreamOutcome outcome = runTask(service.consumeStream(open()));
        EXPECT_FALSE(service.isStreaming());
        c.check(outcome, service);
    }
}

TEST_F(StreamingChatServiceTest, AnAnswerPastItsBoundsIsCutOffAsTooLong)
{
    // The kept text is 16 pieces of 65,536 characters, 1,048,576 in all. Of the 18 tokens sent,
    // the seventeenth goes past that and the eighteenth closes it for the reader.
    const QString piece(64 * 1024, QLatin1Char('x'));
    QList<QByteArray> chunks{start()};
    // The reader closes an event when the next one begins, so one more follows the token past the bound.
    for (int i = 0; i < 18; ++i)
        chunks.append(token(piece));
    // The rest of the body would never end: reading must stop at the bound.
    const StreamOutcome text = consume(chunks, HttpEnd::KeepOpen, 0);
    ASSERT_TRUE(text.result);
    EXPECT_EQ(text.result->text.size(), 16 * piece.size());
    EXPECT_EQ(text.result->finishReason, QStringLiteral("length"));
    EXPECT_EQ(service.finishReason(), QStringLiteral("length"));

    QList<QByteArray> many{start(), token("a")};
    // One attachment more than is kept, each with its own command so that no two are alike. The
    // token after the loop closes the last of them for the reader.
    for (int i = 0; i < StreamingChatService::maxAttachments + 1; ++i)
        many.append(attachment(commandAttachment(QStringLiteral("C"), QStringLiteral("/c%1").arg(i))));
    many.append(token("b"));
    const StreamOutcome attachments = consume(many, HttpEnd::KeepOpen, 0);
    ASSERT_TRUE(attachments.result);
    EXPECT_EQ(attachments.result->attachments.size(), StreamingChatService::maxAttachments);
    EXPECT_EQ(attachments.result->finishReason, QStringLiteral("length"));
}

TEST_F(StreamingChatServiceTest, ASupersededAnswerSettlesAloneAndLeavesTheNewOneStreaming)
{
    server.on("POST", QStringLiteral("/api/chat/message"),
              // An event is read once the next one begins: each stream's last token stays unread while it is open.
              QList<HttpReply>{HttpReply::chunked(200, {start(), token("old"), token("!")}, 2, HttpEnd::KeepOpen),
                               HttpReply::chunked(200, {start(QStringLiteral("c1"), QStringLiteral("m2")), token("new"), token("?")}, 2,
                                                  HttpEnd::KeepOpen)});
    // An empty optional means that the coroutine has not finished yet, which is how the test tells
    // a settled answer from one still streaming.
    std::optional<StreamOutcome> first;
    runDetached([&]() -> QCoro::Task<void> { first = co_await service.consumeStream(open()); });
    ASSERT_TRUE(waitUntil([&] { return service.streamText() == QStringLiteral("old"); }));

    std::optional<StreamOutcome> second;
    runDetached([&]() -> QCoro::Task<void> { second = co_await service.consumeStream(open()); });
    // No waiting here: starting the second stream must settle the first before control comes back.
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->cancelled);
    ASSERT_TRUE(first->result);
    EXPECT_EQ(first->result->text, QStringLiteral("old"));
    EXPECT_TRUE(service.isStreaming());
    ASSERT_TRUE(waitUntil([&] { return service.streamText() == QStringLiteral("new"); }));
    EXPECT_TRUE(service.isStreaming());

    // The user's stop: the answer so far is the outcome, and nothing is reported as an error.
    service.cancel();
    ASSERT_TRUE(waitUntil([&] { return second.has_value(); }));
    EXPECT_TRUE(second->cancelled);
    ASSERT_TRUE(second->result);
    EXPECT_EQ(second->result->text, QStringLiteral("new"));
    EXPECT_FALSE(service.error());
    EXPECT_FALSE(service.isStreaming());
}
