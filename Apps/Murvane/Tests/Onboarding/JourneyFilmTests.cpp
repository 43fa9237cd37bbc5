// The onboarding film: its clock and controls over the fake clock and the manual scheduler, the
// scenes, the caption, the camera, the opening's layers, the fireflies and the progress bar as
// values, and the stage rendered at the film's moments for a person to look at.
#include "../Support/LiveChild.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Windows/WindowAdditions.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Onboarding/JourneyFilm.h"
#include "Murvane/Onboarding/JourneyFilmController.h"
#include "Murvane/Onboarding/JourneyMeetingCard.h"
#include "Murvane/Onboarding/JourneyOnboardingView.h"
#include "Murvane/Onboarding/JourneyProgressBar.h"
#include "Murvane/Onboarding/OnboardingFlowModel.h"
#include "Murvane/Onboarding/OnboardingStepFrame.h"
#include "Murvane/UIKit/Buttons.h"

#include "../Support/EventCapturingTool.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QScopeGuard>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

using namespace murvane;
namespace film = murvane::JourneyFilm;

namespace {

// Fixture for tests that need a controller, a bar or a view. Film time comes from the fake clock
// and moves when a test advances it. Reports go into a capturing tool and finished onboardings
// into a counter, so tests can check that something was reported once and not twice.
class JourneyFilmTest : public ::testing::Test
{
protected:
    JourneyFilmTest()
    {
        // The members are built before this body runs, so the tool exists by now. The model was
        // built before the tracker was set, so anything tracked while constructing it would not
        // appear in the captured list.
        AnalyticsTracker::setShared(std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{tool}, true));
        // The handler counts instead of setting a flag, so a second completion shows up as 2. It
        // captures this, so the observation is kept as a member and must not outlive the fixture.
        completions = NotificationCenter::defaultCenter().addObserver(
                GlobalViewModel::onboardingDidCompleteNotification, nullptr, nullptr,
                [this](const Notification &) { ++completed; });
    }
    ~JourneyFilmTest() override { AnalyticsTracker::setShared(nullptr); }

    // Gives one entry per captured event, in the order captured. An event without the key adds an
    // empty string, so the list stays as long as the snapshot.
    QStringList infos()
    {
        QStringList list;
        for (const auto &[name, properties] : tool->snapshot())
            list << properties.value(QStringLiteral("meta.info")).toString();
        return list;
    }
    // Matches the whole text exactly, so a report with a longer or differently worded info is not
    // counted.
    int count(const QString &info) { return int(infos().count(info)); }
    // Plays the film in frames of 1/60 s until `t`.
    void playTo(JourneyFilmController &controller, double t)
    {
        // The 1e-9 keeps sixty summed frames that land a hair short of a whole second from costing
        // an extra frame. The stage test ends the loop when the film finishes before t: elapsed
        // time stands still from then on, and the loop would otherwise not return. The film may
        // stop up to a frame past t.
        while (controller.elapsed() < t - 1e-9 && controller.stage() == JourneyFilmController::Stage::film)
            scheduler.advance(1.0 / 60.0);
    }

    // Declaration order matters here. The scheduler takes the clock's address, the scoped objects
    // take references to both, and the model comes last so that it is built with the fake services
    // in place and destroyed before them.
    FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC)};
    ManualScheduler scheduler{&clock};
    ScopedClock scopedClock{clock};
    ScopedScheduler scopedScheduler{scheduler};
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences{preferences};
    std::shared_ptr<test::EventCapturingTool> tool = std::make_shared<test::EventCapturingTool>();
    NotificationCenter::Observation completions;
    // How many times the onboarding-complete notification has arrived during this test.
    int completed = 0;
    OnboardingFlowModel model{nullptr, nullptr};
};

} // namespace

TEST(JourneyFilmValues, TimeFunctions)
{
    // The ramp is clamped: 0 before the start, then linear, so 2.5 between 2 and 3 gives 0.5.
    EXPECT_DOUBLE_EQ(film::ramp(1, 2, 3), 0);
    EXPECT_DOUBLE_EQ(film::ramp(2.5, 2, 3), 0.5);
    // With equal ends there is no length to divide by. The result has to be a step, 0 before the
    // point and 1 from the point itself on.
    EXPECT_DOUBLE_EQ(film::ramp(2, 3, 3), 0) << "a step before b";
    EXPECT_DOUBLE_EQ(film::ramp(3, 3, 3), 1);
    // While the window opens it equals the ramp over its first two times: (5 - 4.6) / 0.45, about
    // 0.89. It has closed again exactly at its last time, 9.2.
    EXPECT_DOUBLE_EQ(film::window(5, 4.6, 5.05, 8.7, 9.2), film::ramp(5, 4.6, 5.05));
    EXPECT_DOUBLE_EQ(film::window(9.2, 4.6, 5.05, 8.7, 9.2), 0);
    // The first half is 4t³, so 0.25 gives 0.0625. Input outside 0 to 1 is clamped, which lets
    // callers pass unclamped progress.
    EXPECT_DOUBLE_EQ(film::easeInOut(0.25), 4 * 0.25 * 0.25 * 0.25);
    EXPECT_DOUBLE_EQ(film::easeInOut(-1), 0);
    EXPECT_DOUBLE_EQ(film::easeInOut(2), 1);
    // This curve does not start at 0. It begins at about 0.107, passes 1, peaks near 1.108 at
    // 0.563 of the way and settles on exactly 1. Code using it as an opacity has to cope with both
    // the start value and the overshoot.
    EXPECT_NEAR(film::back(0), 0.1067, 1e-4);
    EXPECT_NEAR(film::back(0.563), 1.1084, 1e-3);
    EXPECT_DOUBLE_EQ(film::back(1), 1);
}

