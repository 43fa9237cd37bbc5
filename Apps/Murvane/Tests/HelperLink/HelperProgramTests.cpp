// The real helper program: started beside this one, found through the checked owner of its bus
// name, killed with SIGKILL or stopped with SIGSTOP and started again by the watchdog's second half;
// one still on its way to its bus name is not started twice.
#include "HelperLinkTestSupport.h"

#include "Murvane/HelperLink/MenuHelperManager.h"

#include "MurvaneCore/AppFlavor.h"
#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvaneTestSupport/ProgramsLeftRunning.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

using namespace murvane;
using namespace murvane::test;

namespace {

// The real helper beside the test, which holds the main application's bus name while it runs (the
// helper stays only while a main application holds it).
class HelperProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFileInfo(program).isExecutable())
            GTEST_SKIP() << "no murvane-menu beside the tests (MURVANE_PROGRAM_DIR)";
        if (MenuExchangeChannel::isRunning(group, ExchangeProgram::helper))
            GTEST_SKIP() << "a helper already runs on this bus";
        claimed = MenuExchangeChannel::claim(group, ExchangeProgram::mainApplication);
    }
    void TearDown() override
    {
        if (claimed)
            MenuExchangeChannel::release(group, ExchangeProgram::mainApplication);
    }

    const QString program = MenuHelperManager::helperProgramPath();
    const QString group = AppFlavor::current().appGroupIdentifier();
    bool claimed = false;
};

} // namespace

TEST_F(HelperProgram, KilledHelperIsFoundGoneAndStartedAgain)
{
    // The helpers it starts are detached: they end with the test, passed or failed.
    const auto endHelpers = qScopeGuard([] { endStartedPrograms(); });
    FakeClock clock;
    ScopedClock scopedClock(clock);
    MenuHelperManager manager(group);
    QStringList journal;
    ASSERT_TRUE(manager.launchEmbeddedHelper());
    std::optional<MenuHelperManager::Instance> first;
    ASSERT_TRUE(helperLinkWaitFor([&] { return (first = manager.runningHelper()).has_value(); }, 10000));
    EXPECT_EQ(QFileInfo(first->executable).canonicalFilePath(), QFileInfo(program).canonicalFilePath());
    EXPECT_TRUE(first->launchDate.has_value());

    ASSERT_EQ(::kill(first->pid, SIGKILL), 0);
    ASSERT_TRUE(helperLinkWaitFor([&] { return !manager.runningHelper().has_value(); }, 5000));
    manager.relaunchStaleHelper(std::nullopt, [&](const QString &line) { journal << line; });
    ASSERT_EQ(journal.size(), 1);
    EXPECT_TRUE(journal[0].startsWith(QStringLiteral("launch: helper not running")));
    std::optional<MenuHelperManager::Instance> second;
    ASSERT_TRUE(helperLinkWaitFor([&] { return (second = manager.runningHelper()).has_value(); }, 10000));
    EXPECT_NE(second->pid, first->pid);
    // The system's quit: the helper leaves on SIGTERM alone.
    EXPECT_TRUE(endPrograms({{second->pid, QStringLiteral("murvane-menu"), {}}}).isEmpty()) << "the helper ignored SIGTERM";
}

