// Local calendars from the iCalendar files of the desktop's calendar service, read with libical.
#include "MurvanePlatform/CalendarStore/LocalCalendarStore.h"

#include "MurvaneLibraries/Libraries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <libical/ical.h>

#include <algorithm>
#include <mutex>

namespace murvane {

namespace local_calendar_store_detail {

std::optional<QString> text(const char *value)
{
    if (!value || !*value)
        return std::nullopt;
    return QString::fromUtf8(value);
}

// "mailto:sam@example.com" -> "sam@example.com".
std::optional<QString> emailOf(const char *address)
{
    std::optional<QString> value = text(address);
    if (!value)
        return std::nullopt;
    if (value->startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        value->remove(0, 7);
    return value->isEmpty() ? std::nullopt : value;
}

LocalCalendarParticipant::Status statusOf(icalproperty *property)
{
    icalparameter *parameter = icalproperty_get_first_parameter(property, ICAL_PARTSTAT_PARAMETER);
    if (!parameter)
        return LocalCalendarParticipant::Status::unknown;
    switch (icalparameter_get_partstat(parameter)) {
    case ICAL_PARTSTAT_NEEDSACTION: return LocalCalendarParticipant::Status::pending;
    case ICAL_PARTSTAT_ACCEPTED: return LocalCalendarParticipant::Status::accepted;
    case ICAL_PARTSTAT_DECLINED: return LocalCalendarParticipant::Status::declined;
    case ICAL_PARTSTAT_TENTATIVE: return LocalCalendarParticipant::Status::tentative;
    case ICAL_PARTSTAT_DELEGATED: return LocalCalendarParticipant::Status::delegated;
    case ICAL_PARTSTAT_COMPLETED: return LocalCalendarParticipant::Status::completed;
    case ICAL_PARTSTAT_INPROCESS: return LocalCalendarParticipant::Status::inProcess;
    default: return LocalCalendarParticipant::Status::unknown;
    }
}

LocalCalendarParticipant participant(icalproperty *property, const char *address,
                                     const std::optional<QString> &currentUserEmail)
{
    LocalCalendarParticipant result;
    result.email = emailOf(address);
    if (icalparameter *cn = icalproperty_get_first_parameter(property, ICAL_CN_PARAMETER))
        result.name = text(icalparameter_get_cn(cn));
    result.status = statusOf(property);
    result.isCurrentUser = currentUserEmail && result.email
            && result.email->compare(*currentUserEmail, Qt::CaseInsensitive) == 0;
    return result;
}

QString zoneName(const icaltimetype &time)
{
    if (time.is_date)
        return {};
    const icaltimezone *zone = icaltime_get_timezone(time);
    if (!zone)
        return {};
    if (zone == icaltimezone_get_utc_timezone())
        return QStringLiteral("UTC");
    const char *location = icaltimezone_get_location(const_cast<icaltimezone *>(zone));
    QString name = QString::fromUtf8(location && *location ? location : icaltimezone_get_tzid(const_cast<icaltimezone *>(zone)));
    // The desktop's calendar service writes its own prefix before the Olson name.
    static const QString prefix = QStringLiteral("/freeassociation.sourceforge.net/");
    if (name.startsWith(prefix))
        name = name.mid(prefix.size());
    return name;
}

// The instant of a time as libical resolved its zone; an all-day date is local midnight of that day.
QDateTime instant(const icaltimetype &time)
{
    if (icaltime_is_null_time(time))
        return {};
    if (time.is_date)
        return QDateTime(QDate(time.year, time.month, time.day), QTime(0, 0));
    const icaltimezone *zone = icaltime_get_timezone(time);
    if (!zone)
        return QDateTime(QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second));
    return QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(time, zone), Qt::UTC);
}

// The fields every occurrence of the component shares.
LocalCalendarEvent eventOf(icalcomponent *component, const QString &calendarIdentifier,
                           const std::optional<QString> &currentUserEmail)
{
    LocalCalendarEvent event;
    event.externalIdentifier = QString::fromUtf8(icalcomponent_get_uid(component));
    event.identifier = calendarIdentifier + QLatin1Char(':') + event.externalIdentifier;
    event.calendarIdentifier = calendarIdentifier;
    event.title = text(icalcomponent_get_summary(component));
    event.notes = text(icalcomponent_get_description(component));
    event.location = text(icalcomponent_get_location(component));
    if (icalproperty *url = icalcomponent_get_first_property(component, ICAL_URL_PROPERTY))
        event.url = text(icalproperty_get_url(url));
    if (icalproperty *geo = icalcomponent_get_first_property(component, ICAL_GEO_PROPERTY)) {
        const icalgeotype position = icalproperty_get_geo(geo);
        event.latitudeLongitude = std::pair(double(position.lat), double(position.lon));
    }
    switch (icalcomponent_get_status(component)) {
    case ICAL_STATUS_CONFIRMED: event.status = LocalCalendarEvent::Status::confirmed; break;
    case ICAL_STATUS_TENTATIVE: event.status = LocalCalendarEvent::Status::tentative; break;
    case ICAL_STATUS_CANCELLED: event.status = LocalCalendarEvent::Status::canceled; break;
    default: event.status = LocalCalendarEvent::Status::none; break;
    }
    if (icalproperty *organizer = icalcomponent_get_first_property(component, ICAL_ORGANIZER_PROPERTY))
        event.organizer = participant(organizer, icalproperty_get_organizer(organizer), currentUserEmail);
    for (icalproperty *attendee = icalcomponent_get_first_property(component, ICAL_ATTENDEE_PROPERTY); attendee;
         attendee = icalcomponent_get_next_property(component, ICAL_ATTENDEE_PROPERTY))
        event.attendees.append(participant(attendee, icalproperty_get_attendee(attendee), currentUserEmail));
    event.hasRecurrenceRules = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY) != nullptr;
    const icaltimetype start = icalcomponent_get_dtstart(component);
    event.isAllDay = start.is_date;
    event.timeZone = zoneName(start);
    event.start = instant(start);
    event.end = instant(icalcomponent_get_dtend(component));
    if (!event.end.isValid() && event.start.isValid())
        event.end = event.isAllDay ? event.start.addDays(1) : event.start;
    return event;
}

