// The system's debug preferences.
#include "DebugPreferences.h"

namespace murvane::DebugPreferences {

StringDebugPreference &stagingEnvironment()
{
    static StringDebugPreference preference(
        UserDefaultsPrimitiveValue<QString>(QStringLiteral("stagingEnvironment"), QStringLiteral("prod")));
    return preference;
}

} // namespace murvane::DebugPreferences
