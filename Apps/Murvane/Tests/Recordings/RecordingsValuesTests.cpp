// The recordings namespace values: date groups, duration texts, stored markers and the migration.
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <MurvaneTestSupport/Printers.h>

#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace murvane;
using Recordings::DateCategory;

namespace {

// Builds the instant from local wall-clock time because weeks and months are grouped by the
// reader's calendar day, then hands it over in UTC. The default hour of noon keeps the local date
// well away from midnight, so a case does not slip into a neighbouring day.
QDateTime recordingsValuesLocal(int y, int m, int d, int h = 12)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::LocalTime).toUTC();
}

} // namespace

TEST(RecordingsValues, DateCategoryTable)
{
    FakeClock clock;
    // Declared after the clock, so it is destroyed first and the scope never outlives the clock it
    // refers to.
    ScopedClock scoped(clock);
    struct Case
    {
        QDateTime now;
        QDateTime date;
        DateCategory expected;
    };
    // 2026-12-17 is a Thursday of ISO week 51; weeks as a British calendar counts them (from Monday,
    // the first week holding four days of the year), which are ISO weeks.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // From this Thursday, this week runs 14 to 20 December and last week 7 to 13 December. 2
    // December lies in the week before that, so it falls through to the month.
    const QDateTime thursday = recordingsValuesLocal(2026, 12, 17);
    // The week is decided before the month: 14 and 10 December are also in the current month, yet
    // they expect the week groups. The month titles are built with the default locale set above,
    // so they follow the same spelling as the code under test.
    const QList<Case> cases{
            {thursday, recordingsValuesLocal(2026, 12, 14), DateCategory::of(DateCategory::Kind::thisWeek)},
            {thursday, recordingsValuesLocal(2026, 12, 20),
             DateCategory::of(DateCategory::Kind::thisWeek)}, // later this week
            {thursday, recordingsValuesLocal(2026, 12, 10), DateCategory::of(DateCategory::Kind::lastWeek)},
            {thursday, recordingsValuesLocal(2026, 12, 2), DateCategory::of(DateCategory::Kind::thisMonth)},
            {thursday, recordingsValuesLocal(2026, 12, 24),
             DateCategory::of(DateCategory::Kind::thisMonth)}, // next week
            {thursday, recordingsValuesLocal(2026, 11, 3),
             DateCategory::otherMonth(QLocale().toString(QDate(2026, 11, 3), QStringLiteral("MMM yyyy")))},
            // First week of a year: the last week of the previous year is not "last week".
            {recordingsValuesLocal(2027, 1, 6), recordingsValuesLocal(2026, 12, 30),
             DateCategory::otherMonth(QLocale().toString(QDate(2026, 12, 30), QStringLiteral("MMM yyyy")))},
    };
    for (const Case &c : cases) {
        // The category is built from the date alone and takes the present from the scoped clock,
        // so the clock has to be set before the constructor runs.
        clock.setNow(c.now);
        EXPECT_EQ(DateCategory(c.date), c.expected) << c.date.toString(Qt::ISODate).toStdString();
    }
    EXPECT_EQ(DateCategory::otherMonth(QStringLiteral("Nov 2026")),
              DateCategory::otherMonth(QStringLiteral("Nov 2026")));
    EXPECT_EQ(DateCategory::of(DateCategory::Kind::lastWeek).title(), QStringLiteral("Last Week"));
    // The default locale is process-wide, so leaving the British one in place would change the
    // texts later tests see.
    QLocale::setDefault(QLocale::c());
}

