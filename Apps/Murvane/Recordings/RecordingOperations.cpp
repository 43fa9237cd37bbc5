// The operations on one recording that go through the backend: personal notes, summary and
// transcript reanalysis, merging, export to a connector and posting to Slack.
#include "Murvane/RecordingControl/RecordingErrorMapping.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <QUuid>

namespace murvane::Recordings {

namespace {

MurvaneModelsUI::Analysis *operationsAnalysis(RecordingList *list, const QString &recordingId)
{
    MurvaneModelsUI::Recording *recording = list->item(recordingId);
    return recording ? recording->analysis() : nullptr;
}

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
    return format.contains(QLatin1String("%1")) ? format.arg(argument) : format;
}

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
    if (isQuietServerError(error)) {
        toast->close();
        return;
    }
    toast->updateToFailure(title, message.value_or(error.fullDescription()));
}

} // namespace

// ---- Notes ------------------------------------------------------------------------------------

void Model::createNote(const QString &recordingId, const QString &text, std::function<void(Result<Block>)> completion)
{
    Block local;
    local.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    local.kind = Authorized::MurvaneAnalysis::BlockKind::note;
    local.content.value
            = Authorized::MurvaneAnalysis::Content::Note{{text, std::nullopt, Clock::shared().now(), std::nullopt}};
    MurvaneModelsUI::Analysis *analysis = operationsAnalysis(m_recordingList, recordingId);
    if (!analysis) {
        if (completion)
            completion(failure(
                    operationsFailure(QStringLiteral("Recording not found for note creation: ") + recordingId)));
        return;
    }
    QList<Block> notes = analysis->notes();
    notes.append(local);
    analysis->setNotes(notes);
    QPointer<Model> self(this);
    const QString localId = local.id;
    executeAsync(m_api->createNote(recordingId, text), [self, recordingId, localId, completion](Result<Block> result) {
        if (!self)
            return;
        MurvaneModelsUI::Analysis *analysis = operationsAnalysis(self->m_recordingList, recordingId);
        if (analysis) {
            QList<Block> notes = analysis->notes();
            const qsizetype at = operationsNoteIndex(notes, localId);
            if (result) {
                if (at >= 0)
                    notes[at] = *result;
                else
                    notes.append(*result);
            } else {
                notes.removeIf([&](const Block &note) { return note.id == localId; });
            }
            analysis->setNotes(notes);
        }
        if (!result)
            Log::warning(Log::message("Failed to create note: ", result.error().fullDescription()),
                         {.domain = Log::Domain::recording});
        if (completion)
            completion(result);
    });
}

void Model::updateNote(const QString &recordingId, const QString &noteId, const QString &text,
                       std::function<void(Result<Block>)> completion)
{
    MurvaneModelsUI::Analysis *analysis = operationsAnalysis(m_recordingList, recordingId);
    const qsizetype at = analysis ? operationsNoteIndex(analysis->notes(), noteId) : -1;
    if (at < 0) {
        if (completion)
            completion(failure(operationsFailure(QStringLiteral("Note not found for update: ") + noteId)));
        return;
    }
    const Block previous = analysis->notes().at(at);
    if (const auto *note = std::get_if<Authorized::MurvaneAnalysis::Content::Note>(&previous.content.value)) {
        Block edited = previous;
        edited.content.value = Authorized::MurvaneAnalysis::Content::Note{
                {text, note->value.authorId, note->value.time, Clock::shared().now()}};
        QList<Block> notes = analysis->notes();
        notes[at] = edited;
        analysis->setNotes(notes);
    }
    QPointer<Model> self(this);
    executeAsync(m_api->updateNote(recordingId, noteId, text),
                 [self, recordingId, noteId, previous, completion](Result<Block> result) {
                     if (!self)
                         return;
                     if (MurvaneModelsUI::Analysis *analysis = operationsAnalysis(self->m_recordingList, recordingId)) {
                         QList<Block> notes = analysis->notes();
                         const qsizetype at = operationsNoteIndex(notes, noteId);
                         if (at >= 0) {
                             notes[at] = result ? *result : previous;
                             analysis->setNotes(notes);
                         }
                     }
                     if (!result)
                         Log::warning(Log::message("Failed to update note: ", result.error().fullDescription()),
                                      {.domain = Log::Domain::recording});
                     if (completion)
                         completion(result);
                 });
}

