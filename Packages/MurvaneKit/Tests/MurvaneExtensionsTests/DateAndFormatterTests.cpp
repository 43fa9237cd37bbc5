// Calendar arithmetic, date granularity, the formatter catalogue and relative date texts, with the
// clock faked.
#include "MurvaneExtensions/DateAdditions.h"
#include "MurvaneExtensions/Formatters.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <thread>

using namespace murvane;

namespace {

// Builds a moment in the machine's own time zone, so expected days are calendar days rather than
// fixed instants. Left-out time parts are zero: local(2026, 3, 4) is midnight at the start of that
// day.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// Swaps the process-wide default QLocale for the length of a scope. Nested instances unwind in
// reverse order, each putting back the locale it found.
class ScopedLocale
{
public:
    // The member initialiser runs before the body, so the old default is saved before it is
    // overwritten.
    explicit ScopedLocale(const QLocale &locale) : m_previous(QLocale()) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// gtest builds a new fixture for each test, so a setNow() in one test does not carry over into the
// next.
class DatesTest : public testing::Test
{
protected:
    // Wednesday, 4 March 2026, 10:00 local time.
    FakeClock clock{local(2026, 3, 4, 10)};
    // Must stay below clock: it is built from it, and members are destroyed in reverse order, so
    // it goes while clock still exists.
    ScopedClock scopedClock{clock};
};

TEST_F(DatesTest, GranularityTitles)
{
    // Titles count from the faked Wednesday: the 4th is today, the 5th tomorrow, and the 7th gets
    // its plain weekday name.
    const auto today = DateGranularity::day(Date::startOfToday());
    EXPECT_EQ(today.title(), QStringLiteral("Today"));
    EXPECT_EQ(today.dayString(), QStringLiteral("Mar 4"));
    EXPECT_EQ(DateGranularity::day(local(2026, 3, 5)).title(), QStringLiteral("Tomorrow"));
    EXPECT_EQ(DateGranularity::day(local(2026, 3, 7)).title(), QStringLiteral("Saturday"));

    // A week has no date of its own, hence no day string. Any two weeks are equal and must hash
    // alike, or a hashed container would hold both.
    EXPECT_EQ(DateGranularity::week().title(), QStringLiteral("Next Week"));
    EXPECT_EQ(DateGranularity::week().dayString(), std::nullopt);
    EXPECT_EQ(DateGranularity::week(), DateGranularity::week());
    EXPECT_EQ(qHash(DateGranularity::week()), qHash(DateGranularity::week()));
    // The kind takes part in equality: the same date as a day and as a month makes two different
    // values.
    EXPECT_NE(DateGranularity::day(local(2026, 3, 4)), DateGranularity::month(local(2026, 3, 4)));

    // The month that holds the faked now reads "Rest of ...", whichever day of it is passed;
    // another month gives its bare name.
    EXPECT_EQ(DateGranularity::month(local(2026, 3, 28)).title(), QStringLiteral("Rest of March"));
    EXPECT_EQ(DateGranularity::month(local(2026, 4, 1)).title(), QStringLiteral("April"));
}

TEST_F(DatesTest, GranularityIdentifiers)
{
    // The identifier joins a number, the kind and, where there is a date, its epoch seconds with a
    // fraction. 1700000000500 ms becomes 1700000000.5, while whole seconds keep a ".0".
    EXPECT_EQ(DateGranularity::week().identifier(), QStringLiteral("1.week"));
    // A UTC instant is used here instead of local(), because the epoch seconds in the text would
    // otherwise vary with the machine's time zone.
    EXPECT_EQ(DateGranularity::day(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)).identifier(),
              QStringLiteral("0.day.1700000000.0"));
    EXPECT_EQ(DateGranularity::month(QDateTime::fromMSecsSinceEpoch(1700000000500, Qt::UTC)).identifier(),
              QStringLiteral("2.month.1700000000.5"));
}

TEST_F(DatesTest, NextSevenDays)
{
    const QList<DateGranularity> days = DateGranularity::nextSevenDays();
    // Stops the test before first() and last() could be called on an empty list. Today counts as
    // the first of the seven, so the last is 4 + 6 = 10 March.
    ASSERT_EQ(days.size(), 7);
    EXPECT_EQ(days.first(), DateGranularity::day(local(2026, 3, 4)));
    EXPECT_EQ(days.last(), DateGranularity::day(local(2026, 3, 10)));
    // Strictly rising dates rule out a repeated or misplaced day, which the size and the two ends
    // alone would let through.
    for (qsizetype i = 1; i < days.size(); ++i)
        EXPECT_LT(days[i - 1].date(), days[i].date());
}

TEST_F(DatesTest, TimesOfDay)
{
    const QDateTime moment = local(2026, 3, 4, 15, 17, 3);
    // The end of a day is its last whole second, with no milliseconds, so a moment at 23:59:59.500
    // lies after it.
    EXPECT_EQ(Date::endOfDay(moment), local(2026, 3, 4, 23, 59, 59));
    EXPECT_EQ(Date::settingTime(moment, 7, 30), local(2026, 3, 4, 7, 30, 30));
    // The named times keep the date and drop the old time entirely: 15:17:03 turns into exactly
    // 12:00, 8:00 or 18:00.
    EXPECT_EQ(Date::noon(moment), local(2026, 3, 4, 12));
    EXPECT_EQ(Date::morning(moment), local(2026, 3, 4, 8));
    EXPECT_EQ(Date::evening(moment), local(2026, 3, 4, 18));
    EXPECT_EQ(Date::startOfDay(moment), local(2026, 3, 4));
    // These three take no date and count from the faked clock. Tomorrow's morning is 9:00, while
    // morning() above gives 8:00, so the two are not interchangeable.
    EXPECT_EQ(Date::tonight(), local(2026, 3, 4, 20));
    EXPECT_EQ(Date::tomorrowMorning(), local(2026, 3, 5, 9));
    EXPECT_EQ(Date::startOfTomorrow(), local(2026, 3, 5));
    EXPECT_EQ(Date::settingTime(QDateTime(), 7, 30), std::nullopt);
    EXPECT_TRUE(Date::isPM(moment));
    EXPECT_FALSE(Date::isAM(moment));
}

TEST_F(DatesTest, YearsAndDifferences)
{
    EXPECT_EQ(Date::currentYear(), 2026);
    // The year's bounds are its first midnight and its last whole second, matching endOfDay().
    EXPECT_EQ(Date::startOfYear(2026), local(2026, 1, 1));
    EXPECT_EQ(Date::endOfYear(2026), local(2026, 12, 31, 23, 59, 59));

    const QDateTime noonToday = local(2026, 3, 4, 12);
    // The result is the first date minus the second, so an earlier second date gives a positive
    // count.
    EXPECT_EQ(Date::days(noonToday, local(2026, 3, 3, 12)), 1);
    EXPECT_EQ(Date::days(noonToday, local(2026, 3, 5, 12)), -1);
    // Counts elapsed whole units, not midnights crossed: from 12:00:01 on the 3rd to 12:00:00 on
    // the 4th is one second short of a day, so 0. Likewise 2.5 hours gives 2 below.
    EXPECT_EQ(Date::days(noonToday, local(2026, 3, 3, 12, 0, 1)), 0);
    EXPECT_EQ(Date::hours(noonToday, local(2026, 3, 4, 9, 30)), 2);
    EXPECT_EQ(Date::minutes(noonToday, local(2026, 3, 4, 12, 1)), -1);
    // An invalid date gives 0, which a caller cannot tell from two equal moments.
    EXPECT_EQ(Date::seconds(noonToday, QDateTime()), 0);

    EXPECT_EQ(Date::millisecondsSince1970(QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC)), 1500.0);
    EXPECT_EQ(Date::fromMillisecondsSince1970(2500.0), QDateTime::fromMSecsSinceEpoch(2500, Qt::UTC));
    // Neither infinity nor 1e300 fits a 64-bit millisecond count, and converting such a double to
    // an integer is undefined in C++. The answer is an invalid QDateTime, not an empty optional.
    EXPECT_FALSE(Date::fromMillisecondsSince1970(std::numeric_limits<double>::infinity()).isValid());
    EXPECT_FALSE(Date::fromMillisecondsSince1970(1e300).isValid());
}

