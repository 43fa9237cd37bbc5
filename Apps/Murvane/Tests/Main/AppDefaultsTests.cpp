// Application defaults: stored values, defaults written back, unusable values replaced.
#include "Murvane/Main/AppDefaults.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <gtest/gtest.h>

using namespace murvane;

// Drives the shared AppDefaults through a preferences store held in memory and a clock moved by
// hand. Writing to the store directly and reading through AppDefaults, or the reverse, shows both
// what a getter returns and what it leaves stored.
TEST(AppDefaults, DefaultsAreStoredAndUnusableValuesReplaced)
{
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    FakeClock clock;
    ScopedClock scopedClock(clock);
    AppDefaults &defaults = AppDefaults::shared();

    // A string stands where a bool belongs: the read gives true, and that default overwrites the
    // string in the store.
    preferences.setValue("shouldShowReviewAlert", QStringLiteral("yes"));
    EXPECT_TRUE(defaults.shouldShowReviewAlert());
    EXPECT_EQ(preferences.value("shouldShowReviewAlert"), QVariant(true));
    defaults.setShouldShowReviewAlert(false);
    EXPECT_FALSE(defaults.shouldShowReviewAlert());

    EXPECT_FALSE(defaults.lastAskForReviewDate());
    EXPECT_FALSE(preferences.value("lastAskForReviewDate").isValid());
    // An optional date has no default to write back, so the unreadable string reads as no date and
    // stays stored.
    preferences.setValue("lastAskForReviewDate", QStringLiteral("yesterday"));
    EXPECT_FALSE(defaults.lastAskForReviewDate());
    EXPECT_EQ(preferences.value("lastAskForReviewDate"), QVariant(QStringLiteral("yesterday")));
    defaults.setLastAskForReviewDate(clock.now());
    EXPECT_EQ(defaults.lastAskForReviewDate(), clock.now());

    // The first reading fixes the installation date for good.
    const QDateTime installed = defaults.appInstallationDate();
    EXPECT_TRUE(installed.isValid());
    // After a day, a getter that took the current time on each read would return a later date.
    clock.advance(86400);
    EXPECT_EQ(defaults.appInstallationDate(), installed);

    EXPECT_TRUE(defaults.lastCheckedUpdatesVersion().isEmpty());
    defaults.setLastCheckedUpdatesVersion({"1.0.0", "1.1.0"});
    EXPECT_EQ(defaults.lastCheckedUpdatesVersion(), (QStringList{"1.0.0", "1.1.0"}));
}
