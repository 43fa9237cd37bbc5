// The remote client settings: values the operators change on the server, delivered as payloads of
// the analytics client's feature flags, one JSON object per setting keyed by client source ("any" as
// fallback). Payloads are parsed once per delivery and cached; a change is announced by
// didChangeNotification.
#pragma once

#include "MurvaneCore/AnyCancellable.h"
#include "MurvanePlatform/Json/EnumTable.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QString>

#include <any>
#include <functional>
#include <map>
#include <optional>

namespace murvane::ClientSettings {

enum class Setting {
    app_api_requests_configs,
    app_sentry_http_client_throttler,
    app_supported_ai_providers,
    app_review_request_configs,
    app_calendar_refresh_minutes_interval,
    app_meeting_detection,
    app_auto_stop_recording,
    app_recording_configurations,
    app_diarization,
    app_copilot_modes,
    app_sentry_sampling,
    app_session_replay_sampling,
    app_in_review,
    app_latest_version,
    app_last_supported_version,
    app_system_announcement,
    app_teams_rollout,
    app_journey_onboarding,
    app_upload_chunk_audio,
    app_recording_merge,
    app_mic_voice_processing,
    app_speakers,
};

} // namespace murvane::ClientSettings

namespace murvane {
MURVANE_ENUM_TABLE(ClientSettings::Setting,
                   {ClientSettings::Setting::app_api_requests_configs, "app_api_requests_configs"},
                   {ClientSettings::Setting::app_sentry_http_client_throttler, "app_sentry_http_client_throttler"},
                   {ClientSettings::Setting::app_supported_ai_providers, "app_supported_ai_providers"},
                   {ClientSettings::Setting::app_review_request_configs, "app_review_request_configs"},
                   {ClientSettings::Setting::app_calendar_refresh_minutes_interval,
                    "app_calendar_refresh_minutes_interval"},
                   {ClientSettings::Setting::app_meeting_detection, "app_meeting_detection"},
                   {ClientSettings::Setting::app_auto_stop_recording, "app_auto_stop_recording"},
                   {ClientSettings::Setting::app_recording_configurations, "app_recording_configurations"},
                   {ClientSettings::Setting::app_diarization, "app_diarization"},
                   {ClientSettings::Setting::app_copilot_modes, "app_copilot_modes"},
                   {ClientSettings::Setting::app_sentry_sampling, "app_sentry_sampling"},
                   {ClientSettings::Setting::app_session_replay_sampling, "app_session_replay_sampling"},
                   {ClientSettings::Setting::app_in_review, "app_in_review"},
                   {ClientSettings::Setting::app_latest_version, "app_latest_version"},
                   {ClientSettings::Setting::app_last_supported_version, "app_last_supported_version"},
                   {ClientSettings::Setting::app_system_announcement, "app_system_announcement"},
                   {ClientSettings::Setting::app_teams_rollout, "app_teams_rollout"},
                   {ClientSettings::Setting::app_journey_onboarding, "app_journey_onboarding"},
                   {ClientSettings::Setting::app_upload_chunk_audio, "app_upload_chunk_audio"},
                   {ClientSettings::Setting::app_recording_merge, "app_recording_merge"},
                   {ClientSettings::Setting::app_mic_voice_processing, "app_mic_voice_processing"},
                   {ClientSettings::Setting::app_speakers, "app_speakers"})
} // namespace murvane

namespace murvane::ClientSettings {

// Posted on the default notification centre (no sender, no user info), synchronously on the thread
// that delivered new flags, after the cache was emptied.
inline const QString didChangeNotification = QStringLiteral("MurvaneClientSettings.didChange");
// Observes didChangeNotification; the handler runs on the posting thread while the token lives.
[[nodiscard]] AnyCancellable observeChanges(std::function<void()> handler);

// Registers for the analytics client's flag deliveries once per process and warms the payload up.
void startObserving();
// Hands the error-report throttling configuration of the running client to
// SentryRateLimiter::apply and asks the analytics client to reload.
void refresh();
bool hasReceivedFlags();

namespace detail {
using PerSourceParser = std::function<std::any(const json::Decoder &)>;
// The cached per-source map of the key, parsing and caching it when needed.
std::optional<std::any> readSetting(Setting setting, const PerSourceParser &parse);
// The member of the running client's source, else "any".
std::optional<QString> chosenMember(const QStringList &members);
} // namespace detail

// The per-source map of a setting with values of type T. The map decodes whole or not at all: one
// source member that does not decode makes the setting absent for every source (reported once per
// flag delivery).
template<typename T>
std::optional<std::map<QString, T>> getSettingsObject(Setting setting)
{
    const auto cached = detail::readSetting(setting, [](const json::Decoder &decoder) {
        return std::any(decoder.decodeMap<T>());
    });
    if (!cached)
        return std::nullopt;
    if (const auto *map = std::any_cast<std::map<QString, T>>(&*cached))
        return *map;
    return std::nullopt;
}

// The running client's value from a per-source map.
template<typename T>
std::optional<T> chooseValue(const std::optional<std::map<QString, T>> &map)
{
    if (!map)
        return std::nullopt;
    QStringList members;
    for (const auto &[key, value] : *map)
        members.append(key);
    const auto member = detail::chosenMember(members);
    if (!member)
        return std::nullopt;
    return map->at(*member);
}

template<typename T>
std::optional<T> value(Setting setting)
{
    return chooseValue(getSettingsObject<T>(setting));
}

std::optional<bool> boolFor(Setting setting);
std::optional<double> doubleFor(Setting setting);
std::optional<QString> stringFor(Setting setting);

namespace Testing {
// Forgets the cache, the observer and the received state.
void reset();
} // namespace Testing

} // namespace murvane::ClientSettings
