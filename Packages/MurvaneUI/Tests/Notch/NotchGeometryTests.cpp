// The island's numbers: screen metrics and policy, layout sizes and frames, the outline, transitions,
// the level meter and the flow layout.
#include "MurvaneUI/Notch/NotchFlowLayout.h"
#include "MurvaneUI/Notch/NotchIslandShape.h"
#include "MurvaneUI/Notch/NotchLayout.h"
#include "MurvaneUI/Notch/NotchPanelLayout.h"
#include "MurvaneUI/Notch/NotchWaveMeter.h"

#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace murvane {
namespace {

using P = NotchLayout::Presentation;

// A plain screen: frame and a menu-bar band of the given height.
NotchScreenMetrics plainScreen(double band, QRectF frame = QRectF(0, 0, 1440, 900))
{
    // These screen rectangles have y growing upwards: the visible area keeps the frame's y and
    // loses `band` at its far end, so a band of 24 on a 900-point screen lies between y 876 and
    // 900.
    return NotchScreenMetrics(frame, QRectF(frame.x(), frame.y(), frame.width(), frame.height() - band));
}

// A screen with a camera housing between x 640 and 800, `notchHeight` high.
NotchScreenMetrics notchScreen(double notchHeight, double band)
{
    const QRectF frame(0, 0, 1440, 900);
    // The last two rectangles are the strips left and right of the housing. The notch is not
    // passed in itself; it has to be found as the gap between them, from 640 to 800.
    return NotchScreenMetrics(frame, QRectF(0, 0, 1440, 900 - band), notchHeight, QRectF(0, 900 - notchHeight, 640, notchHeight),
                              QRectF(800, 900 - notchHeight, 640, notchHeight));
}

TEST(NotchScreenMetrics, NotchNeedsSafeAreaAndSeparateAreas)
{
    const QRectF frame(0, 0, 1440, 900);
    const QRectF visible(0, 0, 1440, 868);
    // A safe area of 0 rules out a notch even though the strips leave a gap of 160 points.
    EXPECT_FALSE(NotchScreenMetrics(frame, visible, 0, QRectF(0, 868, 640, 32), QRectF(800, 868, 640, 32)).hasNotch());
    // Here the safe area is there but the strips meet at x 700, so the gap has no width and there
    // is no notch either.
    EXPECT_FALSE(NotchScreenMetrics(frame, visible, 32, QRectF(0, 868, 700, 32), QRectF(700, 868, 740, 32)).hasNotch());
    const auto metrics = notchScreen(32, 37);
    ASSERT_TRUE(metrics.hasNotch());
    // The gap gives x 640 and width 160. The y is 900 - 32 = 868 because the notch hangs from the
    // upper edge, and the menu bar's 37 plays no part in it.
    EXPECT_EQ(*metrics.notch, QRectF(640, 868, 160, 32));
    EXPECT_EQ(metrics.centerX(), 720);
}

TEST(NotchScreenMetrics, BandHeights)
{
    // With a notch the band is the taller of menu bar and notch: 37 against 32 gives 37, and 38
    // against 37 gives 38.
    EXPECT_EQ(notchScreen(32, 37).bandHeight(), 37);
    EXPECT_EQ(notchScreen(38, 37).bandHeight(), 38);
    // Without a notch a missing menu bar gives 30, and any other height is held between 24 and 34,
    // so 20 becomes 24 and 40 becomes 34.
    const std::pair<double, double> plain[] = {{0, 30}, {20, 24}, {24, 24}, {25, 25}, {34, 34}, {40, 34}};
    for (auto [menuBar, band] : plain)
        EXPECT_EQ(plainScreen(menuBar).bandHeight(), band) << menuBar;
    // The visible area is 20 points taller than the frame here. The difference of -20 must come
    // out as 0, not as a negative menu bar.
    EXPECT_EQ(NotchScreenMetrics(QRectF(0, 0, 100, 100), QRectF(0, 0, 100, 120)).menuBarHeight, 0);
}

TEST(NotchScreenPolicy, ChoosesTheScreen)
{
    // Screen b lies to the right of a, and c to its left with negative x, so the choice cannot
    // lean on coordinates being positive.
    const QRectF a(0, 0, 1440, 900), b(1440, 0, 1920, 1080), c(-1280, 0, 1280, 1024);
    using I = NotchScreenPolicy::Inputs;
    struct Case
    {
        const char *name;
        I inputs;
        std::optional<QRectF> expected;
    };
    // The first three fields are the current screen, the front window's and the pointer's; after
    // the list of available screens come the interaction flag, the clicked screen and the chosen
    // one. An expected nullopt means that the island stays where it is, which covers both "nothing
    // better" and "the candidate is already current".
    const Case cases[] = {
        {"chosen and already there", I{a, {}, b, a, {a, b}, false, {}, a}, std::nullopt},
        {"chosen elsewhere wins over interaction", I{a, {}, {}, a, {a, b}, true, {}, b}, b},
        {"chosen gone: ordinary order", I{a, {}, b, a, {a, b}, false, {}, c}, b},
        {"interacting stays although clicked elsewhere", I{a, {}, {}, a, {a, b}, true, b, {}}, std::nullopt},
        {"current gone and nothing left", I{a, {}, {}, {}, {}, false, {}, {}}, std::nullopt},
        {"pointer on another screen", I{a, {}, b, a, {a, b}, false, {}, {}}, b},
        {"click beats front window", I{a, c, b, a, {a, b, c}, false, b, {}}, b},
        {"front window beats pointer", I{a, c, b, a, {a, b, c}, false, {}, {}}, c},
        {"candidate is current", I{a, a, {}, a, {a, b}, false, {}, {}}, std::nullopt},
        {"no current: first available", I{{}, {}, {}, {}, {b, a}, false, {}, {}}, b},
        {"current disconnected: candidate even while interacting", I{c, {}, {}, a, {a, b}, true, {}, {}}, a},
        {"unavailable click skipped", I{a, {}, {}, a, {a, b}, false, c, {}}, std::nullopt},
    };
    for (const Case &test : cases)
        EXPECT_EQ(NotchScreenPolicy::target(test.inputs), test.expected) << test.name;
}

TEST(NotchLayout, SizesWithoutNotch)
{
    const auto m = plainScreen(0); // band 30
    // The timer's width comes from measured text and depends on the font, so the minimized row is
    // built from the same measurement instead of a fixed number.
    const double t11 = NotchLayout::cachedTimerWidth(false, true);
    struct Case
    {
        P presentation;
        bool hours;
        QSizeF size;
        double radius;
    };
    // The heights build on the band of 30: hover adds 52 to make 82, and expanded adds a further
    // 500 for the body to make 582. The banner adds 64 and the stopped card 56.
    const Case cases[] = {
        {P::hidden, false, {24, 0}, 14},    {P::collapsed, false, {150, 30}, 14}, {P::collapsed, true, {172, 30}, 14},
        {P::minimized, false, {t11 + 40, 16}, 9}, {P::hover, true, {620, 82}, 24}, {P::expanded, false, {620, 582}, 24},
        {P::banner, false, {600, 94}, 24},  {P::stopped, false, {600, 86}, 24},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NotchLayout::size(c.presentation, m, c.hours), c.size) << "presentation " << int(c.presentation);
        EXPECT_EQ(NotchLayout::cornerRadius(c.presentation, m), c.radius);
        EXPECT_EQ(NotchLayout::centerOffset(c.presentation, m, c.hours), 0);
    }
    // The footprint of a minimized pill is the collapsed size, 150 by 30, and not the smaller size
    // drawn for it.
    EXPECT_EQ(NotchLayout::footprint(P::minimized, m, false), QSizeF(150, 30));
    // The panel is the expanded island of 620 by 582 plus 88 in width and 44 in height.
    EXPECT_EQ(NotchLayout::panelSize(m), QSizeF(708, 626));
    // The minimized row uses t11 on both sides, so it would still pass with a width of zero; this
    // check closes that gap.
    EXPECT_GT(t11, 20) << "the small timer text is measured, not zero";
}

