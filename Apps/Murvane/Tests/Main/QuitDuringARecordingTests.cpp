// Quitting and stopping while a meeting records, over the signed-in window's own objects and the
// private sound server's microphone: no quit ends the recording without the person's yes, and a
// stop of the recording the island shows leaves the person where they are.
#include "AppTestSupport.h"
#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/AppServices/QuitBehavior.h"
#include "Murvane/Copilot/CopilotLiveControls.h"
#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/UIKit/AutoRecordingSnooze.h"

#include "MurvaneNavigation/Router.h"
#include "MurvaneRecording/RecordingSession.h"

#include <QMessageBox>
#include <QPushButton>

using namespace murvane;
using namespace murvane::test;

namespace {

class QuitDuringARecordingTest : public AppFixture
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
        backend.on("POST", "/api/recording/new",
                   [this](const HttpRequest &) { return createdRecordingReply(backend, QStringLiteral("rec-quit")); });
        // Each alert is looked at as drawn, then answered as `answer` says.
        manager->runQuitAlert = [this](QMessageBox &alert) {
            alert.show();
            QCoreApplication::processEvents();
            renderWidget(alert, QStringLiteral("quit-confirm-") + alert.text().replace(u' ', u'-').remove(u'?'));
            alerts << alert.text();
            alert.findChild<QPushButton *>(answer)->click();
        };
        manager->terminateHook = [this] { ++terminations; };
    }
    void TearDown() override
    {
        if (AuthorizedViewModel *graph = model->authorizedViewModel())
            graph->recordingController()->tearDownAllSessions();
    }

    AuthorizedViewModel *startRecording()
    {
        signIn();
        AuthorizedViewModel *graph = model->authorizedViewModel();
        graph->recordingController()->startRecordingMacOS(Authorized::RecordingType::general,
                                                          {.placement = QStringLiteral("main")});
        EXPECT_TRUE(waitUntil([&] { return recording(graph); }, 60000)) << "the recording never started";
        return graph;
    }
    static bool recording(AuthorizedViewModel *graph)
    {
        const QList<std::shared_ptr<RecordingSession>> sessions = graph->recordingModel()->recordingSessions();
        return std::any_of(sessions.cbegin(), sessions.cend(),
                           [](const auto &session) { return session->state() == RecordingState::recording; });
    }

    QStringList alerts;
    QString answer = QStringLiteral("quitConfirmCancel");
    int terminations = 0;
};

} // namespace

// Every way of quitting from the program asks first while a meeting records; Cancel keeps it
// recording, and the quit button stops it before the program ends, with no second question.
TEST_F(QuitDuringARecordingTest, EveryQuitAsksWhileAMeetingRecords)
{
    showMainWindow();
    AuthorizedViewModel *graph = startRecording();
    ASSERT_TRUE(graph);
    const QString question = localized(QStringLiteral("recording.quit_while_recording.title"));
    using Button = AppDelegate::QuitChoiceButton;
    const struct
    {
        const char *name;
        const char *stored;
        Button choice; // the quit-choice box's button, when it asks
    } cases[] = {
            {"Ctrl+Q with keep in tray remembered", "keepInMenuBar", Button::cancel},
            {"Ctrl+Q with quit completely remembered", "quit", Button::cancel},
            {"the quit-choice box's keep in tray", "ask", Button::keep},
            {"the quit-choice box's quit completely", "ask", Button::quit},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        preferences.setValue(QuitBehavior::storedKey, QString::fromLatin1(c.stored));
        delegate->quitChoicePresenter = [&] { return AppDelegate::QuitChoiceAnswer{c.choice, false}; };
        MenuExchangeService::shared().exchange().setQuitCompletelyRequested(false);
        alerts.clear();
        delegate->requestQuit();
        scheduler.runPending();
        ASSERT_TRUE(waitUntil([&] { return !delegate->quitChoiceInProgress(); }, 1000));
        EXPECT_EQ(alerts, QStringList{question}) << "the quit did not ask about the recording";
        EXPECT_EQ(terminations, 0) << "cancelled, the program quit anyway";
        EXPECT_TRUE(recording(graph)) << "cancelled, the recording was stopped";
        EXPECT_FALSE(MenuExchangeService::shared().exchange().quitCompletelyRequested())
                << "cancelled, the helper was still asked to quit";
    }
    EXPECT_TRUE(log.texts().filter(QStringLiteral("Stop recording requested")).isEmpty());

    // Confirmed: the recording stops first, and the question about meeting detection is not asked.
    answer = QStringLiteral("quitConfirmQuit");
    alerts.clear();
    manager->quitApp();
    EXPECT_EQ(alerts, QStringList{question});
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(recording(graph));
    EXPECT_EQ(log.texts().filter(QStringLiteral("Stop recording requested")).size(), 1);
}

