// The speaker timeline recorder driven by the fake clock and scheduler over a fake accessibility tree.
#include "MurvaneMeetingKit/SpeakerNames/SpeakerTimelineRecorder.h"

#include "MurvanePlatform/Fakes/FakeAccessibility.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"

#include <gtest/gtest.h>

using namespace murvane;

namespace {

// Polls run on the test's thread through the manual scheduler.
class ManualPollQueue final : public PollQueue
{
public:
    // Keeps a reference, so the scheduler has to outlive the queue and each recorder that uses it.
    explicit ManualPollQueue(ManualScheduler &scheduler)
        : m_scheduler(scheduler)
    {
    }
    // Work is queued with no delay and not run in place. After start nothing has been polled until
    // the test calls runPending or advance.
    void async(std::function<void()> work) override { m_scheduler.schedule(0, std::move(work)); }
    Scheduler &scheduler() override { return m_scheduler; }

private:
    ManualScheduler &m_scheduler;
};

// Holds the fake system that a recorder sees. The environment's lambdas capture this harness, so
// it must outlive its recorders, and a test can change the members between polls to change what
// the next poll finds.
class RecorderHarness
{
public:
    // Process 42 has one window with one list of two rows: Ann Lee, who is speaking, and "Me", who
    // is muted.
    RecorderHarness()
    {
        ax.addElement("/p1", {{"AXRole", "AXRow"}, {"AXTitle", "Ann Lee"}, {"AXDescription", "speaking"}});
        ax.addElement("/p2", {{"AXRole", "AXRow"}, {"AXTitle", "Me"}, {"AXDescription", "muted"}});
        ax.addElement("/list", {{"AXRole", "AXList"}}, {"/p1", "/p2"});
        ax.addElement("/window", {{"AXRole", "AXWindow"}}, {"/list"});
        ax.addElement("/app", {{"AXRole", "AXApplication"}}, {"/window"});
        ax.setApplication(42, "/app");
    }

    SpeakerTimelineRecorder::Environment environment()
    {
        SpeakerTimelineRecorder::Environment environment;
        environment.runningApps = [this] { return running; };
        environment.micHolders = [this] {
            // The predicate works on a copy, so it keeps answering for the moment it was asked
            // for, even if the test changes holders afterwards.
            const QSet<qint32> snapshot = holders;
            return std::function<bool(qint32)>([snapshot](qint32 pid) { return snapshot.contains(pid); });
        };
        environment.appRoot = [this](qint32 pid, const std::shared_ptr<AXReadBudget> &budget) -> AXNodePtr {
            // Each entry is one new search from the application root, in seconds since the clock's
            // start at 1000. Polls that merely refresh a known container add nothing, which is how
            // the tests tell the two apart.
            rootReads.append(clock.monotonic() - 1000);
            rootPids.append(pid);
            return LiveAXNode::make(pid, budget, ax);
        };
        environment.appVersion = [](qint32) { return std::optional<QString>(QStringLiteral("5.0")); };
        environment.clock = [this] { return clock.monotonic(); };
        environment.prepare = [this] { ax.setMessagingTimeout(0.25); };
        environment.windowsHidden = [this](qint32 pid) { return hidden.contains(pid); };
        return environment;
    }

    std::shared_ptr<SpeakerTimelineRecorder> recorder(SpeakerTimelineRecorder::AppReader zoomReader = {},
                                                      SpeakerTimelineRecorder::Tuning tuning = {})
    {
        // An empty AppReader stands for the default zoom reader, so a test can pass just a tuning.
        if (!zoomReader.reader)
            zoomReader = appReader();
        SpeakerTimelineRecorder::AppReaders readers{{SpeakerNamesApp::zoom, zoomReader}};
        // Read when the recorder is made, so withSlack has to be set before that.
        if (withSlack)
            readers[SpeakerNamesApp::slack] = appReader(SpeakerNamesApp::slack);
        return SpeakerTimelineRecorder::create(readers, environment(), tuning,
                                               std::make_shared<ManualPollQueue>(scheduler));
    }

    // The reader comes without a version check and does not pause for hidden windows. The tests
    // that need either change the returned struct. The speaking pattern is anchored, so the
    // description has to be exactly that word.
    static SpeakerTimelineRecorder::AppReader appReader(SpeakerNamesApp app = SpeakerNamesApp::zoom)
    {
        const auto rules = AXReaderRules::decode(json::Decoder::parse(R"({
            "signal": "per_participant", "container": [{"role": "AXList"}], "participant": {"role": "AXRow"},
            "name_attributes": ["title"], "speaking_pattern": "^speaking$"})"));
        return {std::make_shared<RuleBasedAXReader>(*RuleBasedAXReader::make(app, rules, {}, {})), nullptr, false};
    }

