// Local calendars from the iCalendar files of the desktop's calendar service, read with libical.
#include "MurvanePlatform/CalendarStore/LocalCalendarStore.h"

#include "MurvaneLibraries/Libraries.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <libical/ical.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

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

// An account's sign-in name when it is an e-mail address (text, "@", text), "mailto:" dropped.
std::optional<QString> accountAddress(const QString &value)
{
    QString address = value.trimmed();
    if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        address.remove(0, 7);
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at <= 0 || at == address.size() - 1)
        return std::nullopt;
    return address;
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
    result.isCurrentUser
            = currentUserEmail && result.email && result.email->compare(*currentUserEmail, Qt::CaseInsensitive) == 0;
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
    QString name = QString::fromUtf8(location && *location ? location
                                                           : icaltimezone_get_tzid(const_cast<icaltimezone *>(zone)));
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

bool overlaps(const LocalCalendarEvent &event, const QDateTime &from, const QDateTime &to)
{
    if (!event.start.isValid())
        return false;
    return event.start < to && (event.end > from || (event.end == event.start && event.start >= from));
}

// A property's time in the zone its TZID names, which libical leaves unresolved here: the file's
// own definition of the zone, else libical's built-in one.
icaltimetype zoned(icalcomponent *root, icalproperty *property, icaltimetype time)
{
    if (time.is_date)
        return time;
    if (icalparameter *tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER)) {
        const char *name = icalparameter_get_tzid(tzid);
        if (!name || !*name)
            return time;
        icaltimezone *zone = icalcomponent_get_timezone(root, name);
        if (!zone)
            zone = icaltimezone_get_builtin_timezone(name);
        if (zone)
            time = icaltime_set_timezone(&time, zone);
    }
    return time;
}

// One date of a series: its instant and the day it falls on in the series' own time (a date
// exception takes out every occurrence of its day).
struct SeriesDate
{
    qint64 start = 0;
    QDate day;
};

// What the series of one file have spent of the file's bounds so far.
struct FileBudget
{
    int steps = 0; // dates taken from libical's iterators
    qint64 walk = 0; // dates libical may look at inside those calls
};

// The values of one BY part of a rule.
QList<int> ruleValues(const short *values, int size)
{
    QList<int> out;
    for (int i = 0; i < size && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        out.append(values[i]);
    return out;
}

// False when no day can ever take the rule's month, day-of-month and day-of-year parts together
// (30 February, 31 April, the 100th day of a year in February). libical looks for such a day
// inside one call to its iterator, a minute or a second at a time until the year 2582.
bool canRepeat(const icalrecurrencetype &rule)
{
    QList<int> months;
    for (const int month : ruleValues(rule.by_month, ICAL_BY_MONTH_SIZE)) {
        // A leap month of another calendar scale ("5L") is no Gregorian month.
        if (month >= 1 && month <= 12)
            months.append(month);
    }
    if (rule.by_month[0] != ICAL_RECURRENCE_ARRAY_MAX && months.isEmpty())
        return false;
    if (months.isEmpty())
        months = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const QList<int> monthDays = ruleValues(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE);
    const QList<int> yearDays = ruleValues(rule.by_year_day, ICAL_BY_YEARDAY_SIZE);
    for (const int yearLength : {365, 366}) {
        for (const int month : std::as_const(months)) {
            const QDate first(yearLength == 366 ? 2024 : 2023, month, 1);
            const int days = first.daysInMonth();
            for (int day = 1; day <= days; ++day) {
                if (!monthDays.isEmpty() && !monthDays.contains(day) && !monthDays.contains(day - days - 1))
                    continue;
                const int yearDay = first.dayOfYear() + day - 1;
                if (!yearDays.isEmpty() && !yearDays.contains(yearDay) && !yearDays.contains(yearDay - yearLength - 1))
                    continue;
                return true;
            }
        }
    }
    return false;
}

// The dates libical may look at for one period of the rule's frequency: its own period, times the
// values of each BY part that expands it (a daily rule's hours, minutes and seconds). The seconds
// one period spans come with it.
std::pair<qint64, qint64> ruleWalkPerPeriod(const icalrecurrencetype &rule)
{
    const auto count
            = [](const short *values, int size) { return std::max<qint64>(1, ruleValues(values, size).size()); };
    const qint64 seconds = count(rule.by_second, ICAL_BY_SECOND_SIZE);
    const qint64 minutes = count(rule.by_minute, ICAL_BY_MINUTE_SIZE) * seconds;
    const qint64 hours = count(rule.by_hour, ICAL_BY_HOUR_SIZE) * minutes;
    const qint64 interval = std::max<qint64>(1, rule.interval);
    switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE: return {1, interval};
    case ICAL_MINUTELY_RECURRENCE: return {seconds, 60 * interval};
    case ICAL_HOURLY_RECURRENCE: return {minutes, 3600 * interval};
    case ICAL_DAILY_RECURRENCE: return {hours, 86400 * interval};
    case ICAL_WEEKLY_RECURRENCE: return {7 * hours, 7 * 86400 * interval};
    case ICAL_MONTHLY_RECURRENCE: return {31 * hours, 31 * 86400 * interval};
    default: return {366 * hours, 366 * 86400 * interval};
    }
}

// A moment in the series' own time, as libical compares it with the series' dates: a zoned series
// takes it in UTC (libical moves it into the series' zone itself); a floating one is this
// computer's wall clock, and a series of days a local date.
icaltimetype seriesTime(const QDateTime &at, const icaltimetype &dtstart)
{
    if (!dtstart.is_date && icaltime_get_timezone(dtstart))
        return icaltime_from_timet_with_zone(at.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone());
    const QDateTime local = at.toLocalTime();
    icaltimetype time{};
    time.year = local.date().year();
    time.month = local.date().month();
    time.day = local.date().day();
    time.is_date = dtstart.is_date;
    if (!dtstart.is_date) {
        time.hour = local.time().hour();
        time.minute = local.time().minute();
        time.second = local.time().second();
    }
    return time;
}

