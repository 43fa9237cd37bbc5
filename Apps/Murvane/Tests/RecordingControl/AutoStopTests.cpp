// The automatic stop: its decisions on a fake clock, and a real microphone user (parecord on the
// private sound server) that ends, after which the countdown card shows and "keep recording"
// cancels it.
#include "../Support/WindowTestFixture.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/LogCapture.h"

#include "Murvane/RecordingControl/AutoStopController.h"
#include "Murvane/RecordingControl/AutoStopCountdown.h"

#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>
#include <QStandardPaths>
#include <QTest>

using namespace murvane;
using namespace murvane::test;
using Recordings::AutoStopController;
using Recordings::MeetingAppProbe;

namespace {

constexpr MeetingAppProbe autoStopHeld{true, true, false};
constexpr MeetingAppProbe autoStopGone{false, false, false};
constexpr MeetingAppProbe autoStopBrowserIdle{false, true, true};

} // namespace

class AutoStopTest : public WindowTest
{
protected:
    std::shared_ptr<AutoStopController> makeController(MeetingAppProbe atStart)
    {
        probe = atStart;
        AutoStopController::Environment environment;
        environment.probe = [this] { return probe; };
        environment.remoteEnabled = [this] { return remote; };
        environment.userEnabled = [this] { return user; };
        environment.maxDurationSeconds = [this] { return maxDuration; };
        environment.showCountdown = [this](const std::optional<QString> &, std::function<void()> stop,
                                           std::function<void()> cancel, double duration) {
            ++countdowns;
            countdownDuration = duration;
            onStop = std::move(stop);
            onCancel = std::move(cancel);
        };
        environment.hideCountdown = [this] { ++hides; };
        environment.stopRecording = [this] { ++stops; };
        environment.secondsSinceSpeech = [this]() -> std::optional<double> {
            if (!lastSpeech)
                return std::nullopt;
            return elapsed - *lastSpeech;
        };
        environment.recordingId = [] { return std::optional(QStringLiteral("rec-1")); };
        environment.sendMaxDurationWarning = [this](int minutes) { warnings.append(minutes); };
        // The desktop's notification server is the notifier's own test.
        environment.sendAutoStopNotification = [this](const std::optional<QString> &) { ++notifications; };
        environment.withdrawAutoStopNotification = [this] { ++withdrawals; };
        return AutoStopController::create(std::move(environment));
    }
    void arm(AutoStopController &controller, const std::optional<QDateTime> &end = {},
             const std::optional<QString> &title = {})
    {
        // The arming completes with the first probe's answer, and says so in the log.
        const auto armings = [&] { return log.texts().filter(QStringLiteral("Auto-stop armed")).size(); };
        const qsizetype before = armings();
        controller.recordingStarted(end, title);
        if (controller.isArmed()) {
            ASSERT_TRUE(waitFor([&] { return armings() > before; }));
        }
    }
    // Ticks every 5 s of fake time up to `seconds` after the start, with the current probe.
    void runUntil(AutoStopController &controller, double seconds)
    {
        while (elapsed + 5 <= seconds) {
            clock.advance(5);
            elapsed += 5;
            controller.tick(probe);
        }
    }
    QStringList autoStopInfos() const
    {
        QStringList infos;
        for (const QVariantMap &event : eventsNamed(QStringLiteral("app_recording")))
            infos.append(event.value(QStringLiteral("meta.info")).toString());
        return infos;
    }

    LogCapture log;
    MeetingAppProbe probe;
    int notifications = 0;
    int withdrawals = 0;
    bool remote = true;
    bool user = true;
    double maxDuration = 7200;
    std::optional<double> lastSpeech; // when the transcriber last heard words, seconds into the recording
    double elapsed = 0;
    int countdowns = 0;
    double countdownDuration = 0;
    int hides = 0;
    int stops = 0;
    QList<int> warnings;
    std::function<void()> onStop;
    std::function<void()> onCancel;
};

