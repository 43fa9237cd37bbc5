// The audio-file importer: limits, audio preparation, transcription with the Whisper fallback,
// diarization and the result.
#include "MurvaneRecording/AudioFileImporter.h"

#include "MurvaneAudioCapture/AudioConfiguration.h"
#include "MurvaneCore/AppURLs.h"
#include "MurvaneDiarization/DiarizationModelManager.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/AudioCapture/AudioFileWriter.h"
#include "MurvanePlatform/AudioCapture/MediaAsset.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneRecording/ImportTranscriptMerger.h"
#include "MurvaneTranscription/BackgroundWork.h"
#include "MurvaneTranscription/WhisperModelManager.h"
#include "MurvaneTranscription/WhisperProvider.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QUuid>

#include <cmath>
#include <stdexcept>

namespace murvane {

// One import: its cancellation and the files it wrote.
struct AudioFileImporter::Run
{
    std::atomic<bool> cancelled{false};
    CancellationFlag transcription = std::make_shared<TranscriptionCancellation>();
    std::atomic<bool> transcribing{false};
    QString exportedFile; // removed when the import fails
    // The export to .m4a, running beside the transcription; the file it reads, which the
    // transcription hears; a relabelled copy of the picked file, removed once both are done with it.
    std::optional<QCoro::Task<bool>> exporting;
    std::atomic<bool> stopExport{false};
    std::atomic<bool> exportFailed{false};
    QString exportSource;
    QString relabelledCopy;
    // The speakers, told apart beside the transcription from the picked file; stopped by their own
    // flag when the import ends without them.
    std::optional<QCoro::Task<std::optional<DiarizationOutput>>> speakers;
    CancellationFlag speakersCancellation = std::make_shared<TranscriptionCancellation>();

