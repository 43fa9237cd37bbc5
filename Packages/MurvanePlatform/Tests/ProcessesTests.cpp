// Processes through /proc and pidfd, and the front window through a real X server (Xvfb) with a
// small window manager (openbox) and windows activated by xdotool.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvanePlatform/Processes/FrontApplication.h"
#include "MurvanePlatform/Processes/ProcessTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

using namespace murvane;

namespace {

using test::waitUntil;

} // namespace

TEST(ProcessTable, FolderContainmentComparesWholeComponents)
{
    struct Case
    {
        const char *path;
        const char *folder;
        bool inside;
    };
    for (const Case &c : {Case{"/opt/zoom/zoom", "/opt/zoom", true}, Case{"/opt/zoom/bin/zoom", "/opt/zoom/", true},
                          Case{"/opt/zoomx/zoom", "/opt/zoom", false}, Case{"/opt/zoom", "/opt/zoom", false},
                          Case{"/opt/zoom/zoom", "", false}, Case{"/opt/zoom/zoom", "opt/zoom", false}}) {
        EXPECT_EQ(ProcessTable::isInsideFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
    }
}

TEST(ProcessTable, ReadsThisProcessAndItsChild)
{
    LinuxProcessTable table;
    const qint32 self = qint32(::getpid());
    EXPECT_TRUE(table.processIds().contains(self));
    EXPECT_EQ(table.parentPid(self), qint32(::getppid()));
    EXPECT_EQ(table.executablePath(self), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    EXPECT_FALSE(table.flatpakId(self));

    QProcess child;
    child.start(QStringLiteral("sleep"), {"30"});
    ASSERT_TRUE(test::waitForStarted(child));
    const qint32 pid = qint32(child.processId());
    EXPECT_EQ(table.parentPid(pid), self);
    EXPECT_EQ(QFileInfo(table.executablePath(pid).value_or(QString())).fileName(), "sleep");

    QObject context;
    bool exited = false;
    auto watch = table.watchExit(pid, &context, [&] { exited = true; });
    ASSERT_TRUE(watch);
    QThread::msleep(50);
    QCoreApplication::processEvents();
    EXPECT_FALSE(exited);
    child.kill();
    EXPECT_TRUE(waitUntil([&] { return exited; }));
    test::waitForFinished(child);
    EXPECT_FALSE(table.parentPid(pid));
    EXPECT_EQ(table.watchExit(pid, &context, [] {}), nullptr);
}

TEST(ProcessTable, OddProcFilesGiveNothing)
{
    // A command with spaces and parentheses, a cgroup of a Flatpak application, and a process
    // folder without files.
    QTemporaryDir proc;
    ASSERT_TRUE(QDir(proc.path()).mkpath("41"));
    ASSERT_TRUE(QDir(proc.path()).mkpath("42"));
    QFile stat(proc.path() + "/41/stat");
    ASSERT_TRUE(stat.open(QIODevice::WriteOnly));
    stat.write("41 (Web Content (x) ) S 17 41 41 0 -1 4194560");
    stat.close();
    QFile cgroup(proc.path() + "/41/cgroup");
    ASSERT_TRUE(cgroup.open(QIODevice::WriteOnly));
    cgroup.write("0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-flatpak-us.zoom.Zoom-1234.scope\n");
    cgroup.close();
    LinuxProcessTable table(proc.path());
    EXPECT_EQ(table.parentPid(41), 17);
    EXPECT_EQ(table.flatpakId(41), "us.zoom.Zoom");
    EXPECT_FALSE(table.parentPid(42));
    EXPECT_FALSE(table.executablePath(42));
    EXPECT_FALSE(table.flatpakId(42));
    EXPECT_FALSE(table.parentPid(43));
}

// A private X server with a window manager, on a free display number, for as long as it lives.
class XvfbDisplay
{
public:
    XvfbDisplay()
    {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("openbox").isEmpty()
            || QStandardPaths::findExecutable("xdotool").isEmpty())
            return;
        // -displayfd lets the server pick a free display number and tell it.
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.setChildProcessModifier([fds] { ::close(fds[0]); });
        // -noreset: an X server resets when its last client leaves, and until openbox has connected
        // the checks below are its only clients: each reset compiles the keymap again, and openbox,
        // connecting meanwhile, can fail to open the display and end.
        m_server.start(QStringLiteral("Xvfb"), {"-displayfd", QString::number(fds[1]), "-screen", "0", "800x600x24",
                                                "-nolisten", "tcp", "-extension", "GLX", "-noreset"});
        ::close(fds[1]);
        QByteArray number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number.append(c);
        ::close(fds[0]);
        if (number.isEmpty())
            return;
        m_name = ":" + QString::fromLatin1(number);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("DISPLAY", m_name);
        m_windowManager.setProcessEnvironment(m_environment);
        startWindowManager();
        // Openbox announces itself with _NET_SUPPORTING_WM_CHECK once it manages the screen; a
        // window opened before that is never activated through it. One that ended before it did is
        // started again.
        waitUntil([&] {
            if (m_windowManager.state() == QProcess::NotRunning) {
                std::fprintf(stderr, "test: openbox ended before it took the screen (exit %d), started again; it said: %s%s\n",
                             m_windowManager.exitCode(), m_windowManager.readAllStandardError().constData(),
                             m_windowManager.readAllStandardOutput().constData());
                startWindowManager();
            }
            return run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
        });
    }
    ~XvfbDisplay()
    {
        for (QProcess *process : m_windows) {
            process->kill();
            process->waitForFinished(2000);
            delete process;
        }
        m_windowManager.kill();
        m_windowManager.waitForFinished(2000);
        m_server.kill();
        m_server.waitForFinished(2000);
    }

    bool isUp() const { return !m_name.isEmpty(); }
    // Why the last window did not open.
    const QString &failure() const { return m_failure; }
    const QString &name() const { return m_name; }

    // Opens a window of a small X program with the given instance name; returns its process id.
    // Xt programs do not publish their process id, so it is set on the window the way toolkits do.
    qint32 openWindow(const QString &instanceName)
    {
        auto *process = new QProcess;
        process->setProcessEnvironment(m_environment);
        process->start(QStringLiteral("xmessage"), {"-name", instanceName, instanceName});
        test::waitForStarted(*process);
        m_windows.append(process);
        const qint32 pid = qint32(process->processId());
        const QString id = run({"xdotool", "search", "--sync", "--classname", instanceName}).trimmed();
        if (id.isEmpty()) {
            m_failure = QStringLiteral("no window of %1 (xmessage %2, exit %3): %4")
                                .arg(instanceName, process->state() == QProcess::Running ? "running" : "not running")
                                .arg(process->exitCode())
                                .arg(QString::fromLocal8Bit(process->readAllStandardError()));
            return 0;
        }
        m_windowIds.insert(pid, id.split('\n').last());
        run({"xprop", "-id", m_windowIds.value(pid), "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID",
             QString::number(pid)});
        // Managed by the window manager (which sets WM_STATE): only then does it take an activation.
        // A window mapped while openbox is still starting (it has taken the screen but not yet read
        // its first events) now and then loses its map request for good: it stays unmapped and
        // unframed, and waiting changes nothing (about one start in six beside a loaded build).
        // Mapping it again is what brings it: the window is mapped again after a second, the window
        // manager started again two seconds later (it takes every mapped window when it starts),
        // mapped again after four more, and so on, each wait twice the last up to 20 s: a window
        // manager only slow on a starved processor still gets its time.
        const QString window = m_windowIds.value(pid);
        QElapsedTimer sinceNudged;
        sinceNudged.start();
        int nudges = 0;
        int patienceMs = 1000;
        const bool managed = waitUntil([&] {
            if (run({"xprop", "-id", window, "WM_STATE"}).contains("window state"))
                return true;
            if (sinceNudged.elapsed() > patienceMs) {
                if (++nudges % 2) {
                    run({"xdotool", "windowunmap", "--sync", window});
                    run({"xdotool", "windowmap", window});
                } else {
                    m_windowManager.kill();
                    test::waitForFinished(m_windowManager);
                    startWindowManager();
                }
                patienceMs = std::min(patienceMs * 2, 20'000);
                sinceNudged.restart();
            }
            return false;
        });
        if (!managed) {
            // What the window manager was doing says why: gone, stopped on a full pipe, or complaining.
            m_failure = QStringLiteral("the window manager never managed the window of %1 (openbox %2, exit %3): %4 %5")
                                .arg(instanceName,
                                     m_windowManager.state() == QProcess::Running ? "running" : "not running")
                                .arg(m_windowManager.exitCode())
                                .arg(QString::fromLocal8Bit(m_windowManager.readAllStandardError()),
                                     QString::fromLocal8Bit(m_windowManager.readAllStandardOutput()));
            return 0;
        }
        return pid;
    }
    QString run(const QStringList &command)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        // To its end: a tool cut short on a loaded machine leaves its change half made (a window
        // without its process id, an activation never asked for).
        process.start(command.first(), command.mid(1));
        test::waitForFinished(process);
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }
    // Activates the window of a process through the window manager.
    bool activate(qint32 pid)
    {
        const QString id = m_windowIds.value(pid);
        if (id.isEmpty())
            return false;
        run({"xdotool", "windowactivate", "--sync", id});
        return true;
    }

private:
    void startWindowManager()
    {
        m_windowManager.start(QStringLiteral("openbox"), {"--sm-disable"});
        test::waitForStarted(m_windowManager);
    }

    QProcess m_server;
    QProcess m_windowManager;
    QProcessEnvironment m_environment;
    QList<QProcess *> m_windows;
    QHash<qint32, QString> m_windowIds;
    QString m_name;
    QString m_failure;
};

TEST(X11FrontApplication, FollowsTheActiveWindow)
{
    if (QStandardPaths::findExecutable("xmessage").isEmpty())
        GTEST_SKIP() << "no xmessage";
    XvfbDisplay display;
    if (!display.isUp())
        GTEST_SKIP() << "no Xvfb, openbox or xdotool";
    X11FrontApplication front(display.name());
    ASSERT_TRUE(front.start());
    QSignalSpy activated(&front, &FrontApplication::activated);
    QSignalSpy deactivated(&front, &FrontApplication::deactivated);

    const qint32 first = display.openWindow("zoom");
    const qint32 second = display.openWindow("gedit");
    ASSERT_TRUE(first && second) << display.failure().toStdString();
    // The window manager may have focused either new window on its own, before its process id was
    // set: the second one first, so that activating the first is a change whatever it did.
    ASSERT_TRUE(display.activate(second));
    ASSERT_TRUE(display.activate(first));
    // The change is announced from the event loop.
    ASSERT_TRUE(waitUntil([&] {
        return !activated.isEmpty() && activated.last().at(0).value<FrontApplicationInfo>().pid == first;
    }));
    EXPECT_EQ(front.current()->pid, first);
    ASSERT_TRUE(display.activate(second));
    ASSERT_TRUE(waitUntil([&] {
        return !activated.isEmpty() && activated.last().at(0).value<FrontApplicationInfo>().pid == second;
    }));
    const auto now = front.current();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->pid, second);
    EXPECT_EQ(now->instanceName, "gedit");
    EXPECT_EQ(now->windowClass, "Xmessage");
    ASSERT_FALSE(deactivated.isEmpty());
    EXPECT_EQ(deactivated.last().at(0).value<FrontApplicationInfo>().pid, first);
}