TEST_F(DatesTest, PastFutureAndRelativeDays)
{
    const QDateTime now = clock.now();
    // The current moment itself counts as future; one millisecond earlier is already past. The
    // boundary therefore belongs to one side, not to both.
    EXPECT_TRUE(Date::isInFuture(now));
    EXPECT_FALSE(Date::isInPast(now));
    EXPECT_TRUE(Date::isInPast(now.addMSecs(-1)));
    EXPECT_FALSE(Date::isInFuture(now.addMSecs(-1)));
    EXPECT_TRUE(Date::isToday(local(2026, 3, 4, 23, 59)));
    EXPECT_TRUE(Date::isYesterday(local(2026, 3, 3)));
    EXPECT_TRUE(Date::isTomorrow(local(2026, 3, 5, 23)));
    // With Sunday first, the current week is 1 to 7 March, the previous one 22 to 28 February, and
    // the next starts on 8 March. The test sets no locale itself.
    EXPECT_TRUE(Date::isInCurrentWeek(local(2026, 3, 1))); // Sunday starts the US week
    EXPECT_FALSE(Date::isInCurrentWeek(local(2026, 2, 28)));
    EXPECT_TRUE(Date::isInNextWeek(local(2026, 3, 8)));
    EXPECT_TRUE(Date::isInPreviousWeek(local(2026, 2, 24)));
    EXPECT_TRUE(Date::isInCurrentMonth(local(2026, 3, 31)));
    EXPECT_TRUE(Date::isInCurrentYear(local(2026, 12, 31)));
}