    void cancel()
    {
        cancelled.store(true);
        stopExport.store(true);
        transcription->cancel();
        speakersCancellation->cancel();
    }
    void checkpoint() const
    {
        if (cancelled.load())
            throw CancellationError();
    }
};

namespace {

Log::Options importLog(Log::Submission submit = false, Log::Configure configure = {})
{
    return {.domain = Log::Domain::recording, .submit = std::move(submit), .configure = std::move(configure)};
}

ErrorPtr extractionError(const QString &reason)
{
    return makeErrorPtr(
            PlatformError(QStringLiteral("AudioFileImporter"), -2, {{ErrorKey::localizedDescription, reason}}));
}

void removeQuietly(const QString &path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

QString mbText(double bytes)
{
    return QString::asprintf("%.1f", bytes / 1048576.0);
}

// The export of one file's audio into a new .m4a: decoded block by block and encoded as it comes,
// so memory stays flat whatever the file's length. Runs on a worker thread.
void exportAudio(const QString &source, const QString &output, const std::atomic<bool> &cancelled)
{
    std::unique_ptr<AudioFileWriter> writer;
    int64_t written = 0;
    try {
        decodeAudioBlocks(source, {.maxChannels = 2, .cancelled = &cancelled}, [&](const AudioDecodeBlock &block) {
            if (!writer) {
                auto made = createAacFileWriter(
                        output,
                        {.sampleRate = aacSampleRate(block.sampleRate), .channels = block.channels, .bitRate = 128000});
                if (!made)
                    throw ImportError::audioExtractionFailed(extractionError(made.error()));
                writer = std::move(*made);
                if (!writer->startWriting())
                    throw ImportError::audioExtractionFailed(extractionError(writer->error()));
            }
            const AudioSampleBuffer buffer = AudioSampleBuffer::fromFloats(block.samples, block.frames, block.channels,
                                                                           block.sampleRate, MediaTime::invalid());
            if (!writer->append(buffer))
                throw ImportError::audioExtractionFailed(extractionError(writer->error()));
            written += block.frames;
        });
    } catch (const AudioFileError &error) {
        if (writer)
            writer->cancelWriting();
        if (error.kind() == AudioFileError::Kind::noAudio)
            throw ImportError::noAudioTrack();
        throw ImportError::audioExtractionFailed(extractionError(QString::fromStdString(error.what())));
    } catch (...) {
        if (writer)
            writer->cancelWriting();
        throw;
    }
    if (cancelled.load()) {
        if (writer)
            writer->cancelWriting();
        throw CancellationError();
    }
    if (!writer) // an audio track without a single sample: nothing to import
        throw ImportError::noAudioTrack();
    if (!writer->finishWriting())
        throw ImportError::audioExtractionFailed(extractionError(writer->error()));
}

struct AudioMeasure
{
    double duration = 0;
    qint64 size = 0;
};

MediaAssetInfo loadAsset(const QString &path)
{
    try {
        return loadMediaAsset(path);
    } catch (const AudioFileError &error) {
        throw ImportError::audioExtractionFailed(extractionError(QString::fromStdString(error.what())));
    }
}

// A file cut short (a copy or a download that stopped half way) still announces its whole length;
// imported as it is, it would be uploaded and kept as a recording that breaks off where the cut is.
void refuseCutFile(const MediaAssetInfo &asset)
{
    if (!asset.audioCutAt)
        return;
    const double announced = asset.audioTrackDurations.isEmpty() ? asset.duration : asset.audioTrackDurations.first();
    throw ImportError::audioExtractionFailed(extractionError(
            QStringLiteral("The file is cut short: only %1 s of its %2 s of audio are in it")
                    .arg(QString::asprintf("%.1f", *asset.audioCutAt), QString::asprintf("%.1f", announced))));
}

// Before any of a file is transcoded or heard, its own description decides what it can: a file over
// the length limit is refused at once rather than after a transcoding of the whole of it, and so
// are a file cut short, one without audio and one too short to import. A length guessed from the bit rate can be far
// off (a VBR MP3 without its Xing header that starts loud is guessed at a fraction of its length), so such a file's
// packets are counted (read, not decoded: well under a second for two hours); the exported audio's exact length is
// checked again after the export.
void checkSource(const QString &source)
{
    const MediaAssetInfo asset = loadAsset(source);
    refuseCutFile(asset);
    const double limit = AudioFileImporter::maxDurationMinutes * 60.0;
    double duration = asset.duration;
    // A guess that cannot be counted is only refused for a clear excess.
    double allowed = asset.durationEstimated ? limit * 1.1 : limit;
    if (asset.durationEstimated) {
        try {
            if (const double counted = countedAudioDuration(source, limit); std::isfinite(counted)) {
                duration = counted;
                allowed = limit;
            }
        } catch (const AudioFileError &) {
            // The export that follows reports what cannot be read.
        }
    }
    if (std::isfinite(duration) && duration > allowed)
        throw ImportError::durationTooLong(duration, AudioFileImporter::maxDurationMinutes);
    // The same as the export's own checks below, so that what they would refuse never reaches the
    // transcription that runs beside the export.
    double total = 0;
    for (double track : asset.audioTrackDurations)
        total += std::isfinite(track) ? track : 0;
    if (asset.audioTrackDurations.isEmpty() || (!asset.durationEstimated && total <= 0.1))
        throw ImportError::noAudioTrack();
    if (!asset.durationEstimated && std::isfinite(duration) && duration <= 0.1)
        throw ImportError::durationTooShort(duration);
}

// Steps 5 to 7: the duration, the audio tracks and the upload size of the prepared audio.
AudioMeasure measureAudio(const QString &audioPath)
{
    const MediaAssetInfo asset = loadAsset(audioPath);
    refuseCutFile(asset);
    const double duration = asset.duration;
    if (std::isnan(duration) || duration > AudioFileImporter::maxDurationMinutes * 60.0)
        throw ImportError::durationTooLong(duration, AudioFileImporter::maxDurationMinutes);
    if (!std::isfinite(duration) || asset.audioTrackDurations.isEmpty())
        throw ImportError::noAudioTrack();
    double total = 0;
    for (double track : asset.audioTrackDurations)
        total += std::isfinite(track) ? track : 0;
    if (total <= 0.1)
        throw ImportError::noAudioTrack();
    if (duration <= 0.1)
        throw ImportError::durationTooShort(duration);
    const QFileInfo info(audioPath);
    if (!info.exists())
        throw ImportError::fileNotFound(audioPath);
    const qint64 size = info.size();
    if (size > AudioFileImporter::maxUploadFileBytes)
        throw ImportError::fileTooLarge(size, AudioFileImporter::maxUploadFileBytes);
    return {duration, size};
}

QCoro::Task<AudioMeasure> measuredAudio(QString audioPath)
{
    std::function<AudioMeasure()> work = [audioPath] { return measureAudio(audioPath); };
    auto measuring = runInBackground<AudioMeasure>(std::move(work));
    AudioMeasure measure = co_await std::move(measuring);
    co_return measure;
}

} // namespace

const QSet<QString> &AudioFileImporter::supportedAudioExtensions()
{
    static const QSet<QString> set{"mp3", "wav", "aiff", "aif", "flac", "m4a", "aac", "ogg"};
    return set;
}

const QSet<QString> &AudioFileImporter::supportedVideoExtensions()
{
    static const QSet<QString> set{"mp4", "mov"};
    return set;
}

bool AudioFileImporter::isSupported(const QString &fileExtension)
{
    const QString lower = fileExtension.toLower();
    return supportedAudioExtensions().contains(lower) || supportedVideoExtensions().contains(lower);
}

AudioFileImporter::AudioFileImporter(QObject *parent)
    : AudioFileImporter(Options{}, parent)
{
}

AudioFileImporter::AudioFileImporter(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

AudioFileImporter::~AudioFileImporter()
{
    if (m_importTask)
        m_importTask->cancel();
    forgetResultFile();
}

void AudioFileImporter::setState(State state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void AudioFileImporter::forgetResultFile()
{
    removeQuietly(m_resultFile);
    m_resultFile.clear();
}

QString AudioFileImporter::workingDirectory() const
{
    if (m_options.workingDirectory)
        return *m_options.workingDirectory;
    const std::optional<QString> cache = AppURLs::cacheDirectory();
    return QDir(cache.value_or(QDir::tempPath())).filePath(QStringLiteral("Import"));
}

std::optional<QString> AudioFileImporter::sniffedExtension(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(12);
    if (head.size() < 12)
        return std::nullopt;
    const auto byte = [&](int i) { return uchar(head.at(i)); };
    if (head.mid(4, 4) == "ftyp")
        return QStringLiteral("m4a");
    if (head.startsWith("ID3"))
        return QStringLiteral("mp3");
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WAVE")
        return QStringLiteral("wav");
    if (head.startsWith("fLaC"))
        return QStringLiteral("flac");
    if (byte(0) == 0xFF && byte(1) >= 0xE0)
        return QStringLiteral("mp3");
    return std::nullopt;
}

std::optional<QString> AudioFileImporter::sniffedImage(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(12);
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("PNG");
    if (head.startsWith("\xff\xd8\xff"))
        return QStringLiteral("JPEG");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QStringLiteral("GIF");
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return QStringLiteral("WebP");
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)))
        return QStringLiteral("TIFF");
    return std::nullopt;
}

QString AudioFileImporter::loadableSourceURL(const QString &filePath) const
{
    const QString extension = QFileInfo(filePath).suffix().toLower();
    const std::optional<QString> content = sniffedExtension(filePath);
    if (!content || *content == extension)
        return filePath;
    Log::info(
            Log::message("Import: file '.", extension, "' is actually '.", *content, "' — relabeling for AVFoundation"),
            importLog());
    const QString folder = workingDirectory();
    if (!QDir().mkpath(folder))
        throw CommonError(Log::message("Cannot create the import folder ", Log::redactUsername(folder)),
                          {.domain = Log::Domain::recording});
    const QString copy
            = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + "." + *content);
    if (!QFile::copy(filePath, copy)) {
        QFile::remove(copy);
        throw CommonError(Log::message("Cannot copy the file for import to ", Log::redactUsername(copy)),
                          {.domain = Log::Domain::recording});
    }
    return copy;
}

