// Desktop notifications over org.freedesktop.Notifications.
#include "MurvanePlatform/DesktopNotifications/DesktopNotifications.h"

#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QUrl>
#include <QVariantMap>

#include <atomic>

namespace murvane {

namespace desktop_notifications_detail {

std::atomic<DesktopNotifications *> installed{nullptr};

const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

} // namespace desktop_notifications_detail

using namespace desktop_notifications_detail;

const QString DBusDesktopNotifications::service = QStringLiteral("org.freedesktop.Notifications");
const QString DBusDesktopNotifications::path = QStringLiteral("/org/freedesktop/Notifications");

DesktopNotifications &DesktopNotifications::shared()
{
    if (DesktopNotifications *notifications = installed.load())
        return *notifications;
    static DBusDesktopNotifications builtIn;
    return builtIn;
}

void DesktopNotifications::setShared(DesktopNotifications *notifications)
{
    installed.store(notifications);
}

DBusDesktopNotifications::DBusDesktopNotifications()
    : DBusDesktopNotifications(Options{})
{
}

DBusDesktopNotifications::DBusDesktopNotifications(Options options)
    : m_options(std::move(options))
{
    qRegisterMetaType<DesktopNotificationCloseReason>();
    if (m_options.applicationName.isEmpty())
        m_options.applicationName = QGuiApplication::applicationDisplayName();
    if (m_options.desktopEntry.isEmpty())
        m_options.desktopEntry = QGuiApplication::desktopFileName();
    // Naming the service makes the bus deliver only what its current owner sends: another program
    // cannot fake an answer to our notifications.
    m_options.bus.connect(service, path, interfaceName, QStringLiteral("ActionInvoked"), this,
                          SLOT(onActionInvoked(uint, QString)));
    m_options.bus.connect(service, path, interfaceName, QStringLiteral("NotificationClosed"), this,
                          SLOT(onNotificationClosed(uint, uint)));
}

DBusDesktopNotifications::~DBusDesktopNotifications()
{
    for (const quint64 work : std::as_const(m_delayed))
        Scheduler::shared().cancel(work);
}

QString DBusDesktopNotifications::bodyForServer(const QString &body, const QStringList &capabilities)
{
    // A server with "body-markup" reads "<" and "&" as markup: an invitation's title such as
    // "<b>R&D</b>" would turn bold or vanish, and "<img src=...>" would load a file.
    return capabilities.contains(QStringLiteral("body-markup")) ? body.toHtmlEscaped() : body;
}

void DBusDesktopNotifications::notify(const DesktopNotificationRequest &request, Completion completion)
{
    const quint64 generation = m_nextGeneration++;
    m_generations.insert(request.identifier, generation);
    if (const auto waiting = m_delayed.find(request.identifier); waiting != m_delayed.end()) {
        Scheduler::shared().cancel(*waiting);
        m_delayed.erase(waiting);
    }
    if (request.delaySeconds <= 0) {
        send(request, generation, std::move(completion));
        return;
    }
    const quint64 work = Scheduler::shared().schedule(
            request.delaySeconds,
            [this, request, generation, completion = std::move(completion)]() mutable {
                m_delayed.remove(request.identifier);
                send(request, generation, std::move(completion));
            },
            this);
    m_delayed.insert(request.identifier, work);
}

void DBusDesktopNotifications::send(const DesktopNotificationRequest &request, quint64 generation,
                                    Completion completion)
{
    auto finish = [completion](const DesktopNotificationResult &result) {
        if (completion)
            completion(result);
    };
    if (!m_options.bus.isConnected()) {
        finish(tl::unexpected(QStringLiteral("No session bus")));
        return;
    }
    // The capabilities are asked each time: the server may have been replaced since the last one.
    const QDBusMessage capabilities = QDBusMessage::createMethodCall(service, path, interfaceName,
                                                                     QStringLiteral("GetCapabilities"));
    auto *asked = new QDBusPendingCallWatcher(m_options.bus.asyncCall(capabilities), this);
    connect(asked, &QDBusPendingCallWatcher::finished, this, [=, this](QDBusPendingCallWatcher *watcher) {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> serverCapabilities = *watcher;
        if (serverCapabilities.isError()) {
            finish(tl::unexpected(serverCapabilities.error().message()));
            return;
        }
        if (m_generations.value(request.identifier) != generation) {
            finish(tl::unexpected(QStringLiteral("Replaced or withdrawn before it was shown")));
            return;
        }
        QStringList actions;
        for (const DesktopNotificationAction &action : request.actions)
            actions << action.identifier << action.title;
        QVariantMap hints;
        if (!request.imagePath.isEmpty())
            hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(request.imagePath).toString());
        if (!m_options.desktopEntry.isEmpty())
            hints.insert(QStringLiteral("desktop-entry"), m_options.desktopEntry);
        if (request.sound)
            hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
        const uint replaces = m_serverIds.value(request.identifier, 0);
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interfaceName, QStringLiteral("Notify"));
        call << m_options.applicationName << replaces << QString() << request.title
             << bodyForServer(request.body, serverCapabilities.value()) << actions << hints << -1;
        auto *sent = new QDBusPendingCallWatcher(m_options.bus.asyncCall(call), this);
        connect(sent, &QDBusPendingCallWatcher::finished, this, [=, this](QDBusPendingCallWatcher *notifyWatcher) {
            notifyWatcher->deleteLater();
            const QDBusPendingReply<uint> reply = *notifyWatcher;
            if (reply.isError()) {
                finish(tl::unexpected(reply.error().message()));
                return;
            }
            const uint id = reply.value();
            const uint shown = m_serverIds.value(request.identifier, 0);
            if (m_generations.value(request.identifier) != generation) {
                // Withdrawn or replaced while the server was answering: this one must not stay. A
                // replacement of the same notification kept its id, which now belongs to the newer.
                if (id != shown)
                    m_options.bus.asyncCall(QDBusMessage::createMethodCall(service, path, interfaceName,
                                                                           QStringLiteral("CloseNotification"))
                                            << id);
                finish(tl::unexpected(QStringLiteral("Replaced or withdrawn before it was shown")));
                return;
            }
            if (shown != 0 && shown != id)
                m_identifiers.remove(shown);
            m_serverIds.insert(request.identifier, id);
            m_identifiers.insert(id, request.identifier);
            finish({});
        });
    });
}

