// The launch's environment set-up.
#include "Murvane/Main/EnvironmentSetUp.h"

#include "MurvaneCore/Bundle.h"
#include "MurvaneLog/LogSystem.h"

#include <cstdio>
#include <exception>

namespace murvane {

void setUpSystemLogger()
{
    try {
        Log::setUp(Log::SystemLogConfiguration(Bundle::main().identifier().value_or(QString())));
    } catch (const std::exception &error) {
        // The log does not exist yet.
        std::printf("🔥 SystemLogger couldn't be set up.\n%s\n", error.what());
    }
}

} // namespace murvane