QCoro::Task<QString> AudioFileImporter::prepareAudio(std::shared_ptr<Run> run, QString filePath)
{
    if (!QFileInfo::exists(filePath))
        throw ImportError::fileNotFound(filePath);
    const QString extension = QFileInfo(filePath).suffix().toLower();
    if (!isSupported(extension))
        throw ImportError::unsupportedFormat(extension);
    // A picture named as audio holds no sound: said as what it is, not as a video without audio.
    if (const std::optional<QString> image = sniffedImage(filePath))
        throw ImportError::unsupportedFormat(QStringLiteral("%1 image, not audio or video").arg(*image));
    if (extension == QLatin1String("m4a"))
        co_return filePath;
    setState(State::make(State::Kind::extractingAudio));
    auto task = extractAudio(std::move(run), filePath);
    QString output = co_await std::move(task);
    co_return output;
}

QCoro::Task<QString> AudioFileImporter::extractAudio(std::shared_ptr<Run> run, QString filePath)
{
    QString source;
    try {
        source = loadableSourceURL(filePath);
    } catch (const std::exception &error) {
        throw ImportError::audioExtractionFailed(makeErrorPtr(error));
    }
    // The relabelled copy is ours alone: it never outlives the import.
    if (source != filePath)
        run->relabelledCopy = source;
    run->exportSource = source;
    const QString folder = workingDirectory();
    QDir().mkpath(folder);
    const QString output = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                                 + QStringLiteral(".m4a"));
    run->exportedFile = output;
    std::function<bool()> check = [source] {
        checkSource(source);
        return true;
    };
    auto checking = runInBackground<bool>(std::move(check));
    co_await std::move(checking);
    run->checkpoint();
    // The export is not waited for here: the transcription hears the file itself meanwhile, and
    // the export's end is awaited once it is done (an hour's AAC encoding is a third of an import).
    // A failed export stops the transcription; its own error is the import's.
    auto exporter = m_options.exportAudio;
    if (!exporter)
        exporter = exportAudio;
    std::function<bool()> work = [run, source, output, exporter] {
        try {
            exporter(source, output, run->stopExport);
        } catch (...) {
            // Stopped on purpose (a cancel, a failed transcription), it has nothing to tell.
            if (!run->stopExport.load()) {
                run->exportFailed.store(true);
                run->transcription->cancel();
            }
            throw;
        }
        return true;
    };
    run->exporting.emplace(runInBackground<bool>(std::move(work)));
    co_return output;
}

