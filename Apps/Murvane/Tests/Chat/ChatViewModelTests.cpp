// The general chat's conversation against the loopback server: what the user sees after a whole
// answer, each kind of failure, a stop, a second question and a chat switch during an answer.
#include "ChatTestSupport.h"

#include "Murvane/Chat/ChatViewModel.h"
#include "Murvane/Localization/Localization.h"
#include "MurvaneTestSupport/LogCapture.h"

#include <QJsonArray>

using namespace murvane;
using namespace murvane::Chat;
using namespace murvane::test;
using namespace murvane::test::chat;
using HttpEnd = murvane::test::HttpReply::StreamEnd;

namespace chatviewmodeltests {

// The model runs on the base fixture's client, whose preferences and clock are in place before the
// model is built. Tests script the server, act on the model, wait for settled() and compare the
// transcript from seen().
class ChatViewModelTest : public ChatBackendTest
{
public:
    // The answer is over: nothing streams and no placeholder waits.
    bool settled() const { return !model.streamingService()->isStreaming() && !model.streamingMessage(); }
    QStringList seen() const { return transcript(model.messages()); }
    // Later requests overwrite earlier ones, so the result is the body of the last request to that
    // path, or an empty object if there was none. The method is not looked at: a GET or DELETE to
    // the same path after the wanted request would hide its body.
    QJsonObject lastBody(const QString &path) const
    {
        QJsonObject body;
        for (const HttpRequest &request : server.requests()) {
            if (request.path == path)
                body = QJsonDocument::fromJson(request.body).object();
        }
        return body;
    }
    // The messages are passed on in the given order, so a test can send them in another order than
    // the one it expects on screen.
    static QByteArray chatJson(const QString &id, const QJsonArray &messages)
    {
        return dataEnvelope(QJsonObject{{QStringLiteral("id"), id},
                                        {QStringLiteral("scope"), QJsonObject{{QStringLiteral("entities"), QJsonArray()}}},
                                        {QStringLiteral("messages"), messages},
                                        {QStringLiteral("created"), 1},
                                        {QStringLiteral("updated"), 1}});
    }
    static QJsonObject message(const QString &id, const QString &role, const QString &text, double timestamp)
    {
        return {{QStringLiteral("id"), id}, {QStringLiteral("role"), role}, {QStringLiteral("text"), text},
                {QStringLiteral("timestamp"), timestamp}};
    }

    ViewModel model{client, Placement::general};
};

} // namespace chatviewmodeltests

using namespace chatviewmodeltests;

TEST_F(ChatViewModelTest, AWholeAnswerReplacesItsPlaceholderAndGivesTheNewChatItsId)
{
    // A new model has no messages and offers four texts on its empty screen.
    EXPECT_TRUE(model.showEmptyScreen());
    EXPECT_EQ(model.emptyState().texts.size(), 4);
    server.on("POST", QStringLiteral("/api/chat/message"),
              HttpReply::chunked(200, {start(), token("Hel"), token("lo"),
                                       attachment(commandAttachment(QStringLiteral("Summary"), QStringLiteral("/summary"))),
                                       done()},
                                 5));
    EXPECT_TRUE(model.sendMessage(QStringLiteral("Hi")));
    EXPECT_FALSE(model.showEmptyScreen());
    // Checked before the event loop runs: sendMessage() itself adds the question and an empty
    // placeholder, without waiting for the server.
    EXPECT_EQ(seen(), (QStringList{QStringLiteral("user: Hi"), QStringLiteral("streaming: ")}));
    ASSERT_TRUE(waitUntil([&] { return settled(); }));

    // The tokens "Hel" and "lo" are joined, and the list still has two entries, so the answer took
    // the place of its placeholder.
    EXPECT_EQ(seen(), (QStringList{QStringLiteral("user: Hi"), QStringLiteral("assistant: Hello")}));
    const ChatMessagePtr answer = model.messages().last();
    // The id comes from the stream, and so does the chat id below: the model had no active chat,
    // and the request carried no chat_id, until stream_start named c1.
    EXPECT_EQ(answer->id(), QStringLiteral("m1"));
    ASSERT_TRUE(answer->currentCommands());
    EXPECT_EQ(answer->currentCommands()->first().id, QStringLiteral("/summary"));
    EXPECT_EQ(model.activeChatId(), QStringLiteral("c1"));
    EXPECT_FALSE(lastBody(QStringLiteral("/api/chat/message")).contains(QStringLiteral("chat_id")));

    // The second question continues the chat the first one opened.
    server.on("POST", QStringLiteral("/api/chat/message"),
              HttpReply::chunked(200, {start(QStringLiteral("c1"), QStringLiteral("m2")), token("Again"), done(QStringLiteral("m2"))}, 5));
    model.sendMessage(QStringLiteral("More"));
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    // The id learned from the first answer is sent along now. The second answer uses m2 as its
    // message id to stay distinct from the first, since the list refuses an id it already has.
    EXPECT_EQ(lastBody(QStringLiteral("/api/chat/message")).value(QStringLiteral("chat_id")).toString(), QStringLiteral("c1"));
    EXPECT_EQ(seen().last(), QStringLiteral("assistant: Again"));
}

