// The recording's and the copilot's chat against the loopback server: the commands panel, a load
// during an answer, queued questions, and notes that are sent again only when that is safe.
#include "ChatTestSupport.h"

#include "Murvane/Chat/CopilotChatViewModel.h"
#include "Murvane/Chat/RecordingChatViewModel.h"
#include "Murvane/Localization/Localization.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QJsonArray>

using namespace murvane;
using namespace murvane::Chat;
using namespace murvane::test;
using namespace murvane::test::chat;
using HttpEnd = murvane::test::HttpReply::StreamEnd;

namespace recordingchattests {

// The chat id is fixed to r1, so this body fits only models opened on r1. Messages and commands
// are separate top-level arrays and either may be empty: an empty messages array with one command
// describes a chat nobody has written in that still offers a panel.
QByteArray recordingChat(const QJsonArray &messages, const QJsonArray &commands)
{
    return dataEnvelope(QJsonObject{{QStringLiteral("id"), QStringLiteral("r1")},
                                    {QStringLiteral("scope"), QJsonObject{{QStringLiteral("entities"), QJsonArray()}}},
                                    {QStringLiteral("messages"), messages},
                                    {QStringLiteral("created"), 1},
                                    {QStringLiteral("updated"), 1},
                                    {QStringLiteral("commands"), commands}});
}
// The id matters as much as the text: a test that loads a message under the id of a streamed
// answer checks that the model treats both as one message.
QJsonObject loaded(const QString &id, const QString &role, const QString &text, double timestamp)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("role"), role}, {QStringLiteral("text"), text},
            {QStringLiteral("timestamp"), timestamp}};
}
// Counts by path alone, whatever the method, so a GET and a POST to the same path would add up.
// Each comparison adds 0 or 1.
int requestsTo(const HttpServer &server, const QString &path)
{
    int count = 0;
    for (const HttpRequest &request : server.requests())
        count += request.path == path;
    return count;
}

} // namespace recordingchattests

using namespace recordingchattests;

class RecordingChatTest : public ChatBackendTest
{
public:
    // Both halves are needed, because the stream can have ended while its message has not yet been
    // turned into a finished one. It is also true before any answer has begun, so wait on it only
    // after a send or a flush, and check the transcript afterwards.
    bool settled(const ViewModel &model) const
    {
        return !model.streamingService()->isStreaming() && !model.streamingMessage();
    }
};

TEST_F(RecordingChatTest, TheCommandsPanelIsReadOnceAndShownOnceAtTheEnd)
{
    RecordingViewModel model(client, QStringLiteral("r1"));
    // The chat comes back with no messages, so the single row awaited below can only be the
    // commands panel.
    server.on("GET", QStringLiteral("/api/recording/r1/chat"),
              HttpReply::json(200, recordingChat({}, QJsonArray{commandAttachment(QStringLiteral("Summary"), QStringLiteral("/summary"))})));
    model.showCommands();
    ASSERT_TRUE(waitUntil([&] { return model.messages().size() == 1; }));
    // The panel is already the last row here, so two more calls must leave one row and one request
    // rather than three of each.
    model.showCommands();
    model.showCommands();
    ASSERT_EQ(model.messages().size(), 1);
    EXPECT_EQ(requestsTo(server, QStringLiteral("/api/recording/r1/chat")), 1);
    const ChatMessagePtr panel = model.messages().last();
    EXPECT_EQ(panel->text(), AssistantMessage::commandsWelcomeText());
    ASSERT_TRUE(panel->currentCommands());
    EXPECT_EQ(panel->currentCommands()->first().id, QStringLiteral("/summary"));
}

