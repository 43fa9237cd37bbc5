// The meeting end watcher over a scripted host and clock, and the calendar reminder plan.
#include "ExchangeTestSupport.h"

#include "MurvaneMeetingKit/Detection/EventReminderPlan.h"
#include "MurvaneMeetingKit/Detection/MeetingEndWatcher.h"

#include <gtest/gtest.h>

using namespace murvane;
using murvane::test::utcTime;

namespace {

struct ScriptedHost final : MeetingEndWatcher::Host
{
    std::optional<qint32> pid = 100;
    bool browser = false;
    bool holdsMic = false;
    std::optional<QDateTime> end;
    double duration = 0;
    bool enabled = true;
    bool meeting = true;
    QList<AutoStopPolicy::Outcome> reported;

    std::optional<qint32> meetingAppPid() const override { return pid; }
    bool isBrowserMeeting() const override { return browser; }
    bool meetingAppHoldsMic() const override { return holdsMic; }
    std::optional<QDateTime> scheduledEnd() const override { return end; }
    double recordingDuration() const override { return duration; }
    bool autoStopEnabled() const override { return enabled; }
    bool isMeetingRecording() const override { return meeting; }
    void meetingLikelyEnded(const AutoStopPolicy::Outcome &outcome) override { reported.append(outcome); }
};

class MeetingEndWatcherTest : public testing::Test
{
protected:
    // Moves the recording and the clock forward together.
    AutoStopPolicy::Outcome tickAt(double seconds)
    {
        host->duration = seconds;
        now = start.addMSecs(qint64(seconds * 1000));
        return watcher.tick();
    }
    QDateTime start = utcTime("2024-05-01T10:00:00Z");
    QDateTime now = start;
    std::shared_ptr<ScriptedHost> host = std::make_shared<ScriptedHost>();
    MeetingEndWatcher watcher{host, [this] { return now; }};
};

} // namespace

TEST_F(MeetingEndWatcherTest, ReleaseCountsFromTwoMinutesAndReportsOnce)
{
    host->browser = true;
    EXPECT_EQ(tickAt(60).decision, AutoStopPolicy::Decision::skippedTooEarly);
    EXPECT_FALSE(watcher.micReleasedSince());
    EXPECT_EQ(tickAt(120).decision, AutoStopPolicy::Decision::skippedNotSettled);
    EXPECT_EQ(watcher.micReleasedSince(), start.addSecs(120));
    EXPECT_EQ(tickAt(165).decision, AutoStopPolicy::Decision::skippedUncorroborated);
    // Held again for one tick: a new stretch starts at the next free tick.
    host->holdsMic = true;
    EXPECT_EQ(tickAt(170).decision, AutoStopPolicy::Decision::skippedMeetingStillLive);
    host->holdsMic = false;
    tickAt(175);
    EXPECT_EQ(watcher.micReleasedSince(), start.addSecs(175));
    EXPECT_TRUE(tickAt(235).armsCountdown());
    EXPECT_TRUE(tickAt(240).armsCountdown());
    ASSERT_EQ(host->reported.size(), 1);
    EXPECT_EQ(host->reported[0].reason, AutoStopPolicy::Reason::browserTabReleased);
}

TEST_F(MeetingEndWatcherTest, CancelsCoolDownThenSilenceTheRecording)
{
    host->end = start.addSecs(300);
    tickAt(150);
    EXPECT_EQ(tickAt(300).reason, AutoStopPolicy::Reason::scheduledEnd); // an end equal to now has passed
    watcher.userCancelled(600);
    EXPECT_EQ(tickAt(310).decision, AutoStopPolicy::Decision::skippedCooldown);
    EXPECT_TRUE(tickAt(901).armsCountdown());
    EXPECT_EQ(host->reported.size(), 2);
    watcher.userCancelled(600);
    EXPECT_EQ(tickAt(5000).decision, AutoStopPolicy::Decision::skippedUserDeclinedTwice);
    watcher.reset();
    tickAt(5005);
    EXPECT_TRUE(tickAt(5040).armsCountdown());
    EXPECT_EQ(host->reported.size(), 3);
}

TEST_F(MeetingEndWatcherTest, GoneHostChangesNothing)
{
    host.reset();
    EXPECT_EQ(watcher.tick().decision, AutoStopPolicy::Decision::skippedDisabled);
    EXPECT_FALSE(watcher.micReleasedSince());
}

