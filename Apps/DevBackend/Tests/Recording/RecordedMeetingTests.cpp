// A meeting recorded on the private sound server through the application's recording session,
// uploaded to the development backend, and the transcript and notes that come back.
#include "DevBackend.h"
#include "Recordings/RecordingsTestSupport.h"
#include "Support/SpeakingMicrophone.h"

#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/RecordingControl/SleepPreventer.h"

#include <MurvaneTestSupport/DownloadedWhisperModel.h>
#include <MurvaneTestSupport/HangGuard.h>
#include <MurvaneTestSupport/RunTask.h>

#include <MurvaneTranscription/WhisperProvider.h>

#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace murvane;
using namespace murvane::test;

namespace {

// Turns of two voices said into the microphone, one after the other: the voice ("en-us", "en+f3")
// and the text.
using Turns = QList<std::pair<QString, QString>>;

// A recording of such turns, done and diarized on the development backend.
struct DiarizedMeeting
{
    QString id;
    std::optional<Authorized::MurvaneRecording> recording;
    // The blocks as "start-end speaker: text", then the uploaded turns, for a failure to show.
    QStringList said;
    // Each word of the backend's transcript with its times and the speaker of its block.
    struct Word
    {
        QString text;
        double start = 0;
        double end = 0;
        QString speaker;
    };
    QList<Word> words;
    // Where the uploaded turns change from one speaker to another.
    QList<double> speakerChanges;
};

class DevBackendRecordedMeeting : public RecordingsBackendTest
{
protected:
    // Records the turns through the application's recording controller (transcribed by
    // `makeTranscriberManager`), stops, and waits until the backend's transcript has the turns the
    // application diarized and uploaded.
    void recordDiarizedTurns(const Turns &turns, std::function<std::shared_ptr<TranscriberManager>()> makeTranscriberManager,
                             std::function<void(RecordingSessionConfig &)> adjustConfig, DiarizedMeeting &meeting);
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

void DevBackendRecordedMeeting::recordDiarizedTurns(const Turns &turns,
                                                    std::function<std::shared_ptr<TranscriberManager>()> makeTranscriberManager,
                                                    std::function<void(RecordingSessionConfig &)> adjustConfig,
                                                    DiarizedMeeting &meeting)
{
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
             .makeTranscriberManager = std::move(makeTranscriberManager),
             .adjustConfig = std::move(adjustConfig),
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
    for (const auto &[voice, text] : turns) {
        microphone.speak(text, voice);
        ASSERT_TRUE(recordingsWaitUntil([&] { return !microphone.isSpeaking(); }, 60000));
        ASSERT_TRUE(microphone.spokeWhole()) << microphone.speakerErrors().toStdString();
    }
    controller->stopRecording(QStringLiteral("main"));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !finished.isEmpty(); }, kHangGuardMs));
    meeting.id = finished.first();

    // Done, and diarized: the turns the application uploaded have reached the transcript.
    ASSERT_TRUE(recordingsWaitUntil(
            [&] {
                Result<Authorized::MurvaneRecording> read
                        = runTask(execute(devClient.getRecording(meeting.id, Authorized::GetRecordingSource::sync)));
                if (read)
                    meeting.recording = *read;
                return read && read->progress.isCompleted() && read->transcript && read->transcript->speakers
                        && read->transcript->speakers->size() >= 2;
            },
            kHangGuardMs))
            << "the diarization never reached the transcript";
    for (const auto &block : meeting.recording->transcript->blocks) {
        const auto *transcript = std::get_if<Authorized::MurvaneAnalysis::Content::Transcript>(&block.content.value);
        if (transcript)
            meeting.said.append(QString::asprintf("%.2f-%.2f ", transcript->value.startTime, transcript->value.endTime)
                                + transcript->value.speakerId.value_or(QString()) + QStringLiteral(": ")
                                + transcript->value.text);
    }
    const QJsonObject kept = backend.store().document(QStringLiteral("recording"), meeting.id).value_or(QJsonObject());
    QString lastSpeaker;
    for (const QJsonValue &turn : kept.value(QStringLiteral("_diarization"))[QStringLiteral("segments")].toArray()) {
        meeting.said.append(QString::asprintf("turn %.2f-%.2f ", turn[QStringLiteral("startTime")].toDouble(),
                                              turn[QStringLiteral("endTime")].toDouble())
                            + turn[QStringLiteral("speakerId")].toString());
        const QString speaker = turn[QStringLiteral("speakerId")].toString();
        if (!lastSpeaker.isEmpty() && speaker != lastSpeaker)
            meeting.speakerChanges.append(turn[QStringLiteral("startTime")].toDouble());
        lastSpeaker = speaker;
    }
    // The word timings the backend keeps with each block ("start-end word" entries joined by "|").
    for (const QJsonValue &block : kept.value(QStringLiteral("transcript"))[QStringLiteral("blocks")].toArray()) {
        const QJsonObject content = block[QStringLiteral("content")].toObject();
        for (const QString &entry : content.value(QStringLiteral("_words")).toString().split(u'|', Qt::SkipEmptyParts)) {
            const QString times = entry.trimmed().section(u' ', 0, 0);
            meeting.words.append({entry.trimmed().section(u' ', 1), times.section(u'-', 0, 0).toDouble(),
                                  times.section(u'-', 1, 1).toDouble(), content.value(QStringLiteral("speaker_id")).toString()});
        }
    }
}

