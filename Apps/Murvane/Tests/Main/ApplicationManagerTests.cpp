// The application manager: what blocks a prompt, the low-disk notice, failure toasts and the error
// details window they open.
#include "AppTestSupport.h"

#include "../../../../Packages/MurvaneAnalytics/Tests/AnalyticsTestSupport.h"

#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/Frame/ErrorDetailsView.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Main/AppDefaults.h"
#include "Murvane/Main/ApplicationToastPresenter.h"

#include "MurvaneCore/AppURLs.h"
#include "MurvanePlatform/Fakes/FakeWorkspace.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneUI/Controls/Alert.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Notch/NotchPanel.h"
#include "MurvaneUI/Notch/NotchPanelController.h"
#include "MurvaneUI/Windows/WindowAdditions.h"
#include "Support/WindowTestFixture.h"

#include "MurvaneCore/NotificationObservation.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDialog>
#include <QLineEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUuid>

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
    // The backend renames the recording r1 and refuses to rename r2.
    void serveRenames()
    {
        Authorized::MurvaneRecording renamed;
        renamed.id = QStringLiteral("r1");
        renamed.version = 2;
        renamed.time = QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);
        renamed.title = QStringLiteral("Renamed");
        backend.on(
                "PUT", QStringLiteral("/api/recording/r1"),
                HttpReply::json(200, QJsonDocument(QJsonObject{{QStringLiteral("data"), renamed.encode()}}).toJson()));
        backend.on("PUT", QStringLiteral("/api/recording/r2"), HttpReply::json(500, QByteArray("{}")));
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
    // Four notices: the same toast shown once, counted up to four.
    EXPECT_EQ(toastTitles().count("Not enough disk space"), 1);
    QStringList badges;
    for (QWidget *badge : window->findChildren<QWidget *>(QStringLiteral("toastBadge")))
        for (QLabel *label : badge->findChildren<QLabel *>())
            badges << label->text();
    EXPECT_EQ(badges, QStringList{QString::fromUtf8("\u00D74")});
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

    // A cancellation is never shown, whoever presents it; the log says why.
    {
        test::LogCapture log;
        const CommonError cancelled("Cancelled", {.underlyingError = makeErrorPtr(CancellationError())});
        manager->presentFailureToast(cancelled, QStringLiteral("Cancelled"));
        ApplicationToastPresenter presenter;
        EXPECT_FALSE(presenter.presentFailureToast(cancelled, QStringLiteral("Recap gone"), std::nullopt));
        settle();
        EXPECT_EQ(toastTitles(), QStringList{"Upload failed"});
        for (const char *title : {"Cancelled", "Recap gone"})
            EXPECT_TRUE(log.texts().contains(QStringLiteral("Suppressing failure toast for cancellation: ")
                                             + QLatin1String(title)))
                    << title << " in " << log.texts().join(u'\n').toStdString();
    }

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
    EXPECT_TRUE(window->findChild<QLabel *>("errorLog")->text().contains("The server could not be reached"));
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