QCoro::Task<std::optional<DiarizationOutput>>
AudioFileImporter::speakersOf(DiarizationModelManager &diarizer, QString path, std::optional<int> expectedSpeakers,
                              CancellationFlag cancellation, bool besideTranscription)
{
    diarizer.configureForImport(2);
    auto prepareDiarizer = diarizer.prepareIfNeeded();
    co_await std::move(prepareDiarizer);
    // The picked file gone meanwhile: the export stands in once written.
    if (besideTranscription && !QFileInfo::exists(path))
        co_return std::nullopt;
    auto diarize = diarizer.diarize(std::move(path), expectedSpeakers, DiarizationTuning::production(),
                                    std::move(cancellation), besideTranscription);
    co_return co_await std::move(diarize);
}

QCoro::Task<void> AudioFileImporter::finishSpeakers(std::shared_ptr<Run> run)
{
    if (!run->speakers)
        co_return;
    QCoro::Task<std::optional<DiarizationOutput>> speakers = std::move(*run->speakers);
    run->speakers.reset();
    run->speakersCancellation->cancel();
    try {
        co_await std::move(speakers);
    } catch (...) {
        // Stopped: the import's own outcome is the one told.
    }
}

QCoro::Task<void> AudioFileImporter::finishExport(std::shared_ptr<Run> run)
{
    if (!run->exporting)
        co_return;
    QCoro::Task<bool> exporting = std::move(*run->exporting);
    run->exporting.reset();
    std::exception_ptr failure;
    try {
        co_await std::move(exporting);
    } catch (...) {
        failure = std::current_exception();
    }
    removeQuietly(run->relabelledCopy);
    run->relabelledCopy.clear();
    if (failure)
        std::rethrow_exception(failure);
}

TranscriptionProviderPtr AudioFileImporter::makeWhisperProvider() const
{
    if (m_options.makeWhisperProvider)
        return m_options.makeWhisperProvider();
    return std::make_shared<WhisperProvider>(WhisperModelManager::shared());
}

QCoro::Task<void> AudioFileImporter::waitForWhisperPrewarm(WhisperModelManager &manager)
{
    if (!manager.isPrewarming())
        co_return;
    Log::info("Import: waiting for Whisper model prewarm to complete", importLog());
    // Resumed once, by whichever comes first: the end of the load (whatever its outcome) or the
    // time limit.
    auto wait = std::make_shared<BackgroundWorkSignal>();
    auto resumed = std::make_shared<bool>(false);
    const auto finish = [waiter = wait.get(), resumed] {
        if (*resumed)
            return;
        *resumed = true;
        Q_EMIT waiter->finished();
    };
    const QPointer<WhisperModelManager> loading(&manager);
    QObject::connect(
            &manager, &WhisperModelManager::isPrewarmingChanged, wait.get(),
            [loading, finish] {
                if (!loading || !loading->isPrewarming())
                    finish();
            },
            Qt::QueuedConnection);
    const Scheduler::WorkId timer = Scheduler::shared().schedule(prewarmWaitSeconds, finish, wait.get());
    co_await qCoro(wait.get(), &BackgroundWorkSignal::finished);
    Scheduler::shared().cancel(timer);
    Log::info("Import: Whisper prewarm finished, continuing import", importLog());
}

