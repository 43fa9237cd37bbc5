// Traces: intervals, transactions, statuses and endings.
#include "LogSinkFixture.h"

#include "MurvaneLog/Trace.h"

#include "MurvanePlatform/Fakes/FakeErrorReportTransport.h"
#include "MurvaneTestSupport/RunTask.h"

#include <QJsonArray>

using namespace murvane;
using Phase = SystemLogger::SignpostPhase;

// Exercises traces through two captured outputs: the signpost list in systemLog and the payloads
// returned by reports(). Most tests begin a trace, end it in one particular way and then read the
// list, where a trace running alone leaves its begin entry at index 0 and its end entry at index
// 1. SetUp prepares both outputs before each test body, so a trace must not be begun earlier than
// that. Time moves when a test advances the fixture's clock.
class Traces : public test::LogSinkFixture
{
protected:
    void SetUp() override
    {
        setUpSystemLog();
        setUpReporting();
    }
    QList<QJsonObject> transactions() const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &payload : reports()) {
            if (payload["type"].toString() == "transaction")
                found.append(payload);
        }
        return found;
    }
};

TEST_F(Traces, AnEndedTraceRecordsItsIntervalAndTransaction)
{
    // The redacted argument must never reach the signposts: "note-7" is expected as "####" in both
    // the begin and the end text.
    auto trace = Trace::beginTrace(Log::message("Export ", Log::redact(QStringLiteral("note-7"))), "export",
                                   Trace::Exclusivity::unique(), {"notes", "pdf"}, {.domain = Log::Domain::data});
    clock.advance(2.5);
    // The callback changes the event before the end entry is written, which is how "pages: 3" gets
    // into the text checked below.
    trace->end(Trace::Status::notFound, [](Trace::Event &event) { event.metadata.set("pages", 3); });

    const auto signposts = systemLog.signposts();
    ASSERT_EQ(signposts.size(), 2u);
    EXPECT_EQ(signposts[0].phase, Phase::begin);
    EXPECT_EQ(signposts[0].name, "export");
    EXPECT_EQ(signposts[0].text, "Export ####");
    EXPECT_EQ(signposts[0].category, "data");
    EXPECT_EQ(signposts[1].phase, Phase::end);
    // The shared id is what joins the two entries into one interval.
    EXPECT_EQ(signposts[1].id, signposts[0].id);
    // The expected order is the message, then the metadata, then the status line, each on its own
    // line.
    EXPECT_EQ(signposts[1].text, "Export ####\n\t\tpages: 3\n\t\tTrace status: Content not found");
    EXPECT_DOUBLE_EQ(trace->event().stopTime - trace->event().startTime, 2.5);
}

TEST_F(Traces, SubmittedTracesBecomeTransactionsWithTheirOperation)
{
    // The client samples transactions by the configured rate: all of them here.
    errorreport::Options options = client.options();
    // A second transport keeps these payloads apart from those of the fixture's client, and the
    // copied options differ just in the sampling rate.
    auto transport2 = std::make_shared<errorreport::FakeTransport>();
    errorreport::ErrorReportClient sampling(transport2);
    options.tracesSampleRate = 1.0;
    sampling.start(options);
    // Declared after the client it refers to, so it is destroyed first and the scope never
    // outlives that client.
    errorreport::ScopedErrorReportClient scoped(sampling);

    // The last argument covers three cases: true submits under the operation "default", a list
    // submits under its joined ids "a-b", and false sends nothing. Hence two payloads from three
    // traces.
    Trace::beginTrace("a", "one", Trace::Exclusivity::exclusive(), true)->end(Trace::Status::ok);
    Trace::beginTrace("b", "two", Trace::Exclusivity::exclusive(), {"a", "b"})->end(Trace::Status::ok);
    Trace::beginTrace("c", "three", Trace::Exclusivity::exclusive(), false)->end(Trace::Status::ok);
    const auto sent = transport2->payloads();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0]["transaction"].toString(), "one");
    EXPECT_EQ(sent[0]["contexts"].toObject()["trace"].toObject()["op"].toString(), "default");
    EXPECT_EQ(sent[0]["contexts"].toObject()["trace"].toObject()["status"].toString(), "ok");
    EXPECT_EQ(sent[1]["contexts"].toObject()["trace"].toObject()["op"].toString(), "a-b");
    // The unsubmitted trace still had its interval.
    EXPECT_EQ(systemLog.signposts().size(), 6u);
    // Index 1 is the end of the first trace. The status ok has no text of its own, so no status
    // line is added.
    EXPECT_FALSE(systemLog.signposts()[1].text.contains("Trace status"));
}

