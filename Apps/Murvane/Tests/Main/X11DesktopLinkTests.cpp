// `murvane:` links as the desktop delivers them: xdg-open through the desktop entry, to a running
// instance over the session bus or starting one; refused links; quitting on SIGTERM.
#include "Murvane/Main/SingleInstance.h"
#include "Support/X11Recording.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "MurvanePlatform/DistributedNotifications/DistributedNotificationCenter.h"
#include "MurvaneTestSupport/ProgramsLeftRunning.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace murvane;

namespace {

class X11DesktopLinks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "xdg-open needs a display (run by the MurvaneApp.X11 test entry)";
        ASSERT_TRUE(home.isValid());
        environment = x11record::environmentWithOwnProfile(home.path());
        // The desktop entry of the project, pointing at the program of this build.
        QFile source(QString::fromLocal8Bit(qgetenv("MURVANE_TEST_DATA")) + QStringLiteral("/../Resources/murvane.desktop"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QByteArray entry = source.readAll();
        entry.replace(QByteArrayLiteral("Exec=murvane %u"), QByteArray("Exec=" + program().toUtf8() + " %u"));
        const QString applications = environment.value("XDG_DATA_HOME") + QStringLiteral("/applications");
        QDir().mkpath(applications);
        QFile target(applications + QStringLiteral("/murvane.desktop"));
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write(entry);
        target.close();
        ASSERT_EQ(run(QStringLiteral("xdg-mime"), {"default", "murvane.desktop", "x-scheme-handler/murvane"}), 0);
    }

    void TearDown() override
    {
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            test::waitForFinished(first);
        }
        // The instance a link started and the helper an instance starts are no children of ours.
        test::endStartedPrograms();
    }

    static QString program() { return QString::fromLocal8Bit(qgetenv("MURVANE_PROGRAM_DIR")) + QStringLiteral("/murvane"); }

    int run(const QString &command, const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(command, arguments);
        // A program that never started or outlived the hang guard is a failure, not exit code 0.
        if (!test::waitForFinished(process))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    static bool instanceRunning() { return SessionBus::nameOwner(SingleInstance::busName()).has_value(); }

    void startFirst()
    {
        first.setProcessEnvironment(environment);
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(program(), {});
        ASSERT_TRUE(test::waitUntil([] { return instanceRunning(); }, 120000));
    }

    QString firstOutput()
    {
        output += QString::fromUtf8(first.readAll());
        return output;
    }

    QTemporaryDir home;
    QProcessEnvironment environment;
    QProcess first;
    QString output;
};

} // namespace

TEST_F(X11DesktopLinks, RunningInstanceTakesTheLinkAndRefusesCommands)
{
    startFirst();
    EXPECT_EQ(run(QStringLiteral("xdg-open"), {"murvane://recap?recap_id=7"}), 0);
    EXPECT_TRUE(test::waitUntil([&] { return firstOutput().contains("selectRecap(_:) 7"); }, 60000));

    // Starting the microphone is the helper's to ask, never a web page's.
    EXPECT_EQ(run(QStringLiteral("xdg-open"), {"murvane://toggle_recording"}), 0);
    EXPECT_TRUE(test::waitUntil([&] { return firstOutput().contains("refused 'toggle_recording'"); }, 60000));
    EXPECT_EQ(run(QStringLiteral("xdg-open"), {"murvane://recording?recording_id=1&recording_id=2"}), 0);
    EXPECT_TRUE(test::waitUntil([&] { return firstOutput().contains("refused a link ('recording')"); }, 60000));
    EXPECT_FALSE(firstOutput().contains("selectRecording"));

    // The system's quit.
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(test::waitForFinished(first));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << firstOutput().toStdString();
    EXPECT_EQ(first.exitCode(), 0) << firstOutput().toStdString();
    EXPECT_FALSE(instanceRunning());
}

TEST_F(X11DesktopLinks, WithoutAnInstanceTheLinkStartsOne)
{
    ASSERT_FALSE(instanceRunning());
    QProcess open;
    open.setProcessEnvironment(environment);
    open.setProcessChannelMode(QProcess::MergedChannels);
    // xdg-open runs the handler in the foreground: its output is the new instance's.
    open.start(QStringLiteral("xdg-open"), {"murvane://recap?recap_id=9"});
    QString seen;
    EXPECT_TRUE(test::waitUntil([&] {
        seen += QString::fromUtf8(open.readAll());
        return seen.contains("selectRecap(_:) 9");
    }, 120000)) << seen.toStdString();
    ASSERT_TRUE(instanceRunning());

    // A second start without a link brings the running one forward and ends at once.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(program(), {});
    ASSERT_TRUE(test::waitForFinished(second));
    EXPECT_EQ(second.exitCode(), 0);

    const auto owner = SessionBus::nameOwner(SingleInstance::busName());
    ASSERT_TRUE(owner);
    const auto peer = SessionBus::peerProcess(*owner);
    ASSERT_TRUE(peer);
    ::kill(pid_t(peer->pid), SIGTERM);
    ASSERT_TRUE(test::waitForFinished(open));
    EXPECT_FALSE(instanceRunning());
}
