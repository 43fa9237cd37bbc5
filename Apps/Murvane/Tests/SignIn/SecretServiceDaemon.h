// A real gnome-keyring daemon on the test's session bus, its "login" keyring in a temporary folder
// and unlocked with a password. It must start before anything asks for the Secret Service: asked
// first, the bus would start a keyring without a password, and every write would fail.
#pragma once

#include "MurvaneTestSupport/HangGuard.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace murvane::test {

class SecretServiceDaemon
{
public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.secrets");

    SecretServiceDaemon() : m_password(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}
    ~SecretServiceDaemon() { stop(); }

    // Starts the daemon over the same keyring folder each time, so a restart unlocks what a test locked.
    bool start()
    {
        const bool restart = m_started;
        stop();
        m_started = true;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("run")));
        // No unlock prompt may appear on anybody's screen.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QDir(m_home.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(m_home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                              | QFileDevice::ExeOwner);
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(environment);
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(QStringLiteral("gnome-keyring-daemon"),
                         {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!test::waitForStarted(*m_process))
            return false;
        m_process->write(m_password.toUtf8());
        m_process->closeWriteChannel();
        // Waits for the name, not for a time: a loaded machine takes longer.
        while (!isRegistered()) {
            if (m_process->state() == QProcess::NotRunning)
                return false;
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        // A daemon of an earlier run in this process (its suite set up again on a repeat) was met
        // the same way as one restarted here.
        if (restart || s_startedInProcess)
            forgetLibsecretConnection();
        s_startedInProcess = true;
        return true;
    }

    // libsecret keeps its connection (and the session it opened) to the daemon it first met; after
    // a restart of the daemon that session no longer exists, so the next call must connect again.
    static void forgetLibsecretConnection()
    {
        QLibrary library(QStringLiteral("secret-1"), 0);
        using Disconnect = void (*)();
        if (auto disconnect = reinterpret_cast<Disconnect>(library.resolve("secret_service_disconnect")))
            disconnect();
    }

    void stop()
    {
        if (!m_process)
            return;
        m_process->terminate();
        test::waitForFinished(*m_process);
        m_process.reset();
        while (isRegistered())
            QThread::msleep(20);
    }

    static bool isRegistered()
    {
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        return bus && bus->isServiceRegistered(serviceName).value();
    }

    // Locks the default collection, as the desktop does when the screen locks.
    static bool lockDefaultCollection()
    {
        QDBusMessage alias = QDBusMessage::createMethodCall(serviceName, QStringLiteral("/org/freedesktop/secrets"),
                                                            QStringLiteral("org.freedesktop.Secret.Service"),
                                                            QStringLiteral("ReadAlias"));
        alias << QStringLiteral("default");
        const QDBusReply<QDBusObjectPath> path = QDBusConnection::sessionBus().call(alias);
        if (!path.isValid())
            return false;
        QDBusMessage lock = QDBusMessage::createMethodCall(serviceName, QStringLiteral("/org/freedesktop/secrets"),
                                                           QStringLiteral("org.freedesktop.Secret.Service"),
                                                           QStringLiteral("Lock"));
        lock << QVariant::fromValue(QList<QDBusObjectPath>{path.value()});
        const QDBusMessage reply = QDBusConnection::sessionBus().call(lock);
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    QString keyringFolder() const { return m_home.filePath(QStringLiteral("data/keyrings")); }

private:
    QTemporaryDir m_home;
    QString m_password;
    std::unique_ptr<QProcess> m_process;
    bool m_started = false;
    static inline bool s_startedInProcess = false;
};

} // namespace murvane::test
