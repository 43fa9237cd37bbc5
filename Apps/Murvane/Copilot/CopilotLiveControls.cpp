// The copilot's controls over the live recording.
#include "Murvane/Copilot/CopilotLiveControls.h"

#include "Murvane/AppServices/AuthorizedViewState.h"
#include "Murvane/Copilot/CopilotViewModel.h"
#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/MeetingDetector/MeetingDetector.h"
#include "Murvane/RecordingControl/RecordingController.h"

#include "MurvaneFeatureFlags/FeatureFlags.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvaneRecording/RecordingSession.h"

namespace murvane::Copilot {

LiveControls::LiveControls(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_model(m_options.model)
    , m_viewModel(m_options.viewModel)
{
}

std::shared_ptr<RecordingSession> LiveControls::activeSession() const
{
    if (!m_model)
        return nullptr;
    for (const std::shared_ptr<RecordingSession> &session : m_model->recordingSessions()) {
        if (session->state() == RecordingState::recording)
            return session;
    }
    return nullptr;
}

std::optional<double> LiveControls::activeDuration() const
{
    if (const std::shared_ptr<RecordingSession> session = activeSession())
        return session->recordingDuration();
    return std::nullopt;
}

bool LiveControls::isMuted() const
{
    const std::shared_ptr<RecordingSession> session = activeSession();
    return session && session->isMuted();
}

void LiveControls::toggleMute()
{
    const std::shared_ptr<RecordingSession> session = activeSession();
    if (!session)
        return;
    session->setMuted(!session->isMuted());
    Q_EMIT mutedChanged(session->isMuted());
}

void LiveControls::stopNow(const QString &placement)
{
    if (m_viewModel)
        m_viewModel->setPendingShortStop(false);
    if (const std::shared_ptr<Recordings::RecordingController> controller = m_options.controller.lock())
        controller->stopRecording(placement);
    if (placement == QLatin1String("copilot"))
        closeAfterCopilotStop();
}

void LiveControls::closeAfterCopilotStop()
{
    NotificationCenter::defaultCenter().post(AuthorizedViewState::closeCopilotNotification);
    // The meeting just ended here: no meeting application is announced for a while, neither by
    // this program nor by the helper.
    const double seconds = FeatureFlags::isInternalBuild() ? 30 : 900;
    if (MeetingDetector::Service *detector = MeetingDetector::Service::current())
        detector->service().addCooldownForAllApps(seconds);
    MenuExchangeService::shared().requestDetectionQuiet(seconds);
}

void LiveControls::keepRecording()
{
    if (m_viewModel)
        m_viewModel->setPendingShortStop(false);
}

void LiveControls::keepUntilStopped(const std::shared_ptr<RecordingSession> &session)
{
    m_keptSessions.append(session);
    if (m_keptConnection || !m_model)
        return;
    m_keptConnection = connect(m_model, &Recordings::Model::stateChanged, this, [this] {
        QList<std::shared_ptr<RecordingSession>> still;
        for (const std::shared_ptr<RecordingSession> &kept : std::as_const(m_keptSessions)) {
            if (kept->state() == RecordingState::recording || kept->isAwaitingFinalChunk())
                still.append(kept);
        }
        m_keptSessions = still;
    });
}

void LiveControls::discardAndStop(Recordings::Model::RemovalReason reason, bool showToast)
{
    if (m_viewModel)
        m_viewModel->setPendingShortStop(false);
    if (!m_model)
        return;
    std::shared_ptr<RecordingSession> session = activeSession();
    if (!session) {
        for (const std::shared_ptr<RecordingSession> &candidate : m_model->recordingSessions()) {
            if (candidate->isRecording() || candidate->isStartingRecording()) {
                session = candidate;
                break;
            }
        }
    }
    if (!session)
        return;
    // First: what follows ends the meeting, and its end must not read as a saved recording.
    Q_EMIT discarded();
    // Kept until it has stopped: a session released mid-stop never tells the model it ended.
    keepUntilStopped(session);
    const std::shared_ptr<Recordings::RecordingController> controller = m_options.controller.lock();
    if (controller)
        controller->discardSession(session->sessionId());
    if (const std::optional<QString> recordingId = session->recordingId()) {
        // Removing the recording cancels its session: nothing more is uploaded or copied.
        m_model->removeRecording(*recordingId, showToast, reason);
    } else {
        // The backend has not named the recording yet: capture ends now, nothing is copied, and
        // the recording (with its session and whatever it queued) is deleted the moment the
        // backend names it, before any upload starts.
        Log::info("Discarding a meeting before its recording exists");
        if (m_viewModel) {
            QPointer<Recordings::Model> model = m_model;
            m_viewModel->deleteLateRecording = [model, reason, showToast](const QString &recordingId) {
                if (model)
                    model->removeRecording(recordingId, showToast, reason);
            };
            m_viewModel->discardFollowedSession();
        }
        session->stopRecording();
    }
    // A session still recording after the removal (none should be) is stopped on the next turn.
    std::weak_ptr<Recordings::RecordingController> weakController = m_options.controller;
    DispatchQueue::runOnMain(0, [weakController] {
        if (const std::shared_ptr<Recordings::RecordingController> strong = weakController.lock())
            strong->stopRecording(QStringLiteral("copilot"));
    });
}

} // namespace murvane::Copilot
