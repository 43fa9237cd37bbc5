// The notes list in list mode over 10,000 loaded recordings (its window of at most 500 rows, grown
// and slid as the user scrolls), against a plain QListView over the same 10,000 previews whose
// QStyledItemDelegate paints the same title, meta and tag lines: wheel scrolling one notch a frame
// (the list's viewport painted into an image after each, at most one a 60 Hz display frame, as a
// person's wheel reaches the screen: the list's loading rules are kept in time), both sides by the
// pixel with the same step, until each has moved the same distance, 5 runs of each side alternated in this process
// (3 in the short form); prints the medians of their median and p95 times of the frames that moved
// the view, how many frames met a wall (the end of our row window before it slid on: a fast scroller
// meets it too) and the p95 over all frames, the peak resident memory sampled
// after every frame, and the memory per row each side holds (resident growth once the view is
// built and has scrolled, over its row count). Run it under Xvfb with QT_QPA_PLATFORM=xcb for the
// figures the issue asks for; offscreen works too.
#include "BenchMemory.h"
#include "BenchPreviewRows.h"
#include "BenchVerdict.h"

#include "Murvane/NotesList/RecordingListView.h"
#include "Murvane/Tiles/RowPresentation.h"
#include "Murvane/Recordings/RecordingList.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/RecordingsViewModel.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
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
#include <cstdio>
#include <functional>
#include <vector>

using namespace murvane;

namespace {

constexpr int itemCount = 10000;
// Both sides scroll this far (about 1,300 rows; about 430 in the short form), in at most this many
// wheel frames, one notch a 60 Hz display frame: a fast reader's wheel.
const int distancePx = bench::shortOr(120000, 40000);
constexpr int frames = 3000;
constexpr double frameMs = 1000.0 / 60.0;
const int runs = bench::shortOr(5, 3);
constexpr int width = 560;
constexpr int height = 720;

using bench::median;
using bench::percentile;
using bench::PreviewModel;

struct Figures
{
    double medianFrame = 0;
    double p95Frame = 0;
    long peakKiB = 0;
    double kibPerRow = 0;
    double allP95 = 0; // over every frame, those at a wall included
    double frames = 0;
    double wallFrames = 0;
    double movedPx = 0;
    double pxPerFrame = 0;
};


// What a developer would write with Qt's own list: a card with the title, the meta line and the
// tag line, painted from the same row texts the notes list shows.
class RowDelegate final : public QStyledItemDelegate
{
public:
    explicit RowDelegate(PreviewModel *model)
        : m_model(model)
    {
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Recordings::Preview &preview = *m_model->at(index.row());
        const QRectF card = QRectF(option.rect).adjusted(12, 4, -12, -4);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QColor(0xdd, 0xdd, 0xe3));
        p->setBrush(QColor(0xfa, 0xfa, 0xfc));
        p->drawRoundedRect(card, 10, 10);
        QFont font = option.font;
        font.setPixelSize(13);
        font.setWeight(QFont::DemiBold);
        p->setFont(font);
        p->setPen(Qt::black);
        const QRectF text = card.adjusted(12, 10, -12, -10);
        p->drawText(QRectF(text.left(), text.top(), text.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(preview.title(), Qt::ElideRight, int(text.width())));
        const NotesList::MetaLine meta = NotesList::metaLine(preview);
        font.setPixelSize(11);
        font.setWeight(QFont::Normal);
        p->setFont(font);
        p->setPen(Qt::darkGray);
        QString line = meta.date + QStringLiteral(" · ") + meta.duration;
        if (meta.platform)
            line += QStringLiteral(" · ") + *meta.platform;
        p->drawText(QRectF(text.left(), text.top() + 22, text.width(), 16), Qt::AlignLeft | Qt::AlignVCenter, line);
        const NotesList::TagLine tags = NotesList::tagLine(preview.tags());
        double x = text.left();
        for (const QString &tag : tags.shown) {
            const double w = p->fontMetrics().horizontalAdvance(tag) + 12;
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0xe6, 0xec, 0xfa));
            p->drawRoundedRect(QRectF(x, text.top() + 44, w, 18), 4, 4);
            p->setPen(QColor(0x2b, 0x4c, 0xb0));
            p->drawText(QRectF(x, text.top() + 44, w, 18), Qt::AlignCenter, tag);
            x += w + 4;
        }
        if (!tags.more.isEmpty())
            p->drawText(QRectF(x, text.top() + 44, 40, 18), Qt::AlignLeft | Qt::AlignVCenter, tags.more);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {width, 92}; }

