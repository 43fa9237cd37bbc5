// The notes browser's tile grid with 10,000 recordings in date groups, against a QListView in icon
// mode whose delegate paints the same tile: first paint, then wheel scrolling one notch a frame
// (the view painted into an image after each), both by the pixel with the same step until each has
// moved the same distance, 5 runs of each side alternated in this process (3 in the short form);
// prints the medians of their median and p95 times of the frames that moved the view, the frames
// at a wall, the first paint, the resident memory
// sampled after every frame, and the time of a restore pass to item 9,000 (the grid alone: the
// list view has no arithmetic restore). Run it under Xvfb with QT_QPA_PLATFORM=xcb for the
// figures the issue asks for; offscreen works too.
#include "BenchFixtures.h"
#include "BenchMemory.h"
#include "BenchPreviewRows.h"
#include "BenchVerdict.h"

#include "Murvane/Recordings/RecordingList.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Tiles/RecordingCards.h"
#include "Murvane/Tiles/TileGrid.h"

#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace murvane;

namespace {

constexpr int itemCount = 10000;
constexpr int groupSize = 250;
// Both sides scroll this far (about 300 rows of tiles), in at most this many wheel frames.
constexpr int distancePx = 60000;
constexpr int frames = 3000;
const int runs = bench::shortOr(5, 3);
constexpr int width = 820;
constexpr int height = 720;

using bench::median;
using bench::percentile;
using bench::PreviewModel;

struct Result
{
    double firstPaint = 0;
    double medianFrame = 0;
    double p95Frame = 0;
    long peakKiB = 0;
    double allP95 = 0; // over every frame, those at a wall included
    double frames = 0;
    double wallFrames = 0;
    double movedPx = 0;
    double pxPerNotch = 0; // over the frames that moved the view
};


class TileDelegate final : public QStyledItemDelegate
{
public:
    explicit TileDelegate(PreviewModel *model)
        : m_model(model)
    {
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setClipRect(option.rect);
        Tiles::paintTile(*p, QRectF(option.rect).adjusted(6, 6, -6, -6), *m_model->at(index.row()), {}, false);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {384, 184}; }

private:
    PreviewModel *m_model;
};

Result measure(QAbstractScrollArea &view, const std::function<void()> &prepare)
{
    Result result;
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    prepare();
    view.show();
    QCoreApplication::processEvents();
    view.viewport()->render(&image);
    result.firstPaint = double(timer.nsecsElapsed()) / 1e6;
    const bench::ScrolledDistance scrolled = bench::scrollDistance(
            view, image, QPointF(width / 2.0, height / 2.0), QPointF(width / 2.0, height / 2.0), distancePx, frames,
            [&] { result.peakKiB = std::max(result.peakKiB, bench::residentKiB()); });
    const std::vector<double> &times = scrolled.movingMs.empty() ? scrolled.allMs : scrolled.movingMs;
    result.medianFrame = median(times);
    result.p95Frame = percentile(times, 0.95);
    result.allP95 = percentile(scrolled.allMs, 0.95);
    result.frames = double(scrolled.allMs.size());
    result.wallFrames = scrolled.wallFrames;
    result.movedPx = scrolled.movedPx;
    result.pxPerNotch = scrolled.pxPerMovingFrame();
    view.hide();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::FakeEnvironment fake;

    Recordings::List<Recordings::Preview> list;
    std::vector<Recordings::Preview *> previews;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < itemCount; ++i) {
        const Authorized::RecordingPreview v = bench::syncPreview(i, now);
        previews.push_back(list.upsert(v));
    }
    Tiles::TileGridEngine::Inputs inputs;
    for (int g = 0; g * groupSize < itemCount; ++g) {
        Tiles::TileGridEngine::Group group{QStringLiteral("Group ") + QString::number(g), {}};
        for (int i = g * groupSize; i < std::min(itemCount, (g + 1) * groupSize); ++i)
            group.ids.append(previews[size_t(i)]->id());
        inputs.groups.append(group);
    }
    inputs.cardHeight = 172;

