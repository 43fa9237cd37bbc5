// An error-report transport for tests that records the payloads.
#pragma once

#include "MurvanePlatform/ErrorReport/ErrorReportClient.h"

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

} // namespace murvane::errorreport
