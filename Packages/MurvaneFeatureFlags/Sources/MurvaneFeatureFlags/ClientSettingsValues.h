// The typed remote client settings: JSON formats, accessors, built-in defaults and the fixed values
// of internal builds. A configuration decodes whole or not at all: a required member that is missing,
// null or of the wrong type (and an optional one of the wrong type) fails the whole setting, which
// then gives its default. Remote numbers that decoded are kept within sane bounds.
#pragma once

#include "MurvaneCore/MeetingDetectionConfigModel.h"
#include "MurvaneCore/SpeakerNamesConfigModel.h"
#include "MurvaneCore/Version.h"
#include "MurvaneFeatureFlags/Authorized/AIEngine.h"
#include "MurvaneFeatureFlags/Authorized/CopilotMode.h"
#include "MurvaneFeatureFlags/ClientSettings.h"

#include <QSet>
#include <QUrl>

namespace murvane::ClientSettings {

// The list is expanded twice, once into enumerators and once into the name table, so a method
// added here reaches both. The spelling matters: the identifier itself becomes the text that
// remote lists are compared with.
#define MURVANE_API_METHODS(X)                                                                                 \
    X(signin) X(get_account) X(update_account) X(delete_account) X(refresh_token) X(create_recording)          \
    X(get_recording) X(delete_recording) X(update_recording) X(upload_last_chunk) X(upload_media)              \
    X(upload_media_direct) X(confirm_media_upload) X(export_recording) X(export_recording_task)                \
    X(reanalyse_recording) X(merge_recordings) X(get_recordings) X(search_recordings) X(submit_diarization)    \
    X(create_note) X(update_note) X(delete_note) X(get_calendars) X(get_events) X(sync_events) X(get_recaps)   \
    X(get_recap) X(update_recap) X(delete_recap) X(send_message) X(get_messages) X(get_copilot_status)         \
    X(execute_copilot_command) X(update_copilot_mode) X(get_templates) X(create_template) X(update_template)   \
    X(delete_template) X(get_tasks) X(get_recording_tasks) X(patch_task)

enum class ApiMethod {
#define MURVANE_API_METHOD_CASE(name) name,
    MURVANE_API_METHODS(MURVANE_API_METHOD_CASE)
#undef MURVANE_API_METHOD_CASE
};

} // namespace murvane::ClientSettings

namespace murvane {
// #name turns the identifier into its own string, so signin is paired with "signin".
#define MURVANE_API_METHOD_ENTRY(name) {ClientSettings::ApiMethod::name, #name},
MURVANE_ENUM_TABLE(ClientSettings::ApiMethod, MURVANE_API_METHODS(MURVANE_API_METHOD_ENTRY))
#undef MURVANE_API_METHOD_ENTRY
} // namespace murvane

namespace murvane::ClientSettings {

// A remote object needs retry, timeout and tracking_list. If one of them is missing or broken, the
// other parts are lost with it and the accessors below give the built-in values.
struct ApiRequestsConfigs
{
    struct RetryPolicy
    {
        qint64 max_retries = 3;
        double retry_delay = 1.0;
        qint64 max_recording_creation_retries = 50;
        double recording_creation_retry_delay = 2.0;
        // Held to an upper bound when read remotely: 400 becomes 100.
        qint64 max_chunk_upload_retries = 50;
        double chunk_upload_retry_delay = 2.0;

        friend bool operator==(const RetryPolicy &, const RetryPolicy &) = default;
        static RetryPolicy decode(const json::Decoder &decoder);
    };
    // Both members are required in a remote object. {"request": 20} alone fails the enclosing
    // ApiRequestsConfigs, not just the timeouts.
    struct Timeouts
    {
        double request = 60.0;
        double resource = 150.0;

        friend bool operator==(const Timeouts &, const Timeouts &) = default;
        static Timeouts decode(const json::Decoder &decoder);
    };

    RetryPolicy retry;
    Timeouts timeout;
    // Missing and null mean the same here, and fetchChatStatusInterval() then gives 30. A value of
    // the wrong type, such as "often", still fails the whole configuration.
    std::optional<double> fetch_chat_status_interval;
    // Kept as text, not as ApiMethod, so a name this build does not know, such as "future_method",
    // neither fails the decode nor gets lost. Being a set, it folds duplicates.
    QSet<QString> tracking_list;

    static const ApiRequestsConfigs &defaultConfig();
    friend bool operator==(const ApiRequestsConfigs &, const ApiRequestsConfigs &) = default;
    static ApiRequestsConfigs decode(const json::Decoder &decoder);
};

// Both members are required remotely, so {"chunk_duration": 30} alone gives 45 and 7200, not 30
// and 7200. Values that decode are then clamped: -5 becomes 5, and 1e12 becomes 86400.
struct RecordingConfiguration
{
    double chunk_duration = 45.0;
    double recording_max_duration = 7200.0;

