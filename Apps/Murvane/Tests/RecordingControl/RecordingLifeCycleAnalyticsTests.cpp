// A recording's life as the analytics service receives it from the release tracker: recorded
// from the private sound server by the application's controller against the loopback backend,
// its start, the microphone engine, its stop and how its uploads ended; a create the backend
// refuses; a quit that leaves uploads behind; and a stop by the meeting's end, which the window
// explains (the countdown ran out unanswered), where a stop the person asked for says nothing of it.
#include "../../../../Packages/MurvaneAnalytics/Tests/AnalyticsTestSupport.h"
#include "../Recordings/RecordingsTestSupport.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/RecordingControl/SleepPreventer.h"

#include <MurvaneTestSupport/LogCapture.h>

using namespace murvane;
using namespace murvane::test;

namespace {

// Each test scripts the loopback server's replies, drives the controller, waits on the model's
// state or on `finished`, and only then reads the captured analytics, toasts and log. The waits
// matter because recording, uploading and reporting go on after the controller's calls return.
class RecordingLifeCycleAnalytics : public RecordingsBackendTest
{
protected:
    void SetUp() override
    {
        // The skip leaves SetUp at once and the test body does not run, but TearDown still does,
        // with `controller` null; hence the check there.
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
        // The preventer is shared by the whole process, so anything an earlier test left active is
        // ended before a new controller is built.
        SleepPreventer::shared().end();
        model = makeModel();
        // The controller gets a bare pointer to the model, so the model has to outlive it. The
        // member order sees to that.
        controller = Recordings::RecordingController::create(
                {.model = model.get(),
                 .user = [] { return std::optional(Authorized::MurvaneUser::mockUser()); },
                 .makeTranscriberManager
                 = [] { return TranscriberManager::withDefaultProviders(TranscriptionProviderOption::speechAnalyzer); },
                 .adjustConfig =
                         [](RecordingSessionConfig &config) {
                             // Short chunks make the first upload come soon after the start, which
                             // `waitForTheFirstChunk` depends on. The retry limit and the small
                             // delays let a refused create or chunk play out within the tests'
                             // waits.
                             config.chunkDuration = 3;
                             config.micVoiceProcessing = false;
                             config.loopbackEnabled = false;
                             config.maxRecordingCreationRetries = 1;
                             config.recordingCreationRetryDelay = 0.1;
                             config.chunkUploadRetryDelay = 0.2;
                         }});
        // Ids pile up here for the whole test, so a wait on `finished.contains(id)` is only
        // meaningful when every recording of that test has its own id.
        QObject::connect(controller.get(), &Recordings::RecordingController::recordingFinished,
                         [this](const QString &id) { finished.append(id); });
    }
    void TearDown() override
    {
        if (controller)
            controller->tearDownAllSessions();
        // The shared sleep preventer holds the fixture's system activity: let go while it lives.
        SleepPreventer::shared().end();
    }

    // The backend creates every recording as `id` and takes its audio.
    void answerCreatesWith(const QString &id)
    {
        // PUTs and the audio's "uploaded" notice get an empty 200; every other request, the chunk
        // POSTs included, gets the created-recording reply. `id` is captured by value because the
        // handler is called long after this method has returned.
        server.setFallback([this, id](const HttpRequest &request) {
            if (request.method == "PUT" || request.path.endsWith(QStringLiteral("/audio/uploaded")))
                return HttpReply::empty(200);
            return createdRecordingReply(server, id);
        });
    }

    // Waits until the first chunk was cut and sent: the capture runs.
    bool waitForTheFirstChunk()
    {
        // Any chunk POST the server has seen so far counts, whichever recording sent it and
        // whatever the reply was. It therefore also works where the backend answers chunks with
        // 503, but it could not tell a second recording's first chunk from an earlier one.
        return recordingsWaitUntil(
                [&] {
                    // One local list supplies both ends of the search, so the two iterators belong
                    // to the same snapshot while further requests come in.
                    const QList<HttpRequest> requests = server.requests();
                    return std::any_of(requests.cbegin(), requests.cend(), [](const HttpRequest &request) {
                        return request.method == "POST" && request.path == QLatin1String("/upload/chunk");
                    });
                },
                60000);
    }