// The expanded island keeps its 500-point body where the screen has room for it; on a lower screen
// (a 1280 by 800 one at a scale of 1.5 is 533 points high) the body gives way, so that the panel,
// its shadow margin included, ends at the screen's bottom edge, and the composer at the body's foot
// stays on the screen; never below 240 points.
TEST(NotchLayout, TheExpandedIslandFitsALowScreen)
{
    // The body is the screen height less 30 for the band, 52 for the row above the body and 44 for
    // the margin, held between 240 and 500. So 533 gives 407, 626 gives exactly 500, and 300 would
    // give 174 but stops at 240.
    const struct
    {
        double height;
        double body;
    } cases[] = {{900, 500}, {626, 500}, {533, 407}, {400, 274}, {300, 240}};
    for (const auto &c : cases) {
        const NotchScreenMetrics m = plainScreen(30, QRectF(0, 0, 853, c.height));
        EXPECT_EQ(NotchLayout::expandedBodyHeight(m), c.body) << c.height;
        EXPECT_EQ(NotchLayout::size(P::expanded, m, false), QSizeF(620, 30 + 52 + c.body)) << c.height;
        // At the lower limit the panel needs 30 + 52 + 240 + 44 = 366 points and cannot fit a
        // screen of 300, so only the taller screens are checked for fit.
        if (c.body > 240) {
            const QRectF panel = NotchLayout::panelFrame(m);
            // QRectF::top() is the smaller y, and with y growing upwards that is the panel's lower
            // edge on the screen.
            EXPECT_GE(panel.top(), 0) << c.height << ": the panel's foot is on the screen";
            EXPECT_LE(panel.bottom(), c.height) << c.height;
        }
    }
}

