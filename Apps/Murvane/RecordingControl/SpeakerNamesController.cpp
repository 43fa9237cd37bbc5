// The speaker-names controller of the recording control.
#include "Murvane/RecordingControl/SpeakerNamesController.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/SpeakerNamesConfiguration.h"
#include "Murvane/Recordings/CalendarMetadataJSON.h"

#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvaneLog/Log.h"
#include "MurvaneMeetingKit/Detection/DetectedApp.h"
#include "MurvaneMeetingKit/Detection/MeetingDetectionService.h"
#include "MurvaneMeetingKit/Detection/MicrophoneActivityMonitor.h"
#include "MurvanePlatform/Json/JsonCoding.h"
#include "MurvanePlatform/Processes/ProcessTable.h"
#include "MurvanePlatform/Workspace/Workspace.h"
#include "MurvaneRecording/RecordingSession.h"
#include "MurvaneRecording/TranscriberDefaults.h"
#include "MurvaneRecording/TranscriptAccumulator.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace murvane {

namespace {

// Follows who speaks in the meeting application while a recording runs, and later turns that into
// names for the recording's diarized speakers. recordingStarted asks the gate, registers a
// recorder in m_sessions and starts a timer that publishes the application being read through
// SpeakerNamesLiveStatus. recordingStopped ends the recorder with the session's clock facts and
// keeps its transcript under the session id. relabel comes last, with the same id, and takes that
// transcript out to match names to segments. The outside world is reached largely through the
// Environment hooks, which the constructor completes.
void speakerNamesLog(const QString &text)
{
    Log::info(Log::message(text), {.domain = Log::Domain::recording});
}

void trackSpeakerNames(const QString &info, analytics::UserAction action, const std::optional<QString> &recordingId,
                       const std::optional<QString> &metadata,
                       QList<std::pair<QString, std::optional<QVariant>>> extra = {})
{
    AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(analytics::SpeakerNames{
            .meta = {info, Version(3, 5, 1)},
            .action = action,
            .recordingId = recordingId,
            .metadata = metadata,
            .extraProperties = std::move(extra),
    }));
}

// The meeting applications running now, by the ids the readers know them by.
QList<MeetingAppTargetResolver::RunningApp> speakerNamesRunningApps()
{
    const ProcessTable &table = ProcessTable::shared();
    QList<MeetingAppTargetResolver::RunningApp> apps;
    for (const qint32 pid : table.processIds()) {
        // A process whose executable path is unknown becomes an empty string and is skipped, since
        // the file name is what identifies the application.
        const QString path = table.executablePath(pid).value_or(QString());
        if (path.isEmpty())
            continue;
        // Flatpak mounts an application's files under /app, so only such paths are worth the id
        // lookup. A program in /usr/bin goes on with an empty id and is matched by its file name.
        const QString flatpak
                = path.startsWith(QLatin1String("/app/")) ? table.flatpakId(pid).value_or(QString()) : QString();
        if (const std::optional<DetectedApp> app = DetectedApps::fromProcess(QFileInfo(path).fileName(), flatpak))
            apps.append({pid, DetectedApps::linuxApplicationId(*app)});
    }
    return apps;
}

std::function<bool(qint32)> speakerNamesMicHolders()
{
    // The capturing processes are read once and copied into the predicate, so one predicate judges
    // every pid against the same snapshot. The process table is looked up at each call instead. A
    // fresh view of the microphone needs a new predicate.
    const QSet<qint32> capturing = MicrophoneActivityMonitor::shared().capturingProcessIDs();
    return [capturing](qint32 pid) {
        return MeetingDetectionService::processTreeOwnsCapture(pid, capturing, ProcessTable::shared());
    };
}

QList<ClusterNameAssigner::Span> speakerNamesSpans(const QList<TranscriptSegment> &segments, AudioChannel channel)
{
    QList<ClusterNameAssigner::Span> spans;
    for (const TranscriptSegment &segment : segments) {
        // Interim segments are left out, because only final ones count as speech that was really
        // placed on this channel.
        if (!segment.isFinal || segment.channel != channel)
            continue;
        // Each end falls back on its own. With neither time set, timestamp 12 and duration 3 give
        // 12 to 15. With only a start time of 14, timestamp 10 and duration 3 give 14 to 13, which
        // the check below drops like any empty span.
        const double start = segment.startTime.value_or(segment.timestamp);
        const double end = segment.endTime.value_or(segment.timestamp + segment.duration);
        if (start < end)
            spans.append({start, end});
    }
    return spans;
}

} // namespace

