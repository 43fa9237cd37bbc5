// The client settings store, feature flags and typed settings, read through a fake analytics client.
#include "MurvaneCore/Bundle.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvaneLog/SentryRateLimiter.h"
#include "MurvanePlatform/Analytics/FeatureFlagProvider.h"
#include "MurvanePlatform/Fakes/FakeFeatureFlagProvider.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvaneTestSupport/LogCapture.h"

#include <QRegularExpression>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::ClientSettings;

namespace {

// QJsonDocument accepts just an object or an array at the top level, so bare values such as true
// cannot go through here and tests pass them to the provider directly. Malformed text fails the
// test but continues with an empty object.
QJsonValue parse(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// The version is the one updateInfo() compares with the remote versions.
Bundle bundleWith(const QString &identifier, const QString &version = QStringLiteral("2.5.1"))
{
    return Bundle(identifier, {{QStringLiteral("CFBundleShortVersionString"), version}, {QStringLiteral("CFBundleVersion"), QStringLiteral("412")}});
}

// The settings whose payloads failed to parse since the last clear(), in order, read from the
// error lines the store writes to the system log.
class ParseFailures
{
public:
    // Scans the log again on every call, starting at the mark, so the result includes lines
    // written since the last look.
    QStringList keys() const
    {
        // Anchored to the start of the line; the capture takes the key, which ends at the first
        // character that is neither a lower-case letter nor an underscore.
        static const QRegularExpression line(QStringLiteral("^Failed to parse data for Client Settings ([a-z_]+)"));
        QStringList keys;
        const std::vector<FakeSystemLog::Entry> entries = m_log.entries();
        for (std::size_t i = m_seen; i < entries.size(); ++i) {
            if (const QRegularExpressionMatch match = line.match(entries[i].text); match.hasMatch())
                keys.append(match.captured(1));
        }
        return keys;
    }
    bool isEmpty() const { return keys().isEmpty(); }
    qsizetype size() const { return keys().size(); }
    // Moves the mark to the end of the log instead of deleting entries; keys() then skips all that
    // came before.
    void clear() { m_seen = m_log.entries().size(); }
    // Lets EXPECT_EQ compare the object with a list directly. Order and repeats count, so a
    // failure reported twice does not equal a list naming it once.
    bool operator==(const QStringList &other) const { return keys() == other; }
    // GoogleTest finds this by argument-dependent lookup and prints the keys when an expectation
    // fails.
    friend void PrintTo(const ParseFailures &failures, std::ostream *os)
    {
        *os << failures.keys().join(QStringLiteral(", ")).toStdString();
    }

private:
    test::LogCapture m_log;
    std::size_t m_seen = 0;
};

// The identifier selects the source and flavor. With releaseId the "macos" members apply, directId
// falls past them to "any", and internalId makes an internal build.
const QString releaseId = QStringLiteral("murvane.ai.macos");
const QString directId = QStringLiteral("ai.murvane.macos");
const QString internalId = QStringLiteral("murvane.ai.macos.internal");

class ClientSettingsTest : public ::testing::Test
{
protected:
    // The members are already constructed when this body runs, so the fake provider is in place
    // before the settings are reset.
    ClientSettingsTest() { useBundle(releaseId); }
    ~ClientSettingsTest() override
    {
        // Waits for pool work first, so that no task still runs while the shared state below is
        // reset. The provider outlives this body, as members are destroyed after it.
        QThreadPool::globalInstance()->waitForDone();
        ClientSettings::Testing::reset();
        SentryRateLimiter::apply({});
        FeatureFlags::Testing::resetBuildFlags();
        Bundle::setMainForTesting(std::nullopt);
    }

    void SetUp() override
    {
        ClientSettings::Testing::reset();
    }

    // The payloads in the provider survive the switch, which lets a test read one payload as
    // several apps.
    void useBundle(const QString &identifier, const QString &version = QStringLiteral("2.5.1"))
    {
        Bundle::setMainForTesting(bundleWith(identifier, version));
        // The build flags and the cached settings were derived from the previous bundle, so both
        // must be dropped after the new one is installed.
        FeatureFlags::Testing::resetBuildFlags();
        ClientSettings::Testing::reset();
    }

    // Changes the provider only. A setting that was already read stays cached, so a test must
    // reset, switch the bundle or deliver flags before the new payload shows.
    void set(Setting setting, const char *json) { provider.setPayload(rawValue(setting), parse(json)); }

    FakeFeatureFlagProvider provider;
    // Declared after provider so that it is destroyed first and never refers to a dead object.
    ScopedFeatureFlagProvider scopedProvider{provider};
    ParseFailures failures;
};

TEST_F(ClientSettingsTest, SettingKeysAreTheCaseNames)
{
    // Adding or removing a setting fails here on purpose of the count, so the number has to be
    // updated together with the list.
    EXPECT_EQ(std::size(EnumTable<Setting>::entries), 22u);
    for (const auto &[setting, raw] : EnumTable<Setting>::entries)
        EXPECT_EQ(fromRaw<Setting>(rawValue(setting)), setting);
    EXPECT_FALSE(fromRaw<Setting>(QStringLiteral("app_unknown")));
}

TEST_F(ClientSettingsTest, TheRunningSourceWinsOverAnyEvenWhenFalse)
{
    set(Setting::app_in_review, R"({"macos": false, "any": true})");
    // A false under "macos" is a value, not a gap, so the true under "any" is not consulted.
    EXPECT_FALSE(isInReview());

    useBundle(directId);
    // The same payload gives the other answer, because this app has no member of its own and takes
    // "any".
    EXPECT_TRUE(isInReview());

    set(Setting::app_in_review, R"({"ios": true})");
    // Switching back also empties the cache; without that the earlier result would still be
    // returned.
    useBundle(releaseId);
    EXPECT_FALSE(isInReview()) << "a member of another source is ignored; the default applies";
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(ClientSettingsTest, AParseFailureIsReportedOnceUntilNewFlagsArrive)
{
    set(Setting::app_auto_stop_recording, R"({"any": "yes"})");
    // The text "yes" is not converted to a bool, so the default, which is true, applies.
    EXPECT_TRUE(isAutoStopRecordingEnabled());
    EXPECT_TRUE(isAutoStopRecordingEnabled());
    EXPECT_EQ(failures, QStringList{QStringLiteral("app_auto_stop_recording")});
    // The failed result is cached like a good one: the second call neither reads the payload again
    // nor logs again.
    EXPECT_EQ(provider.payloadReads(QStringLiteral("app_auto_stop_recording")), 1);

    // Needed before the delivery, since observing is what connects new flags to the emptying of
    // the cache.
    startObserving();
    provider.deliverFlags();
    EXPECT_TRUE(isAutoStopRecordingEnabled());
    // The bad payload is still there, so the first read after the delivery parses and reports it a
    // second time.
    EXPECT_EQ(failures.size(), 2);
    EXPECT_EQ(provider.payloadReads(QStringLiteral("app_auto_stop_recording")), 2);
}

TEST_F(ClientSettingsTest, ABrokenMemberOfAnySourceFailsTheWholeSetting)
{
    set(Setting::app_in_review, R"({"ios": "broken", "macos": true})");
    // "macos" holds a valid true, yet the result is false: the map is decoded as a whole before a
    // source is picked.
    EXPECT_FALSE(isInReview()) << "the member of another source is broken: the default applies to every source";
    EXPECT_EQ(failures, QStringList{QStringLiteral("app_in_review")});

    set(Setting::app_mic_voice_processing, R"({"macos": null, "any": false})");
    EXPECT_TRUE(isMicVoiceProcessingEnabled()) << "a null member value fails the setting; it never falls to \"any\"";
    // The count runs on from the first half of the test: one failure for each of the two settings.
    EXPECT_EQ(failures.size(), 2);
}

TEST_F(ClientSettingsTest, PayloadsThatAreNoDocumentCountAsAbsentWithoutReport)
{
    // Set directly because parse() takes no bare values. Text that spells true is still a string,
    // not a JSON document.
    provider.setPayload(rawValue(Setting::app_in_review), QJsonValue(QStringLiteral("true")));
    // 0.9 lies within the sampling range, so getting 0.1 below shows that the value was ignored
    // and not clamped.
    provider.setPayload(rawValue(Setting::app_session_replay_sampling), QJsonValue(0.9));
    EXPECT_FALSE(isInReview());
    EXPECT_DOUBLE_EQ(sessionReplaySampling(), 0.1);
    EXPECT_TRUE(failures.isEmpty());

    set(Setting::app_journey_onboarding, R"([true, false])");
    // Unlike the bare values above, this payload gets as far as decoding, so the default comes
    // with a report.
    EXPECT_TRUE(isJourneyOnboardingEnabled());
    EXPECT_EQ(failures.size(), 1) << "an array is a document but no per-source map";
}

TEST_F(ClientSettingsTest, FlagDeliveryEmptiesTheCacheAndAnnouncesTheChangeOnce)
{
    int changes = 0;
    const AnyCancellable token = observeChanges([&] { ++changes; });
    int posts = 0;
    const auto observation = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("MurvaneClientSettings.didChange"), nullptr, nullptr, [&](const Notification &notification) {
            EXPECT_EQ(notification.object, nullptr);
            // The provider already holds false at this point while the cache held true. Reading
            // true here would mean that observers are told of the change too early.
            EXPECT_FALSE(isInReview()) << "the cache is empty before the change is posted";
            ++posts;
        });
    startObserving();
    // The second call must not subscribe again; otherwise one delivery would count as two changes.
    startObserving();
    set(Setting::app_in_review, R"({"any": true})");
    // This read puts true in the cache, which the next expectation depends on.
    EXPECT_TRUE(isInReview());
    set(Setting::app_in_review, R"({"any": false})");
    EXPECT_TRUE(isInReview()) << "cached until new flags arrive";
    // Payloads that were merely read do not count as received flags; it takes a delivery.
    EXPECT_FALSE(hasReceivedFlags());

    provider.deliverFlags();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(hasReceivedFlags());
    EXPECT_FALSE(isInReview());
}

TEST_F(ClientSettingsTest, RemoteSwitchesAreOnInInternalBuilds)
{
    set(Setting::app_diarization, R"({"any": false})");
    // An explicit false and, in the next line, a missing payload both leave the switch off outside
    // internal builds.
    EXPECT_FALSE(FeatureFlags::isDiarizationEnabled());
    EXPECT_FALSE(FeatureFlags::isTeamsEnabled()) << "missing payload";
    set(Setting::app_recording_merge, R"({"macos": true})");
    EXPECT_TRUE(FeatureFlags::isRecordingMergeEnabled());

    useBundle(internalId);
    EXPECT_TRUE(FeatureFlags::isInternalBuild());
    EXPECT_FALSE(FeatureFlags::isDebugBuild());
    // The payload still says false for this source, so the true comes from the build flavor alone.
    EXPECT_TRUE(FeatureFlags::isDiarizationEnabled());
    EXPECT_TRUE(FeatureFlags::isTeamsEnabled());

    useBundle(directId);
    EXPECT_TRUE(FeatureFlags::isMacAppSource());
}

TEST_F(ClientSettingsTest, RefreshAppliesTheThrottlingConfigurationAndReloads)
{
    using Configuration = SentryRateLimiter::Configuration;
    // Starts from a configuration that refresh() has to replace. If it applied nothing when the
    // payload is absent, "/stale" would remain and the next check would fail.
    SentryRateLimiter::apply({{QStringLiteral("/stale"), Configuration{1, {1}, {500}}}});
    refresh();
    EXPECT_TRUE(SentryRateLimiter::shared().configurations().isEmpty()); // absent: the built-in default holds
    EXPECT_EQ(provider.reloadCount(), 1);

    set(Setting::app_sentry_http_client_throttler,
        R"({"any": {"/upload": {"duration": 60, "logIndices": [1, 2], "statusCodes": [500, 502]}},
            "ios": {"/other": {"duration": 1, "logIndices": [], "statusCodes": []}}})");
    // Drops the absent result remembered from the first refresh, so that the new payload is read.
    ClientSettings::Testing::reset();
    refresh();
    // "/other" belongs to another source: it has to decode, but it is not applied.
    const QHash<QString, Configuration> expected{{QStringLiteral("/upload"), Configuration{60, {1, 2}, {500, 502}}}};
    EXPECT_EQ(SentryRateLimiter::shared().configurations(), expected);
    EXPECT_TRUE(failures.isEmpty());

    // One member that does not decode fails the setting: reported, and an empty map is applied.
    set(Setting::app_sentry_http_client_throttler,
        R"({"any": {"/upload": {"duration": 60, "logIndices": [1, 2], "statusCodes": [500, 502]},
                    "/bad": {"duration": 60, "logIndices": [1]}}})");
    ClientSettings::Testing::reset();
    refresh();
    // "/bad" lacks statusCodes. The valid "/upload" beside it is dropped as well, and the
    // configuration applied earlier does not stay in force.
    EXPECT_TRUE(SentryRateLimiter::shared().configurations().isEmpty());
    EXPECT_EQ(failures, QStringList{QStringLiteral("app_sentry_http_client_throttler")});
}