TEST_F(ChatViewModelTest, AFailedAnswerIsToldInThePlaceOfItsPlaceholder)
{
    struct Case
    {
        const char *name;
        HttpReply reply;
        QString expected; // empty: any text but the placeholder's
    };
    // The failures arrive at different stages. The error event comes after the token "a", and its
    // message replaces that partial text; model_error has no text of its own, so the backend's
    // words are shown. The 429 is refused before a stream starts, and its code gives the localized
    // text instead of "Slow down". The cut body closes inside a JSON string, so its last event is
    // never complete.
    const Case cases[] = {
            {"an error event", HttpReply::chunked(200, {start(), token("a"), errorEvent(QStringLiteral("model_error"), QStringLiteral("Model overloaded"))}, 2),
             QStringLiteral("Model overloaded")},
            {"a 429 envelope", HttpReply::json(429, errorEnvelope(1004, QStringLiteral("throttled"), QStringLiteral("Slow down"))),
             localized(QStringLiteral("chat.error_rate_limit"))},
            {"a 200 JSON body", HttpReply::json(200, dataEnvelope(QJsonObject{{QStringLiteral("text"), QStringLiteral("hello")}})), {}},
            {"a body cut in the middle of an event",
             HttpReply::chunked(200, {start(), token("Hel"), QByteArray("event: token\ndata: {\"t\":\"lo")}, 2, HttpEnd::Close), {}},
            {"a stream that ends without a word", HttpReply::chunked(200, {}, 2),
             localized(QStringLiteral("chat.processing_question_error"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty list, which the size of two below depends on: the
        // question and the error in place of the placeholder.
        model.removeAll();
        server.on("POST", QStringLiteral("/api/chat/message"), c.reply);
        model.sendMessage(QStringLiteral("Hi"));
        ASSERT_TRUE(waitUntil([&] { return settled(); }));
        ASSERT_EQ(model.messages().size(), 2);
        EXPECT_EQ(seen().first(), QStringLiteral("user: Hi"));
        const ChatMessagePtr last = model.messages().last();
        // Holds for every case, also those without an expected text: the last entry is an ordinary
        // message with something to read, not a placeholder left waiting.
        EXPECT_FALSE(dynamic_cast<StreamingMessage *>(last.get()));
        EXPECT_FALSE(last->text().isEmpty());
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(last->text(), c.expected);
        }
    }
}

TEST_F(ChatViewModelTest, TheUsersStopKeepsPartialTextAndRemovesAnEmptyPlaceholder)
{
    // One reply for each request, in order. KeepOpen leaves the stream without an end, so the
    // answers here finish because of the stop and not by themselves.
    server.on("POST", QStringLiteral("/api/chat/message"),
              QList<HttpReply>{HttpReply::chunked(200, {start(), token("part"), token("…")}, 2, HttpEnd::KeepOpen),
                               HttpReply::chunked(200, {start()}, 2, HttpEnd::KeepOpen)});
    model.sendMessage(QStringLiteral("Hi"));
    // The stop must come after text has arrived, or this would be the empty case tested next. The
    // "…" token sent behind "part" does not belong to the expected text.
    ASSERT_TRUE(waitUntil([&] { return model.streamingMessage() && model.streamingMessage()->text() == QStringLiteral("part"); }));
    model.streamingService()->cancel();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(seen(), (QStringList{QStringLiteral("user: Hi"), QStringLiteral("assistant: part")}));

    model.sendMessage(QStringLiteral("Again"));
    // This reply has no token, so there is no text to wait for. The request count and a short spin
    // stand in for it and give stream_start time to arrive.
    ASSERT_TRUE(server.waitForRequests(2));
    spinFor(50);
    model.streamingService()->cancel();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    // With nothing received there is nothing to keep: the question stays and no empty answer
    // follows it.
    EXPECT_EQ(seen(), (QStringList{QStringLiteral("user: Hi"), QStringLiteral("assistant: part"), QStringLiteral("user: Again")}));

    // Emptying the chat during an answer stops it: nothing comes back into the empty list.
    server.on("POST", QStringLiteral("/api/chat/message"),
              HttpReply::chunked(200, {start(), token("late"), token("…")}, 2, HttpEnd::KeepOpen));
    model.sendMessage(QStringLiteral("Third"));
    ASSERT_TRUE(waitUntil([&] { return model.streamingMessage() && !model.streamingMessage()->text().isEmpty(); }));
    model.removeAll();
    // Streaming has ended as soon as removeAll() returns, with no wait in between. The spin then
    // gives a late token the chance to bring a message back.
    EXPECT_FALSE(model.streamingService()->isStreaming());
    spinFor(50);
    EXPECT_TRUE(model.messages().isEmpty());
}

TEST_F(ChatViewModelTest, ASecondQuestionDuringAnAnswerLeavesEachTextInItsOwnBubble)
{
    // The first stream stays open and cannot end by itself, so whatever settles the first answer
    // must come from sending the second question.
    server.on("POST", QStringLiteral("/api/chat/message"),
              QList<HttpReply>{HttpReply::chunked(200, {start(), token("first"), token("…")}, 2, HttpEnd::KeepOpen),
                               HttpReply::chunked(200, {start(QStringLiteral("c1"), QStringLiteral("m2")), token("second"),
                                                        done(QStringLiteral("m2"))},
                                                  20)});
    model.sendMessage(QStringLiteral("Q1"));
    // Q2 has to be sent while the first answer already has text; a placeholder without text would
    // be removed and there would be no first answer to compare.
    ASSERT_TRUE(waitUntil([&] { return model.streamingMessage() && model.streamingMessage()->text() == QStringLiteral("first"); }));
    model.sendMessage(QStringLiteral("Q2"));
    // The new answer streams while the first one has settled.
    EXPECT_TRUE(model.streamingService()->isStreaming());
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    // The first answer keeps its place above Q2, and neither text has run into the other.
    EXPECT_EQ(seen(), (QStringList{QStringLiteral("user: Q1"), QStringLiteral("assistant: first"), QStringLiteral("user: Q2"),
                                   QStringLiteral("assistant: second")}));
}

TEST_F(ChatViewModelTest, SwitchingChatsDuringAnAnswerDropsItAndTheNextQuestionGoesToTheChatShown)
{
    // With a chat set beforehand, the first answer belongs to "old", and its stream_start repeats
    // that id.
    model.setActiveChatId(QStringLiteral("old"));
    server.on("POST", QStringLiteral("/api/chat/message"),
              QList<HttpReply>{HttpReply::chunked(200, {start(QStringLiteral("old"), QStringLiteral("m1")), token("partial"), token("…")}, 2,
                                                  HttpEnd::KeepOpen),
                               HttpReply::chunked(200, {start(QStringLiteral("new"), QStringLiteral("m3")), token("ok"), done(QStringLiteral("m3"))}, 2)});
    // The backend lists the later message first, at 2000 before 1000; the screen is expected to
    // show the earlier one first.
    server.on("GET", QStringLiteral("/api/chat/new"),
              HttpReply::json(200, chatJson(QStringLiteral("new"),
                                            QJsonArray{message(QStringLiteral("n2"), QStringLiteral("assistant"), QStringLiteral("Hello"), 2000),
                                                       message(QStringLiteral("n1"), QStringLiteral("user"), QStringLiteral("Earlier"), 1000)})));
    model.sendMessage(QStringLiteral("About old"));
    ASSERT_TRUE(waitUntil([&] { return model.streamingMessage() && !model.streamingMessage()->text().isEmpty(); }));

    // The switch is made while the first answer still streams, and the messages are fetched
    // afterwards, so that they are those of the new chat.
    model.setActiveChatId(QStringLiteral("new"));
    model.fetchMessages();
    // The old conversation also has two entries, the question and its placeholder, so the size
    // alone would be met at once. isLoading() makes the wait last until the new messages are
    // there.
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading() && model.messages().size() == 2; }));
    EXPECT_EQ(seen(), (QStringList{QStringLiteral("user: Earlier"), QStringLiteral("assistant: Hello")}));
    // The dropped answer named the chat "old"; it must not set the active chat back to that.
    EXPECT_EQ(model.activeChatId(), QStringLiteral("new"));
    EXPECT_FALSE(model.streamingService()->isStreaming());

    model.sendMessage(QStringLiteral("About new"));
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    // The question goes to the chat on screen, not to the one whose answer was dropped.
    EXPECT_EQ(lastBody(QStringLiteral("/api/chat/message")).value(QStringLiteral("chat_id")).toString(), QStringLiteral("new"));
    EXPECT_EQ(seen().last(), QStringLiteral("assistant: ok"));
    EXPECT_EQ(model.activeChatId(), QStringLiteral("new"));
}

