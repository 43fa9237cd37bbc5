// A finished backend call of the recordings model: measured ("api_called", when the remote list
// tracks its method) and then handed, untouched, to the caller's own handling on the same thread.
#pragma once

#include "MurvaneAnalytics/ApiTracker.h"
#include "MurvaneLog/Result.h"

#include <QDateTime>

#include <optional>
#include <utility>

namespace murvane::Recordings {

struct ApiCall
{
    QDateTime startedAt;
    ClientSettings::ApiMethod apiMethod;
    std::optional<SignInMethod> authMethod;
    std::optional<QString> recordingId;
    std::optional<QString> vcPlatform;
    std::optional<bool> isLastChunk;
};

template<typename T, typename Completion>
void trackApiCall(Result<T> result, const ApiCall &call, Completion &&completion)
{
    ApiTracker::track(call.startedAt, call.apiMethod, call.authMethod, call.recordingId, call.vcPlatform,
                      call.isLastChunk, result ? nullptr : &result.error());
    std::forward<Completion>(completion)(std::move(result));
}

} // namespace murvane::Recordings
