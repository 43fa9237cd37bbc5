// Failures from errors, and the repeat gate.
#include "MurvaneAnalytics/AnalyticsFailure.h"

#include "MurvaneAPI/APIDecoder.h"

namespace murvane {

namespace analyticsfailure_detail {

// Bounds the walk down the error chain, so a chain that leads back to itself still ends.
constexpr int kMaxSteps = 8;

struct Identity
{
    qint64 code;
    QString name;
};

// The backend's error body names itself by its own code and error text.
std::optional<Identity> identity(const std::exception &error)
{
    // This is a cast across to an interface that does not derive from std::exception, so it
    // succeeds only for errors that inherit both. It is tried first and therefore wins over the
    // server's error body.
    if (const auto *identifying = dynamic_cast<const AnalyticsFailureIdentifying *>(&error))
        return Identity{identifying->analyticsCode(), identifying->analyticsName()};
    if (const auto *object = dynamic_cast<const ServerError::ErrorObject *>(&error))
        return Identity{qint64(object->code), object->error};
    return std::nullopt;
}

ErrorPtr underlying(const std::exception &error)
{
    if (const auto *ours = dynamic_cast<const MurvaneError *>(&error))
        return ours->underlyingError();
    if (const auto *platform = dynamic_cast<const PlatformError *>(&error))
        return platform->underlyingErrors().isEmpty() ? nullptr : platform->underlyingErrors().first();
    return nullptr;
}

// Our own errors are ruled out before the conversion, so a wrapper does not end the walk by the
// domain it converts to; the walk goes on to the error it wraps.
bool isUrlLoadingError(const std::exception &error)
{
    if (dynamic_cast<const MurvaneError *>(&error))
        return false;
    return asPlatformError(error).domain() == PlatformError::urlErrorDomain;
}

} // namespace analyticsfailure_detail

using namespace analyticsfailure_detail;

AnalyticsFailure::AnalyticsFailure(const std::exception &error)
    : message(asPlatformError(error).localizedDescription())
{
    const std::exception *current = &error;
    // Owns the error that current points at once the walk has left the caller's error.
    ErrorPtr keepAlive;
    for (int step = 0; step < kMaxSteps; ++step) {
        if (identity(*current) || isUrlLoadingError(*current))
            break;
        ErrorPtr next = underlying(*current);
        if (!next)
            break;
        keepAlive = std::move(next);
        current = keepAlive.get();
    }
    // Looks again at wherever the walk stopped. After eight moves that is the ninth error of the
    // chain, and it supplies code and name even if more lie below.
    if (auto found = identity(*current)) {
        code = found->code;
        name = found->name;
    } else {
        const PlatformError platform = asPlatformError(*current);
        code = platform.code();
        name = platform.domain();
    }
}

bool AnalyticsRepeatThrottle::shouldReport(const QString &key, const QDateTime &now)
{
    // Held over both the check and the insert, so two threads asking for the same key cannot both
    // be let through.
    std::lock_guard lock(m_lock);
    const auto found = m_lastReported.constFind(key);
    // Ages are in seconds. With an interval of 60, a key reported at 12:00:00 is refused at
    // 12:00:59 and allowed at 12:01:00. A negative age, from a now before the stored time, is
    // refused too.
    if (found != m_lastReported.constEnd() && found.value().msecsTo(now) / 1000.0 < m_interval)
        return false;
    // Dropping expired keys here limits the table to keys reported within the last interval,
    // however many different keys come by.
    for (auto it = m_lastReported.begin(); it != m_lastReported.end();) {
        if (it.value().msecsTo(now) / 1000.0 >= m_interval)
            it = m_lastReported.erase(it);
        else
            ++it;
    }
    m_lastReported.insert(key, now);
    return true;
}

} // namespace murvane
