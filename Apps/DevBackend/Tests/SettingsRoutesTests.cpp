// The remote client settings of the development run: the backend answers the analytics service's
// flags request with an announcement (and a newer version only when the run asks for one), which the
// application's own settings rules read as the detail column's banners need them.
#include "DevBackendTestSupport.h"

#include "MurvaneCore/Version.h"
#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvanePlatform/Analytics/FeatureFlagProvider.h"
#include "MurvanePlatform/Analytics/ProductAnalyticsClient.h"
#include "MurvanePlatform/Fakes/FakeFeatureFlagProvider.h"

using namespace murvane;
using namespace murvane::test;

TEST_F(DevBackendTest, theFlagsRequestAnswersAnAnnouncementAndANewerVersionOnlyWhenAsked)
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
    // The build the run starts is the latest: no update is offered unless the run asks for one.
    EXPECT_FALSE(provider.featureFlagPayload(QStringLiteral("app_latest_version")))
            << "the development run names a newer version it was not asked for";
    EXPECT_FALSE(ClientSettings::updateInfo()) << "the development run offers an update that does not exist";
    ClientSettings::Testing::reset();

    // A tour of the update banner asks for one (--offer-update).
    backend.setOfferedUpdate(QStringLiteral("99.0.0"));
    const RawAnswer offering = raw("POST", QStringLiteral("analytics/decide/?v=3"),
                                   R"({"api_key":"development","distinct_id":"someone"})", std::nullopt);
    ASSERT_EQ(offering.status, 200) << offering.bytes.toStdString();
    const auto offered = decodeFeatureFlagPayloads(offering.bytes);
    ASSERT_TRUE(offered);
    for (const auto &[name, payload] : *offered)
        provider.setPayload(name, payload);
    provider.deliverFlags();
    const auto update = ClientSettings::updateInfo();
    ASSERT_TRUE(update) << "the update the run asked for is not offered";
    EXPECT_EQ(update->latestVersion, *Version::parse(QStringLiteral("99.0.0")));
    backend.setOfferedUpdate(QString());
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

// The Recording page's gated rows show in the development run: the flags turn speaker separation
// and auto-stop on and carry a meeting-detection configuration the application decodes.
TEST_F(DevBackendTest, theFlagsOpenTheRecordingPagesGatedRows)
{
    ASSERT_TRUE(opened);
    FakeFeatureFlagProvider provider;
    ScopedFeatureFlagProvider scoped(provider);
    ClientSettings::Testing::reset();
    EXPECT_FALSE(FeatureFlags::isDiarizationEnabled()) << "off without the answer";
    EXPECT_FALSE(ClientSettings::meetingDetectionConfig());
    ClientSettings::Testing::reset(); // the values read are kept until the flags change

    const RawAnswer answer = raw("POST", QStringLiteral("analytics/decide/?v=3"),
                                 R"({"api_key":"development","distinct_id":"someone"})", std::nullopt);
    ASSERT_EQ(answer.status, 200);
    const auto payloads = decodeFeatureFlagPayloads(answer.bytes);
    ASSERT_TRUE(payloads);
    EXPECT_FALSE(payloads->count(QStringLiteral("_comment")));
    for (const auto &[name, payload] : *payloads)
        provider.setPayload(name, payload);
    provider.deliverFlags();

    EXPECT_TRUE(FeatureFlags::isDiarizationEnabled());
    EXPECT_TRUE(ClientSettings::isAutoStopRecordingEnabled());
    const auto detection = ClientSettings::meetingDetectionConfig();
    ASSERT_TRUE(detection) << "the configuration decodes";
    EXPECT_EQ(detection->global.tracking_duration, 5);
    EXPECT_TRUE(detection->applications.count(QStringLiteral("zoom")));
    // The other flags of the run are still answered.
    EXPECT_TRUE(ClientSettings::systemAnnouncement());
    ClientSettings::Testing::reset();
}