// The dates one rule makes, in order, from the window's start (or from the series' first date when
// the rule counts its dates) until `to`, while `keep` wants more and the file's bounds last: the
// dates taken, and the stretch of time libical walks to find them, which the rule's own end (an
// UNTIL of ours) keeps to what its frequency and parts can look at in `maxRecurrenceWalk` dates.
// False when a bound cut the rule short.
bool followRule(icalrecurrencetype rule, const icaltimetype &dtstart, const QDateTime &from, const QDateTime &to,
                int &steps, FileBudget &file, const std::function<bool(const SeriesDate &)> &keep)
{
    if (!canRepeat(rule))
        return true; // no date of it exists: it adds none
    const QDateTime first = instant(dtstart);
    if (!first.isValid())
        return true;
    const QDateTime walkFrom = rule.count == 0 ? std::max(from, first) : first;
    if (walkFrom >= to)
        return true;
    const qint64 walkLeft = std::min<qint64>(IcsCalendarStore::maxRecurrenceWalk,
                                             IcsCalendarStore::maxRecurrenceWalkPerFile - file.walk);
    if (walkLeft <= 0)
        return false;
    const auto [walkPerPeriod, periodSeconds] = ruleWalkPerPeriod(rule);
    const qint64 windowPeriods = walkFrom.secsTo(to) / periodSeconds + 1;
    const qint64 periods = std::min(windowPeriods, std::max<qint64>(1, walkLeft / walkPerPeriod));
    file.walk += std::min(walkLeft, periods * walkPerPeriod);
    // The walk ends with the window, or where the bound stops it; the rule's own end may come first.
    const bool bounded = periods < windowPeriods;
    const QDateTime walkTo = bounded ? walkFrom.addSecs(periods * periodSeconds) : to;
    const QDateTime ruleEnd = icaltime_is_null_time(rule.until) ? QDateTime() : instant(rule.until);
    const bool cutByUs = bounded && (!ruleEnd.isValid() || walkTo < ruleEnd);
    if (!ruleEnd.isValid() || walkTo < ruleEnd) {
        // A series of days takes its last day whole.
        rule.until = seriesTime(dtstart.is_date ? walkTo.addDays(1) : walkTo, dtstart);
    }

    icalrecur_iterator *iterator = icalrecur_iterator_new(rule, dtstart);
    if (!iterator)
        return true;
    if (rule.count == 0)
        (void)icalrecur_iterator_set_start(iterator, seriesTime(from, dtstart));
    bool withinBudget = true;
    int made = 0;
    for (;;) {
        if (steps >= IcsCalendarStore::maxRecurrenceSteps
            || file.steps >= IcsCalendarStore::maxRecurrenceStepsPerFile) {
            withinBudget = false;
            break;
        }
        ++steps;
        ++file.steps;
        icaltimetype next = icalrecur_iterator_next(iterator);
        if (icaltime_is_null_time(next)) {
            // The end of our walk, not of the rule: what lies beyond it is not read.
            if (cutByUs && (rule.count == 0 || made < rule.count))
                withinBudget = false;
            break;
        }
        ++made;
        if (!next.is_date && !icaltime_get_timezone(next) && icaltime_get_timezone(dtstart))
            next = icaltime_set_timezone(&next, icaltime_get_timezone(dtstart));
        const QDateTime start = instant(next);
        if (!start.isValid() || start >= to)
            break;
        if (!keep(SeriesDate{start.toSecsSinceEpoch(), QDate(next.year, next.month, next.day)}))
            break;
    }
    icalrecur_iterator_free(iterator);
    return withinBudget;
}

// The occurrences of a series that overlap [from, to), in order: its first date, the dates of its
// rules and its added dates, less its exceptions and the occurrences changed on their own; at most
// `maxOccurrencesPerSeries` of them. False when a bound cut the series short.
bool expand(icalcomponent *root, icalcomponent *component, const LocalCalendarEvent &shared,
            const QSet<qint64> &overridden, const QDateTime &from, const QDateTime &to, int &allowed, FileBudget &file,
            QList<LocalCalendarEvent> &out)
{
    const int limit = std::min(allowed, IcsCalendarStore::maxOccurrencesPerSeries);
    const qint64 durationMs = shared.start.msecsTo(shared.end);
    const icaltimetype dtstart = icalcomponent_get_dtstart(component);
    // Widened by the event's length so an occurrence that began before the window still counts.
    const QDateTime windowStart = from.addMSecs(-std::max<qint64>(durationMs, 0));
    const auto inWindow = [&](qint64 start) {
        LocalCalendarEvent probe;
        probe.start = QDateTime::fromSecsSinceEpoch(start, Qt::UTC);
        probe.end = probe.start.addMSecs(durationMs);
        return overlaps(probe, from, to);
    };

    QSet<qint64> excluded = overridden;
    QSet<QDate> excludedDays;
    for (icalproperty *p = icalcomponent_get_first_property(component, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_EXDATE_PROPERTY)) {
        const icaltimetype time = zoned(root, p, icalproperty_get_exdate(p));
        if (icaltime_is_null_time(time))
            continue;
        if (time.is_date)
            excludedDays.insert(QDate(time.year, time.month, time.day));
        else if (const QDateTime at = instant(time); at.isValid())
            excluded.insert(at.toSecsSinceEpoch());
    }
    int steps = 0;
    bool whole = true;
    // Rules of dates left out (an older form), under the same bounds.
    for (icalproperty *p = icalcomponent_get_first_property(component, ICAL_EXRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_EXRULE_PROPERTY)) {
        const icalrecurrencetype rule = icalproperty_get_exrule(p);
        whole = followRule(rule, dtstart, windowStart, to, steps, file,
                           [&](const SeriesDate &date) {
                               excluded.insert(date.start);
                               return true;
                           })
                && whole;
    }
    // The occurrences a rule may still give before enough lie in the window: the exceptions may
    // take some of them out again.
    const qsizetype wanted = limit + excluded.size() + excludedDays.size();
    std::map<qint64, QDate> dates;
    qsizetype datesInWindow = 0;
    const auto add = [&](const SeriesDate &date) {
        if (dates.emplace(date.start, date.day).second && inWindow(date.start))
            ++datesInWindow;
        if (datesInWindow < wanted)
            return true;
        whole = false;
        return false;
    };
    add(SeriesDate{shared.start.toSecsSinceEpoch(), QDate(dtstart.year, dtstart.month, dtstart.day)});
    for (icalproperty *p = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_RRULE_PROPERTY)) {
        // The component's property cursor is shared: the rule is read before anything else moves it.
        const icalrecurrencetype rule = icalproperty_get_rrule(p);
        whole = followRule(rule, dtstart, windowStart, to, steps, file, add) && whole;
    }
    for (icalproperty *p = icalcomponent_get_first_property(component, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype value = icalproperty_get_rdate(p);
        const icaltimetype time = zoned(root, p, icaltime_is_null_time(value.time) ? value.period.start : value.time);
        if (const QDateTime at = instant(time); at.isValid() && at < to)
            (void)add(SeriesDate{at.toSecsSinceEpoch(), QDate(time.year, time.month, time.day)});
    }

    int kept = 0;
    for (const auto &[start, day] : dates) {
        if (!inWindow(start) || excluded.contains(start) || excludedDays.contains(day))
            continue;
        if (kept == limit) {
            whole = false;
            break;
        }
        LocalCalendarEvent occurrence = shared;
        occurrence.start = QDateTime::fromSecsSinceEpoch(start, Qt::UTC);
        if (shared.isAllDay)
            occurrence.start = QDateTime(day, QTime(0, 0));
        occurrence.end = occurrence.start.addMSecs(durationMs);
        out.append(std::move(occurrence));
        ++kept;
    }
    allowed -= kept;
    return whole;
}

