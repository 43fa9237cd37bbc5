// Calendars: the user's calendars with their events in a window, the sync of the device's own
// events (the "Home" calendar) and the prep notes of an event.
#include "DevBackend.h"

#include <QJsonArray>

namespace murvane::dev {

namespace calendarroutes {

// Id that ties the device's events together: fromAppleEvent writes it into each of them and the
// sync selects by it the events to replace. Both must use the same value, or old device events
// would pile up.
constexpr auto kHomeCalendar = "cal-home";

QDateTime dateOf(const QJsonValue &value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// The event is taken by value, so removing the field touches only the answer. Events are sent
// nested in their calendar, which already tells where they belong.
QJsonObject eventAnswer(QJsonObject event)
{
    event.remove(QStringLiteral("calendarId"));
    return event;
}

// Every calendar, each with the events that overlap [from, to).
QJsonArray calendars(DevBackend &backend, bool withEvents, const QDateTime &from, const QDateTime &to)
{
    // Without events the list is simply empty, so the loop below still gives each calendar an
    // "events" field, with nothing in it.
    const QList<QJsonObject> events = withEvents ? backend.store().documents(QStringLiteral("event")) : QList<QJsonObject>();
    QJsonArray result;
    for (QJsonObject calendar : backend.store().documents(QStringLiteral("calendar"))) {
        const QString id = calendar.value(QStringLiteral("id")).toString();
        QList<QJsonObject> own;
        for (const QJsonObject &event : events) {
            if (event.value(QStringLiteral("calendarId")).toString() != id)
                continue;
            // Both ends are exclusive for a mere touch. For a window from 10:00 to 12:00, an event
            // from 09:30 to 10:30 is in, while one ending at 10:00 or starting at 12:00 is out.
            if (dateOf(event.value(QStringLiteral("endTime"))) <= from || dateOf(event.value(QStringLiteral("startTime"))) >= to)
                continue;
            own.append(event);
        }
        std::sort(own.begin(), own.end(), [](const QJsonObject &a, const QJsonObject &b) {
            // Times are compared as text. That is the order in time as long as the stored times
            // share one ISO form and one offset.
            return a.value(QStringLiteral("startTime")).toString() < b.value(QStringLiteral("startTime")).toString();
        });
        QJsonArray list;
        for (const QJsonObject &event : own)
            list.append(eventAnswer(event));
        calendar.insert(QStringLiteral("events"), list);
        result.append(calendar);
    }
    return result;
}

// Gives nullopt for a missing query as well as for text that is no whole number, so callers use
// value_or and a bad value falls back to their default without an error.
std::optional<QDateTime> millisecondsQuery(const Call &call, const QString &key)
{
    const std::optional<QString> text = call.query(key);
    bool ok = false;
    const qint64 value = text.value_or(QString()).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(value, Qt::UTC);
}

// A device event as the backend keeps it: an event of the "Home" calendar.
QJsonObject fromAppleEvent(const QJsonObject &apple)
{
    // Attendees are renamed to the backend's fields: "username" becomes "name" and "isCurrentUser"
    // becomes "isSelf", which is false when the device did not send it.
    QJsonArray attendees;
    for (const QJsonValue &value : apple.value(QStringLiteral("attendees")).toArray()) {
        const QJsonObject attendee = value.toObject();
        attendees.append(QJsonObject{{QStringLiteral("name"), attendee.value(QStringLiteral("username"))},
                                     {QStringLiteral("isSelf"), attendee.value(QStringLiteral("isCurrentUser")).toBool()}});
    }
    // The times are kept as the device sent them; calendars() parses them later, so they have to
    // be ISO text.
    QJsonObject event{{QStringLiteral("id"), apple.value(QStringLiteral("id"))},
                      {QStringLiteral("calendarId"), QString::fromLatin1(kHomeCalendar)},
                      {QStringLiteral("title"), apple.value(QStringLiteral("title"))},
                      {QStringLiteral("startTime"), apple.value(QStringLiteral("startTime"))},
                      {QStringLiteral("endTime"), apple.value(QStringLiteral("endTime"))},
                      {QStringLiteral("isAllDay"), apple.value(QStringLiteral("isAllDay")).toBool()},
                      {QStringLiteral("status"), apple.value(QStringLiteral("status")).toString(QStringLiteral("confirmed"))},
                      {QStringLiteral("attendees"), attendees}};
    // Optional fields are copied only when sent, so an event without a link has no "eventLink" at
    // all.
    for (const QString &key : {QStringLiteral("recurringId"), QStringLiteral("eventLink"), QStringLiteral("notes")}) {
        if (apple.contains(key))
            event.insert(key, apple.value(key));
    }
    return event;
}

} // namespace calendarroutes

void addCalendarRoutes(DevBackend &backend)
{
    using namespace calendarroutes;
    DevBackend *b = &backend;

    backend.addRoutes("GET", QStringLiteral("account/calendar"), [b](const Call &call) {
        const QDateTime from = millisecondsQuery(call, QStringLiteral("fromMs")).value_or(b->now().addDays(-1));
        // The default end counts from the start of the window, not from now. With neither query
        // the window runs from yesterday to 29 days ahead; with only "fromMs" it covers 30 days
        // from there.
        const QDateTime to = millisecondsQuery(call, QStringLiteral("toMs")).value_or(from.addDays(30));
        // Only the exact text "false" leaves the events out; "0" or an empty value still brings
        // them.
        return dataReply(calendars(*b, call.query(QStringLiteral("withEvents")).value_or(QStringLiteral("true")) != u"false", from, to));
    });
    backend.addRoutes("POST", QStringLiteral("account/calendar/sync"), [b](const Call &call) {
        const QJsonObject body = call.object();
        // Without "appleEvents" the sync changes nothing and just returns the calendars. An empty
        // list is different: it removes all of the device's events.
        if (body.contains(QStringLiteral("appleEvents"))) {
            // Checked before anything is removed, so a malformed body leaves the stored events as
            // they were.
            if (!body.value(QStringLiteral("appleEvents")).isArray())
                return badRequest(QStringLiteral("appleEvents must be a list"));
            // The device's events replace the ones it sent before; the prep notes stay.
            QHash<QString, QJsonValue> prepNotes;
            for (const QJsonObject &event : b->store().documents(QStringLiteral("event"))) {
                if (event.value(QStringLiteral("calendarId")).toString() != QLatin1String(kHomeCalendar))
                    continue;
                // The note has to be read before its event is removed. An event without a note
                // puts an undefined value here, which the isString test below filters out.
                prepNotes.insert(event.value(QStringLiteral("id")).toString(), event.value(QStringLiteral("prepNote")));
                b->store().removeDocument(QStringLiteral("event"), event.value(QStringLiteral("id")).toString());
            }
            for (const QJsonValue &value : body.value(QStringLiteral("appleEvents")).toArray()) {
                const QJsonObject apple = value.toObject();
                const QString id = apple.value(QStringLiteral("id")).toString();
                // An event without an id could not be stored or matched to its note. A dismissed
                // one is left out, and since its old copy is already gone, it disappears together
                // with its note.
                if (id.isEmpty() || apple.value(QStringLiteral("isDismissed")).toBool())
                    continue;
                QJsonObject event = fromAppleEvent(apple);
                if (prepNotes.value(id).isString())
                    event.insert(QStringLiteral("prepNote"), prepNotes.value(id));
                b->store().putDocument(QStringLiteral("event"), id, event);
            }
        }
        // The window is fixed, from 90 days back to 30 days ahead, whether or not events were
        // sent.
        return dataReply(calendars(*b, true, b->now().addDays(-90), b->now().addDays(30)));
    });
    // The prep note of an event: true when it was stored, false for an event we do not know.
    backend.addRoutes("PUT", QStringLiteral("account/calendar/notes"), [b](const Call &call) {
        const QJsonObject body = call.object();
        // An empty text is accepted and blanks the note; null or a missing field is refused.
        if (!body.value(QStringLiteral("content")).isString())
            return badRequest(QStringLiteral("content must be a text"));
        std::optional<QJsonObject> event = b->store().document(QStringLiteral("event"), body.value(QStringLiteral("eventId")).toString());
        // An unknown event is a successful reply with false in it, not a 404.
        if (!event)
            return dataReply(QJsonValue(false));
        event->insert(QStringLiteral("prepNote"), body.value(QStringLiteral("content")));
        b->store().putDocument(QStringLiteral("event"), body.value(QStringLiteral("eventId")).toString(), *event);
        return dataReply(QJsonValue(true));
    });
}

} // namespace murvane::dev
