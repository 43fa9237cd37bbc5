// Calendar arithmetic on dates (the user's calendar, time zone and first weekday; now comes from
// Clock::shared()) and DateGranularity, the section key of date-grouped lists.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace murvane {

namespace Date {

QDateTime now();
QDateTime startOfToday();
std::optional<QDateTime> startOfTomorrow();
std::optional<QDateTime> tonight();
std::optional<QDateTime> tomorrowMorning();
std::optional<QDateTime> nextWeekMorning();
std::optional<QDateTime> laterThisWeekMorning();
int currentYear();
std::optional<QDateTime> startOfYear(int year);
std::optional<QDateTime> endOfYear(int year);

QDateTime startOfDay(const QDateTime &date);
std::optional<QDateTime> endOfDay(const QDateTime &date);
std::optional<QDateTime> noon(const QDateTime &date);
std::optional<QDateTime> morning(const QDateTime &date);
std::optional<QDateTime> evening(const QDateTime &date);
// The date's day at hour:minute:minute (the seconds repeat the minute, so 23:59 is 23:59:59). In a
// daylight-saving gap the next existing time is taken.
std::optional<QDateTime> settingTime(const QDateTime &date, int hour, int minute);

bool isAM(const QDateTime &date);
bool isPM(const QDateTime &date);
bool isInPast(const QDateTime &date);
bool isInFuture(const QDateTime &date);
bool isToday(const QDateTime &date);
bool isTomorrow(const QDateTime &date);
bool isYesterday(const QDateTime &date);
bool isInCurrentWeek(const QDateTime &date);
bool isInCurrentMonth(const QDateTime &date);
bool isInCurrentYear(const QDateTime &date);
bool isInNextWeek(const QDateTime &date);
bool isInPreviousWeek(const QDateTime &date);

// Same calendar week (the locale's first weekday), month and year.
bool isInSameWeek(const QDateTime &a, const QDateTime &b);
bool isInSameMonth(const QDateTime &a, const QDateTime &b);
bool isInSameYear(const QDateTime &a, const QDateTime &b);
bool isInSameDay(const QDateTime &a, const QDateTime &b);
// The locale's first weekday, 1 = Sunday ... 7 = Saturday.
int firstWeekday();
// 1 = Sunday ... 7 = Saturday.
int weekday(const QDateTime &date);
// The locale's week-of-year number.
int weekOfYear(const QDateTime &date);

double millisecondsSince1970(const QDateTime &date);
QDateTime fromMillisecondsSince1970(double milliseconds);

// Whole units from `from` to `date` (positive when `date` is later).
int hours(const QDateTime &date, const QDateTime &from);
int minutes(const QDateTime &date, const QDateTime &from);
int days(const QDateTime &date, const QDateTime &from);
int seconds(const QDateTime &date, const QDateTime &from);

// Seconds since 1970 as the shortest text that reads back as the same double, with at least one
// digit after the point ("1700000000.0").
QString secondsText(double seconds);

} // namespace Date

class DateGranularity
{
public:
    enum class Kind { day = 0, week = 1, month = 2 };

    static DateGranularity day(const QDateTime &date) { return DateGranularity(Kind::day, date); }
    static DateGranularity week() { return DateGranularity(Kind::week, QDateTime()); }
    static DateGranularity month(const QDateTime &date) { return DateGranularity(Kind::month, date); }

    Kind kind() const { return m_kind; }
    // The date of `day` and `month`; invalid for `week`.
    QDateTime date() const { return m_date; }

    QString title() const;
    std::optional<QString> dayString() const;
    QString identifier() const;
    // Today and the six days after it, each at its start of day.
    static QList<DateGranularity> nextSevenDays();

    friend bool operator==(const DateGranularity &a, const DateGranularity &b)
    {
        return a.m_kind == b.m_kind && (a.m_kind == Kind::week || a.m_date == b.m_date);
    }

private:
    DateGranularity(Kind kind, QDateTime date) : m_kind(kind), m_date(std::move(date)) {}
    Kind m_kind;
    QDateTime m_date;
};

size_t qHash(const DateGranularity &granularity, size_t seed = 0);

} // namespace murvane
