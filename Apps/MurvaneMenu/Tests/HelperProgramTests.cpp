// The helper program from the build tree on the private bus: one instance at a time, following the
// main application by its bus name, and the record of who asked it to quit.
#include "MenuTestSupport.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "MurvaneMeetingKit/MenuExchangeChannel.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace murvane;
using namespace murvane::menutest;

namespace {

class HelperProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_state.isValid());
        ASSERT_TRUE(QFileInfo(programFolder() + QStringLiteral("/murvane-menu")).isExecutable());
        m_group = buildAppGroupId();
        ASSERT_FALSE(m_group.isEmpty());
        m_reader = std::make_unique<ExchangeReader>(m_state.path(), m_group);
        // Earlier tests' helpers are gone before this one starts.
        ASSERT_TRUE(waitUntil([this] { return !busOwner(helperName()); }));
    }

    QString helperName() const { return MenuExchangeChannel::busName(m_group, ExchangeProgram::helper); }
    QString mainName() const { return MenuExchangeChannel::busName(m_group, ExchangeProgram::mainApplication); }

    // Past its launch sequence: a helper owns its name and has beaten once.
    bool helperLaunched()
    {
        return busOwner(helperName()).has_value() && m_reader->read().helperHeartbeat().has_value()
                && m_reader->read().helperExitReason().value_or(QStringLiteral("x")).isEmpty();
    }

    bool startHelper(HelperProgram &helper)
    {
        helper.start();
        return waitUntil([&] { return helperLaunched(); });
    }

    QTemporaryDir m_state;
    QString m_group;
    std::unique_ptr<ExchangeReader> m_reader;
};

} // namespace

TEST_F(HelperProgramTest, SecondInstanceLeavesWithAHistoryLineAndTheFirstKeepsItsRecord)
{
    HelperProgram first(m_state.path());
    ASSERT_TRUE(startHelper(first));
    const QStringList historyBefore = m_reader->read().helperExitHistory();

    HelperProgram second(m_state.path());
    second.start();
    const qint64 secondPid = second.pid();
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.process().exitCode(), 0);

    AppGroupExchange &exchange = m_reader->read();
    const QStringList history = exchange.helperExitHistory();
    ASSERT_EQ(history.size(), historyBefore.size() + 1);
    EXPECT_TRUE(history.last().endsWith(QStringLiteral(" duplicate helper instance \u2014 exiting (pid ")
                                        + QString::number(secondPid) + QLatin1Char(')')))
            << history.last().toStdString();
    EXPECT_EQ(exchange.helperExitReason().value_or(QStringLiteral("x")), QString());
    EXPECT_EQ(first.process().state(), QProcess::Running);
    EXPECT_EQ(busOwner(helperName()), busOwner(helperName()));
}

