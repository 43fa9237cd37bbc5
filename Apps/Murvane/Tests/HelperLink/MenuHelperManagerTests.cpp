// The helper's login item (an XDG autostart entry), the watchdog's throttle and decisions, and
// the replacement of a never-beaten instance through its pidfd (a real child process).
#include "HelperLinkTestSupport.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "Murvane/HelperLink/MenuHelperManager.h"

#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneTestSupport/TinyDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

using namespace murvane;
using namespace murvane::test;

namespace {
class MenuHelperManagerTest : public HelperLinkFixture
{
protected:
    MenuHelperManagerTest()
        : previousConfig(qgetenv("XDG_CONFIG_HOME"))
        , previousProgramDir(qgetenv("MURVANE_PROGRAM_DIR"))
    {
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        qputenv("MURVANE_PROGRAM_DIR", programs.path().toLocal8Bit());
        QFile helper(programs.filePath(QStringLiteral("murvane-menu")));
        EXPECT_TRUE(helper.open(QIODevice::WriteOnly));
        helper.write("#!/bin/sh\nexit 0\n");
        helper.close();
        helper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~MenuHelperManagerTest() override
    {
        qputenv("XDG_CONFIG_HOME", previousConfig);
        if (previousProgramDir.isEmpty())
            qunsetenv("MURVANE_PROGRAM_DIR");
        else
            qputenv("MURVANE_PROGRAM_DIR", previousProgramDir);
    }

    std::unique_ptr<MenuHelperManager> makeManager()
    {
        auto manager = std::make_unique<MenuHelperManager>(group);
        manager->launchOverride = [this] {
            ++launches;
            return true;
        };
        manager->runningHelperOverride = [this] { return instance; };
        return manager;
    }

    QTemporaryDir config;
    QTemporaryDir programs;
    QByteArray previousConfig;
    QByteArray previousProgramDir;
    int launches = 0;
    std::optional<MenuHelperManager::Instance> instance;
    QStringList journal;
    std::function<void(QString)> journalLine = [this](const QString &line) { journal << line; };
};
} // namespace

TEST_F(MenuHelperManagerTest, AutostartEntryTogglesStatus)
{
    auto manager = makeManager();
    EXPECT_EQ(manager->status(), MenuHelperManager::Status::notRegistered);
    manager->setStartsAtLogin(true);
    EXPECT_EQ(manager->status(), MenuHelperManager::Status::enabled);
    QFile entry(MenuHelperManager::autostartPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray exec = QByteArray("Exec=\"").append(programs.filePath(QStringLiteral("murvane-menu")).toUtf8()).append('"');
    const QByteArray text = entry.readAll();
    EXPECT_TRUE(text.contains(exec));
    // A session skips the entry once the program is gone (the package removed, the user's entry left).
    EXPECT_TRUE(text.contains(QByteArray(QByteArray("\nTryExec=") + programs.filePath(QStringLiteral("murvane-menu")).toUtf8() + "\n")));
    entry.close();

    // Hidden by the desktop's own settings: not registered.
    ASSERT_TRUE(entry.open(QIODevice::Append));
    entry.write("Hidden=true\n");
    entry.close();
    manager->refreshStatus();
    EXPECT_EQ(manager->status(), MenuHelperManager::Status::notRegistered);
    manager->setStartsAtLogin(true);
    EXPECT_EQ(manager->status(), MenuHelperManager::Status::enabled);

    manager->setStartsAtLogin(false);
    EXPECT_EQ(manager->status(), MenuHelperManager::Status::notRegistered);
    EXPECT_FALSE(QFile::exists(MenuHelperManager::autostartPath()));

    QFile::remove(programs.filePath(QStringLiteral("murvane-menu")));
    manager->refreshStatus();
    EXPECT_EQ(manager->status(), MenuHelperManager::Status::notFound);
}

TEST_F(MenuHelperManagerTest, WatchdogThrottleAndMissingHelper)
{
    LogCapture log;
    auto manager = makeManager();
    manager->relaunchStaleHelper(clock.now().addSecs(-200), journalLine);
    EXPECT_EQ(launches, 1);
    ASSERT_EQ(journal.size(), 1);
    EXPECT_TRUE(journal[0].startsWith(QStringLiteral("launch: helper not running, readHeartbeat=")));
    clock.advance(119);
    manager->relaunchStaleHelper(std::nullopt, journalLine);
    EXPECT_EQ(launches, 1);
    clock.advance(1);
    manager->relaunchStaleHelper(std::nullopt, journalLine);
    EXPECT_EQ(launches, 2);
    EXPECT_TRUE(log.texts().join(QLatin1Char('\n')).contains(QStringLiteral("helper process gone")));
}

TEST_F(MenuHelperManagerTest, PolicyDecisionsForARunningInstance)
{
    struct Case
    {
        const char *name;
        std::optional<double> heartbeatAge;
        std::optional<double> launchedAgo;
        QString journalStart; // empty: no journal line
    };
    const Case cases[] = {
            {"fresh beat", 100, 300, QString()},
            {"no launch date", std::nullopt, std::nullopt, QString()},
            {"never beaten, launched 30 s ago", std::nullopt, 30, QString()},
            {"beat before launch, 200 s old", 400, 300, QStringLiteral("terminate: never-beaten instance pid=")},
            {"beaten this run, read stale", 200, 300, QStringLiteral("suspect stale read: pid=")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = makeManager();
        journal.clear();
        // A pid no process of ours can be: the replacement must not signal it (the re-check below
        // names another owner).
        int checks = 0;
        instance = MenuHelperManager::Instance{999999, QStringLiteral("/x/murvane-menu"),
                                               c.launchedAgo ? std::optional<QDateTime>(clock.now().addSecs(-qint64(*c.launchedAgo)))
                                                             : std::nullopt};
        manager->runningHelperOverride = [&]() -> std::optional<MenuHelperManager::Instance> {
            if (++checks > 1)
                return std::nullopt;
            return instance;
        };
        manager->relaunchStaleHelper(
                c.heartbeatAge ? std::optional<QDateTime>(clock.now().addSecs(-qint64(*c.heartbeatAge))) : std::nullopt, journalLine);
        if (c.journalStart.isEmpty()) {
            EXPECT_TRUE(journal.isEmpty());
        } else {
            ASSERT_EQ(journal.size(), 1);
            EXPECT_TRUE(journal[0].startsWith(c.journalStart)) << journal[0].toStdString();
        }
    }
}

// A never-beaten instance is stopped through a pidfd opened while it still is the checked owner,
// and the replacement starts once it has exited.
TEST_F(MenuHelperManagerTest, NeverBeatenInstanceIsReplacedAfterItExits)
{
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("300")});
    ASSERT_TRUE(test::waitForStarted(child));
    auto manager = makeManager();
    const qint64 pid = child.processId();
    instance = MenuHelperManager::Instance{qint32(pid), QStringLiteral("sleep"), clock.now().addSecs(-100)};
    manager->relaunchStaleHelper(std::nullopt, journalLine);
    ASSERT_TRUE(test::waitForFinished(child));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(helperLinkWaitFor([&] { return launches == 1; }));
    ASSERT_EQ(journal.size(), 1);
    EXPECT_TRUE(journal[0].contains(QStringLiteral("pid=%1 ").arg(pid))) << journal[0].toStdString();
}

// The owner changed between the decision and the pidfd (a reused pid): nothing is signalled.
TEST_F(MenuHelperManagerTest, ReplacementNeverSignalsAProcessThatIsNoLongerTheOwner)
{
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("300")});
    ASSERT_TRUE(test::waitForStarted(child));
    auto manager = makeManager();
    int checks = 0;
    const MenuHelperManager::Instance first{qint32(child.processId()), QStringLiteral("sleep"), clock.now().addSecs(-100)};
    manager->runningHelperOverride = [&]() -> std::optional<MenuHelperManager::Instance> {
        ++checks;
        if (checks == 1)
            return first;
        return MenuHelperManager::Instance{first.pid + 1, QStringLiteral("/other"), first.launchDate};
    };
    manager->relaunchStaleHelper(std::nullopt, journalLine);
    EXPECT_FALSE(child.waitForFinished(300));
    EXPECT_EQ(child.state(), QProcess::Running);
    child.kill();
    test::waitForFinished(child);
}

