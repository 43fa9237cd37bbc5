// An error-report transport for tests that records the payloads.
#pragma once

#include "MurvanePlatform/ErrorReport/ErrorReportClient.h"
#include "MurvanePlatform/Shared/SharedService.h"

#include <QJsonObject>
#include <QList>

#include <mutex>

namespace murvane::errorreport {

// Records payloads (tests).
class FakeTransport final : public Transport
{
public:
    void send(const QJsonObject &payload) override;
    QList<QJsonObject> payloads() const;

private:
    mutable std::mutex m_mutex;
    QList<QJsonObject> m_payloads;
};

// Puts a client in place of the shared one for the lifetime of the guard.
using ScopedErrorReportClient = ScopedService<ErrorReportClient>;

} // namespace murvane::errorreport
