// Starting, stopping and following the recordings of the signed-in user.
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/AppServices/RecordingPreferences.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/ErrorReportContextService.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/LaunchHold.h"
#include "Murvane/AudioInput/MicrophoneService.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Calendar/EventNotifications.h"
#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Permissions/SystemPermissionService.h"
#include "Murvane/RecordingControl/AutoStopCountdown.h"
#include "Murvane/RecordingControl/RecordingAnalytics.h"
#include "Murvane/RecordingControl/SleepPreventer.h"
#include "Murvane/RecordingControl/SpeakerNamesController.h"
#include "Murvane/Recordings/AuthorizedRecordingUploader.h"
#include "Murvane/Recordings/CalendarMetadataJSON.h"
#include "Murvane/Recordings/LocalAudioRename.h"
#include "Murvane/Recordings/LocalFolderCopy.h"
#include "Murvane/Recordings/RecordingErrorMapping.h"
#include "Murvane/Recordings/RecordingsValues.h"

#include "Murvane/AppServices/NotificationDefaults.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneLog/Log.h"
#include "MurvaneMeetingKit/Detection/AutoRecordPolicies.h"
#include "MurvaneMeetingKit/EventIdentity.h"
#include "MurvaneOnboarding/WalkthroughManager.h"
#include "MurvaneOnboarding/WalkthroughStorage.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Speech/SpeechAssetInventory.h"
#include "MurvaneRecording/RecordingDirectories.h"
#include "MurvaneRecording/RecordingOperations.h"
#include "MurvaneRecording/TranscriberDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace murvane::Recordings {

namespace {

// The end a calendar event can be trusted with: its end when it lies after its start.
std::optional<QDateTime> controllerSafeEnd(const HelperCalendarEvent &event)
{
    if (event.end.isValid() && (!event.start.isValid() || event.start < event.end))
        return event.end;
    return std::nullopt;
}

std::optional<int> controllerParticipantCount(const std::optional<QByteArray> &json)
{
    const auto metadata = decodeCalendarMetadata(json);
    if (!metadata || !metadata->participants)
        return std::nullopt;
    return int(metadata->participants->size());
}

// Tells the additional delegates once the controller's own handling of a callback returned.
class ForwardAfterwards
{
public:
    ForwardAfterwards(RecordingController &controller, std::function<void(RecordingSessionDelegate &)> call)
        : m_controller(controller)
        , m_call(std::move(call))
    {
    }
    ~ForwardAfterwards() { m_controller.forwardAfterwards(m_call); }
    ForwardAfterwards(const ForwardAfterwards &) = delete;
    ForwardAfterwards &operator=(const ForwardAfterwards &) = delete;

private:
    RecordingController &m_controller;
    std::function<void(RecordingSessionDelegate &)> m_call;
};

} // namespace

std::shared_ptr<RecordingController> RecordingController::create(Options options)
{
    return std::shared_ptr<RecordingController>(new RecordingController(std::move(options)));
}

RecordingController::RecordingController(Options options)
    : m_model(options.model)
    , m_options(std::move(options))
    , m_copyQueue(QStringLiteral("murvane.recordings.local-copy"))
{
    if (m_model) {
        connect(m_model, &Model::stateChanged, this, &RecordingController::handleStateChange);
        // The chunks of a recording the backend has not created are transcribed as a session of
        // this controller would transcribe them.
        QPointer<RecordingController> self(this);
        m_model->setChunkTranscriberFactory([self]() -> std::optional<Model::ChunkTranscriber> {
            if (!self)
                return std::nullopt;
            const std::optional<Authorized::MurvaneUser> user = self->m_options.user ? self->m_options.user() : std::nullopt;
            return Model::ChunkTranscriber{
                    self->m_options.makeTranscriberManager
                            ? self->m_options.makeTranscriberManager()
                            : TranscriberManager::withDefaultProviders(TranscriberDefaults::transcriptionProvider()),
                    self->sessionConfig(user).transcriptionLanguage};
        });
    }
    if (!m_options.calendarEvent) {
        m_options.calendarEvent = [](const QString &eventId) -> std::optional<HelperCalendarEvent> {
            const CalendarService &calendar = ApplicationManager::shared().calendar();
            if (auto found = HelperCalendarEvent::event(
                        eventId, calendar.eventsOfNextMonth().value().value_or(QList<HelperCalendarEvent>())))
                return found;
            return HelperCalendarEvent::event(eventId,
                                              calendar.eventsOfToday().value().value_or(QList<HelperCalendarEvent>()));
        };
    }
    AutoStopController::Environment autoStop = m_options.autoStop;
    QPointer<RecordingController> self(this);
    if (!autoStop.showCountdown) {
        autoStop.showCountdown = [self](const std::optional<QString> &title, std::function<void()> onStop,
                                        std::function<void()> onCancel, double duration) {
            if (!self)
                return;
            if (self->m_showCountdown) {
                self->m_showCountdown(title, std::move(onStop), std::move(onCancel), duration);
                return;
            }
            if (self->m_countdown)
                self->m_countdown->close();
            // The reminder window: a small card above the other windows, closed by either answer.
            auto *card = new Copilot::AutoStopCountdown(title, duration, {}, {});
            QPointer<QWidget> window(card);
            const auto closing = [window](std::function<void()> action) {
                return [window, action = std::move(action)] {
                    if (action)
                        action();
                    if (window)
                        window->close();
                };
            };
            card->setOnActions(closing(std::move(onStop)), closing(std::move(onCancel)));
            card->setAttribute(Qt::WA_DeleteOnClose);
            card->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
            card->setWindowTitle(localized("recording.auto_stop.title"));
            card->adjustSize();
            self->m_countdown = card;
            card->show();
        };
    }
    if (!autoStop.hideCountdown) {
        autoStop.hideCountdown = [self] {
            if (self && self->m_hideCountdown)
                self->m_hideCountdown();
            if (self && self->m_countdown)
                self->m_countdown->close();
        };
    }
    if (!autoStop.stopRecording) {
        autoStop.stopRecording = [self] {
            if (!self)
                return;
            const bool recording = self->m_model
                    && std::any_of(self->m_model->recordingSessions().cbegin(), self->m_model->recordingSessions().cend(),
                                   [](const std::shared_ptr<RecordingSession> &session) { return session->isRecording(); });
            self->stopRecording(std::nullopt, QStringLiteral("the meeting ended (auto-stop)"));
            // The countdown and its notification are gone with the stop: a person who was away
            // from the screen still reads why the recording ended.
            if (recording && self->m_model)
                self->m_model->toasts().showToast(ToastStyle::info, localized("recording.auto_stop.stopped.title"),
                                                  localized("recording.auto_stop.subtitle.generic"));
        };
    }
    if (!autoStop.secondsSinceSpeech) {
        // Speech is what the transcriber took for words: its voice filter and recognizer leave
        // music, typing and a fan out. Each chunk is heard once it is cut.
        autoStop.secondsSinceSpeech = [self]() -> std::optional<double> {
            if (!self || !self->m_model)
                return std::nullopt;
            for (const std::shared_ptr<RecordingSession> &session : self->m_model->recordingSessions()) {
                if (session->state() != RecordingState::recording)
                    continue;
                const std::shared_ptr<TranscriptAccumulator> heard = session->transcriptAccumulator();
                if (!heard)
                    return std::nullopt;
                return AutoStopController::secondsSinceSpeech(heard->segments(), session->recordingDuration());
            }
            return std::nullopt;
        };
    }
    if (!autoStop.recordingId) {
        autoStop.recordingId = [self]() -> std::optional<QString> {
            if (!self || !self->m_model)
                return std::nullopt;
            for (const std::shared_ptr<RecordingSession> &session : self->m_model->recordingSessions()) {
                if (session->state() == RecordingState::recording)
                    return session->recordingId();
            }
            return std::nullopt;
        };
    }
    m_autoStop = AutoStopController::create(std::move(autoStop));
    // One chime for the signed-in run, loaded at once so that a start never waits for it (at the
    // program's start, once its first frame is on the screen).
    m_recordChime = m_options.recordChime;
    if (!m_recordChime) {
        m_recordChime = RecordChimePlayer::create(RecordChimePlayer::soundResourceURL());
        LaunchHold::afterFirstFrame([chime = std::weak_ptr<RecordChimePlayer>(m_recordChime)] {
            if (const std::shared_ptr<RecordChimePlayer> player = chime.lock())
                player->prepare();
        });
    }
    m_diarization = new DiarizationHandOff(m_model, m_options.diarization, this);
    if (m_model) {
        // What a start or a wake did with recordings that did not finish, told once each.
        connect(m_model, &Model::interruptedSessionsRecovered, this, &RecordingController::showRecoveryToast);
        connect(m_model, &Model::pendingMediaUploadRetried, this, &RecordingController::showPendingUploadToast);
    }
}

