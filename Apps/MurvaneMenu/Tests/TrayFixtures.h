// Stand-ins on the private bus for a desktop's tray host (a StatusNotifierWatcher with a registered
// host) and for the main application's link hand-off, plus a reader of exported dbusmenu layouts.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace murvane::menutest {

class StatusNotifierWatcherFixture : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    // Takes "org.kde.StatusNotifierWatcher" on the bus (the session bus unless told); false when
    // that fails.
    bool start(const QDBusConnection &bus = QDBusConnection::sessionBus());
    ~StatusNotifierWatcherFixture() override;

    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }
    // The bus name and path of the last registered item.
    QString itemService() const { return m_service; }
    QString itemPath() const { return m_path; }

public Q_SLOTS:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message);
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString &service);

Q_SIGNALS:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString &service);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();

private:
    QStringList m_items;
    QString m_service;
    QString m_path;
    QDBusConnection m_bus = QDBusConnection::sessionBus();
    bool m_started = false;
};

class MainApplicationFixture : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "ai.murvane.MainApplication")
public:
    // On `bus`: a connection of its own answers only when this thread's event loop turns, as a
    // busy main application does.
    bool start(const QString &busName, QDBusConnection bus = QDBusConnection::sessionBus());
    ~MainApplicationFixture() override;
    QStringList received;

public Q_SLOTS:
    Q_SCRIPTABLE void OpenURL(const QString &url);
    Q_SCRIPTABLE void Reopen() {}

private:
    QString m_busName;
    QDBusConnection m_bus = QDBusConnection::sessionBus();
};

struct DBusMenuNode
{
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuNode> children;
    QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    // The first node (this one or below) whose label contains the text.
    const DBusMenuNode *find(const QString &text) const;
};

DBusMenuNode readDBusMenuNode(const QDBusArgument &argument);

} // namespace murvane::menutest
