#include "Murvane/Import/ImportViewModel.h"

#include "Murvane/Localization/Localization.h"

namespace murvane {

namespace {
// GUI thread only, as every import.
std::weak_ptr<ImportViewModel> &importAwaitingFinalizeSlot()
{
    static std::weak_ptr<ImportViewModel> slot;
    return slot;
}
} // namespace

struct ImportViewModel::UploadRun
{
    quint64 id = 0;
};

ImportViewModel::ImportViewModel()
    : m_importer(std::make_unique<AudioFileImporter>())
{
}

ImportViewModel::ImportViewModel(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_importer(std::make_unique<AudioFileImporter>(m_deps.importerOptions))
{
}

ImportViewModel::~ImportViewModel() = default;

std::shared_ptr<ImportViewModel> ImportViewModel::create()
{
    return create(Dependencies{});
}

std::shared_ptr<ImportViewModel> ImportViewModel::create(Dependencies dependencies)
{
    return std::make_shared<ImportViewModel>(std::move(dependencies));
}

std::shared_ptr<ImportViewModel> ImportViewModel::awaitingFinalize()
{
    return importAwaitingFinalizeSlot().lock();
}

void ImportViewModel::setAwaitingFinalize(const std::shared_ptr<ImportViewModel> &flow)
{
    importAwaitingFinalizeSlot() = flow;
}

void ImportViewModel::setErrorMessage(std::optional<QString> message)
{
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
    if (m_step == step)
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

bool ImportViewModel::selectFile(const QString &)
{
    return false;
}

void ImportViewModel::upload() {}
void ImportViewModel::cancelProcessing() {}
void ImportViewModel::cancelUpload() {}
void ImportViewModel::copyTranscriptMarkdown() {}
void ImportViewModel::continueInBackground() {}
void ImportViewModel::endBackgroundMode() {}
void ImportViewModel::abandonForSignOut() {}
void ImportViewModel::resolveIfWaitingOnFinalize(const QString &, const std::optional<QString> &) {}
std::shared_ptr<ui::Toast> ImportViewModel::liveBackgroundToast()
{
    return m_backgroundToast;
}
void ImportViewModel::updateBackgroundToast(const AudioFileImporter::State &) {}
void ImportViewModel::reportAudioUploadProgress(quint64, double) {}
void ImportViewModel::showBackgroundDoneToast(const QString &, const std::optional<QString> &) {}

QString ImportViewModel::userMessage(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

QString ImportViewModel::uploadFailureMessage(UploadStage, const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

QString ImportViewModel::processingStageName(const std::exception &)
{
    return {};
}

QString ImportViewModel::stageText(const AudioFileImporter::State &state)
{
    using K = AudioFileImporter::State::Kind;
    switch (state.kind) {
    case K::transcribing: return localized(QStringLiteral("import.toast.transcribing"));
    case K::diarizing: return localized(QStringLiteral("import.processing.diarizing"));
    case K::merging: return localized(QStringLiteral("import.processing.merging"));
    default: return localized(QStringLiteral("import.processing.preparing"));
    }
}

ui::Toast::Action ImportViewModel::expandToastAction()
{
    ui::Toast::Action action;
    action.title = localized(QStringLiteral("import.toast.expand"));
    return action;
}

QString ImportViewModel::stageName(UploadStage stage)
{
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
    return QStringLiteral("retention=") + retentionText(retention) + QStringLiteral(";retry=")
            + (isResume ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(";uploadAudio=")
            + (retention != Authorized::AudioRetention::local ? QStringLiteral("true") : QStringLiteral("false"))
            + QStringLiteral(";bytes=") + QString::number(bytes);
}

Authorized::OndeviceTranscript ImportViewModel::buildOndeviceTranscript(const ImportResult &,
                                                                        const ImportTranscriptEditorModel &)
{
    return {};
}

Authorized::OndeviceTranscript::Segment
ImportViewModel::submittedSegment(int, const ImportTranscriptEditorModel::EditableSegment &)
{
    return {};
}

QString ImportViewModel::wordsText(const QList<WordTimingInfo> &)
{
    return {};
}

QCoro::Task<void> ImportViewModel::saveLocally(QString)
{
    co_return;
}

} // namespace murvane
