// Calendar arithmetic and date granularity.
#include "MurvaneExtensions/DateAdditions.h"

#include "MurvaneExtensions/Formatters.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <QTimeZone>

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <charconv>
#include <cmath>

namespace murvane {

namespace {

// The calling thread's calendar for the user's locale, rebuilt when the locale changes.
icu::Calendar *localeCalendar()
{
    // The calendar is kept per thread because callers change it: weekOfYear sets its time. The
    // returned pointer stays owned here and is invalid once a later call sees another locale.
    thread_local QString localeId;
    thread_local std::unique_ptr<icu::Calendar> calendar;
    const QString current = currentIcuLocaleId();
    if (!calendar || current != localeId) {
        UErrorCode status = U_ZERO_ERROR;
        calendar.reset(icu::Calendar::createInstance(icu::Locale(current.toUtf8().constData()), status));
        // After a failure the calendar stays null, so the next call tries again and callers use
        // their fallbacks.
        if (U_FAILURE(status))
            calendar.reset();
        localeId = current;
    }
    return calendar.get();
}

// Yields an invalid date for an invalid day or an impossible time such as 24:00, which valid()
// then turns into nothing.
QDateTime atLocalTime(QDate date, int hour, int minute, int second)
{
    if (!date.isValid())
        return QDateTime();
    const QTime time(hour, minute, second);
    if (!time.isValid())
        return QDateTime();
    QDateTime result(date, time, Qt::LocalTime);
    if (!result.isValid())
        return QDateTime();
    if (result.time() != time) {
        // Inside a daylight-saving gap: the first instant after it.
        const QTimeZone zone = QTimeZone::systemTimeZone();
        // previousTransition looks strictly before the given moment, so the added second lets a
        // result lying exactly on the transition find it. The date check below keeps out a
        // transition from another day.
        const QTimeZone::OffsetData transition = zone.previousTransition(result.addSecs(1));
        if (transition.atUtc.isValid() && transition.atUtc.toLocalTime().date() == date)
            result = transition.atUtc.toLocalTime();
    }
    return result;
}

std::optional<QDateTime> valid(const QDateTime &date)
{
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

QDate localDate(const QDateTime &date)
{
    return date.toLocalTime().date();
}

// Steps back to the latest first weekday, staying put when the date is one. With Monday first (2),
// a Wednesday (4) goes back (4 - 2 + 7) % 7 = 2 days and a Sunday (1) goes back 6. Adding 7 keeps
// the remainder from being negative.
QDate startOfWeek(QDate date)
{
    const int weekdayNumber = date.dayOfWeek() % 7 + 1; // 1 = Sunday
    return date.addDays(-((weekdayNumber - Date::firstWeekday() + 7) % 7));
}

} // namespace

namespace Date {

QDateTime now()
{
    return Clock::shared().now();
}

QDateTime startOfToday()
{
    return startOfDay(now());
}

// Moves by calendar day, not by 24 hours, so days of 23 or 25 hours don't shift the result.
std::optional<QDateTime> startOfTomorrow()
{
    return valid(localDate(now()).addDays(1).startOfDay());
}

std::optional<QDateTime> tonight()
{
    return settingTime(now(), 20, 0);
}

std::optional<QDateTime> tomorrowMorning()
{
    return valid(atLocalTime(localDate(now()).addDays(1), 9, 0, 0));
}

std::optional<QDateTime> nextWeekMorning()
{
    // Days until the first weekday of the following week. With Monday first, a Wednesday gives 2 +
    // 7 - 4 = 5, the next Monday.
    const int k = firstWeekday() + 7 - weekday(now());
    if (k > 7)
        return std::nullopt;
    return valid(atLocalTime(localDate(now()).addDays(k), 9, 0, 0));
}

std::optional<QDateTime> laterThisWeekMorning()
{
    // Aims at the fifth day of the week: with Sunday first that is Thursday, so a Tuesday gives 1
    // + 4 - 3 = 2. A result of 0 means today at 9:00, even if that has passed; a negative one
    // means the day is over and gives nothing.
    const int k = firstWeekday() + 4 - weekday(now());
    if (k < 0)
        return std::nullopt;
    return valid(atLocalTime(localDate(now()).addDays(k), 9, 0, 0));
}

int currentYear()
{
    return localDate(now()).year();
}

std::optional<QDateTime> startOfYear(int year)
{
    return valid(QDate(year, 1, 1).startOfDay());
}

// One second before the next year begins, so 2024 ends at 23:59:59 on 31 December.
std::optional<QDateTime> endOfYear(int year)
{
    const auto next = startOfYear(year + 1);
    if (!next)
        return std::nullopt;
    return next->addSecs(-1);
}

// Qt returns the first moment that exists on the day, which is later than 00:00 where a clock
// change skips midnight.
QDateTime startOfDay(const QDateTime &date)
{
    return localDate(date).startOfDay();
}

// Gives 23:59:59, as settingTime uses the minute for the seconds too.
std::optional<QDateTime> endOfDay(const QDateTime &date)
{
    return settingTime(date, 23, 59);
}

std::optional<QDateTime> noon(const QDateTime &date)
{
    return settingTime(date, 12, 0);
}

std::optional<QDateTime> morning(const QDateTime &date)
{
    return settingTime(date, 8, 0);
}

std::optional<QDateTime> evening(const QDateTime &date)
{
    return settingTime(date, 18, 0);
}

std::optional<QDateTime> settingTime(const QDateTime &date, int hour, int minute)
{
    if (!date.isValid())
        return std::nullopt;
    return valid(atLocalTime(localDate(date), hour, minute, minute));
}

bool isAM(const QDateTime &date)
{
    return date.toLocalTime().time().hour() < 12;
}

bool isPM(const QDateTime &date)
{
    return date.toLocalTime().time().hour() > 11;
}

bool isInPast(const QDateTime &date)
{
    return now().msecsTo(date) < 0;
}

// The present moment itself counts as future, so this is the exact opposite of isInPast for a
// given now.
bool isInFuture(const QDateTime &date)
{
    return now().msecsTo(date) >= 0;
}

bool isToday(const QDateTime &date)
{
    return localDate(date) == localDate(now());
}

bool isTomorrow(const QDateTime &date)
{
    return localDate(date) == localDate(now()).addDays(1);
}

bool isYesterday(const QDateTime &date)
{
    return localDate(date) == localDate(now()).addDays(-1);
}

bool isInSameDay(const QDateTime &a, const QDateTime &b)
{
    return localDate(a) == localDate(b);
}

// Comparing the starts of the weeks instead of week numbers keeps a week that spans New Year in
// one piece.
bool isInSameWeek(const QDateTime &a, const QDateTime &b)
{
    return startOfWeek(localDate(a)) == startOfWeek(localDate(b));
}

bool isInSameMonth(const QDateTime &a, const QDateTime &b)
{
    const QDate x = localDate(a), y = localDate(b);
    return x.year() == y.year() && x.month() == y.month();
}

bool isInSameYear(const QDateTime &a, const QDateTime &b)
{
    return localDate(a).year() == localDate(b).year();
}

bool isInCurrentWeek(const QDateTime &date)
{
    return isInSameWeek(date, now());
}

bool isInCurrentMonth(const QDateTime &date)
{
    return isInSameMonth(date, now());
}

bool isInCurrentYear(const QDateTime &date)
{
    return isInSameYear(date, now());
}

bool isInNextWeek(const QDateTime &date)
{
    // Seven days on falls in the following week whichever weekday today is, and also across a
    // year's end.
    const QDateTime next = now().toLocalTime().addDays(7);
    return next.isValid() && isInSameWeek(date, next);
}

bool isInPreviousWeek(const QDateTime &date)
{
    return weekOfYear(date) == weekOfYear(now()) - 1 && localDate(date).year() == localDate(now()).year();
}

int firstWeekday()
{
    // ICU numbers weekdays from Sunday = 1, the same as weekday(), so no conversion is needed.
    // Without a calendar, Sunday is assumed.
    if (icu::Calendar *calendar = localeCalendar())
        return int(calendar->getFirstDayOfWeek());
    return 1;
}

int weekday(const QDateTime &date)
{
    // Qt counts Monday = 1 to Sunday = 7; the remainder turns Sunday into 0, and adding 1 gives
    // Sunday = 1 and Monday = 2.
    return localDate(date).dayOfWeek() % 7 + 1;
}

int weekOfYear(const QDateTime &date)
{
    icu::Calendar *calendar = localeCalendar();
    // Without a locale calendar, Qt's ISO week number stands in, whose weeks start on Monday.
    if (!calendar)
        return localDate(date).weekNumber();
    UErrorCode status = U_ZERO_ERROR;
    // The calendar is shared within the thread, so its time is set before the field is read. Both
    // calls use the same status, and a failure in either gives 0.
    calendar->setTime(UDate(date.toMSecsSinceEpoch()), status);
    const int week = calendar->get(UCAL_WEEK_OF_YEAR, status);
    return U_SUCCESS(status) ? week : 0;
}

double millisecondsSince1970(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch());
}

QDateTime fromMillisecondsSince1970(double milliseconds)
{
    // Beyond the moments a date can hold (275 760 years either side of 1970) the conversion to
    // whole milliseconds would overflow.
    constexpr double kLatestMoment = 8.64e15;
    // NaN and the infinities also give an invalid date. The cast below drops the fraction towards
    // zero, so 1500.9 becomes 1500.
    if (!std::isfinite(milliseconds) || std::abs(milliseconds) > kLatestMoment)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), Qt::UTC);
}

