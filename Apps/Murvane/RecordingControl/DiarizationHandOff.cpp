// The diarization hand-off.
#include "Murvane/RecordingControl/DiarizationHandOff.h"

#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneDiarization/DiarizationModelManager.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Memory/FreedMemory.h"
#include "MurvaneRecording/TranscriberDefaults.h"

#include <QCoro/QCoroTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace murvane::Recordings {

namespace {

// Runs speaker diarization on a recording's audio in the background and uploads the result.
// triggerDiarizationIfNeeded first writes the run into the preferences, then starts the coroutine
// run, which awaits the diarizer and then upload, with up to three attempts. A run that has ended
// is removed from the preferences; one that was cut off stays there for
// resumeInterruptedDiarizations to start again. The coroutines can outlive this object, so they
// hold it by QPointer and test that after waiting. They send their tracking and model changes to
// the main thread.
void trackDiarization(const QString &info, analytics::UserAction action, const QString &recordingId,
                      std::optional<QString> metadata = std::nullopt,
                      std::optional<AnalyticsFailure> failure = std::nullopt)
{
    AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(analytics::AppRecording{
            .meta = {info, Version(3, 3, 1)},
            .feature = analytics::AppFeature::diarization,
            .placement = analytics::Placement::recording,
            .action = action,
            .recordingId = recordingId,
            .metadata = std::move(metadata),
            .failure = std::move(failure),
    }));
}

} // namespace

