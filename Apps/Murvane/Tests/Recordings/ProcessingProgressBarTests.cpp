// The processing progress bar: the fraction it fills, the slide to a new value and the sweeping
// highlight on the test clock, and how it looks in light and dark (rendered under the build folder, "rendered/").
#include "../Support/WindowTestFixture.h"

#include "Murvane/Recordings/ProcessingProgressBar.h"

#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QImage>
#include <QScopeGuard>

#include <cmath>

using namespace murvane;
using namespace murvane::test;

namespace {

using Recordings::ProcessingProgressBar;

TEST(ProcessingProgressBarFraction, Table)
{
    const QList<std::tuple<float, float, double>> cases{
            {0.f, 1.f, 0}, {-0.5f, 1.f, 0}, {0.25f, 1.f, 0.25}, {3.f, 2.f, 1}, {2.f, 0.f, 1}, {0.f, 0.f, 0},
            {std::nanf(""), 1.f, 0}};
    for (const auto &[progress, total, expected] : cases)
        EXPECT_DOUBLE_EQ(ProcessingProgressBar::fraction(progress, total), expected) << progress << "/" << total;
}

class ProcessingProgressBarTest : public WindowTest
{
};

// How wide the painted fill is, along the bar's middle (the track is faint, the fill opaque).
int paintedFill(ProcessingProgressBar &bar)
{
    QImage drawn(bar.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    bar.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    int filled = 0;
    for (int x = 0; x < drawn.width(); ++x) {
        if (qAlpha(drawn.pixel(x, drawn.height() / 2)) > 200)
            filled = x + 1;
    }
    return filled;
}

// The fill eases from 0.2 to 0.6 over 0.5 s (half way at the half time, ease-in-out), a change on
// its way starts from where the fill is, and reduced motion puts the fill there at once.
TEST_F(ProcessingProgressBarTest, TheFillSlidesToTheNewValueOnTheClock)
{
    auto reset = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        ProcessingProgressBar bar(0.2f, 1.f);
        bar.resize(200, 8);
        EXPECT_NEAR(paintedFill(bar), 40, 1) << "0.2 of 200 before any change";
        bar.setProgress(0.6f, 1.f);
        EXPECT_NEAR(bar.targetFraction(), 0.6, 1e-6);
        if (reduced) {
            EXPECT_NEAR(paintedFill(bar), 120, 1) << "under reduced motion the fill is at 0.6 at once";
            continue;
        }
        EXPECT_NEAR(paintedFill(bar), 40, 1) << "the slide starts from where the fill was";
        scheduler.advance(ProcessingProgressBar::slideSeconds / 4);
        const int quarter = paintedFill(bar);
        EXPECT_GT(quarter, 41) << "moving after a quarter of the time";
        EXPECT_LT(quarter, 60) << "easing in: less than a quarter of the way after a quarter of the time";
        scheduler.advance(ProcessingProgressBar::slideSeconds / 4);
        EXPECT_NEAR(paintedFill(bar), 80, 2) << "half way at half the time";
        // Turned back on its way: from where it is, not from where it started.
        bar.setProgress(0.1f, 1.f);
        EXPECT_NEAR(paintedFill(bar), 80, 2) << "a new slide starts where the fill is";
        scheduler.advance(ProcessingProgressBar::slideSeconds / 2);
        EXPECT_NEAR(paintedFill(bar), (80 + 20) / 2, 2) << "half way back to 0.1";
        scheduler.advance(ProcessingProgressBar::slideSeconds / 2 + 0.05);
        EXPECT_NEAR(paintedFill(bar), 20, 1) << "at 0.1 once the 0.5 s are over";
        scheduler.advance(1);
        EXPECT_NEAR(paintedFill(bar), 20, 1) << "and it stays there";
    }
}

// On screen the highlight runs linearly from -0.5 to 1.5 in 1.5 s and starts over, without end, also
// while the fill slides; hidden it stops; under reduced motion it rests off the fill.
TEST_F(ProcessingProgressBarTest, TheHighlightSweepsOnTheClockWithoutEnd)
{
    auto reset = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    constexpr double cycle = ProcessingProgressBar::shimmerSeconds;
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        QWidget frame;
        frame.resize(300, 40);
        ProcessingProgressBar bar(0.8f, 1.f, &frame);
        bar.setGeometry(10, 16, 280, 8);
        EXPECT_DOUBLE_EQ(bar.shimmerPhase(), -0.5) << "at rest before the bar is on screen";
        frame.show();
        QCoreApplication::processEvents();
        EXPECT_NEAR(bar.shimmerPhase(), -0.5, 1e-9) << "each pass starts off the leading edge";
        if (reduced) {
            scheduler.advance(cycle / 2);
            EXPECT_DOUBLE_EQ(bar.shimmerPhase(), -0.5) << "under reduced motion the highlight does not move";
            continue;
        }
        struct Point
        {
            double at; // seconds since the bar came on screen
            double phase;
        };
        // Part way, near the end of a pass, and into the second and the eleventh passes.
        const Point points[] = {{cycle / 4, 0.0}, {cycle / 2, 0.5}, {cycle * 0.9, 1.3},
                                {cycle * 1.25, 0.0}, {cycle * 10.5, 0.5}};
        double now = 0;
        for (const Point &point : points) {
            scheduler.advance(point.at - now);
            now = point.at;
            EXPECT_NEAR(bar.shimmerPhase(), point.phase, 0.03) << "at " << point.at << " s";
            if (point.at == cycle / 2)
                renderWidget(frame, QStringLiteral("progress-bar-highlight-half-way"));
        }
        // A slide does not disturb the highlight's own cycle.
        bar.setProgress(0.3f, 1.f);
        scheduler.advance(cycle / 4);
        EXPECT_NEAR(bar.shimmerPhase(), 1.0, 0.03) << "the highlight keeps its cycle while the fill slides";
        bar.hide();
        const double stopped = bar.shimmerPhase();
        scheduler.advance(cycle / 3);
        EXPECT_DOUBLE_EQ(bar.shimmerPhase(), stopped) << "a hidden bar's highlight does not run";
        bar.show();
        EXPECT_NEAR(bar.shimmerPhase(), -0.5, 1e-9) << "shown again, the highlight starts a new pass";
        scheduler.advance(cycle / 2);
        EXPECT_NEAR(bar.shimmerPhase(), 0.5, 0.03);
        // Past the end of a whole run of passes the next run goes on.
        scheduler.advance(cycle * ProcessingProgressBar::shimmerPassesPerRun - cycle / 2 + cycle / 4);
        EXPECT_NEAR(bar.shimmerPhase(), 0.0, 0.05) << "the highlight still sweeps after a run of passes ended";
    }
}

TEST_F(ProcessingProgressBarTest, RendersInLightAndDark)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        QWidget frame;
        frame.setAutoFillBackground(true);
        frame.resize(300, 40);
        ProcessingProgressBar bar(0.6f, 1.f, &frame);
        bar.setGeometry(10, 16, 280, 8);
        frame.show();
        QCoreApplication::processEvents();
        const QImage image = renderWidget(frame, dark ? QStringLiteral("progress-bar-dark") : QStringLiteral("progress-bar-light"));
        // Filled at the start (yellow-ish), track beyond 60 %.
        const QColor start = image.pixelColor(14, 20);
        EXPECT_GT(start.red(), 200);
        EXPECT_GT(start.green(), 150);
        EXPECT_LT(start.blue(), 120);
        const QColor beyond = image.pixelColor(10 + 280 * 9 / 10, 20);
        EXPECT_FALSE(beyond.red() > 200 && beyond.blue() < 100) << "no fill beyond the progress";
    }
}

} // namespace