TEST(NotchLayout, SizesWithNotch)
{
    const auto m = notchScreen(32, 37);
    const double t14 = NotchLayout::cachedTimerWidth(false, false);
    const double t14h = NotchLayout::cachedTimerWidth(true, false);
    // Hidden on a notched screen means exactly as large as the notch, so the island vanishes
    // behind it instead of shrinking to no height.
    EXPECT_EQ(NotchLayout::size(P::hidden, m, false), QSizeF(160, 32));
    EXPECT_EQ(NotchLayout::cornerRadius(P::hidden, m), 10);
    // The width is the notch, 44 points on its left, and the timer with 52.5 more on its right.
    // The height is the band of 37, not the notch's 32.
    EXPECT_EQ(NotchLayout::size(P::collapsed, m, false), QSizeF(160 + 44 + t14 + 52.5, 37));
    EXPECT_EQ(NotchLayout::size(P::minimized, m, false), NotchLayout::size(P::collapsed, m, false));
    EXPECT_EQ(NotchLayout::cornerRadius(P::minimized, m), 14);
    // The two sides differ in width, so the island's centre moves by half the difference; without
    // that shift the gap between them would not lie over the notch.
    EXPECT_EQ(NotchLayout::centerOffset(P::collapsed, m, false), (t14 + 52.5 - 44) / 2);
    EXPECT_EQ(NotchLayout::centerOffset(P::minimized, m, false), 0);
    EXPECT_EQ(NotchLayout::size(P::collapsed, m, true).width() - NotchLayout::size(P::collapsed, m, false).width(), t14h - t14);
    EXPECT_GT(t14h, t14);
}

TEST(NotchLayout, PanelFrameStaysOnScreenUnlessWider)
{
    const auto centred = plainScreen(24);
    // Half of 708 is 354, which centres the panel on 720. The height is 24 + 52 + 500 + 44 = 620,
    // measured down from the upper edge at 900.
    EXPECT_EQ(NotchLayout::panelFrame(centred), QRectF(720 - 354, 900 - 620, 708, 620));
    // A notch near the left edge: the panel is pushed inside, the island stays over the notch.
    const QRectF frame(0, 0, 1440, 900);
    // The notch runs from 100 to 200, so its centre is 150. A centred panel would start at 150 -
    // 354 = -204, and it is held at 0 instead.
    const NotchScreenMetrics edge(frame, QRectF(0, 0, 1440, 870), 30, QRectF(0, 870, 100, 30), QRectF(200, 870, 1240, 30));
    EXPECT_EQ(NotchLayout::panelFrame(edge).x(), 0);
    NotchPanelLayout layout(edge);
    // This centre is counted from the panel's left edge. With the panel at 0 it is 150, not the
    // usual 354, which keeps the island over the notch.
    EXPECT_EQ(layout.centerX(), 150);
    // A screen narrower than the panel: centred, not clamped.
    const auto narrow = plainScreen(24, QRectF(100, 0, 600, 800));
    // The screen spans 100 to 700 and its centre is 400. A panel of 708 sticks out on both sides
    // whatever is done, so it starts at 46, left of the screen.
    EXPECT_EQ(NotchLayout::panelFrame(narrow).x(), 400 - 354);
    // The offset of 5 is added to the centre at 720, and a width of 0 is allowed: the frame then
    // starts at the centre itself, and its y is 900 - 30.
    EXPECT_EQ(NotchLayout::islandFrame(0, 30, 5, centred), QRectF(725, 870, 0, 30));
}

