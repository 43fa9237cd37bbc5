/*
 * Swaps one recording detail for another, or for the empty placeholder, as the router's selected
 * id changes. The constructor completes the stored options that every detail shares, and sync()
 * hands each new detail a copy in which only the recording id differs.
 */
#include "Murvane/RecordingDetail/DetailPanelShell.h"

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/RecordingDetail/DetailHeaderItems.h"
#include "Murvane/RecordingDetail/EmptyDetailView.h"
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvaneNavigation/Router.h"

#include <QVBoxLayout>

namespace murvane::RecordingDetail {

DetailPanelShell::DetailPanelShell(RecordingDetailPanelView::Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_empty(new EmptyDetailView(this))
{
    // The account's connectors are read once for the session, not once per opened recording.
    if (!m_options.connections && m_options.profile)
        m_options.connections = new DetailConnections(m_options.profile, this);
    else if (!m_options.connections && m_options.recordingsModel && m_options.recordingsModel->api())
        m_options.connections = new DetailConnections(m_options.recordingsModel->api(), this);
    if (!m_options.showsServerDebug)
        m_options.showsServerDebug = [] {
            // Evaluated at each call, so a role that changes later is seen. hasShared() comes
            // first because shared() is only asked for once it exists.
            const bool staff = GlobalViewModel::hasShared()
                    && GlobalViewModel::shared().currentUserRole(
                            {Authorized::MurvaneProfile::Role::admin, Authorized::MurvaneProfile::Role::intern});
            return staff || FeatureFlags::isDebugBuild();
        };
    setObjectName(QStringLiteral("detailShell"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_empty);
    if (Router *router = m_options.router)
        connect(router, &Router::selectedRecordingIdChanged, this, &DetailPanelShell::sync);
    // The signal reports later changes only; this call shows the selection that is already there.
    sync();
}

void DetailPanelShell::sync()
{
    const std::optional<QString> id = m_options.router ? m_options.router->selectedRecordingId() : std::nullopt;
    if (m_detail && id && m_detail->recordingId() == *id)
        return;
    if (m_detail) {
        // deleteLater() waits for the event loop, so the old detail is hidden now and does not
        // show beside its replacement. Clearing the pointer keeps the next sync() from comparing
        // against a detail that is on its way out.
        m_detail->hide();
        m_detail->deleteLater();
        m_detail = nullptr;
    }
    m_empty->setVisible(!id);
    if (!id)
        return;
    RecordingDetailPanelView::Options options = m_options;
    options.recordingId = *id;
    m_detail = new RecordingDetailPanelView(options, this);
    layout()->addWidget(m_detail);
}

} // namespace murvane::RecordingDetail
