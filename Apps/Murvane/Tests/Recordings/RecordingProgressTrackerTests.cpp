// The follow-up of a recording in processing against a scripted backend on 127.0.0.1, with the
// scheduler moved by hand: polls that fail keep going, a locked screen at the end does not lose the
// "summary ready" notice, reanalysis toasts tell success from failure.
#include "Murvane/Recordings/RecordingProgressTracker.h"

#include "RecordingsTestSupport.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/UIKit/AutoRecordingSnooze.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"

#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"

namespace murvane::test {
namespace {

using S = Authorized::MurvaneRecording::StageStatus;

// Drives a RecordingProgressTracker wired to a real Recordings::Model, with a scripted HTTP server
// for replies and a hand-moved scheduler for time. Tests either start a wait through the model and
// let the polls run, or hand a progress straight to the tracker. The hooks write what the tracker
// reports into plain lists, and the tests read those lists together with the toasts, the model's
// id sets and the server's request log. The flags for the locked screen and the visible window are
// read at call time, so a test can flip them halfway through.
class RecordingProgressTrackerTest : public RecordingsBackendTest
{
public:
    RecordingProgressTrackerTest()
        : m_clock(clock)
        , m_scheduler(scheduler)
    {
        Recordings::RecordingProgressTracker::Hooks hooks;
        hooks.summaryReady = [this](const QString &id) { notified.append(id); };
        hooks.notesReady = [this](const QString &id) { withNotes.append(id); };
        hooks.isMainWindowVisible = [this] { return windowVisible; };
        hooks.presentAutorecordInvitation = [this](std::function<void(bool)> answer) {
            invitations.append(std::move(answer));
        };
        tracker = std::make_shared<Recordings::RecordingProgressTracker>(hooks);
        // The model takes the tracker in its options and the tracker needs the model, so the
        // tracker is built first and the link back is closed by attach().
        model = std::make_unique<Recordings::Model>(Recordings::Model::Options{
                .api = &client,
                .toasts = toasts,
                .isLaptopUnlocked = [this] { return unlocked; },
                .progressFollowUps = tracker});
        tracker->attach(model.get());
    }

    QJsonObject previewWith(const Authorized::MurvaneRecording::RecordingProgress &progress) const
    {
        // Started one minute before the fake now, so the recording is a recent one however far the
        // test has moved the clock.
        QJsonObject object = previewJson(QStringLiteral("r1"), clock.now().addSecs(-60));
        object.insert(QStringLiteral("progress"), progress.encode());
        return object;
    }
    QByteArray recordingWithNotes() const
    {
        return recordingsEnvelope(recordingWithNoteBlock(QStringLiteral("r1"), clock.now().addSecs(-60)).encode());
    }
    int requestsTo(const QString &path) const
    {
        // Compares the path alone; the query is held apart, so preview polls count whatever ids
        // they ask for.
        int count = 0;
        for (const HttpRequest &request : server.requests())
            count += request.path == path ? 1 : 0;
        return count;
    }
    bool runUntil(const std::function<bool()> &condition) { return recordingsRunUntil(scheduler, condition); }
    // The recording with its notes loaded into the model; the toasts of the load are dropped.
    void loadRecordingWithNotes()
    {
        server.on("GET", QStringLiteral("/api/recording/r1"), HttpReply::json(200, recordingWithNotes()));
        bool loaded = false;
        model->getRecording(QStringLiteral("r1"), Authorized::GetRecordingSource::sync, false,
                            [&](Result<MurvaneModelsUI::Recording *>) { loaded = true; });
        // A fatal assertion compiles only in a function returning void, so this helper reports
        // through the test result and not through a return value.
        ASSERT_TRUE(runUntil([&] { return loaded; }));
        // Events still queued by the load are run before the clearing; a toast arriving later
        // would upset the tests that expect exactly one.
        recordingsDrainEvents();
        toasts->toasts.clear();
    }