TEST(NotchPanelLayout, NotifiesOnlyRealChanges)
{
    NotchPanelLayout layout(plainScreen(24));
    EXPECT_EQ(layout.centerX(), 354);
    EXPECT_EQ(layout.panelSize(), QSizeF(708, 620));
    QSignalSpy spy(&layout, &NotchPanelLayout::changed);
    // Equal metrics must not emit, even though they come in a newly built object.
    layout.update(plainScreen(24));
    EXPECT_EQ(spy.count(), 0);
    layout.update(plainScreen(30));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(layout.panelSize(), QSizeF(708, 626));
}

TEST(NotchIslandShape, EmptyAndClampedOutlines)
{
    // A width of 0.9 or a height of 0.4 already counts as nothing to draw. The fields run centre,
    // width, height, radius, then flare, bulge, and the ripple's size and phase.
    EXPECT_TRUE(NotchIslandShape::path({100, 0.9, 30, 10}).isEmpty());
    EXPECT_TRUE(NotchIslandShape::path({100, 100, 0.4, 10}).isEmpty());
    // Flares: limited by H - r (20), and at most 24.
    const auto low = NotchIslandShape::path({100, 60, 30, 10, 40});
    // The body's left edge is 100 - 60 / 2 = 70, and the flare reaches out beyond it. The 40 asked
    // for is cut to 30 - 10 = 20 here; the taller island below has 190 to spare and meets the cap
    // of 24.
    EXPECT_EQ(low.boundingRect().left(), 70 - 20);
    const auto tall = NotchIslandShape::path({100, 60, 200, 10, 40});
    EXPECT_EQ(tall.boundingRect().left(), 70 - 24);
    // An oversized radius shrinks to half the width; a negative one gives square corners.
    const auto square = NotchIslandShape::path({100, 60, 30, -5});
    // The point lies half a unit inside the corner, so even a small rounding would leave it
    // outside the path.
    EXPECT_TRUE(square.contains(QPointF(70.5, 29.5)));
    const auto round = NotchIslandShape::path({100, 60, 100, 500});
    // The radius becomes 30, with the arc's centre at (100, 70). The point is about 41 away from
    // that centre, so it must lie outside.
    EXPECT_FALSE(round.contains(QPointF(71, 99)));
}

TEST(NotchIslandShape, BulgeAndRipple)
{
    // bulge 1 on 620 × 100 with radius 24: the middle of the bottom edge sags 16 below H.
    const auto sag = NotchIslandShape::path({400, 620, 100, 24, 0, 1});
    EXPECT_NEAR(sag.boundingRect().bottom(), 116, 0.01);
    const auto bowed = NotchIslandShape::path({400, 620, 100, 24, 0, -1});
    // The ends of the edge stay at 100 while its middle rises, so the bounding box still ends at
    // 100 and shows only that nothing sags below.
    EXPECT_NEAR(bowed.boundingRect().bottom(), 100, 0.01) << "a negative bulge bows upwards";
    // A ripple of exactly 0.05 is not drawn: the edge stays one straight line.
    const auto flat = NotchIslandShape::path({400, 620, 100, 24, 0, 0, 0.05, 1});
    const auto waved = NotchIslandShape::path({400, 620, 100, 24, 0, 0, 4, 1});
    EXPECT_LT(flat.elementCount(), waved.elementCount());
    EXPECT_NEAR(flat.boundingRect().bottom(), 100, 0.01);
}

