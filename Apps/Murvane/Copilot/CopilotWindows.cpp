// Showing and closing the copilot of the recording being made.
#include "Murvane/Copilot/CopilotWindows.h"

#include "Murvane/Copilot/CopilotLiveControls.h"
#include "Murvane/Copilot/CopilotMainView.h"
#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotPanel.h"
#include "Murvane/Copilot/CopilotViewModel.h"
#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneLog/Log.h"
#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

namespace murvane::Copilot {

Style storedStyle()
{
    return PreferencesStore::standard().value(Windows::styleKey).toString() == QLatin1String("classic")
            ? Style::classic
            : Style::notch;
}

void setStoredStyle(Style style)
{
    PreferencesStore::standard().setValue(Windows::styleKey,
                                          style == Style::classic ? QStringLiteral("classic") : QStringLiteral("notch"));
    const bool notch = storedStyle() == Style::notch;
    MenuExchangeService::shared().update([notch](AppGroupExchange &exchange) { exchange.setNotchCopilot(notch); });
}

Windows::Windows(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    m_viewModel = std::make_shared<ViewModel>(m_options.api);
    if (m_options.controller)
        m_options.controller->addSessionDelegate(m_viewModel);
    QPointer<Windows> self(this);
    m_controls = std::make_unique<LiveControls>(LiveControls::Options{
            .model = m_options.model,
            .controller = m_options.controller,
            .viewModel = m_viewModel.get(),
            .askShortStop = {},
    });
    m_notchHost = std::make_unique<NotchHost>(NotchHost::Options{
            .viewModel = m_viewModel.get(),
            .controls = m_controls.get(),
            .templates = m_options.templates,
            .makesPanel = m_options.makesWindows,
            .scheduler = {},
            .meetingTitle = {},
    });
    connect(m_viewModel.get(), &ViewModel::statusChanged, this, &Windows::statusChanged);
    connect(m_viewModel.get(), &ViewModel::recordingDurationChanged, this, [this] {
        if (m_viewModel->recordingDuration())
            m_lastDuration = *m_viewModel->recordingDuration();
    });
    connect(m_controls.get(), &LiveControls::discarded, this, [this] { m_discarded = true; });
}

Windows::~Windows()
{
    m_notchHost->reset();
}

void Windows::showCopilot()
{
    if (!m_options.makesWindows)
        return;
    const bool island = m_notchHost->hostsRecording() || (!m_panel && storedStyle() == Style::notch);
    if (island) {
        m_notchHost->host();
        return;
    }
    if (!m_panel) {
        auto *content = new MainView(m_viewModel.get(), m_controls.get());
        m_panel = std::make_unique<CopilotPanel>(content);
        connect(content, &MainView::closeAfterDiscard, this, [this] { hideCopilotWindow(); });
        m_panel->prepareForPresentation(true);
    } else {
        m_panel->prepareForPresentation(false);
    }
    m_panel->show();
    m_panel->raise();
}

void Windows::hideCopilotWindow()
{
    if (m_panel)
        m_panel->hide();
    m_notchHost->stopHosting();
}

void Windows::requestStopActiveRecording()
{
    if (LiveControls::stopsAtOnce(m_controls->activeDuration())) {
        m_controls->stopNow();
        return;
    }
    if (m_notchHost->hostsRecording())
        m_notchHost->requestShortStopConfirmation();
    else
        m_viewModel->setPendingShortStop(true);
}

void Windows::statusChanged()
{
    const bool live = !m_viewModel->status().isIdle();
    if (live && !m_wasLive) {
        m_discarded = false;
        m_lastDuration = 0;
        m_wasLive = true;
        showCopilot();
        return;
    }
    if (!live && m_wasLive) {
        m_wasLive = false;
        recordingEnded();
    }
}

void Windows::recordingEnded()
{
    const bool island = m_notchHost->hostsRecording();
    if (island && !m_discarded)
        m_notchHost->showResultCard(true, m_lastDuration);
    hideCopilotWindow();
}

} // namespace murvane::Copilot