void DBusDesktopNotifications::close(const QString &identifier)
{
    m_generations.remove(identifier);
    if (const auto waiting = m_delayed.find(identifier); waiting != m_delayed.end()) {
        Scheduler::shared().cancel(*waiting);
        m_delayed.erase(waiting);
    }
    // The mapping stays until the server reports the close, so `closed` names the identifier.
    if (const uint id = m_serverIds.value(identifier, 0); id != 0 && m_options.bus.isConnected())
        m_options.bus.asyncCall(
                QDBusMessage::createMethodCall(service, path, interfaceName, QStringLiteral("CloseNotification")) << id);
}

void DBusDesktopNotifications::onActionInvoked(uint id, const QString &action)
{
    const auto identifier = m_identifiers.constFind(id);
    if (identifier != m_identifiers.cend())
        Q_EMIT actionInvoked(*identifier, action);
}

void DBusDesktopNotifications::onNotificationClosed(uint id, uint reason)
{
    const auto found = m_identifiers.find(id);
    if (found == m_identifiers.end())
        return;
    const QString identifier = *found;
    m_identifiers.erase(found);
    if (m_serverIds.value(identifier) == id)
        m_serverIds.remove(identifier);
    const auto closeReason = reason >= 1 && reason <= 3 ? static_cast<DesktopNotificationCloseReason>(reason)
                                                        : DesktopNotificationCloseReason::undefined;
    Q_EMIT closed(identifier, closeReason);
}

} // namespace murvane
