// The streamed chat answers over the loopback fixture: the request, incremental delivery, error
// answers, broken and cancelled streams, and the coroutine view.
#include "MurvaneTestSupport/HangGuard.h"
#include "ApiTestSupport.h"

#include "MurvaneAPI/Authorized/Authorized.h"

using namespace murvane;
using namespace murvane::test;
using namespace murvane::Authorized;

namespace {

// Checks streamed chat answers from the outgoing request down to single decoded tokens. Most tests
// script a reply on the fixture's server, open a stream through the client, drain it with collect
// or consume, and compare the events as short strings made by describe. The two drains differ in
// how a failure shows: collect returns the error beside the events, while consume lets it leave
// the coroutine as an exception. The last two tests need no server and hand bytes straight to
// SSEEventReader, calling finish after the last feed to get the event still held.
QString describe(const ChatSSEEvent &event)
{
    // std::visit needs one result type for every alternative, so the lambda names QString
    // explicitly instead of leaving each branch to deduce its own.
    return std::visit(
            [](const auto &e) -> QString {
                using T = std::decay_t<decltype(e)>;
                // The choice must be made at compile time: with a plain if, e.chatId would have to
                // exist on every alternative. Whatever is not named here falls to the last branch
                // and loses its details.
                if constexpr (std::is_same_v<T, ChatSSEEvent::StreamStart>)
                    return QStringLiteral("start:") + e.chatId;
                else if constexpr (std::is_same_v<T, ChatSSEEvent::Token>)
                    return QStringLiteral("token:") + e.text;
                else if constexpr (std::is_same_v<T, ChatSSEEvent::Done>)
                    return QStringLiteral("done:") + e.model;
                else if constexpr (std::is_same_v<T, ChatSSEEvent::Error>)
                    return QStringLiteral("error:") + e.code;
                else
                    return QStringLiteral("attachment");
            },
            event.value);
}

// Keeps the order and the number of events, so comparing two lists also catches a repeated,
// missing or swapped event.
QStringList describe(const QList<ChatSSEEvent> &events)
{
    QStringList out;
    for (const ChatSSEEvent &event : events)
        out.append(describe(event));
    return out;
}

// The blank line at the end does not deliver this event. The reader holds it until the next
// "event:" line or the end of the body.
const QByteArray kStart = "event: stream_start\ndata: {\"chat_id\":\"c1\",\"message_id\":\"m1\",\"timestamp\":1}\n\n";
// The text goes into the JSON string as it is, without escaping, so callers must pass text free of
// quotes and backslashes. token("Hel") gives the data line {"t":"Hel"}.
QByteArray token(const char *text)
{
    return QByteArray("event: token\ndata: {\"t\":\"") + text + "\"}\n\n";
}
// Ends with a single line feed and no blank line, so as the last event of a body it comes out when
// the body ends.
const QByteArray kDone = "event: done\ndata: {\"message_id\":\"m1\",\"model\":\"gpt\"}\n";

// Reads the stream as the program does, event by event, into `seen` until it ends; its error,
// when it ends with one, stays with the stream.
QCoro::Task<void> readInto(std::shared_ptr<ChatEventStream> stream, std::shared_ptr<QStringList> seen)
{
    // Swallowing the exception lets the task end normally, so events read before a failure stay in
    // the list for the caller to compare. Both pointers are taken by value because the coroutine
    // outlives the call that starts it.
    try {
        QCORO_FOREACH(const ChatSSEEvent &event, ChatEventStream::events(stream))
        {
            // Appending to a shared list, instead of returning one, lets a test look at the events
            // while the stream is still running.
            seen->append(describe(event));
        }
    } catch (...) {
    }
}

// Everything a stream delivered until it ended.
struct Collected
{
    // Holds the events that came before a failure too; an error does not empty it.
    QStringList events;
    // Null when the stream ended without an error.
    ErrorPtr error;
};

// Drives the event loop through runTask until the stream ends, with timeoutMs as the limit for a
// stream that hangs.
Collected collect(const std::shared_ptr<ChatEventStream> &stream, int timeoutMs = 5000)
{
    auto seen = std::make_shared<QStringList>();
    runTask(readInto(stream, seen), std::chrono::milliseconds(timeoutMs));
    // readInto has dropped the exception, so the stream itself is asked for the error, and only
    // once the reading task is over.
    return {*seen, stream->error()};
}

// Unlike readInto, this catches nothing, so a stream error reaches whoever runs the task, and the
// events seen so far are lost with it.
QCoro::Task<QStringList> consume(std::shared_ptr<ChatEventStream> stream, int stopAfter = -1)
{
    QStringList seen;
    QCORO_FOREACH(const ChatSSEEvent &event, ChatEventStream::events(stream))
    {
        seen.append(describe(event));
        // The size is at least 1 here, so the default of -1 never matches and the loop runs to the
        // end of the stream. With stopAfter 1 it leaves after the first event.
        if (int(seen.size()) == stopAfter)
            break;
    }
    co_return seen;
}

} // namespace

