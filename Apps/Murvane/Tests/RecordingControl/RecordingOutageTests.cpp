// A backend out of reach for longer than the chunk uploads' retries last: the application's
// controller records from the private sound server, every chunk upload gives up, and the
// recording is not reported finished. At the next start, with the backend back, the stored
// full-audio upload sends the whole recording.
#include "KeptAudioRecordings.h"

#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/RecordingControl/SleepPreventer.h"
#include "Murvane/AppServices/RecordingPreferences.h"

#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvanePlatform/AudioCapture/AudioFileWriter.h"
#include "MurvaneRecording/RecordingCreates.h"
#include "MurvaneRecording/RecordingDirectories.h"
#include "MurvaneRecording/UploadRecords.h"

#include <MurvaneTestSupport/AudioFiles.h>
#include <MurvaneTestSupport/HangGuard.h>
#include <MurvaneTestSupport/LogCapture.h>

#include <QTemporaryDir>

using namespace murvane;
using namespace murvane::test;

namespace {

class RecordingOutage : public RecordingsBackendTest
{
};

// Records from the microphone alone, in chunks of 3 s, with the retry budgets the test gives.
std::shared_ptr<Recordings::RecordingController> recordingController(Recordings::Model *model,
                                                                     std::function<void(RecordingSessionConfig &)> adjust)
{
    return keptAudioController(model, [adjust](RecordingSessionConfig &config) {
        config.chunkDuration = 3;
        config.micVoiceProcessing = false;
        config.loopbackEnabled = false;
        adjust(config);
    });
}

} // namespace

TEST_F(RecordingOutage, AudioGivenUpInAnOutageReachesTheBackendAtTheNextStart)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    LogCapture log;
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
        return createdRecordingReply(server, recordingId);
    });

    SleepPreventer::shared().end();
    auto model = makeModel();
    auto controller = recordingController(model.get(), [](RecordingSessionConfig &config) {
        // A small retry budget: the default one lasts about 24 minutes a chunk.
        config.maxChunkUploadRetries = 2;
        config.chunkUploadRetryDelay = 0.1;
    });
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
    EXPECT_TRUE(chunks.isEmpty());
    EXPECT_TRUE(fullAudio.isEmpty()) << "no full audio went up";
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
    // The stored upload followed the session folder, which now carries the recording id.
    EXPECT_EQ(QFileInfo(pending->audioFilePath).dir().dirName(), recordingId) << pending->audioFilePath.toStdString();
    EXPECT_EQ(
            log.texts().filter(QStringLiteral("Updated pending media upload path after directory finalization")).size(),
            1)
            << log.texts().filter(QStringLiteral("ending")).join(u'|').toStdString();
    const DecodedAudio kept = decodeAudioFile(pending->audioFilePath);
    ASSERT_TRUE(kept.ok()) << kept.error.toStdString();
    EXPECT_GT(kept.seconds(), 3.0);

    // The next start, with the backend back.
    outage = false;
    controller.reset();
    model.reset();
    auto restarted = makeModel();
    auto restartedController = Recordings::RecordingController::create({.model = restarted.get(), .user = userKeepingAudio});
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
    ASSERT_TRUE(recordingsWaitUntil([&] { return toasts->toasts.size() >= 2; }, 60000));
    recordingsDrainEvents();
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

namespace {

// How many creates the session may try: fewer than the recording lasts (the create gives up while
// it records) or more than the test runs (it still retries after the stop).
class RecordingOutageRefusedCreate : public RecordingsBackendTest, public ::testing::WithParamInterface<int>
{
};

} // namespace

