// The two analytics back ends: one that writes log events (debug builds) and one that drives the
// product-analytics client (release builds).
#pragma once

#include "MurvaneAnalytics/AnalyticsEvent.h"

#include <QUrl>

#include <optional>

namespace murvane {

class ProductAnalyticsClient;

class DebugAnalyticsTool final : public AnalyticsTool
{
public:
    void trackLogin(const QString &userId) override;
    void identify(const QString &userId, const QMap<QString, QString> &userInfo) override;
    void track(const QString &event, const QVariantMap &properties) override;
    void reset() override;
};

class ProductAnalyticsTool final : public AnalyticsTool
{
public:
    struct Configuration
    {
        // The project's write key and the service's address: deployment settings.
        QString apiKey;
        QUrl host;
        std::optional<QVariantMap> globalProperties;
    };

    // Sets the process-wide product-analytics client up (unless a client is given, as tests do).
    explicit ProductAnalyticsTool(const Configuration &configuration, ProductAnalyticsClient *client = nullptr);

    // Each call is handed to one serial queue shared by every instance, so the caller never waits
    // and the client sees the calls in the order they were made.
    void trackLogin(const QString &userId) override;
    void identify(const QString &userId, const QMap<QString, QString> &userInfo) override;
    void track(const QString &event, const QVariantMap &properties) override;
    void reset() override;

    // Waits until every call handed over so far has reached the client (tests, quitting).
    static void drain();

private:
    ProductAnalyticsClient *m_analytics;
};

} // namespace murvane
