// Workspace additions, settings panes and system information, over a fake workspace.
#include "MurvaneCore/SystemInformation.h"
#include "MurvaneCore/SystemSettingsDeepLink.h"
#include "MurvaneCore/WorkspaceAdditions.h"
#include "MurvanePlatform/Fakes/FakeWorkspace.h"
#include "MurvanePlatform/Workspace/SessionEvents.h"
#include "MurvanePlatform/Workspace/Workspace.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace murvane;

namespace {

// Drives workspace code against a fake desktop that the fixture installs for the length of each
// test. A test sets up the fake, calls the static functions under test, lets the global thread
// pool finish, and then reads what the fake recorded. The open() helper turns the asynchronous
// completion into a plain result, so that tests can check it in sequence. The system information
// tests need no fake, since most of them pass in the text to be parsed, and the observation test
// posts to two notification centres to show which one is listened to.
class WorkspaceTest : public ::testing::Test
{
protected:
    // This body runs before the members are destroyed, so pool work started by a test has ended
    // while the fake still exists.
    ~WorkspaceTest() override { QThreadPool::globalInstance()->waitForDone(); }

    // Runs the event loop until the completion has run.
    Result<void> open(const QUrl &url, const std::optional<QString> &applicationId = std::nullopt)
    {
        // Empty means "not completed yet", which keeps that state apart from a completion that
        // carries a failure.
        std::optional<Result<void>> result;
        QThread *thread = nullptr;
        // The callback writes to locals by reference, so it has to run before this function
        // returns; the wait and the event pass below give it that chance.
        WorkspaceAdditions::openAsync(url, applicationId, [&](Result<void> r) {
            result = std::move(r);
            thread = QThread::currentThread();
        });
        EXPECT_FALSE(result) << "never completes before returning";
        // The order matters: the pool work has to end before the event pass, or the queue could
        // still be empty when it is processed and the completion would be missed.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        EXPECT_TRUE(result);
        // The pointer stays null if the callback never ran, so this check fails in that case too.
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
        // A missing completion becomes an ordinary failed result, so the caller's own expectations
        // report it.
        return result.value_or(failure(CommonError("no completion")));
    }

    FakeWorkspace workspace;
    // Declared after the fake it refers to: members are destroyed in reverse order, so the scope
    // ends before the fake does.
    ScopedWorkspace scoped{workspace};
};

TEST_F(WorkspaceTest, OpensWithoutBlockingAndCompletesOnTheMainThread)
{
    EXPECT_TRUE(open(QUrl(QStringLiteral("https://example.com"))));
    // The URL stays the same for the second call, so only this switch can explain the different
    // outcome.
    workspace.setOpenSucceeds(false);
    const auto failed = open(QUrl(QStringLiteral("https://example.com")));
    // Stops the test on an unexpected success, because the next line reads error(), which only a
    // failed result has.
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().failureReason().redactedText(), QStringLiteral("Cannot open file"));
}

TEST_F(WorkspaceTest, AnApplicationThatCannotOpenFallsBackToTheDefault)
{
    // Only this id is known to the fake. Of the three opens below, the first keeps its
    // application, while the unknown id and the null id are recorded without one and still
    // succeed.
    workspace.setApplications({QStringLiteral("zoom.desktop")});
    EXPECT_TRUE(open(QUrl(QStringLiteral("https://zoom.us/j/1")), QStringLiteral("zoom.desktop")));
    EXPECT_TRUE(open(QUrl(QStringLiteral("https://a.b")), QStringLiteral("missing.desktop")));
    // The optional holds a value here, a null string, which is a different input from passing no
    // id; it has to fall back in the same way.
    EXPECT_TRUE(open(QUrl(QStringLiteral("https://c.d")), QString()));
    const auto opened = workspace.opened();
    // The size is asserted first because the lines below index the list.
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0].applicationId, QStringLiteral("zoom.desktop"));
    EXPECT_FALSE(opened[1].applicationId);
    EXPECT_FALSE(opened[2].applicationId);
}