void RecordingController::showRecoveryToast(const QStringList &recordingIds)
{
    if (!m_model)
        return;
    // Recordings of which nothing was left to rescue are told by their loss alone.
    const QStringList &lostOnly = m_model->lastRecoveryLostOnly();
    if (recordingIds.isEmpty() && lostOnly.isEmpty())
        return;
    const QStringList places = m_model->lastRecoveryLocations();
    const QString title = recordingIds.isEmpty()
            ? localized("recording.recovered.lost_only.title")
            : recordingIds.size() == 1 ? localized("recording.recovered.title.one")
                                       : localized("recording.recovered.title.many").arg(recordingIds.size());
    QStringList body;
    if (!places.isEmpty())
        body.append(localized("recording.recovered.saved_in").arg(places.join(QStringLiteral(", "))));
    if (m_model->lastRecoverySends()) {
        body.append(localized("recording.recovered.sending"));
        for (const QString &id : recordingIds)
            m_announcedSending.insert(id);
    }
    // What no file held is said too: the seconds of the chunk being recorded when Murvane ended.
    const QList<double> &lost = m_model->lastRecoveryLostFrom();
    if (lost.size() == 1 && recordingIds.size() + lostOnly.size() == 1) {
        const int from = int(std::floor(lost.first()));
        body.append(localized("recording.recovered.lost_from")
                            .arg(QStringLiteral("%1:%2").arg(from / 60).arg(from % 60, 2, 10, QLatin1Char('0'))));
    } else if (!lost.isEmpty()) {
        body.append(localized("recording.recovered.lost_last"));
    }
    m_model->toasts().showToast(ToastStyle::info, title,
                                body.isEmpty() ? std::nullopt : std::optional(body.join(QLatin1Char(' '))));
}

void RecordingController::showPendingUploadToast(const QString &recordingId, const QString &outcome)
{
    if (!m_model)
        return;
    // A transient failure stays quiet (the user heard when the upload first failed), and audio
    // kept on the computer by choice is no news.
    const Model::PendingUploadDrop drop = m_model->pendingUploadDrop(recordingId);
    const bool announced = m_announcedSending.remove(recordingId);
    if (outcome == QLatin1String("will_retry")) {
        // A recovery said this audio is being sent: it was not, and waits for the next start.
        if (announced) {
            const Model::PendingUploadWait why = m_model->pendingUploadWait(recordingId);
            m_model->toasts().showToast(ToastStyle::failure, localized("recording.pending_upload.failed.title"),
                                        localized(why == Model::PendingUploadWait::unreachable
                                                          ? "recording.pending_upload.failed.next_start"
                                                          : why == Model::PendingUploadWait::refused
                                                          ? "recording.pending_upload.failed.refused"
                                                          : "recording.pending_upload.failed.changed"));
        }
    } else if (outcome == QLatin1String("completed")) {
        // Recordings that waited through an outage go one after the other: one notice once the
        // run sending them ended.
        ++m_sentInRetryRun;
        tellSentAfterRetryRun();
    } else if (outcome == QLatin1String("gave_up")
               || (outcome == QLatin1String("dropped") && drop != Model::PendingUploadDrop::keptLocally)) {
        m_model->toasts().showToast(ToastStyle::failure, localized("recording.pending_upload.failed.title"),
                                    localized(drop == Model::PendingUploadDrop::fileMissing
                                                      ? "recording.pending_upload.failed.file_missing"
                                                      : "recording.pending_upload.failed.kept"));
    }
}

void RecordingController::tellSentAfterRetryRun()
{
    if (!m_model || m_sentInRetryRun == 0)
        return;
    // Told once the sending has been quiet for a moment: a run that another follows at once (a
    // rescue or a live session's record stored meanwhile) adds to the same notice.
    if (!m_sentNotice) {
        m_sentNotice = new QTimer(this);
        m_sentNotice->setSingleShot(true);
        m_sentNotice->setInterval(3000);
        connect(m_sentNotice, &QTimer::timeout, this, [this] {
            if (!m_model || m_sentInRetryRun == 0)
                return;
            // A recording still being created, or a full audio waiting for its recording's kept
            // chunks, belongs to the same notice.
            if (m_model->isSendingRescuedAudio() || m_model->isCreatingPendingRecordings())
                return m_sentNotice->start();
            const int sent = std::exchange(m_sentInRetryRun, 0);
            m_model->toasts().showToast(ToastStyle::success,
                                        sent == 1 ? localized("recording.pending_upload.sent.title")
                                                  : localized("recording.pending_upload.sent.title.many").arg(sent),
                                        localized(sent == 1 ? "recording.pending_upload.sent.message"
                                                            : "recording.pending_upload.sent.message.many"));
        });
    }
    m_sentNotice->start();
}

SpeakerNamesController &RecordingController::speakerNames() const
{
    return m_options.speakerNames ? *m_options.speakerNames : SpeakerNamesController::shared();
}

RecordingController::~RecordingController()
{
    if (m_countdown)
        m_countdown->close();
}

RecordingSessionConfig RecordingController::sessionConfig(const std::optional<Authorized::MurvaneUser> &user) const
{
    RecordingSessionConfig config;
    const ClientSettings::RecordingConfiguration recording = ClientSettings::recordingConfiguration();
    config.chunkDuration = recording.chunk_duration;
    config.maxRecordingDuration = recording.recording_max_duration;
    const auto retry = ClientSettings::retryPolicy();
    config.maxRecordingCreationRetries = int(retry.max_recording_creation_retries);
    config.recordingCreationRetryDelay = retry.recording_creation_retry_delay;
    config.maxChunkUploadRetries = int(retry.max_chunk_upload_retries);
    config.chunkUploadRetryDelay = retry.chunk_upload_retry_delay;
    if (user && user->settings.translationLanguage && *user->settings.translationLanguage != QLatin1String("unknown"))
        config.transcriptionLanguage = user->settings.translationLanguage;
    else if (TranscriberDefaults::transcriptionProvider() != TranscriptionProviderOption::whisper)
        // The on-device recognizers cannot start without a language, and Whisper, the only one that
        // detects it, needs a downloaded model: an account that names no language records in the
        // desktop's language, English when the locale names none (C, POSIX).
        config.transcriptionLanguage = Speech::currentLocaleIdentifier();
    config.shouldUploadAudio = !user || user->settings.audioRecordingRetention != Authorized::AudioRetention::local;
    config.fullAudioGatewayMaxBytes = 104857600;
    config.saveFullRecordingLocally = RecordingPreferences::saveMeetingsLocally().value();
    config.loopbackEnabled = RecordingPreferences::enableLoopbackAudio().value();
    // Sent with every chunk: the input the person chose (the sound server's default input).
    if (const std::optional<AudioInput> &selected = MicrophoneService::shared().selectedInputDevice())
        config.microphoneDeviceName = selected->name();
    config.micVoiceProcessing
            = ClientSettings::boolFor(ClientSettings::Setting::app_mic_voice_processing).value_or(true);
    if (m_options.adjustConfig)
        m_options.adjustConfig(config);
    return config;
}

