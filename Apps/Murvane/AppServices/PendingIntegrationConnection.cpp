// The pending integration connections that an "integration_complete" link may finish.
#include "Murvane/AppServices/PendingIntegrationConnection.h"

#include "MurvanePlatform/Clock/Clock.h"

namespace murvane {

namespace pending_integration_connection_detail {

// Keeps a start time per provider and lets each pending connection be claimed once. begin and
// consume both normalise the name here, so " Slack " and "slack" share one entry.
QString providerKey(const QString &provider)
{
    return provider.trimmed().toLower();
}

bool isFresh(double startedAt)
{
    const double age = Clock::shared().monotonic() - startedAt;
    // An age of exactly 600 seconds is already stale.
    return age >= 0 && age < PendingIntegrationConnection::lifetime;
}

} // namespace pending_integration_connection_detail

using namespace pending_integration_connection_detail;

PendingIntegrationConnection &PendingIntegrationConnection::shared()
{
    static PendingIntegrationConnection pending;
    return pending;
}

void PendingIntegrationConnection::begin(const QString &provider)
{
    // Starting the same provider again replaces its time and so renews the wait.
    m_startedAt.insert(providerKey(provider), Clock::shared().monotonic());
}

bool PendingIntegrationConnection::consume(const std::optional<QString> &provider)
{
    // Stale connections go whatever the link names.
    for (auto it = m_startedAt.begin(); it != m_startedAt.end();)
        it = isFresh(*it) ? std::next(it) : m_startedAt.erase(it);
    // A blank name counts as no name. A named provider that is not pending returns false and
    // leaves the other entries alone.
    if (provider && !provider->trimmed().isEmpty())
        return m_startedAt.remove(providerKey(*provider)) > 0;
    if (m_startedAt.isEmpty())
        return false;
    // The smallest start time is the oldest connection.
    auto oldest = m_startedAt.begin();
    for (auto it = m_startedAt.begin(); it != m_startedAt.end(); ++it)
        if (*it < *oldest)
            oldest = it;
    m_startedAt.erase(oldest);
    return true;
}

} // namespace murvane
