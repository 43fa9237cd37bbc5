// What a failed backend call or recording session tells the user: the texts of merge and
// transcript re-analysis failures, the display names of transcription engines and the reason of a
// failed start.
#pragma once

#include "MurvaneLog/MurvaneError.h"
#include "MurvaneRecording/RecordingSessionConfig.h"

#include <QString>

#include <optional>
#include <utility>

namespace murvane::Recordings {

// A localisation key looked up in the application's text tables; the key itself when none has it.
QString localized(const char *key);

// A server error with an update, throttling, refusal, refresh-token or blocked-user code.
bool isQuietServerError(const std::exception &error);
std::optional<QString> serverErrorMessage(const std::exception &error);
std::optional<QString> mergeErrorMessage(const std::exception &error);
// Title and message; nothing for a quiet server error.
std::optional<std::pair<QString, QString>> reanalysisErrorToast(const std::exception &error);
QString engineDisplayName(const QString &identifier);
// The failure toast of a session error: title and message; nothing for errors shown elsewhere.
std::optional<std::pair<QString, QString>> sessionErrorToast(const RecordingSessionError &error);

} // namespace murvane::Recordings
