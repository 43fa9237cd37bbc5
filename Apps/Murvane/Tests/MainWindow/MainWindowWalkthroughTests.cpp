// The walkthrough's hooks into the main window: which recording and event a block picks, where each
// block navigates, what the callbacks do, and the second look after the start-up grace period.
#include "../Main/AppTestSupport.h"

#include "Murvane/Calendar/CalendarScheduleViewModel.h"
#include "Murvane/MainWindow/MainWindowWalkthrough.h"

#include "MurvaneNavigation/Router.h"

using namespace murvane;
using namespace murvane::test;

namespace {
using Candidate = MainWindowWalkthrough::RecordingCandidate;
using Event = MainWindowWalkthrough::UpcomingEvent;

// Adds nothing to AppFixture but a suite name; the model, clock and scheduler the tests use are
// inherited. The tests go from the pure choices, through navigation with replaced sources and with
// the signed-in calendar, to the callbacks that setUp connects.
class MainWindowWalkthroughTest : public AppFixture
{
};
} // namespace

// The order of preference is a ready recording with both topics and tasks, then a ready one with
// topics, then the first ready one, then the first of the list, and nothing for an empty list.
// List position decides only within a rank: "c" with one of each beats the earlier "a" with two
// topics and no task.
TEST_F(MainWindowWalkthroughTest, RecordingChoice)
{
    const struct
    {
        const char *name;
        // Each candidate is its identifier, whether it is ready, its topics and its tasks. In the
        // fourth case "a" has four tasks but no topic and so loses to "b" with a single topic.
        QList<Candidate> list;
        std::optional<QString> chosen;
    } cases[] = {
            {"none at all", {}, std::nullopt},
            {"only processing: the first", {{"a", false, 3, 3}, {"b", false, 0, 0}}, "a"},
            {"a later one with topics and tasks", {{"a", true, 2, 0}, {"b", true, 0, 0}, {"c", true, 1, 1}}, "c"},
            {"topics alone next", {{"a", true, 0, 4}, {"b", true, 1, 0}}, "b"},
            {"else the first ready", {{"p", false, 5, 5}, {"a", true, 0, 0}, {"b", true, 0, 0}}, "a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MainWindowWalkthrough::chooseRecording(c.list), c.chosen) << c.name;
}

TEST_F(MainWindowWalkthroughTest, EventChoiceAndNavigation)
{
    const QDateTime now = clock.now();
    // Deliberately not in order of time: the running event, ten minutes in with ten to go, is
    // listed last and still wins over the one two hours ahead.
    const QList<Event> events = {{"later", now.addSecs(7200), now.addSecs(9000)},
                                 {"over", now.addSecs(-7200), now.addSecs(-3600)},
                                 {"running", now.addSecs(-600), now.addSecs(600)}};
    EXPECT_EQ(MainWindowWalkthrough::chooseEvent(events, now)->eventIdentifier, u"running");
    // An event that has ended is not picked even when it is the only one.
    EXPECT_FALSE(MainWindowWalkthrough::chooseEvent({events[1]}, now));

    Router &router = model->router();
    MainWindowWalkthrough walkthrough(router);
    // No upcoming event: nothing changes.
    router.setSelectedSidebarSection(SidebarSection::folders);
    // No source has been set and nobody has signed in, so there is no event to open and the
    // section stays where it was.
    walkthrough.navigateToBlock(WalkthroughBlockId::eventDetail);
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::folders);

    walkthrough.sources.events = [events] { return events; };
    walkthrough.navigateToBlock(WalkthroughBlockId::eventDetail);
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::calendar);
    // The section changes at once but the event is selected only after a short delay, so the
    // selection is checked on both sides of the 0.2 s step.
    EXPECT_FALSE(router.selectedCalendarEventId());
    scheduler.advance(0.2);
    EXPECT_EQ(router.selectedCalendarEventId(), u"running");

    // First recording without recordings: the notes, nothing selected.
    walkthrough.sources.recordings = [] { return QList<Candidate>{}; };
    router.clearSelection();
    walkthrough.navigateToBlock(WalkthroughBlockId::firstRecording);
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::notes);
    EXPECT_FALSE(router.selectedRecordingId());
    walkthrough.sources.recordings = [] { return QList<Candidate>{{"r1", true, 1, 1}}; };
    walkthrough.navigateToBlock(WalkthroughBlockId::firstRecording);
    EXPECT_EQ(router.selectedRecordingId(), u"r1");

    walkthrough.navigateToBlock(WalkthroughBlockId::templateEditor);
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::templates);
    EXPECT_EQ(router.selectedTemplateId(), u"draft-new-template");

    // Teams: without a team only the sidebar is asked to open its team section.
    int expandAsks = 0;
    // Counts the requests to the sidebar. The count is read straight after the call, so the
    // notification has to arrive before navigateToBlock returns.
    auto observation = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("expandTeamSectionForWalkthrough"), nullptr, nullptr, [&](const Notification &) { ++expandAsks; });
    walkthrough.navigateToBlock(WalkthroughBlockId::teamsOverview);
    EXPECT_EQ(expandAsks, 1);
    // Still the section the template block left behind, which shows that the router was not moved.
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::templates);
    walkthrough.sources.hasTeam = [] { return true; };
    walkthrough.navigateToBlock(WalkthroughBlockId::teamsOverview);
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::teamNotes);
}

