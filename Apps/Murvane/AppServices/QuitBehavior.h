// What a quit request does: ask each time, quit only the application (the menu-bar helper stays), or
// quit both. Stored under "recordings_cmdQBehavior" by raw value; an unknown value reads as ask.
#pragma once

#include <QString>

namespace murvane {

enum class CmdQBehavior { ask, keepInMenuBar, quit };

namespace QuitBehavior {

inline const QString storedKey = QStringLiteral("recordings_cmdQBehavior");
inline const QString migratedKey = QStringLiteral("recordings_cmdQBehaviorTwoTierMigrated");

CmdQBehavior stored();
void store(CmdQBehavior behavior);
QString rawValue(CmdQBehavior behavior);
// Once per installation: a stored keepInMenuBar becomes ask (the choice is offered again once).
void migrateToTwoTierIfNeeded();

} // namespace QuitBehavior

} // namespace murvane
