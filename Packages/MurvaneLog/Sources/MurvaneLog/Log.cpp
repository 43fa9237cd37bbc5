// The logging entry points.
#include "Log.h"

namespace murvane::Log {

void log(Level level, Message message, Options options, std::source_location location)
{
    Event event(std::move(message), level, options.domain, options.submit, std::move(options.type),
                SourceCodeLocation::from(location));
    if (options.configure)
        options.configure(event);
    if (event.submitToSystemLogs)
        submitToSystemLogs(event);
    submitToSentry(event, nullptr);
}

void logError(Level level, const MurvaneError &error, const Submission &submit, const Configure &configure)
{
    Event event(error, level, submit);
    if (configure)
        configure(event);
    if (event.submitToSystemLogs)
        submitToSystemLogs(event);
    submitToSentry(event, &error);
}

} // namespace murvane::Log
