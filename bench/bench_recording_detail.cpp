// Opening a recording's detail: from the selection to the first paint of its header and its summary
// tab (the notes and the topics column, what a user waits for),
// for notes of 50, 500 and 2,000 blocks, 20 switches between two recordings, against a bare Qt window
// that builds and paints as many plain labels the same way. Both sides run in this process,
// alternated, 5 runs each; the medians of their p95 and median times and the peak resident memory
// (sampled after every paint) are printed. Then the topics and action rows of 2,000 blocks derived
// without any cache, median of 200 derivations. Goals: at most 2x the bare window at every size, and
// under 16 ms p95 at 2,000 blocks.
//
//   bench_recording_detail [blocks...]     only these sizes (50, 500 and 2000 by default)
#include "BenchAppearance.h"
#include "BenchMemory.h"
#include "BenchVerdict.h"

#include "../Apps/Murvane/Tests/RecordingDetail/DetailTestBlocks.h"

#include "Murvane/RecordingDetail/DetailPanelHeader.h"
#include "Murvane/RecordingDetail/SummaryBlockLists.h"
#include "Murvane/RecordingDetail/SummaryTabView.h"
#include "Murvane/RecordingDetail/SummaryTopicsRail.h"
#include "Murvane/Recordings/RecordingUIModel.h"

#include "MurvanePlatform/Fakes/FakeAppearanceService.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneUI/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace murvane;
using namespace murvane::RecordingDetail;

namespace {

// 20 switches a run; 10 in the short form.
const int switches = bench::shortOr(20, 10);
const int runs = bench::shortOr(5, 3);
long g_peakKiB = 0;

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// A topic every ten blocks, a task in each topic, text otherwise.
QList<Block> notes(const QString &prefix, int count)
{
    QList<Block> blocks;
    QString topic;
    for (int i = 0; i < count; ++i) {
        const QString id = prefix + QString::number(i);
        if (i % 10 == 0) {
            topic = id;
            blocks << murvane::test::detailblocks::topic(id, QStringLiteral("Topic ") + QString::number(i / 10));
        } else if (i % 10 == 1) {
            blocks << murvane::test::detailblocks::task(id, QStringLiteral("Follow up on item ") + QString::number(i),
                                                        topic);
        } else {
            blocks << murvane::test::detailblocks::text(id);
        }
    }
    return blocks;
}

std::unique_ptr<MurvaneModelsUI::Recording> recording(const QString &id, const QList<Block> &blocks)
{
    Authorized::MurvaneRecording server;
    server.id = id;
    server.time = QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);
    server.title = QStringLiteral("Weekly planning ") + id;
    server.tags = QStringList{QStringLiteral("planning"), QStringLiteral("team")};
    Authorized::MurvaneRecording::Summary summary;
    summary.blocks = blocks;
    server.summary = summary;
    return std::make_unique<MurvaneModelsUI::Recording>(server);
}