    // One event of that text; its properties.
    QJsonObject only(const QString &info)
    {
        // A wrong count is an EXPECT, since ASSERT cannot be used in a function that returns a
        // value. With no event the caller gets an empty object, and its own checks then fail on
        // missing keys instead of `first()` being called on an empty list.
        const QList<LoopbackAnalytics::Event> found = analytics.withInfo(info);
        EXPECT_EQ(found.size(), 1) << info.toStdString() << ": " << analytics.infos().join(u',').toStdString();
        return found.isEmpty() ? QJsonObject() : found.first().properties;
    }

    // Members are destroyed in reverse order: the controller goes before the model it points to,
    // and both go before the analytics loopback.
    LoopbackAnalytics analytics;
    std::unique_ptr<Recordings::Model> model;
    std::shared_ptr<Recordings::RecordingController> controller;
    QStringList finished;
};

const QString endedTitle = QStringLiteral("Recording stopped");
const QString endedMessage = QStringLiteral("The meeting seems to have ended");

// Title and message must both match in the same toast; one without a message never counts.
bool saysTheMeetingEnded(const QList<RecordedToast> &toasts)
{
    return std::any_of(toasts.cbegin(), toasts.cend(), [](const RecordedToast &toast) {
        return toast.title == endedTitle && toast.message == std::optional(endedMessage);
    });
}

} // namespace

TEST_F(RecordingLifeCycleAnalytics, StartEngineStopAndTheEndOfTheUploads)
{
    const QString id = QStringLiteral("rec-life");
    // Capturing begins before the start, because the transcription line checked at the end is
    // logged while the recording is under way.
    LogCapture log;
    answerCreatesWith(id);
    controller->startRecordingMacOS(Authorized::RecordingType::general,
                                    {.placement = QStringLiteral("main"), .feature = QStringLiteral("home")});
    // The state is awaited first so that the session list has an entry for `first()`. The
    // backend's id is awaited separately, since the state alone does not show that the create was
    // answered.
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::recording; }, 60000));
    const std::shared_ptr<RecordingSession> session = model->recordingSessions().first();
    ASSERT_TRUE(recordingsWaitUntil([&] { return session->recordingId().has_value(); }, 60000));
    ASSERT_TRUE(waitForTheFirstChunk());
    controller->stopRecording();
    // The finish signal is the last thing awaited; the checks below need the upload event to have
    // been sent by then.
    ASSERT_TRUE(recordingsWaitUntil([&] { return finished.contains(id); }, 120000));

    const QJsonObject start = only(QStringLiteral("Start Recording"));
    EXPECT_EQ(start.value("feature").toString(), QStringLiteral("recording_start"));
    EXPECT_EQ(start.value("placement").toString(), QStringLiteral("main"));
    EXPECT_EQ(start.value("metadata").toString(), QStringLiteral("home"));
    EXPECT_EQ(start.value("transcriber_user_selection").toString(), QStringLiteral("speech_analyzer"));
    // The default is the opposite of the expected value, so a missing key fails too: without
    // "stealth" this reads true. The -1 for "chunks_lost" and the true for the two "lost" flags
    // below work the same way.
    EXPECT_FALSE(start.value("stealth").toBool(true));

    const QJsonObject engine = only(QStringLiteral("Mic Engine Started"));
    EXPECT_EQ(engine.value("recording_id").toString(), id);
    EXPECT_EQ(engine.value("mic_engine").toString(), QStringLiteral("capture_session"));
    // Only the key's presence is checked, as the route depends on the machine the test runs on.
    EXPECT_TRUE(engine.contains("output_route"));

    const QJsonObject stop = only(QStringLiteral("Stop Recording"));
    EXPECT_EQ(stop.value("recording_id").toString(), id);
    EXPECT_EQ(stop.value("action").toString(), QStringLiteral("stop"));
    EXPECT_GT(stop.value("duration").toDouble(), 0);
    EXPECT_FALSE(stop.contains("placement")) << "stopped from no visible place";

    const QJsonObject uploads = only(QStringLiteral("Recording Uploads Finished"));
    EXPECT_EQ(uploads.value("feature").toString(), QStringLiteral("audio_upload"));
    EXPECT_EQ(uploads.value("recording_id").toString(), id);
    EXPECT_EQ(uploads.value("chunks_lost").toInt(-1), 0);
    EXPECT_FALSE(uploads.value("final_chunk_lost").toBool(true));
    EXPECT_FALSE(uploads.value("media_lost").toBool(true));
    EXPECT_FALSE(uploads.contains("screen"));

    const QStringList infos = analytics.infos();
    EXPECT_TRUE(infos.contains(QStringLiteral("api_called:create_recording"))) << infos.join(u',').toStdString();
    EXPECT_LE(infos.count(QStringLiteral("api_called:upload_last_chunk")), 1) << "only the final chunk";
    // `indexOf` gives -1 for a missing text, which would pass as "earlier"; the `only` calls above
    // have already established that all three events are there.
    EXPECT_LT(infos.indexOf(QStringLiteral("Start Recording")), infos.indexOf(QStringLiteral("Stop Recording")));
    EXPECT_LT(infos.indexOf(QStringLiteral("Stop Recording")),
              infos.indexOf(QStringLiteral("Recording Uploads Finished")));

    // The log tells the full audio's way and which engine transcribed against the user's choice.
    const QStringList texts = log.texts();
    // Lines are matched by their beginning, so whatever follows the id or "engine=" is left open.
    const auto logged = [&](const QString &start) {
        return std::any_of(texts.cbegin(), texts.cend(), [&](const QString &text) { return text.startsWith(start); });
    };
    for (const QString &expected : QStringList{QStringLiteral("Persisting pending media upload for recording ") + id,
                                               QStringLiteral("Media upload completed for recording ") + id,
                                               QStringLiteral("Transcription started: engine=")}) {
        EXPECT_TRUE(logged(expected)) << "no line starting with \"" << expected.toStdString() << "\" among \""
                                      << texts.filter(QStringLiteral("ecording")).join(u'|').toStdString() << "\"";
    }
    const QStringList started = texts.filter(QStringLiteral("Transcription started: "));
    ASSERT_FALSE(started.isEmpty());
    // The user's choice is fixed by the fixture, while the value after "didFallback=" is not
    // checked, so the test holds whether or not another engine had to step in.
    EXPECT_TRUE(started.first().contains(QStringLiteral(", userSelection=speech_analyzer, didFallback=")))
            << started.first().toStdString();
}

