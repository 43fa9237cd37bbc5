// Reporting of exceptions that escaped work nobody waits for.
#include "MurvaneExtensions/UncaughtErrors.h"

#include "MurvaneLog/Log.h"

#include <exception>

namespace murvane {

void reportUncaughtException(const char *where) noexcept
{
    try {
        try {
            throw;
        } catch (const MurvaneError &error) {
            if (!isCancellation(error))
                Log::logError(Log::Level::error, error, true, {});
        } catch (const std::exception &error) {
            if (!isCancellation(error))
                Log::error(Log::message("Uncaught exception in ", where, ": ", error.what()), {.submit = true});
        } catch (...) {
            Log::error(Log::message("Uncaught exception of unknown type in ", where), {.submit = true});
        }
    } catch (...) {
        // Logging itself failed; there is nowhere left to report to.
    }
}

} // namespace murvane
