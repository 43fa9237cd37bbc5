// A private X display, accessibility bus and participant window for the AT-SPI tests and benchmark.
#pragma once

#include "MurvanePlatform/Accessibility/Accessibility.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/ProgramsLeftRunning.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace murvane::test {

class AtSpiSession
{
public:
    explicit AtSpiSession(QString fixture = {})
        : m_fixturePath(fixture.isEmpty()
                                ? QCoreApplication::applicationDirPath() + QStringLiteral("/murvane-ax-fixture")
                                : fixture)
    {
    }

    ~AtSpiSession()
    {
        // Each waited for to its end, and so is what it started: the launcher's bus (which the
        // launcher sends SIGTERM and does not wait for) and the registry that bus started. A bus
        // still going when the test ended was found by the test's guard.
        for (QProcess *process : {&m_fixture, &m_busLauncher, &m_xvfb})
            endProcessTree(*process);
        // The bus forgets the launcher's name only once it has seen the launcher go: the next
        // session would otherwise find the name still there and use a bus that is already gone.
        if (m_launchedBus) {
            QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
            QDeadlineTimer deadline(hangGuard(3000));
            while (bus->isServiceRegistered(QStringLiteral("org.a11y.Bus")) && !deadline.hasExpired())
                QThread::msleep(20);
        }
    }

    static QString busLauncherPath() { return QStringLiteral("/usr/libexec/at-spi-bus-launcher"); }
    QString fixturePath() const { return m_fixturePath; }

    // Why the session cannot run here, or an empty text.
    QString unavailable() const
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return QStringLiteral("no session bus (run through scripts/run-tests)");
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return QStringLiteral("Xvfb is not installed");
        if (!QFileInfo(busLauncherPath()).isExecutable())
            return QStringLiteral("at-spi2-core is not installed");
        if (!QFileInfo(fixturePath()).isExecutable())
            return QStringLiteral("murvane-ax-fixture is not built");
        return {};
    }

    // Starts Xvfb on a free display, the accessibility bus, and the window with these labels. Each
    // step is waited for until it is done; the deadline only catches a hang (a loaded machine may
    // take many seconds to start an X server and a Qt program).
    bool start(const QStringList &fixtureArguments)
    {
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("800x600x24"), QStringLiteral("-extension"), QStringLiteral("GLX"),
                      // Not reset when its last client leaves: the accessibility bus's launcher
                      // names its bus on the root window and may leave before the window connects.
                      QStringLiteral("-noreset")});
        QDeadlineTimer deadline(hangGuard(10000));
        QByteArray display;
        while (!display.contains('\n') && !deadline.hasExpired()
               && m_xvfb.waitForReadyRead(int(deadline.remainingTime())))
            display += m_xvfb.readAllStandardOutput();
        if (!display.contains('\n')) {
            m_log += QStringLiteral("Xvfb gave no display: ") + QString::fromUtf8(m_xvfb.readAllStandardError());
            return false;
        }
        const QString displayName = QLatin1Char(':') + QString::fromLatin1(display.trimmed());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), displayName);
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        if (!bus->isServiceRegistered(QStringLiteral("org.a11y.Bus"))) {
            m_busLauncher.setProcessEnvironment(environment);
            m_busLauncher.setProcessChannelMode(QProcess::MergedChannels);
            m_busLauncher.start(busLauncherPath(), {QStringLiteral("--launch-immediately")});
            m_launchedBus = true;
            while (!bus->isServiceRegistered(QStringLiteral("org.a11y.Bus")) && !deadline.hasExpired()
                   && m_busLauncher.state() != QProcess::NotRunning)
                QThread::msleep(50);
            if (!bus->isServiceRegistered(QStringLiteral("org.a11y.Bus"))) {
                m_log += QStringLiteral("no accessibility bus: ") + QString::fromUtf8(m_busLauncher.readAll());
                return false;
            }
        }

        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        m_fixture.setProcessEnvironment(environment);
        m_fixture.start(fixturePath(), fixtureArguments);
        if (!waitForLine("ready", deadline)) {
            m_log += QStringLiteral("fixture did not start: ") + QString::fromUtf8(m_fixture.readAllStandardError());
            return false;
        }
        return true;
    }

    // The fixture's application element, once it has registered with the accessibility registry.
    std::optional<AccessibleElement> waitForApplication(AccessibilityService &service, int milliseconds = 15000)
    {
        QDeadlineTimer deadline(hangGuard(milliseconds));
        while (!deadline.hasExpired() && m_fixture.state() == QProcess::Running) {
            if (auto element = service.applicationElement(pid()))
                return element;
            QThread::msleep(100);
        }
        m_log += QStringLiteral("fixture never appeared in the registry: ")
                + QString::fromUtf8(m_fixture.readAllStandardError());
        return std::nullopt;
    }

    // Sends a command to the window and waits until it is carried out.
    bool command(const QByteArray &line)
    {
        m_fixture.write(line + '\n');
        return waitForLine("ok", QDeadlineTimer(hangGuard(5000)));
    }

    qint32 pid() const { return qint32(m_fixture.processId()); }
    QString log() const { return m_log; }

private:
    bool waitForLine(const QByteArray &expected, QDeadlineTimer deadline)
    {
        while (!deadline.hasExpired()) {
            while (m_fixture.canReadLine()) {
                if (m_fixture.readLine().trimmed() == expected)
                    return true;
            }
            if (!m_fixture.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                break;
        }
        while (m_fixture.canReadLine())
            if (m_fixture.readLine().trimmed() == expected)
                return true;
        return false;
    }

    QString m_fixturePath;
    QProcess m_xvfb;
    QProcess m_busLauncher;
    QProcess m_fixture;
    bool m_launchedBus = false;
    QString m_log;
};

} // namespace murvane::test
