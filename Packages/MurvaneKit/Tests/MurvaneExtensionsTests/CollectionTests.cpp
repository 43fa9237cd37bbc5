// Sequence, collection, dictionary and result operations.
#include "MurvaneExtensions/Array+Additions.h"
#include "MurvaneExtensions/Collection+Concurrent.h"
#include "MurvaneExtensions/Dictionary+Additions.h"
#include "MurvaneExtensions/Geometry+Additions.h"
#include "MurvaneExtensions/Result+Additions.h"
#include "MurvaneExtensions/Sequence+Additions.h"
#include "MurvaneTestSupport/Printers.h"
#include "MurvaneTestSupport/RunTask.h"

#include <QMutex>
#include <QThread>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>

using namespace murvane;

namespace {
// Checks the generic helpers for lists, dictionaries and expected-style results on small hand-made
// values. Most tests are plain calls with literal input, where the order of the output and the
// treatment of empty input matter as much as the values. The small types declared here supply what
// the helpers take as arguments: pointers to data members, a pointer to a setter, and a class
// hierarchy to search by type. The last tests run the concurrent map on worker threads and wait
// for its task, sharing counters and flags with the transform under a mutex or as atomics.
struct Meeting
{
    QString id;
    int minutes = 0;
    // Optional so that compactMap has an absent value to drop.
    std::optional<QString> room;
};

struct Shape
{
    // The virtual destructor makes the type polymorphic, which a search by runtime type through a
    // base pointer depends on.
    virtual ~Shape() = default;
    int label = 0;
};
// Adds no members, so only its dynamic type tells it apart from its base.
struct Circle : Shape
{
};

// The name can be changed only through the setter, which makes Sequence::set work with a member
// function and not just a data member.
class Speaker
{
public:
    void setName(const QString &name) { m_name = name; }
    QString name() const { return m_name; }

private:
    QString m_name;
};
} // namespace

TEST(Sequence, ProjectsSortsAndDeduplicatesByAProperty)
{
    // a1 and a2 share 30 minutes on purpose: the tie shows whether sorting is stable and which
    // duplicate survives. b has no room.
    const QList<Meeting> meetings{{"a1", 30, "blue"}, {"b", 90, std::nullopt}, {"a2", 30, "red"}};
    EXPECT_EQ(Sequence::map(meetings, &Meeting::id), (QStringList{"a1", "b", "a2"}));
    EXPECT_EQ(Sequence::compactMap(meetings, &Meeting::room), (QStringList{"blue", "red"}));
    // False means descending, so 90 minutes comes first. The tied a1 and a2 keep their input
    // order; reversing an ascending sort would give b, a2, a1 instead.
    EXPECT_EQ(Sequence::map(Sequence::sorted(meetings, &Meeting::minutes, false), &Meeting::id),
              (QStringList{"b", "a1", "a2"}));
    EXPECT_EQ(Sequence::map(Sequence::sorted(meetings, &Meeting::minutes, true), &Meeting::id),
              (QStringList{"a1", "a2", "b"}));
    EXPECT_EQ(Sequence::map(Sequence::sorted(meetings, &Meeting::id, std::greater<QString>()), &Meeting::id),
              (QStringList{"b", "a2", "a1"}));
    // Duplicates are judged by the property, not the whole element: a2 is dropped because a1
    // already brought 30 minutes.
    EXPECT_EQ(Sequence::map(Sequence::uniqued(meetings, &Meeting::minutes), &Meeting::id), (QStringList{"a1", "b"}));
    // The first occurrence of each value stays in place, so the result is 3, 1, 2 and not a sorted
    // list.
    EXPECT_EQ(Sequence::uniqued(QList<int>{3, 1, 3, 2, 1}), (QList<int>{3, 1, 2}));
    EXPECT_EQ(Array::removingDuplicates(QStringList{"a", "b", "a", "c", "b"}), (QStringList{"a", "b", "c"}));

    const QList<Meeting> none;
    EXPECT_TRUE(Sequence::map(none, &Meeting::id).isEmpty());
    EXPECT_TRUE(Sequence::sorted(none, &Meeting::minutes, true).isEmpty());
    EXPECT_TRUE(Sequence::uniqued(none, &Meeting::id).isEmpty());
}

TEST(Sequence, FindsTheFirstElementOfATypeAndSetsPropertiesOnObjects)
{
    auto square = std::make_shared<Shape>();
    auto circle = std::make_shared<Circle>();
    const QList<std::shared_ptr<Shape>> shapes{square, circle};
    // The result is a raw pointer into an object that the shared pointers still own. The first
    // element is passed over because its dynamic type does not match.
    EXPECT_EQ(Sequence::firstOfType<Circle>(shapes), circle.get());
    EXPECT_EQ(Sequence::firstOfType<Circle>(QList<std::shared_ptr<Shape>>{square}), nullptr);

    // The list holds copies of the shared pointers, not of the objects, so the change is visible
    // through the two originals below.
    Sequence::set(shapes, &Shape::label, 4);
    EXPECT_EQ(square->label, 4);
    EXPECT_EQ(circle->label, 4);

    Speaker first, second;
    Sequence::set(QList<Speaker *>{&first, &second}, &Speaker::setName, QString("named"));
    // Checking the last object shows that the setter was applied beyond the first element.
    EXPECT_EQ(second.name(), "named");
    QObject object;
    QTimer *timer = Sequence::firstOfType<QTimer>(QList<QObject *>{&object});
    EXPECT_EQ(timer, nullptr);

    EXPECT_EQ(Sequence::compacted(QList<std::optional<int>>{1, std::nullopt, 3}), (QList<int>{1, 3}));
}

