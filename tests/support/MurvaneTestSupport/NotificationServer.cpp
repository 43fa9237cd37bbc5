// dunst on the test's bus, driven with dunstctl.
#include "MurvaneTestSupport/NotificationServer.h"

#include "MurvaneTestSupport/HangGuard.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace murvane::test {

namespace notification_server_detail {

// Runs a dunst process set up from a temporary folder and drives it through separate runs of
// dunstctl. The constructor writes the menu script and the configuration, starts dunst and waits
// for its bus name; the destructor stops the process and waits for the name to go. In between,
// each query or click runs dunstctl once and reads its output or its exit status. An action is
// picked indirectly: its identifier goes into a file that the menu script reads when dunst runs
// it.
bool writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QFile file(path);
    // A write that reports fewer bytes than it was given counts as a failure, like a file that
    // cannot be opened.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

} // namespace notification_server_detail


NotificationServer::NotificationServer()
{
    const QString folder = m_folder.path();
    // dunst hands the context menu's lines ("#Join (Title) [3,JOIN_ACTION]") to its menu program:
    // ours answers with the line of the action the test asked for.
    const QByteArray menu = "#!/bin/sh\n"
                            "input=$(cat)\n"
                            "printf '%s\\n' \"$input\" | grep -F -- \"$(cat '"
            + folder.toUtf8() + "/choice')\" | head -n1\n";
    const QByteArray config = "[global]\n"
                              "    dmenu = "
            + folder.toUtf8()
            + "/menu\n"
              "    markup = full\n"
              "    history_length = 100\n"
              "[urgency_low]\n    timeout = 0\n"
              "[urgency_normal]\n    timeout = 0\n"
              "[urgency_critical]\n    timeout = 0\n"
              "[expires]\n    summary = \"Expires*\"\n    timeout = 1\n";
    // Returning here leaves m_running false and the process unstarted, so the destructor skips the
    // shutdown.
    if (!notification_server_detail::writeFile(folder + "/menu", menu, true) || !notification_server_detail::writeFile(folder + "/dunstrc", config))
        return;
    m_dunst.setProcessChannelMode(QProcess::MergedChannels);
    m_dunst.start(QStringLiteral("dunst"), {QStringLiteral("-config"), folder + "/dunstrc"});
    if (!waitForStarted(m_dunst))
        return;
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    // The name alone is not enough, since another server could own it: dunst itself must still be
    // running, both during the wait and after it.
    m_running = bus
            && waitUntil(
                    [&] {
                        return m_dunst.state() == QProcess::Running
                                && bus->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));
                    },
                    5000)
            && m_dunst.state() == QProcess::Running;
}

NotificationServer::~NotificationServer()
{
    if (m_dunst.state() != QProcess::NotRunning) {
        m_dunst.terminate();
        if (!m_dunst.waitForFinished(5000)) {
            m_dunst.kill();
            m_dunst.waitForFinished(5000);
        }
    }
    // The bus hands the name to a later server only once this one is gone from it.
    if (QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface())
        waitUntil([&] { return !bus->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")); }, 2000);
}

QString NotificationServer::output()
{
    // Reading consumes the buffer, so a second call returns only what dunst has written since the
    // first.
    return QString::fromUtf8(m_dunst.readAll());
}

QString NotificationServer::dunstctl(const QStringList &arguments, bool *ok)
{
    QProcess process;
    process.start(QStringLiteral("dunstctl"), arguments);
    const bool finished = waitForStarted(process) && waitForFinished(process);
    // Success needs a normal exit with code 0; the text is returned either way, so callers that
    // must tell failure from empty output pass `ok`.
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromUtf8(process.readAllStandardOutput());
}

int NotificationServer::displayed()
{
    bool ok = false;
    const int count = dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}, &ok).trimmed().toInt();
    // toInt() gives 0 for text that is not a number, so a failed command is reported as -1 to keep
    // it apart from an empty screen.
    return ok ? count : -1;
}

QList<QJsonObject> NotificationServer::history()
{
    // Output that is not valid JSON gives a null document, and each lookup below then yields an
    // empty value, so the result is an empty list.
    const QJsonDocument document = QJsonDocument::fromJson(dunstctl({QStringLiteral("history")}).toUtf8());
    QList<QJsonObject> entries;
    // {"type": "aa{sv}", "data": [[{"summary": {"type": "s", "data": "..."}, ...}, ...]]}
    for (const QJsonValue entry : document.object().value("data").toArray().at(0).toArray()) {
        QJsonObject plain;
        const QJsonObject typed = entry.toObject();
        // Drops the type wrapper: {"summary": {"type": "s", "data": "Hi"}} becomes {"summary":
        // "Hi"}.
        for (auto field = typed.begin(); field != typed.end(); ++field)
            plain.insert(field.key(), field.value().toObject().value("data"));
        entries.append(plain);
    }
    return entries;
}

bool NotificationServer::pressAction(const QString &action)
{
    // Written before the context command, because the script reads the choice while the menu runs.
    // The comma and bracket pin the whole identifier: "JOIN" becomes ",JOIN]", which does not
    // match "[3,JOIN_ACTION]".
    if (!notification_server_detail::writeFile(m_folder.path() + "/choice", "," + action.toUtf8() + "]"))
        return false;
    // These commands print nothing of use: whether dunstctl did it is in `ok`.
    bool ok = false;
    (void)dunstctl({QStringLiteral("context")}, &ok);
    return ok;
}

bool NotificationServer::clickBody(int position)
{
    bool ok = false;
    (void)dunstctl({QStringLiteral("action"), QString::number(position)}, &ok);
    return ok;
}

bool NotificationServer::closeTop()
{
    bool ok = false;
    (void)dunstctl({QStringLiteral("close")}, &ok);
    return ok;
}

} // namespace murvane::test
