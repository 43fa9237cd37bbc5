// Sinks that have not been set up drop every event.
#include "Log.h"

namespace murvane::Log {

void submitToSystemLogs(const Event &)
{
}

void submitToSentry(const Event &, const MurvaneError *)
{
}

} // namespace murvane::Log
