// Both real programs on one bus, as the tests reach them: a running program's environment, and the
// helper's status item and its menu read and clicked through dbusmenu as a desktop's tray host does.
#pragma once

#include "../../../MurvaneMenu/Tests/TrayFixtures.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QProcessEnvironment>

#include <functional>
#include <optional>

namespace murvane::menutest {

// The environment of a running process, as its parent handed it over.
inline QProcessEnvironment roundTripEnvironment(qint64 pid)
{
    QProcessEnvironment environment;
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return environment;
    for (const QByteArray &entry : file.readAll().split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0)
            environment.insert(QString::fromLocal8Bit(entry.left(equals)), QString::fromLocal8Bit(entry.mid(equals + 1)));
    }
    return environment;
}

// The helper's status item and its menu on a bus, as a tray host reaches them.
class RoundTripTray
{
public:
    RoundTripTray(QDBusConnection bus, QString service, QString path)
        : m_bus(std::move(bus)), m_service(std::move(service)), m_path(std::move(path))
    {
    }

    QString menuPath() const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
        call << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
        const QDBusMessage reply = m_bus.call(call);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    }

    std::optional<DBusMenuNode> layout() const
    {
        (void)menuCall(QStringLiteral("AboutToShow"), {0});
        const QDBusMessage reply = menuCall(QStringLiteral("GetLayout"), {0, -1, QStringList()});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return std::nullopt;
        return readDBusMenuNode(reply.arguments().at(1).value<QDBusArgument>());
    }

    // Clicks the row of exactly that label; false when the menu has none.
    // False when the row is not in the menu or the helper refused the event (the menu was laid out
    // again between the two calls): nothing happened, and the click may be tried again.
    bool click(const QString &label) const
    {
        const std::optional<DBusMenuNode> root = layout();
        const DBusMenuNode *row = root ? root->find(label) : nullptr;
        if (!row || row->label() != label)
            return false;
        const QDBusMessage reply = menuCall(
                QStringLiteral("Event"), {row->id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QVariant(0))), 0u});
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // Every row's label, in menu order (for a failure's message).
    QString labels() const
    {
        QStringList all;
        const std::function<void(const DBusMenuNode &)> walk = [&](const DBusMenuNode &node) {
            all << node.label();
            for (const DBusMenuNode &child : node.children)
                walk(child);
        };
        if (const std::optional<DBusMenuNode> root = layout())
            walk(*root);
        return all.join(QStringLiteral(" | "));
    }

    bool shows(const QString &label) const
    {
        const std::optional<DBusMenuNode> root = layout();
        const DBusMenuNode *row = root ? root->find(label) : nullptr;
        return row && row->label() == label;
    }

private:
    QDBusMessage menuCall(const QString &member, const QVariantList &arguments) const
    {
        if (m_menuPath.isEmpty())
            m_menuPath = menuPath();
        QDBusMessage call
                = QDBusMessage::createMethodCall(m_service, m_menuPath, QStringLiteral("com.canonical.dbusmenu"), member);
        call.setArguments(arguments);
        return m_bus.call(call);
    }

    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
    mutable QString m_menuPath;
};

} // namespace murvane::menutest