TEST(JourneyFilmValues, ScenesBackTargetsAndFractions)
{
    const struct
    {
        // A scene includes its start and excludes its end: 3.09 is still scene 0 and 3.1 is scene
        // 1. Times outside the film, 39.2 as well as -1, give the last scene, so a caller gets a
        // valid index for them too.
        double t;
        int scene;
    } scenes[] = {{0, 0},     {3.09, 0},  {3.1, 1},   {8.4, 2},  {18.59, 2}, {18.6, 3},
                  {23.0, 4},  {29.6, 5},  {34.2, 6},  {39.19, 6}, {39.2, 6},  {-1, 6}};
    for (const auto &c : scenes)
        EXPECT_EQ(film::sceneAt(c.t), c.scene) << c.t;

    const struct
    {
        // Shortly into a scene, Back means the scene before: 8.7 is 0.3 s into the scene that
        // starts at 8.4, so the target is 3.1. Later it means the start of the same scene: 10.0
        // goes to 8.4. In the first scene there is no target, and past the film's end it is the
        // last scene's start.
        double t;
        std::optional<double> target;
    } backs[] = {{0.15, std::nullopt}, {0.5, std::nullopt}, {8.7, 3.1}, {10.0, 8.4}, {3.5, 0.0}, {45, 34.2}};
    for (const auto &c : backs)
        EXPECT_EQ(film::backTarget(c.t), c.target) << c.t;

    EXPECT_DOUBLE_EQ(film::sceneFraction(0), 0);
    // Scene 2 runs from 8.4 to 18.6, so 13.5 is 5.1 of 10.2 seconds in, exactly half.
    EXPECT_NEAR(film::sceneFraction(13.5), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(film::sceneFraction(50), 1);
    EXPECT_EQ(film::stepName(film::Beat::everywhere), QStringLiteral("journey_everywhere"));
    // The permissions step's index is fixed at 8, the same number the skip test expects in the
    // analytics event.
    EXPECT_EQ(film::stepIndex(film::Beat::permissions), 8);
}

TEST(JourneyFilmValues, CaptionFadesInAndOut)
{
    const film::CaptionState start = film::caption(8.4);
    EXPECT_DOUBLE_EQ(start.titleOpacity, 0);
    EXPECT_DOUBLE_EQ(start.titleOffset, 10);
    EXPECT_DOUBLE_EQ(start.subtitleOffset, 10);
    // Taken 0.2 s before the scene ends, where both texts are half gone. The title's offset stays
    // 0 there: the shift of 10 belongs to the way in, and the way out is a fade alone.
    const film::CaptionState half = film::caption(18.6 - 0.2);
    EXPECT_NEAR(half.titleOpacity, 0.5, 1e-9);
    EXPECT_NEAR(half.subtitleOpacity, 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(half.titleOffset, 0);
    const film::CaptionState settled = film::caption(12.0);
    EXPECT_DOUBLE_EQ(settled.titleOpacity, 1);
    EXPECT_DOUBLE_EQ(settled.subtitleOpacity, 1);
}

TEST(JourneyFilmValues, CameraZoomsByAtMostThreePercent)
{
    const struct
    {
        // The zoom reaches 1.03 at 2.6 s, and half the time gives half of it, 1.015 at 1.3 s. It
        // is held across the scene change at 3.1 and is back to 1 by 19.4.
        double t;
        double scale;
    } cases[] = {{0, 1.0}, {1.3, 1.015}, {2.6, 1.03}, {3.0, 1.03}, {3.5, 1.03}, {19.4, 1.0}, {30, 1.0}, {45, 1.0}, {-1, 1.0}};
    for (const auto &c : cases) {
        const film::Camera camera = film::camera(c.t, false);
        EXPECT_NEAR(camera.scale, c.scale, 1e-9) << c.t;
        EXPECT_DOUBLE_EQ(camera.offsetX, 0);
        EXPECT_DOUBLE_EQ(camera.offsetY, 0);
        // Reduced motion keeps the scale at 1 at each of these times, including those where the
        // zoom is otherwise at its full 1.03.
        EXPECT_DOUBLE_EQ(film::camera(c.t, true).scale, 1.0);
    }
    // NaN compares false with any number, so it can slip through range checks. The camera has to
    // answer with a plain scale of 1, since a NaN scale would spoil the whole painter transform.
    EXPECT_DOUBLE_EQ(film::camera(std::nan(""), false).scale, 1.0);
}

TEST(JourneyFilmValues, CalendarOpening)
{
    const auto &rows = film::calendarRows();
    // An assertion and not an expectation, because the lines below index into the list.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[1].isHero);
    EXPECT_EQ(rows[1].title, QStringLiteral("Weekly Product Sync"));
    EXPECT_EQ(rows[0].time, QString::fromUtf8("09:30 – 09:45"));
    for (const auto &row : rows) {
        // Before its entrance a row is already faintly there, because the entrance curve starts at
        // 0.1067. The offset follows from the same value: -22 + 22 × 0.1067 is about -19.65.
        const film::RowState atZero = film::calendarRow(row, 0);
        EXPECT_NEAR(atZero.opacity, 0.1067, 1e-3);
        EXPECT_NEAR(atZero.offsetX, -22 + 22 * 0.1067, 1e-2);
        // The entrance takes 0.55 s from the row's own appearAt. After that opacity and offset are
        // exact, with no remainder of the curve.
        const film::RowState rest = film::calendarRow(row, row.appearAt + 0.55);
        EXPECT_DOUBLE_EQ(rest.opacity, 1);
        EXPECT_DOUBLE_EQ(rest.offsetX, 0);
        // The overshoot is cut: never right of the rest place nor above full opacity.
        const film::RowState peak = film::calendarRow(row, row.appearAt + 0.563 * 0.55);
        // At this moment the curve is about 1.108. Uncut, the opacity would be 1.108 and the row
        // would stand some 2.4 to the right of its place.
        EXPECT_LE(peak.opacity, 1);
        EXPECT_LE(peak.offsetX, 0);
    }
    // At 1.75 the hero row is lit with a fill of 0.09, while an ordinary row at the same time
    // keeps 0.04.
    const film::RowState highlighted = film::calendarRow(rows[1], 1.75);
    EXPECT_NEAR(highlighted.fillOpacity, 0.09, 1e-9);
    EXPECT_NEAR(highlighted.titleOpacity, 0.95, 1e-9);
    EXPECT_NEAR(highlighted.border.alphaF(), 0.4, 1e-2);
    // The badge pops in from 1.7 along the same overshooting curve: 0.8 + 0.2 × 0.1067 is about
    // 0.82 at first, and exactly 1 by 2.05.
    EXPECT_NEAR(film::calendarRow(rows[1], 1.7).badgeScale, 0.8 + 0.2 * film::back(0), 1e-9);
    EXPECT_DOUBLE_EQ(film::calendarRow(rows[1], 2.05).badgeScale, 1);
    EXPECT_DOUBLE_EQ(film::calendarRow(rows[0], 1.75).fillOpacity, 0.04);
    EXPECT_NEAR(film::calendarRow(rows[1], 4.95).opacity, 0.5, 1e-9) << "the hero row's own fade";

    // The column leaves as one piece. It is still opaque at 3.8, and by 5.0 it is gone, 34 to the
    // left and shrunk to 0.96.
    EXPECT_DOUBLE_EQ(film::calendarColumn(3.8).opacity, 1);
    EXPECT_DOUBLE_EQ(film::calendarColumn(5.0).opacity, 0);
    EXPECT_DOUBLE_EQ(film::calendarColumn(5.0).offsetX, -34);
    EXPECT_DOUBLE_EQ(film::calendarColumn(5.0).scale, 0.96);
    // The two times are a quarter and three quarters through a cycle of sin(5t), where the sine is
    // 1 and -1. The dot is at its brightest, 1.0, at the first and at its dimmest, 0.1, at the
    // second.
    EXPECT_NEAR(film::autoBadgeDotOpacity(M_PI / 10), 1.0, 1e-9);
    EXPECT_NEAR(film::autoBadgeDotOpacity(3 * M_PI / 10), 0.1, 1e-9);

    // The strip starts at 4.6, while the calendar column is still on its way out at 5.0, so the
    // two overlap for a moment instead of leaving the stage empty.
    EXPECT_DOUBLE_EQ(film::meetingStrip(4.6).opacity, 0);
    EXPECT_DOUBLE_EQ(film::meetingStrip(6.0).opacity, 1);
    EXPECT_DOUBLE_EQ(film::meetingStrip(9.2).opacity, 0);
    const film::StripState strip = film::meetingStrip(5.0);
    EXPECT_DOUBLE_EQ(strip.avatarOpacity[0], 1);
    // The avatars come in one after another. At 5.0 the first is fully in while the fourth is only
    // (5.0 - 4.94) / 0.30 = 0.2 of the way.
    EXPECT_NEAR(strip.avatarOpacity[3], film::ramp(5.0, 4.94, 5.24), 1e-9);
    EXPECT_DOUBLE_EQ(film::meetingStrip(5.6).pillOffsetX, -6);
    EXPECT_DOUBLE_EQ(film::meetingStrip(6.2).pillOffsetX, 0);
}

TEST(JourneyFilmValues, MeetingCard)
{
    // The card belongs to several scenes, so its opacity spans them: it comes in just after the
    // scene change at 18.6 and is gone at 35.4, inside the last scene.
    EXPECT_DOUBLE_EQ(film::cardOpacity(18.79), 0);
    EXPECT_DOUBLE_EQ(film::cardOpacity(19.2), 1);
    EXPECT_DOUBLE_EQ(film::cardOpacity(35.4), 0);
    // The notes lag behind their card. At 19.2 the card is fully opaque, but the notes are only
    // about 0.37 in and still 4.5 away from their place.
    EXPECT_NEAR(film::notesOpacity(19.2), 0.37, 0.005);
    EXPECT_NEAR(film::notesLift(19.2), 4.5, 0.05);
    // The notes are scrolled by 74 near the end of their scene and start again from the top at
    // 23.0, the moment the next scene begins.
    EXPECT_DOUBLE_EQ(film::notesScroll(22.8), 74);
    EXPECT_DOUBLE_EQ(film::notesScroll(23.0), 0);
    const struct
    {
        // The card rests centred on the 988 wide stage, (988 - 636) / 2 = 176. From 23.0 to 24.0
        // it moves left and narrows to 560, by 30.6 it is centred again, and at 35.4 it sits 38
        // higher. Its height stays 470 throughout.
        double t;
        QRectF rect;
    } frames[] = {{0, {176, 68, 636, 470}},  {23.0, {176, 68, 636, 470}}, {24.0, {96, 68, 560, 470}},
                  {30.6, {176, 68, 636, 470}}, {35.4, {176, 30, 636, 470}}, {50, {176, 30, 636, 470}}};
    for (const auto &c : frames)
        EXPECT_EQ(film::cardFrame(c.t).rect, c.rect) << c.t;
    // Half way through the move the left edge is half way between 176 and 96, which is 136.
    EXPECT_NEAR(film::cardFrame(23.5).rect.x(), 136, 1e-9);

    EXPECT_EQ(film::currentShape(0).name, QStringLiteral("Default"));
    EXPECT_EQ(film::currentShape(26.1).name, QStringLiteral("Troubleshooting"));
    // Reshaping lasts 0.7 s from a shape's start, the end excluded: 26.1 and 26.79 are inside,
    // 26.8 is not. The first shape is an exception, as there is nothing before it to change from.
    EXPECT_FALSE(film::isReshaping(16.5)) << "the first shape never reshapes";
    EXPECT_TRUE(film::isReshaping(26.1));
    EXPECT_TRUE(film::isReshaping(26.79));
    EXPECT_FALSE(film::isReshaping(26.8));
    // Raising the third argument from 0 to 1 delays the same progress by 0.14 s: 0.2 is reached
    // 0.28 s after the shape's start at 26.1 in the first case and 0.42 s after it in the second.
    EXPECT_NEAR(film::rowAppear(26.38, 26.1, 0, 0), 0.2, 1e-9);
    EXPECT_NEAR(film::rowAppear(26.52, 26.1, 1, 0), 0.2, 1e-9) << "the stagger counts within the section";

    // A tick counts as half done at about 32.65 for the first item, and the second item is past
    // half by 33.01. The pair of bounds 0.02 s apart pins that moment down without fixing the
    // shape of the curve.
    EXPECT_LT(film::todoTick(32.64, 0), 0.5);
    EXPECT_GT(film::todoTick(32.66, 0), 0.5);
    EXPECT_GT(film::todoTick(33.01, 1), 0.5);
    // Half way through, the tick is drawn near the peak of the overshoot, about a tenth larger
    // than its final size.
    EXPECT_NEAR(film::back(film::todoTick(32.65, 0)), 1.10, 0.01);
    EXPECT_EQ(film::initials(QStringLiteral("Tamsin Ollery")), QStringLiteral("TO"));
    EXPECT_EQ(film::initials(QStringLiteral("Orrin")), QStringLiteral("O"));
    // Spaces around and between words are skipped, letters are made capital and only two words
    // count, so a third one adds nothing. A single name gives a single letter.
    EXPECT_EQ(film::initials(QStringLiteral("  ana  de  la ")), QStringLiteral("AD"));

    // The change to filled falls strictly after 30.8, so the button is still unfilled at 30.8
    // itself.
    EXPECT_FALSE(film::exportButton(30.8).filled);
    EXPECT_TRUE(film::exportButton(30.81).filled);
    // The press dips to 0.92 at 31.5 and is fully released by 31.8. The pulse has not begun at
    // 31.45 and the ripple is over by 32.0, so nothing of the click remains on the button after
    // that.
    EXPECT_NEAR(film::exportButton(31.5).pressScale, 0.92, 1e-9);
    EXPECT_DOUBLE_EQ(film::exportButton(31.8).pressScale, 1);
    EXPECT_DOUBLE_EQ(film::exportButton(31.45).pulseOpacity, 0);
    EXPECT_DOUBLE_EQ(film::exportButton(32.0).rippleOpacity, 0);
    EXPECT_DOUBLE_EQ(film::exportButton(19.6).opacity, 0);
}

TEST(JourneyFilmValues, FirefliesAreFixedAndStandStillWithReduceMotion)
{
    for (int k = 1; k <= 12; ++k) {
        // The expected value repeats the formula with its factors in the same order. The large
        // multiplier magnifies a rounding difference in the sine, so regrouping them could miss
        // the few units in the last place that EXPECT_DOUBLE_EQ allows. Taking x minus its floor
        // keeps the result in 0 to 1 even when the sine is negative.
        const double x = std::sin(311.0 * k * 0.7919) * 43758.5453;
        EXPECT_DOUBLE_EQ(film::rnd(0, k), x - std::floor(x));
        EXPECT_GE(film::rnd(5, k), 0);
        EXPECT_LT(film::rnd(5, k), 1);
    }
    const QSizeF canvas(988, 720);
    EXPECT_EQ(film::firefly(0, 3, canvas, false).colour, QColor(93, 149, 253));
    EXPECT_EQ(film::firefly(4, 3, canvas, false).colour, QColor(160, 125, 251));
    for (int i = 0; i < film::kFireflyCount; ++i) {
        // With reduced motion the time has no effect on the place: at 17.0 the firefly still
        // stands on its home.
        const film::Firefly still = film::firefly(i, 17.0, canvas, true);
        EXPECT_EQ(still.centre, film::fireflyHome(i, canvas));
        const double r1 = film::rnd(i, 1);
        // The still opacity lies between 0.3 × 0.7 = 0.21 for a random value of 0 and just above
        // 0.14 × 0.7 = 0.098 as it nears 1.
        EXPECT_NEAR(still.opacity, (0.3 - 0.16 * r1 * r1) * 0.7, 1e-12);
        EXPECT_GE(still.radius, 6);
        EXPECT_LE(still.radius, 52);
        // The same index and time give the same place, so a firefly keeps no state between frames.
        // That lets the film jump back or forth and still draw the right picture.
        EXPECT_EQ(film::firefly(i, 12.5, canvas, false).centre, film::firefly(i, 12.5, canvas, false).centre);
        // A larger window moves the homes in proportion.
        EXPECT_EQ(film::fireflyHome(i, canvas * 2), film::fireflyHome(i, canvas) * 2);
    }
}

TEST(JourneyFilmValues, ProgressBarSegments)
{
    // The arguments are the number of segments, the current one, its fraction and the bar's width.
    // The first segment is current here, but with nothing filled it must not glow.
    const auto none = JourneyProgressBar::segments(7, 0, 0, 300);
    for (const auto &segment : none) {
        EXPECT_DOUBLE_EQ(segment.fill, 0);
        EXPECT_FALSE(segment.glowing);
    }
    const auto half = JourneyProgressBar::segments(7, 3, 0.5, 300);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(half[i].glowing, i == 3);
        // Segments before the current one are full, the current one is filled by the fraction and
        // those after it are empty.
        EXPECT_DOUBLE_EQ(half[i].fill, i < 3 ? half[i].width : i == 3 ? half[i].width / 2 : 0);
    }
    EXPECT_NEAR(half[1].x - half[0].x - half[0].width, 4, 1e-9);
    // An index past the last segment means all is done: everything is full and, with no current
    // segment, nothing glows.
    for (const auto &segment : JourneyProgressBar::segments(7, 9, 0.5, 300)) {
        EXPECT_DOUBLE_EQ(segment.fill, segment.width);
        EXPECT_FALSE(segment.glowing);
    }
    EXPECT_TRUE(JourneyProgressBar::segments(0, 0, 0, 300).isEmpty());
}

// A segment's fill runs to its new width linearly over 0.05 s from the width drawn; the bar's first
// state and every change under reduced motion are drawn at once.
TEST_F(JourneyFilmTest, ABarSegmentsFillRunsLinearlyToItsNewWidth)
{
    // The provider is shared by the whole process. The guard puts the default back even when an
    // assertion leaves the test early, so later tests do not inherit reduced motion.
    auto reset = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        // Each pass builds its own bar, because the rule about the first state applies only to a
        // bar that has not been given one yet.
        JourneyProgressBar bar;
        bar.resize(300, 3);
        bar.setState(7, 1, 1.0);
        auto shown = bar.shownSegments();
        ASSERT_EQ(shown.size(), 7);
        EXPECT_DOUBLE_EQ(shown[1].fill, shown[1].width) << "the first state is drawn as it is";
        EXPECT_DOUBLE_EQ(shown[2].fill, 0);

        // Segment 1 is full before and after this change, so only segment 2 has a distance to run,
        // from 0 to its full width.
        bar.setState(7, 2, 1.0);
        if (!reduced) {
            shown = bar.shownSegments();
            EXPECT_DOUBLE_EQ(shown[2].fill, 0) << "the new segment starts from the width drawn";
            EXPECT_FALSE(shown[2].glowing) << "no glow while nothing of it is filled";
            EXPECT_DOUBLE_EQ(shown[1].fill, shown[1].width) << "a segment that keeps its fill does not move";
            scheduler.advance(JourneyProgressBar::fillSeconds / 2);
            shown = bar.shownSegments();
            EXPECT_GT(shown[2].fill, 0) << "part-way the fill has grown";
            EXPECT_LT(shown[2].fill, shown[2].width) << "part-way the fill is not yet full";
            EXPECT_TRUE(shown[2].glowing) << "the current segment glows once it has a fill";
            // A change part-way starts from where the fill is drawn, going back down.
            const double partWay = shown[2].fill;
            // Two segments now run down at once: segment 2 from part-way to 0 and segment 1 from
            // full to half. Starting from the old target instead of the drawn width would make
            // segment 2 jump to full first.
            bar.setState(7, 1, 0.5);
            shown = bar.shownSegments();
            EXPECT_DOUBLE_EQ(shown[2].fill, partWay) << "a new change starts where the fill is";
            EXPECT_DOUBLE_EQ(shown[1].fill, shown[1].width);
            scheduler.advance(JourneyProgressBar::fillSeconds * 2);
            shown = bar.shownSegments();
            EXPECT_DOUBLE_EQ(shown[2].fill, 0) << "at the end the fill is the new width";
            EXPECT_DOUBLE_EQ(shown[1].fill, shown[1].width / 2);
            // Brings the animated pass back to the state the reduced pass is still in, so that the
            // checks at rest below hold for both.
            bar.setState(7, 2, 1.0);
        }
        scheduler.advance(JourneyProgressBar::fillSeconds * 2);
        shown = bar.shownSegments();
        for (int i = 0; i < 7; ++i)
            EXPECT_DOUBLE_EQ(shown[i].fill, i <= 2 ? shown[i].width : 0) << "segment " << i << " at rest";
        if (reduced) {
            // Skipping from 2 to 4 fills segment 3 in passing, so both it and the half of segment
            // 4 must show without any advance of the scheduler.
            bar.setState(7, 4, 0.5);
            shown = bar.shownSegments();
            EXPECT_DOUBLE_EQ(shown[3].fill, shown[3].width) << "reduced motion: the change is drawn at once";
            EXPECT_DOUBLE_EQ(shown[4].fill, shown[4].width / 2);
        }
    }
}