void RecordingController::startRecordingMacOS(Authorized::RecordingType type, const StartAnalytics &analytics,
                                              const std::optional<Authorized::CalendarMetadata> &calendar,
                                              bool stealthMode)
{
    if (!m_model || m_model->state() == RecordingState::recording)
        return;
    // Without the application's permission state (tools, tests of the controller alone) the
    // sound server is asked by the session itself.
    if (GlobalViewModel::hasShared() && !GlobalViewModel::shared().microphonePermission().granted()) {
        std::weak_ptr<RecordingController> weak = weak_from_this();
        MicrophoneService::shared().requestPermission(
                analytics::Placement::recording,
                [weak, type, analytics](const MicrophoneService::PermissionResult &result) {
                    if (std::shared_ptr<RecordingController> self = weak.lock())
                        self->startRecordingAfterMicrophoneRequest(result, type, analytics);
                });
        return;
    }
    ensureSystemAudioPermission();
    // The chime plays on its own queue; the start does not wait for it.
    m_recordChime->play();
    if (type != Authorized::RecordingType::autostart) {
        UserDefaultsValue<qint64> &count = RecordingPreferences::manualRecordingCount();
        count.setValue(count.value() + 1);
    }
    if (calendar)
        consumeAutomaticStart(*calendar);
    static_cast<void>(startRecording(type, analytics, calendar, stealthMode));
}

void RecordingController::consumeAutomaticStart(const Authorized::CalendarMetadata &calendar)
{
    // The meeting is recorded now: the helper must not start it again once this recording stops.
    if (!calendar.eventId || !calendar.start)
        return;
    const QString &eventId = *calendar.eventId;
    QStringList consumed = Notifications::Defaults::autorecordingEventIds();
    if (EventReminderPlanner::isMarked(consumed, eventId, calendar.recurringEventId.value_or(eventId), *calendar.start))
        return;
    consumed.append(AutoRecordOverride::occurrenceKey(eventId, *calendar.start));
    if (calendar.recurringEventId && *calendar.recurringEventId != eventId)
        consumed.append(AutoRecordOverride::occurrenceKey(*calendar.recurringEventId, *calendar.start));
    Notifications::Defaults::setAutorecordingEventIds(consumed);
    Notifications::Defaults::trimAutorecordingEventIds();
    Log::info(Log::message("Autostart: occurrence consumed at start for '", calendar.title, "'"),
              {.domain = Log::Domain::calendar});
}

std::shared_ptr<RecordingSession>
RecordingController::startRecording(Authorized::RecordingType type, const StartAnalytics &analytics,
                                    const std::optional<Authorized::CalendarMetadata> &calendar, bool stealthMode)
{
    if (!m_model)
        return nullptr;
    // One live recording at a time: a start while another is starting or running hands that one back.
    for (const std::shared_ptr<RecordingSession> &session : m_model->recordingSessions()) {
        if (session->isRecording() || session->isStartingRecording()) {
            Log::warning(Log::message("startRecording() called while session still alive (state: ",
                                      rawValue(session->state()),
                                      ", id: ", session->recordingId().value_or(QStringLiteral("nil")), ")"),
                         {.domain = Log::Domain::recording});
            return session;
        }
    }
    std::shared_ptr<TranscriberManager> transcriber = m_options.makeTranscriberManager
            ? m_options.makeTranscriberManager()
            : TranscriberManager::withDefaultProviders(TranscriberDefaults::transcriptionProvider());
    std::optional<ClientTranscriptionEngine> engine;
    if (const std::optional<ClientTranscriptionEngine> picked = TranscriberDefaults::pickedTranscriptionEngine();
        picked && ClientTranscriptionEngines::isServer(*picked))
        engine = picked;
    RecordingAnalytics::trackStart(analytics.placement, analytics.feature,
                                   engine ? rawValue(*engine) : rawValue(transcriber->userSelection()), stealthMode);

    const std::optional<Authorized::MurvaneUser> user = m_options.user ? m_options.user() : std::nullopt;
    const Authorized::AudioRetention retention
            = user ? user->settings.audioRecordingRetention : Authorized::AudioRetention::sevenDays;
    RecordingSession::Options options;
    options.recordingType = rawValue(type);
    options.delegate = weak_from_this();
    options.uploader = std::make_shared<AuthorizedRecordingUploader>(m_model->api(), retention);
    options.config = sessionConfig(user);
    if (calendar)
        options.calendarMetadataJSON = QJsonDocument(calendar->encode().toObject()).toJson(QJsonDocument::Compact);
    options.stealthMode = stealthMode;
    options.transcriptionEngine = engine;
    options.transcriberManager = transcriber;
    options.captureEnvironment = m_options.captureEnvironment;
    // A recording made in an outage reaches the backend after the ones made before it.
    options.afterEarlierCreates = [model = m_model](const RecordingSession &session, std::function<void(bool)> proceed) {
        if (!model)
            return proceed(true);
        model->afterEarlierCreates(session, std::move(proceed));
    };
    std::shared_ptr<RecordingSession> session = RecordingSession::create(std::move(options));
    m_model->addRecordingSession(session);
    session->startRecording();
    return session;
}

void RecordingController::setCountdownPresenter(CountdownPresenter show, std::function<void()> hide)
{
    m_showCountdown = std::move(show);
    m_hideCountdown = std::move(hide);
}

void RecordingController::stopRecording(const std::optional<QString> &placement, const QString &cause)
{
    std::shared_ptr<RecordingSession> chosen;
    if (m_model) {
        for (const auto &session : m_model->recordingSessions()) {
            if (session->state() == RecordingState::recording) {
                chosen = session;
                break;
            }
        }
        if (!chosen) {
            for (const auto &session : m_model->recordingSessions()) {
                if (session->isRecording()) {
                    chosen = session;
                    break;
                }
            }
        }
    }
    Log::info("Stop recording requested",
              {.domain = Log::Domain::recording, .configure = [&](Log::Event &event) {
                   if (placement)
                       event.metadata.set(QStringLiteral("Placement"), *placement);
                   if (chosen) {
                       if (const std::optional<QString> recordingId = chosen->recordingId())
                           event.metadata.set(QStringLiteral("RecordingId"), *recordingId);
                       event.metadata.set(QStringLiteral("Duration"), chosen->recordingDuration());
                       event.metadata.set(QStringLiteral("StealthMode"), chosen->stealthMode());
                   }
                   event.metadata.set(QStringLiteral("Cause"), cause);
               }});
    if (!chosen)
        return;
    RecordingAnalytics::trackStop(*chosen, placement);
    // The length the island's card shows: the recording's at the moment of the stop.
    const double duration = chosen->recordingDuration();
    chosen->stopRecording();
    // Stopped from a visible place, the person sees where the recording went: on the island when
    // it shows this recording (the person stays where they are), else in the main window, its
    // notes once the window is in front. A recording being deleted is not navigated to.
    if (!placement)
        return;
    std::optional<QString> recordingId = chosen->recordingId();
    const bool removed = recordingId && m_model && m_model->recordingsToRemove().contains(*recordingId);
    if (removed)
        recordingId.reset();
    if (m_options.showResultInIsland && m_options.showResultInIsland(*chosen, !removed, recordingId, duration))
        return;
    QPointer<RecordingController> self(this);
    DispatchQueue::runOnMain(0, [self, recordingId] {
        if (!self)
            return;
        if (self->m_options.showMainWindow)
            self->m_options.showMainWindow();
        DispatchQueue::runOnMain(0.5, [self, recordingId] {
            if (self && self->m_options.openRecordingInMainWindow)
                self->m_options.openRecordingInMainWindow(recordingId);
        });
    });
}

void RecordingController::tearDownAllSessions()
{
    if (!m_model)
        return;
    const QList<std::shared_ptr<RecordingSession>> sessions = m_model->recordingSessions();
    for (const auto &session : sessions) {
        session->cancel();
        m_model->removeRecordingSession(*session);
    }
}