// The error details window shows the explanation only when there is one, the log or its
// placeholder, is sized by the text size, copies the log, else the message, else the title, and
// closes from its footer.
TEST_F(ApplicationManagerTest, ErrorDetailsShowWhatTheFailureHoldsAtTheTextSize)
{
    showMainWindow();
    const CommonError failure("The server could not be reached");
    struct Case
    {
        const char *name;
        TextSize size;
        std::optional<QString> message;
        const std::exception *error;
        QSize windowSize;
        bool messageShown;
        bool logShown;
        QString copied;
    };
    const QList<Case> cases{
            {"error and message",
             TextSize::medium,
             QStringLiteral("Try again later"),
             &failure,
             {560, 440},
             true,
             true,
             ErrorDetailsView::logText(failure)},
            {"large text, no error",
             TextSize::large,
             QStringLiteral("Try again later"),
             nullptr,
             {644, 506},
             true,
             false,
             QStringLiteral("Try again later")},
            {"small text, empty message", TextSize::small, QString(), nullptr, {476, 374}, false, false, QString()},
            {"nothing but the title",
             TextSize::medium,
             std::nullopt,
             nullptr,
             {560, 440},
             false,
             false,
             QStringLiteral("Export failed")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextSizeSetting::setCurrent(c.size);
        FontStore::resetCaches();
        ErrorDetailsView *window = ErrorDetailsView::showWindow(QStringLiteral("Export failed"), c.message, c.error);
        settle();
        ASSERT_EQ(ErrorDetailsView::current(), window);
        EXPECT_EQ(window->size(), c.windowSize);
        EXPECT_EQ(window->findChild<QLabel *>("errorMessage") != nullptr, c.messageShown);
        EXPECT_EQ(window->findChild<QLabel *>("errorLog") != nullptr, c.logShown);
        QLabel *placeholder = window->findChild<QLabel *>("errorLogEmpty");
        EXPECT_EQ(placeholder != nullptr, !c.logShown);
        if (placeholder) {
            EXPECT_EQ(placeholder->text(), localized(QStringLiteral("error.details.empty_log")));
        }
        EXPECT_EQ(window->findChild<QLabel *>("errorLogLabel")->text(),
                  localized(QStringLiteral("error.details.log_label")));
        EXPECT_EQ(window->findChild<QPushButton *>("errorCopy")->text(),
                  localized(QStringLiteral("toast.action.error_log.copy")));
        const QString dir = QString::fromLocal8Bit(qgetenv("MURVANE_PROGRAM_DIR")) + QStringLiteral("/../screenshots");
        QDir().mkpath(dir);
        window->grab().save(dir + QStringLiteral("/error-details-") + QString::fromLatin1(c.name).replace(u' ', u'-')
                            + QStringLiteral(".png"));
        window->findChild<QPushButton *>("errorCopy")->click();
        EXPECT_EQ(QApplication::clipboard()->text(), c.copied);
        window->findChild<QPushButton *>("errorFooterClose")->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(ErrorDetailsView::current());
    }
    TextSizeSetting::setCurrent(TextSize::medium);
    FontStore::resetCaches();
}

// Every toast is recorded, a failure toast once per title and text in ten minutes, and opening
// its details too: as the analytics service receives them.
TEST_F(ApplicationManagerTest, ToastsAndTheirDetailsAreRecordedAFailureOnceInTenMinutes)
{
    showMainWindow();
    LoopbackAnalytics analytics;
    // Titles of this run only: the throttle is the process's.
    const QString run = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString copied = QStringLiteral("Copied ") + run;
    const QString failed = QStringLiteral("Upload failed ") + run;
    manager->showToast(Toast::Style::success, copied);
    const CommonError failure("The server could not be reached");
    Toast toast = manager->presentFailureToast(failure, failed);
    clock.advance(599);
    manager->presentFailureToast(failure, failed);
    manager->presentFailureToast(failure, failed, {.customMessage = QStringLiteral("Try again later")});
    clock.advance(1);
    manager->presentFailureToast(failure, failed);
    manager->presentFailureToast(CommonError("Cancelled", {.underlyingError = makeErrorPtr(CancellationError())}),
                                 failed);
    settle();
    ASSERT_TRUE(toast.primaryAction);
    toast.primaryAction->handler();
    settle();

    QStringList seen;
    for (const LoopbackAnalytics::Event &event : analytics.events()) {
        EXPECT_EQ(event.name, QStringLiteral("app_announcement"));
        EXPECT_EQ(event.properties.value("banner").toString(), QStringLiteral("system"));
        seen << event.info() + u'|' + event.properties.value("action").toString() + u'|'
                        + event.properties.value("metadata").toString().remove(run).trimmed() + u'|'
                        + event.properties.value("banner_id").toString();
    }
    EXPECT_EQ(seen,
              (QStringList{"Toast Shown|show|Copied|success",
                           "Failure Toast Shown|show|Upload failed|The server could not be reached",
                           "Failure Toast Shown|show|Upload failed|Try again later",
                           "Failure Toast Shown|show|Upload failed|The server could not be reached",
                           "Open Error Details|open|Upload failed|"}));
    if (ErrorDetailsView *window = ErrorDetailsView::current())
        window->close();
}

// A toast without a window of its own goes to the key window, never to the island's panel as key
// window; with no ordinary window key it goes to the island while the island shows something,
// else to the main window.
TEST_F(ApplicationManagerTest, ToastsGoToTheIslandWhileItIsUpAndNoOrdinaryWindowIsKey)
{
    showMainWindow();
    signIn();
    Copilot::NotchHost &island = model->authorizedViewModel()->copilot()->notchHost();
    ASSERT_TRUE(island.controller());
    NotchPanel *panel = island.controller()->panel();
    const auto titlesIn = [](QWidget *window) {
        QStringList titles;
        for (QLabel *label : window->findChildren<QLabel *>(QStringLiteral("toastTitle")))
            titles << label->text();
        return titles;
    };
    const auto toast = [&](const QString &title) {
        manager->showToast(Toast::Style::success, title);
        settle();
    };

    // No key window, the island hidden: the main window.
    QApplication::setActiveWindow(nullptr);
    toast(QStringLiteral("Saved while hidden"));
    EXPECT_EQ(toastTitles(), QStringList{QStringLiteral("Saved while hidden")});

    // The island up and no key window: the island's panel, not the main window.
    island.show();
    settle();
    ASSERT_TRUE(island.controller()->visiblePanel());
    QApplication::setActiveWindow(nullptr);
    toast(QStringLiteral("Saved while live"));
    EXPECT_EQ(titlesIn(panel), QStringList{QStringLiteral("Saved while live")});
    EXPECT_FALSE(toastTitles().contains(QStringLiteral("Saved while live")));

    // The island's panel itself key, the island up: still the island, as the island's.
    QApplication::setActiveWindow(panel);
    toast(QStringLiteral("Saved from the island"));
    EXPECT_TRUE(titlesIn(panel).contains(QStringLiteral("Saved from the island")));

    // An ordinary key window takes it, the island up or not.
    QApplication::setActiveWindow(window.get());
    toast(QStringLiteral("Saved in the window"));
    EXPECT_TRUE(toastTitles().contains(QStringLiteral("Saved in the window")));
    EXPECT_FALSE(titlesIn(panel).contains(QStringLiteral("Saved in the window")));
    island.reset();
    settle();
}

// A recording hides the main window; what the copilot's panel then reports of a discard (the
// deletion done or refused, told once the backend answered and the panel has closed) reaches the
// person when the main window shows again, once.
TEST_F(ApplicationManagerTest, ADiscardToldWhileTheMainWindowIsHiddenShowsWhenItComesBack)
{
    showMainWindow();
    signIn();
    backend.on("DELETE", "/api/recording/rec-short", HttpReply::json(200, R"({"data":true})"));
    backend.on("DELETE", "/api/recording/rec-refused",
               HttpReply::json(500, R"({"error":{"code":1000,"message":"internal_error"}})"));
    const auto deletes = [&] {
        int count = 0;
        for (const HttpRequest &request : backend.requests())
            count += request.method == "DELETE" ? 1 : 0;
        return count;
    };
    const auto settled = [&](auto condition) {
        return test::waitUntil(
                [&] {
                    settle();
                    return condition();
                },
                30000);
    };
    const QString deleted = localized(QStringLiteral("toast.recording.deleted"));
    const QString refused = localized(QStringLiteral("toast.recording.delete_failed"));
    Recordings::Model *recordings = model->authorizedViewModel()->recordingModel();

    struct Case
    {
        const char *recordingId;
        QString expected;
    };
    for (const Case &discard : {Case{"rec-short", deleted}, Case{"rec-refused", refused}}) {
        SCOPED_TRACE(discard.recordingId);
        const int before = deletes();
        window->hide();
        QApplication::setActiveWindow(nullptr);
        bool answered = false;
        recordings->removeRecording(QString::fromLatin1(discard.recordingId), true,
                                    Recordings::Model::RemovalReason::short_discard,
                                    [&answered](bool) { answered = true; });
        // Its answer has come in and its toast been raised while the window is away.
        ASSERT_TRUE(settled([&] { return answered; }));
        EXPECT_EQ(deletes(), before + 1);
        for (int turn = 0; turn < 20; ++turn)
            settle();
        EXPECT_FALSE(toastTitles().contains(discard.expected)) << "nothing is drawn into a hidden window";

        window->show();
        ASSERT_TRUE(settled([&] { return toastTitles().contains(discard.expected); }));
        EXPECT_EQ(toastTitles().count(discard.expected), 1);

        // Shown once: another return of the window brings no second copy.
        window->hide();
        window->show();
        for (int turn = 0; turn < 20; ++turn)
            settle();
        EXPECT_EQ(toastTitles().count(discard.expected), 1);
    }
}

// A recording started from the tray hides the main window: the window's sheets go with it, and
// come back with it, as the person left them; a window of its own stays.
TEST_F(ApplicationManagerTest, ASheetGoesAndComesWithItsWindow)
{
    showMainWindow();
    auto *sheet = new QDialog(window.get()); // the window's child, gone with it
    sheet->setWindowModality(Qt::WindowModal);
    auto *field = new QLineEdit(sheet);
    field->setText(QStringLiteral("Product"));
    sheet->show();
    QWidget elsewhere;
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, test::kHangGuardMs));

    manager->hideMainWindow();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(sheet->isVisible()) << "the sheet was left on the desktop without its window";
    EXPECT_TRUE(elsewhere.isVisible()) << "a window of its own went with the main window";

    manager->showMainWindow();
    EXPECT_TRUE(window->isVisible());
    // Once the window is on the screen again: shown before, it came back below its window.
    EXPECT_TRUE(test::waitUntil([&] { return sheet->isVisible(); })) << "the sheet did not come back with its window";
    EXPECT_EQ(field->text(), QStringLiteral("Product")) << "the sheet lost what the person typed";

    // Shown again by any path, it brings its sheet only once; a sheet closed meanwhile stays closed.
    manager->hideMainWindow();
    sheet->close();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), test::kHangGuardMs));
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->isVisible());
}

