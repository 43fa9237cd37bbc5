// Debug switches over a real preferences file in the test's HOME.
#include "MurvaneKit/DebugPreferences.h"

#include "MurvanePlatform/Preferences/FilePreferencesStore.h"

#include <QPoint>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace murvane;

// Runs the debug switches against a JSON file in a temporary directory, so that a value set
// through a preference can also be checked in the store behind it. The members are built in the
// order directory, store, scope, and each later one uses the one before it, so that order has to
// stay. Destruction runs the other way and ends the scope before the store and the directory go.
class DebugPreferencesTest : public testing::Test
{
protected:
    DebugPreferencesTest() : store(dir.filePath("standard.json")), scoped(store) {}

    QTemporaryDir dir;
    FilePreferencesStore store;
    ScopedPreferences scoped;
};

TEST_F(DebugPreferencesTest, StagingEnvironmentReadsWritesAndResets)
{
    StringDebugPreference &environment = DebugPreferences::stagingEnvironment();
    EXPECT_EQ(environment.key(), QStringLiteral("stagingEnvironment"));
    EXPECT_EQ(environment.value(), QStringLiteral("prod"));
    EXPECT_TRUE(environment.isDefaultValue());

    environment.setValue("dev");
    EXPECT_EQ(environment.value(), QStringLiteral("dev"));
    EXPECT_FALSE(environment.isDefaultValue());
    // A second store opened on the same path reads the file itself, so the value has reached the
    // disk and not just the memory of `store`.
    EXPECT_EQ(FilePreferencesStore(dir.filePath("standard.json")).value("stagingEnvironment"),
              QVariant(QStringLiteral("dev")));

    environment.reset();
    EXPECT_EQ(environment.value(), QStringLiteral("prod"));
    EXPECT_FALSE(store.contains("stagingEnvironment"));

    // An explicit default is stored, and still counts as the default.
    environment.setValue("prod");
    EXPECT_TRUE(store.contains("stagingEnvironment"));
    EXPECT_TRUE(environment.isDefaultValue());

    // A number under a string key is not converted to "3"; the wrong type gives the default.
    store.setValue("stagingEnvironment", qint64(3));
    EXPECT_EQ(environment.value(), QStringLiteral("prod"));
}

TEST_F(DebugPreferencesTest, ModifyLoadsOnceAndSavesOnce)
{
    IntegerDebugPreference counter(UserDefaultsPrimitiveValue<qint64>("debugCounter", 40));
    // Nothing is stored yet, so the change starts from the default: 40 + 2 = 42 is written.
    counter.modify([](qint64 &value) { value += 2; });
    EXPECT_EQ(store.value("debugCounter"), QVariant(qint64(42)));
    BoolDebugPreference flag(UserDefaultsPrimitiveValue<bool>("debugFlag", false));
    flag.setValue(true);
    EXPECT_TRUE(flag.value());
}

TEST_F(DebugPreferencesTest, ArchivedValuesFallBackToTheDefault)
{
    UserDefaultsArchivedValue<QPoint> point("debugPoint", QPoint(1, 1));
    EXPECT_EQ(point.load(), QPoint(1, 1));
    point.save(QPoint(3, 4));
    EXPECT_EQ(point.load(), QPoint(3, 4));
    EXPECT_EQ(store.value("debugPoint").metaType().id(), QMetaType::QByteArray);

    point.save(std::nullopt);
    EXPECT_FALSE(store.contains("debugPoint"));
    EXPECT_EQ(point.load(), QPoint(1, 1));

    // One byte is too short for an archived point, and the string below is not a byte array at
    // all. Both end in the default instead of an error.
    store.setValue("debugPoint", QByteArray("\x01"));
    EXPECT_EQ(point.load(), QPoint(1, 1));
    store.setValue("debugPoint", QStringLiteral("not data"));
    EXPECT_EQ(point.load(), QPoint(1, 1));

    // The key still holds the unreadable string from above, so this starts at its default,
    // nullopt. A point at (0, 0) is a real value and differs from that.
    DebugPreference<UserDefaultsArchivedValue<QPoint>> preference(UserDefaultsArchivedValue<QPoint>("debugPoint", std::nullopt));
    EXPECT_TRUE(preference.isDefaultValue());
    preference.setValue(QPoint(0, 0));
    EXPECT_FALSE(preference.isDefaultValue());
}