void Model::deleteNote(const QString &recordingId, const QString &noteId, std::function<void(Result<void>)> completion)
{
    MurvaneModelsUI::Analysis *analysis = operationsAnalysis(m_recordingList, recordingId);
    const qsizetype at = analysis ? operationsNoteIndex(analysis->notes(), noteId) : -1;
    if (at < 0) {
        if (completion)
            completion(failure(operationsFailure(QStringLiteral("Note not found for delete: ") + noteId)));
        return;
    }
    QList<Block> notes = analysis->notes();
    const Block removed = notes.takeAt(at);
    analysis->setNotes(notes);
    QPointer<Model> self(this);
    executeAsync(m_api->deleteNote(recordingId, noteId),
                 [self, recordingId, noteId, removed, completion](Result<bool> result) {
                     if (!self)
                         return;
                     if (!result) {
                         MurvaneModelsUI::Analysis *analysis = operationsAnalysis(self->m_recordingList, recordingId);
                         if (analysis && operationsNoteIndex(analysis->notes(), noteId) < 0) {
                             QList<Block> notes = analysis->notes();
                             notes.append(removed);
                             analysis->setNotes(notes);
                         }
                         Log::warning(Log::message("Failed to delete note: ", result.error().fullDescription()),
                                      {.domain = Log::Domain::recording});
                         if (completion)
                             completion(failure(result.error()));
                         return;
                     }
                     if (completion)
                         completion({});
                 });
}

// ---- Reanalysis -------------------------------------------------------------------------------

void Model::reanalyseRecording(const QString &recordingId, std::optional<ApiLang> lang,
                               const std::optional<QString> &summaryLength, const std::optional<QString> &summaryType,
                               const std::optional<QString> &templateId, std::optional<Authorized::AIEngine> engine,
                               std::function<void(bool)> done)
{
    std::optional<Authorized::MurvaneRecording::RecordingProgress> saved;
    if (MurvaneModelsUI::Recording *recording = m_recordingList->item(recordingId)) {
        saved = recording->progress();
        setProgress(recording->progress().markingSummaryReanalysing(), recordingId);
    }
    insertId(IdSet::recentlyUploadedRecordings, recordingId);
    insertId(IdSet::reanalysingSummaryIds, recordingId);
    QPointer<Model> self(this);
    executeAsync(m_api->reanalyseRecording(recordingId, lang, summaryLength, summaryType, templateId, engine),
                 [self, recordingId, saved, done](Result<Authorized::MurvaneRecording> result) {
                     if (!self)
                         return;
                     if (result) {
                         // Kept in reanalysingSummaryIds until the progress polling sees the end.
                         self->upsertRecording(*result);
                         if (done)
                             done(true);
                         return;
                     }
                     self->removeId(IdSet::reanalysingSummaryIds, recordingId);
                     if (!isQuietServerError(result.error()))
                         self->m_toasts->showToast(ToastStyle::failure, localized("recording.reanalyse.failed"),
                                                   result.error().fullDescription());
                     Log::error(Log::message("Error to start reanalysis: ", result.error().fullDescription()));
                     if (saved)
                         self->setProgress(*saved, recordingId);
                     self->removeId(IdSet::recentlyUploadedRecordings, recordingId);
                     if (done)
                         done(false);
                 });
}

void Model::reanalyseTranscription(const QString &recordingId, std::optional<ApiLang> language,
                                   std::optional<Authorized::ReanalysisReason> reason,
                                   std::optional<int> expectedSpeakers, std::function<void(bool)> done)
{
    std::optional<Authorized::MurvaneRecording::RecordingProgress> saved;
    if (MurvaneModelsUI::Recording *recording = m_recordingList->item(recordingId)) {
        saved = recording->progress();
        setProgress(recording->progress().markingTranscriptReanalysing(), recordingId);
    }
    insertId(IdSet::recentlyUploadedRecordings, recordingId);
    insertId(IdSet::reanalysingTranscriptIds, recordingId);
    QPointer<Model> self(this);
    executeAsync(m_api->reanalyseTranscription(recordingId, language, reason, expectedSpeakers),
                 [self, recordingId, saved, done](Result<Authorized::MurvaneRecording> result) {
                     if (!self)
                         return;
                     if (result) {
                         self->upsertRecording(*result);
                         if (done)
                             done(true);
                         return;
                     }
                     self->removeId(IdSet::reanalysingTranscriptIds, recordingId);
                     if (const auto toast = reanalysisErrorToast(result.error()))
                         self->m_toasts->showToast(ToastStyle::failure, toast->first, toast->second);
                     if (saved)
                         self->setProgress(*saved, recordingId);
                     self->removeId(IdSet::recentlyUploadedRecordings, recordingId);
                     if (done)
                         done(false);
                 });
}