// A rename told while the main window is away (a recording hides it): its spinning progress toast is
// not kept for later, where it would spin beside its outcome for good; the outcome, done or failed,
// shows once when the window comes back, alone.
TEST_F(ApplicationManagerTest, AProgressToastToldWhileTheMainWindowIsHiddenLeavesOnlyItsOutcome)
{
    // The lists the signed-in window loads are served (empty): their failures would be held too,
    // and the window keeps only the last three told.
    for (const char *list : {"/api/template", "/api/recap"})
        backend.on("GET", QString::fromLatin1(list), HttpReply::json(200, QByteArray(R"({"data":[]})")));
    showMainWindow();
    signIn();
    serveRenames();
    const QString progress = QStringLiteral("Updating recording..");
    Recordings::Model *recordings = model->authorizedViewModel()->recordingModel();

    struct Case
    {
        const char *recordingId;
        QString outcome;
    };
    for (const Case &rename :
         {Case{"r1", QString::fromUtf8("Updated 🎉")}, Case{"r2", QString::fromUtf8("Failed to update 💔")}}) {
        SCOPED_TRACE(rename.recordingId);
        window->hide();
        QApplication::setActiveWindow(nullptr);
        bool answered = false;
        recordings->updateTitle(QString::fromLatin1(rename.recordingId), QStringLiteral("Renamed"),
                                [&answered] { answered = true; });
        ASSERT_TRUE(test::waitUntil(
                [&] {
                    settle();
                    return answered;
                },
                30000));
        // The outcome follows the answer through the main thread's queue.
        for (int turn = 0; turn < 20; ++turn)
            settle();
        EXPECT_FALSE(toastTitles().contains(rename.outcome)) << "nothing is drawn into a hidden window";
        EXPECT_FALSE(toastTitles().contains(progress)) << "nothing is drawn into a hidden window";

        window->show();
        ASSERT_TRUE(test::waitUntil(
                [&] {
                    settle();
                    return toastTitles().contains(rename.outcome);
                },
                30000))
                << toastTitles().join(u'|').toStdString();
        for (int turn = 0; turn < 20; ++turn)
            settle();
        EXPECT_EQ(toastTitles().count(rename.outcome), 1);
        EXPECT_FALSE(toastTitles().contains(progress)) << "no spinner is left with nothing behind it";

        // The outcome hidden by the toolkit's rules before the next case.
        scheduler.advance(10);
        settle();
    }
}

