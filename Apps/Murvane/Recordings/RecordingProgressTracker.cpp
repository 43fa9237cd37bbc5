// The follow-up of recordings in processing: the two polls, the end of a processing run, and the
// prompts after a finished recording.
#include "Murvane/Recordings/RecordingProgressTracker.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingsValues.h"
#include "Murvane/UIKit/AutoRecordingSnooze.h"
#include "Murvane/AppServices/RecordingPreferences.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneAnalytics/ApiTracker.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <cmath>

namespace murvane::Recordings {

namespace {

using Progress = Authorized::MurvaneRecording::RecordingProgress;
using Stage = Authorized::MurvaneRecording::StageState;


// An absent reanalysis counts as not running, so a stage that was never reanalysed answers false
// here and in the failure check below.
bool trackerReanalysing(const Stage &stage)
{
    return stage.reanalysis && stage.reanalysis->status == StageStatus::inFlight;
}

bool trackerReanalysisFailed(const Stage &stage)
{
    return stage.reanalysis && stage.reanalysis->status == StageStatus::failed;
}

std::optional<QString> trackerReanalysisMessage(const Stage &stage)
{
    // Both the reanalysis and its error are optional; without either the result is empty and the
    // failure toast goes out with its title alone.
    if (stage.reanalysis && stage.reanalysis->error)
        return stage.reanalysis->error->message;
    return std::nullopt;
}

// An analysis that exists with an empty notes text still counts as having no notes.
bool trackerHasNotes(const MurvaneModelsUI::Recording &recording)
{
    return recording.analysis() && !recording.analysis()->aiNotes().isEmpty();
}

// The automatic-recording prompts' configuration events ("app_configuration").
void trackerTrackAutorecord(const QString &info, const QString &placement, const QString &action)
{
    // The placement fills both the screen and the placement field, so callers pass one name for
    // the two.
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_configuration"),
                                                {{QStringLiteral("meta.info"), info},
                                                 {QStringLiteral("meta.introduced_in"), QStringLiteral("3.3.1")},
                                                 {QStringLiteral("screen"), placement},
                                                 {QStringLiteral("placement"), placement},
                                                 {QStringLiteral("action"), action},
                                                 {QStringLiteral("app_config"), QStringLiteral("autorecording")}}));
}

// Growth by half with a ceiling: 10 gives 15, 22.5 and so on; 75 gives 112.5, and 112.5 would give
// 168.75 but is held at 120.
double trackerNextInterval(double interval)
{
    return std::min(interval * 1.5, RecordingProgressTracker::kLongestPollInterval);
}

} // namespace

void RecordingProgressTracker::attach(Model *model)
{
    // Held as a QPointer, so a destroyed model reads as null and the polls stop at their next
    // check.
    m_model = model;
}

RecordingProgressTracker::RecordingProgressTracker(Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
}

// ---- Polls ----------------------------------------------------------------------------------------

void RecordingProgressTracker::scheduleUploadPoll(const QString &recordingId, double interval)
{
    // The wait uses the interval as given, while the poll that follows receives the longer one for
    // its own next wait. The timer may outlast the tracker, hence the weak pointer.
    QPointer<RecordingProgressTracker> self(this);
    DispatchQueue::runOnMain(interval, [self, recordingId, interval] {
        if (self)
            self->pollRecentlyUploaded(recordingId, trackerNextInterval(interval));
    });
}