TEST_F(AutoStopTest, AMeetingAppThatLeavesIsOfferedAStopThatCanBeCancelledTwice)
{
    auto controller = makeController(autoStopHeld);
    arm(*controller, std::nullopt, QStringLiteral("Weekly sync"));
    ASSERT_TRUE(controller->hasWatcher());
    runUntil(*controller, 125);
    probe = autoStopGone;
    // Released at 130 s: offered 30 s later, not before.
    runUntil(*controller, 155);
    EXPECT_EQ(countdowns, 0);
    runUntil(*controller, 160);
    ASSERT_EQ(countdowns, 1);
    EXPECT_EQ(countdownDuration, 20);
    EXPECT_EQ(controller->lastReason(), AutoStopPolicy::Reason::appGone);
    const QVariantMap shown = eventsNamed(QStringLiteral("app_recording")).last();
    EXPECT_EQ(shown.value(QStringLiteral("meta.info")), QStringLiteral("Auto-Stop Countdown Shown"));
    EXPECT_EQ(shown.value(QStringLiteral("metadata")), QStringLiteral("app_gone"));
    EXPECT_EQ(shown.value(QStringLiteral("recording_id")), QStringLiteral("rec-1"));
    EXPECT_EQ(shown.value(QStringLiteral("feature")), QStringLiteral("recording_stop"));
    EXPECT_DOUBLE_EQ(shown.value(QStringLiteral("duration")).toDouble(), 160);

    // "Keep recording": the card closes, the cancel is tracked, nothing more for 600 s.
    controller->keepRecording();
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(autoStopInfos().last(), QStringLiteral("Auto-Stop Cancelled"));
    runUntil(*controller, 160 + 595);
    EXPECT_EQ(countdowns, 1);
    runUntil(*controller, 160 + 610);
    ASSERT_EQ(countdowns, 2);
    onCancel();
    runUntil(*controller, 3000);
    EXPECT_EQ(countdowns, 2) << "no offer after the second cancel";
    EXPECT_EQ(stops, 0);

    // A new recording starts afresh, and a countdown that runs out stops it.
    controller->stop();
    controller->keepRecording();
    EXPECT_EQ(hides, 1) << "ignored while disarmed";
    elapsed = 0;
    probe = autoStopHeld;
    arm(*controller);
    runUntil(*controller, 125);
    probe = autoStopGone;
    runUntil(*controller, 160);
    ASSERT_EQ(countdowns, 3);
    onStop();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(autoStopInfos().last(), QStringLiteral("Auto-Stop Fired"));
}

TEST_F(AutoStopTest, SwitchesBrowsersAndAdHocRecordings)
{
    struct Case
    {
        const char *name;
        bool remote;
        bool user;
        MeetingAppProbe atStart;
        std::optional<QDateTime> scheduledEnd;
        bool armed;
        bool watcher;
        // When the offer comes (seconds after the start), or never.
        std::optional<double> offeredAt;
        std::optional<AutoStopPolicy::Reason> reason;
    };
    const QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    const QList<Case> cases{
            {"remote switch off", false, true, autoStopHeld, {}, false, false, {}, {}},
            {"preference off", true, false, autoStopHeld, {}, true, true, {}, {}},
            {"ad hoc", true, true, autoStopGone, {}, true, false, {}, {}},
            {"calendar event only", true, true, autoStopGone, start.addSecs(300), true, true, 300,
             AutoStopPolicy::Reason::scheduledEnd},
            // An idle browser: offered once the release lasted 60 s after the 120 s minimum.
            {"browser tab", true, true, autoStopBrowserIdle, {}, true, true, 180,
             AutoStopPolicy::Reason::browserTabReleased},
    };
    for (const Case &c : cases) {
        clock.setNow(start);
        elapsed = 0;
        countdowns = 0;
        remote = c.remote;
        user = c.user;
        auto controller = makeController(c.atStart);
        arm(*controller, c.scheduledEnd);
        EXPECT_EQ(controller->isArmed(), c.armed) << c.name;
        EXPECT_EQ(controller->hasWatcher(), c.watcher) << c.name;
        if (!c.armed)
            continue;
        double offeredAt = 0;
        while (elapsed < 1200 && countdowns == 0) {
            runUntil(*controller, elapsed + 5);
            offeredAt = elapsed;
        }
        if (!c.offeredAt) {
            EXPECT_EQ(countdowns, 0) << c.name;
            continue;
        }
        ASSERT_EQ(countdowns, 1) << c.name;
        EXPECT_GE(offeredAt, *c.offeredAt) << c.name;
        EXPECT_LE(offeredAt, *c.offeredAt + 5) << c.name;
        EXPECT_EQ(controller->lastReason(), c.reason) << c.name;
    }
}