// A quit from outside (the desktop session ending) cannot be answered: nothing asks, and the
// recording is stopped before the program ends.
TEST_F(QuitDuringARecordingTest, AQuitFromOutsideStopsTheRecordingWithoutAsking)
{
    AuthorizedViewModel *graph = startRecording();
    ASSERT_TRUE(graph);
    EXPECT_TRUE(delegate->applicationShouldTerminate());
    EXPECT_TRUE(alerts.isEmpty()) << "a quit nobody can answer asked: " << alerts.join(", ").toStdString();
    EXPECT_FALSE(recording(graph));
}

// Without a recording, a quit that ends meeting detection (the helper not detecting them) asks
// once; with the helper detecting, or with detection and automatic recording off, nothing asks.
TEST_F(QuitDuringARecordingTest, AQuitThatEndsMeetingDetectionAsks)
{
    AppGroupExchange &exchange = MenuExchangeService::shared().exchange();
    const struct
    {
        const char *name;
        bool detection, autoRecording, helperDetects;
        bool asks;
    } cases[] = {
            {"detection on", true, false, false, true},
            {"automatic recording on", false, true, false, true},
            {"both off", false, false, false, false},
            {"the helper detects", true, true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        preferences.setValue(QStringLiteral("meetings_meetingDetection"), c.detection);
        Notifications::Defaults::Autorecording configuration = Notifications::Defaults::Autorecording::stored();
        configuration.enabled = c.autoRecording;
        Notifications::Defaults::Autorecording::store(configuration);
        exchange.setHelperOwnsDetection(c.helperDetects);
        if (c.helperDetects)
            exchange.setHelperHeartbeat(clock.now());
        alerts.clear();
        terminations = 0;
        EXPECT_EQ(manager->confirmQuit(), !c.asks);
        EXPECT_EQ(alerts, c.asks ? QStringList{localized(QStringLiteral("menubar.quit.title"))} : QStringList());
    }
    exchange.setHelperOwnsDetection(false);
}

// The island's stop of the recording it shows ends on the island's saved card: the main window
// stays where it was (hidden here) and shows nothing of the recording. The stop's log line names
// where it came from, the recording, its length and its stealth, then why.
TEST_F(QuitDuringARecordingTest, AStopFromTheIslandStaysOnTheIsland)
{
    showMainWindow();
    AuthorizedViewModel *graph = startRecording();
    ASSERT_TRUE(graph);
    Copilot::Windows *copilot = graph->copilot();
    ASSERT_TRUE(waitUntil([&] { return copilot->notchHost().hostsRecording(); }, 60000));
    const std::shared_ptr<RecordingSession> session = graph->recordingModel()->recordingSessions().first();
    ASSERT_TRUE(waitUntil([&] { return session->recordingId().has_value(); }, 60000));
    window->hide();
    // The island's Stop once the recording is past its first 30 s (before that it asks first).
    clock.advance(31);
    ASSERT_GE(session->recordingDuration(), 30.0);
    ASSERT_TRUE(copilot->notchHost().model().actions().stop);
    copilot->notchHost().model().actions().stop();
    ASSERT_TRUE(waitUntil([&] { return !recording(graph); }, 60000));
    scheduler.advance(1);
    QCoreApplication::processEvents();
    const NotchModel &island = copilot->notchHost().model();
    EXPECT_EQ(island.scenario(), NotchModel::Scenario::stopped);
    ASSERT_TRUE(island.stopped());
    EXPECT_TRUE(island.stopped()->saved);
    EXPECT_FALSE(window->isVisible()) << "the stop brought the main window forward";
    EXPECT_TRUE(model->router().navigationStackPath().isEmpty()) << "the stop opened the recording in the main window";

    const QStringList stops = log.texts().filter(QStringLiteral("Stop recording requested"));
    ASSERT_EQ(stops.size(), 1);
    const QString line = stops.first();
    qsizetype at = 0;
    for (const char *key : {"Placement", "RecordingId", "Duration", "StealthMode", "Cause"}) {
        const qsizetype next = line.indexOf(QLatin1String(key), at);
        EXPECT_GE(next, at) << key << " missing or out of order in: " << line.toStdString();
        at = std::max(at, next);
    }
    EXPECT_TRUE(line.contains(QStringLiteral("copilot")) && line.contains(QStringLiteral("rec-quit"))) << line.toStdString();
}
