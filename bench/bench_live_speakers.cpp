// Who said each word of a live recording, against the same meeting imported. A meeting of two real
// people (pocketsphinx-testdata: a reader of card numbers and an audiobook's reader, taking turns)
// is played into a null sink of the sound server whose monitor, remapped, is the default
// microphone; the application's recording controller records it (the speech analyzer transcribing
// its chunks, the diarization of the full-session file handed to the backend once the uploads are
// done) against the development backend on loopback. Then the import flow imports the same file
// into the same backend. For both, the backend's stored transcript, each word with its times and
// the speaker the applied diarization gave it, is scored against the meeting's known turns: the
// share of words on the wrong speaker (each voice stands for the speaker that holds most of its
// words, one to one; the words of a speaker that stands for no voice are all wrong).
//
// Where each live word was said: the chunks the transcriber heard are found in the meeting's audio
// (cross-correlation), so that a word at second t of a chunk is scored at the meeting's second the
// chunk's audio holds then, whatever clock placed the chunk or the turns.
//
//   bench_live_speakers [runs]   (default 5, the short form 2)
// Each live run prints its uploaded turns on the meeting's clock beside the meeting's own; the first
// run of each diarizer also diarizes the recording's own file, the meeting's file and that file in AAC
// offline, to tell where a difference between live and import comes from.
// The diarizers: the voice encoder chosen in the settings where MURVANE_VOICE_ENCODER names its
// package (scripts/run-bench fetches it), and the classical one; the short form runs only the first
// of them. Goal, for each: live words on their speakers within 1 point of the import (medians).
#include "BenchVerdict.h"
#include "ConversationFixture.h"
#include "DevBackend.h"
#include "ForwardingProvider.h"
#include "Support/SpeakingMicrophone.h"

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/Import/ImportViewModel.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/RecordingControl/SleepPreventer.h"
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneAPI/API.h"
#include "MurvaneDiarization/DiarizationModelManager.h"
#include "MurvanePlatform/AudioCapture/AudioFileReader.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneRecording/AudioFileImporter.h"
#include "MurvaneTranscription/SpeechAnalyzerProvider.h"
#include "MurvaneTranscription/TranscriberManager.h"
#include "MurvaneUI/Components/Toast/Toast.h"

#include <MurvaneTestSupport/HangGuard.h>
#include <MurvaneTestSupport/RunTask.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

using namespace murvane;

namespace {

constexpr int kRate = 16000;

// The application's speech analyzer, keeping the audio of every microphone chunk it is handed
// with the chunk's start on the recording's timeline.
class HearingProvider final : public bench::ForwardingProvider
{
public:
    struct Heard
    {
        double start = 0;
        std::vector<float> samples; // 16 kHz mono
    };

    HearingProvider()
        : ForwardingProvider(std::make_shared<SpeechAnalyzerProvider>())
    {
    }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioFile(QString filePath, AudioChannel channel, double start,
                                                              ProgressCallback progress,
                                                              CancellationFlag cancellation) override
    {
        if (channel == AudioChannel::microphone)
            keep(start, readMonoAudioFile(filePath, kRate).samples);
        auto task = ForwardingProvider::transcribeAudioFile(filePath, channel, start, progress, cancellation);
        co_return co_await std::move(task);
    }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioSamples(std::vector<float> samples, QString source,
                                                                 AudioChannel channel, double start,
                                                                 ProgressCallback progress,
                                                                 CancellationFlag cancellation) override
    {
        if (channel == AudioChannel::microphone)
            keep(start, samples);
        auto task = ForwardingProvider::transcribeAudioSamples(std::move(samples), source, channel, start, progress,
                                                               cancellation);
        co_return co_await std::move(task);
    }
    std::vector<Heard> heard() const
    {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }

private:
    void keep(double start, std::vector<float> samples)
    {
        std::lock_guard lock(m_mutex);
        m_heard.push_back({start, std::move(samples)});
    }

