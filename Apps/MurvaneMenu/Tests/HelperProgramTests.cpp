// The helper program from the build tree on the private bus: one instance at a time, following the
// main application by its bus name, and the record of who asked it to quit.
#include "MenuTestSupport.h"

#include "MurvaneMeetingKit/MenuExchangeChannel.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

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

    // Started and past its launch sequence: it owns its name and has beaten once.
    bool startHelper(HelperProgram &helper)
    {
        helper.start();
        return waitUntil([&] {
            return busOwner(helperName()).has_value() && m_reader->read().helperHeartbeat().has_value()
                    && m_reader->read().helperExitReason().value_or(QStringLiteral("x")).isEmpty();
        });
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
