// The speaker-names controller around a recording, with a stand-in recorder: the decision at the
// start, the live status, the report at the stop and the hand-over of the names.
#include "../../../../Packages/MurvaneAnalytics/Tests/AnalyticsTestSupport.h"
#include "../Recordings/RecordingsTestSupport.h"

#include "Murvane/RecordingControl/SpeakerNamesController.h"

#include "MurvaneMeetingKit/SpeakerNames/SpeakerNamesSessions.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneRecording/RecordingSession.h"
#include "MurvaneTestSupport/LogCapture.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;

namespace {

// A recorder that reports what the test sets.
class NamesFakeRecorder final : public SpeakerTimelineSource
{
public:
    // The recorder has no reading of its own. A test fills result between the start and the stop,
    // and this call hands a copy of it to the controller.
    SpeakerTimelineResult stop() override
    {
        ++stops;
        return result;
    }
    SpeakerTimelineResult result;
    // Empty before the start and also after a start without a hint, so only started tells whether
    // the recorder was started at all.
    std::optional<SpeakerNamesApp> startedWith;
    bool started = false;
    int stops = 0;
};

// Each session carries the fixed recording id rec-1, which the tests look for in tracked events.
// Separate sessions are told apart by sessionId() instead. The caller holds the returned pointer,
// and how long it does so matters to the tests of the stop.
std::shared_ptr<RecordingSession> namesSession(std::optional<ClientTranscriptionEngine> engine = std::nullopt,
                                               std::optional<QByteArray> calendar = std::nullopt)
{
    RecordingSession::Options options;
    options.uploader = std::make_shared<QuietRecordingUploader>();
    options.transcriptionEngine = engine;
    options.calendarMetadataJSON = std::move(calendar);
    std::shared_ptr<RecordingSession> session = RecordingSession::create(std::move(options));
    session->adoptRecordingId(QStringLiteral("rec-1"));
    return session;
}

// The platform entry is what SpeakerNamesController::platformHint reads to pick an application.
// The title is only there to make the object look like an ordinary calendar entry.
QByteArray namesCalendar(const QString &platform)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("title"), QStringLiteral("Sync")},
                                     {QStringLiteral("platform"), platform}})
            .toJson(QJsonDocument::Compact);
}

// The closures built by environment() capture the fixture and read its members when called, not
// when the controller is made. A test can therefore change liveStats or a flag under a running
// controller. Every controller must end before the fixture does, which holds because each test
// keeps its own on the stack.
class SpeakerNamesControllerTest : public testing::Test
{
protected:
    // Members are constructed before this body runs, so scopedPreferences already exists when the
    // toggle is written.
    SpeakerNamesControllerTest() { SpeakerNamesDefaults::setSpeakerNamesFromApps(true); }

    SpeakerNamesController::Environment environment()
    {
        SpeakerNamesController::Environment e;
        // An empty answer stands for a machine without a speaker-names configuration, where a
        // start leaves neither a log line nor an event.
        e.configuration = [this]() -> std::optional<std::pair<SpeakerNamesConfigModel, SpeakerTimelineRecorder::AppReaders>> {
            if (!configured)
                return std::nullopt;
            SpeakerTimelineRecorder::AppReaders readers;
            // The values can stay empty because makeRecorder below ignores them. The keys matter:
            // they are the applications that the start line lists, as in "reading slack, teams,
            // zoom".
            readers[SpeakerNamesApp::zoom] = {};
            readers[SpeakerNamesApp::teams] = {};
            readers[SpeakerNamesApp::slack] = {};
            return std::pair(SpeakerNamesConfigModel(), readers);
        };
        e.sandboxed = [this] { return sandboxed; };
        e.diarizationOn = [this] { return diarizationOn; };
        e.accessibilityGranted = [this] { return accessibility; };
        e.makeRecorder = [this](const SpeakerNamesConfigModel &, const SpeakerTimelineRecorder::AppReaders &,
                                const SpeakerTimelineRecorder::Tuning &) {
            // The fixture keeps a second owner, so a test can still inspect a recorder after the
            // controller has let go of it. The newest one is last.
            recorders.append(std::make_shared<NamesFakeRecorder>());
            return std::static_pointer_cast<SpeakerTimelineSource>(recorders.last());
        };
        e.startRecorder = [](SpeakerTimelineSource &recorder, std::optional<SpeakerNamesApp> hint) {
            // The cast needs no check at run time, since each recorder the controller gets was
            // made by makeRecorder above.
            auto &fake = static_cast<NamesFakeRecorder &>(recorder);
            fake.started = true;
            fake.startedWith = hint;
        };
        // Every recorder reports the same liveStats, whatever its own result holds. The live
        // status is fed from here, while the report at the stop takes its numbers from result.
        e.recorderStats = [this](const SpeakerTimelineSource &) { return liveStats; };
        // Title and message are joined with a bar so that a test can match the title alone by
        // including the bar in the prefix.
        e.showInfoToast = [this](const QString &title, const QString &message) { toasts.append(title + u'|' + message); };
        // Kept short so that the live-status test, which waits through several ticks, finishes
        // quickly.
        e.liveInterval = 0.02;
        return e;
    }