void RecordingController::flushBeforeQuit(double timeoutPerSession, const QString &label)
{
    if (!m_model)
        return;
    const QList<std::shared_ptr<RecordingSession>> sessions = m_model->recordingSessions();
    const bool recording = std::any_of(sessions.cbegin(), sessions.cend(), [](const auto &session) {
        return session->state() == RecordingState::recording;
    });
    if (!recording && !m_model->hasPendingUploads())
        return;
    if (label == QLatin1String("willTerminate"))
        Log::warning("willTerminate: flushing active session (#222)", {.submit = false});
    else
        Log::info("Stopping recording before quit", {.domain = Log::Domain::recording});
    // The sessions that end now leave what they could not hear to the next start.
    m_quitting = true;
    m_diarization->setQuitting(true);
    stopRecording(std::nullopt, QStringLiteral("quit"));
    // Seconds are left, not the minute a chunk's transcription may take: the chunks go up with
    // their audio now, and keep it, to be heard at the next start and sent again with their words.
    for (const std::shared_ptr<RecordingSession> &session : sessions)
        session->sendChunksWithoutTranscripts();
    Clock &clock = Clock::shared();
    const double start = clock.monotonic();
    for (const std::shared_ptr<RecordingSession> &session : sessions) {
        // Upload completions arrive on this thread: the wait keeps its event loop turning.
        const bool finished = session->waitForPendingUploads(timeoutPerSession);
        const std::optional<QString> recordingId = session->recordingId();
        if (!finished && recordingId && m_model->markUploadEndingReported(QStringLiteral("quit"), *recordingId)) {
            Log::warning(Log::message("App quit before the recording's uploads finished (", *recordingId, ", ",
                                      session->pendingOperationCount(), " pending uploads)"),
                         {.domain = Log::Domain::recording});
            RecordingAnalytics::trackQuitWithPendingUploads(*recordingId, session->pendingOperationCount());
        }
    }
    Log::info(Log::message(label, " flush: ", QString::number(clock.monotonic() - start, 'f', 2), "s (#222)"),
              {.submit = false});
}

std::shared_ptr<RecordingSession> RecordingController::sessionFor(const RecordingSession &session) const
{
    if (!m_model)
        return nullptr;
    for (const auto &owned : m_model->recordingSessions()) {
        if (owned->sessionId() == session.sessionId())
            return owned;
    }
    return nullptr;
}

// ---- State reactions --------------------------------------------------------------------------

void RecordingController::handleStateChange(RecordingState previous)
{
    if (!m_model)
        return;
    const RecordingState state = m_model->state();
    if (state == previous || state == RecordingState::interrupted)
        return;
    if (state == RecordingState::recording) {
        SleepPreventer::shared().begin(QStringLiteral("Recording"));
        std::optional<QString> title;
        std::optional<QDateTime> scheduledEnd;
        std::shared_ptr<RecordingSession> live;
        for (const std::shared_ptr<RecordingSession> &session : m_model->recordingSessions()) {
            if (session->state() == RecordingState::recording) {
                const std::optional<Authorized::CalendarMetadata> meeting
                        = decodeCalendarMetadata(session->calendarMetadataJSON());
                title = meeting ? std::optional(meeting->title) : std::nullopt;
                scheduledEnd.reset();
                m_activeMeetingEventId
                        = meeting && meeting->eventId && !meeting->eventId->isEmpty() ? meeting->eventId : std::nullopt;
                // The calendar meeting the recording belongs to ends when its event does, whether
                // or not a meeting application runs.
                if (meeting && meeting->eventId && m_options.calendarEvent) {
                    if (const std::optional<HelperCalendarEvent> event = m_options.calendarEvent(*meeting->eventId)) {
                        scheduledEnd = controllerSafeEnd(*event);
                        title = event->title;
                    }
                }
                live = session;
            }
        }
        m_autoStop->recordingStarted(scheduledEnd, title);
        if (live)
            speakerNames().recordingStarted(live, m_options.user ? m_options.user() : std::nullopt);
        // An automatically started recording waits for its notes: the first one to get them
        // brings the one-time callout.
        if (live && live->recordingType() == QLatin1String("autostart") && live->recordingId())
            RecordingPreferences::rememberAutoRecorded(*live->recordingId());
        // Wherever the recording was started from, in stealth mode too: the main window goes away.
        m_mainWindowPutAwayByStart
                = ApplicationManager::shared().hideMainWindow() || std::exchange(m_mainWindowPutAwayForStart, false);
    } else {
        SleepPreventer::shared().end();
        // Also after an interruption: the automatic stop and the speaker names were started with
        // the recording and end with it.
        m_autoStop->stop();
        speakerNames().recordingStopped();
        // A pending automatic start from the helper for the meeting just recorded is done with;
        // one for another event stays.
        if (const std::optional<QString> eventId = std::exchange(m_activeMeetingEventId, std::nullopt))
            MenuExchangeService::shared().clearPendingAutostart(*eventId);
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("recordingStateChanges"), nullptr,
                                             {{QStringLiteral("isRecording"), state == RecordingState::recording}});
    if (previous == RecordingState::recording) {
        // A finished recording may be what the next tour waits for.
        WalkthroughStorage::incrementCompletedRecordings();
        if (WalkthroughManager *manager = WalkthroughManager::current())
            manager->evaluateTriggers();
    }
    refreshErrorReportContext(state == RecordingState::recording);
}

void RecordingController::refreshErrorReportContext(bool recordingActive, const std::optional<QString> &engine)
{
    std::shared_ptr<RecordingSession> session;
    for (const std::shared_ptr<RecordingSession> &owned : m_model->recordingSessions()) {
        if (!session || owned->state() == RecordingState::recording)
            session = owned;
        if (owned->state() == RecordingState::recording)
            break;
    }
    ErrorReportContextService &context = ErrorReportContextService::shared();
    context.isRecordingActive = recordingActive;
    context.recordingId = session ? session->recordingId() : std::nullopt;
    context.recordingDuration = session ? std::optional(session->recordingDuration()) : std::nullopt;
    context.recordingType = session ? std::optional(session->recordingType()) : std::nullopt;
    const std::shared_ptr<TranscriberManager> transcriber = session ? session->transcriberManager() : nullptr;
    context.transcriberEngine = engine;
    if (!context.transcriberEngine && transcriber) {
        context.transcriberEngine = transcriber->activeEngineIdentifier();
        if (!context.transcriberEngine)
            context.transcriberEngine = transcriber->activeProviderName();
    }
    context.transcriberUserSelection
            = transcriber ? std::optional(rawValue(transcriber->userSelection())) : std::nullopt;
    context.setTag(recordingActive ? QStringLiteral("true") : QStringLiteral("false"),
                   QStringLiteral("recording_active"));
    context.refreshContext();
}

// ---- Session delegate -------------------------------------------------------------------------

void RecordingController::sessionDidChangeState(RecordingSession &, RecordingState state)
{
    if (m_model)
        m_model->setState(state);
}

void RecordingController::sessionDidStartWithSessionId(RecordingSession &session, const QUuid &sessionId)
{
    const ForwardAfterwards forward(*this, [&](RecordingSessionDelegate &d) { d.sessionDidStartWithSessionId(session, sessionId); });
    // Marked at once, before the backend answers: a recording killed while it waits for that
    // answer still has its audio rescued at the next start.
    // Reported once per recording, as soon as the backend's id is known too.
    const std::optional<AudioOutputRoute> route = session.outputRoute();
    const std::optional<MicEngine> micEngine = session.micEngine();
    if (route && micEngine) {
        RecordingAnalytics::trackMicEngineStarted(
                session.micEngineStartReport().recordStart(*micEngine, *route, session.recordingId()), session);
        if (m_model)
            m_model->showHeadphonesHintIfNeeded(*route);
    }
    MarkerFacts &facts = m_markerFacts[sessionId];
    facts.startedAt = session.startRecordingTime().value_or(Clock::shared().now());
    // The backend may have answered first.
    if (!facts.recordingId) {
        facts.recordingId = session.recordingId();
        facts.uploadMediaLink = session.uploadMediaLink();
        facts.directUploadLink = session.uploadFullAudioLink();
    }
    markInterruptedSession(sessionId);
}

