// The logging entry points.
#include "MurvaneLog/Log.h"

namespace murvane::Log {

// Carries log calls from the entry points to the two sinks. A message or an error becomes an
// Event, the optional configure closure adjusts it, and the system log and then the error-report
// sink receive it.
void detail::reportInterpolationFailure(const char *reason, const std::exception &error)
{
    try {
        debug(Error(reason, {.underlyingError = std::make_shared<PlatformError>(asPlatformError(error))}), false);
    } catch (...) {
        // a failing report must not break the message being built
    }
}

void log(Level level, Message message, Options options, std::source_location location)
{
    // A configure closure must run even with no sink set up, since the value-returning log form
    // reads the result it stores.
    if (!options.configure && !isAnySinkSetUp())
        return;
    Event event(std::move(message), level, options.domain, options.submit, std::move(options.type),
                SourceCodeLocation::from(location));
    if (options.configure)
        options.configure(event);
    // Tested after configure, so the closure can still switch the system log off for this event.
    if (event.submitToSystemLogs)
        submitToSystemLogs(event);
    submitToSentry(event, nullptr);
}

void logLiteral(Level level, const char *literal, Options &&options, const std::source_location &location)
{
    log(level, Message(literal), std::move(options), location);
}

void logError(Level level, const MurvaneError &error, const Submission &submit, const Configure &configure)
{
    if (!configure && !isAnySinkSetUp())
        return;
    Event event(error, level, submit);
    if (configure)
        configure(event);
    if (event.submitToSystemLogs)
        submitToSystemLogs(event);
    submitToSentry(event, &error);
}

} // namespace murvane::Log