void RecordingProgressTracker::pollRecentlyUploaded(const QString &recordingId, double interval)
{
    // Membership in the recently uploaded set is what keeps this poll alive. There is no attempt
    // limit: it runs until the id leaves the set, which applyFetchedProgress does at its end.
    if (!m_model || !m_model->recentlyUploadedRecordings().contains(recordingId))
        return;
    // Taken before the request goes out, so that the tracked call covers the whole round trip.
    const QDateTime startedAt = Clock::shared().now();
    QPointer<RecordingProgressTracker> self(this);
    executeAsync(m_model->api()->getRecordingPreviews(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                      std::nullopt, QStringList{recordingId}),
                 [self, recordingId, interval, startedAt](Result<QList<Authorized::RecordingPreview>> result) {
                     // Tracked before the checks below, so the request is reported even when the
                     // tracker or the model has gone meanwhile.
                     ApiTracker::track(startedAt, ClientSettings::ApiMethod::get_recordings, std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt, result ? nullptr : &result.error());
                     // Checked a second time because the id may have been removed, or the model
                     // destroyed, while the request was under way.
                     if (!self || !self->m_model
                         || !self->m_model->recentlyUploadedRecordings().contains(recordingId))
                         return;
                     // A failed or empty answer is asked again: the application still waits for
                     // the recording, and nothing else would ask.
                     if (!result || result->isEmpty()) {
                         self->scheduleUploadPoll(recordingId, interval);
                         return;
                     }
                     const Authorized::RecordingPreview entry = result->first();
                     // The list takes the entry whether or not processing is finished, so it shows
                     // the progress made between polls.
                     self->m_model->previews()->meetingList->upsert(entry);
                     if (!isFinished(entry.progress)) {
                         self->scheduleUploadPoll(recordingId, interval);
                         return;
                     }
                     // The loaded recording hands its progress to applyFetchedProgress, which ends
                     // the wait once the notes are in. A load that fails, or is skipped while the
                     // screen is locked, leaves the id waiting: the poll goes on.
                     auto again = std::make_shared<bool>(false);
                     QPointer<RecordingProgressTracker> weak = self;
                     self->m_model->getRecording(
                             recordingId, Authorized::GetRecordingSource::sync, false,
                             [weak, recordingId, interval, again](Result<MurvaneModelsUI::Recording *>) {
                                 // The shared flag lets one completion through. Were the callback
                                 // to run twice, two timers would start and two chains of polls
                                 // would go on side by side for the same recording.
                                 if (*again || !weak || !weak->m_model)
                                     return;
                                 *again = true;
                                 // Once the load has ended the wait, the id is no longer in the
                                 // set and no further poll is scheduled.
                                 if (weak->m_model->recentlyUploadedRecordings().contains(recordingId))
                                     weak->scheduleUploadPoll(recordingId, interval);
                             });
                 });
}

void RecordingProgressTracker::scheduleReconcilePoll(const QString &recordingId, int attempt, double interval)
{
    if (!m_model)
        return;
    // An attempt equal to the limit still runs. Beginning with attempt 1 at interval 10, the waits
    // before attempts 2 to 7 are 10, 15, 22.5, 33.75, 50.6 and 75.9 seconds; attempt 8 is refused
    // here and the id is dropped.
    if (attempt > kLastReconcileAttempt) {
        m_model->removeId(Model::IdSet::reconcilingRecordings, recordingId);
        return;
    }
    QPointer<RecordingProgressTracker> self(this);
    DispatchQueue::runOnMain(interval, [self, recordingId, attempt, interval] {
        if (self)
            self->pollReconciling(recordingId, attempt, trackerNextInterval(interval));
    });
}

void RecordingProgressTracker::pollReconciling(const QString &recordingId, int attempt, double interval)
{
    // The id is the guard's own copy: the guard runs again when the answer comes, long after the
    // caller's string may be gone (held by reference it crashed the program).
    const auto guard = [this, recordingId] {
        // The guard uses the tracker through a plain this, so whoever calls it must know that the
        // tracker still exists.
        if (!m_model)
            return false;
        // A recording that is also in the recently uploaded set belongs to the upload poll. Giving
        // it up here keeps the two polls from following the same recording.
        if (m_model->ids(Model::IdSet::reconcilingRecordings).contains(recordingId)
            && !m_model->recentlyUploadedRecordings().contains(recordingId))
            return true;
        m_model->removeId(Model::IdSet::reconcilingRecordings, recordingId);
        return false;
    };
    if (!guard())
        return;
    const QDateTime startedAt = Clock::shared().now();
    QPointer<RecordingProgressTracker> self(this);
    executeAsync(m_model->api()->getRecordingPreviews(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                      std::nullopt, QStringList{recordingId}),
                 [self, recordingId, attempt, interval, startedAt,
                  guard](Result<QList<Authorized::RecordingPreview>> result) {
                     ApiTracker::track(startedAt, ClientSettings::ApiMethod::get_recordings, std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt, result ? nullptr : &result.error());
                     // The order matters: self is tested first, and the guard, which reads the
                     // tracker's members, runs only if the tracker is still there.
                     if (!self || !guard())
                         return;
                     // Counted as an attempt: a reconcile poll stays bounded.
                     if (!result || result->isEmpty()) {
                         self->scheduleReconcilePoll(recordingId, attempt + 1, interval);
                         return;
                     }
                     Model *model = self->m_model;
                     model->previews()->meetingList->upsert(result->first());
                     // Read back from the list after the upsert, so the decision rests on the
                     // list's own entry. An entry that is not found counts as no longer processing
                     // and ends the poll.
                     const Preview *preview = model->previews()->meetingList->item(recordingId);
                     if (preview && preview->isEffectivelyProcessing()) {
                         self->scheduleReconcilePoll(recordingId, attempt + 1, interval);
                         return;
                     }
                     model->removeId(Model::IdSet::reconcilingRecordings, recordingId);
                     // No completion is passed: the poll is over whatever the load brings.
                     model->getRecording(recordingId, Authorized::GetRecordingSource::sync, false);
                 });
}

