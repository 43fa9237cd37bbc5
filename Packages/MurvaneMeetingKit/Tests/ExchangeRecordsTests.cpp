// The exchange records' JSON forms and the event identity rules.
#include "MurvaneMeetingKit/EventIdentity.h"
#include "MurvaneMeetingKit/ExchangeRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace murvane;

namespace {

QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

QJsonObject minimalEvent()
{
    return QJsonObject{{"id", "e1"},
                       {"title", "Standup"},
                       {"start", "2024-05-01T10:00:00Z"},
                       {"end", "2024-05-01T10:30:00Z"},
                       {"hasConference", false}};
}

MenuEventSnapshot decodeEvent(const QJsonObject &object)
{
    return json::decode<MenuEventSnapshot>(QJsonDocument(object).toJson());
}

} // namespace

TEST(MenuEventSnapshot, MissingOptionalKeysTakeTheirDefaults)
{
    const MenuEventSnapshot event = decodeEvent(minimalEvent());
    EXPECT_EQ(event.id, "e1");
    EXPECT_EQ(event.start, utc("2024-05-01T10:00:00Z"));
    EXPECT_TRUE(event.conferences.isEmpty());
    EXPECT_FALSE(event.isCronEvent || event.isFantasticalEvent || event.isAllDay);
    EXPECT_EQ(event.rsvp, EventRSVP::none);
    EXPECT_FALSE(event.calendarId || event.calendarColorHex || event.calendarAppURL || event.seriesId);

    QJsonObject withNull = minimalEvent();
    withNull.insert("rsvp", QJsonValue::Null);
    EXPECT_EQ(decodeEvent(withNull).rsvp, EventRSVP::none);
}

TEST(MenuEventSnapshot, BadDocumentsFailWhole)
{
    struct Case
    {
        const char *name;
        QJsonObject object;
    };
    QJsonObject noConference = minimalEvent();
    noConference.remove("hasConference");
    QJsonObject maybe = minimalEvent();
    maybe.insert("rsvp", "maybe");
    QJsonObject fraction = minimalEvent();
    fraction.insert("start", "2024-05-01T10:00:00.500Z");
    QJsonObject badFlag = minimalEvent();
    badFlag.insert("isAllDay", "yes");
    QJsonObject badConference = minimalEvent();
    badConference.insert("conferences", QJsonArray{QJsonObject{{"typeName", "Zoom"}, {"typeRaw", "zoom"}}});
    for (const Case &c :
         {Case{"hasConference missing", noConference}, Case{"rsvp maybe", maybe}, Case{"fractional date", fraction},
          Case{"mistyped flag", badFlag}, Case{"conference without joinURL", badConference}})
        EXPECT_THROW(decodeEvent(c.object), json::DecodingError) << c.name;
}

TEST(MenuEventSnapshot, EncodingWritesFlagsAndConferencesButNoAbsentOptionals)
{
    MenuEventSnapshot event{.id = "e1",
                            .title = "T",
                            .start = utc("2024-05-01T10:00:00Z"),
                            .end = utc("2024-05-01T11:00:00Z"),
                            .hasConference = true,
                            .calendarId = QStringLiteral("cal"),
                            .conferences = {{.typeName = "Zoom", .typeRaw = "zoom", .joinURL = "https://zoom.us/j/1"}},
                            .rsvp = EventRSVP::tentative};
    const QJsonObject object = event.encode().toObject();
    EXPECT_FALSE(object.contains("seriesId"));
    EXPECT_FALSE(object.contains("calendarAppURL"));
    EXPECT_EQ(object.value("start").toString(), "2024-05-01T10:00:00Z");
    EXPECT_EQ(object.value("rsvp").toString(), "tentative");
    for (const char *key : {"conferences", "isCronEvent", "isFantasticalEvent", "isAllDay", "rsvp"})
        EXPECT_TRUE(object.contains(key)) << key;
    EXPECT_FALSE(object.value("conferences").toArray().at(0).toObject().contains("nativeJoinURL"));
    EXPECT_EQ(decodeEvent(object), event);
}