// True the first time a thing cut short by a bound (a series, a file) is to be named in the log
// this run; false after, and once a hundred have been named.
bool firstToSay(const QString &what)
{
    static std::mutex lock;
    static QSet<QString> said;
    std::lock_guard guard(lock);
    if (said.size() > 100 || said.contains(what))
        return false;
    said.insert(what);
    return true;
}

// A series cut short by a bound is named in the log once per run.
void sayCutOnce(const QString &uid)
{
    if (!firstToSay(QStringLiteral("series ") + uid))
        return;
    qWarning("Local calendars: the series %s repeats more often than is read; the first of its occurrences in a window "
             "are shown (at most %d a series, %d a file)",
             qUtf8Printable(uid.left(200)), IcsCalendarStore::maxOccurrencesPerSeries,
             IcsCalendarStore::maxOccurrencesPerFile);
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
            const icaltimetype recurrenceId = zoned(root, property, icalproperty_get_recurrenceid(property));
            overridden[uid].insert(instant(recurrenceId).toSecsSinceEpoch());
        }
        if (icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY))
            recurringSeries.insert(uid);
    }
    static const QSet<qint64> none;
    // Single events are all read; the series share what is left of the file's bound.
    int seriesOccurrencesAllowed = IcsCalendarStore::maxOccurrencesPerFile;
    FileBudget file;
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
        const auto found = overridden.constFind(shared.externalIdentifier);
        if (!expand(root, c, shared, found == overridden.cend() ? none : *found, from, to, seriesOccurrencesAllowed,
                    file, events))
            sayCutOnce(shared.externalIdentifier);
    }
    icalcomponent_free(root);
    return events;
}

// A calendar file cut short, or lines left out of it, are named in the log once per run.
void sayTextBoundOnce(const QString &path, const CalendarText &text)
{
    if (!firstToSay(QStringLiteral("file ") + path))
        return;
    if (text.cut)
        qWarning("Local calendars: %s is larger than is read: of its events on the days asked for, the %lld MiB "
                 "nearest today are shown",
                 qUtf8Printable(path), IcsCalendarStore::maxKeptBytes >> 20);
    if (text.linesLeftOut > 0)
        qWarning("Local calendars: %d lines of %s are longer than %lld KiB and are left out; its other lines are read",
                 text.linesLeftOut, qUtf8Printable(path), IcsCalendarStore::maxLineBytes >> 10);
    if (text.zonesAndPropertiesLeftOut > 0)
        qWarning("Local calendars: %s holds more time zones or calendar properties than are read (%lld KiB of zones, "
                 "%lld KiB of properties); %d of them are left out",
                 qUtf8Printable(path), IcsCalendarStore::maxZoneBytes >> 10, IcsCalendarStore::maxHeaderBytes >> 10,
                 text.zonesAndPropertiesLeftOut);
    if (text.eventsTooLarge > 0)
        qWarning("Local calendars: %d events of %s are larger than %lld MiB or longer than %lld lines and are left "
                 "out; the rest of it is read",
                 text.eventsTooLarge, qUtf8Printable(path), IcsCalendarStore::maxKeptBytes >> 20,
                 IcsCalendarStore::maxEventLines);
}

// A content line as the file holds it (its folded continuations joined again), and its name.
QByteArray unfolded(const QByteArray &line)
{
    QByteArray out = line;
    // Most lines are not folded: only their line end goes.
    if (const qsizetype newline = out.indexOf('\n'); newline >= 0 && newline < out.size() - 1)
        out.replace("\r\n ", "").replace("\r\n\t", "").replace("\n ", "").replace("\n\t", "");
    while (out.endsWith('\n') || out.endsWith('\r'))
        out.chop(1);
    return out;
}

QByteArray nameOf(const QByteArray &line)
{
    qsizetype end = 0;
    while (end < line.size() && line[end] != ';' && line[end] != ':')
        ++end;
    return line.left(end).trimmed().toUpper();
}

// The value of a content line: what follows the first colon outside a quoted parameter.
QByteArray valueOf(const QByteArray &line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return line.mid(i + 1).trimmed();
    }
    return {};
}

// A UID as libical gives it: its text escapes undone.
QByteArray uidOf(const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            out += next == 'n' || next == 'N' ? '\n' : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

// The day a date or date-time value begins with (its first eight digits); invalid when it has none.
QDate dayOf(const QByteArray &value)
{
    if (value.size() < 8)
        return {};
    int digits[8];
    for (int i = 0; i < 8; ++i) {
        if (value[i] < '0' || value[i] > '9')
            return {};
        digits[i] = value[i] - '0';
    }
    const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    const int month = digits[4] * 10 + digits[5], day = digits[6] * 10 + digits[7];
    return QDate::isValid(year, month, day) ? QDate(year, month, day) : QDate();
}

// The whole days a DURATION value may reach ("P2W", "P1DT2H", "PT90M"); none when it does not parse.
std::optional<qint64> daysOf(QByteArray value)
{
    if (value.startsWith('+'))
        value.remove(0, 1);
    if (value.startsWith('-'))
        return 0; // an end before the start: the event is its start
    if (!value.startsWith('P'))
        return std::nullopt;
    qint64 days = 0, number = 0;
    bool inTime = false, any = false;
    for (qsizetype i = 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c >= '0' && c <= '9') {
            number = std::min<qint64>(number * 10 + (c - '0'), 1'000'000'000);
            continue;
        }
        switch (c) {
        case 'W': days += 7 * number; break;
        case 'D': days += number; break;
        case 'T': inTime = true; break;
        case 'H': days += number / 24 + 1; break;
        case 'M': days += inTime ? number / 1440 + 1 : 0; break;
        case 'S': days += number / 86400 + 1; break;
        default: return std::nullopt;
        }
        any = any || c != 'T';
        number = 0;
    }
    return any ? std::optional(days) : std::nullopt;
}

// One component of a calendar's top level, as read.
struct ScannedComponent
{
    QByteArray type; // "VEVENT", "VTIMEZONE", ...
    QByteArray text;
    QByteArray uid; // an event's UID; a time zone's TZID
    qint64 offset = 0; // where it begins in the file, and its length there
    qint64 length = 0;
    qint64 lines = 0; // its content lines, those of the components inside it included
    bool repeats = false; // RRULE, RDATE or EXRULE: a series
    bool changesOccurrence = false; // RECURRENCE-ID: one occurrence of a series changed on its own
    // The days an event may have an occurrence on: for a series from its first date to its last
    // (`noEnd` when its rules do not end), for a changed occurrence its own. Invalid where the
    // lines do not say.
    QDate firstDay, lastDay;
    // A changed occurrence: the days of the occurrence of the series it takes the place of.
    QDate replacedFirstDay, replacedLastDay;
    // The time zones (TZID parameters) an event's own lines name.
    QList<QByteArray> zones;
};

// The last day of a series that never ends, or whose end its lines do not tell.
const QDate noEnd(9999, 12, 31);

// The parameters of a content line, before its value: "DTSTART;TZID=Europe/Berlin:..." gives
// TZID's value, its quotes taken off; empty when it has none.
QByteArray parameterOf(const QByteArray &line, const QByteArray &name)
{
    bool quoted = false;
    qsizetype begin = -1;
    const auto valueFrom = [&](qsizetype from, qsizetype to) {
        QByteArray value = line.mid(from, to - from).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == ';' || c == ':')) {
            if (begin >= 0)
                return valueFrom(begin, i);
            if (c == ':')
                return {};
            const qsizetype equals = line.indexOf('=', i + 1);
            if (equals > i && line.mid(i + 1, equals - i - 1).trimmed().toUpper() == name)
                begin = equals + 1;
        }
    }
    return {};
}

