// The operations on one recording that go through the backend: personal notes, summary and
// transcript reanalysis, merging, export to a connector and posting to Slack.
#include "Murvane/Recordings/ApiCallTracking.h"
#include "Murvane/Recordings/RecordingErrorMapping.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/ApiTracker.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Pasteboard.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneLog/Log.h"
#include "MurvaneLog/LogSentry.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Workspace/Workspace.h"

#include <QThreadPool>

#include <QUuid>

namespace murvane::Recordings {

namespace {

// Null means either that the recording is not in the list or that it has no analysis; the note
// operations treat both alike. Their answer handlers call this again instead of keeping the
// pointer from before the request, because the list may have changed while the request ran.
MurvaneModelsUI::Analysis *operationsAnalysis(RecordingList *list, const QString &recordingId)
{
    MurvaneModelsUI::Recording *recording = list->item(recordingId);
    return recording ? recording->analysis() : nullptr;
}

// Gives the position of the first block with this id, or -1 when none matches, which covers an
// empty list too. Callers test for a negative value before they index with it.
qsizetype operationsNoteIndex(const QList<Authorized::MurvaneAnalysis::Block> &notes, const QString &id)
{
    for (qsizetype i = 0; i < notes.size(); ++i) {
        if (notes.at(i).id == id)
            return i;
    }
    return -1;
}

// Fills a text format of one argument; a format without its placeholder (a translation that lost
// it) is shown as it is rather than with the argument missing.
QString operationsFormat(const QString &format, const QString &argument)
{
    // With the format "Sent to %1" and the argument "Ann" this gives "Sent to Ann"; with the
    // format "Sent" it gives "Sent", and the argument is left out.
    return format.contains(QLatin1String("%1")) ? format.arg(argument) : format;
}

// Builds the error for a problem found locally, before any request is made, so that the caller
// gets the same error type as for a failed backend call.
CommonError operationsFailure(const QString &text)
{
    return CommonError(Log::message(text), {.domain = Log::Domain::recording});
}

// A progress toast that disappears for the quiet server codes and otherwise shows the failure.
void operationsFail(const std::shared_ptr<Toast> &toast, const CommonError &error, const QString &title,
                    const std::optional<QString> &message = {})
{
    if (!toast)
        return;
    // A quiet code must still end the progress toast, so the toast is closed here; returning alone
    // would leave it animating.
    if (Model::isSilencedServerError(error)) {
        toast->close();
        return;
    }
    // The error gives the toast its action that copies the error's log.
    toast->updateToFailure(title, message.value_or(error.fullDescription()), error);
}

// A refused export is reported from the production backend only: a recording without notes to
// export as a warning, anything else to the error reports.
void reportExportFailure(const CommonError &error, const QString &provider, const QString &recordingId)
{
    if (MurvaneAPI::serverMode() != ServerMode::prod)
        return;
    // Null when the failure does not come with a server error object. Such a failure skips the
    // warning below and goes to the error reports, so the pointer is tested before its code is
    // read.
    const auto server = error.underlyingErrorOfType<ServerError::ErrorObject>();
    if (server && server->code == ServerError::ErrorObject::ApiErrorCode::action_not_allowed) {
        Log::warning(Log::message("Export to ", provider, " (", recordingId,
                                  ") rejected (no summary): ", error.fullDescription()),
                     {.domain = Log::Domain::api});
        return;
    }
    // The submission ids end with the provider, so reports for two different providers carry
    // different ids. The original failure travels along as the underlying error.
    Log::error(CommonError(Log::message("Error exporting to ", provider, " (", recordingId, ")"),
                           {.domain = Log::Domain::api, .underlyingError = makeErrorPtr(error)}),
               Log::Submission::withIds(
                       {QStringLiteral("app"), QStringLiteral("recordings"), QStringLiteral("export"), provider}));
}

// What a reanalysis restores for a recording that was not in the list when it was asked.
Authorized::MurvaneRecording::RecordingProgress operationsFinishedProgress()
{
    // One finished stage, completed at 100 percent, is used for all three stages of the progress.
    Authorized::MurvaneRecording::StageState done;
    done.status = Authorized::MurvaneRecording::StageStatus::completed;
    done.pct = 100;
    return {done, done, done};
}

} // namespace

// Starts the deletion and returns without waiting for it, so the cached copy may still exist for a
// moment after this call. Without a data store there is nothing to do. The outcome of the deletion
// is not handed back to the caller.
void Model::dropCachedRecording(const QString &recordingId) const
{
    // The shared pointer is copied into the detached work, so the deletion uses its own reference
    // to the store and does not go through the model.
    if (std::shared_ptr<DataStoreService> store = m_dataStore) {
        runDetached([store, recordingId]() -> QCoro::Task<void> {
            auto task = store->deleteRecording(recordingId);
            co_await std::move(task);
        });
    }
}

// ---- Notes ------------------------------------------------------------------------------------

void Model::createNote(const QString &recordingId, const QString &text, std::function<void(Result<Block>)> completion)
{
    // The note appears in the list at once, before the backend has answered. This local block is a
    // placeholder: a successful answer puts the backend's block in its stead, a failed one takes
    // it out again.
    Block local;
    // A temporary id that exists only on this side: the request below sends just the recording id
    // and the text. It is kept in localId so that the answer can find the placeholder.
    local.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // A new note has no author id yet and no edit time; its creation time is now. The last field
    // is the one updateNote fills with the time of an edit.
    local.kind = Authorized::MurvaneAnalysis::BlockKind::note;
    local.content.value
            = Authorized::MurvaneAnalysis::Content::Note{{text, std::nullopt, Clock::shared().now(), std::nullopt}};
    MurvaneModelsUI::Analysis *analysis = operationsAnalysis(m_recordingList, recordingId);
    // Without an analysis there is no place to show the note, so no request is sent. The
    // completion then runs before this method returns, not later as with a backend answer.
    if (!analysis) {
        if (completion)
            completion(failure(
                    operationsFailure(QStringLiteral("Recording not found for note creation: ") + recordingId)));
        return;
    }
    // The list is copied, extended and set as a whole, so the change reaches the analysis through
    // its setter.
    QList<Block> notes = analysis->notes();
    notes.append(local);
    analysis->setNotes(notes);
    // A QPointer turns null when the model is destroyed. The request can outlive the model, so the
    // handler tests it first and then returns without touching the list or calling the completion.
    QPointer<Model> self(this);
    const QString localId = local.id;
    // The start time is taken just before the request goes out and travels with the answer, so the
    // tracking can work out how long the call took.
    const ApiCall call{.startedAt = Clock::shared().now(),
                       .apiMethod = ClientSettings::ApiMethod::create_note,
                       .recordingId = recordingId};
    executeAsync(m_api->createNote(recordingId, text),
                 [self, call, recordingId, localId, completion](Result<Block> answer) {
                     trackApiCall(std::move(answer), call, [&](Result<Block> result) {
                         if (!self)
                             return;
                         MurvaneModelsUI::Analysis *analysis = operationsAnalysis(self->m_recordingList, recordingId);
                         if (analysis) {
                             // The placeholder is addressed by its temporary id in both cases,
                             // since the block in the answer has the id given by the backend. The
                             // analysis may be gone by now; the completion below still gets the
                             // result.
                             if (result)
                                 analysis->upsertNote(localId, *result);
                             else
                                 analysis->removeNote(localId);
                         }
                         if (!result)
                             Log::warning(Log::message("Failed to create note: ", result.error().fullDescription()),
                                          {.domain = Log::Domain::recording});
                         if (completion)
                             completion(result);
                     });
                 });
}

// Shows the edited text at once and sends it to the backend, keeping the earlier block. The answer
// then replaces the note either with the backend's block or, on failure, with that earlier block.
void Model::updateNote(const QString &recordingId, const QString &noteId, const QString &text,
                       std::function<void(Result<Block>)> completion)
{
    MurvaneModelsUI::Analysis *analysis = operationsAnalysis(m_recordingList, recordingId);
    // One value covers three cases: the recording is not in the list, it has no analysis, or the
    // analysis has no note with this id. In each of them nothing is sent and the completion gets a
    // failure straight away.
    const qsizetype at = analysis ? operationsNoteIndex(analysis->notes(), noteId) : -1;
    if (at < 0) {
        if (completion)
            completion(failure(operationsFailure(QStringLiteral("Note not found for update: ") + noteId)));
        return;
    }
    // A copy and not a reference, because it has to survive setNotes below and stay unchanged
    // until the answer arrives, when it may be needed to undo the edit.
    const Block previous = analysis->notes().at(at);
    // Only a block that holds note content is changed ahead of the answer. A block of another kind
    // keeps its content until the answer comes, but the request is sent all the same.
    if (const auto *note = std::get_if<Authorized::MurvaneAnalysis::Content::Note>(&previous.content.value)) {
        Block edited = previous;
        // The author and the creation time are carried over from the old note; only the text and
        // the edit time are new.
        edited.content.value = Authorized::MurvaneAnalysis::Content::Note{
                {text, note->value.authorId, note->value.time, Clock::shared().now()}};
        QList<Block> notes = analysis->notes();
        notes[at] = edited;
        analysis->setNotes(notes);
    }
    QPointer<Model> self(this);
    const ApiCall call{.startedAt = Clock::shared().now(),
                       .apiMethod = ClientSettings::ApiMethod::update_note,
                       .recordingId = recordingId};
    executeAsync(m_api->updateNote(recordingId, noteId, text),
                 [self, call, recordingId, noteId, previous, completion](Result<Block> answer) {
                     trackApiCall(std::move(answer), call, [&](Result<Block> result) {
                         if (!self)
                             return;
                         // The analysis is looked up again because the recording may have left the
                         // list in the meantime. The note id is the same before and after the
                         // edit, so it finds the note in either outcome.
                         if (MurvaneModelsUI::Analysis *analysis
                             = operationsAnalysis(self->m_recordingList, recordingId))
                             analysis->replaceNote(noteId, result ? *result : previous);
                         if (!result)
                             Log::warning(Log::message("Failed to update note: ", result.error().fullDescription()),
                                          {.domain = Log::Domain::recording});
                         if (completion)
                             completion(result);
                     });
                 });
}

// Takes the note out of the list at once and keeps a copy. If the backend refuses, the copy is put
// back; if it agrees, the list is already right and only the completion is left to call.
void Model::deleteNote(const QString &recordingId, const QString &noteId, std::function<void(Result<void>)> completion)
{
    MurvaneModelsUI::Analysis *analysis = operationsAnalysis(m_recordingList, recordingId);
    const qsizetype at = analysis ? operationsNoteIndex(analysis->notes(), noteId) : -1;
    if (at < 0) {
        if (completion)
            completion(failure(operationsFailure(QStringLiteral("Note not found for delete: ") + noteId)));
        return;
    }
    // The check above has found the note in this same analysis, and that is what allows the result
    // of removeNote to be dereferenced without a test. Keep the two together when changing this
    // part.
    const Block removed = *analysis->removeNote(noteId);
    QPointer<Model> self(this);
    const ApiCall call{.startedAt = Clock::shared().now(),
                       .apiMethod = ClientSettings::ApiMethod::delete_note,
                       .recordingId = recordingId};
    executeAsync(m_api->deleteNote(recordingId, noteId),
                 [self, call, recordingId, noteId, removed, completion](Result<bool> answer) {
                     trackApiCall(std::move(answer), call, [&](Result<bool> result) {
                         if (!self)
                             return;
                         if (!result) {
                             MurvaneModelsUI::Analysis *analysis
                                     = operationsAnalysis(self->m_recordingList, recordingId);
                             // The note is restored only if it is still absent. The list may have
                             // been filled again from the backend while the request ran, and
                             // appending then would show the same note twice.
                             if (analysis && operationsNoteIndex(analysis->notes(), noteId) < 0) {
                                 QList<Block> notes = analysis->notes();
                                 notes.append(removed);
                                 analysis->setNotes(notes);
                             }
                             Log::warning(Log::message("Failed to delete note: ", result.error().fullDescription()),
                                          {.domain = Log::Domain::recording});
                             // The completion takes a result without a value while the request
                             // answers with a bool, so the error is wrapped anew instead of
                             // passing the result on.
                             if (completion)
                                 completion(failure(result.error()));
                             return;
                         }
                         // An empty result with no value means success here.
                         if (completion)
                             completion({});
                     });
                 });
}

// ---- Reanalysis -------------------------------------------------------------------------------

void Model::reanalyseRecording(const QString &recordingId, std::optional<ApiLang> lang,
                               const std::optional<QString> &summaryLength, const std::optional<QString> &summaryType,
                               const std::optional<QString> &templateId, std::optional<Authorized::AIEngine> engine,
                               std::function<void(bool)> done)
{
    // Sent when the user asks for the reanalysis, before anything is known about its outcome.
    AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(analytics::AppRecording{
            .meta = {QStringLiteral("Reanalyse Recording"), Version(3, 1, 0)},
            .feature = analytics::AppFeature::recording_reanalyse,
            .placement = analytics::Placement::recordings,
            .action = analytics::UserAction::submit,
            .recordingId = recordingId,
    }));
    // The next load of this recording comes from the backend, not from the notes being replaced.
    dropCachedRecording(recordingId);
    // Written back on failure; a recording not in the list gets finished stages.
    Authorized::MurvaneRecording::RecordingProgress saved = operationsFinishedProgress();
    // The order matters: the progress is copied first and marked afterwards. The other way round,
    // saved would hold the reanalysing state and a failure would write that back.
    if (MurvaneModelsUI::Recording *recording = m_recordingList->item(recordingId)) {
        saved = recording->progress();
        setProgress(recording->progress().markingSummaryReanalysing(), recordingId);
    }
    // Following and marking both happen before the request is sent, so the state is already in
    // place when the answer comes and the failure branch has an id to take out.
    followProcessing(recordingId);
    insertId(IdSet::reanalysingSummaryIds, recordingId);
    QPointer<Model> self(this);
    const ApiCall call{.startedAt = Clock::shared().now(),
                       .apiMethod = ClientSettings::ApiMethod::reanalyse_recording,
                       .recordingId = recordingId};
    executeAsync(m_api->reanalyseRecording(recordingId, lang, summaryLength, summaryType, templateId, engine),
                 [self, call, recordingId, saved, done](Result<Authorized::MurvaneRecording> answer) {
                     trackApiCall(std::move(answer), call, [&](Result<Authorized::MurvaneRecording> result) {
                         if (!self)
                             return;
                         if (result) {
                             // Kept in reanalysingSummaryIds until the follow-ups see the end.
                             self->upsertRecording(*result);
                             // Uses the id and progress from the answer, after the recording has
                             // been handed to the list, so the progress is applied to the newest
                             // version of it.
                             self->handleProgressUpdate(result->id, result->progress);
                             // True means that the backend has accepted the request, not that the
                             // new summary is ready; that comes later through the follow-ups.
                             if (done)
                                 done(true);
                             return;
                         }
                         // The id leaves the set on each kind of failure, also after a network
                         // error where the progress itself is left as reanalysing.
                         self->removeId(IdSet::reanalysingSummaryIds, recordingId);
                         // For a quiet server error no toast appears, but the caller still hears
                         // of the failure through done.
                         if (!isQuietServerError(result.error()))
                             self->m_toasts->showToast(ToastStyle::failure, localized("recording.reanalyse.failed"),
                                                       result.error().fullDescription());
                         if (Log::isIgnorableNetworkError(result.error())) {
                             // The backend may still have taken it: the summary stays reanalysing and
                             // the processing poll picks up what comes.
                             Log::error("Request timed out", {.domain = Log::Domain::recording});
                         } else {
                             Log::error(CommonError(Log::message("Error to start reanalysis"),
                                                    {.underlyingError = makeErrorPtr(result.error())}));
                             // Puts back what was copied before the request. A recording that was
                             // at 100 percent returns to 100 percent and no longer looks as if
                             // work were going on.
                             self->setProgress(saved, recordingId);
                             // Only this branch takes the id out of the set; after a network error
                             // it stays, since processing may still be under way.
                             self->removeId(IdSet::recentlyUploadedRecordings, recordingId);
                         }
                         if (done)
                             done(false);
                     });
                 });
}