TEST_F(ClientSettingsTest, RecordingConfigurationAppliesWholeOrNotAtAll)
{
    // chunk and maximum are the values expected after fallback and clamping; reported tells
    // whether an error line is expected.
    struct Case { const char *payload; double chunk; double maximum; bool reported; };
    // Two different reasons lead to 45 and 7200. A payload that does not decode is reported, while
    // one that has no member for this source counts as absent and is not.
    const Case cases[] = {
        {R"({"any": {"chunk_duration": 30, "recording_max_duration": 3000}})", 30, 3000, false},
        {R"({"any": {"chunk_duration": 30}})", 45, 7200, true},                                   // missing
        {R"({"any": {"chunk_duration": null, "recording_max_duration": 3000}})", 45, 7200, true}, // null
        {R"({"any": {"chunk_duration": "thirty", "recording_max_duration": 3000}})", 45, 7200, true}, // wrong type
        {R"({"any": {"chunk_duration": 30, "recording_max_duration": 3000}, "ios": {}})", 45, 7200, true}, // other source
        {R"({"any": {"chunk_duration": -5, "recording_max_duration": 1e12}})", 5, 86400, false},  // clamped after decoding
        {R"({"any": "nonsense"})", 45, 7200, true},
        {R"({"any": {}})", 45, 7200, true},
        {R"({"ios": {"chunk_duration": 30, "recording_max_duration": 3000}})", 45, 7200, false},  // no member for us
    };
    for (const Case &c : cases) {
        // Both are needed for each case: clear() forgets the failures of the case before, and
        // reset() drops its cached value.
        failures.clear();
        ClientSettings::Testing::reset();
        set(Setting::app_recording_configurations, c.payload);
        const RecordingConfiguration configuration = recordingConfiguration();
        EXPECT_DOUBLE_EQ(configuration.chunk_duration, c.chunk) << c.payload;
        EXPECT_DOUBLE_EQ(configuration.recording_max_duration, c.maximum) << c.payload;
        EXPECT_EQ(failures.size(), c.reported ? 1 : 0) << c.payload;
    }

    useBundle(internalId);
    set(Setting::app_recording_configurations, R"({"any": {"chunk_duration": 30}})");
    // The payload lacks a required member and would give the defaults elsewhere; here the fixed
    // internal values win over it.
    EXPECT_EQ(recordingConfiguration(), RecordingConfiguration::internalConfig());
}