TEST_P(RecordingOutageRefusedCreate, RecordingTheBackendNeverCreatesIsKeptOnceAndSentAtTheNextStart)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    const QString recordingId = QStringLiteral("rec-created-later");
    bool refusing = true;
    int refusedCreates = 0;
    int creates = 0;
    QList<QByteArray> fullAudio;
    int chunkPosts = 0;
    server.setFallback([&](const HttpRequest &request) {
        if (request.method == "POST" && request.path.endsWith(QStringLiteral("/recording/new"))) {
            if (refusing) {
                ++refusedCreates;
                return HttpReply::json(503, errorBody(1000, "unavailable"));
            }
            ++creates;
        }
        if (request.method == "PUT") {
            fullAudio.append(request.body);
            return HttpReply::empty(200);
        }
        if (request.path.endsWith(QStringLiteral("/audio/uploaded")))
            return HttpReply::empty(200);
        if (request.method == "POST" && request.path == QStringLiteral("/upload/chunk"))
            ++chunkPosts;
        return createdRecordingReply(server, recordingId);
    });

    SleepPreventer::shared().end();
    RecordingPreferences::saveMeetingsLocally().setValue(true);
    QTemporaryDir localFolder;
    ASSERT_TRUE(localFolder.isValid());
    RecordingPreferences::localRecordingsFolderPath().setValue(localFolder.path());
    const auto localCopies = [&] {
        return QDir(localFolder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    };
    const int createBudget = GetParam();
    auto model = makeModel();
    auto controller = recordingController(model.get(), [createBudget](RecordingSessionConfig &config) {
        config.maxRecordingCreationRetries = createBudget;
        config.recordingCreationRetryDelay = 0.1;
    });

    controller->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("main")});
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::recording; }, 60000));
    const std::shared_ptr<RecordingSession> session = model->recordingSessions().first();
    const QString sessionId = session->sessionId().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(recordingsWaitUntil([&] { return refusedCreates >= 2 && session->recordingDuration() > 4; }, 120000));
    EXPECT_TRUE(toasts->toasts.isEmpty()) << "a refused create tells nobody while the recording runs";
    controller->stopRecording(QStringLiteral("main"));

    // Told at once, without waiting for the create's retries to end.
    ASSERT_TRUE(recordingsWaitUntil([&] { return !toasts->toasts.isEmpty(); }, 60000));
    ASSERT_EQ(toasts->toasts.size(), 1);
    EXPECT_EQ(toasts->toasts.first().title, QStringLiteral("The recording is kept on this computer"));
    EXPECT_TRUE(toasts->toasts.first().message.value_or(QString()).contains(localFolder.path()))
            << toasts->toasts.first().message.value_or(QString()).toStdString();
    EXPECT_EQ(localCopies().size(), 1);
    const MurvaneModelsUI::Recording *shown = model->recordingList()->item(Recordings::Model::uncreatedRecordingId(sessionId));
    ASSERT_NE(shown, nullptr) << "the recording stands in the list";
    EXPECT_EQ(shown->progress().bannerState(),
              Authorized::MurvaneRecording::RecordingProgress::BannerState::uploadFailed);
    EXPECT_TRUE(Recordings::loadInterruptedSessionMarkers().isEmpty()) << "the stored create takes over";
    const std::optional<PendingRecordingCreate> pending = PendingRecordingCreateStore(store).record(sessionId);
    ASSERT_TRUE(pending.has_value());
    EXPECT_GT(pending->duration, 3.0);
    ASSERT_TRUE(QFileInfo::exists(pending->audioFilePath));
    if (createBudget < 100) {
        // A create that gave up ends the session: its chunks stop waiting for an id.
        ASSERT_TRUE(recordingsWaitUntil([&] { return model->recordingSessions().isEmpty(); }, 120000));
    }
    recordingsDrainEvents();
    EXPECT_EQ(toasts->toasts.size(), 1) << "no \"Couldn't start the recording\" for a recording that was made";
    EXPECT_EQ(chunkPosts, 0);

    // The next start, with the backend taking creates again. The first run's session, still held
    // here, may send its next retry before or while the restarted one creates: one recording all
    // the same.
    controller.reset();
    model.reset();
    refusing = false;
    auto restarted = makeModel();
    auto restartedController = Recordings::RecordingController::create({.model = restarted.get(), .user = userKeepingAudio});
    QStringList outcomes;
    QObject::connect(restarted.get(), &Recordings::Model::pendingMediaUploadRetried,
                     [&](const QString &id, const QString &outcome) { outcomes.append(id + QLatin1Char(':') + outcome); });
    restarted->retryPendingMediaUploadIfNeeded();
    restarted->recoverInterruptedSessionsIfNeeded();
    ASSERT_TRUE(recordingsWaitUntil([&] { return !outcomes.isEmpty(); }, 60000));
    EXPECT_EQ(outcomes, QStringList{recordingId + QStringLiteral(":completed")});
    EXPECT_EQ(creates, 1);
    ASSERT_EQ(fullAudio.size(), 1);
    EXPECT_NEAR(decodedSecondsOf(fullAudio.first()), pending->duration, 0.1);
    EXPECT_FALSE(PendingRecordingCreateStore(store).record(sessionId).has_value());
    EXPECT_EQ(restarted->recordingList()->item(Recordings::Model::uncreatedRecordingId(sessionId)), nullptr);
    EXPECT_NE(restarted->recordingList()->item(recordingId), nullptr);
    EXPECT_EQ(localCopies().size(), 1) << "no second copy of the same audio";

    // A later start has nothing left to create or send.
    restarted->retryPendingMediaUploadIfNeeded();
    restarted->recoverInterruptedSessionsIfNeeded();
    recordingsDrainEvents();
    EXPECT_EQ(creates, 1);
    EXPECT_EQ(fullAudio.size(), 1);
    EXPECT_EQ(localCopies().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(CreateBudgets, RecordingOutageRefusedCreate, ::testing::Values(2, 100000));

// A sign-out while the session's create is on its way, the backend answering only after the next
// sign-in sent the kept audio: one recording is made, and the kept audio goes to it.
TEST_F(RecordingOutage, CreateOnItsWayAtSignOutIsTheOneRecordingTheNextSignInSends)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    const QString recordingId = QStringLiteral("rec-answered-late");
    enum class Creates { refused, held, answered } creates = Creates::refused;
    int refusedCreates = 0;
    int acceptedCreates = 0;
    const auto hold = std::make_shared<HttpHold>();
    QList<QByteArray> fullAudio;
    server.setFallback([&](const HttpRequest &request) {
        const bool create = request.method == "POST" && request.path.endsWith(QStringLiteral("/recording/new"));
        if (create && creates == Creates::refused) {
            ++refusedCreates;
            return HttpReply::json(503, errorBody(1000, "unavailable"));
        }
        if (request.method == "PUT") {
            fullAudio.append(request.body);
            return HttpReply::empty(200);
        }
        if (request.path.endsWith(QStringLiteral("/audio/uploaded")))
            return HttpReply::empty(200);
        HttpReply reply = createdRecordingReply(server, recordingId);
        if (create && ++acceptedCreates == 1 && creates == Creates::held)
            reply.heldBy(hold);
        return reply;
    });

    SleepPreventer::shared().end();
    auto model = makeModel();
    auto controller = recordingController(model.get(), [](RecordingSessionConfig &config) {
        config.maxRecordingCreationRetries = 100000;
        config.recordingCreationRetryDelay = 0.1;
    });
    controller->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("main")});
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::recording; }, 60000));
    const QString sessionId = model->recordingSessions().first()->sessionId().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(recordingsWaitUntil(
            [&] { return refusedCreates >= 2 && model->recordingSessions().first()->recordingDuration() > 2; }, 120000));
    controller->stopRecording(QStringLiteral("main"));
    ASSERT_TRUE(recordingsWaitUntil([&] { return PendingRecordingCreateStore(store).record(sessionId).has_value(); }, 60000))
            << "kept while its create still retries";

    // The session's next retry reaches the backend, which makes the recording and holds the answer.
    creates = Creates::held;
    ASSERT_TRUE(recordingsWaitUntil([&] { return hold->waiting() == 1; }, 60000));
    controller->tearDownAllSessions();
    controller.reset();
    model.reset();

    auto signedInAgain = makeModel();
    auto signedInController = Recordings::RecordingController::create({.model = signedInAgain.get(), .user = userKeepingAudio});
    QStringList outcomes;
    QObject::connect(signedInAgain.get(), &Recordings::Model::pendingMediaUploadRetried,
                     [&](const QString &id, const QString &outcome) { outcomes.append(id + QLatin1Char(':') + outcome); });
    signedInAgain->retryPendingMediaUploadIfNeeded();
    signedInAgain->recoverInterruptedSessionsIfNeeded();
    // Its kept audio's create asks while the first is on its way (or goes to the backend itself).
    ASSERT_TRUE(recordingsWaitUntil(
            [&] { return acceptedCreates >= 2 || RecordingCreates::callersWaiting(sessionId) > 0; }, 60000));
    creates = Creates::answered;
    hold->release();

    ASSERT_TRUE(recordingsWaitUntil([&] { return !outcomes.isEmpty(); }, 60000));
    EXPECT_EQ(outcomes, QStringList{recordingId + QStringLiteral(":completed")});
    EXPECT_EQ(acceptedCreates, 1) << "one meeting, one recording";
    EXPECT_EQ(fullAudio.size(), 1);
    EXPECT_FALSE(PendingRecordingCreateStore(store).record(sessionId).has_value());
    EXPECT_EQ(signedInAgain->recordingList()->item(Recordings::Model::uncreatedRecordingId(sessionId)), nullptr);
    EXPECT_NE(signedInAgain->recordingList()->item(recordingId), nullptr);

    // A later wake has nothing left to create.
    signedInAgain->retryPendingMediaUploadIfNeeded();
    recordingsDrainEvents();
    EXPECT_EQ(acceptedCreates, 1);
    EXPECT_EQ(fullAudio.size(), 1);
}

