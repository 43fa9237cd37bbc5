// What the notes browser's benchmarks share: the recording previews they load, a plain list model
// over them for the Qt views they are measured against, and one wheel-scrolled frame of a view.
#pragma once

#include "BenchStats.h"

#include "Murvane/Recordings/RecordingPreview.h"

#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"

#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPointF>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

namespace bench {

// Recording number `i` of the benchmarks' library: an hour older than the one before, its stages
// all completed, with three tags and a preview line.
inline murvane::Authorized::RecordingPreview syncPreview(int i, const QDateTime &now)
{
    murvane::Authorized::RecordingPreview v;
    v.id = QStringLiteral("r") + QString::number(i);
    v.time = now.addSecs(-3600 * qint64(i));
    v.version = 1;
    v.title = QStringLiteral("Weekly sync number ") + QString::number(i);
    v.duration = 1800 + i % 3000;
    v.topics = i % 5;
    v.tasks = i % 3;
    v.tags = QStringList{QStringLiteral("sales"), QStringLiteral("q3"), QStringLiteral("hiring")};
    v.preview = QStringLiteral("We agreed on the launch plan and the hiring order for the quarter.");
    for (auto *status : {&v.progress.recording.status, &v.progress.transcript.status, &v.progress.summary.status})
        *status = murvane::Authorized::MurvaneRecording::StageStatus::completed;
    return v;
}

// The previews as rows of a Qt list model; the delegates paint them from the pointers.
class PreviewModel final : public QAbstractListModel
{
public:
    explicit PreviewModel(const std::vector<murvane::Recordings::Preview *> &previews)
        : m_previews(previews)
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_previews.size()); }
    QVariant data(const QModelIndex &, int) const override { return {}; }
    murvane::Recordings::Preview *at(int row) const { return m_previews[size_t(row)]; }

private:
    const std::vector<murvane::Recordings::Preview *> &m_previews;
};

// One notch of the wheel down at `at` (`global` on the screen), the events it causes handled, and
// the viewport painted into `image`: the work of one scrolled frame.
inline void scrollOneNotch(QAbstractScrollArea &view, QImage &image, QPointF at, QPointF global)
{
    QWheelEvent wheel(at, global, {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.viewport(), &wheel);
    QCoreApplication::processEvents();
    view.viewport()->render(&image);
}

// Frames of wheel notches until the view has moved `distance` pixels, or `maxFrames` frames were
// spent: both sides of a scrolling benchmark cover the same distance whatever their notch moves.
// A frame in which the view did not move is one at a wall (the end of a row window that has not
// shifted yet, or the content's end): counted, since a fast scroller meets it too, and kept apart
// so that cheap frames at a wall do not hide what a moving frame costs.
struct ScrolledDistance
{
    std::vector<double> movingMs; // frames that moved the view
    std::vector<double> allMs;
    int wallFrames = 0;
    int movedPx = 0;
    double pxPerMovingFrame() const { return movingMs.empty() ? 0 : double(movedPx) / double(movingMs.size()); }
};

// With `frameMs` above 0 the notches come at most one a display frame of that length, as a person's
// wheel reaches the screen: the rest of each frame the event loop runs (timers fire), so that rules
// kept in time, not in frames (a load held back while the list moves, a cooldown between growths),
// cost the frames a person would meet, not as many as the processor can paint meanwhile.
template<typename Sample>
ScrolledDistance scrollDistance(QAbstractScrollArea &view, QImage &image, QPointF at, QPointF global, int distance,
                                int maxFrames, Sample &&sample, double frameMs = 0)
{
    ScrolledDistance result;
    QScrollBar *bar = view.verticalScrollBar();
    while (result.movedPx < distance && int(result.allMs.size()) < maxFrames) {
        const int before = bar->value();
        QElapsedTimer timer;
        timer.start();
        scrollOneNotch(view, image, at, global);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (frameMs > ms) {
            QEventLoop rest;
            QTimer::singleShot(int(frameMs - ms + 0.5), Qt::PreciseTimer, &rest, &QEventLoop::quit);
            rest.exec();
        }
        sample();
        result.allMs.push_back(ms);
        // A shift of a row window moves the value back while the content stays: no wall, no distance.
        const int moved = bar->value() - before;
        if (moved == 0) {
            ++result.wallFrames;
        } else {
            result.movingMs.push_back(ms);
            result.movedPx += std::max(0, moved);
        }
    }
    return result;
}

} // namespace bench