// ---- Merge ------------------------------------------------------------------------------------

void Model::mergeRecordings(const QStringList &recordingIds, bool deleteSources,
                            std::function<void(Result<QString>)> completion)
{
    if (recordingIds.size() < 2)
        return;
    QPointer<Model> self(this);
    executeAsync(m_api->mergeRecordings(recordingIds, deleteSources),
                 [self, completion](Result<Authorized::MurvaneRecording> result) {
                     if (!self)
                         return;
                     if (!result) {
                         if (!isQuietServerError(result.error()))
                             self->m_toasts->showToast(
                                     ToastStyle::failure, localized("recording.merge.failed"),
                                     mergeErrorMessage(result.error()).value_or(result.error().fullDescription()));
                         Log::error(Log::message("Error to merge recordings: ", result.error().fullDescription()));
                         if (completion)
                             completion(failure(result.error()));
                         return;
                     }
                     const QString id = result->id;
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
                 });
}

// ---- Export and Slack -------------------------------------------------------------------------

void Model::exportSummary(const QString &recordingId, Authorized::MeetingSummaryExportProvider provider,
                          const std::optional<QString> &connector, std::function<void(std::optional<QUrl>)> completion)
{
    QString name = rawValue(provider).replace(QLatin1Char('_'), QLatin1Char(' '));
    for (qsizetype i = 0; i < name.size(); ++i)
        name[i] = (i == 0 || name.at(i - 1) == QLatin1Char(' ')) ? name.at(i).toUpper() : name.at(i).toLower();
    std::shared_ptr<Toast> toast
            = m_toasts->showToast(ToastStyle::animate, QStringLiteral("Exporting to ") + name, std::nullopt);
    QPointer<Model> self(this);
    executeAsync(m_api->exportMeetingSummary(recordingId, provider, connector),
                 [self, toast, name, provider, completion](Result<Authorized::MurvaneRecording> result) {
                     if (!self)
                         return;
                     if (!result) {
                         operationsFail(toast, result.error(), QStringLiteral("Failed to export to ") + name);
                         if (completion)
                             completion(std::nullopt);
                         return;
                     }
                     using P = Authorized::MeetingSummaryExportProvider;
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
                     if (toast)
                         toast->updateToSuccess(QStringLiteral("Export successful to ") + name,
                                                link ? std::optional(link->toString()) : std::nullopt);
                 });
}

void Model::shareToSlack(const QString &recordingId, const Authorized::SlackShareTarget &target,
                         std::function<void(bool)> completion)
{
    const QString success = target.isChannel()
            ? operationsFormat(localized("recording.slack.posted"),
                               QStringLiteral("#")
                                       + std::get<Authorized::MurvaneUser::Settings::SlackChannel>(target.value).name)
            : operationsFormat(localized("recording.slack.sent"),
                               std::get<Authorized::SlackRecipient>(target.value).name);
    std::shared_ptr<Toast> toast
            = m_toasts->showToast(ToastStyle::animate, localized("recording.slack.post_title"), std::nullopt);
    executeAsync(m_api->shareToSlack(recordingId, target),
                 [toast, success, completion](Result<Authorized::MurvaneRecording> result) {
                     if (!result) {
                         operationsFail(toast, result.error(), localized("recording.slack.failed"),
                                        serverErrorMessage(result.error()));
                     } else if (toast) {
                         toast->updateToSuccess(success, std::nullopt);
                     }
                     if (completion)
                         completion(bool(result));
                 });
}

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
