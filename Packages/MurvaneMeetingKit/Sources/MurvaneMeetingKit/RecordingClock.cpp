// The recording clock and the session activity.
#include "MurvaneMeetingKit/RecordingClock.h"

#include "MurvanePlatform/Session/LoginSession.h"

#include <cmath>

namespace murvane {

double RecordingClock::elapsed(const QDateTime &startedAt, const QDateTime &now, double pausedAccumulated)
{
    const double e = double(startedAt.msecsTo(now)) / 1000.0 - pausedAccumulated;
    return e >= 0 ? e : 0;
}

QDateTime RecordingClock::nextTick(const QDateTime &now, const QDateTime &startedAt, double pausedAccumulated)
{
    const double e = elapsed(startedAt, now, pausedAccumulated);
    const double offset = pausedAccumulated + std::floor(e) + 1 + 0.01;
    return startedAt.addMSecs(qint64(std::llround(offset * 1000)));
}

const QString SessionActivity::screenIsLockedKey = QStringLiteral("CGSSessionScreenIsLocked");
const QString SessionActivity::onConsoleKey = QStringLiteral("kCGSSessionOnConsoleKey");

namespace sessionactivity_detail {
bool isTrue(const QVariantMap &info, const QString &key)
{
    const QVariant value = info.value(key);
    return value.metaType().id() == QMetaType::Bool && value.toBool();
}
bool isFalse(const QVariantMap &info, const QString &key)
{
    const QVariant value = info.value(key);
    return value.metaType().id() == QMetaType::Bool && !value.toBool();
}
} // namespace sessionactivity_detail

std::optional<QVariantMap> SessionActivity::currentSessionInfo()
{
    const auto properties = LoginSession::currentProperties();
    if (!properties)
        return std::nullopt;
    QVariantMap info;
    if (properties->contains(QStringLiteral("LockedHint")))
        info.insert(screenIsLockedKey, properties->value(QStringLiteral("LockedHint")));
    if (properties->contains(QStringLiteral("Active")))
        info.insert(onConsoleKey, properties->value(QStringLiteral("Active")));
    return info;
}

bool SessionActivity::isMachineInUse(const std::optional<QVariantMap> &sessionInfo)
{
    using namespace sessionactivity_detail;
    if (!sessionInfo)
        return true;
    if (isTrue(*sessionInfo, screenIsLockedKey))
        return false;
    if (isFalse(*sessionInfo, onConsoleKey))
        return false;
    return true;
}

bool SessionActivity::isMachineInUse()
{
    return isMachineInUse(currentSessionInfo());
}

bool SessionActivity::isScreenLocked(const std::optional<QVariantMap> &sessionInfo)
{
    return sessionInfo && sessionactivity_detail::isTrue(*sessionInfo, screenIsLockedKey);
}

bool SessionActivity::isScreenLocked()
{
    return isScreenLocked(currentSessionInfo());
}

} // namespace murvane
