// Chat records, the streamed-answer reader at every byte boundary, and the chat endpoints.
#include "ApiTestSupport.h"

#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvanePlatform/Clock/Clock.h"

using namespace murvane;
using namespace murvane::test;
using namespace murvane::Authorized;

namespace {

// Covers chat data in three stages: bytes to events, JSON to records, and client calls to HTTP
// requests. For the events, readAll pushes a body through SSEEventReader whole or in pieces and
// describeEvents turns the result into strings that can be compared with a fixed list. The record
// tests decode and encode JSON directly. The endpoint tests use a fixture whose fallback answers
// with a body of the right shape, so the request the server received can be checked.
QList<ChatSSEEvent> readAll(const QByteArray &body, int splitEvery = 0)
{
    // One reader takes all the pieces in order, because it keeps the unfinished part of an event
    // between calls.
    SSEEventReader reader;
    QList<ChatSSEEvent> events;
    // Zero or less means one piece. It also keeps a step of 0 out of the loop below, which would
    // never advance.
    if (splitEvery <= 0) {
        events += reader.feed(body);
    } else {
        // mid shortens the last piece by itself: 10 bytes in steps of 4 are fed as 4, 4 and 2.
        for (qsizetype i = 0; i < body.size(); i += splitEvery)
            events += reader.feed(body.mid(i, splitEvery));
    }
    // The last event has no following "event:" line to close it, so without this call it would be
    // missing from the result.
    events += reader.finish();
    return events;
}

QStringList describeEvents(const QList<ChatSSEEvent> &events)
{
    QStringList out;
    for (const ChatSSEEvent &event : events) {
        std::visit(
                [&](const auto &e) {
                    using T = std::decay_t<decltype(e)>;
                    // Each alternative has its own members, so the branch is picked at compile
                    // time. A missing finish reason is written as "-", which keeps it apart from
                    // an empty one.
                    if constexpr (std::is_same_v<T, ChatSSEEvent::StreamStart>)
                        out.append(QStringLiteral("start:%1:%2").arg(e.chatId, e.messageId));
                    else if constexpr (std::is_same_v<T, ChatSSEEvent::Token>)
                        out.append(QStringLiteral("token:") + e.text);
                    else if constexpr (std::is_same_v<T, ChatSSEEvent::Done>)
                        out.append(QStringLiteral("done:%1:%2")
                                           .arg(e.model, e.finishReason.value_or(QStringLiteral("-"))));
                    else if constexpr (std::is_same_v<T, ChatSSEEvent::Error>)
                        out.append(QStringLiteral("error:") + e.code);
                    else
                        out.append(QStringLiteral("attachment:") + rawValue(e.kind));
                },
                event.value);
    }
    return out;
}

// Nine named events, with few blank lines between them, since the next "event:" line is what ends
// an event. Along the way come a comment line, both kinds of line end, an unknown name, a name
// without the space after its colon, and a name with trailing blanks. The body stops without a
// line end.
const QByteArray kStream
        = "event: stream_start\ndata: {\"chat_id\":\"c1\",\"message_id\":\"m1\",\"timestamp\":1700}\n\n"
          ": a comment\n"
          "event: token\r\ndata: {\"t\":\"Hel\"}\r\n\r\n"
          "event: token\ndata: {\"t\":\"lo \\u00e9\"}\n"
          "event: mystery\ndata: {\"x\":1}\n"
          "event:token\ndata: {\"t\":\"no space\"}\n"
          "event: attachment\ndata: {\"kind\":\"link_button\",\"content\":{\"name\":\"n\",\"command\":\"c\"}}\n"
          "event: error\ndata: {\"code\":\"1004\",\"message\":\"slow down\"}\n"
          "event: token \t\ndata: {\"t\":\"\"}\n"
          "event: done\ndata: {\"message_id\":\"m1\",\"model\":\"gpt\",\"finish_reason\":null}";

// Seven of the nine remain: "mystery" is unknown and "event:token" lacks the space. The name with
// trailing blanks still counts as token, and its empty text still makes an event.
const QStringList kExpected
        = {"start:c1:m1", "token:Hel", QString::fromUtf8("token:lo \xC3\xA9"), "attachment:link_button", "error:1004",
           "token:",      "done:gpt:-"};

} // namespace