// An earlier month's group is titled as the user's locale writes a short month and its year.
TEST(RecordingsValues, AnEarlierMonthIsWrittenAsTheLocaleWritesMonthAndYear)
{
    FakeClock clock;
    ScopedClock scoped(clock);
    // A guard rather than a last statement, because the ASSERT in the loop returns from the test
    // at once and would skip a plain reset.
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    clock.setNow(recordingsValuesLocal(2024, 6, 12));
    const QDateTime march = recordingsValuesLocal(2024, 3, 5);
    const QList<std::pair<QLocale, QString>> cases{
            {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Mar 2024")},
            {QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("2024年3月")},
    };
    for (const auto &[locale, expected] : cases) {
        QLocale::setDefault(locale);
        EXPECT_EQ(DateCategory(march), DateCategory::otherMonth(expected)) << qPrintable(locale.name());
        // Grouping is given the present explicitly while the constructor above reads the clock;
        // both get the same instant, so the two routes must agree on the title.
        const QList<Recordings::DateGroupIndices> groups = Recordings::groupByDate({march}, clock.now());
        // Must stop the test on failure, since first() on an empty list is undefined.
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups.first().first, DateCategory::otherMonth(expected)) << qPrintable(locale.name());
    }
}

TEST(RecordingsValues, DurationTexts)
{
    // Seconds are cut (45.9 gives 45), but minutes below an hour are rounded: 3599 s is 59.98 min
    // and gives "60 min", not an hour. Past the hour, 5399 s leaves 29 whole minutes, which are
    // dropped, while 5400 s leaves 30, which are shown. NaN compares false with every bound and
    // 1e300 fits no integer type, so both need an answer before any conversion.
    const QList<std::pair<double, QString>> cases{
            {0.4, QString()},
            {45.9, QStringLiteral("45 sec")},
            {60, QStringLiteral("1 min")},
            {3599, QStringLiteral("60 min")},
            {3600, QStringLiteral("1 hr")},
            {5399, QStringLiteral("1 hr")},
            {5400, QStringLiteral("1 hr 30 min")},
            {std::nan(""), QString()},
            {1e300, QString()},
    };
    QLocale::setDefault(QLocale::c());
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(MurvaneModelsUI::Recording::formattedDuration(seconds), text) << seconds;
}

// One recording, one length: the detail's header (and the exports) say what the list's row and
// Home's card say, for lengths around each step of the rounding.
TEST(RecordingsValues, TheDetailAndTheListGiveOneLengthForOneRecording)
{
    // 149.5 s is 2.49 min and gives 2, while 150 s is exactly 2.5 and gives 3: halves go up, where
    // rounding to the even number would give 2. 7199 s keeps its 59 whole minutes and does not
    // round up to two hours.
    const struct
    {
        double seconds;
        const char *text;
    } cases[] = {
            {36, "36 sec"},        {59.9, "59 sec"},    {60, "1 min"},      {89, "1 min"},
            {90, "2 min"},         {116, "2 min"},      {149.5, "2 min"},   {150, "3 min"},
            {3599, "60 min"},      {3600, "1 hr"},      {5399, "1 hr"},     {5400, "1 hr 30 min"},
            {7199, "1 hr 59 min"}, {0.5, ""},
    };
    QLocale::setDefault(QLocale::c());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        // Both functions are held to the literal text instead of to each other, so a change made
        // to both alike still fails.
        EXPECT_EQ(Recordings::Preview::durationText(c.seconds), QString::fromLatin1(c.text)) << "the list's row";
        EXPECT_EQ(MurvaneModelsUI::Recording::formattedDuration(c.seconds), QString::fromLatin1(c.text))
                << "the detail's header";
    }
}

