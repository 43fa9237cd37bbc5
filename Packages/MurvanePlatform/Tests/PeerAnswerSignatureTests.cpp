// Other programs choose the signature of what they answer. A real peer on a private bus answers the
// login manager's session look-up and the accessibility reads with values of other signatures than
// the documented ones; those are read as nothing, where reading them as the expected signature
// would crash inside libdbus. The same peer answering in the documented signatures is read in full.
#include <MurvanePlatform/Accessibility/Accessibility.h>
#include <MurvanePlatform/Session/LoginSession.h>
#include <MurvaneTestSupport/HangGuard.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

#include <unistd.h>

using namespace murvane;

namespace {

// (so): an accessible object as AT-SPI names it, and the login manager's session of a user.
struct SignatureReference
{
    QString name;
    QDBusObjectPath path;
};

// (ss) and (uo): structures of the same size with other member types.
struct SignatureTextPair
{
    QString first;
    QString second;
};

struct SignatureNumberedPath
{
    quint32 number = 0;
    QDBusObjectPath path;
};

} // namespace

Q_DECLARE_METATYPE(SignatureReference)
Q_DECLARE_METATYPE(SignatureTextPair)
Q_DECLARE_METATYPE(SignatureNumberedPath)

namespace {

QDBusArgument &operator<<(QDBusArgument &argument, const SignatureReference &value)
{
    argument.beginStructure();
    argument << value.name << value.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SignatureReference &value)
{
    argument.beginStructure();
    argument >> value.name >> value.path;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const SignatureTextPair &value)
{
    argument.beginStructure();
    argument << value.first << value.second;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SignatureTextPair &value)
{
    argument.beginStructure();
    argument >> value.first >> value.second;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const SignatureNumberedPath &value)
{
    argument.beginStructure();
    argument << value.number << value.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SignatureNumberedPath &value)
{
    argument.beginStructure();
    argument >> value.number >> value.path;
    argument.endStructure();
    return argument;
}

void registerSignatureTypes()
{
    qDBusRegisterMetaType<SignatureReference>();
    qDBusRegisterMetaType<QList<SignatureReference>>();
    qDBusRegisterMetaType<SignatureTextPair>();
    qDBusRegisterMetaType<QList<SignatureTextPair>>();
    qDBusRegisterMetaType<SignatureNumberedPath>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
    qDBusRegisterMetaType<QMap<QString, int>>();
}

const QString kUserPath = QStringLiteral("/org/freedesktop/login1/user/_1000");
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/c7");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// Answers every call with the arguments scripted for its member ("GetAll" and "Get" by the
// interface or property asked for); anything unscripted is an unknown method.
class ScriptedAnswers final : public QDBusVirtualObject
{
public:
    void script(const QString &key, const QVariantList &arguments)
    {
        std::lock_guard lock(m_mutex);
        m_answers.insert(key, arguments);
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_answers.clear();
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        QString key = message.member();
        if ((key == QLatin1String("GetAll") || key == QLatin1String("Get")) && !message.arguments().isEmpty())
            key += u':' + message.arguments().constLast().toString();
        std::lock_guard lock(m_mutex);
        const auto found = m_answers.constFind(key);
        QDBusConnection(connection).send(
                found == m_answers.constEnd()
                        ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), key)
                        : message.createReply(*found));
        return true;
    }
    QString introspect(const QString &) const override { return {}; }

private:
    std::mutex m_mutex;
    QHash<QString, QVariantList> m_answers;
};

// A private bus with the peer on it (owning the login manager's and the accessibility registry's
// names, answering from a thread of its own so blocking calls can reach it) and a client connection.
class PeerAnswerSignatures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "needs dbus-daemon";
        registerSignatureTypes();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(test::waitForStarted(m_daemon));
        ASSERT_TRUE(test::waitUntil([&] { return m_daemon.canReadLine() || m_daemon.waitForReadyRead(50); }, 60000));
        const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());

        m_thread.start();
        m_answers.moveToThread(&m_thread);
        bool registered = false;
        QMetaObject::invokeMethod(
                &m_answers,
                [&] {
                    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("signature-peer"));
                    registered = bus.registerService(LoginSession::service)
                            && bus.registerService(QStringLiteral("org.a11y.atspi.Registry"))
                            && bus.registerVirtualObject(QStringLiteral("/"), &m_answers, QDBusConnection::SubPath);
                    m_peerName = bus.baseService();
                },
                Qt::BlockingQueuedConnection);
        ASSERT_TRUE(registered);
        m_client.emplace(QDBusConnection::connectToBus(address, QStringLiteral("signature-client")));
        ASSERT_TRUE(m_client->isConnected());
        // The session of this process and of XDG_SESSION_ID are looked up before the user's display.
        m_sessionId = qgetenv("XDG_SESSION_ID");
        m_hadSessionId = qEnvironmentVariableIsSet("XDG_SESSION_ID");
        qunsetenv("XDG_SESSION_ID");
    }

    void TearDown() override
    {
        if (m_hadSessionId)
            qputenv("XDG_SESSION_ID", m_sessionId);
        m_client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("signature-client"));
        if (m_thread.isRunning()) {
            QThread *testThread = QThread::currentThread();
            QMetaObject::invokeMethod(
                    &m_answers,
                    [this, testThread] {
                        QDBusConnection::disconnectFromBus(QStringLiteral("signature-peer"));
                        m_answers.moveToThread(testThread);
                    },
                    Qt::BlockingQueuedConnection);
            m_thread.quit();
            m_thread.wait();
        }
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            test::waitForFinished(m_daemon);
        }
    }

    QProcess m_daemon;
    QThread m_thread;
    ScriptedAnswers m_answers;
    QString m_peerName;
    std::optional<QDBusConnection> m_client;
    QByteArray m_sessionId;
    bool m_hadSessionId = false;
};

