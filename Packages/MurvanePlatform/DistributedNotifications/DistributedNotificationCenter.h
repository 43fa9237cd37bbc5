// System-wide notifications between our programs: signals on the user's session bus.
#pragma once

#include "MurvanePlatform/Shared/SharedService.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

// Who posted a notification, as the bus reports it.
struct NotificationSender
{
    // The sender's unique bus name (":1.42"); empty when the transport cannot tell.
    QString uniqueName;
    // Posted by this very process.
    bool isSelf = false;
};

// Posts and observes payload-free notifications by name across the processes of the user. A name
// may hold any text (dots included): it travels as the signal's argument, not as a D-Bus member.
class DistributedNotificationCenter
{
public:
    using Handler = std::function<void(const NotificationSender &sender)>;

    virtual ~DistributedNotificationCenter() = default;

    // Never fails: with no bus the post is lost, as a post nobody listens to is.
    virtual void post(const QString &name) = 0;
    // The handler runs on the thread of the returned object (the calling thread; the main thread for
    // the programs), once per post, until the object is destroyed.
    [[nodiscard]] virtual std::unique_ptr<QObject> addObserver(const QString &name, Handler handler) = 0;

    // The session bus's centre unless another is installed.
    static DistributedNotificationCenter &shared();
    static void setShared(DistributedNotificationCenter *center);
};

// The session-bus centre: a broadcast signal "Post" (one string: the name) of the interface
// "ai.murvane.DistributedNotifications" at "/ai/murvane/DistributedNotifications". Observers ask
// the bus to deliver only their name (an argument match rule).
class DBusDistributedNotificationCenter final : public DistributedNotificationCenter
{
public:
    explicit DBusDistributedNotificationCenter(QDBusConnection bus = QDBusConnection::sessionBus());

    void post(const QString &name) override;
    [[nodiscard]] std::unique_ptr<QObject> addObserver(const QString &name, Handler handler) override;

    static const QString path;
    static const QString interface;
    static const QString member;

private:
    QDBusConnection m_bus;
};

using ScopedDistributedNotificationCenter
        = ScopedService<DistributedNotificationCenter, &DistributedNotificationCenter::setShared>;

// Names and peers on the session bus: well-known names give liveness and single-instance checks,
// and a peer's credentials tell which program sent a message.
namespace SessionBus {

// `text` made into one valid element of a bus name (letters, digits, "_" and "-"; no leading digit).
QString nameElement(const QString &text);

// Asks for a well-known name without queueing; true when this connection owns it afterwards.
bool requestName(const QString &name, QDBusConnection bus = QDBusConnection::sessionBus());
void releaseName(const QString &name, QDBusConnection bus = QDBusConnection::sessionBus());
// The unique name owning a well-known name; nothing when nobody does or there is no bus.
std::optional<QString> nameOwner(const QString &name, QDBusConnection bus = QDBusConnection::sessionBus());

// The same, as the bus last announced it: the first ask for a name watches its owner changes and
// asks the bus once; later asks answer from memory. Messages and owner changes arrive in the bus's
// order, so a handler sees the owner that was current when its message was sent. Call it from the
// main thread (the watch needs its event loop).
std::optional<QString> watchedNameOwner(const QString &name, QDBusConnection bus = QDBusConnection::sessionBus());

struct PeerProcess
{
    uint uid = 0;
    uint pid = 0;
    // The program the process runs, from /proc/<pid>/exe; empty when it cannot be read.
    QString executable;
};
// What the bus daemon knows of the process behind a unique name; nothing when it does not answer.
std::optional<PeerProcess> peerProcess(const QString &uniqueName, QDBusConnection bus = QDBusConnection::sessionBus());

} // namespace SessionBus

} // namespace murvane
