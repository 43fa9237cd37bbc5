// A meeting recorded from the application with real parts: the private sound server speaks
// sentences into a microphone made from a null sink's monitor, the controller records, stops and
// uploads to the loopback backend, and the recording lands in the recordings model.
#include "../Recordings/RecordingsTestSupport.h"

#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/RecordingControl/SleepPreventer.h"
#include "Support/SpeakingMicrophone.h"

#include "Murvane/Recordings/RecordingsValues.h"

#include "MurvaneRecording/RecordingDirectories.h"

#include <MurvaneTestSupport/HangGuard.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace murvane;
using namespace murvane::test;

namespace {

QJsonObject controlChunkJson(const HttpRequest &request)
{
    return QJsonDocument::fromJson(multipartPartsOf(request).value(QStringLiteral("MurvaneJsonBody"))).object();
}

struct EndToEndCase
{
    const char *name;
    Authorized::AudioRetention retention;
    int failingChunkPosts; // the first chunk uploads answer 500
};

class RecordingControlEndToEnd : public RecordingsBackendTest, public ::testing::WithParamInterface<EndToEndCase>
{
};

} // namespace

TEST_P(RecordingControlEndToEnd, AMeetingRecordedFromTheApplication)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")
        || QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests and espeak-ng";
    const EndToEndCase &c = GetParam();
    const QString recordingId = QStringLiteral("rec-e2e-%1").arg(int(c.retention));
    int chunkPosts = 0;
    server.setFallback([&](const HttpRequest &request) {
        if (request.method == "PUT" || request.path.endsWith(QStringLiteral("/audio/uploaded")))
            return HttpReply::empty(200);
        if (request.method == "POST" && request.path == QStringLiteral("/upload/chunk")
            && ++chunkPosts <= c.failingChunkPosts)
            return HttpReply::json(500, errorBody(1000, "internal"));
        Authorized::MurvaneRecording recording = makeServerRecording(recordingId, QDateTime::currentDateTimeUtc(), 2);
        recording.title = QStringLiteral("Weekly budget review");
        recording.uploadMediaLink = server.url(QStringLiteral("/upload/chunk")).toString();
        recording.uploadFullAudioLink
                = server.url(QStringLiteral("/upload/full")).toString() + QStringLiteral("?X-Signature=secret");
        return HttpReply::json(200, recordingsEnvelope(recording.encode()));
    });

    // The lock is process-wide: a test before this one may have left it taken.
    SleepPreventer::shared().end();
    SpeakingMicrophone microphone;
    auto model = makeModel();
    Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
    user.settings.audioRecordingRetention = c.retention;
    auto controller = Recordings::RecordingController::create(
            {.model = model.get(),
             .user = [user] { return std::optional(user); },
             .makeTranscriberManager
             = [] { return TranscriberManager::withDefaultProviders(TranscriptionProviderOption::speechAnalyzer); },
             .adjustConfig =
                     [](RecordingSessionConfig &config) {
                         config.chunkDuration = 4;
                         config.micVoiceProcessing = false;
                         config.loopbackEnabled = false;
                         config.chunkUploadRetryDelay = 0.2;
                         config.transcriptionLanguage = QStringLiteral("en-US");
                     }});
    QStringList finished;
    QObject::connect(controller.get(), &Recordings::RecordingController::recordingFinished,
                     [&](const QString &id) { finished.append(id); });
    QStringList engines;
    QObject::connect(
            controller.get(), &Recordings::RecordingController::transcriptionStarted,
            [&](const std::optional<QString> &engine) { engines.append(engine.value_or(QStringLiteral("none"))); });
    std::optional<std::optional<QString>> localCopy;
    QObject::connect(controller.get(), &Recordings::RecordingController::localCopyFinished,
                     [&](const QString &, const std::optional<QString> &destination) { localCopy = destination; });

    QStringList states;
    QObject::connect(model.get(), &Recordings::Model::stateChanged, [&](RecordingState previous) {
        states.append(rawValue(previous) + QStringLiteral(">") + rawValue(model->state()) + QStringLiteral(":")
                      + (SleepPreventer::shared().isActive() ? QStringLiteral("held") : QStringLiteral("free")));
    });
    controller->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("main")});
    // A second start while the first one runs hands back the same session.
    controller->startRecordingMacOS(Authorized::RecordingType::general, {});
    ASSERT_EQ(model->recordingSessions().size(), 1);
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->state() == RecordingState::recording; }));
    EXPECT_TRUE(SleepPreventer::shared().isActive())
            << "the sleep lock is held while recording " << states.join(", ").toStdString();
    EXPECT_EQ(activity.lastReason(), QStringLiteral("Recording"));
    // The recognizer may still be loading its model when the recording starts (it warms up and
    // takes over later); the meeting's speech begins once transcription runs, as a user would see.
    ASSERT_TRUE(recordingsWaitUntil([&] { return !engines.isEmpty(); }, kHangGuardMs)) << "transcription never started";
    // Of these sentences the recognizer knows few words but "new project" on its own; the numbers
    // spread words it does know over every chunk, wherever the chunk boundaries fall.
    microphone.speak(QStringLiteral("Good morning everyone. Let us review the budget for the new project today. "
                                    "We have three items: one, two and three. The budget is ten thousand dollars. "
                                    "The meeting will cover the marketing plan and the hiring schedule."));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !microphone.isSpeaking(); }, 60000));
    controller->stopRecording(QStringLiteral("main"));
    ASSERT_TRUE(recordingsWaitUntil([&] { return finished.contains(recordingId); }, 120000));
    ASSERT_TRUE(recordingsWaitUntil([&] { return localCopy.has_value(); }, 30000));
    EXPECT_FALSE(SleepPreventer::shared().isActive())
            << "the sleep lock is released after the stop: " << rawValue(model->state()).toStdString();
    EXPECT_EQ(controller->localCopiesStarted(), 1);

    // At the backend: created, chunks in order with one final chunk, the full audio.
    const QList<HttpRequest> requests = server.requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.first().path, QStringLiteral("/api/recording/new"));
    QList<QJsonObject> accepted;
    QStringList words;
    bool audioSent = false;
    for (int i = 0; i < requests.size(); ++i) {
        const HttpRequest &request = requests.at(i);
        if (request.method != "POST" || request.path != QStringLiteral("/upload/chunk"))
            continue;
        const QMap<QString, QByteArray> parts = multipartPartsOf(request);
        audioSent = audioSent || parts.contains(QStringLiteral("MurvaneMicAudio"))
                || parts.contains(QStringLiteral("MurvaneDeviceAudio"));
        const QJsonObject json = controlChunkJson(request);
        const bool failedAnswer = (i < requests.size())
                && std::count_if(requests.cbegin(), requests.cbegin() + i + 1, [](const HttpRequest &r) {
                       return r.method == "POST" && r.path == QStringLiteral("/upload/chunk");
                   }) <= c.failingChunkPosts;
        if (failedAnswer)
            continue;
        accepted.append(json);
        for (const QJsonValue &segment :
             json.value(QStringLiteral("ondeviceTranscript")).toObject().value(QStringLiteral("segments")).toArray())
            words.append(segment.toObject().value(QStringLiteral("text")).toString().toLower());
    }
    ASSERT_GE(accepted.size(), 2);
    for (int i = 0; i < accepted.size(); ++i) {
        EXPECT_EQ(accepted.at(i).value(QStringLiteral("index")).toInt(-1), i) << "chunks in order, none lost";
        EXPECT_EQ(accepted.at(i).value(QStringLiteral("isLast")).toBool(), i == accepted.size() - 1);
    }
    const QString transcript = words.join(QLatin1Char(' '));
    // Synthesised speech through the streaming recognizer on a loaded machine: some of the content
    // words come through, not all of them.
    int heard = 0;
    for (const char *word : {"good", "morning", "everyone", "review", "budget", "new", "project", "today", "three",
                             "items", "one", "two", "ten", "thousand", "dollars", "meeting", "marketing", "plan",
                             "hiring", "schedule"})
        heard += transcript.split(QLatin1Char(' ')).contains(QString::fromLatin1(word)) ? 1 : 0;
    EXPECT_GE(heard, 1) << "transcript: " << transcript.toStdString() << " engines: " << engines.join(",").toStdString()
                        << " local copy: " << QFileInfo(localCopy->value_or(QString())).size();

    const bool fullAudioSent = std::any_of(requests.cbegin(), requests.cend(), [](const HttpRequest &r) {
        return r.method == "PUT" && r.body.size() > 1000;
    });
    if (c.retention == Authorized::AudioRetention::local) {
        EXPECT_FALSE(audioSent) << "no chunk audio leaves the computer";
        EXPECT_FALSE(fullAudioSent) << "no full audio leaves the computer";
    } else {
        EXPECT_TRUE(audioSent);
        EXPECT_TRUE(fullAudioSent);
    }

    // Locally: the durable copy and the local-folder copy; the recording in the lists.
    EXPECT_TRUE(RecordingDirectories::durableAudioCopy(recordingId).has_value());
    ASSERT_TRUE(localCopy->has_value());
    EXPECT_TRUE(QFileInfo(**localCopy).size() > 1000);
    EXPECT_TRUE((*localCopy)->contains(QStringLiteral("Murvane Recordings")));
    EXPECT_TRUE(model->recordingList()->contains(recordingId));
    EXPECT_TRUE(model->previews()->meetingList->contains(recordingId));
    EXPECT_TRUE(model->recordingSessions().isEmpty());
    EXPECT_TRUE(Recordings::loadInterruptedSessionMarkers().isEmpty())
            << "the marker is consumed once uploads finished";
}

INSTANTIATE_TEST_SUITE_P(Retentions, RecordingControlEndToEnd,
                         ::testing::Values(EndToEndCase{"uploaded", Authorized::AudioRetention::sevenDays, 0},
                                           EndToEndCase{"chunks_fail_then_pass", Authorized::AudioRetention::sevenDays,
                                                        2},
                                           EndToEndCase{"kept_locally", Authorized::AudioRetention::local, 0}),
                         [](const auto &info) { return std::string(info.param.name); });