    // A fixed UTC start lets tests compare against absolute times. The clock is declared before
    // the scheduler, which keeps a pointer to it.
    FakeClock clock{QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC)};
    ManualScheduler scheduler{&clock};
    std::shared_ptr<Recordings::RecordingProgressTracker> tracker;
    std::unique_ptr<Recordings::Model> model;
    QStringList notified;
    QStringList withNotes;
    // Answers are kept uncalled, so the test decides when the user replies and with what.
    QList<std::function<void(bool)>> invitations;
    bool unlocked = true;
    bool windowVisible = false;

private:
    // Declared after the clock and scheduler they are given, these two are destroyed before them,
    // as members go in reverse order.
    ScopedClock m_clock;
    ScopedScheduler m_scheduler;
};

TEST_F(RecordingProgressTrackerTest, APollAnswered500IsAskedAgainAndTheNotesAreAnnouncedOnce)
{
    // More failures than the client's own retries: the poll itself must ask again.
    QList<HttpReply> replies(8, HttpReply::json(500, errorBody(1000, QStringLiteral("internal_server_error"))));
    // The ninth reply is the first good one, and it already reports the recording as done.
    replies.append(HttpReply::json(200, recordingsEnvelope(QJsonArray{previewWith(recordingsDone())})));
    server.on("GET", QStringLiteral("/api/recording/preview"), replies);
    server.on("GET", QStringLiteral("/api/recording/r1"), HttpReply::json(200, recordingWithNotes()));
    // One stage is still in flight, so the recording counts as unsettled and enters the recently
    // uploaded set, where it stays until the notice.
    model->watchProcessingIfNeeded(QStringLiteral("r1"), recordingsProgress(S::completed, S::inFlight, S::notStarted),
                                   clock.now());
    ASSERT_TRUE(model->recentlyUploadedRecordings().contains(QStringLiteral("r1")));
    ASSERT_TRUE(runUntil([&] { return !notified.isEmpty(); }));
    EXPECT_EQ(notified, QStringList{QStringLiteral("r1")});
    // The island hears of the notes too (its card saying they are on their way goes).
    EXPECT_EQ(withNotes, QStringList{QStringLiteral("r1")});
    EXPECT_FALSE(model->recentlyUploadedRecordings().contains(QStringLiteral("r1")));
    const QList<HttpRequest> requests = server.requests();
    // Eight failed previews, one that succeeds and one load of the recording make at least ten
    // requests.
    ASSERT_GE(requests.size(), 10);
    EXPECT_EQ(requests.first().query.queryItemValue(QStringLiteral("ids")), QStringLiteral("r1"));
    EXPECT_GE(clock.now(), QDateTime(QDate(2026, 12, 1), QTime(10, 0, 30), Qt::UTC)) << "the first poll waits 30 s";
    // Nothing polls any more.
    const int asked = requestsTo(QStringLiteral("/api/recording/preview"));
    // Twenty steps of 60 s give a leftover poll twenty minutes to show itself. Draining after each
    // step lets an answer be handled, and a next poll be scheduled, before time moves again.
    for (int i = 0; i < 20; ++i) {
        scheduler.advance(60);
        recordingsDrainEvents();
    }
    EXPECT_EQ(requestsTo(QStringLiteral("/api/recording/preview")), asked);
    EXPECT_EQ(notified.size(), 1);
}

// A reconcile poll's answer is handled with the poll's own id even when the string it was started
// with is gone (and its memory taken by another): the settled recording is loaded.
TEST_F(RecordingProgressTrackerTest, AReconcilePollOutlivesTheIdItWasStartedWith)
{
    QJsonObject settled = previewJson(QStringLiteral("old"), clock.now().addDays(-2));
    settled.insert(QStringLiteral("progress"), recordingsDone().encode());
    // The delay keeps the answer back until the id below has been destroyed.
    server.on("GET", QStringLiteral("/api/recording/preview"),
              HttpReply::json(200, recordingsEnvelope(QJsonArray{settled})).withDelay(100));
    server.on("GET", QStringLiteral("/api/recording/old"),
              HttpReply::json(200, recordingsEnvelope(makeServerRecording(QStringLiteral("old"), clock.now().addDays(-2)).encode())));
    model->insertId(Recordings::Model::IdSet::reconcilingRecordings, QStringLiteral("old"));
    // Held on the heap so that its life can be ended while the request is still under way.
    auto id = std::make_unique<QString>(QStringLiteral("old"));
    tracker->pollReconciling(*id, 0, 45);
    id.reset();
    // A string of the same size, allocated right after the release, may land in the same memory. A
    // poll that kept only a reference could then read "zzz" and would never load "old".
    auto other = std::make_unique<QString>(QStringLiteral("zzz"));
    ASSERT_TRUE(runUntil([&] { return requestsTo(QStringLiteral("/api/recording/old")) == 1; }));
    EXPECT_FALSE(model->ids(Recordings::Model::IdSet::reconcilingRecordings).contains(QStringLiteral("old")));
    EXPECT_EQ(*other, QStringLiteral("zzz"));
}

TEST_F(RecordingProgressTrackerTest, ALockedScreenAtTheEndDelaysTheNoticeInsteadOfLosingIt)
{
    // The backend reports the recording as done from the first poll, so only the lock can hold the
    // notice back.
    server.on("GET", QStringLiteral("/api/recording/preview"),
              HttpReply::json(200, recordingsEnvelope(QJsonArray{previewWith(recordingsDone())})));
    server.on("GET", QStringLiteral("/api/recording/r1"), HttpReply::json(200, recordingWithNotes()));
    unlocked = false;
    model->watchProcessingIfNeeded(QStringLiteral("r1"), recordingsProgress(S::completed, S::inFlight, S::notStarted),
                                   clock.now());
    // The first poll already says done, so a second one shows that the wait was kept open.
    ASSERT_TRUE(runUntil([&] { return requestsTo(QStringLiteral("/api/recording/preview")) >= 2; }))
            << "the poll goes on after a load skipped while locked";
    EXPECT_EQ(requestsTo(QStringLiteral("/api/recording/r1")), 0) << "no load while locked";
    EXPECT_TRUE(notified.isEmpty());
    EXPECT_TRUE(model->recentlyUploadedRecordings().contains(QStringLiteral("r1")));
    // Nothing else is called here: the model asks for the lock state through its lambda, so a
    // later poll finds the screen unlocked and loads the notes.
    unlocked = true;
    ASSERT_TRUE(runUntil([&] { return !notified.isEmpty(); }));
    EXPECT_EQ(notified, QStringList{QStringLiteral("r1")});
}

TEST_F(RecordingProgressTrackerTest, ReanalysisToastsTellSuccessFromFailureAndTheViewerGetsNoNotice)
{
    loadRecordingWithNotes();

    struct Case
    {
        const char *name;
        S summaryReanalysis;
        Recordings::ToastStyle style;
    };
    const QList<Case> cases{{"succeeded", S::completed, Recordings::ToastStyle::success},
                            {"failed", S::failed, Recordings::ToastStyle::failure}};
    for (const Case &c : cases) {
        // Each case expects exactly one toast, so the one from the case before has to go first.
        toasts->toasts.clear();
        // Applying the progress takes the id out of this set, so each case puts it back.
        model->insertId(Recordings::Model::IdSet::reanalysingSummaryIds, QStringLiteral("r1"));
        // Everything else is done in both cases; only the reanalysis status differs, so the
        // toast's style must come from that and not from the summary's own stage.
        Authorized::MurvaneRecording::RecordingProgress progress = recordingsDone();
        Authorized::MurvaneRecording::ReanalysisState reanalysis;
        reanalysis.status = c.summaryReanalysis;
        progress.summary.reanalysis = reanalysis;
        tracker->applyFetchedProgress(QStringLiteral("r1"), progress);
        recordingsDrainEvents();
        ASSERT_EQ(toasts->toasts.size(), 1) << c.name;
        EXPECT_EQ(toasts->toasts.first().style, c.style) << c.name;
        EXPECT_FALSE(model->ids(Recordings::Model::IdSet::reanalysingSummaryIds).contains(QStringLiteral("r1")));
    }

    // The user looks at the recording: no notice, but the wait ends.
    model->insertId(Recordings::Model::IdSet::recentlyUploadedRecordings, QStringLiteral("r1"));
    // Selected in the model and, through the hook, in a visible window: together these stand for a
    // user looking at the recording.
    model->setSelectedRecordingId(QStringLiteral("r1"));
    windowVisible = true;
    tracker->applyFetchedProgress(QStringLiteral("r1"), recordingsDone());
    // The list is not cleared anywhere in this test, so this also covers the two reanalysis cases
    // above.
    EXPECT_TRUE(notified.isEmpty());
    EXPECT_FALSE(model->recentlyUploadedRecordings().contains(QStringLiteral("r1")));
    // An unsettled progress changes nothing.
    model->insertId(Recordings::Model::IdSet::recentlyUploadedRecordings, QStringLiteral("r1"));
    tracker->applyFetchedProgress(QStringLiteral("r1"), recordingsProgress(S::completed, S::inFlight, S::notStarted));
    EXPECT_TRUE(model->recentlyUploadedRecordings().contains(QStringLiteral("r1")));
}

TEST_F(RecordingProgressTrackerTest, TheAutoRecordPromptsComeOnceEachAndRecordTheirEvents)
{
    // The test keeps its own shared pointer to read the captured events after the tracker has
    // taken the tool.
    auto analytics = std::make_shared<CapturingAnalyticsTool>();
    AnalyticsTracker::setShared(
            std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{analytics}, true));
    loadRecordingWithNotes();
    // Returns the "meta.info" of the autorecording events in the order they were sent, checking
    // their common properties on the way and passing over events of other names.
    const auto configurationEvents = [&] {
        QStringList infos;
        for (const auto &[name, properties] : analytics->events) {
            if (name == QStringLiteral("app_configuration")) {
                EXPECT_EQ(properties.value(QStringLiteral("app_config")), QStringLiteral("autorecording"));
                EXPECT_EQ(properties.value(QStringLiteral("meta.introduced_in")), QStringLiteral("3.3.1"));
                infos.append(properties.value(QStringLiteral("meta.info")).toString());
            }
        }
        return infos;
    };