TEST_F(ClientSettingsTest, ApiRequestsConfiguration)
{
    set(Setting::app_api_requests_configs, R"({"any": {
        "retry": {"max_retries": 7, "retry_delay": 0.5, "max_recording_creation_retries": 9,
                  "recording_creation_retry_delay": 3, "max_chunk_upload_retries": 400, "chunk_upload_retry_delay": 1.5},
        "timeout": {"request": 20, "resource": 90},
        "tracking_list": ["signin", "future_method", "signin"]}})");
    const auto retry = retryPolicy();
    EXPECT_EQ(retry.max_retries, 7);
    EXPECT_DOUBLE_EQ(retry.retry_delay, 0.5);
    EXPECT_EQ(retry.max_recording_creation_retries, 9);
    // 400 lies above the bound and comes back as 100, while 7 and 9 lie within theirs and pass
    // unchanged.
    EXPECT_EQ(retry.max_chunk_upload_retries, 100) << "clamped";
    EXPECT_DOUBLE_EQ(retry.chunk_upload_retry_delay, 1.5);
    EXPECT_DOUBLE_EQ(timeouts().request, 20);
    EXPECT_DOUBLE_EQ(timeouts().resource, 90);
    // This member is absent from an otherwise valid payload, so 30 is filled in without a failure.
    EXPECT_DOUBLE_EQ(fetchChatStatusInterval(), 30) << "the optional member is missing";
    // "signin" was sent twice and appears once. "future_method" is no ApiMethod, yet it is kept
    // and causes no failure.
    EXPECT_EQ(trackedApiMethods(), (QSet<QString>{QStringLiteral("signin"), QStringLiteral("future_method")}));
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(ClientSettingsTest, ApiRequestsConfigurationWithABrokenMemberGivesTheDefaults)
{
    // The fragments are valid on their own, so each case below fails through the one part that it
    // leaves out or breaks.
    const char *retry = R"("retry": {"max_retries": 7, "retry_delay": 0.5, "max_recording_creation_retries": 9,
        "recording_creation_retry_delay": 3, "max_chunk_upload_retries": 4, "chunk_upload_retry_delay": 1.5})";
    const char *timeout = R"("timeout": {"request": 20, "resource": 90})";
    const char *tracking = R"("tracking_list": ["signin"])";
    // arg() with several strings gives the first to the lowest-numbered marker present. With %2
    // and %3 alone, the first argument therefore goes to %2.
    const QString cases[] = {
        QStringLiteral(R"({"any": {%2, %3}})").arg(QString::fromUtf8(timeout), QString::fromUtf8(tracking)),         // retry missing
        QStringLiteral(R"({"any": {%1, %3}})").arg(QString::fromUtf8(retry), QString::fromUtf8(tracking)),           // timeout missing
        QStringLiteral(R"({"any": {%1, %2}})").arg(QString::fromUtf8(retry), QString::fromUtf8(timeout)),            // tracking missing
        QStringLiteral(R"({"any": {%1, "timeout": {"request": 20}, %2}})").arg(QString::fromUtf8(retry), QString::fromUtf8(tracking)),
        QStringLiteral(R"({"any": {%1, "timeout": {"request": 20, "resource": null}, %2}})").arg(QString::fromUtf8(retry), QString::fromUtf8(tracking)),
        QStringLiteral(R"({"any": {%1, %2, "tracking_list": ["signin", 42]}})").arg(QString::fromUtf8(retry), QString::fromUtf8(timeout)),
        QStringLiteral(R"({"any": {%1, %2, %3, "fetch_chat_status_interval": "often"}})")
            .arg(QString::fromUtf8(retry), QString::fromUtf8(timeout), QString::fromUtf8(tracking)),                  // optional, wrong type
        QStringLiteral(R"({"any": {"retry": {"max_retries": "7"}, %1, %2}})").arg(QString::fromUtf8(timeout), QString::fromUtf8(tracking)),
    };
    const auto &builtIn = ApiRequestsConfigs::defaultConfig();
    for (const QString &payload : cases) {
        failures.clear();
        ClientSettings::Testing::reset();
        set(Setting::app_api_requests_configs, payload.toUtf8().constData());
        // Empty as a whole, although the other members of the payload are valid.
        EXPECT_FALSE(apiRequestsConfigs()) << payload.toStdString();
        EXPECT_EQ(retryPolicy().max_retries, builtIn.retry.max_retries) << payload.toStdString();
        EXPECT_DOUBLE_EQ(timeouts().request, builtIn.timeout.request) << payload.toStdString();
        EXPECT_EQ(trackedApiMethods(), builtIn.tracking_list) << payload.toStdString();
        EXPECT_DOUBLE_EQ(fetchChatStatusInterval(), 30) << payload.toStdString();
        // Several accessors have read the setting by now, but the failure was cached after the
        // first, so a single line was logged.
        EXPECT_EQ(failures.size(), 1) << payload.toStdString();
    }

    // Drops the failed result of the last case; the same fragments are now combined with a null
    // instead of a wrong type.
    ClientSettings::Testing::reset();
    set(Setting::app_api_requests_configs, QStringLiteral(R"({"any": {%1, %2, %3, "fetch_chat_status_interval": null}})")
                                               .arg(QString::fromUtf8(retry), QString::fromUtf8(timeout), QString::fromUtf8(tracking))
                                               .toUtf8().constData());
    EXPECT_TRUE(apiRequestsConfigs()) << "a null optional member counts as missing";
    EXPECT_DOUBLE_EQ(fetchChatStatusInterval(), 30);
}