TEST_F(DatesTest, InvalidDatesGiveNothing)
{
    // A default-built QDateTime is invalid. Each function answers with the empty value of its own
    // return type: an empty optional, an invalid date, false, 0 or an empty string.
    const QDateTime invalid;
    EXPECT_EQ(Date::endOfDay(invalid), std::nullopt);
    EXPECT_EQ(Date::noon(invalid), std::nullopt);
    EXPECT_FALSE(Date::startOfDay(invalid).isValid());
    EXPECT_FALSE(Date::isToday(invalid));
    EXPECT_EQ(Date::days(invalid, clock.now()), 0);
    EXPECT_EQ(DateFormatter::iso8601().string(invalid), QString());
    EXPECT_EQ(DateFormatter::shortRelativeDateTime()->string(clock.now()), QStringLiteral("now"));
    // Qt's Gregorian calendar has no year 0, so there is no first day to return.
    EXPECT_EQ(Date::startOfYear(0), std::nullopt);
}

TEST_F(DatesTest, PreviousWeekAcrossNewYear)
{
    clock.setNow(local(2027, 1, 6, 10)); // week 2 of 2027 in the US; 29 Dec 2026 lies in week 1
    // 6 January 2027 is a Wednesday in the week of 3 to 9 January, so the previous week runs from
    // 27 December to 2 January and 22 December falls before it.
    EXPECT_FALSE(Date::isInPreviousWeek(local(2026, 12, 22)));
    clock.setNow(local(2027, 1, 1, 10));
    EXPECT_FALSE(Date::isInPreviousWeek(local(2026, 12, 24)));
}

TEST_F(DatesTest, WeekMornings)
{
    ScopedLocale british(QLocale(QLocale::English, QLocale::UnitedKingdom)); // weeks start on Monday
    clock.setNow(local(2026, 3, 2, 10)); // Monday
    // Next week's morning is 9:00 on the first day of the following week, here Monday the 9th.
    EXPECT_EQ(Date::nextWeekMorning(), local(2026, 3, 9, 9));
    // "Later this week" means the fifth day of the locale's week at 9:00: Friday when weeks start
    // on Monday, Thursday when they start on Sunday.
    EXPECT_EQ(Date::laterThisWeekMorning(), local(2026, 3, 6, 9)); // Friday
    clock.setNow(local(2026, 3, 1, 10)); // Sunday, before the first weekday
    EXPECT_EQ(Date::nextWeekMorning(), std::nullopt);
    EXPECT_EQ(Date::laterThisWeekMorning(), local(2026, 3, 6, 9));

    // The clock still stands on Sunday 1 March, yet the answers change, so the week start is read
    // from the default locale at each call. This object is destroyed first and puts the British
    // locale back for the other one to undo.
    ScopedLocale american(QLocale(QLocale::English, QLocale::UnitedStates)); // weeks start on Sunday
    EXPECT_EQ(Date::nextWeekMorning(), local(2026, 3, 8, 9));
    EXPECT_EQ(Date::laterThisWeekMorning(), local(2026, 3, 5, 9)); // Thursday
    // The fifth day of this Sunday-based week was Thursday the 5th. Once it has gone by, the
    // result is empty rather than a moment in the past.
    clock.setNow(local(2026, 3, 6, 10)); // Friday, past the fifth day
    EXPECT_EQ(Date::laterThisWeekMorning(), std::nullopt);
}