    QStringList events() const
    {
        QStringList found;
        for (const auto &call : tracker.tool->calls())
            found.append(call.properties.value(QStringLiteral("meta.info")).toString());
        return found;
    }
    // Needs at least one tracked call, because back() on an empty container is undefined. It also
    // returns an earlier event when nothing new was tracked, so callers in a loop compare the
    // count first.
    QVariantMap lastEvent() const { return tracker.tool->calls().back().properties; }
    // The speaker-names lines since the last mark.
    QStringList namesLines() const { return logs.texts().mid(logMark).filter(QStringLiteral("Speaker names: ")); }
    // Stores how many lines exist now, and namesLines() skips that many. With 5 lines captured so
    // far, the next check starts at the sixth.
    void markLogs() { logMark = logs.texts().size(); }

    // Declared before scopedPreferences, which refers to it. Members are destroyed in reverse
    // order, so the store outlives the scope that uses it.
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences{preferences};
    LogCapture logs;
    qsizetype logMark = 0;
    ScopedRecordingTracker tracker;
    // The four flags start at the values that let a reading begin, so a test only changes the
    // condition it is about.
    bool configured = true;
    bool sandboxed = false;
    bool diarizationOn = true;
    bool accessibility = true;
    SpeakerTimelineStats liveStats;
    QList<std::shared_ptr<NamesFakeRecorder>> recorders;
    QStringList toasts;
};

} // namespace

