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

// Null means nothing is installed and `shared()` falls back to the built-in object. The pointer is
// not owned: whoever installs an object keeps it alive until it is taken out again.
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
    // Built on the first call that finds nothing installed, so a test that installs its fake first
    // does not open the session bus through here.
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
    // Read once, at construction: a display name or desktop file name the application sets later
    // is not picked up, so both belong before the first use of `shared()`.
    if (m_options.applicationName.isEmpty())
        m_options.applicationName = QGuiApplication::applicationDisplayName();
    if (m_options.desktopEntry.isEmpty())
        m_options.desktopEntry = QGuiApplication::desktopFileName();
    // Naming the service makes the bus deliver only what its current owner sends: another program
    // cannot fake an answer to our notifications.
    m_options.bus.connect(service, path, interfaceName, QStringLiteral("ActionInvoked"), this,
                          SLOT(onActionInvoked(uint, QString)));
    // The slots are given as strings, so renaming one or changing its parameters still compiles
    // and shows up only as a failed connect at run time.
    m_options.bus.connect(service, path, interfaceName, QStringLiteral("NotificationClosed"), this,
                          SLOT(onNotificationClosed(uint, uint)));
}

DBusDesktopNotifications::~DBusDesktopNotifications()
{
    // The waiting work holds `this`, so it must not outlive the object.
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
    // The newest number for an identifier marks its current request. `send` compares against it
    // after each answer of the server, which is how an older request finds out that it was
    // overtaken.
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
                // Forgotten before sending, so that a later `notify` or `close` does not cancel
                // work that has already run.
                m_delayed.remove(request.identifier);
                send(request, generation, std::move(completion));
            },
            this);
    m_delayed.insert(request.identifier, work);
}