TEST_F(JourneyFilmTest, TheClockCapsStallsAndStandsWhileHeldOrInactive)
{
    JourneyFilmController controller(&model, false);
    controller.start();
    // Starting the film reports its first scene straight away, before any frame has run.
    EXPECT_EQ(infos(), QStringList{QStringLiteral("Show Onboarding Scene")});
    playTo(controller, 5.0);
    const double atFive = controller.elapsed();

    // A frame 2 s late moves the film 0.1 s only.
    clock.advance(2.0);
    // The clock is moved by itself and the frame is then ticked by hand, so a single frame sees
    // the whole 2 s gap. Uncapped, the film would skip those 2 s after a stall.
    controller.tick(clock.monotonic());
    EXPECT_NEAR(controller.elapsed(), atFive + 0.1, 1e-9);

    const double held = controller.elapsed();
    controller.holdBegan();
    scheduler.advance(3.0);
    EXPECT_DOUBLE_EQ(controller.elapsed(), held);
    controller.holdEnded();
    scheduler.advance(1.0 / 60.0);
    // The first frame after the hold adds one frame's length. If the 3 s of holding were still
    // counted, the cap would let 0.1 s through here instead of about 0.017.
    EXPECT_NEAR(controller.elapsed(), held + 1.0 / 60.0, 1e-6);

    playTo(controller, 12.0);
    const double paused = controller.elapsed();
    controller.setApplicationActive(false);
    clock.advance(30);
    scheduler.advance(1);
    EXPECT_DOUBLE_EQ(controller.elapsed(), paused) << "no frame ticks while paused";
    controller.setApplicationActive(true);
    scheduler.advance(1.0 / 60.0);
    scheduler.advance(1.0 / 60.0);
    // Only bounds are checked: the film must be moving again after two frames, and the half minute
    // away must not add more than one capped step.
    EXPECT_LE(controller.elapsed() - paused, 0.1);
    EXPECT_GT(controller.elapsed(), paused);
}

