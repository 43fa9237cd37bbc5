// The calendar synchronisation bodies: local events sent up, the user's calendars sent back.
#pragma once

#include "MurvaneAPI/Coding.h"

namespace murvane {

namespace Authorized {

// Defines the data exchanged when calendars are synchronised: a request that carries local events
// up, and the calendars with their events that come back. Each struct turns itself into JSON with
// encode() and is rebuilt by a static decode(), with outer types relying on the nested ones for
// their lists. Members held as std::optional may be absent, while the rest are required when
// decoding. The initialisers on plain members only serve objects built in code, since decode()
// overwrites them.
struct SyncEventsReq
{
    // One local event with the calendar it belongs to: calendarId, calendarName and calendarColor
    // are repeated in each event, because the request has no separate list of calendars.
    struct AppleEvent
    {
        // The texts for these values come from the table at the end of this header, so a new
        // enumerator needs a row there too.
        enum class Status { confirmed, tentative, canceled, none };

        struct Attendee
        {
            std::optional<QString> username;
            bool isCurrentUser = false;

            static Attendee decode(const json::Decoder &decoder);
            QJsonValue encode() const;
            // Compares member by member, so an absent username differs from one that is present
            // but empty.
            friend bool operator==(const Attendee &, const Attendee &) = default;
        };

        QString id;
        QString title;
        std::optional<QString> recurringId;
        QString calendarId;
        QString calendarName;
        std::optional<QString> calendarColor;
        QDateTime startTime;
        QDateTime endTime;
        bool isAllDay = false;
        Status status = Status::none;
        QString timezone;
        std::optional<QUrl> eventLink;
        std::optional<QString> notes;
        QList<Attendee> attendees;
        std::optional<bool> isDismissed;

        static AppleEvent decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const AppleEvent &, const AppleEvent &) = default;
    };

    std::optional<QList<AppleEvent>> appleEvents;
    std::optional<bool> forceRefresh;

    static SyncEventsReq decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const SyncEventsReq &, const SyncEventsReq &) = default;
};

struct CalendarRes
{
    // Everything here is optional, so an empty JSON object is a valid attendee. The member order
    // matters, because decoding fills the struct by position.
    struct EventAttendee
    {
        std::optional<QString> name;
        std::optional<QString> email;
        // Has three states: true, false and not stated. Testing the optional itself only tells
        // whether a value was given, not whether it is true.
        std::optional<bool> isSelf;
        std::optional<QString> responseStatus;
        std::optional<bool> isOrganizer;

        static EventAttendee decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const EventAttendee &, const EventAttendee &) = default;
    };

    struct EventRes
    {
        QString id;
        std::optional<QString> recurringId;
        QString title;
        QList<EventAttendee> attendees;
        QDateTime startTime;
        QDateTime endTime;
        bool isAllDay = false;
        QString status;
        // Empty both when no link was given and when its text did not form a valid URL; the two
        // cases cannot be told apart afterwards.
        std::optional<QUrl> joinMeetingLink;
        std::optional<QUrl> eventLink;
        std::optional<QString> notes;
        std::optional<QString> prepNote;
        std::optional<QString> location;

        static EventRes decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const EventRes &, const EventRes &) = default;
    };

    QString id;
    QString name;
    QString platform;
    std::optional<QString> color;
    bool isEnabled = false;
    QList<EventRes> events;
    std::optional<QString> accountId;
    std::optional<QString> accountEmail;

    static CalendarRes decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const CalendarRes &, const CalendarRes &) = default;
};

// Milliseconds since 1970 of an instant, truncated toward zero, in decimal.
QString millisecondsText(const QDateTime &instant);

} // namespace Authorized

// Placed after the struct because the nested Status must already be declared, and outside
// namespace Authorized, hence the long qualified names.
MURVANE_ENUM_TABLE(Authorized::SyncEventsReq::AppleEvent::Status,
                   {Authorized::SyncEventsReq::AppleEvent::Status::confirmed, "confirmed"},
                   {Authorized::SyncEventsReq::AppleEvent::Status::tentative, "tentative"},
                   {Authorized::SyncEventsReq::AppleEvent::Status::canceled, "canceled"},
                   {Authorized::SyncEventsReq::AppleEvent::Status::none, "none"})

} // namespace murvane