struct Expansion
{
    LocalCalendarEvent shared;
    qint64 durationMs = 0;
    const QSet<qint64> *overridden = nullptr;
    QList<LocalCalendarEvent> *out = nullptr;
};

void addOccurrence(icalcomponent *, icaltime_span *span, void *data)
{
    auto *expansion = static_cast<Expansion *>(data);
    LocalCalendarEvent occurrence = expansion->shared;
    if (occurrence.isAllDay) {
        // libical spans a date from its midnight in UTC: the day is what counts.
        const QDate day = QDateTime::fromSecsSinceEpoch(span->start, Qt::UTC).date();
        occurrence.start = QDateTime(day, QTime(0, 0));
        occurrence.end = occurrence.start.addMSecs(expansion->durationMs);
    } else {
        occurrence.start = QDateTime::fromSecsSinceEpoch(span->start, Qt::UTC);
        occurrence.end = occurrence.start.addMSecs(expansion->durationMs);
    }
    if (expansion->overridden->contains(occurrence.start.toSecsSinceEpoch()))
        return;
    expansion->out->append(occurrence);
}

icaltimetype utcTime(const QDateTime &instant)
{
    return icaltime_from_timet_with_zone(instant.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone());
}

bool overlaps(const LocalCalendarEvent &event, const QDateTime &from, const QDateTime &to)
{
    if (!event.start.isValid())
        return false;
    return event.start < to && (event.end > from || (event.end == event.start && event.start >= from));
}

