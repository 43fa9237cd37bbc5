// The live copilot's model: session following, the aligned duration tick, the chat-status poll and
// the writes of the meeting's summary choices to its recording.
#include "Murvane/Copilot/CopilotViewModel.h"

#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/ApplicationManager.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/ApiTracker.h"
#include "MurvaneAPI/API.h"
#include "MurvaneCore/Throttler.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneLog/Log.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Workspace/Workspace.h"
#include "MurvaneRecording/RecordingSession.h"

#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace murvane::Copilot {

namespace copilotviewmodel_detail {

bool isEntityNotFound(const CommonError &error)
{
    // Only the first server error in the chain is looked at. If there is none, the cast of a null
    // pointer gives null and the answer is false.
    const ErrorPtr found = error.firstUnderlyingError(
            [](const std::exception &e) { return dynamic_cast<const ServerError::ErrorObject *>(&e) != nullptr; });
    const auto *object = dynamic_cast<const ServerError::ErrorObject *>(found.get());
    return object && object->code == ServerError::ErrorObject::ApiErrorCode::entity_not_found;
}

} // namespace copilotviewmodel_detail

using namespace copilotviewmodel_detail;

QString Status::text() const
{
    // The mode counts only while recording; an idle status reads the same whatever mode it holds.
    if (!recording)
        return QStringLiteral("idle");
    return mode == ViewMode::expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed");
}

