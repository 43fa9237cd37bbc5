// The exchange's signals: wire names, delivery in this and another process, and the check that
// only our own programs can command.
#include "MurvaneTestSupport/HangGuard.h"
#include "ExchangeTestSupport.h"

#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvanePlatform/DistributedNotifications/DistributedNotificationCenter.h"
#include "MurvanePlatform/Preferences/FilePreferencesStore.h"
#include "MurvaneTestSupport/LogCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace murvane;
using murvane::test::freshGroupId;

namespace {

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &condition, int milliseconds = 5000)
{
    return test::waitUntil(condition, milliseconds);
}

void trustThisTestProgram(ExchangeProgram self)
{
    MenuExchangeChannel::setCommandPolicy(
            {.self = self, .trustedExecutables = {QCoreApplication::applicationFilePath()}});
}

// A foreign process on the same bus: dbus-send posting a wire name.
bool foreignPost(const QString &wireName)
{
    const QString dbusSend = QStandardPaths::findExecutable("dbus-send");
    if (dbusSend.isEmpty())
        return false;
    return test::runProgram(
                   dbusSend,
                   {"--session", "--type=signal", DBusDistributedNotificationCenter::path,
                    DBusDistributedNotificationCenter::interface + "." + DBusDistributedNotificationCenter::member,
                    "string:" + wireName})
            == 0;
}

// The other program, played by this test binary in a child process.
class ChildProgram
{
public:
    ChildProgram(const QString &group, const QString &mode)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MURVANE_EXCHANGE_CHILD_GROUP", group);
        env.insert("MURVANE_EXCHANGE_CHILD_MODE", mode);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
        });
        m_process.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=MenuExchangeChild.Run"});
    }
    ~ChildProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool waitForLine(const QString &line, int milliseconds = 10000)
    {
        return waitFor([&] { return m_lines.contains(line); }, milliseconds);
    }
    const QStringList &lines() const { return m_lines; }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QStringList m_lines;
};

