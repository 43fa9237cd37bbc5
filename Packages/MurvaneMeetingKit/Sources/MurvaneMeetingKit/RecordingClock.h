// The recording clock of the exchange's recording times, and whether the user is at the machine.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace murvane {

namespace RecordingClock {

// Net recording time in seconds: now − start − paused, never negative.
double elapsed(const QDateTime &startedAt, const QDateTime &now, double pausedAccumulated);
// 10 ms after the elapsed time next reaches a whole second.
QDateTime nextTick(const QDateTime &now, const QDateTime &startedAt, double pausedAccumulated);

} // namespace RecordingClock

// Whether the login session is on the console with its screen unlocked. The session's attributes use
// the keys "CGSSessionScreenIsLocked" and "kCGSSessionOnConsoleKey" (bool), filled on Linux from
// the login manager's "LockedHint" and "Active".
namespace SessionActivity {

extern const QString screenIsLockedKey;
extern const QString onConsoleKey;

std::optional<QVariantMap> currentSessionInfo();
bool isMachineInUse(const std::optional<QVariantMap> &sessionInfo);
bool isMachineInUse();
bool isScreenLocked(const std::optional<QVariantMap> &sessionInfo);
bool isScreenLocked();

} // namespace SessionActivity

} // namespace murvane