ViewModel::ViewModel(std::shared_ptr<Authorized::Client> api, std::optional<QString> recordingId,
                     Environment environment, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_environment(std::move(environment))
    , m_recordingId(std::move(recordingId))
{
    // Each hook the caller left empty gets the application's own service here, and a hook that was
    // given is kept. islandHostsRecording gets no default, so it has to be tested before each
    // call.
    if (!m_environment.recordingEpoch)
        m_environment.recordingEpoch = [] { return MenuExchangeService::shared().recordingEpoch(); };
    if (!m_environment.publishVisibility) {
        m_environment.publishVisibility = [](bool visible) {
            // Visibility goes to two places, the application's own state and the exchange shared
            // with the helper, and both have to change together.
            ApplicationManager::shared().setIsCopilotVisible(visible);
            MenuExchangeService::shared().update(
                    [visible](AppGroupExchange &exchange) { exchange.setIsCopilotVisible(visible); });
        };
    }
    if (!m_environment.isLaptopUnlocked)
        m_environment.isLaptopUnlocked = [] { return ApplicationManager::shared().isLaptopUnlocked(); };
    if (!m_environment.pollBaseInterval)
        m_environment.pollBaseInterval = [] { return ClientSettings::fetchChatStatusInterval(); };
    if (!m_environment.presentFailureToast) {
        m_environment.presentFailureToast = [](const CommonError &error, const QString &title) {
            ApplicationManager::shared().presentFailureToast(error, title);
        };
    }
    makeChatModel();
}

ViewModel::~ViewModel()
{
    // The scheduled works hold the model weakly as well, but cancelling leaves nothing waiting in
    // the scheduler.
    if (m_pollWork)
        Scheduler::shared().cancel(m_pollWork);
    if (m_durationTick)
        Scheduler::shared().cancel(m_durationTick);
}

void ViewModel::makeChatModel()
{
    // Replacing the pointer destroys the previous chat. Weak pointers held by running requests and
    // button commands turn null with it, while plain pointers must be fetched again after
    // copilotChatModelChanged.
    m_chat = std::make_unique<Chat::CopilotViewModel>(m_api);
}

Throttler &ViewModel::shakeThrottler()
{
    if (!m_shakeThrottler)
        m_shakeThrottler = std::make_unique<Throttler>(1.0, false);
    return *m_shakeThrottler;
}

std::optional<QDateTime> ViewModel::epoch() const
{
    // No value means the start of the recording is not known. The duration then comes from
    // durationReported() instead of the tick.
    return m_environment.recordingEpoch ? m_environment.recordingEpoch() : std::nullopt;
}

// ---- Properties --------------------------------------------------------------------------------

void ViewModel::setStatus(const Status &status)
{
    // The signal is sent only for a real change, but visibility is offered every time. This way
    // even a first status equal to the initial one gets published.
    const bool changed = !(m_status == status);
    m_status = status;
    if (changed)
        Q_EMIT statusChanged();
    publishCopilotVisibility();
}

void ViewModel::publishCopilotVisibility()
{
    const bool visible = !m_status.isIdle();
    // Collapsed and expanded both count as visible, so switching between them publishes nothing.
    // The first call always publishes, since there is no earlier value to compare with.
    if (m_hasPublishedVisibility && visible == m_lastVisibility)
        return;
    // Both fields are set before the hook runs, so a call that comes back in from the hook finds
    // the new value and stops.
    m_hasPublishedVisibility = true;
    m_lastVisibility = visible;
    if (m_environment.publishVisibility)
        m_environment.publishVisibility(visible);
}

void ViewModel::toggleViewMode()
{
    // Anything but a live expanded status becomes live and expanded, and that includes idle.
    if (m_status.recording && m_status.mode == ViewMode::expanded)
        setStatus(Status::live(ViewMode::collapsed));
    else
        setStatus(Status::live(ViewMode::expanded));
}

void ViewModel::setRecordingDuration(const std::optional<double> &duration)
{
    // An unknown duration differs from 0, so going from none to 0 seconds is announced.
    if (m_recordingDuration == duration)
        return;
    m_recordingDuration = duration;
    Q_EMIT recordingDurationChanged();
}

void ViewModel::setPendingShortStop(bool pending)
{
    if (m_pendingShortStop == pending)
        return;
    m_pendingShortStop = pending;
    Q_EMIT pendingShortStopChanged();
}

void ViewModel::setSeenChatNotifications(bool seen)
{
    if (m_seenChatNotifications == seen)
        return;
    m_seenChatNotifications = seen;
    Q_EMIT seenChatNotificationsChanged();
}

void ViewModel::selectTemplate(const std::optional<QString> &id, const std::optional<QString> &name)
{
    // A changed name alone is announced but not written, because the recording stores only the id.
    // Clearing the template is also announced only and leaves the recording as it is.
    const bool idChanged = m_selectedTemplateId != id;
    if (!idChanged && m_selectedTemplateName == name)
        return;
    m_selectedTemplateId = id;
    m_selectedTemplateName = name;
    Q_EMIT selectedTemplateChanged();
    if (!idChanged || !id)
        return;
    if (m_recordingId)
        writeTemplateToRecording();
    else
        // Chosen before the backend named the recording: written as soon as it does.
        m_templatePending = true;
}

void ViewModel::setSelectedLanguage(const std::optional<ApiLang> &language)
{
    if (m_selectedLanguage == language)
        return;
    m_selectedLanguage = language;
    Q_EMIT selectedLanguageChanged();
}

void ViewModel::setAskAIDraft(const QString &draft)
{
    if (m_askAIDraft == draft)
        return;
    m_askAIDraft = draft;
    Q_EMIT draftsChanged();
}

void ViewModel::setNoteTakerDraft(const QString &draft)
{
    if (m_noteTakerDraft == draft)
        return;
    m_noteTakerDraft = draft;
    Q_EMIT draftsChanged();
}

void ViewModel::setRecordingId(const std::optional<QString> &recordingId)
{
    const bool changed = m_recordingId != recordingId;
    m_recordingId = recordingId;
    if (changed)
        Q_EMIT recordingIdChanged();
    // The chat is told even when the id is unchanged. It must know the recording before
    // flushPendingMessages() sends what the user wrote while there was none.
    m_chat->setRecordingId(recordingId);
    if (!recordingId)
        return;
    startStatusPolling();
    m_chat->flushPendingMessages();
    // The exchange lowers the flag as it is read, so a template chosen early is written once and
    // not again for a later id.
    if (std::exchange(m_templatePending, false) && m_selectedTemplateId)
        writeTemplateToRecording();
}

// ---- Session -----------------------------------------------------------------------------------

void ViewModel::reset()
{
    // Clears what belongs to one meeting but leaves the status and the duration tick alone;
    // start() sets those afterwards. The session id goes first, so slots that run on the later
    // signals no longer see the old meeting.
    m_sessionId.reset();
    Q_EMIT sessionIdChanged();
    if (m_debugValues) {
        m_debugValues.reset();
        Q_EMIT debugValuesChanged();
    }
    setRecordingDuration(std::nullopt);
    if (m_transcriptionEngineName) {
        m_transcriptionEngineName.reset();
        Q_EMIT transcriptionEngineNameChanged();
    }
    // This and the abandoning below still act on the old chat, so both have to come before
    // makeChatModel() replaces it.
    setRecordingId(std::nullopt);
    // Whatever the old meeting's chat still waited for ends with it.
    m_chat->abandonPendingMessages();
    makeChatModel();
    Q_EMIT copilotChatModelChanged();
    stopStatusPolling();
    // A request of the old meeting may still be running. Lowering the flag lets the new meeting
    // fetch at once, and the old answer is later turned away because its recording and chat no
    // longer match.
    m_pollInFlight = false;
    m_templatePending = false;
    m_templateWriteFailed = false;
    selectTemplate(std::nullopt, std::nullopt);
    setSelectedLanguage(std::nullopt);
    setAskAIDraft(QString());
    setNoteTakerDraft(QString());
}

void ViewModel::start(const QUuid &sessionId)
{
    // The reset comes first because it clears the session id that is set below. The status turns
    // live after that, so slots on statusChanged already find the new session.
    reset();
    m_discardedSessionId.reset();
    m_sessionId = sessionId;
    Q_EMIT sessionIdChanged();
    setPendingShortStop(false);
    setStatus(Status::live(ViewMode::collapsed));
    // This needs the live status set above, as a tick that fires while idle ends the chain.
    scheduleDurationTick();
}

void ViewModel::sessionStopped()
{
    // Has to run before the recording id is cleared below, since without an id it sends nothing.
    reapplyRecordingSettings();
    stopStatusPolling();
    if (m_durationTick) {
        Scheduler::shared().cancel(m_durationTick);
        m_durationTick = 0;
    }
    setRecordingDuration(std::nullopt);
    // The session id is kept on purpose of the checks that follow: a template write still under
    // way compares its own session with it when the answer comes.
    setRecordingId(std::nullopt);
    setPendingShortStop(false);
    setStatus(Status::idle());
}

void ViewModel::discardFollowedSession()
{
    if (!m_sessionId)
        return;
    // Remembered until the next start(), so that a recording the backend names only now can still
    // be recognised in recordingCreated() and deleted.
    m_discardedSessionId = m_sessionId;
    // Nothing of a discarded meeting is written to its recording any more.
    m_templatePending = false;
    m_templateWriteFailed = false;
    // With no language and no failed template write left, reapplyRecordingSettings() inside
    // sessionStopped() finds nothing to send.
    setSelectedLanguage(std::nullopt);
    sessionStopped();
}

void ViewModel::scheduleDurationTick()
{
    // Cancelling the waiting tick first keeps a single chain running however often this is called.
    if (m_durationTick)
        Scheduler::shared().cancel(m_durationTick);
    const QDateTime now = Clock::shared().now();
    // Without a known start the tick still comes round every second, so it falls into step as soon
    // as epoch() has a value.
    double delay = 1.0;
    if (const std::optional<QDateTime> start = epoch()) {
        // 10 ms after the next whole second of the recording, so the shown second has just begun.
        const double elapsed = std::max(0.0, double(start->msecsTo(now)) / 1000.0);
        // At 12.345 s elapsed the delay is 12 + 1.01 - 12.345 = 0.665 s, so the tick lands at
        // 13.01 s. If the start lies 0.5 s ahead, the delay is 0 + 1.01 + 0.5 = 1.51 s, which
        // lands at 1.01 s.
        delay = std::floor(elapsed) + 1.0 + 0.01 - double(start->msecsTo(now)) / 1000.0;
        delay = std::max(delay, 0.0);
    }
    QPointer<ViewModel> self(this);
    m_durationTick = Scheduler::shared().schedule(
            delay,
            [self] {
                if (self)
                    self->durationTickFired();
            },
            this);
}

void ViewModel::durationTickFired()
{
    // The work has run, so its id is dropped before anything below could try to cancel it.
    m_durationTick = 0;
    if (m_status.isIdle())
        return;
    if (const std::optional<QDateTime> start = epoch())
        setRecordingDuration(std::max(0.0, double(start->msecsTo(Clock::shared().now())) / 1000.0));
    // The delay is worked out afresh from the clock each time, so a late tick does not push back
    // the ones after it.
    scheduleDurationTick();
}

namespace copilotviewmodel_detail {

// Callbacks come from the session's threads; the model changes on a later turn of the main queue.
template<typename Work>
void later(ViewModel *model, Work work)
{
    // If the model is gone when the turn comes, the work is dropped. The work receives the model
    // as its argument, so callers need not capture this.
    QPointer<ViewModel> self(model);
    DispatchQueue::runOnMain(0, [self, work = std::move(work)] {
        if (self)
            work(*self);
    });
}

} // namespace copilotviewmodel_detail

void ViewModel::sessionDidStartWithSessionId(RecordingSession &, const QUuid &sessionId)
{
    later(this, [sessionId](ViewModel &self) { self.start(sessionId); });
}

void ViewModel::sessionDidStopRecording(RecordingSession &session)
{
    // The id is copied out now, so the later work does not touch the session after this callback
    // has returned.
    const QUuid sessionId = session.sessionId();
    later(this, [sessionId](ViewModel &self) { self.sessionEnded(sessionId); });
}

void ViewModel::sessionDidReceiveServerResult(RecordingSession &session, const ServerRecordingResult &result)
{
    // The pointer form of any_cast gives null for a result of another type instead of throwing, so
    // other results are passed over.
    const auto *recording = std::any_cast<Authorized::MurvaneRecording>(&result.data);
    if (!recording)
        return;
    const QUuid sessionId = session.sessionId();
    const QString id = recording->id;
    const std::optional<QMap<QString, QString>> debugValues = recording->debugValues;
    // A discarded meeting's recording goes at once, before the session's next upload starts.
    if (m_discardedSessionId == sessionId && QThread::currentThread() == thread()) {
        recordingCreated(sessionId, id, debugValues);
        return;
    }
    // recordingCreated() compares the session ids again, because another meeting may be followed
    // by the time this runs.
    later(this, [sessionId, id, debugValues](ViewModel &self) { self.recordingCreated(sessionId, id, debugValues); });
}

void ViewModel::sessionDidUpdateDuration(RecordingSession &session, double seconds)
{
    const QUuid sessionId = session.sessionId();
    later(this, [sessionId, seconds](ViewModel &self) { self.durationReported(sessionId, seconds); });
}

void ViewModel::sessionDidStartTranscription(RecordingSession &session, const std::optional<QString> &engine)
{
    const QUuid sessionId = session.sessionId();
    later(this, [sessionId, engine](ViewModel &self) { self.transcriptionStarted(sessionId, engine); });
}

void ViewModel::sessionDidDetectBrokenAudio(RecordingSession &session)
{
    const QUuid sessionId = session.sessionId();
    // The status is read when the work runs, not when the session reported, so a warning that
    // arrives after the stop is dropped.
    later(this, [sessionId](ViewModel &self) {
        if (self.follows(sessionId) && !self.status().isIdle())
            self.addBrokenAudioMessage();
    });
}

void ViewModel::recordingCreated(const QUuid &sessionId, const QString &recordingId,
                                 const std::optional<QMap<QString, QString>> &debugValues)
{
    if (m_discardedSessionId && *m_discardedSessionId == sessionId) {
        // The user threw this meeting away before the backend had named it.
        Log::info(Log::message("Deleting the recording of a discarded meeting: ", recordingId));
        // The hook may be empty; the recording is then only logged. Either way the id is not
        // adopted, so no polling starts and no template is written for it.
        if (deleteLateRecording)
            deleteLateRecording(recordingId);
        return;
    }
    // Only the followed, running session names the copilot's recording: a late answer of an
    // ended or earlier session must not give its recording to this meeting.
    if (!follows(sessionId) || m_status.isIdle() || m_recordingId == recordingId)
        return;
    // This also starts the polling, sends the waiting messages and writes a waiting template. A
    // repeated answer with the same id was turned away above, so none of that happens twice.
    setRecordingId(recordingId);
    // The backend's diagnostics of the recording, told which recording and session they belong
    // to; a recording without any has nothing to show.
    if (!debugValues) {
        if (m_debugValues) {
            m_debugValues.reset();
            Q_EMIT debugValuesChanged();
        }
        return;
    }
    QHash<QString, QString> values;
    for (auto it = debugValues->cbegin(); it != debugValues->cend(); ++it)
        values.insert(it.key(), it.value());
    // Inserted after the backend's values, so these two win if the backend used the same keys.
    values.insert(QStringLiteral("Recording"), recordingId);
    values.insert(QStringLiteral("Session"), m_sessionId->toString(QUuid::WithoutBraces).toUpper());
    m_debugValues = values;
    Q_EMIT debugValuesChanged();
}

void ViewModel::durationReported(const QUuid &sessionId, double seconds)
{
    // Once the start is known the tick alone sets the duration. Taking the session's figure as
    // well would make the shown time jump between two sources.
    if (!follows(sessionId) || m_status.isIdle() || epoch())
        return;
    setRecordingDuration(seconds);
}

void ViewModel::transcriptionStarted(const QUuid &sessionId, const std::optional<QString> &engine)
{
    // The engine may also be reported as none, which clears the name; a repeat of the current one
    // announces nothing.
    if (!follows(sessionId) || m_transcriptionEngineName == engine)
        return;
    m_transcriptionEngineName = engine;
    Q_EMIT transcriptionEngineNameChanged();
}

void ViewModel::sessionEnded(const QUuid &sessionId)
{
    if (!follows(sessionId))
        return;
    // After a discard this can run a second time. The recording id is gone by then, so no settings
    // are sent again.
    sessionStopped();
}

// ---- Chat-status polling -----------------------------------------------------------------------

double ViewModel::pollInterval(double base, std::optional<double> duration, int failures)
{
    // With a base of 30 s the interval is 15 s in the first ten minutes, 30 s up to half an hour
    // and 60 s from then on. An unknown duration keeps the base.
    double interval = base;
    if (duration) {
        if (*duration < 600)
            interval *= 0.5;
        else if (*duration >= 1800)
            interval *= 2;
    }
    // Failures double the interval up to three times: a base of 30 s with 5 failures at 40 minutes
    // gives 60 * 8 = 480 s.
    if (failures > 0)
        interval *= std::pow(2.0, std::min(failures, 3));
    return interval;
}

void ViewModel::startStatusPolling()
{
    if (m_pollWork) {
        Scheduler::shared().cancel(m_pollWork);
        m_pollWork = 0;
    }
    // The first fetch goes out at once and only the following ones wait for the interval. The
    // earlier chain was cancelled above, so two never run side by side.
    fetchCopilotChatStatus();
    scheduleStatusRefresh();
}

void ViewModel::stopStatusPolling()
{
    // Only the waiting round is cancelled. A request already sent still answers, and its handler
    // checks for itself whether it matters.
    if (m_pollWork)
        Scheduler::shared().cancel(m_pollWork);
    m_pollWork = 0;
}

void ViewModel::scheduleStatusRefresh()
{
    if (m_status.isIdle()) {
        stopStatusPolling();
        return;
    }
    const double base = m_environment.pollBaseInterval ? m_environment.pollBaseInterval() : 30.0;
    // A base of zero or less falls back to 30 s, which keeps the chain from firing without pause.
    // Duration and failures are read anew each round, so a changed pace takes effect when the next
    // round is scheduled.
    const double interval = pollInterval(base > 0 ? base : 30.0, m_recordingDuration, m_consecutivePollFailures);
    QPointer<ViewModel> self(this);
    // The old id is overwritten without cancelling, so callers must have cleared or cancelled
    // m_pollWork first.
    m_pollWork = Scheduler::shared().schedule(
            interval,
            [self] {
                if (!self)
                    return;
                self->m_pollWork = 0;
                self->fetchCopilotChatStatus();
                self->scheduleStatusRefresh();
            },
            this);
}

void ViewModel::fetchCopilotChatStatus()
{
    // A locked laptop skips only this fetch; the rounds go on, and the first one after unlocking
    // asks again.
    if (m_environment.isLaptopUnlocked && !m_environment.isLaptopUnlocked())
        return;
    if (m_status.isIdle()) {
        stopStatusPolling();
        return;
    }
    // One request at a time: if an answer takes longer than the interval, the round passes without
    // sending a second.
    if (!m_recordingId || m_pollInFlight)
        return;
    const QString recordingId = *m_recordingId;
    Log::debug(Log::message("Fetching copilot chat status for recording: ", recordingId));
    m_pollInFlight = true;
    const QDateTime startedAt = Clock::shared().now();
    QPointer<ViewModel> self(this);
    QPointer<Chat::CopilotViewModel> chat(m_chat.get());
    executeAsync(m_api->fetchRecordingChat(recordingId), [self, chat, recordingId,
                                                           startedAt](Result<Authorized::ChatResponse> result) {
        // Tracked before the model is checked, so the request is measured even when the model is
        // gone.
        ApiTracker::track(startedAt, ClientSettings::ApiMethod::get_copilot_status, std::nullopt, recordingId,
                          std::nullopt, std::nullopt, result ? nullptr : &result.error());
        if (!self)
            return;
        self->m_pollInFlight = false;
        // An answer about a recording (or a chat) that is no longer the meeting's changes nothing.
        const bool current = self->m_recordingId == recordingId && chat && chat == self->m_chat.get();
        // A late answer of an earlier meeting must not fill the new chat, nor reset the count of
        // failures that slows the polling.
        if (result) {
            if (!current)
                return;
            self->m_consecutivePollFailures = 0;
            chat->applyChatStatus(*result);
            return;
        }
        // A cancelled request says nothing about the backend, so it does not slow the polling.
        if (isCancellation(result.error())) {
            Log::warning("Copilot chat status request was cancelled");
            return;
        }
        if (isEntityNotFound(result.error())) {
            Log::warning("Recording not found, stopping copilot polling", {.configure = [&](Log::Event &event) {
                             event.metadata.set(QStringLiteral("recording_id"), recordingId);
                         }});
            // Asking again would not bring the recording back. The check keeps a late answer about
            // an old recording from stopping the polling of the current one; polling resumes with
            // the next setRecordingId().
            if (current)
                self->stopStatusPolling();
            return;
        }
        // pollInterval() reads this count when a later round is scheduled, and the next good
        // answer for the current meeting sets it back to 0.
        ++self->m_consecutivePollFailures;
        Log::warning(Log::message("Error fetching copilot chat status: ", result.error().fullDescription()));
    });
}

// ---- Recording settings ------------------------------------------------------------------------

void ViewModel::writeTemplateToRecording()
{
    if (!m_recordingId || !m_selectedTemplateId)
        return;
    Authorized::UpdateRecordingRequest request;
    request.id = *m_recordingId;
    request.templateId = *m_selectedTemplateId;
    // Captured now, because another meeting may have started by the time the answer arrives.
    const std::optional<QUuid> sessionId = m_sessionId;
    QPointer<ViewModel> self(this);
    executeAsync(m_api->updateRecording(request), [self, sessionId](Result<Authorized::MurvaneRecording> result) {
        if (result)
            return;
        // The write is not repeated here and the user is not told. The flag raised below has
        // reapplyRecordingSettings() send the template again when the meeting ends.
        Log::error(Log::message("Failed to set template on recording: ", result.error().fullDescription()));
        // The flag belongs to the meeting whose write failed.
        if (self && self->m_sessionId == sessionId)
            self->m_templateWriteFailed = true;
    });
}

void ViewModel::reapplyRecordingSettings()
{
    if (!m_recordingId)
        return;
    // The template normally reached the recording during the meeting and is sent only if that
    // write failed. The language is merely stored when chosen, so this is where it gets sent. With
    // neither there is no request.
    const std::optional<QString> templateId = m_templateWriteFailed ? m_selectedTemplateId : std::nullopt;
    if (!m_selectedLanguage && !templateId)
        return;
    // The answer needs nothing of the model: a failure is told in a toast even after it is gone.
    executeAsync(m_api->reanalyseRecording(*m_recordingId, m_selectedLanguage, std::nullopt, std::nullopt, templateId),
                 [present = m_environment.presentFailureToast](Result<Authorized::MurvaneRecording> result) {
                     if (result)
                         return;
                     const QString title = localized(QStringLiteral("recording.reanalyse.failed"));
                     // A cancellation is no failure the user has to act on, so it is logged
                     // without a toast.
                     if (isCancellation(result.error())) {
                         Log::debug(Log::message("Suppressing failure toast for cancellation: ", title));
                         return;
                     }
                     present(result.error(), title);
                 });
}

void ViewModel::addBrokenAudioMessage()
{
    // The session may report the same trouble repeatedly. The warning is skipped while it is still
    // the last message, but added again once something else has followed it.
    const std::shared_ptr<Chat::AssistantMessage> warning = Chat::AssistantMessage::brokenAudio();
    const QList<Chat::ChatMessagePtr> &messages = m_chat->messages();
    if (messages.isEmpty() || messages.last()->text() != warning->text()) {
        // The classic panel opens up to show the warning; the island shows an alert of its own.
        const bool island = m_environment.islandHostsRecording && m_environment.islandHostsRecording();
        // The panel is opened before the message is added, and only if it is not already live and
        // expanded.
        if (m_status != Status::live(ViewMode::expanded) && !island)
            setStatus(Status::live(ViewMode::expanded));
        m_chat->addMessage(warning);
    }
    // Logging and the signal come outside the check, so each report gets them even when the chat
    // already shows the warning.
    Log::error(brokenAudioError(), true);
    Q_EMIT brokenAudioDetected();
}

CommonError ViewModel::brokenAudioError()
{
    return CommonError(
            "There's a problem recording your audio for the last 30 seconds.",
            {.recoverySuggestion = Log::message("Check your microphone settings and do not use a virtual microphone.\n"
                                                "Restart the recording.\n"
                                                "If the problem persists, ask the support community for help.")});
}

void ViewModel::handleButton(const Chat::Button &button, const Chat::ChatMessagePtr &message)
{
    // Null for a message that carries no commands, and for no message at all; opening a category
    // and going back then do nothing.
    auto *withCommands = dynamic_cast<Chat::MessageWithCommands *>(message.get());
    switch (button.kind) {
    case Chat::Button::Kind::category:
        if (withCommands) {
            // The submenu is headed by the button's metadata if it has any, else by its title. The
            // chat's signal is sent from here because the message changes without the chat
            // knowing.
            withCommands->pushCommands(button.children, button.metadata.value_or(button.title));
            Q_EMIT m_chat->messagesChanged();
        }
        break;
    case Chat::Button::Kind::link:
        // Only web pages leave the application; a link of any other scheme is refused.
        if (!Workspace::shared().openOutsideLink(button.url))
            Log::warning(Log::message("Refusing to open a copilot link that is not a web page: ",
                                      button.url.scheme()));
        break;
    case Chat::Button::Kind::command:
        // The back button arrives as a command but is handled here by its id: it returns to the
        // previous commands and is not passed to the chat.
        if (button.id == QStringLiteral("copilot_backButton")) {
            if (withCommands) {
                withCommands->popCommands();
                Q_EMIT m_chat->messagesChanged();
            }
            break;
        }
        {
            QPointer<Chat::CopilotViewModel> chat(m_chat.get());
            const Chat::MessageCommand command = button.messageCommand();
            // The chat is held weakly and the command is copied. If reset() replaces the chat
            // before this runs, the command is dropped and does not reach the next meeting's chat.
            DispatchQueue::runOnMain([chat, command] {
                if (chat)
                    chat->performCommand(command);
            });
        }
        break;
    }
    // Reached after each of the cases above, so the back button and a refused link are tracked
    // too.
    AnalyticsTracker::trackEvent(AnalyticsEvent::appChat(analytics::AppChat{
            .meta = {QStringLiteral("Tap Copilot Button"), Version(3, 0, 0)},
            .feature = analytics::AppFeature::chat_command,
            .placement = analytics::Placement::copilot,
            .action = analytics::UserAction::select,
            .metadata = button.id,
    }));
}

} // namespace murvane::Copilot
