// Typed preferences over a real preferences file in the test's HOME.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneDefaults/CodableUserDefault.h"
#include "MurvaneDefaults/UserDefaults.h"

#include "MurvanePlatform/Preferences/FilePreferencesStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace murvane;

namespace {

// The enumerators carry no stored form of their own; the RawRepresentable specialisation below
// gives each its text.
enum class Fruit { apple, pear };
// The explicit values equal the raw integers on disk, which is what lets the conversion be a plain
// cast both ways.
enum class Level { low = 1, high = 2 };

} // namespace

// Adding a fruit means extending both functions: rawValue() writes whatever isn't apple as "pear",
// and fromRawValue() turns an unlisted text into nullopt, which the entry then reads as its
// default.
template<>
struct murvane::RawRepresentable<Fruit>
{
    using RawValue = QString;
    static QString rawValue(Fruit fruit) { return fruit == Fruit::apple ? QStringLiteral("apple") : QStringLiteral("pear"); }
    static std::optional<Fruit> fromRawValue(const QString &raw)
    {
        if (raw == QLatin1String("apple"))
            return Fruit::apple;
        if (raw == QLatin1String("pear"))
            return Fruit::pear;
        return std::nullopt;
    }
};

template<>
struct murvane::RawRepresentable<Level>
{
    using RawValue = int;
    static int rawValue(Level level) { return int(level); }
    static std::optional<Level> fromRawValue(int raw)
    {
        // The check comes before the cast, since Level(9) would compile and give a value with no
        // enumerator.
        if (raw == 1 || raw == 2)
            return Level(raw);
        return std::nullopt;
    }
};

namespace {

// A sample JSON payload. decode() and encode() must agree on the two key names, or a written
// bookmark could not be read back.
struct Bookmark
{
    QString title;
    int position = 0;

    static Bookmark decode(const json::Decoder &decoder)
    {
        // Both fields are required, so {"title": "x"} throws for the missing position instead of
        // leaving it 0. The values are matched to the fields by place, in declaration order.
        return {decoder.required<QString>("title"), decoder.required<int>("position")};
    }
    QJsonValue encode() const { return QJsonObject{{"title", title}, {"position", position}}; }
    friend bool operator==(const Bookmark &, const Bookmark &) = default;
};

} // namespace

// Every test gets its own directory and store, so keys left by one test never reach the next.
// Entries built without a store argument work on this store while the scoped member lives.
class UserDefaultsTest : public testing::Test
{
protected:
    UserDefaultsTest() : store(dir.filePath("standard.json")), scoped(store) {}

    // A key no other test (nor an earlier run in this process) has used, for the shared cache.
    static QString uniqueKey(const char *prefix) { return QString::fromUtf8(prefix) + QUuid::createUuid().toString(QUuid::Id128); }

    // Declared first because the store's path comes from it: members are built in this order and
    // destroyed in reverse, so the directory outlasts the store.
    QTemporaryDir dir;
    FilePreferencesStore store;
    ScopedPreferences scoped;
};

TEST_F(UserDefaultsTest, EntryUsesRealmUnderscoreKeyExactly)
{
    UserDefaultsValue<bool> plain("shown", "home", false);
    // The realm is prepended even when the name already starts with it: "home_shown" in "home"
    // becomes "home_home_shown", so the two entries don't share a key.
    UserDefaultsValue<bool> prefixed("home_shown", "home", false);
    plain.setValue(true);
    prefixed.setValue(true);
    EXPECT_EQ(store.keys(), (QStringList{"home_home_shown", "home_shown"}));
    EXPECT_EQ(UserDefaultsRealm("home").key("shown"), QStringLiteral("home_shown"));

    // A fresh store on the same file reads what was written.
    FilePreferencesStore reopened(dir.filePath("standard.json"));
    // The default is false, so true can only have come from the file.
    EXPECT_EQ(UserDefaultsValue<bool>("shown", "home", false, &reopened).value(), true);
}

