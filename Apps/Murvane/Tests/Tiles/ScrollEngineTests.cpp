// The two scroll engines in tables on a fake clock and a manual scheduler: the grid's columns,
// restore and centred offsets, clamping, takeovers by wheel and by phase, and stale settles; the
// rail's days and labels, targets, landing (attempts up to 4.1 s), the focus line and the bottom
// inset.
#include "Murvane/Tiles/ScrollAnimation.h"
#include "Murvane/Tiles/TileGrid.h"
#include "Murvane/Tiles/TileGridEngine.h"
#include "Murvane/Tiles/TimelineRail.h"
#include "Murvane/Tiles/TimelineRailEngine.h"

#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QScopeGuard>

#include <QScrollBar>

#include <gtest/gtest.h>

namespace murvane::test::scroll_engine_tests {

using namespace murvane::Tiles;

// The members are built in this order and destroyed in reverse, so the clock and scheduler are
// already installed when the engine is built and are still there when it goes. Keep the engine
// last. Its callbacks capture this, so a world must stay where it was built.
struct GridWorld
{
    FakeClock clock;
    ManualScheduler scheduler{&clock};
    ScopedClock scopedClock{clock};
    ScopedScheduler scopedScheduler{scheduler};
    // One entry per scroll the engine asked for: the offset and whether it was animated. Nothing
    // really scrolls, so tests read the engine's decisions from here.
    QList<std::pair<double, bool>> scrolls;
    int releases = 0;
    TileGridEngine engine{{.scrollTo = [this](double y, bool animated) { scrolls.append({y, animated}); },
                           .release = [this] { ++releases; }}};
};

// Whether the engine's last positioning pass called itself centred in its log line.
std::optional<bool> loggedCentred(const LogCapture &log)
{
    const QStringList texts = log.texts();
    // Reads from the newest line back, so an earlier pass in the same capture cannot answer for
    // the last one. With no positioning line the result is nullopt, which equals neither true nor
    // false. The match depends on the exact wording of the log line.
    for (auto line = texts.crbegin(); line != texts.crend(); ++line) {
        if (line->contains(QStringLiteral("grid position")))
            return line->contains(QStringLiteral("centred=true"));
    }
    return std::nullopt;
}

QStringList ids(const QString &prefix, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(prefix + QString::number(i));
    return list;
}

TEST(TileGridEngineRules, ColumnsFollowTheViewportWidth)
{
    // The step from one column to two lies above 533 and at or below 565. The 100 case holds the
    // lower bound: a viewport too narrow for a tile still gets one column, never zero.
    const std::pair<double, int> cases[] = {{292, 1}, {533, 1}, {565, 2}, {800, 2}, {1100, 3}, {100, 1}};
    for (const auto &[width, columns] : cases)
        EXPECT_EQ(TileGridEngine::columnCount(width), columns) << width;
}

TEST(TileGridEngineRules, OffsetsOfRestoreCentreAndClamp)
{
    // One row of inputs and the offset they must give. When several targets are set, restore beats
    // both group indices and the anchor beats the current group.
    struct Case
    {
        const char *name;
        QList<TileGridEngine::Group> groups;
        std::optional<int> current;
        std::optional<int> anchor;
        std::optional<QString> restore;
        double width;
        double height;
        // Without a value, position() must return false, scroll nowhere and leave the generation
        // as it was.
        std::optional<double> y; // none: no pass
        // Compared only when a pass runs; in the refused rows it is never read.
        bool centred;
    };
    // In two columns a5 is in row 5 / 2 = 2, so its offset is 8 + 2 × 144 = 296. The 46 above a
    // group's first row is not added, so that much stays visible over the restored row. An item in
    // row 0 therefore gives the group's own top: 8 for a0, 2934 for b0.
    const QList<TileGridEngine::Group> two = {{QStringLiteral("A"), ids(QStringLiteral("a"), 40)},
                                              {QStringLiteral("B"), ids(QStringLiteral("b"), 40)}};
    // Two columns at 800: group A is 46 + 20 × 144 = 2926 high; groupTop(1) = 2934.
    const Case cases[] = {
            {"restore item 5 in two columns", two, std::nullopt, std::nullopt, QStringLiteral("a5"), 800, 600, 8 + 2 * 144.0, false},
            {"restore in the second group", two, std::nullopt, std::nullopt, QStringLiteral("b0"), 800, 600, 2934, false},
            {"restore wins over the current group", two, 1, std::nullopt, QStringLiteral("a0"), 800, 600, 8, false},
            {"unknown restore target", two, std::nullopt, std::nullopt, QStringLiteral("zz"), 800, 600, std::nullopt, false},
            {"current group centred", two, 1, std::nullopt, std::nullopt, 800, 600, 2934 + (46 + 20 * 144.0 - 12) / 2 - 300, true},
            {"anchor group at the top", two, 1, 0, std::nullopt, 800, 600, 8, false},
            {"first group centred clamps at 0", {{QStringLiteral("A"), ids(QStringLiteral("a"), 2)}}, 0, std::nullopt,
             std::nullopt, 800, 600, 0, true},
            {"current group outside the groups", two, 5, std::nullopt, std::nullopt, 800, 600, std::nullopt, false},
            {"viewport not measured", two, 1, std::nullopt, std::nullopt, 800, 100, std::nullopt, false},
            {"no groups", {}, 0, std::nullopt, std::nullopt, 800, 600, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own capture and world, so an earlier case's scrolls, log lines or
        // generation cannot leak in. The capture comes first and so covers the engine's whole
        // life.
        LogCapture log;
        GridWorld world;
        world.engine.setInputs({.groups = c.groups,
                                .currentGroupIndex = c.current,
                                .anchorGroupIndex = c.anchor,
                                .restsOnCurrent = true,
                                .restoreTargetID = c.restore});
        world.engine.setViewport(c.width, c.height);
        // Read after the inputs and viewport are set, so that only position() can account for a
        // difference.
        const int generation = world.engine.positioningGeneration();
        const bool ran = world.engine.position(false, false);
        EXPECT_EQ(ran, c.y.has_value());
        if (!c.y) {
            EXPECT_TRUE(world.scrolls.isEmpty());
            // A refused pass must not use up a generation: settles count only for the latest one,
            // so a bump here would make an earlier pass's pending settle stale and its release
            // would be lost.
            EXPECT_EQ(world.engine.positioningGeneration(), generation);
            continue;
        }
        // Exactly one scroll also shows that setInputs() and setViewport() do not scroll by
        // themselves here.
        ASSERT_EQ(world.scrolls.size(), 1);
        EXPECT_DOUBLE_EQ(world.scrolls.first().first, std::max(0.0, *c.y));
        EXPECT_EQ(loggedCentred(log), c.centred);
    }
}

TEST(TileGridEngineRules, AnEmptyCurrentGroupIsCentredOnItsHeaderButNotCountedCentred)
{
    LogCapture log;
    GridWorld world;
    // Sixty tiles before the empty group keep its offset well above 0, so the clamp cannot hide a
    // wrong result: its top is 8 + 46 + 30 × 144 = 4374, and the offset is 4374 + 17 - 300 = 4091.
    QList<TileGridEngine::Group> groups{{QStringLiteral("A"), ids(QStringLiteral("a"), 60)}, {QStringLiteral("B"), {}},
                                        {QStringLiteral("C"), ids(QStringLiteral("c"), 60)}};
    world.engine.setInputs({.groups = groups, .currentGroupIndex = 1, .restsOnCurrent = true});
    world.engine.setViewport(800, 600);
    // A group without tiles is its header alone: the 46 above the first row less the 12 gap, and
    // 17 is half of that.
    EXPECT_EQ(world.engine.groupHeight(1), 34);
    ASSERT_TRUE(world.engine.position(false, false));
    EXPECT_DOUBLE_EQ(world.scrolls.first().first, world.engine.groupTop(1) + 17 - 300);
    // Comparing with false also demands that a positioning line was logged, since nullopt would
    // not be equal.
    EXPECT_EQ(loggedCentred(log), false);
}

TEST(TileGridEngineRules, OnlyARestoreTargetOrRestingOnTheCurrentGroupPositions)
{
    GridWorld world;
    // A current group alone is not enough: restsOnCurrent is left out here and there is no restore
    // target, so there is nothing to position on.
    world.engine.setInputs({.groups = {{QStringLiteral("A"), ids(QStringLiteral("a"), 4)}}, .currentGroupIndex = 0});
    world.engine.setViewport(800, 600);
    EXPECT_FALSE(world.engine.position(false, false));
    world.engine.jumpRequested(); // logs and clears, still no pass
    EXPECT_TRUE(world.scrolls.isEmpty());
    // Starts from the engine's present inputs, so the current group stays set and resting on it is
    // now allowed. The missing card height is then the only reason left for refusing the pass.
    TileGridEngine::Inputs natural = world.engine.inputs();
    natural.restsOnCurrent = true;
    natural.cardHeight = std::nullopt;
    world.engine.setInputs(natural);
    EXPECT_FALSE(world.engine.position(false, false));
}

TEST(TileGridEngineRules, WheelTakeoverCountsOnlyARecentWheelAfterThePass)
{
    // A wheel event takes over during a pass only if it is recent at the moment of the offset
    // change and also came after the pass began. The second and third cases each break one of
    // these conditions.
    struct Case
    {
        const char *name;
        double wheelBeforeChange; // seconds before the offset change
        bool wheelBeforePass;     // the wheel came before the pass started
        bool takesOver;
    };
    const Case cases[] = {{"0.3 s ago", 0.3, false, true},
                          {"1.2 s ago", 1.2, false, false},
                          {"before the pass", 0.3, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GridWorld world;
        // The lowest double stands for "no wheel yet": its age on any clock is far beyond the
        // recent window.
        double wheelAt = std::numeric_limits<double>::lowest();
        // The probe captures wheelAt by reference, so the test can move the last wheel time after
        // the inputs are set. Its values are on the fake clock's monotonic scale.
        world.engine.setInputs({.groups = {{QStringLiteral("A"), ids(QStringLiteral("a"), 80)}},
                                .restsOnCurrent = true,
                                .restoreTargetID = QStringLiteral("a40"),
                                .gestureProbe = [&wheelAt] { return wheelAt; }});
        world.engine.setViewport(800, 600);
        world.clock.advance(10);
        if (c.wheelBeforePass)
            wheelAt = world.clock.monotonic() - 0.1;
        ASSERT_TRUE(world.engine.position(false, false));
        // The third case puts the wheel 0.1 s before the pass and the change 0.2 s after it, so
        // the wheel is 0.3 s old, as recent as in the first case, and only its order differs. In
        // the others the change comes 2 s after the pass, with the wheel 1.7 s or 0.8 s after it.
        world.clock.advance(c.wheelBeforePass ? 0.2 : 2.0);
        if (!c.wheelBeforePass)
            wheelAt = world.clock.monotonic() - c.wheelBeforeChange;
        world.engine.offsetChanged(100, 140);
        EXPECT_EQ(world.engine.userTookOver(), c.takesOver);
    }
}

TEST(TileGridEngineRules, WithoutAProbeOrBeforeAnyWheelNoOffsetChangeTakesOver)
{
    GridWorld world;
    // The probe is present but reports no wheel, as before the first gesture. An offset change by
    // itself, such as one from layout, must not count as the user's.
    world.engine.setInputs({.groups = {{QStringLiteral("A"), ids(QStringLiteral("a"), 8)}},
                            .gestureProbe = [] { return std::numeric_limits<double>::lowest(); }});
    world.engine.offsetChanged(0, 50);
    EXPECT_FALSE(world.engine.userTookOver());
}

TEST(TileGridEngineRules, SettlesReleaseOnlyForTheLatestGenerationAndNotAfterATakeover)
{
    GridWorld world;
    QStringList rests;
    world.engine.setInputs({.groups = {{QStringLiteral("A"), ids(QStringLiteral("a"), 80)}},
                            .restsOnCurrent = true,
                            .restoreTargetID = QStringLiteral("a20"),
                            .onUserRest = [&rests](const QString &id) { rests.append(id); }});
    world.engine.setViewport(800, 600);
    ASSERT_TRUE(world.engine.position(false, false));
    ASSERT_TRUE(world.engine.position(true, false)); // a newer pass: the first settle is stale
    // Both passes start at the same moment, so this checks 0.15 s and the next step 0.45 s after
    // them. One release in total shows that the replaced pass did not add its own.
    world.scheduler.advance(0.15);
    EXPECT_EQ(world.releases, 0);
    world.scheduler.advance(0.30);
    EXPECT_EQ(world.releases, 1);

    // A takeover releases at once, logs once and stops passes; its settle does nothing.
    world.engine.visibleTargetsChanged({QStringLiteral("a1")});
    EXPECT_TRUE(rests.isEmpty()) << "no rest reported before a takeover";
    // A fresh pass leaves a settle pending when the takeover comes, which is what the long advance
    // below tests.
    ASSERT_TRUE(world.engine.position(true, false));
    world.engine.phaseChanged(true);
    EXPECT_TRUE(world.engine.userTookOver());
    // No time has passed since the pass, so this second release comes from the takeover itself and
    // not from a settle.
    EXPECT_EQ(world.releases, 2);
    world.engine.phaseChanged(true);
    world.scheduler.advance(1);
    EXPECT_EQ(world.releases, 2);
    EXPECT_FALSE(world.engine.position(false, false));
    // The first visible identifier is the one reported, even when it is a header; the tile after
    // it is ignored.
    world.engine.visibleTargetsChanged({TileGridEngine::headerID(2), QStringLiteral("a9")});
    EXPECT_EQ(rests, QStringList{QStringLiteral("tile-grid-header-2")});
    // A jump request or leaving the screen enables positioning again.
    world.engine.jumpRequested();
    EXPECT_FALSE(world.engine.userTookOver());
    // The restore target outlives the takeover, so the jump goes back to a20: row 10 in two
    // columns, 8 + 1440 = 1448, this time animated.
    EXPECT_EQ(world.scrolls.last(), std::pair(8 + 10 * 144.0, true));
}

// The grid on screen tells its owner where the user rests only when what is visible changed: a
// scroll of a few points within the same rows reports nothing.
TEST(TileGridEngineRules, TheGridReportsARestOnlyWhenTheVisibleTilesChange)
{
    // Needed only for its installed clock and scheduler; the engine under test is the grid's own.
    // Declared before the grid so that it outlives it.
    GridWorld world;
    TileGrid grid({});
    QStringList rests;
    grid.setInputs({.groups = {{QStringLiteral("Today"), ids(QStringLiteral("a"), 30)},
                               {QStringLiteral("Earlier"), ids(QStringLiteral("b"), 30)}},
                    .onUserRest = [&](const QString &id) { rests.append(id); }});
    // A scroll bar clamps setValue() to its range, so the grid needs its content and size before
    // the values below can take effect.
    grid.resize(800, 600);
    grid.show();
    // Rests are reported only after a takeover, so one is registered directly instead of
    // simulating a gesture.
    grid.engine()->registerTakeover(QStringLiteral("phase"));
    QScrollBar *bar = grid.verticalScrollBar();
    bar->setValue(200);
    ASSERT_EQ(rests.size(), 1);
    const QString first = rests.first();
    EXPECT_NE(first, TileGridEngine::headerID(0)) << "the header scrolled out of view";
    bar->setValue(203);
    EXPECT_EQ(rests.size(), 1) << "reported again for the same visible tiles: " << rests.join(u',').toStdString();
    // Three row heights further, 632 in all, so the first visible tile must be another one.
    bar->setValue(200 + 3 * 144);
    ASSERT_EQ(rests.size(), 2);
    EXPECT_NE(rests.last(), first);
}

// ---- Timeline rail -------------------------------------------------------------------------------

QDateTime day(int y, int m, int d)
{
    return QDate(y, m, d).startOfDay();
}

// Built like the grid's world, with the same need for member order and a fixed place, but scrolls
// are recorded by day and not by offset.
struct RailWorld
{
    FakeClock clock;
    ManualScheduler scheduler{&clock};
    ScopedClock scopedClock{clock};
    ScopedScheduler scopedScheduler{scheduler};
    QList<std::pair<QDateTime, bool>> scrolls;
    int releases = 0;
    TimelineRailEngine engine{{.scrollToDay = [this](const QDateTime &d, bool animated) { scrolls.append({d, animated}); },
                               .release = [this] { ++releases; }}};
    // Fixes today as 18 March 2026, at noon and so well away from a change of day. The engine
    // already exists when this runs, so tests get the fixed date from start() onwards.
    RailWorld() { clock.setNow(QDateTime(QDate(2026, 3, 18), QTime(12, 0))); }
};

// An anchor picks the latest day at or before it. If that finds none, or there is no anchor,
// resting on today picks the earliest day from today on, or else the latest day of all. Without
// either there is no target.
TEST(TimelineRailRules, TargetsFromTheAnchorTodayAndTheDays)
{
    const QDateTime today = day(2026, 3, 18);
    struct Case
    {
        const char *name;
        QList<QDateTime> days;
        std::optional<QDateTime> anchor;
        bool restsOnToday;
        std::optional<QDateTime> target;
    };
    // Today, the 18th, is missing on purpose: resting on today then has to choose between the 15th
    // and the 20th, and takes the 20th.
    const QList<QDateTime> mixed = {day(2026, 3, 10), day(2026, 3, 15), day(2026, 3, 20)};
    // The row with the anchor at 01:00 today shows why it is ignored while resting on today: used
    // as an anchor it would give the 15th, the last day before it, not the 20th. The future-only
    // row lists the 25th before the 21st, so the result cannot rest on the input's order.
    const Case cases[] = {
            {"anchor on a day with items", mixed, day(2026, 3, 15), false, day(2026, 3, 15)},
            {"anchor between days: the earlier", mixed, day(2026, 3, 17), false, day(2026, 3, 15)},
            {"anchor later than all: the latest", mixed, day(2026, 4, 1), false, day(2026, 3, 20)},
            {"anchor earlier than all, resting on today", mixed, day(2026, 1, 1), true, day(2026, 3, 20)},
            {"anchor earlier than all, not resting", mixed, day(2026, 1, 1), false, std::nullopt},
            {"anchor today while resting on today is ignored", mixed, today.addSecs(3600), true, day(2026, 3, 20)},
            {"only past days: the latest", {day(2026, 3, 1), day(2026, 3, 5)}, std::nullopt, true, day(2026, 3, 5)},
            {"only future days: the earliest", {day(2026, 3, 25), day(2026, 3, 21)}, std::nullopt, true, day(2026, 3, 21)},
            {"no days", {}, std::nullopt, true, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TimelineRailEngine::targetDay(c.days, today, c.anchor, c.restsOnToday), c.target) << c.name;
}

TEST(TimelineRailRules, DaysAreGroupedAndLabelledOnNewYearsDay)
{
    // On 1 January yesterday falls in another year, so one set of items covers both the relative
    // labels and the rule that a date outside the current year carries its year.
    const QDateTime now(QDate(2027, 1, 1), QTime(9, 0));
    const QList<TimelineRail::Item> items = {
            {QStringLiteral("a"), QDateTime(QDate(2026, 12, 31), QTime(10, 0))},
            {QStringLiteral("b"), QDateTime(QDate(2027, 1, 1), QTime(8, 0))},
            {QStringLiteral("c"), QDateTime(QDate(2026, 12, 31), QTime(16, 0))},
            {QStringLiteral("d"), QDateTime(QDate(2026, 12, 29), QTime(9, 0))},
    };
    // The expected texts are American English, so the default locale is fixed before any label is
    // made.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QList<TimelineRail::Day> newest = TimelineRail::groupDays(items, true, now);
    ASSERT_EQ(newest.size(), 3);
    // For today and yesterday the label is the relative word and the second text holds the date;
    // for older days the label is the date and the second text the weekday.
    EXPECT_EQ(newest.at(0).label, QStringLiteral("Today"));
    EXPECT_EQ(newest.at(0).weekday, QStringLiteral("Jan 1"));
    EXPECT_EQ(newest.at(1).label, QStringLiteral("Yesterday"));
    EXPECT_EQ(newest.at(1).weekday, QStringLiteral("Dec 31, 2026"));
    // The numbers are indices into the input list: c at 16:00 is index 2 and a at 10:00 is index
    // 0. The oldest-first order below reverses the tiles within a day as well as the days.
    EXPECT_EQ(newest.at(1).items, (QList<int>{2, 0})) << "latest first within the day";
    EXPECT_EQ(newest.at(2).label, QStringLiteral("Dec 29, 2026"));
    EXPECT_EQ(newest.at(2).weekday, QStringLiteral("Tuesday"));
    const QList<TimelineRail::Day> oldest = TimelineRail::groupDays(items, false, now);
    EXPECT_EQ(oldest.first().id, day(2026, 12, 29));
    EXPECT_EQ(oldest.at(1).items, (QList<int>{0, 2}));
    // The identifier carries the day's start in epoch seconds, and the engine reads days back from
    // visible identifiers, so writing and parsing must keep the same form.
    EXPECT_EQ(TimelineRailEngine::dayID(day(2026, 12, 29)),
              QStringLiteral("rail-day-") + QString::number(day(2026, 12, 29).toSecsSinceEpoch()));
}

TEST(TimelineRailRules, APassThatNeverLandsTriesNineTimesAndGivesUpAt4_1Seconds)
{
    RailWorld world;
    // No visible day is ever reported in this test, so no attempt can find the target in view.
    world.engine.start({.days = {day(2026, 3, 18), day(2026, 3, 10)}, .restsOnToday = true});
    EXPECT_TRUE(world.engine.isPositioning());
    ASSERT_EQ(world.scrolls.size(), 1) << "the initial pass scrolls without confirming";
    world.engine.position(false, false);
    // Drops the scrolls made so far, so that only the retries of the pass just started are
    // counted.
    world.scrolls.clear();
    world.scheduler.advance(4.0);
    EXPECT_TRUE(world.engine.isPositioning());
    EXPECT_EQ(world.scrolls.size(), 9); // at 0.5, 0.9, … 3.7
    // The ninth attempt is at 0.5 + 8 × 0.4 = 3.7 s and the pass ends one interval later, at 4.1
    // s. The two advances stop at 4.0 and 4.11 s, either side of that, and the end adds no scroll.
    world.scheduler.advance(0.11);
    EXPECT_FALSE(world.engine.isPositioning());
    EXPECT_EQ(world.scrolls.size(), 9);
}

TEST(TimelineRailRules, AnAnimatedJumpLandsOnlyFrom0_45Seconds)
{
    RailWorld world;
    // Without an anchor or resting on today start() has no target, but an explicit jump still goes
    // to today.
    world.engine.start({.days = {day(2026, 3, 18), day(2026, 3, 10)}, .restsOnToday = false});
    EXPECT_FALSE(world.engine.isPositioning()) << "no anchor and not resting on today";
    world.engine.jumpRequested();
    EXPECT_TRUE(world.engine.isPositioning());
    world.scheduler.advance(0.3);
    // The target is already in view at 0.3 s, but an animated scroll may only be passing it, so
    // this must not end the pass.
    world.engine.visibleTargetsChanged({TimelineRailEngine::dayID(day(2026, 3, 18))});
    EXPECT_TRUE(world.engine.isPositioning()) << "still moving";
    world.scheduler.advance(0.2); // the confirmation at 0.5 s finds it landed
    EXPECT_FALSE(world.engine.isPositioning());
    // Landing ends with an unanimated scroll to the same day, which follows the animated one in
    // the list.
    EXPECT_EQ(world.scrolls.last(), std::pair(day(2026, 3, 18), false)) << "the final snap";
}

TEST(TimelineRailRules, VisibleTargetsTakeOnlyDayIdentifiersAmongTheFirstFour)
{
    RailWorld world;
    QList<QDateTime> rests;
    world.engine.start({.days = {day(2023, 11, 14)}, .onUserRest = [&rests](const QDateTime &d) { rests.append(d); }});
    world.engine.visibleTargetsChanged({QStringLiteral("footer"), QStringLiteral("rail-day-1700000000")});
    // The day is the very instant in the identifier, not rounded to midnight; the footer before it
    // is skipped.
    EXPECT_EQ(world.engine.topDays(), QList<QDateTime>{QDateTime::fromSecsSinceEpoch(1700000000)});
    // This identifier has the right prefix but no number. With no readable day in the list the
    // engine keeps its former top days instead of clearing them.
    world.engine.visibleTargetsChanged({QStringLiteral("footer"), QStringLiteral("rail-day-x")});
    EXPECT_EQ(world.engine.topDays().size(), 1) << "no day: kept";
    EXPECT_TRUE(rests.isEmpty());
    world.engine.phaseChanged(true);
    // The same day as before is reported now, because the takeover has happened; until then the
    // engine only remembered it.
    world.engine.visibleTargetsChanged({QStringLiteral("rail-day-1700000000")});
    EXPECT_EQ(rests.size(), 1);
}

TEST(TimelineRailRules, TheFocusedDayIsTheLowestAtOrAboveTheFocusLine)
{
    struct Case
    {
        const char *name;
        QList<double> minYs;
        std::optional<int> focused; // index into the offsets
    };
    // The line is at 28: a day exactly there counts and one at 29 does not. Of the days at or
    // above it the largest offset wins, so 12 beats -300, and the first wins a tie.
    const Case cases[] = {{"40, 12 and -300 give 12", {40, 12, -300}, 1},
                          {"all below the line", {29, 60}, std::nullopt},
                          {"two at 10: the first", {10, 10}, 0},
                          {"exactly on the line", {28, -2}, 0}};
    for (const Case &c : cases) {
        RailWorld world;
        // Stays empty unless the callback runs, so the case with every day below the line also
        // proves that nothing is reported.
        std::optional<QDateTime> reported;
        world.engine.start({.days = {}, .onFocusedDayChange = [&reported](const QDateTime &d) { reported = d; }});
        QList<TimelineRailEngine::DayOffset> offsets;
        // Offset i belongs to day 1 + i of March, which lets the expected index be turned back
        // into a day below.
        for (int i = 0; i < c.minYs.size(); ++i)
            offsets.append({day(2026, 3, 1 + i), c.minYs.at(i)});
        world.engine.dayOffsetsChanged(offsets);
        EXPECT_EQ(reported, c.focused ? std::optional(day(2026, 3, 1 + *c.focused)) : std::nullopt) << c.name;
    }
}

TEST(TimelineRailRules, ViewportHeightInTwentyPointStepsAndTheBottomInset)
{
    // Heights go to the nearest multiple of 20, halves upwards: 429.9 / 20 = 21.495 gives 420,
    // while 430 / 20 = 21.5 gives 440.
    const std::pair<double, double> cases[] = {{437, 440}, {429.9, 420}, {430, 440}};
    for (const auto &[height, stored] : cases) {
        RailWorld world;
        // The callback does nothing, but its presence is what makes the engine track the viewport
        // height.
        world.engine.start({.onFocusedDayChange = [](const QDateTime &) {}});
        world.engine.viewportHeightChanged(height);
        EXPECT_EQ(world.engine.viewportHeight(), stored) << height;
    }
    RailWorld world;
    world.engine.start({.onFocusedDayChange = [](const QDateTime &) {}});
    world.engine.viewportHeightChanged(440);
    EXPECT_EQ(world.engine.bottomInset(), 332);
    // Without a focus callback the height is not stored, so the inset stays 0 as well.
    RailWorld untracked;
    untracked.engine.start({});
    untracked.engine.viewportHeightChanged(440);
    EXPECT_EQ(untracked.engine.viewportHeight(), 0);
    EXPECT_EQ(untracked.engine.bottomInset(), 0);
}

TEST(TimelineRailRules, WheelAndPhaseTakeoversAndReenabling)
{
    RailWorld world;
    double wheelAt = std::numeric_limits<double>::lowest();
    world.engine.start({.days = {day(2026, 3, 18)}, .restsOnToday = true, .gestureProbe = [&wheelAt] { return wheelAt; }});
    world.clock.advance(5);
    // At 1.2 s the wheel is too old to count; the second change differs only in a wheel 0.3 s old.
    wheelAt = world.clock.monotonic() - 1.2;
    world.engine.offsetChanged(0, 30);
    EXPECT_FALSE(world.engine.userTookOver());
    wheelAt = world.clock.monotonic() - 0.3;
    world.engine.offsetChanged(30, 60);
    EXPECT_TRUE(world.engine.userTookOver()) << "outside a pass any recent wheel counts";
    EXPECT_EQ(world.releases, 1);
    // A re-pin does not run while taken over; a jump clears the takeover.
    world.engine.setInputs({.days = {day(2026, 3, 18), day(2026, 3, 17)}, .restsOnToday = true});
    EXPECT_FALSE(world.engine.isPositioning());
    world.engine.jumpRequested();
    EXPECT_FALSE(world.engine.userTookOver());
    EXPECT_TRUE(world.engine.isPositioning());
    world.engine.disappeared();
    EXPECT_FALSE(world.engine.isPositioning());
    // Taken after disappeared() has ended the pass. The 5 s that follow outlast the 4.1 s a pass
    // can run, so any confirmation left over from the jump would have come due.
    const int generation = world.engine.positioningGeneration();
    world.scheduler.advance(5);
    EXPECT_EQ(world.engine.positioningGeneration(), generation) << "stale confirmations do nothing";
}

// The engines' animated scroll eases in and out over 0.35 s on the test clock (slow at its start,
// half-way at its middle, there at its end), and lands at once under reduced motion.
TEST(ScrollAnimationRules, AnAnimatedScrollEasesOverItsDurationOrLandsAtOnceUnderReducedMotion)
{
    FakeClock clock;
    ManualScheduler scheduler{&clock};
    ScopedClock scopedClock{clock};
    ScopedScheduler scopedScheduler{scheduler};
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 2000);
    ScrollAnimation scroll(&bar);
    // The provider is shared by the whole process, so the guard is set up before the first change
    // and puts it back however the test ends.
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    WindowAdditions::setReducedMotionProvider([] { return false; });

    scroll.scrollTo(1000, true);
    EXPECT_EQ(bar.value(), 0) << "an animated scroll jumped before its first frame";
    // A quarter of the duration. A straight line would be at 1000 / 4 = 250 here, so a value
    // between 0 and 250 shows both movement and a slow start.
    scheduler.advance(0.35 / 4);
    EXPECT_GT(bar.value(), 0);
    EXPECT_LT(bar.value(), 250) << "an ease-in start is slower than a straight line";
    scheduler.advance(0.35 / 4);
    // The curve is symmetric, so half the time means half the way; the margin of 60 leaves room
    // for where the last frame fell.
    EXPECT_NEAR(bar.value(), 500, 60) << "half the way at half the time";
    // The extra 0.05 s lets a frame at or just after the end of the 0.35 s run.
    scheduler.advance(0.35 / 2 + 0.05);
    EXPECT_EQ(bar.value(), 1000) << "the scroll did not end on its target after 0.35 s";

    WindowAdditions::setReducedMotionProvider([] { return true; });
    scroll.scrollTo(200, true);
    EXPECT_EQ(bar.value(), 200) << "under reduced motion an animated scroll lands at once";
    // A second more shows that no animation was left running to move the bar off its target.
    scheduler.advance(1);
    EXPECT_EQ(bar.value(), 200);
}

} // namespace murvane::test::scroll_engine_tests
