// Observable values: delivery, counting, derived observables and binding.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneCore/Observable.h"
#include "MurvaneTestSupport/Printers.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace murvane;

namespace {
using Pairs = std::vector<std::pair<int, int>>;

// Checks how observers hear about stores, on plain observables, on ones derived from a parent and
// on bound pairs. Callbacks take the new value first and the old one second, and run inside the
// store unless a context object is given, which queues them. Derived observables write back into
// their parent, so a store on one is seen by the observers of both. Tokens are kept in named
// variables because dropping one removes its observer.
struct Settings
{
    QString theme;
    int volume = 0;
};
} // namespace

TEST(Observable, InitialAndChangeDeliveriesIncludingUnchangedStores)
{
    Observable<int> value(5);
    Pairs initial, change;
    // An initial observer is called during registration with the present value in both places, {5,
    // 5}, and afterwards receives stores just as a change observer does.
    AnyCancellable a = value.observe(ObserverNotification::initial, [&](int n, int o) { initial.push_back({n, o}); });
    EXPECT_EQ(initial, (Pairs{{5, 5}}));
    AnyCancellable b = value.observe(ObserverNotification::change, [&](int n, int o) { change.push_back({n, o}); });
    EXPECT_TRUE(change.empty());
    value.setValue(6);
    // Storing an equal value still notifies, as {6, 6}; nothing compares old with new.
    value.setValue(6);
    value.modifyValue([](int &v) { v += 1; });
    EXPECT_EQ(initial, (Pairs{{5, 5}, {6, 5}, {6, 6}, {7, 6}}));
    EXPECT_EQ(change, (Pairs{{6, 5}, {6, 6}, {7, 6}}));
    EXPECT_EQ(value.value(), 7);
}

TEST(Observable, CountHandlerFollowsRegistrationsAndRunsBeforeTheInitialDelivery)
{
    Observable<int> value(1);
    QStringList events;
    // Set before the first registration, so that "count 1" is reported, and ahead of the "initial"
    // delivery that the same call makes.
    value.setObserversCountChangeHandler([&](int count) { events << "count " + QString::number(count); });
    AnyCancellable a = value.observe(ObserverNotification::initial, [&](int, int) { events << "initial"; });
    std::optional<AnyCancellable> b = value.observe(ObserverNotification::change, [&](int, int) { events << "b"; });
    EXPECT_EQ(events, (QStringList{"count 1", "initial", "count 2"}));
    events.clear();
    b.reset(); // dropping the token removes the observer
    value.setValue(2);
    value.removeAllObservers();
    value.setValue(3);
    // The observer is already gone, but cancelling its token still reports a count, which gives
    // the second "count 0".
    a.cancel();
    EXPECT_EQ(events, (QStringList{"count 1", "initial", "count 0", "count 0"}));
}

TEST(Observable, TokenOutlivesItsObservable)
{
    int counts = 0;
    // Declared outside the block so that cancel() runs after the observable has been destroyed.
    AnyCancellable token;
    {
        Observable<int> value(1);
        value.setObserversCountChangeHandler([&](int) { ++counts; });
        token = value.observe(ObserverNotification::change, [](int, int) {});
    }
    token.cancel();
    // One call is for the registration and one for the removal.
    EXPECT_EQ(counts, 2);
}

TEST(Observable, QueuedObserversReceiveStoresInOrderAfterTheyReturned)
{
    Observable<int> value(0);
    Pairs received;
    AnyCancellable token = value.observe(ObserverNotification::change, qApp, [&](int n, int o) {
        received.push_back({n, o});
    });
    std::thread storer([&] {
        value.setValue(1);
        value.setValue(2);
    });
    storer.join();
    // join() shows that both stores have returned, yet nothing has arrived: the deliveries wait
    // for this thread's event loop, which has not run since. The vector is therefore touched by
    // this thread only and needs no lock.
    EXPECT_TRUE(received.empty());
    ASSERT_TRUE(murvane::test::waitUntil([&] { return received.size() == 2; }, 2000));
    EXPECT_EQ(received, (Pairs{{1, 0}, {2, 1}}));
}