    // The first automatic recording that is ready: the success callout and its event, nothing else.
    store.setValue(QStringLiteral("recordings_autoRecordedPendingIds"), QStringList{QStringLiteral("r1")});
    // Automatic recording is off and manual recordings are already counted, yet this first round
    // must bring the callout alone and no invitation.
    Notifications::Defaults::Autorecording::store({.enabled = false});
    store.setValue(QStringLiteral("recordings_manualRecordingCount"), 3);
    model->insertId(Recordings::Model::IdSet::recentlyUploadedRecordings, QStringLiteral("r1"));
    tracker->applyFetchedProgress(QStringLiteral("r1"), recordingsDone());
    recordingsDrainEvents();
    ASSERT_EQ(toasts->toasts.size(), 1);
    EXPECT_EQ(configurationEvents(), QStringList{QStringLiteral("Autorecord Success Callout")});
    EXPECT_TRUE(invitations.isEmpty());

    // The next one, by hand, with automatic recording off: the invitation 2 s later, once.
    for (int round = 0; round < 2; ++round) {
        // The previous apply ended the wait for this id, so each round has to open it again. The
        // pending list of automatic recordings is not refilled, so the recording now passes as one
        // made by hand.
        model->insertId(Recordings::Model::IdSet::recentlyUploadedRecordings, QStringLiteral("r1"));
        tracker->applyFetchedProgress(QStringLiteral("r1"), recordingsDone());
        // 2.5 s goes past the 2 s delay in each round, so a second invitation would have had time
        // to appear.
        scheduler.advance(2.5);
        recordingsDrainEvents();
    }
    ASSERT_EQ(invitations.size(), 1);
    // Accepting must do two things: store automatic recording as enabled and send the "Accepted"
    // event.
    invitations.first()(true);
    EXPECT_TRUE(Notifications::Defaults::Autorecording::stored().enabled);
    // The whole list is compared, so a callout or nudge repeated in either round would fail here
    // too.
    EXPECT_EQ(configurationEvents(), (QStringList{QStringLiteral("Autorecord Success Callout"),
                                                  QStringLiteral("Autorecord Nudge"),
                                                  QStringLiteral("Autorecord Nudge Accepted")}));
    // The shared tracker outlives a single test, so it is cleared to keep later tests from sending
    // events to this tool.
    AnalyticsTracker::setShared(nullptr);
}

} // namespace
} // namespace murvane::test