// Follows the same course as reanalyseRecording, but marks the transcript stage, uses its own id
// set, and treats each failure alike: network errors have no special branch here, so the saved
// progress is always written back while the model exists.
void Model::reanalyseTranscription(const QString &recordingId, std::optional<ApiLang> language,
                                   std::optional<Authorized::ReanalysisReason> reason,
                                   std::optional<int> expectedSpeakers, std::function<void(bool)> done)
{
    // The word "auto" is meant for the log lines only. The request gets the optional language
    // itself, so a missing language reaches the API as missing and not as this text.
    const QString languageText = language ? code(*language) : QStringLiteral("auto");
    Log::info(Log::message("Transcription reanalysis requested — recording=", recordingId, " language=", languageText,
                           " reason=", reason ? rawValue(*reason) : QStringLiteral("none"), " expectedSpeakers=",
                           expectedSpeakers ? QString::number(*expectedSpeakers) : QStringLiteral("auto")),
              {.domain = Log::Domain::recording});
    // When no language was chosen the event leaves the language empty, unlike the log line above,
    // which says "auto".
    AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(analytics::AppRecording{
            .meta = {QStringLiteral("Reanalyse Transcription"), Version(3, 1, 1)},
            .feature = analytics::AppFeature::recording_reanalyse,
            .placement = analytics::Placement::recording,
            .action = analytics::UserAction::submit,
            .recordingId = recordingId,
            .reanalysisLanguage = language ? std::optional<QString>(code(*language)) : std::nullopt,
    }));
    // As with the summary, the cached copy has to go so that a later load does not show the old
    // transcript.
    dropCachedRecording(recordingId);
    // Written back on failure; a recording not in the list gets finished stages.
    Authorized::MurvaneRecording::RecordingProgress saved = operationsFinishedProgress();
    if (MurvaneModelsUI::Recording *recording = m_recordingList->item(recordingId)) {
        // Copied before the marking in the next statement, so that a failure can return to the
        // state from before the request.
        saved = recording->progress();
        setProgress(recording->progress().markingTranscriptReanalysing(), recordingId);
    }
    followProcessing(recordingId);
    insertId(IdSet::reanalysingTranscriptIds, recordingId);
    QPointer<Model> self(this);
    // Recorded under the same API method as the summary reanalysis, so this field alone does not
    // tell the two apart.
    const ApiCall call{.startedAt = Clock::shared().now(),
                       .apiMethod = ClientSettings::ApiMethod::reanalyse_recording,
                       .recordingId = recordingId};
    executeAsync(m_api->reanalyseTranscription(recordingId, language, reason, expectedSpeakers),
                 [self, call, recordingId, languageText, saved, done](Result<Authorized::MurvaneRecording> answer) {
                     trackApiCall(std::move(answer), call, [&](Result<Authorized::MurvaneRecording> result) {
                         if (!self)
                             return;
                         if (result) {
                             Log::info(Log::message("Transcription reanalysis enqueued — recording=", recordingId,
                                                    " version=", result->version, " requestedLanguage=", languageText),
                                       {.domain = Log::Domain::recording});
                             // Kept in reanalysingTranscriptIds until the follow-ups see the end.
                             self->upsertRecording(*result);
                             self->handleProgressUpdate(result->id, result->progress);
                             // The new transcript is not there yet, so the toast only confirms
                             // that the request was submitted.
                             self->m_toasts->showToast(ToastStyle::success,
                                                       localized("recording.reanalyse_transcription.submitted"),
                                                       std::nullopt);
                             if (done)
                                 done(true);
                             return;
                         }
                         Log::error(CommonError(
                                 Log::message("Transcription reanalysis failed"),
                                 {.domain = Log::Domain::recording, .underlyingError = makeErrorPtr(result.error())}));
                         // Both ids are taken out and the earlier progress is written back
                         // together; leaving one behind would keep the recording marked as being
                         // worked on after the request has failed.
                         self->removeId(IdSet::reanalysingTranscriptIds, recordingId);
                         self->removeId(IdSet::recentlyUploadedRecordings, recordingId);
                         self->setProgress(saved, recordingId);
                         // The mapping decides whether the user sees anything: an empty value
                         // means no toast, otherwise the pair holds its title and its message. The
                         // error has been logged above in either case.
                         if (const auto toast = reanalysisErrorToast(result.error()))
                             self->m_toasts->showToast(ToastStyle::failure, toast->first, toast->second);
                         if (done)
                             done(false);
                     });
                 });
}