TEST_F(RecordingLifeCycleAnalytics, ACreateTheBackendRefusesIsAFailedStart)
{
    server.setFallback(
            [](const HttpRequest &) { return HttpReply::json(500, errorBody(1000, "internal_server_error")); });
    controller->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("menubar")});
    // No session gets an id here, so the failure event itself is what the test waits for.
    ASSERT_TRUE(recordingsWaitUntil(
            [&] { return !analytics.withInfo(QStringLiteral("Start Recording Failed")).isEmpty(); }, 60000));
    const QJsonObject failed = only(QStringLiteral("Start Recording Failed"));
    EXPECT_EQ(failed.value("metadata").toString(), QStringLiteral("recording_creation_failed"));
    // The backend sends the number 1000 and the event must carry it as the string "1000";
    // `toString` on a JSON number would give an empty string.
    EXPECT_EQ(failed.value("error_code").toString(), QStringLiteral("1000"));
    EXPECT_EQ(failed.value("error_name").toString(), QStringLiteral("internal_server_error"));
    EXPECT_FALSE(failed.contains("recording_id"));
    // At least one, not exactly one, because the controller may retry a refused create.
    EXPECT_GE(analytics.infos().count(QStringLiteral("api_called:create_recording")), 1);
}

TEST_F(RecordingLifeCycleAnalytics, AQuitBeforeTheUploadsEndedIsReportedOnce)
{
    const QString id = QStringLiteral("rec-quit");
    server.setFallback([&](const HttpRequest &request) {
        // Only the create succeeds. Chunks and all other requests get 503, so the recording has an
        // id but its uploads cannot complete before the quit.
        if (request.path.endsWith(QStringLiteral("/recording/new")))
            return createdRecordingReply(server, id);
        return HttpReply::json(503, errorBody(1000, "unavailable"));
    });
    controller->startRecordingMacOS(Authorized::RecordingType::general, {});
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::recording; }, 60000));
    const std::shared_ptr<RecordingSession> session = model->recordingSessions().first();
    ASSERT_TRUE(recordingsWaitUntil([&] { return session->recordingId().has_value(); }, 60000));
    ASSERT_TRUE(waitForTheFirstChunk());
    // Two quit paths flush one after the other; `only` below fails if the second call reports the
    // same uploads again.
    controller->flushBeforeQuit(0.5, QStringLiteral("Quit"));
    controller->flushBeforeQuit(0.5, QStringLiteral("willTerminate"));

    const QJsonObject quit = only(QStringLiteral("Quit With Pending Uploads"));
    EXPECT_EQ(quit.value("recording_id").toString(), id);
    EXPECT_EQ(quit.value("feature").toString(), QStringLiteral("audio_upload"));
    // How many uploads are waiting depends on how many chunks were cut by then, so only the lower
    // bound is fixed.
    EXPECT_GE(quit.value("pending_uploads").toInt(), 1);
    EXPECT_EQ(quit.value("error_name").toString(), QStringLiteral("quit_with_pending_uploads"));
    EXPECT_EQ(quit.value("error").toString(), QStringLiteral("App quit before the recording's uploads finished"));
    // The 503 replies carried code 1000, but the event names the quit as its error and must not
    // pass on a backend code.
    EXPECT_FALSE(quit.contains("error_code"));
}