TEST_F(JourneyFilmTest, TheEndComesOnceBelowTheFilmsLength)
{
    JourneyFilmController controller(&model, false);
    controller.start();
    // Asks for more than the film has, so the loop ends by the change of stage and not by reaching
    // 40.
    playTo(controller, 40);
    EXPECT_EQ(controller.stage(), JourneyFilmController::Stage::permissions);
    EXPECT_LT(controller.elapsed(), film::kLength);
    const double ended = controller.elapsed();
    scheduler.advance(1);
    EXPECT_DOUBLE_EQ(controller.elapsed(), ended) << "no frame ticks once finished";
    EXPECT_EQ(count(QStringLiteral("Film Complete")), 1);
    // Every scene reported exactly once.
    EXPECT_EQ(count(QStringLiteral("Show Onboarding Scene")), 7);
    // The keys pressed again after the end do nothing.
    controller.continueFilm();
    controller.skipFilm();
    controller.finishFilm(QStringLiteral("Film Complete"));
    EXPECT_EQ(count(QStringLiteral("Film Complete")), 1);
    EXPECT_EQ(count(QStringLiteral("Skip To Permissions")), 0);
}

TEST_F(JourneyFilmTest, BackAndContinueJumpAndReportScenesOnce)
{
    JourneyFilmController controller(&model, false);
    controller.start();
    playTo(controller, 0.5);
    EXPECT_TRUE(controller.showsBack());
    // The Back button is already showing at 0.5 s, yet the first scene has no target, so pressing
    // it neither moves the film nor reports anything.
    controller.goBack();
    EXPECT_EQ(count(QStringLiteral("Go Back Onboarding")), 0) << "no scene before the first";

    controller.seek(10.0);
    controller.goBack();
    EXPECT_DOUBLE_EQ(controller.elapsed(), 8.4);
    // 8.7 is only 0.3 s into its scene, so Back goes to the scene before. From 10.0 it went to the
    // start of the scene it was in.
    controller.seek(8.7);
    controller.goBack();
    EXPECT_DOUBLE_EQ(controller.elapsed(), 3.1);
    EXPECT_EQ(count(QStringLiteral("Go Back Onboarding")), 2);

    controller.seek(20);
    controller.continueFilm();
    EXPECT_DOUBLE_EQ(controller.elapsed(), 23.0);
    // 36 lies in the last scene, so Continue has no later scene to go to and ends the film. It
    // still counts as a Continue, which makes two with the one from 20 to 23.0.
    controller.seek(36);
    controller.continueFilm();
    EXPECT_EQ(controller.stage(), JourneyFilmController::Stage::permissions);
    EXPECT_EQ(count(QStringLiteral("Film Complete")), 1);
    EXPECT_EQ(count(QStringLiteral("Continue Onboarding Scene")), 2);
    // Scenes 0, 1, 2, 3, 4 and 6 were on screen, each reported once.
    EXPECT_EQ(count(QStringLiteral("Show Onboarding Scene")), 6);
}

