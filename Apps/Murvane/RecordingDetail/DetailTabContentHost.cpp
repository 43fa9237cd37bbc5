/*
 * Holds the content of the detail panel's tabs, building each view the first time its tab is shown
 * and keeping it in a stack, so a return to a tab finds the same widget. install puts a host into
 * the panel and connects it to the tab bar, whose selectedTabChanged runs setTab, which gets the
 * view from viewFor. The views talk back through callbacks in the options. Those that install
 * makes hold guarded pointers, so once their target is gone they do nothing or return an empty
 * result.
 */
#include "Murvane/RecordingDetail/DetailTabContentHost.h"

#include "Murvane/Notes/NotesTabView.h"
#include "Murvane/RecordingDetail/ActionItemsTabView.h"
#include "Murvane/RecordingDetail/DetailHeaderItems.h"
#include "Murvane/RecordingDetail/DetailPanelTabBar.h"
#include "Murvane/RecordingDetail/DetailSheet.h"
#include "Murvane/RecordingDetail/RecordingDetailLoader.h"
#include "Murvane/RecordingDetail/RecordingDetailPanelView.h"
#include "Murvane/RecordingDetail/SummaryTabView.h"
#include "Murvane/RecordingDetail/TranscriptTabView.h"
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvanePlatform/AudioPlayback/StreamingAudioPlayer.h"
#include "MurvaneRecording/RecordingSession.h"

#include <QNetworkAccessManager>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace murvane::RecordingDetail {

