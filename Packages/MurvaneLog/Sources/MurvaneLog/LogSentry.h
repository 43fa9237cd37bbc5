// The error-report sink: submitted events become reports, all others breadcrumbs.
#pragma once

#include "MurvaneLog/LogEvent.h"

#include "MurvanePlatform/ErrorReport/ErrorReportClient.h"

#include <QVariantMap>

#include <exception>
#include <functional>

namespace murvane::Log {

class SentryConfiguration
{
public:
    struct User
    {
        QString userId;
        QString username;
        QVariantMap additionalData;
    };

    // Throws Log::Error "The Sentry engine needs a DSN value" for an empty DSN, then
    // "The Sentry engine needs a hardcoded version string" for an empty release. The rate is
    // clamped into 0...1 (not a number gives 1).
    SentryConfiguration(QString dsn, QString release, User user, double tracesSamplingRate = 0,
                        std::function<double()> tracesSampler = {});

    QString dsn;
    QString releaseName;
    User user;
    double tracesSamplingRate = 0;
    std::function<double()> tracesSampler;
    // The product's own domain: HTTP-client failures of other hosts are not reported.
    QString productDomain = QStringLiteral("murvane.ai");
};

// Once per process; a second call throws Log::Error "The sentry reporting engine is already
// configured" and keeps the first configuration.
void setUp(const SentryConfiguration &sentry);
bool isErrorReportingSetUp();

// Failures of the network that are never reported (lost connection, offline, timed out, unknown
// host, refused connection, failed TLS), anywhere below system errors in the chain.
bool isIgnorableNetworkError(const std::exception &error);

void setUser(const SentryConfiguration::User &user);
void setTag(const QString &value, const QString &key);
void setContext(const QVariantMap &context, const QString &key);
void pauseAppHangTracking();
void resumeAppHangTracking();

// The hooks every outgoing report and breadcrumb passes through.
std::optional<errorreport::Event> beforeSend(errorreport::Event event);
std::optional<errorreport::Breadcrumb> beforeBreadcrumb(errorreport::Breadcrumb breadcrumb);
bool isForeignHTTPClientError(const errorreport::Event &event, const QString &productDomain);
void applyAppHangFingerprint(errorreport::Event &event);
// The attachment as the report carries it; text content is scrubbed, a text file read now for that
// (nothing when it cannot be read, so that it never goes out unscrubbed).
std::optional<errorreport::Attachment> reportAttachment(const Attachment &attachment);

} // namespace murvane::Log
