// The automatic stop's desktop notifications over org.freedesktop.Notifications.
#include "Murvane/RecordingControl/AutoStopNotifier.h"

#include "Murvane/Localization/Localization.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPointer>
#include <QVariantMap>

namespace murvane::Recordings {

namespace auto_stop_notifier_detail {
// Shows, replaces and closes desktop notifications over D-Bus without blocking. notify asks the
// server for its capabilities, then sends, then keeps the returned id in m_serverIds under the
// notification's identifier; the two signal slots use that id to tell this object's notifications
// from others. m_generations holds the latest number given to an identifier, and a reply that
// belongs to an older one is out of date. The user's answer to the auto-stop offer ends as a
// keepRecordingNotification on the main thread.
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
// The notification server numbers a dismissal by the user 2.
constexpr uint dismissedByUser = 2;
} // namespace auto_stop_notifier_detail

using namespace auto_stop_notifier_detail;

AutoStopNotifier::AutoStopNotifier(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    // Naming the service: only what its current owner sends is delivered, so no other program can
    // answer for the user.
    m_bus.connect(service, path, service, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    // SLOT names are plain strings that the compiler does not check: a slot renamed or given other
    // parameter types would no longer be connected.
    m_bus.connect(service, path, service, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

AutoStopNotifier &AutoStopNotifier::shared()
{
    static AutoStopNotifier *notifier = new AutoStopNotifier();
    return *notifier;
}

QString AutoStopNotifier::bodyForServer(const QString &body, const QStringList &capabilities)
{
    // In a title such as "R&D" the ampersand is escaped for a server that reads markup; one that
    // does not would show the escape literally, so it gets the text unchanged.
    return capabilities.contains(QStringLiteral("body-markup")) ? body.toHtmlEscaped() : body;
}

void AutoStopNotifier::sendAutoStopNotification(const std::optional<QString> &meetingTitle)
{
    const QString body = meetingTitle && !meetingTitle->isEmpty()
            ? localized(QStringLiteral("recording.auto_stop.notification.body")).arg(*meetingTitle)
            : localized(QStringLiteral("recording.auto_stop.subtitle.generic"));
    // Actions come in pairs of key and label. onActionInvoked does not look at the key, so both
    // keys give the same answer.
    notify(autoStopIdentifier, localized(QStringLiteral("recording.auto_stop.title")), body,
           // "default" is a click on the notification's body: an answer too.
           {QStringLiteral("default"), localized(QStringLiteral("recording.auto_stop.keep")), keepRecordingAction,
            localized(QStringLiteral("recording.auto_stop.keep"))});
}

void AutoStopNotifier::sendMaxDurationWarning(int minutesLeft)
{
    // No actions are offered, and the slots post for autoStopIdentifier alone, so dismissing this
    // warning posts nothing.
    notify(maxDurationIdentifier, localized(QStringLiteral("recording.max_duration.title")),
           localized(QStringLiteral("recording.max_duration.body")).arg(minutesLeft), {});
}

void AutoStopNotifier::withdrawAutoStopNotification()
{
    close(autoStopIdentifier);
}

void AutoStopNotifier::notify(const QString &identifier, const QString &title, const QString &body,
                              const QStringList &actions)
{
    const quint64 generation = m_nextGeneration++;
    m_generations.insert(identifier, generation);
    if (!m_bus.isConnected())
        return;
    const QDBusMessage capabilities
            = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetCapabilities"));
    auto *asked = new QDBusPendingCallWatcher(m_bus.asyncCall(capabilities), this);
    connect(asked, &QDBusPendingCallWatcher::finished, this, [=, this](QDBusPendingCallWatcher *watcher) {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> serverCapabilities = *watcher;
        if (serverCapabilities.isError()) {
            Log::info(Log::message("Auto-stop notification not shown: ", serverCapabilities.error().message()),
                      {.domain = Log::Domain::recording});
            return;
        }
        // If notify took 5 and a withdrawal then stored 6, the reply finds 6 and sends nothing.
        if (m_generations.value(identifier) != generation)
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
        // A stored id makes the server replace that notification, and 0 asks for a new one. D-Bus
        // takes the argument types from the C++ types, hence the explicit 0u and qint32.
        call << QGuiApplication::applicationDisplayName() << m_serverIds.value(identifier, 0u) << QString() << title
             << bodyForServer(body, serverCapabilities.value()) << actions
             << QVariantMap{{QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName()}} << qint32(-1);
        auto *sent = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        connect(sent, &QDBusPendingCallWatcher::finished, this, [=, this](QDBusPendingCallWatcher *answered) {
            answered->deleteLater();
            const QDBusPendingReply<uint> id = *answered;
            if (id.isError()) {
                Log::info(Log::message("Auto-stop notification refused: ", id.error().message()),
                          {.domain = Log::Domain::recording});
                return;
            }
            // Stored before the check, because close looks the id up here.
            m_serverIds.insert(identifier, id.value());
            // Withdrawn while the server was answering.
            if (m_generations.value(identifier) != generation)
                close(identifier);
        });
    });
}

void AutoStopNotifier::close(const QString &identifier)
{
    // Counts up even when nothing is shown: that is what stops a notify still waiting for a reply.
    m_generations.insert(identifier, m_nextGeneration++);
    const auto shown = m_serverIds.find(identifier);
    if (shown == m_serverIds.end() || !m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("CloseNotification"));
    call << *shown;
    // Forgotten at once, so the NotificationClosed signal that follows matches nothing and is not
    // taken for an answer.
    m_serverIds.erase(shown);
    m_bus.asyncCall(call);
}

void AutoStopNotifier::onActionInvoked(uint id, const QString &)
{
    // value gives 0 when no offer is shown, so an id of 0 has to be refused on its own.
    if (m_serverIds.value(autoStopIdentifier, 0u) != id || id == 0)
        return;
    // One answer per notification: the closing that follows an action is not a second one.
    m_serverIds.remove(autoStopIdentifier);
    DispatchQueue::runOnMain([] { NotificationCenter::defaultCenter().post(keepRecordingNotification); });
}

void AutoStopNotifier::onNotificationClosed(uint id, uint reason)
{
    for (auto it = m_serverIds.begin(); it != m_serverIds.end(); ++it) {
        if (it.value() != id)
            continue;
        // Worked out before erase, which invalidates the iterator. Closing for another reason,
        // such as expiry, just forgets the id.
        const bool answered = it.key() == autoStopIdentifier && reason == dismissedByUser;
        m_serverIds.erase(it);
        if (answered)
            DispatchQueue::runOnMain([] { NotificationCenter::defaultCenter().post(keepRecordingNotification); });
        return;
    }
}

} // namespace murvane::Recordings