// A stopped instance would keep the terminate request pending, and the helper's bus name, until
// someone continues it: it is continued, leaves, and the replacement starts on its exit.
TEST_F(MenuHelperManagerTest, StoppedInstanceIsContinuedToLeaveAndReplaced)
{
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("300")});
    ASSERT_TRUE(test::waitForStarted(child));
    const qint64 pid = child.processId();
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    ASSERT_TRUE(helperLinkWaitFor([&] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") T ");
    }));
    auto manager = makeManager();
    instance = MenuHelperManager::Instance{qint32(pid), QStringLiteral("sleep"), clock.now().addSecs(-100)};
    manager->relaunchStaleHelper(clock.now().addSecs(-300), journalLine);
    // The manual scheduler is not advanced: the exit itself starts the replacement.
    ASSERT_TRUE(helperLinkWaitFor([&] { return launches == 1 && child.state() == QProcess::NotRunning; }, 5000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    ASSERT_EQ(journal.size(), 1);
    EXPECT_TRUE(journal[0].startsWith(QStringLiteral("terminate: never-beaten instance pid=%1 ").arg(pid)))
            << journal[0].toStdString();
}

// A login item written onto a full disk is not registered: the failure names the full disk, is
// logged, and leaves no empty entry behind (a commit after the failed flush used to report the
// entry written and leave an empty file, which the desktop then ignored).
TEST_F(MenuHelperManagerTest, AFullDiskLeavesNoEmptyLoginItem)
{
    QDir(config.path()).removeRecursively();
    const QString folder = QFileInfo(MenuHelperManager::autostartPath()).absolutePath();
    test::TinyDisk disk(folder);
    if (disk.skipReason)
        GTEST_SKIP() << disk.skipReason;
    disk.fill();
    LogCapture log;
    auto manager = makeManager();
    manager->setStartsAtLogin(true);
    EXPECT_EQ(manager->status(), MenuHelperManager::Status::notRegistered);
    EXPECT_EQ(manager->registrationError(), std::optional(QStringLiteral("The disk is full.")));
    EXPECT_FALSE(QFileInfo::exists(MenuHelperManager::autostartPath()));
    EXPECT_EQ(log.texts().filter(QStringLiteral("failed to register helper login item: The disk is full.")).size(), 1);
}

// A login item that cannot be written is tried once more 10 s later, and never a third time.
TEST_F(MenuHelperManagerTest, FailedRegistrationIsTriedOnceMore)
{
    struct Case
    {
        const char *name;
        bool unblockBeforeRetry;
        MenuHelperManager::Status afterRetry;
        int failures;
    };
    for (const Case &c : {Case{"second try succeeds", true, MenuHelperManager::Status::enabled, 1},
                          Case{"second try fails too", false, MenuHelperManager::Status::notRegistered, 2}}) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        QDir(config.path()).removeRecursively();
        QDir().mkpath(config.path());
        // A file where the autostart folder belongs: the entry cannot be written.
        const QString blocker = QFileInfo(MenuHelperManager::autostartPath()).absolutePath();
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        auto manager = makeManager();
        manager->setStartsAtLogin(true);
        EXPECT_EQ(manager->status(), MenuHelperManager::Status::notRegistered);
        EXPECT_TRUE(manager->registrationError().has_value());
        if (c.unblockBeforeRetry)
            QFile::remove(blocker);
        scheduler.advance(9.9);
        EXPECT_EQ(manager->status(), MenuHelperManager::Status::notRegistered);
        scheduler.advance(0.2);
        EXPECT_EQ(manager->status(), c.afterRetry);
        EXPECT_EQ(manager->registrationError().has_value(), !c.unblockBeforeRetry);
        scheduler.advance(60);
        EXPECT_EQ(log.texts().filter(QStringLiteral("failed to register helper login item")).size(), c.failures);
        const QStringList lines = log.texts().filter(QStringLiteral("failed to register helper login item"));
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_FALSE(lines.first().endsWith(QStringLiteral(" (retry)")));
        if (c.failures == 2) {
            EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" (retry)"))) << lines.last().toStdString();
        }
        QFile::remove(blocker);
    }
}
