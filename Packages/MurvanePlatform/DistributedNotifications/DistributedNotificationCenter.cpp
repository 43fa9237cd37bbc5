// System-wide notifications over the session bus, and the bus names and peers behind them.
#include "MurvanePlatform/DistributedNotifications/DistributedNotificationCenter.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QHash>

#include <atomic>

namespace murvane {

namespace distributed_detail {

// Carries named notifications between processes as D-Bus signals, and finds out who is behind a
// bus name. post() broadcasts one signal with the name as its argument, and a DBusObservation
// subscribes to one name and hands the sender to its handler until it is destroyed. The SessionBus
// lookups are blocking calls to the bus daemon, except that watchedNameOwner() remembers answers
// in one OwnerWatch per connection, which owner-change signals keep current. This pointer replaces
// the built-in centre when set; it is not owned here.
std::atomic<DistributedNotificationCenter *> installed{nullptr};

// One registration: the bus delivers the signal here, on this object's thread.
class DBusObservation final : public QObject
{
    Q_OBJECT

public:
    DBusObservation(QDBusConnection bus, QString name, DistributedNotificationCenter::Handler handler)
        : m_bus(std::move(bus))
        , m_name(std::move(name))
        , m_handler(std::move(handler))
    {
        // The empty service name accepts the signal from any sender, and {m_name} becomes a match
        // on the first argument. m_connected records whether the subscription was made, so that
        // the destructor undoes only an existing one.
        m_connected = m_bus.isConnected()
                && m_bus.connect(QString(), DBusDistributedNotificationCenter::path,
                                 DBusDistributedNotificationCenter::interface,
                                 DBusDistributedNotificationCenter::member, {m_name}, QStringLiteral("s"), this,
                                 SLOT(deliver(QString, QDBusMessage)));
    }

    ~DBusObservation() override
    {
        // These arguments have to stay identical to those of the constructor's connect(), because
        // QtDBus finds the subscription to remove by comparing them.
        if (m_connected)
            m_bus.disconnect(QString(), DBusDistributedNotificationCenter::path,
                             DBusDistributedNotificationCenter::interface, DBusDistributedNotificationCenter::member,
                             {m_name}, QStringLiteral("s"), this, SLOT(deliver(QString, QDBusMessage)));
    }

private Q_SLOTS:
    void deliver(const QString &name, const QDBusMessage &message)
    {
        if (name != m_name)
            return;
        // The message's service is the sender's unique name, so isSelf compares it with this
        // connection's own: ":1.42" against ":1.42" is true, ":1.57" against ":1.42" is false.
        m_handler({.uniqueName = message.service(), .isSelf = message.service() == m_bus.baseService()});
    }

private:
    QDBusConnection m_bus;
    QString m_name;
    DistributedNotificationCenter::Handler m_handler;
    bool m_connected = false;
};

// Owners of watched names, kept current by the bus's owner-change signals.
class OwnerWatch final : public QObject
{
    Q_OBJECT

public:
    explicit OwnerWatch(QDBusConnection bus)
        : m_watcher(QString(), bus, QDBusServiceWatcher::WatchForOwnerChange)
    {
        connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &name, const QString &, const QString &newOwner) {
                    // When a name loses its owner, newOwner is empty. It is stored like any other
                    // value, and owner() turns it into "nobody" without asking the bus again.
                    m_owners.insert(name, newOwner);
                });
    }

    std::optional<QString> owner(const QString &name)
    {
        auto known = m_owners.constFind(name);
        if (known == m_owners.cend()) {
            // Watch first, then ask: the bus answers after it took the watch in, so no change is missed.
            m_watcher.addWatchedService(name);
            known = m_owners.insert(name, SessionBus::nameOwner(name, m_watcher.connection()).value_or(QString()));
        }
        return known->isEmpty() ? std::nullopt : std::optional(*known);
    }

private:
    QDBusServiceWatcher m_watcher;
    QHash<QString, QString> m_owners;
};

} // namespace distributed_detail