// Two people taking turns at one microphone: after the uploads the application diarizes the whole
// recording and uploads the turns; the recording's detail then has two speakers, and every turn
// said is on its own voice's speaker.
TEST_F(DevBackendRecordedMeeting, twoPeopleAtOneMicrophoneAreTwoSpeakersInTheRecordingsDetail)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER") || QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
        GTEST_SKIP() << "needs the private sound server of the test run and espeak-ng";
    const Turns turns{
            {QStringLiteral("en-us"), QStringLiteral("Good morning everyone. Let us review the budget for the new project today.")},
            {QStringLiteral("en+f3"), QStringLiteral("Thank you. The budget is ten thousand dollars for the first quarter of the year.")},
            {QStringLiteral("en-us"), QStringLiteral("That sounds fine to me. What about the schedule for the second phase?")},
            {QStringLiteral("en+f3"), QStringLiteral("The schedule has three parts and the last one ends in the summer.")},
            {QStringLiteral("en-us"), QStringLiteral("Good. Then we meet again next week to look at the numbers.")},
            {QStringLiteral("en+f3"), QStringLiteral("Yes, I will send the report to everyone before the meeting.")}};
    DiarizedMeeting meeting;
    recordDiarizedTurns(
            turns, [] { return TranscriberManager::withDefaultProviders(TranscriptionProviderOption::speechAnalyzer); },
            endToEndRecordingConfig, meeting);
    if (HasFatalFailure())
        return;
    const QStringList &said = meeting.said;
    EXPECT_EQ(meeting.recording->transcript->speakers->size(), 2);
    // The blocks' speakers in order, a run of one speaker once: one run per turn, taking turns.
    QStringList runs;
    for (const auto &block : meeting.recording->transcript->blocks) {
        const auto *transcript = std::get_if<Authorized::MurvaneAnalysis::Content::Transcript>(&block.content.value);
        if (!transcript)
            continue;
        const QString speaker = transcript->value.speakerId.value_or(QString());
        if (runs.isEmpty() || runs.last() != speaker)
            runs.append(speaker);
    }
    // One run per turn; a turn the recognizer barely heard (a word or two, on a loaded machine) may
    // join its neighbours' run, never more than one.
    ASSERT_GE(runs.size(), turns.size() - 2) << said.join(u'\n').toStdString();
    for (qsizetype i = 2; i < runs.size(); ++i)
        EXPECT_EQ(runs[i], runs[i - 2]) << said.join(u'\n').toStdString();
    EXPECT_NE(runs[0], runs[1]);
}

