// Finished backend calls as "api_called" events: the operation, how long it took and how it failed.
// Which operations are reported is decided by the remote tracked-method list.
#pragma once

#include "MurvaneAPI/Anonymous/AnonymousAuth.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneLog/MurvaneError.h"

#include <QDateTime>

#include <optional>

namespace murvane {

struct ApiTracker
{
    static void track(const QDateTime &startedAt, ClientSettings::ApiMethod apiMethod,
                      std::optional<SignInMethod> authMethod = std::nullopt,
                      std::optional<QString> recordingId = std::nullopt,
                      std::optional<QString> vcPlatform = std::nullopt, std::optional<bool> isLastChunk = std::nullopt,
                      const std::exception *error = nullptr);
};

} // namespace murvane