TEST_F(WorkspaceTest, HandlersAndBrowsers)
{
    // Before any handler is set, the answer is this fixed id and not an empty string.
    EXPECT_EQ(WorkspaceAdditions::defaultBrowserApplicationId(), QStringLiteral("com.apple.Safari"));
    workspace.setHandler(QStringLiteral("x-scheme-handler/https"), QStringLiteral("firefox-esr.desktop"));
    workspace.setHandler(QStringLiteral("text/html"), QStringLiteral("firefox-esr.desktop"));
    workspace.setHandler(QStringLiteral("application/pdf"), QStringLiteral("evince.desktop"));
    EXPECT_EQ(WorkspaceAdditions::defaultBrowserApplicationId(), QStringLiteral("firefox-esr.desktop"));
    EXPECT_TRUE(WorkspaceAdditions::hasApplicationToOpen(QUrl(QStringLiteral("https://x.y"))));
    EXPECT_FALSE(WorkspaceAdditions::hasApplicationToOpen(QUrl(QStringLiteral("zoommtg://join"))));
    // Four types give two ids: text/html and the https scheme share one browser, listed once at
    // its first position, and the type without a handler adds nothing.
    EXPECT_EQ(WorkspaceAdditions::defaultApplicationIds({QStringLiteral("text/html"), QStringLiteral("application/pdf"),
                                                         QStringLiteral("x-scheme-handler/https"), QStringLiteral("image/x-none")}),
              (QStringList{QStringLiteral("firefox-esr.desktop"), QStringLiteral("evince.desktop")}));
    workspace.setMimeTypeApplications(QStringLiteral("x-scheme-handler/https"), {QStringLiteral("a.desktop"), QStringLiteral("b.desktop")});
    workspace.setMimeTypeApplications(QStringLiteral("text/html"), {QStringLiteral("b.desktop"), QStringLiteral("editor.desktop")});
    // A browser has to be listed for both https and text/html. a.desktop has only the first and
    // editor.desktop only the second, so b.desktop alone remains.
    EXPECT_EQ(WorkspaceAdditions::browserApplicationIds(), QStringList{QStringLiteral("b.desktop")});
}

TEST_F(WorkspaceTest, AccessibilityFollowsTheDesktop)
{
    EXPECT_FALSE(AccessibilityPermission::isTrusted());
    workspace.setAccessibilityEnabled(true);
    // The expected value depends on where the test itself runs: in a sandbox the answer stays
    // false even though the desktop has accessibility switched on.
    EXPECT_EQ(AccessibilityPermission::isTrusted(), !WorkspaceAdditions::isSandboxed());
}

TEST_F(WorkspaceTest, SettingsPanesOpenWhereASettingsApplicationExists)
{
    using SystemSettingsDeepLink::Pane;
    EXPECT_FALSE(SystemSettingsDeepLink::command(Pane::microphone));
    SystemSettingsDeepLink::openMicrophonePrivacy();
    // Without this wait the check below could pass simply because a launch had not happened yet.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(workspace.started().isEmpty()) << "nothing to open: nothing started";

    workspace.setExecutables({QStringLiteral("gnome-control-center")});
    SystemSettingsDeepLink::openMicrophonePrivacy();
    SystemSettingsDeepLink::openScreenCapturePrivacy();
    QThreadPool::globalInstance()->waitForDone();
    // Two panes were requested but one command is recorded: with this settings program, the screen
    // capture pane starts nothing.
    EXPECT_EQ(workspace.started(), QList<QStringList>{(QStringList{QStringLiteral("gnome-control-center"), QStringLiteral("microphone")})});

    workspace.setExecutables({QStringLiteral("systemsettings")});
    // The argument depends on the program as well as the pane, so the mapping has to be kept for
    // each settings application separately.
    EXPECT_EQ(SystemSettingsDeepLink::command(Pane::notifications), (QStringList{QStringLiteral("systemsettings"), QStringLiteral("kcm_notifications")}));
}