// ---- Merge ------------------------------------------------------------------------------------

void Model::mergeRecordings(const QStringList &recordingIds, bool deleteSources,
                            std::function<void(Result<QString>)> completion)
{
    // A merge needs at least two recordings. With fewer, nothing is sent or tracked and the
    // completion is not called, so a caller that waits for it has to check the number beforehand.
    if (recordingIds.size() < 2)
        return;
    // Until the backend has answered there is no id for the merged recording, so the first source
    // stands for the merge in the submit and failure events and in the API tracking.
    const QString first = recordingIds.first();
    // For three recordings this gives "count_3". It goes out with the submit and the success
    // event; the failure event has no metadata.
    const QString count = QStringLiteral("count_") + QString::number(recordingIds.size());
    // The lambda captures nothing, so the answer handler can hold a copy of it and use it after
    // this method has returned.
    const auto mergeEvent = [](const char *info, analytics::UserAction action, const QString &recordingId,
                               const std::optional<QString> &metadata) {
        AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(analytics::AppRecording{
                .meta = {QString::fromLatin1(info), Version(3, 3, 0)},
                .feature = analytics::AppFeature::recording_merge,
                .placement = analytics::Placement::recordings,
                .action = action,
                .recordingId = recordingId,
                .metadata = metadata,
        }));
    };
    mergeEvent("Merge Recordings", analytics::UserAction::submit, first, count);
    QPointer<Model> self(this);
    const ApiCall call{.startedAt = Clock::shared().now(),
                       .apiMethod = ClientSettings::ApiMethod::merge_recordings,
                       .recordingId = first};
    executeAsync(m_api->mergeRecordings(recordingIds, deleteSources),
                 [self, call, completion, mergeEvent, first, count](Result<Authorized::MurvaneRecording> answer) {
                     trackApiCall(std::move(answer), call, [&](Result<Authorized::MurvaneRecording> result) {
                         if (!self)
                             return;
                         if (!result) {
                             mergeEvent("Merge Recordings Failed", analytics::UserAction::fail, first, std::nullopt);
                             // The message made for merge errors comes first; when there is none,
                             // the full description of the error is shown. Quiet errors show no
                             // toast, yet they are logged and passed to the completion like the
                             // others.
                             if (!isQuietServerError(result.error()))
                                 self->m_toasts->showToast(
                                         ToastStyle::failure, localized("recording.merge.failed"),
                                         mergeErrorMessage(result.error()).value_or(result.error().fullDescription()));
                             Log::error(CommonError(Log::message("Error to merge recordings"),
                                                    {.underlyingError = makeErrorPtr(result.error())}));
                             if (completion)
                                 completion(failure(result.error()));
                             return;
                         }
                         // Copied out of the result because the two callbacks given to
                         // upsertRecording need a value of their own. From here on the events use
                         // this id in place of the first source's.
                         const QString id = result->id;
                         mergeEvent("Merge Recordings Success", analytics::UserAction::success, id, count);
                         // A swallowed merge (the new recording is being deleted) still ends the caller's wait.
                         self->upsertRecording(
                                 *result,
                                 [completion, id](MurvaneModelsUI::Recording *) {
                                     if (completion)
                                         completion(id);
                                 },
                                 [completion] {
                                     if (completion)
                                         completion(failure(CommonError(Log::message("Recording is being deleted"))));
                                 });
                         // The new recording is processed from the start: the follow-ups watch it.
                         self->handleProgressUpdate(id, result->progress);
                     });
                 });
}

