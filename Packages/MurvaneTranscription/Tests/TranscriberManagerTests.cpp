// The transcriber manager: choice of provider, bridge and swap, fallbacks and file transcription.
#include "FakeProvider.h"

#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneTestSupport/Printers.h"
#include "MurvaneTestSupport/RunTask.h"
#include "MurvaneTranscription/TranscriberManager.h"
#include "MurvaneTranscription/WhisperModelManager.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;
using Result = TranscriberManager::StartResult;
using Outcome = FakeProvider::StartOutcome;

namespace {

// Gives each test its own notification centre and log. The managers under test listen on that
// centre, so a test can post a load's end itself and count who is still listening.
class TranscriberManagerTest : public ::testing::Test
{
protected:
    std::shared_ptr<FakeProvider> provider(const QString &name, const char *identifier = nullptr)
    {
        // Without an identifier the provider has none at all, which is not the same as an empty
        // one.
        return std::make_shared<FakeProvider>(name, identifier ? std::optional<QString>(identifier) : std::nullopt);
    }
    std::shared_ptr<TranscriberManager> manager(TranscriptionProviderOption option = TranscriptionProviderOption::auto_)
    {
        return TranscriberManager::create(option, center);
    }
    // Lets the queued swap of a notification run.
    static void settle()
    {
        // Several passes, because a swap goes through asynchronous starts and stops, and what one
        // pass runs may queue work for the next.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Nothing waits for a model load any more: the manager has left the notifications, and another
    // prewarm starts the provider no more.
    void expectNothingWaits(FakeProvider &waited)
    {
        // Counts the observers of every manager on this centre, so it can only be called while no
        // other manager in the test is waiting.
        EXPECT_EQ(center.observerCount(), 0);
        // Taken before the post, as the provider may rightly have been started several times by
        // now; only a further start is wrong.
        const int starts = waited.starts;
        center.post(TranscriptionNotification::whisperPrewarmCompleted);
        settle();
        EXPECT_EQ(waited.starts, starts);
    }

    NotificationCenter center;
    LogCapture log;
};

} // namespace

TEST_F(TranscriberManagerTest, AutoWithoutLanguageWaitsForALoadingWhisperAndSwapsOnItsNotification)
{
    auto analyzer = provider("Speech Analyzer", "pocketsphinx_streaming");
    // With no language given, a provider that needs one is passed over and not started. That rules
    // out both pocketsphinx providers and leaves no bridge while Whisper loads.
    analyzer->needsLanguage = true;
    auto whisper = provider("Whisper · base", "whisper_base");
    whisper->startOutcome = Outcome::warmingUp;
    // Two separate settings: what a start answers, and whether a load is really running. The
    // manager waits only when the load is running.
    whisper->warming = true;
    auto system = provider("System Speech", "pocketsphinx");
    system->needsLanguage = true;

    auto m = manager();
    // Registered in reverse on purpose. The tier sets the order, not the registration: the
    // analyzer comes last here but is still named below as the first provider that failed.
    m->registerProvider(system, TranscriptionTier::serverStreaming);
    m->registerProvider(whisper, TranscriptionTier::localWhisper);
    m->registerProvider(analyzer, TranscriptionTier::system);

    EXPECT_EQ(runTask(m->start(std::nullopt)), Result::warmingUp("Whisper · base"));
    EXPECT_FALSE(m->activeProvider());
    EXPECT_EQ(analyzer->starts + system->starts, 0);
    EXPECT_EQ(m->failedProviderName(), QString("Speech Analyzer"));
    // The file is refused while the manager waits, as no provider is active to take it.
    EXPECT_THROW(runTask(m->transcribeAudioFile("/x.m4a", AudioChannel::microphone, 0)), TranscriberError);

    // The provider must be able to start before the notification goes out, because the swap starts
    // it again and does not rely on the notification alone.
    whisper->startOutcome = Outcome::succeed;
    whisper->warming = false;
    center.post(TranscriptionNotification::whisperPrewarmCompleted);
    settle();
    EXPECT_EQ(m->activeProvider(), whisper);
    EXPECT_EQ(m->activeEngine(), ClientTranscriptionEngine::whisperBase);
    // After the swap the manager no longer listens, so a second notification cannot start Whisper
    // again in the middle of a recording.
    expectNothingWaits(*whisper);
    EXPECT_EQ(m->activeProvider(), whisper);
}

TEST_F(TranscriberManagerTest, FirstProviderStartsWithoutFallback)
{
    auto analyzer = provider("Speech Analyzer", "pocketsphinx_streaming");
    auto m = manager();
    m->registerProvider(analyzer, TranscriptionTier::system);
    m->registerProvider(provider("System Speech"), TranscriptionTier::serverStreaming);
    // Only the first provider is needed: it starts, so neither the fallback flag nor a failed name
    // is set.
    EXPECT_EQ(runTask(m->start(QString("en-US"))), Result::started());
    EXPECT_FALSE(m->didFallback());
    EXPECT_FALSE(m->failedProviderName());
    EXPECT_EQ(m->activeProviderName(), QString("Speech Analyzer"));
    EXPECT_TRUE(log.texts().contains("Transcription started with provider: Speech Analyzer (tier 1)"));
    // The list is logged in tier order with the tiers as numbers, system being 1 and
    // serverStreaming 3.
    EXPECT_TRUE(log.texts().contains("TranscriberManager: user selected 'auto', registered providers: [Speech Analyzer "
                                     "(tier 1), System Speech (tier 3)], language: en-US"));
}

TEST_F(TranscriberManagerTest, SkippedOrFailingFirstEntryGivesAFallback)
{
    struct Case
    {
        const char *name;
        // Spoils the first provider before it is registered; the second is left as it was.
        std::function<void(FakeProvider &)> breakFirst;
        const char *logLine;
    };
    // The first two rows are skipped without a start, the last two fail in the start itself. All
    // four must end with the second provider running, and differ only in the reason that is
    // logged.
    const Case cases[] = {
            {"unavailable", [](FakeProvider &p) { p.available = false; },
             "Skipping First (tier 1) \u2014 provider reports !isAvailable (model not ready / unsupported hardware / "
             "insufficient memory)"},
            {"language", [](FakeProvider &p) { p.languages = {"de"}; },
             "Skipping First (tier 1) \u2014 language 'en' not in installed locale set"},
            {"start fails", [](FakeProvider &p) { p.startOutcome = Outcome::fail; },
             "Provider First failed to start: No transcription provider is available, trying next..."},
            // A warming-up answer from a provider with no load running is a plain failure.
            {"warming without load", [](FakeProvider &p) { p.startOutcome = Outcome::warmingUp; },
             "Provider First failed to start: Provider 'First' is still warming up, trying next..."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto first = provider("First");
        c.breakFirst(*first);
        auto second = provider("Second");
        auto m = manager();
        m->registerProvider(first, TranscriptionTier::system);
        m->registerProvider(second, TranscriptionTier::localWhisper);
        // The result is "started" and not "bridged": the first provider has no load running, so
        // there is nothing to swap back to later.
        EXPECT_EQ(runTask(m->start(QString("en"))), Result::started());
        EXPECT_EQ(m->activeProvider(), second);
        // Fallback and bridge are different states. A fallback stays for the whole run, while a
        // bridge stands in for a primary that is still loading.
        EXPECT_TRUE(m->didFallback());
        EXPECT_FALSE(m->isUsingBridge());
        EXPECT_EQ(m->failedProviderName(), QString("First"));
        EXPECT_TRUE(log.texts().contains(c.logLine)) << log.texts().join("\n").toStdString();
        EXPECT_TRUE(log.texts().contains("Transcription using fallback provider: Second (primary failed: First)"));
    }
}

TEST_F(TranscriberManagerTest, BridgeRunsWhileThePrimaryWarmsUpAndIsStoppedByTheSwap)
{
    auto primary = provider("Whisper · base", "whisper_base");
    primary->startOutcome = Outcome::warmingUp;
    primary->warming = true;
    auto bridge = provider("System Speech", "pocketsphinx");
    auto m = manager();
    // The tiers only give the order here: the Whisper fake is the primary because system is tier
    // 1.
    m->registerProvider(primary, TranscriptionTier::system);
    m->registerProvider(bridge, TranscriptionTier::localWhisper);
    QStringList swapped;
    m->setOnBridgeSwapped([&](const QString &identifier) { swapped << identifier; });

    // The result names the provider being waited for, not the bridge that is running.
    EXPECT_EQ(runTask(m->start(QString("en"))), Result::bridged("Whisper · base"));
    EXPECT_TRUE(m->isUsingBridge());
    EXPECT_TRUE(m->didFallback());
    EXPECT_EQ(m->activeProvider(), bridge);

    // A notification while the load still runs: the bridge keeps running, the primary keeps waiting
    // (its own notification below still swaps it in).
    center.post(TranscriptionNotification::speechAnalyzerModelReady);
    settle();
    // A notification is only a reason to look again. The primary still reports a running load, so
    // nothing is swapped and the bridge is not stopped.
    EXPECT_EQ(m->activeProvider(), bridge);
    EXPECT_EQ(bridge->stops, 0);

    // From here a start succeeds and no load runs, so the next notification finds the primary
    // ready.
    primary->startOutcome = Outcome::succeed;
    primary->warming = false;
    center.post(TranscriptionNotification::whisperPrewarmCompleted);
    settle();
    EXPECT_EQ(m->activeProvider(), primary);
    EXPECT_FALSE(m->isUsingBridge());
    EXPECT_FALSE(m->didFallback());
    // Stopped exactly once: the swap ends the bridge, and nothing stops it again afterwards.
    EXPECT_EQ(bridge->stops, 1);
    // The callback runs once and gets the engine identifier, not the display name.
    EXPECT_EQ(swapped, QStringList{"whisper_base"});
    EXPECT_TRUE(log.texts().contains("Swapped bridge to primary provider: Whisper · base"));
}

TEST_F(TranscriberManagerTest, PrimaryThatFinishedLoadingWhileTheBridgeStartedIsSwappedIn)
{
    auto primary = provider("Whisper · tiny", "whisper_tiny");
    primary->startOutcome = Outcome::warmingUp;
    primary->warming = true;
    auto bridge = provider("System Speech", "pocketsphinx");
    // The model's load ends (and says so) while the bridge is still starting: nobody listens yet.
    bridge->whileStarting = [&] {
        // The state changes before the post, as in a real load, and the post reaches nobody. The
        // manager must therefore check the primary again once the bridge is up, or it would wait
        // for a notification that has already gone by.
        primary->startOutcome = Outcome::succeed;
        primary->warming = false;
        center.post(TranscriptionNotification::whisperPrewarmCompleted);
    };
    auto m = manager();
    m->registerProvider(primary, TranscriptionTier::system);
    m->registerProvider(bridge, TranscriptionTier::localWhisper);
    QStringList swapped;
    m->setOnBridgeSwapped([&](const QString &identifier) { swapped << identifier; });

    // The start still reports a bridge, because the primary had answered "warming up" before the
    // bridge was tried. The swap follows when the queued work runs.
    EXPECT_EQ(runTask(m->start(QString("en"))), Result::bridged("Whisper · tiny"));
    settle();
    EXPECT_EQ(m->activeProvider(), primary) << "the recording stayed on the bridge after the model had loaded";
    EXPECT_FALSE(m->isUsingBridge());
    EXPECT_EQ(bridge->stops, 1);
    EXPECT_EQ(swapped, QStringList{"whisper_tiny"});
    // The primary is in, so the manager must not go on listening for a load that has ended.
    EXPECT_EQ(center.observerCount(), 0);
}

TEST_F(TranscriberManagerTest, PrimaryWhoseLoadEndedWithoutAModelIsGivenUp)
{
    auto primary = provider("Whisper · base", "whisper_base");
    primary->startOutcome = Outcome::warmingUp;
    primary->warming = true;
    auto m = manager();
    m->registerProvider(primary, TranscriptionTier::system);
    // No second provider is registered, so there is no bridge and the manager only waits.
    EXPECT_EQ(runTask(m->start(std::nullopt)), Result::warmingUp("Whisper · base"));

    // The load fails: the provider still answers "warming up" but nothing loads any more.
    primary->warming = false;
    // No notification tells the manager that the load failed, so until it looks again it still
    // answers "warming up".
    try {
        runTask(m->transcribeAudioFile("/chunk.m4a", AudioChannel::microphone, 0));
        FAIL();
    } catch (const TranscriberError &error) {
        EXPECT_EQ(error.kind(), TranscriberError::Kind::providerWarmingUp);
        EXPECT_EQ(error.text(), "no active provider");
    }
    // This call makes the manager look again: the primary has no load running, so it is dropped
    // and there is no provider to offer.
    EXPECT_FALSE(runTask(m->ensureActiveProvider(std::nullopt)));
    expectNothingWaits(*primary);
    try {
        runTask(m->transcribeAudioFile("/chunk.m4a", AudioChannel::microphone, 0));
        FAIL();
    } catch (const TranscriberError &error) {
        // The same request now gives another kind of error. "Warming up" tells a caller that a
        // later try may work, "unavailable" that waiting has no point.
        EXPECT_EQ(error.kind(), TranscriberError::Kind::providerUnavailable);
    }
}

TEST_F(TranscriberManagerTest, UnavailableProviderWithNothingLoadingIsNeverWaitedFor)
{
    // A fresh machine: no Whisper model installed, so nothing loads.
    auto whisper = provider("Whisper · base", "whisper_base");
    // Unavailable and not loading, so there is nothing to wait for; the result is "no provider"
    // and the manager registers no observer.
    whisper->available = false;
    auto m = manager();
    m->registerProvider(whisper, TranscriptionTier::system);
    EXPECT_EQ(runTask(m->start(std::nullopt)), Result::noProvider());
    expectNothingWaits(*whisper);

    // The same provider while its model loads becomes the waiting primary.
    whisper->warming = true;
    auto waiting = manager();
    waiting->registerProvider(whisper, TranscriptionTier::system);
    EXPECT_EQ(runTask(waiting->start(std::nullopt)), Result::warmingUp("Whisper · base"));
    // Both observers belong to `waiting`, since the first manager was just shown to have none.
    // Between them they let the end of a load reach it.
    EXPECT_EQ(center.observerCount(), 2);
}

TEST_F(TranscriberManagerTest, EmptyRegistryAndRepeatedStart)
{
    // With nothing registered no provider has failed either, so there is no fallback and no name
    // to report.
    auto empty = manager();
    EXPECT_EQ(runTask(empty->start(QString("en"))), Result::noProvider());
    EXPECT_FALSE(empty->didFallback());
    EXPECT_FALSE(empty->failedProviderName());
    EXPECT_FALSE(empty->expectedEngine());

    auto only = provider("Only");
    auto m = manager();
    m->registerProvider(only, TranscriptionTier::system);
    EXPECT_EQ(runTask(m->start(QString("en"))), Result::started());
    // A second start keeps the running provider even for another language: it reports success,
    // logs the call and leaves the count of starts at 1.
    EXPECT_EQ(runTask(m->start(QString("de"))), Result::started());
    EXPECT_EQ(only->starts, 1);
    EXPECT_TRUE(log.texts().contains("TranscriberManager.start called while already active"));
}

TEST_F(TranscriberManagerTest, ExpectedEngineBeforeAnyStart)
{
    auto unavailable = provider("Off", "whisper_small");
    unavailable->available = false;
    auto odd = provider("Odd", "pocketsphinx");
    auto m = manager();
    m->registerProvider(unavailable, TranscriptionTier::system);
    m->registerProvider(odd, TranscriptionTier::localWhisper);
    // The first provider is not available, so the second one counts. Its identifier matches no
    // named engine and gives `unknown`, which still says that there is a provider, unlike the
    // empty value below.
    EXPECT_EQ(m->expectedEngine(), ClientTranscriptionEngine::unknown);
    odd->available = false;
    // With no provider available there is no engine to expect, and the answer is empty.
    EXPECT_FALSE(m->expectedEngine());
    unavailable->available = true;
    // Availability is read at each call and not remembered, so the first tier counts again as soon
    // as it is available.
    EXPECT_EQ(m->expectedEngine(), ClientTranscriptionEngine::whisperSmall);
    // Expecting an engine starts nothing: none is active after all these questions.
    EXPECT_FALSE(m->activeEngine());
}

TEST_F(TranscriberManagerTest, StopWithABridgeStopsItOnceAndFileWorkGoesToTheActiveProvider)
{
    auto primary = provider("Primary");
    primary->startOutcome = Outcome::warmingUp;
    primary->warming = true;
    auto bridge = provider("Bridge");
    // The fake's answer to a file, which shows below that the request reached the bridge and came
    // back unchanged.
    bridge->fileSegments = {TranscriptSegment{"hi", 1, 1, true, AudioChannel::system}};
    auto m = manager();
    m->registerProvider(primary, TranscriptionTier::system);
    m->registerProvider(bridge, TranscriptionTier::localWhisper);
    runTask(m->start(QString("en")));
    // File work does not wait for the primary: while it loads, the bridge takes the file.
    EXPECT_EQ(runTask(m->transcribeAudioFile("/a.m4a", AudioChannel::system, 30)), bridge->fileSegments);

    runTask(m->stop());
    EXPECT_EQ(bridge->stops, 1);
    // The primary never got as far as running, so stopping the manager must not stop it.
    EXPECT_EQ(primary->stops, 0);
    EXPECT_FALSE(m->isUsingBridge());
    // A stop also ends the waiting; otherwise the end of the load would start a provider after the
    // recording was over.
    expectNothingWaits(*primary);
    EXPECT_TRUE(m->didFallback()); // kept until the next start
}

TEST_F(TranscriberManagerTest, DefaultRegistriesFollowTheUserChoice)
{
    // The order is analyzer, Whisper, system speech; the letters stand for them in the lists
    // below.
    TranscriberManager::ProviderFactories factories{
            [] { return std::make_shared<FakeProvider>("A"); },
            [] { return std::make_shared<FakeProvider>("W"); },
            [] { return std::make_shared<FakeProvider>("S"); },
    };
    // Turns a registry into names with their tier numbers, so "W2" means that Whisper stands in
    // tier 2.
    const auto order = [&](TranscriptionProviderOption option) {
        QStringList names;
        for (const auto &entry : TranscriberManager::withDefaultProviders(option, factories, center)->providers())
            names << entry.provider->displayName() + QString::number(int(entry.tier));
        return names;
    };
    // The streaming pocketsphinx recognizer never outranks Whisper on its own.
    EXPECT_EQ(order(TranscriptionProviderOption::auto_), (QStringList{"W2", "S3"}));
    // The user's choice moves to tier 1 and the others follow as fallbacks. Only the choice of
    // Whisper brings in all three providers; the other two choices keep Whisper alone behind them.
    EXPECT_EQ(order(TranscriptionProviderOption::whisper), (QStringList{"W1", "A2", "S3"}));
    EXPECT_EQ(order(TranscriptionProviderOption::systemSpeech), (QStringList{"S1", "W2"}));
    EXPECT_EQ(order(TranscriptionProviderOption::speechAnalyzer), (QStringList{"A1", "W2"}));

    factories.whisper = nullptr; // no Whisper provider in this build yet
    // A missing factory leaves its provider out, so no empty entry is registered that a start
    // would then have to skip.
    EXPECT_EQ(order(TranscriptionProviderOption::systemSpeech), (QStringList{"S1"}));
}

// The application records with the standard registries: Whisper is in every one that offers it,
// over the shared model manager, so an installed model is used.
TEST(TranscriberManagerStandardRegistries, OfferWhisperOverTheSharedModels)
{
    // Its own centre keeps the managers made here off any centre used elsewhere in the process.
    NotificationCenter center;
    for (TranscriptionProviderOption option : {TranscriptionProviderOption::auto_, TranscriptionProviderOption::whisper,
                                               TranscriptionProviderOption::systemSpeech,
                                               TranscriptionProviderOption::speechAnalyzer}) {
        QStringList engines;
        for (const auto &entry : TranscriberManager::withDefaultProviders(option, TranscriberManager::ProviderFactories::standard(), center)->providers())
            engines << entry.provider->engineIdentifier().value_or(QString());
        // The expected identifier is read from the shared model manager, so the test follows
        // whichever variant is selected. Only identifiers are compared and nothing is started, so
        // no model has to be installed.
        EXPECT_TRUE(engines.contains(WhisperModelManager::engineIdentifier(WhisperModelManager::shared().selectedVariant())))
                << rawValue(option).toStdString() << ": " << engines.join(u' ').toStdString();
    }
}