TEST_F(ClientSettingsTest, BuiltInValues)
{
    const auto &tracking = ApiRequestsConfigs::defaultConfig().tracking_list;
    // The counts here and for the modes below pin the built-in lists, so a change to those lists
    // has to be made here too.
    EXPECT_EQ(tracking.size(), 17);
    EXPECT_TRUE(tracking.contains(QStringLiteral("upload_last_chunk")));
    EXPECT_FALSE(tracking.contains(QStringLiteral("get_recordings")));
    // The list holds plain strings, so the compiler would not catch a misspelt name. Looking each
    // one up in the enum table does.
    for (const QString &name : tracking)
        EXPECT_TRUE(fromRaw<ApiMethod>(name)) << name.toStdString();
    EXPECT_EQ(copilotModes().size(), 11);
    EXPECT_EQ(copilotModes().first().id, QStringLiteral("ask_ai"));
    // The pen is followed by U+FE0F, the selector for emoji presentation. Strings compare by code
    // unit, so losing the selector would fail here even if the glyph looked alike.
    EXPECT_EQ(defaultCopilotModes()[1].emoji, QStringLiteral("\U0001F58B\uFE0F"));
    EXPECT_EQ(reviewRequestConfig().hide_never_again_after_days, 37);
    EXPECT_DOUBLE_EQ(calendarRefreshInterval(), 900);
    EXPECT_TRUE(isAutoStopRecordingEnabled());
    EXPECT_FALSE(isInReview());
    EXPECT_FALSE(isUploadChunkAudioEnabled());
    EXPECT_EQ(supportedAIProviders(), QList<Authorized::AIEngine>{Authorized::AIEngine::openai});
    EXPECT_FALSE(meetingDetectionConfig());
    EXPECT_FALSE(systemAnnouncement());
    // Has no built-in value and stays empty when the payload is absent, unlike
    // sessionReplaySampling(), which gives 0.1.
    EXPECT_FALSE(sentrySampling());
    EXPECT_DOUBLE_EQ(freshnessInterval(CachedEntity::recordingDetail), 1800);
}

