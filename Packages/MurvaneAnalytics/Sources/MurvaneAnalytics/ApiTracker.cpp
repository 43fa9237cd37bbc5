// API-call tracking.
#include "MurvaneAnalytics/ApiTracker.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneLog/LogSentry.h"
#include "MurvanePlatform/Clock/Clock.h"

namespace murvane {

// Calls are filtered before anything is measured or built. For upload_last_chunk, a missing
// isLastChunk is dropped just like false, because an empty optional does not equal true.
void ApiTracker::track(const QDateTime &startedAt, ClientSettings::ApiMethod apiMethod,
                       std::optional<SignInMethod> authMethod, std::optional<QString> recordingId,
                       std::optional<QString> vcPlatform, std::optional<bool> isLastChunk, const std::exception *error)
{
    // The device being offline says nothing about the backend.
    if (error && Log::isIgnorableNetworkError(*error))
        return;
    // Chunk uploads are reported for the final chunk only.
    if (apiMethod == ClientSettings::ApiMethod::upload_last_chunk && isLastChunk != true)
        return;
    // The same raw text is looked up in the tracked list and sent with the event.
    const QString method = rawValue(apiMethod);
    if (!ClientSettings::trackedApiMethods().contains(method))
        return;
    // In seconds, ending now: 1250 ms gives 1.25. Call this as soon as the request ends, or the
    // delay counts as latency.
    const double latency = startedAt.msecsTo(Clock::shared().now()) / 1000.0;
    // Stays empty for a successful call. The failure copies what it needs, so the error is not
    // used after this function returns.
    std::optional<AnalyticsFailure> failure;
    if (error)
        failure = AnalyticsFailure(*error);
    AnalyticsTracker::trackEvent(
            AnalyticsEvent::apiCalled({.meta = {QStringLiteral("API Call Tracked"), Version(3, 0, 0)},
                                       .apiMethod = method,
                                       .authMethod = authMethod,
                                       .recordingId = recordingId,
                                       .vcPlatform = vcPlatform,
                                       .isLastChunk = isLastChunk,
                                       .latency = latency,
                                       .failure = failure}));
}

} // namespace murvane