// The same two people word by word, heard by Whisper: every word that only one voice says, heard
// where it was said, is on that voice's speaker, wherever in its turn it falls. Each turn begins and ends with words of its
// own voice, next to the other voice's: the live words are timed on the chunks and the turns on
// the full-session file, and when those clocks were half a second apart a turn's edge words went
// to the other speaker.
class RealWhisperDevBackendMeeting : public DevBackendRecordedMeeting
{
};

TEST_F(RealWhisperDevBackendMeeting, EachWordOfTwoPeopleAtOneMicrophoneIsOnItsSpeaker)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER") || QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
        GTEST_SKIP() << "needs the private sound server of the test run and espeak-ng";
    MURVANE_REQUIRE_DOWNLOADED_WHISPER_TINY();
    DownloadedWhisperTiny model;
    ASSERT_TRUE(model.load());
    const Turns turns{
            {QStringLiteral("en-us"), QStringLiteral("Morning everyone, please review the project budget today")},
            {QStringLiteral("en+f3"), QStringLiteral("Thousands of dollars arrive this quarter from customers")},
            {QStringLiteral("en-us"), QStringLiteral("Sounds fine, what about schedule planning")},
            {QStringLiteral("en+f3"), QStringLiteral("Three parts finish before summer holidays")},
            {QStringLiteral("en-us"), QStringLiteral("Good, then we meet again next week with numbers")},
            {QStringLiteral("en+f3"), QStringLiteral("Certainly, I will send reports tomorrow evening")}};
    // Which of each voice's own words were heard in order, and on which speaker. How many of them
    // tiny hears turns on where the ten-second cuts fall in the turns, which moves with the
    // machine's load: a meeting heard too poorly to tell whose words are whose (fewer than six of a
    // voice's words) says nothing of the speakers, and is recorded again, at most three times.
    DiarizedMeeting meeting;
    QHash<QString, QHash<QString, int>> heardOn; // voice -> speaker -> words
    QList<std::tuple<QString, QString, QString>> placed; // word, voice, speaker
    const auto heardOf = [&](const QString &voice) {
        int heard = 0;
        for (const int count : heardOn[voice])
            heard += count;
        return heard;
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        meeting = DiarizedMeeting();
        heardOn.clear();
        placed.clear();
        recordDiarizedTurns(
                turns,
                [&] {
                    TranscriberManager::ProviderFactories factories;
                    factories.whisper = [&] { return std::make_shared<WhisperProvider>(model.manager()); };
                    return TranscriberManager::withDefaultProviders(TranscriptionProviderOption::whisper, factories);
                },
                // Chunks of ten seconds: the meeting is cut inside its turns twice or three times.
                [](RecordingSessionConfig &config) {
                    endToEndRecordingConfig(config);
                    config.chunkDuration = 10;
                },
                meeting);
        if (HasFatalFailure())
            return;
        // Words of four letters or more: Whisper's short ones are its guesses as often as not.
        const auto wordsOf = [](const QString &text) {
            static const QRegularExpression separator(QStringLiteral("[^a-z]+"));
            QStringList found;
            for (const QString &word : text.toLower().split(separator, Qt::SkipEmptyParts))
                if (word.size() >= 4)
                    found.append(word);
            return found;
        };
        QHash<QString, QString> voiceOf; // empty where both voices say the word
        for (const auto &[voice, text] : turns)
            for (const QString &word : wordsOf(text))
                voiceOf.insert(word, voiceOf.value(word, voice) == voice ? voice : QString());
        // The words heard in order, each with the timed word it is in, and the words said in order. A
        // heard word is judged only where it is one of the words said in the order they were said (the
        // longest common subsequence of the two): tiny mishears the other voice's words as this one's
        // ("Thousands of dollars" as "How then"), and such a word is that voice's by its spelling alone.
        struct Heard
        {
            QString word;
            qsizetype timed;
        };
        QList<Heard> heard;
        for (qsizetype w = 0; w < meeting.words.size(); ++w)
            for (const QString &word : wordsOf(meeting.words[w].text))
                heard.append({word, w});
        QStringList saidWords;
        for (const auto &[voice, text] : turns)
            saidWords.append(wordsOf(text));
        const qsizetype heardCount = heard.size(), saidCount = saidWords.size();
        std::vector<int> common(std::size_t((heardCount + 1) * (saidCount + 1)), 0);
        const auto longest
                = [&](qsizetype h, qsizetype s) -> int & { return common[std::size_t(h * (saidCount + 1) + s)]; };
        for (qsizetype h = heardCount - 1; h >= 0; --h)
            for (qsizetype s = saidCount - 1; s >= 0; --s)
                longest(h, s) = heard[h].word == saidWords[s] ? longest(h + 1, s + 1) + 1
                                                              : std::max(longest(h + 1, s), longest(h, s + 1));
        std::vector<char> inOrder(std::size_t(heardCount), 0);
        for (qsizetype h = 0, s = 0; h < heardCount && s < saidCount;) {
            if (heard[h].word == saidWords[s] && longest(h, s) == longest(h + 1, s + 1) + 1) {
                inOrder[std::size_t(h)] = 1;
                ++h;
                ++s;
            } else if (longest(h + 1, s) >= longest(h, s + 1)) {
                ++h;
            } else {
                ++s;
            }
        }
        for (qsizetype h = 0; h < heardCount; ++h) {
            const DiarizedMeeting::Word &timed = meeting.words[heard[h].timed];
            // A word timed with no length is tiny's guess squeezed against a chunk's edge ("I will
            // share this with you" all at 20.49 after "Certainly"): it lies at no time of the
            // recording, so no turn is right or wrong for it.
            if (!inOrder[std::size_t(h)] || timed.end <= timed.start)
                continue;
            // A word the recognizer timed across a change of speaker, or within a quarter of a second
            // of it (tiny times a segment's first word a little late, and draws a turn's last word out
            // over the pause after it), is on either side by how it was timed, not by the clock: the
            // clocks were half a second and more apart.
            constexpr double slack = 0.25;
            if (std::any_of(meeting.speakerChanges.cbegin(), meeting.speakerChanges.cend(),
                            [&](double change) { return timed.start < change + slack && timed.end > change - slack; }))
                continue;
            if (const QString voice = voiceOf.value(heard[h].word); !voice.isEmpty()) {
                ++heardOn[voice][timed.speaker];
                placed.append({heard[h].word, voice, timed.speaker});
            }
        }
        if (heardOf(QStringLiteral("en-us")) >= 6 && heardOf(QStringLiteral("en+f3")) >= 6)
            break;
        std::printf("heard %d and %d of the voices' own words, too few to tell whose they are: recorded again\n%s\n",
                    heardOf(QStringLiteral("en-us")), heardOf(QStringLiteral("en+f3")),
                    qPrintable(meeting.said.join(u'\n')));
    }
    const auto speakerOf = [&](const QString &voice) {
        const QHash<QString, int> &counts = heardOn[voice];
        QString best;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (best.isEmpty() || it.value() > counts.value(best))
                best = it.key();
        return best;
    };
    const QStringList &said = meeting.said;
    for (const QString &voice : {QStringLiteral("en-us"), QStringLiteral("en+f3")})
        ASSERT_GE(heardOf(voice), 6) << "in three recordings, too few of " << voice.toStdString()
                                     << "'s words were heard to tell whose they are:\n"
                                     << said.join(u'\n').toStdString();
    ASSERT_NE(speakerOf(QStringLiteral("en-us")), speakerOf(QStringLiteral("en+f3"))) << said.join(u'\n').toStdString();
    QStringList wrong;
    for (const auto &[word, voice, speaker] : placed)
        if (speaker != speakerOf(voice))
            wrong.append(word + QStringLiteral(" (") + voice + QStringLiteral(") on ") + speaker);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " of " << placed.size() << " words on the other voice's speaker: "
                                 << wrong.join(QStringLiteral(", ")).toStdString() << "\n"
                                 << said.join(u'\n').toStdString();
}
