// The logging entry points: every part of the system logs through these.
//
//   Log::info("Recording started");
//   Log::warning(Log::message("Chunk ", index, " failed: ", Log::redact(path)), {.domain = Log::Domain::recording});
//   throw Log::error(CommonError("Cannot build OAuth URL"), true);   // logs, then returns the error
//
#pragma once

#include "MurvaneLog/LogDomain.h"
#include "MurvaneLog/LogEvent.h"
#include "MurvaneLog/LogMessage.h"
#include "MurvaneLog/LogMetadata.h"
#include "MurvaneLog/MurvaneError.h"

#include <functional>
#include <optional>
#include <source_location>

namespace murvane::Log {

using Configure = std::function<void(Event &)>;

// What a message call may add besides the message; all optional.
struct Options
{
    std::optional<Domain> domain;
    std::optional<Event::Kind> type;
    Submission submit = false;
    Configure configure;
};

// Message form: builds the event, lets `configure` adjust it, then hands it to the system log (when
// its submitToSystemLogs is still set) and then to the error-report sink.
void log(Level level, Message message, Options options = {}, std::source_location location = std::source_location::current());
inline void debug(Message message, Options options = {}, std::source_location location = std::source_location::current())
{
    log(Level::debug, std::move(message), std::move(options), location);
}
inline void info(Message message, Options options = {}, std::source_location location = std::source_location::current())
{
    log(Level::info, std::move(message), std::move(options), location);
}
inline void warning(Message message, Options options = {}, std::source_location location = std::source_location::current())
{
    log(Level::warning, std::move(message), std::move(options), location);
}
inline void error(Message message, Options options = {}, std::source_location location = std::source_location::current())
{
    log(Level::error, std::move(message), std::move(options), location);
}

// Error form: logs the error at the level and returns it unchanged, so a call site can log and
// throw (or return) in one expression.
void logError(Level level, const MurvaneError &error, const Submission &submit, const Configure &configure);

template<typename E>
    requires std::derived_from<E, MurvaneError>
E log(Level level, E error, Submission submit = false, const Configure &configure = {})
{
    logError(level, error, submit, configure);
    return error;
}
template<typename E>
    requires std::derived_from<E, MurvaneError>
E debug(E error, Submission submit = false, const Configure &configure = {}) { return log(Level::debug, std::move(error), submit, configure); }
template<typename E>
    requires std::derived_from<E, MurvaneError>
E info(E error, Submission submit = false, const Configure &configure = {}) { return log(Level::info, std::move(error), submit, configure); }
template<typename E>
    requires std::derived_from<E, MurvaneError>
E warning(E error, Submission submit = false, const Configure &configure = {}) { return log(Level::warning, std::move(error), submit, configure); }
template<typename E>
    requires std::derived_from<E, MurvaneError>
E error(E error, Submission submit = false, const Configure &configure = {}) { return log(Level::error, std::move(error), submit, configure); }

// The two sinks. Each drops every event until it has been set up.
void submitToSystemLogs(const Event &event);
void submitToSentry(const Event &event, const MurvaneError *error);

} // namespace murvane::Log