TEST_F(ClientSettingsTest, AListWithABrokenEntryFailsTheWholeSetting)
{
    set(Setting::app_supported_ai_providers, R"({"any": ["gemini", "claude"], "ios": ["openai"]})");
    // The order of the payload is kept, and the list for "ios" is ignored.
    EXPECT_EQ(supportedAIProviders(), (QList<Authorized::AIEngine>{Authorized::AIEngine::gemini, Authorized::AIEngine::claude}));

    set(Setting::app_supported_ai_providers, R"({"any": ["gemini", "mistral", "claude"]})");
    ClientSettings::Testing::reset();
    // "mistral" fails the list, so "gemini" and "claude" are not kept either and the built-in list
    // takes over.
    EXPECT_EQ(supportedAIProviders(), QList<Authorized::AIEngine>{Authorized::AIEngine::openai}) << "an unknown engine";
    EXPECT_EQ(failures.size(), 1);

    set(Setting::app_supported_ai_providers, R"({"macos": [], "any": ["claude"]})");
    ClientSettings::Testing::reset();
    // An empty list is a valid value: it falls neither to "any" nor to the built-in engine.
    EXPECT_TRUE(supportedAIProviders().isEmpty()) << "the member of the running source wins, also when empty";

    set(Setting::app_copilot_modes, R"({"any": [{"id": "a", "name": "A", "emoji": "x", "description": "d", "imageName": "i"}]})");
    // Must stop the test on failure, as the next line takes the first element. No reset is needed
    // before it, because this setting has not been read yet in this test.
    ASSERT_EQ(copilotModes().size(), 1);
    EXPECT_EQ(copilotModes()[0].id, QStringLiteral("a"));

    set(Setting::app_copilot_modes, R"({"any": [
        {"id": "a", "name": "A", "emoji": "x", "description": "d", "imageName": "i"},
        {"id": "b", "name": "B"}]})");
    ClientSettings::Testing::reset();
    // The second mode has just an id and a name; the complete first one is lost with it.
    EXPECT_EQ(copilotModes().size(), 11) << "one mode without its required members: the built-in list";

    useBundle(internalId);
    // Neither the empty list nor the single engine in the payload explains four entries: internal
    // builds use a fixed list.
    EXPECT_EQ(supportedAIProviders().size(), 4);
}