TEST_F(JourneyFilmTest, BackAndContinueEaseTheShownTimeUnlessReduceMotion)
{
    JourneyFilmController controller(&model, false);
    controller.start();
    playTo(controller, 10.0);
    const double from = controller.elapsed();
    controller.goBack();
    EXPECT_DOUBLE_EQ(controller.elapsed(), 8.4) << "the film's time jumps";
    EXPECT_DOUBLE_EQ(controller.shownElapsed(), from) << "the picture starts where it was";
    // Held: the film stands, the jump still eases and asks for frames.
    controller.holdBegan();
    int frames = 0;
    // Counts change signals, which is how a view learns that it has to repaint. They must keep
    // coming during the jump even though the film's own time is held.
    const auto connection = QObject::connect(&controller, &JourneyFilmController::elapsedChanged, [&] { ++frames; });
    scheduler.advance(0.14);
    // The picture is half way after 0.14 s, so the whole jump takes 0.28 s: from 10.0 to 8.4 it
    // shows about 9.2 here. The 0.15 s added next carries it just past the end.
    EXPECT_NEAR(controller.shownElapsed(), from + (8.4 - from) * 0.5, 1e-6) << "half way at half time";
    EXPECT_GT(frames, 0);
    scheduler.advance(0.15);
    EXPECT_DOUBLE_EQ(controller.shownElapsed(), 8.4);
    EXPECT_FALSE(controller.isEasingSeek());
    frames = 0;
    scheduler.advance(0.5);
    EXPECT_EQ(frames, 0) << "no frames once the jump has eased while held";
    QObject::disconnect(connection);
    controller.holdEnded();

    // A second jump while the first eases starts from what is shown.
    controller.continueFilm();
    // Continue from 8.4 leads to 18.6, and 0.1 s is well inside the jump, so the shown time lies
    // strictly between the two.
    scheduler.advance(0.1);
    const double between = controller.shownElapsed();
    EXPECT_GT(between, 8.4);
    EXPECT_LT(between, controller.elapsed());
    controller.continueFilm();
    // The second jump takes the shown time as its start. Starting from the first jump's target
    // would make the picture leap ahead to 18.6.
    EXPECT_NEAR(controller.shownElapsed(), between, 1e-9);

    JourneyFilmController still(&model, true);
    still.start();
    still.seek(20);
    EXPECT_DOUBLE_EQ(still.shownElapsed(), 20) << "no easing with reduce motion";
    EXPECT_FALSE(still.isEasingSeek());
}