TEST(Formatters, CatalogueIsPerThread)
{
    DateFormatter &first = DateFormatter::monthDate();
    // Repeated calls on one thread return the same object, so a change made to it would show in
    // later uses on that thread.
    EXPECT_EQ(&first, &DateFormatter::monthDate());
    const QDateTime day(QDate(2026, 3, 6), QTime(10, 0));
    const DateFormatter *other = nullptr;
    QString otherText;
    std::thread([&] {
        other = &DateFormatter::monthDate();
        // The text is made inside the worker, because a per-thread object need not outlive its
        // thread. After the join the pointer is compared but no longer followed.
        otherText = other->string(day);
    }).join();
    EXPECT_NE(other, &first);
    EXPECT_FALSE(otherText.isEmpty());
    EXPECT_EQ(otherText, first.string(day)) << "each thread's copy formats alike";
}

TEST(Formatters, ObjectOfAnotherKindIsReplaced)
{
    // The wrong entry is planted on a throwaway thread, so this thread's catalogue stays as it was
    // for other tests.
    std::thread([] {
        Formatter::threadCache().insert(QStringLiteral("df.weekday"), std::make_shared<NumberFormatter>());
        DateFormatter &formatter = DateFormatter::weekday();
        // The key must be the one weekday() uses. The cache now holds the very object returned, so
        // the number formatter was replaced and not cast to the wrong type.
        EXPECT_EQ(Formatter::threadCache().value(QStringLiteral("df.weekday")).get(), &formatter);
        EXPECT_EQ(formatter.string(QDateTime(QDate(2024, 3, 5), QTime(12, 0))), QStringLiteral("Tue"));
    }).join();
}

TEST(Formatters, FixedFormatsAndTemplates)
{
    // The ISO forms end in "Z", so the sample is a UTC instant; parsing the text gives the same
    // instant back.
    const QDateTime instant = QDateTime(QDate(2024, 3, 5), QTime(13, 5, 9), Qt::UTC);
    EXPECT_EQ(DateFormatter::iso8601().string(instant), QStringLiteral("2024-03-05T13:05:09Z"));
    EXPECT_EQ(DateFormatter::simpleISO8601().string(instant), QStringLiteral("20240305T130509Z"));
    EXPECT_EQ(DateFormatter::iso8601().date(QStringLiteral("2024-03-05T13:05:09Z")), instant);
    EXPECT_EQ(DateFormatter::iso8601().date(QStringLiteral("not a date")), std::nullopt);

    // The remaining formatters print wall-clock time, so the sample is local and 14:05 is expected
    // as entered.
    const QDateTime localMoment = QDateTime(QDate(2024, 3, 5), QTime(14, 5, 9), Qt::LocalTime);
    EXPECT_EQ(DateFormatter::dateMonthTime().string(localMoment), QStringLiteral("5 Mar 14:05"));
    EXPECT_EQ(DateFormatter::dashedYearMonthDate().string(localMoment), QStringLiteral("2024-03-05"));
    EXPECT_EQ(DateFormatter::dottedHoursMinutesSeconds().string(localMoment), QStringLiteral("14.05.09"));
    EXPECT_EQ(DateFormatter::monthDate().string(localMoment), QStringLiteral("Mar 5"));
    EXPECT_EQ(DateFormatter::year().string(localMoment), QStringLiteral("2024"));
    EXPECT_FALSE(DateFormatter::fullDateTime().string(localMoment).isEmpty());

    // Templates follow the locale (a fresh thread builds its catalogue in the current locale).
    ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
    QString germanMonthDate, germanFixed;
    // The join comes before the strings are read and before the German locale is undone, so the
    // worker sees one locale throughout.
    std::thread([&] {
        germanMonthDate = DateFormatter::monthDate().string(localMoment);
        germanFixed = DateFormatter::dashedYearMonthDate().string(localMoment);
    }).join();
    EXPECT_EQ(germanMonthDate, QString::fromUtf8("5. März"));
    EXPECT_EQ(germanFixed, QStringLiteral("2024-03-05"));
}

TEST_F(DatesTest, DayTitle)
{
    EXPECT_EQ(Date::relativeDayTitle(local(2026, 3, 4, 1)), QStringLiteral("Today"));
    // Titles go by calendar day: 23:59 on the 3rd is yesterday, though it lies only about ten
    // hours before the faked 10:00.
    EXPECT_EQ(Date::relativeDayTitle(local(2026, 3, 3, 23, 59)), QStringLiteral("Yesterday"));
    EXPECT_EQ(Date::relativeDayTitle(local(2026, 3, 2, 9)), QStringLiteral("Mar 2, Monday"));
}

