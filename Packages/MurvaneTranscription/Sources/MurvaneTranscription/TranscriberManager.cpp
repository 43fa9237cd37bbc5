// Choosing, bridging and swapping transcription providers for one recording.
#include "MurvaneTranscription/TranscriberManager.h"

#include "MurvaneTranscription/SpeechAnalyzerProvider.h"
#include "MurvaneTranscription/SystemSpeechProvider.h"
#include "MurvaneTranscription/WhisperModelManager.h"
#include "MurvaneTranscription/WhisperProvider.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneLog/Log.h"

#include <algorithm>

namespace murvane {

namespace {

QString tierText(TranscriptionTier tier)
{
    return QString::number(TranscriptionTiers::rawValue(tier));
}

// What a failed provider start was: a warming-up answer or anything else.
struct StartFailure
{
    // True only for a `TranscriberError` of the warming-up kind; `start` still asks the provider
    // itself before it decides to wait.
    bool warmingUp = false;
    QString description;
};

// The cast works on a pointer, so an exception of another type gives null rather than throwing,
// and counts as an ordinary failure.
StartFailure describe(const std::exception &error)
{
    auto *transcriber = dynamic_cast<const TranscriberError *>(&error);
    return {transcriber && transcriber->kind() == TranscriberError::Kind::providerWarmingUp,
            localizedDescription(error)};
}

} // namespace

// The set is built on the first call and shared from then on. It is returned by non-const
// reference, so a change made to it holds for later callers too. Each factory makes a new provider
// object whenever it is called.
TranscriberManager::ProviderFactories &TranscriberManager::ProviderFactories::standard()
{
    // Whisper over the shared model manager: without the selected model it cannot start and the
    // registry goes on to the next provider.
    static ProviderFactories factories{
            [] { return std::make_shared<SpeechAnalyzerProvider>(); },
            [] { return std::make_shared<WhisperProvider>(WhisperModelManager::shared()); },
            [] { return std::make_shared<SystemSpeechProvider>(); },
    };
    return factories;
}

TranscriberManager::TranscriberManager(TranscriptionProviderOption userSelection, NotificationCenter &center)
    : m_userSelection(userSelection)
    , m_center(center)
{
}

TranscriberManager::~TranscriberManager() = default;

// The manager must be owned by a shared pointer: `installObservers` reaches it through
// `weak_from_this`, which would be empty otherwise, and no swap would ever run.
std::shared_ptr<TranscriberManager> TranscriberManager::create(TranscriptionProviderOption userSelection,
                                                               NotificationCenter &center)
{
    return std::shared_ptr<TranscriberManager>(new TranscriberManager(userSelection, center));
}

// The tier given here is a rank, not a kind of engine: an engine the user picked by name is
// registered as `system` whichever it is, and the others follow as fallbacks.
std::shared_ptr<TranscriberManager> TranscriberManager::withDefaultProviders(TranscriptionProviderOption userSelection,
                                                                             const ProviderFactories &factories,
                                                                             NotificationCenter &center)
{
    auto manager = create(userSelection, center);
    // A missing factory and a factory that returns null are both passed over, so the registry may
    // end up shorter than the choice suggests, or empty.
    const auto add = [&](const std::function<TranscriptionProviderPtr()> &factory, TranscriptionTier tier) {
        if (!factory)
            return;
        if (auto provider = factory())
            manager->registerProvider(std::move(provider), tier);
    };
    using T = TranscriptionTier;
    switch (userSelection) {
    case TranscriptionProviderOption::auto_:
        // The automatic choice puts the speech analyzer first only where it is the system's own
        // recognizer of high quality; here it is pocketsphinx, far behind Whisper, so the automatic
        // choice is Whisper when a model is installed and the system speech engine otherwise.
        add(factories.whisper, T::localWhisper);
        add(factories.systemSpeech, T::serverStreaming);
        break;
    case TranscriptionProviderOption::whisper:
        add(factories.whisper, T::system);
        add(factories.speechAnalyzer, T::localWhisper);
        add(factories.systemSpeech, T::serverStreaming);
        break;
    case TranscriptionProviderOption::systemSpeech:
        add(factories.systemSpeech, T::system);
        add(factories.whisper, T::localWhisper);
        break;
    case TranscriptionProviderOption::speechAnalyzer:
        add(factories.speechAnalyzer, T::system);
        add(factories.whisper, T::localWhisper);
        break;
    }
    return manager;
}

// The stable sort keeps providers of equal tier in the order they were registered. `start` walks a
// copy, so a provider registered while it runs is not tried until the next start.
void TranscriberManager::registerProvider(TranscriptionProviderPtr provider, TranscriptionTier tier)
{
    std::lock_guard lock(m_providerLock);
    m_providers.push_back({tier, std::move(provider)});
    std::stable_sort(m_providers.begin(), m_providers.end(),
                     [](const Entry &a, const Entry &b) { return a.tier < b.tier; });
}

// A copy is returned so that callers can call into the providers without holding the lock.
std::vector<TranscriberManager::Entry> TranscriberManager::providers() const
{
    std::lock_guard lock(m_providerLock);
    return m_providers;
}

// Providers are tried in tier order and the first to start becomes active. If one ranked before it
// is still loading, the started one is only a bridge and the result is `bridged`; if none started
// but one is loading, it is `warmingUp`. The lock is taken in short blocks, not across awaits or
// calls into providers.
QCoro::Task<TranscriberManager::StartResult> TranscriberManager::start(std::optional<QString> language)
{
    std::vector<Entry> registry;
    {
        std::lock_guard lock(m_providerLock);
        // A second call while a provider is active changes nothing, not even the language, and
        // answers `started`.
        if (m_activeProvider) {
            Log::warning("TranscriberManager.start called while already active");
            co_return StartResult::started();
        }
        registry = m_providers;
        // The outcome of an earlier run is cleared before the new one writes its own.
        m_didFallback = false;
        m_failedProviderName.reset();
    }

    QStringList names;
    for (const Entry &entry : registry)
        names << entry.provider->displayName() + QStringLiteral(" (tier ") + tierText(entry.tier) + QStringLiteral(")");
    Log::info(Log::message("TranscriberManager: user selected '", rawValue(m_userSelection),
                           "', registered providers: [", names.join(QStringLiteral(", ")),
                           "], language: ", language.value_or(QStringLiteral("auto"))));

    // The first provider found loading is the one waited for; later ones do not replace it, so the
    // better-ranked one wins.
    std::optional<Entry> waitingPrimary;
    TranscriptionProviderPtr started;
    std::optional<QString> failedFirst;
    for (size_t index = 0; index < registry.size(); ++index) {
        const Entry &entry = registry[index];
        const auto &provider = entry.provider;
        const QString name = provider->displayName();
        const QString tier = tierText(entry.tier);
        // Only the provider at the head of the registry is reported as failed. If the first and
        // second are both passed over and the third starts, the name kept is the first's.
        const auto leaveFirst = [&] {
            if (index == 0)
                failedFirst = name;
        };

        // A provider passed over for its language is not waited for either, even if it is loading,
        // since finishing the load would not add the language.
        if (language && !provider->supportsLanguage(*language)) {
            Log::info(Log::message("Skipping ", name, " (tier ", tier, ") \u2014 language '", *language,
                                   "' not in installed locale set"));
            leaveFirst();
            continue;
        }
        // `SystemSpeechProvider` requires a language, so with none given it is passed over here
        // and cannot serve as the bridge.
        if (!language && provider->requiresExplicitLanguage()) {
            Log::info(Log::message("Skipping ", name, " (tier ", tier,
                                   ") \u2014 needs explicit language, none supplied"));
            leaveFirst();
            continue;
        }
        // An unavailable provider is not started, but may be remembered as the one to wait for.
        // Here that happens only when no language was given and no earlier provider is being
        // waited for.
        if (!provider->isAvailable()) {
            Log::info(Log::message("Skipping ", name, " (tier ", tier,
                                   ") \u2014 provider reports !isAvailable (model not ready / unsupported hardware / "
                                   "insufficient memory)"));
            // Waited for only while its model really loads: a provider with nothing loading would
            // keep the recording waiting for ever.
            if (!language && !waitingPrimary && provider->isWarmingUp())
                waitingPrimary = entry;
            leaveFirst();
            continue;
        }

        std::optional<StartFailure> failure;
        auto starting = provider->start(language);
        try {
            co_await std::move(starting);
        } catch (const std::exception &error) {
            // The failure is carried out of the handler as a value, so one provider's exception
            // ends only its own turn and the loop goes on to the next.
            failure = describe(error);
        }
        if (!failure) {
            started = provider;
            break;
        }
        leaveFirst();
        // Both the error and the provider's present state must say it is loading. If the load
        // ended in between, no notification may be left to come, so it is treated as a plain
        // failure.
        if (failure->warmingUp && provider->isWarmingUp()) {
            if (!waitingPrimary)
                waitingPrimary = entry;
            Log::info(Log::message("Provider ", name, " is warming up, trying next as bridge..."));
        } else {
            Log::warning(
                    Log::message("Provider ", name, " failed to start: ", failure->description, ", trying next..."));
        }
    }

    {
        // Stored whatever the outcome; it is empty when the first provider started, and also when
        // the registry was empty.
        std::lock_guard lock(m_providerLock);
        m_failedProviderName = failedFirst;
    }

    if (started) {
        {
            std::lock_guard lock(m_providerLock);
            m_activeProvider = started;
        }
        if (waitingPrimary) {
            {
                // These are set before `installObservers` runs, because it reads the pending entry
                // and a swap that finds none returns without doing anything.
                std::lock_guard lock(m_providerLock);
                m_bridgeProvider = started;
                m_pendingPrimaryEntry = waitingPrimary;
                m_didFallback = true;
            }
            installObservers(language);
            const QString primaryName = waitingPrimary->provider->displayName();
            Log::info(Log::message("Transcription bridge started: ", started->displayName(), " (while ", primaryName,
                                   " warms up)"));
            co_return StartResult::bridged(primaryName);
        }
        // Something started, so the registry has a front. Any provider other than that one counts
        // as a fallback, whether the first failed or was merely passed over.
        if (started != registry.front().provider) {
            {
                std::lock_guard lock(m_providerLock);
                m_didFallback = true;
            }
            Log::info(Log::message("Transcription using fallback provider: ", started->displayName(),
                                   " (primary failed: ", failedFirst.value_or(QStringLiteral("unknown")), ")"));
            // A fallback gives the same result as a normal start; callers tell them apart by
            // `didFallback` and `failedProviderName`.
            co_return StartResult::started();
        }
        Log::info(Log::message("Transcription started with provider: ", started->displayName(), " (tier ",
                               tierText(registry.front().tier), ")"));
        co_return StartResult::started();
    }

    if (waitingPrimary) {
        {
            // No provider is active in this state, so `fileProvider` throws `providerWarmingUp`
            // until a swap succeeds.
            std::lock_guard lock(m_providerLock);
            m_pendingPrimaryEntry = waitingPrimary;
        }
        installObservers(language);
        const QString primaryName = waitingPrimary->provider->displayName();
        Log::warning(Log::message("No bridge provider available \u2014 will start ", primaryName, " when ready"));
        co_return StartResult::warmingUp(primaryName);
    }

    Log::warning("No transcription provider available \u2014 recording proceeds without transcription");
    co_return StartResult::noProvider();
}

// Call this after the pending entry is set. A notification leads to a task on the main thread that
// runs `swapBridgeToPrimary`, and the check at the end covers a load that finished before the
// observers were in place.
void TranscriberManager::installObservers(const std::optional<QString> &language)
{
    // The handlers hold the manager weakly: it keeps the observations itself, and a strong pointer
    // in them could keep it alive for ever.
    const std::weak_ptr<TranscriberManager> weak = weak_from_this();
    const auto swapSoon = [weak, language] {
        // Swaps run on the main thread, one task per notification.
        DispatchQueue::runOnMain(0, [weak, language] {
            // From here the detached task holds a strong pointer, so the manager lives until the
            // swap has ended. If it is already gone, nothing happens.
            if (auto manager = weak.lock())
                runDetached([manager, language]() -> QCoro::Task<void> {
                    auto swapping = manager->swapBridgeToPrimary(language);
                    co_await std::move(swapping);
                });
        });
    };
    // Either notification triggers a try, whichever provider is being waited for. If it came from
    // the other one, the start fails as still loading and the entry is put back.
    const auto handler = [swapSoon](const Notification &) { swapSoon(); };
    std::vector<NotificationCenter::Observation> observations;
    observations.push_back(
            m_center.addObserver(TranscriptionNotification::whisperPrewarmCompleted, nullptr, nullptr, handler));
    observations.push_back(
            m_center.addObserver(TranscriptionNotification::speechAnalyzerModelReady, nullptr, nullptr, handler));
    TranscriptionProviderPtr waited;
    {
        std::lock_guard lock(m_providerLock);
        for (auto &observation : observations)
            m_prewarmObservers.push_back(std::move(observation));
        if (m_pendingPrimaryEntry)
            waited = m_pendingPrimaryEntry->provider;
    }
    // The load may have ended while the bridge was starting: its notification then came before
    // anyone listened, and the recording would stay on the bridge to its end.
    if (waited && !waited->isWarmingUp()) {
        Log::info(Log::message(waited->displayName(), " stopped loading while the bridge started: trying it now"));
        // A notification may ask for a swap as well. The first swap takes the pending entry and
        // the second finds none, so the provider is not started twice for one wait.
        swapSoon();
    }
}

// The list is emptied under the lock but the observers are removed outside it, so the notification
// center is not called with the lock held. A second call finds an empty list and does nothing.
void TranscriberManager::removeObservers()
{
    std::vector<NotificationCenter::Observation> observers;
    {
        std::lock_guard lock(m_providerLock);
        observers.swap(m_prewarmObservers);
    }
    for (auto &observer : observers)
        observer.remove();
}

// The primary is started first and the bridge stopped only once that has worked, so a failed try
// leaves the bridge active. Failures to start are logged, not thrown; callers see the outcome in
// the manager's state.
QCoro::Task<void> TranscriberManager::swapBridgeToPrimary(std::optional<QString> language)
{
    Entry primary;
    TranscriptionProviderPtr bridge;
    {
        std::lock_guard lock(m_providerLock);
        if (!m_pendingPrimaryEntry)
            co_return;
        // Taking the entry out under the lock makes this the only swap working on it; another one
        // arriving during the awaits below returns at once.
        primary = *std::exchange(m_pendingPrimaryEntry, std::nullopt);
        bridge = m_bridgeProvider;
    }

    std::optional<QString> failure;
    auto starting = primary.provider->start(language);
    try {
        co_await std::move(starting);
    } catch (const std::exception &error) {
        failure = localizedDescription(error);
    }
    if (failure) {
        Log::warning(Log::message("Primary provider still not ready after notification: ", *failure));
        // Still loading: the entry goes back, unless another was set meanwhile, and the observers
        // stay, so the next notification tries again.
        if (primary.provider->isWarmingUp()) {
            std::lock_guard lock(m_providerLock);
            if (!m_pendingPrimaryEntry)
                m_pendingPrimaryEntry = primary;
            co_return;
        }
        // Its load has ended without a usable model: waiting longer would wait for ever. The bridge
        // (when there is one) simply stays the active provider.
        removeObservers();
        Log::warning(Log::message("Primary provider ", primary.provider->displayName(),
                                  " is no longer loading; giving up on it"));
        // The pending entry stays empty, so without a bridge `fileProvider` now throws
        // `providerUnavailable` instead of `providerWarmingUp`.
        co_return;
    }

    // There is no bridge when the recording began without a provider. The comparison keeps the
    // provider that has just been started from being stopped.
    if (bridge && bridge != primary.provider) {
        auto stopping = bridge->stop();
        co_await std::move(stopping);
    }
    {
        std::lock_guard lock(m_providerLock);
        m_activeProvider = primary.provider;
        m_bridgeProvider.reset();
        // The recording is now on the provider it waited for, so it no longer counts as a
        // fallback; `m_failedProviderName` keeps what `start` wrote.
        m_didFallback = false;
    }
    removeObservers();
    Log::info(Log::message("Swapped bridge to primary provider: ", primary.provider->displayName()));
    // The handler is copied under the lock and called after it is released, so it may call the
    // manager's getters, which take the same lock.
    std::function<void(const QString &)> handler;
    {
        std::lock_guard lock(m_providerLock);
        handler = m_onBridgeSwapped;
    }
    if (handler)
        handler(primary.provider->engineIdentifier().value_or(primary.provider->displayName()));
}

// Makes at most one try at the pending provider and does not wait for its load to end. With
// nothing active and nothing pending it returns false straight away.
QCoro::Task<bool> TranscriberManager::ensureActiveProvider(std::optional<QString> language)
{
    if (activeProvider())
        co_return true;
    auto swapping = swapBridgeToPrimary(language);
    co_await std::move(swapping);
    // The swap returns no result, so the state is read again to learn whether it worked.
    co_return activeProvider() != nullptr;
}

// The members are cleared before the first await, so calls made while the providers are stopping
// find no active provider, and a late notification finds no pending entry to start.
QCoro::Task<void> TranscriberManager::stop()
{
    TranscriptionProviderPtr active;
    TranscriptionProviderPtr bridge;
    {
        std::lock_guard lock(m_providerLock);
        active = std::exchange(m_activeProvider, nullptr);
        bridge = std::exchange(m_bridgeProvider, nullptr);
        m_pendingPrimaryEntry.reset();
    }
    removeObservers();
    // Each task is made before it is awaited (see docs/architecture.md on g++ 12 and coroutines).
    if (active) {
        auto stopping = active->stop();
        co_await std::move(stopping);
    }
    // While bridging, the active provider and the bridge are the same object, and without this
    // comparison it would be stopped twice.
    if (bridge && bridge != active) {
        auto stopping = bridge->stop();
        co_await std::move(stopping);
    }
}

// The two errors tell a caller whether trying again later makes sense: `providerWarmingUp` while a
// provider is pending, `providerUnavailable` when none is.
TranscriptionProviderPtr TranscriberManager::fileProvider() const
{
    TranscriptionProviderPtr provider;
    bool waiting = false;
    {
        std::lock_guard lock(m_providerLock);
        provider = m_activeProvider;
        waiting = m_pendingPrimaryEntry.has_value();
    }
    if (!provider) {
        if (waiting)
            throw TranscriberError::providerWarmingUp(QStringLiteral("no active provider"));
        throw TranscriberError::providerUnavailable();
    }
    return provider;
}

QCoro::Task<QList<TranscriptSegment>> TranscriberManager::transcribeAudioFile(QString filePath, AudioChannel channel,
                                                                              double audioStartTime,
                                                                              CancellationFlag cancellation)
{
    // The provider is chosen once and held by this coroutine, so a swap or stop during the file
    // neither changes it midway nor destroys it.
    const TranscriptionProviderPtr provider = fileProvider();
    // Never `co_return co_await`: g++ 12 corrupts the heap with a non-trivial result there.
    auto transcribing
            = provider->transcribeAudioFile(std::move(filePath), channel, audioStartTime, {}, std::move(cancellation));
    QList<TranscriptSegment> segments = co_await std::move(transcribing);
    co_return segments;
}

QCoro::Task<QList<TranscriptSegment>> TranscriberManager::transcribeAudioSamples(std::vector<float> samples,
                                                                                 QString source, AudioChannel channel,
                                                                                 double audioStartTime,
                                                                                 CancellationFlag cancellation)
{
    const TranscriptionProviderPtr provider = fileProvider();
    // The samples are moved along, not copied, and the empty braces mean that no progress is
    // passed on from the manager.
    auto transcribing = provider->transcribeAudioSamples(std::move(samples), std::move(source), channel,
                                                         audioStartTime, {}, std::move(cancellation));
    QList<TranscriptSegment> segments = co_await std::move(transcribing);
    co_return segments;
}

// Without an active provider the buffer is dropped silently, unlike the file calls, which throw;
// live audio that arrives while a provider is still loading is not kept for it.
QCoro::Task<void> TranscriberManager::appendSampleBuffer(AudioSampleBuffer buffer, AudioChannel channel)
{
    if (auto provider = activeProvider()) {
        auto appending = provider->appendSampleBuffer(std::move(buffer), channel);
        co_await std::move(appending);
    }
}

QCoro::Task<void> TranscriberManager::appendBuffer(PCMBuffer buffer, AudioChannel channel)
{
    if (auto provider = activeProvider()) {
        auto appending = provider->appendBuffer(std::move(buffer), channel);
        co_await std::move(appending);
    }
}

// Null when nothing is active. The stream is that of the provider active now, so after a swap it
// has to be asked for again.
std::shared_ptr<TranscriptSegmentStream> TranscriberManager::segments() const
{
    if (auto provider = activeProvider())
        return provider->segments();
    return nullptr;
}

TranscriptionProviderPtr TranscriberManager::activeProvider() const
{
    std::lock_guard lock(m_providerLock);
    return m_activeProvider;
}

std::optional<QString> TranscriberManager::activeProviderName() const
{
    if (auto provider = activeProvider())
        return provider->displayName();
    return std::nullopt;
}

std::optional<QString> TranscriberManager::activeEngineIdentifier() const
{
    if (auto provider = activeProvider())
        return provider->engineIdentifier();
    return std::nullopt;
}

std::optional<ClientTranscriptionEngine> TranscriberManager::activeEngine() const
{
    const auto identifier = activeEngineIdentifier();
    if (!identifier)
        return std::nullopt;
    return ClientTranscriptionEngines::engineForIdentifier(identifier);
}

// Before anything is active this is a forecast: the first provider in tier order that is
// available. The language is not considered, so `start` may settle on another one.
std::optional<ClientTranscriptionEngine> TranscriberManager::expectedEngine() const
{
    if (auto engine = activeEngine())
        return engine;
    for (const Entry &entry : providers()) {
        if (entry.provider->isAvailable())
            return ClientTranscriptionEngines::engineForIdentifier(entry.provider->engineIdentifier());
    }
    return std::nullopt;
}

// True from a bridged start until the swap or `stop`. It stays true when the primary is given up,
// as the bridge then carries the recording to its end, and is false while a provider is awaited
// with no bridge.
bool TranscriberManager::isUsingBridge() const
{
    std::lock_guard lock(m_providerLock);
    return m_bridgeProvider != nullptr;
}

// Also true while a bridge runs, and set back to false once the swap succeeds.
bool TranscriberManager::didFallback() const
{
    std::lock_guard lock(m_providerLock);
    return m_didFallback;
}

std::optional<QString> TranscriberManager::failedProviderName() const
{
    std::lock_guard lock(m_providerLock);
    return m_failedProviderName;
}

// The handler is looked up when a swap completes, so one set afterwards is not told of that swap.
// Setting another replaces the first.
void TranscriberManager::setOnBridgeSwapped(std::function<void(const QString &)> handler)
{
    std::lock_guard lock(m_providerLock);
    m_onBridgeSwapped = std::move(handler);
}

} // namespace murvane
