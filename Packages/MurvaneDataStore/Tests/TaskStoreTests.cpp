// The task store against a scripted backend whose answers the test releases one by one.
#include "MurvaneDataStore/TaskStore.h"
#include "MurvanePlatform/Fakes/FakeClock.h"

#include <MurvaneTestSupport/RunTask.h>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPromise>

#include <gtest/gtest.h>

#include <deque>

namespace murvane::test {

namespace {

// Drives a TaskStore through its coroutines while the test decides when, and in which order, the
// backend replies. An operation handed to start() runs until the store calls ScriptedTaskAPI,
// where the call is queued and its coroutine waits on a promise. answer() or fail() then takes a
// queued call, finishes its promise and runs the event loop, so the store has handled the reply
// before the next expectation. A call therefore has to be waiting before it is answered. The fake
// clock moves only when a test advances it, and the legacy ticks are plain maps that a test fills
// and inspects.
const QDateTime kDay(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);

// A done task carries its recording time as completion time, not the clock's time. This lets a
// test tell a backend answer from the store's own optimistic change.
Authorized::ActionItem task(const QString &id, const QString &recordingId, const QString &blockId, bool done = false,
                            const QDateTime &time = kDay)
{
    Authorized::ActionItem item;
    item.id = id;
    item.recordingId = recordingId;
    item.blockId = blockId;
    item.recordingTime = time;
    item.name = QStringLiteral("Task ") + id;
    if (done)
        item.done = time;
    return item;
}

// Every call waits until the test answers it, in call order.
class ScriptedTaskAPI final : public TaskAPI
{
public:
    // One of `list` and `single` is set and the other is null; fail() uses this to tell which
    // promise to finish.
    struct Call
    {
        QString what;
        QString id;
        bool done = false;
        std::shared_ptr<QPromise<QList<Authorized::ActionItem>>> list;
        std::shared_ptr<QPromise<Authorized::ActionItem>> single;
        // Calls are copied into and out of the queue, so the error sits behind a shared pointer:
        // what fail() writes through its copy is what the waiting coroutine reads.
        std::shared_ptr<std::exception_ptr> error = std::make_shared<std::exception_ptr>();
    };

    QCoro::Task<QList<Authorized::ActionItem>> fetchTasks(QDateTime, int limit) override
    {
        // The refresh test below depends on this limit: 199 tasks are a complete answer, 200 may
        // be cut short.
        EXPECT_EQ(limit, 200);
        return listCall(QStringLiteral("since"), {});
    }
    QCoro::Task<QList<Authorized::ActionItem>> fetchTasks(QString recordingId) override
    {
        return listCall(QStringLiteral("recording"), recordingId);
    }
    QCoro::Task<Authorized::ActionItem> setTaskDone(QString id, bool done) override
    {
        Call call{QStringLiteral("set"), id, done, nullptr, std::make_shared<QPromise<Authorized::ActionItem>>()};
        call.single->start();
        QFuture<Authorized::ActionItem> future = call.single->future();
        auto error = call.error;
        // Queued before the wait, so the test can see and answer the call as soon as the coroutine
        // suspends.
        calls.push_back(call);
        co_await future;
        if (*error)
            std::rethrow_exception(*error);
        co_return future.result();
    }