// A disabled button's click (any view's "shakeWindowNotification") shakes the main window a quarter
// of a second later.
TEST_F(ApplicationManagerTest, TheShakeRequestShakesTheMainWindowAMomentLater)
{
    showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), test::kHangGuardMs));
    NotificationCenter::defaultCenter().post(QStringLiteral("shakeWindowNotification"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(WindowAdditions::isShaking(window.get())) << "at once";
    scheduler.advance(0.25);
    EXPECT_TRUE(WindowAdditions::isShaking(window.get()));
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

namespace {
class ReviewPromptTest : public ApplicationManagerTest
{
protected:
    ReviewPromptTest()
    {
        config.min_days_since_install = 7;
        config.cooldown_days = 30;
        config.hide_never_again_after_days = 60;
        clock.setNow(ApplicationManager::launchDate().addSecs(120));
        manager->alertPresenter = [this](const std::shared_ptr<Alert> &alert, QWidget *) { shown.append(alert); };
    }
    QDateTime daysAgo(int days) const { return clock.now().addDays(-days); }

    ClientSettings::ReviewRequestConfig config;
    QList<std::shared_ptr<Alert>> shown;
    FakeWorkspace workspace;
    ScopedWorkspace scopedWorkspace{workspace};
};
} // namespace

TEST_F(ReviewPromptTest, RulesDecideWhetherAndHowToAsk)
{
    showMainWindow();
    enum class Arrange { nothing, disabled, answered, onboarding, recording, copilot, justLaunched };
    const struct
    {
        const char *name;
        int installedDaysAgo;
        std::optional<int> lastAskDaysAgo;
        Arrange arrange;
        const char *dismissTitle; // nullptr: nothing is shown and no date stored
    } cases[] = {
            {"installed 7 days", 7, std::nullopt, Arrange::nothing, nullptr},
            {"installed 8 days", 8, std::nullopt, Arrange::nothing, "Cancel"},
            {"asked 30 days ago", 40, 30, Arrange::nothing, nullptr},
            {"asked 31 days ago", 40, 31, Arrange::nothing, "Cancel"},
            {"installed 60 days", 60, std::nullopt, Arrange::nothing, "Cancel"},
            {"installed 61 days", 61, std::nullopt, Arrange::nothing, "Never show again"},
            {"disabled", 90, std::nullopt, Arrange::disabled, nullptr},
            {"answered for good", 90, std::nullopt, Arrange::answered, nullptr},
            {"onboarding", 90, std::nullopt, Arrange::onboarding, nullptr},
            {"recording", 90, std::nullopt, Arrange::recording, nullptr},
            {"copilot on screen", 90, std::nullopt, Arrange::copilot, nullptr},
            {"just launched", 90, std::nullopt, Arrange::justLaunched, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        config = {};
        config.min_days_since_install = 7;
        config.cooldown_days = 30;
        config.hide_never_again_after_days = 60;
        clock.setNow(ApplicationManager::launchDate().addSecs(120));
        model->setState(GlobalViewModel::State::mainView);
        model->setIsRecordingInProgress(false);
        manager->setIsCopilotVisible(false);
        AppDefaults::shared().setShouldShowReviewAlert(true);
        AppDefaults::shared().setAppInstallationDate(daysAgo(c.installedDaysAgo));
        AppDefaults::shared().setLastAskForReviewDate(c.lastAskDaysAgo ? std::optional(daysAgo(*c.lastAskDaysAgo))
                                                                       : std::nullopt);
        const auto lastAskBefore = AppDefaults::shared().lastAskForReviewDate();
        shown.clear();
        switch (c.arrange) {
        case Arrange::nothing: break;
        case Arrange::disabled: config.enabled = false; break;
        case Arrange::answered: AppDefaults::shared().setShouldShowReviewAlert(false); break;
        case Arrange::onboarding: model->setState(GlobalViewModel::State::onboardng); break;
        case Arrange::recording: model->setIsRecordingInProgress(true); break;
        case Arrange::copilot: manager->setIsCopilotVisible(true); break;
        case Arrange::justLaunched: clock.setNow(ApplicationManager::launchDate().addSecs(59)); break;
        }

        manager->requestReviewIfNeeded(config);
        settle();

        if (!c.dismissTitle) {
            EXPECT_TRUE(shown.isEmpty());
            EXPECT_EQ(AppDefaults::shared().lastAskForReviewDate(), lastAskBefore);
            continue;
        }
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0]->dismissAction->title, QString::fromLatin1(c.dismissTitle));
        EXPECT_EQ(shown[0]->title, u"Enjoying Murvane?");
        EXPECT_EQ(shown[0]->primaryAction->title, u"Write a Review");
        EXPECT_EQ(AppDefaults::shared().lastAskForReviewDate(), clock.now());
    }
    model->setState(GlobalViewModel::State::mainView);
    model->setIsRecordingInProgress(false);
}

TEST_F(ReviewPromptTest, AnswersAndAMissingWindow)
{
    AppDefaults::shared().setShouldShowReviewAlert(true);
    // No main window: nothing is shown but the ask counts.
    manager->presentReviewPrompt(false);
    settle();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(AppDefaults::shared().lastAskForReviewDate(), clock.now());

    showMainWindow();
    manager->presentReviewPrompt(false);
    settle();
    ASSERT_EQ(shown.size(), 1);
    shown[0]->dismissAction->handler(); // "Cancel": asked again after the cool-down
    EXPECT_TRUE(AppDefaults::shared().shouldShowReviewAlert());

    manager->presentReviewPrompt(true);
    settle();
    ASSERT_EQ(shown.size(), 2);
    shown[1]->dismissAction->handler(); // "Never show again"
    EXPECT_FALSE(AppDefaults::shared().shouldShowReviewAlert());
    EXPECT_TRUE(workspace.opened().isEmpty());

    AppDefaults::shared().setShouldShowReviewAlert(true);
    manager->presentReviewPrompt(false);
    settle();
    ASSERT_EQ(shown.size(), 3);
    shown[2]->primaryAction->handler();
    EXPECT_FALSE(AppDefaults::shared().shouldShowReviewAlert());
    ASSERT_EQ(workspace.opened().size(), 1);
    EXPECT_EQ(workspace.opened()[0].url, AppURLs::storeReviewURL());
}

TEST_F(ReviewPromptTest, RenderedPrompt)
{
    FakeAppearanceService appearance;
    ScopedAppearance scopedAppearance(appearance);
    showMainWindow();
    QColor backgrounds[2];
    for (const bool dark : {false, true}) {
        resetWindowThemeWorld();
        appearance.setDark(dark);
        ThemeManager::applyStoredAppearance();
        manager->presentReviewPrompt(true);
        settle();
        ASSERT_EQ(shown.size(), dark ? 2 : 1);
        AlertViewController card(shown.last());
        card.adjustSize();
        card.show();
        QCoreApplication::processEvents();
        const QImage image = renderWidget(card, QStringLiteral("review-prompt-") + (dark ? "dark" : "light"));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(card.titleLabel()->stringValue(), u"Enjoying Murvane?");
        backgrounds[dark] = image.pixelColor(image.width() / 2, image.height() - 4);
    }
    EXPECT_LT(backgrounds[1].lightness(), backgrounds[0].lightness()) << "the dark card is darker";
    resetWindowThemeWorld();
}

// A rename's progress toast becomes its outcome in place: once the backend answered, the window
// shows "Updated 🎉" alone, never the spinner "Updating recording.." beside it for good; a failed
// rename turns it into the failure.
TEST_F(ApplicationManagerTest, TheRecordingsProgressToastTurnsIntoItsOutcome)
{
    showMainWindow();
    signIn();
    QApplication::setActiveWindow(window.get());
    Recordings::Model *recordings = model->authorizedViewModel()->recordingModel();
    serveRenames();
    const QString updated = QString::fromUtf8("Updated 🎉");
    recordings->updateTitle(QStringLiteral("r1"), QStringLiteral("Renamed"));
    settle();
    EXPECT_TRUE(toastTitles().contains(QStringLiteral("Updating recording..")));
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return toastTitles().contains(updated);
    }));
    // (the signed-in lists this fixture does not serve say so in toasts of their own)
    EXPECT_EQ(toastTitles().count(updated), 1);
    EXPECT_FALSE(toastTitles().contains(QStringLiteral("Updating recording..")));

    // Hidden by the toolkit's rules, then a failure: the progress toast becomes it.
    scheduler.advance(10);
    settle();
    recordings->updateTitle(QStringLiteral("r2"), QStringLiteral("Never"));
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return toastTitles().contains(QString::fromUtf8("Failed to update 💔"));
    }));
    EXPECT_FALSE(toastTitles().contains(QStringLiteral("Updating recording..")));
}

