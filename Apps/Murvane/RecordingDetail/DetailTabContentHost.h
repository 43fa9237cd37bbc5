// The place of the selected tab in a recording's detail: it makes each tab's view when the tab is
// first selected and shows the selected one.
#pragma once

#include "Murvane/RecordingDetail/DetailPanelValues.h"
#include "Murvane/RecordingDetail/DetailSheet.h"

#include "MurvaneAPI/Authorized/AuthorizedTemplates.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace murvane {
class MurvanePlayerAsync;
namespace MurvaneModelsUI {
class Recording;
}
namespace Recordings {
class IntegrationConnections;
class Model;
}
} // namespace murvane

namespace murvane::RecordingDetail {

class ActionItemsTabView;
class RecordingDetailPanelView;
class SummaryTabView;
class TranscriptTabView;

class DetailTabContentHost : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        MurvaneModelsUI::Recording *recording = nullptr;
        Recordings::Model *recordingsModel = nullptr;
        MurvanePlayerAsync *player = nullptr;
        // Switches the panel's tab bar (the summary's links to the transcript and the action items).
        std::function<void(DetailPanelTab)> selectTab;
        std::function<void(double)> playTranscript;
        // The panel's highlight request for the action items, taken once.
        std::function<std::optional<QString>()> takeActionsHighlight;
        std::function<QList<Authorized::Template>()> templates;
        std::function<Recordings::IntegrationConnections *()> profile;
        // Where a tab tells the height of the composer at its bottom (the notes tab's).
        std::function<void(QObject *publisher, double height)> publishComposerHeight;
        // Where a tab shows a card over the whole panel (the summary's redo form).
        std::function<void(QObject *publisher, std::optional<DetailSheetRequest> request)> publishSheet;
        // The tab shown first: only its view is made (another tab's when it is selected).
        DetailPanelTab tab = DetailPanelTab::summary;
    };
    explicit DetailTabContentHost(Options options, QWidget *parent = nullptr);

    // Puts a host for the panel's loaded recording into its tab place (replacing an earlier one)
    // and keeps it on the tab bar's selection.
    static DetailTabContentHost *install(RecordingDetailPanelView &panel, Recordings::Model *recordingsModel);

    void setTab(DetailPanelTab tab);
    DetailPanelTab tab() const { return m_tab; }
    bool beingRecordedNow() const;

private:
    QWidget *viewFor(DetailPanelTab tab);

    Options m_options;
    QStackedLayout *m_stack;
    DetailPanelTab m_tab = DetailPanelTab::summary;
    SummaryTabView *m_summary = nullptr;
    TranscriptTabView *m_transcript = nullptr;
    ActionItemsTabView *m_actions = nullptr;
    QWidget *m_notesSlot = nullptr;
};

} // namespace murvane::RecordingDetail
