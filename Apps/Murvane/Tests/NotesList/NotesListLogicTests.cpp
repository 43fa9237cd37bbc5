// The recordings list's rules in tables: which recordings a filter keeps (midnight, the first
// weekday), what a card's status cell and tag line say, and the bulk run stepping through its items
// on a manual scheduler (empty, skips, failures, cancel, a continuation called at once, a second
// start, an answer that never comes).
#include "Murvane/NotesList/BulkOperationController.h"
#include "Murvane/NotesList/ListFilter.h"
#include "Murvane/NotesList/RecordingListState.h"
#include "Murvane/Tiles/RowPresentation.h"

#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <gtest/gtest.h>

namespace murvane::test {
namespace {

using namespace murvane::NotesList;
using Status = Authorized::MurvaneRecording::StageStatus;

// The time is built in the machine's own zone with seconds at zero, so the day and week edges in
// the tables below are local midnights, not UTC ones.
QDateTime local(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

// Each row hands passes() its own now and first weekday, so the outcome depends neither on the
// date of the run nor on the machine's locale.
TEST(ListFilterRules, KeepsByDayWeekAndStar)
{
    // 2026-03-02 is a Monday, 2026-03-01 a Sunday.
    struct Case
    {
        const char *name;
        ListFilter filter;
        QDateTime date;
        bool starred;
        QDateTime now;
        // This decides where the week starts: the same Sunday, 1 March at 10:00, is kept when
        // weeks begin on Sunday and dropped when they begin on Monday.
        Qt::DayOfWeek firstWeekday;
        bool kept;
    };
    const QDateTime mondayNoon = local(2026, 3, 2, 12, 0);
    // With Monday first, the week around now runs from 2 to 8 March. 27 February is three days
    // back and still out, because the rule follows the calendar week and not a seven-day span; 8
    // March at 23:00 lies six days ahead and is kept. The today rows probe both ends of the day,
    // 00:00 and 23:59.
    const Case cases[] = {
            {"all keeps anything", ListFilter::all, local(2020, 1, 1, 0, 0), false, mondayNoon, Qt::Monday, true},
            {"today at 00:00", ListFilter::today, local(2026, 3, 2, 0, 0), false, mondayNoon, Qt::Monday, true},
            {"today, yesterday 23:59", ListFilter::today, local(2026, 3, 1, 23, 59), false, mondayNoon, Qt::Monday, false},
            {"today, at 23:59", ListFilter::today, local(2026, 3, 2, 23, 59), false, mondayNoon, Qt::Monday, true},
            {"week from Sunday holds Sunday", ListFilter::thisWeek, local(2026, 3, 1, 10, 0), false, mondayNoon,
             Qt::Sunday, true},
            {"week from Monday leaves Sunday", ListFilter::thisWeek, local(2026, 3, 1, 10, 0), false, mondayNoon,
             Qt::Monday, false},
            {"not the last seven days", ListFilter::thisWeek, local(2026, 2, 27, 12, 0), false, mondayNoon, Qt::Monday,
             false},
            {"later this week", ListFilter::thisWeek, local(2026, 3, 8, 23, 0), false, mondayNoon, Qt::Monday, true},
            {"starred", ListFilter::starred, local(2020, 1, 1, 0, 0), true, mondayNoon, Qt::Monday, true},
            {"not starred", ListFilter::starred, mondayNoon, false, mondayNoon, Qt::Monday, false},
    };
    // The row's name goes into the failure message, since the values alone would not tell which
    // rule broke.
    for (const Case &c : cases)
        EXPECT_EQ(passes(c.filter, c.date, c.starred, c.now, c.firstWeekday), c.kept) << c.name;
}

// Comparing whole lists pins the spelling, the order and the number of filters together. The texts
// matter outside the chips too: a chip's click event carries its raw value after "filter_".
TEST(ListFilterRules, RawValuesAreExactlyTheFour)
{
    QStringList raw;
    for (ListFilter filter : allListFilters)
        raw.append(rawValue(filter));
    EXPECT_EQ(raw, (QStringList{QStringLiteral("All"), QStringLiteral("Today"), QStringLiteral("This Week"),
                                QStringLiteral("Starred")}));
}

// The starred filter meets two groups, one that it empties and one that it shrinks, so both the
// dropping of headers and the filtering inside a group show up.
TEST(ListFilterRules, DropsEmptyGroupsAndLeavesFoldersAlone)
{
    // The unique_ptrs keep ownership while the groups are filled with plain pointers, so both
    // previews have to outlive the groups and the filtered copy.
    auto a = std::make_unique<Recordings::Preview>(Authorized::RecordingPreview{});
    Authorized::RecordingPreview starredValue;
    starredValue.id = QStringLiteral("s");
    starredValue.starred = true;
    auto s = std::make_unique<Recordings::Preview>(starredValue);
    // The first group holds just the unstarred preview and goes away with its header. The second
    // keeps one of its two, so a single group with a single entry is left.
    const Recordings::PreviewGroups groups{
            {Recordings::DateCategory::of(Recordings::DateCategory::Kind::thisWeek), {a.get()}},
            {Recordings::DateCategory::of(Recordings::DateCategory::Kind::lastWeek), {s.get(), a.get()}}};
    const QDateTime now = local(2026, 3, 2, 12, 0);
    const Recordings::PreviewGroups kept = filteredGroups(groups, ListFilter::starred, false, now, Qt::Monday);
    // The assertion stops the test before at(0) is used on a list that might be empty.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.at(0).first.kind(), Recordings::DateCategory::Kind::lastWeek);
    ASSERT_EQ(kept.at(0).second.size(), 1);
    EXPECT_EQ(kept.at(0).second.at(0), s.get());
    // With the third argument true the filter is not applied: both groups come back, although
    // starred would have removed one.
    EXPECT_EQ(filteredGroups(groups, ListFilter::starred, true, now, Qt::Monday).size(), 2) << "folder mode";
    EXPECT_TRUE(filteredGroups(groups, ListFilter::today, false, now, Qt::Monday).isEmpty()) << "no empty headers";
}

// The arguments follow the order of the pipeline: recording, transcript, summary. Other fields of
// the stages keep their defaults.
Authorized::MurvaneRecording::RecordingProgress progress(Status r, Status t, Status s)
{
    Authorized::MurvaneRecording::RecordingProgress p;
    p.recording.status = r;
    p.transcript.status = t;
    p.summary.status = s;
    return p;
}

// The rows are built so that two rules apply at once, which shows the rule that is asked first.
// Just the kind is compared here; the texts are checked after the table.
TEST(RowStatusCell, FirstMatchWins)
{
    struct Case
    {
        const char *name;
        bool processing;
        Authorized::MurvaneRecording::RecordingProgress progress;
        // A missing count and a count of 0 weigh the same: "finished with nothing" has 0 topics
        // and no task count, "finished with a summary" has 0 for both, and neither becomes counts.
        std::optional<int> topics;
        std::optional<int> tasks;
        // A summary of blanks and line breaks does not count as one: " \n " ends as empty, whereas
        // "Talked" ends as none, a card without a status.
        std::optional<QString> summary;
        StatusKind kind;
    };
    const auto done = progress(Status::completed, Status::completed, Status::completed);
    // The first two rows differ in the processing flag alone, so processing beats a failure; the
    // second has 3 topics and still shows the error, so a failed recording beats counts. A failed
    // transcript gives an error with the summary skipped, but gives way to counts once the summary
    // is completed and has 2 topics.
    const Case cases[] = {
            {"processing over failure", true, progress(Status::failed, Status::notStarted, Status::notStarted), 3, 0, {},
             StatusKind::analysing},
            {"recording failed", false, progress(Status::failed, Status::notStarted, Status::notStarted), 3, 0, {},
             StatusKind::error},
            {"transcript failed, no notes", false, progress(Status::completed, Status::failed, Status::skipped), {}, {},
             {}, StatusKind::error},
            {"transcript failed, notes made", false, progress(Status::completed, Status::failed, Status::completed), 2,
             {}, {}, StatusKind::counts},
            {"finished with nothing", false, done, 0, {}, QStringLiteral(" \n "), StatusKind::empty},
            {"finished with a summary", false, done, 0, 0, QStringLiteral("Talked"), StatusKind::none},
            {"not finished, no counts", false, progress(Status::completed, Status::inFlight, Status::notStarted), {}, {},
             {}, StatusKind::none},
            {"actions only", false, done, {}, 2, {}, StatusKind::counts},
    };
    for (const Case &c : cases)
        EXPECT_EQ(statusCell(c.processing, c.progress, c.topics, c.tasks, c.summary).kind, c.kind) << c.name;

    const StatusCell both = statusCell(false, done, 3, 2, {});
    EXPECT_FALSE(both.topicsText.isEmpty());
    EXPECT_FALSE(both.actionsText.isEmpty());
    // A count of zero leaves its text empty, so the cell says "1 action" and not "0 topics" beside
    // it.
    const StatusCell actionsOnly = statusCell(false, done, 0, 1, {});
    EXPECT_TRUE(actionsOnly.topicsText.isEmpty());
    EXPECT_TRUE(actionsOnly.actionsText.contains(u'1'));
    // One of a kind reads in the singular.
    EXPECT_EQ(actionsOnly.actionsText, QStringLiteral("1 action"));
    EXPECT_EQ(both.actionsText, QStringLiteral("2 actions"));
    EXPECT_EQ(statusCell(false, done, 1, 0, {}).topicsText, QStringLiteral("1 topic"));
    EXPECT_EQ(both.topicsText, QStringLiteral("3 topics"));
}

// These helpers turn optional backend values into short card texts, and the rows concentrate on
// what comes out when a value is missing or too long.
TEST(RowLines, TagsPlatformAndLanguage)
{
    EXPECT_EQ(tagLine(std::nullopt).shown, QStringList());
    const QStringList three{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    EXPECT_EQ(tagLine(three).shown, three);
    EXPECT_TRUE(tagLine(three).more.isEmpty());
    // Three tags fit. With five, the first three stay in order and the rest becomes a number: 5 -
    // 3 gives "+2". At exactly three there is no remainder text.
    const TagLine five = tagLine(three + QStringList{QStringLiteral("d"), QStringLiteral("e")});
    EXPECT_EQ(five.shown, three);
    EXPECT_EQ(five.more, QStringLiteral("+2"));

    EXPECT_EQ(platformLabel(Authorized::MeetingPlatform::google), QStringLiteral("Google Meet"));
    // The platform "other" has no label, the same answer as no platform at all, so a card has
    // nothing to print for either.
    EXPECT_EQ(platformLabel(Authorized::MeetingPlatform::other), std::nullopt);
    EXPECT_EQ(platformLabel(std::nullopt), std::nullopt);

    // The badge drops the region and raises the case, so "en-us" becomes "EN".
    EXPECT_EQ(languageBadge(QStringLiteral("en-us")), QStringLiteral("EN"));
    EXPECT_EQ(languageBadge(QStringLiteral("")), QString());
    EXPECT_EQ(languageBadge(std::nullopt), QString());
}

// Runs the bulk controller on a clock that moves when a test says so. Work put off by the
// controller waits in the scheduler until advance() or runPending() is called, so a test can look
// at the state between two items.
class BulkRunTest : public ::testing::Test
{
protected:
    BulkRunTest()
        : scheduler(&clock)
        , scopedClock(clock)
        , scopedScheduler(scheduler)
    {
    }
    // The order of these members matters: the scheduler takes the clock's address, the scoped
    // objects wrap both, and the controller comes last, so it is built after them and destroyed
    // before them.
    FakeClock clock;
    ManualScheduler scheduler;
    ScopedClock scopedClock;
    ScopedScheduler scopedScheduler;
    BulkOperationController bulk;
};

TEST_F(BulkRunTest, EmptyIdsDoNothing)
{
    bool completed = false;
    // True here means that the start was not refused, not that a run began. The completion stays
    // uncalled too, so a caller must not wait for it when the list is empty.
    EXPECT_TRUE(bulk.start(BulkOperationController::Action::remove, {}, [](const QString &, auto) { FAIL(); },
                           [&] { completed = true; }));
    // One second passes so that anything put off by start would show itself before the checks.
    scheduler.advance(1);
    EXPECT_FALSE(bulk.isInProgress());
    EXPECT_FALSE(completed);
    EXPECT_EQ(bulk.total(), 0);
}

// The run has one item answered later, one answered at once and a last one answered later, which
// covers both ways in which a step can hand control back.
TEST_F(BulkRunTest, StepsOneItemAtATimeNeverInsideTheContinuation)
{
    QStringList started;
    // Holds the answers of items still under way. The test plays the backend by taking them out
    // one by one.
    QList<std::function<void()>> pending;
    bool completed = false;
    const QStringList ids{QStringLiteral("a"), QStringLiteral("skip"), QStringLiteral("c")};
    ASSERT_TRUE(bulk.start(
            BulkOperationController::Action::move, ids,
            [&](const QString &id, std::function<void()> next) {
                started.append(id);
                // This item calls next without advance(), which is why the run ends at 2 of 3:
                // moving on and counting are separate calls.
                if (id == QStringLiteral("skip")) {
                    next(); // at once
                    EXPECT_EQ(started.size(), 2) << "the next item never starts inside the call";
                    return;
                }
                // The continuation is captured by value because the step has returned long before
                // the answer is played. advance() comes first, so the item is counted before the
                // run goes on or ends.
                pending.append([this, next] {
                    bulk.advance();
                    next();
                });
            },
            [&] { completed = true; }));
    EXPECT_TRUE(bulk.isInProgress());
    EXPECT_EQ(started, QStringList{QStringLiteral("a")}) << "the first item inside start";
    scheduler.advance(5);
    EXPECT_EQ(started.size(), 1) << "waits for the item";
    pending.takeFirst()();
    // One call carries the run through two items: it starts "skip", whose immediate next puts off
    // the start of "c", and that start runs as well.
    scheduler.runPending();
    EXPECT_EQ(started.size(), 3);
    pending.takeFirst()();
    scheduler.runPending();
    EXPECT_TRUE(completed);
    EXPECT_FALSE(bulk.isInProgress());
    EXPECT_EQ(bulk.current(), 2) << "the skipped item is not counted";
    EXPECT_EQ(bulk.total(), 3);
    // The action outlives the run, so it can still be read after completion.
    EXPECT_EQ(bulk.action(), BulkOperationController::Action::move);
}

TEST_F(BulkRunTest, CancelEndsAfterTheItemInFlightAndASecondStartIsRefused)
{
    QStringList started;
    // One slot is enough because items do not overlap; each start overwrites the answer of the
    // item before it.
    std::function<void()> inFlight;
    int completions = 0;
    QStringList ids;
    for (int i = 0; i < 10; ++i)
        ids.append(QString::number(i));
    // The same step serves the accepted run and the refused one, so if the second run began, its
    // "x" would show up in started.
    auto perItem = [&](const QString &id, std::function<void()> next) {
        started.append(id);
        inFlight = [this, next] {
            bulk.advance();
            next();
        };
    };
    ASSERT_TRUE(bulk.start(BulkOperationController::Action::remove, ids, perItem, [&] { ++completions; }));
    EXPECT_FALSE(bulk.start(BulkOperationController::Action::move, {QStringLiteral("x")}, perItem, [&] { ++completions; }))
            << "runs never interleave";
    // Two answers take the run from item 0 to item 2, so three of the ten have started when the
    // cancel arrives.
    for (int i = 0; i < 2; ++i) {
        inFlight();
        scheduler.runPending();
    }
    ASSERT_EQ(started.size(), 3);
    // Cancelling does not touch the item under way. Its answer still counts, giving 3 of 10, and
    // the completion is still called, once for the whole run.
    bulk.cancel();
    inFlight(); // the third item ends on its own
    scheduler.runPending();
    EXPECT_EQ(started.size(), 3);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(bulk.current(), 3);
    EXPECT_FALSE(bulk.isInProgress());
    EXPECT_TRUE(bulk.isCancelled());
    // The refused start asked for a move; the action still reads remove, so a refusal leaves the
    // current run's data alone.
    EXPECT_EQ(bulk.action(), BulkOperationController::Action::remove);
}

TEST_F(BulkRunTest, AnAnswerThatNeverComesFailsAtTheTimeOut)
{
    QList<bool> results;
    std::function<void(bool)> late;
    bool completed = false;
    ASSERT_TRUE(bulk.start(
            BulkOperationController::Action::remove, {QStringLiteral("a"), QStringLiteral("b")},
            [&](const QString &id, std::function<void()> next) {
                // Wraps the callback so that it runs once, either with the answer or with false
                // after 70 seconds. The continuation is captured by value because it belongs to
                // the step call, which is over by then; the other captures are the test's own
                // locals.
                auto done = BulkOperationController::completionWithTimeout(
                        70, [&, next](bool ok) {
                            results.append(ok);
                            bulk.advance();
                            next();
                        }, &bulk);
                if (id == QStringLiteral("a"))
                    late = done; // never answered in time
                else
                    done(true);
            },
            [&] { completed = true; }));
    // 69.9 seconds leave the first item waiting, and 0.2 more pass the limit of 70.
    scheduler.advance(69.9);
    EXPECT_TRUE(results.isEmpty());
    scheduler.advance(0.2);
    // The time-out gives false for "a" and moves the run on; "b" then starts and answers true
    // within the same advance, which also finishes the run.
    EXPECT_EQ(results, (QList<bool>{false, true}));
    EXPECT_TRUE(completed);
    late(true); // the answer after the time-out counts nothing more
    EXPECT_EQ(results.size(), 2);
    EXPECT_EQ(bulk.current(), 2);
}

} // namespace
} // namespace murvane::test

#include "Murvane/NotesList/MergeRules.h"

namespace murvane::test {
namespace {

using namespace murvane::NotesList;

// Starts lie 4000 s apart and no language is set. Two sources of 5400 s therefore overlap, which
// eligibility does not mind: it looks at the count, the summed length and the transcripts.
QList<MergeSource> sources(int count, double each, bool completed = true)
{
    QList<MergeSource> list;
    const QDateTime start(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < count; ++i)
        list.append({start.addSecs(qint64(i) * 4000), each, completed, std::nullopt});
    return list;
}

TEST(MergeRulesTable, EligibilityAndHint)
{
    struct Case
    {
        const char *name;
        QList<MergeSource> sources;
        bool eligible;
        const char *hint;
    };
    // One unfinished transcript among otherwise valid sources is enough to refuse the merge.
    QList<MergeSource> inFlight = sources(2, 600);
    inFlight[1].transcriptCompleted = false;
    // Between two and ten sources may be merged, with at most 10800 s together: 2 x 5400 passes, 2
    // x 5400.5 makes 10801 and fails. When both limits are broken, as with 11 x 3600, the hint
    // names the number of sources. A single source of four hours still gets the duration hint,
    // while too few sources or an open transcript leave the plain merge text.
    const Case cases[] = {
            {"one short", sources(1, 1200), false, "recording.bulk.merge"},
            {"one of four hours", sources(1, 4 * 3600), false, "recording.merge.max_duration_hint"},
            {"two", sources(2, 600), true, "recording.bulk.merge"},
            {"ten", sources(10, 60), true, "recording.bulk.merge"},
            {"eleven", sources(11, 60), false, "recording.merge.max_sources_hint"},
            {"eleven long", sources(11, 3600), false, "recording.merge.max_sources_hint"},
            {"10800 s together", sources(2, 5400), true, "recording.bulk.merge"},
            {"10801 s together", sources(2, 5400.5), false, "recording.merge.max_duration_hint"},
            {"a transcript in flight or skipped", inFlight, false, "recording.bulk.merge"},
            {"none", {}, false, "recording.bulk.merge"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(mergeEligible(c.sources), c.eligible) << c.name;
        EXPECT_EQ(mergeHintKey(c.sources), QString::fromUtf8(c.hint)) << c.name;
    }
}

TEST(MergeRulesTable, GapsAndLanguages)
{
    const QDateTime t0(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    struct Case
    {
        const char *name;
        // Counted from the start of the first source, so the pause is this value minus
        // firstDuration.
        qint64 secondStartsAfter;
        double firstDuration;
        bool large;
    };
    // The limit itself counts as large: 4200 - 600 is 3600 s and warns, 4199 - 600 is 3599 s and
    // does not. An overlap gives 300 - 600, a negative pause, and is no gap.
    const Case cases[] = {
            {"an hour exactly", 600 + 3600, 600, true},
            {"a second short of an hour", 600 + 3599, 600, false},
            {"overlapping", 300, 600, false},
    };
    for (const Case &c : cases) {
        const QList<MergeSource> list{{t0, c.firstDuration, true, {}}, {t0.addSecs(c.secondStartsAfter), 60, true, {}}};
        EXPECT_EQ(hasLargeGap(list), c.large) << c.name;
    }
    EXPECT_FALSE(hasLargeGap({{t0, 0, true, {}}}));
    // A source without a language is left out of the comparison. Languages that are set are
    // compared as whole strings, so "en" and "en-GB" already differ.
    EXPECT_FALSE(hasLanguageMismatch({{t0, 0, true, QStringLiteral("en")}, {t0, 0, true, {}}}));
    EXPECT_TRUE(hasLanguageMismatch({{t0, 0, true, QStringLiteral("en")}, {t0, 0, true, QStringLiteral("en-GB")}}));
    EXPECT_TRUE(hasLanguageMismatch({{t0, 0, true, QStringLiteral("en")}, {t0, 0, true, QString()}}));
}

TEST(DigestToggle, ShowingTheDigestInANarrowTimelineWindowCollapsesTheSidebar)
{
    struct Case
    {
        const char *name;
        bool visibleBefore;
        bool timeline;
        std::optional<double> windowWidth;
        bool collapses;
    };
    // The sidebar collapses when the digest goes from hidden to shown, in the timeline, in a known
    // window narrower than 1120. The first row meets all of these conditions and the others break
    // one apiece.
    const Case cases[] = {
            {"narrow timeline", false, true, 1119, true},
            {"exactly 1120", false, true, 1120, false},
            {"hiding never touches the sidebar", true, true, 800, false},
            {"no window", false, true, std::nullopt, false},
            {"list mode", false, false, 800, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A store of its own for each row keeps the collapsed flag written by one row from being
        // read in the next.
        MemoryPreferencesStore preferences;
        ScopedPreferences scoped(preferences);
        // Written before the state is made and toggled, so one toggle ends at the opposite of the
        // row's starting value.
        preferences.setValue(RecordingListState::digestVisibleKey, c.visibleBefore);
        int requests = 0;
        QObject context;
        NotificationCenter::Observation observation = NotificationCenter::defaultCenter().addObserver(
                QStringLiteral("murvane.sidebar.collapseRequested"), nullptr, &context,
                [&](const Notification &) { ++requests; });
        RecordingListState state(nullptr, std::nullopt);
        state.toggleDigest(c.timeline, c.windowWidth);
        EXPECT_EQ(state.isDigestVisible(), !c.visibleBefore);
        // The collapse shows in two places that must agree: one notification asking for it, and
        // the stored flag. A row without a collapse leaves the flag unset, which reads as false.
        EXPECT_EQ(requests, c.collapses ? 1 : 0);
        EXPECT_EQ(preferences.value(QStringLiteral("app.sidebar_collapsed")).toBool(), c.collapses);
    }
}

} // namespace
} // namespace murvane::test
