// One create of a session's recording at a time in this program, and none after one made it.
#include "MurvaneRecording/RecordingCreates.h"

#include <QObject>
#include <QUuid>

#include <gtest/gtest.h>

namespace murvane::test {
namespace {

// Drives RecordingCreates against a backend that answers when the test says so. The Send functions
// handed out by Backend count the request and store its completion, while the completions from
// Answers write down what a caller was told. A test starts creates, then calls or drops the stored
// completions by hand and so fixes the order of events. What is on its way is remembered per
// session id between the static calls, so the tests use fresh random ids and do not meet one
// another's state.
ServerRecordingResult madeRecording(const QString &id)
{
    ServerRecordingResult result;
    result.recordingId = id;
    result.uploadMediaLink = QUrl(QStringLiteral("http://127.0.0.1/upload/") + id);
    return result;
}

// The sends the backend has not answered yet, in order.
struct Backend
{
    // Removing an entry without calling it destroys the completion, which is how a lost answer is
    // staged.
    QList<RecordingCreates::Completion> onTheirWay;
    int sent = 0;

    RecordingCreates::Send send()
    {
        // The lambda holds this, so the Backend must stay in place until its sends are done with.
        return [this](RecordingCreates::Completion answer) {
            ++sent;
            onTheirWay.append(std::move(answer));
        };
    }
};

struct Answers
{
    QStringList got; // the recording id, or "refused"

    RecordingCreates::Completion completion()
    {
        return [this](Result<ServerRecordingResult> result) {
            // A success without an id is noted as an empty string, which keeps it apart from a
            // refusal.
            got.append(result ? result->recordingId.value_or(QString()) : QStringLiteral("refused"));
        };
    }
};

TEST(RecordingCreates, ACreateAskedWhileAnotherIsOnItsWayTakesItsAnswer)
{
    struct Case
    {
        const char *name;
        bool refused;
        QStringList expected;
        int sentByALaterCreate;
    };
    const Case cases[] = {
            // The recording made serves every later create of the session too.
            {"made", false, {QStringLiteral("rec-1"), QStringLiteral("rec-1")}, 0},
            // A refusal ends both; the next create asks the backend again.
            {"refused", true, {QStringLiteral("refused"), QStringLiteral("refused")}, 1},
    };
    for (const Case &c : cases) {
        const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        Answers answers; // outlives the answers the backend still owes
        Backend backend;
        RecordingCreates::create(sessionId, nullptr, backend.send(), answers.completion());
        RecordingCreates::create(sessionId, nullptr, backend.send(), answers.completion());
        // Two creates, one request: the second is the one caller waiting, and the first, whose
        // request is out, is not counted.
        EXPECT_EQ(backend.sent, 1) << c.name;
        EXPECT_EQ(RecordingCreates::callersWaiting(sessionId), 1) << c.name;
        EXPECT_TRUE(answers.got.isEmpty()) << c.name;
        const RecordingCreates::Completion answer = backend.onTheirWay.takeFirst();
        if (c.refused)
            answer(failure(CommonError("unavailable")));
        else
            answer(madeRecording(QStringLiteral("rec-1")));
        EXPECT_EQ(answers.got, c.expected) << c.name;
        EXPECT_EQ(RecordingCreates::callersWaiting(sessionId), 0) << c.name;

        RecordingCreates::create(sessionId, nullptr, backend.send(), answers.completion());
        // Made gives 1 + 0 = 1 request, refused gives 1 + 1 = 2.
        EXPECT_EQ(backend.sent, 1 + c.sentByALaterCreate) << c.name;
        if (!c.refused) {
            EXPECT_EQ(answers.got.last(), QStringLiteral("rec-1")) << c.name << ": answered without a request";
        }
    }
}

TEST(RecordingCreates, ACreateWhoseAnswerIsLostLeavesNoneWaiting)
{
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Answers answers;
    Backend backend;
    RecordingCreates::create(sessionId, nullptr, backend.send(), answers.completion());
    RecordingCreates::create(sessionId, nullptr, backend.send(), answers.completion());
    // The client that sent it goes away with the request.
    backend.onTheirWay.clear();
    // No event loop runs here, so both callers were refused while clear() destroyed the
    // completion.
    EXPECT_EQ(answers.got, (QStringList{QStringLiteral("refused"), QStringLiteral("refused")}));
    RecordingCreates::create(sessionId, nullptr, backend.send(), answers.completion());
    EXPECT_EQ(backend.sent, 2) << "the next create asks the backend";
    backend.onTheirWay.takeFirst()(madeRecording(QStringLiteral("rec-2")));
    EXPECT_EQ(answers.got.last(), QStringLiteral("rec-2"));
}

TEST(RecordingCreates, ACreateWhoseClientWentAwayLeavesNoneWaiting)
{
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Answers answers;
    Backend backend;
    auto client = std::make_unique<QObject>();
    // The first create is tied to the client's life; the second passes null and does not depend on
    // it.
    RecordingCreates::create(sessionId, client.get(), backend.send(), answers.completion());
    RecordingCreates::create(sessionId, nullptr, backend.send(), answers.completion());
    // Its request stays on its way (nobody will read its answer), its client is gone.
    client.reset();
    // Two creates but one entry: the caller whose client is gone is not told.
    EXPECT_EQ(answers.got, QStringList{QStringLiteral("refused")}) << "the waiting caller goes on by itself";
    RecordingCreates::create(sessionId, nullptr, backend.send(), answers.completion());
    EXPECT_EQ(backend.sent, 2);
    // The abandoned request's late answer is its own.
    backend.onTheirWay.takeFirst()(failure(CommonError("unavailable")));
    EXPECT_EQ(RecordingCreates::callersWaiting(sessionId), 0);
    RecordingCreates::create(sessionId, nullptr, backend.send(), answers.completion());
    // Still 2, so the late refusal of the first request did not end the second one, and this
    // create joined it.
    EXPECT_EQ(backend.sent, 2) << "the newer create is still on its way";
    backend.onTheirWay.takeFirst()(madeRecording(QStringLiteral("rec-3")));
    // Comparing the last two entries leaves open whether the late refusal was also written down.
    EXPECT_EQ(answers.got.mid(answers.got.size() - 2),
              (QStringList{QStringLiteral("rec-3"), QStringLiteral("rec-3")}));
}

TEST(RecordingCreates, SessionsCreateApart)
{
    Answers answers;
    Backend backend;
    RecordingCreates::create(QUuid::createUuid().toString(), nullptr, backend.send(), answers.completion());
    RecordingCreates::create(QUuid::createUuid().toString(), nullptr, backend.send(), answers.completion());
    EXPECT_EQ(backend.sent, 2);
    // takeLast answers in the reverse order of sending, so rec-b before rec-a shows that neither
    // session waits for the other.
    backend.onTheirWay.takeLast()(madeRecording(QStringLiteral("rec-b")));
    backend.onTheirWay.takeLast()(madeRecording(QStringLiteral("rec-a")));
    EXPECT_EQ(answers.got, (QStringList{QStringLiteral("rec-b"), QStringLiteral("rec-a")}));
}

} // namespace
} // namespace murvane::test