TEST_F(UserDefaultsTest, ValuesReadTheirDefaultWhenAbsentOrOfAnotherType)
{
    UserDefaultsValue<qint64> count("count", "r", 7);
    UserDefaultsValue<QString> name("name", "r", QStringLiteral("none"));
    UserDefaultsValue<double> ratio("ratio", "r", 0.5);
    EXPECT_EQ(count.value(), 7);
    EXPECT_EQ(name.value(), QStringLiteral("none"));

    // Neither direction converts between text and number: "12" is not parsed to 12 and 12 is not
    // printed as text, so both entries fall back.
    store.setValue("r_count", QStringLiteral("12"));
    store.setValue("r_name", qint64(12));
    EXPECT_EQ(count.value(), 7);
    EXPECT_EQ(name.value(), QStringLiteral("none"));

    // Numbers convert where nothing is lost.
    store.setValue("r_count", 12.0);
    store.setValue("r_ratio", qint64(2));
    EXPECT_EQ(count.value(), 12);
    EXPECT_EQ(ratio.value(), 2.0);
    // 12.0 became 12 exactly, but 12.5 would lose its fraction, so the read gives the default 7
    // rather than 12.
    store.setValue("r_count", 12.5);
    EXPECT_EQ(count.value(), 7);

    UserDefaultsValue<QList<qint64>> list("list", "r", {});
    list.setValue({1, 2, 3});
    EXPECT_EQ(list.value(), (QList<qint64>{1, 2, 3}));
    // One element of another type spoils the whole list: the result is the empty default, not {1}.
    store.setValue("r_list", QVariantList{qint64(1), QStringLiteral("2")});
    EXPECT_TRUE(list.value().isEmpty());
}

TEST_F(UserDefaultsTest, OptionalEntriesRemoveTheirKeyOnNoValue)
{
    UserDefaultsValue<std::optional<QString>> token("token", "auth");
    EXPECT_EQ(token.value(), std::nullopt);
    token.setValue(QStringLiteral("abc"));
    EXPECT_EQ(store.value("auth_token"), QVariant(QStringLiteral("abc")));
    token.setValue(std::nullopt);
    EXPECT_FALSE(store.contains("auth_token"));

    // The default of an optional entry covers only a value of another type.
    UserDefaultsValue<std::optional<qint64>> withDefault("n", "auth", qint64(5));
    // An absent key is how "no value" is stored, so it must not read as 5; otherwise clearing the
    // entry would bring the default back.
    EXPECT_EQ(withDefault.value(), std::nullopt);
    // A bool is not taken as an integer: true reads as the default 5, not as 1.
    store.setValue("auth_n", true);
    EXPECT_EQ(withDefault.value(), qint64(5));

    UserDefaultsValue<bool> flag("flag", "auth", true);
    // For a plain bool, false is a value like any other and keeps its key; removing it would read
    // as the default true.
    flag.setValue(false);
    EXPECT_TRUE(store.contains("auth_flag"));
}

TEST_F(UserDefaultsTest, RawRepresentableEntriesStoreTheRawValue)
{
    UserDefaultsRawRepresentable<Fruit> fruit("fruit", "shop", Fruit::apple);
    UserDefaultsRawRepresentable<std::optional<Level>> level("level", "shop");
    fruit.setValue(Fruit::pear);
    level.setValue(Level::high);
    EXPECT_EQ(store.value("shop_fruit"), QVariant(QStringLiteral("pear")));
    EXPECT_EQ(store.value("shop_level"), QVariant(qint64(2)));
    EXPECT_EQ(fruit.value(), Fruit::pear);
    EXPECT_EQ(level.value(), Level::high);

    // An unknown raw value reads as the default and stays stored.
    store.setValue("shop_fruit", QStringLiteral("plum"));
    store.setValue("shop_level", qint64(9));
    EXPECT_EQ(fruit.value(), Fruit::apple);
    EXPECT_EQ(level.value(), std::nullopt);
    EXPECT_EQ(store.value("shop_fruit"), QVariant(QStringLiteral("plum")));

    level.setValue(std::nullopt);
    EXPECT_FALSE(store.contains("shop_level"));
}