// The parts of a rule's value ("FREQ=WEEKLY;UNTIL=..."), by their names in capitals.
QHash<QByteArray, QByteArray> ruleParts(const QByteArray &value)
{
    QHash<QByteArray, QByteArray> parts;
    for (const QByteArray &part : value.split(';')) {
        const qsizetype equals = part.indexOf('=');
        if (equals > 0)
            parts.insert(part.left(equals).trimmed().toUpper(), part.mid(equals + 1).trimmed().toUpper());
    }
    return parts;
}

// The last day a rule's dates may fall on, for a series that begins on `first`: its UNTIL, or
// what its COUNT reaches at the slowest the rule can repeat; `noEnd` when neither bounds it (a
// count whose parts may skip periods, as a 30 February or a fifth Monday would).
QDate lastDayOf(const QByteArray &rule, const QDate &first)
{
    const QHash<QByteArray, QByteArray> parts = ruleParts(rule);
    if (parts.contains("UNTIL")) {
        const QDate until = dayOf(parts.value("UNTIL"));
        return until.isValid() ? std::max(until, first) : noEnd;
    }
    bool counted = false;
    const qint64 count = parts.value("COUNT").toLongLong(&counted);
    if (!counted || count < 1)
        return noEnd;
    bool intervalRead = false;
    const qint64 interval = parts.contains("INTERVAL") ? parts.value("INTERVAL").toLongLong(&intervalRead) : 1;
    if (parts.contains("INTERVAL") && (!intervalRead || interval < 1))
        return noEnd;
    const QByteArray freq = parts.value("FREQ");
    // The parts that may leave a period without any date: a count then says nothing of the end.
    QSet<QByteArray> allowed{"FREQ", "COUNT", "INTERVAL", "WKST"};
    const bool days = freq == "DAILY" || freq == "WEEKLY" || freq == "MONTHLY" || freq == "YEARLY";
    if (days)
        allowed += {"BYHOUR", "BYMINUTE", "BYSECOND"};
    if (freq == "WEEKLY")
        allowed += "BYDAY";
    if (freq == "MONTHLY" || freq == "YEARLY") {
        if (parts.contains("BYDAY") && parts.contains("BYMONTHDAY"))
            return noEnd;
        allowed += {"BYDAY", "BYMONTHDAY"};
        if (freq == "YEARLY")
            allowed += "BYMONTH";
        // A weekday's first to fourth (or last to fourth last) comes in every month.
        for (const QByteArray &day : parts.value("BYDAY").split(',')) {
            const QByteArray ordinal = day.left(std::max<qsizetype>(0, day.size() - 2));
            if (!ordinal.isEmpty() && std::abs(ordinal.toInt()) > 4)
                return noEnd;
        }
    }
    for (auto part = parts.cbegin(); part != parts.cend(); ++part)
        if (!allowed.contains(part.key()))
            return noEnd;
    // Periods a date may skip: a month without its 31st (one at a time), a year without its 29
    // February (three at a time).
    const qint64 periods = std::min<qint64>(count, 10'000'000) * std::min<qint64>(interval, 10'000'000);
    qint64 spanDays = 0;
    if (freq == "SECONDLY")
        spanDays = periods / 86400 + 1;
    else if (freq == "MINUTELY")
        spanDays = periods / 1440 + 1;
    else if (freq == "HOURLY")
        spanDays = periods / 24 + 1;
    else if (freq == "DAILY")
        spanDays = periods;
    else if (freq == "WEEKLY")
        spanDays = 7 * periods;
    else if (freq == "MONTHLY")
        spanDays = 2 * 31 * periods;
    else if (freq == "YEARLY")
        spanDays = 4 * 366 * periods;
    else
        return noEnd;
    if (spanDays > first.daysTo(noEnd))
        return noEnd;
    return first.addDays(spanDays);
}

// The first and last days the dates of an RDATE value fall on ("20260301T090000Z,...", periods
// "start/end" or "start/duration").
std::pair<QDate, QDate> daysOfDates(const QByteArray &value)
{
    QDate first, last;
    for (const QByteArray &date : value.split(',')) {
        const QList<QByteArray> ends = date.split('/');
        const QDate start = dayOf(ends.first().trimmed());
        if (!start.isValid())
            return {QDate(), noEnd};
        QDate end = start;
        if (ends.size() > 1) {
            const QByteArray second = ends[1].trimmed();
            if (const QDate day = dayOf(second); day.isValid())
                end = std::max(start, day);
            else if (const std::optional<qint64> days = daysOf(second); days && *days < start.daysTo(noEnd))
                end = start.addDays(*days);
            else
                end = noEnd;
        }
        first = first.isValid() ? std::min(first, start) : start;
        last = last.isValid() ? std::max(last, end) : end;
    }
    return {first, last};
}