TEST(ChatStream, EventsArriveTheSameWhereverTheBodyIsCut)
{
    EXPECT_EQ(describeEvents(readAll(kStream)), kExpected);
    // Small steps cut through names, escapes and the pair of carriage return and line feed, each
    // at shifting places.
    for (int split = 1; split <= 7; ++split)
        EXPECT_EQ(describeEvents(readAll(kStream, split)), kExpected) << "pieces of " << split << " bytes";
}

TEST(ChatStream, ParserRulesForNamesAndData)
{
    struct Case
    {
        const char *text;
        // A null pointer and an empty string would mean different things here, hence a pointer and
        // not a QString.
        const char *expected; // nullptr: no event
    };
    // Data lines are not joined: the last one replaces those before it, so JSON spread over two
    // lines leaves only "a"} and gives no event. The space after "data:" is required, names are
    // case-sensitive, and a timestamp of the wrong type rejects the whole event.
    const Case cases[] = {
            {"event: token\ndata: {\"t\":\"a\"}", "token:a"},
            {"event: token\ndata:{\"t\":\"a\"}", nullptr},
            {"event: token\ndata: {\"t\":\ndata: \"a\"}", nullptr},
            {"event: token\ndata: {\"t\":\"first\"}\ndata: {\"t\":\"second\"}", "token:second"},
            {"data: {\"t\":\"a\"}", nullptr},
            {"event: stream_start\ndata: {\"chat_id\":\"c\",\"message_id\":\"m\",\"timestamp\":\"soon\"}", nullptr},
            {"event: done\ndata: {\"message_id\":\"m\",\"model\":\"x\"}", "done:x:-"},
            {"event: token\ndata: not json", nullptr},
            {"event: Token\ndata: {\"t\":\"a\"}", nullptr},
    };
    for (const Case &c : cases) {
        const auto event = SSEStreamParser::parse(QString::fromUtf8(c.text));
        // An unexpected nullopt in the other branch turns into an empty list, so it fails the
        // comparison instead of being dereferenced.
        if (!c.expected)
            EXPECT_FALSE(event.has_value()) << c.text;
        else
            EXPECT_EQ(describeEvents(event ? QList<ChatSSEEvent>{*event} : QList<ChatSSEEvent>{}),
                      QStringList{QString::fromUtf8(c.expected)})
                    << c.text;
    }
}

TEST(ChatStream, AnOversizedEventIsDroppedWithoutHoldingItAndTheStreamGoesOn)
{
    // A limit far below the event that follows: 1000 pieces of 1000 bytes make a million bytes of
    // token text against 1024.
    SSEEventReader reader(1024);
    QList<ChatSSEEvent> events = reader.feed("event: token\ndata: {\"t\":\"");
    for (int i = 0; i < 1000; ++i)
        events += reader.feed(QByteArray(1000, 'x'));
    // The first two characters close the oversized token. The new "event:" line then ends the
    // skipping, so the next token is read as usual.
    events += reader.feed("\"}\nevent: token\ndata: {\"t\":\"after\"}\n");
    events += reader.finish();
    // The large event leaves no trace, neither a shortened token nor an error.
    EXPECT_EQ(describeEvents(events), QStringList{QStringLiteral("token:after")});
}