// ---- The end of a processing run ------------------------------------------------------------------

void RecordingProgressTracker::applyFetchedProgress(const QString &recordingId, const Progress &progress)
{
    // Unfinished progress changes no set and shows no toast; the ids stay where they are for a
    // later fetch.
    if (!m_model || !isFinished(progress))
        return;
    Model *model = m_model;
    // A failed run has no notes to wait for, so it skips this check and goes straight to the
    // bookkeeping.
    if (!isFailed(progress)) {
        // The notes must be in the model first.
        const MurvaneModelsUI::Recording *recording = model->recordingList()->item(recordingId);
        // Returning here leaves the ids in their sets, so a recently uploaded recording goes on
        // being polled.
        if (!recording)
            return;
        // Without notes the run still counts as ended when the recording carries an error or its
        // transcript reanalysis failed. Otherwise the notes are taken to be on their way and a
        // later fetch decides.
        if (!trackerHasNotes(*recording) && !firstError(recording->progress())
            && !trackerReanalysisFailed(progress.transcript))
            return;
    }
    // Toasts come on the next turn, after the bookkeeping below.
    const auto toast = [model](ToastStyle style, const QString &title, std::optional<QString> message) {
        // The toast runs after this call has returned, so it holds the model weakly instead of by
        // the plain pointer.
        QPointer<Model> weak(model);
        DispatchQueue::runOnMain(0, [weak, style, title, message] {
            if (weak)
                weak->toasts().showToast(style, title, message);
        });
    };
    // The id in the set marks a reanalysis whose end has not been told yet. Removing it with the
    // toast keeps a later fetch of the same finished progress silent.
    if (!trackerReanalysing(progress.summary)
        && model->ids(Model::IdSet::reanalysingSummaryIds).contains(recordingId)) {
        model->removeId(Model::IdSet::reanalysingSummaryIds, recordingId);
        // A failed reanalysis says so (it used to show the success toast whatever the outcome).
        if (trackerReanalysisFailed(progress.summary))
            toast(ToastStyle::failure, localized("recording.reanalyse.failed"),
                  trackerReanalysisMessage(progress.summary));
        else
            toast(ToastStyle::success, localized("recording.reanalyse.success"), std::nullopt);
    }
    // Handled apart from the summary, so one fetch can end both reanalyses and show two toasts.
    if (!trackerReanalysing(progress.transcript)
        && model->ids(Model::IdSet::reanalysingTranscriptIds).contains(recordingId)) {
        model->removeId(Model::IdSet::reanalysingTranscriptIds, recordingId);
        if (trackerReanalysisFailed(progress.transcript))
            toast(ToastStyle::failure, localized("recording.reanalyse_transcription.failed_title"),
                  trackerReanalysisMessage(progress.transcript));
        else
            toast(ToastStyle::success, localized("recording.reanalyse_transcription.success"), std::nullopt);
    }
    // With the summary done and the transcript still in flight, the summary's toast has been
    // queued above, but the announcement of ready notes waits for a later fetch.
    if (trackerReanalysing(progress.transcript) || trackerReanalysing(progress.summary))
        return;
    // The id leaves the set at the end of this method, so these hooks run once for each wait and
    // not on every later fetch of a finished recording.
    if (model->recentlyUploadedRecordings().contains(recordingId)) {
        if (m_hooks.autoExport)
            m_hooks.autoExport(recordingId);
        if (m_hooks.notesReady)
            m_hooks.notesReady(recordingId);
        handleNotesReady(recordingId);
        // Either the model's selection or the window's own selection is enough to count as shown.
        const bool shown = model->selectedRecordingId() == recordingId
                || (m_hooks.shownRecordingId && m_hooks.shownRecordingId() == recordingId);
        // A missing visibility hook counts as not looking, so the notification is posted in that
        // case.
        const bool looking = shown && m_hooks.isMainWindowVisible && m_hooks.isMainWindowVisible();
        if (!looking && m_hooks.summaryReady)
            m_hooks.summaryReady(recordingId);
    }
    // Reached by failed runs too, and this is what stops the upload poll.
    model->removeId(Model::IdSet::recentlyUploadedRecordings, recordingId);
}

// ---- Prompts --------------------------------------------------------------------------------------

