// Answers and signals of D-Bus peers, which are other programs: an accessible application on the
// accessibility bus (AT-SPI replies), the login manager (session properties) and any program of the
// user posting a distributed notification. A peer on a real connection answers every call with the
// next fuzzed reply (any signature, or an error), and sends fuzzed "Post" posts. Nothing fails:
// attributes come in their documented types or stay empty, the session state holds only its two
// flags, and an observer hears only its own name.
//
// Input: replies one after another, each a kind byte (an error name or a reply with up to three
// arguments) followed by its typed values; the last byte's bits also pick the signals' names.
#include "FuzzSupport.h"

#include "MurvanePlatform/Accessibility/Accessibility.h"
#include "MurvanePlatform/DistributedNotifications/DistributedNotificationCenter.h"
#include "MurvanePlatform/Session/LoginSession.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServer>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>

#include <atomic>
#include <deque>
#include <mutex>

using namespace murvane;

namespace {

// A (so) reference as accessible applications send them.
struct FuzzReference
{
    QString service;
    QDBusObjectPath path;
};

} // namespace

Q_DECLARE_METATYPE(FuzzReference)

namespace {

QDBusArgument &operator<<(QDBusArgument &argument, const FuzzReference &reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FuzzReference &reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

struct DBusInput
{
    const uint8_t *data;
    size_t size;
    size_t at = 0;

    bool empty() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    quint32 word()
    {
        quint32 value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | byte();
        return value;
    }
    QString text()
    {
        const size_t length = std::min<size_t>(byte() % 24, size - std::min(at, size));
        const QString value = QString::fromUtf8(reinterpret_cast<const char *>(data + at), qsizetype(length));
        at += length;
        return value;
    }
    QDBusObjectPath path()
    {
        const uint8_t choice = byte();
        if (choice % 4 == 0)
            return QDBusObjectPath(QStringLiteral("/"));
        return QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/%1").arg(choice));
    }
    FuzzReference reference() { return {text(), path()}; }

    // One value of any of the types peers send, nested at most three deep.
    QVariant value(int depth = 0)
    {
        switch (byte() % (depth < 3 ? 13 : 6)) {
        case 0: return text();
        case 1: return QVariant::fromValue(word());
        case 2: return QVariant::fromValue(qint32(word()));
        case 3: return QVariant::fromValue(bool(byte() & 1));
        case 4: return QVariant::fromValue(double(qint32(word())) / 7.0);
        case 5: return QVariant::fromValue(path());
        case 6: return QVariant::fromValue(QDBusVariant(value(depth + 1)));
        case 7: {
            QVariantMap map;
            for (int n = byte() % 4; n > 0; --n) {
                // A digit stands for one of the names that are read.
                QString key = text();
                if (key.size() == 1 && key.at(0).isDigit())
                    key = key.at(0) < QLatin1Char('5') ? QStringLiteral("Active") : QStringLiteral("LockedHint");
                map.insert(key, value(depth + 1));
            }
            return map;
        }
        case 8: {
            QMap<QString, QString> map;
            for (int n = byte() % 4; n > 0; --n)
                map.insert(byte() & 1 ? QStringLiteral("class") : QStringLiteral("id"), text());
            return QVariant::fromValue(map);
        }
        case 9: {
            QList<FuzzReference> list;
            for (int n = byte() % 4; n > 0; --n)
                list.append(reference());
            return QVariant::fromValue(list);
        }
        case 10: return QVariant::fromValue(reference());
        case 11: {
            QStringList list;
            for (int n = byte() % 4; n > 0; --n)
                list.append(text());
            return list;
        }
        default: return QVariant::fromValue(qint64(word()) << 16);
        }
    }
};

// The peer: every call gets the next reply of the script.
class ScriptedPeer final : public QDBusVirtualObject
{
public:
    void setScript(const uint8_t *data, size_t size)
    {
        std::lock_guard lock(m_mutex);
        m_input = {data, size};
    }

    QDBusMessage replyTo(const QDBusMessage &call)
    {
        std::lock_guard lock(m_mutex);
        if (call.member() == QLatin1String("Barrier"))
            return call.createReply();
        if (m_input.empty())
            return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("no more"));
        const uint8_t kind = m_input.byte();
        static const char *errors[] = {"org.freedesktop.DBus.Error.UnknownObject", "org.freedesktop.DBus.Error.UnknownMethod",
                                       "org.freedesktop.DBus.Error.NoReply", "org.freedesktop.DBus.Error.ServiceUnknown",
                                       "org.freedesktop.DBus.Error.Disconnected"};
        if (kind % 8 < 2)
            return call.createErrorReply(QString::fromLatin1(errors[(kind / 8) % 5]), QStringLiteral("fuzz"));
        QVariantList arguments;
        for (int n = (kind / 8) % 4; n > 0; --n)
            arguments.append(m_input.value());
        return call.createReply(arguments);
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        QDBusConnection(connection).send(replyTo(message));
        return true;
    }
    QString introspect(const QString &) const override { return {}; }

private:
    std::mutex m_mutex;
    DBusInput m_input{nullptr, 0};
};

struct PeerPair
{
    QThread thread;
    QObject *context = nullptr;
    QDBusServer *server = nullptr;
    ScriptedPeer peer;
    std::optional<QDBusConnection> serverSide; // set before ready
    std::atomic<bool> ready{false};
    std::optional<QDBusConnection> client;
};

PeerPair &peerPair()
{
    static PeerPair *pair = [] {
        qDBusRegisterMetaType<FuzzReference>();
        qDBusRegisterMetaType<QList<FuzzReference>>();
        qDBusRegisterMetaType<QMap<QString, QString>>();
        auto *made = new PeerPair;
        made->thread.start();
        // The peer answers on its own thread: the calls under test block the main one.
        made->peer.moveToThread(&made->thread);
        made->context = new QObject; // lives on the peer's thread for the rest of the run
        made->context->moveToThread(&made->thread);
        QMetaObject::invokeMethod(
                made->context,
                [made] {
                    made->server = new QDBusServer(QStringLiteral("unix:tmpdir=/tmp"));
                    QObject::connect(made->server, &QDBusServer::newConnection, made->server, [made](const QDBusConnection &c) {
                        QDBusConnection connection(c);
                        connection.registerVirtualObject(QStringLiteral("/"), &made->peer, QDBusConnection::SubPath);
                        made->serverSide = connection;
                        made->ready = true;
                    });
                },
                Qt::BlockingQueuedConnection);
        made->client = QDBusConnection::connectToPeer(made->server->address(), QStringLiteral("murvane-fuzz-peer"));
        while (!made->ready)
            QThread::msleep(1);
        return made;
    }();
    return *pair;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    // Qt's D-Bus layer warns of every reply that does not fit; the run would spend its time there.
    static const bool quiet = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return true;
    }();
    (void)quiet;
    PeerPair &pair = peerPair();
    fuzz::check(pair.client->isConnected(), "the peer connection is up");
    pair.peer.setScript(data, size);