DiarizationHandOff::DiarizationHandOff(Model *model, Environment environment, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_environment(std::move(environment))
{
    Environment &e = m_environment;
    // Just the functions the caller left empty are filled in, so the methods below call them
    // without a check.
    if (!e.flagEnabled)
        e.flagEnabled = [] { return FeatureFlags::isDiarizationEnabled(); };
    if (!e.preferenceEnabled)
        e.preferenceEnabled = [] { return TranscriberDefaults::diarizationEnabled(); };
    if (!e.tuning) {
        // Asked anew at each call, so settings that arrive after construction count for the next
        // run; without them the production tuning applies.
        e.tuning = [] {
            const std::optional<ClientSettings::DiarizationVBx> vbx = ClientSettings::speakerDiarizationConfig();
            return vbx ? DiarizationTuning(vbx->config, vbx->t5) : DiarizationTuning::production();
        };
    }
    if (!e.relabel) {
        QPointer<Model> model(m_model);
        e.relabel = [model](const QUuid &sessionId, const QString &recordingId, const DiarizationOutput &output) {
            QList<ClusterNameAssigner::Segment> segments;
            for (const DiarizationSegment &segment : output.segments)
                segments.append({segment.speakerId, segment.startTime, segment.endTime});
            const std::optional<Authorized::MurvaneUser> user = model ? model->currentUser() : std::nullopt;
            return SpeakerNamesController::shared().relabel(sessionId, recordingId, segments,
                                                            user ? user->name : QString());
        };
    }
    if (!e.diarize) {
        // The parameters are taken by value and nothing is captured, so the coroutine's own frame
        // holds all it needs while suspended. An exception from prepareIfNeeded or diarize comes
        // out at the co_await in run.
        e.diarize = [](QString file, std::optional<int> expected,
                       DiarizationTuning tuning) -> QCoro::Task<DiarizationOutput> {
            DiarizationModelManager &manager = DiarizationModelManager::shared();
            co_await manager.prepareIfNeeded();
            co_return co_await manager.diarize(std::move(file), expected, tuning);
        };
    }
}

// A count is passed on just as a hint for an untuned diarizer: 4 gives 4, while 1, 11 or a missing
// count give nullopt, as does a tuned configuration whatever the count.
std::optional<int> DiarizationHandOff::expectedSpeakers(const DiarizationTuning &tuning, std::optional<int> participants)
{
    if (tuning.isTuned() || !participants || *participants < 2 || *participants > 10)
        return std::nullopt;
    return participants;
}

Authorized::SubmitDiarizationRequest DiarizationHandOff::makeRequest(const DiarizationOutput &output, double fileStart)
{
    // A start that is not a finite, non-negative number moves nothing.
    const double shift = std::isfinite(fileStart) && fileStart > 0 ? fileStart : 0;
    Authorized::SubmitDiarizationRequest request;
    // The diarizers on this device label their speakers "S1", "S2", ...: a person reads "Speaker 1"
    // for the one who spoke first, "Speaker 2" for the next, whatever number a label carries.
    static const QRegularExpression ownLabel(QStringLiteral("^S\\d+$"));
    QHash<QString, int> spokeAt;
    // Sorted as a copy, so the request keeps the output's order. The stable sort lets segments
    // with the same start keep theirs, which makes the numbering repeatable.
    QList<DiarizationSegment> byStart = output.segments;
    std::stable_sort(byStart.begin(), byStart.end(),
                     [](const DiarizationSegment &a, const DiarizationSegment &b) { return a.startTime < b.startTime; });
    // If S3 starts at 0.5 s and S1 at 4 s, S3 becomes "Speaker 1" and S1 "Speaker 2"; later
    // segments of either change nothing.
    for (const DiarizationSegment &segment : byStart)
        if (ownLabel.match(segment.speakerId).hasMatch() && !spokeAt.contains(segment.speakerId))
            spokeAt.insert(segment.speakerId, int(spokeAt.size()) + 1);
    for (const QString &id : output.speakerIds()) {
        // Other ids lose the prefix: "speaker_2" is shown as "Speaker 2".
        const QString shown = spokeAt.contains(id) ? QString::number(spokeAt.value(id)) : QString(id).remove(QStringLiteral("speaker_"));
        request.speakers.append({id, QStringLiteral("Speaker ") + shown});
    }
    // Moves both ends alike: with a fileStart of 30, a segment from 2.0 to 3.5 is sent as 32.0 to
    // 33.5.
    for (const DiarizationSegment &segment : output.segments)
        request.segments.append({segment.speakerId, segment.startTime + shift, segment.endTime + shift});
    if (output.qualitySignal) {
        request.qualityScore = output.qualitySignal->silhouette;
        request.requestedSpeakers = output.qualitySignal->requestedSpeakers;
        request.achievedSpeakers = output.qualitySignal->achievedSpeakers;
        request.lowConfidence = output.qualitySignal->lowConfidence;
    }
    return request;
}

void DiarizationHandOff::triggerDiarizationIfNeeded(const QString &recordingId, const QUuid &sessionId,
                                                    const QString &audioFilePath, std::optional<int> participants,
                                                    double fileStart)
{
    // Leaves before keepRun, so a run that is switched off is not stored either.
    if (!m_environment.flagEnabled() || !m_environment.preferenceEnabled())
        return;
    // The raw participant count is kept, not the hint, because the tuning may be another one when
    // the run is resumed. JSON has no NaN or infinity, so such a start is kept as 0.
    QJsonObject kept{{QStringLiteral("sessionId"), sessionId.toString(QUuid::WithoutBraces)},
                     {QStringLiteral("audioFilePath"), audioFilePath},
                     {QStringLiteral("fileStart"), std::isfinite(fileStart) ? fileStart : 0.0}};
    if (participants)
        kept.insert(QStringLiteral("participants"), *participants);
    // Stored before the work starts and before m_quitting is tested: either way an end of the
    // program leaves an entry to resume from.
    keepRun(recordingId, kept);
    if (m_quitting) {
        Log::info(Log::message("The diarization of ", recordingId, " runs at the next start: the program is quitting"),
                  {.domain = Log::Domain::recording});
        return;
    }
    trackDiarization(QStringLiteral("Diarization Started"), analytics::UserAction::start, recordingId);
    const DiarizationTuning tuning = m_environment.tuning();
    runDetached(run(recordingId, sessionId, audioFilePath, expectedSpeakers(tuning, participants), tuning, fileStart));
}

// All runs share one JSON object under one key, by recording id; a second run of a recording
// replaces its entry. A missing or unreadable value parses to an empty object. The read and the
// write are separate steps, so changes have to come from one thread; run sends its forgetRun to
// the main one.
void DiarizationHandOff::keepRun(const QString &recordingId, const QJsonObject &run)
{
    PreferencesStore &store = PreferencesStore::standard();
    QJsonObject runs = QJsonDocument::fromJson(store.value(interruptedDiarizationsKey).toByteArray()).object();
    runs.insert(recordingId, run);
    store.setValue(interruptedDiarizationsKey, QJsonDocument(runs).toJson(QJsonDocument::Compact));
}

void DiarizationHandOff::forgetRun(const QString &recordingId)
{
    PreferencesStore &store = PreferencesStore::standard();
    QJsonObject runs = QJsonDocument::fromJson(store.value(interruptedDiarizationsKey).toByteArray()).object();
    if (!runs.contains(recordingId))
        return;
    runs.remove(recordingId);
    if (runs.isEmpty())
        store.removeValue(interruptedDiarizationsKey);
    else
        store.setValue(interruptedDiarizationsKey, QJsonDocument(runs).toJson(QJsonDocument::Compact));
}

void DiarizationHandOff::resumeInterruptedDiarizations()
{
    // A copy taken before the loop: forgetRun and triggerDiarizationIfNeeded rewrite the stored
    // value while it is walked.
    const QJsonObject runs
            = QJsonDocument::fromJson(PreferencesStore::standard().value(interruptedDiarizationsKey).toByteArray()).object();
    for (auto it = runs.begin(); it != runs.end(); ++it) {
        const QJsonObject run = it.value().toObject();
        const QString audio = run.value(QStringLiteral("audioFilePath")).toString();
        // Removed first, so an entry without audio is not tried at every start.
        // triggerDiarizationIfNeeded stores it again, unless diarization is now switched off, in
        // which case the run is dropped.
        forgetRun(it.key());
        if (audio.isEmpty() || !QFileInfo::exists(audio)) {
            Log::warning(Log::message("The diarization of ", it.key(), " that the program's end cut off cannot run "
                                      "again: its audio is gone"),
                         {.domain = Log::Domain::recording});
            continue;
        }
        Log::info(Log::message("The diarization of ", it.key(), " that the program's end cut off runs again"),
                  {.domain = Log::Domain::recording});
        const QJsonValue participants = run.value(QStringLiteral("participants"));
        triggerDiarizationIfNeeded(it.key(), QUuid::fromString(run.value(QStringLiteral("sessionId")).toString()), audio,
                                   participants.isDouble() ? std::optional(participants.toInt()) : std::nullopt,
                                   run.value(QStringLiteral("fileStart")).toDouble());
    }
}

// Takes its arguments by value because it goes on after triggerDiarizationIfNeeded has returned.
// Sends runFinished once at each end it reaches while this object exists, except when the model is
// gone.
QCoro::Task<void> DiarizationHandOff::run(QString recordingId, QUuid sessionId, QString audioFilePath,
                                          std::optional<int> expected, DiarizationTuning tuning, double fileStart)
{
    QPointer<DiarizationHandOff> self(this);
    // However it ends here (not with the program), the run is not one to start again.
    const auto ended = [recordingId] { DispatchQueue::runOnMain([recordingId] { forgetRun(recordingId); }); };
    // Copied out of m_environment, so the function outlives this object if that is destroyed
    // during the wait.
    auto diarize = m_environment.diarize;
    std::optional<DiarizationOutput> output;
    std::optional<AnalyticsFailure> failure;
    try {
        output = co_await diarize(audioFilePath, expected, tuning);
    } catch (const std::exception &error) {
        Log::warning(Log::message("Diarization failed for ", recordingId, ": ", QString::fromUtf8(error.what())),
                     {.domain = Log::Domain::recording});
        failure = AnalyticsFailure(error);
    }
    // The decoded audio and the speakers' features are freed by now.
    FreedMemory::releaseSoon();
    if (!output) {
        DispatchQueue::runOnMain([recordingId, failure] {
            trackDiarization(QStringLiteral("Diarization Failed"), analytics::UserAction::cancel, recordingId,
                             std::nullopt, failure);
        });
        ended();
        if (self)
            Q_EMIT self->runFinished(recordingId, false);
        co_return;
    }
    if (output->segments.isEmpty()) {
        Log::debug(Log::message("Diarization produced no segments for ", recordingId), {.domain = Log::Domain::recording});
        DispatchQueue::runOnMain([recordingId] {
            trackDiarization(QStringLiteral("Diarization Empty"), analytics::UserAction::skip, recordingId);
        });
        ended();
        if (self)
            Q_EMIT self->runFinished(recordingId, false);
        co_return;
    }
    // Returns without ended(), so the stored run stays for the next start.
    if (!self || !self->m_model)
        co_return;
    const bool uploaded = co_await self->upload(recordingId, sessionId, *output, fileStart);
    // Also after a failed upload: the run is forgotten and not tried again at the next start.
    ended();
    if (self)
        Q_EMIT self->runFinished(recordingId, uploaded);
}

// Returns true once the server has taken the result and false when the attempts are used up or the
// object, the model or its API is gone.
QCoro::Task<bool> DiarizationHandOff::upload(QString recordingId, QUuid sessionId, DiarizationOutput output,
                                             double fileStart)
{
    QPointer<DiarizationHandOff> self(this);
    Authorized::SubmitDiarizationRequest request = makeRequest(output, fileStart);
    // The meeting application's turns are rebased onto the file itself: they are matched against
    // the output's own times.
    const std::optional<SpeakerNamesController::Relabel> names
            = m_environment.relabel(sessionId, recordingId, output);
    if (names) {
        QHash<QString, QString> named;
        QHash<QString, QString> merged;
        for (const auto &[cluster, name] : names->names)
            named.insert(cluster, name);
        for (const auto &[cluster, into] : names->mergeInto)
            merged.insert(cluster, into);
        request = request.relabeled(named, merged);
    }
    const std::function<void()> applied = names ? names->applied : std::function<void()>();
    // Copied before the first wait, since afterwards m_environment may be gone with this object.
    const double delays[] = {m_environment.firstRetryDelay, m_environment.secondRetryDelay};
    // Attempts 0 and 1 are followed by delays[0] and delays[1]; attempt 2 returns before the array
    // is read, so the index stays below 2.
    for (int attempt = 0;; ++attempt) {
        // Tested again in each round, as any of them can vanish during the request or the sleep.
        if (!self || !self->m_model || !self->m_model->api())
            co_return false;
        Result<Authorized::MurvaneRecording> result
                = co_await execute(self->m_model->api()->submitDiarization(recordingId, request));
        if (result) {
            const QStringList speakers = output.speakerIds();
            Log::info(Log::message("Diarization results uploaded for ", recordingId, ": ", output.segments.size(),
                                   " segments, ", speakers.size(), " speakers"),
                      {.domain = Log::Domain::recording});
            QPointer<Model> model = self ? self->m_model : QPointer<Model>();
            const QString metadata = QString::number(speakers.size()) + QStringLiteral(" speakers, ")
                    + QString::number(output.segments.size()) + QStringLiteral(" segments, ")
                    + output.tuning.logLabel() + QStringLiteral(" absorbed=") + QString::number(output.absorbedLabels);
            // A copy, because the lambda sent to the main thread may run after this coroutine's
            // frame is gone.
            const Authorized::MurvaneRecording recording = *result;
            if (applied)
                applied();
            DispatchQueue::runOnMain([model, recording, recordingId, metadata] {
                if (model)
                    model->upsertRecording(recording);
                trackDiarization(QStringLiteral("Diarization Finished"), analytics::UserAction::finish, recordingId,
                                 metadata);
            });
            co_return true;
        }
        if (attempt >= 2) {
            Log::warning(Log::message("Failed to upload diarization results for ", recordingId, " after ", 3,
                                      " attempts: ", result.error().fullDescription()),
                         {.domain = Log::Domain::recording});
            const AnalyticsFailure failure(result.error());
            DispatchQueue::runOnMain([recordingId, failure] {
                trackDiarization(QStringLiteral("Diarization Upload Failed"), analytics::UserAction::cancel,
                                 recordingId, std::nullopt, failure);
            });
            co_return false;
        }
        const double wait = delays[attempt];
        Log::warning(Log::message("Diarization upload attempt ", attempt + 1, " failed for ", recordingId, ": ",
                                  result.error().fullDescription(), " — retrying in ", wait, "s"),
                     {.domain = Log::Domain::recording});
        // Suspends the coroutine without blocking the thread. The delay is in seconds: 1.5 becomes
        // 1500 ms, and fractions of a millisecond are cut.
        co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(wait * 1000)));
    }
}

} // namespace murvane::Recordings
