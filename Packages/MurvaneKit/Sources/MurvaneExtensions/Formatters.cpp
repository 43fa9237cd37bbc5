// The formatter catalogue over ICU.
#include "MurvaneExtensions/Formatters.h"

#include "MurvaneExtensions/DateAdditions.h"

#include <QLocale>
#include <QTimeZone>

#include <unicode/datefmt.h>
#include <unicode/decimfmt.h>
#include <unicode/dtitvfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/listformatter.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/rbnf.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <mutex>

namespace murvane {

namespace {

QString fromUnicode(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::UnicodeString toUnicode(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

icu::Locale icuLocale(const QString &id = QString())
{
    return icu::Locale((id.isEmpty() ? currentIcuLocaleId() : id).toUtf8().constData());
}

// The system time zone as Qt sees it, so formatted texts agree with QDateTime's local time.
icu::TimeZone *systemIcuTimeZone()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    icu::TimeZone *zone = id.isEmpty() ? nullptr : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData()));
    if (!zone || *zone == icu::TimeZone::getUnknown()) {
        delete zone;
        zone = icu::TimeZone::createDefault();
    }
    return zone;
}

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style)
{
    switch (style) {
    case DateFormatter::Style::none: return icu::DateFormat::kNone;
    case DateFormatter::Style::short_: return icu::DateFormat::kShort;
    case DateFormatter::Style::medium: return icu::DateFormat::kMedium;
    case DateFormatter::Style::long_: return icu::DateFormat::kLong;
    case DateFormatter::Style::full: return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

template<typename F, typename Make>
F &cachedFormatter(const QString &key, Make make)
{
    auto &cache = Formatter::threadCache();
    const auto found = cache.constFind(key);
    if (found != cache.constEnd()) {
        if (auto *formatter = dynamic_cast<F *>(found.value().get()))
            return *formatter;
    }
    std::shared_ptr<F> created = make();
    cache.insert(key, created);
    return *created;
}

std::shared_ptr<DateFormatter> sharedFromCache(const QString &key, DateFormatter &(*get)())
{
    get();
    return std::dynamic_pointer_cast<DateFormatter>(Formatter::threadCache().value(key));
}

// Feed-style relative texts; see DateFormatter::relativeDateTime.
class CustomRelativeDateTimeFormatter final : public DateFormatter
{
public:
    CustomRelativeDateTimeFormatter(bool isShort, bool showsYearOnly) : m_isShort(isShort), m_showsYearOnly(showsYearOnly) {}

    QString string(const QDateTime &date) const override
    {
        const QDateTime now = Date::now();
        const double t = double(now.msecsTo(date)) / 1000.0;
        const double magnitude = std::fabs(t);
        if (magnitude < 60) {
            if (m_isShort)
                return QStringLiteral("now");
            const qint64 n = qint64(magnitude);
            return n == 0 ? QStringLiteral("Just now") : QStringLiteral("%1 seconds ago").arg(n);
        }
        if (Date::isInSameDay(date, now)) {
            if (magnitude < 3600) {
                const qint64 m = qint64(std::fabs(std::floor(t / 60)));
                return m_isShort ? QStringLiteral("%1m").arg(m) : QStringLiteral("%1 minutes ago").arg(m);
            }
            const qint64 h = qint64(std::fabs(std::floor(t / 3600)));
            return m_isShort ? QStringLiteral("%1h").arg(h) : QStringLiteral("%1 hours ago").arg(h);
        }
        if (Date::isYesterday(date))
            return m_isShort ? QStringLiteral("1d") : QStringLiteral("1 day ago");
        if (Date::isInSameWeek(date, now))
            return DateFormatter::weekdayDate().string(date);
        if (Date::isInSameYear(date, now) || magnitude < 7'776'000)
            return DateFormatter::monthDate().string(date);
        return m_showsYearOnly ? DateFormatter::year().string(date) : DateFormatter::monthYear().string(date);
    }

    std::optional<QDateTime> date(const QString &) const override { return std::nullopt; }

private:
    const bool m_isShort;
    const bool m_showsYearOnly;
};

} // namespace

class DateFormatterFactory
{
public:
    static std::shared_ptr<DateFormatter> make(icu::DateFormat *format)
    {
        std::shared_ptr<DateFormatter> formatter(new DateFormatter);
        formatter->m_format.reset(format);
        return formatter;
    }
};

QString currentIcuLocaleId()
{
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return QStringLiteral("en_US_POSIX");
    return locale.name();
}

QHash<QString, std::shared_ptr<Formatter>> &Formatter::threadCache()
{
    thread_local QHash<QString, std::shared_ptr<Formatter>> cache;
    return cache;
}

DateFormatter::DateFormatter() = default;
DateFormatter::~DateFormatter() = default;

std::shared_ptr<DateFormatter> DateFormatter::fromTemplate(const QString &skeleton)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icuLocale();
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    QString letters;
    for (QChar c : skeleton) {
        if (c.isLetter())
            letters.append(c);
    }
    icu::UnicodeString pattern = U_SUCCESS(status) ? generator->getBestPattern(toUnicode(letters), status) : toUnicode(skeleton);
    if (U_FAILURE(status))
        pattern = toUnicode(skeleton);
    status = U_ZERO_ERROR;
    auto *format = new icu::SimpleDateFormat(pattern, locale, status);
    format->adoptTimeZone(systemIcuTimeZone());
    return DateFormatterFactory::make(format);
}

