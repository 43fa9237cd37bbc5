// The meeting-detection and speaker-names configurations: formats, fallbacks, bounds and lookups.
#include "MurvaneCore/MeetingDetectionConfigModel.h"
#include "MurvaneCore/RemoteConfigDecoding.h"
#include "MurvaneCore/SpeakerNamesConfigModel.h"

#include <gtest/gtest.h>

using namespace murvane;

namespace {

// Decodes small inline JSON texts and checks which damage is tolerated and which rejects the whole
// text. detection() and speakers() supply the parts their models cannot do without, so that a test
// spells out only what it varies. Broken optional fields and entries are replaced or dropped, and
// in the meeting-detection tests they are counted by an IssueCollector; a broken required part
// throws DecodingError. Getters such as pollInterval() then give the resolved value, with
// fallbacks and bounds applied.
json::Decoder doc(const char *text)
{
    return json::Decoder::parse(QByteArray(text));
}

// A bare member without the outer braces, so that detection() can append more members to it.
constexpr const char *globalTiming = R"("global": {"tracking_cooldown": 30, "tracking_duration": 5, "reminder_cooldown": 15})";

// rest is pasted directly behind the global block, so it must be empty or begin with a comma.
MeetingDetectionConfigModel detection(const QString &rest)
{
    return doc(QStringLiteral("{%1%2}").arg(QString::fromUtf8(globalTiming), rest).toUtf8().constData()).decode<MeetingDetectionConfigModel>();
}

TEST(MeetingDetectionConfigTest, ResolvedValuesFallBackWithinTheirOwnEntry)
{
    const auto model = detection(QStringLiteral(R"(, "applications": {"zoom": {"tracking_cooldown": 1, "tracking_duration": 2,
        "reminder_cooldown": 3, "dismiss_cooldown": 300}, "Zoom2": null})"));
    // The map holds optionals: a null entry such as "Zoom2" keeps its key but has no value, so
    // dereference only entries known to be readable.
    const auto &zoom = *model.applications.at(QStringLiteral("zoom"));
    EXPECT_DOUBLE_EQ(zoom.dismissUserClosedCooldown(), 300);
    // No cooldown of its own is given for a start or a recording stop, so both take the entry's
    // dismiss_cooldown of 300. The app-switch cooldown does not follow it and stays at 60.
    EXPECT_DOUBLE_EQ(zoom.startedCooldown(), 300);
    EXPECT_DOUBLE_EQ(zoom.recordingStopCooldown(), 300);
    EXPECT_DOUBLE_EQ(zoom.switchAppCooldown(), 60);
    EXPECT_EQ(zoom.dailyReminderCap(), 5);
    EXPECT_FALSE(model.applications.at(QStringLiteral("Zoom2")));
    // global sets no dismiss_cooldown, so the stop cooldown ends at its built-in 600; zoom's 300
    // has no effect here.
    EXPECT_DOUBLE_EQ(model.global.recordingStopCooldown(), 600);
    EXPECT_FALSE(model.browser_patterns);
}

TEST(MeetingDetectionConfigTest, BrokenFieldsTakeTheirFallbackAndKeepTheRest)
{
    struct Case { const char *global; double recordingStop; qint64 cap; int issues; };
    // Zero is a real value, not a missing one, so 0 stays 0. A null takes the fallback silently,
    // while a wrong type takes it and counts as an issue: "soon" and 2.5 make two. In the last row
    // the stop cooldown follows the dismiss value 120, and the cap "3" is not converted from text,
    // so it becomes 5.
    const Case cases[] = {
        {R"("recording_stop_cooldown": 0)", 0, 5, 0},
        {R"("recording_stop_cooldown": null, "daily_reminder_cap": 0)", 600, 0, 0},
        {R"("recording_stop_cooldown": "soon", "daily_reminder_cap": 2.5)", 600, 5, 2},
        {R"("dismiss_cooldown": 120, "daily_reminder_cap": "3")", 120, 5, 1},
    };
    for (const Case &c : cases) {
        // The collector is not handed to the decoder; it gathers what is reported while it exists.
        // It must therefore be created before decode(), and anew for each case so that counts do
        // not add up.
        RemoteConfig::IssueCollector issues;
        const QString text = QStringLiteral(R"({"global": {"tracking_cooldown": 30, "tracking_duration": 5, "reminder_cooldown": 15, %1}})")
                                 .arg(QString::fromUtf8(c.global));
        const auto model = doc(text.toUtf8().constData()).decode<MeetingDetectionConfigModel>();
        EXPECT_DOUBLE_EQ(model.global.recordingStopCooldown(), c.recordingStop) << c.global;
        EXPECT_EQ(model.global.dailyReminderCap(), c.cap) << c.global;
        EXPECT_DOUBLE_EQ(model.global.tracking_duration, 5) << c.global;
        EXPECT_EQ(issues.issues().size(), c.issues) << c.global;
    }
}