QList<LocalCalendarEvent> parse(const QByteArray &ics, const QString &calendarIdentifier, const QDateTime &from,
                                const QDateTime &to, const std::optional<QString> &currentUserEmail)
{
    QList<LocalCalendarEvent> events;
    // libical is opened with the first calendar file: without it, no file has events (said once).
    if (const std::string &missing = libraries::ical().open(); !missing.empty()) {
        static std::once_flag said;
        std::call_once(said, [&missing] { qWarning("Local calendars are not read: %s", missing.c_str()); });
        return events;
    }
    icalcomponent *root = icalparser_parse_string(ics.constData());
    if (!root)
        return events;
    QList<icalcomponent *> components;
    if (icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT)
        components.append(root);
    for (icalcomponent *c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT))
        components.append(c);
    // Occurrences moved or changed on their own (RECURRENCE-ID) replace the series' occurrence.
    QHash<QString, QSet<qint64>> overridden;
    QSet<QString> recurringSeries;
    for (icalcomponent *c : std::as_const(components)) {
        const QString uid = QString::fromUtf8(icalcomponent_get_uid(c));
        if (icalproperty *property = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY)) {
            icaltimetype recurrenceId = icalproperty_get_recurrenceid(property);
            // Its time is in the zone its TZID names, which libical leaves unresolved here.
            if (icalparameter *tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER)) {
                const char *name = icalparameter_get_tzid(tzid);
                icaltimezone *zone = icalcomponent_get_timezone(root, name);
                if (!zone)
                    zone = icaltimezone_get_builtin_timezone(name);
                if (zone)
                    recurrenceId = icaltime_set_timezone(&recurrenceId, zone);
            }
            overridden[uid].insert(instant(recurrenceId).toSecsSinceEpoch());
        }
        if (icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY))
            recurringSeries.insert(uid);
    }
    static const QSet<qint64> none;
    for (icalcomponent *c : std::as_const(components)) {
        if (!icalcomponent_get_uid(c))
            continue;
        LocalCalendarEvent shared = eventOf(c, calendarIdentifier, currentUserEmail);
        if (!shared.start.isValid())
            continue;
        const bool isOverride = !icaltime_is_null_time(icalcomponent_get_recurrenceid(c));
        shared.hasRecurrenceRules = recurringSeries.contains(shared.externalIdentifier);
        const bool expands = !isOverride
                && (icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY)
                    || icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY));
        if (!expands) {
            if (overlaps(shared, from, to))
                events.append(shared);
            continue;
        }
        Expansion expansion{shared, shared.start.msecsTo(shared.end), &none, &events};
        const auto found = overridden.constFind(shared.externalIdentifier);
        expansion.overridden = found == overridden.cend() ? &none : &*found;
        // Widened by the event's length so an occurrence that began before the window still counts.
        icalcomponent_foreach_recurrence(c, utcTime(from.addMSecs(-expansion.durationMs)), utcTime(to),
                                         addOccurrence, &expansion);
    }
    icalcomponent_free(root);
    // foreach_recurrence may hand back occurrences just outside the widened window.
    events.erase(std::remove_if(events.begin(), events.end(),
                                [&](const LocalCalendarEvent &event) { return !overlaps(event, from, to); }),
                 events.end());
    return events;
}

} // namespace local_calendar_store_detail

void LocalCalendarStore::setCurrentUserEmail(const std::optional<QString> &email)
{
    std::lock_guard lock(m_mutex);
    m_currentUserEmail = email;
}

std::optional<QString> LocalCalendarStore::currentUserEmail() const
{
    std::lock_guard lock(m_mutex);
    return m_currentUserEmail;
}

IcsCalendarStore::IcsCalendarStore()
    : IcsCalendarStore(Options{})
{
}

IcsCalendarStore::IcsCalendarStore(Options options)
    : m_options(std::move(options))
    , m_watcher(std::make_unique<QFileSystemWatcher>())
{
    if (m_options.calendarsFolder.isEmpty())
        m_options.calendarsFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                + QStringLiteral("/evolution/calendar");
    if (m_options.sourcesFolder.isEmpty())
        m_options.sourcesFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                + QStringLiteral("/evolution/sources");
    auto onChange = [this] {
        // The service writes a file by renaming a new one over it: watch again what is there now.
        watch();
        Q_EMIT changed();
    };
    connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, this, onChange);
    connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, this, onChange);
    watch();
}

IcsCalendarStore::~IcsCalendarStore()
{
    // The store is shared with reads on worker threads, so its last owner may go there: the
    // watcher's notifier belongs to the thread that made it and is removed there.
    if (QThread::currentThread() != m_watcher->thread())
        m_watcher.release()->deleteLater();
}