// Division truncates towards zero: 90 minutes give 1 and 90 minutes the other way give -1. An
// invalid date on either side gives 0, as in the functions below.
int hours(const QDateTime &date, const QDateTime &from)
{
    return date.isValid() && from.isValid() ? int(from.secsTo(date) / 3600) : 0;
}

int minutes(const QDateTime &date, const QDateTime &from)
{
    return date.isValid() && from.isValid() ? int(from.secsTo(date) / 60) : 0;
}

int seconds(const QDateTime &date, const QDateTime &from)
{
    return date.isValid() && from.isValid() ? int(from.secsTo(date)) : 0;
}

int days(const QDateTime &date, const QDateTime &from)
{
    if (!date.isValid() || !from.isValid())
        return 0;
    const QDateTime a = from.toLocalTime(), b = date.toLocalTime();
    // From Monday 18:00 to Wednesday 09:00 the dates are 2 apart, but the second day is
    // incomplete, so the result is 1. In the opposite direction, -2 becomes -1. Local wall-clock
    // times are compared, so a day with a clock change still counts as one.
    qint64 count = a.date().daysTo(b.date());
    // Whole days only: a day counts once the wall-clock time of day has come round again.
    if (count > 0 && b.time() < a.time())
        --count;
    else if (count < 0 && b.time() > a.time())
        ++count;
    return int(count);
}

