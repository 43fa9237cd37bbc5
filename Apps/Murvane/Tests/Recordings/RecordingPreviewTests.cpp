// A list entry's labels and processing state, its in-place updates, the two page merges of the
// shared list and its date groups (fixed clock, US English).
#include "Murvane/NotesList/ListFilter.h"
#include "Murvane/Recordings/RecordingList.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/Recordings/RecordingsViewModel.h"

#include "RecordingsTestSupport.h"

#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"

#include <QLocale>
#include <QSignalSpy>

#include <limits>

namespace murvane::test {
namespace {

using Recordings::Preview;
using RecordingPreview = Authorized::RecordingPreview;
using S = Authorized::MurvaneRecording::StageStatus;

// Shared set-up for these tests: time stands still at a known Wednesday and delayed work runs only
// when a test advances the scheduler. Labels, date groups and regrouping delays can therefore be
// compared with exact values.
class RecordingPreviewTest : public ::testing::Test
{
public:
    // Labels are formatted through the default QLocale, which is global to the process, so it is
    // pinned before each test body. This also undoes a locale that an earlier test left behind.
    RecordingPreviewTest()
        : m_clock(clock)
        , m_scheduler(scheduler)
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    ~RecordingPreviewTest() override { QLocale::setDefault(QLocale::c()); }

    // Builds a finished, titled one-minute entry whose age is given in hours before the fixed
    // clock. A test then overwrites only the fields it is about.
    RecordingPreview entry(const QString &id, double hoursAgo, int version = 1) const
    {
        RecordingPreview value;
        value.id = id;
        // Fractions of an hour become whole seconds, cut towards zero: 0.1 hours is 360 seconds,
        // so the entry's time is 08:54.
        value.time = clock.now().addSecs(qint64(-hoursAgo * 3600));
        value.version = version;
        value.title = QStringLiteral("Meeting ") + id;
        value.progress = recordingsDone();
        value.duration = 60;
        return value;
    }
    // Returns the ids in list order, so comparing the result checks both which entries are listed
    // and how they are sorted.
    static QStringList ids(const Recordings::List<Preview> &list)
    {
        QStringList result;
        for (const Preview *preview : list.recordings())
            result.append(preview->id());
        return result;
    }