// ---- Export and Slack -------------------------------------------------------------------------

void Model::exportSummary(const QString &recordingId, Authorized::MeetingSummaryExportProvider provider,
                          const std::optional<QString> &connector, std::function<void(std::optional<QUrl>)> completion)
{
    // Makes a display name from the raw value: "google_docs" becomes "google docs" here and
    // "Google Docs" after the loop.
    QString name = rawValue(provider).replace(QLatin1Char('_'), QLatin1Char(' '));
    // A letter is raised at the start or after a space, and lowered elsewhere. The test for i == 0
    // comes first, so the character before the first one is never read.
    for (qsizetype i = 0; i < name.size(); ++i)
        name[i] = (i == 0 || name.at(i - 1) == QLatin1Char(' ')) ? name.at(i).toUpper() : name.at(i).toLower();
    // The handler holds a share of the toast, so the same toast that shows the progress is later
    // turned into the success or failure message.
    std::shared_ptr<Toast> toast
            = m_toasts->showToast(ToastStyle::animate, QStringLiteral("Exporting to ") + name, std::nullopt);
    QPointer<Model> self(this);
    const ApiCall call{.startedAt = Clock::shared().now(),
                       .apiMethod = ClientSettings::ApiMethod::export_recording,
                       .recordingId = recordingId};
    executeAsync(
            m_api->exportMeetingSummary(recordingId, provider, connector),
            [self, call, toast, name, provider, completion, recordingId](Result<Authorized::MurvaneRecording> answer) {
                trackApiCall(std::move(answer), call, [&](Result<Authorized::MurvaneRecording> result) {
                    if (!self)
                        return;
                    if (!result) {
                        // The caller gets an empty link both here and for a successful export that
                        // has no link, so an empty value alone does not mean failure. The toast is
                        // what tells the user which it was.
                        if (completion)
                            completion(std::nullopt);
                        const CommonError error = result.error();
                        operationsFail(toast, error, QStringLiteral("Failed to export to ") + name);
                        // The report gets the raw provider value, such as "google_docs", and not
                        // the display name used in the toast.
                        reportExportFailure(error, rawValue(provider), recordingId);
                        return;
                    }
                    self->saveDetailInBackground(*result);
                    using P = Authorized::MeetingSummaryExportProvider;
                    // Stays empty when the answer has no connections, when the provider has no
                    // link or when it is not one of the five below. The export still counts as
                    // successful.
                    std::optional<QUrl> link;
                    if (result->connections) {
                        const auto &c = *result->connections;
                        link = provider == P::notion                  ? c.notionLink
                                : provider == P::google_docs          ? c.docsLink
                                : provider == P::google_drive         ? c.googleDriveLink
                                : provider == P::miro                 ? c.miroLink
                                : provider == P::atlassian_confluence ? c.confluenceLink
                                                                      : std::nullopt;
                    }
                    // The completion ends the caller's wait also when the merge is swallowed.
                    self->upsertRecording(
                            *result,
                            [completion, link](MurvaneModelsUI::Recording *) {
                                if (completion)
                                    completion(link);
                            },
                            [completion] {
                                if (completion)
                                    completion(std::nullopt);
                            });
                    // The link is shown as the toast's message if there is one; otherwise the
                    // toast has only its title.
                    if (toast)
                        toast->updateToSuccess(QStringLiteral("Export successful to ") + name,
                                               link ? std::optional(link->toString()) : std::nullopt);
                });
            });
}

