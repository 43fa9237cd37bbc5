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
#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWheelEvent>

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

} // namespace bench
