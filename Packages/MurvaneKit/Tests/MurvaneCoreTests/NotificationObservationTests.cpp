// Observing notifications through tokens: filtering, threads, list and asynchronous forms.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneCore/NotificationObservation.h"
#include "MurvaneTestSupport/Printers.h"

#include <QCoroSignal>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

using namespace murvane;

namespace {
// Supplies a signal that holds coroutine handlers suspended until a test emits it; the other tests
// post to notification centres and check which handlers ran. A handler stays registered for as
// long as its token does, and cancelling or destroying the token removes it. Plain handlers run
// inside the post on the poster's thread, while asynchronous ones start there and may finish
// later. Since this QObject is declared in a source file, the moc output has to be included at the
// end.
class Gate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void opened();
};
} // namespace

TEST(NotificationObservation, FiltersBySenderAndStopsWhenTheTokenEnds)
{
    NotificationCenter center;
    // The addresses of these two serve as sender identities; their values are never read.
    int sender = 0, other = 0;
    QStringList seen;
    AnyCancellable fromSender
            = Notifications::observe(center, "recording.changed", &sender, [&](const NotificationData &data) {
                  seen << "sender:" + data.userInfo().value_or(QVariantMap{}).value("state").toString();
              });
    // Held in an optional so that reset() can destroy the token, which tests removal by
    // destruction beside the explicit cancel above.
    std::optional<AnyCancellable> fromAll
            = Notifications::observe(center, "recording.changed", nullptr, [&](const NotificationData &data) {
                  seen << QString(data.object() == &other ? "all:other" : "all:sender");
                  // The post from the other sender carries no user info, and the handler has to
                  // see that as absent.
                  EXPECT_FALSE(data.userInfo().has_value() && data.object() == &other);
              });
    center.post("recording.changed", &sender, {{"state", "on"}});
    center.post("recording.changed", &other);
    // The filtered handler was registered first and runs first; it doesn't see the post from the
    // other sender.
    EXPECT_EQ(seen, (QStringList{"sender:on", "all:sender", "all:other"}));

    seen.clear();
    fromSender.cancel();
    fromAll.reset();
    center.post("recording.changed", &sender, {{"state", "off"}});
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(center.observerCount(), 0);
}

TEST(NotificationObservation, HandlersRunOnThePostingThreadBeforeThePostReturns)
{
    NotificationCenter center;
    Qt::HANDLE handlerThread = nullptr;
    AnyCancellable token = Notifications::observe(
            center, "n", nullptr, [&](const NotificationData &) { handlerThread = QThread::currentThreadId(); });
    Qt::HANDLE posterThread = nullptr;
    bool handledBeforeReturn = false;
    std::thread poster([&] {
        posterThread = QThread::currentThreadId();
        center.post("n");
        // Read right after the post on the same thread: had the handler been queued or run
        // elsewhere, the two ids would differ here.
        handledBeforeReturn = handlerThread == posterThread;
    });
    // Joining first makes it valid to read what the other thread wrote.
    poster.join();
    EXPECT_TRUE(handledBeforeReturn);
}

TEST(NotificationObservation, ListFormRegistersEachNameAndOneTokenRemovesAll)
{
    NotificationCenter center;
    QStringList seen;
    // A name listed twice is registered twice, so one post of "a" calls the handler two times,
    // while a single token still covers the three registrations.
    AnyCancellable token = Notifications::observe(center, QStringList{"a", "b", "a"}, nullptr,
                                                  [&](const NotificationData &data) { seen << data.name(); });
    center.post("a");
    center.post("b");
    EXPECT_EQ(seen, (QStringList{"a", "a", "b"}));
    token.cancel();
    center.post("a");
    EXPECT_EQ(seen.size(), 3);
    EXPECT_EQ(center.observerCount(), 0);

    // An empty list still gives a token, and cancelling it has nothing to remove.
    AnyCancellable none = Notifications::observe(center, QStringList{}, nullptr, [&](const NotificationData &) {});
    none.cancel();
}

TEST(NotificationObservation, DefaultAndWorkspaceCentresAreSeparate)
{
    int defaults = 0, workspace = 0;
    // Both observers use the same name, so only the choice of centre can keep them apart.
    AnyCancellable a = Notifications::observe("test.default-vs-workspace", nullptr,
                                              [&](const NotificationData &) { ++defaults; });
    AnyCancellable b = Notifications::observeWorkspace("test.default-vs-workspace", nullptr,
                                                       [&](const NotificationData &) { ++workspace; });
    NotificationCenter::defaultCenter().post("test.default-vs-workspace");
    EXPECT_EQ(defaults, 1);
    EXPECT_EQ(workspace, 0);
    NotificationCenter::workspaceCenter().post("test.default-vs-workspace");
    EXPECT_EQ(workspace, 1);
}

TEST(NotificationObservation, AsyncHandlersStartOneTaskPerNotificationWithoutBlockingThePost)
{
    Gate gate;
    QStringList finished;
    int started = 0;
    // The handler takes its data by value, so that the copy lives in the coroutine and can still
    // be read after the suspension. The captures belong to the lambda itself, which has to outlive
    // the tasks, so the token is kept until both have finished.
    AnyCancellable token = Notifications::observeAsync(QStringList{"test.async"}, nullptr,
                                                       [&](NotificationData data) -> QCoro::Task<> {
                                                           ++started;
                                                           co_await qCoro(&gate, &Gate::opened);
                                                           finished << data.userInfo()->value("n").toString();
                                                       });
    NotificationCenter::defaultCenter().post("test.async", nullptr, {{"n", "1"}});
    NotificationCenter::defaultCenter().post("test.async", nullptr, {{"n", "2"}});
    // Both tasks have already run up to their wait when the posts return, and neither has
    // finished.
    EXPECT_EQ(started, 2);
    EXPECT_TRUE(finished.isEmpty());
    // One emission resumes both waiting tasks.
    Q_EMIT gate.opened();
    ASSERT_TRUE(murvane::test::waitUntil([&] { return finished.size() == 2; }, 2000));
    // The order in which the tasks finish isn't part of the check, so the list is sorted before
    // comparing.
    finished.sort();
    EXPECT_EQ(finished, (QStringList{"1", "2"}));
}

#include "NotificationObservationTests.moc"
