// The transcriber manager: picks the provider that serves one recording, bridges while a preferred
// provider warms up, and forwards chunk-file transcription to the active provider.
#pragma once

#include "MurvaneTranscription/TranscriptionProvider.h"
#include "MurvaneTranscription/TranscriptionTypes.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace murvane {

namespace TranscriptionNotification {
// Posted after every successful load of a Whisper recognizer.
inline const QString whisperPrewarmCompleted = QStringLiteral("WhisperPrewarmCompleted");
// Posted after a successful install of a speech-analyzer model.
inline const QString speechAnalyzerModelReady = QStringLiteral("SpeechAnalyzerModelReady");
} // namespace TranscriptionNotification

class TranscriberManager : public std::enable_shared_from_this<TranscriberManager>
{
public:
    struct StartResult
    {
        enum class Kind { bridged, warmingUp, started, noProvider };
        Kind kind = Kind::noProvider;
        // bridged, warmingUp: the display name of the primary that warms up.
        QString name;

        static StartResult bridged(QString name) { return {Kind::bridged, std::move(name)}; }
        static StartResult warmingUp(QString name) { return {Kind::warmingUp, std::move(name)}; }
        static StartResult started() { return {Kind::started, {}}; }
        static StartResult noProvider() { return {Kind::noProvider, {}}; }
        friend bool operator==(const StartResult &, const StartResult &) = default;
    };

    struct Entry
    {
        TranscriptionTier tier;
        TranscriptionProviderPtr provider;
    };

    // How the providers of the default registry are made; an empty factory leaves that provider
    // out. The standard ones make the speech analyzer, Whisper over the shared model manager and
    // system speech.
    struct ProviderFactories
    {
        std::function<TranscriptionProviderPtr()> speechAnalyzer;
        std::function<TranscriptionProviderPtr()> whisper;
        std::function<TranscriptionProviderPtr()> systemSpeech;

        // The factories the application uses.
        static ProviderFactories &standard();
    };

    // An empty registry. `center` is the centre whose readiness notifications trigger a swap.
    [[nodiscard]] static std::shared_ptr<TranscriberManager>
    create(TranscriptionProviderOption userSelection, NotificationCenter &center = NotificationCenter::defaultCenter());
    // The registry of the user's choice, in its order of trial:
    //   auto: Whisper (localWhisper), system speech (serverStreaming)
    //   whisper: Whisper (system), speech analyzer (localWhisper), system speech (serverStreaming)
    //   systemSpeech: system speech (system), Whisper (localWhisper)
    //   speechAnalyzer: speech analyzer (system), Whisper (localWhisper)
    [[nodiscard]] static std::shared_ptr<TranscriberManager>
    withDefaultProviders(TranscriptionProviderOption userSelection,
                         const ProviderFactories &factories = ProviderFactories::standard(),
                         NotificationCenter &center = NotificationCenter::defaultCenter());

    ~TranscriberManager();
    TranscriberManager(const TranscriberManager &) = delete;
    TranscriberManager &operator=(const TranscriberManager &) = delete;

    TranscriptionProviderOption userSelection() const { return m_userSelection; }
    // Adds a provider; the registry stays sorted by tier, equal tiers in registration order.
    void registerProvider(TranscriptionProviderPtr provider, TranscriptionTier tier);
    [[nodiscard]] std::vector<Entry> providers() const;

    // Chooses and starts a provider. Never fails.
    QCoro::Task<StartResult> start(std::optional<QString> language);
    // Stops whatever runs and forgets the bridge and the waiting primary.
    QCoro::Task<void> stop();
    // Tries to start the waiting primary in place of the bridge.
    QCoro::Task<void> swapBridgeToPrimary(std::optional<QString> language);
    // True at once when a provider is active; otherwise tries the swap and tells whether a provider
    // is active afterwards.
    QCoro::Task<bool> ensureActiveProvider(std::optional<QString> language);

    // The active provider's file transcription (its failures unchanged). Without an active
    // provider: providerWarmingUp("no active provider") while a primary really warms up, else
    // providerUnavailable, so that callers stop waiting for a provider that will not come.
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioFile(QString filePath, AudioChannel channel,
                                                              double audioStartTime,
                                                              CancellationFlag cancellation = {});
    // The same for audio decoded already (mono, at TranscriptionProvider::samplesRate) from `source`.
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioSamples(std::vector<float> samples, QString source,
                                                                 AudioChannel channel, double audioStartTime,
                                                                 CancellationFlag cancellation = {});

    // Live audio to the active provider; nothing without one.
    QCoro::Task<void> appendSampleBuffer(AudioSampleBuffer buffer, AudioChannel channel);
    QCoro::Task<void> appendBuffer(PCMBuffer buffer, AudioChannel channel);
    // The active provider's live segments; null when nothing is active.
    [[nodiscard]] std::shared_ptr<TranscriptSegmentStream> segments() const;

    [[nodiscard]] std::optional<QString> activeProviderName() const;
    [[nodiscard]] std::optional<QString> activeEngineIdentifier() const;
    [[nodiscard]] std::optional<ClientTranscriptionEngine> activeEngine() const;
    // The engine a recording is expected to use, known before any start.
    [[nodiscard]] std::optional<ClientTranscriptionEngine> expectedEngine() const;
    [[nodiscard]] TranscriptionProviderPtr activeProvider() const;
    [[nodiscard]] bool isUsingBridge() const;
    [[nodiscard]] bool didFallback() const;
    [[nodiscard]] std::optional<QString> failedProviderName() const;

    // Called after a successful swap with the new primary's engine identifier (its display name
    // when it has none). Called on the thread that ran the swap (the main thread for swaps that a
    // notification started).
    void setOnBridgeSwapped(std::function<void(const QString &)> handler);

private:
    TranscriberManager(TranscriptionProviderOption userSelection, NotificationCenter &center);
    // The active provider, for a file; throws as `transcribeAudioFile` says without one.
    TranscriptionProviderPtr fileProvider() const;
    void installObservers(const std::optional<QString> &language);
    void removeObservers();

    const TranscriptionProviderOption m_userSelection;
    NotificationCenter &m_center;

    mutable std::mutex m_providerLock;
    std::vector<Entry> m_providers;
    TranscriptionProviderPtr m_activeProvider;
    TranscriptionProviderPtr m_bridgeProvider;
    std::optional<Entry> m_pendingPrimaryEntry;
    std::vector<NotificationCenter::Observation> m_prewarmObservers;
    bool m_didFallback = false;
    std::optional<QString> m_failedProviderName;
    std::function<void(const QString &)> m_onBridgeSwapped;
};

} // namespace murvane