TEST_F(HelperProgramTest, MainApplicationLeavingDecidesByDetectionOwnership)
{
    struct Case
    {
        bool ownsDetection;
        bool quitCompletely;
        bool helperStays;
        QString reason;
    };
    const QList<Case> cases{
            {true, false, true, QString()},
            {false, false, false, QStringLiteral("main app quit, helper not owning detection (C3)")},
            {true, true, false, QStringLiteral("main app quit completely")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        ASSERT_TRUE(waitUntil([this] { return !busOwner(helperName()); }));
        m_reader->read().setHelperOwnsDetection(c.ownsDetection);
        m_reader->exchange().setQuitCompletelyRequested(c.quitCompletely);
        m_reader->exchange().synchronize();

        // A stand-in for the main application: a connection of its own holding the main name.
        const QString connectionName = QStringLiteral("fixture-main-app");
        QDBusConnection mainApp = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        ASSERT_TRUE(mainApp.isConnected());
        ASSERT_TRUE(mainApp.registerService(mainName()));

        HelperProgram helper(m_state.path());
        ASSERT_TRUE(startHelper(helper));
        ASSERT_TRUE(mainApp.unregisterService(mainName()));

        ASSERT_TRUE(waitUntil([this] { return !busOwner(mainName()); }));
        // A helper that leaves does so on its own. One that stays is asked to quit afterwards; the
        // owner change and the quit signal reach it over different connections, so the signal is
        // sent only where either order gives the same record.
        if (c.helperStays)
            MenuExchangeChannel(m_group).post(MenuExchangeNotification::helperShouldQuit);
        ASSERT_TRUE(helper.waitForExit());
        mainApp = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(connectionName);
        const QString reason = c.helperStays ? QStringLiteral("helperShouldQuit signal") : c.reason;
        EXPECT_EQ(m_reader->read().helperExitReason().value_or(QString()), reason);
        EXPECT_TRUE(m_reader->read().helperExitHistory().last().endsWith(reason));
    }
}

TEST_F(HelperProgramTest, TerminationSignalRecordsItsSenderOnce)
{
    HelperProgram helper(m_state.path());
    ASSERT_TRUE(startHelper(helper));
    const int historyBefore = m_reader->read().helperExitHistory().size();
    ASSERT_EQ(::kill(pid_t(helper.pid()), SIGTERM), 0);
    ASSERT_TRUE(helper.waitForExit());
    EXPECT_EQ(helper.process().exitStatus(), QProcess::NormalExit)
            << "exit code " << helper.process().exitCode() << "\n" << helper.output().toStdString();

    const QString expected = QStringLiteral("quit AppleEvent from pid ")
            + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(" (")
            + QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QLatin1Char(')');
    AppGroupExchange &exchange = m_reader->read();
    EXPECT_EQ(exchange.helperExitReason().value_or(QString()), expected);
    const QStringList history = exchange.helperExitHistory();
    ASSERT_EQ(history.size(), historyBefore + 1);
    EXPECT_TRUE(history.last().endsWith(expected)) << history.last().toStdString();
}

namespace {
constexpr const char *holdNameVariable = "MURVANE_TEST_HOLD_HELPER_NAME";
}

// Run by the test below in a process of its own: the stand-in for a helper that has ended while the
// bus still holds its name. It claims the name on its own connection, leaves a child that keeps the
// connection's socket open, names that child and ends.
TEST(HelperNameHolder, ClaimsTheNameAndEndsWithItsConnectionLeftOpen)
{
    const QString name = qEnvironmentVariable(holdNameVariable);
    if (name.isEmpty())
        GTEST_SKIP() << "runs inside the ended-incumbent test only";
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("holder"));
    ASSERT_TRUE(bus.isConnected());
    ASSERT_TRUE(bus.registerService(name));
    const pid_t keeper = ::fork();
    ASSERT_GE(keeper, 0);
    if (keeper == 0) {
        for (;;)
            ::pause();
    }
    std::printf("keeper %d\n", int(keeper));
    std::fflush(stdout);
    std::_Exit(0);
}

// A helper replaced or killed a moment ago can hold its name for seconds on a busy machine, until the
// bus has seen its connection close: an instance that has ended is none to give way to, so a helper
// started then waits for the name and stays.
TEST_F(HelperProgramTest, NameStillHeldForAnEndedInstanceIsWaitedForAndTaken)
{
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(holdNameVariable), helperName());
    holder.setProcessEnvironment(environment);
    holder.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=HelperNameHolder.*")});
    ASSERT_TRUE(test::waitForFinished(holder));
    const QByteArray output = holder.readAllStandardOutput();
    const qsizetype at = output.indexOf("keeper ");
    ASSERT_GE(at, 0) << output.toStdString();
    const pid_t keeper = pid_t(output.mid(at + 7).split('\n').first().toLongLong());
    ASSERT_GT(keeper, 0);
    const auto endKeeper = qScopeGuard([keeper] { ::kill(keeper, SIGKILL); });
    const std::optional<QString> endedOwner = busOwner(helperName());
    ASSERT_TRUE(endedOwner.has_value()) << "the ended holder's connection lost the name";
    const int historyBefore = m_reader->read().helperExitHistory().size();

    HelperProgram helper(m_state.path());
    helper.start();
    // Longer than the five seconds a helper once waited for the bus before it gave way.
    test::spinFor(6000);
    ASSERT_EQ(helper.process().state(), QProcess::Running) << helper.output().toStdString();
    EXPECT_EQ(busOwner(helperName()), endedOwner);
    ::kill(keeper, SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return helperLaunched(); })) << helper.output().toStdString();
    EXPECT_NE(busOwner(helperName()), endedOwner);
    EXPECT_EQ(m_reader->read().helperExitHistory().size(), historyBefore);
    ASSERT_EQ(::kill(pid_t(helper.pid()), SIGTERM), 0);
    EXPECT_TRUE(helper.waitForExit());
}