struct DisplayCase
{
    const char *name;
    QVariant display; // the user's "Display" as the peer sends it
    bool found;
};

TEST_F(PeerAnswerSignatures, TheUsersDisplaySessionIsReadOnlyFromASessionReference)
{
    const DisplayCase cases[] = {
            {"(so)", QVariant::fromValue(SignatureReference{QStringLiteral("c7"), QDBusObjectPath(kSessionPath)}), true},
            {"(ss)", QVariant::fromValue(SignatureTextPair{QStringLiteral("c7"), kSessionPath}), false},
            {"(uo)", QVariant::fromValue(SignatureNumberedPath{7, QDBusObjectPath(kSessionPath)}), false},
            {"a(so)",
             QVariant::fromValue(QList<SignatureReference>{{QStringLiteral("c7"), QDBusObjectPath(kSessionPath)}}),
             false},
            {"s", QVariant(kSessionPath), false},
            {"o", QVariant::fromValue(QDBusObjectPath(kSessionPath)), false},
            {"a{ss}", QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("c7"), kSessionPath}}), false},
    };
    for (const DisplayCase &c : cases) {
        SCOPED_TRACE(c.name);
        m_answers.clear();
        // No session for this process: the user's display session is the one left to ask for.
        m_answers.script(QStringLiteral("GetUser"), {QVariant::fromValue(QDBusObjectPath(kUserPath))});
        m_answers.script(QStringLiteral("GetAll:org.freedesktop.login1.User"),
                         {QVariantMap{{QStringLiteral("Display"), c.display}}});
        // A flag of another type than a boolean is left out.
        m_answers.script(QStringLiteral("GetAll:org.freedesktop.login1.Session"),
                         {QVariantMap{{QStringLiteral("Active"), true}, {QStringLiteral("LockedHint"), QStringLiteral("no")}}});

        const std::optional<QString> path = LoginSession::currentSessionPath(*m_client);
        const std::optional<QVariantMap> properties = LoginSession::currentProperties(*m_client);
        if (c.found) {
            EXPECT_EQ(path, kSessionPath);
            ASSERT_TRUE(properties);
            EXPECT_EQ(*properties, (QVariantMap{{QStringLiteral("Active"), true}}));
        } else {
            EXPECT_FALSE(path);
            EXPECT_FALSE(properties);
        }
    }
}

struct AccessibleCase
{
    const char *name;
    QVariant children; // the registry's and the element's GetChildren answer
    QVariant attributes; // GetAttributes
    QVariant role; // GetRoleName
    QVariant title; // the "Name" property, inside its variant
    bool valid;
};

