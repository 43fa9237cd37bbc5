// The system speech provider: finished chunk files recognised by pocketsphinx with an installed
// model, words grouped into sentence-like segments.
#pragma once

#include "MurvaneTranscription/ProviderWorker.h"
#include "MurvaneTranscription/TranscriptionProvider.h"

#include "MurvanePlatform/Speech/SpeechAssetInventory.h"
#include "MurvanePlatform/Speech/SpeechRecognizer.h"

#include <memory>
#include <mutex>
#include <span>

namespace murvane {

class SystemSpeechProvider final : public TranscriptionProvider
{
public:
    // One recognised word as the recognizer reports it, before punctuation is attached.
    struct RecognizerSegment
    {
        QString substring;
        double timestamp = 0;
        double duration = 0;
    };
    // The recognizer's best transcription of one file.
    struct Transcription
    {
        QString formattedString;
        QList<RecognizerSegment> segments;
    };
    struct TimedWord
    {
        QString text;
        double start = 0;
        double end = 0;
        friend bool operator==(const TimedWord &, const TimedWord &) = default;
    };

    static constexpr double pauseSeconds = 1.5;
    static constexpr double capitalPauseSeconds = 0.6;
    static constexpr double minimumEarlyEndSeconds = 3;
    static constexpr double longestSegmentSeconds = 20;
    // A fresh recognizer's normalisation has heard nothing yet: an empty first file is heard
    // once more after this pause.
    static constexpr double coldStartRetrySeconds = 2;

    explicit SystemSpeechProvider(Speech::SpeechAssetInventory &inventory = Speech::SpeechAssetInventory::shared());
    ~SystemSpeechProvider() override;

    bool isAvailable() const override;
    bool isWarmingUp() const override { return false; }
    QString displayName() const override { return QStringLiteral("System Speech"); }
    std::optional<QString> engineIdentifier() const override { return QStringLiteral("pocketsphinx"); }
    bool requiresExplicitLanguage() const override { return true; }
    // Only languages with an installed model: another language would be heard as English words.
    bool supportsLanguage(const QString &language) const override;
    QCoro::Task<void> start(std::optional<QString> language) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioFile(QString filePath, AudioChannel channel,
                                                              double audioStartTime,
                                                              ProgressCallback progressCallback = {},
                                                              CancellationFlag cancellation = {}) override;
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioSamples(std::vector<float> samples, QString source,
                                                                 AudioChannel channel, double audioStartTime,
                                                                 ProgressCallback progressCallback = {},
                                                                 CancellationFlag cancellation = {}) override;

    // Words with the punctuation the formatted text puts after them, on the recording's timeline.
    [[nodiscard]] static QList<TimedWord> wordTimings(const QString &text, const QList<RecognizerSegment> &segments,
                                                      double offset);
    // Sentence-like segments: cut at sentence ends, pauses and capitalised words once 3 s long,
    // and at 20 s in any case.
    [[nodiscard]] static QList<TranscriptSegment> buildSegments(const Transcription &transcription,
                                                                AudioChannel channel,
                                                                const std::optional<QString> &language,
                                                                double audioStartTime);

private:
    // One file's audio, from `samples` (run on the worker, once a recognizer is there), heard.
    QCoro::Task<QList<TranscriptSegment>> transcribe(std::function<std::vector<float>()> samples, QString source,
                                                     AudioChannel channel, double audioStartTime,
                                                     CancellationFlag cancellation);
    // The recognizer for files of this locale (from the start, or made and cached here).
    std::shared_ptr<Speech::SpeechRecognizer> fileRecognizer(const QString &locale);
    std::optional<Speech::SpeechModel> modelFor(const QString &locale) const;

    Speech::SpeechAssetInventory &m_inventory;
    mutable std::mutex m_lock;
    std::shared_ptr<Speech::SpeechRecognizer> m_recognizer;
    std::optional<QString> m_language;
    std::shared_ptr<Speech::SpeechRecognizer> m_cachedFileRecognizer;
    std::optional<QString> m_cachedFileRecognizerLocale;
    // False until a file gave words, or an empty first file was heard again, since creation or
    // the last stop. Read and written on the calling thread only.
    bool m_hasCompletedFirstTranscription = false;
    ProviderWorker m_worker;
};

// Samples handed over to a worker: the function gives them once, without a copy.
[[nodiscard]] std::function<std::vector<float>()> handedOver(std::vector<float> samples);

// Float samples as 16-bit integers, exactly undoing a decoder's conversion of 16-bit sources.
[[nodiscard]] std::vector<int16_t> int16Samples(const std::vector<float> &samples);

// Recognises 16 kHz mono audio with a recognizer, in pieces of 4096 samples, honouring a
// cancellation between pieces. Shared by the providers over pocketsphinx.
[[nodiscard]] QList<Speech::RecognitionResult> recognizeSamples(Speech::SpeechRecognizer &recognizer,
                                                                std::span<const int16_t> samples,
                                                                const CancellationFlag &cancellation,
                                                                const std::function<void(double)> &fedFraction = {});
// The same, the results going into `results` as they come, so that what was heard before a failure
// is kept by the caller.
void recognizeSamplesInto(QList<Speech::RecognitionResult> &results, Speech::SpeechRecognizer &recognizer,
                          std::span<const int16_t> samples, const CancellationFlag &cancellation,
                          const std::function<void(double)> &fedFraction = {});

} // namespace murvane
