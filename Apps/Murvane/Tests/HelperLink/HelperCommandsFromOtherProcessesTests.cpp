// Commands that only the menu-bar helper may give, sent to the running application by another
// program on the same bus (a real `dbus-send`): refused and logged, nothing changes.
#include "../Main/AppTestSupport.h"

#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/Main/SingleInstance.h"
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneTestSupport/HangGuard.h"

#include <QProcess>
#include <QStandardPaths>

using namespace murvane;
using namespace murvane::test;

namespace {
class HelperCommandsFromOtherProcesses : public AppFixture
{
protected:
    // Calls OpenURL on the running instance from a process of its own and waits for its answer
    // while this one serves the call.
    static void startSender(QProcess &sender, const QString &link)
    {
        sender.start(QStringLiteral("dbus-send"),
                     {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                      QStringLiteral("--dest=") + SingleInstance::busName(),
                      QString::fromLatin1(SingleInstance::objectPath),
                      QStringLiteral("ai.murvane.MainApplication.OpenURL"), QStringLiteral("string:") + link});
    }
    bool sendFromOtherProcess(const QString &link)
    {
        QProcess sender;
        startSender(sender, link);
        if (!test::waitForStarted(sender))
            return false;
        const bool finished = test::waitUntil([&] { return sender.state() == QProcess::NotRunning; }, 10000);
        return finished && sender.exitStatus() == QProcess::NormalExit && sender.exitCode() == 0;
    }
};
} // namespace

TEST_F(HelperCommandsFromOtherProcesses, DbusSendCannotActForTheHelper)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-send")).isEmpty())
        GTEST_SKIP() << "no dbus-send";
    SingleInstance instance;
    if (!instance.claim())
        GTEST_SKIP() << "another instance holds the application's bus name on this bus";
    instance.onOpenURL = [this](const QUrl &url, bool fromHelper) {
        delegate->openURLs({url}, fromHelper ? AppDelegate::LinkOrigin::helper : AppDelegate::LinkOrigin::desktop);
    };
    showMainWindow();
    delegate->launch();
    const UserCredentials signedIn = credentials(3600);
    model->sessionDidAuthorize(signedIn, std::make_shared<Authorized::Client>(signedIn, nullptr));
    AuthorizedViewModel *graph = model->authorizedViewModel();
    ASSERT_TRUE(graph && graph->recordingModel());

    for (const char *link : {"murvane://toggle_recording", "murvane://stop_recording", "murvane://logout",
                             "murvane://quit"}) {
        SCOPED_TRACE(link);
        const qsizetype refusals = log.texts().filter(QStringLiteral("from outside")).size();
        ASSERT_TRUE(sendFromOtherProcess(QString::fromLatin1(link)));
        EXPECT_EQ(log.texts().filter(QStringLiteral("from outside")).size(), refusals + 1);
    }
    EXPECT_TRUE(graph->recordingModel()->recordingSessions().isEmpty());
    EXPECT_EQ(model->authorizedViewModel(), graph) << "still signed in";
    EXPECT_FALSE(model->showSignOutConfirm());
    EXPECT_TRUE(log.texts().filter(QStringLiteral("Stop recording requested")).isEmpty());

    // The same path carries links anyone may send: the refusals above were the sender check's.
    ASSERT_TRUE(sendFromOtherProcess(QStringLiteral("murvane://settings")));
    EXPECT_EQ(log.texts().filter(QStringLiteral("foreground+navigate 'settings'")).size(), 1);
    instance.release();
}

// A link that asks a question (the quit choice, a modal box) answered the caller only once the user
// had chosen: the helper's call timed out after 5 s, its menu stood still meanwhile, and its
// fallback, the link handed over by a second start, was refused as one from outside. The caller is
// answered first; the link is handled after.
TEST_F(HelperCommandsFromOtherProcesses, TheCallerIsAnsweredBeforeTheLinkIsHandled)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-send")).isEmpty())
        GTEST_SKIP() << "no dbus-send";
    SingleInstance instance;
    if (!instance.claim())
        GTEST_SKIP() << "another instance holds the application's bus name on this bus";
    QProcess sender;
    bool handled = false;
    bool callerDone = false;
    instance.onOpenURL = [&](const QUrl &url, bool) {
        EXPECT_EQ(url, QUrl(QStringLiteral("murvane://quit")));
        // Stands for the question: the handling waits until the caller has its answer.
        callerDone = test::waitUntil([&] { return sender.state() == QProcess::NotRunning; });
        handled = true;
    };
    startSender(sender, QStringLiteral("murvane://quit"));
    ASSERT_TRUE(test::waitForStarted(sender));
    ASSERT_TRUE(test::waitUntil([&] { return handled; }));
    EXPECT_TRUE(callerDone);
    EXPECT_EQ(sender.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sender.exitCode(), 0) << "answered, not timed out: " << sender.readAllStandardError().toStdString();
    instance.release();
}