TEST(ChatRecords, AttachmentsTakeTheFirstShapeThatFits)
{
    struct Case
    {
        const char *json;
        int shape; // -1 no content, 0 command, 1 link, 2 category; 9: the attachment fails
    };
    // The content's fields choose the shape, not the kind: a link_button with a command still
    // decodes as a command. An empty link fits no shape, which costs the content but not the
    // attachment. A bad kind inside a category loses that content, while a bad kind at the top
    // fails the whole attachment.
    const Case cases[] = {
            {R"({"kind":"command_button","content":{"name":"n","command":"c"}})", 0},
            {R"({"kind":"link_button","content":{"name":"n","command":"c","link":"https://x"}})", 0},
            {R"({"kind":"link_button","content":{"name":"n","link":"https://x","attachments":[]}})", 1},
            {R"({"kind":"link_button","content":{"name":"n","link":""}})", -1},
            {R"({"kind":"category_button","content":{"name":"n","attachments":[]}})", 2},
            {R"({"kind":"category_button","content":{"name":"n","attachments":[{"kind":"bogus"}]}})", -1},
            {R"({"kind":"bogus","content":{"name":"n","command":"c"}})", 9},
    };
    for (const Case &c : cases) {
        try {
            const auto attachment = json::decode<Message::Attachment>(c.json);
            // The position in the variant is the shape number, so reordering its alternatives
            // changes these numbers. A case that should fail but decodes is caught here as well,
            // since no index is 9.
            EXPECT_EQ(attachment.content ? int(attachment.content->value.index()) : -1, c.shape) << c.json;
        } catch (const json::DecodingError &) {
            EXPECT_EQ(c.shape, 9) << c.json;
        }
    }
    // Absent content leaves its key out instead of writing null.
    EXPECT_EQ(json::toBytes(Message::Attachment{Message::Kind::link_button, std::nullopt}.encode()),
              QByteArray(R"({"kind":"link_button"})"));
    // The two differ in their second field alone and still compare equal, so that field takes no
    // part in the comparison.
    EXPECT_EQ((CopilotCommand{QStringLiteral("n"), QStringLiteral("one"), QStringLiteral("c"), {}, {}}),
              (CopilotCommand{QStringLiteral("n"), QStringLiteral("two"), QStringLiteral("c"), {}, {}}));
}

TEST(ChatRecords, MessageDatesAndStrictLists)
{
    FakeClock clock;
    // Declared after the clock so that it is destroyed first, while the clock it refers to still
    // exists.
    ScopedClock scoped(clock);
    const auto message = json::decode<Message>(R"({"uuid":"u","role":"assistant","text":"t","timestamp":1500})");
    // The timestamp counts milliseconds: 1500 is one and a half seconds after the epoch.
    EXPECT_EQ(message.date, QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC));
    EXPECT_FALSE(message.messageId.has_value());
    // A timestamp that is not a number does not fail the message but falls back to the current
    // time. The fake clock makes that an exact comparison.
    EXPECT_EQ(json::decode<Message>(R"({"uuid":"u","role":"user","text":"t","timestamp":"soon"})").date, clock.now());
    // A moment no date can hold is no date (it once overflowed on its way to whole milliseconds).
    EXPECT_FALSE(json::decode<Message>(R"({"uuid":"u","role":"user","text":"t","timestamp":1e300})").date.isValid());
    // Both the uuid and the timestamp are missing here, and decoding throws instead of making up a
    // message.
    EXPECT_THROW(json::decode<Message>(R"({"role":"user","text":"t"})"), json::DecodingError);
    // One malformed message fails the whole chat.
    EXPECT_THROW(json::decode<ChatResponse>(R"({"id":"c","scope":{"entities":[]},"created":1,"updated":2,
        "messages":[{"id":"m","role":"robot","text":"x","timestamp":1}]})"),
                 json::DecodingError);
}

// Answers by method and path from its constructor, so each test starts with a server that gives
// every chat call a body its decoder accepts.
class ChatEndpointTest : public EndpointTest
{
public:
    ChatEndpointTest()
    {
        server.setFallback([](const HttpRequest &request) {
            // Tested first, because these paths would otherwise fall through to the chat object
            // below, while the calls expect a plain true.
            if (request.method == "DELETE" || request.path.endsWith(QLatin1String("/feedback")))
                return HttpReply::json(200, dataEnvelope("true"));
            // An exact match, so "/api/chat" gets a list and "/api/chat/c1" goes on to the single
            // chat.
            if (request.path == QLatin1String("/api/chat"))
                return HttpReply::json(200,
                                       dataEnvelope(R"([{"id":"c1","scope":{"entities":[{"type":"folder","id":"f"}]},
                    "message_count":3,"created":1,"updated":2}])"));
            return HttpReply::json(200, dataEnvelope(R"({"id":"c1","title":null,"scope":{"entities":[]},"messages":[],
                "created":1,"updated":2,"selectedMode":{"id":"m","name":"Mode","emoji":"E","description":"d","imageName":"i"},
                "commands":[{"kind":"command_button","content":{"name":"Sum","command":"summarise"}}]})"));
        });
    }
};

