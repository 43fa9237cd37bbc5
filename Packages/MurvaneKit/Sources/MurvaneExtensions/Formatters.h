// The formatter catalogue: date and number formatters built once per thread under fixed keys
// ("df." and "nf."), a few process-wide formatters, and the day title, abbreviated numbers and
// list joins built on them.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class DateFormat;
class NumberFormat;
class DateIntervalFormat;
U_NAMESPACE_END

namespace murvane {

// Anything kept in a thread's formatter cache.
class Formatter
{
public:
    virtual ~Formatter() = default;

    // The calling thread's cache: key -> formatter. Entries live as long as the thread.
    static QHash<QString, std::shared_ptr<Formatter>> &threadCache();
};

class DateFormatter : public Formatter
{
public:
    enum class Style { none, short_, medium, long_, full };

    ~DateFormatter() override;

    // A pattern derived from a skeleton for the user's locale ("MMM d" -> "d MMM" where usual).
    static std::shared_ptr<DateFormatter> fromTemplate(const QString &skeleton);
    // A fixed pattern, optionally in a fixed locale and in UTC.
    static std::shared_ptr<DateFormatter> fromFormat(const QString &pattern, const QString &localeId = QString(),
                                                     bool utc = false);
    // The locale's own date and time styles; `relative` writes "Today"/"Yesterday" for the date.
    static std::shared_ptr<DateFormatter> fromStyles(Style dateStyle, Style timeStyle, bool relative = false);

    virtual QString string(const QDateTime &date) const;
    virtual std::optional<QDateTime> date(const QString &text) const;

    // Per-thread lookup: the formatter stored under the key, else a new one from the template.
    static DateFormatter &cached(const QString &key, const QString &skeleton);

    // The catalogue.
    static DateFormatter &day();
    static DateFormatter &month();
    static DateFormatter &monthDate();
    static DateFormatter &mediumDate();
    static DateFormatter &mediumDateShortTime();
    static DateFormatter &fullDateTime();
    static DateFormatter &fullDate();
    static DateFormatter &fullDateTimeWithSeconds();
    static DateFormatter &shortTime();
    static DateFormatter &weekdayDateMonth();
    static DateFormatter &weekdayDateMonthYear();
    static DateFormatter &hourMinute();
    // An event's time of day, the same everywhere it shows: the hour in the locale's own 12- or
    // 24-hour style with its day period where it has one ("8:21 PM" in en_US, "20:21" in en_GB),
    // never seconds. One per locale, so a changed default locale is followed.
    static DateFormatter &eventTime();
    static DateFormatter &weekdayTime();
    static DateFormatter &shortDayMonthYear();
    static DateFormatter &dateMonthTime();
    static DateFormatter &timeDayMonthYear();
    static DateFormatter &dateWeekdayTime();
    static DateFormatter &dateMonth();
    static DateFormatter &dateLongMonth();
    static DateFormatter &weekday();
    static DateFormatter &monthYear();
    static DateFormatter &monthDateYear();
    static DateFormatter &weekdayDate();
    static DateFormatter &fullWeekdayDateMonth();
    static DateFormatter &weekOfYear();
    static DateFormatter &year();
    static DateFormatter &simpleISO8601();
    static DateFormatter &iso8601();
    static DateFormatter &dashedYearMonthDate();
    static DateFormatter &dottedHoursMinutesSeconds();
    static DateFormatter &relativeFullDate();

    // Process-wide formatters taken once from the catalogue of the first thread that needs them.
    static const DateFormatter &sharedDay();
    static const DateFormatter &sharedMonth();
    static const DateFormatter &sharedMonthDate();

    // Relative texts for activity feeds ("Just now", "5 minutes ago", "1d", ...). Each call makes
    // a new formatter; parsing is not supported.
    static std::shared_ptr<DateFormatter> relativeDateTime(bool isShort);
    static std::shared_ptr<DateFormatter> shortRelativeDateTime();
    static std::shared_ptr<DateFormatter> relativeDateTime();

protected:
    DateFormatter();

private:
    std::unique_ptr<icu::DateFormat> m_format;
    friend class DateFormatterFactory;
};

class NumberFormatter : public Formatter
{
public:
    enum class Style { none, decimal, ordinal, spellOut };

    explicit NumberFormatter(Style style = Style::none);
    ~NumberFormatter() override;

    void setMaximumFractionDigits(int digits);
    void setDecimalSeparator(const QString &separator);

    std::optional<QString> string(double value) const;
    // Below 2000 the whole number; above, one decimal and K, M or B (2.5K). Sets this formatter's
    // maximum fraction digits to 1 and its decimal separator to ".".
    QString abbreviatedString(double value);
    QString abbreviatedString(qint64 value) { return abbreviatedString(double(value)); }

    static NumberFormatter &ordinal();
    static NumberFormatter &spellOut();

private:
    std::unique_ptr<icu::NumberFormat> m_format;
};

// Process-wide: a range of two dates, medium date and short time.
class DateIntervalFormatter
{
public:
    ~DateIntervalFormatter();
    QString string(const QDateTime &from, const QDateTime &to) const;
    static const DateIntervalFormatter &mediumDateShortTime();

private:
    DateIntervalFormatter();
    std::unique_ptr<icu::DateIntervalFormat> m_format;
};

// Process-wide duration formatters.
class DateComponentsFormatter
{
public:
    enum Unit { hour = 1, minute = 2, second = 4 };
    enum class UnitsStyle { full, abbreviated };
    enum class ZeroFormatting { pad, dropAll };

    struct Configuration
    {
        int allowedUnits = hour | minute | second;
        UnitsStyle unitsStyle = UnitsStyle::full;
        ZeroFormatting zeroFormatting = ZeroFormatting::dropAll;
        bool collapsesLargestUnit = false;
        int maximumUnitCount = 0; // 0: no limit
        bool includesTimeRemainingPhrase = false;
    };

    explicit DateComponentsFormatter(Configuration configuration) : m_configuration(configuration) {}
    std::optional<QString> string(double seconds) const;

    static const DateComponentsFormatter &minutes();
    static const DateComponentsFormatter &minutesRemaining();
    static const DateComponentsFormatter &hoursOrMinutes();
    static const DateComponentsFormatter &abbreviatedDuration();

private:
    Configuration m_configuration;
};

// Process-wide list formatter of the default locale.
class ListFormatter
{
public:
    // "a, b and c" in English; empty when nothing can be formed.
    static QString join(const QStringList &items);
};

namespace Date {
// "Today", "Yesterday", or month and day, a comma and the weekday ("Mar 5, Wednesday").
QString relativeDayTitle(const QDateTime &date);
// The date in the shortest form its distance from `now` allows, in the user's locale: today
// "HH:mm", the same week "EE HH:mm", the same month "d EE HH:mm", the same year "d MMM HH:mm",
// else "d MMM yyyy".
QString smartTimestamp(const QDateTime &date, const QDateTime &now);
} // namespace Date

// ICU's identifier of the user's locale (from QLocale's default).
QString currentIcuLocaleId();

} // namespace murvane