namespace {

MenuEventSnapshot meeting(const QString &id, const QDateTime &start, int minutes, bool conference = true)
{
    MenuEventSnapshot event;
    event.id = id;
    event.title = id;
    event.start = start;
    event.end = start.addSecs(minutes * 60);
    event.hasConference = conference;
    event.rsvp = EventRSVP::accepted;
    return event;
}

} // namespace

TEST(EventReminderPlanner, CandidateIsTheLatestConferenceMeeting)
{
    using EventReminderPlanner::candidateEvent;
    const QDateTime now = utcTime("2024-05-01T10:00:00Z");
    const auto older = meeting("old", now.addSecs(-1800), 60);
    const auto soon = meeting("soon", now.addSecs(40), 30);
    EXPECT_EQ(candidateEvent({older, soon}, now)->id, "soon");
    EXPECT_EQ(candidateEvent({older, meeting("later", now.addSecs(61), 30)}, now)->id, "old");
    EXPECT_EQ(candidateEvent({older, meeting("plain", now.addSecs(-60), 30, false)}, now)->id, "old");
    auto allDay = older;
    allDay.isAllDay = true;
    EXPECT_FALSE(candidateEvent({allDay, meeting("long", now.addSecs(-60), 25 * 60),
                                 meeting("ended", now.addSecs(-600), 10)},
                                now));
}

TEST(EventReminderPlanner, PlanTable)
{
    using namespace EventReminderPlanner;
    using Kind = Decision::Kind;
    const QDateTime start = utcTime("2024-05-01T10:00:00Z");
    auto event = meeting("abc", start, 30);
    event.seriesId = QString("cal:series");
    const auto base = [&](double secondsAfterStart) {
        Input input;
        input.events = {event};
        input.now = start.addMSecs(qint64(secondsAfterStart * 1000));
        input.eventNotificationsEnabled = true;
        input.autoRecordingEnabled = true;
        input.machineInUse = true;
        return input;
    };
    struct Case
    {
        const char *name;
        double at;
        std::function<void(Input &)> change;
        Kind expected;
    };
    const std::vector<Case> cases{
            {"autostart", 0, [](Input &) {}, Kind::autostart},
            {"too late to start", 420, [](Input &) {}, Kind::remind},
            {"recording", 0, [](Input &i) { i.isRecording = true; }, Kind::none},
            {"screen locked", 0, [](Input &i) { i.machineInUse = false; }, Kind::none},
            {"recorded under google id", 0, [](Input &i) { i.autorecordingEventIds = {"abc@google.com"}; }, Kind::none},
            {"recorded under series tail", 0,
             [&](Input &i) { i.autorecordingEventIds = {occurrenceKey("series", start)}; }, Kind::none},
            {"notified", 10, [&](Input &i) { i.notifiedEventIds = {occurrenceKey("abc", start)}; }, Kind::none},
            {"notified, pending start", 119,
             [&](Input &i) { i.notifiedEventIds = {occurrenceKey("abc", start)}, i.pendingAutostartEventId = "abc"; },
             Kind::autostart},
            {"notified, pending start too old", 120,
             [&](Input &i) { i.notifiedEventIds = {occurrenceKey("abc", start)}, i.pendingAutostartEventId = "abc"; },
             Kind::none},
            {"notified, pending start early", -10,
             [&](Input &i) { i.notifiedEventIds = {occurrenceKey("abc", start)}, i.pendingAutostartEventId = "abc"; },
             Kind::none},
            {"snoozed", 0, [](Input &i) { i.autoRecordingSnoozed = true; }, Kind::markNotifiedOnly},
            {"snoozed, reminders off", 0, [](Input &i) { i.autoRecordingSnoozed = true, i.eventNotificationsEnabled = false; },
             Kind::none},
            {"declined", 0, [](Input &i) { i.events[0].rsvp = EventRSVP::declined; }, Kind::remind},
            {"declined, occurrence on", 0,
             [&](Input &i) {
                 i.events[0].rsvp = EventRSVP::declined;
                 i.autoRecordOverrides = {{occurrenceKey("abc", start), true}};
             },
             Kind::autostart},
            {"reminders off, late", 420, [](Input &i) { i.eventNotificationsEnabled = false; }, Kind::none},
    };
    for (const Case &c : cases) {
        Input input = base(c.at);
        c.change(input);
        const Decision decision = plan(input);
        EXPECT_EQ(decision.kind, c.expected) << c.name;
        EXPECT_EQ(decision.event.has_value(), c.expected != Kind::none) << c.name;
    }
}