    void answer(QList<Authorized::ActionItem> items)
    {
        Call call = next(QStringLiteral("list"));
        call.list->addResult(items);
        call.list->finish();
        settle();
    }
    void answer(const Authorized::ActionItem &item)
    {
        Call call = next(QStringLiteral("set"));
        call.single->addResult(item);
        call.single->finish();
        settle();
    }
    template<typename E>
    void fail(E error)
    {
        // The exception is stored before the promise finishes, because the coroutine looks at it
        // as soon as it resumes.
        Call call = next();
        *call.error = std::make_exception_ptr(error);
        // The awaiter reads a result even when the call fails.
        if (call.list) {
            call.list->addResult(QList<Authorized::ActionItem>{});
            call.list->finish();
        } else {
            call.single->addResult(Authorized::ActionItem{});
            call.single->finish();
        }
        settle();
    }
    // The oldest waiting call, or the oldest of one kind ("list" or "set").
    Call next(const QString &kind = {})
    {
        for (auto it = calls.begin(); it != calls.end(); ++it) {
            // Only "set" is compared, so any other kind means a list call: "list" matches both
            // "since" and "recording", though no call bears that name.
            if (kind.isEmpty() || (kind == QLatin1String("set")) == (it->what == QLatin1String("set"))) {
                Call call = *it;
                calls.erase(it);
                return call;
            }
        }
        // An answer that the store never asked for fails the test here instead of being lost.
        throw std::logic_error("no call is waiting for an answer");
    }
    static void settle()
    {
        // A finished future resumes its coroutine through the event loop, and that coroutine may
        // resume others in turn, so one pass might not be enough.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::deque<Call> calls;

private:
    QCoro::Task<QList<Authorized::ActionItem>> listCall(QString what, QString id)
    {
        Call call{what, id, false, std::make_shared<QPromise<QList<Authorized::ActionItem>>>(), nullptr};
        call.list->start();
        QFuture<QList<Authorized::ActionItem>> future = call.list->future();
        auto error = call.error;
        calls.push_back(call);
        co_await future;
        if (*error)
            std::rethrow_exception(*error);
        co_return future.result();
    }
};

class FakeLegacy final : public LegacyCompletionSource
{
public:
    QSet<QString> legacyCompletedTaskIds(const QString &recordingId) override { return ticks.value(recordingId); }
    void clearLegacyCompletions(const QString &recordingId) override
    {
        // The ticks really go, so completions still reported after clearing must come from the
        // store's own tasks.
        ticks.remove(recordingId);
        cleared.append(recordingId);
    }
    QHash<QString, QSet<QString>> ticks;
    QStringList cleared;
};

class TaskStoreTest : public ::testing::Test
{
protected:
    // Starts an operation that runs until the scripted backend is asked.
    void start(QCoro::Task<void> task) { running.push_back(std::move(task)); }
    // No other list call may be waiting, since answer() would give these items to the oldest one.
    void loadRecording(const QString &recordingId, QList<Authorized::ActionItem> items)
    {
        start(store.load(recordingId));
        api->answer(std::move(items));
    }

