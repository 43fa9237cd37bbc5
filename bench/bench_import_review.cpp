// The import's transcript review with 10,000 segments: the first paint (building the view and
// painting it once) and the frame times while scrolling down from the top (40-pixel steps, at most
// 1,500 of them, the same distance on both sides), against a
// QListView over a QStringListModel of the same texts, laid out in batches of 200 rows as the
// review's list is, in the same run; and one reassignment and one
// deletion, counted as row changes of the list model (never a reset). Medians of five runs; the
// resident size is sampled at every frame.
#include "BenchAppearance.h"
#include "BenchMemory.h"
#include "BenchStats.h"
#include "BenchVerdict.h"

#include "Murvane/Import/ImportReviewView.h"
#include "Murvane/Import/ImportTranscriptEditor.h"

#include "MurvanePlatform/Fakes/FakeAppearanceService.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneUI/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace murvane;

namespace {

long g_peakKiB = 0;

ImportResult manySegments(int count)
{
    ImportResult result;
    result.speakers = {QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3")};
    for (int i = 0; i < count; ++i) {
        const QString text = i % 3 == 0 ? QStringLiteral("Segment %1: a short remark.").arg(i)
                                        : QStringLiteral("Segment %1: we went through the numbers for the quarter and agreed "
                                                         "to look at the onboarding funnel again next week.")
                                                  .arg(i);
        result.segments.append({.text = text, .startTime = i * 4.0, .endTime = i * 4.0 + 3.5,
                                .speakerId = result.speakers[i % 3]});
    }
    return result;
}

double paint(QWidget &window)
{
    static QImage image;
    if (image.size() != window.size())
        image = QImage(window.size(), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    image.fill(Qt::white);
    window.render(&image);
    g_peakKiB = std::max(g_peakKiB, bench::residentKiB());
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Run
{
    double firstPaintMs = 0;
    double p95 = 0;
    double median = 0;
    double steps = 0;
    double distancePx = 0;
};

std::vector<double> scrollThrough(QWidget &window, QScrollBar *bar, int *distance)
{
    std::vector<double> steps;
    bar->setValue(0);
    // From the top in 40-pixel steps (even steps if the range is longer than that), at most 1,500
    // of them, 300 in the short form. Both lists lay their rows out in batches as they come into
    // view, so the range grows while they scroll: a loop to the growing end went through every row
    // in 40-pixel steps on both sides.
    const int most = bench::shortOr(1500, 300);
    const int step = std::max(40, bar->maximum() / most);
    for (int i = 0; i <= most && i * step <= bar->maximum(); ++i) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(i * step);
        QCoreApplication::processEvents();
        paint(window);
        steps.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    *distance = bar->value();
    return steps;
}

Run review(const ImportResult &result, int *rowChanges, int *resets)
{
    Run run;
    QElapsedTimer timer;
    timer.start();
    auto editor = std::make_shared<ImportTranscriptEditorModel>(result, QStringLiteral("Quarterly review"));
    ImportTranscriptReviewView view(editor, {});
    view.resize(780, 600);
    view.show();
    QCoreApplication::processEvents();
    paint(view);
    run.firstPaintMs = double(timer.nsecsElapsed()) / 1e6;
    int distance = 0;
    const std::vector<double> steps = scrollThrough(view, view.list()->verticalScrollBar(), &distance);
    run.steps = double(steps.size());
    run.distancePx = distance;
    run.p95 = bench::percentile(steps, 0.95);
    run.median = bench::median(steps);
    if (rowChanges) {
        QSignalSpy changed(view.list()->model(), &QAbstractItemModel::dataChanged);
        QSignalSpy removed(view.list()->model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(view.list()->model(), &QAbstractItemModel::modelReset);
        editor->reassignSegment(5000, QStringLiteral("S1"));
        editor->deleteSegment(5001);
        *rowChanges = int(changed.size() + removed.size());
        *resets = int(reset.size());
    }
    return run;
}

Run reference(const QStringList &texts)
{
    Run run;
    QElapsedTimer timer;
    timer.start();
    QStringListModel model(texts);
    QListView view;
    view.setModel(&model);
    view.setWordWrap(true);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Laid out in batches as the review's list is, not all 10,000 rows before the first paint.
    view.setLayoutMode(QListView::Batched);
    view.setBatchSize(200);
    view.resize(780, 600);
    view.show();
    QCoreApplication::processEvents();
    paint(view);
    run.firstPaintMs = double(timer.nsecsElapsed()) / 1e6;
    int distance = 0;
    const std::vector<double> steps = scrollThrough(view, view.verticalScrollBar(), &distance);
    run.steps = double(steps.size());
    run.distancePx = distance;
    run.p95 = bench::percentile(steps, 0.95);
    run.median = bench::median(steps);
    return run;
}

using bench::medianOf;

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    bench::LightAppearance light;

    const int count = qEnvironmentVariableIntValue("BENCH_SEGMENTS") > 0 ? qEnvironmentVariableIntValue("BENCH_SEGMENTS") : 10000;
    const ImportResult result = manySegments(count);
    QStringList texts;
    for (const auto &segment : result.segments)
        texts.append(segment.text);

    const int runs = bench::shortOr(5, 3);
    std::vector<Run> ours, plain;
    int rowChanges = 0, resets = 0;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(review(result, i == 0 ? &rowChanges : nullptr, &resets));
        plain.push_back(reference(texts));
    }
    std::printf("%d segments, medians of %d runs\n", count, runs);
    std::printf("%-10s %16s %14s %14s\n", "side", "first paint ms", "step p95 ms", "step median ms");
    std::printf("%-10s %16.1f %14.2f %14.2f\n", "review", medianOf(ours, &Run::firstPaintMs), medianOf(ours, &Run::p95),
                medianOf(ours, &Run::median));
    std::printf("%-10s %16.1f %14.2f %14.2f\n", "QListView", medianOf(plain, &Run::firstPaintMs), medianOf(plain, &Run::p95),
                medianOf(plain, &Run::median));
    std::printf("ratios: first paint %.2f, step p95 %.2f (goal: at most 2)\n",
                medianOf(ours, &Run::firstPaintMs) / std::max(1e-9, medianOf(plain, &Run::firstPaintMs)),
                medianOf(ours, &Run::p95) / std::max(1e-9, medianOf(plain, &Run::p95)));
    std::printf("scrolled from the top: review %.0f px in %.0f steps, QListView %.0f px in %.0f steps\n",
                medianOf(ours, &Run::distancePx), medianOf(ours, &Run::steps), medianOf(plain, &Run::distancePx),
                medianOf(plain, &Run::steps));
    std::printf("one reassignment and one deletion: %d row changes, %d resets; peak resident %ld KiB\n", rowChanges,
                resets, g_peakKiB);
    bench::verdict(medianOf(ours, &Run::firstPaintMs) <= 2 * medianOf(plain, &Run::firstPaintMs),
                   "import review first paint at most 2x the batched QListView", "ours %.1f ms, reference %.1f ms",
                   medianOf(ours, &Run::firstPaintMs), medianOf(plain, &Run::firstPaintMs));
    bench::verdict(medianOf(ours, &Run::p95) <= 2 * medianOf(plain, &Run::p95),
                   "import review scroll step p95 at most 2x the batched QListView", "ours %.2f ms, reference %.2f ms",
                   medianOf(ours, &Run::p95), medianOf(plain, &Run::p95));
    bench::verdict(resets == 0, "a reassignment and a deletion change rows, never reset the model", "%d resets",
                   resets);
    return 0;
}
