// The helper's "Open Murvane" (signed out, the only row besides Quit) opens the main application
// with a link that names no route: the main window comes forward, whether it was behind another
// window or put away, or the application starts with it; the link is not refused.
#include "HelperTrayClient.h"
#include "Support/X11Recording.h"

#include "Murvane/Main/SingleInstance.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/ProgramsLeftRunning.h"

#include "MurvanePlatform/DistributedNotifications/DistributedNotificationCenter.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>

using namespace murvane;
using namespace murvane::menutest;

namespace {

class X11HelperOpensMurvane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "needs a display with a window manager (run by the MurvaneApp.X11 test entry)";
        ASSERT_TRUE(home.isValid());
        environment = x11record::environmentWithOwnProfile(home.path());
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            test::waitForFinished(app);
        }
        test::endStartedPrograms();
    }

    static QString programs() { return QString::fromLocal8Bit(qgetenv("MURVANE_PROGRAM_DIR")); }

    static std::optional<WId> activeWindow()
    {
        bool number = false;
        const qulonglong id = x11record::run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).toULongLong(&number);
        return number ? std::optional(WId(id)) : std::nullopt;
    }

    // The main window is on the screen and the one the window manager gave the focus.
    static bool mainWindowInFront()
    {
        const std::optional<WId> main = x11record::window(QStringLiteral("Murvane"));
        return main && activeWindow() == main;
    }

    // A window of another program (this test's own) across the screen, given the focus.
    static bool anotherWindowInFront(QWidget &other)
    {
        other.setWindowTitle(QStringLiteral("Another program"));
        other.setGeometry(0, 0, 1280, 800);
        other.show();
        std::optional<WId> id;
        return test::waitUntil([&] { return (id = x11record::window(QStringLiteral("Another program"))).has_value(); })
               && test::waitUntil([&] {
                      x11record::run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(*id)});
                      return activeWindow() == id;
                  });
    }

    // The helper's item as this test's tray host holds it, once the running helper registered it.
    std::optional<RoundTripTray> trayOf(qint64 helperPid)
    {
        const QDBusReply<uint> owner = QDBusConnection::sessionBus().interface()->servicePid(watcher.itemService());
        if (watcher.itemService().isEmpty() || !owner.isValid() || qint64(owner.value()) != helperPid)
            return std::nullopt;
        return RoundTripTray(QDBusConnection::sessionBus(), watcher.itemService(), watcher.itemPath());
    }

    // The helper the application started on this profile.
    std::optional<qint64> helperPid() const
    {
        const QString program = QFileInfo(programs() + QStringLiteral("/murvane-menu")).canonicalFilePath();
        const QByteArray mark = "XDG_STATE_HOME=" + environment.value(QStringLiteral("XDG_STATE_HOME")).toLocal8Bit();
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (!number || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != program)
                continue;
            QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
            if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(mark))
                return pid;
        }
        return std::nullopt;
    }

    QString appOutput()
    {
        output += QString::fromUtf8(app.readAll());
        return output;
    }

    QTemporaryDir home;
    QProcessEnvironment environment;
    StatusNotifierWatcherFixture watcher;
    QProcess app;
    QString output;
};

} // namespace

TEST_F(X11HelperOpensMurvane, OpenMurvaneBringsTheRunningApplicationsMainWindowForward)
{
    // The desktop's panel is there before the programs: the helper's item goes to it.
    ASSERT_TRUE(watcher.start());
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(programs() + QStringLiteral("/murvane"), {});
    ASSERT_TRUE(test::waitUntil([] { return x11record::window(QStringLiteral("Murvane")).has_value(); }, 120000));
    std::optional<qint64> helper;
    std::optional<RoundTripTray> tray;
    ASSERT_TRUE(test::waitUntil(
            [&] {
                helper = helperPid();
                tray = helper ? trayOf(*helper) : std::nullopt;
                return tray && tray->shows(QStringLiteral("Open Murvane"));
            },
            120000))
            << "the helper's menu never offered Open Murvane: " << (tray ? tray->labels().toStdString() : "no item");

    // Behind another program's window.
    QWidget other;
    ASSERT_TRUE(anotherWindowInFront(other));
    ASSERT_TRUE(test::waitUntil([&] { return tray->click(QStringLiteral("Open Murvane")); }));
    EXPECT_TRUE(test::waitUntil([] { return mainWindowInFront(); }, 60000)) << appOutput().toStdString();

    // Put away (the desktop's close-main link), then opened from the helper again.
    QDBusMessage close = QDBusMessage::createMethodCall(SingleInstance::busName(), QString::fromLatin1(SingleInstance::objectPath),
                                                        QStringLiteral("ai.murvane.MainApplication"),
                                                        QStringLiteral("OpenURL"));
    close << QStringLiteral("murvane://close_main");
    (void)QDBusConnection::sessionBus().call(close);
    ASSERT_TRUE(test::waitUntil([] { return !x11record::window(QStringLiteral("Murvane")); }, 60000))
            << appOutput().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return tray->click(QStringLiteral("Open Murvane")); }));
    EXPECT_TRUE(test::waitUntil([] { return mainWindowInFront(); }, 60000)) << appOutput().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return appOutput().count(QStringLiteral("handleDeeplink: no route")) == 2; }))
            << appOutput().toStdString();
    EXPECT_FALSE(appOutput().contains(QStringLiteral("refused a link"))) << appOutput().toStdString();
}

// Not running (the helper started by the desktop's autostart, the application not yet): the helper
// starts the application with the link, and its window comes up in front of the one that had the focus.
TEST_F(X11HelperOpensMurvane, OpenMurvaneStartsTheApplicationInFront)
{
    ASSERT_TRUE(watcher.start());
    QProcess helper;
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::MergedChannels);
    helper.start(programs() + QStringLiteral("/murvane-menu"), {});
    ASSERT_TRUE(test::waitForStarted(helper));
    const auto stopHelper = qScopeGuard([&] {
        helper.terminate();
        if (!test::waitForFinished(helper))
            helper.kill();
    });
    std::optional<RoundTripTray> tray;
    ASSERT_TRUE(test::waitUntil([&] { return (tray = trayOf(helper.processId())) && tray->shows(QStringLiteral("Open Murvane")); },
                                120000))
            << "the helper's menu never offered Open Murvane";
    QWidget other;
    ASSERT_TRUE(anotherWindowInFront(other));
    ASSERT_FALSE(SessionBus::nameOwner(SingleInstance::busName()));
    ASSERT_TRUE(test::waitUntil([&] { return tray->click(QStringLiteral("Open Murvane")); }));
    ASSERT_TRUE(test::waitUntil([] { return SessionBus::nameOwner(SingleInstance::busName()).has_value(); }, 120000))
            << "Open Murvane started no application: " << helper.readAll().toStdString();
    const bool inFront = test::waitUntil([] { return mainWindowInFront(); }, 60000);
    const QString output = QString::fromUtf8(helper.readAll());
    EXPECT_TRUE(inFront) << "active: "
                         << x11record::run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}).toStdString()
                         << "; windows named Murvane: "
                         << x11record::run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Murvane$")}).toStdString()
                         << "\n" << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("refused a link"))) << output.toStdString();

    // The application leaves before the helper does (it would start another helper in its place).
    const QDBusReply<uint> started = QDBusConnection::sessionBus().interface()->servicePid(SingleInstance::busName());
    ASSERT_TRUE(started.isValid());
    ::kill(pid_t(started.value()), SIGTERM);
    EXPECT_TRUE(test::waitUntil([] { return !SessionBus::nameOwner(SingleInstance::busName()); }, 60000));
}
