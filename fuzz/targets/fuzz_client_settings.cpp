// Remote client settings: any flag payloads decode whole or give the built-in defaults, and every
// remote number comes out inside its safety bounds.
#include "FuzzSupport.h"

#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvanePlatform/Analytics/FeatureFlagProvider.h"

#include <cmath>

using namespace murvane;
namespace CS = murvane::ClientSettings;

namespace {

// Stands in for the remote flag source: it answers from a map that the target refills for each
// input, so the settings code runs with no network.
class FuzzFlags final : public FeatureFlagProvider
{
public:
    std::map<QString, QJsonValue> payloads;
    // An absent name gives nullopt, while a name mapped to JSON null gives a null value. The two
    // stay distinct for the caller.
    std::optional<QJsonValue> featureFlagPayload(const QString &name) const override
    {
        const auto it = payloads.find(name);
        return it == payloads.end() ? std::nullopt : std::optional(it->second);
    }
    void reloadFeatureFlags() override {}
};

// Both ends are allowed: with 0 to 100, a value of 100 passes and 101 fails. NaN and infinities
// fail as well, and the offending number goes into the report.
void inBounds(double value, double low, double high, const char *what)
{
    fuzz::check(std::isfinite(value) && value >= low && value <= high, what, QString::number(value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    // Made and registered on the first input only, then kept for the life of the process. Later
    // inputs just replace its payloads.
    static FuzzFlags *flags = [] {
        auto *provider = new FuzzFlags;
        FeatureFlagProvider::setShared(provider);
        return provider;
    }();
    // One payload for every setting, or an object naming the settings it gives payloads for.
    const QJsonDocument document = QJsonDocument::fromJson(fuzz::bytes(data, size));
    // Input that is not valid JSON gives a null document, so every setting then gets an empty
    // array as its payload rather than none.
    const QJsonValue whole = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    flags->payloads.clear();
    for (const auto &[setting, raw] : EnumTable<CS::Setting>::entries) {
        const QString key = rawValue(setting);
        // If "a" is a setting's key, {"a":5} gives that setting 5 and all others the whole object.
        // This is also how a bare number, text or null reaches a setting.
        const bool named = document.isObject() && document.object().contains(key);
        flags->payloads[key] = named ? document.object().value(key) : whole;
    }
    // Has to stay between filling the payloads and the first read, so that no value held from an
    // earlier input is checked in place of this one.
    CS::Testing::reset();

    const auto retry = CS::retryPolicy();
    inBounds(double(retry.max_retries), 0, 100, "retries");
    inBounds(double(retry.max_recording_creation_retries), 0, 100, "recording creation retries");
    inBounds(double(retry.max_chunk_upload_retries), 0, 100, "chunk upload retries");
    inBounds(retry.retry_delay, 0, 600, "retry delay");
    inBounds(retry.recording_creation_retry_delay, 0, 600, "recording creation retry delay");
    inBounds(retry.chunk_upload_retry_delay, 0, 600, "chunk upload retry delay");
    const auto timeouts = CS::timeouts();
    // The low end is 1 here, so a zero time-out fails, although a zero retry delay passes.
    inBounds(timeouts.request, 1, 600, "request time-out");
    inBounds(timeouts.resource, 1, 3600, "resource time-out");
    inBounds(CS::fetchChatStatusInterval(), 1, 3600, "chat polling");
    const auto recording = CS::recordingConfiguration();
    inBounds(recording.chunk_duration, 5, 3600, "chunk length");
    inBounds(recording.recording_max_duration, 60, 86400, "longest recording");
    inBounds(CS::calendarRefreshInterval(), 60, 86400, "calendar refresh");
    const auto review = CS::reviewRequestConfig();
    inBounds(double(review.cooldown_days), 0, 3650, "review cooldown");
    inBounds(double(review.min_days_since_install), 0, 3650, "review days since install");
    inBounds(double(review.hide_never_again_after_days), 0, 3650, "review hiding");
    inBounds(CS::sessionReplaySampling(), 0, 1, "session replay sampling");
    // Trace sampling may be absent, and then there is no number to check.
    if (const auto sampling = CS::sentrySampling())
        inBounds(sampling->traces, 0, 1, "trace sampling");

    (void)CS::trackedApiMethods();
    (void)CS::meetingDetectionConfig();
    (void)CS::meetingDetectionConfigData();
    (void)CS::supportedAIProviders();
    (void)CS::copilotModes();
    (void)CS::systemAnnouncement();
    (void)CS::updateInfo();
    (void)CS::speakersConfig();
    (void)CS::speakerNamesConfig();
    (void)CS::speakerDiarizationConfig();
    // Each setting is read in all three ways whatever its usual type, so payloads of the wrong
    // type are tried too. The results are dropped: the reads only have to return.
    for (const auto &[setting, raw] : EnumTable<CS::Setting>::entries) {
        (void)CS::boolFor(setting);
        (void)CS::stringFor(setting);
        (void)FeatureFlags::isEnabled(setting);
    }
    return 0;
}