TEST_F(ClientSettingsTest, SamplingIsKeptBetweenZeroAndOne)
{
    // Numbers outside the range are pulled to the nearest end, so 1.7 gives 1.0 and -0.2 gives
    // 0.0. Text does not decode and gives the default 0.1 instead.
    const std::pair<const char *, double> cases[] = {
        {R"({"any": 1.7})", 1.0}, {R"({"any": -0.2})", 0.0}, {R"({"any": 0.25})", 0.25}, {R"({"any": "high"})", 0.1}};
    for (const auto &[payload, expected] : cases) {
        ClientSettings::Testing::reset();
        set(Setting::app_session_replay_sampling, payload);
        EXPECT_DOUBLE_EQ(sessionReplaySampling(), expected) << payload;
    }
    set(Setting::app_sentry_sampling, R"({"any": {"traces": 3}})");
    ASSERT_TRUE(sentrySampling());
    // The same upper bound holds for the member of an object: 3 is read as 1.0.
    EXPECT_DOUBLE_EQ(sentrySampling()->traces, 1.0);
}

TEST_F(ClientSettingsTest, UpdateInformation)
{
    // A nullptr payload means that the setting is left absent in that case.
    struct Case { const char *running; const char *latest; const char *lastSupported; bool offered; bool required; };
    // 2.5.1 is below 2.6.0 but not below 2.5.0, so its update is optional; 2.4.9 is below both, so
    // it is required. An equal version is not newer. Without a readable latest version nothing is
    // offered, even if the running one is no longer supported.
    const Case cases[] = {
        {"2.5.1", R"({"any": "2.6.0"})", R"({"any": "2.5.0"})", true, false},
        {"2.4.9", R"({"any": "2.6.0"})", R"({"any": "2.5.0"})", true, true},
        {"2.6.0", R"({"any": "2.6.0"})", R"({"any": "2.5.0"})", false, false},
        {"2.5.1", nullptr, R"({"any": "2.6.0"})", false, false},
        {"2.5.1", R"({"any": "not a version"})", nullptr, false, false},
    };
    for (const Case &c : cases) {
        // Installs the running version of the case and empties the cache along the way.
        useBundle(releaseId, QString::fromUtf8(c.running));
        // Payloads outlive the bundle switch, so those of the case before have to go; a nullptr
        // case would otherwise inherit them.
        provider.removePayload(rawValue(Setting::app_latest_version));
        provider.removePayload(rawValue(Setting::app_last_supported_version));
        if (c.latest)
            set(Setting::app_latest_version, c.latest);
        if (c.lastSupported)
            set(Setting::app_last_supported_version, c.lastSupported);
        const auto info = updateInfo();
        EXPECT_EQ(info.has_value(), c.offered) << c.running;
        // Keeps a failed expectation above from turning into a read of an empty optional.
        if (info) {
            EXPECT_EQ(info->required, c.required) << c.running;
            EXPECT_EQ(info->latestVersion.description(), QStringLiteral("2.6.0"));
            EXPECT_TRUE(info->updateUrl.isValid());
        }
    }
    // 2.4.0 is older than the 2.6.0 offered below, so the missing offer can only come from the
    // distribution channel.
    useBundle(directId, QStringLiteral("2.4.0"));
    set(Setting::app_latest_version, R"({"any": "2.6.0"})");
    EXPECT_FALSE(updateInfo()) << "direct distribution never offers an update here";
}