    static const RecordingConfiguration &defaultConfig();
    // Used on internal builds in place of the remote value, even when a payload is set.
    static const RecordingConfiguration &internalConfig();
    friend bool operator==(const RecordingConfiguration &, const RecordingConfiguration &) = default;
    static RecordingConfiguration decode(const json::Decoder &decoder);
};

struct SentrySamplingConfig
{
    double traces = 0;
    static SentrySamplingConfig decode(const json::Decoder &decoder);
};

struct ReviewRequestConfig
{
    bool enabled = true;
    qint64 cooldown_days = 14;
    qint64 min_days_since_install = 3;
    qint64 min_recording_duration_seconds = 300;
    qint64 hide_never_again_after_days = 37;

    static const ReviewRequestConfig &defaultConfig();
    friend bool operator==(const ReviewRequestConfig &, const ReviewRequestConfig &) = default;
    static ReviewRequestConfig decode(const json::Decoder &decoder);
};

// title and message are required; the button members may be missing.
struct SystemAnnouncement
{
    QString title;
    QString message;
    // Text that is no valid URL fails the whole announcement instead of leaving just the link
    // empty.
    std::optional<QUrl> buttonUrl;
    std::optional<QString> buttonTitle;

    friend bool operator==(const SystemAnnouncement &, const SystemAnnouncement &) = default;
    static SystemAnnouncement decode(const json::Decoder &decoder);
};

// Numbers are not converted from text: {"t5": "0.4"} fails the decode, and with it the enclosing
// SpeakersConfig.
struct DiarizationVBx
{
    std::optional<QString> config;
    std::optional<double> t5;

    friend bool operator==(const DiarizationVBx &, const DiarizationVBx &) = default;
    static DiarizationVBx decode(const json::Decoder &decoder);
};

// The members are optional and an absent switch reads as off. A section that is present but broken
// fails everything, so a valid "invitees": true beside it is lost too.
struct SpeakersConfig
{
    std::optional<SpeakerNamesConfigModel> meeting_apps;
    std::optional<DiarizationVBx> diarization_vbx;
    std::optional<bool> invitees;
    std::optional<bool> placeholder_label;

    friend bool operator==(const SpeakersConfig &, const SpeakersConfig &) = default;
    static SpeakersConfig decode(const json::Decoder &decoder);
};

// Has no decode() because updateInfo() builds it from two settings, the latest and the last
// supported version. required is set when the running version is below the last supported one, as
// 2.4.9 is below 2.5.0.
struct UpdateInfo
{
    Version latestVersion;
    QUrl updateUrl;
    bool required = false;
};

// template_ carries the underscore because template is a C++ keyword.
enum class CachedEntity { recordingPreview, folder, template_, chatPreview, recap, calendarEvent, recordingDetail };
double freshnessInterval(CachedEntity entity);

const QList<Authorized::CopilotMode> &defaultCopilotModes();

// Empty when the payload is absent or fails to decode. The accessors that follow fill in the
// built-in values, so callers of those need no fallback of their own.
std::optional<ApiRequestsConfigs> apiRequestsConfigs();
ApiRequestsConfigs::RetryPolicy retryPolicy();
ApiRequestsConfigs::Timeouts timeouts();
double fetchChatStatusInterval();
QSet<QString> trackedApiMethods();
RecordingConfiguration recordingConfiguration();
std::optional<MeetingDetectionConfigModel> meetingDetectionConfig();
// The raw detection configuration for the menu-bar helper (all source members kept).
std::optional<QByteArray> meetingDetectionConfigData();
QList<Authorized::AIEngine> supportedAIProviders();
QList<Authorized::CopilotMode> copilotModes();
ReviewRequestConfig reviewRequestConfig();
std::optional<SentrySamplingConfig> sentrySampling();
// Clamped to 0 through 1, so 1.7 gives 1.0. An absent or undecodable value gives 0.1.
double sessionReplaySampling();
double calendarRefreshInterval();
std::optional<SystemAnnouncement> systemAnnouncement();
// Empty when the latest version is absent, unreadable or not newer than the running one, and for
// direct distribution. A last supported version alone never leads to an offer.
std::optional<UpdateInfo> updateInfo();
std::optional<SpeakersConfig> speakersConfig();
// Also empty when the section decoded but has enabled set to false.
std::optional<SpeakerNamesConfigModel> speakerNamesConfig();
std::optional<DiarizationVBx> speakerDiarizationConfig();
bool isInviteesEnabled();
bool isPlaceholderLabelEnabled();
bool isAutoStopRecordingEnabled();
bool isMicVoiceProcessingEnabled();
bool isJourneyOnboardingEnabled();
bool isInReview();
bool isUploadChunkAudioEnabled();

} // namespace murvane::ClientSettings
