// Turns one audio or video file into an import result: checks the import limits, brings the audio
// into an AAC .m4a file, transcribes it on the device, diarizes it and gives every segment a speaker.
#pragma once

#include "MurvaneRecording/ImportTypes.h"
#include "MurvaneTranscription/TranscriptionProvider.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class DiarizationModelManager;
class WhisperModelManager;

class AudioFileImporter : public QObject
{
    Q_OBJECT
public:
    struct State
    {
        enum class Kind { idle, validating, extractingAudio, transcribing, diarizing, merging, completed, failed };
        Kind kind = Kind::idle;
        float progress = 0; // transcribing
        ErrorPtr error; // failed

        static State make(Kind kind) { return {kind, 0, {}}; }
        static State transcribing(float progress) { return {Kind::transcribing, progress, {}}; }
        static State failed(ErrorPtr error) { return {Kind::failed, 0, std::move(error)}; }
    };

    static constexpr qint64 maxSourceFileBytes = 524288000;
    static constexpr qint64 maxUploadFileBytes = 131072000;
    static constexpr int maxDurationMinutes = 90;
    static constexpr double prewarmWaitSeconds = 90;

    static const QSet<QString> &supportedAudioExtensions();
    static const QSet<QString> &supportedVideoExtensions();
    [[nodiscard]] static bool isSupported(const QString &fileExtension);

    struct Options
    {
        // The diarization manager; none: the shared one.
        DiarizationModelManager *diarizer = nullptr;
        // Makes the Whisper provider of the fallback and of imports without a provider; the default
        // is a WhisperProvider over the shared Whisper model manager.
        std::function<TranscriptionProviderPtr()> makeWhisperProvider;
        // The working folder; the default is "Import" in the cache folder (else the temporary folder).
        std::optional<QString> workingDirectory;
        // Writes the audio of `source` into the .m4a `output` on a worker thread, beside the
        // transcription, until `stop` is set; throws ImportError or CancellationError. The default
        // decodes the source and encodes it as AAC at 128 kb/s.
        std::function<void(const QString &source, const QString &output, const std::atomic<bool> &stop)> exportAudio;
    };

    explicit AudioFileImporter(QObject *parent = nullptr);
    explicit AudioFileImporter(Options options, QObject *parent = nullptr);
    // Removes the audio file the last import wrote.
    ~AudioFileImporter() override;

    const State &state() const { return m_state; }

    // Must be called on the GUI thread. `language` none or "unknown" means automatic detection;
    // `provider` none means Whisper. Throws ImportError, CancellationError or the platform's error.
    QCoro::Task<ImportResult> importFile(QString filePath, std::optional<QString> language = std::nullopt,
                                         TranscriptionProviderPtr provider = nullptr,
                                         std::optional<int> expectedSpeakers = std::nullopt);
    // Stops the running import at its next checkpoint and resets the state to idle.
    void cancel();

    // The preparation steps, exposed for the import flow's checks and for tests.
    QString workingDirectory() const;
    // A path under which the file reads by its real content type: a renamed copy in the working
    // folder when its signature names another type than its extension. Throws CommonError.
    QString loadableSourceURL(const QString &filePath) const;
    [[nodiscard]] static std::optional<QString> sniffedExtension(const QString &filePath);
    // "PNG", "JPEG", "GIF", "WebP" or "TIFF" when the file's first bytes are those of an image.
    [[nodiscard]] static std::optional<QString> sniffedImage(const QString &filePath);

Q_SIGNALS:
    void stateChanged();

private:
    struct Run;
    QCoro::Task<ImportResult> runPipeline(std::shared_ptr<Run> run, QString filePath, std::optional<QString> language,
                                          TranscriptionProviderPtr provider, std::optional<int> expectedSpeakers);
    QCoro::Task<QString> prepareAudio(std::shared_ptr<Run> run, QString filePath);
    QCoro::Task<QString> extractAudio(std::shared_ptr<Run> run, QString filePath);
    // Awaits the export that runs beside the transcription, if any, and rethrows its failure.
    static QCoro::Task<void> finishExport(std::shared_ptr<Run> run);
    // The speakers of `path` as the import tells them apart. `besideTranscription`: on one thread,
    // and none (nullopt) where the file has gone by the time the diarizer is ready.
    static QCoro::Task<std::optional<DiarizationOutput>> speakersOf(DiarizationModelManager &diarizer, QString path,
                                                                    std::optional<int> expectedSpeakers,
                                                                    CancellationFlag cancellation,
                                                                    bool besideTranscription);
    // Stops the speakers told apart beside the transcription, if still running, and awaits them.
    static QCoro::Task<void> finishSpeakers(std::shared_ptr<Run> run);
    QCoro::Task<TranscriptionProviderPtr> startProvider(TranscriptionProviderPtr provider,
                                                        std::optional<QString> language);
    // Until `manager` has finished the load it runs (loaded, failed or given up by its watchdog),
    // at most prewarmWaitSeconds; at once when it runs none.
    static QCoro::Task<void> waitForWhisperPrewarm(WhisperModelManager &manager);
    TranscriptionProviderPtr makeWhisperProvider() const;
    void setState(State state);
    void forgetResultFile();

    Options m_options;
    State m_state;
    std::shared_ptr<Run> m_importTask;
    QString m_resultFile; // the .m4a the last successful import wrote
};

} // namespace murvane