    // Wednesday 2026-03-18, 09:00 local (the suite runs in UTC).
    FakeClock clock{QDateTime(QDate(2026, 3, 18), QTime(9, 0), Qt::UTC)};
    // Built on the address of clock, so clock has to stay declared above it.
    ManualScheduler scheduler{&clock};

private:
    // Members are built in declaration order and destroyed in reverse. Placed after clock and
    // scheduler, the two scoped objects never outlive what they were given.
    ScopedClock m_clock;
    ScopedScheduler m_scheduler;
};

TEST_F(RecordingPreviewTest, DurationText)
{
    // The pairs sit on both sides of each switch in wording. Seconds are cut (59.9 gives 59) but
    // minutes are rounded (89 is 1.48 minutes and gives 1, 90 is 1.5 and gives 2). The unit is
    // chosen before rounding, so 3599 reads "60 min" and not "1 hr". Past an hour, minutes appear
    // only from 30 on and are cut again: 5399 reads "1 hr", 7199 reads "1 hr 59 min". The comma in
    // "1,500 hr" comes from the US locale.
    const QList<std::pair<double, const char *>> cases{
            {0.5, ""}, {1, "1 sec"}, {59.9, "59 sec"}, {60, "1 min"}, {89, "1 min"}, {90, "2 min"}, {3599, "60 min"},
            {3600, "1 hr"}, {5399, "1 hr"}, {5400, "1 hr 30 min"}, {6300, "1 hr 45 min"}, {7199, "1 hr 59 min"},
            {3600.0 * 1500, "1,500 hr"}, {-5, ""},
            // Never a number that overflowed.
            {std::numeric_limits<double>::infinity(), ""}, {std::numeric_limits<double>::quiet_NaN(), ""}, {1e30, ""}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(Preview::durationText(seconds), QString::fromUtf8(text)) << seconds;
    EXPECT_EQ(Preview::gapText(720), QStringLiteral("12 min gap"));
    EXPECT_EQ(Preview::gapText(0), QString());
}

TEST_F(RecordingPreviewTest, DateLabelAndDateText)
{
    const QDateTime today(QDate(2026, 3, 18), QTime(8, 41), Qt::UTC);
    // Three wordings by distance from the fixed now: the same day says Today, the day before gives
    // its weekday, and two weeks back gives weekday and date, without the comma after the time.
    EXPECT_EQ(Preview::dateLabel(today), QStringLiteral("8:41 AM, Today"));
    EXPECT_EQ(Preview::dateLabel(today.addDays(-1)), QStringLiteral("8:41 AM, Tuesday"));
    EXPECT_EQ(Preview::dateLabel(today.addDays(-14)), QStringLiteral("8:41 AM Wed, Mar 4"));

    // 24 * 14 hours back is 4 March at 09:00, and 2700 seconds are 45 minutes.
    RecordingPreview value = entry(QStringLiteral("a"), 24 * 14);
    value.duration = 2700;
    EXPECT_EQ(Preview(value).dateText(), QStringLiteral("Mar 4 \u2022 45 min"));
    // A duration under one second has no text, so the bullet goes too and the date stands alone.
    value.duration = 0.2;
    EXPECT_EQ(Preview(value).dateText(), QStringLiteral("Mar 4"));
}

// The label is the one of the entry's latest time, read before an update or only after it; whoever
// read it is told once when it changed.
TEST_F(RecordingPreviewTest, TheDateLabelFollowsTheEntrysTime)
{
    const RecordingPreview value = entry(QStringLiteral("a"), 1);
    RecordingPreview moved = value;
    moved.time = value.time.addDays(-1);
    // Updated before anyone has asked for the label, so the first read must already use the moved
    // time: 08:00 on the 17th, a Tuesday.
    Preview unread(value);
    unread.update(moved);
    EXPECT_EQ(unread.dateRepresentable(), QStringLiteral("8:00 AM, Tuesday"));

    // Here the label is read first, so a value kept from that read would show up as a stale
    // "Today" after the update.
    Preview read(value);
    EXPECT_EQ(read.dateRepresentable(), QStringLiteral("8:00 AM, Today"));
    QSignalSpy changed(&read, &Preview::dateRepresentableChanged);
    read.update(moved);
    EXPECT_EQ(read.dateRepresentable(), QStringLiteral("8:00 AM, Tuesday"));
    // The second update brings the same time again. The count of one below covers both updates, so
    // it proves that the first notified and the second did not.
    read.update(moved);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(RecordingPreviewTest, EffectivelyProcessing)
{
    // One row of the table: the state of the three stages, the entry's age and whether the
    // transcript is being redone. The name is printed when the row fails.
    struct Case
    {
        const char *name;
        S recording, transcript, summary;
        double hoursAgo;
        bool transcriptReanalysing;
        bool expected;
    };
    // The first two rows bracket the age limit: an upload whose processing has not started counts
    // as processing at 59 minutes but no longer at 61. Age does not end a stage that is really
    // running, as the five-hour-old summary shows. A skipped transcript makes a running summary
    // not count, unless the transcript itself is being redone. A failed recording ends the wait,
    // while an unknown one still counts.
    const QList<Case> cases{
            {"upload done, processing not started, 59 min", S::completed, S::notStarted, S::notStarted, 59.0 / 60, false, true},
            {"upload done, processing not started, 61 min", S::completed, S::notStarted, S::notStarted, 61.0 / 60, false, false},
            {"transcript skipped, summary running", S::completed, S::skipped, S::inFlight, 0.1, false, false},
            {"transcript skipped and being redone", S::completed, S::skipped, S::inFlight, 0.1, true, true},
            {"summary running", S::completed, S::completed, S::inFlight, 5, false, true},
            {"settled", S::completed, S::completed, S::completed, 0.1, false, false},
            {"recording failed", S::failed, S::notStarted, S::notStarted, 0.1, false, false},
            {"still waiting", S::unknown, S::notStarted, S::notStarted, 0.1, false, true},
    };
    for (const Case &c : cases) {
        RecordingPreview value = entry(QStringLiteral("x"), c.hoursAgo);
        value.progress = recordingsProgress(c.recording, c.transcript, c.summary);
        if (c.transcriptReanalysing) {
            Authorized::MurvaneRecording::ReanalysisState reanalysis;
            reanalysis.status = S::inFlight;
            value.progress.transcript.reanalysis = reanalysis;
        }
        EXPECT_EQ(Preview::effectivelyProcessing(value), c.expected) << c.name;
        // The model must give the same answer as the static function does for the raw entry.
        EXPECT_EQ(Preview(value).isEffectivelyProcessing(), c.expected) << c.name;
    }
}

TEST_F(RecordingPreviewTest, AnUpdateNotifiesOnlyWhatChangedAndKeepsWhatTheEntryLeavesOut)
{
    RecordingPreview value = entry(QStringLiteral("a"), 1);
    // Without a title the model makes one up from the date label, which is why the text below
    // contains "8:00 AM, Today".
    value.title.reset();
    Preview preview(value);
    EXPECT_EQ(preview.title(), QStringLiteral("Recording from 8:00 AM, Today"));

    RecordingPreview next = value;
    next.preview = QStringLiteral("We agreed");
    // The spies are attached after construction and stay for the whole test, so every later count
    // is a running total over all updates so far.
    QSignalSpy summary(&preview, &Preview::contentChanged);
    QSignalSpy title(&preview, &Preview::titleChanged);
    QSignalSpy tags(&preview, &Preview::tagsChanged);
    QSignalSpy version(&preview, &Preview::versionChanged);
    preview.update(next);
    EXPECT_EQ(summary.count(), 1);
    // Counts cannot be negative, so a sum of zero means that none of the three signals fired.
    EXPECT_EQ(title.count() + tags.count() + version.count(), 0);
    preview.update(next);
    EXPECT_EQ(summary.count(), 1) << "the same entry again notifies nobody";

    // An entry without title or summary keeps them; a titled one replaces the made-up title.
    next.preview.reset();
    preview.update(next);
    EXPECT_EQ(preview.summaryPreview(), QStringLiteral("We agreed"));
    EXPECT_TRUE(preview.title().startsWith(QStringLiteral("Recording from ")));
    next.title = QStringLiteral("Budget");
    next.tags = QStringList{QStringLiteral("q3")};
    next.version = 2;
    preview.update(next);
    EXPECT_EQ(preview.title(), QStringLiteral("Budget"));
    // Still one in total, so the earlier updates without a title sent no title change.
    EXPECT_EQ(title.count(), 1);
    EXPECT_EQ(tags.count(), 1);
    EXPECT_EQ(version.count(), 1);
}

// Covers the update from a full recording instead of a list entry: a recording that carries no
// summary must not clear or shorten the one the list already shows.
TEST_F(RecordingPreviewTest, ARecordingWithoutASummaryLeavesTheListsSummaryWhole)
{
    RecordingPreview value = entry(QStringLiteral("a"), 1);
    // 25 characters repeated 6 times make 150, so a copy shortened to 100 would fail the last
    // comparison.
    const QString summary = QString::fromUtf8("We agreed on the budget; ").repeated(6);
    ASSERT_GT(summary.size(), 100);
    value.preview = summary;
    Preview preview(value);
    Authorized::MurvaneRecording server;
    server.id = value.id;
    server.title = value.title;
    server.version = value.version;
    server.progress = Authorized::MurvaneRecording::RecordingProgress::allCompleted();
    // Passed as the parent of the recording, which it deletes at the end of the test; hence no
    // delete for the new below.
    QObject owner;
    const auto *recording = new MurvaneModelsUI::Recording(server, &owner);
    // The precondition of the test: if the recording brought a summary of its own, the final check
    // would prove nothing about keeping the old one.
    ASSERT_FALSE(recording->summaryPreview());
    preview.update(*recording);
    EXPECT_EQ(preview.summaryPreview(), summary);
}

TEST_F(RecordingPreviewTest, AnEntryWithoutATitleAlwaysCountsAsChanged)
{
    RecordingPreview titled = entry(QStringLiteral("a"), 1);
    EXPECT_TRUE(Preview(titled).isUpToDate(titled));
    RecordingPreview untitled = titled;
    untitled.title.reset();
    // An untitled entry is not up to date even against itself, so isUpToDate must not be read as
    // plain equality.
    EXPECT_FALSE(Preview(untitled).isUpToDate(untitled));
}

TEST_F(RecordingPreviewTest, MergePageUpdatesInPlaceSkipsDeletionsAndNeverTakesALowerVersion)
{
    Recordings::List<Preview> list;
    list.mergePage(QList<RecordingPreview>{entry(QStringLiteral("a"), 1, 3), entry(QStringLiteral("b"), 2)});
    // Kept to check further down that a merge updates the existing object instead of replacing it,
    // since pointers to listed items are held elsewhere in a test like this.
    Preview *a = list.item(QStringLiteral("a"));
    const int version = list.version();

    // Unchanged page: the list is not stored.
    list.mergePage(QList<RecordingPreview>{entry(QStringLiteral("a"), 1, 3)});
    EXPECT_EQ(list.version(), version);
    // An empty page in a merge removes nothing and stores nothing, unlike an empty first page in
    // replaceWithFirstPage.
    list.mergePage(QList<RecordingPreview>{});
    EXPECT_EQ(list.version(), version);

    QStringList updated;
    QStringList inserted;
    // Version 2 against the listed version 3, with another title so that a wrongly accepted update
    // would be visible.
    RecordingPreview older = entry(QStringLiteral("a"), 1, 2);
    older.title = QStringLiteral("Stale title");
    RecordingPreview renamed = entry(QStringLiteral("b"), 2, 2);
    renamed.title = QStringLiteral("Renamed");
    // Each entry takes a different path: a is older and ignored, b is newer and updated although
    // the predicate reports it as deleted, "gone" is not listed and reported as deleted so it is
    // not inserted, and c is inserted. The last two callbacks report the updated entries and the
    // inserted models.
    list.mergePage<RecordingPreview>(
            QList<RecordingPreview>{older, renamed, entry(QStringLiteral("gone"), 0.5), entry(QStringLiteral("c"), 3)},
            [](const QString &id) { return id == QStringLiteral("gone") || id == QStringLiteral("b"); },
            [&](const RecordingPreview &e) { updated.append(e.id); }, [&](Preview *p) { inserted.append(p->id()); });
    EXPECT_EQ(list.item(QStringLiteral("a")), a) << "same object";
    EXPECT_EQ(a->title(), QStringLiteral("Meeting a")) << "a lower version is not taken";
    EXPECT_EQ(list.item(QStringLiteral("b"))->title(), QStringLiteral("Renamed")) << "a listed one being deleted still updates";
    EXPECT_EQ(updated, QStringList{QStringLiteral("b")});
    EXPECT_EQ(inserted, QStringList{QStringLiteral("c")});
    // Newest first: 1, 2 and 3 hours old.
    EXPECT_EQ(ids(list), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST_F(RecordingPreviewTest, ReplaceWithFirstPageKeepsOnlyLocalRecordingsBesideThePage)
{
    Recordings::List<Preview> list;
    list.mergePage(QList<RecordingPreview>{entry(QStringLiteral("old"), 5), entry(QStringLiteral("x_local_id_1"), 0.1),
                                           entry(QStringLiteral("kept"), 2)});
    Preview *kept = list.item(QStringLiteral("kept"));
    // "old" is not on the page and goes, "kept" is updated in place, and the entry with the local
    // id stays although the page lacks it. The page lists "kept" before "new", yet the result is
    // sorted by time: 0.1, 1 and 2 hours old.
    list.replaceWithFirstPage(QList<RecordingPreview>{entry(QStringLiteral("kept"), 2), entry(QStringLiteral("new"), 1)});
    EXPECT_EQ(ids(list), (QStringList{QStringLiteral("x_local_id_1"), QStringLiteral("new"), QStringLiteral("kept")}));
    EXPECT_EQ(list.item(QStringLiteral("kept")), kept);
    const int version = list.version();
    // An empty first page is taken as a real answer: everything but the local recording leaves.
    // Both removals are stored in one step, so the version rises by exactly one.
    list.replaceWithFirstPage(QList<RecordingPreview>{});
    EXPECT_EQ(ids(list), QStringList{QStringLiteral("x_local_id_1")});
    EXPECT_EQ(list.version(), version + 1);
}

TEST_F(RecordingPreviewTest, DateGroups)
{
    // Now: Wednesday 18 March 2026 (ISO week 12).
    const QDateTime now = clock.now();
    // Deliberately unsorted, because the groups hold indices into this list and not the dates
    // themselves.
    const QList<QDateTime> dates{
            QDateTime(QDate(2026, 3, 16), QTime(10, 0), Qt::UTC), // Monday this week
            QDateTime(QDate(2025, 3, 10), QTime(10, 0), Qt::UTC), // March last year
            QDateTime(QDate(2026, 3, 11), QTime(10, 0), Qt::UTC), // last week
            QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC), // this month
            QDateTime(QDate(2026, 3, 17), QTime(10, 0), Qt::UTC), // this week, newer
            QDateTime(QDate(2026, 3, 16), QTime(10, 0), Qt::UTC), // equal date: keeps its order
            QDateTime(QDate(2026, 2, 3), QTime(10, 0), Qt::UTC),
    };
    const QList<Recordings::DateGroupIndices> groups = Recordings::groupByDate(dates, now);
    using K = Recordings::DateCategory::Kind;
    ASSERT_EQ(groups.size(), 5);
    EXPECT_EQ(groups.at(0).first.kind(), K::thisWeek);
    // Index 4 is the 17th and comes first. Indices 0 and 5 share the same time on the 16th and
    // keep their input order, which needs a stable sort.
    EXPECT_EQ(groups.at(0).second, (QList<int>{4, 0, 5}));
    EXPECT_EQ(groups.at(1).first.kind(), K::lastWeek);
    EXPECT_EQ(groups.at(2).first.kind(), K::thisMonth);
    EXPECT_EQ(groups.at(3).first, Recordings::DateCategory::otherMonth(QStringLiteral("Feb 2026")));
    // The same month as now but a year earlier, so the year has to be compared as well; otherwise
    // index 1 would land in this month.
    EXPECT_EQ(groups.at(4).first, Recordings::DateCategory::otherMonth(QStringLiteral("Mar 2025")));

    // In the first week of a year nothing is "last week".
    const QList<Recordings::DateGroupIndices> january = Recordings::groupByDate(
            {QDateTime(QDate(2025, 12, 30), QTime(10, 0), Qt::UTC)}, QDateTime(QDate(2026, 1, 7), QTime(9, 0), Qt::UTC));
    ASSERT_EQ(january.size(), 1);
    EXPECT_EQ(january.first().first, Recordings::DateCategory::otherMonth(QStringLiteral("Dec 2025")));
}

TEST_F(RecordingPreviewTest, WeekSectionsFollowTheUsersCalendarAsTheWeekFilterDoes)
{
    // Now: Wednesday 18 March 2026. Sunday the 15th starts the week in the United States and ends
    // the week before in Germany.
    const QDateTime now = clock.now();
    const QDateTime sunday(QDate(2026, 3, 15), QTime(10, 0), Qt::UTC);
    const QDateTime saturdayBefore(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC);
    using K = Recordings::DateCategory::Kind;
    // The kinds expected for Sunday the 15th and Saturday the 14th under one locale. Only Sunday
    // changes its week between the two countries.
    struct Case
    {
        QLocale locale;
        K sundayKind;
        K saturdayKind;
    };
    for (const Case &c : {Case{QLocale(QLocale::English, QLocale::UnitedStates), K::thisWeek, K::lastWeek},
                          Case{QLocale(QLocale::German, QLocale::Germany), K::lastWeek, K::lastWeek}}) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // Neither groupByDate nor DateCategory is given a locale here, so the default has to
        // change. The filter call below reads its first weekday from the same default.
        QLocale::setDefault(c.locale);
        const QList<Recordings::DateGroupIndices> groups = Recordings::groupByDate({sunday}, now);
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups.first().first.kind(), c.sundayKind);
        EXPECT_EQ(Recordings::DateCategory(sunday, now).kind(), c.sundayKind);
        EXPECT_EQ(Recordings::DateCategory(saturdayBefore, now).kind(), c.saturdayKind);
        // Grouping and filter are separate calls, so a change to the week rule in one of them has
        // to be matched in the other, or a note could sit under this week and still be filtered
        // out.
        EXPECT_EQ(NotesList::passes(NotesList::ListFilter::thisWeek, sunday, false, now, QLocale().firstDayOfWeek()),
                  c.sundayKind == K::thisWeek)
                << "the section and the filter agree";
    }
}

TEST_F(RecordingPreviewTest, ABurstOfStoresRegroupsOnceFromTheLatestSnapshot)
{
    Recordings::List<Preview> list;
    QSignalSpy regrouped(&list, &Recordings::ListModel::groupedRecordingsChanged);
    // Stores happen at 0, 0.1 and 0.2 seconds, and the loop ends at 0.3.
    for (int i = 0; i < 3; ++i) {
        list.mergePage(QList<RecordingPreview>{entry(QStringLiteral("r%1").arg(i), i)});
        scheduler.advance(0.1);
    }
    // Now at 0.45, which is 0.25 after the last store. A delay counted from the first store would
    // be over, so one pending task shows that each store starts the wait anew.
    scheduler.advance(0.15);
    EXPECT_TRUE(scheduler.pendingCount() == 1) << "still waiting for the last store's delay";
    scheduler.advance(0.1);
    // The delay has passed, but the result arrives through the event loop, so the test waits for
    // the signal instead of checking at once.
    ASSERT_TRUE(recordingsWaitUntil([&] { return regrouped.count() > 0; }));
    // Gives a surplus second regrouping the chance to arrive before the count is checked.
    recordingsDrainEvents();
    EXPECT_EQ(regrouped.count(), 1);
    // The entries are 0, 1 and 2 hours old, all on the same day, so they form one group.
    ASSERT_EQ(list.groupedRecordings().size(), 1);
    EXPECT_EQ(list.groupedRecordings().first().second.size(), 3);
}

TEST_F(RecordingPreviewTest, AGroupingOvertakenByAChangeIsDropped)
{
    Recordings::List<Preview> list;
    QSignalSpy regrouped(&list, &Recordings::ListModel::groupedRecordingsChanged);
    list.mergePage(QList<RecordingPreview>{entry(QStringLiteral("a"), 1)});
    scheduler.advance(0.3); // the grouping of ["a"] starts off the GUI thread
    list.mergePage(QList<RecordingPreview>{entry(QStringLiteral("b"), 2)}); // ...and is overtaken
    recordingsDrainEvents();
    // Waiting for the pool and then draining events again lets a finished grouping deliver its
    // result. Without both steps, a count of zero could just mean that it was late.
    QThreadPool::globalInstance()->waitForDone();
    recordingsDrainEvents();
    EXPECT_EQ(regrouped.count(), 0) << "the older grouping does not land";
    // Runs out the delay started by the second store, whose grouping holds both entries.
    scheduler.advance(0.3);
    ASSERT_TRUE(recordingsWaitUntil([&] { return regrouped.count() == 1; }));
    EXPECT_EQ(list.groupedRecordings().first().second.size(), 2);
}

TEST_F(RecordingPreviewTest, WindowSliceOfAShrunkListIsItsLastItem)
{
    Recordings::List<Preview> list;
    QList<RecordingPreview> page;
    // One entry per hour, newest first, so r000 is at index 0 and r649 at 649. Padding to three
    // digits keeps these ids in step with the removal loop below.
    for (int i = 0; i < 650; ++i)
        page.append(entry(QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0')), i));
    list.mergePage(page);
    // Within what is loaded: no backend asked.
    Recordings::ViewModel viewModel({.previews = &list});
    EXPECT_EQ(viewModel.mainWindowSlice().size(), 100);
    // Expansions: 50 at a time up to 500, then the window slides.
    for (int step = 0; step < 10; ++step) {
        clock.advance(0.6);
        viewModel.loadMoreAtBottom();
    }
    // Ten steps of 50: the first eight grow the window from 100 to 500, a growth of 400, and the
    // last two move its start by 100. It now covers indices 100 to 599.
    EXPECT_EQ(viewModel.mainPagination().windowGrowth, 400);
    EXPECT_EQ(viewModel.mainPagination().windowStartIndex, 100);
    EXPECT_EQ(viewModel.mainWindowSlice().size(), 500);
    // Leaves r600 to r649, 50 entries, while the window still starts at 100. With the start past
    // the end, the slice falls back to the last item instead of being empty or reading out of
    // range.
    for (int i = 0; i < 600; ++i)
        list.removeAll(QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0')));
    const Recordings::PreviewEntries slice = viewModel.mainWindowSlice();
    ASSERT_EQ(slice.size(), 1);
    EXPECT_EQ(slice.first()->id(), QStringLiteral("r649"));
}

} // namespace
} // namespace murvane::test
