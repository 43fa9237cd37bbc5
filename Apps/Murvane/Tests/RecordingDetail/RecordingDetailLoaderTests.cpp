// The detail's load and retry plan on a scripted recordings model and a manual clock: retries after
// 1.5, 4 and 8 s, the error state at once for a dropped connection and for "not found", a kept
// recording on a failed reload, and answers and retries of a replaced model dropped.
#include "Murvane/RecordingDetail/RecordingDetailLoader.h"

#include "MurvaneAPI/APIDecoder.h"
#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/Printers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::RecordingDetail;

namespace {

enum class Answer { recording, serverError, connectionLost, notFound, bareUrlError };

Result<MurvaneModelsUI::Recording *> answerOf(Answer answer, MurvaneModelsUI::Recording *recording)
{
    switch (answer) {
    case Answer::recording: return recording;
    case Answer::serverError: return tl::unexpected(CommonError(Log::message("HTTP 500")));
    case Answer::connectionLost:
        return tl::unexpected(CommonError(
                Log::message("Request failed"),
                {.underlyingError = makeErrorPtr(PlatformError(PlatformError::urlErrorDomain, -1005))}));
    case Answer::notFound:
        return tl::unexpected(CommonError(
                Log::message("Not found"),
                {.underlyingError = makeErrorPtr(ServerError::ErrorObject(
                         ServerError::ErrorObject::ApiErrorCode::entity_not_found, QStringLiteral("gone")))}));
    case Answer::bareUrlError:
        // A URL-loading error without our error around it: the completion only ever carries ours,
        // so it stands for a failure whose chain names no URL-loading error.
        return tl::unexpected(CommonError(Log::message("NSURLErrorDomain -1005")));
    }
    return tl::unexpected(CommonError(Log::message("unreachable")));
}

// A recordings model that answers from a script and notes when each request came.
struct ScriptedModel
{
    QList<Answer> script;
    QList<double> requestedAt;
    ManualScheduler *scheduler = nullptr;
    MurvaneModelsUI::Recording *recording = nullptr;

    RecordingDetailLoader::Fetch fetch()
    {
        return [this](const QString &, RecordingDetailLoader::Answer answer) {
            requestedAt.append(scheduler->now());
            const Answer next = script.isEmpty() ? Answer::serverError : script.takeFirst();
            answer(answerOf(next, recording));
        };
    }
};

void drain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class RecordingDetailLoaderTest : public testing::Test
{
protected:
    RecordingDetailLoaderTest()
        : scoped(scheduler)
    {
        Authorized::MurvaneRecording server;
        server.id = QStringLiteral("r1");
        server.title = QStringLiteral("Weekly");
        server.progress = Authorized::MurvaneRecording::RecordingProgress::allCompleted();
        recording = new MurvaneModelsUI::Recording(server, &owner);
    }

    // Runs the retries due over the next minute, a second at a time.
    void runClock()
    {
        for (int i = 0; i < 60; ++i) {
            scheduler.advance(0.5);
            drain();
        }
    }

    QObject owner;
    ManualScheduler scheduler;
    ScopedScheduler scoped;
    MurvaneModelsUI::Recording *recording = nullptr;
};

} // namespace