// The lines of an event that say on which days it may have an occurrence.
struct EventDates
{
    QByteArray start, end, duration, recurrenceId;
    QList<QByteArray> rules, dates; // RRULE and RDATE values
};

// The days an event may fall on, from its own lines: a single event's days, a series' from its
// first date to its last, a changed occurrence's own and those of the occurrence it replaces.
void readDays(ScannedComponent &component, const EventDates &lines)
{
    const QByteArray startValue = valueOf(lines.start);
    component.firstDay = dayOf(startValue);
    if (!component.firstDay.isValid())
        return;
    const bool allDay = startValue.size() == 8;
    if (!lines.end.isEmpty()) {
        component.lastDay = dayOf(valueOf(lines.end));
    } else if (!lines.duration.isEmpty()) {
        if (const std::optional<qint64> days = daysOf(valueOf(lines.duration));
            days && *days < component.firstDay.daysTo(noEnd))
            component.lastDay = component.firstDay.addDays(*days);
    } else {
        component.lastDay = allDay ? component.firstDay.addDays(1) : component.firstDay;
    }
    if (!component.lastDay.isValid()) {
        component.firstDay = QDate();
        return;
    }
    component.lastDay = std::max(component.lastDay, component.firstDay);
    // How many days one occurrence reaches past the day it begins.
    const qint64 span = component.firstDay.daysTo(component.lastDay);
    const auto occurrenceEnd
            = [span](const QDate &day) { return day.daysTo(noEnd) > span ? day.addDays(span) : noEnd; };
    if (component.changesOccurrence) {
        const QByteArray replaced = valueOf(lines.recurrenceId);
        component.replacedFirstDay = dayOf(replaced);
        if (!component.replacedFirstDay.isValid()) {
            component.firstDay = QDate();
            return;
        }
        // This and every later occurrence of the series changed: those may come any day after.
        component.replacedLastDay = parameterOf(lines.recurrenceId, "RANGE").toUpper() == "THISANDFUTURE"
                ? noEnd
                : occurrenceEnd(component.replacedFirstDay);
        return;
    }
    if (!component.repeats)
        return;
    QDate last = component.firstDay;
    for (const QByteArray &rule : lines.rules)
        last = std::max(last, lastDayOf(valueOf(rule), component.firstDay));
    for (const QByteArray &dates : lines.dates) {
        const auto [first, end] = daysOfDates(valueOf(dates));
        if (!first.isValid()) {
            component.firstDay = QDate();
            return;
        }
        component.firstDay = std::min(component.firstDay, first);
        last = std::max(last, end);
    }
    component.lastDay = occurrenceEnd(last);
}

// Reads a calendar text in pieces of a MiB, as far as `limit` bytes (the size the file had when
// it was opened: a file that grows while it is read ends there), its content lines (folded ones
// joined) no longer than `maxLineBytes` (longer ones left out and counted), and hands on each
// component of its top level whole, with its place in the file; the calendar's own properties go
// to `header`, as far as `maxHeaderBytes`. A component left open at the end is closed there. An
// event longer than `maxKeptBytes` or than `maxEventLines` lines is not handed on (it is
// counted); of components no read uses only the type is.
void scanCalendar(QIODevice &device, qint64 limit, CalendarText &leftOut, QByteArray &header,
                  const std::function<void(ScannedComponent &)> &onComponent)
{
    int &linesLeftOut = leftOut.linesLeftOut;
    bool tooLarge = false; // the component has grown past what any read keeps
    QList<QByteArray> open; // the components the line is in, the calendar's own first
    bool inCalendar = false, headerDone = false;
    ScannedComponent component;
    EventDates dates;
    QByteArray line; // a content line: its first line and the folded ones after it
    qint64 lineLength = 0, lineOffset = 0, read = 0;
    const auto finishComponent = [&] {
        if (component.type == "VEVENT")
            readDays(component, dates);
        if (tooLarge)
            ++leftOut.eventsTooLarge;
        else
            onComponent(component);
        component = ScannedComponent();
        tooLarge = false;
        dates = EventDates();
    };
    const auto finishLine = [&] {
        if (lineLength == 0)
            return;
        if (lineLength > IcsCalendarStore::maxLineBytes) {
            ++linesLeftOut;
            line.clear();
            lineLength = 0;
            return;
        }
        const QByteArray name = nameOf(line);
        const int depth = int(open.size()) - (inCalendar ? 1 : 0); // 0: the calendar's own lines
        if (name == "BEGIN") {
            const QByteArray type = valueOf(unfolded(line)).toUpper();
            if (open.isEmpty() && type == "VCALENDAR") {
                inCalendar = true;
            } else if (depth == 0) {
                component.type = type;
                component.offset = lineOffset;
                component.text = line;
            }
            open.append(type);
        } else if (depth == 1) {
            // A property of the component itself (not of one inside it, an alarm's).
            const bool event = component.type == "VEVENT";
            if (name == "UID" && event) {
                // The first, as libical reads it.
                if (component.uid.isEmpty())
                    component.uid = uidOf(valueOf(unfolded(line)));
            } else if (name == "TZID" && component.type == "VTIMEZONE") {
                component.uid = valueOf(unfolded(line));
            } else if (event) {
                if (name == "RRULE" || name == "RDATE" || name == "EXRULE")
                    component.repeats = true;
                else if (name == "RECURRENCE-ID")
                    component.changesOccurrence = true;
                if (name == "RRULE" || name == "RDATE" || name == "EXDATE" || name == "RECURRENCE-ID"
                    || name == "DTSTART" || name == "DTEND") {
                    const QByteArray whole = unfolded(line);
                    if (const QByteArray zone = parameterOf(whole, "TZID");
                        !zone.isEmpty() && !component.zones.contains(zone))
                        component.zones.append(zone);
                    if (name == "RRULE")
                        dates.rules.append(whole);
                    else if (name == "RDATE")
                        dates.dates.append(whole);
                    else if (name == "RECURRENCE-ID")
                        dates.recurrenceId = whole;
                    else if (name == "DTSTART")
                        dates.start = whole;
                    else if (name == "DTEND")
                        dates.end = whole;
                } else if (name == "DURATION") {
                    dates.duration = unfolded(line);
                }
            }
        } else if (depth == 0 && inCalendar && name != "END" && !headerDone) {
            if (header.size() + line.size() <= IcsCalendarStore::maxHeaderBytes)
                header += line;
            else
                ++leftOut.zonesAndPropertiesLeftOut;
        }
        if (depth >= 1 && (component.type == "VEVENT" || component.type == "VTIMEZONE") && !tooLarge) {
            if (component.text.size() + line.size() <= IcsCalendarStore::maxKeptBytes
                && ++component.lines <= IcsCalendarStore::maxEventLines) {
                component.text += line;
            } else {
                tooLarge = true;
                component.text.clear();
                component.text.squeeze();
            }
        }
        if (name == "END" && !open.isEmpty()) {
            open.removeLast();
            if (depth == 1) {
                component.length = lineOffset + lineLength - component.offset;
                finishComponent();
            } else if (depth == 0 && inCalendar) {
                inCalendar = false;
                headerDone = true; // a second calendar in the file brings its events, not its header
            }
        }
        line.clear();
        lineLength = 0;
    };
    bool atLineStart = true;
    QByteArray chunk;
    while (read < limit) {
        chunk = device.read(std::min<qint64>(1 << 20, limit - read));
        if (chunk.isEmpty())
            break;
        for (qsizetype at = 0; at < chunk.size();) {
            if (atLineStart && chunk[at] != ' ' && chunk[at] != '\t') {
                finishLine();
                lineOffset = read + at;
            }
            const qsizetype newline = chunk.indexOf('\n', at);
            const qsizetype stop = newline < 0 ? chunk.size() : newline + 1;
            if (lineLength + (stop - at) <= IcsCalendarStore::maxLineBytes)
                line.append(chunk.constData() + at, stop - at);
            lineLength += stop - at;
            atLineStart = newline >= 0;
            at = stop;
        }
        read += chunk.size();
    }
    finishLine();
    // What the file left open ends with it.
    const int depth = int(open.size()) - (inCalendar ? 1 : 0);
    if (depth >= 1) {
        for (qsizetype i = open.size() - 1; i >= (inCalendar ? 1 : 0); --i)
            component.text += "END:" + open[i] + "\r\n";
        component.length = read - component.offset;
        finishComponent();
    }
}