TEST_F(UserDefaultsTest, CodableEntryStoresJsonAndServesLaterReadsFromTheCache)
{
    // Codable entries share a cache across the process, so a fixed key could be answered with a
    // value cached elsewhere.
    const QString key = uniqueKey("bookmark");
    CodableUserDefault<Bookmark> bookmark(key, Bookmark{"none", 0});
    EXPECT_EQ(bookmark.wrappedValue(), (Bookmark{"none", 0}));

    bookmark.setWrappedValue(Bookmark{"Intro", 42});
    // The bytes are parsed rather than compared as text, so the order of members and the spacing
    // don't matter.
    const QJsonDocument stored = QJsonDocument::fromJson(store.value(key).toByteArray());
    EXPECT_EQ(stored.object().value("title").toString(), QStringLiteral("Intro"));
    EXPECT_EQ(stored.object().value("position").toInt(), 42);

    // Once cached, removing the key underneath does not change what the entry returns.
    store.removeValue(key);
    EXPECT_EQ(bookmark.wrappedValue(), (Bookmark{"Intro", 42}));
}

TEST_F(UserDefaultsTest, CodableEntryReadsDefaultForUndecodableDataAndRetries)
{
    const QString key = uniqueKey("broken");
    // Stored before the first read, because a value once cached would hide it. The title is a
    // number and the position is missing.
    store.setValue(key, QByteArray(R"({"title": 3})"));
    CodableUserDefault<Bookmark> bookmark(key, Bookmark{"default", 1});
    EXPECT_EQ(bookmark.wrappedValue(), (Bookmark{"default", 1}));

    // The failure is not cached: fixing the data is seen by the next read.
    store.setValue(key, QByteArray(R"({"title": "fixed", "position": 2})"));
    EXPECT_EQ(bookmark.wrappedValue(), (Bookmark{"fixed", 2}));

    // A text instead of data reads as the default (and is cached as such).
    const QString textKey = uniqueKey("text");
    store.setValue(textKey, QStringLiteral("{}"));
    EXPECT_EQ(CodableUserDefault<Bookmark>(textKey, Bookmark{"d", 0}).wrappedValue(), (Bookmark{"d", 0}));
}

TEST_F(UserDefaultsTest, CodableOptionalIsStoredAsNullAndNumbersThatJsonCannotHoldAreRefused)
{
    const QString key = uniqueKey("optional");
    CodableUserDefault<std::optional<int>> number(key, 3);
    // Unlike an optional UserDefaultsValue, which removes its key, this one writes JSON null, so a
    // stored "none" stays distinct from the default 3.
    number.setWrappedValue(std::nullopt);
    EXPECT_EQ(store.value(key), QVariant(QByteArray("null")));
    EXPECT_EQ(number.wrappedValue(), std::nullopt);

    const QString other = uniqueKey("scalar");
    // A bare number is accepted at the top level, with no object or array around it.
    store.setValue(other, QByteArray("17"));
    EXPECT_EQ(CodableUserDefault<std::optional<int>>(other, 0).wrappedValue(), 17);

    const QString nanKey = uniqueKey("nan");
    CodableUserDefault<double> ratio(nanKey, 1.0);
    // JSON has no NaN. The setter returns without throwing, writes nothing and leaves the entry
    // reading 1.0.
    ratio.setWrappedValue(std::nan(""));
    EXPECT_FALSE(store.contains(nanKey));
    EXPECT_EQ(ratio.wrappedValue(), 1.0);
}

TEST_F(UserDefaultsTest, RemovingARealmKeepsKeysThatOnlyLookAlike)
{
    // Just the first two begin with "walkthrough_", the second with nothing after the underscore,
    // and only they go. The match is case-sensitive and anchored at the start.
    for (const char *key : {"walkthrough_step", "walkthrough_", "walkthrough", "walkthroughX", "Walkthrough_a", "other_walkthrough_a"})
        store.setValue(QString::fromUtf8(key), true);
    removeAllValues(store, "walkthrough");
    EXPECT_EQ(store.keys(), (QStringList{"Walkthrough_a", "other_walkthrough_a", "walkthrough", "walkthroughX"}));

    store.setValue("home_a", true);
    removeValue(store, "a", "home");
    EXPECT_FALSE(store.contains("home_a"));
}