TEST(X11FrontApplication, NoDisplayGivesNothing)
{
    X11FrontApplication front(QStringLiteral(":65000"));
    EXPECT_FALSE(front.start());
    EXPECT_FALSE(front.current());
}

// Any X client sets these on its windows: a pid that cannot be a process names none.
TEST(X11FrontApplication, WindowPropertiesAsAnyClientSetsThem)
{
    const auto word = [](quint32 value) { return QByteArray(reinterpret_cast<const char *>(&value), sizeof value); };
    struct Case
    {
        QByteArray pid;
        QByteArray wmClass;
        FrontApplicationInfo expected;
    };
    const Case cases[] = {
            {word(4242), QByteArray("zoom\0zoom\0", 10), {4242, "zoom", "zoom"}},
            {word(0xFFFFFFFFu), QByteArray("a\0B\0", 4), {0, "B", "a"}},
            {word(0x80000000u), {}, {0, {}, {}}},
            {word(0), QByteArray("only"), {0, {}, "only"}},
            {QByteArray("\x01\x02", 2), QByteArray("x\0Y\0extra\0", 10), {0, "Y", "x"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(frontApplicationFromProperties(c.pid, c.wmClass), c.expected) << c.pid.toHex().toStdString();
    EXPECT_EQ(activeWindowFromProperty(word(0)), std::nullopt);
    EXPECT_EQ(activeWindowFromProperty(QByteArray("\x07\x00", 2)), std::nullopt);
    EXPECT_EQ(activeWindowFromProperty(word(0x1400007)), 0x1400007u);
}
