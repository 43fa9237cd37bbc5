// A lookup by identifier in a desktop calendar's "calendar.ics", as the event detail asks it: in a
// file not read since it changed (found by the bytes of its UID) and after a read of the file
// (found by where the read saw it). Any bytes end both lookups with an event or none, never a
// failure; an event found is the one asked for, of the calendar asked for, with a start; a UID
// that no event's line holds is found by neither.
#include "FuzzSupport.h"

#include "MurvanePlatform/CalendarStore/LocalCalendarStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace murvane;

namespace {

// The UIDs the text's lines name, as they are written (at most a few).
QList<QByteArray> namedUids(const QByteArray &ics)
{
    QList<QByteArray> uids;
    for (const QByteArray &line : ics.split('\n')) {
        if (uids.size() == 8)
            break;
        if (line.startsWith("UID:"))
            uids << line.mid(4).trimmed();
    }
    return uids;
}

void checkFound(const std::optional<LocalCalendarEvent> &event, const QString &identifier, const char *how)
{
    if (!event)
        return;
    fuzz::check(event->identifier == identifier && event->calendarIdentifier == QLatin1String("cal"),
                "a lookup answers the event asked for",
                QStringLiteral("%1: %2").arg(QLatin1String(how), event->identifier));
    fuzz::check(event->start.isValid(), "an event found has a start", identifier);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    static QTemporaryDir home;
    const QByteArray ics = fuzz::bytes(data, size);
    const QString folder = home.filePath(QStringLiteral("calendars/cal"));
    QDir().mkpath(folder);
    {
        QFile file(folder + QStringLiteral("/calendar.ics"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fuzz::fail("the calendar file can be written");
        file.write(ics);
    }
    // A store of its own each time: no index of an earlier input is taken for this one.
    IcsCalendarStore store(IcsCalendarStore::Options{.calendarsFolder = home.filePath(QStringLiteral("calendars")),
                                                     .sourcesFolder = home.filePath(QStringLiteral("sources"))});
    QStringList identifiers;
    for (const QByteArray &uid : namedUids(ics))
        identifiers << QStringLiteral("cal:") + QString::fromUtf8(uid);
    const QString ghost = QStringLiteral("cal:no-line-names-this-uid");
    identifiers << ghost;
    for (const QString &identifier : std::as_const(identifiers))
        checkFound(store.event(identifier), identifier, "changed file");
    fuzz::check(!store.event(ghost), "a UID no line holds is not found in a changed file");
    const QDateTime week(QDate(2026, 3, 2), QTime(0, 0), Qt::UTC);
    (void)store.events(week, week.addDays(7));
    for (const QString &identifier : std::as_const(identifiers))
        checkFound(store.event(identifier), identifier, "read file");
    fuzz::check(!store.event(ghost), "a UID no line holds is not found in a read file");
    return 0;
}