// A stored value of another type reads as the default, which is stored in its place; the
// installation date is fixed by its first read.
TEST_F(ApplicationManagerTest, AppDefaultsReadTheDefaultInPlaceOfAValueOfAnotherType)
{
    AppDefaults &defaults = AppDefaults::shared();
    preferences.setValue(QStringLiteral("shouldShowReviewAlert"), QStringLiteral("yes"));
    EXPECT_TRUE(defaults.shouldShowReviewAlert());
    EXPECT_EQ(preferences.value(QStringLiteral("shouldShowReviewAlert")), QVariant(true));

    preferences.setValue(QStringLiteral("lastAskForReviewDate"), QStringLiteral("yesterday"));
    EXPECT_FALSE(defaults.lastAskForReviewDate());
    EXPECT_EQ(preferences.value(QStringLiteral("lastAskForReviewDate")), QVariant(QStringLiteral("yesterday")))
            << "an optional value stores nothing for what it cannot read";

    for (const QVariant &stored :
         {QVariant(QVariantList{QStringLiteral("3.1.0"), 7}), QVariant(QStringLiteral("3.1.0"))}) {
        preferences.setValue(QStringLiteral("lastCheckedUpdatesVersion"), stored);
        EXPECT_EQ(defaults.lastCheckedUpdatesVersion(), QStringList()) << stored.toString().toStdString();
        EXPECT_EQ(preferences.value(QStringLiteral("lastCheckedUpdatesVersion")).toList(), QVariantList())
                << "the empty list is stored in place of " << stored.toString().toStdString();
    }
    preferences.setValue(QStringLiteral("lastCheckedUpdatesVersion"), QVariantList{QStringLiteral("3.1.0")});
    EXPECT_EQ(defaults.lastCheckedUpdatesVersion(), QStringList{QStringLiteral("3.1.0")});

    preferences.removeValue(QStringLiteral("vocorinInstallationDate"));
    const QDateTime first = defaults.appInstallationDate();
    clock.advance(3600);
    EXPECT_EQ(defaults.appInstallationDate(), first) << "the first read fixes the installation date";
}