TEST_F(ClientSettingsTest, Announcement)
{
    set(Setting::app_system_announcement, R"({"any": {"title": "T", "message": "M", "buttonUrl": "https://murvane.ai/x", "buttonTitle": null}})");
    const auto announcement = systemAnnouncement();
    // Stops the test here if nothing decoded, since the lines below dereference the result.
    ASSERT_TRUE(announcement);
    EXPECT_EQ(announcement->title, QStringLiteral("T"));
    EXPECT_EQ(announcement->buttonUrl, QUrl(QStringLiteral("https://murvane.ai/x")));
    // A null title for the button reads as missing and does not fail the announcement.
    EXPECT_FALSE(announcement->buttonTitle);

    // The optional button members appear here too: they may be absent, but a value that is present
    // has to decode.
    const char *broken[] = {
        R"({"any": {"message": "M"}})",                                           // title missing
        R"({"any": {"title": null, "message": "M"}})",                            // title null
        R"({"any": {"title": "T", "message": 5}})",                               // message wrongly typed
        R"({"any": {"title": "T", "message": "M", "buttonUrl": "::not a url"}})", // not a URL
        R"({"any": {"title": "T", "message": "M", "buttonTitle": 5}})",           // optional, wrongly typed
    };
    for (const char *payload : broken) {
        failures.clear();
        ClientSettings::Testing::reset();
        set(Setting::app_system_announcement, payload);
        EXPECT_FALSE(systemAnnouncement()) << payload;
        EXPECT_EQ(failures.size(), 1) << payload;
    }
}

TEST_F(ClientSettingsTest, SpeakersConfiguration)
{
    set(Setting::app_speakers, R"({"any": {"meeting_apps": {"enabled": false}, "invitees": true,
                                           "diarization_vbx": {"config": "c", "t5": 0.4}}})");
    // The section decoded without fault; enabled being false is what empties the accessor, and the
    // other members stay usable.
    EXPECT_FALSE(speakerNamesConfig()) << "switched off";
    EXPECT_TRUE(isInviteesEnabled());
    EXPECT_FALSE(isPlaceholderLabelEnabled()) << "missing";
    ASSERT_TRUE(speakerDiarizationConfig());
    // Compares the optional with a plain string, so an empty optional fails here as well.
    EXPECT_EQ(speakerDiarizationConfig()->config, QStringLiteral("c"));

    set(Setting::app_speakers, R"({"any": {"meeting_apps": {"enabled": true, "poll_ms": 100}}})");
    ClientSettings::Testing::reset();
    ASSERT_TRUE(speakerNamesConfig());
    // 100 ms would be 0.1 s; the interval comes back as 0.25, so a very short remote value does
    // not take effect as sent.
    EXPECT_DOUBLE_EQ(speakerNamesConfig()->pollInterval(), 0.25);

    // Each payload also holds a valid "invitees": true, so that reading it as false below proves
    // the whole setting was dropped. The third shows that "enabled" is required once meeting_apps
    // is present.
    const char *broken[] = {
        R"({"any": {"invitees": true, "placeholder_label": "yes"}})",
        R"({"any": {"invitees": true, "meeting_apps": {"enabled": true, "poll_ms": "fast"}}})",
        R"({"any": {"invitees": true, "meeting_apps": {"poll_ms": 100}}})",
        R"({"any": {"invitees": true, "diarization_vbx": {"t5": "0.4"}}})",
    };
    for (const char *payload : broken) {
        failures.clear();
        ClientSettings::Testing::reset();
        set(Setting::app_speakers, payload);
        EXPECT_FALSE(speakersConfig()) << payload;
        EXPECT_FALSE(isInviteesEnabled()) << payload;
        // Both accessors above read the same setting, and the failure is logged once.
        EXPECT_EQ(failures.size(), 1) << payload;
    }
}