TEST_F(Traces, EndingTwiceRecordsOnceAndWarns)
{
    auto trace = Trace::beginTrace("m", "sync");
    trace->end(Trace::Status::ok);
    trace->end(Trace::Status::error);
    // Metadata set after the end is dropped, so the metadata stays empty.
    trace->setMetadata(Log::Metadata{{"late", 1}});
    EXPECT_TRUE(trace->metadata().isEmpty());
    EXPECT_EQ(systemLog.signposts().size(), 2u);
    ASSERT_EQ(reports().size(), 1);
    const QJsonObject warning = reports()[0];
    EXPECT_EQ(warning["message"].toObject()["formatted"].toString(), "Trace is ended more than once");
    EXPECT_EQ(warning["level"].toString(), "warning");
    // The trace name closes the fingerprint, so double endings of differently named traces get
    // different fingerprints.
    EXPECT_EQ(warning["fingerprint"].toArray(), QJsonArray({"logger", "trace", "multipleEndings", "sync"}));
    EXPECT_EQ(warning["extra"].toObject()["Trace name"].toString(), "sync");
    EXPECT_EQ(warning["tags"].toObject()["domain"].toString(), "logger");
}

TEST_F(Traces, ReleasedWithoutAnEndIsAborted)
{
    {
        // Leaving the block destroys the handle without a call to end(), and the interval must
        // still be closed.
        auto trace = Trace::beginTrace("m", "dropped");
        clock.advance(1);
    }
    const auto signposts = systemLog.signposts();
    ASSERT_EQ(signposts.size(), 2u);
    EXPECT_TRUE(signposts[1].text.endsWith("Trace status: Aborted"));
}

TEST_F(Traces, WrappedWorkEndsByHowItReturns)
{
    EXPECT_EQ(Trace::withTrace("m", "sum", Trace::Exclusivity::unique(), false, [] { return 42; }), 42);
    // The wrapper picks the status from the exception type and still lets the exception reach the
    // caller.
    EXPECT_THROW(
            Trace::withTrace("m", "cancel", Trace::Exclusivity::unique(), false, [] { throw CancellationError(); }),
            CancellationError);
    EXPECT_THROW(Trace::withTrace("m", "fail", Trace::Exclusivity::unique(), false, [] { throw CommonError("x"); }),
                 CommonError);
    const auto signposts = systemLog.signposts();
    // Three calls leave pairs at 0-1, 2-3 and 4-5, so the odd indexes are the end entries.
    ASSERT_EQ(signposts.size(), 6u);
    EXPECT_EQ(signposts[1].text, "m");
    EXPECT_TRUE(signposts[3].text.endsWith("Trace status: Cancelled"));
    EXPECT_TRUE(signposts[5].text.endsWith("Trace status: Error"));
}

TEST_F(Traces, WrappedTasksEndWhenTheyFinish)
{
    auto work = []() -> QCoro::Task<int> { co_return 7; };
    EXPECT_EQ(test::runTask(Trace::withTraceAsync("m", "async", Trace::Exclusivity::unique(), false, work)), 7);
    auto failing = []() -> QCoro::Task<> {
        throw CancellationError();
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the plain call before any task existed.
        co_return;
    };
    EXPECT_THROW(test::runTask(Trace::withTraceAsync("m", "async", Trace::Exclusivity::unique(), false, failing)),
                 CancellationError);
    const auto signposts = systemLog.signposts();
    ASSERT_EQ(signposts.size(), 4u);
    EXPECT_EQ(signposts[1].text, "m");
    EXPECT_TRUE(signposts[3].text.endsWith("Trace status: Cancelled"));
}

TEST_F(Traces, ErrorEndsNestTheErrorsMetadata)
{
    auto trace = Trace::beginTrace("m", "load");
    trace->end(CommonError("disk full"));
    // The error's own metadata sits one level down under "Underlying", which keeps its keys apart
    // from the trace's.
    EXPECT_EQ(trace->metadata().value("Underlying")->nested()->get<Log::Message>("Reason")->plainText(), "disk full");
    EXPECT_TRUE(systemLog.signposts()[1].text.endsWith("Trace status: Error"));
}

TEST(TraceValues, StatusTablesAndDomains)
{
    EXPECT_EQ(Trace::debugDescription(Trace::Status::notFound), "Content not found");
    EXPECT_FALSE(Trace::statusText(Trace::Status::ok).has_value());
    EXPECT_EQ(Trace::transactionStatus(Trace::Status::invalidInput), "invalid_argument");
    EXPECT_EQ(Trace::transactionStatus(Trace::Status::error), "unknown_error");
    // With both optional arguments absent, the event falls back to the unknown domain and is not
    // submitted.
    const Trace::Event event("t", "m", std::nullopt, std::nullopt, {"Loose.cpp", "f", 1, 1});
    EXPECT_EQ(event.domain, Log::Domain::unknown);
    EXPECT_FALSE(event.submitToServer);
    EXPECT_EQ(Trace::Submission(QString()).ids(), QStringList());
    // Empty and repeated ids are dropped and the first occurrence keeps its place, so four inputs
    // become "a" and "b".
    EXPECT_EQ(Trace::Submission({"a", "", "a", "b"}).ids(), QStringList({"a", "b"}));
}