    FakeClock clock;
    // Bound to the clock declared above it, so advancing the scheduler also moves the time that
    // the recorder reads.
    ManualScheduler scheduler{&clock};
    FakeAccessibility ax;
    QList<MeetingAppTargetResolver::RunningApp> running{{42, QStringLiteral("us.zoom.xos")}};
    QSet<qint32> holders{42};
    QSet<qint32> hidden;
    QList<double> rootReads;
    QList<qint32> rootPids;
    bool withSlack = false;
};

} // namespace

TEST(SpeakerTimelineRecorder, RecordsTurnsAndStatistics)
{
    RecorderHarness h;
    auto recorder = h.recorder();
    recorder->start(std::nullopt);
    // The second start is ignored along with its slack hint, and the recorder stays with zoom.
    recorder->start(SpeakerNamesApp::slack);
    h.scheduler.runPending();
    EXPECT_DOUBLE_EQ(h.ax.messagingTimeout(), 0.25);
    h.scheduler.advance(1.0);
    // Ann was last seen speaking in the poll at 1.0 s, so this change is first noticed at 1.5 s.
    h.ax.setAttribute("/p1", "AXDescription", "muted");
    h.scheduler.advance(2.0);
    // The container was found once and then only refreshed.
    EXPECT_EQ(h.rootReads, QList<double>{0});

    const SpeakerTimelineResult result = recorder->stop();
    // The turn ends at the last poll that saw Ann speaking, 1001, and not at the later poll that
    // closed it.
    EXPECT_EQ(result.turns, (QList<SpeakerTurn>{{"zoom|name:ann lee", 1000, 1001}}));
    // The reader has no self pattern here, yet a row titled "Me" is taken as the user's own. It
    // gets a raw key, as it holds no real name.
    EXPECT_EQ(result.selfKeys, QSet<QString>{"zoom|raw:me"});
    EXPECT_EQ(result.participants.at("zoom|name:ann lee").name, QStringLiteral("Ann Lee"));
    // Floors belong to the active speaker signal, and this reader reports per participant.
    EXPECT_TRUE(result.floors.isEmpty());
    // One poll at 0 and then one each half second up to 3.0 s makes seven.
    EXPECT_EQ(result.stats.polls, 7);
    EXPECT_EQ(result.stats.attachedPolls, 7);
    EXPECT_EQ(result.stats.app, SpeakerNamesApp::zoom);
    EXPECT_EQ(result.stats.appVersion, QStringLiteral("5.0"));
    // The fake clock stands still during a poll, so the measured duration is exactly 0.
    EXPECT_EQ(result.stats.p50Milliseconds, 0.0);

    // Stopped is final: no more polls, the same result again, a new start does nothing.
    h.scheduler.advance(5);
    recorder->start(std::nullopt);
    h.scheduler.advance(5);
    EXPECT_EQ(recorder->stop().stats.polls, 7);
    EXPECT_EQ(recorder->stop().turns, result.turns);
}

TEST(SpeakerTimelineRecorder, StopWithoutStart)
{
    RecorderHarness h;
    const SpeakerTimelineResult result = h.recorder()->stop();
    EXPECT_TRUE(result.turns.isEmpty());
    // No poll ran, so the statistics are still in their default state, without an app.
    EXPECT_EQ(result.stats, SpeakerTimelineStats());
}

TEST(SpeakerTimelineRecorder, GivesUpAfterThreeTimeoutsInARow)
{
    RecorderHarness h;
    auto recorder = h.recorder();
    recorder->start(std::nullopt);
    h.scheduler.runPending();
    h.ax.setGlobalStatus(AccessibilityStatus::cannotComplete);
    // Two polls fail, at 0.5 and 1.0 s. The success at 1.5 s then starts the count in a row
    // afresh.
    h.scheduler.advance(1.0);
    h.ax.setGlobalStatus(AccessibilityStatus::success);
    h.scheduler.advance(0.5);
    h.ax.setGlobalStatus(AccessibilityStatus::cannotComplete);
    h.scheduler.advance(1.0);
    EXPECT_EQ(recorder->stats().detachReason, std::nullopt);
    // The total goes on counting over the success: two timeouts before it and two after, at 2.0
    // and 2.5 s. Only two of them are in a row, so the recorder is still reading.
    EXPECT_EQ(recorder->stats().timeouts, 4);
    // The poll at 3.0 s is the third failure in a row and ends the reading. It is also the seventh
    // poll, and the count below stays there.
    h.scheduler.advance(0.5);
    EXPECT_EQ(recorder->stats().detachReason, QStringLiteral("timeout"));
    h.scheduler.advance(5);
    EXPECT_EQ(recorder->stats().polls, 7);
}