void RecordingProgressTracker::handleNotesReady(const QString &recordingId)
{
    // Relies on the caller having checked the model; applyFetchedProgress does so before it gets
    // here.
    const MurvaneModelsUI::Recording *recording = m_model->recordingList()->item(recordingId);
    if (!recording)
        return;
    // At most one prompt follows a recording: the callout and the invitation both return early,
    // and the review request is considered only when neither was chosen.
    bool reachedReview = false;
    // Failed runs also come through here; without notes, or with an error, they bring no prompt.
    if (trackerHasNotes(*recording) && !firstError(recording->progress())) {
        QStringList pending = RecordingPreferences::autoRecordedPendingIds().value();
        if (pending.contains(recordingId)) {
            // Removed even when the callout was shown before, so handled recordings do not pile up
            // in the stored list.
            pending.removeAll(recordingId);
            RecordingPreferences::autoRecordedPendingIds().setValue(pending);
            if (!RecordingPreferences::autoRecordedCalloutShown().value()) {
                // Stored before the toast is queued, so a second recording finishing right after
                // does not queue it again.
                RecordingPreferences::autoRecordedCalloutShown().setValue(true);
                QPointer<Model> weak(m_model);
                DispatchQueue::runOnMain(0, [weak] {
                    if (!weak)
                        return;
                    weak->toasts().showToast(ToastStyle::success, localized("recording.autorecord_callout.message"),
                                             std::nullopt);
                    trackerTrackAutorecord(QStringLiteral("Autorecord Success Callout"), QStringLiteral("recording"),
                                           QStringLiteral("show"));
                });
                return;
            }
        }
        // Two manual recordings lead on to the review check; the third brings the invitation,
        // provided automatic recording is off and the invitation was not used up before.
        if (!Notifications::Defaults::Autorecording::stored().enabled && !RecordingPreferences::autoRecordNudgeShown().value()
            && RecordingPreferences::manualRecordingCount().value() >= 3) {
            // Used up when scheduled, not when shown: if a recording is running once the delay has
            // passed, the invitation is skipped and does not come back.
            RecordingPreferences::autoRecordNudgeShown().setValue(true);
            QPointer<RecordingProgressTracker> self(this);
            DispatchQueue::runOnMain(kPromptDelay, [self] {
                if (self)
                    self->showAutorecordNudge();
            });
            return;
        }
        reachedReview = true;
    }
    const ClientSettings::ReviewRequestConfig rules = ClientSettings::reviewRequestConfig();
    // The upper bound below keeps the conversion to a 64-bit integer within range. The conversion
    // drops the fraction, so 59.9 seconds counts as 59 and misses a minimum of 60.
    const double duration = recording->duration();
    // A length that is not a number of seconds asks for nothing.
    if (reachedReview && rules.enabled && std::isfinite(duration) && duration >= 0 && duration < 9.0e15
        && qint64(duration) >= rules.min_recording_duration_seconds && m_hooks.requestAppReview) {
        // The hook is copied so that the delayed call holds its own; the tracker's existence is
        // still checked before it runs.
        auto review = m_hooks.requestAppReview;
        QPointer<RecordingProgressTracker> self(this);
        DispatchQueue::runOnMain(kPromptDelay, [self, review] {
            if (self)
                review();
        });
    }
}

void RecordingProgressTracker::showAutorecordNudge()
{
    // Asked at the moment of showing, since a recording may have started during the delay.
    if (m_hooks.isRecordingInProgress && m_hooks.isRecordingInProgress())
        return;
    if (!m_hooks.presentAutorecordInvitation)
        return;
    // Tracked after both checks, so no "show" event is sent for an invitation that was held back.
    trackerTrackAutorecord(QStringLiteral("Autorecord Nudge"), QStringLiteral("recordings"), QStringLiteral("show"));
    // The answer captures nothing of the tracker, so it can come long after the tracker has gone.
    m_hooks.presentAutorecordInvitation([](bool accepted) {
        if (!accepted) {
            trackerTrackAutorecord(QStringLiteral("Autorecord Nudge Dismissed"), QStringLiteral("recordings"),
                                   QStringLiteral("dismiss"));
            return;
        }
        // Loaded afresh when the user accepts, so other settings changed while the invitation was
        // open are kept and only the switch differs.
        Notifications::Defaults::Autorecording settings = Notifications::Defaults::Autorecording::stored();
        settings.enabled = true;
        Notifications::Defaults::Autorecording::store(settings);
        // Posted after the store, so a listener that reads the stored settings finds the new
        // value.
        Notifications::postAutoRecordingPreferencesChanged();
        trackerTrackAutorecord(QStringLiteral("Autorecord Nudge Accepted"), QStringLiteral("recordings"),
                               QStringLiteral("enable"));
    });
}

} // namespace murvane::Recordings
