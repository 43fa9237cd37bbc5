// Links of the application's schemes to destinations, in the release flavour of the tests.
#include "MurvaneNavigation/DeepLink.h"
#include "MurvaneNavigation/Router.h"

#include "MurvanePlatform/Fakes/FakeSystemLog.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <gtest/gtest.h>

using namespace murvane;

TEST(DeepLink, PathComponentsAndQueryValues)
{
    EXPECT_EQ(DeepLink::pathComponents(QUrl("murvane://recording?recording_id=42")), QStringList{"recording"});
    EXPECT_EQ(DeepLink::pathComponents(QUrl("murvane://settings/general/")), (QStringList{"settings", "general"}));
    EXPECT_EQ(DeepLink::pathComponents(QUrl("recording")), QStringList{});
    // With a repeated key the first value wins, and percent escapes are decoded.
    EXPECT_EQ(DeepLink::queryValue(QUrl("murvane://recap?recap_id=7&recap_id=8"), "recap_id"), QStringLiteral("7"));
    EXPECT_EQ(DeepLink::queryValue(QUrl("murvane://recap?recap_id=a%20b"), "recap_id"), QStringLiteral("a b"));
    // A key followed by "=" is present with an empty value, while a bare key counts as absent. Key
    // names are case-sensitive.
    EXPECT_EQ(DeepLink::queryValue(QUrl("murvane://recap?recap_id="), "recap_id"), QString());
    EXPECT_FALSE(DeepLink::queryValue(QUrl("murvane://recap?recap_id"), "recap_id"));
    EXPECT_FALSE(DeepLink::queryValue(QUrl("murvane://recap?Recap_id=1"), "recap_id"));
}

TEST(DeepLink, DestinationsOfLinks)
{
    const auto recording = Destination::push(PushDestination::recordingDetail("abc"));
    const auto permissions = Destination::sheet(SheetDestination::permissions());
    const struct
    {
        const char *link;
        std::optional<Destination> destination;
    } cases[] = {
            {"murvane://recording?recording_id=abc", recording},
            {"murvane.ai://recording?recording_id=abc", recording},
            {"murvane://recording/extra?recording_id=abc", recording},
            {"murvane:///recording?recording_id=abc", recording},
            {"murvane://recording", std::nullopt},
            {"murvane://recording?id=abc", std::nullopt},
            {"murvane://recap?recap_id=7&recap_id=8", Destination::push(PushDestination::recapDetail("7"))},
            {"murvane://permissions", permissions},
            {"murvane://permission_reminder", permissions},
            {"murvane://permissions/extra", std::nullopt},
            {"murvane://settings", Destination::sheet(SheetDestination::settings())},
            {"murvane://settings?settings_tab=integrations",
             Destination::sheet(SheetDestination::settings(QStringLiteral("integrations")))},
            {"murvanedebug://recap?recap_id=7", std::nullopt},
            // Schemes are case-insensitive (RFC 3986): QUrl gives them in lower case.
            {"murvanex://recap?recap_id=7", std::nullopt},
            {"murvane:recap?recap_id=7", std::nullopt},
            {"murvane://reminder", std::nullopt},
            {"https://murvane.ai/recording?recording_id=abc", std::nullopt},
    };
    // Streams the link into the failure message, since the rows share one assertion.
    for (const auto &c : cases)
        EXPECT_EQ(DeepLink::destination(QUrl(QString::fromUtf8(c.link))), c.destination) << c.link;
}

TEST(DeepLink, HandleNavigatesOrFallsBack)
{
    // Declaration order matters: locals are destroyed in reverse, so the router logs its end while
    // the fake log is still installed, and each scope ends before the fake it refers to.
    FakeSystemLog log;
    ScopedSystemLog scopedLog(log);
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    Router router;
    QList<QUrl> fallbackSeen;
    auto fallback = [&](const QUrl &url) {
        fallbackSeen.append(url);
        return true;
    };
    // The router is never made active in this test, yet the link takes effect, so handle() does
    // not depend on activation as deepLinkOpen() does.
    EXPECT_TRUE(DeepLink::handle(QUrl("murvane://recap?recap_id=7"), router, fallback));
    EXPECT_EQ(router.selectedRecapId(), QStringLiteral("7"));
    EXPECT_TRUE(fallbackSeen.isEmpty());

    // A link with no destination goes to the fallback, whose true becomes the result. Without a
    // fallback the same link yields false.
    EXPECT_TRUE(DeepLink::handle(QUrl("murvane://reminder"), router, fallback));
    EXPECT_EQ(fallbackSeen, QList<QUrl>{QUrl("murvane://reminder")});
    EXPECT_FALSE(DeepLink::handle(QUrl("murvane://reminder"), router));
}
