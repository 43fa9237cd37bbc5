// The Whisper transcription provider: finished chunk and imported files through the on-device
// Whisper recognizer that the model manager keeps loaded, and the filter of its results.
#pragma once

#include "MurvaneTranscription/TranscriptionProvider.h"
#include "MurvaneTranscription/VADFilter.h"

#include <MurvaneWhisper/WhisperRecognizer.h>

#include <QSet>

#include <functional>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace murvane {

class WhisperModelManager;

class WhisperProvider : public TranscriptionProvider, public std::enable_shared_from_this<WhisperProvider>
{
public:
    static constexpr double sampleRate = 16000;
    static constexpr double progressWindowSeconds = 30;
    static constexpr qint64 memoryFloorBytes = 536870912; // left over for one transcription
    static constexpr qint64 availabilityMemoryBytes = 4294967295; // physical memory must exceed it

    explicit WhisperProvider(WhisperModelManager &modelManager);

    bool isAvailable() const override;
    bool isWarmingUp() const override;
    QString displayName() const override;
    std::optional<QString> engineIdentifier() const override;
    bool requiresExplicitLanguage() const override { return false; }
    bool supportsLanguage(const QString &) const override { return true; }
    QCoro::Task<void> start(std::optional<QString> language) override;
    QCoro::Task<void> stop() override;
    // Once stopped: the model is freed now where nothing else uses it (WhisperModelManager::
    // releaseNowIfUnused), not after the manager's quiet spell. Main thread.
    void releaseModelIfUnused();
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioFile(QString filePath, AudioChannel channel,
                                                              double audioStartTime,
                                                              ProgressCallback progressCallback = {},
                                                              CancellationFlag cancellation = {}) override;
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioSamples(std::vector<float> samples, QString source,
                                                                 AudioChannel channel, double audioStartTime,
                                                                 ProgressCallback progressCallback = {},
                                                                 CancellationFlag cancellation = {}) override;

    const std::shared_ptr<whisper::WhisperRecognizer> &loadedRecognizer() const { return m_loadedRecognizer; }
    // The manager whose recognizer the provider uses (and whose load a warming-up start began).
    WhisperModelManager &modelManager() const { return m_modelManager; }
    const std::optional<QString> &languageHint() const { return m_languageHint; }
    whisper::DecodingOptions decodingOptions() const;

    // The file's audio as 16 kHz mono float samples, decoded into a private file in `folder` and
    // read from it a stretch at a time. Throws the reader's error for a file that cannot be opened,
    // TranscriberError::audioConversionFailed for one that cannot be decoded, and
    // TranscriberError::recognitionFailed naming the reason for one damaged part of the way or a
    // folder whose disk is full.
    static std::shared_ptr<const whisper::SampleSource> openAudioSamples(const QString &filePath,
                                                                         const QString &folder);
    // Where an import's decoded samples are kept while it is transcribed: the application's cache.
    static QString sampleFolder();

    // Whether the audio under a segment holds speech (times are the file's own).
    using SpeechUnder = std::function<bool(const whisper::TranscriptionSegment &)>;

    // The result filter: drops unreliable segments, special tokens, non-speech tags, hallucinated
    // phrases and the quotation marks Whisper wraps a turn in (from the text and its words), and
    // shifts every time by `audioStartTime`. A segment that is only
    // something people say in a meeting ("thank you", "okay", "bye") is kept where `speechUnder`
    // hears speech under it; without `speechUnder` every hallucinated phrase is dropped.
    static QList<TranscriptSegment> filterResults(const std::vector<whisper::TranscriptionResult> &results,
                                                  AudioChannel channel, double audioStartTime, const QString &fileName,
                                                  qint64 sampleCount, const SpeechUnder &speechUnder = {});
    static bool isHallucination(const QString &text);
    // Whether a segment whose text repeats a phrase (`hasRepeatedPhrases`) shows the decoding
    // looped: a low average log-probability, or more words than its time can hold (its timestamps
    // stopped advancing). A phrase said three times at the pace of speech and heard with
    // confidence is what was said.
    static bool looped(const whisper::TranscriptionSegment &segment);
    // True when the text is taken for a hallucination only because it is (mostly) one of the
    // phrases a speaker says as a turn of its own, not a caption line or a loop.
    static bool isSpokenPhrase(const QString &text);
    // Speech under a segment of the file's samples: a confident segment, voice energy in its
    // stretch (`vad`), and the recognizer hearing speech in that stretch alone. A recognizer that
    // fails counts as no speech.
    static SpeechUnder speechUnder(const whisper::WhisperRecognizer &recognizer,
                                   std::shared_ptr<const whisper::SampleSource> samples, const VADFilter &vad);
    // The provider's voice-activity filter settings.
    static VADFilter::Config vadConfig();

    // Where a transcription's samples hold speech: sample ranges [from, to), in order. With one set,
    // only those are decoded (with what lies less than a window around and between them): audio
    // without speech is not heard at all, and a window's worth of silence between two turns is
    // skipped. Without one, any voice energy (`vadConfig`) sends the whole audio to the recognizer.
    // One for the whole program, set at its start; any thread may read it.
    using SpeechFinder = std::function<std::vector<std::pair<size_t, size_t>>(const whisper::SampleSource &)>;
    static void setSpeechFinder(SpeechFinder finder);
    static SpeechFinder speechFinder();
    // Of `size` samples whose speech lies in `speech`: the stretches decoded. Each run of speech
    // widened by `speechMarginSeconds` on either side; runs less than a window apart heard as one;
    // the first stretch from the start when it begins within a window of it (that window is
    // decoded anyway, and its words keep the hearing's own windows). Nothing when there is no speech.
    static constexpr double speechMarginSeconds = 1.0;
    static std::vector<std::pair<size_t, size_t>> decodedStretches(const std::vector<std::pair<size_t, size_t>> &speech,
                                                                   size_t size);
    static bool hasRepeatedPhrases(const QString &text, int ngramSize, int minRepeats);
    static std::optional<QList<WordTimingInfo>> wordTimings(const whisper::TranscriptionSegment &segment,
                                                            double offset);
    static const QSet<QString> &hallucinationPhrases();

    // Physical memory and the process's resident size, in bytes; replaceable by tests.
    struct MemoryReadings
    {
        std::function<qint64()> physicalMemory;
        std::function<std::optional<qint64>()> residentSize;
        static MemoryReadings &current();
    };

private:
    QCoro::Task<QList<TranscriptSegment>> transcribeWith(std::shared_ptr<whisper::WhisperRecognizer> recognizer,
                                                         std::shared_ptr<const whisper::SampleSource> samples,
                                                         QString source, AudioChannel channel, double audioStartTime,
                                                         ProgressCallback progressCallback,
                                                         CancellationFlag cancellation);

    WhisperModelManager &m_modelManager;
    VADFilter m_vadFilter;
    std::shared_ptr<whisper::WhisperRecognizer> m_loadedRecognizer;
    std::optional<QString> m_languageHint;
};

} // namespace murvane