QCoro::Task<TranscriptionProviderPtr> AudioFileImporter::startProvider(TranscriptionProviderPtr provider,
                                                                       std::optional<QString> language)
{
    QPointer<AudioFileImporter> self(this);
    // A failed start fails the import; the state says so while the importer still exists. The
    // provider's own error is kept: the view tells a model that is not ready from another fault.
    const auto fail = [&self](const std::exception &error) {
        const auto *transcriber = dynamic_cast<const TranscriberError *>(&error);
        const ErrorPtr value = transcriber ? makeErrorPtr(*transcriber) : makeErrorPtr(std::runtime_error(error.what()));
        if (self)
            self->setState(State::failed(value));
        return ImportError::transcriptionFailed(value);
    };
    try {
        auto start = provider->start(language);
        co_await std::move(start);
        co_return provider;
    } catch (const TranscriberError &error) {
        if (error.kind() == TranscriberError::Kind::modelNotDownloaded)
            throw fail(TranscriberError::modelNotDownloaded());
        if (error.kind() != TranscriberError::Kind::providerWarmingUp)
            throw;
    }
    if (!self)
        throw ImportError::cancelled();
    TranscriptionProviderPtr replacement = provider;
    if (!std::dynamic_pointer_cast<WhisperProvider>(provider)) {
        Log::info("Import: provider warming up, falling back to Whisper", importLog());
        replacement = makeWhisperProvider();
        // Its model may be loaded already; a start that finds it loading, or that begins its load
        // (the import before this one may have let it go), waits for it below.
        try {
            auto start = replacement->start(language);
            co_await std::move(start);
            co_return replacement;
        } catch (const TranscriberError &error) {
            if (error.kind() != TranscriberError::Kind::providerWarmingUp
                || !std::dynamic_pointer_cast<WhisperProvider>(replacement))
                throw fail(error);
        } catch (const std::exception &error) {
            throw fail(error);
        }
    }
    // The Whisper model is loading: the one the provider uses, whichever manager keeps it.
    if (const auto whisper = std::dynamic_pointer_cast<WhisperProvider>(replacement)) {
        auto wait = waitForWhisperPrewarm(whisper->modelManager());
        co_await std::move(wait);
    }
    try {
        auto start = replacement->start(language);
        co_await std::move(start);
    } catch (const std::exception &error) {
        throw fail(error);
    }
    co_return replacement;
}

QCoro::Task<ImportResult> AudioFileImporter::importFile(QString filePath, std::optional<QString> language,
                                                        TranscriptionProviderPtr provider,
                                                        std::optional<int> expectedSpeakers)
{
    // The file of the previous result is the importer's to remove once a new import begins.
    forgetResultFile();
    auto run = std::make_shared<Run>();
    m_importTask = run;
    QPointer<AudioFileImporter> self(this);
    std::optional<ImportResult> result;
    std::exception_ptr failure;
    try {
        auto task = runPipeline(run, filePath, std::move(language), std::move(provider), expectedSpeakers);
        result = co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing an unfinished import wrote stays behind, once the export still running has
        // stopped writing; the picked file is never touched.
        run->stopExport.store(true);
        try {
            auto finishing = finishExport(run);
            co_await std::move(finishing);
        } catch (...) {
            // The import's own failure is the one told.
        }
        // Nor does the diarizer go on reading the file.
        auto stopping = finishSpeakers(run);
        co_await std::move(stopping);
        removeQuietly(run->relabelledCopy);
        if (run->exportedFile != filePath)
            removeQuietly(run->exportedFile);
        std::rethrow_exception(failure);
    }
    if (self && m_importTask == run && result->audioURL != filePath)
        m_resultFile = result->audioURL;
    co_return std::move(*result);
}

