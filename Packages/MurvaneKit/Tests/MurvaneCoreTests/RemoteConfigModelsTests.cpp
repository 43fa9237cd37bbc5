// The meeting-detection and speaker-names configurations: formats, all-or-nothing decoding,
// fallbacks, bounds and lookups.
#include "MurvaneCore/MeetingDetectionConfigModel.h"
#include "MurvaneCore/SpeakerNamesConfigModel.h"

#include <gtest/gtest.h>

using namespace murvane;

namespace {

json::Decoder doc(const char *text)
{
    return json::Decoder::parse(QByteArray(text));
}

constexpr const char *globalTiming = R"("global": {"tracking_cooldown": 30, "tracking_duration": 5, "reminder_cooldown": 15})";

MeetingDetectionConfigModel detection(const QString &rest)
{
    return doc(QStringLiteral("{%1%2}").arg(QString::fromUtf8(globalTiming), rest).toUtf8().constData()).decode<MeetingDetectionConfigModel>();
}

TEST(MeetingDetectionConfigTest, ResolvedValuesFallBackWithinTheirOwnEntry)
{
    const auto model = detection(QStringLiteral(R"(, "applications": {"zoom": {"tracking_cooldown": 1, "tracking_duration": 2,
        "reminder_cooldown": 3, "dismiss_cooldown": 300}, "Zoom2": null})"));
    const auto &zoom = *model.applications.at(QStringLiteral("zoom"));
    EXPECT_DOUBLE_EQ(zoom.dismissUserClosedCooldown(), 300);
    EXPECT_DOUBLE_EQ(zoom.startedCooldown(), 300);
    EXPECT_DOUBLE_EQ(zoom.recordingStopCooldown(), 300);
    EXPECT_DOUBLE_EQ(zoom.switchAppCooldown(), 60);
    EXPECT_EQ(zoom.dailyReminderCap(), 5);
    EXPECT_FALSE(model.applications.at(QStringLiteral("Zoom2")));
    EXPECT_DOUBLE_EQ(model.global.recordingStopCooldown(), 600);
    EXPECT_FALSE(model.browser_patterns);
}

TEST(MeetingDetectionConfigTest, OptionalValuesMissingOrNullTakeTheirFallback)
{
    struct Case { const char *global; double recordingStop; qint64 cap; };
    const Case cases[] = {
        {R"("recording_stop_cooldown": 0)", 0, 5},
        {R"("recording_stop_cooldown": null, "daily_reminder_cap": 0)", 600, 0},
        {R"("dismiss_cooldown": 120, "daily_reminder_cap": null)", 120, 5},
    };
    for (const Case &c : cases) {
        const QString text = QStringLiteral(R"({"global": {"tracking_cooldown": 30, "tracking_duration": 5, "reminder_cooldown": 15, %1},
            "applications": {}})").arg(QString::fromUtf8(c.global));
        const auto decoded = doc(text.toUtf8().constData()).decode<MeetingDetectionConfigModel>();
        EXPECT_DOUBLE_EQ(decoded.global.recordingStopCooldown(), c.recordingStop) << c.global;
        EXPECT_EQ(decoded.global.dailyReminderCap(), c.cap) << c.global;
        EXPECT_DOUBLE_EQ(decoded.global.tracking_duration, 5) << c.global;
    }
}

TEST(MeetingDetectionConfigTest, AnyBrokenMemberFailsTheWholeConfiguration)
{
    const QString timing = QStringLiteral(R"("tracking_cooldown": 1, "tracking_duration": 2, "reminder_cooldown": 3)");
    struct Case { const char *name; QString json; };
    const Case cases[] = {
        {"applications missing", QStringLiteral(R"({"global": {%1}})").arg(timing)},
        {"applications null", QStringLiteral(R"({"global": {%1}, "applications": null})").arg(timing)},
        {"applications not a map", QStringLiteral(R"({"global": {%1}, "applications": []})").arg(timing)},
        {"global missing", QStringLiteral(R"({"applications": {}})")},
        {"required duration missing", QStringLiteral(R"({"global": {"tracking_duration": 5, "reminder_cooldown": 15}, "applications": {}})")},
        {"required duration null", QStringLiteral(R"({"global": {"tracking_cooldown": null, "tracking_duration": 5, "reminder_cooldown": 15},
            "applications": {}})")},
        {"required duration a text", QStringLiteral(R"({"global": {"tracking_cooldown": "30", "tracking_duration": 5, "reminder_cooldown": 15},
            "applications": {}})")},
        {"optional duration a text", QStringLiteral(R"({"global": {%1, "recording_stop_cooldown": "soon"}, "applications": {}})").arg(timing)},
        {"fractional cap", QStringLiteral(R"({"global": {%1, "daily_reminder_cap": 2.5}, "applications": {}})").arg(timing)},
        {"application entry without tracking_cooldown",
         QStringLiteral(R"({"global": {%1}, "applications": {"Teams": {"tracking_duration": 2, "reminder_cooldown": 3}}})").arg(timing)},
        {"application entry a number", QStringLiteral(R"({"global": {%1}, "applications": {"Meet": 7}})").arg(timing)},
        {"pattern kind in capitals",
         QStringLiteral(R"({"global": {%1}, "applications": {}, "browser_patterns": {"meet": [{"kind": "Prefix", "value": "x"}]}})").arg(timing)},
        {"pattern without value",
         QStringLiteral(R"({"global": {%1}, "applications": {}, "browser_patterns": {"meet": [{"kind": "regex"}]}})").arg(timing)},
        {"pattern list null", QStringLiteral(R"({"global": {%1}, "applications": {}, "browser_patterns": {"meet": null}})").arg(timing)},
        {"patterns not a list", QStringLiteral(R"({"global": {%1}, "applications": {}, "browser_patterns": {"meet": "x"}})").arg(timing)},
    };
    for (const Case &c : cases)
        EXPECT_THROW(doc(c.json.toUtf8().constData()).decode<MeetingDetectionConfigModel>(), json::DecodingError) << c.name;
}

