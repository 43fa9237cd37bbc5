// Desktop notifications for tests: what was shown and withdrawn, and answers the test gives.
#pragma once

#include "MurvanePlatform/DesktopNotifications/DesktopNotifications.h"

#include <QHash>
#include <QList>

namespace murvane {

// Shows at once or after the delay on the shared scheduler (a ManualScheduler in tests).
class FakeDesktopNotifications final : public DesktopNotifications
{
    Q_OBJECT

public:
    void notify(const DesktopNotificationRequest &request, Completion completion = {}) override;
    void close(const QString &identifier) override;

    // Every request made, in order, shown or not yet.
    QList<DesktopNotificationRequest> requests() const { return m_requests; }
    // The notifications on screen now, by identifier.
    QHash<QString, DesktopNotificationRequest> shown() const { return m_shown; }
    bool isWaiting(const QString &identifier) const { return m_waiting.contains(identifier); }
    QStringList closedByCall() const { return m_closedByCall; }
    // The next notify fails with this message (empty: succeeds).
    void setFailure(const QString &message) { m_failure = message; }

    // The user's answers, as the server reports them.
    void invokeAction(const QString &identifier, const QString &action);
    void closeAs(const QString &identifier, DesktopNotificationCloseReason reason);

private:
    QList<DesktopNotificationRequest> m_requests;
    QHash<QString, DesktopNotificationRequest> m_shown;
    QHash<QString, quint64> m_waiting;
    QStringList m_closedByCall;
    QString m_failure;
};

} // namespace murvane
