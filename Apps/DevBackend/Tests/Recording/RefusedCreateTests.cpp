// A meeting recorded on the private sound server while the development backend refuses every
// "POST recording/new" (as MURVANE_DEV_FAIL="POST:recording/new=1000" makes it): the user hears at
// the stop that the audio is kept and where, one local copy is made, and when the program starts
// again with a backend that creates recordings, the audio reaches it.
#include "DevBackend.h"
#include "Recordings/RecordingsTestSupport.h"
#include "Support/SpeakingMicrophone.h"

#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/RecordingControl/SleepPreventer.h"
#include "Murvane/Recordings/RecordingsValues.h"
#include "Murvane/AppServices/RecordingPreferences.h"

#include "MurvaneRecording/UploadRecords.h"

#include <MurvaneTestSupport/AudioFiles.h>
#include <MurvaneTestSupport/HangGuard.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <iostream>

using namespace murvane;
using namespace murvane::test;

namespace {

class DevBackendRefusedCreate : public RecordingsBackendTest
{
};

} // namespace

TEST_F(DevBackendRefusedCreate, aMeetingTheBackendWouldNotCreateIsKeptAndReachesItAfterARestart)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER") || QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
        GTEST_SKIP() << "needs the private sound server of the test run and espeak-ng";
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("backend.sqlite"));
    auto backend = std::make_unique<dev::DevBackend>();
    QString error;
    ASSERT_TRUE(backend->open(database, &error) && backend->listen(&error)) << error.toStdString();
    const std::optional<dev::Knob> refuse = dev::Knob::parse(QStringLiteral("POST:recording/new=1000"));
    ASSERT_TRUE(refuse.has_value());
    backend->addFailure(*refuse);
    store.setValue(ApiSettings::prodBaseURLKey, backend->apiBaseURL().toString());
    const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(30);
    auto devClient = std::make_unique<Authorized::Client>(
            UserCredentials{{backend->accessToken(), expiry}, {backend->refreshToken(), expiry},
                                    Authorized::MurvaneUser::mockUser()},
            nullptr);
    auto model = std::make_unique<Recordings::Model>(Recordings::Model::Options{.api = devClient.get(), .toasts = toasts});

    RecordingPreferences::saveMeetingsLocally().setValue(true);
    RecordingPreferences::localRecordingsFolderPath().setValue(dir.filePath(QStringLiteral("Murvane Recordings")));
    const auto localCopies = [&] {
        return QDir(dir.filePath(QStringLiteral("Murvane Recordings"))).entryList(QDir::Files | QDir::NoDotAndDotDot);
    };
    SleepPreventer::shared().end();
    SpeakingMicrophone microphone;
    const Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
    // The create's retries as the application has them by default: they outlast this test.
    auto controller = Recordings::RecordingController::create(
            {.model = model.get(),
             .user = [user] { return std::optional(user); },
             .makeTranscriberManager
             = [] { return TranscriberManager::withDefaultProviders(TranscriptionProviderOption::speechAnalyzer); },
             .adjustConfig =
                     [](RecordingSessionConfig &config) {
                         speakingMicrophoneConfig(config);
                         // The test cuts the chunks itself, between sentences.
                         config.chunkDuration = 60;
                         config.transcriptionLanguage = QStringLiteral("en-US");
                     }});
    controller->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("main")});
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::recording; }));
    const std::shared_ptr<RecordingSession> session = model->recordingSessions().first();
    // A chunk cut in the middle of a word makes the recogniser hear another word, and where the
    // clock cuts depends on how late the speaker started: each sentence is a chunk of its own.
    microphone.speak(QStringLiteral("Good morning everyone. Let us review the budget for the new project today."));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !microphone.isSpeaking(); }, 60000));
    ASSERT_TRUE(microphone.spokeWhole()) << microphone.speakerErrors().toStdString();
    const QDir sessionFolder(session->currentRecordingDirectory());
    session->cutTheChunkIfNeeded(true, false);
    ASSERT_TRUE(recordingsWaitUntil([&] { return sessionFolder.exists(QStringLiteral("chunk_0.json")); }, 60000));
    microphone.speak(QStringLiteral("The budget is ten thousand dollars."));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !microphone.isSpeaking(); }, 60000));
    ASSERT_TRUE(microphone.spokeWhole()) << microphone.speakerErrors().toStdString();
    ASSERT_TRUE(session->recordingCreationFailing());
    controller->stopRecording(QStringLiteral("main"));
    QElapsedTimer sinceStop;
    sinceStop.start();

    ASSERT_TRUE(recordingsWaitUntil([&] { return !toasts->toasts.isEmpty(); }, kHangGuardMs));
    std::cout << "told " << sinceStop.elapsed() << " ms after the stop" << std::endl;
    // Told while the create still retries: the user never waits for its retries to end. Waiting
    // for the backend, the recording is its files and its stored create, not a live session.
    EXPECT_TRUE(PendingRecordingCreateStore(store).record(session->sessionId().toString(QUuid::WithoutBraces)));
    ASSERT_EQ(toasts->toasts.size(), 1);
    EXPECT_EQ(toasts->toasts.first().title, QStringLiteral("The recording is kept on this computer"));
    EXPECT_TRUE(toasts->toasts.first().message.value_or(QString()).contains(dir.filePath(QStringLiteral("Murvane Recordings"))));
    EXPECT_EQ(localCopies().size(), 1);
    const QString sessionId = session->sessionId().toString(QUuid::WithoutBraces);
    EXPECT_NE(model->recordingList()->item(Recordings::Model::uncreatedRecordingId(sessionId)), nullptr);
    const std::optional<PendingRecordingCreate> pending = PendingRecordingCreateStore(store).record(sessionId);
    ASSERT_TRUE(pending.has_value());
    // Transcribed on this computer meanwhile: the kept entry reads as the meeting went.
    const QString localId = Recordings::Model::uncreatedRecordingId(sessionId);
    const auto keptWords = [&] {
        QStringList texts;
        const MurvaneModelsUI::Recording *kept = model->recordingList()->item(localId);
        if (kept && kept->analysis()) {
            for (const Authorized::MurvaneAnalysis::Block &block : kept->analysis()->transcript())
                texts.append(block.plainText().value_or(QString()));
        }
        return texts.join(u' ').toLower();
    };
    ASSERT_TRUE(recordingsWaitUntil([&] { return !keptWords().isEmpty(); }, kHangGuardMs));
    // The run over the folder ends (asked again, the model waits for the one under way).
    bool transcribed = false;
    model->transcribeKeptChunks(sessionId, QFileInfo(pending->audioFilePath).absolutePath(),
                                [&] { transcribed = true; });
    ASSERT_TRUE(recordingsWaitUntil([&] { return transcribed; }, kHangGuardMs)) << "the kept chunks' run never ended";
    const QString heard = keptWords();
    std::cout << "kept transcript: " << heard.toStdString() << std::endl;
    EXPECT_TRUE(heard.contains(QStringLiteral("project")) || heard.contains(QStringLiteral("budget"))
                || heard.contains(QStringLiteral("thousand")))
            << heard.toStdString();
    model->updateTitle(localId, QStringLiteral("Budget review"));

    // The program ends while the backend still refuses, and starts again once it creates recordings.
    controller.reset();
    model.reset();
    devClient.reset();
    backend.reset();
    backend = std::make_unique<dev::DevBackend>();
    ASSERT_TRUE(backend->open(database, &error) && backend->listen(&error)) << error.toStdString();
    store.setValue(ApiSettings::prodBaseURLKey, backend->apiBaseURL().toString());
    devClient = std::make_unique<Authorized::Client>(
            UserCredentials{{backend->accessToken(), expiry}, {backend->refreshToken(), expiry},
                                    Authorized::MurvaneUser::mockUser()},
            nullptr);
    model = std::make_unique<Recordings::Model>(Recordings::Model::Options{.api = devClient.get(), .toasts = toasts});
    controller = Recordings::RecordingController::create({.model = model.get(), .user = [user] { return std::optional(user); }});
    QStringList outcomes;
    QObject::connect(model.get(), &Recordings::Model::pendingMediaUploadRetried,
                     [&](const QString &id, const QString &outcome) { outcomes.append(id + QLatin1Char(' ') + outcome); });
    model->retryPendingMediaUploadIfNeeded();
    model->recoverInterruptedSessionsIfNeeded();
    ASSERT_TRUE(recordingsWaitUntil([&] { return !outcomes.isEmpty(); }, kHangGuardMs));
    ASSERT_EQ(outcomes.size(), 1);
    ASSERT_TRUE(outcomes.first().endsWith(QStringLiteral(" completed"))) << outcomes.first().toStdString();
    const QString recordingId = outcomes.first().section(u' ', 0, 0);
    const DecodedAudio received = decodeAudioFile(backend->audioPathFor(recordingId));
    ASSERT_TRUE(received.ok()) << received.error.toStdString();
    EXPECT_NEAR(received.seconds(), pending->duration, 0.1) << "the whole recording reached the backend";
    EXPECT_EQ(model->recordingList()->item(Recordings::Model::uncreatedRecordingId(sessionId)), nullptr);
    EXPECT_FALSE(PendingRecordingCreateStore(store).record(sessionId).has_value());
    EXPECT_EQ(localCopies().size(), 1) << "the restart copies nothing again";
    // The words went up with the chunks, and the title given here followed the create.
    const auto sent = [&] {
        QString words;
        for (const QByteArray &chunk : backend->store().chunks(recordingId)) {
            const QJsonObject transcript
                    = QJsonDocument::fromJson(chunk).object().value(QStringLiteral("ondeviceTranscript")).toObject();
            for (const QJsonValue &segment : transcript.value(QStringLiteral("segments")).toArray())
                words += segment.toObject().value(QStringLiteral("text")).toString().toLower() + u' ';
        }
        return words.simplified();
    };
    // The chunks go up one after the other, beside the full audio.
    EXPECT_TRUE(recordingsWaitUntil([&] { return sent() == heard.simplified(); }, kHangGuardMs))
            << "what was shown here is what the backend got: " << sent().toStdString();
    ASSERT_TRUE(recordingsWaitUntil(
            [&] {
                const std::optional<QJsonObject> preview = backend->store().preview(recordingId);
                return preview && preview->value(QStringLiteral("title")).toString() == u"Budget review";
            },
            kHangGuardMs));
}
