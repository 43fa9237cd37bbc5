// Coding of the exchange records.
#include "MurvaneMeetingKit/ExchangeRecords.h"

#include "MurvaneMeetingKit/EventIdentity.h"
#include "MurvanePlatform/Json/IsoDate.h"

#include <QJsonArray>

namespace murvane {

// Converts the exchanged records to and from JSON. Each decode reads named fields from a
// json::Decoder and each encode writes the same names, so the two must change together. Optional
// values are left out of the object when absent, and dates go through one shared ISO form.
// Separate from this coding, a calendar's status text is mapped to the answer that the event
// record stores.
EventRSVP eventRSVP(const std::optional<QString> &attendeeStatus)
{
    if (!attendeeStatus)
        return EventRSVP::none;
    // The keys must be lower case, because the input is lowered before the comparison. Several
    // words share an answer: "needsaction" and "notresponded" both give noReply.
    static const std::array<std::pair<const char *, EventRSVP>, 7> table{{
            {"accepted", EventRSVP::accepted},
            {"declined", EventRSVP::declined},
            {"tentative", EventRSVP::tentative},
            {"needsaction", EventRSVP::noReply},
            {"tentativelyaccepted", EventRSVP::tentative},
            {"notresponded", EventRSVP::noReply},
            {"organizer", EventRSVP::accepted},
    }};
    const QString lowered = attendeeStatus->toLower();
    for (const auto &[text, rsvp] : table) {
        if (lowered == QLatin1String(text))
            return rsvp;
    }
    // Unknown text gives the same answer as a missing status.
    return EventRSVP::none;
}

MenuConference MenuConference::decode(const json::Decoder &decoder)
{
    return {
            .typeName = decoder.required<QString>(QStringLiteral("typeName")),
            .typeRaw = decoder.required<QString>(QStringLiteral("typeRaw")),
            .joinURL = decoder.required<QString>(QStringLiteral("joinURL")),
            .nativeJoinURL = decoder.optional<QString>(QStringLiteral("nativeJoinURL")),
    };
}

QJsonValue MenuConference::encode() const
{
    QJsonObject object{{"typeName", typeName}, {"typeRaw", typeRaw}, {"joinURL", joinURL}};
    if (nativeJoinURL)
        object.insert("nativeJoinURL", *nativeJoinURL);
    return object;
}

QString MenuEventSnapshot::occurrenceKey() const
{
    return EventReminderPlanner::occurrenceKey(id, start);
}

MenuEventSnapshot MenuEventSnapshot::decode(const json::Decoder &decoder)
{
    MenuEventSnapshot event;
    event.id = decoder.required<QString>(QStringLiteral("id"));
    event.title = decoder.required<QString>(QStringLiteral("title"));
    event.start = requiredDate(decoder, QStringLiteral("start"));
    event.end = requiredDate(decoder, QStringLiteral("end"));
    event.hasConference = decoder.required<bool>(QStringLiteral("hasConference"));
    event.calendarId = decoder.optional<QString>(QStringLiteral("calendarId"));
    event.calendarColorHex = decoder.optional<QString>(QStringLiteral("calendarColorHex"));
    // A document without conferences gets an empty list. The flags below fall back to false and
    // the answer to none, the same values the struct starts with.
    event.conferences
            = decoder.optional<QList<MenuConference>>(QStringLiteral("conferences")).value_or(QList<MenuConference>{});
    event.calendarAppURL = decoder.optional<QString>(QStringLiteral("calendarAppURL"));
    event.isCronEvent = decoder.optional<bool>(QStringLiteral("isCronEvent")).value_or(false);
    event.isFantasticalEvent = decoder.optional<bool>(QStringLiteral("isFantasticalEvent")).value_or(false);
    event.isAllDay = decoder.optional<bool>(QStringLiteral("isAllDay")).value_or(false);
    event.rsvp = optionalEnum<EventRSVP>(decoder, QStringLiteral("rsvp")).value_or(EventRSVP::none);
    event.seriesId = decoder.optional<QString>(QStringLiteral("seriesId"));
    return event;
}

QJsonValue MenuEventSnapshot::encode() const
{
    QJsonArray conferenceList;
    for (const MenuConference &conference : conferences)
        conferenceList.append(conference.encode());
    // The flags, the answer and the conference list are written even when they hold their
    // defaults.
    QJsonObject object{
            {"id", id},
            {"title", title},
            {"start", formatIsoDate(start)},
            {"end", formatIsoDate(end)},
            {"hasConference", hasConference},
            {"conferences", conferenceList},
            {"isCronEvent", isCronEvent},
            {"isFantasticalEvent", isFantasticalEvent},
            {"isAllDay", isAllDay},
            {"rsvp", rawValue(rsvp)},
    };
    for (const auto &[key, value] :
         {std::pair{"calendarId", &calendarId}, std::pair{"calendarColorHex", &calendarColorHex},
          std::pair{"calendarAppURL", &calendarAppURL}, std::pair{"seriesId", &seriesId}}) {
        // The pair holds the member's address, so one star reaches the optional and two reach its
        // text.
        if (*value)
            object.insert(QLatin1String(key), **value);
    }
    return object;
}

// Changes a copy and leaves this record as it was, so the caller has to keep the result.
MenuHelperReminderRecord MenuHelperReminderRecord::withOutcome(Outcome newOutcome) const
{
    MenuHelperReminderRecord copy = *this;
    copy.outcome = newOutcome;
    return copy;
}

MenuHelperReminderRecord MenuHelperReminderRecord::decode(const json::Decoder &decoder)
{
    return {
            .detectedAppKey = decoder.optional<QString>(QStringLiteral("detectedAppKey")),
            .kind = requiredEnum<Kind>(decoder, QStringLiteral("kind")),
            .shownAt = requiredDate(decoder, QStringLiteral("shownAt")),
            .outcome = optionalEnum<Outcome>(decoder, QStringLiteral("outcome")),
    };
}

QJsonValue MenuHelperReminderRecord::encode() const
{
    QJsonObject object{{"kind", rawValue(kind)}, {"shownAt", formatIsoDate(shownAt)}};
    if (detectedAppKey)
        object.insert("detectedAppKey", *detectedAppKey);
    // A missing key stands for no outcome and decodes back to an empty optional.
    if (outcome)
        object.insert("outcome", rawValue(*outcome));
    return object;
}

MenuDetectionConfigSnapshot MenuDetectionConfigSnapshot::decode(const json::Decoder &decoder)
{
    const QString text = decoder.required<QString>(QStringLiteral("payload"));
    // With this option a character outside the Base64 alphabet fails the whole payload; the
    // default would skip it.
    auto bytes = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The error is raised on the nested decoder for the field, not on the record's own. The
    // dereference below relies on this call not returning.
    if (!bytes)
        decoder.nested(QStringLiteral("payload"))
                .throwDataCorrupted(QStringLiteral("Encountered Data is not valid Base64."));
    return {.payload = *bytes, .fetchedAt = requiredDate(decoder, QStringLiteral("fetchedAt"))};
}

QJsonValue MenuDetectionConfigSnapshot::encode() const
{
    // Base64 text is plain ASCII, so the Latin-1 conversion loses nothing.
    return QJsonObject{{"payload", QString::fromLatin1(payload.toBase64())}, {"fetchedAt", formatIsoDate(fetchedAt)}};
}

} // namespace murvane