// Exports a single task and then looks in the returned recording for the link to it. The toast
// reports success only if that link is found, since its two actions open and copy it.
void Model::exportTask(const QString &recordingId, Authorized::IntegrationProvider kind,
                       const Authorized::ExportTaskReq &data)
{
    std::shared_ptr<Toast> toast
            = m_toasts->showToast(ToastStyle::animate, localized("recording.export.task_exporting"), std::nullopt);
    const QDateTime startedAt = Clock::shared().now();
    QPointer<Model> self(this);
    // These two are copied because data is a reference to the caller's object, which may be gone
    // by the time the answer arrives.
    const QString integration = data.integration;
    const QString taskId = data.task_id;
    executeAsync(m_api->exportTask(recordingId, data), [self, toast, recordingId, kind, integration, taskId,
                                                         startedAt](Result<Authorized::MurvaneRecording> result) {
        // Stands before the test for the model, so the call is tracked even if the model has been
        // destroyed in the meantime. The error pointer is null on success.
        ApiTracker::track(startedAt, ClientSettings::ApiMethod::export_recording_task, std::nullopt, recordingId,
                          std::nullopt, std::nullopt, result ? nullptr : &result.error());
        if (!self)
            return;
        if (!result) {
            const CommonError error = result.error();
            // The change to the toast is queued for the main thread with its own copies of the
            // toast and the error, so it does not depend on this handler still running.
            DispatchQueue::runOnMain(0, [toast, error] {
                if (toast)
                    toast->updateToFailure(localized("recording.export.task_failed"), error.fullDescription(), error);
            });
            // Reports go out from the production backend only, as in reportExportFailure. The
            // recording, provider and task are attached as metadata, and the ids are the same for
            // each failed task export.
            if (MurvaneAPI::serverMode() == ServerMode::prod) {
                Log::Metadata metadata;
                metadata.set(QStringLiteral("Recording Id"), recordingId);
                metadata.set(QStringLiteral("Provider"), integration);
                metadata.set(QStringLiteral("Task Id"), taskId);
                Log::error(CommonError(Log::message("Error exporting task"),
                                       {.domain = Log::Domain::api,
                                        .underlyingError = makeErrorPtr(error),
                                        .metadata = metadata}),
                           Log::Submission::withIds({QStringLiteral("app"), QStringLiteral("recordings"),
                                                     QStringLiteral("export"), QStringLiteral("task")}));
            }
            return;
        }
        // The queued work below runs after this handler may have ended, so it takes its own copy
        // of the answer.
        const Authorized::MurvaneRecording answer = *result;
        self->saveDetailInBackground(answer);
        // The model is tested a second time inside, because it can be destroyed between the
        // queuing of this work and its run.
        DispatchQueue::runOnMain(0, [self, toast, answer, kind, taskId] {
            if (!self)
                return;
            // The copy action in the toast may be used long after this point. It holds the
            // presenter itself, so it can show its confirmation without going through the model.
            std::shared_ptr<ToastPresenter> presenter = self->m_toasts;
            self->upsertRecording(answer, [toast, presenter, answer, kind, taskId](MurvaneModelsUI::Recording *) {
                if (!toast)
                    return;
                // The backend may accept the export and still return no link for this task and
                // provider. That is shown as a failure with its own message, because there would
                // be nothing to open or copy.
                const std::optional<std::pair<QString, QUrl>> task = exportedTaskLink(answer, taskId, kind);
                if (!task) {
                    toast->updateToFailure(localized("recording.export.task_failed"),
                                           localized("recording.export.task_not_found"));
                    return;
                }
                const QUrl link = task->second;
                toast->updateToSuccess(
                        localized("recording.export.task_exported"), task->first,
                        ToastAction{localized("recording.export.open_task"), [link] { openExportedTaskLink(link); }},
                        ToastAction{localized("recording.export.copy_link"), [presenter, link] {
                                        copyToClipboard(link);
                                        DispatchQueue::runOnMain(0, [presenter] {
                                            presenter->showToast(ToastStyle::success, localized("app.action.copied"),
                                                                 std::nullopt);
                                        });
                                    }});
            });
        });
    });
}