TEST_F(RecordingChatTest, ALoadDuringAnAnswerKeepsTheQuestionAndTheAnswerLandsOnce)
{
    RecordingViewModel model(client, QStringLiteral("r1"));
    // The stream has no done event and stays open, which keeps the answer unfinished for as long
    // as the load needs. Only the test's own cancel ends it.
    server.on("POST", QStringLiteral("/api/recording/r1/chat/message"),
              HttpReply::chunked(200, {start(QStringLiteral("r1"), QStringLiteral("m5")), token("ans"), token("…")}, 2, HttpEnd::KeepOpen));
    // The backend already lists the question and the answer being written.
    server.on("GET", QStringLiteral("/api/recording/r1/chat"),
              HttpReply::json(200, recordingChat(QJsonArray{loaded(QStringLiteral("u0"), QStringLiteral("user"), QStringLiteral("Earlier"), 1),
                                                            loaded(QStringLiteral("u1"), QStringLiteral("user"), QStringLiteral("Q"), 2),
                                                            loaded(QStringLiteral("m5"), QStringLiteral("assistant"), QStringLiteral("an"), 3)},
                                                 {})));
    model.sendMessage(QStringLiteral("Q"));
    ASSERT_TRUE(waitUntil([&] { return model.streamingMessage() && model.streamingMessage()->text() == QStringLiteral("ans"); }));
    model.fetchMessages();
    // Four rows are the three loaded ones plus the live answer. The question typed locally and the
    // loaded u1 must merge, otherwise "Q" would appear twice and the count would be five.
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading() && model.messages().size() == 4; }));
    EXPECT_EQ(transcript(model.messages()), (QStringList{QStringLiteral("user: Earlier"), QStringLiteral("user: Q"),
                                                         QStringLiteral("assistant: an"), QStringLiteral("streaming: ans")}));
    // While streaming, the loaded "an" and the live "ans" stand side by side. Once the stream ends
    // they share the id m5 and must collapse into one row with the longer text, taking the list
    // from four rows to three.
    model.streamingService()->cancel();
    ASSERT_TRUE(waitUntil([&] { return settled(model); }));
    EXPECT_EQ(transcript(model.messages()),
              (QStringList{QStringLiteral("user: Earlier"), QStringLiteral("user: Q"), QStringLiteral("assistant: ans")}));
}