    std::vector<double> gridMedian, gridP95, gridFirst, listMedian, listP95, listFirst, restore;
    std::vector<Result> gridRuns, listRuns;
    int gridStep = 0;
    // Tiles one frame of the grid paints, against the most that fit on its screen.
    int painted = 0;
    int mostPainted = 0;
    int mostOnScreen = 0;
    long gridPeak = 0;
    long listPeak = 0;
    for (int run = 0; run < runs; ++run) {
        {
            Tiles::TileGrid grid({.paintTile = [&](QPainter *p, const QRectF &rect, int group, int index, const Tiles::TileGrid::TileState &s) {
                ++painted;
                Tiles::paintTile(*p, rect, *previews[size_t(group * groupSize + index)], {.hovered = s.hovered}, false);
            }});
            grid.resize(width, height);
            const Result r = measure(grid, [&] { grid.setInputs(inputs); });
            // The grid sets its step when it lays its content out: read before, it is the scroll
            // bar's default of one pixel, and the reference moved 3 px a notch against our 120.
            gridStep = grid.verticalScrollBar()->singleStep();
            gridRuns.push_back(r);
            gridMedian.push_back(r.medianFrame);
            gridP95.push_back(r.p95Frame);
            gridFirst.push_back(r.firstPaint);
            gridPeak = std::max(gridPeak, r.peakKiB);
            // A restore pass to item 9,000 (out of the hand-scrolled state).
            Tiles::TileGridEngine::Inputs restoring = inputs;
            restoring.restoreTargetID = previews[9000]->id();
            QElapsedTimer timer;
            timer.start();
            grid.engine()->disappeared();
            grid.engine()->setInputs(restoring);
            grid.engine()->position(false, false);
            restore.push_back(double(timer.nsecsElapsed()) / 1e6);
            // A frame at the restored place paints the rows on screen (one cut at each edge) and no other.
            const int columns = grid.engine()->columnCount();
            const double rowPitch = grid.tileRect(0, columns).top() - grid.tileRect(0, 0).top();
            QImage frame(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
            painted = 0;
            grid.viewport()->render(&frame);
            mostPainted = std::max(mostPainted, painted);
            mostOnScreen = std::max(mostOnScreen, columns * (int(std::ceil(grid.viewport()->height() / rowPitch)) + 1));
        }
        {
            PreviewModel model(previews);
            QListView view;
            view.setViewMode(QListView::IconMode);
            view.setResizeMode(QListView::Adjust);
            view.setUniformItemSizes(true);
            view.setMovement(QListView::Static);
            view.setGridSize(QSize(396, 196));
            // Scrolled by the pixel, a notch as far as the grid's.
            view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            TileDelegate delegate(&model);
            view.setItemDelegate(&delegate);
            view.resize(width, height);
            const Result r = measure(view, [&] {
                view.setModel(&model);
                view.verticalScrollBar()->setSingleStep(gridStep);
            });
            listRuns.push_back(r);
            listMedian.push_back(r.medianFrame);
            listP95.push_back(r.p95Frame);
            listFirst.push_back(r.firstPaint);
            listPeak = std::max(listPeak, r.peakKiB);
        }
    }
    std::printf("tile grid, %d recordings in %d groups, %d px scrolled on each side (at most %d wheel frames), medians of"
                " %d runs; frame figures over the frames that moved the view\n",
                itemCount, itemCount / groupSize, distancePx, frames, runs);
    std::printf("  TileGrid:  first paint %.2f ms, frame median %.3f ms, p95 %.3f ms, peak RSS %ld KiB\n", median(gridFirst),
                median(gridMedian), median(gridP95), gridPeak);
    std::printf("  QListView: first paint %.2f ms, frame median %.3f ms, p95 %.3f ms, peak RSS %ld KiB\n", median(listFirst),
                median(listMedian), median(listP95), listPeak);
    std::printf("  p95 ratio %.2f (goal at most 1.5 and under 16 ms); restore pass to item 9,000: %.3f ms (goal < 5 ms)\n",
                median(gridP95) / median(listP95), median(restore));
    for (const auto &[name, all] : {std::pair{"TileGrid ", &gridRuns}, std::pair{"QListView", &listRuns}})
        std::printf("  %s: %.0f frames for %.0f px (%.0f px a notch), %.0f of them at a wall; p95 over all frames %.3f ms\n",
                    name, bench::medianOf(*all, &Result::frames), bench::medianOf(*all, &Result::movedPx),
                    bench::medianOf(*all, &Result::pxPerNotch), bench::medianOf(*all, &Result::wallFrames),
                    bench::medianOf(*all, &Result::allP95));
    const double gridMoved = bench::medianOf(gridRuns, &Result::movedPx);
    const double listMoved = bench::medianOf(listRuns, &Result::movedPx);
    // Only a reference that scrolled as far, by about the same notch, is a comparison.
    const double gridNotch = bench::medianOf(gridRuns, &Result::pxPerNotch);
    const double listNotch = bench::medianOf(listRuns, &Result::pxPerNotch);
    const bool alike = listMoved >= distancePx && std::abs(listNotch - gridNotch) <= 0.05 * gridNotch;
    if (!alike)
        std::printf("  the QListView did not scroll as the grid did: no like-for-like figure\n");
    bench::verdict(gridMoved >= distancePx && alike && median(gridP95) <= 1.5 * median(listP95) && median(gridP95) < 16,
                   "tile grid scrolls the QListView's distance by its notch, p95 at most 1.5x and under 16 ms",
                   "ours %.3f ms over %.0f px, reference %.3f ms over %.0f px, %.0f of our frames at a wall",
                   median(gridP95), gridMoved, median(listP95), listMoved, bench::medianOf(gridRuns, &Result::wallFrames));
    bench::verdict(mostPainted > 0 && mostPainted <= mostOnScreen, "tile grid paints only the tiles on screen",
                   "%d tiles in a frame, at most %d fit on screen, of %d", mostPainted, mostOnScreen, itemCount);
    bench::verdict(median(restore) < 5, "tile grid restore pass to item 9,000 under 5 ms", "%.3f ms", median(restore));
    return 0;
}