    // Two days after the recording time used by task(), so an optimistic completion never has the
    // same time as a scripted answer.
    FakeClock clock{kDay.addDays(2)};
    ScopedClock scopedClock{clock};
    std::shared_ptr<ScriptedTaskAPI> api = std::make_shared<ScriptedTaskAPI>();
    std::shared_ptr<FakeLegacy> legacy = std::make_shared<FakeLegacy>();
    // Built after the clock is installed and both fakes exist; members are initialised in the
    // order of declaration.
    TaskStore store{api, legacy};
    std::vector<QCoro::Task<void>> running;
};

} // namespace

TEST_F(TaskStoreTest, ANewStoreAnswersFromTheLegacyTicks)
{
    legacy->ticks["r1"] = {"b1"};
    EXPECT_FALSE(store.isLoaded("r1"));
    EXPECT_TRUE(store.isCompleted("r1", "b1"));
    EXPECT_FALSE(store.isCompleted("r1", "b2"));
    EXPECT_EQ(store.completedTaskIds("r1"), QSet<QString>{"b1"});
    // Ticks answer completion questions only; they do not produce tasks.
    EXPECT_TRUE(store.tasks(kDay.addDays(-14), true).isEmpty());
}

// Views ask at every redraw: a failed load is tried again only after a minute.
TEST_F(TaskStoreTest, OneLoadAtATimeAndAFailedLoadIsRetriedAfterAMinute)
{
    start(store.load("r1"));
    // The first load is still waiting, so this one must not reach the backend.
    start(store.load("r1"));
    ASSERT_EQ(api->calls.size(), 1u);
    api->fail(std::runtime_error("offline"));
    EXPECT_FALSE(store.isLoaded("r1"));
    // At 59 seconds the load is still held back and no call appears; one more second makes 60 and
    // lets it through.
    clock.advance(59);
    start(store.load("r1"));
    ASSERT_EQ(api->calls.size(), 0u);
    clock.advance(1);
    start(store.load("r1"));
    ASSERT_EQ(api->calls.size(), 1u);
    api->answer(QList<Authorized::ActionItem>{});
    EXPECT_TRUE(store.isLoaded("r1"));
    EXPECT_TRUE(store.completedTaskIds("r1").isEmpty());
}

TEST_F(TaskStoreTest, AToggleShowsAtOnceAndTheLastChoiceWinsOverLateAnswers)
{
    loadRecording("r1", {task("t1", "r1", "b1")});
    int changes = 0;
    // Set after loading, so the count covers only what follows.
    store.setOnChange([&] { ++changes; });

    store.toggleCompletion("r1", "b1");
    EXPECT_TRUE(store.isCompleted("r1", "b1"));
    ASSERT_EQ(api->calls.size(), 1u);
    EXPECT_TRUE(api->calls.front().done);
    // A copy, kept to compare with the item after the undo.
    const auto firstOptimistic = *store.item("r1", "b1");
    EXPECT_EQ(firstOptimistic.done, clock.now());

    store.toggleCompletion("r1", "b1"); // back to open before the first answer
    EXPECT_FALSE(store.isCompleted("r1", "b1"));
    api->answer(task("t1", "r1", "b1", true)); // the first write's answer no longer counts
    EXPECT_FALSE(store.isCompleted("r1", "b1"));
    api->fail(std::runtime_error("server error")); // the second write fails: undo to its copy
    EXPECT_TRUE(store.isCompleted("r1", "b1"));
    // Comparing the whole item also shows that the ignored answer left no trace: its completion
    // time is kDay, the optimistic one is two days later.
    EXPECT_EQ(*store.item("r1", "b1"), firstOptimistic);
    EXPECT_EQ(changes, 2);
}

TEST_F(TaskStoreTest, ATaskTheBackendNoLongerKnowsIsForgotten)
{
    legacy->ticks["r1"] = {"b9"};
    loadRecording("r1", {task("t1", "r1", "b1")});
    EXPECT_TRUE(api->calls.empty()); // the tick of a block without task asks nothing
    store.toggleCompletion("r1", "b1");
    // Unlike the runtime_error in the test above, which undoes the change, this error removes the
    // task itself.
    api->fail(TaskAPIError());
    EXPECT_FALSE(store.item("r1", "b1").has_value());
    EXPECT_FALSE(store.isCompleted("r1", "b1"));
}

TEST_F(TaskStoreTest, AChoiceMadeBeforeLoadingIsWrittenOnceWhenItDiffers)
{
    store.toggleCompletion("r1", "b1");
    EXPECT_TRUE(store.isCompleted("r1", "b1"));
    store.toggleCompletion("r1", "b2");
    store.toggleCompletion("r1", "b2"); // flipped back before the load ends
    store.toggleCompletion("r1", "b3");
    ASSERT_EQ(api->calls.size(), 1u); // one load for all of them
    // Of the blocks with a task, only b1 differs from its choice. b2 was flipped twice and is open
    // on both sides, and b4 was never toggled, so t1 is the only write.
    api->answer(QList<Authorized::ActionItem>{task("t1", "r1", "b1"), task("t2", "r1", "b2"),
                                              task("t4", "r1", "b4", true)});
    ASSERT_EQ(api->calls.size(), 1u);
    EXPECT_EQ(api->calls.front().id, QStringLiteral("t1"));
    EXPECT_TRUE(store.isCompleted("r1", "b1"));
    EXPECT_FALSE(store.isCompleted("r1", "b2"));
    EXPECT_FALSE(store.isCompleted("r1", "b3")); // no such task: the choice is dropped
    api->answer(task("t1", "r1", "b1", true));
    EXPECT_TRUE(store.isCompleted("r1", "b1"));
}

TEST_F(TaskStoreTest, AFullRefreshPrunesAndACutShortOneDoesNot)
{
    for (const int size : {199, 200}) {
        SCOPED_TRACE(size);
        // Without a reset the second pass would start with what the first one loaded, and r1 has
        // to count as not loaded there.
        store.reset();
        loadRecording("old", {task("gone", "old", "b0")});
        QList<Authorized::ActionItem> answer;
        for (int i = 0; i < size; ++i)
            answer.append(task(QStringLiteral("t%1").arg(i), QStringLiteral("r%1").arg(i % 3), QString::number(i)));
        start(store.refresh(kDay.addDays(-14)));
        EXPECT_TRUE(store.isRefreshing());
        api->answer(answer);
        EXPECT_FALSE(store.isRefreshing());
        EXPECT_EQ(store.lastRefresh(), clock.now());
        // With 199 tasks the answer is complete: the task missing from it goes, r1 counts as
        // loaded and 199 remain. With 200 a missing task proves nothing, so the old one stays, r1
        // is not loaded and the total is 201.
        EXPECT_EQ(store.item("old", "b0").has_value(), size == 200);
        EXPECT_EQ(store.isLoaded("r1"), size == 199);
        EXPECT_EQ(store.tasks(kDay.addDays(-14), true).size(), size + (size == 200 ? 1 : 0));
    }
}

TEST_F(TaskStoreTest, AnAnswerOlderThanAConfirmedOrPendingWriteDoesNotOverwriteIt)
{
    loadRecording("r1", {task("t1", "r1", "b1"), task("t2", "r1", "b2")});
    start(store.refresh(kDay.addDays(-14))); // asked before the writes below
    clock.advance(1);
    store.toggleCompletion("r1", "b1");
    // Takes the waiting write although the refresh was asked earlier, because answer() with a
    // single item skips list calls.
    api->answer(task("t1", "r1", "b1", true)); // confirmed after the refresh was asked
    store.toggleCompletion("r1", "b2"); // still pending
    api->answer(QList<Authorized::ActionItem>{task("t1", "r1", "b1"), task("t2", "r1", "b2")}); // stale
    EXPECT_TRUE(store.isCompleted("r1", "b1"));
    EXPECT_TRUE(store.isCompleted("r1", "b2"));
    // The clock has not moved since t1 was confirmed, yet this refresh was asked afterwards, so
    // its answer may remove t1. The write of t2 is still unanswered and protects it.
    start(store.refresh(kDay.addDays(-14)));
    api->answer(QList<Authorized::ActionItem>{}); // omits both: only the pending one stays
    EXPECT_FALSE(store.item("r1", "b1").has_value());
    EXPECT_TRUE(store.isCompleted("r1", "b2"));
}

TEST_F(TaskStoreTest, LegacyTicksAreClearedOnlyOnceWrittenOrDone)
{
    legacy->ticks["r1"] = {"b1", "b2"};
    start(store.load("r1"));
    api->answer(QList<Authorized::ActionItem>{task("t1", "r1", "b1"), task("t2", "r1", "b2", true)});
    // b2 is already done at the backend, so only the tick of b1 needs a write.
    ASSERT_EQ(api->calls.size(), 1u);
    EXPECT_EQ(api->calls.front().id, QStringLiteral("t1"));
    api->fail(std::runtime_error("offline"));
    // Ticks are cleared per recording, so one failed write keeps those of b1 and b2 alike.
    EXPECT_TRUE(legacy->cleared.isEmpty()); // the tick of b1 was not written: kept for next time

    // Forgetting the recording lets the next load ask again at once, without the clock moving.
    store.removeRecording("r1");
    EXPECT_FALSE(store.isLoaded("r1"));
    start(store.load("r1"));
    api->answer(QList<Authorized::ActionItem>{task("t1", "r1", "b1"), task("t2", "r1", "b2", true)});
    api->answer(task("t1", "r1", "b1", true));
    EXPECT_EQ(legacy->cleared, QStringList{"r1"});
    EXPECT_EQ(store.completedTaskIds("r1"), (QSet<QString>{"b1", "b2"}));
}

} // namespace murvane::test