// Sign-out clears the stored creates and uploads, but the signed-out user's graph lives on a
// moment: a stored create answered then keeps no upload for the next user to send.
TEST_F(RecordingOutage, AStoredCreateAnsweredAfterSignOutLeavesNoUploadForTheNextUser)
{
    const QString recordingId = QStringLiteral("rec-after-sign-out");
    const auto hold = std::make_shared<HttpHold>();
    int creates = 0;
    int uploads = 0;
    server.setFallback([&](const HttpRequest &request) {
        if (request.method == "POST" && request.path.endsWith(QStringLiteral("/recording/new"))) {
            ++creates;
            HttpReply reply = createdRecordingReply(server, recordingId);
            reply.heldBy(hold);
            return reply;
        }
        if (request.path.startsWith(QStringLiteral("/upload")))
            ++uploads;
        return HttpReply::empty(200);
    });
    QTemporaryDir sessionFolder;
    QFile audio(sessionFolder.filePath(QStringLiteral("full_1.m4a")));
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly) && audio.write(QByteArray(4096, 'a')) == 4096);
    audio.close();
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    PendingRecordingCreateStore(store).save({sessionId, QStringLiteral("general"), std::nullopt,
                                             ClientTranscriptionEngine::unknown,
                                             sessionFolder.filePath(QStringLiteral("full_1.m4a")), 3.0,
                                             QStringLiteral("audio/m4a"), QDateTime::currentDateTimeUtc()});
    LogCapture log;
    auto model = makeModel();
    model->retryPendingMediaUploadIfNeeded();
    ASSERT_TRUE(recordingsWaitUntil([&] { return hold->waiting() == 1; }, kHangGuardMs));

    // Signed out: what sign-out clears goes, the model lives on until its graph is released.
    store.removeValue(PendingMediaUploadStore::key);
    store.removeValue(PendingRecordingCreateStore::key);
    hold->release();
    // Told that nothing goes up, or (as it was) the audio kept and sent for the signed-out user.
    const auto answered = [&] {
        return uploads > 0 || !PendingMediaUploadStore(store).records().isEmpty()
                || log.texts().join(u'\n').contains(QStringLiteral("after its record was cleared"));
    };
    ASSERT_TRUE(recordingsWaitUntil(answered, kHangGuardMs));
    recordingsDrainEvents();
    EXPECT_EQ(creates, 1);
    EXPECT_TRUE(PendingMediaUploadStore(store).records().isEmpty()) << "kept for the next user";
    EXPECT_FALSE(PendingRecordingCreateStore(store).record(sessionId).has_value());
    EXPECT_EQ(uploads, 0);
}