TEST_F(JourneyFilmTest, SkipLeadsToThePermissionsStageOnceAndFinishingEndsOnboardingOnce)
{
    JourneyFilmController controller(&model, false);
    controller.start();
    playTo(controller, 4.0);
    controller.skipFilm();
    controller.skipFilm();
    EXPECT_EQ(count(QStringLiteral("Skip Onboarding Scene")), 1);
    EXPECT_EQ(count(QStringLiteral("Skip To Permissions")), 1);
    const auto events = tool->snapshot();
    // The first skip sends two events and the second sends none, so the last two captured belong
    // to it. The earlier one names the scene that was left, since 4.0 is in scene 1, and the later
    // one carries the index of the permissions step.
    const QVariantMap skip = events[events.size() - 2].second;
    EXPECT_EQ(skip.value(QStringLiteral("onboarding_step")), QStringLiteral("journey_recording"));
    EXPECT_EQ(events.last().second.value(QStringLiteral("onboarding_step_index")).toInt(), 8);

    GlobalViewModel::onboardingCompleted().setValue(true);
    // Called twice on purpose: the notification and the report must both come from the first call
    // alone.
    controller.finishPermissionsStep();
    controller.finishPermissionsStep();
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(GlobalViewModel::onboardingCompleted().value());
    EXPECT_EQ(count(QStringLiteral("Finish Permissions Step")), 1);
}

// Continue's hover look eases out over 0.2 s on entering and back on leaving; at once under reduced
// motion.
TEST_F(JourneyFilmTest, ContinuesHoverLookEasesInAndOut)
{
    JourneyOnboardingView view(&model);
    view.resize(988, 720);
    view.show();
    auto *film = view.findChild<JourneyFilmView *>(QStringLiteral("journeyFilm"));
    ASSERT_TRUE(film);
    QWidget *button = film->findChild<QWidget *>(QStringLiteral("journeyContinue"));
    ASSERT_TRUE(button);
    const double d = JourneyFilmView::continueHoverDuration;
    // Sends the event straight to the button, so the result does not depend on where the real
    // pointer is. Sending is synchronous, so an event on the stack is enough.
    const auto send = [&](QEvent::Type type) {
        QEvent event(type);
        QCoreApplication::sendEvent(button, &event);
    };
    send(QEvent::Enter);
    // Entering only starts the easing. The look is still at 0 until the scheduler moves.
    EXPECT_EQ(film->continueHover(), 0.0);
    scheduler.advance(d / 2);
    EXPECT_GT(film->continueHover(), 0.5) << "the look eases out: most of the way in its first half";
    EXPECT_LT(film->continueHover(), 1.0);
    // The extra frame makes sure that one falls at or after the end, whatever the rounding of the
    // two halves.
    scheduler.advance(d / 2 + 1.0 / 60);
    EXPECT_EQ(film->continueHover(), 1.0);
    send(QEvent::Leave);
    scheduler.advance(d + 1.0 / 60);
    EXPECT_EQ(film->continueHover(), 0.0);
    // The provider is changed while the view is alive, so the button has to ask for it when the
    // pointer enters and not keep an answer from its construction.
    WindowAdditions::setReducedMotionProvider([] { return true; });
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    send(QEvent::Enter);
    EXPECT_EQ(film->continueHover(), 1.0) << "reduced motion shows the hover look at once";
}

