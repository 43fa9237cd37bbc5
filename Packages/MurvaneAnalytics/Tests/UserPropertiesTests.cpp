// User properties, identify properties and the identification step.
#include "AnalyticsTestSupport.h"

#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvaneAnalytics/AnalyticsEnvironment.h"
#include "MurvaneAnalytics/UserProperties.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QSysInfo>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;

namespace {

// The joining time has 890 ms on purpose: the property is expected to end in whole seconds, as
// 05:06:07Z. No settings are filled in, which the test of absent settings relies on.
Authorized::MurvaneUser user()
{
    Authorized::MurvaneUser u;
    u.id = QStringLiteral("u-1");
    u.name = QStringLiteral("Ada");
    u.email = QStringLiteral("ada@example.com");
    u.joined = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
    return u;
}

class SetUpEnvironment final : public AnalyticsEnvironment
{
public:
    QString provider = QStringLiteral("system_speech");
    QString transcriptionProvider() const override { return provider; }
    bool hasCalendarAccess() const override { return true; }
    // These two connections decide several expected values: linear gives tasks_tools,
    // google_calendar gives the google part of calendars, and with nothing else connected
    // summary_tools and ai_models are absent. The icloud part goes with the calendar access
    // granted above.
    bool isConnected(Authorized::IntegrationProvider p) const override
    {
        return p == Authorized::IntegrationProvider::linear || p == Authorized::IntegrationProvider::google_calendar;
    }
    // The last field marks an all-day event. Only "a" and "c" are not all-day, so the monthly
    // count has to be 2.
    std::optional<QList<CalendarEvent>> eventsOfNextMonth() const override
    {
        return QList<CalendarEvent>{{QStringLiteral("a"), {}, {}, false},
                                    {QStringLiteral("b"), {}, {}, true},
                                    {QStringLiteral("c"), {}, {}, false}};
    }
};

} // namespace

TEST(UserProperties, AbsentSettingsAreLeftOut)
{
    const auto p = userProperties(user());
    EXPECT_EQ(p.value(QStringLiteral("user_joined")), QStringLiteral("2025-03-04T05:06:07Z"));
    // Not every missing setting is left out: occupation and audio retention are reported with a
    // default, whereas the three keys in the loop below must not appear at all.
    EXPECT_EQ(p.value(QStringLiteral("user_stngs_occupation")), QStringLiteral("other"));
    EXPECT_EQ(p.value(QStringLiteral("user_stngs_audio_retention")), QStringLiteral("7_day"));
    for (const char *key : {"user_stngs_summary_lang", "user_stngs_summary_length", "user_role"})
        EXPECT_FALSE(p.contains(QString::fromLatin1(key))) << key;
}

TEST(UserProperties, IdentifyPropertiesDescribeTheSetUpAndTheCalendarCountFollows)
{
    // The store starts empty, so meeting_detection and copilot_style below are the values reported
    // when the user has chosen nothing.
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    SetUpEnvironment environment;
    ScopedService<AnalyticsEnvironment> scoped(environment);

    const auto first = analyticsSuperProperties(user());
    EXPECT_EQ(first.value(QStringLiteral("transcription_provider")), QStringLiteral("system_speech"));
    // The model name is absent because the environment reports system_speech as its provider.
    EXPECT_FALSE(first.contains(QStringLiteral("whisper_model")));
    EXPECT_EQ(first.value(QStringLiteral("tasks_tools")), QStringLiteral("linear"));
    EXPECT_FALSE(first.contains(QStringLiteral("summary_tools")));
    EXPECT_FALSE(first.contains(QStringLiteral("ai_models")));
    EXPECT_EQ(first.value(QStringLiteral("calendars")), QStringLiteral("icloud|google"));
    EXPECT_EQ(first.value(QStringLiteral("meeting_detection")), QStringLiteral("true"));
    EXPECT_EQ(first.value(QStringLiteral("copilot_style")), QStringLiteral("notch"));
    EXPECT_EQ(first.value(QStringLiteral("user_id")), QStringLiteral("u-1"));
    EXPECT_FALSE(first.contains(QStringLiteral("microphone_name")));
    EXPECT_FALSE(first.value(QStringLiteral("osArch")).isEmpty());
    EXPECT_EQ(first.value(QStringLiteral("osArch")), QSysInfo::currentCpuArchitecture()) << "the real architecture";

    // The first identification reports the count of the last finished recount: none yet.
    ASSERT_TRUE(waitFor([] { return CalendarEventsCountCache::shared()->cachedMonthNonAllDayEventsCount() == 2; }));
    EXPECT_EQ(analyticsSuperProperties(user()).value(QStringLiteral("clndr_month_events_count")), QStringLiteral("2"));
}

TEST(UserProperties, IdentificationReachesTheAnalyticsOnceAMinuteWithQuizAnswersBesideTheUsersOwn)
{
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    // The quiz answers are stored as one map under a single key. user_name is also a property of
    // the user and quiz_team_size is not, so the map covers both a collision and an addition. It
    // must be stored before the first identification, whose properties are checked.
    preferences.setValue(QStringLiteral("profile_quizUserProperties"),
                         QVariantMap{{QStringLiteral("user_name"), QStringLiteral("From quiz")},
                                     {QStringLiteral("quiz_team_size"), QStringLiteral("2-10")}});
    FakeClock clock;
    // The fake clock is installed before the first identification, so that the minute is measured
    // on it from the start.
    ScopedClock scopedClock(clock);
    ScopedRecordingTracker tracker;
    AnalyticsIdentification identification;
    identification.identify(user());
    // Traced in seconds: the call at 0 goes out, the one at 59 is too early, and the one at 61
    // goes out and starts a new minute.
    clock.advance(59);
    identification.identify(user());
    clock.advance(2);
    identification.identify(user());
    // A clock set back by less than a minute from the last identification is still within the minute.
    clock.setNow(clock.now().addSecs(-30));
    // The clock now stands at 31 s, 30 s before the last identification at 61 s. The distance
    // counts in either direction, so this call is held back too.
    identification.identify(user());
    const auto calls = tracker.tool->calls();
    ASSERT_EQ(calls.size(), 2u) << "identified at 0 s and 61 s only";
    EXPECT_EQ(calls[0].userInfo.value(QStringLiteral("user_name")), QStringLiteral("Ada"))
            << "the user's own property wins over a quiz answer with the same key";
    EXPECT_EQ(calls[0].userInfo.value(QStringLiteral("quiz_team_size")), QStringLiteral("2-10"))
            << "a quiz answer the user's properties lack is added";
}