TEST_F(RecordingChatTest, WithoutARecordingQuestionsAndCommandsFailAndNothingIsSent)
{
    RecordingViewModel model(client, std::nullopt);
    model.sendMessage(QStringLiteral("Q"));
    model.performCommand({QStringLiteral("/x"), std::nullopt});
    model.fetchMessages();
    // Read without waiting, so both failures have to be added during the calls themselves. The
    // command leaves only an error row with no user row, and the fetch leaves nothing.
    EXPECT_EQ(transcript(model.messages()),
              (QStringList{QStringLiteral("user: Q"), QStringLiteral("assistant: ") + localized(QStringLiteral("chat.send_message_error")),
                           QStringLiteral("assistant: ") + localized(QStringLiteral("chat.processing_question_error"))}));
    model.removeAll();
    EXPECT_TRUE(model.messages().isEmpty());
    // Gives the event loop time to deliver a request that was sent by mistake; a count taken at
    // once could be zero too early.
    spinFor(50);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(RecordingChatTest, QuestionsQueuedBeforeTheRecordingExistsAskOnlyTheLast)
{
    CopilotViewModel model(client);
    server.on("POST", QStringLiteral("/api/recording/r1/chat/message"),
              HttpReply::chunked(200, {start(QStringLiteral("r1"), QStringLiteral("m1")), token("Answer"), done()}, 2));
    for (const char *text : {"one", "two", "three"})
        model.sendMessage(QString::fromLatin1(text));
    EXPECT_EQ(model.pendingMessages().size(), 3);
    // With no recording id the flush must keep the queue as it is, not drop or fail the questions.
    model.flushPendingMessages();
    EXPECT_EQ(model.pendingMessages().size(), 3);

    model.setRecordingId(QStringLiteral("r1"));
    model.flushPendingMessages();
    ASSERT_TRUE(waitUntil([&] { return settled(model); }));
    // All three questions stay visible, but a single request carries the last one, so there is one
    // answer.
    EXPECT_EQ(transcript(model.messages()), (QStringList{QStringLiteral("user: one"), QStringLiteral("user: two"),
                                                         QStringLiteral("user: three"), QStringLiteral("assistant: Answer")}));
    EXPECT_EQ(requestsTo(server, QStringLiteral("/api/recording/r1/chat/message")), 1);
    EXPECT_EQ(QJsonDocument::fromJson(server.requests().last().body).object().value(QStringLiteral("text")).toString(),
              QStringLiteral("three"));
}

TEST_F(RecordingChatTest, NotesAreSentAgainOnlyWhenTheyCannotHaveReachedTheBackend)
{
    // Retry delays run on this scheduler and pass only through advance. It is declared before the
    // model so that it outlives it, as locals are destroyed in reverse order.
    ManualScheduler scheduler(&clock);
    ScopedScheduler scoped(scheduler);
    CopilotViewModel model(client);
    model.setRecordingId(QStringLiteral("r1"));
    // In this mode sendMessage posts to the note path instead of asking a question.
    model.setSelectedMode(Authorized::CopilotMode{CopilotViewModel::noteTakerModeId, QStringLiteral("Notes"), {}, {}, {}});

    // A connection closed mid-request may have stored the note: it is not sent twice by us (the
    // network layer itself may resend once on a reused connection).
    server.on("POST", QStringLiteral("/api/recording/r1/note"), HttpReply::closeWithoutAnswer());
    model.sendMessage(QStringLiteral("first note"));
    ASSERT_TRUE(waitUntil([&] { return !model.noteSubmissionInFlight(); }));
    // The count is remembered instead of expected to be 1, since a resend by the network layer
    // would make it 2.
    const int sent = requestsTo(server, QStringLiteral("/api/recording/r1/note"));
    // Five seconds covers both retry delays, 1 s + 3 s = 4 s, so a retry scheduled by mistake
    // would show up.
    scheduler.advance(5);
    spinFor(50);
    EXPECT_EQ(requestsTo(server, QStringLiteral("/api/recording/r1/note")), sent);
    EXPECT_EQ(model.messages().last()->text(), localized(QStringLiteral("chat.note_save_failed")));

    // A refused connection never reached the backend: the note goes again after 1 s, then 3 s,
    // ahead of a note typed meanwhile.
    server.on("POST", QStringLiteral("/api/recording/r1/note"),
              HttpReply::json(200, dataEnvelope(QJsonObject{{QStringLiteral("id"), QStringLiteral("b1")},
                                                            {QStringLiteral("kind"), QStringLiteral("note")},
                                                            {QStringLiteral("content"), QJsonObject{{QStringLiteral("text"), QStringLiteral("n")}}}})));
    server.clearRequests();
    // Builds the failure by hand, so the result handler can be driven directly without a
    // connection that is really refused.
    const auto refused = [] {
        return Result<Authorized::MurvaneAnalysis::Block>(failure(CommonError(
                Log::message("refused"), {.underlyingError = makeErrorPtr(URLError::make(URLError::cannotConnectToHost))})));
    };
    auto ack = StreamingMessage::make();
    model.addMessage(ack);
    model.sendMessage(QStringLiteral("later note"));
    // The later note must be finished before the job below is handed in, and its request is then
    // cleared, so that the requests counted afterwards are only the retried and the queued note.
    ASSERT_TRUE(waitUntil([&] { return !model.noteSubmissionInFlight(); }));
    server.clearRequests();
    // The last field is the attempt number: a refusal at 1 waits 1 s and tries again, a refusal at
    // 3 gives up.
    const CopilotViewModel::NoteJob job{QStringLiteral("r1"), QStringLiteral("retried note"), ack, 1};
    model.handleNoteSubmissionResult(job, refused());
    // The submission still counts as in flight while it waits for its retry. That is what makes
    // the next note queue up instead of overtaking it.
    EXPECT_TRUE(model.noteSubmissionInFlight());
    model.sendMessage(QStringLiteral("queued note"));
    EXPECT_EQ(model.noteSubmissionQueue().size(), 1);
    // 0.9 s and then 0.1 s bracket the 1 s delay: nothing may leave before it, neither the retry
    // nor the queued note.
    scheduler.advance(0.9);
    EXPECT_EQ(server.requestCount(), 0);
    scheduler.advance(0.1);
    ASSERT_TRUE(server.waitForRequests(2));
    ASSERT_TRUE(waitUntil([&] { return !model.noteSubmissionInFlight(); }));
    EXPECT_EQ(QJsonDocument::fromJson(server.requests().first().body).object().value(QStringLiteral("text")).toString(),
              QStringLiteral("retried note"));
    EXPECT_EQ(ack->text(), QString()); // the placeholder was replaced, not written into
    EXPECT_TRUE(std::none_of(model.messages().cbegin(), model.messages().cend(),
                             [&](const ChatMessagePtr &m) { return m->id() == ack->id(); }));

    // The third refusal is final.
    const CopilotViewModel::NoteJob last{QStringLiteral("r1"), QStringLiteral("x"), StreamingMessage::make(), 3};
    model.handleNoteSubmissionResult(last, refused());
    EXPECT_FALSE(model.noteSubmissionInFlight());
    EXPECT_EQ(model.messages().last()->text(), localized(QStringLiteral("chat.note_save_failed")));
}

TEST(CopilotNoteRetry, OnlyFailuresBeforeTheRequestLeftAreRetried)
{
    // The first four fail while finding, reaching or securing the connection, before any request
    // is written. A timeout or a lost connection can come after the note was stored, so a retry
    // could duplicate it.
    const std::pair<qint64, bool> cases[] = {
            {URLError::cannotFindHost, true},         {URLError::cannotConnectToHost, true},
            {URLError::notConnectedToInternet, true}, {URLError::secureConnectionFailed, true},
            {URLError::timedOut, false},              {URLError::networkConnectionLost, false},
    };
    for (const auto &[code, retried] : cases) {
        SCOPED_TRACE(code);
        // The code sits in the underlying error, so the check has to look inside the wrapper.
        const CommonError error(Log::message("x"), {.underlyingError = makeErrorPtr(URLError::make(code))});
        EXPECT_EQ(CopilotViewModel::isRetryableNoteFailure(error), retried);
    }
    // An error object is an answer from the backend, which proves that the request arrived.
    EXPECT_FALSE(CopilotViewModel::isRetryableNoteFailure(
            ServerError::ErrorObject(ServerError::ErrorObject::ApiErrorCode::internal_server_error, QStringLiteral("e"))));
}

TEST_F(RecordingChatTest, MessagesLeftWaitingForARecordingThatNeverCameEndWithTheirFailure)
{
    CopilotViewModel model(client);
    model.sendMessage(QStringLiteral("question"));
    // The mode changes between the two messages, so each must keep the kind it was typed as: the
    // question ends with the question error even though note mode is active when the queue is
    // abandoned.
    model.setSelectedMode(Authorized::CopilotMode{CopilotViewModel::noteTakerModeId, QStringLiteral("Notes"), {}, {}, {}});
    model.sendMessage(QStringLiteral("note"));
    model.abandonPendingMessages();
    // Each failure stands directly under its own message, not at the end of the list.
    EXPECT_EQ(transcript(model.messages()),
              (QStringList{QStringLiteral("user: question"), QStringLiteral("assistant: ") + localized(QStringLiteral("chat.send_message_error")),
                           QStringLiteral("user: note"), QStringLiteral("assistant: ") + localized(QStringLiteral("chat.note_save_failed"))}));
    EXPECT_TRUE(model.pendingMessages().isEmpty());
}