TEST_F(JourneyFilmTest, TheViewsKeysGoWithTheFilm)
{
    // Text sizes follow the application font, so it is set before the view is built and lays
    // itself out.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    JourneyOnboardingView view(&model);
    view.resize(988, 720);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, test::kHangGuardMs));
    ASSERT_NE(view.findChild<JourneyFilmView *>(QStringLiteral("journeyFilm")), nullptr);
    EXPECT_FALSE(view.findChild<JourneyFilmView *>(QStringLiteral("journeyFilm"))
                         ->findChild<QWidget *>(QStringLiteral("journeyBack"))
                         ->isVisible())
            << "no Back before 0.2 s";
    // Its chevron alone says nothing to a screen reader.
    QAccessibleInterface *back
            = QAccessible::queryAccessibleInterface(view.findChild<JourneyFilmView *>(QStringLiteral("journeyFilm"))
                                                            ->findChild<QWidget *>(QStringLiteral("journeyBack")));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text(QAccessible::Name), QStringLiteral("Back"));
    // Escape during the film acts as Skip. The stage changes at once, but the film's view goes
    // away a little later, which is why the next step waits for it.
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(view.controller().stage(), JourneyFilmController::Stage::permissions);
    ASSERT_TRUE(test::waitUntil([&] { return view.findChild<JourneyFilmView *>(QStringLiteral("journeyFilm")) == nullptr; }, 1000));
    // With the film gone its keys have no effect, so the count of skips stays at 1.
    QTest::keyClick(&view, Qt::Key_Escape);
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(count(QStringLiteral("Skip To Permissions")), 1);
    ASSERT_NE(test::liveChild<OnboardingStepFrame>(&view, QStringLiteral("onboardingStepFrame_permissions")), nullptr);
    // The film's progress bar must not be carried over into the permissions step.
    EXPECT_EQ(test::liveChild<OnboardingStepFrame>(&view, QStringLiteral("onboardingStepFrame_permissions"))->findChild<JourneyProgressBar *>(QStringLiteral("journeyProgressBar")), nullptr);
    test::liveChild<OnboardingStepFrame>(&view, QStringLiteral("onboardingStepFrame_permissions"))->findChild<PrimaryButton *>(QStringLiteral("onboardingContinue"))->click();
    EXPECT_EQ(completed, 1);
}

// A 1280 by 800 screen at a scale of 1.5 holds about 853 by 499 points under the window's menu bar,
// at a scale of 2 about 640 by 360: the permissions stage's rows keep the height of their two lines
// (pressed together their texts overlapped and the last row's was cut), and its controls stay
// inside the window, where the stage scrolls when even its least room above the rows is too much.
class JourneyFilmLowWindow : public JourneyFilmTest, public ::testing::WithParamInterface<QSize>
{
};

TEST_P(JourneyFilmLowWindow, ThePermissionsStageFitsALowWindow)
{
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    const QString folder = QDir::currentPath() + QStringLiteral("/rendered/onboarding/small-window");
    QDir().mkpath(folder);
    // Held to the window's size as the main window holds it, not grown to the view's own least size.
    QWidget host;
    host.setFixedSize(GetParam());
    // The host owns the view and deletes it when it goes out of scope, which is before the
    // fixture's model is destroyed. The view's pointer to the model therefore stays valid for its
    // whole life.
    JourneyOnboardingView &view = *new JourneyOnboardingView(&model, &host);
    view.setGeometry(host.rect());
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, test::kHangGuardMs));
    QTest::keyClick(&view, Qt::Key_Escape);
    // Waits for both halves of the change, the new frame being there and the film being gone,
    // because measuring during the handover would catch a layout that is still moving.
    ASSERT_TRUE(test::waitUntil([&] { return test::liveChild<OnboardingStepFrame>(&view, QStringLiteral("onboardingStepFrame_permissions")) != nullptr && view.findChild<JourneyFilmView *>(QStringLiteral("journeyFilm")) == nullptr; }, 4000));
    QCoreApplication::processEvents();
    OnboardingStepFrame *frame = test::liveChild<OnboardingStepFrame>(&view, QStringLiteral("onboardingStepFrame_permissions"));
    for (QLabel *label : frame->findChildren<QLabel *>()) {
        // Visibility is asked relative to the view, so labels scrolled out of sight are still
        // measured and only hidden or empty ones are passed over.
        if (!label->isVisibleTo(&view) || label->text().isEmpty())
            continue;
        // A wrapping label needs a height that depends on the width it was given, so its size hint
        // would be the wrong measure. Labels that do not wrap have no such height and use the
        // hint.
        const int needs = label->hasHeightForWidth() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_GE(label->height(), needs) << label->text().toStdString();
    }
    for (QAbstractButton *button : frame->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(&view))
            continue;
        // Scrolled into sight, as a person scrolls to it or reaches it with Tab.
        for (QWidget *up = button->parentWidget(); up; up = up->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                scroll->ensureWidgetVisible(button, 0, 0);
                break;
            }
        // Lets the scrolling take effect before the place is measured. Other pending events run
        // here too, which is why visibility is asked again below.
        QCoreApplication::processEvents();
        // A row's Allow gives way to its Enabled once the permission's answer comes.
        if (!button->isVisible())
            continue;
        const QRect place(button->mapTo(&view, QPoint(0, 0)), button->size());
        EXPECT_TRUE(view.rect().contains(place)) << button->text().toStdString();
        // Lying inside the view is not enough, because the scroll area may still clip the button.
        // Its visible region shows whether any part of it is really on screen.
        EXPECT_FALSE(button->visibleRegion().isEmpty()) << button->text().toStdString() << " is out of sight";
    }
    auto *stage = view.findChild<QWidget *>(QStringLiteral("journeyPermissionsStage"));
    ASSERT_TRUE(stage);
    // The stage fades in over 0.45 s on the shared clock: part-way half-way, in at the end.
    const double fade = JourneyOnboardingView::permissionsFadeSeconds;
    const auto opacity = [&] { return Motion::opacity(stage); };
    scheduler.advance(fade / 2);
    EXPECT_GT(opacity(), 0.0) << "the stage should be part-way in";
    EXPECT_LT(opacity(), 1.0) << "the stage should be part-way in";
    scheduler.advance(fade / 2 + 1.0 / 60);
    // The opacity effect has to be removed at the end, not merely left at 1: a widget that keeps a
    // graphics effect is still drawn through it.
    ASSERT_EQ(stage->graphicsEffect(), nullptr) << "the stage should have faded in";
    // The view must accept the size it was given, even where its content would like more.
    EXPECT_EQ(view.size(), host.size());
    EXPECT_TRUE(host.grab().save(folder + QStringLiteral("/journey-permissions-%1x%2.png").arg(GetParam().width()).arg(GetParam().height())));
}