TEST(MeetingDetectionConfigTest, BrokenEntriesDoNotThrowAwayTheConfiguration)
{
    RemoteConfig::IssueCollector issues;
    const auto model = detection(QStringLiteral(R"(, "applications": {"Teams": {"tracking_duration": 2}, "Slack": null, "Meet": 7},
        "browser_patterns": {"meet": [{"value": "meet.google.com"}, {"kind": "Prefix", "value": "x"}, {"kind": "regex"},
                                      {"kind": "prefix", "value": "zoom.us/j"}]})"));
    // All three keys remain, even Teams, which lacks two timings, and Meet, which is a number.
    EXPECT_EQ(model.applications.size(), 3u);
    EXPECT_FALSE(model.applications.at(QStringLiteral("Teams"))) << "an unreadable entry is timed with global";
    const auto &patterns = model.browser_patterns->at(QStringLiteral("meet"));
    // Two of the four survive: the one without a kind, read as contains, and the last. "Prefix" is
    // dropped because kinds are case-sensitive, and the regex because it has no value.
    ASSERT_EQ(patterns.size(), 2);
    EXPECT_EQ(patterns[0].kind, MeetingDetectionConfigModel::BrowserPatternEntry::Kind::contains);
    EXPECT_EQ(patterns[1].kind, MeetingDetectionConfigModel::BrowserPatternEntry::Kind::prefix);
    // Teams, Meet and the two dropped patterns make four; the null Slack entry is not an issue.
    EXPECT_EQ(issues.issues().size(), 4);

    EXPECT_TRUE(detection(QString()).applications.empty()) << "no applications: none timed";
    // Unlike an application entry, global has nothing to fall back on: leaving it out, or just its
    // tracking_cooldown, rejects the whole configuration.
    EXPECT_THROW(doc(R"({"applications": {}})").decode<MeetingDetectionConfigModel>(), json::DecodingError);
    EXPECT_THROW(doc(R"({"global": {"tracking_duration": 5, "reminder_cooldown": 15}})").decode<MeetingDetectionConfigModel>(),
                 json::DecodingError);
}

TEST(MeetingDetectionConfigTest, PatternEntriesCompareByKindAndValue)
{
    using Entry = MeetingDetectionConfigModel::BrowserPatternEntry;
    const Entry a{Entry::Kind::prefix, QStringLiteral("x")};
    EXPECT_EQ(a, (Entry{Entry::Kind::prefix, QStringLiteral("x")}));
    // Equal entries must hash alike, or hashed containers would fail to find them.
    EXPECT_EQ(qHash(a), qHash(Entry{Entry::Kind::prefix, QStringLiteral("x")}));
    EXPECT_NE(a, (Entry{Entry::Kind::regex, QStringLiteral("x")}));
}

TEST(MeetingDetectionConfigTest, BuiltInConfiguration)
{
    const auto model = MeetingDetectionConfigModel::defaultConfig();
    EXPECT_DOUBLE_EQ(model.global.dismissUserClosedCooldown(), 900);
    EXPECT_DOUBLE_EQ(model.global.startedCooldown(), 30);
    EXPECT_TRUE(model.applications.contains(QStringLiteral("FaceTime")));
    EXPECT_TRUE(model.applications.contains(QStringLiteral("slack")));
}

constexpr const char *readerRules = R"({"signal": "active_speaker", "container": [{"role": "AXGroup"}],
    "participant": {"role": "AXRow"}, "name_attributes": ["title", "value"]})";

// As with detection(), rest must be empty or start with a comma.
SpeakerNamesConfigModel speakers(const QString &rest)
{
    return doc(QStringLiteral(R"({"enabled": true%1})").arg(rest).toUtf8().constData()).decode<SpeakerNamesConfigModel>();
}

TEST(SpeakerNamesConfigTest, TuningValuesAreBounded)
{
    struct Case { const char *field; double poll; double lead; double speech; double share; double margin; };
    // The first row shows the defaults. Milliseconds become seconds and are then bounded: a poll
    // of 100 ms is 0.1 s and is raised to 0.25, while 10000 ms is 10 s and is lowered to 5. Shares
    // stay within 0 to 1 and margins do not go below 1. Wrong types and nulls give the default,
    // not a bound.
    const Case cases[] = {
        {"", 0.5, 0, 3, 0.5, 1.5},
        {R"(, "poll_ms": 100, "lead_compensation_ms": -200, "min_named_speech_sec": -1, "min_share": 1.5, "min_margin": 0.5)", 0.25, 0, 0, 1, 1},
        {R"(, "poll_ms": 10000, "lead_compensation_ms": 7000, "min_share": -0.1)", 5, 5, 3, 0, 1.5},
        {R"(, "poll_ms": 0, "lead_compensation_ms": "x", "min_share": null)", 0.25, 0, 3, 0.5, 1.5},
    };
    for (const Case &c : cases) {
        const auto model = speakers(QString::fromUtf8(c.field));
        EXPECT_DOUBLE_EQ(model.pollInterval(), c.poll) << c.field;
        EXPECT_DOUBLE_EQ(model.leadCompensation(), c.lead) << c.field;
        EXPECT_DOUBLE_EQ(model.minNamedSpeechSeconds(), c.speech) << c.field;
        EXPECT_DOUBLE_EQ(model.minShare(), c.share) << c.field;
        EXPECT_DOUBLE_EQ(model.minMargin(), c.margin) << c.field;
    }
}