TEST(MeetingDetectionConfigTest, ApplicationsAndPatterns)
{
    const auto model = detection(QStringLiteral(R"(, "applications": {"Slack": null},
        "browser_patterns": {"meet": [{"value": "meet.google.com"}, {"kind": "prefix", "value": "zoom.us/j"}]})"));
    EXPECT_FALSE(model.applications.at(QStringLiteral("Slack"))) << "null lists the application, timed with global";
    const auto &patterns = model.browser_patterns->at(QStringLiteral("meet"));
    ASSERT_EQ(patterns.size(), 2);
    EXPECT_EQ(patterns[0].kind, MeetingDetectionConfigModel::BrowserPatternEntry::Kind::contains);
    EXPECT_EQ(patterns[1].kind, MeetingDetectionConfigModel::BrowserPatternEntry::Kind::prefix);
    EXPECT_TRUE(detection(QStringLiteral(R"(, "applications": {})")).applications.empty()) << "an empty map times nothing";
}

TEST(MeetingDetectionConfigTest, BuiltInConfigurationReadsBackFromItsJsonForm)
{
    const auto builtIn = MeetingDetectionConfigModel::defaultConfig();
    QJsonObject applications;
    for (const auto &[name, config] : builtIn.applications)
        applications.insert(name, config ? config->encode() : QJsonValue(QJsonValue::Null));
    const QJsonObject object{{QStringLiteral("global"), builtIn.global.encode()}, {QStringLiteral("applications"), applications}};
    const auto decoded = json::Decoder(object).decode<MeetingDetectionConfigModel>();
    EXPECT_EQ(decoded.global.encode(), builtIn.global.encode());
    EXPECT_EQ(decoded.applications.size(), 2u);
    EXPECT_FALSE(decoded.applications.at(QStringLiteral("slack")));
}

TEST(MeetingDetectionConfigTest, PatternEntriesCompareByKindAndValue)
{
    using Entry = MeetingDetectionConfigModel::BrowserPatternEntry;
    const Entry a{Entry::Kind::prefix, QStringLiteral("x")};
    EXPECT_EQ(a, (Entry{Entry::Kind::prefix, QStringLiteral("x")}));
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

SpeakerNamesConfigModel speakers(const QString &rest)
{
    return doc(QStringLiteral(R"({"enabled": true%1})").arg(rest).toUtf8().constData()).decode<SpeakerNamesConfigModel>();
}

TEST(SpeakerNamesConfigTest, TuningValuesAreBounded)
{
    struct Case { const char *field; double poll; double lead; double speech; double share; double margin; };
    const Case cases[] = {
        {"", 0.5, 0, 3, 0.5, 1.5},
        {R"(, "poll_ms": 100, "lead_compensation_ms": -200, "min_named_speech_sec": -1, "min_share": 1.5, "min_margin": 0.5)", 0.25, 0, 0, 1, 1},
        {R"(, "poll_ms": 10000, "lead_compensation_ms": 7000, "min_share": -0.1)", 5, 5, 3, 0, 1.5},
        {R"(, "poll_ms": 0, "lead_compensation_ms": null, "min_share": null)", 0.25, 0, 3, 0.5, 1.5},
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
    const auto model = speakers(QStringLiteral(R"(, "apps": {
        "zoom": {"enabled": true, "reader": %1},
        "teams": {"enabled": false, "reader": %1},
        "slack": {"enabled": true},
        "Zoom": {"enabled": true, "reader": %1}})").arg(QString::fromUtf8(readerRules)));
    EXPECT_TRUE(model.app(QStringLiteral("zoom")));
    EXPECT_FALSE(model.app(QStringLiteral("teams")));
    EXPECT_FALSE(model.app(QStringLiteral("slack")));
    EXPECT_EQ(model.apps->size(), 4u);
    const auto rules = *model.app(QStringLiteral("zoom"))->reader;
    EXPECT_EQ(rules.signal, AXReaderRules::Signal::activeSpeaker);
    EXPECT_EQ(rules.maxDepth(), 25);
    EXPECT_EQ(doc(readerRules).decode<AXReaderRules>().encode(), rules.encode());
}

TEST(SpeakerNamesConfigTest, ReaderRulesFormat)
{
    EXPECT_THROW(doc(R"({"signal": "perParticipant", "container": [], "participant": {}, "name_attributes": []})").decode<AXReaderRules>(),
                 json::DecodingError);
    EXPECT_THROW(doc(R"({"signal": "active_speaker", "container": [{"role": 1}], "participant": {}, "name_attributes": []})").decode<AXReaderRules>(),
                 json::DecodingError) << "a container step is never dropped";
    const auto rules = doc(R"({"signal": "per_participant", "container": [], "participant": {"dom_class": "p"},
        "name_attributes": ["title"], "max_depth": 100})").decode<AXReaderRules>();
    EXPECT_TRUE(rules.container.isEmpty());
    EXPECT_EQ(rules.name_attributes, QList<AXReaderRules::TextAttribute>{AXReaderRules::TextAttribute::title});
    EXPECT_EQ(rules.maxDepth(), 40);
    EXPECT_EQ(doc(R"({"signal": "active_speaker", "container": [], "participant": {}, "name_attributes": [], "max_depth": 0})")
                  .decode<AXReaderRules>().maxDepth(), 1);
}

TEST(SpeakerNamesConfigTest, AnyBrokenMemberFailsTheWholeConfiguration)
{
    const QString rules = QString::fromUtf8(readerRules);
    const QString cases[] = {
        QStringLiteral(R"({})"),                                                        // enabled missing
        QStringLiteral(R"({"enabled": null})"),                                         // enabled null
        QStringLiteral(R"({"enabled": "yes"})"),                                        // enabled a text
        QStringLiteral(R"({"enabled": true, "poll_ms": "fast"})"),                      // optional of the wrong type
        QStringLiteral(R"({"enabled": true, "min_share": [0.5]})"),
        QStringLiteral(R"({"enabled": true, "self_markers": ["me", 1]})"),               // one bad list element
        QStringLiteral(R"({"enabled": true, "apps": []})"),
        QStringLiteral(R"({"enabled": true, "apps": {"webex": {"reader": %1}}})").arg(rules), // entry without its switch
        QStringLiteral(R"({"enabled": true, "apps": {"zoom": {"enabled": true, "reader": {"signal": "active_speaker"}}}})"),
        QStringLiteral(R"({"enabled": true, "apps": {"zoom": {"enabled": true, "pause_when_hidden": "no"}}})"),
        QStringLiteral(R"({"enabled": true, "apps": {"zoom": {"enabled": true, "reader": {"signal": "active_speaker",
            "container": [], "participant": {}, "name_attributes": ["title", "label"]}}}})"), // unknown attribute name
    };
    for (const QString &text : cases)
        EXPECT_THROW(doc(text.toUtf8().constData()).decode<SpeakerNamesConfigModel>(), json::DecodingError) << text.toStdString();

    const auto model = doc(R"({"enabled": true, "self_markers": null, "apps": null, "poll_ms": null})").decode<SpeakerNamesConfigModel>();
    EXPECT_FALSE(model.self_markers) << "null optional members count as absent";
    EXPECT_FALSE(model.apps);
    EXPECT_DOUBLE_EQ(model.pollInterval(), 0.5);
}

TEST(SpeakerNamesConfigTest, VersionBounds)
{
    SpeakerNamesConfigModel::App app{true, QStringLiteral("6.0"), std::nullopt, std::nullopt, std::nullopt};
    EXPECT_TRUE(app.allowsVersion(QStringLiteral("6.0")));
    EXPECT_TRUE(app.allowsVersion(QStringLiteral("6.0.0")));
    EXPECT_FALSE(app.allowsVersion(QStringLiteral("5.17.11 (28340)")));
    EXPECT_FALSE(app.allowsVersion(std::nullopt));
    EXPECT_FALSE(app.allowsVersion(QStringLiteral("beta 7")));
    app = {true, std::nullopt, QStringLiteral("6.2"), std::nullopt, std::nullopt};
    EXPECT_TRUE(app.allowsVersion(QStringLiteral("6.2.0")));
    EXPECT_FALSE(app.allowsVersion(QStringLiteral("6.2.1")));
    app = {true, QStringLiteral("latest"), std::nullopt, std::nullopt, std::nullopt};
    EXPECT_TRUE(app.allowsVersion(QStringLiteral("1.0")));
    app = {true, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_TRUE(app.allowsVersion(std::nullopt));
}

} // namespace