namespace {

// Seconds of tone written as an AAC file at `path`; false when it could not be written.
bool writeOutageTone(const QString &path, double seconds)
{
    AudioFileWriterSettings settings;
    settings.sampleRate = 16000;
    settings.bitRate = 48000;
    auto writer = createAacFileWriter(path, settings);
    if (!writer || !(*writer)->startWriting())
        return false;
    std::unique_ptr<AudioFileWriter> file = std::move(*writer);
    const std::vector<float> tone = sineWave(440, 16000, qint64(seconds * 16000));
    file->startSession(MediaTime(0, 16000));
    return file->append(AudioSampleBuffer::fromFloats(tone.data(), qint64(tone.size()), 1, 16000, MediaTime(0, 16000)))
            && file->finishWriting();
}

} // namespace

// A recording the backend creates late, from its stored create: the chunks it kept on disk reach
// the backend before its full audio does, as a live session sends them, however long they take.
TEST_F(RecordingOutage, ChunksOfARecordingCreatedLateGoUpBeforeItsFullAudio)
{
    const QString recordingId = QStringLiteral("rec-created-late");
    const auto createHold = std::make_shared<HttpHold>();
    const auto chunkHold = std::make_shared<HttpHold>();
    QStringList arrived; // "chunk:<index>" and "full" in the order the backend took them
    server.setFallback([&](const HttpRequest &request) {
        if (request.method == "POST" && request.path.endsWith(QStringLiteral("/recording/new"))) {
            Authorized::MurvaneRecording recording = makeServerRecording(recordingId, QDateTime::currentDateTimeUtc());
            recording.uploadMediaLink = server.url(QStringLiteral("/upload/chunk/") + recordingId).toString();
            HttpReply reply = HttpReply::json(200, recordingsEnvelope(recording.encode()));
            reply.heldBy(createHold);
            return reply;
        }
        if (request.method == "POST" && request.path.startsWith(QStringLiteral("/upload/chunk/"))) {
            const QJsonObject json
                    = QJsonDocument::fromJson(multipartPartsOf(request).value(QStringLiteral("MurvaneJsonBody")))
                              .object();
            arrived.append(QStringLiteral("chunk:%1").arg(json.value(QStringLiteral("index")).toInt(-1)));
            HttpReply reply = createdRecordingReply(server, recordingId);
            reply.heldBy(chunkHold);
            return reply;
        }
        if (request.method == "PUT") {
            arrived.append(QStringLiteral("full"));
            return HttpReply::empty(200);
        }
        return HttpReply::empty(200);
    });
    // What a session that waited for the backend leaves: its full audio, one finished chunk and its record.
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QDir folder(RecordingDirectories::createRecordingDirectory(sessionId.toUpper()));
    ASSERT_TRUE(writeOutageTone(folder.filePath(QStringLiteral("full_1.m4a")), 3.0));
    ASSERT_TRUE(writeOutageTone(folder.filePath(QStringLiteral("mic_0_1.m4a")), 3.0));
    QFile record(folder.filePath(QStringLiteral("chunk_0.json")));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(QJsonDocument(QJsonObject{{QStringLiteral("index"), 0},
                                           {QStringLiteral("duration"), 3.0},
                                           {QStringLiteral("isFinal"), true},
                                           {QStringLiteral("chunkStartOffset"), 0.0},
                                           {QStringLiteral("totalDuration"), 3.0},
                                           {QStringLiteral("microphone"), QStringLiteral("mic_0_1.m4a")}})
                         .toJson());
    record.close();
    PendingRecordingCreateStore(store).save({sessionId, QStringLiteral("general"), std::nullopt,
                                             ClientTranscriptionEngine::unknown,
                                             folder.filePath(QStringLiteral("full_1.m4a")), 3.0,
                                             QStringLiteral("audio/m4a"), QDateTime::currentDateTimeUtc()});
    auto model = makeModel();
    QStringList outcomes;
    QObject::connect(
            model.get(), &Recordings::Model::pendingMediaUploadRetried,
            [&](const QString &id, const QString &outcome) { outcomes.append(id + QLatin1Char(':') + outcome); });
    model->retryPendingMediaUploadIfNeeded();

    // The create is answered late; its chunk goes up and the backend is slow to take it.
    ASSERT_TRUE(recordingsWaitUntil([&] { return createHold->waiting() == 1; }, kHangGuardMs));
    createHold->release();
    ASSERT_TRUE(recordingsWaitUntil([&] { return chunkHold->waiting() == 1; }, kHangGuardMs))
            << "arrived: " << arrived.join(QStringLiteral(", ")).toStdString();
    // The run that created it has ended: its full audio is stored, and waits.
    ASSERT_TRUE(recordingsWaitUntil(
            [&] {
                return arrived.contains(QStringLiteral("full"))
                        || (!PendingRecordingCreateStore(store).record(sessionId)
                            && !model->isRetryingPendingMediaUpload());
            },
            kHangGuardMs));
    recordingsDrainEvents();
    EXPECT_EQ(arrived, QStringList{QStringLiteral("chunk:0")}) << "the full audio went before the chunk was taken";
    EXPECT_TRUE(PendingMediaUploadStore(store).record(recordingId).has_value());
    EXPECT_TRUE(outcomes.isEmpty());

    chunkHold->release();
    ASSERT_TRUE(recordingsWaitUntil([&] { return !outcomes.isEmpty(); }, kHangGuardMs));
    EXPECT_EQ(outcomes, QStringList{recordingId + QStringLiteral(":completed")});
    EXPECT_EQ(arrived, (QStringList{QStringLiteral("chunk:0"), QStringLiteral("full")}));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("chunk_0.json"))))
            << "the chunk that went up is gone";
    EXPECT_FALSE(PendingMediaUploadStore(store).record(recordingId).has_value());
}

