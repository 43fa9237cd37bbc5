// The processing progress bar: the fraction it fills, the slide to a new value, and how it looks in
// light and dark (rendered under the build folder, "rendered/").
#include "../Support/WindowTestFixture.h"

#include "Murvane/Recordings/ProcessingProgressBar.h"

#include <QImage>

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

TEST_F(ProcessingProgressBarTest, TheFillSlidesToTheNewValue)
{
    ProcessingProgressBar bar(0.2f, 1.f);
    bar.resize(200, 8);
    bar.setProgress(0.6f, 1.f);
    EXPECT_NEAR(bar.targetFraction(), 0.6, 1e-6);
    EXPECT_NEAR(paintedFill(bar), 40, 1) << "the slide starts from where the fill was";
    ASSERT_TRUE(waitUntil([&] { return std::abs(paintedFill(bar) - 120) <= 1; }, 2000)) << paintedFill(bar);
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