TEST_F(UserDefaultsTest, KeyValueStorageDecodesDataAndRejectsOtherObjects)
{
    PreferencesKeyValueStorage storage;
    storage.setEncodedValue(Bookmark{"b", 3}, "bm");
    EXPECT_EQ(storage.decodedValue<Bookmark>("bm"), (Bookmark{"b", 3}));
    EXPECT_EQ(storage.decodedValue<Bookmark>("absent"), std::nullopt);
    EXPECT_EQ(storage.value<QByteArray>("bm").has_value(), true);
    // Asking value() for the wrong type quietly gives nullopt, whereas decodedValue() below throws
    // when the stored value isn't data.
    EXPECT_EQ(storage.value<QString>("bm"), std::nullopt);

    storage.setValue(qint64(4), "number");
    try {
        storage.decodedValue<Bookmark>("number");
        // Without this the test would pass when nothing is thrown at all.
        FAIL() << "expected a decoding error";
    } catch (const json::DecodingError &error) {
        EXPECT_EQ(error.kind(), json::DecodingError::Kind::dataCorrupted);
        // The path is empty because the value is rejected as a whole, before any field is looked
        // at.
        EXPECT_TRUE(error.codingPath().isEmpty());
        EXPECT_EQ(error.debugDescription(), QStringLiteral("Stored value is in wrong format. Expected Data format."));
    }
    storage.setValue(QByteArray(R"({"title": "x"})"), "partial");
    EXPECT_THROW(storage.decodedValue<Bookmark>("partial"), json::DecodingError);
    // Here a number JSON cannot hold throws to the caller, where CodableUserDefault kept silent;
    // in both cases no key is written.
    EXPECT_THROW(storage.setEncodedValue(std::numeric_limits<double>::infinity(), "inf"), EncodingError);
    EXPECT_FALSE(store.contains("inf"));
    storage.removeValue("bm");
    EXPECT_FALSE(store.contains("bm"));
}

TEST_F(UserDefaultsTest, KeyObserverReportsOnlyItsOwnKey)
{
    // The callbacks capture these lists by reference, so they are declared before the observers
    // and outlive them.
    QList<QVariantMap> firstChanges, secondChanges;
    auto first = observe(store, "size", "ui", KeyValueObservingOption::newValue | KeyValueObservingOption::oldValue,
                         [&](PreferencesStore &defaults, const QString &key, const QVariantMap &change) {
                             EXPECT_EQ(&defaults, &store);
                             EXPECT_EQ(key, QStringLiteral("ui_size"));
                             firstChanges.append(change);
                         });
    // This overload takes the full key, realm included, while the one above joins "ui" and "size"
    // itself.
    auto second = observe(store, "ui_other", {}, [&](PreferencesStore &, const QString &, const QVariantMap &change) {
        secondChanges.append(change);
    });
    EXPECT_EQ(first->key(), QStringLiteral("ui_size"));

    UserDefaultsValue<qint64> size("size", "ui", 0);
    size.setValue(12);
    size.setValue(14);
    // ASSERT stops the test here, as the lines below index into the list. The changes are expected
    // as soon as setValue() returns, with no event loop run.
    ASSERT_EQ(firstChanges.size(), 2);
    // The first write finds no stored value, so "old" is left out; the entry's default 0 is not
    // reported in its place.
    EXPECT_FALSE(firstChanges[0].contains("old"));
    EXPECT_EQ(firstChanges[0].value("new"), QVariant(qint64(12)));
    EXPECT_EQ(firstChanges[1].value("old"), QVariant(qint64(12)));
    EXPECT_EQ(firstChanges[1].value("new"), QVariant(qint64(14)));
    EXPECT_TRUE(secondChanges.isEmpty());

    // Destroying the observer ends its reports, so the write of 16 leaves the count at 2.
    first.reset();
    size.setValue(16);
    EXPECT_EQ(firstChanges.size(), 2);
}

TEST_F(UserDefaultsTest, KeyObserverSeesChangesOfAnotherStoreOnTheSameFile)
{
    FilePreferencesStore other(dir.filePath("standard.json"));
    QStringList seen;
    auto observer = observe(store, "ui_theme", KeyValueObservingOption::newValue,
                            [&](PreferencesStore &, const QString &, const QVariantMap &change) {
                                seen.append(change.value("new").toString());
                            });
    QSignalSpy spy(&store, &PreferencesStore::valueChanged);
    UserDefaultsValue<QString>("theme", "ui", {}, &other).setValue("dark");
    // The change reaches this store through the file, so the event loop has to run. wait() returns
    // true only for a signal emitted while it is waiting, and false once the time is up.
    ASSERT_TRUE(spy.wait(murvane::test::hangGuard(5000)));
    EXPECT_EQ(seen, QStringList{"dark"});
}