DetailTabContentHost::DetailTabContentHost(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("detailTabContentHost"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Needs the stack made above, since viewFor adds the view to it. Only the view of the starting
    // tab is built here.
    setTab(m_options.tab);
}

bool DetailTabContentHost::beingRecordedNow() const
{
    // Without a model there are no sessions to ask, and without a recording no id to compare, so
    // the answer is no.
    if (!m_options.recordingsModel || !m_options.recording)
        return false;
    QList<SessionInfo> sessions;
    // Keeps the model's order, which matters because isBeingRecordedNow looks only at the first
    // session that records.
    for (const auto &session : m_options.recordingsModel->recordingSessions())
        sessions.append({session->state() == RecordingState::recording, session->recordingId()});
    return isBeingRecordedNow(sessions, m_options.recording->id());
}

QWidget *DetailTabContentHost::viewFor(DetailPanelTab tab)
{
    // The views get a function rather than a fixed answer: they are built once, while a recording
    // may start or stop later, and each call looks at the sessions afresh.
    const auto recordedNow = [this] { return beingRecordedNow(); };
    switch (tab) {
    case DetailPanelTab::summary:
        if (!m_summary) {
            m_summary = new SummaryTabView(
                    {.recording = m_options.recording,
                     .recordingsModel = m_options.recordingsModel,
                     .onPlayTranscript = m_options.playTranscript,
                     .onOpenTranscript =
                             [this] {
                                 // The switch goes out through the callback instead of a direct
                                 // setTab, so that the tab bar's selection and the shown view
                                 // change together. Without a callback the request is dropped.
                                 if (m_options.selectTab)
                                     m_options.selectTab(DetailPanelTab::transcript);
                             },
                     .onOpenActions =
                             [this] {
                                 if (m_options.selectTab)
                                     m_options.selectTab(DetailPanelTab::actions);
                             },
                     .beingRecordedNow = recordedNow,
                     .templates = m_options.templates,
                     .publishSheet = m_options.publishSheet},
                    this);
            m_stack->addWidget(m_summary);
        }
        return m_summary;
    case DetailPanelTab::transcript:
        if (!m_transcript) {
            m_transcript = new TranscriptTabView({.recording = m_options.recording,
                                                  .recordingsModel = m_options.recordingsModel,
                                                  .player = m_options.player,
                                                  .beingRecordedNow = recordedNow},
                                                 this);
            m_stack->addWidget(m_transcript);
        }
        return m_transcript;
    case DetailPanelTab::actions:
        if (!m_actions) {
            m_actions = new ActionItemsTabView({.recording = m_options.recording,
                                                .recordingsModel = m_options.recordingsModel,
                                                .profile = m_options.profile,
                                                .takeHighlightBlockId = m_options.takeActionsHighlight},
                                               this);
            m_stack->addWidget(m_actions);
        }
        return m_actions;
    case DetailPanelTab::notes:
        if (!m_notesSlot) {
            // Without a recording an empty widget takes the slot. It is kept like a real view, so
            // this host does not try again to make the notes.
            m_notesSlot = m_options.recording ? makeNotesTab(m_options.recording, m_options.recordingsModel, this)
                                              : new QWidget(this);
            // The cast tells the notes view, which reports a composer height, from the empty
            // widget, which has none to pass on.
            if (auto *notes = qobject_cast<NotesTabView *>(m_notesSlot); notes && m_options.publishComposerHeight) {
                // The height is published under the notes view itself, so the sheet host drops it
                // when that view is destroyed. With this host as the context, the connection also
                // ends when the host goes.
                connect(notes, &NotesTabView::composerHeightChanged, this, [this, notes](double height) {
                    m_options.publishComposerHeight(notes, height);
                });
            }
            m_stack->addWidget(m_notesSlot);
        }
        return m_notesSlot;
    }
    return nullptr;
}

void DetailTabContentHost::setTab(DetailPanelTab tab)
{
    m_tab = tab;
    // viewFor has put the view into the stack before it returns, as setCurrentWidget requires: a
    // stacked layout can only show a widget it already contains.
    if (QWidget *view = viewFor(tab))
        m_stack->setCurrentWidget(view);
}

// Gives the panel a fresh host and retires any earlier one. The loader's recording, the player and
// the templates are read once, at this call, so a panel that moves on to another recording needs
// another install.
DetailTabContentHost *DetailTabContentHost::install(RecordingDetailPanelView &panel, Recordings::Model *recordingsModel)
{
    QWidget *place = panel.tabContent();
    // The layout is made by the first install and reused later, because a widget that has a layout
    // does not accept a second one.
    if (!place->layout()) {
        auto *layout = new QVBoxLayout(place);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // The old host lives on until the event loop deletes it. Hiding it first takes it out of the
    // layout's reckoning, so the new host gets the whole place at once.
    for (auto *old : place->findChildren<DetailTabContentHost *>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    QPointer<RecordingDetailPanelView> guard(&panel);
    auto *host = new DetailTabContentHost(
            {.recording = panel.loader()->recording(),
             .recordingsModel = recordingsModel,
             .player = panel.player(),
             .selectTab =
                     [guard](DetailPanelTab tab) {
                         // Goes through select, not setSelectedTab, so a jump from within a view
                         // is treated and recorded like a click on the segment.
                         if (guard)
                             guard->tabBar()->select(tab);
                     },
             .playTranscript =
                     [guard](double seconds) {
                         if (guard)
                             guard->playTranscript(seconds);
                     },
             .takeActionsHighlight =
                     [guard]() -> std::optional<QString> {
                         return guard ? guard->takeActionsHighlightBlockId() : std::nullopt;
                     },
             .templates = panel.options().templates,
             .profile = [connections = QPointer<DetailConnections>(panel.options().connections)]()
                     -> Recordings::IntegrationConnections * { return connections.data(); },
             .publishComposerHeight =
                     [guard](QObject *publisher, double height) {
                         if (guard)
                             guard->sheetHost()->publishComposerHeight(publisher, height);
                     },
             // The host itself: a summary torn down with the panel withdraws its card from it.
             .publishSheet =
                     [sheets = QPointer<DetailSheetHost>(panel.sheetHost())](
                             QObject *publisher, std::optional<DetailSheetRequest> request) {
                         if (sheets)
                             sheets->publish(publisher, std::move(request));
                     },
             .tab = panel.selectedTab()},
            place);
    place->layout()->addWidget(host);
    // The host already shows the panel's selected tab from its options, so only later changes have
    // to reach it. As the receiver, it loses the connection when it is deleted, and a replaced
    // host stops following the bar then.
    QObject::connect(panel.tabBar(), &DetailPanelTabBar::selectedTabChanged, host, &DetailTabContentHost::setTab);
    return host;
}

} // namespace murvane::RecordingDetail
