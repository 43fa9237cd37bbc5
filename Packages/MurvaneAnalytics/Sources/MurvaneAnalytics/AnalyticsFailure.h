// The analytics view of an error (message, code, name) and a lock-guarded gate that lets each key
// through at most once per interval.
#pragma once

#include "MurvaneLog/MurvaneError.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace murvane {

// Errors that name their own analytics code and name.
class AnalyticsFailureIdentifying
{
public:
    virtual ~AnalyticsFailureIdentifying() = default;
    virtual qint64 analyticsCode() const = 0;
    virtual QString analyticsName() const = 0;
};

struct AnalyticsFailure
{
    QString message;
    std::optional<qint64> code;
    std::optional<QString> name;

    AnalyticsFailure(QString message, std::optional<qint64> code = std::nullopt,
                     std::optional<QString> name = std::nullopt)
        : message(std::move(message))
        , code(code)
        , name(std::move(name))
    {
    }
    AnalyticsFailure(const char *literal)
        : message(QString::fromUtf8(literal))
    {
    }
    // From an error: the message is the error's own description; code and name come from the first
    // error down its chain (at most 8 steps) that identifies itself, is a URL-loading error or has
    // nothing below it.
    explicit AnalyticsFailure(const std::exception &error);

    friend bool operator==(const AnalyticsFailure &, const AnalyticsFailure &) = default;
};

class AnalyticsRepeatThrottle
{
public:
    explicit AnalyticsRepeatThrottle(double interval)
        : m_interval(interval)
    {
    }
    // True when the key may be reported now (and records it); an age of exactly the interval has
    // expired. Entries are pruned only when a report is allowed.
    bool shouldReport(const QString &key, const QDateTime &now);

private:
    std::mutex m_lock;
    QHash<QString, QDateTime> m_lastReported;
    double m_interval;
};

} // namespace murvane
