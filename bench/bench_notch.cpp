// The live island's frame time while its meter runs at 30 Hz and during morphs (frames while a morph
// runs, the model's change that starts it included), against painting the
// collapsed island's area with a plain QPainter fill of five rectangles (the least any meter of five bars
// costs), and the processor time of an idle collapsed island over 60 s of a real event loop.
// Frame times: p50 and p95 of 300 frames per run, medians of 7 runs; resident memory is sampled
// after every frame. Usage: bench_notch [idle-seconds]
#include "BenchMemory.h"
#include "BenchVerdict.h"

#include "MurvaneUI/Notch/NotchLayout.h"
#include "MurvaneUI/Notch/NotchRootView.h"

#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <sys/resource.h>

#include <ctime>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace murvane;

namespace {

constexpr int framesPerRun = 300;
constexpr int runs = 7;
long g_peakKiB = 0;

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * values.size()))];
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A voice-like level: a slow envelope with syllables.
class SpeechLevel final : public NotchAudioLevelProviding
{
public:
    float currentLevel() override
    {
        ++m_step;
        return float(0.05 + 0.25 * std::abs(std::sin(m_step * 0.37)) * (0.6 + 0.4 * std::sin(m_step * 0.05)));
    }

private:
    int m_step = 0;
};

struct Figures
{
    double p50 = 0, p95 = 0;
    double cpu95 = 0; // processor time of the whole process per frame (painting threads included)
};

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Frames of the island: each frame moves the clock one step and paints the panel into an image.
Figures islandFrames(bool morphing)
{
    std::vector<double> p50s, p95s, cpu95s;
    for (int run = 0; run < runs; ++run) {
        FakeClock fakeClock;
        ScopedClock scopedClock(fakeClock);
        ManualScheduler clock(&fakeClock);
        SpeechLevel level;
        NotchModel model(NotchStrings(), NotchActions(), std::make_shared<NotchMainScheduler>(&clock));
        NotchPanelLayout layout(NotchScreenMetrics(QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 876)));
        NotchRootView view(&model, &layout, &level);
        model.setMeetingTitle(QStringLiteral("Weekly product sync"));
        model.showLive();
        clock.advance(2);
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        std::vector<double> times;
        const double step = morphing ? 1.0 / 60 : 1.0 / 30;
        bool expandNext = true;
        std::vector<double> cpuTimes;
        while (int(times.size()) < framesPerRun) {
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = processCpuMs();
            // Morphs open and close the assistant panel in turn; a frame counts while a morph runs
            // and on the one that ends it (where the panel's widgets come back).
            const bool wasRunning = view.morph().isRunning(fakeClock.monotonic());
            if (morphing && !wasRunning) {
                expandNext ? model.expand() : model.collapse();
                expandNext = !expandNext;
            }
            clock.advance(step);
            // The area the island repaints: its own rectangle (the open panel while morphing).
            const QRect area = view.islandRect(morphing ? NotchLayout::Presentation::expanded : NotchLayout::Presentation::collapsed)
                                       .adjusted(-2, 0, 2, 2)
                                       .toAlignedRect();
            image.fill(Qt::transparent);
            view.render(&image, area.topLeft(), QRegion(area), QWidget::DrawChildren);
            if (!morphing || view.morph().isRunning(fakeClock.monotonic()) || wasRunning) {
                times.push_back(timer.nsecsElapsed() / 1e6);
                cpuTimes.push_back(processCpuMs() - cpuStart);
            }
            g_peakKiB = std::max(g_peakKiB, bench::residentKiB());
        }
        p50s.push_back(percentile(times, 0.5));
        p95s.push_back(percentile(times, 0.95));
        cpu95s.push_back(percentile(cpuTimes, 0.95));
    }
    return {median(p50s), median(p95s), median(cpu95s)};
}

// The reference: the same panel area, five filled rectangles per frame.
Figures plainFill()
{
    std::vector<double> p50s, p95s;
    for (int run = 0; run < runs; ++run) {
        QImage image(154, 26, QImage::Format_ARGB32_Premultiplied); // the collapsed island's area
        std::vector<double> times;
        for (int frame = 0; frame < framesPerRun; ++frame) {
            QElapsedTimer timer;
            timer.start();
            image.fill(Qt::transparent);
            QPainter p(&image);
            for (int bar = 0; bar < 5; ++bar) {
                const double h = 4 + 12 * std::abs(std::sin(frame * 0.3 + bar));
                p.fillRect(QRectF(120 + bar * 4.5, 12 - h / 2, 2.5, h), QColor(0xFF, 0x45, 0x3A));
            }
            p.end();
            times.push_back(timer.nsecsElapsed() / 1e6);
            g_peakKiB = std::max(g_peakKiB, bench::residentKiB());
        }
        p50s.push_back(percentile(times, 0.5));
        p95s.push_back(percentile(times, 0.95));
    }
    return {median(p50s), median(p95s)};
}

double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// A shown, collapsed, silent island on the real scheduler: its processor time per wall second.
double idleCpuPercent(int seconds)
{
    TimerScheduler timers;
    NotchModel model(NotchStrings(), NotchActions(), std::make_shared<NotchMainScheduler>(&timers));
    NotchPanelLayout layout(NotchScreenMetrics(QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 876)));
    class Silence final : public NotchAudioLevelProviding
    {
    public:
        float currentLevel() override { return 0; }
    } silence;
    NotchRootView view(&model, &layout, &silence);
    view.show();
    model.setMinimizesWhenIdle(true);
    model.showLive();
    // The recording's clock, as the island's owner advances it.
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, &model, [&model] { model.setElapsed(model.elapsed() + 1); });
    clock.start(1000);
    // Let the emerge morph finish before measuring the resting island.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const double before = processSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer quit;
    quit.setSingleShot(true);
    QObject::connect(&quit, &QTimer::timeout, qApp, &QCoreApplication::quit);
    quit.start(seconds * 1000);
    QCoreApplication::exec();
    return 100 * (processSeconds() - before) / (wall.elapsed() / 1000.0);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int idleSeconds = argc > 1 ? std::max(1, atoi(argv[1])) : bench::shortOr(60, 15);
    const Figures meter = islandFrames(false);
    const Figures morph = islandFrames(true);
    const Figures reference = plainFill();
    std::printf("frame time, ms (p50 / p95, median of %d runs of %d frames)\n", runs, framesPerRun);
    std::printf("  island, meter at 30 Hz : %.3f / %.3f (processor time p95 %.3f)\n", meter.p50, meter.p95, meter.cpu95);
    std::printf("  island, morphing       : %.3f / %.3f (processor time p95 %.3f)\n", morph.p50, morph.p95, morph.cpu95);
    std::printf("  QPainter, five rects   : %.3f / %.3f\n", reference.p50, reference.p95);
    std::printf("  ratio p95 (meter, morph) to reference: %.1fx, %.1fx\n", meter.p95 / reference.p95, morph.p95 / reference.p95);
    std::printf("idle collapsed island: %.3f %% of a core over %d s\n", idleCpuPercent(idleSeconds), idleSeconds);
    std::printf("peak resident memory: %ld KiB\n", g_peakKiB);
    return 0;
}