// A helper stopped with SIGSTOP before its first beat keeps its bus name: once its launch grace is
// over and the heartbeat read is older than its launch, it is continued to leave and replaced.
TEST_F(HelperProgram, StoppedHelperIsReplaced)
{
    const auto endHelpers = qScopeGuard([] { endStartedPrograms(); });
    MenuHelperManager manager(group);
    ASSERT_TRUE(manager.launchEmbeddedHelper());
    std::optional<MenuHelperManager::Instance> first;
    ASSERT_TRUE(helperLinkWaitFor([&] { return (first = manager.runningHelper()).has_value(); }, 10000));
    ASSERT_TRUE(first->launchDate.has_value());
    ASSERT_EQ(::kill(first->pid, SIGSTOP), 0);

    // The watchdog's pass 100 s after the launch, with the last beat read from before it.
    FakeClock clock(first->launchDate->addSecs(100));
    ScopedClock scopedClock(clock);
    QStringList journal;
    manager.relaunchStaleHelper(first->launchDate->addSecs(-300), [&](const QString &line) { journal << line; });
    ASSERT_EQ(journal.size(), 1);
    EXPECT_TRUE(journal[0].startsWith(QStringLiteral("terminate: never-beaten instance pid=%1 ").arg(first->pid)))
            << journal[0].toStdString();
    std::optional<MenuHelperManager::Instance> second;
    ASSERT_TRUE(helperLinkWaitFor([&] { return (second = manager.runningHelper()) && second->pid != first->pid; }, 10000));
    EXPECT_TRUE(endPrograms({{second->pid, QStringLiteral("murvane-menu"), {}}}).isEmpty()) << "the helper ignored SIGTERM";
}

namespace {

// The helper programs this test program started that run now.
QList<qint64> runningHelpers()
{
    QList<qint64> pids;
    for (const RunningProgram &program : runningPrograms(testProgramMark()))
        if (program.name == u"murvane-menu")
            pids.append(program.pid);
    return pids;
}

} // namespace

// A helper on its way to its bus name (here one whose session bus never answers it, as a busy
// machine keeps a starting helper from its name for many seconds) is left to get there by the
// watchdog: no second helper; one still not there once the watchdog's grace is over is taken for
// stuck, and another is started.
TEST_F(HelperProgram, AHelperOnItsWayIsNotStartedTwice)
{
    QList<qint64> stuck;
    const auto endHelpers = qScopeGuard([&] {
        // Blocked in its bus's greeting, the first one cannot take SIGTERM in its event loop.
        for (qint64 pid : stuck)
            ::kill(pid_t(pid), SIGKILL);
        endStartedPrograms();
    });
    // A bus that takes the connection and never answers its greeting.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray socketPath = QFile::encodeName(folder.filePath(QStringLiteral("silent-bus")));
    const int silentBus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silentBus, 0);
    const auto closeBus = qScopeGuard([&] { ::close(silentBus); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(silentBus, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silentBus, 4), 0);

    FakeClock clock;
    ScopedClock scopedClock(clock);
    MenuHelperManager manager(group);
    QStringList journal;
    {
        // Only the helper started now gets the silent bus; this program keeps its connection.
        const QByteArray ownBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + socketPath);
        const bool launched = manager.launchEmbeddedHelper();
        qputenv("DBUS_SESSION_BUS_ADDRESS", ownBus);
        ASSERT_TRUE(launched);
    }
    // The launch hands back once the program is spawned; it is named the helper once it has run it.
    ASSERT_TRUE(helperLinkWaitFor([&] { return (stuck = runningHelpers()).size() == 1; }, 10000))
            << runningHelpers().size() << " helpers run after one launch";
    ASSERT_FALSE(manager.runningHelper().has_value());

    // The watchdog's pass half a minute after the launch.
    clock.advance(30);
    manager.relaunchStaleHelper(std::nullopt, [&](const QString &line) { journal << line; });
    ASSERT_EQ(journal.size(), 1);
    EXPECT_TRUE(journal[0].contains(QStringLiteral("still on its way"))) << journal[0].toStdString();
    EXPECT_EQ(runningHelpers(), stuck) << "a second helper was started beside the one on its way";

    // Its next pass, the grace over: the stuck one is no launch under way any more.
    clock.advance(120);
    manager.relaunchStaleHelper(std::nullopt, [&](const QString &line) { journal << line; });
    ASSERT_EQ(journal.size(), 2);
    EXPECT_TRUE(journal[1].startsWith(QStringLiteral("launch: helper not running"))) << journal[1].toStdString();
    std::optional<MenuHelperManager::Instance> second;
    ASSERT_TRUE(helperLinkWaitFor([&] { return (second = manager.runningHelper()).has_value(); }, 60000));
    EXPECT_FALSE(stuck.contains(second->pid));
}