TEST_F(PeerAnswerSignatures, AccessibleAnswersOfOtherSignaturesReadAsNothing)
{
    const QList<SignatureReference> references{{m_peerName, QDBusObjectPath(kRootPath)}};
    const QMap<QString, QString> attributes{{QStringLiteral("id"), QStringLiteral("call-grid")},
                                            {QStringLiteral("class"), QStringLiteral("tile speaking")}};
    const AccessibleCase cases[] = {
            {"documented", QVariant::fromValue(references), QVariant::fromValue(attributes), QStringLiteral("frame"),
             QStringLiteral("Weekly sync"), true},
            {"(ss) list and a{sv}",
             QVariant::fromValue(QList<SignatureTextPair>{{m_peerName, kRootPath}}),
             QVariantMap{{QStringLiteral("id"), QStringLiteral("call-grid")}}, QStringList{QStringLiteral("frame")},
             QVariant::fromValue(QStringList{QStringLiteral("Weekly sync")}), false},
            {"one (so) and a(ss)", QVariant::fromValue(references.constFirst()),
             QVariant::fromValue(QList<SignatureTextPair>{{QStringLiteral("id"), QStringLiteral("call-grid")}}),
             QVariant::fromValue(quint32(7)), QVariant::fromValue(references.constFirst()), false},
            {"as and a{si}", QStringList{m_peerName, kRootPath},
             QVariant::fromValue(QMap<QString, int>{{QStringLiteral("id"), 7}}), QVariant::fromValue(QDBusObjectPath(kRootPath)),
             QVariant::fromValue(SignatureTextPair{QStringLiteral("Weekly"), QStringLiteral("sync")}), false},
            {"a{ss} and as", QVariant::fromValue(attributes), QStringList{QStringLiteral("id"), QStringLiteral("call-grid")},
             QVariant::fromValue(QDBusVariant(QStringLiteral("frame"))), QVariant(qint32(7)), false},
            {"variants", QVariant::fromValue(QDBusVariant(QVariant::fromValue(references))),
             QVariant::fromValue(QDBusVariant(QVariant::fromValue(attributes))),
             QVariant::fromValue(QDBusVariant(QVariant::fromValue(references))), QVariant::fromValue(QDBusVariant(7)), false},
    };
    const QStringList names{QStringLiteral("AXRole"), QStringLiteral("AXChildren"), QStringLiteral("AXDOMIdentifier"),
                            QStringLiteral("AXDOMClassList"), QStringLiteral("AXTitle")};
    const AccessibleElement root{m_peerName, kRootPath};
    for (const AccessibleCase &c : cases) {
        SCOPED_TRACE(c.name);
        m_answers.clear();
        m_answers.script(QStringLiteral("GetChildren"), {c.children});
        m_answers.script(QStringLiteral("GetAttributes"), {c.attributes});
        m_answers.script(QStringLiteral("GetRoleName"), {c.role});
        m_answers.script(QStringLiteral("Get:Name"), {QVariant::fromValue(QDBusVariant(c.title))});

        AtSpiAccessibility ax(*m_client);
        ax.setMessagingTimeout(60);
        // The bus itself tells the peer's process, which is this one.
        const std::optional<AccessibleElement> application = ax.applicationElement(qint32(::getpid()));
        const AttributeValues values = ax.copyAttributeValues(root, names);
        ASSERT_EQ(values.status, AccessibilityStatus::success);
        ASSERT_EQ(values.values.size(), names.size());
        if (c.valid) {
            EXPECT_EQ(application, root);
            EXPECT_EQ(values.values[0], QVariant(QStringLiteral("AXFrame")));
            EXPECT_EQ(values.values[1].value<QList<AccessibleElement>>(), QList<AccessibleElement>{root});
            EXPECT_EQ(values.values[2], QVariant(QStringLiteral("call-grid")));
            EXPECT_EQ(values.values[3], QVariant(QStringList{QStringLiteral("tile"), QStringLiteral("speaking")}));
            EXPECT_EQ(values.values[4], QVariant(QStringLiteral("Weekly sync")));
        } else {
            EXPECT_FALSE(application);
            EXPECT_FALSE(values.values[0].isValid());
            EXPECT_TRUE(values.values[1].value<QList<AccessibleElement>>().isEmpty());
            EXPECT_FALSE(values.values[2].isValid());
            EXPECT_FALSE(values.values[3].isValid());
            EXPECT_FALSE(values.values[4].isValid());
        }
    }
}

// An element is a bus name and an object path of the other application's choosing; libdbus aborts
// the process on a call to a name or path its rules refuse, so such an element reads as gone.
TEST_F(PeerAnswerSignatures, AnElementAtANameOrPathTheBusRefusesReadsAsGone)
{
    const QString tooLong = QStringLiteral(":1.") + QString(260, u'7');
    const QString badNames[] = {QStringLiteral("push b"),   QStringLiteral("nodots"), QStringLiteral(":1.7\u0001"),
                                QStringLiteral("1abc.def"), QStringLiteral("a..b"),   QStringLiteral(""),
                                QString::fromUtf8("caf\u00e9.app"), tooLong};
    const QString badPaths[] = {QStringLiteral("relative/path"), QStringLiteral("/trailing/"), QStringLiteral("/a//b"),
                                QStringLiteral("/sp ace"), QStringLiteral("")};
    m_answers.script(QStringLiteral("GetRoleName"), {QStringLiteral("frame")});
    AtSpiAccessibility ax(*m_client);
    ax.setMessagingTimeout(60);
    const QStringList names{QStringLiteral("AXRole"), QStringLiteral("AXChildren")};
    for (const QString &name : badNames) {
        SCOPED_TRACE(name.toStdString());
        // The registry lists it: no application is found there.
        m_answers.script(QStringLiteral("GetChildren"),
                         {QVariant::fromValue(QList<SignatureReference>{{name, QDBusObjectPath(kRootPath)}})});
        EXPECT_FALSE(ax.applicationElement(qint32(::getpid())));
        // A parent lists it as a child: the child is listed, and reading it fails without a call.
        const AttributeValues parent = ax.copyAttributeValues({m_peerName, kRootPath}, names);
        ASSERT_EQ(parent.status, AccessibilityStatus::success);
        EXPECT_EQ(parent.values[1].value<QList<AccessibleElement>>(), (QList<AccessibleElement>{{name, kRootPath}}));
        EXPECT_EQ(ax.copyAttributeValues({name, kRootPath}, names).status, AccessibilityStatus::failure);
    }
    for (const QString &path : badPaths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(ax.copyAttributeValues({m_peerName, path}, names).status, AccessibilityStatus::failure);
    }
    // The same peer at its own name and path still reads.
    const AttributeValues good = ax.copyAttributeValues({m_peerName, kRootPath}, names);
    ASSERT_EQ(good.status, AccessibilityStatus::success);
    EXPECT_EQ(good.values[0], QVariant(QStringLiteral("AXFrame")));
}

} // namespace