void paint(QWidget &window)
{
    static QImage image;
    if (image.size() != window.size())
        image = QImage(window.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    window.render(&image);
    g_peakKiB = std::max(g_peakKiB, bench::residentKiB());
}

struct Side
{
    std::vector<double> p95;
    std::vector<double> median;
};

// Each switch: the previous content goes, the next one is built by `build`, laid out and painted.
// Returns the widgets of the last content.
int timeSwitches(const std::function<void(QWidget *content, int index)> &build, Side &side)
{
    QWidget window;
    window.resize(900, 700);
    auto *layout = new QHBoxLayout(&window);
    std::vector<double> times;
    int widgets = 0;
    QWidget *shown = nullptr;
    for (int i = 0; i < switches + 2; ++i) {
        QElapsedTimer timer;
        timer.start();
        delete shown;
        shown = new QWidget(&window);
        build(shown, i);
        layout->addWidget(shown);
        window.show();
        // What the event loop does before the first frame: the content added to the shown window is
        // shown a turn later (a queued call of the layout), then laid out. Without this turn every
        // switch after the first timed a hidden, unpainted content.
        QCoreApplication::sendPostedEvents();
        layout->activate();
        paint(window);
        if (!shown->isVisible()) {
            std::fprintf(stderr, "the switched content is not shown\n");
            std::exit(1);
        }
        if (i >= 2)
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        widgets = int(shown->findChildren<QWidget *>().size());
        // The rest of the event loop's turn, before the next selection: what was let go with
        // deleteLater goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    delete shown;
    side.p95.push_back(percentile(times, 0.95));
    side.median.push_back(percentile(times, 0.5));
    return widgets;
}

int runDetail(const std::vector<std::unique_ptr<MurvaneModelsUI::Recording>> &recordings, Side &side)
{
    return timeSwitches(
            [&recordings](QWidget *content, int index) {
                // What a selection shows: the header over the summary tab, its notes and its topics.
                MurvaneModelsUI::Recording *next = recordings[size_t(index % 2)].get();
                auto *column = new QVBoxLayout(content);
                column->addWidget(new DetailPanelHeader({.recording = next}, content));
                column->addWidget(new SummaryTabView({.recording = next}, content), 1);
            },
            side);
}

// The same number of plain labels built and painted the same way.
void runReference(int widgets, Side &side)
{
    timeSwitches(
            [widgets](QWidget *content, int index) {
                auto *column = new QVBoxLayout(content);
                for (int w = 0; w < widgets; ++w)
                    column->addWidget(new QLabel(QStringLiteral("Label ") + QString::number(w + index), content));
            },
            side);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    bench::LightAppearance light;

    std::printf("%-8s %-10s %12s %12s %10s\n", "blocks", "side", "p95 ms", "median ms", "widgets");
    // The block counts may be given on the command line (one size under a profiler).
    std::vector<int> counts{50, 500, 2000};
    if (argc > 1) {
        counts.clear();
        for (int a = 1; a < argc; ++a)
            counts.push_back(std::max(1, std::atoi(argv[a])));
    }
    for (int count : counts) {
        std::vector<std::unique_ptr<MurvaneModelsUI::Recording>> recordings;
        recordings.push_back(recording(QStringLiteral("a"), notes(QStringLiteral("a"), count)));
        recordings.push_back(recording(QStringLiteral("b"), notes(QStringLiteral("b"), count)));
        Side detail, reference;
        int widgets = 0;
        for (int run = 0; run < runs; ++run) {
            widgets = runDetail(recordings, detail);
            runReference(widgets, reference);
        }
        std::printf("%-8d %-10s %12.2f %12.2f %10d\n", count, "detail", percentile(detail.p95, 0.5),
                    percentile(detail.median, 0.5), widgets);
        std::printf("%-8d %-10s %12.2f %12.2f %10d\n", count, "reference", percentile(reference.p95, 0.5),
                    percentile(reference.median, 0.5), widgets);
        const double ours = percentile(detail.p95, 0.5), bare = percentile(reference.p95, 0.5);
        const QByteArray goal = "opening a recording's detail of " + QByteArray::number(count)
                + " blocks: p95 to its first paint at most 2x a bare window of as many labels";
        bench::verdict(bare > 0 && ours <= 2 * bare, goal.constData(), "p95 %.2f ms against %.2f ms, %.2fx", ours,
                       bare, bare > 0 ? ours / bare : 0.0);
        // The largest notes also within a 60 Hz frame: a switch a person does not see stall.
        if (count == 2000)
            bench::verdict(ours < 16.0, "opening a recording's detail of 2000 blocks: p95 to its first paint under 16 ms",
                           "p95 %.2f ms, bare window %.2f ms", ours, bare);
    }

    const QList<Block> large = notes(QStringLiteral("x"), 2000);
    std::vector<double> derivations;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QList<SummaryTopic> topics = deriveTopics(large);
        const QList<SummaryActionRow> rows = deriveActionRows(large);
        derivations.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (topics.size() != 200 || rows.size() != 200)
            return 1;
    }
    std::printf("topics and actions of 2000 blocks, no cache: median %.3f ms, p95 %.3f ms\n",
                percentile(derivations, 0.5), percentile(derivations, 0.95));
    std::printf("peak resident memory: %ld KiB\n", g_peakKiB);
    return 0;
}