// An idle browser anywhere on the desktop, or a calendar event that ran over, says the meeting
// ended; people still speaking say it did not: the meeting's end is judged only once the
// transcriber heard no words for 30 s, and from then on as for a meeting that just released the
// microphone. Sound that makes no words (music, typing, a fan) holds nothing off. The log says why
// the offer waits.
TEST_F(AutoStopTest, NoStopIsOfferedWhileSpeechGoesOn)
{
    const QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    struct Case
    {
        const char *name;
        MeetingAppProbe probe;
        std::optional<QDateTime> scheduledEnd;
        AutoStopPolicy::Reason reason;
    };
    const QList<Case> cases{
            {"browser tab", autoStopBrowserIdle, {}, AutoStopPolicy::Reason::browserTabReleased},
            {"calendar event", autoStopGone, start.addSecs(200), AutoStopPolicy::Reason::scheduledEnd},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clock.setNow(start);
        elapsed = 0;
        countdowns = 0;
        stops = 0;
        auto controller = makeController(c.probe);
        arm(*controller, c.scheduledEnd);
        ASSERT_TRUE(controller->hasWatcher());
        const qsizetype waitsBefore = log.texts().filter(QStringLiteral("the offer waits")).size();
        // Words up to 400 s into the recording.
        while (elapsed < 400) {
            lastSpeech = elapsed;
            runUntil(*controller, elapsed + 5);
        }
        lastSpeech = 400;
        EXPECT_EQ(countdowns, 0) << "offered while people speak";
        EXPECT_EQ(log.texts().filter(QStringLiteral("the offer waits")).size(), waitsBefore + 1)
                << "the wait is told once, when it begins";
        runUntil(*controller, 425);
        EXPECT_EQ(countdowns, 0) << "offered before 30 s without words";
        while (elapsed < 600 && countdowns == 0)
            runUntil(*controller, elapsed + 5);
        ASSERT_EQ(countdowns, 1);
        EXPECT_LE(elapsed, 400 + 30 + 60 + 5);
        EXPECT_EQ(controller->lastReason(), c.reason);
        EXPECT_EQ(stops, 0);
    }
    // Sound the whole time but no words: offered as if the room were quiet.
    clock.setNow(start);
    elapsed = 0;
    countdowns = 0;
    lastSpeech.reset();
    auto controller = makeController(autoStopBrowserIdle);
    arm(*controller);
    while (elapsed < 600 && countdowns == 0)
        runUntil(*controller, elapsed + 5);
    EXPECT_EQ(countdowns, 1) << "sound without words held the offer off";
    EXPECT_LE(elapsed, 120 + 60 + 10);
}

// Where the transcriber's words end, in the recording's time: the latest end of any segment with
// words, from its end time or else its start and length, on either channel.
TEST(AutoStopSpeech, SecondsSinceTheLastWords)
{
    const auto segment = [](const char *text, double timestamp, double duration, std::optional<double> end,
                            AudioChannel channel = AudioChannel::microphone) {
        TranscriptSegment made;
        made.text = QString::fromUtf8(text);
        made.timestamp = timestamp;
        made.duration = duration;
        made.endTime = end;
        made.channel = channel;
        return made;
    };
    const struct
    {
        const char *name;
        QList<TranscriptSegment> segments;
        double now;
        std::optional<double> expected;
    } cases[] = {
            {"nothing heard", {}, 100, std::nullopt},
            {"start and length", {segment("Hello", 40, 5, std::nullopt)}, 100, 55},
            {"end time first", {segment("Hello", 40, 5, 50)}, 100, 50},
            {"the latest of both channels",
             {segment("Late", 90, 2, std::nullopt, AudioChannel::system), segment("Early", 10, 2, std::nullopt)},
             100, 8},
            {"a segment without words", {segment("Hello", 40, 5, std::nullopt), segment("  ", 90, 5, std::nullopt)}, 100, 55},
            {"words reported past now", {segment("Hello", 95, 10, std::nullopt)}, 100, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AutoStopController::secondsSinceSpeech(c.segments, c.now), c.expected);
    }
}

