// Typed client settings with their built-in values.
#include "MurvaneFeatureFlags/ClientSettingsValues.h"

#include "MurvaneCore/BuildConstants.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvanePlatform/Analytics/FeatureFlagProvider.h"

#include <algorithm>
#include <cmath>

namespace murvane::ClientSettings {

namespace values_detail {
// A required remote number, kept within sane bounds once it has decoded.
template<typename T>
T bounded(const json::Decoder &decoder, const QString &key, T low, T high)
{
    // Clamping corrects a number that is out of range but does not replace one that is missing:
    // 500 for max_retries becomes 100, while an absent key fails the decode. The low bound must
    // not exceed the high one, as std::clamp requires.
    return std::clamp(decoder.required<T>(key), low, high);
}
} // namespace values_detail

// ---- Formats ---------------------------------------------------------------------------------------

ApiRequestsConfigs::RetryPolicy ApiRequestsConfigs::RetryPolicy::decode(const json::Decoder &decoder)
{
    using values_detail::bounded;
    RetryPolicy policy;
    // The type is spelled out because the integer literals would otherwise be deduced as int. Zero
    // is an accepted count, and a negative one is raised to it.
    policy.max_retries = bounded<qint64>(decoder, QStringLiteral("max_retries"), 0, 100);
    policy.retry_delay = bounded<double>(decoder, QStringLiteral("retry_delay"), 0, 600);
    policy.max_recording_creation_retries = bounded<qint64>(decoder, QStringLiteral("max_recording_creation_retries"), 0, 100);
    policy.recording_creation_retry_delay = bounded<double>(decoder, QStringLiteral("recording_creation_retry_delay"), 0, 600);
    policy.max_chunk_upload_retries = bounded<qint64>(decoder, QStringLiteral("max_chunk_upload_retries"), 0, 100);
    policy.chunk_upload_retry_delay = bounded<double>(decoder, QStringLiteral("chunk_upload_retry_delay"), 0, 600);
    return policy;
}

ApiRequestsConfigs::Timeouts ApiRequestsConfigs::Timeouts::decode(const json::Decoder &decoder)
{
    // The low bound of 1 keeps a remote zero or negative number from becoming a timeout. The
    // braces fill the result by position, so the two lines must stay in this order.
    return {values_detail::bounded<double>(decoder, QStringLiteral("request"), 1, 600),
            values_detail::bounded<double>(decoder, QStringLiteral("resource"), 1, 3600)};
}

const ApiRequestsConfigs &ApiRequestsConfigs::defaultConfig()
{
    // Built on the first call and shared afterwards; the language makes that first initialisation
    // happen once even with several threads. Retry and timeout are not set here and keep what the
    // type itself gives them.
    static const ApiRequestsConfigs builtIn = [] {
        ApiRequestsConfigs config;
        config.fetch_chat_status_interval = 30.0;
        config.tracking_list = {QStringLiteral("signin"), QStringLiteral("update_account"), QStringLiteral("delete_account"),
                                QStringLiteral("refresh_token"), QStringLiteral("create_recording"), QStringLiteral("delete_recording"),
                                QStringLiteral("search_recordings"), QStringLiteral("export_recording"),
                                QStringLiteral("export_recording_task"), QStringLiteral("create_template"),
                                QStringLiteral("update_template"), QStringLiteral("delete_template"), QStringLiteral("send_message"),
                                QStringLiteral("execute_copilot_command"), QStringLiteral("update_copilot_mode"),
                                QStringLiteral("reanalyse_recording"), QStringLiteral("upload_last_chunk")};
        return config;
    }();
    return builtIn;
}

ApiRequestsConfigs ApiRequestsConfigs::decode(const json::Decoder &decoder)
{
    ApiRequestsConfigs config;
    config.retry = decoder.required<RetryPolicy>(QStringLiteral("retry"));
    config.timeout = decoder.required<Timeouts>(QStringLiteral("timeout"));
    // The one key that may be missing without failing the decode. When it is,
    // fetchChatStatusInterval() supplies the number; when it is present, 0.2 is raised to 1.
    if (auto interval = decoder.optional<double>(QStringLiteral("fetch_chat_status_interval")))
        config.fetch_chat_status_interval = std::clamp(*interval, 1.0, 3600.0);
    const QStringList list = decoder.required<QStringList>(QStringLiteral("tracking_list"));
    // The set drops duplicates and the order of the remote list.
    config.tracking_list = QSet<QString>(list.begin(), list.end());
    return config;
}

const RecordingConfiguration &RecordingConfiguration::defaultConfig()
{
    // Same positions as in decode(): the chunk duration first, then the maximum recording
    // duration.
    static const RecordingConfiguration builtIn{45.0, 7200.0};
    return builtIn;
}

const RecordingConfiguration &RecordingConfiguration::internalConfig()
{
    // Both numbers are smaller than in the default configuration. recordingConfiguration() returns
    // these on internal builds without reading the remote setting.
    static const RecordingConfiguration builtIn{15.0, 3600.0};
    return builtIn;
}

RecordingConfiguration RecordingConfiguration::decode(const json::Decoder &decoder)
{
    // The lower bounds keep both durations above zero, so a remote 0 gives a chunk duration of 5
    // and a maximum of 60.
    return {values_detail::bounded<double>(decoder, QStringLiteral("chunk_duration"), 5, 3600),
            values_detail::bounded<double>(decoder, QStringLiteral("recording_max_duration"), 60, 86400)};
}

SentrySamplingConfig SentrySamplingConfig::decode(const json::Decoder &decoder)
{
    // The rate is a fraction, not a percentage: 0.25 stays as it is, while 25 is cut to 1.0.
    return {std::clamp(decoder.required<double>(QStringLiteral("traces")), 0.0, 1.0)};
}

const ReviewRequestConfig &ReviewRequestConfig::defaultConfig()
{
    static const ReviewRequestConfig builtIn{true, 14, 3, 300, 37};
    return builtIn;
}

ReviewRequestConfig ReviewRequestConfig::decode(const json::Decoder &decoder)
{
    using values_detail::bounded;
    ReviewRequestConfig config;
    config.enabled = decoder.required<bool>(QStringLiteral("enabled"));
    // The numbers may be zero but not negative, so -5 becomes 0. Every key of this format is
    // required; leaving one out loses the whole setting and brings back the built-in
    // configuration.
    config.cooldown_days = bounded<qint64>(decoder, QStringLiteral("cooldown_days"), 0, 3650);
    config.min_days_since_install = bounded<qint64>(decoder, QStringLiteral("min_days_since_install"), 0, 3650);
    config.min_recording_duration_seconds = bounded<qint64>(decoder, QStringLiteral("min_recording_duration_seconds"), 0, 86400);
    config.hide_never_again_after_days = bounded<qint64>(decoder, QStringLiteral("hide_never_again_after_days"), 0, 3650);
    return config;
}

SystemAnnouncement SystemAnnouncement::decode(const json::Decoder &decoder)
{
    SystemAnnouncement announcement;
    announcement.title = decoder.required<QString>(QStringLiteral("title"));
    announcement.message = decoder.required<QString>(QStringLiteral("message"));
    // Title and message are required, but the two button members are independent of each other.
    // Code that shows the announcement has to cope with a link without a title and a title without
    // a link.
    announcement.buttonUrl = decoder.optional<QUrl>(QStringLiteral("buttonUrl"));
    announcement.buttonTitle = decoder.optional<QString>(QStringLiteral("buttonTitle"));
    return announcement;
}

DiarizationVBx DiarizationVBx::decode(const json::Decoder &decoder)
{
    // Both members may be absent, and t5 is passed on as decoded, with no range applied.
    return {decoder.optional<QString>(QStringLiteral("config")),
            decoder.optional<double>(QStringLiteral("t5"))};
}

SpeakersConfig SpeakersConfig::decode(const json::Decoder &decoder)
{
    SpeakersConfig config;
    // All members are optional, so an empty object still decodes to a present configuration. The
    // accessors further down decide what each missing member means.
    config.meeting_apps = decoder.optional<SpeakerNamesConfigModel>(QStringLiteral("meeting_apps"));
    config.diarization_vbx = decoder.optional<DiarizationVBx>(QStringLiteral("diarization_vbx"));
    config.invitees = decoder.optional<bool>(QStringLiteral("invitees"));
    config.placeholder_label = decoder.optional<bool>(QStringLiteral("placeholder_label"));
    return config;
}

double freshnessInterval(CachedEntity entity)
{
    // There is no default case, which lets the compiler warn when a new entity has no interval of
    // its own. The values run from 180 for calendar events to 1800 for recording details.
    switch (entity) {
    case CachedEntity::recordingPreview: return 300;
    case CachedEntity::folder: return 600;
    case CachedEntity::template_: return 600;
    case CachedEntity::chatPreview: return 300;
    case CachedEntity::recap: return 900;
    case CachedEntity::calendarEvent: return 180;
    case CachedEntity::recordingDetail: return 1800;
    }
    // Reached only by a value that matches no case above.
    return 0;
}

const QList<Authorized::CopilotMode> &defaultCopilotModes()
{
    // Each entry is filled by position: id, name, emoji, description, image name. The ids are
    // distinct, but image names are not: "lightbulb.fill" and "pencil.and.outline" each serve two
    // modes, so only the id can identify a mode. The list is built once and returned by reference.
    static const QList<Authorized::CopilotMode> modes{
        {QStringLiteral("ask_ai"), QStringLiteral("Ask AI"), QStringLiteral("\u2728"),
         QStringLiteral("Ask AI any question about anything, including your meeting"), QStringLiteral("lightbulb.fill")},
        {QStringLiteral("note_taker"), QStringLiteral("Note Taker"), QStringLiteral("\U0001F58B\uFE0F"),
         QStringLiteral("Write your real-time notes, and I'll compile them into your summary"), QStringLiteral("pencil.and.outline")},
        {QStringLiteral("brainstorm"), QStringLiteral("Brainstormer"), QStringLiteral("\U0001F4A1"),
         QStringLiteral("I will automatically generate ideas based on your conversation"), QStringLiteral("lightbulb.fill")},
        {QStringLiteral("20q_game"), QStringLiteral("Game Mode"), QStringLiteral("\U0001F3B2"),
         QStringLiteral("Let's play \"20 questions\" game. Think about the specific object, place, person or concept..."),
         QStringLiteral("gamecontroller")},
        {QStringLiteral("tech_interview"), QStringLiteral("Tech Dude"), QStringLiteral("\U0001F4BB"),
         QStringLiteral("I am trained to provide expert-level insights and solutions in data structures and algorithms"),
         QStringLiteral("laptopcomputer")},
        {QStringLiteral("writing_coach"), QStringLiteral("Writing Coach"), QStringLiteral("\U0001F4DD"),
         QStringLiteral("I'm trained to be your writing coach. Send me the message to correct"), QStringLiteral("pencil.and.outline")},
        {QStringLiteral("pronunciation_expert"), QStringLiteral("Speaking Coach"), QStringLiteral("\U0001F521"),
         QStringLiteral("I'll provide you with the International Phonetic Alphabet (IPA) transcription of your message"),
         QStringLiteral("character.book.closed")},
        {QStringLiteral("spanish_translator"), QStringLiteral("\U0001F1EA\U0001F1F8 Translator"), QStringLiteral("\U0001F1EA\U0001F1F8"),
         QStringLiteral("I'll translate any message to Spanish"), QStringLiteral("globe.europe.africa")},
        {QStringLiteral("emoji_convertor"), QStringLiteral("Emoji Convertor"), QStringLiteral("\U0001F3AD"),
         QStringLiteral("I'll convert any message to emojis"), QStringLiteral("face.smiling")},
        {QStringLiteral("history_teacher"), QStringLiteral("History Tutor"), QStringLiteral("\U0001F4DC"),
         QStringLiteral("I know history of the whole world. What would you like to know?"), QStringLiteral("scroll")},
        {QStringLiteral("math_tutor"), QStringLiteral("Math Tutor"), QStringLiteral("\U0001F4D0"),
         QStringLiteral("I can help you to solve any math problem."), QStringLiteral("function")},
    };
    return modes;
}

// ---- Accessors -------------------------------------------------------------------------------------

std::optional<ApiRequestsConfigs> apiRequestsConfigs()
{
    // Looked up on every call, so a new flag delivery takes effect at the next call without any
    // refresh step here. The result is a copy that does not change afterwards.
    return value<ApiRequestsConfigs>(Setting::app_api_requests_configs);
}

ApiRequestsConfigs::RetryPolicy retryPolicy()
{
    const auto config = apiRequestsConfigs();
    // Decoding requires the retry block, so a present configuration always carries a complete
    // policy. Remote and built-in numbers are never mixed.
    return config ? config->retry : ApiRequestsConfigs::defaultConfig().retry;
}

ApiRequestsConfigs::Timeouts timeouts()
{
    const auto config = apiRequestsConfigs();
    return config ? config->timeout : ApiRequestsConfigs::defaultConfig().timeout;
}

double fetchChatStatusInterval()
{
    const auto config = apiRequestsConfigs();
    // Falls back in two cases: the whole setting is absent, or it is present without this key. The
    // 30.0 repeats the number in defaultConfig() and has to be changed together with it.
    return config && config->fetch_chat_status_interval ? *config->fetch_chat_status_interval : 30.0;
}

QSet<QString> trackedApiMethods()
{
    const auto config = apiRequestsConfigs();
    // A remote list replaces the built-in one and is not merged with it, so an empty remote list
    // yields an empty set.
    return config ? config->tracking_list : ApiRequestsConfigs::defaultConfig().tracking_list;
}

RecordingConfiguration recordingConfiguration()
{
    // The build check comes first, so remote values have no effect on internal builds.
    if (FeatureFlags::isInternalBuild())
        return RecordingConfiguration::internalConfig();
    return value<RecordingConfiguration>(Setting::app_recording_configurations).value_or(RecordingConfiguration::defaultConfig());
}

std::optional<MeetingDetectionConfigModel> meetingDetectionConfig()
{
    if (FeatureFlags::isInternalBuild())
        return MeetingDetectionConfigModel::defaultConfig();
    // Unlike most accessors here, this one has no built-in value outside internal builds, so
    // callers must handle nullopt.
    return value<MeetingDetectionConfigModel>(Setting::app_meeting_detection);
}

std::optional<QByteArray> meetingDetectionConfigData()
{
    if (FeatureFlags::isInternalBuild()) {
        const MeetingDetectionConfigModel model = MeetingDetectionConfigModel::defaultConfig();
        QJsonObject applications;
        // An application without a configuration is written as an explicit null, which keeps its
        // name in the output instead of dropping it.
        for (const auto &[name, config] : model.applications)
            applications.insert(name, config ? config->encode() : QJsonValue(QJsonValue::Null));
        const QJsonObject any{{QStringLiteral("global"), model.global.encode()}, {QStringLiteral("applications"), applications}};
        // The model is wrapped in an "any" member to give the bytes the per-source shape of a
        // remote payload, so a reader that selects by source handles both branches alike.
        return QJsonDocument(QJsonObject{{QStringLiteral("any"), any}}).toJson(QJsonDocument::Compact);
    }
    // Goes straight to the analytics client, past the cache and the parser. The bytes therefore
    // hold the members of all sources, and they are returned even when the payload would not
    // decode as a MeetingDetectionConfigModel.
    const auto payload = FeatureFlagProvider::shared().featureFlagPayload(rawValue(Setting::app_meeting_detection));
    if (!payload || payload->isUndefined())
        return std::nullopt;
    // Written with fragments allowed: a top-level scalar is written too.
    return json::toBytes(*payload);
}

QList<Authorized::AIEngine> supportedAIProviders()
{
    if (FeatureFlags::isInternalBuild()) {
        const auto &all = Authorized::AIEngine::allCases();
        // Internal builds offer every engine, in the order of allCases().
        return QList<Authorized::AIEngine>(all.begin(), all.end());
    }
    const auto list = value<QList<Authorized::AIEngine>>(Setting::app_supported_ai_providers);
    // Only an absent setting gives the single built-in engine. A remote list that is empty counts
    // as an answer and is returned empty.
    return list ? *list : QList<Authorized::AIEngine>{Authorized::AIEngine::openai};
}

QList<Authorized::CopilotMode> copilotModes()
{
    const auto list = value<QList<Authorized::CopilotMode>>(Setting::app_copilot_modes);
    // As with the engines, an empty remote list is kept and does not bring back the built-in
    // modes.
    return list ? *list : defaultCopilotModes();
}

ReviewRequestConfig reviewRequestConfig()
{
    // A remote configuration with enabled set to false is still a present value, so it is returned
    // and not replaced by the built-in one.
    return value<ReviewRequestConfig>(Setting::app_review_request_configs).value_or(ReviewRequestConfig::defaultConfig());
}

std::optional<SentrySamplingConfig> sentrySampling()
{
    return value<SentrySamplingConfig>(Setting::app_sentry_sampling);
}

double sessionReplaySampling()
{
    const auto sampling = doubleFor(Setting::app_session_replay_sampling);
    // A remote 0 stays 0 and so differs from an absent setting, which gives 0.1. A remote 2.5 is
    // cut to 1.0.
    return sampling ? std::clamp(*sampling, 0.0, 1.0) : 0.1;
}

double calendarRefreshInterval()
{
    // The setting's name speaks of minutes; its value is used as seconds.
    const auto interval = doubleFor(Setting::app_calendar_refresh_minutes_interval);
    // A remote 15, written with minutes in mind, would be raised to 60 seconds; a quarter of an
    // hour has to be sent as 900, which is also the built-in value.
    return interval ? std::clamp(*interval, 60.0, 86400.0) : 900.0;
}

std::optional<SystemAnnouncement> systemAnnouncement()
{
    return value<SystemAnnouncement>(Setting::app_system_announcement);
}

std::optional<UpdateInfo> updateInfo()
{
    if (FeatureFlags::isMacAppSource())
        return std::nullopt;
    const Version current = Version::current().withoutIdentifiers();
    const auto parsed = [&](Setting setting) {
        const auto text = stringFor(setting);
        const auto version = text ? Version::parse(*text) : std::nullopt;
        // Missing or unparsable text turns into the current version. Since a version is not less
        // than itself, a bad latest version offers no update and a bad last supported version
        // leaves the last member false.
        return version.value_or(current);
    };
    const Version latest = parsed(Setting::app_latest_version);
    const Version lastSupported = parsed(Setting::app_last_supported_version);
    // Tested before the last supported version is considered, so without a newer version nothing
    // is returned, even if the current one is below the supported limit.
    if (!(current < latest))
        return std::nullopt;
    // With current 2.3.0, latest 2.5.0 and last supported 2.4.0 the last member is true; with last
    // supported 2.3.0 the update is still offered but the member is false.
    return UpdateInfo{latest, QUrl(QString::fromUtf8(BuildConstants::updateUrl)), current < lastSupported};
}

std::optional<SpeakersConfig> speakersConfig()
{
    return value<SpeakersConfig>(Setting::app_speakers);
}

std::optional<SpeakerNamesConfigModel> speakerNamesConfig()
{
    const auto config = speakersConfig();
    // The order matters: each test makes the next dereference valid. A model that is present but
    // switched off is reported as absent, so callers need not look at enabled themselves.
    if (!config || !config->meeting_apps || !config->meeting_apps->enabled)
        return std::nullopt;
    return config->meeting_apps;
}

std::optional<DiarizationVBx> speakerDiarizationConfig()
{
    const auto config = speakersConfig();
    // An absent setting and a setting without this member give the same nullopt.
    return config ? config->diarization_vbx : std::nullopt;
}

bool isInviteesEnabled()
{
    const auto config = speakersConfig();
    // Stays off unless the remote setting says true; a missing setting, a missing member and an
    // explicit false all give false.
    return config && config->invitees.value_or(false);
}

bool isPlaceholderLabelEnabled()
{
    const auto config = speakersConfig();
    return config && config->placeholder_label.value_or(false);
}

// This switch and the next two are on by default, so it takes a remote false to turn them off. A
// payload that does not decode counts as absent and leaves them on.
bool isAutoStopRecordingEnabled() { return boolFor(Setting::app_auto_stop_recording).value_or(true); }
bool isMicVoiceProcessingEnabled() { return boolFor(Setting::app_mic_voice_processing).value_or(true); }
bool isJourneyOnboardingEnabled() { return boolFor(Setting::app_journey_onboarding).value_or(true); }
// This one and the next are off by default and need a remote true for the client's source or for
// "any".
bool isInReview() { return boolFor(Setting::app_in_review).value_or(false); }
bool isUploadChunkAudioEnabled() { return boolFor(Setting::app_upload_chunk_audio).value_or(false); }

} // namespace murvane::ClientSettings
