// Keeping exactly one healthy menu-bar helper: which duplicate stays, who asked it to quit, what the
// main application's watchdog does about an old heartbeat, and whether the main application hides its
// own status item. Pure functions; the caller passes the time.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace murvane {

namespace HelperInstanceArbiter {
struct Instance
{
    qint32 pid = 0;
    std::optional<QDateTime> launchDate;
    bool isTerminated = false;
    bool operator==(const Instance &) const = default;
};
// True when the calling instance must quit in favour of another: the one launched first stays, an
// instance without a launch date loses to one with a date, and among equals the lower pid stays.
bool shouldYield(const Instance &self, const QList<Instance> &instances);
} // namespace HelperInstanceArbiter

namespace HelperQuitProvenance {
std::optional<QString> reason(const std::optional<QString> &existingReason, std::optional<qint32> senderPid,
                              const std::optional<QString> &senderName);
} // namespace HelperQuitProvenance

namespace HelperWatchdogPolicy {
enum class Decision { leaveAlone, launch, replaceStaleInstance, suspectStaleRead };
// A heartbeat more than a second in the future (the clock went back) is not fresh.
Decision decide(const std::optional<QDateTime> &heartbeat, const std::optional<QDateTime> &instanceLaunchDate,
                bool instanceRunning, const QDateTime &now, double staleAfter, double launchGrace);
} // namespace HelperWatchdogPolicy

namespace StatusItemSuppression {
bool isSuppressed(bool enabled, const std::optional<QDateTime> &heartbeat, const QDateTime &now, double freshness);
bool isSuppressed(bool enabled, const std::optional<QDateTime> &heartbeat, bool helperRunning, const QDateTime &now,
                  double freshness);
} // namespace StatusItemSuppression

} // namespace murvane