void RecordingController::sessionDidStopRecording(RecordingSession &session)
{
    const ForwardAfterwards forward(*this, [&](RecordingSessionDelegate &d) { d.sessionDidStopRecording(session); });
    // A recording the backend never named reports its engine without an id.
    RecordingAnalytics::trackMicEngineStarted(session.micEngineStartReport().takeEvent(session.recordingId(), true),
                                              session);
    std::shared_ptr<RecordingSession> owned = sessionFor(session);
    if (!owned)
        return;
    // The local copies are made once per session, when capture stops.
    if (m_locallyCopied.contains(owned->sessionId()))
        return;
    m_locallyCopied.insert(owned->sessionId());
    copyToLocalFolder(owned);
}

void RecordingController::copyToLocalFolder(const std::shared_ptr<RecordingSession> &session)
{
    std::shared_ptr<AudioCapturer> capturer = session->audioCapturer();
    const bool local = RecordingPreferences::saveMeetingsLocally().value();
    const LocalRecordingNameFormat format = LocalFolderCopy::storedNameFormat();
    QPointer<RecordingController> self(this);
    std::weak_ptr<RecordingSession> weak = session;
    const auto work = [self, weak, local, format, this] {
        std::shared_ptr<RecordingSession> session = weak.lock();
        if (!self || !session)
            return;
        // A discarded meeting (its session cancelled) leaves no copy behind.
        const std::optional<QString> file = session->fullRecordingFileURL();
        if (session->isCancelled() || self->m_discardedSessions.contains(session->sessionId()) || !file
            || !QFileInfo::exists(*file))
            return self->localCopyEnded(session->sessionId());
        const std::optional<QString> recordingId = session->recordingId();
        const auto metadata = decodeCalendarMetadata(session->calendarMetadataJSON());
        const std::optional<QString> title = metadata ? std::optional(metadata->title) : std::nullopt;
        const QDateTime date
                = QFileInfo(*file).birthTime().isValid() ? QFileInfo(*file).birthTime() : Clock::shared().now();
        // Files of hundreds of megabytes: copied on the copy queue, reported on the main thread.
        m_copyQueue.async([self, weak, file = *file, recordingId, title, date, local, format] {
            // Without an id the audio may have to wait for a later create: its length goes with it.
            const std::optional<double> held = audioFileDuration(file);
            const std::optional<double> duration = recordingId ? std::nullopt : held;
            // A file that holds no audio (its disk filled before anything of it was written) is
            // no copy of the recording.
            const bool holdsAudio = held && *held > 0;
            if (!holdsAudio)
                Log::warning("The full-session file holds no audio: no copy of it is kept",
                             {.domain = Log::Domain::recording});
            if (holdsAudio && recordingId && RecordingDirectories::isSafePathComponent(*recordingId))
                static_cast<void>(RecordingDirectories::writeDurableAudioCopy(*recordingId, file));
            std::optional<LocalFolderCopy::Outcome> outcome;
            if (local && holdsAudio) {
                if (const std::optional<QString> folder = LocalFolderCopy::resolveLocalRecordingsFolder())
                    outcome = LocalFolderCopy::copy(file, *folder, date, title, format);
            }
            // Named before the backend titled the meeting: renamed once the title is known.
            const bool awaitsTitle = outcome && outcome->destination && !outcome->skipped && recordingId
                    && format == LocalRecordingNameFormat::dateTimeTitle && !LocalFolderCopy::safeTitle(title);
            DispatchQueue::runOnMain([self, recordingId, outcome, awaitsTitle, weak, duration] {
                if (!self)
                    return;
                // A recording the backend refused is kept at once; one whose create is merely
                // slow is kept when the session ends without an id.
                const std::shared_ptr<RecordingSession> ended = weak.lock();
                if (!recordingId && ended && !ended->recordingId()
                    && (ended->recordingCreationFailing() || !ended->hasPendingOperations()))
                    self->keepUncreatedRecording(ended, outcome ? outcome->destination : std::nullopt, duration);
                if (ended) {
                    self->localCopyEnded(ended->sessionId());
                    self->releaseWaitingSession(ended);
                }
                if (awaitsTitle)
                    LocalAudioRename::markAwaitingTitle(*recordingId, *outcome->destination);
                if (outcome)
                    LocalFolderCopy::logOutcome(*outcome);
                if (outcome && !outcome->destination) {
                    if (outcome->outOfSpace) {
                        QVariantMap info;
                        if (recordingId)
                            info.insert(QStringLiteral("recordingId"), *recordingId);
                        NotificationCenter::defaultCenter().post(RecordingDirectories::localAudioSaveFailedLowDisk,
                                                                 nullptr, info);
                    } else if (self->m_model) {
                        self->m_model->toasts().showToast(ToastStyle::failure,
                                                          localized("toast.audio.local_save_failed"), outcome->error);
                    }
                }
                Q_EMIT self->localCopyFinished(recordingId.value_or(QString()),
                                               outcome ? outcome->destination : std::nullopt);
            });
        });
    };
    // The full-session file is complete once its final cut closed it.
    if (capturer)
        capturer->whenFullSessionFinished([work] { DispatchQueue::runOnMain(work); });
    else
        work();
}

void RecordingController::sessionDidReceiveServerResult(RecordingSession &session, const ServerRecordingResult &result)
{
    const ForwardAfterwards forward(*this, [&](RecordingSessionDelegate &d) { d.sessionDidReceiveServerResult(session, result); });
    RecordingAnalytics::trackMicEngineStarted(session.micEngineStartReport().takeEvent(session.recordingId(), false),
                                              session);
    const auto *recording = std::any_cast<Authorized::MurvaneRecording>(&result.data);
    // A session let go while its create was on its way uploads nothing: its stored create takes
    // the recording made.
    if (!recording || session.isCancelled())
        return;
    const Authorized::MurvaneRecording copy = *recording;
    const QUuid sessionId = session.sessionId();
    const std::optional<QUrl> mediaLink = session.uploadMediaLink();
    const std::optional<QUrl> directLink = session.uploadFullAudioLink();
    QPointer<RecordingController> self(this);
    DispatchQueue::runOnMain([self, copy, sessionId, mediaLink, directLink] {
        if (!self || !self->m_model)
            return;
        // Kept for a later create while its own create still ran: the backend has it now, and the
        // session goes on as any other, under a marker again.
        if (self->m_keptUncreated.remove(sessionId)) {
            PendingRecordingCreateStore(PreferencesStore::standard()).remove(sessionId.toString(QUuid::WithoutBraces));
            self->m_model->replaceUncreatedRecording(sessionId.toString(QUuid::WithoutBraces), std::nullopt);
            self->m_markerFacts[sessionId].startedAt = copy.time;
        }
        // Only while the session runs: its end removes the marker and the facts with it.
        if (self->m_markerFacts.contains(sessionId)) {
            MarkerFacts &facts = self->m_markerFacts[sessionId];
            if (facts.recordingId != copy.id || facts.uploadMediaLink != mediaLink
                || facts.directUploadLink != directLink) {
                facts.recordingId = copy.id;
                facts.uploadMediaLink = mediaLink;
                facts.directUploadLink = directLink;
                self->markInterruptedSession(sessionId);
            }
        }
        self->m_model->upsertRecording(copy);
        // Reports of a running recording name it once the backend has.
        if (self->m_model->state() == RecordingState::recording)
            self->refreshErrorReportContext(true);
    });
}