TEST_F(RecordingDetailLoaderTest, RetryPlan)
{
    struct Case
    {
        const char *name;
        QList<Answer> script;
        QList<double> requestTimes;
        bool loaded;
    } cases[] = {
            {"loads at once", {Answer::recording}, {0}, true},
            {"three server errors then the recording",
             {Answer::serverError, Answer::serverError, Answer::serverError, Answer::recording},
             {0, 1.5, 5.5, 13.5},
             true},
            {"four server errors show the error",
             {Answer::serverError, Answer::serverError, Answer::serverError, Answer::serverError},
             {0, 1.5, 5.5, 13.5},
             false},
            {"a dropped connection shows the error at once", {Answer::connectionLost}, {0}, false},
            {"not found shows the error at once", {Answer::notFound}, {0}, false},
            {"a bare URL-loading text is retried like others",
             {Answer::bareUrlError, Answer::recording},
             {0, 1.5},
             true},
            {"a connection error after a retry ends the plan", {Answer::serverError, Answer::connectionLost}, {0, 1.5}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManualScheduler local;
        ScopedScheduler scopedLocal(local);
        ScriptedModel model{c.script, {}, &local, recording};
        RecordingDetailLoader loader(QStringLiteral("r1"));
        loader.start(&model, model.fetch());
        EXPECT_TRUE(loader.isLoading());
        drain();
        for (int i = 0; i < 60; ++i) {
            local.advance(0.5);
            drain();
        }
        EXPECT_EQ(model.requestedAt, c.requestTimes);
        EXPECT_EQ(loader.recording() != nullptr, c.loaded);
        EXPECT_FALSE(loader.isLoading());
        EXPECT_EQ(loader.showsError(), !c.loaded);
    }
}

TEST_F(RecordingDetailLoaderTest, ErrorStateReloadsOnRetryAndEventsWithAFreshPlan)
{
    ScriptedModel model{{Answer::connectionLost, Answer::serverError, Answer::recording}, {}, &scheduler, recording};
    RecordingDetailLoader loader(QStringLiteral("r1"));
    loader.start(&model, model.fetch());
    drain();
    ASSERT_TRUE(loader.showsError());
    // The network returning (or the previews changing) reloads with the plan from the start.
    loader.reloadIfShowingError();
    EXPECT_EQ(loader.loadAttempt(), 0);
    drain();
    EXPECT_TRUE(loader.isLoading());
    EXPECT_EQ(loader.loadAttempt(), 1);
    scheduler.advance(1.5);
    drain();
    EXPECT_EQ(loader.recording(), recording);
    // While a recording shows, such events do nothing.
    loader.reloadIfShowingError();
    EXPECT_EQ(model.requestedAt.size(), 3);
}

TEST_F(RecordingDetailLoaderTest, AFailedReloadKeepsTheRecordingUnlessItIsGone)
{
    ScriptedModel model{{Answer::recording, Answer::serverError, Answer::notFound}, {}, &scheduler, recording};
    RecordingDetailLoader loader(QStringLiteral("r1"));
    loader.start(&model, model.fetch());
    drain();
    ASSERT_EQ(loader.recording(), recording);
    loader.retry();
    drain();
    EXPECT_EQ(loader.recording(), recording);
    EXPECT_FALSE(loader.isLoading());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    loader.retry();
    drain();
    EXPECT_EQ(loader.recording(), nullptr);
    EXPECT_TRUE(loader.showsError());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(RecordingDetailLoaderTest, AnswersAndRetriesOfAReplacedModelAreDropped)
{
    // The old model answers late, after the new one became active.
    RecordingDetailLoader::Answer held;
    int oldRequests = 0;
    int oldModel = 0;
    RecordingDetailLoader loader(QStringLiteral("r1"));
    loader.start(&oldModel, [&](const QString &, RecordingDetailLoader::Answer answer) {
        ++oldRequests;
        held = std::move(answer);
    });
    ScriptedModel fresh{{Answer::serverError, Answer::recording}, {}, &scheduler, recording};
    loader.start(&fresh, fresh.fetch());
    held(answerOf(Answer::recording, recording));
    drain();
    EXPECT_EQ(loader.recording(), nullptr);
    EXPECT_TRUE(loader.isLoading());
    scheduler.advance(1.5);
    drain();
    EXPECT_EQ(loader.recording(), recording);
    EXPECT_EQ(oldRequests, 1);

    // A retry scheduled for the old model does not run once a newer one took over.
    int failing = 0;
    RecordingDetailLoader second(QStringLiteral("r1"));
    int requestsOfFailing = 0;
    second.start(&failing, [&](const QString &, RecordingDetailLoader::Answer answer) {
        ++requestsOfFailing;
        answer(answerOf(Answer::serverError, recording));
    });
    drain();
    ScriptedModel later{{}, {}, &scheduler, recording};
    later.script = {Answer::recording};
    second.start(&later, later.fetch());
    drain();
    runClock();
    EXPECT_EQ(requestsOfFailing, 1);
    EXPECT_EQ(second.recording(), recording);
}
