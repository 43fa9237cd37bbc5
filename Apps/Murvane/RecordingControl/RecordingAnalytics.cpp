// The analytics of a recording's life.
#include "Murvane/RecordingControl/RecordingAnalytics.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneRecording/RecordingSession.h"
#include "MurvaneTranscription/TranscriberManager.h"

namespace murvane::Recordings::RecordingAnalytics {

namespace {

// The placement arrives as raw text because callers hand it on as a string. Without one the event
// carries no placement; the lookup itself returns an optional too, so a text need not have a match
// in the catalogue.
std::optional<analytics::Placement> analyticsPlacement(const std::optional<QString> &placement)
{
    return placement ? fromRaw<analytics::Placement>(*placement) : std::nullopt;
}

// A session without a transcriber manager counts as the automatic choice, so the stop event has a
// value in either case.
QString userSelection(const RecordingSession &session)
{
    const std::shared_ptr<TranscriberManager> &manager = session.transcriberManager();
    return manager ? rawValue(manager->userSelection()) : rawValue(TranscriptionProviderOption::auto_);
}

// The start and failure events name only what the recording control knows: no microphone.
AnalyticsEvent withoutMicrophoneName(const AnalyticsEvent &event)
{
    // The event is const: the change is made on a copy of its properties and comes back as a new
    // event, which the caller has to use. Removing a name that is not there changes nothing.
    return event.mapProperties([](QVariantMap properties) {
        properties.remove(QStringLiteral("microphone_name"));
        return properties;
    });
}

} // namespace

// Sent by startRecording before the session exists, hence without a recording id. `feature`
// travels as the metadata, while the event's own feature is fixed to recording_start. The caller
// settles the transcription choice: the picked server engine's name if there is one, otherwise the
// manager's selection.
void trackStart(const std::optional<QString> &placement, const std::optional<QString> &feature,
                const QString &transcriberUserSelection, bool stealth)
{
    AnalyticsEvent event = AnalyticsEvent::appRecording(analytics::AppRecording{
            .meta = {QStringLiteral("Start Recording"), Version(3, 0, 0)},
            .feature = analytics::AppFeature::recording_start,
            .placement = analyticsPlacement(placement),
            .action = analytics::UserAction::start,
            .stealth = stealth,
            .transcriberUserSelection = transcriberUserSelection,
            .metadata = feature,
    });
    AnalyticsTracker::trackEvent(event);
}

void trackStop(const RecordingSession &session, const std::optional<QString> &placement)
{
    // The engine's identifier is preferred and the provider's name is the fallback, the same order
    // as in refreshErrorReportContext. Without a manager the engine stays unset.
    std::optional<QString> engine;
    if (const std::shared_ptr<TranscriberManager> &manager = session.transcriberManager()) {
        engine = manager->activeEngineIdentifier();
        if (!engine)
            engine = manager->activeProviderName();
    }
    AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(analytics::AppRecording{
            .meta = {QStringLiteral("Stop Recording"), Version(3, 0, 0)},
            .feature = analytics::AppFeature::recording_stop,
            .placement = analyticsPlacement(placement),
            .action = analytics::UserAction::stop,
            .recordingId = session.recordingId(),
            .duration = session.recordingDuration(),
            .stealth = session.stealthMode(),
            .transcriptionEngine = engine,
            .transcriberUserSelection = userSelection(session),
    }));
}

// sessionDidFailWithError calls this for every failure it gets, so the choice of which ones count
// as failed starts is made here. A full disk or a stop for silence, for example, sends nothing.
void trackStartFailure(const RecordingSession &session, const RecordingSessionError &error)
{
    using Kind = RecordingSessionError::Kind;
    QString reason;
    std::optional<AnalyticsFailure> failure;
    switch (error.kind) {
    case Kind::recordingCreationFailed: reason = QStringLiteral("recording_creation_failed"); break;
    case Kind::audioStartFailed: reason = QStringLiteral("audio_start_failed"); break;
    // The one kind with a fixed failure of its own. Since `failure` is set here, the block after
    // the switch is skipped, and an error carried along, such as the sound server's reason, does
    // not enter the event.
    case Kind::noMicrophoneAvailable:
        reason = QStringLiteral("no_microphone");
        failure = AnalyticsFailure(QStringLiteral("No audio input device available"), std::nullopt,
                                   QStringLiteral("no_microphone"));
        break;
    // Leaves the function, not just the switch: otherwise an event with an empty reason would go
    // out.
    default: return;
    }
    // For the other two kinds the session's own error is reported, or "Unknown error" when it
    // brought none. From here on `failure` is always set.
    if (!failure) {
        if (error.error)
            failure = AnalyticsFailure(*error.error);
        else
            failure = AnalyticsFailure(QStringLiteral("Unknown error"));
    }
    AnalyticsTracker::trackEvent(withoutMicrophoneName(AnalyticsEvent::appRecording(analytics::AppRecording{
            .meta = {QStringLiteral("Start Recording Failed"), Version(3, 5, 1)},
            .feature = analytics::AppFeature::recording_start,
            .action = analytics::UserAction::start,
            .recordingId = session.recordingId(),
            .stealth = session.stealthMode(),
            .metadata = reason,
            .failure = failure,
    })));
}