// The marker of an interrupted recording: written when capture starts, once the full-session file
// exists (the capturer creates it on its own queue, which can be a moment later), and written again
// when the backend gave the recording its id and links.
void RecordingController::markInterruptedSession(const QUuid &sessionId)
{
    if (!m_model || !m_markerFacts.contains(sessionId))
        return;
    std::shared_ptr<RecordingSession> session;
    for (const std::shared_ptr<RecordingSession> &owned : m_model->recordingSessions()) {
        if (owned->sessionId() == sessionId)
            session = owned;
    }
    if (!session)
        return;
    const std::optional<QString> fullFile = session->currentFullRecordingFileURL();
    if (!fullFile) {
        // Asked again while the model holds the session; a failed one has nothing to rescue.
        if (session->state() != RecordingState::failed) {
            QPointer<RecordingController> self(this);
            QTimer::singleShot(200, this, [self, sessionId] {
                if (self)
                    self->markInterruptedSession(sessionId);
            });
        }
        return;
    }
    MarkerFacts &facts = m_markerFacts[sessionId];
    if (!facts.ownerLock) {
        if (std::optional<FileLock> lock = FileLock::tryTake(recordingOwnerLockPath(*fullFile)))
            facts.ownerLock = std::make_shared<FileLock>(std::move(*lock));
    }
    upsertInterruptedSessionMarker({facts.recordingId.value_or(QString()), *fullFile, facts.startedAt,
                                    sessionId.toString(QUuid::WithoutBraces), facts.uploadMediaLink,
                                    facts.directUploadLink});
}

void RecordingController::sessionDidFinishAllUploads(RecordingSession &session, const QString &recordingId)
{
    // On the session's queue: the check and the insert are one step under the model's lock.
    if (m_model && !m_model->recordingsToRemove().contains(recordingId)
        && m_model->markUploadEndingReported(QStringLiteral("finished"), recordingId))
        RecordingAnalytics::trackUploadsFinished(session, recordingId);
    endSession(session, recordingId, true);
}

void RecordingController::sessionDidFailToUploadAudio(RecordingSession &session, const QString &recordingId)
{
    endSession(session, recordingId, false);
}

namespace {

// Where a file of the session folder lies once that folder carries the recording id. Cleaned: the
// path through the session folder, which is gone, would not resolve.
QString finalisedLocation(const QString &path, const QString &recordingId)
{
    const QFileInfo file(path);
    return QDir::cleanPath(file.dir().absolutePath() + QStringLiteral("/../") + recordingId + QLatin1Char('/')
                           + file.fileName());
}

} // namespace

void RecordingController::endSession(RecordingSession &session, const QString &recordingId, bool finished)
{
    const QUuid sessionId = session.sessionId();
    const std::optional<QString> fullAudio = session.fullRecordingFileURL();
    // The file begins with the first captured buffer, the transcript with the recording.
    const double fullAudioStart = session.fullSessionStartOffset().value_or(0);
    const std::optional<int> participants = controllerParticipantCount(session.calendarMetadataJSON());
    // Chunks whose hearing was cut short stay in the (finalised) folder with their records.
    QString folder;
    try {
        folder = session.currentRecordingDirectory();
    } catch (const std::exception &) {
    }
    const std::optional<QUrl> link = session.uploadMediaLink();
    QPointer<RecordingController> self(this);
    DispatchQueue::runOnMain([self, sessionId, recordingId, fullAudio, fullAudioStart, participants, finished, folder,
                              link] {
        if (!self || !self->m_model)
            return;
        const MarkerFacts facts = self->m_markerFacts.value(sessionId);
        self->m_markerFacts.remove(sessionId);
        self->m_localCopyEnded.remove(sessionId);
        removeInterruptedSessionMarker(recordingId);
        removeInterruptedSessionMarkerOfSession(sessionId.toString(QUuid::WithoutBraces));
        // The session folder now carries the recording id: a pending upload record follows it.
        PendingMediaUploadStore store(PreferencesStore::standard());
        const std::optional<PendingMediaUpload> pending = store.record(recordingId);
        // A file still where it was is a folder that kept its name: the record is right as it is.
        if (pending && !QFileInfo::exists(pending->audioFilePath)
            && RecordingDirectories::isSafePathComponent(recordingId)) {
            const QString finalised = finalisedLocation(pending->audioFilePath, recordingId);
            PendingMediaUpload moved = *pending;
            moved.audioFilePath = finalised;
            store.save(moved);
            if (QFileInfo::exists(finalised))
                Log::debug("Updated pending media upload path after directory finalization",
                           {.domain = Log::Domain::recording});
            else
                Log::warning(Log::message("PendingMediaUpload: post-rename probe missed at ", finalised,
                                          "; persisted new path anyway (APFS lag)"),
                             {.domain = Log::Domain::recording});
        }
        for (const auto &owned : self->m_model->recordingSessions()) {
            if (owned->sessionId() == sessionId) {
                self->m_model->removeRecordingSession(*owned);
                break;
            }
        }
        if (!finished) {
            // Not processing: the backend misses audio. The list shows the failed upload, and the
            // user hears once where the audio is and whether it is still sent.
            Authorized::MurvaneRecording::RecordingProgress progress;
            progress.recording.status = Authorized::MurvaneRecording::StageStatus::failed;
            self->m_model->setProgress(progress, recordingId);
            self->m_model->toasts().showToast(ToastStyle::failure, localized("recording.upload_failed.title"),
                                              localized(pending ? "recording.upload_failed.will_send"
                                                                : "recording.upload_failed.kept"));
            Q_EMIT self->recordingUploadFailed(recordingId);
            return;
        }
        // Chunks whose hearing was cut short are heard again from their audio and go up again
        // with their words: now, or at the next start when the program is quitting. The
        // recording's marker stays until a start finds them sent: a program that ends before
        // they are leaves them to the next one.
        if (!folder.isEmpty() && link
            && !QDir(folder).entryList({QStringLiteral("chunk_*.json")}, QDir::Files).isEmpty()) {
            upsertInterruptedSessionMarker({recordingId,
                                            fullAudio.value_or(QDir(folder).filePath(QStringLiteral("full.m4a"))),
                                            facts.startedAt, sessionId.toString(QUuid::WithoutBraces), link,
                                            facts.directUploadLink});
            if (self->m_quitting)
                Log::info(Log::message("The chunks of ", recordingId,
                                       " whose hearing the quit cut short are heard at the next start"),
                          {.domain = Log::Domain::recording});
            else
                self->m_model->resendKeptChunks(folder, recordingId, *link);
        }
        // Its processing on the backend is followed until the notes are in.
        self->m_model->followProcessing(recordingId);
        Q_EMIT self->recordingFinished(recordingId);
        // The full audio has moved into the recording's folder by now, or is about to.
        if (fullAudio) {
            if (QFileInfo::exists(*fullAudio) || !RecordingDirectories::isSafePathComponent(recordingId)) {
                self->m_diarization->triggerDiarizationIfNeeded(recordingId, sessionId, *fullAudio, participants,
                                                                fullAudioStart);
                return;
            }
            const QString audio = finalisedLocation(*fullAudio, recordingId);
            if (QFileInfo::exists(audio)) {
                self->m_diarization->triggerDiarizationIfNeeded(recordingId, sessionId, audio, participants,
                                                                fullAudioStart);
                return;
            }
            // Asked once more a moment later; then started all the same, and it reports the file missing.
            Log::warning(Log::message("Diarization: expected audio at ", audio,
                                      " but file not found; retrying in 150ms (folder rename not settled?)"),
                         {.domain = Log::Domain::recording});
            DispatchQueue::runOnMain(0.15, [self, recordingId, sessionId, audio, participants, fullAudioStart] {
                if (!self)
                    return;
                if (!QFileInfo::exists(audio))
                    Log::error(Log::message("Diarization: audio still missing at ", audio,
                                            " after 150ms retry — triggering anyway, expect explicit file-not-found"),
                               {.domain = Log::Domain::recording});
                self->m_diarization->triggerDiarizationIfNeeded(recordingId, sessionId, audio, participants,
                                                                fullAudioStart);
            });
        }
    });
}

