// Helper arbitration, quit provenance, watchdog and status item decisions.
#include "MurvaneMeetingKit/Detection/HelperPolicies.h"

#include "MurvaneMeetingKit/AppGroupExchange.h"

namespace murvane {

namespace HelperInstanceArbiter {

bool shouldYield(const Instance &self, const QList<Instance> &instances)
{
    const Instance *winner = &self;
    bool anyOther = false;
    for (const Instance &other : instances) {
        // The caller's own entry is skipped by pid, so a list holding just this process gives
        // false.
        if (other.isTerminated || other.pid == self.pid)
            continue;
        anyOther = true;
        // An absent launch date counts as the distant future.
        const bool earlier = other.launchDate && (!winner->launchDate || *other.launchDate < *winner->launchDate);
        const bool sameDate = other.launchDate == winner->launchDate;
        // Self with pid 50 launched at 10:00 loses to pid 70 launched at 09:59; if both dates are
        // equal or both absent, pid 40 beats pid 50.
        if (earlier || (sameDate && other.pid < winner->pid))
            winner = &other;
    }
    return anyOther && winner->pid != self.pid;
}

} // namespace HelperInstanceArbiter

namespace HelperQuitProvenance {

std::optional<QString> reason(const std::optional<QString> &existingReason, std::optional<qint32> senderPid,
                              const std::optional<QString> &senderName)
{
    // A non-empty reason already present gives no new text; an empty one counts as absent.
    if (existingReason && !existingReason->isEmpty())
        return std::nullopt;
    if (!senderPid)
        return QStringLiteral("external quit — no AppleEvent context (in-process terminate outside sites, or "
                              "session end)");
    QString text = QStringLiteral("quit AppleEvent from pid ") + QString::number(*senderPid);
    if (senderName)
        text += QStringLiteral(" (") + *senderName + u')';
    return text;
}

} // namespace HelperQuitProvenance

namespace HelperWatchdogPolicy {

Decision decide(const std::optional<QDateTime> &heartbeat, const std::optional<QDateTime> &instanceLaunchDate,
                bool instanceRunning, const QDateTime &now, double staleAfter, double launchGrace)
{
    if (heartbeat) {
        const double age = double(heartbeat->msecsTo(now)) / 1000.0;
        // The range admits a heartbeat up to a second ahead of now and includes an age of exactly
        // staleAfter.
        if (age > -1.0 && age <= staleAfter)
            return Decision::leaveAlone;
    }
    // Without a launch date the grace period cannot be computed, so a running instance is left
    // alone even when its heartbeat is old.
    if (!instanceLaunchDate)
        return instanceRunning ? Decision::leaveAlone : Decision::launch;
    if (double(instanceLaunchDate->msecsTo(now)) / 1000.0 < launchGrace)
        return Decision::leaveAlone;
    // The heartbeat is too old but was written during this instance's life. With a launch at 10:00
    // and now 10:10, a beat from 10:05 is a suspected stale read, while one from 09:50, or none,
    // leads to replacement.
    if (heartbeat && *heartbeat >= *instanceLaunchDate && *heartbeat <= now.addSecs(1))
        return Decision::suspectStaleRead;
    return Decision::replaceStaleInstance;
}

} // namespace HelperWatchdogPolicy

namespace StatusItemSuppression {

bool isSuppressed(bool enabled, const std::optional<QDateTime> &heartbeat, const QDateTime &now, double freshness)
{
    return enabled && AppGroupExchange::isRecent(heartbeat, now, freshness);
}

bool isSuppressed(bool enabled, const std::optional<QDateTime> &heartbeat, bool helperRunning, const QDateTime &now,
                  double freshness)
{
    if (!enabled)
        return false;
    // A running helper is enough without a heartbeat; a recent heartbeat is enough without a
    // running helper.
    return helperRunning || AppGroupExchange::isRecent(heartbeat, now, freshness);
}

} // namespace StatusItemSuppression

} // namespace murvane
