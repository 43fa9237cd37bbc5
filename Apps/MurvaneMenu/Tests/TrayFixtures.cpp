// Tray host and main application stand-ins for the helper's status item tests.
#include "TrayFixtures.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace murvane::menutest {

bool StatusNotifierWatcherFixture::start(const QDBusConnection &bus)
{
    m_bus = bus;
    if (!m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                              QDBusConnection::ExportScriptableContents | QDBusConnection::ExportAllProperties))
        return false;
    // Kept so that the destructor releases the name only if this call obtained it.
    m_started = m_bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    return m_started;
}

StatusNotifierWatcherFixture::~StatusNotifierWatcherFixture()
{
    m_bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    if (m_started)
        m_bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

void StatusNotifierWatcherFixture::RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
{
    // The item names either its bus name or its object path; the sender is the bus name then.
    if (service.startsWith(QLatin1Char('/'))) {
        m_service = message.service();
        m_path = service;
    } else {
        m_service = service;
        m_path = QStringLiteral("/StatusNotifierItem");
    }
    // Recorded before the signal, so its receivers already find the item: "/Item" sent by ":1.7"
    // is listed as ":1.7/Item".
    m_items.append(m_service + m_path);
    Q_EMIT StatusNotifierItemRegistered(m_service);
}

void StatusNotifierWatcherFixture::RegisterStatusNotifierHost(const QString &) {}

bool MainApplicationFixture::start(const QString &busName, QDBusConnection bus)
{
    m_bus = std::move(bus);
    if (!m_bus.registerObject(QStringLiteral("/ai/murvane/MainApplication"), this, QDBusConnection::ExportScriptableSlots))
        return false;
    m_busName = busName;
    return m_bus.registerService(busName);
}

MainApplicationFixture::~MainApplicationFixture()
{
    m_bus.unregisterObject(QStringLiteral("/ai/murvane/MainApplication"));
    if (!m_busName.isEmpty())
        m_bus.unregisterService(m_busName);
}

void MainApplicationFixture::OpenURL(const QString &url)
{
    received.append(url);
}

// Depth first, the node itself before its children, matching any part of the label. The result
// points into this tree and lives no longer than it.
const DBusMenuNode *DBusMenuNode::find(const QString &text) const
{
    if (label().contains(text))
        return this;
    for (const DBusMenuNode &child : children) {
        if (const DBusMenuNode *found = child.find(text))
            return found;
    }
    return nullptr;
}

DBusMenuNode readDBusMenuNode(const QDBusArgument &argument)
{
    DBusMenuNode node;
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        // Each child arrives wrapped in a variant, which must be opened before its structure can
        // be read; a childless node ends the recursion.
        QDBusVariant child;
        argument >> child;
        node.children.append(readDBusMenuNode(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return node;
}

} // namespace murvane::menutest