// Replayed from the settings, the event-detail block opens the signed-in user's next meeting.
TEST_F(MainWindowWalkthroughTest, TheEventBlockOpensTheSignedInCalendarsNextMeeting)
{
    signIn();
    HelperCalendarEvent review;
    review.eventIdentifier = QStringLiteral("design-review");
    review.title = QStringLiteral("Design review");
    review.start = clock.now().addSecs(1800);
    review.end = clock.now().addSecs(3600);
    model->authorizedViewModel()->calendarScheduleViewModel()->receive({review});
    // Checked first so that a failure below points at the navigation and not at the calendar's
    // data.
    ASSERT_EQ(MainWindowWalkthrough::signedInEvents().size(), 1);

    Router &router = model->router();
    // The sources are left unset here: the event has to come from the signed-in calendar by
    // itself.
    MainWindowWalkthrough walkthrough(router);
    router.setSelectedSidebarSection(SidebarSection::notes);
    walkthrough.navigateToBlock(WalkthroughBlockId::eventDetail);
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::calendar);
    scheduler.advance(0.2);
    EXPECT_EQ(router.selectedCalendarEventId(), std::optional(QStringLiteral("design-review")));
}

TEST_F(MainWindowWalkthroughTest, CallbacksAndTheSecondLookAfterLaunch)
{
    showMainWindow();
    // Set relative to the launch date, since both the interruption rule and the delay of the
    // second look count from the launch.
    clock.setNow(ApplicationManager::launchDate().addSecs(20));
    Router &router = model->router();
    MainWindowWalkthrough walkthrough(router);
    walkthrough.setUp();
    WalkthroughManager &manager = walkthrough.manager();
    EXPECT_EQ(WalkthroughManager::current(), &manager);
    EXPECT_FALSE(manager.canInterrupt()) << "not in the first minute";

    // Launched 20 s ago: the triggers are looked at again 42 s later.
    const std::size_t pending = scheduler.pendingCount();
    EXPECT_GE(pending, 1u);
    scheduler.advance(41.9);
    EXPECT_EQ(scheduler.pendingCount(), pending);
    // 41.9 s and 0.2 s make 42.1 s, just past the second look; with the 20 s before, 62.1 s have
    // gone by since launch, beyond the first minute.
    scheduler.advance(0.2);
    EXPECT_EQ(scheduler.pendingCount(), pending - 1);
    EXPECT_TRUE(manager.canInterrupt());

    router.presentSheet(SheetDestination::settings());
    manager.onWalkthroughWillStart();
    EXPECT_FALSE(router.presentingSheet()) << "an open sheet closes before the spotlight";

    // A selection to watch: the skipped block must keep it, while the completed one clears it and
    // returns to the notes.
    router.selectRecording("r9", false);
    manager.onBlockCompleted(WalkthroughBlockId::eventDetail, true);
    EXPECT_EQ(router.selectedRecordingId(), u"r9") << "a skipped block leaves the selection";
    manager.onBlockCompleted(WalkthroughBlockId::eventDetail, false);
    EXPECT_FALSE(router.selectedRecordingId());
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::notes);

    manager.onBlockSkipped();
    // The whole list is compared, so none of the earlier callbacks may have shown a toast either.
    EXPECT_EQ(toastTitles(), QStringList{"Walkthrough skipped"});
}
