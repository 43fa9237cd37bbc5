// Action-item ticks: the preference ticks of earlier versions, a recording the backend does not
// know asked for at most once a minute however often the views redraw, and ticks of items the
// backend does not hold kept across a restart.
#include "Murvane/Recordings/CompletedActionStore.h"

#include "RecordingsTestSupport.h"

#include "MurvanePlatform/Fakes/FakeClock.h"

namespace murvane::test {
namespace {

using Recordings::CompletedActionStore;
using Recordings::UserDefaultsCompletionTicks;

// Tests the ticks of action items, which come from stored preferences and from a backend client
// once attach() has been called. isCompleted() answers from what is known and can also start a
// request, so the tests count requests at the server while they move a fake clock. The fixture
// puts that clock in place for the length of a test.
class CompletedActionStoreTest : public RecordingsBackendTest
{
public:
    CompletedActionStoreTest()
        : m_clock(clock)
    {
    }
    // Compares the whole path, so requests for other recordings or other endpoints do not count.
    int taskRequests(const QString &recordingId) const
    {
        int count = 0;
        for (const HttpRequest &request : server.requests())
            count += request.path == QStringLiteral("/api/recording/") + recordingId + QStringLiteral("/task") ? 1 : 0;
        return count;
    }

    // Must stand before m_clock: members are built in this order and destroyed in reverse, so the
    // clock outlives the object that refers to it.
    FakeClock clock;

private:
    ScopedClock m_clock;
};

TEST_F(CompletedActionStoreTest, LegacyTicksAreTheUnionOfBothKeysAndAToggleKeepsOnlyTheFirst)
{
    struct Case
    {
        const char *name;
        QVariant first;
        QVariant second;
        QSet<QString> expected;
    };
    // One entry that is not a string voids its whole list: {"a", 3} adds nothing, not even a,
    // while c from the second key still counts.
    const QList<Case> cases{
            {"both keys", QStringList{"a", "b"}, QStringList{"c"}, {"a", "b", "c"}},
            {"a number among strings", QVariantList{"a", 3}, QStringList{"c"}, {"c"}},
            {"not a list", QStringLiteral("a"), QVariant(), {}},
            {"nothing stored", QVariant(), QVariant(), {}},
    };
    UserDefaultsCompletionTicks ticks;
    for (const Case &c : cases) {
        // The rows share one recording id, so the values of the row before have to go first.
        store.removeValue(UserDefaultsCompletionTicks::firstKey("r1"));
        store.removeValue(UserDefaultsCompletionTicks::secondKey("r1"));
        if (c.first.isValid())
            store.setValue(UserDefaultsCompletionTicks::firstKey("r1"), c.first);
        if (c.second.isValid())
            store.setValue(UserDefaultsCompletionTicks::secondKey("r1"), c.second);
        EXPECT_EQ(ticks.completedIds("r1"), c.expected) << c.name;
    }
    store.setValue(UserDefaultsCompletionTicks::firstKey("r1"), QStringList{"a"});
    store.setValue(UserDefaultsCompletionTicks::secondKey("r1"), QStringList{"b"});
    CompletedActionStore shared;
    // The toggle writes the union of both keys plus c under the first key and drops the second;
    // without that merge, b would be lost.
    shared.toggle("c", "r1");
    EXPECT_EQ(ticks.completedIds("r1"), (QSet<QString>{"a", "b", "c"}));
    EXPECT_FALSE(store.value(UserDefaultsCompletionTicks::secondKey("r1")).isValid());
    shared.toggle("a", "r1");
    EXPECT_EQ(ticks.completedIds("r1"), (QSet<QString>{"b", "c"}));
}

TEST_F(CompletedActionStoreTest, ARecordingTheBackendDoesNotKnowIsAskedForAtMostOnceAMinute)
{
    server.on("GET", QStringLiteral("/api/recording/gone/task"),
              HttpReply::json(404, errorBody(1001, QStringLiteral("entity_not_found"))));
    CompletedActionStore shared;
    // This shared_ptr has no owner behind it: it points at the fixture's client without ever
    // deleting it, so the client must outlive the store.
    shared.attach(std::shared_ptr<Authorized::Client>(std::shared_ptr<void>(), &client));
    // The views ask at every redraw.
    for (int redraw = 0; redraw < 30; ++redraw) {
        EXPECT_FALSE(shared.isCompleted("t1", "gone"));
        recordingsDrainEvents();
        // Thirty steps of one second stay within the minute, so one request is allowed.
        clock.advance(1);
    }
    ASSERT_TRUE(recordingsWaitUntil([&] { return taskRequests("gone") >= 1; }));
    // Gives an unwanted second request time to arrive before the count is read.
    test::spinFor(200);
    EXPECT_EQ(taskRequests("gone"), 1);
    clock.advance(61);
    shared.isCompleted("t1", "gone");
    ASSERT_TRUE(recordingsWaitUntil([&] { return taskRequests("gone") == 2; })) << "asked again after a minute";
    test::spinFor(200);
    shared.isCompleted("t1", "gone");
    test::spinFor(200);
    EXPECT_EQ(taskRequests("gone"), 2);
}

TEST_F(CompletedActionStoreTest, ATickOfAnItemTheBackendDoesNotHoldOutlivesTheSession)
{
    // The backend knows this recording but lists no items for it.
    server.on("GET", QStringLiteral("/api/recording/recap_1/task"), HttpReply::json(200, recordingsEnvelope(QJsonArray{})));
    {
        CompletedActionStore shared;
        shared.attach(std::shared_ptr<Authorized::Client>(std::shared_ptr<void>(), &client));
        shared.toggle("recap-item", "recap_1");
        EXPECT_TRUE(shared.isCompleted("recap-item", "recap_1"));
    }
    // The next run: a fresh store over the same preferences.
    CompletedActionStore next;
    next.attach(std::shared_ptr<Authorized::Client>(std::shared_ptr<void>(), &client));
    EXPECT_TRUE(next.isCompleted("recap-item", "recap_1"));
    // The tick must not depend on the client being attached.
    next.detach();
    EXPECT_TRUE(next.isCompleted("recap-item", "recap_1"));
    next.forget("recap_1");
    EXPECT_FALSE(next.isCompleted("recap-item", "recap_1"));
}

} // namespace
} // namespace murvane::test