QString secondsText(double seconds)
{
    // Plain decimal digits in the usual range (as dates have), exponent form beyond it.
    char buffer[512];
    const double magnitude = std::fabs(seconds);
    // The limits also keep the fixed form short enough for the buffer. NaN fails both comparisons
    // and takes the general form.
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    const auto result = plain ? std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed)
                              : std::to_chars(buffer, buffer + sizeof buffer, seconds);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // 1700000000 gets its ".0" here, while 1e+20 is left alone because of its exponent. Infinity
    // and NaN stay as bare words.
    if (std::isfinite(seconds) && !text.contains(QChar(u'.')) && !text.contains(QChar(u'e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace Date

// Today and tomorrow are judged against the clock at each call, so the title of the same value
// changes as days pass.
QString DateGranularity::title() const
{
    switch (m_kind) {
    case Kind::day:
        if (Date::isToday(m_date))
            return QStringLiteral("Today");
        if (Date::isTomorrow(m_date))
            return QStringLiteral("Tomorrow");
        return DateFormatter::sharedDay().string(m_date);
    case Kind::week:
        return QStringLiteral("Next Week");
    case Kind::month:
        if (Date::isInCurrentMonth(m_date))
            return QStringLiteral("Rest of ") + DateFormatter::sharedMonth().string(m_date);
        return DateFormatter::sharedMonth().string(m_date);
    }
    return QString();
}

std::optional<QString> DateGranularity::dayString() const
{
    if (m_kind != Kind::day)
        return std::nullopt;
    return DateFormatter::sharedMonthDate().string(m_date);
}

// The leading digit equals the kind's value. A day at 1700000000000 milliseconds gives
// "0.day.1700000000.0". A week carries no date, so its identifier is constant.
QString DateGranularity::identifier() const
{
    switch (m_kind) {
    case Kind::day:
        return QStringLiteral("0.day.") + Date::secondsText(double(m_date.toMSecsSinceEpoch()) / 1000.0);
    case Kind::week:
        return QStringLiteral("1.week");
    case Kind::month:
        return QStringLiteral("2.month.") + Date::secondsText(double(m_date.toMSecsSinceEpoch()) / 1000.0);
    }
    return QString();
}

QList<DateGranularity> DateGranularity::nextSevenDays()
{
    QList<DateGranularity> result;
    // Today is read once, so the seven days stay consecutive even if midnight passes during the
    // loop.
    const QDate today = Date::now().toLocalTime().date();
    for (int i = 0; i < 7; ++i) {
        const QDateTime start = today.addDays(i).startOfDay();
        if (start.isValid())
            result.append(day(start));
    }
    return result;
}

// Must agree with operator==, which ignores the date for weeks. The moment in milliseconds is
// hashed because dates in different time zones compare equal when they are the same instant.
size_t qHash(const DateGranularity &granularity, size_t seed)
{
    if (granularity.kind() == DateGranularity::Kind::week)
        return qHashMulti(seed, int(granularity.kind()));
    return qHashMulti(seed, int(granularity.kind()), granularity.date().toMSecsSinceEpoch());
}

} // namespace murvane
