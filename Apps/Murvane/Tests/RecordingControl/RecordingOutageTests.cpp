// A backend out of reach for longer than the chunk uploads' retries last: the application's
// controller records from the private sound server, every chunk upload gives up, and the
// recording is not reported finished. At the next start, with the backend back, the stored
// full-audio upload sends the whole recording.
#include "../Recordings/RecordingsTestSupport.h"

#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/RecordingControl/SleepPreventer.h"

#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvaneRecording/UploadRecords.h"

#include <MurvaneTestSupport/AudioFiles.h>
#include <MurvaneTestSupport/HangGuard.h>

#include <QTemporaryDir>

using namespace murvane;
using namespace murvane::test;

namespace {

class RecordingOutage : public RecordingsBackendTest
{
};

} // namespace

TEST_F(RecordingOutage, AudioGivenUpInAnOutageReachesTheBackendAtTheNextStart)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    const QString recordingId = QStringLiteral("rec-outage");
    bool outage = true;
    QMap<int, QByteArray> chunks; // one per index, as the backend keeps them
    QList<QByteArray> fullAudio;
    int refusedChunkPosts = 0;
    server.setFallback([&](const HttpRequest &request) {
        if (request.method == "PUT") {
            if (outage)
                return HttpReply::json(503, errorBody(1000, "unavailable"));
            fullAudio.append(request.body);
            return HttpReply::empty(200);
        }
        if (request.path.endsWith(QStringLiteral("/audio/uploaded")))
            return HttpReply::empty(200);
        if (request.method == "POST" && request.path == QStringLiteral("/upload/chunk")) {
            if (outage) {
                ++refusedChunkPosts;
                return HttpReply::json(503, errorBody(1000, "unavailable"));
            }
            const QJsonObject json = QJsonDocument::fromJson(multipartPartsOf(request).value(
                                                                     QStringLiteral("MurvaneJsonBody")))
                                             .object();
            chunks.insert(json.value(QStringLiteral("index")).toInt(-1), request.body);
        }
        Authorized::MurvaneRecording recording = makeServerRecording(recordingId, QDateTime::currentDateTimeUtc(), 1);
        recording.uploadMediaLink = server.url(QStringLiteral("/upload/chunk")).toString();
        recording.uploadFullAudioLink = server.url(QStringLiteral("/upload/full")).toString();
        return HttpReply::json(200, recordingsEnvelope(recording.encode()));
    });

    SleepPreventer::shared().end();
    const auto user = [] {
        Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
        user.settings.audioRecordingRetention = Authorized::AudioRetention::sevenDays;
        return std::optional(user);
    };
    auto model = makeModel();
    auto controller = Recordings::RecordingController::create(
            {.model = model.get(),
             .user = user,
             .makeTranscriberManager
             = [] { return TranscriberManager::withDefaultProviders(TranscriptionProviderOption::speechAnalyzer); },
             .adjustConfig =
                     [](RecordingSessionConfig &config) {
                         // A small retry budget: the default one lasts about 24 minutes a chunk.
                         config.chunkDuration = 3;
                         config.maxChunkUploadRetries = 2;
                         config.chunkUploadRetryDelay = 0.1;
                         config.micVoiceProcessing = false;
                         config.loopbackEnabled = false;
                     }});
    QStringList finished;
    QStringList failed;
    QObject::connect(controller.get(), &Recordings::RecordingController::recordingFinished,
                     [&](const QString &id) { finished.append(id); });
    QObject::connect(controller.get(), &Recordings::RecordingController::recordingUploadFailed,
                     [&](const QString &id) { failed.append(id); });

    controller->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("main")});
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::recording; }, 60000));
    ASSERT_EQ(model->recordingSessions().size(), 1);
    const std::shared_ptr<RecordingSession> session = model->recordingSessions().first();
    // The marker stands from the start; two chunks give up while the recording runs.
    ASSERT_TRUE(recordingsWaitUntil([&] { return session->chunkUploadsGivenUp() >= 2; }, 120000));
    EXPECT_EQ(Recordings::loadInterruptedSessionMarkers().size(), 1);
    EXPECT_TRUE(toasts->toasts.isEmpty()) << "a chunk given up alone tells nobody yet";
    controller->stopRecording(QStringLiteral("main"));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !failed.isEmpty(); }, 120000));

    EXPECT_EQ(failed, QStringList{recordingId});
    EXPECT_TRUE(finished.isEmpty()) << "nothing is reported finished";
    EXPECT_FALSE(model->recentlyUploadedRecordings().contains(recordingId)) << "not shown as processing";
    const MurvaneModelsUI::Recording *shown = model->recordingList()->item(recordingId);
    ASSERT_NE(shown, nullptr) << "the recording stands in the list";
    EXPECT_EQ(shown->progress().bannerState(),
              Authorized::MurvaneRecording::RecordingProgress::BannerState::uploadFailed);
    EXPECT_FALSE(model->reportedUploadEndings().contains(QStringLiteral("finished:") + recordingId));
    EXPECT_TRUE(session->endedWithUploadFailure());
    EXPECT_FALSE(session->mediaUploadCompleted());
    EXPECT_TRUE(chunks.isEmpty());
    EXPECT_TRUE(fullAudio.isEmpty());
    EXPECT_GE(refusedChunkPosts, 2 * session->chunkUploadsGivenUp());
    ASSERT_EQ(toasts->toasts.size(), 1);
    EXPECT_EQ(toasts->toasts.first().style, Recordings::ToastStyle::failure);
    EXPECT_EQ(toasts->toasts.first().title, QStringLiteral("The recording could not be uploaded"));
    EXPECT_EQ(toasts->toasts.first().message,
              QStringLiteral("Its audio is kept on this computer and will be sent when Murvane can reach its "
                             "server again."));
    EXPECT_TRUE(Recordings::loadInterruptedSessionMarkers().isEmpty()) << "the stored upload takes over";
    const std::optional<PendingMediaUpload> pending = PendingMediaUploadStore(store).record(recordingId);
    ASSERT_TRUE(pending.has_value()) << "the full audio waits for the next start";
    ASSERT_TRUE(QFileInfo::exists(pending->audioFilePath))
            << pending->audioFilePath.toStdString() << " in "
            << QDir(QFileInfo(pending->audioFilePath).absolutePath() + QStringLiteral("/.."))
                       .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                       .join(QStringLiteral(", "))
                       .toStdString();
    const DecodedAudio kept = decodeAudioFile(pending->audioFilePath);
    ASSERT_TRUE(kept.ok()) << kept.error.toStdString();
    EXPECT_GT(kept.seconds(), 3.0);

    // The next start, with the backend back.
    outage = false;
    controller.reset();
    model.reset();
    auto restarted = makeModel();
    auto restartedController = Recordings::RecordingController::create({.model = restarted.get(), .user = user});
    QStringList outcomes;
    QObject::connect(restarted.get(), &Recordings::Model::pendingMediaUploadRetried,
                     [&](const QString &, const QString &outcome) { outcomes.append(outcome); });
    restarted->retryPendingMediaUploadIfNeeded();
    restarted->recoverInterruptedSessionsIfNeeded();
    ASSERT_TRUE(recordingsWaitUntil([&] { return !outcomes.isEmpty(); }, 60000));
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("completed")});
    ASSERT_EQ(fullAudio.size(), 1);
    EXPECT_NEAR(decodedSecondsOf(fullAudio.first()), kept.seconds(), 0.05) << "the whole recording went up";
    EXPECT_FALSE(PendingMediaUploadStore(store).record(recordingId).has_value());
    ASSERT_EQ(toasts->toasts.size(), 2);
    EXPECT_EQ(toasts->toasts.last().style, Recordings::ToastStyle::success);
    EXPECT_EQ(toasts->toasts.last().title, QStringLiteral("A recording's audio was sent"));

    // A later start has nothing left to send or say.
    restarted->retryPendingMediaUploadIfNeeded();
    restarted->recoverInterruptedSessionsIfNeeded();
    recordingsDrainEvents();
    EXPECT_EQ(fullAudio.size(), 1);
    EXPECT_EQ(toasts->toasts.size(), 2);
}
