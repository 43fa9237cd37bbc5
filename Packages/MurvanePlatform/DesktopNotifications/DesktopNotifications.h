// Notifications on the user's desktop (the notification server of the session bus): shown, replaced,
// withdrawn, and the user's answers to them.
#pragma once

#include "MurvanePlatform/Shared/SharedService.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

#include <functional>
#include <optional>

namespace murvane {

struct DesktopNotificationAction
{
    // Reported back by `actionInvoked`. "default" is a click on the notification's body.
    QString identifier;
    QString title;

    friend bool operator==(const DesktopNotificationAction &, const DesktopNotificationAction &) = default;
};

struct DesktopNotificationRequest
{
    // Ours: a request with the identifier of one still shown or waiting replaces it.
    QString identifier;
    QString title;
    // Plain text, whatever the server does with markup.
    QString body;
    QList<DesktopNotificationAction> actions;
    // A picture file shown with the notification; none when empty.
    QString imagePath;
    // The desktop's message sound.
    bool sound = false;
    // Shown after this many seconds (through the shared scheduler); at once when 0.
    double delaySeconds = 0;

    friend bool operator==(const DesktopNotificationRequest &, const DesktopNotificationRequest &) = default;
};

// Why a notification went away, as the notification server numbers it.
enum class DesktopNotificationCloseReason {
    expired = 1,
    // The user closed it: the only "dismissed by the user" answer.
    dismissed = 2,
    // We withdrew it (`close`).
    closedByCall = 3,
    undefined = 4,
};

using DesktopNotificationResult = tl::expected<void, QString>;

class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void(const DesktopNotificationResult &)>;

    // The completion (optional) runs on the calling thread once the server took the request or
    // refused it; a delayed request completes once it is shown.
    virtual void notify(const DesktopNotificationRequest &request, Completion completion = {}) = 0;
    // Withdraws the notification with this identifier, shown or still waiting; an unknown one does
    // nothing.
    virtual void close(const QString &identifier) = 0;

    // The desktop's server unless another is installed (tests install a fake).
    static DesktopNotifications &shared();
    static void setShared(DesktopNotifications *notifications);

Q_SIGNALS:
    // The user pressed an action (or clicked the body: "default") of one of our notifications.
    void actionInvoked(const QString &identifier, const QString &action);
    // One of our notifications went away; after this its identifier is free.
    void closed(const QString &identifier, murvane::DesktopNotificationCloseReason reason);
};

// org.freedesktop.Notifications on the session bus. Only the signals of the name's current owner
// count, and only for notifications this object sent.
class DBusDesktopNotifications final : public DesktopNotifications
{
    Q_OBJECT

public:
    struct Options
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The name the server shows as the sender; the application's display name when empty.
        QString applicationName;
        // Our desktop entry ("desktop-entry" hint); the application's when empty.
        QString desktopEntry;
    };

    DBusDesktopNotifications();
    explicit DBusDesktopNotifications(Options options);
    ~DBusDesktopNotifications() override;

    void notify(const DesktopNotificationRequest &request, Completion completion = {}) override;
    void close(const QString &identifier) override;

    static const QString service;
    static const QString path;

    // The body as the server should get it: escaped when the server reads markup in bodies.
    [[nodiscard]] static QString bodyForServer(const QString &body, const QStringList &capabilities);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);

private:
    void send(const DesktopNotificationRequest &request, quint64 generation, Completion completion);
    // False when the signal is about an id not known yet and was kept for the Notify call's answer.
    bool knownOrKept(uint id, const std::optional<QString> &action, uint reason);
    void notifyCallAnswered(uint shownId);

    Options m_options;
    // Our identifier -> the server's id of the notification shown for it, and back.
    QHash<QString, uint> m_serverIds;
    QHash<uint, QString> m_identifiers;
    // Requests waiting for their delay or for the server's answer: a newer request or a close for the
    // identifier makes an older one stale.
    QHash<QString, quint64> m_generations;
    QHash<QString, quint64> m_delayed;
    quint64 m_nextGeneration = 1;
    // Server ids we withdrew whose close the server has not reported yet.
    QSet<uint> m_withdrawn;
    // The server's answer to a Notify call can be handled after the signals it sent later: an action
    // or a close for an id not known yet waits here while a Notify call is unanswered, and is
    // handled once that call's answer names the id (dropped once no call is unanswered).
    struct EarlySignal
    {
        uint id = 0;
        std::optional<QString> action; // none: the close
        uint reason = 0;
    };
    QList<EarlySignal> m_early;
    int m_unansweredNotifyCalls = 0;
};

using ScopedDesktopNotifications = ScopedService<DesktopNotifications, &DesktopNotifications::setShared>;

} // namespace murvane

Q_DECLARE_METATYPE(murvane::DesktopNotificationCloseReason)
