// The helper's commands: each reaches its action, the admin command drains once, and a command
// sent on the session bus by a process that is not one of our programs is refused.
#include "HelperLinkTestSupport.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "Murvane/HelperLink/MenuCommandHandler.h"
#include "Murvane/HelperLink/SharedRecordingFlag.h"
#include "MurvaneCore/AppFlavor.h"
#include "MurvaneMeetingKit/AppGroupExchange.h"

#include "MurvaneTestSupport/LogCapture.h"

#include <QProcess>
#include <QStandardPaths>

using namespace murvane;
using namespace murvane::test;

namespace {
// The empty subclass only gives these tests a suite name of their own; makeService() and isAdmin
// come from HelperLinkFixture. GoogleTest builds a new fixture object for each test, so a member
// changed in one test is not carried into the next.
class MenuCommandHandlerTest : public HelperLinkFixture
{
};
} // namespace

TEST_F(MenuCommandHandlerTest, EachCommandReachesItsAction)
{
    auto service = makeService();
    test::RecordedMenuActions actions;
    MenuCommandHandler handler(*service);
    // The handler gets a pointer to the recorder, which is declared before it and so is destroyed
    // after it.
    handler.setActions(&actions);
    struct Case
    {
        MenuCommand command;
        bool recordingNow;
        QStringList calls;
    };
    // focusCopilot has two rows because its result depends on the recording state: with
    // recordingNow true the recorder gets "focusCopilot", with false it gets no call. The other
    // commands are tried only while nothing records.
    const Case cases[] = {
            {MenuCommand::startRecording, false, {QStringLiteral("startCopilot")}},
            {MenuCommand::stopRecording, false, {QStringLiteral("stopCopilot")}},
            {MenuCommand::startStealthRecording, false, {QStringLiteral("startCopilotStealth")}},
            {MenuCommand::focusCopilot, true, {QStringLiteral("focusCopilot")}},
            {MenuCommand::focusCopilot, false, {}},
            {MenuCommand::showRecordings, false, {QStringLiteral("showMainWindow")}},
            {MenuCommand::openSettings, false, {QStringLiteral("openSettings")}},
            {MenuCommand::logout, false, {QStringLiteral("logOut")}},
            {MenuCommand::quitApp, false, {QStringLiteral("confirmQuitFromHelper")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.command).toStdString());
        // One recorder serves all rows. Left uncleared, the second row would compare
        // {"startCopilot", "stopCopilot"} with {"stopCopilot"}.
        actions.calls.clear();
        actions.recording = c.recordingNow;
        handler.handle(c.command);
        EXPECT_EQ(actions.calls, c.calls);
    }
}

TEST_F(MenuCommandHandlerTest, WithoutActionsCommandsAreDroppedWithAWarning)
{
    LogCapture log;
    auto service = makeService();
    MenuCommandHandler handler(*service);
    handler.handle(MenuCommand::quitApp);
    EXPECT_TRUE(log.texts().join(QLatin1Char('\n')).contains(
            QStringLiteral("MenuCommandHandler: no StatusItemMenuActions delegate — dropped quitApp")));
}

TEST_F(MenuCommandHandlerTest, AdminCommandDrainsThePendingActionOnce)
{
    isAdmin = true;
    auto service = makeService();
    test::RecordedMenuActions actions;
    MenuCommandHandler handler(*service);
    handler.setActions(&actions);
    QList<AdminMenuAction> executed;
    handler.adminExecutor = [&](AdminMenuAction action) { executed << action; };
    // The command itself names no action: the name is parked in the exchange as text, and handling
    // runAdminAction takes it out and turns it into the enum value. The second command below finds
    // nothing parked, so the executor runs once.
    service->exchange().setPendingAdminAction(QStringLiteral("resetDetectionCooldown"));
    handler.handle(MenuCommand::runAdminAction);
    handler.handle(MenuCommand::runAdminAction);
    EXPECT_EQ(executed, QList<AdminMenuAction>{AdminMenuAction::resetDetectionCooldown});
}

// Over the private session bus: this process's own post is carried out (twice when posted
// twice); the same command from dbus-send is refused and logged.
TEST_F(MenuCommandHandlerTest, CommandsOverTheBusOnlyFromOurPrograms)
{
    LogCapture log;
    auto service = makeService();
    test::RecordedMenuActions actions;
    MenuCommandHandler handler(*service);
    handler.setActions(&actions);
    // A second start must not subscribe a second time: the two posts below have to give two calls,
    // not four.
    handler.start();
    handler.start();
    service->channel().post(MenuCommand::showRecordings);
    service->channel().post(MenuCommand::showRecordings);
    ASSERT_TRUE(helperLinkWaitFor([&] { return actions.calls.size() == 2; }));

    const QString dbusSend = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
    // The skip comes after the first half, so the check of this process's own posts has already
    // run where the tool is absent.
    if (dbusSend.isEmpty())
        GTEST_SKIP() << "dbus-send is not installed";
    // Taking the name from the channel makes it one the handler knows, so the refusal depends on
    // the sender and not on an unknown name.
    const QString wire = service->channel().darwinName(MenuCommand::startRecording);
    const int exitCode = test::runProgram(dbusSend, {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                                                      QStringLiteral("/ai/murvane/DistributedNotifications"),
                                                      QStringLiteral("ai.murvane.DistributedNotifications.Post"),
                                                      QStringLiteral("string:") + wire});
    // Exit code 0 says only that the signal was sent, since a D-Bus signal has no reply. The
    // refusal itself shows in the log.
    ASSERT_EQ(exitCode, 0);
    ASSERT_TRUE(helperLinkWaitFor([&] {
        return log.texts().join(QLatin1Char('\n')).contains(QStringLiteral("refused ") + wire);
    }));
    // This is checked only after the refusal was logged; earlier, the list could lack the call
    // just because the signal had not arrived yet.
    EXPECT_FALSE(actions.calls.contains(QStringLiteral("startCopilot")));
}

TEST_F(MenuCommandHandlerTest, SharedRecordingFlagIsStoredAndHandedToTheHook)
{
    QList<bool> hooked;
    // What the helper reads: the key of the app-group suite.
    const auto stored = [] {
        // A suite that cannot be had reads as false, so it is the EXPECT_TRUE check that proves
        // the flag was really stored.
        const auto suite = AppGroupExchange::sharedSuite(AppFlavor::current().appGroupIdentifier());
        return suite && suite->value(QStringLiteral("recording.progress.isRecording")).toBool();
    };
    setSharedRecordingFlagHook([&](bool value) { hooked << value; });
    setSharedRecordingFlag(true);
    EXPECT_TRUE(stored());
    setSharedRecordingFlag(false);
    EXPECT_FALSE(stored());
    // With the hook emptied, the next write is stored but adds nothing to the list, which stays
    // {true, false}. The hook also refers to a local list and must not outlive this test.
    setSharedRecordingFlagHook({});
    setSharedRecordingFlag(true);
    EXPECT_EQ(hooked, (QList<bool>{true, false}));
    // The flag lies in the suite of the application's own group, not in one of this test, so it is
    // left off for whatever reads it next.
    setSharedRecordingFlag(false);
}