// The meeting's end stops the recording when nobody answers its countdown (a person away from the
// screen): the log names the cause and the window says why; a stop the person asked for says
// nothing of a meeting's end.
TEST_F(RecordingLifeCycleAnalytics, AMeetingsEndStopsTheRecordingAndTheWindowSaysWhy)
{
    // Ties the literal used by `saysTheMeetingEnded` to the localized text. If the wording
    // changed, the case expecting no such toast would otherwise pass for the wrong reason.
    EXPECT_EQ(localized("recording.auto_stop.stopped.title"), endedTitle);
    controller->setCountdownPresenter(
            [](const std::optional<QString> &, std::function<void()> onStop, std::function<void()>, double) { onStop(); },
            {});
    // Enters where the auto-stop policy's decision arrives: `armCountdown` leads to the presenter
    // above, whose `onStop` stops the recording.
    const auto meetingEnded = [&] {
        controller->autoStop().meetingLikelyEnded(
                {AutoStopPolicy::Decision::armCountdown, AutoStopPolicy::Reason::scheduledEnd});
    };
    const struct
    {
        const char *name;
        QString id;
        std::function<void()> stop;
        QString cause;
        bool told;
    } cases[] = {
            {"the meeting's end", QStringLiteral("rec-ended"), meetingEnded,
             QStringLiteral("Cause: the meeting ended (auto-stop)"), true},
            {"the person", QStringLiteral("rec-stopped"), [&] { controller->stopRecording(QStringLiteral("main")); },
             QStringLiteral("Placement: main"), false},
    };
    for (const auto &c : cases) {
        // A new capture for each case keeps the counts of exactly one stop line from including the
        // previous case's lines; the toasts are cleared for the same reason.
        LogCapture log;
        toasts->toasts.clear();
        answerCreatesWith(c.id);
        controller->startRecordingMacOS(Authorized::RecordingType::general, {});
        ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::recording; }, 60000)) << c.name;
        ASSERT_TRUE(recordingsWaitUntil([&] { return model->recordingSessions().first()->recordingId().has_value(); }))
                << c.name;
        c.stop();
        ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::idle; }, 60000))
                << c.name << ": " << rawValue(model->state()).toStdString();
        // Lets queued events run first, so that a toast still on its way is seen, or its absence
        // means something.
        recordingsDrainEvents();
        EXPECT_EQ(saysTheMeetingEnded(toasts->toasts), c.told) << c.name << ": " << toasts->toasts.size() << " toasts";
        const QStringList stops = log.texts().filter(QStringLiteral("Stop recording requested"));
        EXPECT_TRUE(stops.size() == 1 && stops.first().contains(c.cause)
                    && stops.first().contains(QStringLiteral("RecordingId: ") + c.id))
                << c.name << ":\n" << log.texts().join(u'\n').toStdString();
        EXPECT_EQ(log.texts().filter(QStringLiteral("Recording stopped: stop requested")).size(), 1) << c.name;
        // Once stopped, a late countdown stops nothing and says nothing.
        toasts->toasts.clear();
        // The recording is already idle here, in both cases, so the same signal that stopped the
        // first one must now have no visible effect.
        meetingEnded();
        recordingsDrainEvents();
        EXPECT_FALSE(saysTheMeetingEnded(toasts->toasts)) << c.name;
        // The uploads must end before the next case replaces the server's handler, or this
        // recording's remaining requests would be answered with the next case's id.
        ASSERT_TRUE(recordingsWaitUntil([&] { return finished.contains(c.id); }, 120000)) << c.name;
    }
}