    // The login manager's session state: only the two flags, and only as booleans.
    if (const std::optional<QVariantMap> state = LoginSession::currentProperties(*pair.client)) {
        for (auto it = state->begin(); it != state->end(); ++it) {
            fuzz::check(it.key() == QLatin1String("Active") || it.key() == QLatin1String("LockedHint"),
                        "the session state holds only its flags", it.key());
            fuzz::check(it.value().metaType().id() == QMetaType::Bool, "a session flag is a boolean", it.key());
        }
    }

    // An accessible application: found by the registry's list and the bus's pid answer, then read.
    AtSpiAccessibility ax(*pair.client);
    ax.setMessagingTimeout(5);
    const std::optional<AccessibleElement> application = ax.applicationElement(4242);
    const AccessibleElement element = application.value_or(AccessibleElement{QStringLiteral(":1.7"), QStringLiteral("/")});
    const QStringList names{QStringLiteral("AXRole"),  QStringLiteral("AXIdentifier"),     QStringLiteral("AXDOMIdentifier"),
                            QStringLiteral("AXDOMClassList"), QStringLiteral("AXChildren"), QStringLiteral("AXTitle"),
                            QStringLiteral("AXDescription"),  QStringLiteral("AXValue"),    QStringLiteral("AXSubrole")};
    const AttributeValues values = ax.copyAttributeValues(element, names);
    if (values.status == AccessibilityStatus::success) {
        fuzz::check(values.values.size() == names.size(), "one slot per attribute asked for");
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QVariant &value = values.values.at(i);
            if (!value.isValid())
                continue;
            const QString &name = names.at(i);
            if (name == QLatin1String("AXDOMClassList"))
                fuzz::check(value.metaType() == QMetaType::fromType<QStringList>(), "classes are a text list");
            else if (name == QLatin1String("AXChildren"))
                fuzz::check(value.metaType() == QMetaType::fromType<QList<AccessibleElement>>(), "children are elements");
            else
                fuzz::check(value.metaType().id() == QMetaType::QString, "an attribute is a text", name);
            if (name == QLatin1String("AXRole"))
                fuzz::check(value.toString().startsWith(QLatin1String("AX")), "a role is an AX role", value.toString());
            fuzz::check(name != QLatin1String("AXSubrole"), "AT-SPI has no subrole");
        }
    } else {
        fuzz::check(values.values.isEmpty(), "a failed read has no values");
    }

    // Posts of other programs: an observer hears its own name only.
    DBusDistributedNotificationCenter center(*pair.client);
    int heard = 0;
    const std::unique_ptr<QObject> observer = center.addObserver(QStringLiteral("ai.murvane.fuzz"), [&](const NotificationSender &) { ++heard; });
    int posted = 0;
    DBusInput posts{data, size};
    for (int i = 0; i < 3 && !posts.empty(); ++i) {
        QDBusMessage post = QDBusMessage::createSignal(DBusDistributedNotificationCenter::path,
                                                       DBusDistributedNotificationCenter::interface,
                                                       DBusDistributedNotificationCenter::member);
        const uint8_t choice = posts.byte();
        QVariantList arguments;
        if (choice & 1) {
            arguments.append(QStringLiteral("ai.murvane.fuzz"));
            ++posted;
        }
        if (choice & 6)
            arguments.append(posts.value());
        if (!(choice & 1) && arguments.isEmpty())
            arguments.append(posts.text());
        else if (!(choice & 1))
            arguments.prepend(posts.text());
        post.setArguments(arguments);
        pair.serverSide->send(post);
    }
    // Signals and replies keep their order on the connection: after this answer the posts are in.
    pair.client->call(QDBusMessage::createMethodCall(QString(), QStringLiteral("/"), QStringLiteral("ai.murvane.Fuzz"),
                                                     QStringLiteral("Barrier")),
                      QDBus::Block, 60000);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    fuzz::check(heard <= posted, "an observer hears only posts that name it first",
                QStringLiteral("%1 heard, %2 posted").arg(heard).arg(posted));
    return 0;
}
