// Reporting of exceptions that escaped work nobody waits for.
#include "UncaughtErrors.h"

#include <QtGlobal>

#include <exception>

namespace murvane {

void reportUncaughtException(const char *where) noexcept
{
    // TODO(MurvaneLog): report through Log::error once the logging module is in place.
    try {
        throw;
    } catch (const std::exception &error) {
        qWarning("Uncaught exception in %s: %s", where, error.what());
    } catch (...) {
        qWarning("Uncaught exception of unknown type in %s", where);
    }
}

} // namespace murvane
