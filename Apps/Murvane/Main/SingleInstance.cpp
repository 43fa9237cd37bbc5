// The single instance on the session bus.
#include "Murvane/Main/SingleInstance.h"

#include "MurvaneCore/AppFlavor.h"
#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvanePlatform/DistributedNotifications/DistributedNotificationCenter.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>

namespace murvane {

QString SingleInstance::busName()
{
    return MenuExchangeChannel::busName(AppFlavor::current().appGroupIdentifier(), ExchangeProgram::mainApplication);
}

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    release();
}

std::optional<QString> SingleInstance::unreachableBus()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        return std::nullopt;
    const QDBusError error = bus.lastError();
    QString reason = error.isValid() && !error.message().isEmpty() ? error.message() : QStringLiteral("no session bus");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        reason += QStringLiteral(" (DBUS_SESSION_BUS_ADDRESS is not set)");
    return reason;
}

bool SingleInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !SessionBus::requestName(busName(), bus))
        return false;
    bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportScriptableSlots);
    m_claimed = true;
    return true;
}

void SingleInstance::release()
{
    if (!m_claimed)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(objectPath));
    SessionBus::releaseName(busName(), bus);
    m_claimed = false;
}

bool SingleInstance::handOver(const std::optional<QUrl> &url)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(busName(), QString::fromLatin1(objectPath),
                                                      QStringLiteral("ai.murvane.MainApplication"),
                                                      url ? QStringLiteral("OpenURL") : QStringLiteral("Reopen"));
    if (url)
        call << url->toString(QUrl::FullyEncoded);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::OpenURL(const QString &url)
{
    // Only the helper's own bus name may send commands that act (start, stop, sign out, quit).
    bool fromHelper = false;
    if (calledFromDBus()) {
        const QString helperName = MenuExchangeChannel::busName(AppFlavor::current().appGroupIdentifier(),
                                                                ExchangeProgram::helper);
        const auto owner = SessionBus::nameOwner(helperName, connection());
        fromHelper = owner && *owner == message().service();
    }
    // Handled on the next turn, once the caller has its answer: a link may ask a question (the
    // quit choice is a modal box), and a caller kept waiting for the user timed out and fell back
    // to handing the link over by a second start, which the sender check refused.
    QMetaObject::invokeMethod(
            this,
            [this, link = QUrl(url, QUrl::StrictMode), fromHelper] {
                if (onOpenURL)
                    onOpenURL(link, fromHelper);
            },
            Qt::QueuedConnection);
}

void SingleInstance::Reopen()
{
    if (onReopen)
        onReopen();
}

} // namespace murvane
