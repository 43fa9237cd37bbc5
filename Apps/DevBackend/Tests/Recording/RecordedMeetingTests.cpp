// A meeting recorded on the private sound server through the application's recording session,
// uploaded to the development backend, and the transcript and notes that come back.
#include "DevBackend.h"
#include "Recordings/RecordingsTestSupport.h"
#include "Support/SpeakingMicrophone.h"

#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/RecordingControl/SleepPreventer.h"

#include <MurvaneTestSupport/HangGuard.h>
#include <MurvaneTestSupport/RunTask.h>

#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace murvane;
using namespace murvane::test;

namespace {

class DevBackendRecordedMeeting : public RecordingsBackendTest
{
};

} // namespace

TEST_F(DevBackendRecordedMeeting, aMeetingRecordedOnTheSoundServerComesBackWithItsOwnWords)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER") || QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
        GTEST_SKIP() << "needs the private sound server of the test run and espeak-ng";
    QTemporaryDir dir;
    dev::DevBackend backend;
    QString error;
    ASSERT_TRUE(backend.open(dir.filePath(QStringLiteral("backend.sqlite")), &error) && backend.listen(&error))
            << error.toStdString();
    backend.setProcessingSeconds(1);
    store.setValue(ApiSettings::prodBaseURLKey, backend.apiBaseURL().toString());
    const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(30);
    Authorized::Client devClient({{backend.accessToken(), expiry}, {backend.refreshToken(), expiry}, Authorized::MurvaneUser::mockUser()},
                                 nullptr);
    Recordings::Model model(Recordings::Model::Options{.api = &devClient, .toasts = toasts});

    SleepPreventer::shared().end();
    SpeakingMicrophone microphone;
    const Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
    auto controller = Recordings::RecordingController::create(
            {.model = &model,
             .user = [user] { return std::optional(user); },
             .makeTranscriberManager
             = [] { return TranscriberManager::withDefaultProviders(TranscriptionProviderOption::speechAnalyzer); },
             .adjustConfig = endToEndRecordingConfig});
    QStringList finished;
    QObject::connect(controller.get(), &Recordings::RecordingController::recordingFinished,
                     [&](const QString &id) { finished.append(id); });
    bool transcribing = false;
    QObject::connect(controller.get(), &Recordings::RecordingController::transcriptionStarted,
                     [&](const std::optional<QString> &) { transcribing = true; });
    controller->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("main")});
    ASSERT_TRUE(recordingsWaitUntil([&] { return model.state() == RecordingState::recording; }));
    ASSERT_TRUE(recordingsWaitUntil([&] { return transcribing; }, kHangGuardMs)) << "transcription never started";
    microphone.speak(QStringLiteral("Good morning everyone. Let us review the budget for the new project today. "
                                    "The budget is ten thousand dollars."));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !microphone.isSpeaking(); }, 60000));
    ASSERT_TRUE(microphone.spokeWhole()) << microphone.speakerErrors().toStdString();
    controller->stopRecording(QStringLiteral("main"));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !finished.isEmpty(); }, 120000));
    const QString id = finished.first();
    EXPECT_FALSE(backend.store().chunks(id).isEmpty());

    // In processing for a moment after the upload, then done with the words the chunks carried.
    std::optional<Authorized::MurvaneRecording> recording;
    ASSERT_TRUE(recordingsWaitUntil(
            [&] {
                Result<Authorized::MurvaneRecording> read
                        = runTask(execute(devClient.getRecording(id, Authorized::GetRecordingSource::sync)));
                if (read)
                    recording = *read;
                return read && read->progress.isCompleted();
            },
            120000));
    ASSERT_TRUE(recording->transcript);
    QStringList words;
    for (const auto &block : recording->transcript->blocks)
        words.append(block.plainText().value_or(QString()).toLower());
    // Exactly the on-device segments the chunks carried, in order; recognition hears some of what
    // was said ("new project", "thousand dollars" come through; its accuracy is not ours to test).
    QStringList sent;
    for (const QByteArray &chunk : backend.store().chunks(id)) {
        for (const QJsonValue &segment : QJsonDocument::fromJson(chunk)
                                                 .object()
                                                 .value(QStringLiteral("ondeviceTranscript"))
                                                 .toObject()
                                                 .value(QStringLiteral("segments"))
                                                 .toArray()) {
            const QString text = segment.toObject().value(QStringLiteral("text")).toString().trimmed().toLower();
            if (!text.isEmpty())
                sent.append(text);
        }
    }
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(words, sent);
    const QString heard = words.join(u' ');
    EXPECT_TRUE(heard.contains(QStringLiteral("project")) || heard.contains(QStringLiteral("budget"))
                || heard.contains(QStringLiteral("thousand")))
            << heard.toStdString();
    ASSERT_TRUE(recording->transcript->speakers);
    EXPECT_EQ(recording->transcript->speakers->size(), 1);
    ASSERT_TRUE(recording->summary);
    QStringList notes;
    for (const auto &block : recording->summary->blocks)
        notes.append(block.plainText().value_or(QString()));
    EXPECT_TRUE(notes.join(u'\n').contains(QStringLiteral("Sample notes of the development backend")));
    // The notes quote the first sentences.
    EXPECT_TRUE(notes.join(u'\n').toLower().contains(sent.first()));
}

