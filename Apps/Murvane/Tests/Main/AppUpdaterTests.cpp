// Update announcements: the newest version of the allowed channels, checked at start and every four
// hours; a build without an update address does not start.
#include "Murvane/AppServices/AppUpdater.h"

#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/HttpServer.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace murvane;

// Runs the updater against a loopback server whose JSON feed gives one version per channel.
// start() either refuses by returning false or sends a first check, whose answer comes later
// through the event loop; the tests therefore wait on the server's request count and then on the
// pending version. The scheduler is moved by hand, so the repeated check needs no real waiting.
TEST(AppUpdater, AnnouncesTheNewestAllowedVersion)
{
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    ManualScheduler scheduler;
    ScopedScheduler scopedScheduler(scheduler);
    test::HttpServer feed;
    feed.on("GET", "/feed.json", test::HttpReply::json(200, R"({"stable": "1.2.0", "beta": "1.3.0-beta.1"})"));

    // With beta allowed, 1.3.0-beta.1 wins because it ranks above 1.2.0. A current version equal
    // to the stable one, or newer as 2.0.0 is, leaves nothing pending.
    const struct
    {
        bool beta;
        const char *current;
        std::optional<QString> pending;
    } cases[] = {
            {false, "1.0.0", QStringLiteral("1.2.0")},
            {true, "1.0.0", QStringLiteral("1.3.0-beta.1")},
            {false, "1.2.0", std::nullopt},
            {false, "2.0.0", std::nullopt},
    };
    for (const auto &c : cases) {
        preferences.setValue(AppUpdater::receiveBetaUpdatesKey, c.beta);
        AppUpdater updater({.feed = feed.url("/feed.json"), .current = *Version::parse(c.current)});
        EXPECT_EQ(updater.receiveBetaUpdates(), c.beta);
        EXPECT_FALSE(updater.canCheckForUpdates());
        // The feed is shared by the cases and its count keeps growing, so each case waits for one
        // more than it found.
        const int before = feed.requestCount();
        ASSERT_TRUE(updater.start());
        EXPECT_TRUE(updater.canCheckForUpdates());
        ASSERT_TRUE(feed.waitForRequests(before + 1, 60000));
        // A request reaching the server does not mean its answer has been read. Where no update is
        // expected there is no change to wait for, so the event loop just runs briefly.
        if (c.pending)
            ASSERT_TRUE(test::waitUntil([&] { return updater.pendingUpdateVersion().has_value(); }, 60000));
        else
            QTest::qWait(50);
        EXPECT_EQ(updater.pendingUpdateVersion(), c.pending) << c.current;
    }

    // Every four hours, another check.
    AppUpdater updater({.feed = feed.url("/feed.json"), .current = Version(1, 0, 0)});
    ASSERT_TRUE(updater.start());
    const int afterStart = feed.requestCount() + 1;
    ASSERT_TRUE(feed.waitForRequests(afterStart, 60000));
    // If the four cases made one request each, start's check is the fifth and this one the sixth.
    scheduler.advance(AppUpdater::checkInterval);
    ASSERT_TRUE(feed.waitForRequests(afterStart + 1, 60000));
}

TEST(AppUpdater, BetaPreferenceAndMissingAddress)
{
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    EXPECT_EQ(AppUpdater::allowedChannels(), QStringList{"stable"});
    AppUpdater updater(AppUpdater::Options{});
    // The spy has to be connected before the preference changes, or the signal would be missed.
    QSignalSpy spy(&updater, &AppUpdater::receiveBetaUpdatesChanged);
    updater.setReceiveBetaUpdates(true);
    EXPECT_EQ(preferences.value(AppUpdater::receiveBetaUpdatesKey), QVariant(true));
    EXPECT_EQ(AppUpdater::allowedChannels(), (QStringList{"stable", "beta"}));
    EXPECT_EQ(spy.count(), 1);
    // Empty options carry no feed address, so start() refuses even with beta updates switched on.
    EXPECT_FALSE(updater.start());
    EXPECT_FALSE(updater.canCheckForUpdates());
}

// Against the local development backend (`make run`) the updater asks nobody.
TEST(AppUpdater, LocalServerModeAsksNobody)
{
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    ManualScheduler scheduler;
    ScopedScheduler scopedScheduler(scheduler);
    test::HttpServer feed;
    feed.on("GET", "/feed.json", test::HttpReply::json(200, R"({"stable": "9.0.0"})"));
    preferences.setValue(QStringLiteral("stagingEnvironment"), QStringLiteral("local"));
    // The feed address is usable and 9.0.0 is newer than 1.0.0, so the refusal can only come from
    // the local environment setting.
    AppUpdater updater({.feed = feed.url("/feed.json"), .current = Version(1, 0, 0)});
    EXPECT_FALSE(updater.start());
    EXPECT_FALSE(updater.canCheckForUpdates());
    // Passing a whole interval shows that no repeating check was scheduled either; the short wait
    // after it lets a stray request arrive and be counted.
    scheduler.advance(AppUpdater::checkInterval);
    QTest::qWait(100);
    EXPECT_EQ(feed.requestCount(), 0);
}
