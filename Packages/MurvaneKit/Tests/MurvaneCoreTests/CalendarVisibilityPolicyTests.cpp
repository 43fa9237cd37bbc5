// The calendar visibility rule and the e-mail check.
#include "MurvaneCore/CalendarVisibilityPolicy.h"

#include <gtest/gtest.h>

using namespace murvane;

namespace {

// Checks which calendars count as visible, how a calendar is matched to local ones by name, and
// which texts pass as e-mail addresses. The visibility cases vary one argument at a time around a
// set with a single enabled calendar. The e-mail cases run from a table, mostly in pairs on either
// side of a limit.
TEST(CalendarVisibilityPolicyTest, DeviceCalendarsFollowTheDevice)
{
    const QSet<QString> enabled{QStringLiteral("on")};
    // The enabled set matters only for the device provider, in either letter case, and only while
    // the last argument is true. Another provider, or none, stays visible even though "off" is not
    // in the set.
    EXPECT_FALSE(CalendarVisibilityPolicy::isVisible(QStringLiteral("Apple"), QStringLiteral("off"), enabled, true));
    EXPECT_TRUE(CalendarVisibilityPolicy::isVisible(QStringLiteral("Apple"), QStringLiteral("off"), enabled, false));
    EXPECT_TRUE(CalendarVisibilityPolicy::isVisible(QStringLiteral("apple"), QStringLiteral("on"), enabled, true));
    EXPECT_TRUE(CalendarVisibilityPolicy::isVisible(QStringLiteral("google"), QStringLiteral("off"), enabled, true));
    EXPECT_TRUE(CalendarVisibilityPolicy::isVisible(std::nullopt, QStringLiteral("off"), enabled, true));
}

TEST(CalendarVisibilityPolicyTest, MatchingIsAmbiguousAcrossAccounts)
{
    using C = CalendarVisibilityPolicy::LocalCalendar;
    // Entries 1 and 2 differ only in letter case and share the last value, so both ids are
    // returned. Entries 3 and 4 have equal names but different last values, a and b; that is
    // ambiguous, and the result is empty rather than a guess.
    const QList<C> calendars{{QStringLiteral("1"), QStringLiteral("Work"), QStringLiteral("iCloud"), QStringLiteral("a")},
                             {QStringLiteral("2"), QStringLiteral("work"), QStringLiteral("ICLOUD"), QStringLiteral("a")},
                             {QStringLiteral("3"), QStringLiteral("Home"), QStringLiteral("iCloud"), QStringLiteral("a")},
                             {QStringLiteral("4"), QStringLiteral("Home"), QStringLiteral("iCloud"), QStringLiteral("b")}};
    EXPECT_EQ(CalendarVisibilityPolicy::matchingLocalCalendarIds(QStringLiteral("WORK"), QStringLiteral("icloud"), calendars),
              (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_TRUE(CalendarVisibilityPolicy::matchingLocalCalendarIds(QStringLiteral("Home"), QStringLiteral("iCloud"), calendars).isEmpty());
    EXPECT_TRUE(CalendarVisibilityPolicy::matchingLocalCalendarIds(QStringLiteral("None"), QStringLiteral("iCloud"), calendars).isEmpty());
}

TEST(EmailTest, Validity)
{
    // With 64 characters the part before the @ still passes; the table adds one more to reach 65,
    // which fails.
    const QString local64(64, QLatin1Char('a'));
    const QString label65(65, QLatin1Char('c'));
    // Space around the address is ignored, but dots may not lead or double. The last label needs
    // at least two characters and no digit, so "c" and "c0m" fail, while 64 letters pass and 65 do
    // not.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("ann@example.com"), true},
        {QStringLiteral("  ann@example.com\n"), true},
        {QStringLiteral("Ann.B+tag@Sub.Example.org"), true},
        {QStringLiteral("ann@b@example.com"), false},
        {QStringLiteral("ann@example"), false},
        {QStringLiteral(".ann@example.com"), false},
        {QStringLiteral("an..n@example.com"), false},
        {QStringLiteral("ann@-example.com"), false},
        {QStringLiteral("ann@example-.com"), false},
        {QStringLiteral("ann@example..com"), false},
        {QStringLiteral("ann@example.c"), false},
        {QStringLiteral("ann@example.c0m"), false},
        {local64 + QStringLiteral("@example.com"), true},
        {local64 + QStringLiteral("a@example.com"), false},
        {QStringLiteral("ann@example.") + QString(64, QLatin1Char('c')), true},
        {QStringLiteral("ann@example.") + label65, false},
        {QString(), false},
    };
    for (const auto &[text, valid] : cases)
        EXPECT_EQ(Email::isValid(text), valid) << text.toStdString();
}

} // namespace