SpeakerNamesLiveStatus &SpeakerNamesLiveStatus::shared()
{
    // Allocated once and not deleted, so the object outlives static destruction and late users at
    // exit still find it.
    static SpeakerNamesLiveStatus *status = new SpeakerNamesLiveStatus();
    return *status;
}

void SpeakerNamesLiveStatus::setReadingAppName(const std::optional<QString> &name)
{
    // The live timer calls this on its ticks, usually with the name already set. Without this
    // check listeners would be notified at each tick and not just at a change.
    if (name == m_readingAppName)
        return;
    m_readingAppName = name;
    Q_EMIT readingAppNameChanged();
}

SpeakerNamesController &SpeakerNamesController::shared()
{
    static SpeakerNamesController *controller = new SpeakerNamesController();
    return *controller;
}

SpeakerNamesController::SpeakerNamesController()
    : SpeakerNamesController(Environment{})
{
}

// Hooks the caller set are kept and only empty ones get the live default, so the other methods
// call these hooks without checking them. A new hook that is called unchecked needs its default
// here too.
SpeakerNamesController::SpeakerNamesController(Environment environment)
    : m_environment(std::move(environment))
{
    Environment &e = m_environment;
    if (!e.configuration)
        e.configuration = [] { return availableConfiguration(); };
    // The variable's presence decides, so even an empty value counts as sandboxed.
    if (!e.sandboxed)
        e.sandboxed = [] { return qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID"); };
    if (!e.diarizationOn)
        e.diarizationOn = [] { return FeatureFlags::isDiarizationEnabled() && TranscriberDefaults::diarizationEnabled(); };
    if (!e.accessibilityGranted)
        e.accessibilityGranted = [] { return Workspace::shared().isAccessibilityEnabled(); };
    if (!e.makeRecorder) {
        e.makeRecorder = [](const SpeakerNamesConfigModel &, const SpeakerTimelineRecorder::AppReaders &readers,
                            const SpeakerTimelineRecorder::Tuning &tuning) -> std::shared_ptr<SpeakerTimelineSource> {
            return SpeakerTimelineRecorder::create(
                    readers,
                    SpeakerTimelineRecorder::Environment::live(
                            {.runningApps = speakerNamesRunningApps, .micHolders = speakerNamesMicHolders}),
                    tuning, std::make_shared<ThreadPollQueue>(QStringLiteral("ai.murvane.speakerNames")));
        };
    }
    // Starting is a hook apart from making, so that recordingStarted can register the recorder
    // with m_sessions before it begins to read. The default starts only a SpeakerTimelineRecorder;
    // another kind of source needs its own hook.
    if (!e.startRecorder) {
        e.startRecorder = [](SpeakerTimelineSource &recorder, std::optional<SpeakerNamesApp> hint) {
            if (auto *live = dynamic_cast<SpeakerTimelineRecorder *>(&recorder))
                live->start(hint);
        };
    }
    if (!e.recorderStats) {
        // A source that is not a SpeakerTimelineRecorder reports default statistics here instead
        // of failing.
        e.recorderStats = [](const SpeakerTimelineSource &recorder) {
            const auto *live = dynamic_cast<const SpeakerTimelineRecorder *>(&recorder);
            return live ? live->stats() : SpeakerTimelineStats();
        };
    }
    if (!e.showInfoToast) {
        e.showInfoToast = [](const QString &title, const QString &message) {
            ApplicationManager::shared().showToast(Toast::Style::info, title, message);
        };
    }
}

SpeakerNamesController::~SpeakerNamesController() = default;

std::optional<std::pair<SpeakerNamesConfigModel, SpeakerTimelineRecorder::AppReaders>>
SpeakerNamesController::availableConfiguration()
{
    return speakerNamesConfiguration();
}

SpeakerTimelineRecorder::Tuning SpeakerNamesController::tuning(const SpeakerNamesConfigModel &config)
{
    return SpeakerTimelineRecorder::Tuning::fromConfig(config);
}

ClusterNameAssigner::Params SpeakerNamesController::params(const SpeakerNamesConfigModel &config)
{
    return ClusterNameAssigner::Params::fromConfig(config);
}

std::optional<SpeakerNamesApp> SpeakerNamesController::platformHint(const std::optional<QByteArray> &calendarMetadataJSON)
{
    const auto metadata = decodeCalendarMetadata(calendarMetadataJSON);
    if (!metadata)
        return std::nullopt;
    // Only Zoom and Teams meetings give a hint. Any other platform, like missing or undecodable
    // metadata, gives none, and the recorder is started without one.
    switch (metadata->platform) {
    case Authorized::MeetingPlatform::zoom: return SpeakerNamesApp::zoom;
    case Authorized::MeetingPlatform::teams: return SpeakerNamesApp::teams;
    default: return std::nullopt;
    }
}

std::optional<QString> SpeakerNamesController::displayName(std::optional<SpeakerNamesApp> app)
{
    if (!app)
        return std::nullopt;
    switch (*app) {
    case SpeakerNamesApp::zoom: return QStringLiteral("Zoom");
    case SpeakerNamesApp::teams: return QStringLiteral("Teams");
    case SpeakerNamesApp::slack: return QStringLiteral("Slack");
    }
    // The switch has no default, so a compiler can warn about a new enumerator; this return covers
    // values outside the enumeration.
    return std::nullopt;
}

void SpeakerNamesController::recordingStarted(const std::shared_ptr<RecordingSession> &session,
                                              const std::optional<Authorized::MurvaneUser> &user)
{
    // A repeated start for a session already being read is ignored, which keeps a second recorder
    // from being made for it.
    if (!session || m_sessions.isActive(session->sessionId()))
        return;
    const auto available = m_environment.configuration();
    const bool sandboxed = m_environment.sandboxed();

    SpeakerNamesGate::Input input;
    input.configured = available.has_value();
    input.sandboxed = sandboxed;
    input.diarizationOn = m_environment.diarizationOn();
    input.toggleOn = SpeakerNamesDefaults::speakerNamesFromApps();
    // Accessibility is not asked for in a sandbox: the short circuit leaves the answer false
    // there.
    input.accessibilityGranted = !sandboxed && m_environment.accessibilityGranted();
    // The session may not know its engine yet, so the one its transcriber manager expects stands
    // in. If both are unknown the optional stays empty, and an empty optional never equals openai
    // below.
    std::optional<ClientTranscriptionEngine> engine = session->transcriptionEngine();
    if (!engine && session->transcriberManager())
        engine = session->transcriberManager()->expectedEngine();
    // Either side is enough: the engine of this session, or the server engine in the user's
    // settings.
    input.unlabeledServerEngine = engine == ClientTranscriptionEngine::openai
            || (user && user->settings.transcriptionEngine == Authorized::ServerTranscriptionEngine::openai);

    const SpeakerNamesGate::Decision decision = SpeakerNamesGate::decide(input);
    // Off ends silently, whereas unavailable is logged and tracked with its reason.
    if (decision.kind == SpeakerNamesGate::Decision::Kind::off)
        return;
    if (decision.kind == SpeakerNamesGate::Decision::Kind::unavailable) {
        // Any reason other than unlabeledEngine is reported as a missing permission, so a new gate
        // reason needs its own text here.
        const QString reason = decision.reason == SpeakerNamesGate::Reason::unlabeledEngine
                ? QStringLiteral("unlabeled_engine")
                : QStringLiteral("permission_missing");
        speakerNamesLog(QStringLiteral("Speaker names: not reading \u2014 ") + reason);
        trackSpeakerNames(QStringLiteral("Speaker Names Unavailable"), analytics::UserAction::skip,
                          session->recordingId(), reason);
        return;
    }

    // Dereferencing relies on the gate answering off or unavailable whenever configured is false.
    const auto &[config, readers] = *available;
    std::shared_ptr<SpeakerTimelineSource> recorder = m_environment.makeRecorder(config, readers, tuning(config));
    // When no recorder is made or m_sessions refuses it, nothing else has changed yet: m_session
    // and the live timer stay as they were.
    if (!recorder || !m_sessions.start(session->sessionId(), recorder, params(config)))
        return;
    // Held weakly, so reading names does not keep a recording session alive; recordingStopped
    // copes with one that is gone.
    m_session = session;
    const std::optional<SpeakerNamesApp> hint = platformHint(session->calendarMetadataJSON());
    m_environment.startRecorder(*recorder, hint);
    startLiveTimer(recorder);

    QStringList apps;
    for (const auto &entry : readers)
        apps.append(rawValue(entry.first));
    // Sorted so that the log line does not depend on the order of the readers.
    std::sort(apps.begin(), apps.end());
    speakerNamesLog(QStringLiteral("Speaker names: reading ") + apps.join(QStringLiteral(", ")));
    trackSpeakerNames(QStringLiteral("Speaker Names Started"), analytics::UserAction::start, session->recordingId(),
                      hint ? std::optional(rawValue(*hint)) : std::nullopt);
}

void SpeakerNamesController::startLiveTimer(const std::weak_ptr<SpeakerTimelineSource> &recorder)
{
    // Replacing the timer destroys an earlier one and its connection with it. The count restarts
    // at zero, because the new recorder's statistics are compared with it.
    m_liveTimer = std::make_unique<QTimer>();
    m_liveAttachedPolls = 0;
    m_liveTimer->setInterval(int(m_environment.liveInterval * 1000));
    QTimer *timer = m_liveTimer.get();
    // The timer is also the connection's context, so the callback ends with it, and the weak
    // pointer keeps the timer from prolonging the recorder's life.
    QObject::connect(timer, &QTimer::timeout, timer, [this, recorder] {
        const std::shared_ptr<SpeakerTimelineSource> live = recorder.lock();
        if (!live)
            return;
        const SpeakerTimelineStats stats = m_environment.recorderStats(*live);
        // The count of attached polls is compared with the previous tick's. Going from 5 to 7
        // shows the application's name; still 7 at the next tick clears it. An interval shorter
        // than the gap between attached polls would therefore make the name blink.
        SpeakerNamesLiveStatus::shared().setReadingAppName(
                stats.attachedPolls > m_liveAttachedPolls ? displayName(stats.app) : std::nullopt);
        m_liveAttachedPolls = stats.attachedPolls;
    });
    timer->start();
}

void SpeakerNamesController::stopLiveTimer()
{
    // The timer goes first, so no later tick can put the name back after it is cleared.
    m_liveTimer.reset();
    SpeakerNamesLiveStatus::shared().setReadingAppName(std::nullopt);
}

void SpeakerNamesController::recordingStopped()
{
    stopLiveTimer();
    std::optional<double> anchor;
    std::optional<double> clockBreak;
    std::optional<QString> recordingId;
    // These facts are read before m_session is let go, and stop needs the two clock values. If the
    // session is already gone they stay empty and no transcript is kept, but the recorder is still
    // stopped.
    if (const std::shared_ptr<RecordingSession> session = m_session.lock()) {
        anchor = session->fullSessionAnchorUptime();
        clockBreak = session->fullSessionClockBreak();
        recordingId = session->recordingId();
        if (std::shared_ptr<TranscriptAccumulator> transcript = session->transcriptAccumulator()) {
            // m_transcripts is shared with relabel, which takes the entry out under the same lock.
            std::lock_guard lock(m_transcriptsLock);
            m_transcripts.insert(session->sessionId(), std::move(transcript));
        }
    }
    m_session.reset();
    const std::optional<std::pair<QUuid, SpeakerTimelineResult>> ended = m_sessions.stop(anchor, clockBreak);
    // Nothing was being read, for instance because the gate refused at the start, so there is
    // neither a notice nor an event.
    if (!ended)
        return;
    const SpeakerTimelineResult &result = ended->second;
    const SpeakerTimelineStats &stats = result.stats;
    const qint64 turns = result.turns.size();
    // The statistics and the number of turns decide whether names were missing for a reason worth
    // telling the person. The same result picks the toast's texts and the event's "missing"
    // property.
    const std::optional<SpeakerNamesMissing> missing = speakerNamesMissing(stats, turns);
    if (missing) {
        const QString key = *missing == SpeakerNamesMissing::zoomNoSpeaker
                ? QStringLiteral("speaker_names.missing.zoom_no_speaker")
                : QStringLiteral("speaker_names.missing.teams_hidden");
        m_environment.showInfoToast(localized(key + QStringLiteral(".title")), localized(key + QStringLiteral(".message")));
    }
    // A recording stopped before its first poll would otherwise divide by zero.
    const double attachedFraction = stats.polls < 1 ? 0.0 : double(stats.attachedPolls) / double(stats.polls);
    // Rounded down for the log: 7 attached polls of 9 give 77, and 999 of 1000 give 99, so a few
    // lost polls do not read as 100. The event carries the unrounded fraction.
    const qint64 percent = qint64(std::floor(attachedFraction * 100));
    const QString detach = stats.detachReason.value_or(QStringLiteral("none"));
    speakerNamesLog(QStringLiteral("Speaker names: stopped \u2014 %1 turns, attached %2%, detach %3")
                            .arg(turns)
                            .arg(percent)
                            .arg(detach));
    // An unset statistic stays an empty optional instead of becoming a zero or an empty text,
    // which would look like a measured value.
    const auto optionalValue = [](const auto &value) -> std::optional<QVariant> {
        if (value)
            return QVariant::fromValue(*value);
        return std::nullopt;
    };
    trackSpeakerNames(
            QStringLiteral("Speaker Names Finished"), analytics::UserAction::finish, recordingId, stats.detachReason,
            {
                    {QStringLiteral("app"), stats.app ? std::optional<QVariant>(rawValue(*stats.app)) : std::nullopt},
                    {QStringLiteral("app_version"), optionalValue(stats.appVersion)},
                    {QStringLiteral("polls"), QVariant(stats.polls)},
                    {QStringLiteral("attached_frac"), QVariant(attachedFraction)},
                    {QStringLiteral("no_target_polls"), QVariant(stats.noTargetPolls)},
                    {QStringLiteral("recipe_misses"), QVariant(stats.recipeMisses)},
                    {QStringLiteral("version_blocked"), QVariant(stats.versionBlocked)},
                    {QStringLiteral("timeouts"), QVariant(stats.timeouts)},
                    {QStringLiteral("budget_exceeded"), QVariant(stats.budgetExceeded)},
                    {QStringLiteral("hidden_polls"), QVariant(stats.hiddenPolls)},
                    {QStringLiteral("missing"),
                     missing ? std::optional<QVariant>(*missing == SpeakerNamesMissing::zoomNoSpeaker
                                                               ? QStringLiteral("zoomNoSpeaker")
                                                               : QStringLiteral("teamsHidden"))
                             : std::nullopt},
                    {QStringLiteral("backed_off"), QVariant(stats.backedOff)},
                    {QStringLiteral("p50_ms"), optionalValue(stats.p50Milliseconds)},
                    {QStringLiteral("p95_ms"), optionalValue(stats.p95Milliseconds)},
                    {QStringLiteral("detach_reason"), optionalValue(stats.detachReason)},
                    {QStringLiteral("turns"), QVariant(turns)},
                    {QStringLiteral("dropped_turns"), QVariant(result.droppedTurns)},
                    {QStringLiteral("distinct_named"), QVariant(result.distinctNamedSpeakers())},
                    {QStringLiteral("self_detected"), QVariant(!result.selfKeys.isEmpty())},
                    {QStringLiteral("anchored"), QVariant(anchor.has_value())},
                    {QStringLiteral("clock_break_s"), optionalValue(clockBreak)},
            });
}

std::optional<SpeakerNamesController::Relabel>
SpeakerNamesController::relabel(const QUuid &sessionId, const QString &recordingId,
                                const QList<ClusterNameAssigner::Segment> &segments, const QString &selfName)
{
    std::shared_ptr<TranscriptAccumulator> transcript;
    {
        std::lock_guard lock(m_transcriptsLock);
        // Taking removes the entry, so only the first call for a session has its transcript. The
        // lock ends with this block and is not held during the matching.
        transcript = m_transcripts.take(sessionId);
    }
    // Stays empty without a transcript, which is distinct from a transcript whose channels held no
    // speech.
    std::optional<ClusterNameAssigner::ChannelSpeech> speech;
    if (transcript) {
        const QList<TranscriptSegment> transcriptSegments = transcript->segments();
        // Microphone first, system second: both lists have the same type, so swapped arguments
        // would compile and exchange the channels.
        speech = ClusterNameAssigner::ChannelSpeech{speakerNamesSpans(transcriptSegments, AudioChannel::microphone),
                                                    speakerNamesSpans(transcriptSegments, AudioChannel::system)};
    }
    const SpeakerNamesSessions::Relabel outcome = m_sessions.relabel(sessionId, segments, {selfName}, speech);
    if (const auto *named = std::get_if<SpeakerNamesSessions::Named>(&outcome)) {
        const ClusterNameAssigner::Stats stats = named->assignment.stats;
        // The event is handed back as a function, not sent here, so the caller decides when the
        // names count as applied. It captures copies because it can outlive the local outcome.
        return Relabel{named->assignment.names, named->assignment.mergeInto, [recordingId, stats] {
                           trackSpeakerNames(QStringLiteral("Speaker Names Applied"), analytics::UserAction::submit,
                                             recordingId, std::nullopt,
                                             {{QStringLiteral("clusters_total"), QVariant(stats.clustersTotal)},
                                              {QStringLiteral("clusters_named"), QVariant(stats.clustersNamed)},
                                              {QStringLiteral("named_speech_frac"), QVariant(stats.namedSpeechFraction)},
                                              {QStringLiteral("merged"), QVariant(stats.merged)}});
                       }};
    }
    // Only this outcome is tracked; any other without names passes silently. The caller gets an
    // empty result in both cases and cannot tell them apart.
    if (std::holds_alternative<SpeakerNamesSessions::Missing>(outcome))
        trackSpeakerNames(QStringLiteral("Speaker Names Missing"), analytics::UserAction::skip, recordingId,
                          std::nullopt);
    return std::nullopt;
}

} // namespace murvane
