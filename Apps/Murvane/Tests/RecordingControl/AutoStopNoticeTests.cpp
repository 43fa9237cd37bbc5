// A recording that the meeting's end stopped, recorded from the private sound server by the
// application's controller against the loopback backend: the countdown ran out unanswered, the log
// names the cause and the window says why the recording ended; a stop the person asked for says
// nothing of a meeting's end.
#include "../Recordings/RecordingsTestSupport.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/RecordingControl/SleepPreventer.h"

#include <MurvaneTestSupport/LogCapture.h>

using namespace murvane;
using namespace murvane::test;

namespace {

// Records with a real controller and model against the loopback server, then ends the recording in
// two ways and compares what the person and the log are told. SetUp replaces the countdown with
// one that runs out at once, so reporting a likely meeting end leads straight to the stop. Both
// tests wait for the recording state before they end it and for idle before they look at toasts
// and log lines. The tests need a sound server and are skipped without one.
class AutoStopNotice : public RecordingsBackendTest
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
        SleepPreventer::shared().end();
        model = makeModel();
        Recordings::RecordingController::Options options{
                .model = model.get(),
                .user = [] { return std::optional(Authorized::MurvaneUser::mockUser()); },
                .makeTranscriberManager
                = [] { return TranscriberManager::withDefaultProviders(TranscriptionProviderOption::speechAnalyzer); },
                .adjustConfig =
                        [](RecordingSessionConfig &config) {
                            config.chunkDuration = 3;
                            config.micVoiceProcessing = false;
                            config.loopbackEnabled = false;
                        }};
        // Nobody answers the countdown: it runs out, as for a person away from the screen.
        options.autoStop.showCountdown = [](const std::optional<QString> &, std::function<void()> onStop,
                                            std::function<void()>, double) { onStop(); };
        controller = Recordings::RecordingController::create(std::move(options));
        // Uploads by PUT and the closing "/audio/uploaded" request get an empty 200; every other
        // request is answered as a newly created recording. The narrow check has to come first, or
        // uploads would get the creation reply too.
        server.setFallback([&](const HttpRequest &request) {
            if (request.method == "PUT" || request.path.endsWith(QStringLiteral("/audio/uploaded")))
                return HttpReply::empty(200);
            return createdRecordingReply(server, QStringLiteral("rec-ended"));
        });
    }
    void TearDown() override
    {
        // A skipped SetUp returns before the controller is made, yet TearDown still runs, hence
        // the null check.
        if (controller)
            controller->tearDownAllSessions();
        SleepPreventer::shared().end();
    }

    // The controller is given this model as a raw pointer. Members are destroyed in reverse order,
    // so declaring the model first keeps it alive until the fixture has let go of the controller.
    std::unique_ptr<Recordings::Model> model;
    std::shared_ptr<Recordings::RecordingController> controller;
};

// Written out rather than looked up, so that a changed translation shows up as a failure in the
// test below.
const QString endedTitle = QStringLiteral("Recording stopped");
const QString endedMessage = QStringLiteral("The meeting seems to have ended");

bool saysTheMeetingEnded(const QList<RecordedToast> &toasts)
{
    // Title and message must match in the same toast; one with the right title but no message does
    // not count.
    return std::any_of(toasts.cbegin(), toasts.cend(), [](const RecordedToast &toast) {
        return toast.title == endedTitle && toast.message == std::optional(endedMessage);
    });
}

} // namespace

TEST_F(AutoStopNotice, AMeetingsEndStopsTheRecordingAndTheWindowSaysWhy)
{
    LogCapture log;
    controller->startRecordingMacOS(Authorized::RecordingType::general, {});
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::recording; }, 60000));
    EXPECT_EQ(localized("recording.auto_stop.stopped.title"), endedTitle);
    EXPECT_FALSE(saysTheMeetingEnded(toasts->toasts));

    // Skips the detection of a meeting's end and hands its verdict to the auto-stop directly. The
    // countdown from SetUp calls its stop callback at once, so only the stop itself remains to
    // wait for.
    controller->autoStop().meetingLikelyEnded(
            {AutoStopPolicy::Decision::armCountdown, AutoStopPolicy::Reason::scheduledEnd});
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::idle; }, 60000))
            << rawValue(model->state()).toStdString();
    EXPECT_TRUE(saysTheMeetingEnded(toasts->toasts)) << toasts->toasts.size() << " toasts";
    EXPECT_FALSE(log.texts().filter(QStringLiteral("Cause: the meeting ended (auto-stop)")).isEmpty())
            << log.texts().join(u'\n').toStdString();
    EXPECT_FALSE(log.texts().filter(QStringLiteral("Recording stopped: stop requested")).isEmpty());

    // Once stopped, a late countdown stops nothing and says nothing.
    const qsizetype shown = toasts->toasts.size();
    controller->autoStop().meetingLikelyEnded(
            {AutoStopPolicy::Decision::armCountdown, AutoStopPolicy::Reason::scheduledEnd});
    recordingsDrainEvents();
    // Comparing the number of toasts catches any new one, not just a second notice of the
    // meeting's end.
    EXPECT_EQ(toasts->toasts.size(), shown);
}

TEST_F(AutoStopNotice, APersonsStopSaysNothingOfAMeetingsEnd)
{
    LogCapture log;
    controller->startRecordingMacOS(Authorized::RecordingType::general, {});
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::recording; }, 60000));
    controller->stopRecording(QStringLiteral("main"));
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::idle; }, 60000));
    // A toast still queued when the state turns idle must get its chance to appear before its
    // absence means anything.
    recordingsDrainEvents();
    EXPECT_FALSE(saysTheMeetingEnded(toasts->toasts));
    // The filters are chained, so a single log entry has to carry both the placement given to
    // stopRecording and the user as the cause.
    EXPECT_FALSE(log.texts().filter(QStringLiteral("Placement: main")).filter(QStringLiteral("Cause: user")).isEmpty())
            << log.texts().join(u'\n').toStdString();
}
