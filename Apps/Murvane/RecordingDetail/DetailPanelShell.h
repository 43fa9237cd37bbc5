// The detail column's content: the recording the router selected, or the empty detail. A new
// selection replaces the whole recording detail (its player included).
#pragma once

#include "Murvane/RecordingDetail/RecordingDetailPanelView.h"

#include <QPointer>
#include <QWidget>

namespace murvane::RecordingDetail {

class EmptyDetailView;

class DetailPanelShell : public QWidget
{
    Q_OBJECT
public:
    // `recordingId` of the options is ignored: it follows the router.
    explicit DetailPanelShell(RecordingDetailPanelView::Options options, QWidget *parent = nullptr);

private:
    void sync();

    RecordingDetailPanelView::Options m_options;
    EmptyDetailView *m_empty;
    QPointer<RecordingDetailPanelView> m_detail;
};

} // namespace murvane::RecordingDetail
