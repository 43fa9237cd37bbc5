// What the status item's event rows and join items do in the application: open the event or the
// meeting, and record it unless a recording runs or nobody is signed in.
#include "Calendar/CalendarTestSupport.h"
#include "Main/AppTestSupport.h"

#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Main/HelperLink.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/StatusItem/StatusItemController.h"

#include "MurvanePlatform/Fakes/FakeWorkspace.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QSystemTrayIcon>
#include <QUuid>

using namespace murvane;
using namespace murvane::test;

namespace {

// Runs the handlers that HelperLink::setUpEventActions puts on a status item inside the fixture's
// application, and checks two effects: the addresses the fake workspace was asked to open and the
// number of recording sessions. The calendar service is shared before the item is wired and
// unshared only after the item is gone. Two tests call the handlers directly; the third reports
// durations to the signed-in copilot and waits for the item's timer text to follow.
class StatusItemEventActions : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        CalendarService::setShared(&calendar);
        item = std::make_unique<StatusItemController>(false);
        HelperLink::setUpEventActions(*item);
    }
    void TearDown() override
    {
        // The item goes first, while the service and the model it was wired to still exist.
        item.reset();
        // The first two tests leave a session open and the timer test has already signed out, so
        // the logout depends on what is left.
        if (model->authorizedViewModel())
            model->sessionDidLogout();
        // The service is a member of this fixture; clearing the pointer keeps later code from
        // reaching it once the fixture is destroyed.
        CalendarService::setShared(nullptr);
        AppFixture::TearDown();
    }
    // The workspace's log grows through a test, so each reading also holds the addresses opened
    // earlier, in order.
    QList<QUrl> openedURLs() const
    {
        QList<QUrl> urls;
        for (const FakeWorkspace::Opened &opened : workspace.opened())
            urls << opened.url;
        return urls;
    }

    FakeWorkspace workspace;
    // Declared after the workspace it installs, and therefore removed before that workspace is
    // destroyed.
    ScopedWorkspace scopedWorkspace{workspace};
    CalendarService calendar;
    std::unique_ptr<StatusItemController> item;
};

// The address ends in the event's id ("planning" gives /event/planning), so the log tells which
// event was opened.
HelperCalendarEvent actionEvent(const QString &id, const QDateTime &start)
{
    HelperCalendarEvent event = calendarTestEvent(id, start);
    event.url = QUrl(QStringLiteral("https://calendar.example.com/event/") + id);
    return event;
}

} // namespace

TEST_F(StatusItemEventActions, OpeningAnEventRecordsItUnlessARecordingRuns)
{
    const HelperCalendarEvent event = actionEvent(QStringLiteral("planning"), clock.now());
    // Signed out: only the link opens.
    item->handlers.openEvent(event);
    EXPECT_EQ(openedURLs(), QList<QUrl>{*event.url});
    EXPECT_EQ(recordingSessionCount(), 0);

    signIn();
    item->handlers.openEvent(event);
    EXPECT_EQ(recordingSessionCount(), 1);
    AuthorizedViewModel *graph = model->authorizedViewModel();
    ASSERT_TRUE(graph);
    const auto session = graph->recordingModel()->recordingSessions().first();
    ASSERT_TRUE(session);

    model->setIsRecordingInProgress(true);
    item->handlers.openEvent(actionEvent(QStringLiteral("other"), clock.now()));
    // Three openings: "planning" signed out, "planning" signed in, "other" during the recording.
    // The link opens each time; only the recording is conditional.
    EXPECT_EQ(openedURLs().size(), 3);
    EXPECT_EQ(recordingSessionCount(), 1) << "a running recording is left alone";
    model->setIsRecordingInProgress(false);
}

TEST_F(StatusItemEventActions, JoiningRecordsTheCurrentEventThenOpensTheMeeting)
{
    showMainWindow();
    delegate->launch();
    signIn();
    HelperCalendarEvent event = actionEvent(QStringLiteral("sync"), clock.now().addSecs(-60));
    // The meeting's link stands only in the notes, and conferences() has to find it there.
    event.notes = QStringLiteral("https://meet.google.com/abc-defg-hij");
    item->setCalendar(HelperCalendarSettings{}, {event}, {event});
    ASSERT_TRUE(item->currentEvent().has_value());
    const QList<MenuConference> conferences = event.conferences();
    ASSERT_EQ(conferences.size(), 1);

    item->handlers.joinConference(conferences.first());
    EXPECT_EQ(recordingSessionCount(), 1) << "the recording is asked for in the application, not through the desktop";
    // The session already exists while the opening still waits for the scheduler; this is what
    // proves the order.
    EXPECT_TRUE(openedURLs().isEmpty());
    scheduler.advance(0.5);
    EXPECT_EQ(openedURLs(), QList<QUrl>{QUrl(conferences.first().joinURL)});
}

// The tray's timer follows the signed-in user's copilot: not while the island shows the recording,
// the recording's time once the island is hidden until the end, and nothing after signing out.
TEST_F(StatusItemEventActions, TheTimerFollowsTheSignedInCopilotsRecording)
{
    // Set up before signing in, so the item has to pick up the copilot that the sign-in brings.
    HelperLink::followRecordingDuration(*item, *model);
    signIn();
    Copilot::Windows *copilot = model->authorizedViewModel()->copilot();
    ASSERT_TRUE(copilot);
    Copilot::ViewModel &copilotModel = copilot->viewModel();
    const QUuid session = QUuid::createUuid();
    copilotModel.start(session);
    ASSERT_TRUE(copilot->islandPresentsRecording()) << "the island is the stored style";

    copilotModel.durationReported(session, 65);
    ASSERT_EQ(copilotModel.recordingDuration(), 65);
    // Runs what is queued first, so that a timer text still on its way would be caught by the
    // check for none.
    QCoreApplication::processEvents();
    EXPECT_FALSE(item->lastTimerText().has_value()) << "the island shows the time itself";

    copilot->notchHost().hideUntilRecordingEnds();
    // 3725 s is one hour (3600), two minutes (120) and 5 s, hence 01:02:05.
    copilotModel.durationReported(session, 3725);
    EXPECT_TRUE(waitUntil([&] { return item->lastTimerText() == QStringLiteral("01:02:05"); }));
    EXPECT_TRUE(item->findChild<QSystemTrayIcon *>()->toolTip().startsWith(QStringLiteral("01:02:05\n"))) << item->findChild<QSystemTrayIcon *>()->toolTip().toStdString();

    model->sessionDidLogout();
    EXPECT_TRUE(waitUntil([&] { return !item->lastTimerText().has_value(); }));
    EXPECT_FALSE(item->findChild<QSystemTrayIcon *>()->toolTip().contains(QStringLiteral("01:02:05"))) << item->findChild<QSystemTrayIcon *>()->toolTip().toStdString();
}