TEST(Observable, StoreFromAnObserverRunsANestedNotificationFirst)
{
    Observable<int> value(0);
    Pairs first, second;
    AnyCancellable a = value.observe(ObserverNotification::change, [&](int n, int o) {
        first.push_back({n, o});
        // The condition ends the recursion: the nested call arrives with n == 2 and stores
        // nothing.
        if (n == 1)
            value.setValue(2);
    });
    AnyCancellable b = value.observe(ObserverNotification::change, [&](int n, int o) { second.push_back({n, o}); });
    value.setValue(1);
    EXPECT_EQ(first, (Pairs{{1, 0}, {2, 1}}));
    // Storing 1 calls the first observer, whose store of 2 delivers {2, 1} to both observers
    // before the outer pass resumes and hands {1, 0} to the second. The last pair an observer
    // receives may thus be older than value().
    EXPECT_EQ(second, (Pairs{{2, 1}, {1, 0}})); // the outer pair arrives after the nested one
    EXPECT_EQ(value.value(), 2);
}

TEST(Observable, MapWritesThroughTheParentAndSharesItsObservers)
{
    Observable<Settings> settings(Settings{"light", 3});
    Observable<QString> theme = settings.map(&Settings::theme);
    QStringList themes;
    int parentStores = 0;
    AnyCancellable a
            = theme.observe(ObserverNotification::initial, [&](const QString &n, const QString &) { themes << n; });
    AnyCancellable b = settings.observe(ObserverNotification::change,
                                        [&](const Settings &, const Settings &) { ++parentStores; });
    // A store on the mapped field is one store on the parent: the theme changes, the volume stays
    // 3 and the parent's observer is called once.
    theme.setValue("dark");
    EXPECT_EQ(settings.value().theme, "dark");
    EXPECT_EQ(settings.value().volume, 3);
    EXPECT_EQ(themes, (QStringList{"light", "dark"}));
    EXPECT_EQ(parentStores, 1);

    theme.removeAllObservers(); // removes the parent's observers too
    settings.setValue(Settings{"blue", 1});
    EXPECT_EQ(parentStores, 1);
    EXPECT_EQ(themes.size(), 2);
}

TEST(Observable, ElementIsToldOnlyWhenTheIndexExistsOnBothSides)
{
    Observable<QList<int>> list(QList<int>{1, 2});
    Pairs received;
    // The list has two elements, so index 3 does not exist yet; observing it is allowed and simply
    // stays silent.
    AnyCancellable token = list.element(3).observe(ObserverNotification::change, [&](int n, int o) {
        received.push_back({n, o});
    });
    list.setValue({1, 2, 3, 4});
    // The old list had no index 3, so there is no old value to report. The next store has the
    // index on both sides, 4 before and 5 after.
    EXPECT_TRUE(received.empty());
    list.setValue({1, 2, 3, 5});
    EXPECT_EQ(received, (Pairs{{5, 4}}));

    Observable<int> second = list.element(1);
    second.setValue(9);
    EXPECT_EQ(list.value(), (QList<int>{1, 9, 3, 5}));
}

TEST(Observable, FirstWhereReplacesTheFirstMatchAndIgnoresNothing)
{
    Observable<QStringList> names(QStringList{"ann", "bob", "bea"});
    auto firstB = names.first([](const QString &name) { return name.startsWith('b'); });
    int stores = 0;
    std::vector<std::pair<std::optional<QString>, std::optional<QString>>> pairs;
    AnyCancellable a
            = names.observe(ObserverNotification::change, [&](const QStringList &, const QStringList &) { ++stores; });
    AnyCancellable b = firstB.observe(ObserverNotification::change,
                                      [&](const std::optional<QString> &n, const std::optional<QString> &o) {
                                          pairs.push_back({n, o});
                                      });
    EXPECT_EQ(firstB.value(), QString("bob"));
    // An empty optional holds nothing to put in place of the match, so the parent is not stored to
    // at all.
    firstB.setValue(std::nullopt);
    EXPECT_EQ(stores, 0);
    firstB.setValue(QString("bill"));
    EXPECT_EQ(names.value(), (QStringList{"ann", "bill", "bea"}));
    // Losing the match is reported, unlike with element(): the pairs are "bill" after "bob", then
    // nothing after "bill".
    names.setValue({"ann"});
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1].first, std::nullopt);
    EXPECT_EQ(pairs[1].second, QString("bill"));
    firstB.setValue(QString("bo")); // nothing matches now: nothing happens
    EXPECT_EQ(stores, 2);
}