// Finds the block with the task's id and, within it, the first link of the wanted provider, and
// returns the task's name together with that link. It is empty if there is no summary, no such
// block, no task content or no link of that kind.
std::optional<std::pair<QString, QUrl>> Model::exportedTaskLink(const Authorized::MurvaneRecording &recording,
                                                                const QString &taskId,
                                                                Authorized::IntegrationProvider kind)
{
    if (!recording.summary)
        return std::nullopt;
    for (const Block &block : recording.summary->blocks) {
        if (block.id != taskId)
            continue;
        // Having the right id is not enough: get_if gives null when the block holds something
        // other than a task, and the search ends there.
        const auto *task = std::get_if<Authorized::MurvaneAnalysis::Content::Task>(&block.content.value);
        if (!task)
            return std::nullopt;
        for (const Authorized::MurvaneAnalysis::TaskLink &link : task->value.links) {
            if (link.provider == kind)
                return std::pair(task->value.name, link.link);
        }
        // The block was found but has no link for this provider. The search stops, as the blocks
        // after it are not the one asked for.
        return std::nullopt;
    }
    return std::nullopt;
}

void Model::openExportedTaskLink(const QUrl &link)
{
    // The link comes from the backend: only a web page is handed to the desktop to open.
    const QString scheme = link.scheme().toLower();
    // An "https" or "http" link passes; "file", "mailto" or an empty scheme is refused with a
    // warning. The warning names the scheme only, not the whole link.
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        Log::warning(Log::message("Not opening a task link that is not a web page: ", scheme),
                     {.domain = Log::Domain::recording});
        return;
    }
    // Opening may block on the desktop's handler: off the main thread.
    QThreadPool::globalInstance()->start([link] { Workspace::shared().openUrl(link); });
}