void IcsCalendarStore::watch()
{
    QStringList paths;
    for (QString folder : {m_options.calendarsFolder, m_options.sourcesFolder}) {
        // A folder that does not exist yet is watched through the nearest one that does.
        while (!folder.isEmpty() && !QFileInfo(folder).isDir() && folder != QLatin1String("/"))
            folder = QFileInfo(folder).absolutePath();
        paths << folder;
    }
    const QDir calendars(m_options.calendarsFolder);
    for (const QString &name : calendars.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        paths << calendars.filePath(name);
        const QString file = calendars.filePath(name + QStringLiteral("/calendar.ics"));
        if (QFileInfo::exists(file))
            paths << file;
    }
    const QStringList watched = m_watcher->directories() + m_watcher->files();
    QStringList missing;
    for (const QString &path : std::as_const(paths))
        if (!watched.contains(path))
            missing << path;
    if (!missing.isEmpty())
        m_watcher->addPaths(missing);
}

QString IcsCalendarStore::calendarFile(const QString &identifier) const
{
    return QDir(m_options.calendarsFolder).filePath(identifier + QStringLiteral("/calendar.ics"));
}

QList<LocalCalendar> IcsCalendarStore::calendars() const
{
    QList<LocalCalendar> result;
    const QDir folder(m_options.calendarsFolder);
    auto sourceValue = [this](const QString &identifier, const QString &key) {
        const QString path = QDir(m_options.sourcesFolder).filePath(identifier + QStringLiteral(".source"));
        if (!QFileInfo::exists(path))
            return QString();
        QSettings file(path, QSettings::IniFormat);
        return file.value(key).toString();
    };
    for (const QString &identifier : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!QFileInfo::exists(calendarFile(identifier)))
            continue;
        LocalCalendar calendar;
        calendar.identifier = identifier;
        calendar.title = sourceValue(identifier, QStringLiteral("Data Source/DisplayName"));
        if (calendar.title.isEmpty())
            calendar.title = identifier == QLatin1String("system") ? QStringLiteral("Personal") : identifier;
        calendar.color = sourceValue(identifier, QStringLiteral("Calendar/Color"));
        calendar.sourceIdentifier = sourceValue(identifier, QStringLiteral("Data Source/Parent"));
        if (calendar.sourceIdentifier.isEmpty())
            calendar.sourceIdentifier = QStringLiteral("local-stub");
        calendar.sourceTitle = sourceValue(calendar.sourceIdentifier, QStringLiteral("Data Source/DisplayName"));
        if (calendar.sourceTitle.isEmpty())
            calendar.sourceTitle = QStringLiteral("On This Computer");
        result.append(calendar);
    }
    return result;
}

QList<LocalCalendarEvent> IcsCalendarStore::parse(const QByteArray &ics, const QString &calendarIdentifier,
                                                  const QDateTime &from, const QDateTime &to,
                                                  const std::optional<QString> &currentUserEmail)
{
    return local_calendar_store_detail::parse(ics, calendarIdentifier, from, to, currentUserEmail);
}

QString IcsCalendarStore::readError() const
{
    return QString::fromStdString(libraries::ical().open());
}

QList<LocalCalendarEvent> IcsCalendarStore::events(const QDateTime &from, const QDateTime &to,
                                                   const QStringList &calendarIdentifiers) const
{
    QList<LocalCalendarEvent> result;
    const std::optional<QString> email = currentUserEmail();
    for (const LocalCalendar &calendar : calendars()) {
        if (!calendarIdentifiers.isEmpty() && !calendarIdentifiers.contains(calendar.identifier))
            continue;
        QFile file(calendarFile(calendar.identifier));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        result += parse(file.readAll(), calendar.identifier, from, to, email);
    }
    return result;
}

std::optional<LocalCalendarEvent> IcsCalendarStore::event(const QString &identifier) const
{
    const qsizetype colon = identifier.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    const QString calendar = identifier.left(colon);
    // Only a folder of the calendars folder: the identifier comes from outside.
    if (calendar.contains(QLatin1Char('/')) || calendar == QLatin1String("..") || calendar == QLatin1String("."))
        return std::nullopt;
    QFile file(calendarFile(calendar));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The whole range of the file: a series' first occurrence, a single event's only one.
    const QList<LocalCalendarEvent> all = parse(file.readAll(), calendar, QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
                                                QDateTime(QDate(2200, 1, 1), QTime(0, 0), Qt::UTC), currentUserEmail());
    for (const LocalCalendarEvent &event : all)
        if (event.identifier == identifier)
            return event;
    return std::nullopt;
}

} // namespace murvane
