// Calendar synchronisation bodies and the calendar operations of the signed-in client.
#include "MurvaneAPI/Authorized/User/API/UserCalendars.h"

#include "MurvaneAPI/Authorized/Authorized.h"

namespace murvane::Authorized {

namespace {
// A link read as text; text that does not form a URL gives none, other values fail.
std::optional<QUrl> linkField(const json::Decoder &decoder, const QString &key)
{
    // A key with no value ends here as no link, before any URL parsing takes place.
    const auto text = decoder.optional<QString>(key);
    if (!text)
        return std::nullopt;
    // Strict parsing refuses text that the tolerant mode would repair. For example "a b" is
    // invalid here because of the bare space, where tolerant parsing would percent-encode it.
    const QUrl url(*text, QUrl::StrictMode);
    // A malformed link costs only the link: the function returns nothing instead of failing, so
    // the event that holds it can still be decoded.
    if (text->isEmpty() || !url.isValid())
        return std::nullopt;
    return url;
}

// A member of an object read without a decoder: its value when it is a T, nothing when it is null
// or missing; a value of another type clears `plain`.
template<typename T>
std::optional<T> plainMember(const QJsonObject &object, QLatin1StringView key, bool &plain)
{
    // A missing key yields an Undefined value rather than an error, so it passes both type tests
    // and is accepted further down in the same way as null.
    const QJsonValue member = object.value(key);
    // The choice is made at compile time because each branch returns a different type, and
    // toString() could not fill an optional bool. Whatever T is not bool takes the string branch,
    // so another type such as double would need a branch of its own.
    if constexpr (std::is_same_v<T, bool>) {
        if (member.isBool())
            return member.toBool();
    } else {
        if (member.isString())
            return member.toString();
    }
    // The old value is part of the test, so one flag can be shared by several calls and never goes
    // back to true. With a numeric name and a null email, the first call clears it and the second
    // leaves it cleared.
    plain = plain && (member.isNull() || member.isUndefined());
    return std::nullopt;
}

// An attendee read straight from its object when each member it has is of its type; nothing
// otherwise, and the decoder then reads it (and reports what is wrong as always).
std::optional<CalendarRes::EventAttendee> plainAttendee(const QJsonValue &value)
{
    // Guards the conversion below, since toObject() on a string or number would give an empty
    // object, and that would pass as an attendee with no members set.
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // Starts true and is passed by reference to each member read, so one wrong type anywhere is
    // enough to reject the attendee.
    bool plain = true;
    // Values are matched to fields by position, so this order has to follow the declaration order
    // in EventAttendee. Swapping two members of the same type, such as name and email, would
    // compile and silently mix them up.
    CalendarRes::EventAttendee attendee{plainMember<QString>(object, QLatin1StringView("name"), plain),
                                        plainMember<QString>(object, QLatin1StringView("email"), plain),
                                        plainMember<bool>(object, QLatin1StringView("isSelf"), plain),
                                        plainMember<QString>(object, QLatin1StringView("responseStatus"), plain),
                                        plainMember<bool>(object, QLatin1StringView("isOrganizer"), plain)};
    // Tested only after all five reads. A member of the wrong type came back as nothing, just like
    // a missing one, and this flag is what tells the two apart.
    if (!plain)
        return std::nullopt;
    return attendee;
}

// An event's attendees: thousands of events hold a few each, so a list of plain attendees is read
// without a decoder per member; any other list goes through the decoder.
QList<CalendarRes::EventAttendee> attendeesField(const json::Decoder &decoder)
{
    // Looks at the raw JSON without asking the decoder for the key, so nothing can fail yet. If
    // the current value is not an object, toObject() gives an empty one and the lookup ends as
    // Undefined.
    const QJsonValue list = decoder.value().toObject().value(QLatin1StringView("attendees"));
    if (list.isArray()) {
        const QJsonArray array = list.toArray();
        QList<CalendarRes::EventAttendee> attendees;
        attendees.reserve(array.size());
        for (const QJsonValue &value : array) {
            // Stops at the first element that is not plain, as the remaining ones will be read
            // again by the decoder anyway.
            std::optional<CalendarRes::EventAttendee> attendee = plainAttendee(value);
            if (!attendee)
                break;
            attendees.append(std::move(*attendee));
        }
        // Equal sizes mean that the loop ran to its end. Of three elements with a bad second one,
        // only one was appended, so 1 differs from 3 and the partial list is dropped. An empty
        // array gives 0 and 0 and returns an empty list at once.
        if (attendees.size() == array.size())
            return attendees;
    }
    // Also taken when the key is missing, null or not an array, so those cases are judged by the
    // decoder's own rules for a required list. The whole list is read from its start, not from the
    // element that stopped the loop.
    return requiredList<CalendarRes::EventAttendee>(decoder, QStringLiteral("attendees"));
}
} // namespace

// The braces fill the struct by position, username first. Only isCurrentUser is required; an
// attendee without a username is still accepted.
SyncEventsReq::AppleEvent::Attendee SyncEventsReq::AppleEvent::Attendee::decode(const json::Decoder &decoder)
{
    return {decoder.optional<QString>(QStringLiteral("username")),
            decoder.required<bool>(QStringLiteral("isCurrentUser"))};
}

QJsonValue SyncEventsReq::AppleEvent::Attendee::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("username"), username);
    object.insert(QStringLiteral("isCurrentUser"), isCurrentUser);
    return object;
}