TEST(EventRSVP, AttendeeStatusTexts)
{
    const std::vector<std::pair<std::optional<QString>, EventRSVP>> cases{
            {std::nullopt, EventRSVP::none},
            {QString("accepted"), EventRSVP::accepted},
            {QString("Declined"), EventRSVP::declined},
            {QString("TentativelyAccepted"), EventRSVP::tentative},
            {QString("NEEDSACTION"), EventRSVP::noReply},
            {QString("notResponded"), EventRSVP::noReply},
            {QString("Organizer"), EventRSVP::accepted},
            {QString(" accepted"), EventRSVP::none},
            {QString(""), EventRSVP::none},
            {QString("tentative"), EventRSVP::tentative},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(eventRSVP(text), expected) << text.value_or("<none>").toStdString();
}

TEST(MenuHelperReminderRecord, OutcomeIsWrittenOnlyWhenPresent)
{
    const MenuHelperReminderRecord shown{.detectedAppKey = QStringLiteral("Zoom"),
                                         .kind = MenuHelperReminderRecord::Kind::detection,
                                         .shownAt = utc("2024-05-01T10:00:00Z")};
    EXPECT_FALSE(shown.encode().toObject().contains("outcome"));
    const auto ended = shown.withOutcome(MenuHelperReminderRecord::Outcome::snoozedRestOfDay);
    EXPECT_EQ(ended.encode().toObject().value("outcome").toString(), "snooze_rest_of_day");
    EXPECT_EQ(ended.detectedAppKey, shown.detectedAppKey);
    EXPECT_EQ(json::decode<MenuHelperReminderRecord>(encodeDocument(ended)), ended);
    EXPECT_NE(ended, shown);
}

TEST(MenuDetectionConfigSnapshot, PayloadTravelsAsBase64)
{
    const MenuDetectionConfigSnapshot config{.payload = QByteArray("{\"global\":{}}\x00\xff", 15),
                                             .fetchedAt = utc("2024-05-01T10:00:00Z")};
    const QByteArray document = encodeDocument(config);
    EXPECT_TRUE(document.contains(config.payload.toBase64()));
    EXPECT_EQ(json::decode<MenuDetectionConfigSnapshot>(document), config);
    EXPECT_THROW(json::decode<MenuDetectionConfigSnapshot>(R"({"payload":"!!","fetchedAt":"2024-05-01T10:00:00Z"})"),
                 json::DecodingError);
}

TEST(ExchangeEnumerations, RawValuesConvertExactly)
{
    EXPECT_EQ(fromRaw<MenuRecordingState>("paused"), MenuRecordingState::paused);
    EXPECT_FALSE(fromRaw<MenuRecordingState>("Paused"));
    EXPECT_EQ(fromRaw<MenuPermissionState>("undetermined"), MenuPermissionState::undetermined);
    EXPECT_FALSE(fromRaw<MenuPermissionState>("unknown"));
}

TEST(EventIdentity, AliasesOfIdentifiers)
{
    using EventReminderPlanner::eventIdAliases;
    const QString g = EventReminderPlanner::googleEventSuffix;
    EXPECT_EQ(eventIdAliases("abc"), (QStringList{"abc", "abc" + g}));
    EXPECT_EQ(eventIdAliases("P:R"), (QStringList{"P:R", "P:R" + g, "R", "R" + g}));
    EXPECT_EQ(eventIdAliases(":R"), (QStringList{":R", ":R" + g}));
    EXPECT_EQ(eventIdAliases("P:"), (QStringList{"P:", "P:" + g}));
    EXPECT_EQ(eventIdAliases("abc" + g), (QStringList{"abc" + g, "abc"}));
}

TEST(EventIdentity, OccurrenceKeysTruncateAndPrune)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1714557600900, Qt::UTC);
    EXPECT_EQ(EventReminderPlanner::occurrenceKey("e", start), "e|1714557600");
    EXPECT_EQ(EventReminderPlanner::occurrenceKey("e", QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC)), "e|-1");

    const QDateTime now = utc("2024-05-10T00:00:00Z");
    const qint64 nowSeconds = now.toSecsSinceEpoch();
    const QStringList list{QStringLiteral("six|%1").arg(nowSeconds - 6 * 86400),
                           QStringLiteral("eight|%1").arg(nowSeconds - 8 * 86400), "plain", "odd|later",
                           QStringLiteral("future|%1").arg(nowSeconds + 86400)};
    EXPECT_EQ(EventReminderPlanner::pruneOccurrenceKeys(list, now, 604800),
              (QStringList{list[0], "plain", "odd|later", list[4]}));
}

TEST(EventIdentity, MarkedAndCurrentOccurrences)
{
    const QDateTime start = utc("2024-05-01T10:00:00Z");
    const QString key = EventReminderPlanner::occurrenceKey("R", start);
    EXPECT_TRUE(EventReminderPlanner::isMarked({key}, "P:R", std::nullopt, start));
    EXPECT_TRUE(EventReminderPlanner::isMarked({"series"}, "e", QStringLiteral("series"), start));
    EXPECT_FALSE(EventReminderPlanner::isMarked({key}, "P:R", std::nullopt, start.addSecs(60)));

    const MenuEventSnapshot event{.id = "e", .title = "t", .start = start, .end = start.addSecs(600)};
    EXPECT_EQ(EventReminderPlanner::retainingCurrentOccurrences({"e", event.occurrenceKey(), "x|1"}, {event}),
              QStringList{event.occurrenceKey()});
    EXPECT_TRUE(EventReminderPlanner::retainingCurrentOccurrences({event.occurrenceKey()}, {}).isEmpty());
}
