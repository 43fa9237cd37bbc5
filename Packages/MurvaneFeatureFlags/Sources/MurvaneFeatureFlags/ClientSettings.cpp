// The client settings store: payload cache, parse-failure report, change announcement and refresh.
#include "MurvaneFeatureFlags/ClientSettings.h"

#include "MurvaneCore/AppFlavor.h"
#include "MurvaneCore/NotificationObservation.h"
#include "MurvaneLog/Log.h"
#include "MurvaneLog/SentryRateLimiter.h"
#include "MurvanePlatform/Analytics/FeatureFlagProvider.h"

#include <QJsonDocument>
#include <QThreadPool>

#include <mutex>

namespace murvane::ClientSettings {

namespace settings_detail {
// Keeps one parsed result per setting key in a process-wide map and serves reads from it until the
// next flag delivery empties it. A read that misses fetches the payload from the analytics client,
// parses it with the caller's parser and stores the outcome, absence included. A delivery clears
// the map first and then posts the change notification, so handlers that read again reach the new
// payload. One mutex guards the map and another the observer state; the two are never held
// together here.
struct Entry
{
    std::optional<std::any> present; // absent when nullopt
};

std::mutex &cacheMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::map<QString, Entry> &cache()
{
    static std::map<QString, Entry> entries;
    return entries;
}

std::mutex &observerMutex()
{
    static std::mutex mutex;
    return mutex;
}
QMetaObject::Connection observerToken;
bool observing = false;
bool receivedFlags = false;

void store(const QString &key, Entry entry)
{
    std::lock_guard lock(cacheMutex());
    cache()[key] = std::move(entry);
}

void reportParseFailure(const QString &key, const json::DecodingError &error,
                        std::source_location location = std::source_location::current())
{
    CommonError failure(Log::message("Failed to parse data for Client Settings ", key),
                        {.underlyingError = makeErrorPtr(error)}, location);
    Log::error(failure, Log::Submission{QStringLiteral("app"), QStringLiteral("analytics"), QStringLiteral("parsing")});
}

void flagsReceived()
{
    {
        // Each lock lives in its own block, so neither is held during the post below. A handler
        // that calls readSetting() or hasReceivedFlags() would otherwise block on a non-recursive
        // mutex its own thread already holds.
        std::lock_guard lock(observerMutex());
        receivedFlags = true;
    }
    {
        std::lock_guard lock(cacheMutex());
        cache().clear();
    }
    NotificationCenter::defaultCenter().post(didChangeNotification);
}
} // namespace settings_detail

AnyCancellable observeChanges(std::function<void()> handler)
{
    return Notifications::observe(didChangeNotification, nullptr, [handler = std::move(handler)](const NotificationData &) { handler(); });
}

void startObserving()
{
    // The lock covers both the test and the connect, so two threads calling at once still make a
    // single connection.
    std::lock_guard lock(settings_detail::observerMutex());
    if (settings_detail::observing)
        return;
    settings_detail::observing = true;
    // A direct connection runs flagsReceived() on the thread that emits the signal, before the
    // emit returns.
    settings_detail::observerToken = QObject::connect(&FeatureFlagProvider::shared(), &FeatureFlagProvider::featureFlagsReceived,
                                                      &FeatureFlagProvider::shared(), &settings_detail::flagsReceived,
                                                      Qt::DirectConnection);
    // Warm the analytics client up for the detection configuration; the answer is not kept.
    QThreadPool::globalInstance()->start([] {
        FeatureFlagProvider::shared().featureFlagPayload(rawValue(Setting::app_meeting_detection));
    });
}

void refresh()
{
    // A setting that does not decode was reported by the read and gives an empty map, so the rate
    // limiter's built-in configuration holds for every endpoint.
    using Configurations = std::map<QString, SentryRateLimiter::Configuration>;
    const Configurations chosen
            = value<Configurations>(Setting::app_sentry_http_client_throttler).value_or(Configurations());
    QHash<QString, SentryRateLimiter::Configuration> configurations;
    for (const auto &[requestKey, configuration] : chosen)
        configurations.insert(requestKey, configuration);
    SentryRateLimiter::apply(configurations);
    FeatureFlagProvider::shared().reloadFeatureFlags();
}

bool hasReceivedFlags()
{
    std::lock_guard lock(settings_detail::observerMutex());
    return settings_detail::receivedFlags;
}

std::optional<std::any> detail::readSetting(Setting setting, const PerSourceParser &parse)
{
    const QString key = rawValue(setting);
    {
        // An entry with no value is a hit too, so a missing or unparsable payload is not fetched
        // or reported again until the cache is cleared. The lock ends with this block and is not
        // held while the payload is fetched and parsed.
        std::lock_guard lock(settings_detail::cacheMutex());
        const auto it = settings_detail::cache().find(key);
        if (it != settings_detail::cache().end())
            return it->second.present;
    }

    const std::optional<QJsonValue> payload = FeatureFlagProvider::shared().featureFlagPayload(key);
    // Only an object or an array forms a JSON document; anything else counts as no payload.
    if (!payload || !(payload->isObject() || payload->isArray())) {
        settings_detail::store(key, {});
        return std::nullopt;
    }

    try {
        // The first reader's parser fixes the type held in the entry. The key does not include the
        // type, so a later read of the same setting as another type finds no match in
        // getSettingsObject() and gets nullopt.
        std::any parsed = parse(json::Decoder(*payload));
        settings_detail::store(key, {parsed});
        return parsed;
    } catch (const json::DecodingError &error) {
        // Only decoding errors become an absent setting; another exception passes through to the
        // caller and nothing is cached.
        settings_detail::reportParseFailure(key, error);
        settings_detail::store(key, {});
        return std::nullopt;
    }
}

std::optional<QString> detail::chosenMember(const QStringList &members)
{
    const QString source = AppSource::current().rawValue();
    // The client's own source wins over "any", whatever the order of the members. With neither
    // present the setting counts as absent.
    if (members.contains(source))
        return source;
    if (members.contains(QStringLiteral("any")))
        return QStringLiteral("any");
    return std::nullopt;
}

std::optional<bool> boolFor(Setting setting)
{
    return value<bool>(setting);
}

std::optional<double> doubleFor(Setting setting)
{
    return value<double>(setting);
}

std::optional<QString> stringFor(Setting setting)
{
    return value<QString>(setting);
}

void Testing::reset()
{
    {
        std::lock_guard lock(settings_detail::observerMutex());
        QObject::disconnect(settings_detail::observerToken);
        // Clearing this lets a later startObserving() connect again.
        settings_detail::observing = false;
        settings_detail::receivedFlags = false;
    }
    std::lock_guard lock(settings_detail::cacheMutex());
    settings_detail::cache().clear();
}

} // namespace murvane::ClientSettings