std::shared_ptr<DateFormatter> DateFormatter::fromFormat(const QString &pattern, const QString &localeId, bool utc)
{
    UErrorCode status = U_ZERO_ERROR;
    auto *format = new icu::SimpleDateFormat(toUnicode(pattern), icuLocale(localeId), status);
    format->adoptTimeZone(utc ? icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")) : systemIcuTimeZone());
    return DateFormatterFactory::make(format);
}

std::shared_ptr<DateFormatter> DateFormatter::fromStyles(Style dateStyle, Style timeStyle, bool relative)
{
    int date = icuStyle(dateStyle);
    if (relative && dateStyle != Style::none)
        date |= icu::DateFormat::kRelative;
    icu::DateFormat *format = icu::DateFormat::createDateTimeInstance(icu::DateFormat::EStyle(date), icuStyle(timeStyle), icuLocale());
    if (format)
        format->adoptTimeZone(systemIcuTimeZone());
    return DateFormatterFactory::make(format);
}

QString DateFormatter::string(const QDateTime &date) const
{
    if (!m_format || !date.isValid())
        return QString();
    icu::UnicodeString out;
    m_format->format(UDate(date.toMSecsSinceEpoch()), out);
    return fromUnicode(out);
}

std::optional<QDateTime> DateFormatter::date(const QString &text) const
{
    if (!m_format)
        return std::nullopt;
    icu::ParsePosition position(0);
    const icu::UnicodeString input = toUnicode(text);
    const UDate parsed = m_format->parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(parsed), Qt::UTC);
}

DateFormatter &DateFormatter::cached(const QString &key, const QString &skeleton)
{
    return cachedFormatter<DateFormatter>(key, [&] { return fromTemplate(skeleton); });
}