// What is left of a device to read: the rest of a file as large as it is now, of a stream all of it.
qint64 sizeLeft(const QIODevice &device)
{
    return device.isSequential() ? std::numeric_limits<qint64>::max()
                                 : std::max<qint64>(0, device.size() - device.pos());
}

// A time zone kept with the others as far as `maxZoneBytes`; false (and counted) past it.
bool keepZone(QByteArray &zones, const QByteArray &zone, CalendarText &leftOut)
{
    if (zones.size() + zone.size() > IcsCalendarStore::maxZoneBytes) {
        ++leftOut.zonesAndPropertiesLeftOut;
        return false;
    }
    zones += zone;
    return true;
}

// The calendar text libical is given: the calendar's own properties, then its components.
QByteArray calendarOf(const QByteArray &header, const QByteArray &components)
{
    return "BEGIN:VCALENDAR\r\n" + header + components + "END:VCALENDAR\r\n";
}

// Where a component lies in a file, by the hash of its UID (a time zone's: of its TZID); one of
// another name that shares the hash is told apart when it is read.
struct Place
{
    size_t name;
    qint64 offset;
    qint64 length;
    friend bool operator<(const Place &a, const Place &b) { return a.name < b.name; }
};

// The components at one place of a device, read again as the whole file was (lines past the
// bound left out).
void readComponentsAt(QIODevice &device, qint64 offset, qint64 length,
                      const std::function<void(ScannedComponent &)> &onComponent)
{
    if (length <= 0 || !device.seek(offset))
        return;
    QBuffer piece;
    piece.setData(device.read(length));
    piece.open(QIODevice::ReadOnly);
    CalendarText leftOut;
    QByteArray header;
    scanCalendar(piece, piece.size(), leftOut, header, onComponent);
}

// The time zones of these names, each from the first of its places (sorted by name, in the
// file's order among equals) that holds it, as far as `maxZoneBytes`.
QByteArray zonesNamed(QIODevice &device, const std::vector<Place> &places, const QList<QByteArray> &names,
                      CalendarText &leftOut)
{
    QByteArray zones;
    for (const QByteArray &name : names) {
        const auto [first, last] = std::equal_range(places.cbegin(), places.cend(), Place{qHash(name), 0, 0});
        bool found = false;
        for (auto place = first; place != last && !found; ++place)
            readComponentsAt(device, place->offset, place->length, [&](ScannedComponent &component) {
                if (!found && component.type == "VTIMEZONE" && component.uid == name) {
                    found = true;
                    keepZone(zones, component.text, leftOut);
                }
            });
    }
    return zones;
}

// The names of the time zones these events name, each once.
void addZoneNames(QList<QByteArray> &names, const QList<QByteArray> &zones)
{
    for (const QByteArray &zone : zones)
        if (!names.contains(zone))
            names.append(zone);
}

// Calls `found` with the offset of each line among the first `limit` bytes of the device that
// begins with `start`, in the file's order, until it answers false. The bytes are compared as
// they are, four MiB at a time: a whole file of 200 MB in a few tens of milliseconds.
void forEachLineStarting(QIODevice &device, qint64 limit, const QByteArray &start,
                         const std::function<bool(qint64)> &found)
{
    const QByteArray needle = '\n' + start;
    constexpr qint64 block = 4 << 20;
    QByteArray bytes;
    for (qint64 at = 0; at < limit;) {
        if (!device.seek(at))
            return;
        // One byte before the block (the end of the line before) and the needle's length past it.
        bytes = device.read(std::min<qint64>(block + needle.size(), limit - at));
        if (bytes.isEmpty())
            return;
        std::vector<qint64> lines;
        if (at == 0 && bytes.startsWith(start))
            lines.push_back(0);
        const qsizetype searched = std::min<qsizetype>(bytes.size(), block + needle.size() - 1);
        for (const char *p = bytes.constData(), *end = p + searched;
             (p = static_cast<const char *>(memmem(p, end - p, needle.constData(), needle.size()))); ++p) {
            if (p - bytes.constData() >= block)
                break; // the next block sees it
            lines.push_back(at + (p - bytes.constData()) + 1);
        }
        for (const qint64 line : lines)
            if (!found(line))
                return;
        at += block;
    }
}

