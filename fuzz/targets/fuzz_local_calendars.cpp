// The desktop calendars' iCalendar files ("calendar.ics" of the desktop's calendar service): any
// bytes give events or none, never a failure; every occurrence lies in the window read, with an
// identifier of its calendar and its own UID; the series of one file give no more than their bound
// together; a lookup of the whole range ends as well.
#include "FuzzSupport.h"

#include "MurvanePlatform/CalendarStore/LocalCalendarStore.h"

using namespace murvane;

namespace {

void checkWindow(const QByteArray &ics, const QDateTime &from, const QDateTime &to)
{
    const QString calendar = QStringLiteral("cal");
    const QList<LocalCalendarEvent> events = IcsCalendarStore::parse(ics, calendar, from, to, QStringLiteral("me@example.com"));
    for (const LocalCalendarEvent &event : events) {
        fuzz::check(event.start.isValid(), "an occurrence has a start");
        fuzz::check(event.start < to && (event.end > from || (event.end == event.start && event.start >= from)),
                    "an occurrence overlaps the window", event.start.toString(Qt::ISODate));
        fuzz::check(event.calendarIdentifier == calendar
                            && event.identifier == calendar + QLatin1Char(':') + event.externalIdentifier,
                    "an occurrence names its calendar and its UID", event.identifier);
    }
    // What the rules made stays within the file's bound; each single event is one more, and each
    // takes at least the twelve bytes of its "BEGIN:VEVENT".
    fuzz::check(events.size() <= IcsCalendarStore::maxOccurrencesPerFile + ics.size() / 12,
                "the series of a file stay within its bound", QString::number(events.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QByteArray ics = fuzz::bytes(data, size);
    const QDateTime week(QDate(2026, 3, 2), QTime(0, 0), Qt::UTC);
    checkWindow(ics, week, week.addDays(7));
    // The range a lookup of one event reads.
    checkWindow(ics, QDateTime::fromSecsSinceEpoch(0, Qt::UTC), QDateTime(QDate(2200, 1, 1), QTime(0, 0), Qt::UTC));
    return 0;
}