TEST_F(ClientSettingsTest, DetectionConfigurationDataForTheHelper)
{
    // This read does not hide the payload set next: the raw data follows the provider without a
    // reset in between.
    EXPECT_FALSE(meetingDetectionConfigData());
    set(Setting::app_meeting_detection, R"({"ios": {"x": 1}, "any": {"y": 2}})");
    // QJsonObject keeps its keys sorted, so "any" comes before "ios" although it was sent second.
    // The member for the other source stays in the data.
    EXPECT_EQ(*meetingDetectionConfigData(), QByteArray(R"({"any":{"y":2},"ios":{"x":1}})"));
    provider.setPayload(rawValue(Setting::app_meeting_detection), QJsonValue(true));
    // A bare value is handed on as it is, although the typed settings treat such a payload as
    // absent.
    EXPECT_EQ(*meetingDetectionConfigData(), QByteArray("true"));

    useBundle(internalId);
    // The provider still holds the bare true, so what is read here comes from the fixed internal
    // configuration.
    const QByteArray data = *meetingDetectionConfigData();
    // The fixed configuration sits under "any", in the same per-source form as a remote payload,
    // so one reader can handle both.
    const auto decoded = json::Decoder::parse(data).nested(QStringLiteral("any")).decode<MeetingDetectionConfigModel>();
    const auto builtIn = MeetingDetectionConfigModel::defaultConfig();
    // Compares the encoded forms, which shows that the global part survives being written and read
    // back.
    EXPECT_EQ(decoded.global.encode(), builtIn.global.encode());
    EXPECT_EQ(decoded.applications.size(), 2u);
    // The key has to be present for at() while its value is empty, so an application listed
    // without a configuration is not lost on the way.
    EXPECT_FALSE(decoded.applications.at(QStringLiteral("slack")));
    EXPECT_FALSE(decoded.browser_patterns);
    EXPECT_TRUE(meetingDetectionConfig());
}

} // namespace