void Model::shareToSlack(const QString &recordingId, const Authorized::SlackShareTarget &target,
                         std::function<void(bool)> completion)
{
    // The success text is made before the request, while the target is at hand. A channel named
    // "general" appears as "#general", a person by name alone. The test with isChannel has to
    // match the type read from the variant, since std::get throws on the wrong one.
    const QString success = target.isChannel()
            ? operationsFormat(localized("recording.slack.posted"),
                               QStringLiteral("#")
                                       + std::get<Authorized::MurvaneUser::Settings::SlackChannel>(target.value).name)
            : operationsFormat(localized("recording.slack.sent"),
                               std::get<Authorized::SlackRecipient>(target.value).name);
    std::shared_ptr<Toast> toast
            = m_toasts->showToast(ToastStyle::animate, localized("recording.slack.post_title"), std::nullopt);
    const QDateTime startedAt = Clock::shared().now();
    // The handler does not capture the model, so the toast is updated and the completion called
    // even if the model is gone by then.
    executeAsync(m_api->shareToSlack(recordingId, target),
                 [toast, success, completion, startedAt, recordingId](Result<Authorized::MurvaneRecording> result) {
                     ApiTracker::track(startedAt, ClientSettings::ApiMethod::export_recording, std::nullopt,
                                       recordingId, std::nullopt, std::nullopt, result ? nullptr : &result.error());
                     // One event covers both outcomes: it is sent after the answer, and its
                     // failure field is filled only when there was an error.
                     AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(analytics::AppRecording{
                             .meta = {QStringLiteral("Post To Slack"), Version(3, 5, 3)},
                             .feature = analytics::AppFeature::recording_export,
                             .placement = analytics::Placement::recording,
                             .action = analytics::UserAction::export_,
                             .recordingId = recordingId,
                             .provider = Authorized::IntegrationProvider::slack,
                             .metadata = QStringLiteral("slack"),
                             .failure = result ? std::nullopt : std::optional(AnalyticsFailure(result.error())),
                     }));
                     if (!result) {
                         // The server's own message is preferred; if there is none, operationsFail
                         // falls back to the full description of the error.
                         operationsFail(toast, result.error(), localized("recording.slack.failed"),
                                        serverErrorMessage(result.error()));
                     } else if (toast) {
                         toast->updateToSuccess(success, std::nullopt);
                     }
                     if (completion)
                         completion(bool(result));
                 });
}

// Passes the answer on unchanged. Unlike the other requests here it shows no toast, tracks nothing
// and logs nothing itself, so handling a failure is left to the caller.
void Model::fetchSlackRecipients(const QString &recordingId,
                                 std::function<void(Result<Authorized::SlackRecipientsResponse>)> completion)
{
    executeAsync(m_api->fetchSlackRecipients(recordingId),
                 [completion = std::move(completion)](Result<Authorized::SlackRecipientsResponse> result) {
                     if (completion)
                         completion(std::move(result));
                 });
}

} // namespace murvane::Recordings
