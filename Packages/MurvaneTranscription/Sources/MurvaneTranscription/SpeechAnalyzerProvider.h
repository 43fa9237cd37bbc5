// The speech-analyzer provider: our streaming recognizer over pocketsphinx's incremental decoder,
// one per audio channel for live audio, loaded with the channel's first audio (partial hypotheses
// are volatile results, utterance ends final ones), and a fresh one per file for chunk files.
#pragma once

#include "MurvaneTranscription/ProviderWorker.h"
#include "MurvaneTranscription/TranscriptionProvider.h"

#include "MurvanePlatform/Speech/SpeechAssetInventory.h"
#include "MurvanePlatform/Speech/SpeechRecognizer.h"

#include <QSet>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace murvane {

class SpeechAnalyzerModelManager;

class SpeechAnalyzerProvider final : public TranscriptionProvider,
                                     public std::enable_shared_from_this<SpeechAnalyzerProvider>
{
public:
    static constexpr size_t filePieceFrames = 4096;

    // `modelManager` is the manager the background model install goes through (the shared one
    // when null).
    explicit SpeechAnalyzerProvider(Speech::SpeechAssetInventory &inventory = Speech::SpeechAssetInventory::shared(),
                                    SpeechAnalyzerModelManager *modelManager = nullptr);
    ~SpeechAnalyzerProvider() override;

    bool isAvailable() const override;
    // While the background model install that a start began is running.
    bool isWarmingUp() const override { return m_downloadRunning.load(); }
    QString displayName() const override { return QStringLiteral("Speech Analyzer"); }
    std::optional<QString> engineIdentifier() const override { return QStringLiteral("pocketsphinx_streaming"); }
    bool requiresExplicitLanguage() const override { return true; }
    bool supportsLanguage(const QString &language) const override;
    QCoro::Task<void> start(std::optional<QString> language) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> appendSampleBuffer(AudioSampleBuffer buffer, AudioChannel channel) override;
    QCoro::Task<void> appendBuffer(PCMBuffer buffer, AudioChannel channel) override;
    std::shared_ptr<TranscriptSegmentStream> segments() override;
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioFile(QString filePath, AudioChannel channel,
                                                              double audioStartTime,
                                                              ProgressCallback progressCallback = {},
                                                              CancellationFlag cancellation = {}) override;
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioSamples(std::vector<float> samples, QString source,
                                                                 AudioChannel channel, double audioStartTime,
                                                                 ProgressCallback progressCallback = {},
                                                                 CancellationFlag cancellation = {}) override;

    [[nodiscard]] bool isRunning() const { return m_isRunning.load(); }
    [[nodiscard]] std::optional<QString> reservedLocale() const;

    // One-channel 16-bit audio: 16-bit input unchanged, 32-bit floats converted (x >= 1 or NaN
    // gives 32767, else max(x, -1) * 32767 truncated); anything else gives nothing.
    [[nodiscard]] static std::optional<PCMBuffer> int16MonoBuffer(const PCMBuffer &buffer);
    // A recognizer result as a segment, all times shifted by `offset`.
    [[nodiscard]] static TranscriptSegment segment(const Speech::RecognitionResult &result, double offset,
                                                   AudioChannel channel, const QString &languageCode);

private:
    struct ChannelState;
    // The worker is kept apart from the state its jobs hold, so that a job dropping the last hold of
    // the state never destroys the worker it runs on.
    struct ChannelEntry
    {
        std::shared_ptr<ChannelState> state;
        std::shared_ptr<ProviderWorker> worker;
    };

    // Chooses and reserves the locale that serves the requested one. Throws
    // TranscriberStartError::localeNotSupported or TranscriberError::providerWarmingUp.
    QString validateLocale(const QString &requested);
    void startBackgroundDownload();
    // The channel's entry, made with its recognizer's load queued on its worker the first time;
    // nothing once stopped.
    std::optional<ChannelEntry> channelEntry(AudioChannel channel);
    // One file's audio, from `samples` (run on the file worker), heard by a recognizer of its own.
    QCoro::Task<QList<TranscriptSegment>> transcribe(std::function<std::vector<float>()> samples, QString source,
                                                     AudioChannel channel, double audioStartTime,
                                                     ProgressCallback progressCallback, CancellationFlag cancellation);

    Speech::SpeechAssetInventory &m_inventory;
    SpeechAnalyzerModelManager *m_modelManager;
    std::atomic<bool> m_isRunning{false};
    std::atomic<bool> m_downloadRunning{false};
    std::atomic<int> m_downloadGeneration{0};

    mutable std::mutex m_lock; // channel states, the stream and the reserved locale
    std::map<AudioChannel, ChannelEntry> m_channelStates;
    std::shared_ptr<TranscriptSegmentStream> m_segments;
    std::optional<QString> m_reservedLocale;

    mutable std::mutex m_cacheLock;
    QSet<QString> m_cachedSupportedLocaleIds;

    ProviderWorker m_fileWorker;
};

} // namespace murvane