// Reads the keys that encode() writes, field by field, so a key renamed in one must be renamed in
// the other for an event to survive the round trip.
SyncEventsReq::AppleEvent SyncEventsReq::AppleEvent::decode(const json::Decoder &decoder)
{
    AppleEvent event;
    event.id = decoder.required<QString>(QStringLiteral("id"));
    event.title = decoder.required<QString>(QStringLiteral("title"));
    event.recurringId = decoder.optional<QString>(QStringLiteral("recurringId"));
    event.calendarId = decoder.required<QString>(QStringLiteral("calendarId"));
    event.calendarName = decoder.required<QString>(QStringLiteral("calendarName"));
    event.calendarColor = decoder.optional<QString>(QStringLiteral("calendarColor"));
    event.startTime = requiredDate(decoder, QStringLiteral("startTime"));
    event.endTime = requiredDate(decoder, QStringLiteral("endTime"));
    event.isAllDay = decoder.required<bool>(QStringLiteral("isAllDay"));
    // Converts the text to a Status through the names in the header's enum table, the same names
    // that rawValue() supplies when encoding.
    event.status = requiredEnum<Status>(decoder, QStringLiteral("status"));
    event.timezone = decoder.required<QString>(QStringLiteral("timezone"));
    // Read by the decoder's own QUrl handling, unlike the links of EventRes, which go through
    // linkField() and its rule of dropping malformed text.
    event.eventLink = decoder.optional<QUrl>(QStringLiteral("eventLink"));
    event.notes = decoder.optional<QString>(QStringLiteral("notes"));
    event.attendees = requiredList<Attendee>(decoder, QStringLiteral("attendees"));
    event.isDismissed = decoder.optional<bool>(QStringLiteral("isDismissed"));
    return event;
}

// Fields held as std::optional go through json::put, while the others are inserted directly and so
// are present in each encoded event.
QJsonValue SyncEventsReq::AppleEvent::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("title"), title);
    json::put(object, QStringLiteral("recurringId"), recurringId);
    object.insert(QStringLiteral("calendarId"), calendarId);
    object.insert(QStringLiteral("calendarName"), calendarName);
    json::put(object, QStringLiteral("calendarColor"), calendarColor);
    object.insert(QStringLiteral("startTime"), encodeDate(startTime));
    object.insert(QStringLiteral("endTime"), encodeDate(endTime));
    object.insert(QStringLiteral("isAllDay"), isAllDay);
    object.insert(QStringLiteral("status"), rawValue(status));
    object.insert(QStringLiteral("timezone"), timezone);
    json::put(object, QStringLiteral("eventLink"), eventLink);
    json::put(object, QStringLiteral("notes"), notes);
    object.insert(QStringLiteral("attendees"), json::encodeValue(attendees));
    json::put(object, QStringLiteral("isDismissed"), isDismissed);
    return object;
}

SyncEventsReq SyncEventsReq::decode(const json::Decoder &decoder)
{
    SyncEventsReq request;
    // The result is an optional list, which keeps a request that carries no list distinct from one
    // whose list is empty.
    request.appleEvents = optionalList<AppleEvent>(decoder, QStringLiteral("appleEvents"));
    request.forceRefresh = decoder.optional<bool>(QStringLiteral("forceRefresh"));
    return request;
}

QJsonValue SyncEventsReq::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("appleEvents"), appleEvents);
    json::put(object, QStringLiteral("forceRefresh"), forceRefresh);
    return object;
}

// The slower counterpart of plainAttendee(), used when a list falls back to the decoder. Both must
// read the same keys into the same positions, or an attendee's contents would depend on which path
// its list took.
CalendarRes::EventAttendee CalendarRes::EventAttendee::decode(const json::Decoder &decoder)
{
    return {decoder.optional<QString>(QStringLiteral("name")), decoder.optional<QString>(QStringLiteral("email")),
            decoder.optional<bool>(QStringLiteral("isSelf")),
            decoder.optional<QString>(QStringLiteral("responseStatus")),
            decoder.optional<bool>(QStringLiteral("isOrganizer"))};
}

QJsonValue CalendarRes::EventAttendee::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("name"), name);
    json::put(object, QStringLiteral("email"), email);
    json::put(object, QStringLiteral("isSelf"), isSelf);
    json::put(object, QStringLiteral("responseStatus"), responseStatus);
    json::put(object, QStringLiteral("isOrganizer"), isOrganizer);
    return object;
}