    mutable std::mutex m_mutex;
    std::vector<Heard> m_heard;
};

// A word of the backend's stored transcript: its times and its block's speaker.
struct Word
{
    double start = 0;
    double end = 0;
    QString speaker;
};

QList<Word> storedWords(dev::DevBackend &backend, const QString &id)
{
    QList<Word> words;
    const QJsonObject kept = backend.store().document(QStringLiteral("recording"), id).value_or(QJsonObject());
    for (const QJsonValue &block : kept.value(QStringLiteral("transcript"))[QStringLiteral("blocks")].toArray()) {
        const QJsonObject content = block[QStringLiteral("content")].toObject();
        for (const QString &entry :
             content.value(QStringLiteral("_words")).toString().split(u'|', Qt::SkipEmptyParts)) {
            const QString times = entry.trimmed().section(u' ', 0, 0);
            words.append({times.section(u'-', 0, 0).toDouble(), times.section(u'-', 1, 1).toDouble(),
                          content.value(QStringLiteral("speaker_id")).toString()});
        }
    }
    return words;
}

// Reads the recording as the application does (the backend settles a recording on its reads), then
// whether its transcript is done, and diarized where `diarized`.
bool transcriptDone(dev::DevBackend &backend, Authorized::Client &client, const QString &id, bool diarized)
{
    try {
        test::runTask(execute(client.getRecording(id, Authorized::GetRecordingSource::sync)));
    } catch (const std::exception &) {
    }
    const QJsonObject kept = backend.store().document(QStringLiteral("recording"), id).value_or(QJsonObject());
    const bool done
            = kept.value(QStringLiteral("progress"))[QStringLiteral("transcript")][QStringLiteral("status")].toString()
            == u"completed";
    return done && (!diarized || kept.contains(QStringLiteral("_diarization")));
}

// The voice whose turn holds meeting second `t`; between turns the nearer turn's.
QString voiceAt(const QList<DiarizationSegment> &turns, double t)
{
    QString nearest;
    double distance = 1e9;
    for (const DiarizationSegment &turn : turns) {
        const double gap = t < turn.startTime ? turn.startTime - t : t > turn.endTime ? t - turn.endTime : 0;
        if (gap < distance) {
            distance = gap;
            nearest = turn.speakerId;
        }
    }
    return nearest;
}

// Percent of words on the wrong speaker: each voice stands for one speaker, the pairs with the most
// words first; a word counts right only on its own voice's speaker.
double wrongShare(const QList<std::pair<QString, QString>> &placed) // (voice, speaker)
{
    std::map<std::pair<QString, QString>, int> counts;
    for (const auto &pair : placed)
        ++counts[pair];
    std::vector<std::pair<int, std::pair<QString, QString>>> byCount;
    for (const auto &[pair, count] : counts)
        byCount.push_back({count, pair});
    std::sort(byCount.begin(), byCount.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QSet<QString> voices, speakers;
    int right = 0;
    for (const auto &[count, pair] : byCount) {
        if (voices.contains(pair.first) || speakers.contains(pair.second))
            continue;
        voices.insert(pair.first);
        speakers.insert(pair.second);
        right += count;
    }
    return placed.isEmpty() ? 100.0 : 100.0 * double(placed.size() - right) / double(placed.size());
}

// 10 ms RMS frames.
std::vector<double> frames(const std::vector<float> &samples)
{
    std::vector<double> out;
    for (size_t i = 0; i + 160 <= samples.size(); i += 160) {
        double sum = 0;
        for (size_t j = i; j < i + 160; ++j)
            sum += double(samples[j]) * samples[j];
        out.push_back(std::sqrt(sum / 160));
    }
    return out;
}

// Where the chunk's first sample lies in the meeting, in seconds (negative: before it starts);
// none for a chunk too quiet to find.
std::optional<double> placeInMeeting(const std::vector<float> &chunk, const std::vector<float> &meeting)
{
    const std::vector<double> c = frames(chunk), m = frames(meeting);
    if (c.empty() || *std::max_element(c.begin(), c.end()) < 0.02)
        return std::nullopt;
    // The frames' envelopes first, then the samples within two frames of the best.
    long best = 0;
    double bestScore = -1;
    for (long lag = -long(c.size()) + 50; lag < long(m.size()) - 50; ++lag) {
        double cm = 0, cc = 0, mm = 0;
        for (long i = std::max(0L, -lag); i < long(c.size()) && i + lag < long(m.size()); ++i) {
            cm += c[size_t(i)] * m[size_t(i + lag)];
            cc += c[size_t(i)] * c[size_t(i)];
            mm += m[size_t(i + lag)] * m[size_t(i + lag)];
        }
        const double score = cc > 0 && mm > 0 ? cm / std::sqrt(cc * mm) : 0;
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    if (bestScore < 0.5)
        return std::nullopt;
    long bestSample = best * 160;
    double bestWave = -1;
    for (long lag = best * 160 - 320; lag <= best * 160 + 320; ++lag) {
        double cm = 0;
        for (long i = std::max(0L, -lag); i < long(chunk.size()) && i + lag < long(meeting.size()); i += 2)
            cm += double(chunk[size_t(i)]) * meeting[size_t(i + lag)];
        if (cm > bestWave) {
            bestWave = cm;
            bestSample = lag;
        }
    }
    return double(bestSample) / kRate;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The meeting: five clips of each reader, taking turns, 0.6 s apart.
std::optional<test::Conversation> twoReaders(const QString &folder, std::vector<float> &samples)
{
    const QString data = QStringLiteral("/usr/share/pocketsphinx/test/data/");
    QList<test::ConversationTurn> turns;
    const char *audiobook[] = {"0870", "0880", "0890", "0920", "0930"};
    for (int i = 0; i < 5; ++i) {
        auto card = test::readClip(data + QStringLiteral("cards/%1.wav").arg(i + 1, 3, 10, QLatin1Char('0')));
        auto read = test::readClip(data
                                   + QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-%1.wav")
                                             .arg(QLatin1String(audiobook[i])));
        if (!card || !read)
            return std::nullopt;
        turns.append({QStringLiteral("cards"), std::move(*card)});
        turns.append({QStringLiteral("audiobook"), std::move(*read)});
    }
    test::Conversation made = test::joinTurns(turns, QDir(folder).filePath(QStringLiteral("speech-16k.wav")), 0.6);
    const QString wav = QDir(folder).filePath(QStringLiteral("meeting.wav"));
    if (!test::writeUserWav(made.path, wav))
        return std::nullopt;
    samples = readMonoAudioFile(made.path, kRate).samples;
    made.path = wav;
    return made;
}

// The share of the meeting's speech (10 ms frames inside its turns) on the wrong speaker of a
// diarization of a file in which the meeting starts at second `meetingAt`; and its speakers.
std::pair<double, int> diarizedWrong(const QString &file, double meetingAt, const QList<DiarizationSegment> &reference)
{
    auto task = DiarizationModelManager::shared().diarize(file, std::nullopt, DiarizationTuning::production());
    const DiarizationOutput output = QCoro::waitFor(task);
    QList<std::pair<QString, QString>> placed;
    for (const DiarizationSegment &turn : reference) {
        for (double t = turn.startTime; t < turn.endTime; t += 0.01) {
            QString speaker = QStringLiteral("none");
            for (const DiarizationSegment &segment : output.segments)
                if (t + meetingAt >= segment.startTime && t + meetingAt < segment.endTime)
                    speaker = segment.speakerId;
            placed.append({turn.speakerId, speaker});
        }
    }
    return {wrongShare(placed), int(output.speakerIds().size())};
}

struct Outcome
{
    double wrong = -1; // percent
    int words = 0;
    int speakers = 0;
    QString detail;
};

int speakerCount(const QList<Word> &words)
{
    QSet<QString> speakers;
    for (const Word &word : words)
        speakers.insert(word.speaker);
    return int(speakers.size());
}

class Bench
{
public:
    Bench(const QString &folder, const test::Conversation &meeting, const std::vector<float> &samples)
        : m_folder(folder)
        , m_meeting(meeting)
        , m_samples(samples)
    {
        QString error;
        if (!m_backend.open(QDir(folder).filePath(QStringLiteral("backend.sqlite")), &error)
            || !m_backend.listen(&error)) {
            std::fprintf(stderr, "the development backend did not start: %s\n", qPrintable(error));
            std::exit(1);
        }
        m_backend.setProcessingSeconds(1);
        m_store.setValue(ApiSettings::prodBaseURLKey, m_backend.apiBaseURL().toString());
        const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(30);
        m_client = std::make_shared<Authorized::Client>(UserCredentials{{m_backend.accessToken(), expiry},
                                                                        {m_backend.refreshToken(), expiry},
                                                                        Authorized::MurvaneUser::mockUser()},
                                                        nullptr);
        m_model = std::make_unique<Recordings::Model>(
                Recordings::Model::Options{.api = m_client.get(), .toasts = m_toasts});
        GlobalViewModel::setShared(&m_global);
    }
    ~Bench() { GlobalViewModel::setShared(nullptr); }

    // `diagnose`: the recording's file and the meeting's diarized offline besides.
    Outcome live(bool diagnose);
    Outcome imported();

private:
    class NoToasts final : public Recordings::ToastPresenter
    {
        class Quiet final : public Recordings::Toast
        {
        public:
            void updateToSuccess(const QString &, const std::optional<QString> &) override {}
            void updateToFailure(const QString &, const std::optional<QString> &) override {}
            void close() override {}
        };

    public:
        std::shared_ptr<Recordings::Toast> showToast(Recordings::ToastStyle, const QString &,
                                                     const std::optional<QString> &) override
        {
            return std::make_shared<Quiet>();
        }
        std::shared_ptr<Recordings::Toast> showToast(Recordings::ToastStyle, const QString &,
                                                     const std::optional<QString> &, Recordings::ToastAction) override
        {
            return std::make_shared<Quiet>();
        }
        std::shared_ptr<Recordings::Toast> presentFailureToast(const std::exception &error, const QString &title,
                                                               const std::optional<QString> &) override
        {
            std::fprintf(stderr, "failure: %s: %s\n", qPrintable(title), error.what());
            return std::make_shared<Quiet>();
        }
    };

    QString m_folder;
    test::Conversation m_meeting;
    std::vector<float> m_samples;
    MemoryPreferencesStore m_store;
    ScopedPreferences m_preferences{m_store};
    dev::DevBackend m_backend;
    std::shared_ptr<Authorized::Client> m_client;
    std::shared_ptr<NoToasts> m_toasts = std::make_shared<NoToasts>();
    std::unique_ptr<Recordings::Model> m_model;
    SessionManager m_session;
    GlobalViewModel m_global{m_session};
};

Outcome Bench::live(bool diagnose)
{
    Outcome outcome;
    SleepPreventer::shared().end();
    SpeakingMicrophone microphone;
    auto provider = std::make_shared<HearingProvider>();
    Recordings::DiarizationHandOff::Environment diarization;
    diarization.flagEnabled = [] { return true; };
    diarization.preferenceEnabled = [] { return true; };
    diarization.relabel = [](const QUuid &, const QString &, const DiarizationOutput &) {
        return std::optional<SpeakerNamesController::Relabel>();
    };
    // The program's own diarization, keeping a copy of the file it is handed.
    const QString keptAudio = QDir(m_folder).filePath(QStringLiteral("full-session.m4a"));
    QFile::remove(keptAudio);
    diarization.diarize = [keptAudio](QString file, std::optional<int> expected,
                                      DiarizationTuning tuning) -> QCoro::Task<DiarizationOutput> {
        QFile::copy(file, keptAudio);
        DiarizationModelManager &manager = DiarizationModelManager::shared();
        co_await manager.prepareIfNeeded();
        co_return co_await manager.diarize(std::move(file), expected, tuning);
    };
    const Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
    auto controller = Recordings::RecordingController::create(
            {.model = m_model.get(),
             .user = [user] { return std::optional(user); },
             .makeTranscriberManager =
                     [provider] {
                         TranscriberManager::ProviderFactories factories
                                 = TranscriberManager::ProviderFactories::standard();
                         factories.speechAnalyzer = [provider] { return provider; };
                         return TranscriberManager::withDefaultProviders(TranscriptionProviderOption::speechAnalyzer,
                                                                         factories);
                     },
             // Chunks of ten seconds: the meeting is cut inside its turns.
             .adjustConfig =
                     [](RecordingSessionConfig &config) {
                         config.chunkDuration = 10;
                         config.micVoiceProcessing = false;
                         config.loopbackEnabled = false;
                         config.transcriptionLanguage = QStringLiteral("en-US");
                     },
             .diarization = diarization});
    QStringList finished;
    QObject::connect(controller.get(), &Recordings::RecordingController::recordingFinished,
                     [&](const QString &id) { finished.append(id); });
    bool transcribing = false;
    QObject::connect(controller.get(), &Recordings::RecordingController::transcriptionStarted,
                     [&](const std::optional<QString> &) { transcribing = true; });
    controller->startRecordingMacOS(Authorized::RecordingType::general, {.placement = QStringLiteral("main")});
    if (!test::waitUntil([&] { return m_model->state() == RecordingState::recording && transcribing; })) {
        outcome.detail = QStringLiteral("the recording did not start");
        return outcome;
    }
    test::spinFor(1000);
    microphone.play(m_meeting.path);
    test::waitUntil([&] { return !microphone.isSpeaking(); });
    if (!microphone.spokeWhole()) {
        outcome.detail = QStringLiteral("paplay failed: ") + microphone.speakerErrors();
        return outcome;
    }
    test::spinFor(1500);
    controller->stopRecording(QStringLiteral("main"));
    if (!test::waitUntil([&] { return !finished.isEmpty(); })
        || !test::waitUntil([&] { return transcriptDone(m_backend, *m_client, finished.first(), true); })) {
        outcome.detail = QStringLiteral("the diarized transcript never came back");
        return outcome;
    }
    const QList<Word> words = storedWords(m_backend, finished.first());
    if (diagnose) {
        // Once a diarizer (its figures are the same every run): the same diarizer on the file the
        // recording diarized, on the meeting's own file, and on that file encoded as the recording
        // writes its audio (AAC, 44.1 kHz, 128 kb/s): whether a difference comes from the capture or
        // from the encoding.
        const MonoAudio audio = readMonoAudioFile(keptAudio, kRate);
        const std::optional<double> at = placeInMeeting(audio.samples, m_samples);
        const QString encoded = QDir(m_folder).filePath(QStringLiteral("meeting-aac.m4a"));
        if (!QFileInfo::exists(encoded))
            test::writeExportedAac(m_meeting.path, encoded);
        const auto [fullWrong, fullSpeakers] = diarizedWrong(keptAudio, at ? -*at : 0, m_meeting.reference);
        const auto [wavWrong, wavSpeakers] = diarizedWrong(m_meeting.path, 0, m_meeting.reference);
        const auto [aacWrong, aacSpeakers] = diarizedWrong(encoded, 0, m_meeting.reference);
        std::printf("     the same diarizer, share of the speech on the wrong speaker (speakers): the recording's file "
                    "%.1f %% (%d), the meeting's file %.1f %% (%d), it in AAC %.1f %% (%d)\n",
                    fullWrong, fullSpeakers, wavWrong, wavSpeakers, aacWrong, aacSpeakers);
    }

    // Each chunk's place in the meeting: where the meeting's second 0 lies on the recording's clock
    // by that chunk. A chunk too quiet to place takes the median of the others.
    struct Placed
    {
        double start, end, meetingZero;
    };
    std::vector<Placed> chunks;
    std::vector<double> zeros;
    for (const HearingProvider::Heard &heard : provider->heard()) {
        const double end = heard.start + double(heard.samples.size()) / kRate;
        const std::optional<double> at = placeInMeeting(heard.samples, m_samples);
        chunks.push_back({heard.start, end, at ? heard.start - *at : std::nan("")});
        if (at)
            zeros.push_back(heard.start - *at);
    }
    const double typical = median(zeros);
    QStringList zeroTexts;
    for (Placed &chunk : chunks) {
        if (std::isnan(chunk.meetingZero))
            chunk.meetingZero = typical;
        else
            zeroTexts.append(QString::number(chunk.meetingZero - typical, 'f', 3));
    }
    QList<std::pair<QString, QString>> placed;
    for (const Word &word : words) {
        const double middle = (word.start + word.end) / 2;
        const Placed *in = &chunks.front();
        for (const Placed &chunk : chunks)
            if (middle >= chunk.start && middle < chunk.end)
                in = &chunk;
        placed.append({voiceAt(m_meeting.reference, middle - in->meetingZero), word.speaker});
    }
    outcome.wrong = wrongShare(placed);
    outcome.words = int(words.size());
    outcome.speakers = speakerCount(words);
    // The uploaded turns on the meeting's clock (by the median chunk), against the meeting's own:
    // each turn's start less the start of the meeting's turn nearest it, their median.
    const QJsonObject kept
            = m_backend.store().document(QStringLiteral("recording"), finished.first()).value_or(QJsonObject());
    std::vector<double> shifts;
    std::printf("     uploaded turns, meeting seconds:");
    for (const QJsonValue &turn : kept.value(QStringLiteral("_diarization"))[QStringLiteral("segments")].toArray()) {
        const double start = turn[QStringLiteral("startTime")].toDouble() - typical;
        std::printf(" %s %.2f-%.2f", qPrintable(turn[QStringLiteral("speakerId")].toString()), start,
                    turn[QStringLiteral("endTime")].toDouble() - typical);
        double nearest = 1e9;
        for (const DiarizationSegment &truth : m_meeting.reference)
            if (std::abs(start - truth.startTime) < std::abs(nearest))
                nearest = start - truth.startTime;
        shifts.push_back(nearest);
    }
    std::printf("\n     the meeting's turns:");
    for (const DiarizationSegment &turn : m_meeting.reference)
        std::printf(" %s %.2f-%.2f", qPrintable(turn.speakerId), turn.startTime, turn.endTime);
    std::printf("\n");
    outcome.detail = QStringLiteral("turns %1 s from the words; chunks %2 s from their median")
                             .arg(median(shifts), 0, 'f', 2)
                             .arg(zeroTexts.join(QStringLiteral(", ")));
    return outcome;
}

Outcome Bench::imported()
{
    Outcome outcome;
    ImportViewModel::Dependencies deps;
    deps.api = m_client;
    deps.recordingsModel = m_model.get();
    deps.importerOptions
            = AudioFileImporter::Options{.workingDirectory = QDir(m_folder).filePath(QStringLiteral("import"))};
    deps.presentToast = [](const std::shared_ptr<ui::Toast> &toast) { return toast; };
    deps.audioRetention = [] { return std::optional(Authorized::AudioRetention::sevenDays); };
    deps.showErrorDetails = [](const QString &title, const QString &message, const std::exception *) {
        std::fprintf(stderr, "import: %s: %s\n", qPrintable(title), qPrintable(message));
    };
    auto flow = ImportViewModel::create(std::move(deps));
    flow->setSelectedProvider(TranscriptionProviderOption::speechAnalyzer);
    flow->setSelectedLanguage(ApiLang::en);
    QString id;
    flow->onUploadComplete = [&](const QString &recordingId) { id = recordingId; };
    if (!flow->selectFile(m_meeting.path)
        || !test::waitUntil([&] { return flow->step() == ImportViewModel::Step::review() && !flow->isProcessing(); })) {
        outcome.detail = QStringLiteral("the import was not processed: ") + flow->errorMessage().value_or(QString());
        return outcome;
    }
    flow->upload();
    if (!test::waitUntil([&] { return !id.isEmpty() || (!flow->isUploadRunning() && flow->errorMessage()); })
        || id.isEmpty() || !test::waitUntil([&] { return transcriptDone(m_backend, *m_client, id, false); })) {
        outcome.detail = QStringLiteral("the import did not upload: ") + flow->errorMessage().value_or(QString());
        return outcome;
    }
    const QList<Word> words = storedWords(m_backend, id);
    QList<std::pair<QString, QString>> placed;
    for (const Word &word : words)
        placed.append({voiceAt(m_meeting.reference, (word.start + word.end) / 2), word.speaker});
    outcome.wrong = wrongShare(placed);
    outcome.words = int(words.size());
    outcome.speakers = speakerCount(words);
    return outcome;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench::shortOr(5, 2);
    constexpr const char *goal = "live words on their speakers within 1 point of the import";
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::fprintf(stderr, "no sound server (PULSE_SERVER): run through scripts/run-bench\n");
        bench::verdict(false, goal, "not measured: no sound server");
        return 0;
    }
    QTemporaryDir dir;
    std::vector<float> samples;
    const std::optional<test::Conversation> meeting = twoReaders(dir.path(), samples);
    if (!meeting) {
        std::fprintf(stderr, "pocketsphinx-testdata or ffmpeg is missing\n");
        bench::verdict(false, goal, "not measured: no recorded voices");
        return 0;
    }
    std::printf(
            "meeting: two real readers, %d turns, %.1f s, recorded live in 10 s chunks and imported; speech analyzer\n",
            int(meeting->reference.size()), meeting->duration);
    Bench bench(dir.path(), *meeting, samples);
    // The diarizers a user may have: the voice encoder chosen in the settings (the Resemblyzer wheel,
    // when at hand), and the classical one without it; the short form measures the first of them.
    std::vector<std::pair<const char *, std::optional<QString>>> diarizers;
    if (const QString wheel = qEnvironmentVariable("MURVANE_VOICE_ENCODER"); !wheel.isEmpty())
        diarizers.push_back({"voice encoder", wheel});
    if (diarizers.empty() || !bench::shortForm())
        diarizers.push_back({"classical", std::nullopt});
    for (const auto &[name, wheel] : diarizers) {
        DiarizationModelManager::setVoiceEncoderLocation(wheel);
        std::printf("\n%s diarizer\n%-4s | %-34s | %-34s | live: the uploaded turns and the chunks\n", name, "run",
                    "live: wrong words, words, speakers", "import: wrong words, words, speakers");
        std::vector<double> live, imported;
        for (int run = 0; run < runs; ++run) {
            const Outcome l = bench.live(run == 0);
            const Outcome i = bench.imported();
            std::printf("%-4d | %6.1f %%, %4d, %d %-17s | %6.1f %%, %4d, %d %-17s | %s\n", run + 1, l.wrong, l.words,
                        l.speakers, "", i.wrong, i.words, i.speakers, "", qPrintable(l.detail));
            if (!i.detail.isEmpty())
                std::printf("     import: %s\n", qPrintable(i.detail));
            std::fflush(stdout);
            if (l.wrong >= 0)
                live.push_back(l.wrong);
            if (i.wrong >= 0)
                imported.push_back(i.wrong);
        }
        const double l = median(live), i = median(imported);
        const bool measured = int(live.size()) == runs && int(imported.size()) == runs;
        bench::verdict(measured && l <= i + 1.0, goal, "live %.1f %%, import %.1f %% (%s diarizer%s)", l, i, name,
                       measured ? "" : ", a run failed");
    }
    return 0;
}
