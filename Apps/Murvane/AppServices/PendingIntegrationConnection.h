// The integration connections this process started and waits to hear back about. Any program can
// open a "murvane:" link, so "integration_complete" is taken only while a connection of ours is
// pending (started less than ten minutes ago), only once, and only for the provider it names. The
// integration views call begin() when they hand a provider's connection page to the browser.
#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace murvane {

class PendingIntegrationConnection
{
public:
    static constexpr double lifetime = 600;

    static PendingIntegrationConnection &shared();

    // A connection of this provider ("Slack", "notion"; compared without letter case) was started.
    void begin(const QString &provider);
    // True once for a pending connection younger than `lifetime`: of the named provider, or, when the
    // link names none, the oldest one pending.
    [[nodiscard]] bool consume(const std::optional<QString> &provider);
    void reset() { m_startedAt.clear(); }

private:
    // Monotonic seconds by provider key: a changed wall clock neither extends nor ends the wait.
    QHash<QString, double> m_startedAt;
};

} // namespace murvane