INSTANTIATE_TEST_SUITE_P(Screens, JourneyFilmLowWindow, ::testing::Values(QSize(853, 499), QSize(640, 360)));

// In a window lower than the stage (1920 by 1080 at a scale of 2 leaves 958 by 527; 1280 by 800
// at 1.5 about 853 by 500) every scene ends above its caption: the cards covered the top half of
// the title. The title's rectangle holds its white letters on the dark backdrop, never a card.
TEST_F(JourneyFilmTest, EverySceneLeavesItsTitleFreeInALowWindow)
{
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    const QString folder = QDir::currentPath() + QStringLiteral("/rendered/onboarding/film");
    QDir().mkpath(folder);
    for (const QSize size : {QSize(958, 527), QSize(853, 500), QSize(988, 720)}) {
        for (const JourneyFilm::Scene &scene : JourneyFilm::scenes()) {
            // Late in the scene: its cards are in, the caption at rest.
            const double t = scene.end - 0.6;
            const QRectF area(QPointF(0, 0), QSizeF(size));
            // A new QImage holds undefined pixels. paintFrame has to cover the whole area, or the
            // count below would read leftovers.
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            JourneyFilmView::paintFrame(painter, area, t, false);
            painter.end();
            const QString name = QStringLiteral("low-window-%1x%2-%3").arg(size.width()).arg(size.height()).arg(t, 0, 'f', 1);
            EXPECT_TRUE(image.save(folder + u'/' + name + QStringLiteral(".png")));
            const QRect title = JourneyFilmView::captionLayout(area, t).titleRect.toAlignedRect();
            // A card is light all over; letters leave most of their rectangle dark.
            qint64 light = 0;
            // QRect's bottom and right are the last row and column inside it, so these inclusive
            // loops visit width × height pixels, the same number the share is divided by.
            for (int y = title.top(); y <= title.bottom(); ++y)
                for (int x = title.left(); x <= title.right(); ++x)
                    light += QColor(image.pixel(x, y)).lightness() > 150 ? 1 : 0;
            const double share = double(light) / (qint64(title.width()) * title.height());
            // For a title of 400 by 40, 16000 pixels, this allows fewer than 3200 light ones. The
            // letters stay under that, while a card across the title would go far over it.
            EXPECT_LT(share, 0.2) << name.toStdString() << ": " << share * 100 << "% of the title's rectangle is light"
                                  << " (a scene over it)";
        }
    }
}

// The meeting's stacked avatars overlap, but no circle lies over the initials of the one before it,
// in the film's own font and in a larger one (a desktop's font at a scale of 2 runs wider).
TEST_F(JourneyFilmTest, TheStackedAvatarsLeaveEachOthersInitialsInView)
{
    // The application font is shared by the process, so it is kept here and put back at the end.
    const QFont before = QApplication::font();
    for (const QString &family : {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono")}) {
        QApplication::setFont(QFont(family, 10));
        // Asked for again under each font, because the rectangles of the initials depend on the
        // width of the text.
        const QList<film::StripAvatar> avatars = film::meetingStripAvatars();
        ASSERT_EQ(avatars.size(), 4);
        for (qsizetype i = 1; i < avatars.size(); ++i) {
            // Together with the next check this leaves a narrow band for each circle's left edge:
            // past the previous initials, but before the previous circle ends.
            EXPECT_GT(avatars[i].circle.left(), avatars[i - 1].initials.right())
                    << family.toStdString() << ": " << avatars[i].text.toStdString() << " covers "
                    << avatars[i - 1].text.toStdString();
            EXPECT_LT(avatars[i].circle.left(), avatars[i - 1].circle.right()) << "the avatars no longer stack";
            EXPECT_TRUE(avatars[i].circle.contains(avatars[i].initials)) << avatars[i].text.toStdString();
        }
    }
    QApplication::setFont(before);
}

TEST_F(JourneyFilmTest, RendersTheStageAtTheFilmsMoments)
{
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    const QString folder = QDir::currentPath() + QStringLiteral("/rendered/onboarding/film");
    QDir().mkpath(folder);
    // The picture itself is not compared with anything: the test fails only when an image cannot
    // be written.
    for (double t : {0.5, 3.0, 3.7, 4.0, 5.2, 5.45, 10.0, 11.0, 11.9, 12.0, 12.5, 13.6, 15.0, 17.0, 18.15, 20.0, 23.6, 24.0, 25.2, 26.5,
                     31.5, 31.75, 32.2, 32.9, 33.2, 34.4, 36.5, 38.0}) {
        QImage image(988, 720, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        JourneyFilmView::paintFrame(painter, QRectF(0, 0, 988, 720), t, false);
        painter.end();
        // Two decimals keep close moments such as 5.20 and 5.45 exact in the file names.
        EXPECT_TRUE(image.save(folder + QStringLiteral("/stage-%1.png").arg(t, 0, 'f', 2)));
    }
    QImage still(988, 720, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&still);
    // At 3.0 the camera normally stands at its full zoom of 1.03, so this picture and the ordinary
    // one at 3.0 show the difference clearly.
    JourneyFilmView::paintFrame(painter, QRectF(0, 0, 988, 720), 3.0, true);
    painter.end();
    EXPECT_TRUE(still.save(folder + QStringLiteral("/stage-3.0-reduce-motion.png")));
    // The copilot capsule draws the same with reduce motion: only the camera and the fireflies differ.
    QImage capsule(988, 720, QImage::Format_ARGB32_Premultiplied);
    QPainter capsulePainter(&capsule);
    JourneyFilmView::paintFrame(capsulePainter, QRectF(0, 0, 988, 720), 13.6, true);
    capsulePainter.end();
    EXPECT_TRUE(capsule.save(folder + QStringLiteral("/stage-13.6-reduce-motion.png")));
    // A larger window: the film group stays 988 × 720 in the middle.
    QImage large(1280, 860, QImage::Format_ARGB32_Premultiplied);
    QPainter largePainter(&large);
    // In 1280 by 860 the group begins at (1280 - 988) / 2 = 146 across and (860 - 720) / 2 = 70
    // down.
    JourneyFilmView::paintFrame(largePainter, QRectF(0, 0, 1280, 860), 1.5, false);
    largePainter.end();
    EXPECT_TRUE(large.save(folder + QStringLiteral("/stage-1.5-large-window.png")));
}