// Each row after the first spoils one condition, except the session-engine row, which also takes
// accessibility away. That row shows the order of the checks: the engine is reported as the
// reason, not the missing permission.
TEST_F(SpeakerNamesControllerTest, TheStartDecidesWhetherToRead)
{
    // Says where the openai engine is set: in the session's own options or in the settings of the
    // user passed to the start. Either one prevents the reading.
    enum class Engine { none, sessionOpenai, userOpenai };
    const struct
    {
        const char *name;
        bool configured, sandboxed, diarization, toggle, accessibility;
        Engine engine;
        std::optional<QString> line; // nothing: no line at all
        std::optional<QString> event;
    } cases[] = {
            {"all favourable", true, false, true, true, true, Engine::none,
             QStringLiteral("Speaker names: reading slack, teams, zoom"), QStringLiteral("Speaker Names Started")},
            {"not configured", false, false, true, true, true, Engine::none, std::nullopt, std::nullopt},
            {"sandboxed", true, true, true, true, true, Engine::none, std::nullopt, std::nullopt},
            {"diarization off", true, false, false, true, true, Engine::none, std::nullopt, std::nullopt},
            {"toggle off", true, false, true, false, true, Engine::none, std::nullopt, std::nullopt},
            {"no accessibility", true, false, true, true, false, Engine::none,
             QStringLiteral("Speaker names: not reading \u2014 permission_missing"),
             QStringLiteral("Speaker Names Unavailable")},
            {"the session's engine is openai, even without accessibility", true, false, true, true, false,
             Engine::sessionOpenai, QStringLiteral("Speaker names: not reading \u2014 unlabeled_engine"),
             QStringLiteral("Speaker Names Unavailable")},
            {"the user's server engine is openai", true, false, true, true, true, Engine::userOpenai,
             QStringLiteral("Speaker names: not reading \u2014 unlabeled_engine"),
             QStringLiteral("Speaker Names Unavailable")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        configured = c.configured;
        sandboxed = c.sandboxed;
        diarizationOn = c.diarization;
        accessibility = c.accessibility;
        SpeakerNamesDefaults::setSpeakerNamesFromApps(c.toggle);
        markLogs();
        // Log lines and tracked calls pile up over the rows, so each row measures from its own
        // starting point.
        const size_t before = tracker.tool->calls().size();
        SpeakerNamesController controller(environment());
        std::optional<Authorized::MurvaneUser> user = Authorized::MurvaneUser::mockUser();
        if (c.engine == Engine::userOpenai)
            user->settings.transcriptionEngine = Authorized::ServerTranscriptionEngine::openai;
        auto session = namesSession(c.engine == Engine::sessionOpenai ? std::optional(ClientTranscriptionEngine::openai)
                                                                      : std::nullopt);
        controller.recordingStarted(session, user);
        // A row without a line expects an empty list, so an unexpected speaker-names line fails
        // the test too.
        EXPECT_EQ(namesLines(), c.line ? QStringList{*c.line} : QStringList());
        const auto calls = tracker.tool->calls();
        // Must stop the test on a mismatch: with no new call, lastEvent() would show the event of
        // an earlier row.
        ASSERT_EQ(calls.size() - before, c.event ? 1u : 0u);
        if (c.event) {
            EXPECT_EQ(lastEvent().value(QStringLiteral("meta.info")), *c.event);
            EXPECT_EQ(lastEvent().value(QStringLiteral("recording_id")), QStringLiteral("rec-1"));
            EXPECT_EQ(lastEvent().value(QStringLiteral("feature")), QStringLiteral("speaker_names"));
        }
        // An empty optional never equals a string, so the rows without an event expect an inactive
        // session, as do the rows that report the names as unavailable.
        EXPECT_EQ(controller.sessions().isActive(session->sessionId()), c.event == u"Speaker Names Started");
        // Comes after the checks, so the event tracked by this stop is not counted for the row.
        // The next row takes a fresh count.
        controller.recordingStopped();
    }
}

TEST_F(SpeakerNamesControllerTest, AStartForTheSessionAlreadyReadIsIgnoredAndTheCalendarGivesTheHint)
{
    SpeakerNamesController controller(environment());
    auto session = namesSession(std::nullopt, namesCalendar(QStringLiteral("zoom")));
    controller.recordingStarted(session, std::nullopt);
    controller.recordingStarted(session, std::nullopt);
    EXPECT_EQ(events(), QStringList{"Speaker Names Started"});
    EXPECT_EQ(lastEvent().value(QStringLiteral("metadata")), QStringLiteral("zoom"));
    // One recorder after two starts shows that the repeated start returns before it makes another.
    ASSERT_EQ(recorders.size(), 1);
    EXPECT_TRUE(recorders[0]->started);
    EXPECT_EQ(recorders[0]->startedWith, SpeakerNamesApp::zoom);

    // Another session while this one is read: its recorder is dropped silently.
    controller.recordingStarted(namesSession(), std::nullopt);
    EXPECT_EQ(events().size(), 1);
    // This also proves that a second recorder was made: without one, last() would be the first
    // recorder, which was started.
    EXPECT_FALSE(recorders.last()->started);
    controller.recordingStopped();

    const struct
    {
        std::optional<QByteArray> json;
        std::optional<SpeakerNamesApp> hint;
    } hints[] = {{namesCalendar(QStringLiteral("teams")), SpeakerNamesApp::teams},
                 {namesCalendar(QStringLiteral("google")), std::nullopt},
                 {QByteArray("not json"), std::nullopt},
                 {std::nullopt, std::nullopt}};
    // Only a known platform yields a hint. An unlisted name, text that is not JSON and a missing
    // calendar all give nothing rather than an error.
    for (const auto &h : hints)
        EXPECT_EQ(SpeakerNamesController::platformHint(h.json), h.hint);
}

TEST_F(SpeakerNamesControllerTest, TheStopReportsTheReading)
{
    const auto stats = [](qint64 polls, qint64 attached, std::optional<SpeakerNamesApp> app) {
        SpeakerTimelineStats s;
        s.polls = polls;
        s.attachedPolls = attached;
        s.app = app;
        return s;
    };
    const struct
    {
        const char *name;
        SpeakerTimelineStats stats;
        QString line;
        // The event carries the exact fraction while the log line cuts it to whole percent: 7 of 9
        // is 0.777..., logged as 77% and not rounded to 78%. With no polls both are zero, so there
        // is no division by the poll count.
        double attachedFraction;
        std::optional<QString> missing;
    } cases[] = {
            {"no polls", stats(0, 0, std::nullopt), QStringLiteral("Speaker names: stopped \u2014 0 turns, attached 0%, detach none"),
             0.0, std::nullopt},
            {"7 of 9 attached to Zoom, no speaker", stats(9, 7, SpeakerNamesApp::zoom),
             QStringLiteral("Speaker names: stopped \u2014 0 turns, attached 77%, detach none"), 7.0 / 9.0,
             QStringLiteral("zoomNoSpeaker")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        markLogs();
        toasts.clear();
        SpeakerNamesController controller(environment());
        auto session = namesSession();
        controller.recordingStarted(session, std::nullopt);
        ASSERT_FALSE(recorders.isEmpty());
        // Set after the start, when the recorder exists, and before the stop, which copies it.
        recorders.last()->result.stats = c.stats;
        controller.recordingStopped();
        EXPECT_EQ(namesLines().filter(QStringLiteral("stopped")), QStringList{c.line});
        const QVariantMap finished = lastEvent();
        EXPECT_EQ(finished.value(QStringLiteral("meta.info")), QStringLiteral("Speaker Names Finished"));
        EXPECT_DOUBLE_EQ(finished.value(QStringLiteral("attached_frac")).toDouble(), c.attachedFraction);
        EXPECT_EQ(finished.value(QStringLiteral("recording_id")), QStringLiteral("rec-1"));
        // The result holds no turns and no anchor, so the event says so outright, whereas the
        // clock break and the missing reason are left out when there is nothing to tell.
        EXPECT_EQ(finished.value(QStringLiteral("anchored")), false);
        EXPECT_FALSE(finished.contains(QStringLiteral("clock_break_s")));
        EXPECT_EQ(finished.contains(QStringLiteral("missing")), c.missing.has_value());
        if (c.missing) {
            EXPECT_EQ(finished.value(QStringLiteral("missing")), *c.missing);
            EXPECT_EQ(finished.value(QStringLiteral("app")), QStringLiteral("zoom"));
            // Ends the test if no toast came, since the next line reads the first element.
            ASSERT_EQ(toasts.size(), 1);
            EXPECT_TRUE(toasts[0].startsWith(QStringLiteral("No speaker names from Zoom|"))) << toasts[0].toStdString();
        } else {
            EXPECT_TRUE(toasts.isEmpty());
        }
        // A second stop finds nothing to report.
        const size_t before = tracker.tool->calls().size();
        controller.recordingStopped();
        EXPECT_EQ(tracker.tool->calls().size(), before);
    }
}

TEST_F(SpeakerNamesControllerTest, ASessionReleasedBeforeTheStopGivesNoIdentifierOrTranscript)
{
    SpeakerNamesController controller(environment());
    // The temporary is the only pointer the test has to this session, and it dies at the end of
    // this statement. The controller must not keep the session alive, otherwise the finished event
    // would still carry rec-1.
    controller.recordingStarted(namesSession(), std::nullopt);
    controller.recordingStopped();
    ASSERT_EQ(events(), (QStringList{"Speaker Names Started", "Speaker Names Finished"}));
    EXPECT_FALSE(lastEvent().contains(QStringLiteral("recording_id")));
    EXPECT_EQ(lastEvent().value(QStringLiteral("anchored")), false);
}

TEST_F(SpeakerNamesControllerTest, TheLiveStatusNamesTheApplicationOnlyWhileItIsRead)
{
    // The status is shared by the whole process, so the test ends with the name cleared.
    SpeakerNamesLiveStatus &status = SpeakerNamesLiveStatus::shared();
    QSignalSpy changes(&status, &SpeakerNamesLiveStatus::readingAppNameChanged);
    SpeakerNamesController controller(environment());
    controller.recordingStarted(namesSession(), std::nullopt);
    liveStats.app = SpeakerNamesApp::teams;
    // The name depends on this count growing between ticks: 0 to 4 shows Teams, 4 to 4 removes it,
    // and 4 to 5 brings it back.
    liveStats.attachedPolls = 4;
    ASSERT_TRUE(waitFor([&] { return status.readingAppName() == QStringLiteral("Teams"); }));
    // No new attached polls: the name goes at the next tick.
    ASSERT_TRUE(waitFor([&] { return !status.readingAppName().has_value(); }));
    liveStats.attachedPolls = 5;
    ASSERT_TRUE(waitFor([&] { return status.readingAppName() == QStringLiteral("Teams"); }));
    controller.recordingStopped();
    // Checked without waiting, because the stop itself clears the name and does not leave it to
    // another tick.
    EXPECT_FALSE(status.readingAppName().has_value());
    const int seen = int(changes.size());
    status.setReadingAppName(std::nullopt);
    EXPECT_EQ(changes.size(), seen) << "an equal value notifies no one";
}

TEST_F(SpeakerNamesControllerTest, RelabelHandsOutAReadingOnce)
{
    SpeakerNamesController controller(environment());
    const QList<ClusterNameAssigner::Segment> segments{{QStringLiteral("speaker_0"), 0, 10}};
    // Never read: nothing and no event.
    EXPECT_FALSE(controller.relabel(QUuid::createUuid(), QStringLiteral("rec-0"), segments, QStringLiteral("Me")));
    // An unknown session is told apart from one that was read but whose result has been dropped,
    // which does track an event below.
    EXPECT_TRUE(events().isEmpty());

    // Four readings in a store of three: the first one's result is gone.
    QList<QUuid> ids;
    for (int i = 0; i < 4; ++i) {
        auto session = namesSession();
        // Readings are kept under the session id, which is why they can be asked for after the
        // session itself is gone at the end of each pass.
        ids.append(session->sessionId());
        controller.recordingStarted(session, std::nullopt);
        controller.recordingStopped();
    }
    const size_t before = tracker.tool->calls().size();
    EXPECT_FALSE(controller.relabel(ids[0], QStringLiteral("rec-first"), segments, QStringLiteral("Me")));
    ASSERT_EQ(tracker.tool->calls().size(), before + 1);
    EXPECT_EQ(lastEvent().value(QStringLiteral("meta.info")), QStringLiteral("Speaker Names Missing"));
    // The id comes from the argument of relabel, not from the session, whose recording id was
    // rec-1.
    EXPECT_EQ(lastEvent().value(QStringLiteral("recording_id")), QStringLiteral("rec-first"));

    // A kept reading without turns names nothing; asked again, it is gone and nothing is tracked.
    EXPECT_FALSE(controller.relabel(ids[3], QStringLiteral("rec-last"), segments, QStringLiteral("Me")));
    EXPECT_FALSE(controller.relabel(ids[3], QStringLiteral("rec-last"), segments, QStringLiteral("Me")));
    // Still one more than before, the missing event of the first reading, so neither request for
    // the last reading tracked anything.
    EXPECT_EQ(tracker.tool->calls().size(), before + 1);
}

TEST(SpeakerNamesTunings, TakenFromTheRemoteConfiguration)
{
    const auto config = [](std::optional<qint64> pollMs) {
        SpeakerNamesConfigModel c;
        c.poll_ms = pollMs;
        return c;
    };
    const struct
    {
        // Milliseconds become seconds held between 0.25 and 5.0, with 0.5 when unset. The slow
        // interval is twice the result but at least 1.0: 800 gives 0.8 and 1.6, while 100 is
        // raised to 0.25 and its slow value to 1.0 instead of 0.5.
        std::optional<qint64> pollMs;
        double poll, slow;
    } cases[] = {{100, 0.25, 1.0}, {20000, 5.0, 10.0}, {800, 0.8, 1.6}, {std::nullopt, 0.5, 1.0}};
    for (const auto &c : cases) {
        const SpeakerTimelineRecorder::Tuning tuning = SpeakerNamesController::tuning(config(c.pollMs));
        EXPECT_DOUBLE_EQ(tuning.pollInterval, c.poll) << c.pollMs.value_or(-1);
        EXPECT_DOUBLE_EQ(tuning.slowPollInterval, c.slow) << c.pollMs.value_or(-1);
        EXPECT_DOUBLE_EQ(tuning.resolveInterval, 10.0);
        EXPECT_EQ(tuning.nodeBudget, 2000);
    }
    SpeakerNamesConfigModel bounds;
    // Each value lies outside its range and is moved to the nearest bound: the margin of 0.5 up to
    // 1.0, the share of 1.7 down to 1.0 and the lead of -200 ms up to 0.
    bounds.min_margin = 0.5;
    bounds.min_share = 1.7;
    bounds.lead_compensation_ms = -200;
    const ClusterNameAssigner::Params low = SpeakerNamesController::params(bounds);
    EXPECT_DOUBLE_EQ(low.minMargin, 1.0);
    EXPECT_DOUBLE_EQ(low.minShare, 1.0);
    EXPECT_DOUBLE_EQ(low.leadCompensation, 0.0);
    // The upper bound of the lead: 9000 ms would be 9 seconds and is cut to 5.
    bounds.lead_compensation_ms = 9000;
    EXPECT_DOUBLE_EQ(SpeakerNamesController::params(bounds).leadCompensation, 5.0);
    EXPECT_DOUBLE_EQ(SpeakerNamesController::params({}).minNamedSpeechSeconds, 3.0);
}