void say(const QString &line)
{
    std::fputs((line + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

TEST(MenuExchangeChannel, WireNames)
{
    const MenuExchangeChannel channel(QStringLiteral("group.recording.status"));
    EXPECT_EQ(channel.darwinName(MenuExchangeNotification::bitsUpdated),
              "ai.murvane.menu.bitsUpdated.group.recording.status");
    EXPECT_EQ(channel.darwinName(MenuCommand::quitApp), "ai.murvane.menu.cmd.quitApp.group.recording.status");
    EXPECT_EQ(MenuExchangeChannel::busName("group.recording.status", ExchangeProgram::helper),
              "ai.murvane.MenuHelper.group.recording.status");
    EXPECT_EQ(MenuExchangeChannel::busName("1.bad name", ExchangeProgram::mainApplication),
              "ai.murvane.MainApplication._1.bad_name");
}

TEST(MenuExchangeChannel, RawValuesConvertOnlyExactly)
{
    EXPECT_FALSE(fromRaw<MenuExchangeNotification>(QStringLiteral("snapshotUpdated")));
    EXPECT_EQ(fromRaw<MenuExchangeNotification>(QStringLiteral("ai.murvane.menu.snapshotUpdated")), MenuExchangeNotification::snapshotUpdated);
    EXPECT_FALSE(fromRaw<MenuCommand>(QStringLiteral("QuitApp")));
    EXPECT_EQ(fromRaw<MenuCommand>(QStringLiteral("quitApp")), MenuCommand::quitApp);
    const QList<MenuCommand> expected{
            MenuCommand::startRecording, MenuCommand::stopRecording,  MenuCommand::startStealthRecording,
            MenuCommand::focusCopilot,   MenuCommand::showRecordings, MenuCommand::openSettings,
            MenuCommand::logout,         MenuCommand::quitApp,        MenuCommand::runAdminAction};
    EXPECT_EQ(allCases<MenuCommand>(), expected);
}

TEST(MenuExchangeChannel, PostsReachObserversOfTheSameNameAndGroupOnly)
{
    const QString group = freshGroupId("inprocess");
    const MenuExchangeChannel channel(group);
    const MenuExchangeChannel otherGroup(freshGroupId("other"));
    int bits = 0, snapshots = 0, foreignGroup = 0;
    {
        auto a = channel.observe(MenuExchangeNotification::bitsUpdated, [&] { ++bits; });
        auto b = channel.observe(MenuExchangeNotification::snapshotUpdated, [&] { ++snapshots; });
        auto c = otherGroup.observe(MenuExchangeNotification::bitsUpdated, [&] { ++foreignGroup; });
        channel.post(MenuExchangeNotification::bitsUpdated);
        ASSERT_TRUE(waitFor([&] { return bits == 1; }));
        test::spinFor(100);
        EXPECT_EQ(snapshots, 0);
        EXPECT_EQ(foreignGroup, 0);
    }
    // A released observation hears nothing.
    channel.post(MenuExchangeNotification::bitsUpdated);
    test::spinFor(100);
    EXPECT_EQ(bits, 1);
}

TEST(MenuExchangeChannel, ACommandFromAForeignProcessIsRefusedAndLogged)
{
    test::LogCapture log;
    const QString group = freshGroupId("foreign");
    trustThisTestProgram(ExchangeProgram::mainApplication);
    const MenuExchangeChannel channel(group);
    int logouts = 0;
    auto observation = channel.observe(MenuCommand::logout, [&] { ++logouts; });
    if (!foreignPost(channel.darwinName(MenuCommand::logout)))
        GTEST_SKIP() << "dbus-send is not installed";
    // Our own post comes after the foreign one on the bus.
    channel.post(MenuCommand::logout);
    ASSERT_TRUE(waitFor([&] { return logouts >= 1; }));
    test::spinFor(100);
    EXPECT_EQ(logouts, 1);
    ASSERT_EQ(log.texts("menuBar").size(), 1);
    EXPECT_TRUE(log.texts("menuBar").first().startsWith("MenuExchangeChannel: refused ai.murvane.menu.cmd.logout."
                                                        + group + " from :"))
            << log.texts("menuBar").first().toStdString();
}

TEST(MenuExchangeChannel, OnlyOneProcessHoldsAProgramsName)
{
    const QString group = freshGroupId("names");
    EXPECT_FALSE(MenuExchangeChannel::isRunning(group, ExchangeProgram::helper));
    ASSERT_TRUE(MenuExchangeChannel::claim(group, ExchangeProgram::helper));
    EXPECT_TRUE(MenuExchangeChannel::isRunning(group, ExchangeProgram::helper));
    {
        ChildProgram child(group, "claim");
        ASSERT_TRUE(child.waitForLine("claim false")) << child.lines().join('|').toStdString();
    }
    MenuExchangeChannel::release(group, ExchangeProgram::helper);
    EXPECT_FALSE(MenuExchangeChannel::isRunning(group, ExchangeProgram::helper));
}

// ---- Two programs ---------------------------------------------------------------------------

// The helper's half of the two-process tests; runs only as their child.
TEST(MenuExchangeChild, Run)
{
    const QString group = qEnvironmentVariable("MURVANE_EXCHANGE_CHILD_GROUP");
    const QString mode = qEnvironmentVariable("MURVANE_EXCHANGE_CHILD_MODE");
    if (group.isEmpty())
        GTEST_SKIP() << "child half of a two-process test";
    if (mode == "claim") {
        say(QStringLiteral("claim %1")
                    .arg(MenuExchangeChannel::claim(group, ExchangeProgram::helper) ? "true" : "false"));
        return;
    }
    trustThisTestProgram(ExchangeProgram::helper);
    ASSERT_TRUE(MenuExchangeChannel::claim(group, ExchangeProgram::helper));
    AppGroupExchange exchange(group);
    const MenuExchangeChannel channel(group);
    if (mode == "writer") {
        // Writes until it is killed; the parent checks the suite stays readable.
        say("ready");
        for (int i = 0;; ++i) {
            exchange.setReminderCountToday(i);
            exchange.markHelperDismissed(QStringLiteral("e%1").arg(i));
            exchange.appendWatchdogDecision(QStringLiteral("decision %1").arg(i), QDateTime::currentDateTimeUtc());
        }
    }
    QEventLoop loop;
    std::vector<MenuExchangeObservation> observations;
    for (MenuCommand command : allCases<MenuCommand>()) {
        observations.push_back(channel.observe(command, [&, command] {
            say("command " + rawValue(command));
            if (command == MenuCommand::startRecording) {
                exchange.setIsRecording(true);
                exchange.setRecordingState(MenuRecordingState::recording);
                channel.post(MenuExchangeNotification::bitsUpdated);
                channel.post(MenuCommand::showRecordings);
            } else if (command == MenuCommand::runAdminAction) {
                say("admin " + exchange.pendingAdminAction().value_or("<none>"));
            } else if (command == MenuCommand::quitApp) {
                loop.quit();
            } else if (command == MenuCommand::focusCopilot) {
                // Echo for the round-trip benchmark.
                channel.post(MenuCommand::focusCopilot);
            }
        }));
    }
    observations.push_back(channel.observe(MenuExchangeNotification::bitsUpdated, [&] {
        say(QStringLiteral("bits authorized=%1").arg(exchange.isAuthorized() ? "true" : "false"));
    }));
    say("ready");
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(MenuExchangeChannel, TwoProgramsShareStateAndCommandEachOther)
{
    const QString group = freshGroupId("programs");
    trustThisTestProgram(ExchangeProgram::mainApplication);
    ASSERT_TRUE(MenuExchangeChannel::claim(group, ExchangeProgram::mainApplication));
    AppGroupExchange exchange(group);
    const MenuExchangeChannel channel(group);
    int showRecordings = 0;
    bool sawRecording = false;
    auto commandObservation = channel.observe(MenuCommand::showRecordings, [&] { ++showRecordings; });
    auto bitsObservation = channel.observe(MenuExchangeNotification::bitsUpdated,
                                           [&] { sawRecording = sawRecording || exchange.isRecording(); });

    ChildProgram child(group, "helper");
    ASSERT_TRUE(child.waitForLine("ready")) << child.lines().join('|').toStdString();

    // State written here is read there once the signal arrives.
    exchange.setIsAuthorized(true);
    channel.post(MenuExchangeNotification::bitsUpdated);
    ASSERT_TRUE(child.waitForLine("bits authorized=true")) << child.lines().join('|').toStdString();

    // A command there writes state, which this side reads on the child's signal, and commands back.
    channel.post(MenuCommand::startRecording);
    ASSERT_TRUE(child.waitForLine("command startRecording"));
    ASSERT_TRUE(waitFor([&] { return sawRecording && showRecordings == 1; })) << sawRecording << showRecordings;
    EXPECT_EQ(exchange.recordingState(), MenuRecordingState::recording);

    // The payload of a command travels in the exchange, written before the command.
    exchange.setPendingAdminAction(QStringLiteral("resetWalkthrough"));
    channel.post(MenuCommand::runAdminAction);
    ASSERT_TRUE(child.waitForLine("admin resetWalkthrough")) << child.lines().join('|').toStdString();

    // A foreign process cannot command the helper.
    if (foreignPost(channel.darwinName(MenuCommand::logout))) {
        channel.post(MenuCommand::quitApp);
        ASSERT_TRUE(child.waitForLine("command quitApp"));
        EXPECT_FALSE(child.lines().contains("command logout")) << child.lines().join('|').toStdString();
    } else {
        channel.post(MenuCommand::quitApp);
    }
    ASSERT_TRUE(test::waitForFinished(child.process()));
    EXPECT_EQ(child.process().exitCode(), 0);
}

TEST(MenuExchangeChannel, AProgramKilledWhileWritingLeavesTheSuiteReadable)
{
    const QString group = freshGroupId("crash");
    trustThisTestProgram(ExchangeProgram::mainApplication);
    AppGroupExchange exchange(group);
    for (int round = 0; round < 3; ++round) {
        ChildProgram child(group, "writer");
        ASSERT_TRUE(child.waitForLine("ready"));
        test::spinFor(150 + 70 * round);
        child.process().kill();
        ASSERT_TRUE(test::waitForFinished(child.process()));
        // The file decodes whole and a new transaction gets the lock at once.
        QFile file(*exchange.suitePlistURL());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(FilePreferencesStore::decode(file.readAll())) << round;
        QElapsedTimer timer;
        timer.start();
        exchange.markHelperDismissed(QStringLiteral("parent-%1").arg(round));
        EXPECT_LT(timer.elapsed(), 1500) << round;
        EXPECT_TRUE(exchange.helperDismissedEventIds().contains(QStringLiteral("parent-%1").arg(round)));
    }
    MenuExchangeChannel::release(group, ExchangeProgram::helper);
}
