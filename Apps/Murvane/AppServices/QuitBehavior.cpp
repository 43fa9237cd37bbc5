// The stored quit behaviour and its one-time migration.
#include "Murvane/AppServices/QuitBehavior.h"

#include "Murvane/AppServices/RecordingPreferences.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

namespace murvane::QuitBehavior {

// Converts the quit choice to and from its stored text and resets an earlier keepInMenuBar once.
// Reading compares against the same texts that writing uses, so the two cannot drift apart.
QString rawValue(CmdQBehavior behavior)
{
    switch (behavior) {
    case CmdQBehavior::ask: return QStringLiteral("ask");
    case CmdQBehavior::keepInMenuBar: return QStringLiteral("keepInMenuBar");
    case CmdQBehavior::quit: return QStringLiteral("quit");
    }
    // Reached only by a value outside the enumeration.
    return QStringLiteral("ask");
}

CmdQBehavior stored()
{
    const QString raw = PreferencesStore::standard().value(storedKey).toString();
    // ask needs no test, as it is also the result for absent or unknown text.
    for (CmdQBehavior behavior : {CmdQBehavior::keepInMenuBar, CmdQBehavior::quit})
        if (raw == rawValue(behavior))
            return behavior;
    return CmdQBehavior::ask;
}

void store(CmdQBehavior behavior)
{
    PreferencesStore::standard().setValue(storedKey, rawValue(behavior));
}

void migrateToTwoTierIfNeeded()
{
    UserDefaultsValue<bool> &migrated = RecordingPreferences::cmdQBehaviorTwoTierMigrated();
    if (migrated.value())
        return;
    // Marked before the change, so a keepInMenuBar chosen later is kept.
    migrated.setValue(true);
    if (PreferencesStore::standard().value(storedKey).toString() == rawValue(CmdQBehavior::keepInMenuBar))
        store(CmdQBehavior::ask);
}

} // namespace murvane::QuitBehavior