TEST(Array, SatisfyAndContainsAny)
{
    const auto isEven = [](int v) { return v % 2 == 0; };
    // For an empty list both "all" and "none" would be logically true; the rule is that "all"
    // wins.
    EXPECT_EQ(Array::satisfy(QList<int>{}, isEven), Array::SatisfyResult::all);
    EXPECT_EQ(Array::satisfy(QList<int>{1, 2, 3}, isEven), Array::SatisfyResult::some);
    EXPECT_EQ(Array::satisfy(QList<int>{2, 4}, isEven), Array::SatisfyResult::all);
    EXPECT_EQ(Array::satisfy(QList<int>{1, 2, 3}, [](int v) { return v > 5; }), Array::SatisfyResult::none);
    // An exception from the predicate passes through to the caller. The explicit bool return type
    // is needed because a lambda that only throws would be deduced as returning void.
    EXPECT_THROW(Array::satisfy(QList<int>{1}, [](int) -> bool { throw std::runtime_error("test"); }),
                 std::runtime_error);

    int tested = 0;
    EXPECT_TRUE(Array::containsAny(QList<int>{1, 2, 3, 4}, [&](int v) {
        ++tested;
        return v == 2;
    }));
    // 1 and 2 were tested and 2 matched, so 3 and 4 are never visited.
    EXPECT_EQ(tested, 2);
    EXPECT_FALSE(Array::containsAny(QList<int>{}, isEven));
}

TEST(Array, StatisticsChunksAndSafeAccess)
{
    EXPECT_EQ(Array::median({5, 1, 3}), 3.0);
    // For an even count the upper of the two middle values is taken, not their mean: index 4 / 2 =
    // 2 gives 3, where averaging would give 2.5.
    EXPECT_EQ(Array::median({1, 2, 3, 4}), 3.0);
    // Shows that the values are sorted first: 1, 4, 4, 4 has 4 at index 2, while the unsorted
    // input has 1 there.
    EXPECT_EQ(Array::median({4, 4, 1, 4}), 4.0);
    EXPECT_EQ(Array::median({}), std::nullopt);
    EXPECT_EQ(Array::average({1, 2}), 1.5);
    EXPECT_EQ(Array::average({}), std::nullopt);

    EXPECT_EQ(Array::chunked(QList<int>{1, 2, 3, 4, 5}, 2), (QList<QList<int>>{{1, 2}, {3, 4}, {5}}));
    // A size of zero or below cannot advance through the list, so the answer is no chunks at all.
    EXPECT_TRUE(Array::chunked(QList<int>{1, 2}, -1).isEmpty());
    EXPECT_TRUE(Array::chunked(QList<int>{1, 2}, 0).isEmpty());
    EXPECT_TRUE(Array::chunked(QList<int>{}, 3).isEmpty());

    const QList<int> list{7, 8};
    EXPECT_EQ(Collection::element(list, 0), 7);
    // Both ends are checked: a negative index and an index equal to the size give no value instead
    // of an out-of-range access.
    EXPECT_EQ(Collection::element(list, -1), std::nullopt);
    EXPECT_EQ(Collection::element(list, 2), std::nullopt);

    EXPECT_EQ(Array::nilIfEmpty(QList<int>{}), std::nullopt);
    EXPECT_EQ(Array::nilIfEmpty(list), list);

    // Elements are drawn with replacement, so the count asked for may exceed the size of the list.
    EXPECT_EQ(Array::randomElements(QList<int>{9}, 3), (QList<int>{9, 9, 9}));
    EXPECT_TRUE(Array::randomElements(list, 0).isEmpty());
    EXPECT_TRUE(Array::randomElements(QList<int>{}, 2).isEmpty());
    // The draws are random, so only membership can be checked; twenty draws make it likely that
    // both elements turn up.
    for (int picked : Array::randomElements(list, 20))
        EXPECT_TRUE(list.contains(picked));

    EXPECT_TRUE(negated(false));
    EXPECT_EQ(Geometry::size(4), QSizeF(4, 4));
}

TEST(Dictionary, MapKeysKeepsEveryValue)
{
    const QVariantMap settings{{"theme", 1}, {"volume", 2}};
    const QVariantMap renamed = Dictionary::mapKeys(settings, [](const QString &key) { return "app." + key; });
    EXPECT_EQ(renamed, (QVariantMap{{"app.theme", 1}, {"app.volume", 2}}));
}