void RecordingController::sessionDidEndWithoutRecording(RecordingSession &session)
{
    std::shared_ptr<RecordingSession> owned = sessionFor(session);
    if (!owned)
        return;
    QPointer<RecordingController> self(this);
    DispatchQueue::runOnMain([self, owned] {
        if (!self || !self->m_model)
            return;
        // The session holds what its local copy reads: it goes once that copy ended.
        self->m_endedUncreated.insert(owned->sessionId());
        if (!self->m_locallyCopied.contains(owned->sessionId()) || self->m_localCopyEnded.contains(owned->sessionId()))
            self->localCopyEnded(owned->sessionId());
    });
}

void RecordingController::localCopyEnded(const QUuid &sessionId)
{
    m_localCopyEnded.insert(sessionId);
    if (!m_model || !m_endedUncreated.contains(sessionId))
        return;
    const std::shared_ptr<RecordingSession> owned = [&]() -> std::shared_ptr<RecordingSession> {
        for (const std::shared_ptr<RecordingSession> &session : m_model->recordingSessions()) {
            if (session->sessionId() == sessionId)
                return session;
        }
        return nullptr;
    }();
    if (!owned)
        return;
    keepUncreatedRecording(owned, std::nullopt, std::nullopt);
    m_endedUncreated.remove(sessionId);
    m_localCopyEnded.remove(sessionId);
    m_model->removeRecordingSession(*owned);
}

void RecordingController::keepUncreatedRecording(const std::shared_ptr<RecordingSession> &session,
                                                 const std::optional<QString> &localCopy,
                                                 std::optional<double> duration)
{
    if (!m_model || m_keptUncreated.contains(session->sessionId()) || session->isCancelled()
        || m_discardedSessions.contains(session->sessionId()))
        return;
    const std::optional<QString> file = session->fullRecordingFileURL();
    if (!file || !QFileInfo::exists(*file))
        return;
    if (!duration)
        duration = audioFileDuration(*file);
    if (!duration || *duration <= 0)
        return;
    m_keptUncreated.insert(session->sessionId());
    const QString sessionId = session->sessionId().toString(QUuid::WithoutBraces);
    const PendingRecordingCreate record{sessionId,
                                        session->recordingType(),
                                        session->calendarMetadataJSON(),
                                        session->effectiveTranscriptionEngine(),
                                        *file,
                                        *duration,
                                        QStringLiteral("audio/m4a"),
                                        m_markerFacts.contains(session->sessionId())
                                                ? m_markerFacts.value(session->sessionId()).startedAt
                                                : QFileInfo(*file).birthTime()};
    PendingRecordingCreateStore creates(PreferencesStore::standard());
    // One notice for an outage: a recording kept while others already wait for the backend adds
    // nothing the person does not know (a refused one was told apart).
    const QList<PendingRecordingCreate> waiting = creates.records();
    const bool othersWait = std::any_of(waiting.cbegin(), waiting.cend(), [&](const PendingRecordingCreate &other) {
        return other.sessionId != sessionId && !other.refusedAt;
    });
    creates.save(record);
    // The stored record takes over: the marker would only copy the same audio again at the next start.
    m_markerFacts.remove(session->sessionId());
    removeInterruptedSessionMarkerOfSession(sessionId);
    Log::warning(Log::message("The backend never created the recording of session ", sessionId,
                              ": its audio is kept for a later create"),
                 {.domain = Log::Domain::recording});
    m_model->showUncreatedRecording(record);
    if (othersWait)
        return;
    const QString place = QFileInfo(localCopy.value_or(*file)).absolutePath();
    m_model->toasts().showToast(ToastStyle::failure, localized("recording.not_created.title"),
                                localized("recording.not_created.message").arg(place));
}

void RecordingController::releaseWaitingSession(const std::shared_ptr<RecordingSession> &session)
{
    if (!m_model || !m_keptUncreated.contains(session->sessionId()) || session->isCancelled() || session->recordingId()
        || session->state() != RecordingState::idle)
        return;
    if (session->isAwaitingFinalChunk()) {
        // The final chunk's record is written when the capturer hands it over, a moment after the stop.
        QPointer<RecordingController> self(this);
        QTimer::singleShot(100, this, [self, weak = std::weak_ptr<RecordingSession>(session)] {
            if (const std::shared_ptr<RecordingSession> waiting = weak.lock(); self && waiting)
                self->releaseWaitingSession(waiting);
        });
        return;
    }
    // Everything the backend needs of it is on disk now: the stored create, the chunks with their
    // records and the full audio. The session goes, and with it its capture, transcriber, queue and
    // buffers; a create of it still on its way answers the stored one (RecordingCreates).
    const QUuid sessionId = session->sessionId();
    Log::info(Log::message("Recording of session ", sessionId.toString(QUuid::WithoutBraces),
                           " waits for the backend as its files on disk"),
              {.domain = Log::Domain::recording});
    session->cancel();
    m_endedUncreated.remove(sessionId);
    m_localCopyEnded.remove(sessionId);
    m_model->removeRecordingSession(*session);
    m_model->sendStoredCreatesWhenReachable();
}

void RecordingController::sessionDidFailWithError(RecordingSession &session, const RecordingSessionError &error)
{
    // The live copilot hears of a failure once the controller has reacted, except a start that
    // found no microphone or could not open it: that session never recorded anything for it.
    const bool forwarded = error.kind != RecordingSessionError::Kind::noMicrophoneAvailable
            && error.kind != RecordingSessionError::Kind::audioStartFailed;
    const ForwardAfterwards forward(*this, [&session, &error, forwarded](RecordingSessionDelegate &d) {
        if (forwarded)
            d.sessionDidFailWithError(session, error);
    });
    RecordingAnalytics::trackStartFailure(session, error);
    // A create that gave up after audio was captured is no failed start: the audio is kept and the
    // user hears so when the recording stops.
    if (error.kind == RecordingSessionError::Kind::recordingCreationFailed && session.currentFullRecordingFileURL())
        return;
    // A start that failed (no microphone, capture that would not open, a create refused before any
    // audio, nothing of the audio could be written): the main window it put away comes back, where
    // the person is told why.
    if (!forwarded || error.kind == RecordingSessionError::Kind::recordingCreationFailed || session.audioStartFailed())
        handleFailedStart(session);
    if (error.kind == RecordingSessionError::Kind::silentAudioAutoStop) {
        QPointer<RecordingController> self(this);
        DispatchQueue::runOnMain(0, [self] {
            if (!self || !self->m_model)
                return;
            Notifications::Service::shared().sendSilentAudioWarning(true);
            self->m_model->toasts().showToast(ToastStyle::failure, localized("recording.silent_audio.stopped.title"),
                                              localized("recording.silent_audio.stopped.body"));
        });
        return;
    }
    if (error.kind == RecordingSessionError::Kind::diskFull) {
        // Told once the final chunk is in: what the chunks hold is what reached the backend.
        if (const std::shared_ptr<RecordingSession> owned = sessionFor(session))
            return tellDiskFull(owned, session.recordingDuration());
    }
    // The sound server could not be asked at all (its library missing or broken): the person is
    // told that, with its reason, as when the start asked it first; no microphone is to blame.
    if (error.kind == RecordingSessionError::Kind::noMicrophoneAvailable && error.error)
        return handlePermissionFailure({MicrophoneService::AuthorizationStatus::denied, QString::fromUtf8(error.error->what())});
    const std::optional<std::pair<QString, QString>> toast = sessionErrorToast(error);
    if (!toast || !m_model)
        return;
    m_model->toasts().showToast(ToastStyle::failure, toast->first,
                                toast->second.isEmpty() ? std::nullopt : std::optional(toast->second));
}