// Two calls in a row, neither of which blocks: GetCapabilities, then Notify from within its
// answer. Other requests and closes can come in during either wait, so the generation is checked
// after both.
void DBusDesktopNotifications::send(const DesktopNotificationRequest &request, quint64 generation,
                                    Completion completion)
{
    auto finish = [completion](const DesktopNotificationResult &result) {
        if (completion)
            completion(result);
    };
    // Here the completion runs before `send` returns, and so, for a request without delay, before
    // `notify` does.
    if (!m_options.bus.isConnected()) {
        finish(tl::unexpected(QStringLiteral("No session bus")));
        return;
    }
    // The capabilities are asked each time: the server may have been replaced since the last one.
    const QDBusMessage capabilities = QDBusMessage::createMethodCall(service, path, interfaceName,
                                                                     QStringLiteral("GetCapabilities"));
    // As a child of this object the watcher goes away with it, so its callback cannot run on a
    // destroyed `this`.
    auto *asked = new QDBusPendingCallWatcher(m_options.bus.asyncCall(capabilities), this);
    connect(asked, &QDBusPendingCallWatcher::finished, this, [=, this](QDBusPendingCallWatcher *watcher) {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> serverCapabilities = *watcher;
        if (serverCapabilities.isError()) {
            finish(tl::unexpected(serverCapabilities.error().message()));
            return;
        }
        // After a `close` the identifier has no entry and `value` gives 0, which matches no
        // request because generations start at 1.
        if (m_generations.value(request.identifier) != generation) {
            finish(tl::unexpected(QStringLiteral("Replaced or withdrawn before it was shown")));
            return;
        }
        // Notify takes one flat list in which identifiers and titles alternate: two actions make
        // four strings.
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
        // Looked up now rather than in `notify`, so an id that arrived while the capabilities were
        // being asked is still replaced. 0 asks the server for a new notification.
        const uint replaces = m_serverIds.value(request.identifier, 0);
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interfaceName, QStringLiteral("Notify"));
        // The empty string is the icon argument, and the -1 at the end leaves the time on screen
        // to the server.
        call << m_options.applicationName << replaces << QString() << request.title
             << bodyForServer(request.body, serverCapabilities.value()) << actions << hints << -1;
        ++m_unansweredNotifyCalls;
        auto *sent = new QDBusPendingCallWatcher(m_options.bus.asyncCall(call), this);
        connect(sent, &QDBusPendingCallWatcher::finished, this, [=, this](QDBusPendingCallWatcher *notifyWatcher) {
            notifyWatcher->deleteLater();
            const QDBusPendingReply<uint> reply = *notifyWatcher;
            if (reply.isError()) {
                finish(tl::unexpected(reply.error().message()));
                notifyCallAnswered(0);
                return;
            }
            const uint id = reply.value();
            const uint shown = m_serverIds.value(request.identifier, 0);
            // If the notification shown is 7 and an overtaken replacement also answers 7, it
            // stays, since the newer request replaces 7 as well. If nothing is recorded and the
            // answer is 5, then 5 is closed.
            if (m_generations.value(request.identifier) != generation) {
                // Withdrawn or replaced while the server was answering: this one must not stay. A
                // replacement of the same notification kept its id, which now belongs to the newer.
                if (id != shown)
                    m_options.bus.asyncCall(QDBusMessage::createMethodCall(service, path, interfaceName,
                                                                           QStringLiteral("CloseNotification"))
                                            << id);
                finish(tl::unexpected(QStringLiteral("Replaced or withdrawn before it was shown")));
                notifyCallAnswered(0);
                return;
            }
            // The server gave a new id instead of reusing the old one. Without this, a late close
            // of the old id would be reported as the close of the new notification.
            if (shown != 0 && shown != id)
                m_identifiers.remove(shown);
            m_serverIds.insert(request.identifier, id);
            m_identifiers.insert(id, request.identifier);
            // A mark left from an earlier withdrawal of the same id would make
            // `onNotificationClosed` swallow this notification's close.
            m_withdrawn.remove(id);
            // The maps are filled first, then the completion runs, then the kept signals are
            // replayed: the caller hears that the notification is shown before it hears of an
            // action on it.
            finish({});
            notifyCallAnswered(id);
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
    // The id stays known until the server reports the close, so `closed` names the identifier; a
    // later request for the identifier shows anew rather than replacing one on its way out.
    const uint id = m_serverIds.take(identifier);
    // Nothing is recorded as shown. A request still on its way to the server stops at the
    // generation check in `send`.
    if (id == 0)
        return;
    m_withdrawn.insert(id);
    if (m_options.bus.isConnected())
        m_options.bus.asyncCall(
                QDBusMessage::createMethodCall(service, path, interfaceName, QStringLiteral("CloseNotification")) << id);
}

bool DBusDesktopNotifications::knownOrKept(uint id, const std::optional<QString> &action, uint reason)
{
    if (m_identifiers.contains(id))
        return true;
    // Signals of other programs' notifications come too; they are dropped with the calls' answers.
    constexpr qsizetype kMostKept = 64;
    if (m_unansweredNotifyCalls > 0 && m_early.size() < kMostKept)
        m_early.append({id, action, reason});
    return false;
}

// Must run once for each Notify call counted in `send`, failed ones included, or the count stays
// above zero and foreign signals pile up in `m_early`. 0 stands for a call that left nothing on
// screen.
void DBusDesktopNotifications::notifyCallAnswered(uint shownId)
{
    --m_unansweredNotifyCalls;
    // Taken out of `m_early` before the replay, because receivers of the emitted signals may call
    // back into this object. With 11 and 12 kept and two calls open, the answer 11 replays its own
    // signals and leaves those of 12 for the other call.
    QList<EarlySignal> forShown;
    if (shownId != 0) {
        for (auto early = m_early.begin(); early != m_early.end();) {
            if (early->id == shownId) {
                forShown.append(*early);
                early = m_early.erase(early);
            } else {
                ++early;
            }
        }
    }
    if (m_unansweredNotifyCalls == 0)
        m_early.clear();
    // In the order the server sent them.
    for (const EarlySignal &early : std::as_const(forShown)) {
        if (early.action)
            onActionInvoked(early.id, *early.action);
        else
            onNotificationClosed(early.id, early.reason);
    }
}

void DBusDesktopNotifications::onActionInvoked(uint id, const QString &action)
{
    if (!knownOrKept(id, action, 0))
        return;
    // The id stays known, as an action does not by itself end the notification; the close signal
    // does that.
    Q_EMIT actionInvoked(m_identifiers.value(id), action);
}

void DBusDesktopNotifications::onNotificationClosed(uint id, uint reason)
{
    if (!knownOrKept(id, std::nullopt, reason))
        return;
    const QString identifier = m_identifiers.take(id);
    // After a withdrawal of 7 and a new request shown as 8, the late close of 7 finds 8 here and
    // leaves it in place.
    if (m_serverIds.value(identifier) == id)
        m_serverIds.remove(identifier);
    // A notification we withdrew, reported after a newer request for its identifier: the
    // identifier is the newer one's now.
    if (m_withdrawn.remove(id) && (m_generations.contains(identifier) || m_serverIds.contains(identifier)))
        return;
    // Numbers outside 1 to 3, such as 0 or 9, become `undefined`, so receivers get no value the
    // enum does not name.
    const auto closeReason = reason >= 1 && reason <= 3 ? static_cast<DesktopNotificationCloseReason>(reason)
                                                        : DesktopNotificationCloseReason::undefined;
    Q_EMIT closed(identifier, closeReason);
}

} // namespace murvane