// Called when capture starts, when the backend answers and when the recording stops, each time
// with what the session's start report yields. The report decides when there is something to send,
// so an empty event is an ordinary case.
void trackMicEngineStarted(const std::optional<MicEngineStartReport::Event> &event, const RecordingSession &session)
{
    if (!event)
        return;
    // The recording id comes from the event and may be missing, for a recording the backend never
    // named; only stealth is read from the session.
    const AnalyticsEvent built = withoutMicrophoneName(AnalyticsEvent::appRecording(analytics::AppRecording{
            .meta = {QStringLiteral("Mic Engine Started"), Version(3, 5, 1)},
            .feature = analytics::AppFeature::recording_start,
            .action = analytics::UserAction::start,
            .recordingId = event->recordingId,
            .stealth = session.stealthMode(),
    }));
    const QString engine = rawValue(event->micEngine);
    const QString route = analyticsValue(event->outputRoute);
    // The microphone name has already been removed; the engine and the output route are added in a
    // second pass over the properties.
    AnalyticsTracker::trackEvent(built.mapProperties(
            [&](QVariantMap properties) { return analytics::withMicEngine(std::move(properties), engine, route); }));
}

// Does not guard against repeats: sessionDidFinishAllUploads first asks markUploadEndingReported,
// and any further caller needs the same check. It runs on the session's queue, not the main
// thread.
void trackUploadsFinished(const RecordingSession &session, const QString &recordingId)
{
    // No recorded loss is reported with the default values, so the event is sent for uploads that
    // lost nothing too. This type is the recording's; the analytics::UploadLoss below is the
    // event's type of the same name.
    const UploadLoss loss = session.uploadLoss().value_or(UploadLoss{});
    std::optional<AnalyticsFailure> failure;
    // Independent of the loss: the last upload error is attached whenever there is one, whatever
    // the counts say.
    if (const ErrorPtr error = session.lastUploadError())
        failure = AnalyticsFailure(*error);
    AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(analytics::UploadLoss{
            .meta = {QStringLiteral("Recording Uploads Finished"), Version(3, 5, 1)},
            .action = analytics::UserAction::finish,
            .recordingId = recordingId,
            .chunksLost = loss.chunks,
            .finalChunkLost = loss.includesFinalChunk,
            .mediaLost = loss.includesMedia,
            .failure = failure,
    }));
}

// Sent by flushBeforeQuit for a session whose wait ran out, with the operations counted after that
// wait: three still pending give pendingUploads 3. The failure is fixed, because the quit itself
// is the cause reported.
void trackQuitWithPendingUploads(const QString &recordingId, int pendingUploads)
{
    AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(analytics::UploadLoss{
            .meta = {QStringLiteral("Quit With Pending Uploads"), Version(3, 5, 1)},
            .action = analytics::UserAction::finish,
            .recordingId = recordingId,
            .pendingUploads = pendingUploads,
            .failure = AnalyticsFailure(QStringLiteral("App quit before the recording's uploads finished"),
                                        std::nullopt, QStringLiteral("quit_with_pending_uploads")),
    }));
}

// A configuration event, unlike the others here: it carries no recording id, and the engine's name
// is its metadata. sessionDidStartTranscription sends it only when an engine is named.
void trackTranscriptionStarted(const QString &engine)
{
    AnalyticsTracker::trackEvent(AnalyticsEvent::appConfiguration(analytics::AppConfiguration{
            .meta = {QStringLiteral("Transcription Started"), Version(3, 3, 1)},
            .placement = analytics::Placement::recording,
            .action = analytics::UserAction::start,
            .appConfig = analytics::AppConfig::transcription_engine_used,
            .metadata = engine,
    }));
}

} // namespace murvane::Recordings::RecordingAnalytics