TEST(NotchIslandShape, LowerEdgeFollowsTheOutline)
{
    // The lowest filled point of each column, found on the path itself.
    const auto pathBottom = [](const QPainterPath &path, double x) {
        // Bisection keeps `low` inside the fill and `high` outside it, which needs 1000 to be
        // deeper than every case and each column to be filled without gaps. Forty halvings narrow
        // 1000 to about a billionth.
        double low = 0, high = 1000;
        if (!path.contains(QPointF(x, 0.01)))
            return std::numeric_limits<double>::quiet_NaN();
        for (int i = 0; i < 40; ++i) {
            const double mid = (low + high) / 2;
            (path.contains(QPointF(x, mid)) ? low : high) = mid;
        }
        return low;
    };
    const NotchIslandGeometry cases[] = {
        {300, 600, 116, 24, 0, 0, 0, 0},      // a card at rest
        {300, 600, 116, 24, 7, 0.9, 0, 0},    // growing: sagging
        {300, 600, 116, 24, 5, -0.7, 0, 0},   // shrinking: bowed up
        {300, 600, 300, 60, 8, 0.4, 3.5, 2},  // retracting: rippling
        {300, 150, 30, 14, 0, 0, 0, 0},       // the pill
        {300, 20, 30, 40, 0, 0, 0, 0},        // a radius wider than the island
    };
    for (const NotchIslandGeometry &g : cases) {
        const QPainterPath path = NotchIslandShape::path(g);
        // The fractions crowd towards both ends to catch the corners: on a width of 600, 0.003 is
        // 1.8 points and 0.02 is 12 points from the side, both within a radius of 24.
        for (double f : {0.003, 0.02, 0.1, 0.3, 0.5, 0.77, 0.95, 0.997}) {
            const double x = g.centerX - g.width / 2 + f * g.width;
            EXPECT_NEAR(NotchIslandShape::bottomEdge(g, x), pathBottom(path, x), 0.3) << g.width << "x" << g.height << " at " << f;
        }
        // One point outside the body gives NaN, also for the cases whose flares carry the outline
        // past the body's sides.
        EXPECT_TRUE(std::isnan(NotchIslandShape::bottomEdge(g, g.centerX - g.width / 2 - 1)));
        EXPECT_TRUE(std::isnan(NotchIslandShape::bottomEdge(g, g.centerX + g.width / 2 + 1)));
    }
}

TEST(NotchTransition, Kinds)
{
    using K = NotchTransition::Kind;
    const QSizeF s(100, 30);
    struct Case
    {
        P from, to;
        QSizeF a, b;
        K kind;
    };
    // Equal sizes show the rows where the presentations alone decide. The banner row is taller by
    // 3.3 yet counts as shrinking, since 600 × 103.3 = 61,980 is less area than 620 × 100 =
    // 62,000. A height gain of only 0.001 at the same width is no change.
    const Case cases[] = {
        {P::hidden, P::minimized, s, s, K::emerge},   {P::minimized, P::minimized, s, s, K::retract},
        {P::collapsed, P::hidden, s, s, K::retract},  {P::hidden, P::hidden, s, s, K::none},
        {P::minimized, P::hover, s, s, K::emerge},    {P::expanded, P::banner, {620, 100}, {600, 103.3}, K::shrink},
        {P::hover, P::expanded, {620, 100}, {620, 100.001}, K::none}, {P::collapsed, P::hover, s, {620, 82}, K::grow},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NotchTransition(3, c.from, c.to, c.a, c.b).kind, c.kind)
                << "presentation " << int(c.from) << " -> " << int(c.to);
    EXPECT_EQ(NotchTransition(9, P::hidden, P::collapsed, s, s).id, 9);
}

TEST(NotchWaveMeter, Normalising)
{
    // The scale is in decibels: 0.00178 is about -55 dB and gives 0, and each dB above that adds
    // 1/45. So 0.1, which is -20 dB, gives 35/45, and everything from -10 dB up gives 1. NaN
    // counts as silence and infinity as full level.
    const std::pair<float, double> cases[] = {{0, 0}, {-0.5f, 0}, {0.00178f, 0}, {1, 1}, {0.1f, 35.0 / 45}, {2, 1},
                                              {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 1}};
    for (auto [amplitude, expected] : cases)
        EXPECT_NEAR(NotchWaveMeter::normalized(amplitude), expected, 1e-3) << amplitude;
}

TEST(NotchWaveMeter, SmoothingRisesFastFallsSlowly)
{
    NotchWaveMeter meter;
    meter.update(1, 1.0 / 30);
    // One step of a thirtieth of a second covers 55% of the way up but only 12% of the way down,
    // so from 1 the level falls to 0.88.
    EXPECT_NEAR(meter.level, 0.55, 1e-9);
    meter.level = 1;
    meter.update(0, 1.0 / 30);
    EXPECT_NEAR(meter.level, 0.88, 1e-9);
    const double before = meter.level;
    meter.update(0, 0);
    EXPECT_EQ(meter.level, before);
    const double phase = meter.phase;
    // A negative step turns the phase back by the same 0.2, while the level must not be smoothed
    // with negative time.
    meter.update(0, -0.2);
    EXPECT_EQ(meter.level, before) << "a date before the last one leaves the level";
    EXPECT_NEAR(meter.phase, phase - 0.2, 1e-12);
}

