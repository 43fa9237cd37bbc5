// The narrow column of a recording's topics beside its summary: one row per titled topic with the
// number of blocks under it; a click reports the topic block's id. Nothing shows below two topics.
#pragma once

#include "Murvane/RecordingDetail/SummaryBlockLists.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace murvane::RecordingDetail {

class SummaryTopicsRail : public QWidget
{
    Q_OBJECT
public:
    SummaryTopicsRail(QString recordingId, QList<Block> blocks, std::function<void(const QString &)> onSelect,
                      QWidget *parent = nullptr);

    // New blocks redraw the rail only when they differ from the shown ones.
    void setBlocks(const QString &recordingId, const QList<Block> &blocks);
    const QList<SummaryTopic> &topics() const { return m_topics; }
    const std::optional<QString> &hoveredId() const { return m_hoveredId; }
    // The rail's width for the user's text size (150, 164 or 182).
    static int railWidth();
    // Builds the topic rows now when they wait for the rail to show (in a column not shown yet).
    void ensureRows();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void buildRows();

    QString m_recordingId;
    QList<Block> m_blocks;
    QList<SummaryTopic> m_topics;
    std::function<void(const QString &)> m_onSelect;
    std::optional<QString> m_hoveredId;
    bool m_rowsPending = false;
};

} // namespace murvane::RecordingDetail