TEST_F(ChatViewModelTest, ARefusedQuestionSendsNothingAndTellsTheCallerToKeepTheText)
{
    useReleaseBuild();
    // 2001 characters are one more than the release build allows. The false result is how the
    // caller learns that the question was not taken.
    EXPECT_FALSE(model.sendMessage(QString(2001, QLatin1Char('a'))));
    // The list holds the notice alone: the refused question is not added to the conversation.
    EXPECT_EQ(seen(), QStringList{QStringLiteral("assistant: ") + localized(QStringLiteral("chat.message_too_long"))});
    spinFor(50);
    EXPECT_EQ(server.requestCount(), 0);

    useInternalBuild();
    server.on("POST", QStringLiteral("/api/chat/message"), HttpReply::chunked(200, {start(), token("ok"), done()}, 2));
    // The same text passes in the internal build. The count of one below belongs to this question,
    // so the refused one was not sent later either.
    EXPECT_TRUE(model.sendMessage(QString(2001, QLatin1Char('a'))));
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(ChatViewModelTest, MessageActionsChangeTheListOnlyAfterTheBackendAgreed)
{
    // Without a chat nothing is sent; emptying still empties.
    model.performCommand({QStringLiteral("/x"), std::nullopt});
    // A command needs a chat to act in. Without one the failure is told as an answer in the list.
    EXPECT_EQ(seen(), QStringList{QStringLiteral("assistant: ") + localized(QStringLiteral("chat.processing_question_error"))});
    model.removeAll();
    EXPECT_TRUE(model.messages().isEmpty());
    EXPECT_TRUE(model.showEmptyScreen());

    model.setActiveChatId(QStringLiteral("c1"));
    server.on("GET", QStringLiteral("/api/chat/c1"),
              HttpReply::json(200, chatJson(QStringLiteral("c1"),
                                            QJsonArray{message(QStringLiteral("1"), QStringLiteral("user"), QStringLiteral("a"), 1),
                                                       message(QStringLiteral("2"), QStringLiteral("assistant"), QStringLiteral("b"), 2),
                                                       message(QStringLiteral("3"), QStringLiteral("user"), QStringLiteral("c"), 3),
                                                       message(QStringLiteral("4"), QStringLiteral("function"), QStringLiteral("{}"), 4)})));
    model.fetchMessages();
    // Four messages came and three are listed, because the one with the role function gives no
    // message.
    ASSERT_TRUE(waitUntil([&] { return model.messages().size() == 3; }));

    server.on("PUT", QStringLiteral("/api/chat/c1"), HttpReply::json(500, errorEnvelope(1000, QStringLiteral("e"), QStringLiteral("e"))));
    model.restoreToMessage(QStringLiteral("1"));
    // The recorded PUT shows that the request arrived, not that its answer was handled, so a spin
    // follows. Restoring to "1" would have left one message; the refusal leaves all three.
    ASSERT_TRUE(waitUntil([&] { return server.requests().last().method == "PUT"; }));
    spinFor(50);
    EXPECT_EQ(model.messages().size(), 3);

    // The answer carries an empty message list, yet two messages remain afterwards: the model
    // shortens its own list and does not take over the one returned.
    server.on("PUT", QStringLiteral("/api/chat/c1"), HttpReply::json(200, chatJson(QStringLiteral("c1"), {})));
    model.restoreToMessage(QStringLiteral("2"));
    // The message restored to is kept and those after it go: of 1, 2 and 3, the first two remain.
    ASSERT_TRUE(waitUntil([&] { return model.messages().size() == 2; }));
    EXPECT_EQ(lastBody(QStringLiteral("/api/chat/c1")).value(QStringLiteral("restore_to_message_id")).toString(), QStringLiteral("2"));

    server.on("DELETE", QStringLiteral("/api/chat/c1/message/2"), HttpReply::json(200, dataEnvelope(true)));
    model.deleteMessage(QStringLiteral("2"));
    // The deletion has been accepted when message 2 leaves the list, and message 1 remains.
    ASSERT_TRUE(waitUntil([&] { return model.messages().size() == 1; }));

    server.on("DELETE", QStringLiteral("/api/chat/c1"), HttpReply::json(200, dataEnvelope(true)));
    model.removeAll();
    // Emptying does not wait for the backend, unlike the two actions above: the list and the
    // active chat are gone when the call returns, and the DELETE follows.
    EXPECT_TRUE(model.messages().isEmpty());
    EXPECT_FALSE(model.activeChatId());
    // Deleting message 2 was a DELETE as well, so the method alone would match that earlier
    // request; the path tells the two apart.
    ASSERT_TRUE(waitUntil([&] { return server.requests().last().method == "DELETE" && server.requests().last().path == QStringLiteral("/api/chat/c1"); }));
}

// A second message with an id already in the list is dropped, and the warning names the id and
// the dropped message's text.
TEST_F(ChatViewModelTest, AMessageWithAnIdAlreadyShownIsDroppedWithAWarning)
{
    // The capture has to exist before the second addMessage(), or the warning would be missed.
    LogCapture log;
    const QDateTime at = clock.now();
    EXPECT_TRUE(model.addMessage(std::make_shared<UserMessage>(QStringLiteral("m-1"), QStringLiteral("first"), at)));
    // The result tells the caller that the message was dropped. The one already listed keeps its
    // text and is not replaced by the newer one.
    EXPECT_FALSE(model.addMessage(std::make_shared<UserMessage>(QStringLiteral("m-1"), QStringLiteral("second"), at)));
    EXPECT_EQ(seen(), QStringList{QStringLiteral("user: first")});
    QStringList warnings;
    for (const auto &entry : log.entries()) {
        // Filtering by the start of the text keeps unrelated log entries out, and comparing the
        // whole list below requires exactly one warning: none for the first message, one for the
        // second.
        if (entry.text.startsWith(QLatin1String("Trying to add")))
            warnings << entry.text;
    }
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Trying to add a message with duplicate id: m-1, second")});
}
