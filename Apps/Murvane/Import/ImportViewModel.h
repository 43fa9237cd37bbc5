// One audio-file import, from the choice of a file to the end of its upload: the on-device
// processing through the audio-file importer, the review's result, the three upload stages with
// their resumption and cancellation, the background continuation with its toast, and the local copy
// of the processed audio. GUI thread only. The import window and the drop sheet own one; while an
// import goes on without its window, the global view model keeps it.
#pragma once

#include "Murvane/AppServices/ImportFinalizeWaiter.h"
#include "Murvane/Import/ImportTranscriptEditor.h"

#include "MurvaneAPI/ApiLang.h"
#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"
#include "MurvaneAPI/Authorized/AuthorizedRecordingRequests.h"
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvaneRecording/AudioFileImporter.h"
#include "MurvaneRecording/ImportTypes.h"
#include "MurvaneTranscription/TranscriptionTypes.h"
#include "MurvaneUI/Components/Toast/Toast.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace murvane {

namespace Authorized {
class Client;
}
namespace Recordings {
class Model;
}
class ImportViewModel : public QObject,
                        public std::enable_shared_from_this<ImportViewModel>,
                        public ImportFinalizeWaiter
{
    Q_OBJECT
public:
    enum class UploadStage { creating, audio, finalizing };

    struct Step
    {
        enum class Kind { selectFile, processing, review, uploading };
        Kind kind = Kind::selectFile;
        UploadStage stage = UploadStage::creating; // only for uploading

        static Step selectFile() { return {Kind::selectFile, UploadStage::creating}; }
        static Step processing() { return {Kind::processing, UploadStage::creating}; }
        static Step review() { return {Kind::review, UploadStage::creating}; }
        static Step uploading(UploadStage stage) { return {Kind::uploading, stage}; }
        bool isUploading() const { return kind == Kind::uploading; }
        friend bool operator==(const Step &a, const Step &b)
        {
            return a.kind == b.kind && (a.kind != Kind::uploading || a.stage == b.stage);
        }
    };

    // What an import needs around it. Everything but the client and the recordings model has a
    // working default; tests hand in their own.
    struct Dependencies
    {
        // The signed-in client and the recordings model of the signed-in graph, both held weakly:
        // a sign-out ends the import instead of letting it go on in the old account.
        std::weak_ptr<Authorized::Client> api;
        QPointer<Recordings::Model> recordingsModel;
        // The importer's options (working folder, diarizer, the Whisper provider of the fallback).
        AudioFileImporter::Options importerOptions;
        // Makes the transcription provider of a run; none: the provider of the chosen engine.
        std::function<TranscriptionProviderPtr(TranscriptionProviderOption option,
                                               const std::optional<QString> &languageCode)>
                makeProvider;
        // Presents a toast (none: the application manager's window choice: the active window, else
        // the main window); returns the toast shown.
        std::function<std::shared_ptr<ui::Toast>(const std::shared_ptr<ui::Toast> &toast)> presentToast;
        // The signed-in user's audio retention; none: the recordings model's profile.
        std::function<std::optional<Authorized::AudioRetention>()> audioRetention;
        // Opens the error-details window; none: the application's.
        std::function<void(const QString &title, const QString &message, const std::exception *error)> showErrorDetails;
    };

    explicit ImportViewModel(Dependencies dependencies, QObject *parent = nullptr);
    ~ImportViewModel() override;

    // The signed-in graph's client and recordings model (the application's shared global model).
    static std::shared_ptr<ImportViewModel> create();
    static std::shared_ptr<ImportViewModel> create(Dependencies dependencies);

    // ---- Published state ------------------------------------------------------------------
    Step step() const { return m_step; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<QString> message);
    ApiLang selectedLanguage() const { return m_selectedLanguage; }
    void setSelectedLanguage(ApiLang language);
    TranscriptionProviderOption selectedProvider() const { return m_selectedProvider; }
    void setSelectedProvider(TranscriptionProviderOption provider);
    std::optional<int> selectedSpeakerCount() const { return m_selectedSpeakerCount; }
    void setSelectedSpeakerCount(std::optional<int> count);
    double audioUploadProgress() const { return m_audioUploadProgress; }

    // The on-device pipeline; the same object for every run of this import. The processing view
    // and the pill observe its state.
    AudioFileImporter &importer() const { return *m_importer; }
    const std::shared_ptr<ImportTranscriptEditorModel> &editorModel() const { return m_editorModel; }
    const std::optional<ImportResult> &importResult() const { return m_importResult; }
    const std::optional<QString> &selectedFileURL() const { return m_selectedFileURL; }
    const std::optional<QString> &uploadedRecordingId() const { return m_uploadedRecordingId; }
    const std::optional<QString> &pendingCreatedRecordingId() const { return m_pendingCreatedRecordingId; }
    const std::optional<QString> &pendingUploadMediaLink() const { return m_pendingUploadMediaLink; }
    // The toast that stands for the import while it goes on without its window; the import is in
    // the background exactly while it is set.
    const std::shared_ptr<ui::Toast> &backgroundToast() const { return m_backgroundToast; }
    // An upload task runs (or a cancelled one has not ended yet).
    bool isUploadRunning() const { return m_uploadRun != 0; }
    // A processing run is going on.
    bool isProcessing() const { return m_processingRun != 0; }
    // The number of the running upload (0: none); its progress reports carry it.
    quint64 uploadRunId() const { return m_uploadRun; }

    // Set by the window; called once per import when its upload is complete.
    std::function<void(const QString &recordingId)> onUploadComplete;

    // ---- Operations -----------------------------------------------------------------------
    // Starts processing the file; returns at once. Refused (false) while a processing run or an
    // upload is in progress.
    bool selectFile(const QString &filePath);
    // Starts the upload of the reviewed import; nothing while one runs or without a result.
    void upload();
    // Stops the processing and returns to the choice of a file.
    void cancelProcessing();
    // Stops the upload, back to the review; deletes the recording it created.
    void cancelUpload();
    // Puts the edited transcript on the clipboard as Markdown.
    void copyTranscriptMarkdown();
    // Lets a processing or uploading import go on without its window.
    void continueInBackground();
    // Takes the import back from the background when a window shows it again.
    void endBackgroundMode();
    // The sign-out: cancels the processing or the upload (the recording it created is deleted with
    // the old client first), lets go of the toast and clears the global model's background import.
    void abandonForSignOut();
    // The sign-out of every import made by create(): those in a window, in the background or
    // waiting for their finalize.
    static void abandonAllForSignOut();

    // The recording's processing ended on the server (finished, failed or its transcript skipped).
    // Completes the import when its upload waits for this recording's finalize step. Virtual so that
    // the recordings model's tests can note the calls.
    void resolveIfWaitingOnFinalize(const QString &recordingId, const std::optional<QString> &title) override;

    // The background toast, presented again when its presentation has ended; none outside the
    // background.
    std::shared_ptr<ui::Toast> liveBackgroundToast();
    // Follows the importer's state in the background toast.
    void updateBackgroundToast(const AudioFileImporter::State &state);
    // A fraction of the audio upload, from any thread: moved to the GUI thread and dropped when the
    // run that sent it has ended.
    void reportAudioUploadProgress(quint64 run, double fraction);
    // The success toast of an import done in the background, with the action that opens it.
    void showBackgroundDoneToast(const QString &recordingId, const std::optional<QString> &title);
    // Shows the recording in the main window's notes (in a later turn of the GUI thread).
    static void openImportedRecording(const QString &recordingId);

    // ---- Texts and conversions --------------------------------------------------------------
    // The user text of a failed processing.
    static QString userMessage(const std::exception &error);
    // The user text of a failed upload stage.
    static QString uploadFailureMessage(UploadStage stage, const std::exception &error);
    // The stage name the processing failure's log record carries.
    static QString processingStageName(const std::exception &error);
    // The localised stage text of an importer state.
    static QString stageText(const AudioFileImporter::State &state);
    // The toast action that brings the background import back into a window.
    static ui::Toast::Action expandToastAction();
    static QString stageName(UploadStage stage);
    // "retention=...;retry=...;uploadAudio=...;bytes=..."
    static QString uploadSummary(Authorized::AudioRetention retention, bool isResume, qint64 bytes);
    static QString retentionText(Authorized::AudioRetention retention);
    // The transcript submitted for the edited review.
    static Authorized::OndeviceTranscript buildOndeviceTranscript(const ImportResult &result,
                                                                  const ImportTranscriptEditorModel &editor);
    static Authorized::OndeviceTranscript::Segment
    submittedSegment(int index, const ImportTranscriptEditorModel::EditableSegment &segment);
    // The words of a segment as "start-end word|start-end word".
    static QString wordsText(const QList<WordTimingInfo> &words);
    // Whether a failed request may still have reached the server (timed out, or the connection was
    // lost while it was sent), so that the backend may finish the recording by itself.
    static bool mayHaveReachedServer(const std::exception &error);
    // The provider of a run for the chosen engine.
    TranscriptionProviderPtr makeTranscriptionProvider(const std::optional<QString> &languageCode) const;

    // Copies the processed audio into the user's local recordings folder when the settings keep
    // recordings locally; completes with the copy's path when the copy has ended. `earlier`: the
    // copy an earlier attempt of this import made, written over when it is still in that folder.
    // Throws CommonError when it fails.
    QCoro::Task<std::optional<QString>> saveLocally(QString audioPath, std::optional<QString> earlier = std::nullopt);

    // The import whose upload waits for the backend's finalize step, held weakly.
    static std::shared_ptr<ImportViewModel> awaitingFinalize();
    static void setAwaitingFinalize(const std::shared_ptr<ImportViewModel> &flow);
    // The same slot under the name the recordings model uses.
    static std::shared_ptr<ImportViewModel> currentUpload() { return awaitingFinalize(); }
    static void setCurrentUpload(const std::shared_ptr<ImportViewModel> &flow) { setAwaitingFinalize(flow); }

Q_SIGNALS:
    void stepChanged();
    void errorMessageChanged();
    void selectedLanguageChanged();
    void selectedProviderChanged();
    void selectedSpeakerCountChanged();
    void audioUploadProgressChanged();
    // A new editor model (after a successful processing).
    void editorModelChanged();
    void backgroundChanged();
    // The upload completed (once per import) with the recording's id.
    void uploadCompleted(const QString &recordingId);

public:
    // One upload run (its cancellation box and its values); internal.
    struct UploadRun;

protected:
    // For the recordings model's tests: an import with nothing around it.
    ImportViewModel();

private:
    QCoro::Task<void> runProcessing(quint64 run, QString filePath, QString baseName);
    QCoro::Task<void> runNewFlow(std::shared_ptr<UploadRun> run);
    void setStep(Step step);
    void setAudioUploadProgress(double progress);
    void completeUpload(const QString &recordingId);
    void failBackgroundToast(const QString &message, ErrorPtr error);
    std::shared_ptr<ui::Toast> presentToast(const std::shared_ptr<ui::Toast> &toast);
    static void deleteOrphan(const std::shared_ptr<Authorized::Client> &api, const QString &recordingId);
    void finishRun(const std::shared_ptr<UploadRun> &run);
    std::optional<Authorized::AudioRetention> currentRetention() const;

    Dependencies m_deps;
    Step m_step = Step::selectFile();
    std::optional<QString> m_errorMessage;
    ApiLang m_selectedLanguage = ApiLang::unknown;
    TranscriptionProviderOption m_selectedProvider = TranscriptionProviderOption::auto_;
    std::optional<int> m_selectedSpeakerCount;
    std::unique_ptr<AudioFileImporter> m_importer;
    std::shared_ptr<ImportTranscriptEditorModel> m_editorModel;
    std::optional<ImportResult> m_importResult;
    std::optional<QString> m_selectedFileURL;
    std::optional<QString> m_uploadedRecordingId;
    std::optional<QString> m_pendingCreatedRecordingId;
    std::optional<QString> m_pendingUploadMediaLink;
    // The local copy of this import's audio, made by an upload attempt: the next attempt writes
    // over it instead of leaving a second copy beside it.
    struct LocalCopy
    {
        QString audioPath;
        QString destination;
    };
    std::optional<LocalCopy> m_localCopy;
    std::shared_ptr<ui::Toast> m_backgroundToast;
    QMetaObject::Connection m_backgroundStateSub;
    double m_audioUploadProgress = 0;
    // Runs are numbered; a report or an answer of a run that is no longer current is dropped.
    quint64 m_runCounter = 0;
    quint64 m_processingRun = 0;
    quint64 m_uploadRun = 0;
    std::shared_ptr<UploadRun> m_currentUpload;
    // The upload completed for this import (once only, also after an early resolution).
    bool m_uploadCompleteDelivered = false;
    // The recording whose finalize was handed over to the backend after a lost answer; kept until
    // the recordings model reports it done.
    std::optional<QString> m_handedOverRecordingId;
};

} // namespace murvane