TEST(SystemInformationTest, ChipFamily)
{
    using SystemInformation::ChipFamily;
    // A brand that names a chip wins over the model: "Apple M1 Max" with "Mac14,2" gives m1,
    // although that model alone gives m2. With an empty brand the model decides, and the number
    // matters: MacBookPro18,3 is m1, MacBookPro16,1 is intel. A model that matches nothing known
    // gives unknown, not the nearest family.
    const std::tuple<const char *, const char *, ChipFamily> cases[] = {
        {"Apple M2 Pro", "", ChipFamily::m2},
        {"Apple M1 Max", "Mac14,2", ChipFamily::m1},
        {"Intel(R) Core(TM) i7", "Mac14,2", ChipFamily::intel},
        {"", "Mac14,2", ChipFamily::m2},
        {"", "MacBookPro18,3", ChipFamily::m1},
        {"", "MacBookPro16,1", ChipFamily::intel},
        {"", "MacPro7,1", ChipFamily::intel},
        {"", "Mac18,1", ChipFamily::unknown},
        {"AMD Ryzen 7 5800U", "ThinkPad T14", ChipFamily::unknown},
    };
    for (const auto &[brand, model, family] : cases)
        EXPECT_EQ(SystemInformation::chipFamily(QString::fromUtf8(brand), QString::fromUtf8(model)), family) << brand << " " << model;
}

TEST(SystemInformationTest, ParsesTheSystemFiles)
{
    // Free memory is MemFree plus Inactive, 16000 + 16000 = 32000 kB, scaled by 1024 and divided
    // by 2^30, about 0.0305. MemTotal must not be counted, and the number of spaces after the
    // colon varies.
    EXPECT_DOUBLE_EQ(SystemInformation::freeMemoryGB(QStringLiteral("MemTotal: 99 kB\nMemFree:  16000 kB\nInactive:  16000 kB\n")),
                     32000.0 * 1024 / (1 << 30));
    EXPECT_DOUBLE_EQ(SystemInformation::freeMemoryGB(QString()), 0);
    const QString debian = QStringLiteral("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
    // VERSION_ID loses its quotes and is padded to three parts, "12" to "12.0.0"; the kernel
    // release is ignored while that key exists.
    EXPECT_EQ(SystemInformation::osVersion(debian, QStringLiteral("6.1.0-18-amd64")), QStringLiteral("12.0.0"));
    EXPECT_EQ(SystemInformation::osName(debian, QStringLiteral("12.0.0")), QStringLiteral("Debian GNU/Linux"));
    // Without VERSION_ID the kernel release is used, cut down to its numeric part: "6.7.4-arch1-1"
    // becomes "6.7.4".
    EXPECT_EQ(SystemInformation::osVersion(QStringLiteral("NAME=Arch\n"), QStringLiteral("6.7.4-arch1-1")), QStringLiteral("6.7.4"));
    // With no NAME to read, the name is built from "Linux" and the version passed in.
    EXPECT_EQ(SystemInformation::osName(QString(), QStringLiteral("6.7.4")), QStringLiteral("Linux 6.7.4"));
    EXPECT_FALSE(SystemInformation::osVersion().isEmpty());
    EXPECT_EQ(SystemInformation::processTranslation(), SystemInformation::ProcessTranslationType::native);
}

} // namespace

namespace {

TEST(WorkspaceObservationTest, ObservesTheWorkspaceCentreUntilCancelled)
{
    QStringList received;
    AnyCancellable token = WorkspaceAdditions::observe(WorkspaceNotification::didWake, [&](const NotificationData &data) {
        received.append(data.name());
    });
    // Three posts, one match: this one has the right name on the wrong centre, the next the wrong
    // name on the right centre, and only the third fits both.
    NotificationCenter::defaultCenter().post(WorkspaceNotification::didWake);
    NotificationCenter::workspaceCenter().post(WorkspaceNotification::willSleep);
    NotificationCenter::workspaceCenter().post(WorkspaceNotification::didWake);
    EXPECT_EQ(received, QStringList{WorkspaceNotification::didWake}) << "only its name, only on the workspace centre";

    // The post after this is the same one that was delivered before, so an unchanged count can
    // only come from the cancellation.
    token.cancel();
    NotificationCenter::workspaceCenter().post(WorkspaceNotification::didWake);
    EXPECT_EQ(received.size(), 1);
}

} // namespace