TEST(SpeakerTimelineRecorder, RevokedPermissionGivesUpAtOnce)
{
    RecorderHarness h;
    auto recorder = h.recorder();
    recorder->start(std::nullopt);
    h.scheduler.runPending();
    h.scheduler.advance(0.5);
    // Unlike a timeout, this status is not retried: the single poll at 1.0 s is enough to stop.
    h.ax.setGlobalStatus(AccessibilityStatus::apiDisabled);
    h.scheduler.advance(0.5);
    const SpeakerTimelineResult result = recorder->stop();
    EXPECT_EQ(result.stats.detachReason, QStringLiteral("permission_revoked"));
    // The turn in progress closed when reading stopped, not at stop.
    EXPECT_EQ(result.turns, (QList<SpeakerTurn>{{"zoom|name:ann lee", 1000, 1000.5}}));
}

TEST(SpeakerTimelineRecorder, ContainerMissesBackOff)
{
    RecorderHarness h;
    // The reader looks for a list, so with this role the chain finds nothing.
    h.ax.setAttribute("/list", "AXRole", "AXGroup");
    auto recorder = h.recorder();
    recorder->start(std::nullopt);
    h.scheduler.runPending();
    h.scheduler.advance(30);
    // The waits double from 1 to 2, 4 and 8 seconds and are then capped at 10, which puts the next
    // search at 35 s.
    EXPECT_EQ(h.rootReads, (QList<double>{0, 1, 3, 7, 15, 25}));
    EXPECT_EQ(recorder->stats().recipeMisses, 6);
    // Found again at 35 s: back to the base interval.
    h.ax.setAttribute("/list", "AXRole", "AXList");
    h.scheduler.advance(10);
    // The search at 35 s succeeds, and polls follow each half second up to 40 s. That makes eleven
    // attached polls.
    EXPECT_EQ(recorder->stats().attachedPolls, 11);
}

TEST(SpeakerTimelineRecorder, SlowPollsBackOffAndVerySlowPollGivesUp)
{
    RecorderHarness h;
    // Every read moves the clock by 20 ms, so a poll now takes measurable time that grows with the
    // number of reads.
    h.ax.setOnRead([&](const AccessibleElement &) { h.clock.advance(0.02); });
    auto recorder = h.recorder();
    recorder->start(std::nullopt);
    h.scheduler.runPending();
    h.scheduler.advance(4.6);
    EXPECT_TRUE(recorder->stats().backedOff);
    EXPECT_EQ(recorder->stats().polls, 10);
    // Three more polls in three seconds: the interval is now the slow one of 1 second.
    h.scheduler.advance(3.0);
    EXPECT_EQ(recorder->stats().polls, 13);

    // At half a second per read, one poll is long enough for the recorder to stop for good instead
    // of backing off further.
    h.ax.setOnRead([&](const AccessibleElement &) { h.clock.advance(0.5); });
    h.scheduler.advance(1.0);
    EXPECT_EQ(recorder->stats().detachReason, QStringLiteral("slow_poll"));
    const SpeakerTimelineResult result = recorder->stop();
    EXPECT_TRUE(result.stats.p95Milliseconds.has_value());
    EXPECT_GT(*result.stats.p95Milliseconds, 50);
}

TEST(SpeakerTimelineRecorder, TargetNeedsTheMicrophoneAndTheHint)
{
    RecorderHarness h;
    h.withSlack = true;
    // Both processes share one tree, so only the process and the app tell their results apart.
    h.ax.setApplication(43, "/app");
    h.running.append({43, QStringLiteral("com.tinyspeck.slackmacgap")});
    h.holders = {42, 43};
    auto ambiguous = h.recorder();
    ambiguous->start(std::nullopt);
    h.scheduler.runPending();
    h.scheduler.advance(1.0);
    // Both apps hold the microphone and there is no hint, so the polls at 0, 0.5 and 1.0 s end
    // without a target.
    EXPECT_EQ(ambiguous->stop().stats.noTargetPolls, 3);

    auto hinted = h.recorder();
    hinted->start(SpeakerNamesApp::slack);
    h.scheduler.advance(1.0);
    // The first root read of the whole test is for 43, so the ambiguous recorder before it read no
    // tree at all.
    EXPECT_EQ(h.rootPids.value(0), 43);
    // The target loses the microphone: after the resolve interval nothing is read.
    h.holders = {};
    h.scheduler.advance(12);
    const SpeakerTimelineResult result = hinted->stop();
    EXPECT_GT(result.stats.noTargetPolls, 0);
    // Losing the target does not clear the app from the statistics, and the turns already recorded
    // are kept.
    EXPECT_EQ(result.stats.app, SpeakerNamesApp::slack);
    ASSERT_FALSE(result.turns.isEmpty());
    EXPECT_TRUE(result.turns.first().key.startsWith(QStringLiteral("slack|")));
}