QCoro::Task<ImportResult> AudioFileImporter::runPipeline(std::shared_ptr<Run> run, QString filePath,
                                                         std::optional<QString> language,
                                                         TranscriptionProviderPtr provider,
                                                         std::optional<int> expectedSpeakers)
{
    QPointer<AudioFileImporter> self(this);
    const auto alive = [&] {
        if (!self)
            throw ImportError::cancelled();
    };

    // 1. Source size (a missing file is reported by the preparation).
    if (const QFileInfo source(filePath); source.exists()) {
        const qint64 size = source.size();
        if (size == 0)
            throw ImportError::fileEmpty();
        if (size > maxSourceFileBytes)
            throw ImportError::sourceFileTooLarge(size, maxSourceFileBytes);
    }
    setState(State::make(State::Kind::validating));

    // 3. Audio preparation: an export, if one is needed, runs on beside the transcription.
    auto prepare = prepareAudio(run, filePath);
    const QString audioPath = co_await std::move(prepare);
    alive();
    run->checkpoint();
    const QString heardPath = run->exporting ? run->exportSource : audioPath;

    // 5 to 7. Duration, audio tracks, upload size, of the exported audio once it is written.
    AudioMeasure measure;
    if (!run->exporting) {
        auto measuring = measuredAudio(audioPath);
        measure = co_await std::move(measuring);
        alive();
    }

    // 14, begun. The speakers read the picked file itself, decoded, not the lossy export made of it
    // for the upload (the speakers found in an AAC re-encoding moved with its rate and bit rate:
    // three speakers at 44.1 kHz 128 kb/s where the same speech gave two), and need nothing of the
    // transcript: they are told apart beside the words, on one thread of their own, the engine's
    // workers left to the transcription.
    DiarizationModelManager &diarizer = m_options.diarizer ? *m_options.diarizer : DiarizationModelManager::shared();
    run->speakers.emplace(speakersOf(diarizer, filePath, expectedSpeakers, run->speakersCancellation, true));

    // 8 to 11. Transcription.
    setState(State::transcribing(0));
    if (!provider)
        provider = makeWhisperProvider();
    if (language && *language == QLatin1String("unknown"))
        language.reset();
    auto startTask = startProvider(provider, language);
    provider = co_await std::move(startTask);
    alive();
    QList<TranscriptSegment> transcript;
    {
        QPointer<AudioFileImporter> weak(this);
        std::weak_ptr<Run> weakRun = run;
        TranscriptionProvider::ProgressCallback progress = [weak, weakRun](double fraction) {
            DispatchQueue::runOnMain(0, [weak, weakRun, fraction] {
                const auto current = weakRun.lock();
                if (weak && current && current->transcribing.load())
                    weak->setState(State::transcribing(float(fraction)));
            });
        };
        run->transcribing.store(true);
        try {
            auto transcribe = provider->transcribeAudioFile(heardPath, AudioChannel::system, 0, std::move(progress),
                                                            run->transcription);
            transcript = co_await std::move(transcribe);
            run->transcribing.store(false);
        } catch (const std::exception &error) {
            run->transcribing.store(false);
            // A transcription stopped by the export's failure: that failure is told below.
            if (!run->exportFailed.load()) {
                const ErrorPtr value = makeErrorPtr(error);
                if (self)
                    setState(State::failed(value));
                throw ImportError::transcriptionFailed(value);
            }
        }
    }
    if (run->exporting) {
        std::exception_ptr exportFailure;
        try {
            auto finishing = finishExport(run);
            co_await std::move(finishing);
        } catch (...) {
            exportFailure = std::current_exception();
        }
        if (exportFailure) {
            auto stop = provider->stop();
            co_await std::move(stop);
            std::rethrow_exception(exportFailure);
        }
        alive();
        auto measuring = measuredAudio(audioPath);
        measure = co_await std::move(measuring);
    }
    alive();
    setState(State::transcribing(1));

    run->checkpoint();
    {
        auto stop = provider->stop();
        co_await std::move(stop);
    }
    alive();
    // The import is done with the Whisper model: where nothing else uses it (a recording's
    // transcriber), it goes now, not after the model manager's quiet spell, and the speakers are
    // told apart without it in memory (an hour's import would otherwise peak with both). The next
    // use loads it again, and waits for that load (an import in startProvider, a recording in its
    // transcriber's bridge).
    if (const auto whisper = std::dynamic_pointer_cast<WhisperProvider>(provider))
        whisper->releaseModelIfUnused();

    // 13. Usable segments, a sentence that the engine cut by length in one piece again.
    QList<TranscriptSegment> usable;
    for (const TranscriptSegment &segment : transcript)
        if (!segment.text.trimmed().isEmpty())
            usable.append(segment);
    usable = ImportTranscriptMerger::joinedSentences(usable);
    if (usable.isEmpty()) {
        Log::info(Log::message("Import: transcription produced 0 usable segments (duration=",
                               QString::number(measure.duration, 'g', QLocale::FloatingPointShortest),
                               "s) — treating as silent file"),
                  importLog());
        setState(State::failed(makeErrorPtr(ImportError::noSpeechDetected())));
        throw ImportError::noSpeechDetected();
    }

    // 14. Diarization, begun beside the transcription: it never fails the import.
    setState(State::make(State::Kind::diarizing));
    std::optional<DiarizationOutput> output;
    {
        try {
            QCoro::Task<std::optional<DiarizationOutput>> speakers = std::move(*run->speakers);
            run->speakers.reset();
            output = co_await std::move(speakers);
            if (!output) {
                // The picked file went before the diarizer read it: the export, written by now.
                auto again = speakersOf(diarizer, audioPath, expectedSpeakers, run->speakersCancellation, false);
                output = co_await std::move(again);
            }
            Log::info(Log::message("Import diarization produced ", output->segments.size(), " segments, ",
                                   output->speakerIds().size(), " speakers (",
                                   expectedSpeakers ? QStringLiteral("hint=%1").arg(*expectedSpeakers)
                                                    : QStringLiteral("auto"),
                                   ")"),
                      importLog());
        } catch (const CancellationError &) {
            if (run->cancelled.load())
                throw;
            output.reset();
        } catch (const std::exception &error) {
            output.reset();
            const QString errorType = readableTypeName(typeid(error));
            Log::error(CommonError("Import diarization failed",
                                   {.domain = Log::Domain::recording, .underlyingError = makeErrorPtr(error)}),
                       Log::Submission{"app", "import", "diarization", "failed"}, [&](Log::Event &event) {
                           event.metadata.set(QStringLiteral("audio_duration"),
                                              QString::asprintf("%.1f", measure.duration));
                           event.metadata.set(QStringLiteral("audio_size_mb"), mbText(double(measure.size)));
                           event.metadata.set(QStringLiteral("error_type"), errorType);
                       });
        }
    }
    alive();
    run->checkpoint();

    // 16. Speaker summary.
    if (output) {
        const QStringList ids = output->speakerIds();
        Log::info(Log::message("Import diarization: ", output->segments.size(), " segments, ", ids.size(),
                               " speakers [", ids.join(QStringLiteral(", ")), "]"),
                  importLog());
        if (ids.size() <= 1 && measure.duration > 60) {
            const qsizetype segmentCount = output->segments.size();
            Log::warning(CommonError(Log::message("Import diarization collapsed to ", ids.size(),
                                                  " speaker(s) despite min=2"),
                                     {.domain = Log::Domain::recording}),
                         Log::Submission{"app", "import", "diarization", "single_speaker"}, [&](Log::Event &event) {
                             event.metadata.set(QStringLiteral("audio_duration"),
                                                QString::asprintf("%.1f", measure.duration));
                             event.metadata.set(QStringLiteral("audio_size_mb"), mbText(double(measure.size)));
                             event.metadata.set(QStringLiteral("segments_count"), QString::number(segmentCount));
                         });
        }
    } else {
        Log::warning("Import diarization: nil — no speaker info", importLog());
    }

    // 17. The result.
    setState(State::make(State::Kind::merging));
    ImportResult result;
    if (output) {
        result.segments = ImportTranscriptMerger::merge(usable, *output);
        result.speakers = output->speakerIds();
        result.diarizationQualitySignal = output->qualitySignal;
    } else {
        result.segments = ImportTranscriptMerger::withoutSpeakers(usable);
    }
    result.audioDuration = measure.duration;
    result.audioURL = audioPath;
    result.engine = provider->engineIdentifier();
    if (!result.engine)
        result.engine = QStringLiteral("whisper_")
                + WhisperModelManager::caseName(WhisperModelManager::shared().selectedVariant());
    setState(State::make(State::Kind::completed));
    co_return result;
}

void AudioFileImporter::cancel()
{
    if (m_importTask)
        m_importTask->cancel();
    m_importTask.reset();
    forgetResultFile();
    QPointer<AudioFileImporter> self(this);
    DispatchQueue::runOnMain(0, [self] {
        if (self)
            self->setState(State::make(State::Kind::idle));
    });
}

} // namespace murvane