CalendarRes::EventRes CalendarRes::EventRes::decode(const json::Decoder &decoder)
{
    EventRes event;
    event.id = decoder.required<QString>(QStringLiteral("id"));
    event.recurringId = decoder.lenient<QString>(QStringLiteral("recurringId"));
    event.title = decoder.required<QString>(QStringLiteral("title"));
    // Takes the shortcut for lists of plain attendees; the rest of the event is read through the
    // decoder.
    event.attendees = attendeesField(decoder);
    event.startTime = requiredDate(decoder, QStringLiteral("startTime"));
    event.endTime = requiredDate(decoder, QStringLiteral("endTime"));
    event.isAllDay = decoder.required<bool>(QStringLiteral("isAllDay"));
    // Kept as text, so a status word outside the Status enum of AppleEvent does not prevent the
    // event from being read.
    event.status = decoder.required<QString>(QStringLiteral("status"));
    event.joinMeetingLink = linkField(decoder, QStringLiteral("joinMeetingLink"));
    event.eventLink = linkField(decoder, QStringLiteral("eventLink"));
    event.notes = decoder.optional<QString>(QStringLiteral("notes"));
    event.prepNote = decoder.optional<QString>(QStringLiteral("prepNote"));
    event.location = decoder.optional<QString>(QStringLiteral("location"));
    return event;
}

QJsonValue CalendarRes::EventRes::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    json::put(object, QStringLiteral("recurringId"), recurringId);
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("attendees"), json::encodeValue(attendees));
    object.insert(QStringLiteral("startTime"), encodeDate(startTime));
    object.insert(QStringLiteral("endTime"), encodeDate(endTime));
    object.insert(QStringLiteral("isAllDay"), isAllDay);
    object.insert(QStringLiteral("status"), status);
    json::put(object, QStringLiteral("joinMeetingLink"), joinMeetingLink);
    json::put(object, QStringLiteral("eventLink"), eventLink);
    json::put(object, QStringLiteral("notes"), notes);
    json::put(object, QStringLiteral("prepNote"), prepNote);
    json::put(object, QStringLiteral("location"), location);
    return object;
}

// Top of the nested read: each element of events becomes an EventRes, which in turn reads its
// attendees. The events key is required, so a calendar without events has to carry an empty list.
CalendarRes CalendarRes::decode(const json::Decoder &decoder)
{
    CalendarRes calendar;
    calendar.id = decoder.required<QString>(QStringLiteral("id"));
    calendar.name = decoder.required<QString>(QStringLiteral("name"));
    calendar.platform = decoder.required<QString>(QStringLiteral("platform"));
    calendar.color = decoder.optional<QString>(QStringLiteral("color"));
    calendar.isEnabled = decoder.required<bool>(QStringLiteral("isEnabled"));
    calendar.events = requiredList<EventRes>(decoder, QStringLiteral("events"));
    calendar.accountId = decoder.optional<QString>(QStringLiteral("accountId"));
    calendar.accountEmail = decoder.optional<QString>(QStringLiteral("accountEmail"));
    return calendar;
}

QJsonValue CalendarRes::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("platform"), platform);
    json::put(object, QStringLiteral("color"), color);
    object.insert(QStringLiteral("isEnabled"), isEnabled);
    object.insert(QStringLiteral("events"), json::encodeValue(events));
    json::put(object, QStringLiteral("accountId"), accountId);
    json::put(object, QStringLiteral("accountEmail"), accountEmail);
    return object;
}

// Counts from the UTC epoch, so the time zone held by the QDateTime does not alter the result. One
// and a half seconds after the epoch gives "1500", and the same span before it gives "-1500".
QString millisecondsText(const QDateTime &instant)
{
    // Instants are kept to the whole millisecond, so the count is exact.
    return QString::number(instant.toMSecsSinceEpoch());
}

// Posts the encoded body and types the reply as a list of calendars, the same type
// fetchUserCalendars() uses, so callers can handle both results alike.
ApiRequest<QList<CalendarRes>> Client::syncLocalEvents(const SyncEventsReq &body) const
{
    return standardJSONRequest<QList<CalendarRes>>(QStringList{QStringLiteral("account/calendar/sync")},
                                                   HTTPMethod::post, body.encode());
}

// Builds a GET request whose time window is carried in the query, with both bounds in epoch
// milliseconds.
ApiRequest<QList<CalendarRes>> Client::fetchUserCalendars(bool withEvents, const QDateTime &from,
                                                          const std::optional<QDateTime> &to) const
{
    // The flag is spelled out as a word, and fromMs is included even when withEvents is false.
    QueryParams params{{QStringLiteral("withEvents"), withEvents ? QStringLiteral("true") : QStringLiteral("false")},
                       {QStringLiteral("fromMs"), millisecondsText(from)}};
    // Without an end, the toMs parameter is left out altogether rather than sent empty. A start at
    // 1500 ms with events wanted gives just withEvents=true and fromMs=1500.
    if (to)
        params.append({QStringLiteral("toMs"), millisecondsText(*to)});
    return standardRequest<QList<CalendarRes>>(QStringList{QStringLiteral("account/calendar")}, HTTPMethod::get,
                                               params);
}

} // namespace murvane::Authorized