TEST(SpeakerTimelineRecorder, HiddenWindowsAndBlockedVersions)
{
    RecorderHarness h;
    auto reader = RecorderHarness::appReader();
    reader.pausesWhenHidden = true;
    h.hidden = {42};
    auto hidden = h.recorder(reader);
    hidden->start(std::nullopt);
    h.scheduler.runPending();
    h.scheduler.advance(1.0);
    // The polls at 0, 0.5 and 1.0 s still run and are counted, but as hidden.
    EXPECT_EQ(hidden->stop().stats.hiddenPolls, 3);

    auto blockedReader = RecorderHarness::appReader();
    // The environment reports version 5.0, so this check turns the app down. Process 42 is still
    // in the hidden set, but this reader does not pause for that.
    blockedReader.allowsVersion
            = [](const std::optional<QString> &version) { return version == QStringLiteral("6.0"); };
    auto blocked = h.recorder(blockedReader);
    blocked->start(std::nullopt);
    h.scheduler.advance(1.0);
    EXPECT_EQ(blocked->stop().stats.versionBlocked, 3);
}

TEST(SpeakerTimelineRecorder, LargeTreeIsSearchedOverSeveralPolls)
{
    RecorderHarness h;
    // 600 panels before the participant list: more than one poll's share of reads.
    QStringList windowChildren;
    for (int i = 0; i < 600; ++i) {
        const QString path = QStringLiteral("/panel%1").arg(i);
        h.ax.addElement(path, {{"AXRole", "AXGroup"}});
        windowChildren.append(path);
    }
    windowChildren.prepend("/list"); // visited last: siblings are searched last first
    // Replaces the window from the harness, so that the list is now one child among 601.
    h.ax.addElement("/window", {{"AXRole", "AXWindow"}}, windowChildren);
    SpeakerTimelineRecorder::Tuning tuning;
    tuning.searchReadsPerPoll = 100;
    auto recorder = h.recorder({}, tuning);
    recorder->start(std::nullopt);
    h.scheduler.runPending();
    h.scheduler.advance(2.5);
    const SpeakerTimelineStats stats = recorder->stats();
    // The single root read shows that the search went on from where it stopped and did not start
    // again with each poll.
    EXPECT_EQ(h.rootReads, QList<double>{0});
    EXPECT_EQ(stats.detachReason, std::nullopt);
    // Each of the six polls from 0 to 2.5 s counts as a miss, since the list is not reached yet.
    // Their interval stays at half a second, unlike after a completed search that found nothing.
    EXPECT_EQ(stats.recipeMisses, 6);
    EXPECT_EQ(stats.attachedPolls, 0);
    h.scheduler.advance(1.0);
    // The search ends in the poll at 3.0 s, which reads the list at once, and the poll at 3.5 s is
    // the second one attached. Seen in both, Ann gets one turn.
    EXPECT_EQ(recorder->stats().attachedPolls, 2);
    EXPECT_EQ(recorder->stop().turns.size(), 1);
}

TEST(SpeakerTimelineRecorder, TuningFromConfiguration)
{
    // Gives the normal and the slow interval in seconds for a configured value in milliseconds.
    const auto tuning = [](std::optional<qint64> pollMs) {
        SpeakerNamesConfigModel config;
        config.poll_ms = pollMs;
        const auto t = SpeakerTimelineRecorder::Tuning::fromConfig(config);
        return std::pair{t.pollInterval, t.slowPollInterval};
    };
    // The default is 0.5 s, and configured values are clamped to 0.25 to 5 s. The slow interval is
    // twice the normal one but at least 1 s: 100 ms becomes 0.25 and 1.0, and 9000 ms becomes 5.0
    // and 10.0.
    EXPECT_EQ(tuning(std::nullopt), (std::pair{0.5, 1.0}));
    EXPECT_EQ(tuning(100), (std::pair{0.25, 1.0}));
    EXPECT_EQ(tuning(2000), (std::pair{2.0, 4.0}));
    EXPECT_EQ(tuning(9000), (std::pair{5.0, 10.0}));
    // The percentile is one of the given values, not a mean: for four values the median is the
    // third, 3, and not 2.5. Without values there is no percentile.
    EXPECT_EQ(speakerTimelinePercentile({1, 2, 3, 4}, 0.5), 3.0);
    EXPECT_EQ(speakerTimelinePercentile({}, 0.5), std::nullopt);
}
