// The values that cross between the main application and the menu-bar helper in the exchange:
// calendar events, reminder records, the detection configuration and two small state enumerations.
#pragma once

#include "MurvanePlatform/Json/EnumTable.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace murvane {

// The user's answer to an invitation.
enum class EventRSVP { accepted, declined, tentative, noReply, none };
// These texts are what the exchange carries for each value, so both programs must agree on them.
// The array size is written out: a new enumerator needs a row and a larger count.
template<>
struct EnumTable<EventRSVP>
{
    static constexpr std::array<std::pair<EventRSVP, const char *>, 5> entries{{
            {EventRSVP::accepted, "accepted"},
            {EventRSVP::declined, "declined"},
            {EventRSVP::tentative, "tentative"},
            {EventRSVP::noReply, "noReply"},
            {EventRSVP::none, "none"},
    }};
};
// The answer from a calendar's participant status text (letter case ignored, nothing trimmed).
EventRSVP eventRSVP(const std::optional<QString> &attendeeStatus);

// One way to join an event's call. The menu puts typeName into the join label, picks the icon by
// typeRaw and hands the links to the join action.
struct MenuConference
{
    QString typeName;
    QString typeRaw;
    QString joinURL;
    // Passed to the join action only if isOpenableInvitationLink accepts it.
    std::optional<QString> nativeJoinURL;

    bool operator==(const MenuConference &) const = default;
    static MenuConference decode(const json::Decoder &decoder);
    QJsonValue encode() const;
};

// A calendar event as the helper menu uses it. Comparison covers all fields, so a new title or
// colour makes two snapshots of one event unequal; the id or occurrenceKey tells whether it is the
// same event.
struct MenuEventSnapshot
{
    QString id;
    QString title;
    QDateTime start;
    QDateTime end;
    // Required when decoding and not derived from the conferences list, so the two can differ.
    bool hasConference = false;
    std::optional<QString> calendarId;
    std::optional<QString> calendarColorHex;
    QList<MenuConference> conferences;
    std::optional<QString> calendarAppURL;
    bool isCronEvent = false;
    bool isFantasticalEvent = false;
    // titleEvent passes over all-day events, and the menu lists them only when showAllDayEvents is
    // on.
    bool isAllDay = false;
    EventRSVP rsvp = EventRSVP::none;
    std::optional<QString> seriesId;

    bool operator==(const MenuEventSnapshot &) const = default;
    // The identifier, "|" and the start in whole seconds since 1970.
    QString occurrenceKey() const;
    static MenuEventSnapshot decode(const json::Decoder &decoder);
    QJsonValue encode() const;
};

struct MenuHelperReminderRecord
{
    enum class Kind { detection, event };
    enum class Outcome { closed, expired, snoozed2h, snoozedRestOfDay };

    std::optional<QString> detectedAppKey;
    Kind kind = Kind::event;
    QDateTime shownAt;
    // Empty while no outcome is recorded; withOutcome fills it in on a copy.
    std::optional<Outcome> outcome;

    bool operator==(const MenuHelperReminderRecord &) const = default;
    [[nodiscard]] MenuHelperReminderRecord withOutcome(Outcome outcome) const;
    static MenuHelperReminderRecord decode(const json::Decoder &decoder);
    QJsonValue encode() const;
};

template<>
struct EnumTable<MenuHelperReminderRecord::Kind>
{
    static constexpr std::array<std::pair<MenuHelperReminderRecord::Kind, const char *>, 2> entries{{
            {MenuHelperReminderRecord::Kind::detection, "detection"},
            {MenuHelperReminderRecord::Kind::event, "event"},
    }};
};
// The snooze texts differ from the enumerator names: snoozed2h is written as "snooze_2h".
template<>
struct EnumTable<MenuHelperReminderRecord::Outcome>
{
    static constexpr std::array<std::pair<MenuHelperReminderRecord::Outcome, const char *>, 4> entries{{
            {MenuHelperReminderRecord::Outcome::closed, "closed"},
            {MenuHelperReminderRecord::Outcome::expired, "expired"},
            {MenuHelperReminderRecord::Outcome::snoozed2h, "snooze_2h"},
            {MenuHelperReminderRecord::Outcome::snoozedRestOfDay, "snooze_rest_of_day"},
    }};
};

// Paused and interrupted give the same status display, yet neither is idle, so the menu still
// offers Stop Recording while the main application is alive.
enum class MenuRecordingState { idle, recording, paused, interrupted };
template<>
struct EnumTable<MenuRecordingState>
{
    static constexpr std::array<std::pair<MenuRecordingState, const char *>, 4> entries{{
            {MenuRecordingState::idle, "idle"},
            {MenuRecordingState::recording, "recording"},
            {MenuRecordingState::paused, "paused"},
            {MenuRecordingState::interrupted, "interrupted"},
    }};
};

// The system-audio recording permission.
enum class MenuPermissionState { granted, denied, undetermined };
// The options menu only tells granted from the rest: the other two both disable the System Audio
// switch and add the entry that asks for permission.
template<>
struct EnumTable<MenuPermissionState>
{
    static constexpr std::array<std::pair<MenuPermissionState, const char *>, 3> entries{{
            {MenuPermissionState::granted, "granted"},
            {MenuPermissionState::denied, "denied"},
            {MenuPermissionState::undetermined, "undetermined"},
    }};
};

// The remote meeting-detection configuration as the main application received it.
struct MenuDetectionConfigSnapshot
{
    // Raw bytes, not parsed here. They travel as Base64 text, because a JSON string can't hold
    // arbitrary bytes.
    QByteArray payload;
    QDateTime fetchedAt;

    bool operator==(const MenuDetectionConfigSnapshot &) const = default;
    static MenuDetectionConfigSnapshot decode(const json::Decoder &decoder);
    QJsonValue encode() const;
};

// The compact JSON document of a record.
template<typename T>
QByteArray encodeDocument(const T &value)
{
    // A value that is neither array nor object comes out as an empty object, which is what
    // toObject returns for other types.
    const QJsonValue json = value.encode();
    return json.isArray() ? QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact)
                          : QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact);
}

} // namespace murvane