TEST(Results, QueriesOnSuccessAndFailure)
{
    const tl::expected<int, QString> success = 3;
    const tl::expected<int, QString> failure = tl::make_unexpected(QString("offline"));
    EXPECT_TRUE(Results::isSuccess(success));
    EXPECT_TRUE(Results::isFailure(failure));
    EXPECT_EQ(Results::error(success), std::nullopt);
    EXPECT_EQ(Results::error(failure), QString("offline"));
    int calls = 0;
    Results::onFailure(success, [&](const QString &) { ++calls; });
    EXPECT_EQ(calls, 0);
    // The count grows only if the error handed over is the stored one, so a final 1 proves both
    // that the callback ran and what it received.
    Results::onFailure(failure, [&](const QString &e) { calls += e == "offline"; });
    EXPECT_EQ(calls, 1);
    // The error type has to be spelled out, since there is no argument to deduce it from.
    EXPECT_TRUE(Results::isSuccess(Results::voidSuccess<QString>()));
}

TEST(Collection, ConcurrentChunkSizing)
{
    struct Case
    {
        qsizetype count, minimum;
        int parts;
        qsizetype size;
    };
    // The size is the count divided by the parts, rounded up, but not below the minimum: 10 over 4
    // gives 3, and a minimum of 5 raises that to 5. Zero parts act as one, so 100 elements stay
    // together, and a minimum of 0 still leaves chunks of 1.
    for (const Case &c :
         {Case{10, 1, 4, 3}, Case{10, 5, 4, 5}, Case{3, 1, 8, 1}, Case{100, 1, 0, 100}, Case{7, 0, 7, 1}}) {
        EXPECT_EQ(Collection::concurrentChunkSize(c.count, c.minimum, c.parts), c.size)
                << c.count << " " << c.minimum << " " << c.parts;
    }
}

TEST(Collection, ConcurrentCompactMapKeepsPresentResultsAndChunkOrder)
{
    QList<int> input;
    for (int i = 0; i < 1000; ++i)
        input.append(i);
    // The transform can run on several threads at once, and std::set must not be changed
    // concurrently.
    QMutex mutex;
    std::set<Qt::HANDLE> threads;
    const QList<int> result
            = test::runTask(Collection::concurrentCompactMap(input, 10, [&](int v) -> std::optional<int> {
                  {
                      // The inner block limits the lock to the insertion, so the rest of the
                      // transform can overlap between threads.
                      QMutexLocker lock(&mutex);
                      threads.insert(QThread::currentThreadId());
                  }
                  if (v % 3 == 0)
                      return std::nullopt;
                  return v * 2;
              }));
    // A sequential run gives the reference, so equality checks the dropped multiples of 3 and also
    // that chunks are joined in input order, whichever finished first.
    QList<int> expected;
    for (int v : input) {
        if (v % 3 != 0)
            expected.append(v * 2);
    }
    EXPECT_EQ(result, expected);
    // The transform must never run on the calling thread, even for a single chunk.
    EXPECT_FALSE(threads.contains(QThread::currentThreadId()));

    const QList<int> empty = test::runTask(
            Collection::concurrentCompactMap(QList<int>{}, 1, [](int v) -> std::optional<int> { return v; }));
    EXPECT_TRUE(empty.isEmpty());
}

TEST(Collection, ConcurrentCompactMapRethrowsOnlyAfterEveryChunkEnded)
{
    // The first chunk fails at once; the others go on reading their elements after it. The failure
    // may leave only when they are done, or they would read freed elements.
    QList<int> input;
    for (int i = 0; i < 400; ++i)
        input.append(i);
    std::atomic<bool> thrown{false};
    std::atomic<int> finished{0};
    auto transform = [&](int v) -> std::optional<int> {
        // Element 0 is the first one of the first chunk, so that chunk ends before it has counted
        // anything.
        if (v == 0) {
            thrown = true;
            throw std::runtime_error("bad element");
        }
        // Other chunks wait for the failure so that they are surely still running after it. The
        // two-second limit keeps the test from hanging if the chunks run one after another and the
        // throwing one is not first.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!thrown && std::chrono::steady_clock::now() < giveUp)
            QThread::yieldCurrentThread();
        // Some work per element, so the other chunks are still busy when the failure arrives.
        const auto busyUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        while (std::chrono::steady_clock::now() < busyUntil) {
        }
        // Counted after the busy wait, so the number covers only elements that were fully
        // processed.
        ++finished;
        return v;
    };
    EXPECT_THROW(test::runTask(Collection::concurrentCompactMap(input, 100, transform)), std::runtime_error);
    // The failing chunk stops at its first element; every other chunk runs to its end.
    const qsizetype firstChunk = Collection::concurrentChunkSize(input.size(), 100, QThread::idealThreadCount());
    // With four threads the chunk size is 100 and 300 elements must be finished; with eight, 400 /
    // 8 = 50 is raised to the minimum of 100 and the answer is the same. A lower count would mean
    // the exception left too early.
    EXPECT_EQ(finished.load(), input.size() - firstChunk);
}
