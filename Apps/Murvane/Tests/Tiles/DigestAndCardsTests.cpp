// The day digest's figures, themes, people and speaker count, its refresh for the same day with
// other recordings and its cancelled loads; the flow layout; the side rail at 839 and 840 points;
// the star, the status line and the badge; the view-mode cycle.
#include "MurvaneUI/Windows/WindowAdditions.h"
#include "Murvane/Tiles/RowPresentation.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Tiles/DayDigestModel.h"
#include "Murvane/Tiles/DigestFlowLayout.h"
#include "Murvane/Tiles/NotesViewModeCycleButton.h"
#include "Murvane/Tiles/RecordingCards.h"
#include "Murvane/Tiles/SideRailHost.h"

#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QScopeGuard>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

#include "MurvaneExtensions/Formatters.h"

namespace murvane::test::digest_and_cards_tests {

using namespace murvane::Tiles;
using Status = Authorized::MurvaneRecording::StageStatus;
using Loaded = DayDigestModel::LoadedRecording;

// The three stages are completed, so a preview made here does not count as being analysed, and its
// day is the one the digest tests use. Tasks, tags and source stay absent unless given, which is
// not the same as zero or an empty list. The caller keeps ownership: the models take raw pointers
// from get(), so the returned pointer has to stay in a named variable while a model may still read
// it.
std::unique_ptr<Recordings::Preview> preview(const QString &id, QTime time, double duration, std::optional<int> tasks = {},
                                             std::optional<QStringList> tags = {}, std::optional<AppSource> source = {},
                                             int version = 1)
{
    Authorized::RecordingPreview v;
    v.id = id;
    v.time = QDateTime(QDate(2026, 3, 18), time);
    v.version = version;
    v.title = id;
    v.duration = duration;
    v.tasks = tasks;
    v.tags = tags;
    v.source = source;
    v.progress.recording.status = Status::completed;
    v.progress.transcript.status = Status::completed;
    v.progress.summary.status = Status::completed;
    return std::make_unique<Recordings::Preview>(v);
}

// An owner left out stays absent in the block instead of becoming an empty name.
Authorized::MurvaneAnalysis::Block task(const QString &id, const QString &name, std::optional<QString> owner = {})
{
    Authorized::MurvaneAnalysis::Block block;
    block.id = id;
    block.kind = Authorized::MurvaneAnalysis::BlockKind::task;
    block.content.value = Authorized::MurvaneAnalysis::Content::Task{{name, {}, owner, {}}};
    return block;
}

class DayDigestTest : public testing::Test
{
protected:
    // The default locale belongs to the whole process and the expected labels are US English, so
    // every test of this fixture sets it anew instead of relying on what ran before.
    DayDigestTest() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // A loader that answers from a table (none: the load fails) and counts the asks.
    DayDigestModel::Loader loader()
    {
        // The answer is looked up when the load asks, not when the loader is made, so a test can
        // change the table up to settle(). Without pending, done runs inside the call itself; with
        // pending it is stored unanswered and the test calls it when it likes. The lambda holds
        // this, so it must not outlive the fixture.
        return [this](const QString &id, std::function<void(std::optional<Loaded>)> done) {
            asked.append(id);
            if (pending) {
                held.append(std::move(done));
                return;
            }
            done(answers.contains(id) ? std::optional(answers.value(id)) : std::nullopt);
        };
    }
    void settle()
    {
        // A load starts only after loadDelay on the manual scheduler, so the wait is passed first.
        // The event rounds come second, because an answer may arrive through queued events that
        // queue further ones; a single round could stop half-way.
        scheduler.advance(DayDigestModel::loadDelay);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    // The order of these members matters. The scheduler takes the clock's address, and the scoped
    // members put both fakes in place before the model is built. Destruction runs backwards, so
    // the model goes while its clock and scheduler still exist.
    FakeClock clock;
    ManualScheduler scheduler{&clock};
    ScopedClock scopedClock{clock};
    ScopedScheduler scopedScheduler{scheduler};
    QHash<QString, Loaded> answers;
    // The ids in the order they were asked for, with repeats kept, so a load that runs twice shows
    // up as a second entry.
    QStringList asked;
    bool pending = false;
    // The unanswered callbacks of loads made while pending is set, oldest first.
    QList<std::function<void(std::optional<Loaded>)>> held;
    DayDigestModel model;
    const QDateTime day = QDate(2026, 3, 18).startOfDay();
};

TEST_F(DayDigestTest, TheDayLabelIsOrderedAndPunctuatedByTheLocale)
{
    auto one = preview(QStringLiteral("one"), QTime(9, 0), 60, std::nullopt, std::nullopt, AppSource::web);
    const QList<std::pair<QLocale, QString>> cases{
            {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Wednesday, Mar 18")},
            {QLocale(QLocale::German, QLocale::Germany), QString::fromUtf8("Mittwoch, 18. M\u00e4rz")},
            {QLocale(QLocale::English, QLocale::UnitedKingdom), QStringLiteral("Wednesday, 18 Mar")},
    };
    for (const auto &[locale, label] : cases) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        Formatter::threadCache().clear(); // the formatters follow the locale they were made in
        // A new model for each locale, so no label made under the previous one can be carried
        // over.
        DayDigestModel fresh;
        fresh.update(day, {one.get()}, {});
        EXPECT_EQ(fresh.dayLabel(), label);
    }
    // Both the locale and the thread's formatter cache outlive this test. Clearing the cache after
    // the locale is set back keeps British formatters from reaching later tests. The loop uses
    // EXPECT, which does not leave the function, so a wrong label still gets here.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Formatter::threadCache().clear();
}

TEST_F(DayDigestTest, FiguresThemesAndOrderComeFromThePreviewsAtOnce)
{
    // The recordings are handed over latest first on purpose. Read in that order the themes would
    // be met as A, C, B and the ids as late, early; the expected lists show that the model does
    // not simply keep the order it is given.
    auto late = preview(QStringLiteral("late"), QTime(16, 30), 3599, 2, QStringList{QStringLiteral("A"), QStringLiteral("C")},
                        AppSource::web);
    auto early = preview(QStringLiteral("early"), QTime(9, 0), 1, std::nullopt,
                         QStringList{QStringLiteral("A"), QStringLiteral("B")}, AppSource::macos);
    model.update(day, {late.get(), early.get()}, {});
    EXPECT_EQ(model.dayLabel(), QStringLiteral("Wednesday, Mar 18"));
    EXPECT_EQ(model.recordingIds(), (QStringList{QStringLiteral("early"), QStringLiteral("late")}));
    EXPECT_TRUE(model.dayMeta().contains(QStringLiteral("2"))) << model.dayMeta().toStdString();
    EXPECT_TRUE(model.dayMeta().contains(QStringLiteral("4:30"))) << "the latest start";
    // An ASSERT, because the lines after it index into the list and at() must not be called past
    // the end.
    ASSERT_EQ(model.stats().size(), 4);
    EXPECT_EQ(model.stats().at(0).value, QStringLiteral("2"));
    // The seconds are added before they become text: 3599 + 1 = 3600 is a full hour, while cutting
    // each recording to whole minutes first would give 59 + 0.
    EXPECT_EQ(model.stats().at(1).value, DayDigestModel::durationText(3600));
    EXPECT_EQ(model.stats().at(2).value, QStringLiteral("Mac")) << "one each: the first in string order";
    EXPECT_EQ(model.stats().at(3).value, QStringLiteral("2"));
    EXPECT_EQ(model.themes(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // The early recording has no task count and adds nothing, so the sum is 2 + nothing = 2.
    EXPECT_EQ(model.taskCount(), 2);
}

TEST_F(DayDigestTest, DurationTextsSourcesAndThemeLimit)
{
    // Minutes are cut, not rounded: 59 s gives 0 and 3599 s gives 59. From 3600 s on there is an
    // hour part, and its minutes are shown even when they are 0; 5430 s is 1 h 30 min with 30 s
    // dropped. Only the numbers and the letter h are checked, so the wording around them may
    // change.
    const std::pair<double, QStringList> durations[] = {{59, {QStringLiteral("0")}},
                                                        {3599, {QStringLiteral("59")}},
                                                        {3600, {QStringLiteral("1"), QStringLiteral("0")}},
                                                        {5430, {QStringLiteral("1"), QStringLiteral("30")}}};
    for (const auto &[seconds, numbers] : durations) {
        const QString text = DayDigestModel::durationText(seconds);
        for (const QString &n : numbers)
            EXPECT_TRUE(text.contains(n)) << seconds << " " << text.toStdString();
        EXPECT_EQ(text.contains(u'h'), seconds >= 3600) << seconds;
    }
    auto a = preview(QStringLiteral("a"), QTime(9, 0), 60, {}, {}, AppSource::web);
    auto b = preview(QStringLiteral("b"), QTime(10, 0), 60, {}, {}, AppSource::macos);
    auto c = preview(QStringLiteral("c"), QTime(11, 0), 60, {}, {}, AppSource::web);
    auto d = preview(QStringLiteral("d"), QTime(12, 0), 60, {}, {}, AppSource::macos);
    // Two Web and two Mac recordings tie. Web comes first in the list, yet Mac is the answer, so a
    // tie is settled by the name and not by position.
    EXPECT_EQ(DayDigestModel::mostFrequentSource({a.get(), b.get(), c.get(), d.get()}), QStringLiteral("Mac"));
    auto phone = preview(QStringLiteral("p"), QTime(9, 0), 60, {}, {}, AppSource::ios);
    auto none = preview(QStringLiteral("n"), QTime(9, 0), 60);
    // A recording without a source does not keep the one named source from being the answer.
    EXPECT_EQ(DayDigestModel::mostFrequentSource({phone.get(), none.get()}), QStringLiteral("iPhone"));
    QStringList nine;
    for (int i = 0; i < 9; ++i)
        nine.append(QStringLiteral("t") + QString::number(i));
    auto tagged = preview(QStringLiteral("t"), QTime(9, 0), 60, {}, nine);
    // Of t0 to t8 the first six, t0 to t5, remain in the order of the tags.
    EXPECT_EQ(DayDigestModel::themesOf({tagged.get()}), nine.mid(0, 6));
}

TEST_F(DayDigestTest, AnEmptyDayShowsZerosAndStartsNoLoad)
{
    // The loader is a working one, so that an ask would be noticed. With no recordings the source
    // figure falls back to "Local", while the line under the day label stays empty.
    model.update(day, {}, loader());
    EXPECT_EQ(model.dayMeta(), QString());
    EXPECT_TRUE(model.recordingIds().isEmpty());
    EXPECT_EQ(model.stats().at(0).value, QStringLiteral("0"));
    EXPECT_EQ(model.stats().at(2).value, QStringLiteral("Local"));
    // The wait has to pass before the check; without it the list would be empty even if a load had
    // been scheduled.
    settle();
    EXPECT_TRUE(asked.isEmpty()) << "an empty day asked for recordings";
}

TEST_F(DayDigestTest, PeopleAreCountedOrderedAndLimitedElseTheLargestSpeakerCount)
{
    auto a = preview(QStringLiteral("a"), QTime(9, 0), 60);
    auto b = preview(QStringLiteral("b"), QTime(10, 0), 60);
    // R is named twice in this recording and once in the other, and each mention counts: 2 + 1 = 3
    // puts it first. P and Q have 2 each and follow in name order.
    answers.insert(QStringLiteral("a"), {QStringLiteral("a"), true, {task(QStringLiteral("t1"), QStringLiteral("Ship"), QStringLiteral("Ann"))}, 3,
                                         QStringList{QStringLiteral("P"), QStringLiteral("Q"), QStringLiteral("R"), QStringLiteral("R")}});
    answers.insert(QStringLiteral("b"), {QStringLiteral("b"), true, {}, 5,
                                         QStringList{QStringLiteral("P"), QStringLiteral("Q"), QStringLiteral("R")}});
    model.update(day, {a.get(), b.get()}, loader());
    EXPECT_TRUE(model.actions().isEmpty()) << "not before the wait";
    settle();
    ASSERT_EQ(model.people().size(), 3);
    EXPECT_EQ(model.people().at(0), (DayDigestModel::Person{QStringLiteral("R"), QStringLiteral("R"), 3}));
    EXPECT_EQ(model.people().at(1).name, QStringLiteral("P"));
    EXPECT_EQ(model.people().at(2).name, QStringLiteral("Q"));
    // Once there are names, no speaker count is given, although the two answers carried 3 and 5.
    EXPECT_EQ(model.speakerCount(), std::nullopt);
    ASSERT_EQ(model.actions().size(), 1);
    EXPECT_EQ(model.actions().first().recordingId, QStringLiteral("a"));
    EXPECT_EQ(model.actions().first().owner, QStringLiteral("Ann"));

    // No names: the largest speaker count; a failed load leaves that recording out.
    DayDigestModel other;
    // With the names gone from a, and b no longer in the table, the load of b fails. The counts
    // left are 3 from a and 5 from c; the result is the larger one, 5, not the sum 8. The task of
    // a still gives one action, so one failed load does not spoil the others.
    answers[QStringLiteral("a")].participants.reset();
    answers.remove(QStringLiteral("b"));
    auto c = preview(QStringLiteral("c"), QTime(11, 0), 60);
    answers.insert(QStringLiteral("c"), {QStringLiteral("c"), true, {}, 5, std::nullopt});
    other.update(day, {a.get(), b.get(), c.get()}, loader());
    settle();
    EXPECT_TRUE(other.people().isEmpty());
    EXPECT_EQ(other.speakerCount(), 5);
    EXPECT_EQ(other.actions().size(), 1);

    // Ten different names with one mention each; the list of people stops at eight.
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten.append(QStringLiteral("N") + QString::number(i));
    answers.insert(QStringLiteral("x"), {QStringLiteral("x"), false, {}, 0, ten});
    auto x = preview(QStringLiteral("x"), QTime(9, 0), 60);
    DayDigestModel many;
    many.update(day, {x.get()}, loader());
    settle();
    EXPECT_EQ(many.people().size(), 8);
}

TEST_F(DayDigestTest, ADayChangeCancelsTheLoadAndTheSameDayWithOtherRecordingsRefreshes)
{
    auto a = preview(QStringLiteral("a"), QTime(9, 0), 60);
    answers.insert(QStringLiteral("a"), {QStringLiteral("a"), true, {task(QStringLiteral("t1"), QStringLiteral("One"))}, 1, {}});
    // Three updates come before any time passes. The first load is dropped by the change of day,
    // the empty day asks for nothing, and the third update schedules a again, so a is asked for
    // once and not twice.
    model.update(day, {a.get()}, loader());
    model.update(day.addDays(-1), {}, loader());
    model.update(day, {a.get()}, loader());
    settle();
    EXPECT_EQ(asked, QStringList{QStringLiteral("a")}) << "the quick changes before the wait reach no fetch";

    // The same day and recordings: nothing happens.
    const QList<DayDigestModel::Action> before = model.actions();
    model.update(day, {a.get()}, loader());
    // Compared before settle() too: an update without a change must not empty the actions while it
    // waits, or the digest would flicker.
    EXPECT_EQ(model.actions(), before);
    settle();
    // The settle() before this gives an unwanted load the time to run, so an unchanged count means
    // that none was scheduled.
    EXPECT_EQ(asked.size(), 1);

    // A recording that finished today (new id) refreshes today's digest.
    auto b = preview(QStringLiteral("b"), QTime(11, 0), 60, 4);
    answers.insert(QStringLiteral("b"), {QStringLiteral("b"), true, {task(QStringLiteral("t2"), QStringLiteral("Two"))}, 1, {}});
    model.update(day, {a.get(), b.get()}, loader());
    // The task count comes from the previews and is right before the load has run: nothing from a
    // and 4 from b. The actions need the loaded blocks and follow after settle().
    EXPECT_EQ(model.taskCount(), 4);
    settle();
    EXPECT_EQ(model.actions().size(), 2);
    // So does a newer version of the same recording.
    auto b2 = preview(QStringLiteral("b"), QTime(11, 0), 60, 5, {}, {}, 2);
    // The id is the same and the version is 2 instead of 1, which is enough to count as a change.
    // The new count of 5 replaces the old 4 at once.
    model.update(day, {a.get(), b2.get()}, loader());
    EXPECT_EQ(model.taskCount(), 5);

    // A load answering after the day changed applies nothing.
    pending = true;
    // The load scheduled by the update with b2 has not run yet and is replaced here. That is why
    // exactly one callback is held after settle(), the one for b.
    model.update(day.addDays(-2), {b.get()}, loader());
    settle();
    ASSERT_EQ(held.size(), 1);
    model.update(day.addDays(-3), {}, loader());
    // The late answer carries a real task, so the list would not be empty if the model applied it.
    // Cancelling the wait alone is not enough: a load that has already asked must also find that
    // its day is gone.
    held.first()(answers.value(QStringLiteral("b")));
    settle();
    EXPECT_TRUE(model.actions().isEmpty());
}

// The gap is 4 between items and between rows. Neither the last item of a row nor the last row
// adds a gap after it.
TEST(DigestFlowLayoutRules, ItemsWrapIntoRows)
{
    struct Case
    {
        const char *name;
        QList<QSizeF> sizes;
        double width;
        QList<std::pair<double, double>> positions;
        double height;
    };
    // Three of 100: the second ends at 100 + 4 + 100 = 204, the third would end at 308 and wraps
    // to y = 18 + 4 = 22, height 22 + 18 = 40. Two of 140 end at exactly 284, which still fits. An
    // item of 400 keeps its size and takes a row alone, with no empty row before it. In the last
    // case the first row is 30 high, so the next starts at 34 and the total is 34 + 18 = 52.
    const Case cases[] = {
            {"none", {}, 284, {}, 0},
            {"three of 100", {{100, 18}, {100, 18}, {100, 18}}, 284, {{0, 0}, {104, 0}, {0, 22}}, 40},
            {"two of 140 fit exactly", {{140, 18}, {140, 18}}, 284, {{0, 0}, {144, 0}}, 18},
            {"one wider than the width", {{400, 18}, {20, 18}}, 284, {{0, 0}, {0, 22}}, 40},
            {"the row is as high as its highest", {{100, 30}, {100, 18}, {300, 18}}, 284, {{0, 0}, {104, 0}, {0, 34}}, 52},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<DigestFlowLayout::Placed> placed = DigestFlowLayout::arrange(c.sizes, c.width, 4);
        ASSERT_EQ(placed.size(), c.positions.size());
        for (int i = 0; i < placed.size(); ++i)
            EXPECT_EQ(std::pair(placed.at(i).x, placed.at(i).y), c.positions.at(i)) << i;
        // The width reported is the one offered, also when there are no items or when one of them
        // is wider.
        EXPECT_EQ(DigestFlowLayout::sizeThatFits(c.sizes, c.width, 4), QSizeF(c.width, c.height));
    }
}

TEST(SideRailHostRules, TheRailFitsFrom840PointsAndReportsCrossings)
{
    SideRailHost host;
    QList<bool> reports;
    host.setOnFitsChange([&reports](bool fits) { reports.append(fits); });
    host.setContent(new QWidget);
    host.setRail(new QWidget);
    host.setRailVisible(true);
    host.evaluateFit(800);
    host.evaluateFit(839);
    EXPECT_FALSE(host.showsRail());
    host.evaluateFit(840);
    EXPECT_TRUE(host.showsRail());
    host.evaluateFit(900);
    host.evaluateFit(1000);
    // The first measurement, 800, reports false although nothing was crossed, so a listener learns
    // the starting state. After that only a change is reported: 839 adds nothing, 840 adds true,
    // and 900 and 1000 add nothing.
    EXPECT_EQ(reports, (QList<bool>{false, true}));
    host.setRailVisible(false);
    EXPECT_FALSE(host.showsRail());
    // Whether the rail fits and whether it is wanted are kept apart, and it shows only when both
    // hold. Hiding it must not lose the measurement.
    EXPECT_TRUE(host.fits()) << "measured while hidden";
}

// A flipped star fills (or empties) on its spring of 0.25 s and 0.8 and bounces as it does, the view
// repainted meanwhile; under reduced motion it is drawn flipped at once, without a bounce.
TEST(RecordingCardRules, AFlippedStarSpringsAndBounces)
{
    FakeClock clock;
    ScopedClock scopedClock(clock);
    ManualScheduler scheduler(&clock);
    ScopedScheduler scopedScheduler(scheduler);
    QWidget view;
    auto p = preview(QStringLiteral("flip"), QTime(9, 0), 60);
    // Without a model the flip changes the preview alone. The view given is the one the spring
    // repaints and belongs to.
    toggleStar(*p, nullptr, &view);
    EXPECT_TRUE(p->starred()) << "the preview flips at once";
    // starLook() has a value only while a star is springing. It is found by the recording's id,
    // not by the view, so a flip left running would be seen by any test using the same id.
    ASSERT_TRUE(starLook(p->id()));
    EXPECT_EQ(starLook(p->id())->filled, 0.0) << "the drawn star jumped";
    // 0.06 s is well inside the 0.25 s spring, so the fill is neither empty nor full.
    scheduler.advance(0.06);
    ASSERT_TRUE(starLook(p->id()));
    EXPECT_GT(starLook(p->id())->filled, 0.2);
    EXPECT_LT(starLook(p->id())->filled, 1.0);
    EXPECT_GT(starLook(p->id())->scale, 1.0) << "the star does not bounce";
    scheduler.advance(1);
    EXPECT_FALSE(starLook(p->id())) << "a star at rest is drawn as its state";

    WindowAdditions::setReducedMotionProvider([] { return true; });
    // The provider is shared by the whole process. The guard puts it back even if an ASSERT leaves
    // the test early; otherwise later star tests would find no spring.
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    toggleStar(*p, nullptr, &view);
    EXPECT_FALSE(p->starred());
    EXPECT_FALSE(starLook(p->id())) << "reduced motion draws the flipped star at once";
}

// A view that goes while its star springs takes the flip with it: no other card of the recording
// stays drawn half-filled, and the next flip springs from the star's state, not from the lost fill.
TEST(RecordingCardRules, AStarFlipEndsWithItsView)
{
    FakeClock clock;
    ScopedClock scopedClock(clock);
    ManualScheduler scheduler(&clock);
    ScopedScheduler scopedScheduler(scheduler);
    auto p = preview(QStringLiteral("gone"), QTime(9, 0), 60);
    {
        // The inner scope exists to destroy the view in mid-spring, while the preview and its
        // starred state live on.
        QWidget view;
        toggleStar(*p, nullptr, &view);
        scheduler.advance(0.06);
        ASSERT_TRUE(starLook(p->id()));
        ASSERT_GT(starLook(p->id())->filled, 0.0) << "the spring should be part-way before the view goes";
        ASSERT_LT(starLook(p->id())->filled, 1.0) << "the spring should be part-way before the view goes";
    }
    EXPECT_FALSE(starLook(p->id())) << "a flip whose view went is still drawn part-way";
    // Time runs on after the view is gone, so a step still scheduled for it would fire now.
    scheduler.advance(1);
    EXPECT_FALSE(starLook(p->id())) << "a flip whose view went came back";

    QWidget next;
    toggleStar(*p, nullptr, &next);
    EXPECT_FALSE(p->starred());
    ASSERT_TRUE(starLook(p->id()));
    // The preview stayed starred when its view went, so this flip empties the star and starts from
    // 1.0. Going on from the lost fill would start it somewhere between 0 and 1.
    EXPECT_EQ(starLook(p->id())->filled, 1.0) << "unstarring should spring from the full star, not the lost fill";

    // A second view flipping the star takes it over: the first view's spring no longer moves it.
    QWidget other;
    // The first of the two views is still alive here, so its spring ends by the takeover and not
    // by destruction.
    toggleStar(*p, nullptr, &other);
    EXPECT_TRUE(p->starred());
    ASSERT_TRUE(starLook(p->id()));
    scheduler.advance(1);
    EXPECT_FALSE(starLook(p->id())) << "the taken-over flip did not come to rest";
}

TEST(RecordingCardRules, StarOpacityFillAndStatusLine)
{
    // The arguments are starred and hovered: either one is enough to show the star.
    EXPECT_EQ(starOpacity(true, false), 1);
    EXPECT_EQ(starOpacity(false, false), 0);
    EXPECT_EQ(starOpacity(false, true), 1);
    const bool dark = false;
    // Bulk selection outranks selection, and selection outranks hovering. Each comparison sets the
    // weaker flags as well, so a change of this order makes the two fills differ.
    EXPECT_EQ(cardFill({.selected = true, .bulkSelected = true, .hovered = true}, dark), cardFill({.bulkSelected = true}, dark));
    EXPECT_EQ(cardFill({.selected = true, .hovered = true}, dark), cardFill({.selected = true}, dark));
    EXPECT_NE(cardFill({.hovered = true}, dark), cardFill({}, dark));

    // Two quick taps toggle twice (no model: the preview alone).
    auto p = preview(QStringLiteral("s"), QTime(9, 0), 60);
    toggleStar(*p, nullptr);
    EXPECT_TRUE(p->starred());
    toggleStar(*p, nullptr);
    EXPECT_FALSE(p->starred());

    using NotesList::StatusKind;
    using Progress = Authorized::MurvaneRecording::RecordingProgress;
    Progress complete;
    complete.recording.status = complete.transcript.status = complete.summary.status = Status::completed;
    // The recording stage fails while the later two stay completed, so a single failed stage is
    // enough for the error line.
    Progress failed = complete;
    failed.recording.status = Status::failed;
    Progress running;
    running.recording.status = Status::completed;
    running.transcript.status = Status::inFlight;
    struct Case
    {
        const char *name;
        bool processing;
        Progress progress;
        std::optional<int> topics;
        std::optional<int> tasks;
        std::optional<QString> summary;
        StatusKind kind;
    };
    // The cases follow the order of precedence: processing, failure, counts, then the summary. A
    // summary of blanks and line breaks counts as no text, while one visible letter leads to the
    // counts block, which has nothing to draw without topics or tasks.
    const Case cases[] = {
            {"processing beats failed", true, failed, {}, {}, {}, StatusKind::analysing},
            {"failed", false, failed, {}, {}, {}, StatusKind::error},
            {"topics only", false, complete, 3, {}, {}, StatusKind::counts},
            {"blank summary is empty notes", false, complete, {}, {}, QStringLiteral(" \n "), StatusKind::empty},
            // The counts block without counts draws nothing.
            {"visible summary shows the (empty) counts", false, complete, {}, {}, QStringLiteral("x"), StatusKind::none},
            {"stages running show nothing", false, running, {}, {}, {}, StatusKind::none},
    };
    for (const Case &c : cases) {
        const NotesList::StatusCell cell = NotesList::statusCell(c.processing, c.progress, c.topics, c.tasks, c.summary);
        EXPECT_EQ(cell.kind, c.kind) << c.name;
    }
    // The badge keeps the language part of the code, in capitals, and drops the region.
    EXPECT_EQ(NotesList::languageBadge(QStringLiteral("pt-BR")), QStringLiteral("PT"));
    EXPECT_EQ(NotesList::languageBadge(QStringLiteral("")), QString());
}

// A tile too narrow for even a short title shortens it to the ellipsis and paints (a narrow window
// beside the digest): the title loses a letter each round, not only the ellipsis it had gained.
TEST(RecordingCardRules, TheRowsSourceItemIsASymbolAndItsText)
{
    struct Case
    {
        std::optional<AppSource> source;
        std::optional<QString> text;
        QString symbol;
    };
    // Several sources share one look: both Mac values give Mac, and web and plugin give Web. The
    // admin source shows nothing, just like a recording without any source.
    const Case cases[] = {
            {AppSource(AppSource::ios), QStringLiteral("iPhone"), QStringLiteral("iphone")},
            {AppSource(AppSource::macos), QStringLiteral("Mac"), QStringLiteral("laptopcomputer")},
            {AppSource(AppSource::macos_app), QStringLiteral("Mac"), QStringLiteral("laptopcomputer")},
            {AppSource(AppSource::web), QStringLiteral("Web"), QStringLiteral("globe")},
            {AppSource(AppSource::plugin), QStringLiteral("Web"), QStringLiteral("globe")},
            {AppSource(AppSource::admin), std::nullopt, QString()},
            {std::nullopt, std::nullopt, QString()},
    };
    for (const Case &c : cases) {
        auto p = preview(QStringLiteral("r"), QTime(9, 0), 60, {}, {}, c.source);
        const NotesList::MetaLine line = NotesList::metaLine(*p);
        EXPECT_EQ(line.source, c.text) << c.symbol.toStdString();
        EXPECT_EQ(line.sourceSymbol, c.symbol) << "the source item's symbol";
    }
}

TEST(RecordingCardRules, ATileTooNarrowForItsTitleStillPaints)
{
    auto p = preview(QStringLiteral("Standup 2 & notes"), QTime(9, 0), 60);
    QImage image(40, 172, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The shortening of the title has to come to an end by itself at this width, or the call would
    // not return.
    paintTile(painter, QRectF(0, 0, 40, 172), *p, {}, false);
    painter.end();
    EXPECT_NE(image.pixel(0, 86), 0u);
}

// A tile or a timeline row being analysed has its yellow arcs running round its edge on the clock
// (a turn in 3 s), and its status line's loading dots turn; a finished one stands still.
TEST(RecordingCardRules, TheArcsOfACardBeingAnalysedRunRoundItsEdge)
{
    // The animation here depends on the clock alone, so moving the clock and painting again is
    // enough; no scheduler is put in place.
    FakeClock clock;
    ScopedClock scopedClock{clock};
    auto done = preview(QStringLiteral("Done"), QTime(9, 0), 60);
    // Built by hand because preview() completes every stage. A transcript in flight after a
    // completed recording is what makes this one count as being analysed.
    Authorized::RecordingPreview value;
    value.id = QStringLiteral("Analysed");
    value.title = value.id;
    value.version = 1;
    value.time = clock.now();
    value.duration = 60;
    value.progress.recording.status = Status::completed;
    value.progress.transcript.status = Status::inFlight;
    value.progress.summary.status = Status::notStarted;
    Recordings::Preview analysed(value);
    // These two checks hold the precondition of the comparisons below: without a processing state
    // there would be no arcs and no dots to compare.
    ASSERT_TRUE(analysed.isEffectivelyProcessing());
    ASSERT_EQ(NotesList::statusCell(analysed).kind, NotesList::StatusKind::analysing);
    struct Case
    {
        const char *name;
        QSize size;
        std::function<void(QPainter &, const QRectF &, const Recordings::Preview &)> paint;
    };
    const Case cases[] = {
            {"tile", QSize(220, 172), [](QPainter &p, const QRectF &r, const Recordings::Preview &shown) { paintTile(p, r, shown, {}, false); }},
            {"timeline-row", QSize(420, int(timelineRowHeight(analysed))),
             [](QPainter &p, const QRectF &r, const Recordings::Preview &shown) { paintTimelineRow(p, r, shown, {}, false); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Paints the card on white at the clock's present time. The picture is also written to a
        // "rendered" folder beside the test program, named for instance tile-done-0s.png, for
        // looking at; the checks use the image in memory.
        const auto paintedAt = [&](const Recordings::Preview &shown, const QString &name) {
            QImage image(c.size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            c.paint(painter, QRectF(QPointF(0, 0), QSizeF(c.size)), shown);
            painter.end();
            const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
            QDir().mkpath(folder);
            image.save(folder + QStringLiteral("/%1-%2.png").arg(QString::fromLatin1(c.name), name));
            return image;
        };
        // The edge alone: the card's inside holds the same text at both times.
        const auto edge = [](const QImage &image) {
            // Works on a copy, since the same image is masked a second time for its inside.
            // Everything but a border 3 pixels wide turns black: a tile of 220 by 172 is covered
            // from (3, 3) over 214 by 166.
            QImage ring = image.copy();
            QPainter painter(&ring);
            painter.fillRect(QRect(3, 3, ring.width() - 6, ring.height() - 6), Qt::black);
            return ring;
        };
        const QImage analysedBefore = paintedAt(analysed, QStringLiteral("analysing-0s"));
        const QImage doneBefore = paintedAt(*done, QStringLiteral("done-0s"));
        // 0.75 s of a 3 s turn is a quarter. A full turn would bring the arcs back to where they
        // began, and the images could be equal although the arcs run.
        clock.advance(0.75);
        const QImage analysedAfter = paintedAt(analysed, QStringLiteral("analysing-0.75s"));
        EXPECT_NE(edge(analysedBefore), edge(analysedAfter)) << "the arcs stood still a quarter turn later";
        EXPECT_EQ(edge(doneBefore), edge(paintedAt(*done, QStringLiteral("done-0.75s")))) << "a finished card's edge moved";
        EXPECT_NE(edge(analysedBefore), edge(doneBefore)) << "no arcs on the card being analysed";
        // Inside the edge only the status line's loading indicator can move: it turns with the clock.
        const auto inside = [](const QImage &image) {
            // The reverse mask: a pen 8 wide is centred on the border, so about 4 pixels of it
            // fall inside. That is more than the 3 kept by the edge mask, so the running arcs
            // cannot cause a difference here.
            QImage middle = image.copy();
            QPainter painter(&middle);
            painter.setPen(QPen(Qt::black, 8));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(middle.rect());
            return middle;
        };
        EXPECT_NE(inside(analysedBefore), inside(analysedAfter)) << "the status line's loading dots stood still";
        EXPECT_EQ(inside(doneBefore), inside(paintedAt(*done, QStringLiteral("done-0.75s-inside"))));
        // The clock goes back so that the next case starts from the same moment as this one.
        clock.advance(-0.75);
    }
}

TEST(NotesViewModeCycleRules, TheNextModeWrapsWithinTheSection)
{
    using M = NotesViewMode;
    const QList<M> notes = {M::list, M::tiles, M::timeline};
    const QList<M> folders = {M::list, M::tiles};
    EXPECT_EQ(NotesViewModeCycleButton::nextMode(notes, M::list), M::tiles);
    EXPECT_EQ(NotesViewModeCycleButton::nextMode(notes, M::tiles), M::timeline);
    EXPECT_EQ(NotesViewModeCycleButton::nextMode(notes, M::timeline), M::list);
    EXPECT_EQ(NotesViewModeCycleButton::nextMode(folders, M::tiles), M::list);
    // Folders have no timeline. A mode outside the section's list leads to its first entry, as
    // after a switch from a section that offers more modes.
    EXPECT_EQ(NotesViewModeCycleButton::nextMode(folders, M::timeline), M::list);
    // With a single mode the next one is the same mode.
    EXPECT_EQ(NotesViewModeCycleButton::nextMode({M::list}, M::list), M::list);
}

TEST(NotesViewModeCycleRules, ClicksStepTheRouterAndTheButtonHidesInHome)
{
    // The preferences in memory are put in place before the router is made, so the view mode
    // starts from a fresh store.
    MemoryPreferencesStore preferences;
    ScopedPreferences scoped(preferences);
    Router router;
    QList<NotesViewMode> changes;
    NotesViewModeCycleButton button(&router, [&changes](NotesViewMode m) { changes.append(m); });
    router.setSelectedSidebarSection(SidebarSection::home);
    EXPECT_TRUE(button.isHidden());
    router.setSelectedSidebarSection(SidebarSection::notes);
    EXPECT_FALSE(button.isHidden());
    // The tooltip names the mode that a click leads to, not the present one: in the list it says
    // Tiles, and in tiles it says Timeline.
    EXPECT_TRUE(button.tooltipText().contains(QStringLiteral("Tiles")));
    button.click();
    EXPECT_EQ(router.effectiveViewMode(), NotesViewMode::tiles);
    EXPECT_TRUE(button.tooltipText().contains(QStringLiteral("Timeline")));
    button.click();
    button.click();
    // Three clicks go once round the cycle and end at the list again. The callback ran once for
    // each click, and the changes of section before them reported nothing.
    EXPECT_EQ(changes, (QList<NotesViewMode>{NotesViewMode::tiles, NotesViewMode::timeline, NotesViewMode::list}));
    EXPECT_EQ(button.tapTick(), 3);
}

} // namespace murvane::test::digest_and_cards_tests