class ChatStreamTest : public ApiTest
{
public:
    // The first string is the access token that the request test looks for in the Authorization
    // header. GoogleTest builds a new fixture for each test, so no client is carried from one to
    // the next.
    Client client{{{QStringLiteral("secret-token"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                   {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                   MurvaneUser::mockUser()},
                  nullptr};
};

TEST_F(ChatStreamTest, EachStreamingEndpointPostsItsBodyAndAsksForEvents)
{
    struct Case
    {
        const char *name;
        // Takes the client as an argument so that the table sends nothing when it is built. The
        // stream opens inside the loop, after the recorded requests were cleared.
        std::function<std::shared_ptr<ChatEventStream>(Client &)> open;
        QString path;
        // Compared byte for byte, so key order and spacing count. Keys stand in alphabetical order
        // and an absent optional value leaves no key: the command case carries just "command".
        QByteArray body;
    };
    const Case cases[] = {
            {"recording question",
             [](Client &c) {
                 return c.streamRecordingChatMessage(QStringLiteral("r/1"),
                                                     {QStringLiteral("Why?"), AIEngine::claude, QStringLiteral("m")});
             },
             "/api/recording/r/1/chat/message", R"({"engine":"claude","mode":"m","text":"Why?"})"},
            {"general question",
             [](Client &c) {
                 return c.streamChatMessage({QStringLiteral("Hi"),
                                             ChatScope{{{ChatScopeType::folder, QStringLiteral("f1")}}}, std::nullopt,
                                             QStringLiteral("c9")});
             },
             "/api/chat/message", R"({"chat_id":"c9","scope":{"entities":[{"id":"f1","type":"folder"}]},"text":"Hi"})"},
            {"command",
             [](Client &c) {
                 return c.sendChatCommand(QStringLiteral("c 1"), {QStringLiteral("summarise"), std::nullopt});
             },
             "/api/chat/c 1/command", R"({"command":"summarise"})"},
    };
    // A fallback answers whatever path is asked, so a request to an unexpected path still gets its
    // token and the mistake shows in the path comparison below.
    server.setFallback([](const HttpRequest &) { return HttpReply::chunked(200, {token("x")}, 0); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the count of 1 and first() below would also cover requests of the earlier
        // cases.
        server.clearRequests();
        const Collected collected = collect(c.open(client));
        EXPECT_EQ(collected.events, QStringList{QStringLiteral("token:x")});
        EXPECT_FALSE(collected.error);
        // Must stop the test here, because first() on an empty list is not allowed.
        ASSERT_EQ(server.requestCount(), 1);
        const HttpRequest request = server.requests().first();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, c.path);
        EXPECT_TRUE(request.query.isEmpty());
        EXPECT_EQ(request.body, c.body);
        EXPECT_EQ(request.header("Accept"), "text/event-stream");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Authorization"), "Bearer secret-token");
    }
    // The escaped identifier stays one segment.
    EXPECT_EQ(server.requests().first().path, QStringLiteral("/api/chat/c 1/command"));
}

TEST_F(ChatStreamTest, EventsArriveWhileTheBodyIsStillOpenAndCancelEndsItQuietly)
{
    // Three pieces are sent and the body is then left open, so nothing on the server's side ends
    // this stream; the cancel has to do it.
    server.on("POST", QStringLiteral("/api/chat/message"),
              HttpReply::chunked(200, {kStart, token("Hel"), token("lo")}, 30, HttpReply::StreamEnd::KeepOpen));
    auto stream = client.streamChatMessage({QStringLiteral("Hi"), {}, std::nullopt, std::nullopt});
    auto events = std::make_shared<QStringList>();
    // Started here and awaited only after the cancel, which leaves the test free to inspect the
    // list in between. The task is kept in a variable for that later wait.
    auto reading = readInto(stream, events);
    // An event is closed by the next "event:" line: the start and the first token arrive while the
    // body stays open, the last token waits for the end of the body.
    ASSERT_TRUE(waitUntil([&] { return events->size() >= 2; }));
    EXPECT_EQ(*events, (QStringList{QStringLiteral("start:c1"), QStringLiteral("token:Hel")}));
    EXPECT_FALSE(stream->isFinished());

    stream->cancel();
    // Checked with no event loop run in between: cancel finishes the stream before it returns.
    EXPECT_TRUE(stream->isFinished());
    // A cancel is told from a failure by the missing error.
    EXPECT_FALSE(stream->error());
    // Lets the reader wake up and leave its loop. Only after that does a count of 2 show that the
    // held token "lo" was dropped and is not merely late.
    runTask(std::move(reading));
    EXPECT_EQ(events->size(), 2) << "an event arrived after the cancel";
    EXPECT_FALSE(stream->hasEvents());
}

TEST_F(ChatStreamTest, BytesArrivingOneAtATimeGiveTheSameEvents)
{
    const QByteArray body = kStart + "event: token\r\ndata: {\"t\":\"\\u00e9\"}\r\n" + kDone;
    QList<QByteArray> pieces;
    for (char c : body)
        pieces.append(QByteArray(1, c));
    server.on("POST", QStringLiteral("/api/chat/message"), HttpReply::chunked(200, pieces, 0));
    const Collected collected = collect(client.streamChatMessage({QStringLiteral("Hi"), {}, {}, {}}));
    EXPECT_EQ(
            collected.events,
            (QStringList{QStringLiteral("start:c1"), QString::fromUtf8("token:\xC3\xA9"), QStringLiteral("done:gpt")}));
    EXPECT_FALSE(collected.error);
}

TEST_F(ChatStreamTest, FailedAnswersEndTheStreamWithTheirErrorAndNoEvents)
{
    struct Case
    {
        const char *name;
        HttpReply reply;
        // Receives a non-null error, because the loop asserts that first. It returns void since
        // ASSERT_TRUE leaves the function it stands in by a plain return.
        std::function<void(const ErrorPtr &)> check;
    };
    const Case cases[] = {
            {"429 with the backend's error object",
             HttpReply::json(429, R"({"error":{"code":1004,"error":"throttled","message":"Slow down"}})"),
             [](const ErrorPtr &error) {
                 // The body's code 1004 becomes server_throttling, and its message is kept, so the
                 // backend's own error object wins over a general error for the status.
                 const auto *object = dynamic_cast<const ServerError::ErrorObject *>(error.get());
                 ASSERT_TRUE(object);
                 EXPECT_EQ(object->code, ServerError::ErrorObject::ApiErrorCode::server_throttling);
                 EXPECT_EQ(object->message, QStringLiteral("Slow down"));
             }},
            {"502 with HTML from a proxy", HttpReply::text(502, "<html><body>Bad gateway</body></html>"),
             [](const ErrorPtr &error) {
                 // The body cannot be read as an error object here, so the failure is reported as
                 // a URLError.
                 const auto platform = URLError::find(*error);
                 ASSERT_TRUE(platform);
                 EXPECT_EQ(platform->code(), URLError::badServerResponse);
             }},
            {"500 streamed without a body", HttpReply::chunked(500, {}, 0),
             [](const ErrorPtr &error) {
                 ASSERT_TRUE(URLError::find(*error));
                 EXPECT_EQ(URLError::find(*error)->code(), URLError::badServerResponse);
             }},
            // A successful answer that is not an event stream would otherwise end with no event
            // and no error, as if the user had stopped it.
            {"200 with a JSON body", HttpReply::json(200, R"({"data":{"text":"hello"}})"),
             [](const ErrorPtr &error) {
                 ASSERT_TRUE(URLError::find(*error));
                 EXPECT_EQ(URLError::find(*error)->code(), URLError::badServerResponse);
             }},
            {"200 streamed as plain text", HttpReply::chunked(200, {kStart, token("a")}, 0, HttpReply::StreamEnd::Finish, "text/plain"),
             [](const ErrorPtr &error) {
                 // The body holds two well-formed events, yet none may come out: the content type
                 // decides before the bytes are looked at as events.
                 ASSERT_TRUE(URLError::find(*error));
                 EXPECT_EQ(URLError::find(*error)->code(), URLError::badServerResponse);
             }},
            {"an error body larger than is ever read",
             HttpReply::chunked(503, QList<QByteArray>(20, QByteArray(ChatEventStream::maxErrorBodyBytes / 8, 'x')), 0),
             [](const ErrorPtr &error) {
                 // Twenty pieces of an eighth of the limit make about two and a half times
                 // maxErrorBodyBytes. The stream must still end with an error instead of waiting
                 // for or keeping the whole body.
                 ASSERT_TRUE(URLError::find(*error));
                 EXPECT_EQ(URLError::find(*error)->code(), URLError::badServerResponse);
             }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the reply of the previous case, as method and path are the same.
        server.on("POST", QStringLiteral("/api/chat/message"), c.reply);
        const Collected collected = collect(client.streamChatMessage({QStringLiteral("Hi"), {}, {}, {}}));
        EXPECT_TRUE(collected.events.isEmpty());
        ASSERT_TRUE(collected.error);
        c.check(collected.error);
    }
}

TEST_F(ChatStreamTest, ABodyCutInTheMiddleOfAnEventEndsWithTheConnectionErrorAfterTheEventsBefore)
{
    // The first piece holds two complete events. The second opens a third event, which also closes
    // token "a", and stops inside its JSON string before the connection is closed.
    server.on("POST", QStringLiteral("/api/chat/message"),
              HttpReply::chunked(200, {kStart + token("a"), "event: token\ndata: {\"t\":\"lo"}, 10,
                                 HttpReply::StreamEnd::Close));
    const Collected collected = collect(client.streamChatMessage({QStringLiteral("Hi"), {}, {}, {}}));
    // The half-received "lo" must not appear, neither as a shortened token nor as an error event.
    EXPECT_EQ(collected.events, (QStringList{QStringLiteral("start:c1"), QStringLiteral("token:a")}));
    ASSERT_TRUE(collected.error);
    EXPECT_TRUE(URLError::find(*collected.error));
}

TEST_F(ChatStreamTest, ABadIdentifierEndsTheStreamAtOnceAndSendsNothing)
{
    server.clearRequests();
    // The identifier ".." would change the path if it were put in as a segment, so it is refused
    // while the address is built and collect gets a stream that already failed.
    const Collected collected = collect(client.sendChatCommand(QStringLiteral(".."), {QStringLiteral("x"), {}}));
    ASSERT_TRUE(collected.error);
    EXPECT_EQ(URLError::find(*collected.error)->code(), URLError::badURL);
    // Gives a request that was merely queued the chance to leave before the count is taken.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ChatStreamTest, TheCoroutineViewYieldsEveryEventAndRaisesTheStreamError)
{
    server.on("POST", QStringLiteral("/api/chat/message"), HttpReply::chunked(200, {kStart, token("a"), kDone}, 5));
    EXPECT_EQ(runTask(consume(client.streamChatMessage({QStringLiteral("Hi"), {}, {}, {}}))),
              (QStringList{QStringLiteral("start:c1"), QStringLiteral("token:a"), QStringLiteral("done:gpt")}));

    server.on("POST", QStringLiteral("/api/chat/message"),
              HttpReply::json(429, R"({"error":{"code":1004,"error":"throttled","message":"Slow down"}})"));
    // The exception keeps its concrete type on the way through the stream and the coroutine, so
    // callers can catch ErrorObject directly.
    EXPECT_THROW(runTask(consume(client.streamChatMessage({QStringLiteral("Hi"), {}, {}, {}}))),
                 ServerError::ErrorObject);
}

TEST_F(ChatStreamTest, LeavingTheLoopEarlyOrReleasingTheStreamCancelsTheRequest)
{
    server.on("POST", QStringLiteral("/api/chat/message"),
              HttpReply::chunked(200, {kStart, token("a"), token("b")}, 20, HttpReply::StreamEnd::KeepOpen));
    auto stream = client.streamChatMessage({QStringLiteral("Hi"), {}, {}, {}});
    // The loop is left after one event while the server keeps the body open. The test still owns
    // the stream, so its end comes from leaving the loop and not from its destruction.
    EXPECT_EQ(runTask(consume(stream, 1)), QStringList{QStringLiteral("start:c1")});
    EXPECT_TRUE(stream->isFinished());
    EXPECT_FALSE(stream->error());

    // A stream released before its request left sends nothing; one released while its answer is
    // open goes without a trace.
    server.clearRequests();
    // The returned pointer is a temporary that dies with this statement. An expired weak pointer
    // shows that the pending request holds no owning reference to its stream.
    std::weak_ptr<ChatEventStream> released = client.streamChatMessage({QStringLiteral("Hi"), {}, {}, {}});
    EXPECT_TRUE(released.expired());
    // Runs the event loop for a while, so that a start still waiting in the queue would show up in
    // the count.
    test::spinFor(100);
    EXPECT_EQ(server.requestCount(), 0);

    auto open = client.streamChatMessage({QStringLiteral("Hi"), {}, {}, {}});
    // Events wait in the stream even though nobody reads it, which proves here that the answer has
    // begun before the stream is released.
    ASSERT_TRUE(waitUntil([&] { return open->hasEvents(); }));
    open.reset();
    test::spinFor(100);
    // Exactly the one request of the open stream since clearRequests: the release neither sends
    // nor repeats anything.
    EXPECT_EQ(server.requestCount(), 1);
}

TEST(ChatStreamReader, PlainAndEscapedTokensAndUnicodeLineEndsReadTheSameAtEveryCut)
{
    // The literals are split because a hex escape swallows following hex digits: \xA8 directly
    // before "data" would take in the d and the a. Three events end their lines with U+2028,
    // U+0085, U+2029 or line feeds; the fourth has no line end at all.
    const QByteArray body = "event: token\xE2\x80\xA8" "data: {\"t\":\"plain text\"}\xC2\x85"
                            "event: token\xE2\x80\xA9" "data: {\"t\":\"caf\xC3\xA9 \\\"q\\\"\"}\n"
                            "event: token\ndata: {\"t\":\"a\"}\ndata: {\"t\":\"b\"}\n"
                            "event: token\ndata: { \"t\" : \"spaced\" }";
    const QStringList expected{QStringLiteral("token:plain text"), QString::fromUtf8("token:caf\xC3\xA9 \"q\""),
                               QStringLiteral("token:b"), QStringLiteral("token:spaced")};
    // Both ends are included, so at 0 and at the full size one of the two pieces is empty and feed
    // has to accept that.
    for (qsizetype cut = 0; cut <= body.size(); ++cut) {
        // A new reader for each cut, since a reader carries unfinished input from one feed to the
        // next.
        SSEEventReader reader;
        QList<ChatSSEEvent> events = reader.feed(body.left(cut));
        events += reader.feed(body.mid(cut));
        events += reader.finish();
        EXPECT_EQ(describe(events), expected) << "cut at " << cut;
    }
}

// The reader's own string decoder for token events gives what the full JSON decoder gives, for
// every escape, for non-ASCII text and for what the JSON decoder refuses.
TEST(ChatStreamReader, TokenTextDecodesAsTheJsonDecoderDecodesIt)
{
    // Valid and malformed strings stand together on purpose: the two decoders must also agree on
    // what to refuse or replace.
    const QList<QByteArray> strings{
            "plain", "tab\\tand\\nnew line", "slash \\/ backslash \\\\ quote \\\"", "\\b\\f\\r",
            "caf\\u00e9 \\u20AC", "\xE6\x97\xA5\xE6\x9C\xAC caf\xC3\xA9", "pair \\ud83d\\ude00", "lone \\ud800 x",
            "nul \\u0000", "raw control \x01", "bad utf-8 \xFF\xFE", "cut sequence \xE6\x97", "unknown \\x escape",
            "short \\u12", "trailing \\", "bare \" quote", "",
    };
    for (const QByteArray &string : strings) {
        // Pasted without escaping, so a trailing backslash takes the closing quote with it and a
        // bare quote ends the string early.
        const QByteArray event = "event: token\ndata: {\"t\":\"" + string + "\"}";
        SSEEventReader reader;
        QList<ChatSSEEvent> events = reader.feed(event + "\n");
        events += reader.finish();
        // The full parser's answer is the yardstick, so the table needs no expected texts of its
        // own.
        const std::optional<ChatSSEEvent> expected = SSEStreamParser::parse(QString::fromUtf8(event));
        // A refused string must give no event at all. Stopping here also protects first() below
        // from an empty list.
        ASSERT_EQ(events.size(), expected ? 1 : 0) << string.toStdString();
        if (expected) {
            EXPECT_EQ(std::get<ChatSSEEvent::Token>(events.first().value).text,
                      std::get<ChatSSEEvent::Token>(expected->value).text)
                    << string.toStdString();
        }
    }
}