TEST(SpeakerNamesConfigTest, ApplicationLookup)
{
    // arg() replaces every %1, so one call fills in the reader of all four entries that have one.
    const auto model = speakers(QStringLiteral(R"(, "apps": {
        "zoom": {"enabled": true, "reader": %1},
        "teams": {"enabled": false, "reader": %1},
        "slack": {"enabled": true},
        "Zoom": {"enabled": true, "reader": %1},
        "webex": {"reader": %1}})").arg(QString::fromUtf8(readerRules)));
    // app() gives an entry only if it is enabled and has a reader: teams fails the first
    // condition, slack the second.
    EXPECT_TRUE(model.app(QStringLiteral("zoom")));
    EXPECT_FALSE(model.app(QStringLiteral("teams")));
    EXPECT_FALSE(model.app(QStringLiteral("slack")));
    EXPECT_FALSE(model.app(QStringLiteral("webex"))) << "an entry without its switch is dropped";
    // zoom and Zoom are separate keys; with teams and slack that makes four.
    EXPECT_EQ(model.apps->size(), 4u);
    const auto rules = *model.app(QStringLiteral("zoom"))->reader;
    EXPECT_EQ(rules.signal, AXReaderRules::Signal::activeSpeaker);
    // The rules name no max_depth, so this is the default.
    EXPECT_EQ(rules.maxDepth(), 25);
    EXPECT_EQ(doc(readerRules).decode<AXReaderRules>().encode(), rules.encode());
}

TEST(SpeakerNamesConfigTest, ReaderRulesFormat)
{
    // The signal must be spelled as in the format, per_participant; unlike an unknown name
    // attribute, an unknown signal is an error.
    EXPECT_THROW(doc(R"({"signal": "perParticipant", "container": [], "participant": {}, "name_attributes": []})").decode<AXReaderRules>(),
                 json::DecodingError);
    EXPECT_THROW(doc(R"({"signal": "active_speaker", "container": [{"role": 1}], "participant": {}, "name_attributes": []})").decode<AXReaderRules>(),
                 json::DecodingError) << "a container step is never dropped";
    const auto rules = doc(R"({"signal": "per_participant", "container": [], "participant": {"dom_class": "p"},
        "name_attributes": ["title", "label"], "max_depth": 100})").decode<AXReaderRules>();
    EXPECT_TRUE(rules.container.isEmpty());
    // "label" is not a known attribute and is dropped, leaving the title.
    EXPECT_EQ(rules.name_attributes, QList<AXReaderRules::TextAttribute>{AXReaderRules::TextAttribute::title});
    // The depth is held between 1 and 40, so 100 becomes 40 and, below, 0 becomes 1.
    EXPECT_EQ(rules.maxDepth(), 40);
    EXPECT_EQ(doc(R"({"signal": "active_speaker", "container": [], "participant": {}, "name_attributes": [], "max_depth": 0})")
                  .decode<AXReaderRules>().maxDepth(), 1);
}

TEST(SpeakerNamesConfigTest, VersionBounds)
{
    // Filled by position: the second member is the lowest version allowed and the third the
    // highest. Both bounds are inclusive, and missing parts count as zero, so 6.0 equals 6.0.0.
    SpeakerNamesConfigModel::App app{true, QStringLiteral("6.0"), std::nullopt, std::nullopt, std::nullopt};
    EXPECT_TRUE(app.allowsVersion(QStringLiteral("6.0")));
    EXPECT_TRUE(app.allowsVersion(QStringLiteral("6.0.0")));
    EXPECT_FALSE(app.allowsVersion(QStringLiteral("5.17.11 (28340)")));
    // Once a bound is set, a version that is absent or cannot be read is refused.
    EXPECT_FALSE(app.allowsVersion(std::nullopt));
    EXPECT_FALSE(app.allowsVersion(QStringLiteral("beta 7")));
    app = {true, std::nullopt, QStringLiteral("6.2"), std::nullopt, std::nullopt};
    EXPECT_TRUE(app.allowsVersion(QStringLiteral("6.2.0")));
    EXPECT_FALSE(app.allowsVersion(QStringLiteral("6.2.1")));
    // A bound that cannot be read restricts nothing, so even 1.0 passes.
    app = {true, QStringLiteral("latest"), std::nullopt, std::nullopt, std::nullopt};
    EXPECT_TRUE(app.allowsVersion(QStringLiteral("1.0")));
    app = {true, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_TRUE(app.allowsVersion(std::nullopt));
}

} // namespace
