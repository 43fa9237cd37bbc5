// The application manager: what blocks a prompt, the low-disk notice, failure toasts and the error
// details window they open.
#include "AppTestSupport.h"

#include "Murvane/Frame/ErrorDetailsView.h"

#include "MurvaneCore/NotificationObservation.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {
class ApplicationManagerTest : public AppFixture
{
protected:
    void settle()
    {
        scheduler.runPending();
        QCoreApplication::processEvents();
    }
};
} // namespace

TEST_F(ApplicationManagerTest, PromptBlocker)
{
    using B = ApplicationManager::PromptBlocker;
    const QDateTime launch = ApplicationManager::launchDate();
    const struct
    {
        double secondsAfterLaunch;
        bool recording;
        bool copilot;
        quint8 level;
        B expected;
    } cases[] = {
            {59, false, false, 2, B::tooSoonAfterLaunch}, {60, false, false, 2, B::none},
            {0, false, false, 1, B::none},                {0, false, true, 0, B::none},
            {0, true, true, 0, B::recordingInProgress},   {120, false, true, 4, B::copilotVisible},
    };
    for (const auto &c : cases) {
        clock.setNow(launch.addMSecs(qint64(c.secondsAfterLaunch * 1000)));
        model->setIsRecordingInProgress(c.recording);
        manager->setIsCopilotVisible(c.copilot);
        EXPECT_EQ(manager->promptBlocker(c.level), c.expected) << c.secondsAfterLaunch << " level " << int(c.level);
    }
}

TEST_F(ApplicationManagerTest, LowDiskNoticeOncePerRecording)
{
    showMainWindow();
    manager->observeSystemEvents();
    auto post = [](const QVariantMap &info) {
        NotificationCenter::defaultCenter().post(QStringLiteral("localAudioSaveFailedLowDisk"), nullptr, info);
    };
    post({{"recordingId", "r1"}});
    post({{"recordingId", "r1"}});
    post({{"recordingId", "r2"}});
    post({});
    post({});
    settle();
    EXPECT_EQ(toastTitles().count("Not enough disk space"), 4);
}

TEST_F(ApplicationManagerTest, FailureToasts)
{
    showMainWindow();
    const CommonError failure("The server could not be reached");
    Toast toast = manager->presentFailureToast(failure, QStringLiteral("Upload failed"),
                                               {.deferMessageFromError = false, .showCopyErrorLogAction = true,
                                                .retryAction = [] {}});
    settle();
    EXPECT_FALSE(toast.message);
    ASSERT_TRUE(toast.primaryAction);
    EXPECT_EQ(toast.primaryAction->title, QStringLiteral("Details"));
    ASSERT_TRUE(toast.secondaryAction);
    EXPECT_EQ(toastTitles(), QStringList{"Upload failed"});

    // A cancellation is never shown.
    manager->presentFailureToast(CommonError("Cancelled", {.underlyingError = makeErrorPtr(CancellationError())}),
                                 QStringLiteral("Cancelled"));
    settle();
    EXPECT_EQ(toastTitles(), QStringList{"Upload failed"});

    // The details action opens one error details window at a time.
    toast.primaryAction->handler();
    settle();
    ErrorDetailsView *first = ErrorDetailsView::current();
    ASSERT_TRUE(first);
    QPointer<ErrorDetailsView> firstGuard(first);
    toast.primaryAction->handler();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(firstGuard);
    ErrorDetailsView *window = ErrorDetailsView::current();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), u"Upload failed");
    EXPECT_TRUE(window->findChild<QPlainTextEdit *>("errorLog")->toPlainText().contains("The server could not be reached"));
    EXPECT_EQ(window->size(), QSize(560, 440));
    const QString dir = QString::fromLocal8Bit(qgetenv("MURVANE_PROGRAM_DIR")) + QStringLiteral("/../screenshots");
    QDir().mkpath(dir);
    window->grab().save(dir + QStringLiteral("/error-details.png"));

    window->copyLog();
    EXPECT_EQ(QApplication::clipboard()->text(), window->copiedText());
    QTest::keyClick(window, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ErrorDetailsView::current());
}

TEST(ErrorDetailsView, CopiedTextAndLogText)
{
    EXPECT_EQ(ErrorDetailsView(QStringLiteral("T"), QStringLiteral("M"), QString()).copiedText(), QString());
    EXPECT_EQ(ErrorDetailsView(QStringLiteral("T"), QStringLiteral("M"), std::nullopt).copiedText(), u"M");
    EXPECT_EQ(ErrorDetailsView(QStringLiteral("T"), std::nullopt, std::nullopt).copiedText(), u"T");
    const QString text = ErrorDetailsView::logText(std::runtime_error("disk full"));
    EXPECT_TRUE(text.contains("disk full"));
    EXPECT_TRUE(text.contains("\n\ndomain: "));
    EXPECT_TRUE(text.contains("\ncode: "));
}