#define MURVANE_TEMPLATE_FORMATTER(name, skeleton) \
    DateFormatter &DateFormatter::name() { return cached(QStringLiteral("df." #name), QStringLiteral(skeleton)); }
#define MURVANE_STYLE_FORMATTER(name, date, time, relative) \
    DateFormatter &DateFormatter::name() \
    { \
        return cachedFormatter<DateFormatter>(QStringLiteral("df." #name), [] { return fromStyles(Style::date, Style::time, relative); }); \
    }
#define MURVANE_FORMAT_FORMATTER(name, pattern, locale, utc) \
    DateFormatter &DateFormatter::name() \
    { \
        return cachedFormatter<DateFormatter>(QStringLiteral("df." #name), \
                                              [] { return fromFormat(QStringLiteral(pattern), QStringLiteral(locale), utc); }); \
    }

MURVANE_TEMPLATE_FORMATTER(day, "EEEE")
MURVANE_TEMPLATE_FORMATTER(month, "MMMM")
MURVANE_TEMPLATE_FORMATTER(monthDate, "MMM d")
MURVANE_STYLE_FORMATTER(mediumDate, medium, none, false)
MURVANE_STYLE_FORMATTER(mediumDateShortTime, medium, short_, false)
MURVANE_STYLE_FORMATTER(fullDateTime, full, short_, false)
MURVANE_STYLE_FORMATTER(fullDate, full, none, false)
MURVANE_STYLE_FORMATTER(fullDateTimeWithSeconds, full, medium, false)
MURVANE_STYLE_FORMATTER(shortTime, none, short_, false)
MURVANE_TEMPLATE_FORMATTER(weekdayDateMonth, "EEEdMMM")
MURVANE_TEMPLATE_FORMATTER(weekdayDateMonthYear, "EEEEEEdMMMyy")
MURVANE_TEMPLATE_FORMATTER(hourMinute, "HH:mm")
MURVANE_TEMPLATE_FORMATTER(weekdayTime, "EE HH:mm")
MURVANE_TEMPLATE_FORMATTER(shortDayMonthYear, "d MMM yyyy")
MURVANE_FORMAT_FORMATTER(dateMonthTime, "d MMM HH:mm", "", false)
MURVANE_FORMAT_FORMATTER(timeDayMonthYear, "HH:mm, d MMM yyyy", "", false)
MURVANE_TEMPLATE_FORMATTER(dateWeekdayTime, "d EE HH:mm")
MURVANE_TEMPLATE_FORMATTER(dateMonth, "d MMM")
MURVANE_TEMPLATE_FORMATTER(dateLongMonth, "dMMMM")
MURVANE_TEMPLATE_FORMATTER(weekday, "EEE")
MURVANE_TEMPLATE_FORMATTER(monthYear, "MMM yyyy")
MURVANE_TEMPLATE_FORMATTER(monthDateYear, "MMM d, yyyy")
MURVANE_TEMPLATE_FORMATTER(weekdayDate, "EEE d")
MURVANE_TEMPLATE_FORMATTER(fullWeekdayDateMonth, "EEEEdMMMM")
MURVANE_TEMPLATE_FORMATTER(weekOfYear, "w")
MURVANE_TEMPLATE_FORMATTER(year, "yyyy")
MURVANE_FORMAT_FORMATTER(simpleISO8601, "yyyyMMdd'T'HHmmss'Z'", "en_US_POSIX", true)
MURVANE_FORMAT_FORMATTER(iso8601, "yyyy-MM-dd'T'HH:mm:ss'Z'", "en_US_POSIX", true)
MURVANE_FORMAT_FORMATTER(dashedYearMonthDate, "yyyy-MM-dd", "en_US_POSIX", false)
MURVANE_FORMAT_FORMATTER(dottedHoursMinutesSeconds, "HH.mm.ss", "en_US_POSIX", false)
MURVANE_STYLE_FORMATTER(relativeFullDate, medium, medium, true)

DateFormatter &DateFormatter::eventTime()
{
    return cached(QStringLiteral("df.eventTime.") + QLocale().name(), QStringLiteral("jmm"));
}

#undef MURVANE_TEMPLATE_FORMATTER
#undef MURVANE_STYLE_FORMATTER
#undef MURVANE_FORMAT_FORMATTER

const DateFormatter &DateFormatter::sharedDay()
{
    static const std::shared_ptr<DateFormatter> formatter = sharedFromCache(QStringLiteral("df.day"), &DateFormatter::day);
    return *formatter;
}

const DateFormatter &DateFormatter::sharedMonth()
{
    static const std::shared_ptr<DateFormatter> formatter = sharedFromCache(QStringLiteral("df.month"), &DateFormatter::month);
    return *formatter;
}

const DateFormatter &DateFormatter::sharedMonthDate()
{
    static const std::shared_ptr<DateFormatter> formatter = sharedFromCache(QStringLiteral("df.monthDate"), &DateFormatter::monthDate);
    return *formatter;
}

std::shared_ptr<DateFormatter> DateFormatter::relativeDateTime(bool isShort)
{
    return std::make_shared<CustomRelativeDateTimeFormatter>(isShort, true);
}

std::shared_ptr<DateFormatter> DateFormatter::shortRelativeDateTime()
{
    return relativeDateTime(true);
}

std::shared_ptr<DateFormatter> DateFormatter::relativeDateTime()
{
    return relativeDateTime(false);
}

NumberFormatter::NumberFormatter(Style style)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icuLocale();
    switch (style) {
    case Style::none:
        m_format.reset(icu::NumberFormat::createInstance(locale, UNUM_DECIMAL, status));
        if (m_format) {
            m_format->setGroupingUsed(false);
            m_format->setMaximumFractionDigits(0);
            m_format->setMinimumFractionDigits(0);
        }
        break;
    case Style::decimal:
        m_format.reset(icu::NumberFormat::createInstance(locale, UNUM_DECIMAL, status));
        break;
    case Style::ordinal:
        m_format.reset(new icu::RuleBasedNumberFormat(icu::URBNF_ORDINAL, locale, status));
        break;
    case Style::spellOut:
        m_format.reset(new icu::RuleBasedNumberFormat(icu::URBNF_SPELLOUT, locale, status));
        break;
    }
    if (U_FAILURE(status))
        m_format.reset();
    if (auto *decimal = dynamic_cast<icu::DecimalFormat *>(m_format.get()))
        decimal->setRoundingMode(icu::DecimalFormat::kRoundHalfEven);
}

NumberFormatter::~NumberFormatter() = default;

void NumberFormatter::setMaximumFractionDigits(int digits)
{
    if (m_format)
        m_format->setMaximumFractionDigits(digits);
}

void NumberFormatter::setDecimalSeparator(const QString &separator)
{
    auto *decimal = dynamic_cast<icu::DecimalFormat *>(m_format.get());
    if (!decimal)
        return;
    icu::DecimalFormatSymbols symbols(*decimal->getDecimalFormatSymbols());
    symbols.setSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol, toUnicode(separator));
    decimal->setDecimalFormatSymbols(symbols);
}

std::optional<QString> NumberFormatter::string(double value) const
{
    if (!m_format)
        return std::nullopt;
    icu::UnicodeString out;
    m_format->format(value, out);
    return fromUnicode(out);
}

QString NumberFormatter::abbreviatedString(double value)
{
    if (value < 2000)
        return QString::asprintf("%.0f", value);
    setMaximumFractionDigits(1);
    setDecimalSeparator(QStringLiteral("."));
    double scaled;
    QString suffix;
    if (value >= 1'000'000'000) {
        scaled = value / 1'000'000'000;
        suffix = QStringLiteral("B");
    } else if (value >= 1'000'000) {
        scaled = value / 1'000'000;
        suffix = QStringLiteral("M");
    } else {
        scaled = value / 1000;
        suffix = QStringLiteral("K");
    }
    return string(scaled).value_or(QString::number(scaled)) + suffix;
}

NumberFormatter &NumberFormatter::ordinal()
{
    return cachedFormatter<NumberFormatter>(QStringLiteral("nf.ordinal"), [] { return std::make_shared<NumberFormatter>(Style::ordinal); });
}

NumberFormatter &NumberFormatter::spellOut()
{
    return cachedFormatter<NumberFormatter>(QStringLiteral("nf.spellOut"), [] { return std::make_shared<NumberFormatter>(Style::spellOut); });
}

DateIntervalFormatter::DateIntervalFormatter()
{
    UErrorCode status = U_ZERO_ERROR;
    m_format.reset(icu::DateIntervalFormat::createInstance(icu::UnicodeString(u"yMMMdjmm"), icuLocale(), status));
    if (U_FAILURE(status))
        m_format.reset();
    if (m_format)
        m_format->adoptTimeZone(systemIcuTimeZone());
}

DateIntervalFormatter::~DateIntervalFormatter() = default;

QString DateIntervalFormatter::string(const QDateTime &from, const QDateTime &to) const
{
    if (!m_format || !from.isValid() || !to.isValid())
        return QString();
    const icu::DateInterval interval(UDate(from.toMSecsSinceEpoch()), UDate(to.toMSecsSinceEpoch()));
    icu::UnicodeString out;
    icu::FieldPosition position;
    UErrorCode status = U_ZERO_ERROR;
    m_format->format(&interval, out, position, status);
    return U_SUCCESS(status) ? fromUnicode(out) : QString();
}

const DateIntervalFormatter &DateIntervalFormatter::mediumDateShortTime()
{
    static const DateIntervalFormatter formatter;
    return formatter;
}

std::optional<QString> DateComponentsFormatter::string(double seconds) const
{
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15)
        return std::nullopt;
    struct Part
    {
        Unit unit;
        qint64 size;
        qint64 value = 0;
    };
    QList<Part> parts;
    for (const auto &[unit, size] : {std::pair{hour, qint64(3600)}, std::pair{minute, qint64(60)}, std::pair{second, qint64(1)}}) {
        if (m_configuration.allowedUnits & unit)
            parts.append(Part{unit, size});
    }
    if (parts.isEmpty())
        return std::nullopt;
    const bool negative = seconds < 0;
    qint64 remaining = qint64(std::llround(std::fabs(seconds) / double(parts.last().size))) * parts.last().size;
    for (Part &part : parts) {
        part.value = remaining / part.size;
        remaining -= part.value * part.size;
    }
    if (m_configuration.collapsesLargestUnit && parts.size() > 1 && parts.first().value == 1) {
        parts[1].value += parts[0].value * (parts[0].size / parts[1].size);
        parts.removeFirst();
    }
    QList<Part> shown;
    for (const Part &part : parts) {
        if (m_configuration.zeroFormatting == ZeroFormatting::pad || part.value != 0)
            shown.append(part);
    }
    if (shown.isEmpty())
        shown.append(parts.last());
    if (m_configuration.maximumUnitCount > 0 && shown.size() > m_configuration.maximumUnitCount)
        shown = shown.mid(0, m_configuration.maximumUnitCount);

    UErrorCode status = U_ZERO_ERROR;
    const UMeasureFormatWidth width = m_configuration.unitsStyle == UnitsStyle::full ? UMEASFMT_WIDTH_WIDE : UMEASFMT_WIDTH_NARROW;
    icu::MeasureFormat format(icuLocale(), width, status);
    std::vector<icu::Measure> measures;
    measures.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size() && U_SUCCESS(status); ++i) {
        icu::MeasureUnit *unit = shown[i].unit == hour ? icu::MeasureUnit::createHour(status)
                                 : shown[i].unit == minute ? icu::MeasureUnit::createMinute(status)
                                                           : icu::MeasureUnit::createSecond(status);
        const qint64 value = (negative && i == 0) ? -shown[i].value : shown[i].value;
        measures.emplace_back(icu::Formattable(int64_t(value)), unit, status);
    }
    if (U_FAILURE(status))
        return std::nullopt;
    icu::UnicodeString out;
    icu::FieldPosition position;
    format.formatMeasures(measures.data(), int32_t(measures.size()), out, position, status);
    if (U_FAILURE(status))
        return std::nullopt;
    QString text = fromUnicode(out);
    if (m_configuration.includesTimeRemainingPhrase)
        text += QStringLiteral(" remaining");
    return text;
}

const DateComponentsFormatter &DateComponentsFormatter::minutes()
{
    static const DateComponentsFormatter formatter({.allowedUnits = minute, .unitsStyle = UnitsStyle::full, .zeroFormatting = ZeroFormatting::pad});
    return formatter;
}

const DateComponentsFormatter &DateComponentsFormatter::minutesRemaining()
{
    static const DateComponentsFormatter formatter({.allowedUnits = minute,
                                                    .unitsStyle = UnitsStyle::full,
                                                    .zeroFormatting = ZeroFormatting::pad,
                                                    .includesTimeRemainingPhrase = true});
    return formatter;
}

const DateComponentsFormatter &DateComponentsFormatter::hoursOrMinutes()
{
    static const DateComponentsFormatter formatter({.allowedUnits = hour | minute,
                                                    .unitsStyle = UnitsStyle::full,
                                                    .zeroFormatting = ZeroFormatting::dropAll,
                                                    .collapsesLargestUnit = true,
                                                    .maximumUnitCount = 1});
    return formatter;
}

const DateComponentsFormatter &DateComponentsFormatter::abbreviatedDuration()
{
    static const DateComponentsFormatter formatter({.allowedUnits = hour | minute | second, .unitsStyle = UnitsStyle::abbreviated});
    return formatter;
}

QString ListFormatter::join(const QStringList &items)
{
    static const std::unique_ptr<icu::ListFormatter> formatter = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::ListFormatter> created(icu::ListFormatter::createInstance(icuLocale(), status));
        return U_SUCCESS(status) ? std::move(created) : nullptr;
    }();
    if (!formatter || items.isEmpty())
        return QString();
    std::vector<icu::UnicodeString> parts;
    for (const QString &item : items)
        parts.push_back(toUnicode(item));
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    formatter->format(parts.data(), int32_t(parts.size()), out, status);
    return U_SUCCESS(status) ? fromUnicode(out) : QString();
}

namespace Date {

QString relativeDayTitle(const QDateTime &date)
{
    if (isToday(date))
        return QStringLiteral("Today");
    if (isYesterday(date))
        return QStringLiteral("Yesterday");
    return DateFormatter::sharedMonthDate().string(date) + QStringLiteral(", ") + DateFormatter::day().string(date);
}

QString smartTimestamp(const QDateTime &date, const QDateTime &now)
{
    // The nearer the moment, the less of the date: weeks begin on the locale's first weekday, and
    // the day-month-time row is a fixed pattern while the others follow the locale.
    if (isInSameDay(date, now))
        return DateFormatter::hourMinute().string(date);
    if (isInSameWeek(date, now))
        return DateFormatter::weekdayTime().string(date);
    if (isInSameMonth(date, now))
        return DateFormatter::dateWeekdayTime().string(date);
    if (isInSameYear(date, now))
        return DateFormatter::dateMonthTime().string(date);
    return DateFormatter::shortDayMonthYear().string(date);
}
} // namespace Date
} // namespace murvane