// The place of the component of `type` that the line at `line` lies in: from the nearest
// "BEGIN:<type>" line before it to the end of the first "END:<type>" line after it (or to `limit`
// when the file leaves it open), neither farther than `maxKeptBytes`.
std::optional<std::pair<qint64, qint64>> enclosing(QIODevice &device, qint64 limit, qint64 line, const QByteArray &type)
{
    const QByteArray begin = "BEGIN:" + type, end = "\nEND:" + type;
    constexpr qint64 block = 64 << 10; // an event is a few KiB
    qint64 from = -1;
    for (qint64 stop = line; stop >= 0 && from < 0 && line - stop <= IcsCalendarStore::maxKeptBytes;) {
        // The byte before the block too, to see that a match begins a line.
        const qint64 start = std::max<qint64>(0, stop - block);
        const qint64 readFrom = std::max<qint64>(0, start - 1);
        if (!device.seek(readFrom))
            return std::nullopt;
        const QByteArray bytes = device.read(std::min(limit, stop + begin.size()) - readFrom);
        for (qsizetype at = bytes.lastIndexOf(begin, stop - readFrom); at >= 0;
             at = at > 0 ? bytes.lastIndexOf(begin, at - 1) : -1) {
            if (readFrom + at < start)
                break;
            if (readFrom + at == 0 || bytes[at - 1] == '\n') {
                from = readFrom + at;
                break;
            }
        }
        if (start == 0)
            break;
        stop = start - 1;
    }
    if (from < 0)
        return std::nullopt;
    for (qint64 at = line; at < limit && at - from <= IcsCalendarStore::maxKeptBytes; at += block) {
        if (!device.seek(at))
            return std::nullopt;
        const QByteArray bytes = device.read(std::min<qint64>(block + end.size() + 2, limit - at));
        const qsizetype match = bytes.indexOf(end);
        if (match < 0 || match >= block) {
            if (at + bytes.size() >= limit)
                return std::pair(from, limit - from);
            continue;
        }
        // The end of the END line.
        qint64 stop = at + match + 1;
        for (qint64 scan = stop; scan < limit; scan += block) {
            if (!device.seek(scan))
                return std::nullopt;
            const QByteArray rest = device.read(std::min<qint64>(block, limit - scan));
            const qsizetype newline = rest.indexOf('\n');
            if (newline >= 0)
                return std::pair(from, scan + newline + 1 - from);
            if (scan - from > IcsCalendarStore::maxKeptBytes)
                return std::nullopt;
        }
        return std::pair(from, limit - from);
    }
    return std::nullopt;
}

// The first bytes of a UID as a file writes it, up to where it may have been escaped or folded.
QByteArray writtenStart(const QByteArray &value)
{
    qsizetype end = 0;
    while (end < value.size() && end < 60 && !std::strchr("\\;,\n\r", value[end]))
        ++end;
    return value.left(end);
}

} // namespace local_calendar_store_detail

// Where each event and time zone of one file lies in it, by its UID and TZID, with the file's own
// properties: a lookup by identifier reads only its event's lines and the zones they name.
struct IcsCalendarStore::FileIndex
{
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds
    quint64 inode = 0;
    QByteArray header;
    // In the order of the hashes; among equal ones in the file's order.
    std::vector<local_calendar_store_detail::Place> places;
    std::vector<local_calendar_store_detail::Place> zones;
};

namespace local_calendar_store_detail {

// Only a plain file is a calendar: a device or a pipe in its place may never end.
bool isPlainFile(int handle)
{
    struct stat info
    {
    };
    return ::fstat(handle, &info) == 0 && S_ISREG(info.st_mode);
}

// A file's identity as the index knows it: a change of any part is another file.
std::optional<std::tuple<qint64, qint64, quint64>> identityOf(int handle)
{
    struct stat info
    {
    };
    if (::fstat(handle, &info) != 0)
        return std::nullopt;
    return std::tuple(qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                      quint64(info.st_ino));
}

} // namespace local_calendar_store_detail

CalendarText IcsCalendarStore::boundedText(QIODevice &device, const QDateTime &from, const QDateTime &to,
                                           FileIndex *index)
{
    using namespace local_calendar_store_detail;
    CalendarText result;
    QByteArray header, zones;
    // The window's days, widened by the day a zone or a floating time may move an event.
    const bool windowed = from.isValid() && to.isValid();
    const QDate firstDay = windowed ? from.toUTC().date().addDays(-2) : QDate();
    const QDate lastDay = windowed ? to.toUTC().date().addDays(2) : QDate();
    const QDate today = QDateTime::currentDateTimeUtc().date();
    const QDate anchor = windowed ? std::clamp(today, firstDay, lastDay) : today;
    // How far days lie from today; nothing when they are not in the window.
    const auto distanceOf = [&](const QDate &first, const QDate &last) -> std::optional<qint64> {
        if (windowed && (first > lastDay || last < firstDay))
            return std::nullopt;
        if (anchor < first)
            return anchor.daysTo(first);
        if (anchor > last)
            return last.daysTo(anchor);
        return 0;
    };
    // The events kept, in the file's order, with the zones they name, and by how far they lie from
    // today (the farthest, and among equals the latest in the file, go first when more are kept
    // than the bound allows).
    struct Kept
    {
        QByteArray text;
        QList<QByteArray> zones;
    };
    std::map<qint64, Kept> kept;
    std::set<std::pair<qint64, qint64>> byDistance;
    qint64 keptBytes = 0, order = 0;
    // A file's time zones are read again once the events that name them are known; a stream's are
    // kept in its order.
    const bool rereadable = !device.isSequential();
    const qint64 start = device.pos();
    std::vector<Place> zonePlaces;
    scanCalendar(device, sizeLeft(device), result, header, [&](ScannedComponent &component) {
        if (component.type == "VTIMEZONE") {
            if (rereadable)
                zonePlaces.push_back({qHash(component.uid), start + component.offset, component.length});
            else
                keepZone(zones, component.text, result);
            return;
        }
        if (component.type != "VEVENT")
            return;
        if (index)
            index->places.push_back({qHash(component.uid), start + component.offset, component.length});
        qint64 distance = 0;
        if (component.firstDay.isValid()) {
            std::optional<qint64> near = distanceOf(component.firstDay, component.lastDay);
            if (component.replacedFirstDay.isValid())
                if (const auto replaced = distanceOf(component.replacedFirstDay, component.replacedLastDay))
                    near = near ? std::min(*near, *replaced) : *replaced;
            if (!near)
                return;
            distance = *near;
        }
        const qint64 at = order++;
        keptBytes += component.text.size();
        kept.emplace(at, Kept{std::move(component.text), std::move(component.zones)});
        byDistance.insert({distance, at});
        while (keptBytes > maxKeptBytes && !byDistance.empty()) {
            const auto farthest = std::prev(byDistance.end());
            const auto dropped = kept.find(farthest->second);
            keptBytes -= dropped->second.text.size();
            kept.erase(dropped);
            byDistance.erase(farthest);
            result.cut = true;
        }
    });
    std::stable_sort(zonePlaces.begin(), zonePlaces.end());
    if (rereadable) {
        QList<QByteArray> names;
        for (const auto &[at, event] : kept)
            addZoneNames(names, event.zones);
        zones = zonesNamed(device, zonePlaces, names, result);
    }
    if (index) {
        index->header = header;
        index->zones = std::move(zonePlaces);
        std::stable_sort(index->places.begin(), index->places.end());
    }
    QByteArray components = zones;
    for (const auto &[at, event] : kept)
        components += event.text;
    result.text = calendarOf(header, components);
    return result;
}