// Two people taking turns at one microphone: after the uploads the application diarizes the whole
// recording and uploads the turns; the recording's detail then has two speakers, and every turn
// said is on its own voice's speaker.
TEST_F(DevBackendRecordedMeeting, twoPeopleAtOneMicrophoneAreTwoSpeakersInTheRecordingsDetail)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER") || QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
        GTEST_SKIP() << "needs the private sound server of the test run and espeak-ng";
    QTemporaryDir dir;
    dev::DevBackend backend;
    QString error;
    ASSERT_TRUE(backend.open(dir.filePath(QStringLiteral("backend.sqlite")), &error) && backend.listen(&error))
            << error.toStdString();
    backend.setProcessingSeconds(1);
    store.setValue(ApiSettings::prodBaseURLKey, backend.apiBaseURL().toString());
    const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(30);
    Authorized::Client devClient({{backend.accessToken(), expiry}, {backend.refreshToken(), expiry}, Authorized::MurvaneUser::mockUser()},
                                 nullptr);
    Recordings::Model model(Recordings::Model::Options{.api = &devClient, .toasts = toasts});

    SleepPreventer::shared().end();
    SpeakingMicrophone microphone;
    const Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
    Recordings::DiarizationHandOff::Environment diarization;
    diarization.flagEnabled = [] { return true; };
    diarization.preferenceEnabled = [] { return true; };
    diarization.relabel = [](const QUuid &, const QString &, const DiarizationOutput &) {
        return std::optional<SpeakerNamesController::Relabel>();
    };
    auto controller = Recordings::RecordingController::create(
            {.model = &model,
             .user = [user] { return std::optional(user); },
             .makeTranscriberManager
             = [] { return TranscriberManager::withDefaultProviders(TranscriptionProviderOption::speechAnalyzer); },
             .adjustConfig = endToEndRecordingConfig,
             .diarization = diarization});
    QStringList finished;
    QObject::connect(controller.get(), &Recordings::RecordingController::recordingFinished,
                     [&](const QString &id) { finished.append(id); });
    bool transcribing = false;
    QObject::connect(controller.get(), &Recordings::RecordingController::transcriptionStarted,
                     [&](const std::optional<QString> &) { transcribing = true; });
    controller->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("main")});
    ASSERT_TRUE(recordingsWaitUntil([&] { return model.state() == RecordingState::recording; }));
    ASSERT_TRUE(recordingsWaitUntil([&] { return transcribing; }, kHangGuardMs)) << "transcription never started";
    const QList<std::pair<QString, QString>> turns{
            {QStringLiteral("en-us"), QStringLiteral("Good morning everyone. Let us review the budget for the new project today.")},
            {QStringLiteral("en+f3"), QStringLiteral("Thank you. The budget is ten thousand dollars for the first quarter of the year.")},
            {QStringLiteral("en-us"), QStringLiteral("That sounds fine to me. What about the schedule for the second phase?")},
            {QStringLiteral("en+f3"), QStringLiteral("The schedule has three parts and the last one ends in the summer.")},
            {QStringLiteral("en-us"), QStringLiteral("Good. Then we meet again next week to look at the numbers.")},
            {QStringLiteral("en+f3"), QStringLiteral("Yes, I will send the report to everyone before the meeting.")}};
    for (const auto &[voice, text] : turns) {
        microphone.speak(text, voice);
        ASSERT_TRUE(recordingsWaitUntil([&] { return !microphone.isSpeaking(); }, 60000));
        ASSERT_TRUE(microphone.spokeWhole()) << microphone.speakerErrors().toStdString();
    }
    controller->stopRecording(QStringLiteral("main"));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !finished.isEmpty(); }, 120000));
    const QString id = finished.first();

    // Done, and diarized: the turns the application uploaded have reached the transcript.
    std::optional<Authorized::MurvaneRecording> recording;
    ASSERT_TRUE(recordingsWaitUntil(
            [&] {
                Result<Authorized::MurvaneRecording> read
                        = runTask(execute(devClient.getRecording(id, Authorized::GetRecordingSource::sync)));
                if (read)
                    recording = *read;
                return read && read->progress.isCompleted() && read->transcript && read->transcript->speakers
                        && read->transcript->speakers->size() >= 2;
            },
            kHangGuardMs))
            << "the diarization never reached the transcript";
    EXPECT_EQ(recording->transcript->speakers->size(), 2);
    // The blocks' speakers in order, a run of one speaker once: one run per turn, taking turns.
    QStringList runs;
    QStringList said;
    for (const auto &block : recording->transcript->blocks) {
        const auto *transcript = std::get_if<Authorized::MurvaneAnalysis::Content::Transcript>(&block.content.value);
        if (!transcript)
            continue;
        const QString speaker = transcript->value.speakerId.value_or(QString());
        said.append(QString::asprintf("%.2f-%.2f ", transcript->value.startTime, transcript->value.endTime) + speaker
                    + QStringLiteral(": ") + transcript->value.text);
        if (runs.isEmpty() || runs.last() != speaker)
            runs.append(speaker);
    }
    // The turns as the backend has them, for a failure to show.
    const QJsonObject kept = backend.store().document(QStringLiteral("recording"), id).value_or(QJsonObject());
    for (const QJsonValue &turn : kept.value(QStringLiteral("_diarization"))[QStringLiteral("segments")].toArray())
        said.append(QString::asprintf("turn %.2f-%.2f ", turn[QStringLiteral("startTime")].toDouble(),
                                      turn[QStringLiteral("endTime")].toDouble())
                    + turn[QStringLiteral("speakerId")].toString());
    // One run per turn; a turn the recognizer barely heard (a word or two, on a loaded machine) may
    // join its neighbours' run, never more than one.
    ASSERT_GE(runs.size(), turns.size() - 2) << said.join(u'\n').toStdString();
    for (qsizetype i = 2; i < runs.size(); ++i)
        EXPECT_EQ(runs[i], runs[i - 2]) << said.join(u'\n').toStdString();
    EXPECT_NE(runs[0], runs[1]);
}