TEST(Observable, BindCopiesAToBThenMirrorsStoresOnceEachWay)
{
    Observable<int> a(1), b(2);
    int storesOnA = 0, storesOnB = 0;
    AnyCancellable countA = a.observe(ObserverNotification::change, [&](int, int) { ++storesOnA; });
    AnyCancellable countB = b.observe(ObserverNotification::change, [&](int, int) { ++storesOnB; });
    // The binding starts by storing a's value into b, so b's counter is already at 1 here.
    std::vector<AnyCancellable> tokens = Observable<int>::bind(a, b);
    EXPECT_EQ(b.value(), 1);
    b.setValue(5);
    EXPECT_EQ(a.value(), 5);
    a.setValue(7);
    EXPECT_EQ(b.value(), 7);
    // a was stored to by the mirrored 5 and by its own 7; b by the initial 1, its own 5 and the
    // mirrored 7. A mirrored store is not echoed back, or these counts would be higher.
    EXPECT_EQ(storesOnA, 2);
    EXPECT_EQ(storesOnB, 3);
    // The tokens are the binding: once they are dropped, the 8 stays on a's side.
    tokens.clear();
    a.setValue(8);
    EXPECT_EQ(b.value(), 7);
}

// Two threads storing into the two sides at once: each store held its side's lock while it
// waited for the other's, and the two threads waited for each other for ever.
TEST(Observable, BoundObservablesStoredFromTwoThreadsAtOnceBothFinish)
{
    // Left to the threads should they hang: the hung stores hold the two sides' locks.
    struct Bound
    {
        Observable<int> a{0}, b{0};
        std::vector<AnyCancellable> tokens;
    };
    auto *bound = new Bound;
    bound->tokens = Observable<int>::bind(bound->a, bound->b);
    std::atomic<int> finished{0};
    const auto storing = [&finished](Observable<int> side, int first) {
        for (int i = 0; i < 20000; ++i)
            side.setValue(first + i);
        ++finished;
    };
    // The ranges do not overlap, 0 to 19999 against 100000 to 119999, so equal sides at the end
    // cannot come from both threads having stored the same number.
    std::thread one(storing, bound->a, 0), two(storing, bound->b, 100000);
    if (!test::waitUntil([&] { return finished.load() == 2; })) {
        one.detach();
        two.detach();
        FAIL() << "the two stores waited for each other";
    }
    one.join();
    two.join();
    // Which thread stores last depends on timing, so only the agreement of the sides can be
    // checked, not the value.
    EXPECT_EQ(bound->a.value(), bound->b.value()) << "the sides ended apart";
    delete bound;
}

TEST(ObservableValue, WrapsAnObservable)
{
    ObservableValue<std::optional<QString>> subtitle;
    EXPECT_EQ(subtitle.wrappedValue(), std::nullopt);
    int notifications = 0;
    AnyCancellable token = subtitle.observable().observe(ObserverNotification::change,
                                                         [&](const auto &, const auto &) { ++notifications; });
    subtitle.setWrappedValue(QString("a"));
    // Dereferencing v needs a value to be present; the store of "a" above provides it.
    subtitle.modifyWrappedValue([](std::optional<QString> &v) { v = *v + "b"; });
    EXPECT_EQ(subtitle.wrappedValue(), QString("ab"));
    EXPECT_EQ(notifications, 2);
    ObservableValue<int> count(3);
    EXPECT_EQ(count.observable().value(), 3);
}