void RecordingController::handleFailedStart(const RecordingSession &session)
{
    Q_EMIT startFailed(session.sessionId());
    if (!std::exchange(m_mainWindowPutAwayByStart, false))
        return;
    ApplicationManager::shared().showMainWindow();
}

void RecordingController::tellDiskFull(const std::shared_ptr<RecordingSession> &session, double stoppedAt)
{
    if (!m_model)
        return;
    if (session->isAwaitingFinalChunk()) {
        QPointer<RecordingController> self(this);
        QTimer::singleShot(100, this, [self, weak = std::weak_ptr<RecordingSession>(session), stoppedAt] {
            if (const std::shared_ptr<RecordingSession> waiting = weak.lock(); self && waiting)
                self->tellDiskFull(waiting, stoppedAt);
        });
        return;
    }
    const auto clock = [](double seconds) {
        const int whole = int(std::floor(std::max(seconds, 0.0)));
        return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
    };
    const double kept = session->chunkAudioSeconds();
    QString message;
    if (kept <= 0)
        message = localized("recording.disk_full.nothing_kept");
    else if (kept + 1.0 < stoppedAt)
        message = localized("recording.disk_full.part_kept")
                          .arg(clock(stoppedAt), clock(kept), clock(stoppedAt - kept));
    else
        message = localized("recording.disk_full.all_kept").arg(clock(stoppedAt));
    m_model->toasts().showToast(ToastStyle::failure, localized("recording.disk_full.title"), message);
}

void RecordingController::sessionDidPreparePendingMediaUpload(RecordingSession &session,
                                                              const PendingMediaUpload &upload)
{
    const ForwardAfterwards forward(
            *this, [&](RecordingSessionDelegate &d) { d.sessionDidPreparePendingMediaUpload(session, upload); });
    Log::debug(Log::message("Persisting pending media upload for recording ", upload.recordingId),
               {.domain = Log::Domain::recording});
    PendingMediaUploadStore(PreferencesStore::standard()).save(upload);
}

void RecordingController::sessionDidCompleteMediaUpload(RecordingSession &session, const QString &recordingId)
{
    const ForwardAfterwards forward(
            *this, [&](RecordingSessionDelegate &d) { d.sessionDidCompleteMediaUpload(session, recordingId); });
    Log::debug(Log::message("Media upload completed for recording ", recordingId), {.domain = Log::Domain::recording});
    PendingMediaUploadStore(PreferencesStore::standard()).remove(recordingId);
}

void RecordingController::sessionDidStartTranscription(RecordingSession &session, const std::optional<QString> &engine)
{
    const ForwardAfterwards forward(*this, [&](RecordingSessionDelegate &d) { d.sessionDidStartTranscription(session, engine); });
    if (engine)
        RecordingAnalytics::trackTranscriptionStarted(*engine);
    const std::shared_ptr<TranscriberManager> &manager = session.transcriberManager();
    Log::info(Log::message("Transcription started: engine=", engine.value_or(QStringLiteral("none")),
                           ", userSelection=",
                           rawValue(manager ? manager->userSelection() : TranscriptionProviderOption::auto_),
                           ", didFallback=", manager && manager->didFallback() ? "true" : "false"),
              {.domain = Log::Domain::recording});
    // Reports from now on name the engine that transcribes.
    if (m_model)
        refreshErrorReportContext(true, engine);
    // The engine the user chose could not start and another one transcribes: the user is told which.
    const std::optional<ClientTranscriptionEngine> chosen = session.transcriptionEngine();
    if (engine && manager && manager->userSelection() != TranscriptionProviderOption::auto_ && manager->didFallback()
        && !manager->isUsingBridge() && !(chosen && ClientTranscriptionEngines::isServer(*chosen))) {
        const QString message = localized("recording.transcription.fallback.message")
                                        .arg(engineDisplayName(manager->failedProviderName().value_or(
                                                     QStringLiteral("selected model"))),
                                             engineDisplayName(*engine));
        QPointer<RecordingController> self(this);
        DispatchQueue::runOnMain(0, [self, message] {
            if (self && self->m_model)
                self->m_model->toasts().showToast(ToastStyle::success, localized("recording.transcription.fallback.title"),
                                                  message);
        });
    }
    Q_EMIT transcriptionStarted(engine);
}

void RecordingController::sessionDidFailToStartTranscription(RecordingSession &session)
{
    const ForwardAfterwards forward(*this, [&](RecordingSessionDelegate &d) { d.sessionDidFailToStartTranscription(session); });
    Log::warning("On-device transcription failed to start — no provider available", {.domain = Log::Domain::recording});
    QPointer<RecordingController> self(this);
    DispatchQueue::runOnMain(0, [self] {
        if (self && self->m_model)
            self->m_model->toasts().showToast(ToastStyle::success, localized("recording.transcription.unavailable.title"),
                                              localized("recording.transcription.unavailable.message"));
    });
    Q_EMIT transcriptionStarted(std::nullopt);
}

void RecordingController::sessionDidDetectSilentAudio(RecordingSession &)
{
    QPointer<RecordingController> self(this);
    DispatchQueue::runOnMain(0, [self] {
        if (!self || !self->m_model)
            return;
        // The window may be hidden behind the meeting: the desktop tells the user too.
        Notifications::Service::shared().sendSilentAudioWarning(false);
        self->m_model->toasts().showToast(ToastStyle::failure, localized("recording.silent_audio.warning.title"),
                                          localized("recording.silent_audio.warning.body"));
    });
}

void RecordingController::sessionDidRecoverFromSilentAudio(RecordingSession &)
{
    QPointer<RecordingController> self(this);
    DispatchQueue::runOnMain(0, [self] {
        if (self)
            Notifications::Service::shared().withdrawSilentAudioWarning();
    });
}

// ---- Additional delegates (the live copilot) ----------------------------------------------------

void RecordingController::addSessionDelegate(std::weak_ptr<RecordingSessionDelegate> delegate)
{
    m_additionalDelegates.append(std::move(delegate));
}

void RecordingController::forwardToDelegates(const std::function<void(RecordingSessionDelegate &)> &call)
{
    // A copy: a delegate may add another while it is told.
    const QList<std::weak_ptr<RecordingSessionDelegate>> delegates = m_additionalDelegates;
    for (const std::weak_ptr<RecordingSessionDelegate> &weak : delegates) {
        if (const std::shared_ptr<RecordingSessionDelegate> delegate = weak.lock())
            call(*delegate);
    }
}

void RecordingController::sessionDidUpdateDuration(RecordingSession &session, double seconds)
{
    forwardToDelegates([&](RecordingSessionDelegate &d) { d.sessionDidUpdateDuration(session, seconds); });
}

void RecordingController::sessionDidDetectBrokenAudio(RecordingSession &session)
{
    forwardToDelegates([&](RecordingSessionDelegate &d) { d.sessionDidDetectBrokenAudio(session); });
}

void RecordingController::sessionDidFailToStartDeletingRecording(RecordingSession &session, const QString &recordingId)
{
    const ForwardAfterwards forward(*this, [&](RecordingSessionDelegate &d) {
        d.sessionDidFailToStartDeletingRecording(session, recordingId);
    });
    // The backend made a recording whose audio never came: it goes, so that no empty meeting
    // stands in the list.
    Log::warning(Log::message("Deleting orphaned recording ", recordingId, " — audio failed to start (#435)"),
                 {.domain = Log::Domain::recording});
    handleFailedStart(session);
    // Nobody else deletes it: a deletion the backend fails is sent again by the session's create rule.
    const Model::RemovalRetries retries{session.config().recordingCreationRetryDelay,
                                        session.config().maxRecordingCreationRetries};
    QPointer<RecordingController> self(this);
    DispatchQueue::runOnMain([self, recordingId, retries] {
        if (self && self->m_model)
            self->m_model->removeRecording(recordingId, false, Model::RemovalReason::failed_start, nullptr, retries);
    });
}

} // namespace murvane::Recordings