TEST(Formatters, AbbreviatedNumbers)
{
    struct Case
    {
        double value;
        const char *text;
    };
    // Shortening starts at 2000 and tests the unrounded value, so 1999.6 is written in full as
    // 2000, as are negative numbers. The unit is also picked before rounding: 999,999 is 999.999
    // thousand and becomes 1000K, not 1M.
    const QList<Case> cases{{1999, "1999"}, {1999.6, "2000"}, {-5000, "-5000"}, {2000, "2K"},
                            {2500, "2.5K"}, {1'000'000, "1M"},  {1'500'000'000, "1.5B"}, {999'999, "1000K"}};
    NumberFormatter plain;
    for (const Case &c : cases)
        EXPECT_EQ(plain.abbreviatedString(c.value), QString::fromLatin1(c.text)) << c.value;
    NumberFormatter grouping(NumberFormatter::Style::decimal);
    // The decimal style adds grouping to the shortened number as well, hence the comma in 1,000K.
    EXPECT_EQ(grouping.abbreviatedString(qint64(999'999)), QStringLiteral("1,000K"));
}

TEST(Formatters, NumbersListsAndDurations)
{
    EXPECT_EQ(NumberFormatter::ordinal().string(2), QStringLiteral("2nd"));
    EXPECT_EQ(NumberFormatter::spellOut().string(42), QStringLiteral("forty-two"));
    EXPECT_EQ(ListFormatter::join({}), QString());
    EXPECT_EQ(ListFormatter::join({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}), QStringLiteral("a, b, and c"));
    // Durations are given in seconds. Zero still yields a text, not an empty result.
    EXPECT_EQ(DateComponentsFormatter::minutes().string(120), QStringLiteral("2 minutes"));
    EXPECT_EQ(DateComponentsFormatter::minutes().string(0), QStringLiteral("0 minutes"));
    EXPECT_EQ(DateComponentsFormatter::minutesRemaining().string(60), QStringLiteral("1 minute remaining"));
    EXPECT_EQ(DateComponentsFormatter::hoursOrMinutes().string(7200), QStringLiteral("2 hours"));
    // 7200 seconds are two whole hours. 3900 seconds leave five minutes over, so the whole length
    // is given in minutes instead of mixing units.
    EXPECT_EQ(DateComponentsFormatter::hoursOrMinutes().string(3900), QStringLiteral("65 minutes"));
    // 3725 = 3600 + 2 × 60 + 5. A NaN length has no such split and gives an empty optional.
    EXPECT_EQ(DateComponentsFormatter::abbreviatedDuration().string(3725), QStringLiteral("1h 2m 5s"));
    EXPECT_EQ(DateComponentsFormatter::abbreviatedDuration().string(std::nan("")), std::nullopt);
    const QString range = DateIntervalFormatter::mediumDateShortTime().string(QDateTime(QDate(2024, 3, 5), QTime(9, 0)),
                                                                              QDateTime(QDate(2024, 3, 5), QTime(10, 30)));
    // Pins just the date part; the look of the times and of the separator is left open.
    EXPECT_TRUE(range.contains(QStringLiteral("Mar 5, 2024"))) << range.toStdString();
}

// Adds short-hands for the long and short relative forms. Both measure from the faked clock, so a
// test sets that first.
class RelativeFormatterTest : public DatesTest
{
protected:
    QString longText(const QDateTime &date) { return DateFormatter::relativeDateTime()->string(date); }
    QString shortText(const QDateTime &date) { return DateFormatter::shortRelativeDateTime()->string(date); }
};

TEST_F(RelativeFormatterTest, CountsNearTheCurrentMoment)
{
    // From noon, the offsets below stay within the same calendar day, so the rules about crossing
    // midnight do not interfere.
    clock.setNow(local(2026, 3, 4, 12));
    const QDateTime now = clock.now();
    struct Case
    {
        double offset;
        const char *longForm;
        const char *shortForm;
    };
    // Minutes and hours follow the signed offset rounded down, then lose the sign: -61 s is -1.02
    // minutes and gives 2, while 61 s is 1.02 and gives 1. Seconds drop their fraction, so -59.9
    // gives 59.
    const QList<Case> cases{
        {-0.4, "Just now", "now"},         {-59.9, "59 seconds ago", "now"}, {-60, "1 minutes ago", "1m"},
        {-61, "2 minutes ago", "2m"},      {-120, "2 minutes ago", "2m"},    {-121, "3 minutes ago", "3m"},
        {-3570, "60 minutes ago", "60m"},  {-3601, "2 hours ago", "2h"},     {61, "1 minutes ago", "1m"},
        {600, "10 minutes ago", "10m"},
    };
    for (const Case &c : cases) {
        const QDateTime date = now.addMSecs(qint64(c.offset * 1000));
        EXPECT_EQ(longText(date), QString::fromLatin1(c.longForm)) << c.offset;
        EXPECT_EQ(shortText(date), QString::fromLatin1(c.shortForm)) << c.offset;
    }
    // Relative texts are one-way: they cannot be parsed back into a date.
    EXPECT_EQ(DateFormatter::relativeDateTime()->date(QStringLiteral("Just now")), std::nullopt);
}

TEST_F(RelativeFormatterTest, CalendarRules)
{
    clock.setNow(local(2026, 3, 4, 1));
    EXPECT_EQ(longText(local(2026, 3, 4, 0, 30)), QStringLiteral("30 minutes ago"));
    clock.setNow(local(2026, 3, 4, 0, 5));
    // Just 15 minutes apart, but midnight lies between, so the calendar day wins over the elapsed
    // time.
    EXPECT_EQ(longText(local(2026, 3, 3, 23, 50)), QStringLiteral("1 day ago"));
    EXPECT_EQ(shortText(local(2026, 3, 3, 23, 50)), QStringLiteral("1d"));

    clock.setNow(local(2026, 3, 4, 12)); // Wednesday
    const QDateTime monday = local(2026, 3, 2, 9);
    // Another day of the current week, past or coming, takes the weekday form. The check for "Mon"
    // makes sure that two empty texts cannot pass as equal.
    EXPECT_EQ(longText(monday), DateFormatter::weekdayDate().string(monday));
    EXPECT_TRUE(longText(monday).contains(QStringLiteral("Mon")));
    EXPECT_EQ(longText(local(2026, 3, 6, 9)), DateFormatter::weekdayDate().string(local(2026, 3, 6, 9))); // later this week
    clock.setNow(local(2026, 3, 10, 12)); // the following week
    EXPECT_EQ(longText(monday), QStringLiteral("Mar 2"));

    clock.setNow(local(2027, 1, 10, 12));
    // 20 December is 21 days back and keeps month and day despite the new year; 1 October is 101
    // days back and shrinks to the year.
    EXPECT_EQ(longText(local(2026, 12, 20, 12)), QStringLiteral("Dec 20")); // within 90 days
    EXPECT_EQ(longText(local(2026, 10, 1, 12)), QStringLiteral("2026"));    // year alone
}

} // namespace

namespace {

// Which form a message time takes, by its distance from now in the locale's own weeks.
TEST(SmartTimestamp, TheFormFollowsTheLocalesWeeksAndTheYear)
{
    // The current moment is passed in with each case, so this test needs no faked clock.
    const struct
    {
        const char *locale;
        QDateTime date;
        QDateTime now;
        QString expected;
    } cases[] = {
        // Midnight today is today; one second before is yesterday (a Tuesday of this week).
        {"en_GB", local(2026, 12, 30, 0, 0, 0), local(2026, 12, 30, 15), QStringLiteral("00:00")},
        {"en_GB", local(2026, 12, 29, 23, 59, 59), local(2026, 12, 30, 15), QStringLiteral("Tue 23:59")},
        // Sunday before a Wednesday: this week where weeks begin on Sunday, last week where Monday.
        {"en_US", local(2026, 12, 27, 9, 5), local(2026, 12, 30, 15), QStringLiteral("Sun 09:05")},
        {"en_GB", local(2026, 12, 27, 9, 5), local(2026, 12, 30, 15), QStringLiteral("Sun 27, 09:05")},
        // One week across the turn of the year: weekday and time, no year.
        {"en_GB", local(2025, 12, 30, 9, 5), local(2026, 1, 1, 15), QStringLiteral("Tue 09:05")},
        // Earlier this year: the fixed day-month-time pattern, the same order in every locale.
        {"en_US", local(2026, 3, 5, 9, 5), local(2026, 12, 30, 15), QStringLiteral("5 Mar 09:05")},
        // The same day of another year carries the year and no time.
        {"en_GB", local(2025, 12, 30, 9, 5), local(2026, 12, 30, 15), QStringLiteral("30 Dec 2025")},
    };
    for (const auto &c : cases) {
        // Created inside the loop, so each case runs in its own locale and the previous default is
        // back before the next one.
        ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        EXPECT_EQ(Date::smartTimestamp(c.date, c.now), c.expected) << c.locale << " " << c.date.toString(Qt::ISODate).toStdString();
    }
}

} // namespace
