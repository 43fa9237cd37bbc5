// The error-report transport of the tests.
#include "MurvanePlatform/Fakes/FakeErrorReportTransport.h"

namespace murvane::errorreport {

void FakeTransport::send(const QJsonObject &payload)
{
    std::lock_guard lock(m_mutex);
    m_payloads.append(payload);
}

QList<QJsonObject> FakeTransport::payloads() const
{
    std::lock_guard lock(m_mutex);
    return m_payloads;
}

} // namespace murvane::errorreport