// The signal built in post() and the subscription in DBusObservation both use these three values,
// so a program with different ones would neither hear nor reach the others.
const QString DBusDistributedNotificationCenter::path = QStringLiteral("/ai/murvane/DistributedNotifications");
const QString DBusDistributedNotificationCenter::interface = QStringLiteral("ai.murvane.DistributedNotifications");
const QString DBusDistributedNotificationCenter::member = QStringLiteral("Post");

DistributedNotificationCenter &DistributedNotificationCenter::shared()
{
    // A null pointer selects the session-bus centre, which is built on the first call that needs
    // it. Whoever installs another centre must keep it alive while callers may still hold the
    // reference.
    if (auto *center = distributed_detail::installed.load())
        return *center;
    static DBusDistributedNotificationCenter sessionCenter;
    return sessionCenter;
}

void DistributedNotificationCenter::setShared(DistributedNotificationCenter *center)
{
    distributed_detail::installed.store(center);
}

DBusDistributedNotificationCenter::DBusDistributedNotificationCenter(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

void DBusDistributedNotificationCenter::post(const QString &name)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
    signal << name;
    m_bus.send(signal);
}

std::unique_ptr<QObject> DBusDistributedNotificationCenter::addObserver(const QString &name, Handler handler)
{
    // An object comes back even when the bus is not connected; its handler then never runs, so
    // callers need no null check.
    return std::make_unique<distributed_detail::DBusObservation>(m_bus, name, std::move(handler));
}

namespace SessionBus {

QString nameElement(const QString &text)
{
    QString element;
    for (const QChar c : text) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
                || c == u'-';
        // Replacement goes by UTF-16 unit and is not reversible: "a.b" and "a b" both become
        // "a_b". Texts that must stay distinct need to differ in more than their replaced
        // characters.
        element.append(plain ? c : QChar(u'_'));
    }
    // "9 lives" has become "9_lives" by now and ends as "_9_lives"; an empty text ends as "_".
    if (element.isEmpty() || element.front().isDigit())
        element.prepend(u'_');
    return element;
}

bool requestName(const QString &name, QDBusConnection bus)
{
    if (!bus.isConnected())
        return false;
    // Without queueing, a name held by another connection is refused at once, and without
    // replacement no later requester can take it from this one.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
            name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

void releaseName(const QString &name, QDBusConnection bus)
{
    if (bus.isConnected())
        bus.interface()->unregisterService(name);
}

std::optional<QString> nameOwner(const QString &name, QDBusConnection bus)
{
    if (!bus.isConnected())
        return std::nullopt;
    const QDBusReply<QString> reply = bus.interface()->serviceOwner(name);
    if (!reply.isValid() || reply.value().isEmpty())
        return std::nullopt;
    return reply.value();
}

std::optional<QString> watchedNameOwner(const QString &name, QDBusConnection bus)
{
    if (!bus.isConnected())
        return std::nullopt;
    // One watch per connection, living as long as the process.
    static QHash<QString, distributed_detail::OwnerWatch *> watches;
    // Copies of one QDBusConnection share a name and therefore a watch. A new key starts with a
    // null pointer, which the next lines fill through this reference. No lock guards the table.
    auto &watch = watches[bus.name()];
    if (!watch)
        watch = new distributed_detail::OwnerWatch(bus);
    return watch->owner(name);
}

std::optional<PeerProcess> peerProcess(const QString &uniqueName, QDBusConnection bus)
{
    if (!bus.isConnected() || uniqueName.isEmpty())
        return std::nullopt;
    const QDBusReply<uint> uid = bus.interface()->serviceUid(uniqueName);
    const QDBusReply<uint> pid = bus.interface()->servicePid(uniqueName);
    if (!uid.isValid() || !pid.isValid())
        return std::nullopt;
    PeerProcess peer{.uid = uid.value(), .pid = pid.value()};
    // A link that cannot be read leaves the executable empty while uid and pid are still returned,
    // so callers that need the path must check for that.
    peer.executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(peer.pid));
    // A program replaced on disk (an update) while it runs still is the program from that path.
    const QString replaced = QStringLiteral(" (deleted)");
    if (peer.executable.endsWith(replaced))
        peer.executable.chop(replaced.size());
    return peer;
}

} // namespace SessionBus

} // namespace murvane

#include "DistributedNotificationCenter.moc"