CalendarText IcsCalendarStore::boundedText(const QByteArray &ics, const QDateTime &from, const QDateTime &to)
{
    QBuffer buffer;
    buffer.setData(ics);
    buffer.open(QIODevice::ReadOnly);
    return boundedText(buffer, from, to);
}

std::optional<QByteArray> IcsCalendarStore::readCalendarFile(const QString &path, const QDateTime &from,
                                                             const QDateTime &to) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !local_calendar_store_detail::isPlainFile(file.handle()))
        return std::nullopt;
    const auto identity = local_calendar_store_detail::identityOf(file.handle());
    auto index = std::make_shared<FileIndex>();
    CalendarText text = boundedText(file, from, to, index.get());
    if (text.cut || text.linesLeftOut > 0 || text.zonesAndPropertiesLeftOut > 0 || text.eventsTooLarge > 0)
        local_calendar_store_detail::sayTextBoundOnce(path, text);
    if (identity) {
        std::tie(index->size, index->modified, index->inode) = *identity;
        std::lock_guard lock(m_indexLock);
        m_indexes[path] = std::move(index);
    }
    return std::move(text.text);
}

std::shared_ptr<const IcsCalendarStore::FileIndex> IcsCalendarStore::indexOf(const QString &path, QFile &file) const
{
    const auto identity = local_calendar_store_detail::identityOf(file.handle());
    if (!identity)
        return nullptr;
    std::lock_guard lock(m_indexLock);
    const auto found = m_indexes.find(path);
    if (found != m_indexes.end()
        && std::tie(found->second->size, found->second->modified, found->second->inode) == *identity)
        return found->second;
    return nullptr;
}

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
        // The account's address: the user the calendar signs in as, else the identity of the account
        // that holds it (an online account's collection).
        for (const QString &candidate :
             {sourceValue(identifier, QStringLiteral("Authentication/User")),
              sourceValue(calendar.sourceIdentifier, QStringLiteral("Collection/Identity")),
              sourceValue(calendar.sourceIdentifier, QStringLiteral("Authentication/User"))}) {
            if (std::optional<QString> address = local_calendar_store_detail::accountAddress(candidate)) {
                calendar.accountEmailAddress = std::move(address);
                break;
            }
        }
        result.append(calendar);
    }
    return result;
}

QList<LocalCalendarEvent> IcsCalendarStore::parse(const QByteArray &ics, const QString &calendarIdentifier,
                                                  const QDateTime &from, const QDateTime &to,
                                                  const std::optional<QString> &currentUserEmail)
{
    return local_calendar_store_detail::parse(boundedText(ics, from, to).text, calendarIdentifier, from, to,
                                              currentUserEmail);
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
        if (const std::optional<QByteArray> text = readCalendarFile(calendarFile(calendar.identifier), from, to))
            result += local_calendar_store_detail::parse(*text, calendar.identifier, from, to, email);
    }
    return result;
}

std::optional<LocalCalendarEvent> IcsCalendarStore::event(const QString &identifier) const
{
    using namespace local_calendar_store_detail;
    const qsizetype colon = identifier.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    const QString calendar = identifier.left(colon);
    // Only a folder of the calendars folder: the identifier comes from outside.
    if (calendar.contains(QLatin1Char('/')) || calendar == QLatin1String("..") || calendar == QLatin1String("."))
        return std::nullopt;
    // Only the lines of the event's own components and of the zones they name: a lookup on the
    // main thread does not parse the whole calendar.
    const QString path = calendarFile(calendar);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !isPlainFile(file.handle()))
        return std::nullopt;
    const QByteArray uid = identifier.mid(colon + 1).toUtf8();
    QByteArray header, components, zones;
    QList<QByteArray> zoneNames;
    CalendarText leftOut;
    const auto take = [&](ScannedComponent &component) {
        if (component.type != "VEVENT" || component.uid != uid
            || components.size() + component.text.size() > maxKeptBytes)
            return;
        components += component.text;
        addZoneNames(zoneNames, component.zones);
    };
    if (const std::shared_ptr<const FileIndex> index = indexOf(path, file)) {
        // Found by where the last read saw them.
        header = index->header;
        const auto [first, last]
                = std::equal_range(index->places.cbegin(), index->places.cend(), Place{qHash(uid), 0, 0});
        for (auto place = first; place != last; ++place)
            readComponentsAt(file, place->offset, place->length, take);
        zones = zonesNamed(file, index->zones, zoneNames, leftOut);
    } else {
        // Changed since it was last read (the next read of a window, on a worker thread, places
        // its events again): its UID lines are looked for as bytes, as far as the size it has now,
        // and only the components around them are read.
        const qint64 limit = file.size();
        std::set<qint64> read;
        int lines = 0; // a UID's first bytes that many events share are looked at so far
        forEachLineStarting(file, limit, "UID:" + writtenStart(uid), [&](qint64 line) {
            const auto piece = enclosing(file, limit, line, "VEVENT");
            if (piece && read.insert(piece->first).second)
                readComponentsAt(file, piece->first, piece->second, take);
            return ++lines < maxLookupLines;
        });
        for (const QByteArray &name : std::as_const(zoneNames)) {
            bool found = false;
            forEachLineStarting(file, limit, "TZID:" + writtenStart(name), [&](qint64 line) {
                if (const auto piece = enclosing(file, limit, line, "VTIMEZONE"))
                    readComponentsAt(file, piece->first, piece->second, [&](ScannedComponent &component) {
                        if (!found && component.type == "VTIMEZONE" && component.uid == name) {
                            found = true;
                            keepZone(zones, component.text, leftOut);
                        }
                    });
                return !found;
            });
        }
    }
    if (components.isEmpty())
        return std::nullopt;
    // The whole range of the file: a series' first occurrence, a single event's only one.
    const QList<LocalCalendarEvent> all = local_calendar_store_detail::parse(
            calendarOf(header, zones + components), calendar, QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
            QDateTime(QDate(2200, 1, 1), QTime(0, 0), Qt::UTC), currentUserEmail());
    for (const LocalCalendarEvent &event : all)
        if (event.identifier == identifier)
            return event;
    return std::nullopt;
}

} // namespace murvane
