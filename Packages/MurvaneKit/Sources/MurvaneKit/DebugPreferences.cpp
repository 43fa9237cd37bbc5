// The system's debug preferences.
#include "MurvaneKit/DebugPreferences.h"

namespace murvane::DebugPreferences {

StringDebugPreference &stagingEnvironment()
{
    static StringDebugPreference preference(
        UserDefaultsPrimitiveValue<QString>(QStringLiteral("stagingEnvironment"), QStringLiteral("prod")));
    return preference;
}

} // namespace murvane::DebugPreferences
