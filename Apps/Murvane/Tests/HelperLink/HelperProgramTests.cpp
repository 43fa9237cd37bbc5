// The real helper program: started beside this one, found through the checked owner of its bus
// name, killed with SIGKILL or stopped with SIGSTOP and started again by the watchdog's second half.
#include "HelperLinkTestSupport.h"

#include "Murvane/HelperLink/MenuHelperManager.h"

#include "MurvaneCore/AppFlavor.h"
#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvaneTestSupport/ProgramsLeftRunning.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <csignal>

using namespace murvane;
using namespace murvane::test;

TEST(HelperProgram, KilledHelperIsFoundGoneAndStartedAgain)
{
    const QString program = MenuHelperManager::helperProgramPath();
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "no murvane-menu beside the tests (MURVANE_PROGRAM_DIR)";
    const QString group = AppFlavor::current().appGroupIdentifier();
    if (MenuExchangeChannel::isRunning(group, ExchangeProgram::helper))
        GTEST_SKIP() << "a helper already runs on this bus";
    // The helper stays only while a main application holds its name: this test is that application.
    const bool claimed = MenuExchangeChannel::claim(group, ExchangeProgram::mainApplication);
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
    if (claimed)
        MenuExchangeChannel::release(group, ExchangeProgram::mainApplication);
}

// A helper stopped with SIGSTOP before its first beat keeps its bus name: once its launch grace is
// over and the heartbeat read is older than its launch, it is continued to leave and replaced.
TEST(HelperProgram, StoppedHelperIsReplaced)
{
    const QString program = MenuHelperManager::helperProgramPath();
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "no murvane-menu beside the tests (MURVANE_PROGRAM_DIR)";
    const QString group = AppFlavor::current().appGroupIdentifier();
    if (MenuExchangeChannel::isRunning(group, ExchangeProgram::helper))
        GTEST_SKIP() << "a helper already runs on this bus";
    const bool claimed = MenuExchangeChannel::claim(group, ExchangeProgram::mainApplication);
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
    if (claimed)
        MenuExchangeChannel::release(group, ExchangeProgram::mainApplication);
}
