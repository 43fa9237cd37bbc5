// The row of segments under the detail header that switches between summary, notes, action items
// and transcript; the notes and actions segments carry their counts. In a column too narrow for
// the row the segments wrap, in their order, onto further rows, so every title shows whole.
#pragma once

#include "Murvane/RecordingDetail/DetailPanelValues.h"
#include "MurvaneOnboarding/WalkthroughContainer.h"

#include <QWidget>

#include <optional>

namespace murvane::RecordingDetail {

class DetailPanelTabBar : public QWidget, public WalkthroughAnchorAreas
{
    Q_OBJECT
public:
    explicit DetailPanelTabBar(QWidget *parent = nullptr);

    DetailPanelTab selectedTab() const { return m_selected; }
    void setSelectedTab(DetailPanelTab tab);
    void setCounts(std::optional<int> actionItemCount, std::optional<int> noteCount);
    std::optional<int> noteCount() const { return m_noteCount; }
    // A click: the tab is selected (also when it already was) and the switch is recorded.
    void select(DetailPanelTab tab);
    // Where the segment of `tab` lies (tests click it).
    QRect segmentRect(DetailPanelTab tab) const;
    // The segment's title as painted.
    QString tabTitle(DetailPanelTab tab) const;
    // Each segment is the guided tour's spotlight of its tab.
    QList<std::pair<WalkthroughAnchorId, QRect>> walkthroughAnchorAreas() const override;

    // One row of segments; in a narrower bar, as many rows as the segments need.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void selectedTabChanged(DetailPanelTab tab);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // The segments' places in a bar of that width.
    QList<QRect> layoutSegments(int width) const;
    QList<int> segmentWidths() const;

    DetailPanelTab m_selected = DetailPanelTab::summary;
    std::optional<int> m_actionItemCount;
    std::optional<int> m_noteCount;
};

} // namespace murvane::RecordingDetail
