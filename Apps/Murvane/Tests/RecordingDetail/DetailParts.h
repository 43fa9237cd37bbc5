// The recording detail's parts as a person meets them: found by their names among the parts the
// detail shows now (a rebuilt header or tab host leaves its old parts to a deferred deletion).
#pragma once

#include "../Support/LiveChild.h"
#include "../Support/ShownPart.h"

#include "Murvane/RecordingDetail/ActionItemsTabView.h"
#include "Murvane/RecordingDetail/DetailPanelHeader.h"
#include "Murvane/RecordingDetail/RecordingDetailPanelView.h"
#include "Murvane/RecordingDetail/SummaryTabView.h"
#include "Murvane/RecordingDetail/TranscriptTabView.h"

#include <QLabel>

namespace murvane::test {

inline RecordingDetail::DetailPanelHeader *headerOf(QWidget *panel)
{
    return shownPart<RecordingDetail::DetailPanelHeader>(panel, QStringLiteral("detailHeader"));
}

// The recording's title as the header shows it (none while the title is being edited).
inline QLabel *titleLabelOf(QWidget *header)
{
    return header ? shownPart<QLabel>(header, QStringLiteral("title")) : nullptr;
}

// The tab views a tab host has built so far.
inline RecordingDetail::SummaryTabView *summaryTabOf(QWidget *host)
{
    return liveChild<RecordingDetail::SummaryTabView>(host, QStringLiteral("summaryTab"));
}

inline RecordingDetail::TranscriptTabView *transcriptTabOf(QWidget *host)
{
    return liveChild<RecordingDetail::TranscriptTabView>(host, QStringLiteral("transcriptTab"));
}

inline RecordingDetail::ActionItemsTabView *actionsTabOf(QWidget *host)
{
    return liveChild<RecordingDetail::ActionItemsTabView>(host, QStringLiteral("actionItemsTab"));
}

// The detail a shell shows, if any.
inline RecordingDetail::RecordingDetailPanelView *detailOf(QWidget *shell)
{
    return liveChild<RecordingDetail::RecordingDetailPanelView>(shell, QStringLiteral("recordingDetail"));
}

// The card a sheet overlay shows and takes clicks on; a withdrawn card that is still fading out
// takes none.
inline QWidget *shownSheetCard(QWidget *overlay)
{
    for (QWidget *card : overlay->findChildren<QWidget *>(QStringLiteral("detailSheetCard"))) {
        if (!card->parentWidget()->testAttribute(Qt::WA_TransparentForMouseEvents))
            return card;
    }
    return nullptr;
}

} // namespace murvane::test
