// Notification centre semantics: matching, order, removal during a post, threads and contexts.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace murvane;
using Delivery = NotificationCenter::Delivery;

TEST(NotificationCenter, DeliversMatchingNotificationsInRegistrationOrder)
{
    NotificationCenter center;
    int senderA = 0, senderB = 0;
    QStringList calls;
    // The returned observation has to be kept in a variable: destroying it removes the observer.
    auto byName = center.addObserver("theme.changed", nullptr, nullptr,
                                     [&](const Notification &n) { calls << "name:" + n.userInfo["v"].toString(); });
    // An empty name matches every name, and a null object matches every sender.
    auto all = center.addObserver({}, nullptr, nullptr, [&](const Notification &n) { calls << "all:" + n.name; });
    auto bySender = center.addObserver("theme.changed", &senderA, nullptr,
                                       [&](const Notification &n) { calls << (n.object == &senderA ? "A" : "?"); });

    // The first post reaches all three observers, the second misses the one bound to senderA, and
    // the third reaches only the nameless one: 3 + 2 + 1 = 6 entries.
    center.post("theme.changed", &senderA, {{"v", "dark"}});
    center.post("theme.changed", &senderB, {{"v", "light"}});
    center.post("other", &senderA);
    EXPECT_EQ(calls,
              (QStringList{"name:dark", "all:theme.changed", "A", "name:light", "all:theme.changed", "all:other"}));
}

TEST(NotificationCenter, ObservationRemovesOnceAndSurvivesItsCentre)
{
    int calls = 0;
    auto center = std::make_unique<NotificationCenter>();
    {
        auto scoped = center->addObserver("n", nullptr, nullptr, [&](const Notification &) { ++calls; });
        center->post("n");
        // The move hands over the one registration, so the emptied source removes nothing when it
        // is destroyed and the next post still counts once.
        NotificationCenter::Observation moved = std::move(scoped);
        EXPECT_FALSE(scoped.isActive());
        EXPECT_TRUE(moved.isActive());
        center->post("n");
    }
    // The moved-to observation ended with the block above, so this post leaves the count at 2.
    center->post("n");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(center->observerCount(), 0);

    auto outliving = center->addObserver("n", nullptr, nullptr, [&](const Notification &) { ++calls; });
    // The centre goes first here, so removal has to cope with a centre that no longer exists, and
    // with being repeated.
    center.reset();
    outliving.remove();
    outliving.remove();
    EXPECT_FALSE(outliving.isActive());
}

TEST(NotificationCenter, ObserverRemovedDuringAPostIsNotCalledAndNestedPostsAreSafe)
{
    NotificationCenter center;
    QStringList calls;
    std::vector<NotificationCenter::Observation> late;
    // Declared ahead of the first observer because that callback captures it by reference; it gets
    // its registration further down.
    NotificationCenter::Observation second;
    auto first = center.addObserver("n", nullptr, nullptr, [&](const Notification &) {
        calls << "first";
        // The post of "n" is already under way, yet the second observer has not had its turn, so
        // it must be skipped.
        second.remove();
        // This post runs to its end inside the outer one, so a centre holding a non-recursive lock
        // while it calls observers would deadlock here.
        center.post("nested");
    });
    second = center.addObserver("n", nullptr, nullptr, [&](const Notification &) { calls << "second"; });
    auto nested = center.addObserver("nested", nullptr, nullptr, [&](const Notification &) {
        calls << "nested";
        // Registering from inside a post does not join that post.
        late.push_back(center.addObserver("n", nullptr, nullptr, [&](const Notification &) { calls << "late"; }));
    });
    center.post("n");
    EXPECT_EQ(calls, (QStringList{"first", "nested"}));
    calls.clear();
    // The observer added during the first post is now called once. The nested callback adds
    // another in this round, which again has to wait for a later post.
    center.post("n");
    EXPECT_EQ(calls, (QStringList{"first", "nested", "late"}));
}

TEST(NotificationCenter, SynchronousRunsOnThePosterAndQueuedOnTheContextThread)
{
    NotificationCenter center;
    QObject context; // main thread
    Qt::HANDLE syncThread = nullptr, queuedThread = nullptr;
    bool syncDoneBeforeReturn = false;
    auto sync = center.addObserver("n", nullptr, nullptr,
                                   [&](const Notification &) { syncThread = QThread::currentThreadId(); });
    auto queued = center.addObserver(
            "n", nullptr, &context, [&](const Notification &) { queuedThread = QThread::currentThreadId(); },
            Delivery::Queued);
    Qt::HANDLE posterThread = nullptr;
    std::thread poster([&] {
        posterThread = QThread::currentThreadId();
        center.post("n");
        // Compared straight after the post returns, so it is true only if the synchronous callback
        // has already run on this thread.
        syncDoneBeforeReturn = syncThread == posterThread;
    });
    // Joining makes the poster's writes visible here and runs no events, so the queued callback is
    // still waiting afterwards.
    poster.join();
    EXPECT_TRUE(syncDoneBeforeReturn);
    EXPECT_EQ(queuedThread, nullptr);
    ASSERT_TRUE(murvane::test::waitUntil([&] { return queuedThread != nullptr; }, 2000));
    EXPECT_EQ(queuedThread, QThread::currentThreadId());
}

TEST(NotificationCenter, QueuedDeliveryIsDroppedAfterRemovalOrContextDestruction)
{
    NotificationCenter center;
    int calls = 0;
    auto context = std::make_unique<QObject>();
    auto removed = center.addObserver(
            "n", nullptr, context.get(), [&](const Notification &) { ++calls; }, Delivery::Queued);
    // A context does not delay synchronous delivery: this observer accounts for the single call
    // counted right after the post.
    auto destroyed = center.addObserver(
            "n", nullptr, context.get(), [&](const Notification &) { ++calls; }, Delivery::Synchronous);
    center.post("n"); // queued one pending
    EXPECT_EQ(calls, 1);
    // The queued call is pending at this point; processing events would raise the count to 2 if
    // removal did not cancel it.
    removed.remove();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);

    // Destroying the context ends the registration tied to it, although its observation is still
    // held.
    context.reset();
    EXPECT_FALSE(destroyed.isActive());
    EXPECT_EQ(center.observerCount(), 0);
    center.post("n");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ConcurrentPostsAndRegistrationsAreSafe)
{
    NotificationCenter center;
    // Atomic because the callback runs on four posting threads at once, where plain increments
    // could get lost.
    std::atomic<int> calls{0};
    auto counting = center.addObserver("n", nullptr, nullptr, [&](const Notification &) { ++calls; });
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                center.post("n");
        });
    }
    for (int i = 0; i < 500; ++i) {
        // Each pass registers an observer and removes it at the closing brace, so the list keeps
        // changing while the posts go through it.
        auto churn = center.addObserver("n", nullptr, nullptr, [](const Notification &) {});
    }
    // All posters must finish before the totals are read: 4 threads times 2000 posts make 8000
    // calls, and only the counting observer is left.
    for (auto &poster : posters)
        poster.join();
    EXPECT_EQ(calls.load(), 8000);
    EXPECT_EQ(center.observerCount(), 1);
}