TEST(RecordingsValues, MarkersRoundTripAndTheLastRemovalRemovesTheKey)
{
    MemoryPreferencesStore store;
    ScopedPreferences scoped(store);
    // The half second shows that fractions survive storage. 0.5 has an exact binary form, which
    // lets the reloaded date be compared for equality.
    const QDateTime started(QDate(2026, 12, 17), QTime(9, 30, 0, 500), Qt::UTC);
    Recordings::saveInterruptedSessionMarkers({{QStringLiteral("r1"), QStringLiteral("/tmp/a.m4a"), started},
                                               {QStringLiteral("r2"), QStringLiteral("/tmp/b.m4a"), started}});
    // Dates are seconds since 2001 in the stored JSON, keys in field order.
    const QByteArray stored = store.value(Recordings::interruptedSessionsKey).toByteArray();
    // The check ends before the number, so it pins the field order and the unescaped slashes
    // without depending on how the date is printed.
    EXPECT_TRUE(stored.startsWith("[{\"recordingId\":\"r1\",\"fullAudioPath\":\"/tmp/a.m4a\",\"startedAt\":"));
    EXPECT_EQ(Recordings::loadInterruptedSessionMarkers().size(), 2);
    EXPECT_EQ(Recordings::loadInterruptedSessionMarkers().first().startedAt, started);

    Recordings::removeInterruptedSessionMarker(QStringLiteral("r1"));
    EXPECT_EQ(Recordings::loadInterruptedSessionMarkers().size(), 1);
    Recordings::removeInterruptedSessionMarker(QStringLiteral("r2"));
    // An invalid value means the key is gone; a stored empty array would still be valid.
    EXPECT_FALSE(store.value(Recordings::interruptedSessionsKey).isValid());
    EXPECT_TRUE(Recordings::loadInterruptedSessionMarkers().isEmpty());

    // Unreadable data counts as no markers, and loading it must not throw.
    store.setValue(Recordings::interruptedSessionsKey, QByteArray("not json"));
    EXPECT_TRUE(Recordings::loadInterruptedSessionMarkers().isEmpty());
}

TEST(RecordingsValues, SaveToCloudMigrationRunsOnce)
{
    MemoryPreferencesStore store;
    ScopedPreferences scoped(store);
    // A legacy value of false is not copied, but the migration is still marked as done, which is
    // what makes the second call below do nothing.
    store.setValue(Recordings::legacySaveToICloudKey, false);
    Recordings::migrateSaveToICloudKey();
    EXPECT_TRUE(store.value(Recordings::saveToICloudKeyMigratedKey).toBool());
    EXPECT_FALSE(store.value(Recordings::saveToICloudKey).isValid());
    // Switched on after the migration ran: copied nothing the second time.
    store.setValue(Recordings::legacySaveToICloudKey, true);
    Recordings::migrateSaveToICloudKey();
    EXPECT_FALSE(store.value(Recordings::saveToICloudKey).isValid());

    // A second store without the migrated mark, so the migration runs again from the start and
    // this time has a true to copy.
    MemoryPreferencesStore fresh;
    ScopedPreferences scopedFresh(fresh);
    fresh.setValue(Recordings::legacySaveToICloudKey, true);
    Recordings::migrateSaveToICloudKey();
    EXPECT_TRUE(fresh.value(Recordings::saveToICloudKey).toBool());
}

TEST(RecordingsValues, ProgressRules)
{
    using S = Authorized::MurvaneRecording::StageStatus;
    struct Case
    {
        S r, t, s;
        bool finished, failed, awaiting;
    };
    // Finished and failed are not opposites: a failed transcript with a skipped summary is both,
    // while a completed summary outweighs the failed transcript. Awaiting needs a completed
    // recording with nothing after it started; a transcript in flight already ends it.
    const QList<Case> cases{
            {S::completed, S::completed, S::completed, true, false, false},
            {S::completed, S::failed, S::skipped, true, true, false},
            {S::completed, S::failed, S::completed, true, false, false},
            {S::failed, S::notStarted, S::notStarted, false, true, false},
            {S::completed, S::notStarted, S::notStarted, false, false, true},
            {S::completed, S::inFlight, S::notStarted, false, false, false},
    };
    for (const Case &c : cases) {
        Authorized::MurvaneRecording::RecordingProgress p;
        p.recording.status = c.r;
        p.transcript.status = c.t;
        p.summary.status = c.s;
        EXPECT_EQ(Recordings::isFinished(p), c.finished);
        EXPECT_EQ(Recordings::isFailed(p), c.failed);
        EXPECT_EQ(Recordings::isAwaitingProcessing(p), c.awaiting);
    }
    // Sets the percentages and leaves the statuses at their defaults, so full percentages alone
    // must not read as 100.
    Authorized::MurvaneRecording::RecordingProgress p;
    p.recording.pct = 100;
    p.transcript.pct = 100;
    p.summary.pct = 100;
    EXPECT_EQ(Recordings::overallPercent(p), 99); // not finished: capped
}
