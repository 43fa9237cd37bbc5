// The rule-based reader and the recorder over real AT-SPI: a Qt window under Xvfb, read through the
// accessibility bus of at-spi2-core.
#include "AtSpiSession.h"

#include "MurvaneMeetingKit/SpeakerNames/SpeakerTimelineRecorder.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace murvane;

namespace {

// Rules that fit the test window: the container is looked for as a filler and then a panel, each
// label in it is a participant, and its title gives the name. The speaking pattern is anchored at
// both ends, so a longer text that merely contains the word does not match.
std::optional<RuleBasedAXReader> fixtureReader()
{
    const auto rules = AXReaderRules::decode(json::Decoder::parse(R"({
        "signal": "per_participant",
        "container": [{"role": "AXFiller"}, {"role": "AXPanel"}],
        "participant": {"role": "AXLabel"},
        "name_attributes": ["title"],
        "speaking_pattern": "^speaking$"})"));
    return RuleBasedAXReader::make(SpeakerNamesApp::zoom, rules, {}, {});
}

} // namespace

// By default the words of an AT-SPI role are capitalised and joined behind "AX". Text roles are
// the exception: "entry" and "password text" both become AXTextField, and "text" becomes
// AXTextArea, so rules can use those names here too.
TEST(AtSpiAccessibility, RoleNames)
{
    EXPECT_EQ(AtSpiAccessibility::roleName(QStringLiteral("list item")), QStringLiteral("AXListItem"));
    EXPECT_EQ(AtSpiAccessibility::roleName(QStringLiteral("push button")), QStringLiteral("AXPushButton"));
    EXPECT_EQ(AtSpiAccessibility::roleName(QStringLiteral("entry")), QStringLiteral("AXTextField"));
    EXPECT_EQ(AtSpiAccessibility::roleName(QStringLiteral("password text")), QStringLiteral("AXTextField"));
    EXPECT_EQ(AtSpiAccessibility::roleName(QStringLiteral("text")), QStringLiteral("AXTextArea"));
}

// Takes the whole path from a real window through the bus, live nodes and rules to a sample, first
// with nobody speaking and then with one speaker.
TEST(AtSpiAccessibility, ReaderReadsAParticipantWindow)
{
    test::AtSpiSession session;
    // A machine without the needed programs skips the test. Once they are present, a session that
    // does not start is a failure and prints its log.
    if (const QString missing = session.unavailable(); !missing.isEmpty())
        GTEST_SKIP() << qPrintable(missing);
    // The labels cover a role suffix to strip, an emoji to strip, and the user's own entry, which
    // leaves no name.
    ASSERT_TRUE(session.start(
            {QStringLiteral("Ann Lee (Host)"), QStringLiteral("Bob Stone \U0001F3A4"), QStringLiteral("Me")}))
            << qPrintable(session.log());

    AtSpiAccessibility ax;
    ax.setMessagingTimeout(2.0);
    const std::optional<AccessibleElement> application = session.waitForApplication(ax);
    ASSERT_TRUE(application) << qPrintable(session.log());

    // The budget is shared by the whole walk. The failure check further down shows that neither
    // the limit nor a timeout cut the walk short, which could otherwise pass for a window with
    // fewer participants.
    auto budget = std::make_shared<AXReadBudget>(2000);
    const auto root = LiveAXNode::make(*application, budget, ax);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->role(), QStringLiteral("AXApplication"));
    const auto reader = fixtureReader();
    ASSERT_TRUE(reader);
    const AXNodePtr container = reader->findContainer(root);
    ASSERT_TRUE(container) << "reads " << budget->reads;
    EXPECT_EQ(container->title(), QStringLiteral("Participants"));
    auto sample = reader->sample(container);
    ASSERT_TRUE(sample);
    // A participant with a name is keyed by the cleaned name in lower case, so "Ann Lee (Host)"
    // becomes "name:ann lee". The self entry has no name, so its key comes from the raw label. The
    // two flags are self and ambiguous.
    const SpeakerTimeline::Participants expected{
            {"name:ann lee", {QStringLiteral("Ann Lee"), false, false}},
            {"name:bob stone", {QStringLiteral("Bob Stone"), false, false}},
            {"raw:me", {std::nullopt, true, false}},
    };
    EXPECT_EQ(sample->participants, expected);
    EXPECT_TRUE(sample->speaking.isEmpty());
    EXPECT_FALSE(budget->failure);

    // The index counts from zero, so 1 is Bob Stone. The command returns after the window has
    // confirmed it, so the next read sees the new state.
    ASSERT_TRUE(session.command("speak 1"));
    // The container keeps the values it has already read; sampling it again without a refresh
    // could miss the change.
    const AXNodePtr refreshed = container->refreshed();
    ASSERT_TRUE(refreshed);
    sample = reader->sample(refreshed);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->speaking, QSet<QString>{"name:bob stone"});

    // A process that shows no accessible application has no element.
    EXPECT_FALSE(ax.applicationElement(qint32(QCoreApplication::applicationPid())));
}