// A day of meetings while the backend is away: each stopped recording waits as its files on disk
// (no session, so no capture, transcriber or queue of its own stays in memory), and once the
// backend answers again the stored creates go out by themselves, oldest first, and each recording's
// chunks and full audio go up once.
namespace {

// When the backend answers again: once every meeting waits as its files on disk, or while the last
// one still records (its session's own create then retries beside the stored creates). Late: while
// the last one records, but the answer to its create comes only as it stops, or only once its
// session has let go of its files (a slow backend, or a slow machine): its chunks still go up.
enum class BackendReturns { afterTheLastMeeting, duringTheLastMeeting, lateAtItsStop, lateAfterItsRelease };

class RecordingOutageOrder : public RecordingsBackendTest, public ::testing::WithParamInterface<BackendReturns>
{
};

} // namespace

TEST_P(RecordingOutageOrder, RecordingsStoppedInAnOutageWaitOnDiskAndGoUpOnceInOrderWhenTheBackendAnswers)
{
    const bool duringTheLast = GetParam() != BackendReturns::afterTheLastMeeting;
    const bool late = GetParam() == BackendReturns::lateAtItsStop || GetParam() == BackendReturns::lateAfterItsRelease;
    const auto lastCreateHold = std::make_shared<HttpHold>();
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    constexpr int meetings = 4;
    bool refusing = true;
    int refusedCreates = 0;
    QStringList createdTitles; // the meeting each answered create was for, in the order they came
    QStringList fullAudioOf;   // the recording of each full-audio upload, in order
    QStringList chunksOf;      // "<recording>:<index>" of each chunk upload
    QStringList requests;
    const auto marker = [](int meeting) { return QStringLiteral("outage-meeting-%1").arg(meeting); };
    const auto recordingReply = [this](const QString &id) {
        Authorized::MurvaneRecording recording = makeServerRecording(id, QDateTime::currentDateTimeUtc());
        recording.uploadMediaLink = server.url(QStringLiteral("/upload/chunk/") + id).toString();
        recording.uploadFullAudioLink = server.url(QStringLiteral("/upload/full/") + id).toString();
        return HttpReply::json(200, recordingsEnvelope(recording.encode()));
    };
    server.setFallback([&](const HttpRequest &request) {
        requests.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
        if (request.method == "POST" && request.path.endsWith(QStringLiteral("/recording/new"))) {
            if (refusing) {
                ++refusedCreates;
                return HttpReply::json(503, errorBody(1000, "unavailable"));
            }
            QString title;
            for (int meeting = 1; meeting <= meetings; ++meeting) {
                if (request.body.contains(marker(meeting).toUtf8()))
                    title = marker(meeting);
            }
            createdTitles.append(title);
            if (late && title == marker(meetings))
                return recordingReply(QStringLiteral("rec-%1").arg(createdTitles.size())).heldBy(lastCreateHold);
            return recordingReply(QStringLiteral("rec-%1").arg(createdTitles.size()));
        }
        // The full audio goes to either link the create gave.
        if (request.method == "PUT" && request.path.startsWith(QStringLiteral("/upload/"))) {
            fullAudioOf.append(request.path.section(QLatin1Char('/'), -1));
            return HttpReply::empty(200);
        }
        if (request.method == "POST" && request.path.startsWith(QStringLiteral("/upload/chunk/"))) {
            const QJsonObject json = QJsonDocument::fromJson(multipartPartsOf(request).value(
                                                                     QStringLiteral("MurvaneJsonBody")))
                                             .object();
            chunksOf.append(request.path.section(QLatin1Char('/'), -1) + QLatin1Char(':')
                            + QString::number(json.value(QStringLiteral("index")).toInt(-1)));
            // A live session reads the recording back from each chunk's answer.
            return recordingReply(request.path.section(QLatin1Char('/'), -1));
        }
        return HttpReply::empty(200);
    });

    SleepPreventer::shared().end();
    auto model = makeModel();
    auto controller = recordingController(model.get(), [](RecordingSessionConfig &config) {
        // The session's own create would go on for longer than the test runs.
        config.maxRecordingCreationRetries = 100000;
        config.recordingCreationRetryDelay = 0.1;
    });
    QStringList sessionIds;
    for (int meeting = 1; meeting <= meetings; ++meeting) {
        Authorized::CalendarMetadata calendar;
        calendar.title = marker(meeting);
        controller->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("main")},
                                        calendar);
        ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::recording; }, 60000));
        std::shared_ptr<RecordingSession> session = model->recordingSessions().first();
        sessionIds.append(session->sessionId().toString(QUuid::WithoutBraces));
        const int refusedBefore = refusedCreates;
        ASSERT_TRUE(recordingsWaitUntil(
                [&] { return refusedCreates > refusedBefore && session->recordingDuration() > 4; }, 120000));
        const bool returnsNow = duringTheLast && meeting == meetings;
        if (returnsNow) {
            // Its own create is tried again while it records on (every 2-4 s by now).
            refusing = false;
            ASSERT_TRUE(recordingsWaitUntil([&] { return session->recordingDuration() > 10; }, 120000));
        }
        controller->stopRecording(QStringLiteral("main"));
        if (returnsNow && GetParam() == BackendReturns::lateAtItsStop)
            lastCreateHold->release();
        // Waiting for the backend, it is its files: no session of it is left, though its own
        // create would still retry.
        const std::weak_ptr<RecordingSession> released = session;
        const bool createdLive = session->recordingId().has_value();
        session.reset();
        ASSERT_TRUE(recordingsWaitUntil([&] { return model->recordingSessions().isEmpty(); }, 120000))
                << "meeting " << meeting << " still holds its session (created while recording: " << createdLive
                << ", pending operations: " << model->recordingSessions().first()->pendingOperationCount()
                << ", id: " << model->recordingSessions().first()->recordingId().value_or("none").toStdString()
                << "); asked: " << requests.mid(requests.size() - 20).join(QStringLiteral(", ")).toStdString();
        // Created while it recorded, it sends its files itself.
        if (!returnsNow) {
            ASSERT_TRUE(PendingRecordingCreateStore(store).record(sessionIds.last()).has_value());
        }
        ASSERT_TRUE(recordingsWaitUntil([&] { return released.expired(); }, 60000))
                << "something still holds the session of meeting " << meeting;
        if (returnsNow && late)
            lastCreateHold->release();
    }
    if (!duringTheLast) {
        EXPECT_EQ(PendingRecordingCreateStore(store).records().size(), meetings);
        EXPECT_TRUE(createdTitles.isEmpty());
    }

    // The backend answers again: nothing is asked of the program, the stored creates go out.
    refusing = false;
    ASSERT_TRUE(recordingsWaitUntil([&] { return fullAudioOf.size() >= meetings; }, kHangGuardMs))
            << "created: " << createdTitles.join(QStringLiteral(", ")).toStdString() << "; asked: "
            << requests.mid(requests.size() - 40).join(QStringLiteral(", ")).toStdString();
    recordingsDrainEvents();
    QStringList inOrder;
    QStringList ids;
    for (int meeting = 1; meeting <= meetings; ++meeting) {
        inOrder.append(marker(meeting));
        ids.append(QStringLiteral("rec-%1").arg(meeting));
    }
    EXPECT_EQ(createdTitles, inOrder) << "one create each, in the order the meetings were recorded";
    // Each recording's full audio goes up once, after the chunks it kept: while an earlier
    // recording's kept chunks are still on their way a later one's full audio may go first (the
    // last one's session sends its own beside the stored uploads), so the order of the full audio
    // is not the order of the meetings; their creates are.
    QStringList sent = fullAudioOf;
    sent.sort();
    EXPECT_EQ(sent, ids) << "each recording's full audio once; sent in the order "
                         << fullAudioOf.join(QStringLiteral(", ")).toStdString();
    if (!duringTheLast) {
        for (const QString &id : ids) {
            qsizetype lastChunk = -1, fullAudio = -1;
            for (qsizetype i = 0; i < requests.size(); ++i) {
                if (requests.at(i) == QStringLiteral("POST /upload/chunk/") + id)
                    lastChunk = i;
                else if (requests.at(i).startsWith(QStringLiteral("PUT /upload/")) && requests.at(i).endsWith(QLatin1Char('/') + id)
                         && fullAudio < 0)
                    fullAudio = i;
            }
            EXPECT_LT(lastChunk, fullAudio) << id.toStdString() << "'s full audio went before one of the chunks it kept";
        }
    }
    EXPECT_EQ(QSet<QString>(chunksOf.cbegin(), chunksOf.cend()).size(), chunksOf.size())
            << "a chunk went up twice: " << chunksOf.join(QStringLiteral(", ")).toStdString();
    for (const QString &id : ids) {
        EXPECT_TRUE(std::any_of(chunksOf.cbegin(), chunksOf.cend(),
                                [&](const QString &chunk) { return chunk.startsWith(id + QLatin1Char(':')); }))
                << id.toStdString() << " sent no chunk";
    }
    EXPECT_TRUE(PendingRecordingCreateStore(store).records().isEmpty());
    ASSERT_TRUE(recordingsWaitUntil([&] { return PendingMediaUploadStore(store).records().isEmpty(); }, 60000));
    for (const QString &sessionId : sessionIds)
        EXPECT_EQ(model->recordingList()->item(Recordings::Model::uncreatedRecordingId(sessionId)), nullptr);
    // Two notices for the whole outage: the first recording kept, and the stored ones sent (with
    // the last one's, when its own session sent it).
    const auto told = [&] {
        QStringList titles;
        for (const RecordedToast &toast : toasts->toasts)
            titles.append(toast.title);
        return titles;
    };
    QStringList expected{QStringLiteral("The recording is kept on this computer"),
                         QStringLiteral("The audio of %1 recordings was sent").arg(meetings)};
    ASSERT_TRUE(recordingsWaitUntil([&] { return told().size() >= 2; }, 60000)) << told().join(" | ").toStdString();
    recordingsDrainEvents();
    if (duringTheLast && told().value(1) == QStringLiteral("The audio of %1 recordings was sent").arg(meetings - 1))
        expected.last() = told().value(1);
    EXPECT_EQ(told(), expected) << told().join(QStringLiteral(" | ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(BackendReturns, RecordingOutageOrder,
                         ::testing::Values(BackendReturns::afterTheLastMeeting, BackendReturns::duringTheLastMeeting,
                                           BackendReturns::lateAtItsStop, BackendReturns::lateAfterItsRelease),
                         [](const ::testing::TestParamInfo<BackendReturns> &info) {
                             switch (info.param) {
                             case BackendReturns::afterTheLastMeeting: return "AfterTheLastMeeting";
                             case BackendReturns::duringTheLastMeeting: return "DuringTheLastMeeting";
                             case BackendReturns::lateAtItsStop: return "LateAtItsStop";
                             case BackendReturns::lateAfterItsRelease: return "LateAfterItsRelease";
                             }
                             return "";
                         });
