// The action items of a recording's notes under a divider and a caption: one row per named task with
// its completion tick (kept in the completed-action store) and the title of its topic.
#pragma once

#include "Murvane/RecordingDetail/DetailTabWidgets.h"
#include "Murvane/RecordingDetail/SummaryBlockLists.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace murvane::Recordings {
class CompletedActionStore;
}

namespace murvane::RecordingDetail {

class SummaryActionsSection : public QWidget
{
    Q_OBJECT
public:
    SummaryActionsSection(QList<Block> blocks, QString recordingId, std::function<void()> onOpenActions,
                          Recordings::CompletedActionStore *completedStore, QWidget *parent = nullptr);

    const QList<SummaryActionRow> &rows() const { return m_rows; }
    // A tick or an untick eases in over this.
    static constexpr double tickDuration = 0.15;

    bool isCompleted(const QString &actionId) const;
    void toggle(const QString &actionId);

private:
    void rebuild();

    QList<Block> m_blocks;
    QString m_recordingId;
    std::function<void()> m_onOpenActions;
    QPointer<Recordings::CompletedActionStore> m_store;
    QList<SummaryActionRow> m_rows;
    TickLooks *m_ticks;
};

} // namespace murvane::RecordingDetail
