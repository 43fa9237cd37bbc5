// The remote client settings of the development run: the backend answers the analytics service's
// flags request with an announcement and a newer version, which the application's own settings
// rules read as the detail column's banners need them.
#include "DevBackendTestSupport.h"

#include "MurvaneCore/Version.h"
#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvanePlatform/Analytics/FeatureFlagProvider.h"
#include "MurvanePlatform/Analytics/ProductAnalyticsClient.h"
#include "MurvanePlatform/Fakes/FakeFeatureFlagProvider.h"

using namespace murvane;
using namespace murvane::test;

TEST_F(DevBackendTest, theFlagsRequestAnswersAnAnnouncementAndANewerVersion)
{
    ASSERT_TRUE(opened);
    // As the analytics client asks: no bearer token, the project key in the body.
    const RawAnswer answer = raw("POST", QStringLiteral("analytics/decide/?v=3"),
                                 R"({"api_key":"development","distinct_id":"someone"})", std::nullopt);
    ASSERT_EQ(answer.status, 200) << answer.bytes.toStdString();
    const auto payloads = decodeFeatureFlagPayloads(answer.bytes);
    ASSERT_TRUE(payloads);
    EXPECT_FALSE(payloads->count(QStringLiteral("_comment")));

    FakeFeatureFlagProvider provider;
    ScopedFeatureFlagProvider scoped(provider);
    ClientSettings::Testing::reset();
    for (const auto &[name, payload] : *payloads)
        provider.setPayload(name, payload);
    provider.deliverFlags();

    const auto announcement = ClientSettings::systemAnnouncement();
    ASSERT_TRUE(announcement);
    EXPECT_FALSE(announcement->title.isEmpty());
    EXPECT_FALSE(announcement->message.isEmpty());
    ASSERT_TRUE(announcement->buttonUrl);
    EXPECT_EQ(announcement->buttonUrl->scheme(), QStringLiteral("https"));
    EXPECT_TRUE(announcement->buttonTitle);
    const auto latest = Version::parse(provider.featureFlagPayload(QStringLiteral("app_latest_version"))
                                               ->toObject()
                                               .value(QStringLiteral("any"))
                                               .toString());
    ASSERT_TRUE(latest);
    EXPECT_TRUE(Version::current().withoutIdentifiers() < *latest);
    ClientSettings::Testing::reset();

    // The events the development run's client may send are taken.
    EXPECT_EQ(raw("POST", QStringLiteral("analytics/batch/"), R"({"api_key":"development","batch":[]})", std::nullopt).status,
              200);
}

// The onboarding a fresh profile meets: the film unless the run asks for the step-by-step flow.
TEST_F(DevBackendTest, theFlagsPickTheFilmUnlessTheRunAsksForTheSteps)
{
    ASSERT_TRUE(opened);
    FakeFeatureFlagProvider provider;
    ScopedFeatureFlagProvider scoped(provider);
    for (const bool steps : {false, true}) {
        backend.setJourneyOnboarding(!steps);
        const RawAnswer answer = raw("POST", QStringLiteral("analytics/decide/?v=3"),
                                     R"({"api_key":"development","distinct_id":"someone"})", std::nullopt);
        ASSERT_EQ(answer.status, 200);
        const auto payloads = decodeFeatureFlagPayloads(answer.bytes);
        ASSERT_TRUE(payloads);
        ClientSettings::Testing::reset();
        for (const auto &[name, payload] : *payloads)
            provider.setPayload(name, payload);
        provider.deliverFlags();
        EXPECT_EQ(ClientSettings::isJourneyOnboardingEnabled(), !steps) << steps;
    }
    ClientSettings::Testing::reset();
}