// Runs the recorder on its own poll thread against the real window and checks that one stretch of
// speech becomes one turn.
TEST(AtSpiAccessibility, RecorderFollowsTheSpeaker)
{
    test::AtSpiSession session;
    if (const QString missing = session.unavailable(); !missing.isEmpty())
        GTEST_SKIP() << qPrintable(missing);
    ASSERT_TRUE(session.start({QStringLiteral("Ann Lee"), QStringLiteral("Bob Stone")})) << qPrintable(session.log());
    // The window must be in the registry before recording starts, or the first polls would find no
    // application to attach to.
    ASSERT_TRUE(session.waitForApplication(AccessibilityService::shared())) << qPrintable(session.log());

    const qint32 pid = session.pid();
    // The test window stands in for Zoom: its process is reported under Zoom's identifier and as
    // the one holding the microphone.
    auto environment = SpeakerTimelineRecorder::Environment::live({
            .runningApps =
                    [pid] {
                        return QList<MeetingAppTargetResolver::RunningApp>{{pid, QStringLiteral("us.zoom.Zoom")}};
                    },
            .micHolders = [pid] { return std::function<bool(qint32)>([pid](qint32 p) { return p == pid; }); },
    });
    SpeakerTimelineRecorder::AppReaders readers{
            {SpeakerNamesApp::zoom, {std::make_shared<RuleBasedAXReader>(*fixtureReader()), nullptr, false}}};
    SpeakerTimelineRecorder::Tuning tuning;
    tuning.pollInterval = 0.1;
    tuning.slowPollInterval = 0.5;
    auto recorder = SpeakerTimelineRecorder::create(
            readers, environment, tuning,
            std::make_shared<ThreadPollQueue>(QStringLiteral("murvane.speakerNames.test")));
    // Speech begins before the recorder does, so the first successful poll can already open the
    // turn.
    ASSERT_TRUE(session.command("speak 0"));
    recorder->start(std::nullopt);
    QThread::msleep(1200);
    // No label has index -1, so nobody speaks from here on. The pause that follows gives the
    // recorder time to close the turn by itself before stop() is called.
    ASSERT_TRUE(session.command("speak -1"));
    QThread::msleep(1500);
    const SpeakerTimelineResult result = recorder->stop();
    // The two pauses last 2.7 s, far more than six polls need at this interval, so a slow machine
    // still passes.
    EXPECT_GT(result.stats.attachedPolls, 5) << result.stats.polls;
    EXPECT_EQ(result.stats.detachReason, std::nullopt);
    ASSERT_EQ(result.turns.size(), 1);
    // Recorder keys put the application in front of the reader's key, so equal names in two
    // applications stay apart.
    EXPECT_EQ(result.turns.first().key, QStringLiteral("zoom|name:ann lee"));
    // About 1.2 s were spoken. The lower bound leaves room for a late first poll and for the time
    // between polls.
    EXPECT_GT(result.turns.first().end - result.turns.first().start, 0.8);
    // Bob never spoke and has no turn, but is still listed as a participant.
    EXPECT_EQ(result.participants.at("zoom|name:bob stone").name, QStringLiteral("Bob Stone"));
}
