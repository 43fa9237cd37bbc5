// One audio-file import: processing, upload, cancellation, background continuation, local copy.
#include "Murvane/Import/ImportViewModel.h"
#include "Murvane/Import/ImportOptions.h"

#include "Murvane/Frame/ErrorDetailsView.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Recordings/LocalFolderCopy.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/AppServices/RecordingPreferences.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneAnalytics/AnalyticsFailure.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Pasteboard.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneLog/Log.h"
#include "MurvaneLog/LogSentry.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Memory/FreedMemory.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneRecording/TranscriberDefaults.h"
#include "MurvaneTranscription/BackgroundWork.h"
#include "MurvaneTranscription/SpeechAnalyzerModelManager.h"
#include "MurvaneTranscription/SpeechAnalyzerProvider.h"
#include "MurvaneTranscription/SystemSpeechProvider.h"
#include "MurvaneTranscription/WhisperModelManager.h"
#include "MurvaneTranscription/WhisperProvider.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

namespace murvane {

namespace importviewmodel_detail {

// GUI thread only, as every import.
std::weak_ptr<ImportViewModel> &awaitingFinalizeSlot()
{
    // The slot is weak, so being registered here does not keep an import alive, and lock() gives
    // null once it is gone. Returning a reference lets the setter assign through it.
    static std::weak_ptr<ImportViewModel> slot;
    return slot;
}

// Every import made by create(), held weakly, so that a sign-out reaches those in a window too.
std::vector<std::weak_ptr<ImportViewModel>> &liveImports()
{
    static std::vector<std::weak_ptr<ImportViewModel>> imports;
    return imports;
}

QString text(const char *key)
{
    return localized(QString::fromLatin1(key));
}

// Values left at nullopt stay empty in the event, and a failure is attached when one is passed.
// The feature and placement are fixed here, so callers give the event's name, version and action.
void track(const char *info, Version introducedIn, analytics::UserAction action,
           std::optional<QString> recordingId = std::nullopt, std::optional<QString> metadata = std::nullopt,
           std::optional<double> duration = std::nullopt, std::optional<double> latency = std::nullopt,
           const std::exception *failure = nullptr)
{
    analytics::AppRecording event{
            .meta = {QString::fromUtf8(info), introducedIn},
            .feature = analytics::AppFeature::audio_import,
            .placement = analytics::Placement::recordings,
            .action = action,
            .recordingId = std::move(recordingId),
            .duration = duration,
            .latency = latency,
            .metadata = std::move(metadata),
    };
    if (failure)
        event.failure = AnalyticsFailure(*failure);
    AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(event));
}

double secondsSince(const QDateTime &start)
{
    // The clock counts in milliseconds, so a start 1500 ms ago gives 1.5.
    return double(start.msecsTo(Clock::shared().now())) / 1000.0;
}

qint64 fileBytes(const QString &path)
{
    // A missing file counts as 0 bytes instead of failing, which is enough because the sizes go
    // into analytics metadata.
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

// A copy of a caught error that outlives the handler.
ErrorPtr captured(std::exception_ptr exception)
{
    // Rethrowing recovers the concrete type, and the copy made in the matching clause keeps it, so
    // later dynamic_casts still find an ImportError or a TranscriberError. A type without its own
    // clause is reduced to a CommonError with its description. An error that code below must
    // recognise therefore needs a clause here, ahead of the std::exception one.
    try {
        std::rethrow_exception(exception);
    } catch (const ImportError &error) {
        return makeErrorPtr(error);
    } catch (const TranscriberError &error) {
        return makeErrorPtr(error);
    } catch (const CancellationError &error) {
        return makeErrorPtr(error);
    } catch (const CommonError &error) {
        return makeErrorPtr(error);
    } catch (const PlatformError &error) {
        return makeErrorPtr(error);
    } catch (const std::exception &error) {
        return makeErrorPtr(CommonError(Log::message(localizedDescription(error)), {.domain = Log::Domain::recording}));
    } catch (...) {
        return makeErrorPtr(CommonError(Log::message("Unknown error"), {.domain = Log::Domain::recording}));
    }
}

bool isTaskCancellation(const std::exception &error)
{
    // A cancel arrives in two forms: as CancellationError from the tasks and requests here, or as
    // an ImportError of kind cancelled. Both have to end a run quietly, without an error message.
    if (dynamic_cast<const CancellationError *>(&error))
        return true;
    const auto *import = dynamic_cast<const ImportError *>(&error);
    return import && import->kind() == ImportError::Kind::cancelled;
}

// The error of a failed request, as a throwable copy.
[[noreturn]] void throwFailure(const CommonError &error)
{
    throw error;
}

std::shared_ptr<ui::Toast> presentWithApplication(const std::shared_ptr<ui::Toast> &toast)
{
    QWidget *target = QApplication::activeWindow();
    if (!target)
        target = ApplicationManager::shared().findMainWindow();
    // With no window to show it in, the toast is returned without being shown, so the caller still
    // has an object to hold and update.
    if (!target)
        return toast;
    return toast->show(target);
}

} // namespace importviewmodel_detail

using namespace importviewmodel_detail;

// One upload run: the cancellation box that lets a cancel reach the request in flight exactly once,
// and the recording the run created.
struct ImportViewModel::UploadRun
{
    // Equal to m_uploadRun while this run is the current one, and compared after awaits to notice
    // that it no longer is.
    quint64 id = 0;
    // Set before the request in flight is cancelled and tested after the awaits, so a cancel that
    // falls between two requests stops the run as well.
    bool cancelled = false;
    // The request in flight; it deletes itself once finished.
    QPointer<URLSessionTask> task;
    // The create request is in flight: a cancel lets it finish and deletes what it created.
    bool creating = false;
    // The import holds its client weakly and drops it on sign-out. This strong reference keeps the
    // client usable until the run has ended, including for deleting what it created.
    std::shared_ptr<Authorized::Client> api;
    ImportResult result;
    std::shared_ptr<ImportTranscriptEditorModel> editor;
    bool shouldUploadAudio = true;
    bool isResume = false;
    QDateTime funnelStart;
    // The run was resolved early through the recordings model; later answers are only logged.
    bool resolved = false;
};

namespace importviewmodel_detail {

// Awaits a prepared request through the run's cancellation box: a run cancelled before the request
// is made never sends it; one cancelled while it is in flight cancels it once.
template<typename Request>
QCoro::Task<typename Request::Response> perform(std::shared_ptr<ImportViewModel::UploadRun> run, Request request,
                                                std::function<void(URLSessionTask *)> prepare = {})
{
    using R = Result<typename Request::Response>;
    // The signal and the box are shared with the completion callback, so both exist for as long as
    // either side needs them. The callback fills the box before it emits, so the outcome is there
    // when the coroutine wakes.
    auto signal = std::make_shared<detail::CompletionSignal>();
    auto box = std::make_shared<std::optional<R>>();
    URLSessionTask *task = request.task([signal, box](R outcome) {
        *box = std::move(outcome);
        Q_EMIT signal->done();
    });
    // The task exists but has not been resumed at this point, so a run cancelled earlier sends
    // nothing. A null run has no cancellation box: creating and deleting a recording pass null
    // because a cancel must not cut them off.
    if (run && run->cancelled) {
        task->cancel();
        throw CancellationError();
    }
    if (prepare)
        prepare(task);
    if (run)
        run->task = task;
    task->resume();
    // The outcome may already be in the box if the callback ran inside resume(). Waiting then
    // would hang, since the signal has been emitted and does not come again.
    if (!*box)
        co_await qCoro(signal.get(), &detail::CompletionSignal::done);
    if (run)
        run->task = nullptr;
    // The pointers unwrap in order: the shared box, the optional that is now filled, then the
    // result. A failed result becomes an exception, so callers handle request errors and
    // cancellation in the same catch.
    if (!**box)
        throwFailure((**box).error());
    co_return std::move(***box);
}

} // namespace importviewmodel_detail

// ---- Construction ------------------------------------------------------------------------------

ImportViewModel::ImportViewModel()
    : m_importer(std::make_unique<AudioFileImporter>())
{
}

// Objects are meant to come from create(), which adds them to the list that a sign-out walks and
// gives them the shared ownership that weak_from_this() depends on.
ImportViewModel::ImportViewModel(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_selectedProvider(ImportOptions::defaultProvider(TranscriberDefaults::transcriptionProvider(),
                                                         WhisperModelManager::shared().selectedVariant(),
                                                         WhisperModelManager::shared().downloadStates()))
    , m_importer(std::make_unique<AudioFileImporter>(m_deps.importerOptions))
{
    // The speech engine cannot detect the language itself.
    m_selectedLanguage = ImportOptions::normalizedLanguage(m_selectedProvider, m_selectedLanguage);
    track("Open Import View", Version(3, 0, 0), analytics::UserAction::open);
}

ImportViewModel::~ImportViewModel()
{
    QObject::disconnect(m_backgroundStateSub);
    FreedMemory::releaseSoon();
}

std::shared_ptr<ImportViewModel> ImportViewModel::create()
{
    Dependencies dependencies;
    // Without a signed-in graph the dependencies stay empty. Processing can still run then, but
    // upload() finds no client and reports that the user is signed out.
    if (GlobalViewModel::hasShared()) {
        if (AuthorizedViewModel *graph = GlobalViewModel::shared().authorizedViewModel()) {
            dependencies.api = graph->api();
            dependencies.recordingsModel = graph->recordingModel();
        }
    }
    return create(std::move(dependencies));
}

std::shared_ptr<ImportViewModel> ImportViewModel::create(Dependencies dependencies)
{
    auto flow = std::make_shared<ImportViewModel>(std::move(dependencies));
    std::vector<std::weak_ptr<ImportViewModel>> &all = liveImports();
    // Entries of destroyed imports are dropped at each creation, so the list does not grow over a
    // long session.
    std::erase_if(all, [](const std::weak_ptr<ImportViewModel> &entry) { return entry.expired(); });
    all.push_back(flow);
    return flow;
}

void ImportViewModel::abandonAllForSignOut()
{
    // The list is emptied before the walk and the loop runs over its own copy, so imports created
    // or released by the calls below cannot disturb the iteration. Each entry is locked for the
    // length of its call.
    const std::vector<std::weak_ptr<ImportViewModel>> all = std::exchange(liveImports(), {});
    for (const std::weak_ptr<ImportViewModel> &entry : all) {
        if (const std::shared_ptr<ImportViewModel> flow = entry.lock())
            flow->abandonForSignOut();
    }
}

std::shared_ptr<ImportViewModel> ImportViewModel::awaitingFinalize()
{
    return awaitingFinalizeSlot().lock();
}

void ImportViewModel::setAwaitingFinalize(const std::shared_ptr<ImportViewModel> &flow)
{
    awaitingFinalizeSlot() = flow;
}

QList<std::shared_ptr<ImportFinalizeWaiter>> ImportFinalizeWaiter::waiting()
{
    // Both places are asked because an import may wait behind a toast or in an open window. If
    // both name the same import it is listed twice, which does no harm: the first resolve clears
    // the pending id, so the second finds nothing to match.
    QList<std::shared_ptr<ImportFinalizeWaiter>> flows;
    if (GlobalViewModel::hasShared()) {
        if (const std::shared_ptr<ImportViewModel> background = GlobalViewModel::shared().backgroundImport())
            flows.append(background);
    }
    if (const std::shared_ptr<ImportViewModel> uploading = ImportViewModel::currentUpload())
        flows.append(uploading);
    return flows;
}

// ---- Published state ---------------------------------------------------------------------------

void ImportViewModel::setErrorMessage(std::optional<QString> message)
{
    // As in the setters below, an unchanged value emits nothing, so clearing an error that is not
    // set does not wake any listeners.
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

void ImportViewModel::setSelectedLanguage(ApiLang language)
{
    if (m_selectedLanguage == language)
        return;
    m_selectedLanguage = language;
    Q_EMIT selectedLanguageChanged();
}

void ImportViewModel::setSelectedProvider(TranscriptionProviderOption provider)
{
    if (m_selectedProvider == provider)
        return;
    m_selectedProvider = provider;
    Q_EMIT selectedProviderChanged();
}

void ImportViewModel::setSelectedSpeakerCount(std::optional<int> count)
{
    if (m_selectedSpeakerCount == count)
        return;
    m_selectedSpeakerCount = count;
    Q_EMIT selectedSpeakerCountChanged();
}

void ImportViewModel::setStep(Step step)
{
    // The step and its upload stage must both match to count as unchanged, so going from creating
    // to audio within the same uploading step still emits.
    if (m_step == step && m_step.stage == step.stage)
        return;
    m_step = step;
    Q_EMIT stepChanged();
}

void ImportViewModel::setAudioUploadProgress(double progress)
{
    if (m_audioUploadProgress == progress)
        return;
    m_audioUploadProgress = progress;
    Q_EMIT audioUploadProgressChanged();
}

std::optional<Authorized::AudioRetention> ImportViewModel::currentRetention() const
{
    // An injected source comes before the signed-in user's setting. Nullopt means that neither is
    // known, and upload() then falls back to seven days.
    if (m_deps.audioRetention)
        return m_deps.audioRetention();
    if (m_deps.recordingsModel) {
        if (const std::optional<Authorized::MurvaneUser> user = m_deps.recordingsModel->currentUser())
            return user->settings.audioRecordingRetention;
    }
    return std::nullopt;
}

std::shared_ptr<ui::Toast> ImportViewModel::presentToast(const std::shared_ptr<ui::Toast> &toast)
{
    if (m_deps.presentToast)
        return m_deps.presentToast(toast);
    return presentWithApplication(toast);
}

// ---- Processing --------------------------------------------------------------------------------

bool ImportViewModel::selectFile(const QString &filePath)
{
    // One importer serves one run at a time, and a file never replaces the result being uploaded.
    if (m_processingRun != 0 || m_uploadRun != 0) {
        Log::warning(Log::message("Import: a file was chosen while an import is in progress; ignored"),
                     {.domain = Log::Domain::recording});
        return false;
    }
    // Everything remembered about the previous file is cleared. A pending id left here would make
    // the next upload resume the old recording, and the delivered flag would suppress the new
    // import's completion.
    m_selectedFileURL = filePath;
    m_pendingCreatedRecordingId.reset();
    m_pendingUploadMediaLink.reset();
    m_localCopy.reset();
    m_uploadCompleteDelivered = false;
    m_uploadedRecordingId.reset();
    const QFileInfo info(filePath);
    const QString name = info.fileName();
    // A dot in first place does not start an extension. "talk.final.mp3" gives the title
    // "talk.final" and the extension "mp3", while ".mp3" and "talk" keep their whole name as the
    // title and have no extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString baseName = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
    track("Select Import File", Version(3, 0, 0), analytics::UserAction::select, std::nullopt, extension);
    // The importer removes the audio of its previous result when it starts again: that result and
    // its transcript are dropped with it.
    if (m_importResult || m_editorModel) {
        m_importResult.reset();
        m_editorModel.reset();
        Q_EMIT editorModelChanged();
    }
    // Processing and upload draw their ids from one counter, so an id is not shared by two runs.
    // Zero in m_processingRun or m_uploadRun means that no such run is active.
    const quint64 run = ++m_runCounter;
    m_processingRun = run;
    // The detached work carries a strong reference, so an import whose window has closed can
    // finish processing. It is null for an import that no shared_ptr owns.
    std::shared_ptr<ImportViewModel> keep = weak_from_this().lock();
    runDetached([this, keep, run, filePath, baseName]() -> QCoro::Task<void> {
        QCoro::Task<void> processing = runProcessing(run, filePath, baseName);
        co_await std::move(processing);
    });
    // True means that the run was started. Its outcome comes later through the step, the error
    // message and the editor model.
    return true;
}

TranscriptionProviderPtr ImportViewModel::makeTranscriptionProvider(const std::optional<QString> &languageCode) const
{
    // An injected factory decides alone, so neither the mapping nor the Whisper fallback below
    // applies to it.
    if (m_deps.makeProvider)
        return m_deps.makeProvider(m_selectedProvider, languageCode);
    TranscriptionProviderPtr provider;
    switch (m_selectedProvider) {
    case TranscriptionProviderOption::auto_:
    case TranscriptionProviderOption::whisper:
        provider = std::make_shared<WhisperProvider>(WhisperModelManager::shared());
        break;
    case TranscriptionProviderOption::systemSpeech: provider = std::make_shared<SystemSpeechProvider>(); break;
    case TranscriptionProviderOption::speechAnalyzer: provider = std::make_shared<SpeechAnalyzerProvider>(); break;
    }
    // Without a language code the provider has to detect the language itself. One that cannot is
    // replaced by Whisper here, so the engine that runs may differ from the selected one.
    if (!languageCode && provider->requiresExplicitLanguage())
        provider = std::make_shared<WhisperProvider>(WhisperModelManager::shared());
    return provider;
}

QCoro::Task<void> ImportViewModel::runProcessing(quint64 run, QString filePath, QString baseName)
{
    setStep(Step::processing());
    setErrorMessage(std::nullopt);
    const std::optional<QString> languageCode
            = m_selectedLanguage == ApiLang::unknown ? std::nullopt : std::optional<QString>(code(m_selectedLanguage));
    ErrorPtr failure;
    std::optional<ImportResult> result;
    try {
        // This engine needs an installed model for the language before it can start. An injected
        // provider brings its own engine, so the model is not touched then.
        if (m_selectedProvider == TranscriptionProviderOption::speechAnalyzer && !m_deps.makeProvider) {
            SpeechAnalyzerModelManager &manager = SpeechAnalyzerModelManager::shared();
            if (languageCode)
                manager.setCurrentLocale(*languageCode);
            co_await manager.refreshStatus();
            using Kind = SpeechAnalyzerModelManager::ModelStatus::Kind;
            if (manager.status().kind != Kind::installed)
                co_await manager.downloadModel();
            // The status is read again after the download because that is what decides whether the
            // model is usable. If it is not installed the run fails here, with a text that
            // suggests a way out, before the importer starts.
            if (manager.status().kind != Kind::installed)
                throw PlatformError(QStringLiteral("ImportError"), -1,
                                    QVariantMap{{ErrorKey::localizedDescription,
                                                 QVariant(QStringLiteral("Speech model for '")
                                                          + languageCode.value_or(QStringLiteral("unknown"))
                                                          + QStringLiteral("' could not be installed. Try a different "
                                                                           "language or use Whisper."))}});
        }
        TranscriptionProviderPtr provider = makeTranscriptionProvider(languageCode);
        QCoro::Task<ImportResult> importing
                = m_importer->importFile(filePath, languageCode, provider, m_selectedSpeakerCount);
        result = co_await std::move(importing);
    } catch (...) {
        // The error is copied out and dealt with after the handler, on the same path that first
        // checks whether this run still counts.
        failure = captured(std::current_exception());
    }
    // The decoded audio, the speech decoder and the speakers' features are gone with the run.
    FreedMemory::releaseSoon();
    if (m_processingRun != run)
        co_return; // ended by a cancel; the next run owns the state
    // This must be cleared before upload() is called below, since upload() returns at once while a
    // processing run is marked active.
    m_processingRun = 0;
    if (result) {
        // The result and the editor are both in place before the step changes, so a listener that
        // reacts to the review step finds a transcript to show, and upload() finds the two objects
        // it requires.
        m_importResult = std::move(*result);
        m_editorModel = std::make_shared<ImportTranscriptEditorModel>(*m_importResult, baseName);
        Q_EMIT editorModelChanged();
        setStep(Step::review());
        track("Import Processing Done", Version(3, 0, 0), analytics::UserAction::finish);
        // In the background nobody is there to confirm the review, so the upload starts by itself.
        // In a window the import stops at the review and waits for the user.
        if (m_backgroundToast) {
            if (std::shared_ptr<ui::Toast> toast = liveBackgroundToast()) {
                // The importer's states stop driving the toast before its title changes to
                // uploading, otherwise a late state could write over it.
                QObject::disconnect(m_backgroundStateSub);
                toast->setProgress(std::nullopt);
                toast->setTitle(text("import.toast.uploading"));
            }
            upload();
        }
        co_return;
    }
    // The user's own cancel leads back to the file choice without a message, an error log or a
    // failure event.
    if (isTaskCancellation(*failure)) {
        setErrorMessage(std::nullopt);
        setStep(Step::selectFile());
        co_return;
    }
    const QString message = userMessage(*failure);
    setErrorMessage(message);
    setStep(Step::selectFile());
    if (m_backgroundToast)
        failBackgroundToast(message, failure);
    const auto *importError = dynamic_cast<const ImportError *>(failure.get());
    using K = ImportError::Kind;
    // These three kinds describe the chosen file and not a malfunction, so they are logged as
    // warnings and not submitted as errors. The user has been given the message either way, and
    // the failure event below is sent for them too.
    if (importError
        && (importError->kind() == K::fileTooLarge || importError->kind() == K::sourceFileTooLarge
            || importError->kind() == K::fileEmpty)) {
        Log::warning(Log::message("Import rejected: ", importError->localizedDescription()),
                     {.domain = Log::Domain::recording});
    } else {
        // For a failed step the cause inside the ImportError tells more than the wrapper, so it is
        // what gets attached. The log message names the step that the wrapper stood for.
        ErrorPtr underlying = failure;
        if (importError && importError->underlyingError()
            && (importError->kind() == K::audioExtractionFailed || importError->kind() == K::transcriptionFailed
                || importError->kind() == K::diarizationFailed))
            underlying = importError->underlyingError();
        Log::error(CommonError(Log::message("Import processing failed — ", processingStageName(*failure)),
                               {.domain = Log::Domain::recording, .underlyingError = underlying}),
                   Log::Submission{QStringLiteral("app"), QStringLiteral("recording"), QStringLiteral("import"),
                                   QStringLiteral("processing")});
    }
    track("Import Processing Failed", Version(3, 0, 0), analytics::UserAction::cancel, std::nullopt, std::nullopt,
          std::nullopt, std::nullopt, failure.get());
}

void ImportViewModel::failBackgroundToast(const QString &message, ErrorPtr error)
{
    // The toast is fetched before the member is reset, because liveBackgroundToast() may have to
    // show it again. The global background import is left registered on purpose of the expand
    // action set below, which looks the import up there.
    std::shared_ptr<ui::Toast> toast = liveBackgroundToast();
    m_backgroundToast.reset();
    QObject::disconnect(m_backgroundStateSub);
    Q_EMIT backgroundChanged();
    if (!toast)
        return;
    toast->setProgress(std::nullopt);
    toast->updateToFailure(text("import.toast.failed"), message);
    ui::Toast::Action details;
    details.title = text("toast.action.details");
    std::function<void(const QString &, const QString &, const std::exception *)> show = m_deps.showErrorDetails;
    // The handler holds the message, the error and the injected function by value and does not
    // touch the import, so the details can still be opened after the import is gone. The window
    // opens from the main queue, once the toast's handler has returned.
    details.handler = [message, error, show](ui::Toast &, const ui::Toast::Action &) {
        DispatchQueue::runOnMain(0, [message, error, show] {
            const QString title = text("import.toast.failed");
            if (show)
                show(title, message, error.get());
            else
                ErrorDetailsView::showWindow(title, message, error.get());
        });
    };
    toast->setPrimaryAction(details);
    toast->setSecondaryAction(expandToastAction());
}

void ImportViewModel::cancelProcessing()
{
    // The cancelled run still unwinds later. It then finds that its id no longer equals
    // m_processingRun and leaves without touching the state.
    m_importer->cancel();
    // The run's own end is dropped: a new file may be chosen at once.
    m_processingRun = 0;
    setStep(Step::selectFile());
    track("Cancel Import", Version(3, 0, 0), analytics::UserAction::cancel);
}

// ---- Upload -------------------------------------------------------------------------------------

void ImportViewModel::upload()
{
    if (m_uploadRun != 0 || m_processingRun != 0)
        return;
    if (!m_importResult || !m_editorModel)
        return;
    // The client is held for the whole run from here. If it has already gone the import stays at
    // its current step, with a message that it is signed out.
    const std::shared_ptr<Authorized::Client> api = m_deps.api.lock();
    if (!api) {
        setErrorMessage(uploadFailureMessage(
                UploadStage::creating,
                CommonError(Log::message("You are signed out."), {.domain = Log::Domain::recording})));
        return;
    }
    // An unknown setting counts as seven days, so the audio is uploaded. Only the local setting
    // leaves it out, and the recording is still created and its transcript submitted.
    const Authorized::AudioRetention retention = currentRetention().value_or(Authorized::AudioRetention::sevenDays);
    // A pending id comes from an earlier attempt that failed after the recording was created. This
    // run then skips the creation and uses that recording, so a retry does not leave a duplicate.
    const bool isResume = m_pendingCreatedRecordingId.has_value();
    const qint64 bytes = fileBytes(m_importResult->audioURL);
    auto run = std::make_shared<UploadRun>();
    run->id = ++m_runCounter;
    run->api = api;
    // The run takes its own copy of the result and shares the editor, so it does not depend on the
    // import's members while its requests are in flight.
    run->result = *m_importResult;
    run->editor = m_editorModel;
    run->shouldUploadAudio = retention != Authorized::AudioRetention::local;
    run->isResume = isResume;
    run->funnelStart = Clock::shared().now();
    track("Upload Import", Version(3, 0, 0), analytics::UserAction::submit, std::nullopt,
          uploadSummary(retention, isResume, bytes), m_importResult->audioDuration);
    setStep(Step::uploading(UploadStage::creating));
    setAudioUploadProgress(0);
    setErrorMessage(std::nullopt);
    // Both members must be set before the work is started, because the flow can run up to its
    // first suspension at once and its checks compare m_uploadRun with the run's id.
    m_uploadRun = run->id;
    m_currentUpload = run;
    std::weak_ptr<ImportViewModel> weak = weak_from_this();
    ImportViewModel *self = this;
    // Tells an import that shared pointers own from one that they do not. For the first, an
    // expired weak pointer means that it is gone and the work must not begin. For the second the
    // weak pointer is empty from the start and proves nothing, so the plain pointer is used.
    const bool owned = !weak.expired();
    runDetached([weak, self, owned, run]() -> QCoro::Task<void> {
        // The strong reference lives in the coroutine's own frame and so lasts across the await
        // below, until the upload flow has ended.
        std::shared_ptr<ImportViewModel> keep = weak.lock();
        if (owned && !keep)
            co_return;
        QCoro::Task<void> flowing = self->runNewFlow(run);
        co_await std::move(flowing);
    });
}

QCoro::Task<void> ImportViewModel::runNewFlow(std::shared_ptr<UploadRun> run)
{
    // The model may be released while a request is in flight: everything after an await checks.
    std::weak_ptr<ImportViewModel> weak = weak_from_this();
    const bool owned = !weak.expired();
    // The transcript, title and language are read before the first await. Edits made while the
    // upload is running are therefore not part of what is submitted.
    const Authorized::OndeviceTranscript transcript = buildOndeviceTranscript(run->result, *run->editor);
    const std::optional<QString> title
            = run->editor->title().isEmpty() ? std::nullopt : std::optional<QString>(run->editor->title());
    const std::optional<ApiLang> language
            = m_selectedLanguage == ApiLang::unknown ? std::nullopt : std::optional<ApiLang>(m_selectedLanguage);
    UploadStage stage = UploadStage::creating;
    std::optional<QString> recordingId;
    std::optional<QString> uploadMediaLink;
    ErrorPtr failure;
    auto alive = [&] { return !owned || !weak.expired(); };
    // The order of the tests matters: alive() comes first because m_uploadRun is a member and may
    // not be read once the import is gone.
    auto current = [&] { return alive() && m_uploadRun == run->id && !run->cancelled; };
    try {
        // A resumed run reuses the stored id and link and continues with the local copy and the
        // audio, as if the recording had just been created.
        if (run->isResume && m_pendingCreatedRecordingId) {
            recordingId = m_pendingCreatedRecordingId;
            uploadMediaLink = m_pendingUploadMediaLink;
            Log::info(Log::message("Import: resuming upload for recording ", *recordingId, ", skipping step 1"),
                      {.domain = Log::Domain::recording});
        } else {
            const QDateTime start = Clock::shared().now();
            Authorized::CreateRecordingReq request;
            request.type = Authorized::RecordingType::import;
            request.transcriptionEngine = Authorized::ClientTranscriptionEngine::none;
            run->creating = true;
            // The create request is never cut off: what the server creates must come back to be
            // deleted when the upload was cancelled meanwhile.
            QCoro::Task<Authorized::MurvaneRecording> creating = perform(nullptr, run->api->createRecording(request));
            Authorized::MurvaneRecording created = co_await std::move(creating);
            run->creating = false;
            // A cancel during the creation could not delete anything, because the id was not known
            // yet. The new recording is therefore deleted here, before its id is stored. Once
            // stored, cancelUpload() is the one that deletes it, so a recording has one place
            // responsible for it at a time.
            if (!current()) {
                deleteOrphan(run->api, created.id);
                throw CancellationError();
            }
            // Stored as soon as it is known, so that a failure in any later stage leaves an id
            // from which the next upload() can resume.
            m_pendingCreatedRecordingId = created.id;
            m_pendingUploadMediaLink = created.uploadMediaLink;
            recordingId = created.id;
            uploadMediaLink = created.uploadMediaLink;
            track("Import Stage Creating Done", Version(3, 2, 0), analytics::UserAction::finish, recordingId,
                  std::nullopt, std::nullopt, secondsSince(start));
        }
        const QString audio = run->result.audioURL;
        // The earlier destination is passed on when it was made from this same audio file, which
        // lets a retry write over its own copy instead of adding a second one. A failed copy
        // throws and ends the run, but the pending id stays for the next attempt.
        QCoro::Task<std::optional<QString>> copying = saveLocally(
                audio, m_localCopy && m_localCopy->audioPath == audio ? std::optional(m_localCopy->destination) : std::nullopt);
        const std::optional<QString> copied = co_await std::move(copying);
        // Remembered even if the run was cancelled during the copy, since the file now exists and
        // a later attempt should replace it.
        if (copied && alive())
            m_localCopy = LocalCopy{audio, *copied};
        if (!current())
            throw CancellationError();
        if (!run->shouldUploadAudio) {
            track("Import Stage Audio Skipped", Version(3, 2, 0), analytics::UserAction::skip, recordingId,
                  QStringLiteral("reason=local_retention"));
        } else {
            stage = UploadStage::audio;
            setStep(Step::uploading(UploadStage::audio));
            // The link may come from an earlier attempt or be absent. Strict parsing together with
            // the scheme test turns down text that would otherwise pass as a relative URL.
            const QUrl link = uploadMediaLink ? QUrl(*uploadMediaLink, QUrl::StrictMode) : QUrl();
            if (!uploadMediaLink || !link.isValid() || link.scheme().isEmpty())
                throw CommonError(Log::message("Backend did not return a valid uploadMediaLink for import"),
                                  {.domain = Log::Domain::recording});
            const quint64 runId = run->id;
            std::optional<Authorized::ApiRequest<EmptyResponse>> request = run->api->uploadMedia(
                    link, run->result.audioURL, run->result.audioDuration, QStringLiteral("audio/m4a"),
                    [weak, self = this, owned, runId](double fraction) {
                        // The callback belongs to the request and may outlive the import, so it
                        // checks before it touches the object. The run id goes along so that a
                        // report from an ended upload can be recognised.
                        if (owned && weak.expired())
                            return;
                        self->reportAudioUploadProgress(runId, fraction);
                    });
            if (!request)
                throw CommonError(Log::message("Failed to build audio upload request"),
                                  {.domain = Log::Domain::recording});
            const QDateTime start = Clock::shared().now();
            QCoro::Task<EmptyResponse> uploading = perform(run, *request);
            co_await std::move(uploading);
            // A finished upload does not prove that the run is still wanted, as the cancel may
            // have come just as the answer arrived. Without this test the transcript would be
            // submitted to a recording that is being deleted.
            if (!current())
                throw CancellationError();
            track("Import Stage Audio Done", Version(3, 2, 0), analytics::UserAction::finish, recordingId,
                  QStringLiteral("bytes=") + QString::number(fileBytes(run->result.audioURL)), std::nullopt,
                  secondsSince(start));
        }
        Log::info(Log::message("Import audio upload completed: ", *recordingId), {.domain = Log::Domain::recording});
        stage = UploadStage::finalizing;
        setStep(Step::uploading(UploadStage::finalizing));
        // From here the backend can report the recording before the request itself answers, so the
        // import is made findable for resolveIfWaitingOnFinalize().
        if (owned)
            setAwaitingFinalize(weak.lock());
        if (m_backgroundToast) {
            if (std::shared_ptr<ui::Toast> toast = liveBackgroundToast()) {
                toast->setProgress(std::nullopt);
                toast->setTitle(text("import.toast.finalizing"));
            }
        }
        Authorized::SubmitImportTranscriptReq submit;
        submit.transcript = transcript;
        submit.title = title;
        submit.language = language;
        submit.duration = run->result.audioDuration;
        const QDateTime start = Clock::shared().now();
        QCoro::Task<Authorized::MurvaneRecording> submitting
                = perform(run, run->api->submitImportTranscript(*recordingId, submit));
        Authorized::MurvaneRecording recording = co_await std::move(submitting);
        if (!alive() || run->cancelled)
            throw CancellationError();
        // The recordings model was quicker and the completion has been delivered. The answer still
        // refreshes the stored recording, but the step, toast and callbacks are left alone so that
        // nothing is announced twice.
        if (run->resolved) {
            Log::info(Log::message("Import finalize answered after the recording state resolved it: ", recording.id),
                      {.domain = Log::Domain::recording});
            if (m_deps.recordingsModel)
                m_deps.recordingsModel->upsertRecording(recording);
            co_return finishRun(run);
        }
        track("Import Stage Finalizing Done", Version(3, 2, 0), analytics::UserAction::finish, recordingId,
              std::nullopt, std::nullopt, secondsSince(start));
        // The server has accepted the recording, so it must no longer count as pending: a later
        // cancel or sign-out would delete it, and a new upload would try to resume it.
        m_pendingCreatedRecordingId.reset();
        m_pendingUploadMediaLink.reset();
        Log::info(Log::message("Import upload completed: ", recording.id), {.domain = Log::Domain::recording});
        if (m_deps.recordingsModel) {
            m_deps.recordingsModel->upsertRecording(recording);
            // The backend analyses it now: followed until its notes are in, as a recorded meeting
            // is (nothing else asks again, and its row would show it analysing until opened).
            m_deps.recordingsModel->watchProcessingIfNeeded(recording.id, recording.progress, recording.time);
        }
        // The id and the step are set before the completion is delivered, so a callback that looks
        // at the import finds it finished.
        m_uploadedRecordingId = recording.id;
        setStep(Step::review());
        showBackgroundDoneToast(recording.id, run->editor->title());
        completeUpload(recording.id);
        track("Import Upload Complete", Version(3, 0, 0), analytics::UserAction::finish, recording.id, std::nullopt,
              run->result.audioDuration, secondsSince(run->funnelStart));
        co_return finishRun(run);
    } catch (...) {
        failure = captured(std::current_exception());
    }
    // The import is gone, so none of its members may be touched, not even to end the run.
    if (!alive())
        co_return;
    if (isTaskCancellation(*failure) || run->cancelled || m_uploadRun != run->id) {
        // Cancelled by the user or by the sign-out: the cancel has set the state already.
        co_return finishRun(run);
    }
    // The import has already been reported as complete, so an error of the outstanding request
    // must not turn it into a failure. It is logged and the run ends.
    if (run->resolved) {
        Log::info(Log::message("Import finalize failed after the recording state resolved it: ",
                               localizedDescription(*failure)),
                  {.domain = Log::Domain::recording});
        co_return finishRun(run);
    }
    const QString stageText = stageName(stage);
    Log::error(CommonError(Log::message("Import upload failed at stage=", stageText),
                           {.domain = Log::Domain::recording, .underlyingError = failure}),
               Log::Submission{QStringLiteral("app"), QStringLiteral("recording"), QStringLiteral("import"),
                               QStringLiteral("upload"), stageText});
    // The submission may have reached the server although its answer did not come back: then the
    // backend finishes the recording and its updates complete the import. A request that never
    // left (not connected, unknown host, refused, TLS) fails as usual so that the upload resumes.
    if (stage == UploadStage::finalizing && m_pendingCreatedRecordingId && mayHaveReachedServer(*failure)) {
        const QString id = *m_pendingCreatedRecordingId;
        Log::info(Log::message("Import finalize hit transient network error — backend has audio + recordingId=", id,
                               ", letting push complete the flow"),
                  {.domain = Log::Domain::recording});
        // With a background toast, that toast becomes the success message and background mode
        // ends. In a window a separate toast says the same.
        std::shared_ptr<ui::Toast> toast = m_backgroundToast ? liveBackgroundToast() : nullptr;
        if (toast) {
            m_backgroundToast.reset();
            if (GlobalViewModel::hasShared() && GlobalViewModel::shared().backgroundImport().get() == this)
                GlobalViewModel::shared().setBackgroundImport(nullptr);
            Q_EMIT backgroundChanged();
            toast->setProgress(std::nullopt);
            toast->updateToSuccess(text("import.background_processing.title"),
                                   text("import.background_processing.message"));
        } else {
            presentToast(ui::Toast::create(ui::Toast::Style::success, text("import.background_processing.title"),
                                           text("import.background_processing.message")));
        }
        // The pending id stays until the recordings model reports the recording finished, so a
        // later state of that recording resolves the import.
        m_handedOverRecordingId = id;
        setStep(Step::review());
        track("Import Upload Background Handover", Version(3, 2, 1), analytics::UserAction::finish, id,
              QStringLiteral("stage=finalizing;reason=transient_network"), std::nullopt, std::nullopt, failure.get());
        // For the caller the import is complete now, although the server's confirmation is still
        // to come. The delivered flag keeps the later confirmation from announcing it again.
        completeUpload(id);
        co_return finishRun(run);
    }
    // The import returns to the review with its result, transcript and pending id intact, so the
    // user can start the upload again and it resumes with the same recording.
    const QString message = uploadFailureMessage(stage, *failure);
    setErrorMessage(message);
    setStep(Step::review());
    if (m_backgroundToast)
        failBackgroundToast(message, failure);
    track("Import Upload Failed", Version(3, 0, 0), analytics::UserAction::cancel, m_pendingCreatedRecordingId,
          QStringLiteral("stage=") + stageText, std::nullopt, std::nullopt, failure.get());
    finishRun(run);
}

void ImportViewModel::finishRun(const std::shared_ptr<UploadRun> &run)
{
    // A run clears the members if they are still its own, so one that ends late cannot wipe out
    // the state of a newer run.
    if (m_uploadRun == run->id) {
        m_uploadRun = 0;
        m_currentUpload.reset();
    }
}

bool ImportViewModel::mayHaveReachedServer(const std::exception &error)
{
    // Timed out (-1001) or connection lost while sending (-1005): the request may have arrived.
    std::function<bool(const std::exception &, int)> walk = [&walk](const std::exception &e, int depth) -> bool {
        // The errors may nest deeply or refer to each other in a circle, so the search gives up
        // below level 16.
        if (depth > 16)
            return false;
        if (const auto *platform = dynamic_cast<const PlatformError *>(&e)) {
            // A match at any level is enough. A CommonError that wraps a platform error of code
            // -1005 is found one level down, through the conversion or the underlying error below.
            if (platform->domain() == PlatformError::urlErrorDomain
                && (platform->code() == -1001 || platform->code() == -1005))
                return true;
            for (const ErrorPtr &below : platform->underlyingErrors())
                if (below && walk(*below, depth + 1))
                    return true;
            const QVariant underlying = platform->userInfo().value(ErrorKey::underlyingError);
            if (underlying.canConvert<ErrorPtr>()) {
                const ErrorPtr below = underlying.value<ErrorPtr>();
                if (below && walk(*below, depth + 1))
                    return true;
            }
            return false;
        }
        if (const auto *ours = dynamic_cast<const MurvaneError *>(&e)) {
            if (walk(ours->toPlatformError(), depth + 1))
                return true;
            if (const ErrorPtr below = ours->underlyingError())
                return walk(*below, depth + 1);
        }
        return false;
    };
    // Both tests must hold: the error has to be classed as a passing network problem and also
    // contain one of the two codes. Other network failures give false and take the usual failure
    // path.
    return Log::isIgnorableNetworkError(error) && walk(error, 0);
}

void ImportViewModel::completeUpload(const QString &recordingId)
{
    // Completion can be reached through the answer, the handover or the recording's state. The
    // flag is set before the callbacks run, so one that leads back here does not deliver twice.
    // selectFile() clears it for the next file.
    if (m_uploadCompleteDelivered)
        return;
    m_uploadCompleteDelivered = true;
    // The file's bytes read for the upload are freed now.
    FreedMemory::releaseSoon();
    // The callback is empty once the import has moved to the background, whereas the signal is
    // emitted in either case.
    if (onUploadComplete)
        onUploadComplete(recordingId);
    Q_EMIT uploadCompleted(recordingId);
}

void ImportViewModel::resolveIfWaitingOnFinalize(const QString &recordingId, const std::optional<QString> &title)
{
    // A handed-over import keeps its recording until the server reports it done.
    if (m_handedOverRecordingId && *m_handedOverRecordingId == recordingId) {
        Log::info(Log::message("Import finalize resolved by recording state: ", recordingId),
                  {.domain = Log::Domain::recording});
        // Completion was delivered at the handover, so this just records the outcome. Clearing the
        // pending id ends the chance to resume a recording that the server has finished.
        m_handedOverRecordingId.reset();
        m_pendingCreatedRecordingId.reset();
        m_pendingUploadMediaLink.reset();
        m_uploadedRecordingId = recordingId;
        return;
    }
    // Other recordings and other stages are ignored. The id must be the pending one, because
    // updates for any recording may be passed in here.
    if (!(m_step == Step::uploading(UploadStage::finalizing)) || m_pendingCreatedRecordingId != recordingId)
        return;
    Log::info(Log::message("Import finalize resolved by recording state: ", recordingId),
              {.domain = Log::Domain::recording});
    // Marked first, since the submission is still in flight. Its answer or error arrives later and
    // is then logged without announcing the import again.
    if (m_currentUpload)
        m_currentUpload->resolved = true;
    m_pendingCreatedRecordingId.reset();
    m_pendingUploadMediaLink.reset();
    m_uploadedRecordingId = recordingId;
    setStep(Step::review());
    showBackgroundDoneToast(recordingId, title);
    completeUpload(recordingId);
}

// ---- Cancellation -------------------------------------------------------------------------------

void ImportViewModel::deleteOrphan(const std::shared_ptr<Authorized::Client> &api, const QString &recordingId)
{
    // Without a client no request can be made, so the recording stays on the server.
    if (!api)
        return;
    // Runs on its own: it outlives the import and its window.
    runDetached([api, recordingId]() -> QCoro::Task<void> {
        // The work holds the client and the id by value and not the import. A failed deletion is
        // logged and not repeated.
        try {
            QCoro::Task<bool> deleting = perform(nullptr, api->deleteRecording(recordingId));
            co_await std::move(deleting);
            Log::info(Log::message("Import cancel: deleted orphan recording ", recordingId),
                      {.domain = Log::Domain::recording});
        } catch (const std::exception &error) {
            Log::warning(Log::message("Import cancel: failed to delete orphan recording ", recordingId, ": ",
                                      localizedDescription(error)),
                         {.domain = Log::Domain::recording});
        }
    });
}

void ImportViewModel::cancelUpload()
{
    if (!m_step.isUploading())
        return;
    // Read before the step changes to review below, because the cancel event reports the stage
    // that was interrupted.
    const UploadStage stage = m_step.stage;
    const std::shared_ptr<UploadRun> run = m_currentUpload;
    std::shared_ptr<Authorized::Client> api = run ? run->api : m_deps.api.lock();
    if (run) {
        // The flag goes up before the request is cancelled, so a flow that wakes at once already
        // sees it. While the recording is being created no request is stored in the run, so the
        // flag is all that is set and the flow deletes the recording when the answer comes.
        // m_uploadRun stays set until the flow has unwound, and until then a new file or upload is
        // refused.
        run->cancelled = true;
        if (run->task)
            run->task->cancel();
    }
    track("Import Upload Cancelled", Version(3, 2, 0), analytics::UserAction::cancel, std::nullopt,
          QStringLiteral("stage=") + stageName(stage));
    // The id is cleared right after the deletion is started, so the next upload creates a new
    // recording instead of resuming one that is being removed.
    if (m_pendingCreatedRecordingId) {
        deleteOrphan(api, *m_pendingCreatedRecordingId);
        m_pendingCreatedRecordingId.reset();
        m_pendingUploadMediaLink.reset();
    }
    setStep(Step::review());
    setAudioUploadProgress(0);
}

void ImportViewModel::abandonForSignOut()
{
    // The order matters here: recordings are deleted with the client that is still available, and
    // the references to it are dropped further down.
    if (m_processingRun != 0) {
        m_importer->cancel();
        m_processingRun = 0;
        setStep(Step::selectFile());
    }
    if (m_step.isUploading()) {
        cancelUpload();
    } else if (m_pendingCreatedRecordingId) {
        // No upload is active, but an earlier attempt may have left a recording on the server. It
        // is removed now because no client will be at hand after the sign-out.
        deleteOrphan(m_currentUpload ? m_currentUpload->api : m_deps.api.lock(), *m_pendingCreatedRecordingId);
        m_pendingCreatedRecordingId.reset();
        m_pendingUploadMediaLink.reset();
    }
    m_handedOverRecordingId.reset();
    onUploadComplete = nullptr;
    QObject::disconnect(m_backgroundStateSub);
    // Moving the pointer out empties the member before the toast is hidden, so code that runs
    // during hide() already finds the import out of background mode.
    if (std::shared_ptr<ui::Toast> toast = std::move(m_backgroundToast)) {
        toast->hide();
        Q_EMIT backgroundChanged();
    }
    // A deletion started above has its own strong reference and goes on. A later upload() finds
    // the weak pointer empty and reports the sign-out.
    m_deps.api.reset();
    m_deps.recordingsModel.clear();
    if (GlobalViewModel::hasShared()) {
        GlobalViewModel &global = GlobalViewModel::shared();
        // The global slots may hold a different import, so each is cleared if it is this one.
        if (global.backgroundImport().get() == this)
            global.setBackgroundImport(nullptr);
        if (global.importToExpand().get() == this)
            global.setImportToExpand(nullptr);
    }
}

// ---- Actions and background --------------------------------------------------------------------

void ImportViewModel::copyTranscriptMarkdown()
{
    if (!m_editorModel)
        return;
    track("Copy Transcript Markdown", Version(3, 1, 0), analytics::UserAction::copy, std::nullopt,
          QStringLiteral("markdown"));
    copyToClipboard(m_editorModel->markdown());
}

void ImportViewModel::continueInBackground()
{
    if (m_backgroundToast)
        return;
    // There is nothing to continue while a file is being chosen or a transcript reviewed, so just
    // processing and uploading go on.
    if (m_step.kind == Step::Kind::selectFile || m_step.kind == Step::Kind::review)
        return;
    // After a sign-out there is no account to continue in.
    if (m_deps.api.expired()) {
        abandonForSignOut();
        return;
    }
    // From here on the toast reports how the import ends. The callback stays empty, even after
    // endBackgroundMode(), until someone sets it again.
    onUploadComplete = nullptr;
    std::shared_ptr<ui::Toast> toast;
    QString metadata;
    if (m_step.kind == Step::Kind::processing) {
        const AudioFileImporter::State &state = m_importer->state();
        toast = ui::Toast::create(ui::Toast::Style::animate, stageText(state));
        // Transcribing is the one processing state shown with a fraction. The others show the
        // animation without a bar.
        if (state.kind == AudioFileImporter::State::Kind::transcribing)
            toast->setProgress(state.progress);
        metadata = QStringLiteral("stage=processing");
    } else {
        const UploadStage stage = m_step.stage;
        toast = ui::Toast::create(ui::Toast::Style::animate,
                                  stage == UploadStage::finalizing ? text("import.toast.finalizing")
                                                                   : text("import.toast.uploading"));
        if (stage == UploadStage::audio && m_audioUploadProgress > 0)
            toast->setProgress(m_audioUploadProgress);
        metadata = QStringLiteral("stage=") + stageName(stage);
    }
    toast->setAutohide(ui::Toast::Autohide::never());
    toast->setPrimaryAction(expandToastAction());
    // The toast that comes back is the one kept, as presenting may return a different object from
    // the one passed in.
    toast = presentToast(toast);
    if (GlobalViewModel::hasShared())
        GlobalViewModel::shared().setBackgroundImport(weak_from_this().lock());
    m_backgroundToast = toast;
    // Processing reports through the importer's state signal. An upload needs no subscription,
    // because its progress and stage changes update the toast directly.
    if (m_step.kind == Step::Kind::processing) {
        QPointer<ImportViewModel> self(this);
        m_backgroundStateSub = connect(m_importer.get(), &AudioFileImporter::stateChanged, this, [self] {
            if (self)
                self->updateBackgroundToast(self->m_importer->state());
        });
    }
    Q_EMIT backgroundChanged();
    track("Import Continue In Background", Version(3, 5, 0), analytics::UserAction::submit, std::nullopt, metadata);
}

void ImportViewModel::endBackgroundMode()
{
    // The import itself goes on. Only its toast, the state subscription and its place as the
    // global background import are taken away.
    QObject::disconnect(m_backgroundStateSub);
    if (std::shared_ptr<ui::Toast> toast = std::move(m_backgroundToast)) {
        toast->hide();
        Q_EMIT backgroundChanged();
    }
    if (GlobalViewModel::hasShared() && GlobalViewModel::shared().backgroundImport().get() == this)
        GlobalViewModel::shared().setBackgroundImport(nullptr);
}

std::shared_ptr<ui::Toast> ImportViewModel::liveBackgroundToast()
{
    if (!m_backgroundToast)
        return nullptr;
    // A toast without a presentation controller is no longer on screen. It is replaced by a new
    // one with the same title and progress, so that the end of an import reaches a user who had
    // dismissed the first toast.
    if (m_backgroundToast->presentationController())
        return m_backgroundToast;
    auto toast = ui::Toast::create(ui::Toast::Style::animate,
                                   m_backgroundToast->title().value_or(text("import.toast.uploading")));
    toast->setProgress(m_backgroundToast->progress());
    toast->setAutohide(ui::Toast::Autohide::never());
    toast->setPrimaryAction(expandToastAction());
    m_backgroundToast = presentToast(toast);
    return m_backgroundToast;
}

void ImportViewModel::updateBackgroundToast(const AudioFileImporter::State &state)
{
    // State changes that arrive after processing has ended are dropped, so they cannot write over
    // the upload's title.
    if (!m_backgroundToast || m_step.kind != Step::Kind::processing)
        return;
    using K = AudioFileImporter::State::Kind;
    switch (state.kind) {
    case K::validating:
    case K::extractingAudio:
    case K::transcribing:
    case K::diarizing:
    case K::merging:
        m_backgroundToast->setTitle(stageText(state));
        // Outside transcribing the progress is cleared, so a full bar does not linger while the
        // speakers are being separated.
        m_backgroundToast->setProgress(state.kind == K::transcribing ? std::optional<double>(state.progress)
                                                                     : std::nullopt);
        break;
    // The end of a run is shown by runProcessing(), which knows whether an upload follows or the
    // import failed, so these states leave the toast as it is.
    case K::idle:
    case K::completed:
    case K::failed: break;
    }
}

void ImportViewModel::reportAudioUploadProgress(quint64 run, double fraction)
{
    // The report is moved to the main queue, and the import may be gone by the time it is handled
    // there. The guarded pointer turns null in that case.
    QPointer<ImportViewModel> self(this);
    DispatchQueue::runOnMain(0, [self, run, fraction] {
        // A report of an upload that has ended, or queued before the stage moved on, shows nothing.
        if (!self || self->m_uploadRun != run || self->m_step != Step::uploading(UploadStage::audio))
            return;
        // Keeps the bar within its range: a fraction of 1.02 is shown as 1.
        const double clamped = std::clamp(fraction, 0.0, 1.0);
        self->setAudioUploadProgress(clamped);
        if (self->m_backgroundToast)
            self->m_backgroundToast->setProgress(clamped);
    });
}

void ImportViewModel::showBackgroundDoneToast(const QString &recordingId, const std::optional<QString> &title)
{
    if (!m_backgroundToast)
        return;
    // An import that finishes in its window has no background toast and has returned already. From
    // here the toast is detached from the import, so it can stay on screen after the import is
    // released.
    std::shared_ptr<ui::Toast> toast = liveBackgroundToast();
    if (!toast)
        return;
    m_backgroundToast.reset();
    if (GlobalViewModel::hasShared() && GlobalViewModel::shared().backgroundImport().get() == this)
        GlobalViewModel::shared().setBackgroundImport(nullptr);
    Q_EMIT backgroundChanged();
    // Marks the recording as one that came from the background and whose analysis is still
    // outstanding.
    if (m_deps.recordingsModel)
        m_deps.recordingsModel->insertId(Recordings::Model::IdSet::backgroundImportAwaitingAnalysis, recordingId);
    toast->setProgress(std::nullopt);
    ui::Toast::Action open;
    open.title = text("app.action.open");
    // The action keeps the recording's id and not the import, which may no longer exist when the
    // user clicks.
    open.handler = [recordingId](ui::Toast &, const ui::Toast::Action &) { openImportedRecording(recordingId); };
    toast->updateToSuccess(text("import.toast.done"), title, open);
}

void ImportViewModel::openImportedRecording(const QString &recordingId)
{
    DispatchQueue::runOnMain(0, [recordingId] {
        // Checked inside the queued work, because the global model may have gone between the click
        // and this moment.
        if (!GlobalViewModel::hasShared())
            return;
        Router &router = GlobalViewModel::shared().router();
        router.setSelectedSidebarSection(SidebarSection::notes);
        router.selectRecording(recordingId, false);
    });
}

// ---- Local copy ---------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> ImportViewModel::saveLocally(QString audioPath, std::optional<QString> earlier)
{
    // With the preference off there is no copy and no error. The caller sees nullopt and goes on
    // with the upload.
    if (!RecordingPreferences::saveMeetingsLocally().value())
        co_return std::nullopt;
    const QString chosen = RecordingPreferences::localRecordingsFolderPath().value().value_or(QString());
    const std::optional<QString> folder = LocalFolderCopy::resolveLocalRecordingsFolder();
    // No usable folder is logged and the upload goes on, whereas a folder that the user chose and
    // that is missing stops it further down.
    if (!folder) {
        Log::warning(Log::message("Import: 'Save meetings locally' is ON but no folder could be resolved"),
                     {.domain = Log::Domain::recording});
        co_return std::nullopt;
    }
    // Logs the failure and returns the error to throw, so both places that fail report alike. The
    // reason is attached as the underlying error, while the message for the user stays general.
    const auto fail = [](const QString &reason) {
        const CommonError underlying(Log::message(reason), {.domain = Log::Domain::recording});
        Log::error(CommonError(Log::message("Import: failed to copy audio to local folder"),
                               {.domain = Log::Domain::recording, .underlyingError = makeErrorPtr(underlying)}),
                   Log::Submission{QStringLiteral("app"), QStringLiteral("recording"), QStringLiteral("import"),
                                   QStringLiteral("local_copy")});
        return CommonError(Log::message("Import: failed to save audio to your local folder"),
                           {.domain = Log::Domain::recording, .underlyingError = makeErrorPtr(underlying)});
    };
    // A folder the user chose must exist: a missing one (an unplugged disk) is never re-created in
    // its place.
    if (!chosen.isEmpty() && !QFileInfo(chosen).isDir())
        throw fail(QStringLiteral("The folder ") + chosen + QStringLiteral(" does not exist"));
    const QString target = *folder;
    // The copy of an earlier attempt, still in the folder now chosen, is the one to write over.
    const bool again = earlier && QFileInfo::exists(*earlier)
            && QFileInfo(QFileInfo(*earlier).absolutePath()).canonicalFilePath() == QFileInfo(target).canonicalFilePath();
    // The work runs away from the GUI thread and so holds its own copies of the paths. It replaces
    // the earlier copy when that one lies in the same folder. The folders were compared by
    // canonical path, so a symbolic link to the folder still matches.
    std::function<LocalFolderCopy::Outcome()> work = [audioPath, target, again, earlier] {
        if (again)
            return LocalFolderCopy::replace(audioPath, *earlier);
        return LocalFolderCopy::copy(audioPath, target, QDateTime::currentDateTime(), std::nullopt,
                                     LocalRecordingNameFormat::legacy);
    };
    QCoro::Task<LocalFolderCopy::Outcome> copying = runInBackground<LocalFolderCopy::Outcome>(std::move(work));
    const LocalFolderCopy::Outcome outcome = co_await std::move(copying);
    // The audio already lies in the folder, so there is no separate copy to remember. Returning
    // its path would make the caller record the source itself as a copy to be written over on the
    // next attempt.
    if (outcome.skipped) {
        Log::debug(Log::message("Import: source already in local folder, skipping copy: ",
                                QFileInfo(outcome.destination.value_or(audioPath)).fileName()),
                   {.domain = Log::Domain::recording});
        co_return std::nullopt;
    }
    // No destination without a skip means that the copy failed, and the outcome's own text becomes
    // the reason.
    if (!outcome.destination)
        throw fail(outcome.error);
    Log::debug(Log::message("Import: copied audio to local folder: ", QFileInfo(*outcome.destination).fileName()),
               {.domain = Log::Domain::recording});
    co_return outcome.destination;
}

// ---- Texts --------------------------------------------------------------------------------------

QString ImportViewModel::userMessage(const std::exception &error)
{
    // Errors other than ImportError are shown with their own localized description.
    const auto *import = dynamic_cast<const ImportError *>(&error);
    if (!import)
        return localizedDescription(error);
    using K = ImportError::Kind;
    // The sizes are divided as whole numbers, so fractions are cut off: 26738688 bytes are 25.5 MB
    // and read as 25.
    constexpr qint64 bytesPerMB = 1048576;
    switch (import->kind()) {
    case K::fileTooLarge:
        return text("import.error.file_too_large")
                .arg(import->size() / bytesPerMB)
                .arg(import->maxBytes() / bytesPerMB);
    case K::sourceFileTooLarge:
        return text("import.error.source_file_too_large")
                .arg(import->size() / bytesPerMB)
                .arg(import->maxBytes() / bytesPerMB);
    case K::durationTooLong: {
        // A duration that could not be measured still gives a text: it reads as the limit's own.
        const double minutes = import->duration() / 60;
        // The bound of 1e15 keeps the cast within what qint64 can hold. 5430 seconds are 90.5
        // minutes and read as 90.
        const qint64 whole = std::isfinite(minutes) && std::abs(minutes) < 1e15 ? qint64(std::trunc(minutes))
                                                                                : qint64(import->maxMinutes());
        return text("import.error.duration_too_long").arg(whole).arg(import->maxMinutes());
    }
    case K::durationTooShort:
        return text("import.error.duration_too_short").arg(QLocale().toString(import->duration()));
    case K::unsupportedFormat: return text("import.error.unsupported_format").arg(import->text());
    case K::audioExtractionFailed: return text("import.error.audio_extraction_failed");
    case K::transcriptionFailed: {
        // The cast gives null both for a missing cause and for one of another type, and the
        // general text is used for either. A model that is absent or still warming up gets its own
        // text, since the user can do something about it.
        const auto *transcriber = dynamic_cast<const TranscriberError *>(import->underlyingError().get());
        if (transcriber
            && (transcriber->kind() == TranscriberError::Kind::modelNotDownloaded
                || transcriber->kind() == TranscriberError::Kind::providerWarmingUp))
            return text("import.error.transcription_failed.model_not_ready");
        return text("import.error.transcription_failed");
    }
    case K::diarizationFailed: return text("import.error.diarization_failed");
    // The error carries a path, of which the user is shown the file name alone.
    case K::fileNotFound: return text("import.error.file_not_found").arg(QFileInfo(import->text()).fileName());
    case K::fileEmpty: return text("import.error.file_empty");
    case K::noAudioTrack: return text("import.error.no_audio_track");
    case K::noSpeechDetected: return text("import.error.no_speech_detected");
    case K::cancelled: return text("import.error.cancelled");
    }
    // Reached for a kind that has no case above, so the user still gets a text.
    return import->localizedDescription();
}

QString ImportViewModel::uploadFailureMessage(UploadStage stage, const std::exception &error)
{
    // The text consists of two sentences, first the stage that failed and then the cause. Any
    // stage besides creating and audio reads as finalizing.
    const char *key = stage == UploadStage::creating ? "import.error.stage.creating"
            : stage == UploadStage::audio            ? "import.error.stage.audio"
                                                     : "import.error.stage.finalizing";
    return text(key) + QLatin1Char(' ') + userMessage(error);
}

QString ImportViewModel::processingStageName(const std::exception &error)
{
    // These names go into the log and are not localized. An error that belongs to no particular
    // step is called "processing".
    if (const auto *import = dynamic_cast<const ImportError *>(&error)) {
        switch (import->kind()) {
        case ImportError::Kind::audioExtractionFailed: return QStringLiteral("audio extraction");
        case ImportError::Kind::transcriptionFailed: return QStringLiteral("transcription");
        case ImportError::Kind::diarizationFailed: return QStringLiteral("diarization");
        default: break;
        }
    }
    return QStringLiteral("processing");
}

QString ImportViewModel::stageText(const AudioFileImporter::State &state)
{
    using K = AudioFileImporter::State::Kind;
    // The cases without a text of their own leave the switch and read as preparing. Listing them
    // instead of using a default lets the compiler point out a new state.
    switch (state.kind) {
    case K::transcribing: return text("import.toast.transcribing");
    case K::diarizing: return text("import.processing.diarizing");
    case K::merging: return text("import.processing.merging");
    case K::idle:
    case K::validating:
    case K::extractingAudio:
    case K::completed:
    case K::failed: break;
    }
    return text("import.processing.preparing");
}

ui::Toast::Action ImportViewModel::expandToastAction()
{
    ui::Toast::Action action;
    action.title = text("import.toast.expand");
    action.closesToastAutomatically = true;
    // The handler looks up the background import at the moment of the click and holds no reference
    // to one. If background mode has ended by then, the click opens nothing. The lookup is
    // deferred to the main queue, after the toast's own handling.
    action.handler = [](ui::Toast &, const ui::Toast::Action &) {
        DispatchQueue::runOnMain(0, [] {
            if (!GlobalViewModel::hasShared())
                return;
            GlobalViewModel &global = GlobalViewModel::shared();
            if (global.backgroundImport())
                global.setImportToExpand(global.backgroundImport());
        });
    };
    return action;
}

QString ImportViewModel::stageName(UploadStage stage)
{
    // These names appear in logs and analytics metadata, so changing one splits the figures
    // collected under the old name.
    switch (stage) {
    case UploadStage::creating: return QStringLiteral("creating");
    case UploadStage::audio: return QStringLiteral("audio");
    case UploadStage::finalizing: return QStringLiteral("finalizing");
    }
    return {};
}

QString ImportViewModel::retentionText(Authorized::AudioRetention retention)
{
    using R = Authorized::AudioRetention;
    // Fixed values for analytics, independent of the language of the interface.
    switch (retention) {
    case R::local: return QStringLiteral("local");
    case R::processOnly: return QStringLiteral("process_only");
    case R::oneDay: return QStringLiteral("1_day");
    case R::threeDays: return QStringLiteral("3_day");
    case R::sevenDays: return QStringLiteral("7_day");
    case R::forteenDays: return QStringLiteral("14_day");
    case R::thirtyDays: return QStringLiteral("30_day");
    case R::ninetyDays: return QStringLiteral("90_day");
    }
    return {};
}

QString ImportViewModel::uploadSummary(Authorized::AudioRetention retention, bool isResume, qint64 bytes)
{
    // A first upload of 2048 bytes with seven days of retention gives
    // "retention=7_day;retry=false;uploadAudio=true;bytes=2048".
    return QStringLiteral("retention=") + retentionText(retention) + QStringLiteral(";retry=")
            + (isResume ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(";uploadAudio=")
            + (retention != Authorized::AudioRetention::local ? QStringLiteral("true") : QStringLiteral("false"))
            + QStringLiteral(";bytes=") + QString::number(bytes);
}

// ---- Conversions -------------------------------------------------------------------------------

namespace importviewmodel_detail {
// The shortest decimal text that reads back as the same double, with ".0" for whole numbers.
QString shortestDecimal(double value)
{
    char buffer[64];
    // Without a format argument std::to_chars picks the shortest text that restores the value, and
    // it writes no terminating null, so the length is taken from the end pointer. The result does
    // not depend on the locale.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return QString::number(value);
    QString text = QString::fromLatin1(buffer, int(end - buffer));
    // 2 comes out as "2" and becomes "2.0", while 0.25 stays as it is. 1e+20 is left alone because
    // it has an exponent, and infinities and NaN must not get a suffix.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

std::optional<ApiLang> languageOf(const std::optional<QString> &identifier)
{
    // A missing and an empty identifier both count as no language, so the field is left out
    // instead of being parsed.
    if (!identifier || identifier->isEmpty())
        return std::nullopt;
    return apiLangFromRawString(*identifier);
}
} // namespace importviewmodel_detail

QString ImportViewModel::wordsText(const QList<WordTimingInfo> &words)
{
    // Each word reads start-end, a space, then the word, and bars separate them. "hi" from 0 to
    // 0.5 and "all" from 0.5 to 1.25 give "0.0-0.5 hi|0.5-1.25 all". An empty list gives an empty
    // text.
    QStringList parts;
    parts.reserve(words.size());
    for (const WordTimingInfo &word : words)
        parts.append(shortestDecimal(word.start) + QLatin1Char('-') + shortestDecimal(word.end) + QLatin1Char(' ')
                     + word.word);
    return parts.join(QLatin1Char('|'));
}

Authorized::OndeviceTranscript::Segment
ImportViewModel::submittedSegment(int index, const ImportTranscriptEditorModel::EditableSegment &segment)
{
    Authorized::OndeviceTranscript::Segment out;
    // The number is the position in the edited list, so the submitted ids have no gaps after
    // deletions. If the first of three segments was deleted, "seg_1" is submitted as "import_0".
    out.id = QStringLiteral("import_") + QString::number(index);
    out.text = segment.text;
    out.channel = Authorized::AudioChannel::system;
    out.startTime = segment.startTime;
    out.endTime = segment.endTime;
    out.language = languageOf(segment.language);
    // This is the moment of building the transcript, in seconds since the epoch. The position
    // within the audio is in the start and end times above.
    out.time = double(Clock::shared().now().toMSecsSinceEpoch()) / 1000.0;
    // Segments without word timings leave the field unset, which differs from the empty text that
    // an empty list would give.
    if (segment.words)
        out.words = wordsText(*segment.words);
    return out;
}

Authorized::OndeviceTranscript ImportViewModel::buildOndeviceTranscript(const ImportResult &result,
                                                                        const ImportTranscriptEditorModel &editor)
{
    Authorized::OndeviceTranscript transcript;
    transcript.engine = result.engine;
    const QList<ImportTranscriptEditorModel::EditableSegment> &segments = editor.segments();
    // The language of the whole transcript is taken from the first segment left after editing.
    // Without segments it stays unset.
    if (!segments.isEmpty())
        transcript.language = languageOf(segments.first().language);
    QList<Authorized::OndeviceTranscript::Segment> submitted;
    QList<Authorized::OndeviceTranscript::Diarization::DiarizationSegment> turns;
    submitted.reserve(segments.size());
    for (int i = 0; i < segments.size(); ++i) {
        submitted.append(submittedSegment(i, segments.at(i)));
        // A segment without a speaker is submitted as text but adds no turn, so there may be fewer
        // turns than segments. The turns carry the speaker as edited, so reassigned and deleted
        // segments are reflected in both lists.
        if (segments.at(i).speakerId)
            turns.append({*segments.at(i).speakerId, segments.at(i).startTime, segments.at(i).endTime});
    }
    transcript.segments = submitted;
    Authorized::OndeviceTranscript::Diarization diarization;
    // With no speakers the list stays unset instead of being sent empty. Speakers without a
    // remaining segment are still included, since the editor keeps them.
    if (!editor.speakers().isEmpty()) {
        QList<Authorized::OndeviceTranscript::Diarization::Speaker> speakers;
        for (const ImportTranscriptEditorModel::EditableSpeaker &speaker : editor.speakers())
            speakers.append({speaker.id, speaker.displayName});
        diarization.speakers = speakers;
    }
    diarization.segments = turns;
    transcript.diarization = diarization;
    transcript.transcriptionComplete = true;
    return transcript;
}

} // namespace murvane