TEST(NotchWaveMeter, NaNLevelsCountAsSilenceAndDoNotStick)
{
    NotchWaveMeter meter;
    meter.update(1, 0.1);
    // Each level is worked out from the one before it, so a single NaN let through would stay in
    // the meter for good.
    meter.update(std::numeric_limits<float>::quiet_NaN(), 1.0 / 30);
    EXPECT_FALSE(std::isnan(meter.level));
    meter.update(1, 0.1);
    // A fixed 55% step would only climb from 0.48 to about 0.77, so passing 0.9 also shows that
    // the smoothing takes the 0.1 s into account.
    EXPECT_GT(meter.level, 0.9) << "the meter follows real levels again at once";
    for (double fraction : meter.barLevels())
        EXPECT_FALSE(std::isnan(fraction));
}

TEST(NotchWaveMeter, BarsRestAtAQuarterAndStayInRange)
{
    NotchWaveMeter meter;
    for (double f : meter.barLevels())
        EXPECT_EQ(f, 0.25);
    meter.level = 1;
    for (int step = 0; step < 100; ++step) {
        meter.phase = step * 0.037;
        for (double f : meter.barLevels()) {
            // At full level the bars move between 0.25 + 0.75 × 0.44 = 0.58 and 1 as the phase
            // runs; the 1e-9 leaves room for rounding.
            EXPECT_GE(f, 0.25 + 0.75 * 0.44 - 1e-9);
            EXPECT_LE(f, 1.0);
        }
    }
}

// A level source that returns whatever the test last put into `level`.
class FixedLevel final : public NotchAudioLevelProviding
{
public:
    float currentLevel() override { return level; }
    float level = 0;
};

TEST(NotchWaveform, SamplingCapsPausesAndHonoursReducedMotion)
{
    NotchWaveMeter meter;
    FixedLevel provider;
    provider.level = 1;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'000'000, Qt::UTC);
    NotchWaveform::levels(meter, &provider, start, false);
    EXPECT_EQ(meter.level, 0) << "the first sample has no elapsed time";
    NotchWaveform::levels(meter, &provider, start.addSecs(60), false);
    EXPECT_NEAR(meter.phase, 0.1, 1e-9) << "a long pause counts as a tenth of a second";
    meter.level = 1;
    // Forgetting the last sample makes the next call a first one, with no elapsed time, so the
    // level stays at exactly 1. Reduced motion then gives all bars the same 0.25 + 0.75 × 0.8 =
    // 0.85, whatever the phase.
    meter.lastSample.reset();
    const auto reduced = NotchWaveform::levels(meter, &provider, start, true);
    for (double f : reduced)
        EXPECT_NEAR(f, 0.85, 1e-9);
    // Without a provider the level decays.
    meter.lastSample = start;
    NotchWaveform::levels(meter, nullptr, start.addMSecs(33), false);
    EXPECT_LT(meter.level, 1);
}

TEST(NotchWaveform, StyleFrames)
{
    EXPECT_EQ(NotchWaveformStyle::standard().frameWidth(), 20.5);
    EXPECT_EQ(NotchWaveformStyle::handle().frameWidth(), 16);
}

TEST(NotchFlowLayout, SizesAndPlacements)
{
    EXPECT_EQ(NotchFlowLayout::sizeThatFits(100, {}, 6), QSizeF(0, 0));
    // An item wider than the limit is neither cut nor dropped; it takes a row of its own and the
    // layout grows to 150.
    EXPECT_EQ(NotchFlowLayout::sizeThatFits(100, {{150, 20}}, 6), QSizeF(150, 20));
    const QList<QSizeF> chips{{50, 20}, {50, 24}, {50, 18}};
    // Two chips and a gap take 106 of the 110; a third would need 162 and wraps. A row is as high
    // as its tallest chip, here 24.
    EXPECT_EQ(NotchFlowLayout::sizeThatFits(110, chips, 6), QSizeF(106, 24 + 6 + 18));
    EXPECT_EQ(NotchFlowLayout::sizeThatFits(std::nullopt, chips, 6), QSizeF(162, 24));
    const auto points = NotchFlowLayout::placements(QRectF(10, 5, 106, 48), chips, 6);
    // The width of 106 is just enough for two chips. The second row starts at 5 + 24 + 6 = 35, and
    // the 20-point chip sits at the top of its 24-point row, not in its middle.
    EXPECT_EQ(points, (QList<QPointF>{{10, 5}, {66, 5}, {10, 35}}));
}

} // namespace
} // namespace murvane
