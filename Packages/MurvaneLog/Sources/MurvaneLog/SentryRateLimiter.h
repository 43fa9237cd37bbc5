// Throttles error reports of repeated HTTP failures per endpoint within a sliding window.
#pragma once

#include "MurvaneLog/LogLock.h"

#include "MurvanePlatform/ErrorReport/ErrorReportClient.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>

namespace murvane {

class SentryRateLimiter
{
public:
    struct Configuration
    {
        double duration = 0; // seconds
        QSet<int> logIndices; // occurrence counts that are let through
        QSet<int> statusCodes; // HTTP status codes this applies to

        // 30 minutes; the 3rd, 5th, 10th, 15th, 25th, 50th and 100th failure; status 502.
        static const Configuration &defaultConfiguration();
        // {"duration": number, "logIndices": [int], "statusCodes": [int]}, all required;
        // throws json::DecodingError otherwise.
        static Configuration decode(const json::Decoder &decoder);
        static Configuration decode(const QJsonValue &json);
        friend bool operator==(const Configuration &, const Configuration &) = default;
    };

    static SentryRateLimiter &shared();

    // True: drop the event. A matching event is recorded; one let through gets the extra entries
    // "rate_limit_count" and "rate_limit_window".
    bool shouldDrop(errorreport::Event &event);
    // The class-level form: asks the shared instance.
    static bool shouldDropShared(errorreport::Event &event);
    // Replaces the per-endpoint configurations and resets the default to the built-in one.
    static void apply(const QHash<QString, Configuration> &configurations);
    void update(const QHash<QString, Configuration> &configurations, const Configuration &defaultConfiguration);
    QHash<QString, Configuration> configurations() const;

    // The path of the request URL with 24-digit hex ids and UUIDs replaced by "ID"; "unknown"
    // without a usable URL.
    static QString requestKey(const errorreport::Event &event);

private:
    static bool matches(const errorreport::Event &event, const Configuration &configuration);

    QHash<QString, Configuration> m_configurations;
    Configuration m_defaultConfiguration = Configuration::defaultConfiguration();
    QHash<QString, QList<double>> m_history;
    Log::Lock m_lock;
};

} // namespace murvane
