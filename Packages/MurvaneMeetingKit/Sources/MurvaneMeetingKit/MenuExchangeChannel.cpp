// The exchange's signals over the session bus, and the check of who sends a command.
#include "MurvaneMeetingKit/MenuExchangeChannel.h"

#include "MurvaneLog/Log.h"
#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvanePlatform/DistributedNotifications/DistributedNotificationCenter.h"
#include "MurvanePlatform/Preferences/FilePreferencesStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <mutex>
#include <unistd.h>

namespace murvane {

namespace channel_detail {

// Sends exchange notifications and commands as bus signals named per group, and runs registered
// blocks when they arrive. A post waits for the suite's pending writes, and the receiving handler
// reloads a file-backed suite before its block runs, so the block sees the data the signal
// announces. Commands additionally pass refusalReason, which checks the sender's bus name and then
// its process. The installed policy and the cached verdicts are shared by the whole process and
// guarded by this lock.
std::mutex policyLock;
// Empty until setCommandPolicy runs; commandPolicy then builds a default on each call.
std::optional<MenuExchangeChannel::CommandPolicy> installedPolicy;
// Unique bus names never come back during a bus's life, so a verdict on a process holds.
QHash<QString, QString> processVerdicts; // unique name -> empty (trusted) or the reason for refusal

QString canonical(const QString &path)
{
    // canonicalFilePath resolves symlinks but is empty for a path that does not exist, so such a
    // path is kept as given. Trusted and peer paths both pass through here, which lets them be
    // compared as plain strings.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

QStringList defaultExecutables()
{
    const QString folder = QCoreApplication::applicationDirPath();
    return {canonical(folder + QStringLiteral("/murvane")), canonical(folder + QStringLiteral("/murvane-menu"))};
}

// Empty when the command may be carried out, else why not.
QString refusalReason(const QString &groupId, const NotificationSender &sender)
{
    if (sender.isSelf)
        return {};
    if (sender.uniqueName.isEmpty())
        return QStringLiteral("no sender");
    const auto policy = MenuExchangeChannel::commandPolicy();
    QList<ExchangeProgram> senders{ExchangeProgram::mainApplication, ExchangeProgram::helper};
    // A program that declares itself accepts commands only from its counterpart: with self set to
    // helper, only the owner of the mainApplication name passes. Without self, either name will
    // do.
    if (policy.self)
        senders.removeAll(*policy.self);
    // Ownership is checked on every command, ahead of the cache, and its refusal is not cached: a
    // process refused now can pass once it has claimed its name.
    const bool owner = std::any_of(senders.cbegin(), senders.cend(), [&](ExchangeProgram program) {
        return SessionBus::watchedNameOwner(MenuExchangeChannel::busName(groupId, program)) == sender.uniqueName;
    });
    if (!owner)
        return QStringLiteral("the sender owns no bus name of our programs");
    {
        // This scope ends before the bus is asked about the process, so the lock is not held
        // during that query.
        std::lock_guard guard(policyLock);
        auto known = processVerdicts.constFind(sender.uniqueName);
        if (known != processVerdicts.cend())
            return *known;
    }
    QString verdict;
    const auto peer = SessionBus::peerProcess(sender.uniqueName);
    if (!peer)
        verdict = QStringLiteral("the bus does not tell the sender's process");
    else if (peer->uid != uint(getuid()))
        verdict = QStringLiteral("the sender runs as another user");
    else if (peer->executable.isEmpty() || !policy.trustedExecutables.contains(canonical(peer->executable)))
        verdict = QStringLiteral("the sender is not one of our programs");
    std::lock_guard guard(policyLock);
    processVerdicts.insert(sender.uniqueName, verdict);
    return verdict;
}

// The handler of one registration: re-reads the suite, then runs the block on the main thread.
DistributedNotificationCenter::Handler handler(const QString &groupId, const QString &wireName, bool isCommand,
                                               std::function<void()> block)
{
    return [groupId, wireName, isCommand, block = std::move(block)](const NotificationSender &sender) {
        if (isCommand) {
            const QString reason = refusalReason(groupId, sender);
            if (!reason.isEmpty()) {
                Log::warning(Log::message("MenuExchangeChannel: refused ", wireName, " from ", sender.uniqueName,
                                          " \u2014 ", reason),
                             {.domain = Log::Domain::menuBar});
                return;
            }
        }
        // The post left after the sender's writes reached the disk; take them in before acting.
        if (auto *file = dynamic_cast<FilePreferencesStore *>(AppGroupExchange::openSuite(groupId).get()))
            file->reload();
        try {
            block();
        } catch (const std::exception &error) {
            Log::error(Log::message("MenuExchangeChannel: handler of ", wireName,
                                    " failed: ", QString::fromUtf8(error.what())),
                       {.domain = Log::Domain::menuBar});
        }
    };
}

MenuExchangeObservation observeName(const QString &groupId, const QString &wireName, bool isCommand,
                                    std::function<void()> block)
{
    auto registration = DistributedNotificationCenter::shared().addObserver(
            wireName, handler(groupId, wireName, isCommand, std::move(block)));
    // Qt lets an object be moved only from the thread it lives in, so this happens here, before
    // the registration is handed to the caller.
    if (auto *app = QCoreApplication::instance(); app && registration->thread() != app->thread())
        registration->moveToThread(app->thread());
    return MenuExchangeObservation(std::move(registration));
}

void postName(const QString &groupId, const QString &wireName)
{
    DistributedNotificationCenter *center = &DistributedNotificationCenter::shared();
    // Without a suite there are no writes to wait for, so the signal goes out at once.
    if (auto suite = AppGroupExchange::openSuite(groupId))
        suite->afterPendingWrites([center, wireName] { center->post(wireName); });
    else
        center->post(wireName);
}

} // namespace channel_detail

using namespace channel_detail;

MenuExchangeObservation::MenuExchangeObservation(std::unique_ptr<QObject> registration)
    : m_registration(std::move(registration))
{
}

MenuExchangeObservation::~MenuExchangeObservation()
{
    // A QObject must not be deleted while another thread may be delivering events to it, so
    // deletion is left to its own thread's event loop. Until that runs, the block may still be
    // called, so what it captures must outlive this destructor.
    if (m_registration && m_registration->thread() != QThread::currentThread())
        m_registration.release()->deleteLater();
}

QString MenuExchangeChannel::darwinName(MenuExchangeNotification notification) const
{
    return rawValue(notification) + u'.' + groupId;
}

QString MenuExchangeChannel::darwinName(MenuCommand command) const
{
    // The prefix sets commands apart from notifications; group "a.b" gives
    // "ai.murvane.menu.cmd.<raw value>.a.b". Poster and observer must use the same groupId to
    // meet.
    return QStringLiteral("ai.murvane.menu.cmd.") + rawValue(command) + u'.' + groupId;
}

void MenuExchangeChannel::post(MenuExchangeNotification notification) const
{
    postName(groupId, darwinName(notification));
}

void MenuExchangeChannel::post(MenuCommand command) const
{
    postName(groupId, darwinName(command));
}

MenuExchangeObservation MenuExchangeChannel::observe(MenuExchangeNotification notification,
                                                     std::function<void()> block) const
{
    return observeName(groupId, darwinName(notification), false, std::move(block));
}

MenuExchangeObservation MenuExchangeChannel::observe(MenuCommand command, std::function<void()> block) const
{
    return observeName(groupId, darwinName(command), true, std::move(block));
}

QString MenuExchangeChannel::busName(const QString &groupId, ExchangeProgram program)
{
    QStringList elements{QStringLiteral("ai"), QStringLiteral("murvane"),
                         program == ExchangeProgram::mainApplication ? QStringLiteral("MainApplication")
                                                                     : QStringLiteral("MenuHelper")};
    // Each part is converted separately so the group's dots stay separators: for the helper, "a.b"
    // gives "ai.murvane.MenuHelper.a.b" if nameElement leaves both parts unchanged.
    for (const QString &part : groupId.split(u'.'))
        elements.append(SessionBus::nameElement(part));
    return elements.join(u'.');
}

bool MenuExchangeChannel::claim(const QString &groupId, ExchangeProgram program)
{
    // Other processes refuse this program's commands until it owns this name.
    return SessionBus::requestName(busName(groupId, program));
}

void MenuExchangeChannel::release(const QString &groupId, ExchangeProgram program)
{
    SessionBus::releaseName(busName(groupId, program));
}

bool MenuExchangeChannel::isRunning(const QString &groupId, ExchangeProgram program)
{
    // Reports name ownership, not process existence: a program that has started but not yet
    // claimed its name counts as not running.
    return SessionBus::nameOwner(busName(groupId, program)).has_value();
}

void MenuExchangeChannel::setCommandPolicy(CommandPolicy policy)
{
    for (QString &path : policy.trustedExecutables)
        path = canonical(path);
    std::lock_guard guard(policyLock);
    installedPolicy = std::move(policy);
    // Cached verdicts were reached against the previous list of executables.
    processVerdicts.clear();
}

MenuExchangeChannel::CommandPolicy MenuExchangeChannel::commandPolicy()
{
    {
        std::lock_guard guard(policyLock);
        if (installedPolicy)
            return *installedPolicy;
    }
    return {.self = std::nullopt, .trustedExecutables = defaultExecutables()};
}

} // namespace murvane