private:
    PreviewModel *m_model;
};

Figures measure(QAbstractScrollArea &view, long baseKiB, const std::function<int()> &rows)
{
    Figures result;
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const QPointF at(view.viewport()->width() / 2.0, view.viewport()->height() / 2.0);
    const bench::ScrolledDistance scrolled
            = bench::scrollDistance(view, image, at, view.viewport()->mapToGlobal(at), distancePx, frames,
                                    [&] { result.peakKiB = std::max(result.peakKiB, bench::residentKiB()); }, frameMs);
    const std::vector<double> &times = scrolled.movingMs.empty() ? scrolled.allMs : scrolled.movingMs;
    result.medianFrame = median(times);
    result.p95Frame = percentile(times, 0.95);
    result.allP95 = percentile(scrolled.allMs, 0.95);
    result.frames = double(scrolled.allMs.size());
    result.wallFrames = scrolled.wallFrames;
    result.movedPx = scrolled.movedPx;
    result.pxPerFrame = scrolled.pxPerMovingFrame();
    result.kibPerRow = double(std::max(0L, bench::residentKiB() - baseKiB)) / std::max(1, rows());
    return result;
}

// A refresh of the rows, as after every change of the loaded previews: `refresh` rebuilds them, the
// events it causes run (the list lays its rows out again) and the viewport is painted; the median
// of a few.
double refreshMs(QAbstractScrollArea &view, const std::function<void()> &refresh)
{
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        refresh();
        QCoreApplication::processEvents();
        view.viewport()->render(&image);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    // Older pages are asked of an address where nothing listens: all 10,000 are loaded already.
    preferences.setValue(ApiSettings::prodBaseURLKey, QStringLiteral("http://127.0.0.1:9/api/"));
    const QDateTime expiry = QDateTime::currentDateTimeUtc().addYears(1);
    Authorized::Client client({{QStringLiteral("a"), expiry}, {QStringLiteral("r"), expiry}, Authorized::MurvaneUser::mockUser()},
                              nullptr);

    Recordings::List<Recordings::Preview> list;
    std::vector<Recordings::Preview *> previews;
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList allTags{QStringLiteral("sales"), QStringLiteral("q3"), QStringLiteral("hiring"),
                              QStringLiteral("design"), QStringLiteral("planning")};
    for (int i = 0; i < itemCount; ++i) {
        Authorized::RecordingPreview v = bench::syncPreview(i, now);
        v.tags = allTags.mid(0, 1 + i % 5);
        v.platform = Authorized::MeetingPlatform::google;
        previews.push_back(list.upsert(v));
    }

    std::vector<double> oursMedian, oursP95, oursPerRow, refMedian, refP95, refPerRow, oursRefresh, refRefresh;
    std::vector<Figures> oursRuns, refRuns;
    int oursStep = 0;
    long oursPeak = 0;
    long refPeak = 0;
    int oursRows = 0;
    for (int run = 0; run < runs; ++run) {
        {
            const long base = bench::residentKiB();
            Recordings::ViewModel vm(Recordings::ViewModel::Options{.api = &client, .previews = &list});
            vm.updateWindowedGroupedRecordings();
            NotesList::RecordingListView view({.viewModel = &vm});
            view.resize(width, height + 160);
            view.show();
            QCoreApplication::processEvents();
            oursStep = view.list()->verticalScrollBar()->singleStep();
            const Figures r = measure(*view.list(), base, [&] { return view.list()->model()->rowCount(); });
            oursRuns.push_back(r);
            oursRows = std::max(oursRows, view.list()->model()->rowCount());
            oursMedian.push_back(r.medianFrame);
            oursP95.push_back(r.p95Frame);
            oursPerRow.push_back(r.kibPerRow);
            oursPeak = std::max(oursPeak, r.peakKiB);
            oursRefresh.push_back(refreshMs(*view.list(), [&] { vm.updateWindowedGroupedRecordings(); }));
        }
        {
            const long base = bench::residentKiB();
            PreviewModel model(previews);
            QListView view;
            view.setUniformItemSizes(true);
            RowDelegate delegate(&model);
            view.setItemDelegate(&delegate);
            view.setModel(&model);
            // Scrolled by the pixel, a notch as far as the notes list's.
            view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            view.resize(width, height);
            view.show();
            QCoreApplication::processEvents();
            view.verticalScrollBar()->setSingleStep(oursStep);
            const Figures r = measure(view, base, [&] { return model.rowCount(); });
            refRuns.push_back(r);
            refMedian.push_back(r.medianFrame);
            refP95.push_back(r.p95Frame);
            refPerRow.push_back(r.kibPerRow);
            refPeak = std::max(refPeak, r.peakKiB);
            refRefresh.push_back(refreshMs(view, [&] {
                view.setModel(nullptr);
                view.setModel(&model);
            }));
        }
    }
    std::printf("notes list, %d loaded recordings, %d px scrolled on each side (at most %d wheel frames, one a %.1f ms "
                "display frame), medians of %d runs; frame figures over the frames that moved the view\n",
                itemCount, distancePx, frames, frameMs, runs);
    std::printf("  RecordingListView: frame median %.3f ms, p95 %.3f ms, peak RSS %ld KiB, %d rows at most (window), "
                "%.2f KiB per row\n",
                median(oursMedian), median(oursP95), oursPeak, oursRows, median(oursPerRow));
    std::printf("  QListView:         frame median %.3f ms, p95 %.3f ms, peak RSS %ld KiB, %d rows, %.2f KiB per row\n",
                median(refMedian), median(refP95), refPeak, itemCount, median(refPerRow));
    for (const auto &[name, all] : {std::pair{"RecordingListView", &oursRuns}, std::pair{"QListView        ", &refRuns}})
        std::printf("  %s: %.0f frames for %.0f px (%.1f px a moving frame), %.0f of them at a wall; p95 over all frames "
                    "%.3f ms\n",
                    name, bench::medianOf(*all, &Figures::frames), bench::medianOf(*all, &Figures::movedPx),
                    bench::medianOf(*all, &Figures::pxPerFrame), bench::medianOf(*all, &Figures::wallFrames),
                    bench::medianOf(*all, &Figures::allP95));
    std::printf("  a refresh of the rows to the repaint (after a change of the previews; the QListView's model set "
                "again): ours %.3f ms, QListView %.3f ms\n",
                median(oursRefresh), median(refRefresh));
    std::printf("  p95 ratio %.2f (goal at most 1.5 and under 16 ms)\n", median(oursP95) / median(refP95));
    // A list that stops short of the distance within the frames has not met it, however cheap the
    // frames at its wall.
    const double oursMoved = bench::medianOf(oursRuns, &Figures::movedPx);
    bench::verdict(oursMoved >= distancePx && median(oursP95) <= 1.5 * median(refP95) && median(oursP95) < 16,
                   "notes list scrolls the QListView's distance, p95 at most 1.5x and under 16 ms",
                   "ours %.3f ms over %.0f px, reference %.3f ms over %.0f px, %.0f of our frames at the window's end",
                   median(oursP95), oursMoved, median(refP95), bench::medianOf(refRuns, &Figures::movedPx),
                   bench::medianOf(oursRuns, &Figures::wallFrames));
    return 0;
}