TEST_F(AutoStopTest, WarnsOnceTwoMinutesBeforeTheLongestRecording)
{
    struct Case
    {
        double max;
        bool user;
        std::optional<double> warnedAt;
        int minutes;
    };
    const QList<Case> cases{{7200, true, 7080, 2}, {7200, false, {}, 0}, {120, true, {}, 0}, {125, true, 5, 2}};
    for (const Case &c : cases) {
        elapsed = 0;
        warnings.clear();
        maxDuration = c.max;
        user = c.user;
        auto controller = makeController(autoStopGone);
        arm(*controller);
        ASSERT_FALSE(controller->hasWatcher());
        runUntil(*controller, c.warnedAt ? *c.warnedAt - 5 : 8000);
        if (!c.warnedAt) {
            EXPECT_TRUE(warnings.isEmpty()) << c.max;
            continue;
        }
        EXPECT_TRUE(warnings.isEmpty()) << c.max;
        runUntil(*controller, *c.warnedAt + 300);
        EXPECT_EQ(warnings, QList<int>{c.minutes}) << c.max;
        EXPECT_EQ(autoStopInfos().last(), QStringLiteral("Max Duration Warning Shown")) << c.max;
    }
    // 115 s left rounds to one minute; the notification never says fewer than one.
    elapsed = 0;
    warnings.clear();
    user = true;
    maxDuration = 7200;
    auto controller = makeController(autoStopGone);
    arm(*controller);
    clock.advance(7085);
    controller->tick(probe);
    EXPECT_EQ(warnings, QList<int>{1});
}

// The real desktop: parecord on the private sound server stands in for the meeting application
// holding the microphone. It ends; the countdown card shows; "keep recording" cancels it.
TEST_F(AutoStopTest, AMicrophoneUserThatEndsBringsUpTheCountdownCard)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    if (QStandardPaths::findExecutable(QStringLiteral("parecord")).isEmpty())
        GTEST_SKIP() << "parecord is missing";
    QProcess meetingApp;
    meetingApp.start(QStringLiteral("parecord"), {QStringLiteral("--raw"), QStringLiteral("/dev/null")});
    ASSERT_TRUE(test::waitForStarted(meetingApp));
    const qint32 meetingPid = qint32(meetingApp.processId());
    const auto realProbe = [meetingPid] {
        return AutoStopController::probeMeetingApps(
                [meetingPid](qint32 pid) { return pid == meetingPid ? std::optional(false) : std::nullopt; });
    };
    // The sound server is asked off the GUI thread, as the controller does.
    const auto probeOffTheGuiThread = [&] { return QtConcurrent::run(realProbe).result(); };
    // The sound server lists the capture once parecord has connected.
    ASSERT_TRUE(waitFor([&] { return probeOffTheGuiThread().meetingAppHoldsMic; }));

    std::unique_ptr<Copilot::AutoStopCountdown> card;
    AutoStopController::Environment environment;
    environment.probe = realProbe;
    environment.remoteEnabled = [] { return true; };
    environment.userEnabled = [] { return true; };
    environment.showCountdown = [&](const std::optional<QString> &title, std::function<void()> stop,
                                    std::function<void()> cancel, double duration) {
        card = std::make_unique<Copilot::AutoStopCountdown>(title, duration, std::move(stop), std::move(cancel));
        card->show();
    };
    environment.hideCountdown = [&] { card->hide(); };
    int stops = 0;
    environment.stopRecording = [&] { ++stops; };
    // The desktop notification is the notifier's own test; here the card is.
    environment.sendAutoStopNotification = [](const std::optional<QString> &) {};
    environment.withdrawAutoStopNotification = [] {};
    auto controller = AutoStopController::create(std::move(environment));
    arm(*controller, std::nullopt, QStringLiteral("Design review"));
    ASSERT_TRUE(controller->hasWatcher());
    ASSERT_TRUE(controller->meetingAppHoldsMic());
    clock.advance(125);

    meetingApp.terminate();
    ASSERT_TRUE(test::waitForFinished(meetingApp));
    // Ticks (probe off the GUI thread) until the watcher has seen the release for 30 s.
    bool released = false;
    ASSERT_TRUE(waitFor([&] {
        if (card)
            return true;
        if (!released) {
            released = !probeOffTheGuiThread().anyMeetingAppRunning;
            return false;
        }
        clock.advance(5);
        controller->tickNow();
        QCoreApplication::processEvents();
        return card != nullptr;
    }));
    EXPECT_EQ(controller->lastReason(), AutoStopPolicy::Reason::appGone);
    card->pauseCountdown();
    renderWidget(*card, QStringLiteral("auto-stop-countdown-after-parecord"));
    EXPECT_TRUE(card->isVisible());

    controller->keepRecording();
    EXPECT_FALSE(card->isVisible()) << "keep recording closes the card";
    EXPECT_FALSE(card->isFinished()) << "closed without either action";
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(autoStopInfos().last(), QStringLiteral("Auto-Stop Cancelled"));
}