TEST_F(ChatEndpointTest, EveryEndpointAsksExactlyWhatTheBackendExpects)
{
    struct Case
    {
        const char *name;
        // Gets the fixture because received is called on it together with its client. The lambdas
        // take auto & to stay short.
        std::function<HttpRequest(ChatEndpointTest &)> send;
        QByteArray method;
        QString path;
        QString query;
        // nullopt demands an empty body, which is not the same as the "{}" that an update without
        // values sends.
        std::optional<QByteArray> body;
    };
    // The slash and the ampersand in the list call must arrive escaped, as c%2F9 and a%26b; a bare
    // ampersand would begin another parameter. Left-out arguments leave no parameter, so the plain
    // list has an empty query.
    const Case cases[] = {
            {"recording chat", [](auto &t) { return t.received(t.client.fetchRecordingChat(QStringLiteral("r 1"))); },
             "GET", "/api/recording/r 1/chat", "", std::nullopt},
            {"update recording chat",
             [](auto &t) { return t.received(t.client.updateRecordingChat(QStringLiteral("r1"), {})); }, "PUT",
             "/api/recording/r1/chat", "", QByteArray("{}")},
            {"chat list",
             [](auto &t) { return t.received(t.client.fetchChats(25, QStringLiteral("c/9"), QStringLiteral("a&b"))); },
             "GET", "/api/chat", "limit=25&beforeId=c%2F9&q=a%26b", std::nullopt},
            {"chat list without query", [](auto &t) { return t.received(t.client.fetchChats()); }, "GET", "/api/chat",
             "", std::nullopt},
            {"chat", [](auto &t) { return t.received(t.client.fetchChat(QStringLiteral("c1"))); }, "GET",
             "/api/chat/c1", "", std::nullopt},
            {"delete chat", [](auto &t) { return t.received(t.client.deleteChat(QStringLiteral("c1"))); }, "DELETE",
             "/api/chat/c1", "", std::nullopt},
            {"delete message",
             [](auto &t) { return t.received(t.client.deleteChatMessage(QStringLiteral("c1"), QStringLiteral("m1"))); },
             "DELETE", "/api/chat/c1/message/m1", "", std::nullopt},
            {"feedback",
             [](auto &t) {
                 return t.received(t.client.sendMessageFeedback(QStringLiteral("c1"), QStringLiteral("m1"),
                                                                {QStringLiteral("like")}));
             },
             "PUT", "/api/chat/c1/message/m1/feedback", "", QByteArray(R"({"feedback":"like"})")},
            {"rename",
             [](auto &t) {
                 // The second value is nullopt and leaves no key, so a rename does not touch it.
                 return t.received(t.client.updateChat(QStringLiteral("c1"), {QStringLiteral("Q3"), std::nullopt}));
             },
             "PUT", "/api/chat/c1", "", QByteArray(R"({"title":"Q3"})")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpRequest request = c.send(*this);
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.path, c.path);
        // The fully encoded form keeps the escapes visible, so a separator and an escaped
        // character inside a value cannot be confused.
        EXPECT_EQ(request.query.toString(QUrl::FullyEncoded), c.query);
        if (c.body)
            EXPECT_EQ(request.body, *c.body);
        else
            EXPECT_TRUE(request.body.isEmpty());
    }
}

TEST_F(ChatEndpointTest, ABadIdentifierSendsNothing)
{
    // Sets the count to zero, so that the check below speaks of this call alone.
    server.clearRequests();
    // The call still completes, with an empty result, so a caller waiting for it is not left
    // hanging.
    const auto result = run(client.fetchChat(QStringLiteral("..")));
    EXPECT_FALSE(result);
    EXPECT_EQ(server.requestCount(), 0);
}
