// Keeps the computer and its display awake while a recording runs.
#include "Murvane/RecordingControl/SleepPreventer.h"

#include "MurvaneLog/Log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace murvane {

namespace {
// begin takes two holds, a SystemActivity token and a cookie from the session bus's screen saver
// service, and end gives both back. The holds are not counted: after two calls of begin, the first
// end releases everything. The screen saver part is optional, so without a bus or a registered
// service only the token is held.
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
} // namespace

SleepPreventer &SleepPreventer::shared()
{
    static SleepPreventer preventer;
    return preventer;
}

void SleepPreventer::begin(const QString &reason)
{
    if (m_held)
        return;
    m_held = true;
    // "idle:sleep" in block mode: neither idle handling nor sleep while the lock's descriptor is open.
    m_activity = SystemActivity::shared().begin(reason);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kScreenSaverService)) {
        QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                           QStringLiteral("Inhibit"));
        call << QStringLiteral("Murvane") << reason;
        // This blocks the calling thread for at most 2000 ms. An error or a timeout leaves the
        // cookie empty, and end then sends no UnInhibit.
        const QDBusReply<uint> reply = bus.call(call, QDBus::Block, 2000);
        if (reply.isValid())
            m_screenSaverCookie = reply.value();
    }
    Log::info(Log::message("SleepPreventer beginActivity (Reason: ", reason, ")"), {.domain = Log::Domain::recording});
}

void SleepPreventer::end()
{
    if (!m_held)
        return;
    m_held = false;
    m_activity.reset();
    if (m_screenSaverCookie) {
        QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                           QStringLiteral("UnInhibit"));
        call << *m_screenSaverCookie;
        // The reply is not awaited, so stopping does not wait for the desktop, and the cookie is
        // dropped whatever the answer.
        QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
        m_screenSaverCookie.reset();
    }
    Log::info("SleepPreventer endActivity", {.domain = Log::Domain::recording});
}

} // namespace murvane
