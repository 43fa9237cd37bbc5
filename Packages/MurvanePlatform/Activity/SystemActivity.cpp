// User-initiated system activities over logind inhibitor locks.
#include "MurvanePlatform/Activity/SystemActivity.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <atomic>

namespace murvane {

namespace {
std::atomic<SystemActivity *> g_sharedActivity{nullptr};
} // namespace

SystemActivity &SystemActivity::shared()
{
    if (SystemActivity *activity = g_sharedActivity.load())
        return *activity;
    static LogindSystemActivity logind;
    return logind;
}

void SystemActivity::setShared(SystemActivity *activity)
{
    g_sharedActivity.store(activity);
}

SystemActivity::Token LogindSystemActivity::begin(const QString &reason)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::make_shared<int>(0);
    QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QStringLiteral("Murvane") << reason << QStringLiteral("block");
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 2000);
    if (!reply.isValid())
        return std::make_shared<int>(0);
    // The lock lasts as long as its file descriptor stays open; the copy closes it when released.
    return std::make_shared<QDBusUnixFileDescriptor>(reply.value());
}

} // namespace murvane
