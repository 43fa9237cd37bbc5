// Word errors of a spoken meeting three ways in one run: pocketsphinx's own pocketsphinx_continuous
// on the speech file (what a user would otherwise run), our provider on the same file, and our
// provider on what the application's recording path captured from a sound server of the
// benchmark's own (the chunk files the recording session hands its transcriber, and the words it
// uploads with them). The speech is espeak-ng's "en-us" at 150 words a minute. Two routes into the
// recording: played into the speakers (the other participants, recorded as system audio) and
// spoken into the microphone. Then, to tell the capture's signal from its chunk edges: our provider
// on each route's chunk audio joined into one file, and the level and likeness of the chunk audio
// against the source.
//
//   bench_spoken_meeting [runs (3)] [keep=<folder>: the chunk files the transcriber received]
//                        [routes=speakers,microphone,monitor-as-microphone] [nofiles: only the capture]
// In the short form (MURVANE_BENCH_SHORT) one run of the speakers' route, over the meeting's first
// quarter in chunks of 10 s (two chunk edges still fall in speech).
//
//   bench_spoken_meeting whisper=<tiny|base> [threads=<n> (the cores the process may use)]
//                        [runs=1 (0: no live recording)]
// Whisper on a live recording: a meeting of three espeak-ng voices of more than six minutes spoken
// in real time into the microphone and recorded through the session in 45 s chunks with our Whisper
// provider (the hub's checkpoint in MURVANE_WHISPER_CHECKPOINTS/whisper-<variant>), against the
// same file imported in the same run as the Import window imports it (AudioFileImporter with the
// window's choices: the language found in the audio, the same model, sentences joined, speakers
// found). Meanwhile, as in a person's meeting, every 15 s a beep of 0.6 s sounds on the output the
// recording takes as system audio and another program opens the microphone for a second (a
// meeting program's join sounds and microphone check); neither may cut a chunk. Whisper hears only where the speech
// detector finds speech, as in the application. Reports the word errors of both, the longest run of spoken words
// missing from every chunk, words said again within a few words (stored twice), the words the whole file hears and the
// chunks lose at a chunk edge, each chunk's transcription time (both channels) while recording, the lag from a word
// said to its chunk's upload with it (median, p90, and the medians of the recording's two halves) and the audio Whisper
// decoded per second recorded, each channel (the stretches the speech detector sends it; beside it, all the audio
// handed to the provider). With MURVANE_BENCH_WORDS, every chunk's hearing (its words and their times) and the texts.
// Run it on two cores as `taskset -c 0,1 bench_spoken_meeting whisper=base`, built as `make run`
// builds the program: `cmake --preset dev -B build/devbench -DMURVANE_BUILD_BENCH=ON && cmake --build
// build/devbench --target bench_spoken_meeting`.
#include "BenchMachine.h"
#include "BenchStats.h"
#include "SpeechScoring.h"
#include "SpokenMeetingScript.h"

#include "AnsweringUploader.h"
#include "BenchVerdict.h"
#include "BenchWhisperModel.h"
#include "ForwardingProvider.h"
#include "MurvaneDiarization/SpeechStretches.h"
#include "MurvaneRecording/AudioFileImporter.h"
#include "MurvaneRecording/ChunkSeams.h"
#include "MurvaneRecording/RecordingDirectories.h"
#include "MurvaneRecording/RecordingSession.h"
#include "MurvaneTranscription/SpeechAnalyzerProvider.h"
#include "MurvaneTranscription/SystemSpeechProvider.h"
#include "MurvaneTranscription/TranscriberManager.h"
#include "MurvaneTranscription/WhisperModelManager.h"
#include "MurvaneTranscription/WhisperProvider.h"
#include "MurvaneWhisper/Parallel.h"
#include "MurvaneWhisper/SampleSource.h"
#include "MurvaneWhisper/UsableCores.h"
#include "MurvaneWhisper/WhisperModel.h"

#include "MurvanePlatform/AudioCapture/AudioFileReader.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Speech/SpeechRecognizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>
#include <map>
#include <mutex>

using namespace murvane;

namespace {

const double kChunkSeconds = bench::shortOr(45.0, 10.0);

QString reference()
{
    return bench::shortOr(bench::kMeetingScript, bench::kMeetingScript.mid(0, bench::kMeetingScript.size() / 4))
            .join(u' ');
}

// The seconds of `samples` Whisper decodes: with a speech finder installed (as the application
// installs one), only the stretches around the speech it finds; else all of them.
double decodedSeconds(const std::vector<float> &samples)
{
    const WhisperProvider::SpeechFinder finder = WhisperProvider::speechFinder();
    if (!finder)
        return double(samples.size()) / 16000;
    double seconds = 0;
    for (const auto &[from, to] :
         WhisperProvider::decodedStretches(finder(whisper::SamplesInMemory(samples)), samples.size()))
        seconds += double(to - from) / 16000;
    return seconds;
}

void waitUntil(const std::function<bool()> &condition)
{
    while (!condition()) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    waitUntil([&] { return clock.elapsed() >= ms; });
}

bool run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = {})
{
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return false;
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// 16-bit mono WAV, the form pocketsphinx_continuous reads.
bool writeWav(const QString &path, const std::vector<float> &samples, int rate)
{
    const std::vector<int16_t> pcm = int16Samples(samples);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const auto u32 = [&](uint32_t v) { file.write(reinterpret_cast<const char *>(&v), 4); };
    const auto u16 = [&](uint16_t v) { file.write(reinterpret_cast<const char *>(&v), 2); };
    const auto bytes = uint32_t(pcm.size() * 2);
    file.write("RIFF");
    u32(36 + bytes);
    file.write("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(uint32_t(rate));
    u32(uint32_t(rate) * 2);
    u16(2);
    u16(16);
    file.write("data");
    u32(bytes);
    file.write(reinterpret_cast<const char *>(pcm.data()), qint64(bytes));
    return true;
}

// A sound server of the benchmark's own: "speakers" is the default output (its monitor the system
// audio); the microphone is either a silent source ("room") or "talker", which hears what is
// played into the sink "voice".
class SoundServer
{
public:
    explicit SoundServer(const QString &folder)
        : m_folder(folder)
    {
        QDir(folder).mkpath(QStringLiteral("run"));
        QFile::setPermissions(folder + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + "/run");
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), folder + "/run/pulse");
        environment.insert(QStringLiteral("HOME"), folder);
        m_socket = folder + "/pulse.sock";
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("pulseaudio"),
                        {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--log-target=stderr",
                         "--log-level=error", "-L", "module-null-sink sink_name=speakers", "-L",
                         "module-null-sink sink_name=voice", "-L", "module-null-sink sink_name=phone", "-L",
                         "module-remap-source source_name=talker master=voice.monitor channels=1", "-L",
                         "module-null-source source_name=room", "-L",
                         "module-native-protocol-unix auth-anonymous=1 socket=" + m_socket});
        m_process.waitForStarted(-1);
        waitUntil([&] { return QFileInfo::exists(m_socket) || m_process.state() == QProcess::NotRunning; });
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("PULSE_SERVER"), address());
        run(QStringLiteral("pactl"), {"set-default-sink", "speakers"}, m_environment);
    }
    ~SoundServer()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    QString address() const { return QStringLiteral("unix:") + m_socket; }
    bool setMicrophone(const QString &source)
    {
        return run(QStringLiteral("pactl"), {"set-default-source", source}, m_environment);
    }
    // Plays in the background: the process, until it ends.
    std::unique_ptr<QProcess> startPlaying(const QString &sink, const QString &wav)
    {
        auto player = std::make_unique<QProcess>();
        player->setProcessEnvironment(m_environment);
        player->start(QStringLiteral("paplay"), {"--device=" + sink, wav});
        return player;
    }
    // Records the source in the background, into nothing: another program holding it open.
    std::unique_ptr<QProcess> startListening(const QString &source)
    {
        auto recorder = std::make_unique<QProcess>();
        recorder->setProcessEnvironment(m_environment);
        recorder->setStandardOutputFile(QProcess::nullDevice());
        recorder->start(QStringLiteral("parec"), {"--device=" + source});
        return recorder;
    }
    bool play(const QString &sink, const QString &wav)
    {
        QProcess player;
        player.setProcessEnvironment(m_environment);
        player.start(QStringLiteral("paplay"), {"--device=" + sink, wav});
        player.waitForStarted(-1);
        waitUntil([&] { return player.state() == QProcess::NotRunning; });
        return player.exitCode() == 0;
    }

private:
    QString m_folder;
    QString m_socket;
    QProcess m_process;
    QProcessEnvironment m_environment;
};

// The application's provider, keeping a copy of every file the recording session hands it.
class KeepingProvider final : public bench::ForwardingProvider
{
public:
    struct File
    {
        QString path;
        AudioChannel channel;
        double start;
        double seconds = 0; // its transcription's
        QString heard; // its words, each with its times on the recording's timeline
    };

    KeepingProvider(TranscriptionProviderPtr inner, QString folder)
        : ForwardingProvider(std::move(inner))
        , m_folder(std::move(folder))
    {
    }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioFile(QString filePath, AudioChannel channel, double start,
                                                              ProgressCallback progress,
                                                              CancellationFlag cancellation) override
    {
        keep(filePath, channel, start);
        auto task = ForwardingProvider::transcribeAudioFile(filePath, channel, start, progress, cancellation);
        QList<TranscriptSegment> segments = co_await std::move(task);
        co_return segments;
    }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioSamples(std::vector<float> samples, QString source,
                                                                 AudioChannel channel, double start,
                                                                 ProgressCallback progress,
                                                                 CancellationFlag cancellation) override
    {
        const size_t index = keep(source, channel, start);
        const double decoded = decodedSeconds(samples);
        {
            std::lock_guard lock(m_mutex);
            m_handed[channel == AudioChannel::system ? 1 : 0] += double(samples.size()) / 16000;
            m_heard[channel == AudioChannel::system ? 1 : 0] += decoded;
        }
        QElapsedTimer clock;
        clock.start();
        auto task = ForwardingProvider::transcribeAudioSamples(std::move(samples), source, channel, start, progress,
                                                               cancellation);
        QList<TranscriptSegment> segments = co_await std::move(task);
        QString heard;
        for (const TranscriptSegment &segment : segments)
            for (const WordTimingInfo &word : segment.words.value_or(QList<WordTimingInfo>()))
                heard += QStringLiteral("%1(%2-%3)").arg(word.word).arg(word.start, 0, 'f', 2).arg(word.end, 0, 'f', 2);
        {
            std::lock_guard lock(m_mutex);
            m_files[index].seconds = double(clock.nsecsElapsed()) / 1e9;
            m_files[index].heard = heard;
        }
        co_return segments;
    }
    std::vector<File> files() const
    {
        std::lock_guard lock(m_mutex);
        return m_files;
    }
    // The seconds of audio the recognizer decoded (`decodedSeconds`), a chunk's seam heard again
    // included.
    double heardSeconds(AudioChannel channel) const
    {
        std::lock_guard lock(m_mutex);
        return m_heard[channel == AudioChannel::system ? 1 : 0];
    }
    // The seconds of audio handed to the provider, decoded or not.
    double handedSeconds(AudioChannel channel) const
    {
        std::lock_guard lock(m_mutex);
        return m_handed[channel == AudioChannel::system ? 1 : 0];
    }

private:
    size_t keep(const QString &filePath, AudioChannel channel, double start)
    {
        std::lock_guard lock(m_mutex);
        const QString copy = QDir(m_folder).filePath(QFileInfo(filePath).fileName());
        QFile::copy(filePath, copy);
        m_files.push_back({copy, channel, start});
        return m_files.size() - 1;
    }

    QString m_folder;
    mutable std::mutex m_mutex;
    std::vector<File> m_files;
    double m_heard[2] = {0, 0};
    double m_handed[2] = {0, 0};
};

// Takes every chunk's on-device transcript as the backend would receive it.
class CollectingUploader final : public bench::AnsweringUploader
{
public:
    void uploadChunk(const ChunkUploadRequest &request, Completion<ServerRecordingResult> completion) override
    {
        {
            std::lock_guard lock(mutex);
            segments += request.transcriptSegments;
            chunkStarts.push_back(request.chunk.chunkStartOffset);
            arrivals.push_back({QDateTime::currentMSecsSinceEpoch(), request.transcriptSegments});
        }
        AnsweringUploader::uploadChunk(request, std::move(completion));
    }

    std::mutex mutex;
    QList<TranscriptSegment> segments;
    std::vector<double> chunkStarts;
    // When each chunk's words went up (milliseconds since the epoch), and they.
    std::vector<std::pair<qint64, QList<TranscriptSegment>>> arrivals;
};

class Delegate final : public RecordingSessionDelegate
{
public:
    std::atomic<bool> transcribing{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> failed{false};
    void sessionDidStartTranscription(RecordingSession &, const std::optional<QString> &engine) override
    {
        if (engine)
            transcribing = true;
    }
    void sessionDidFinishAllUploads(RecordingSession &, const QString &) override { finished = true; }
    void sessionDidFailWithError(RecordingSession &, const RecordingSessionError &) override { failed = true; }
};

// The words of segments in the order they were spoken.
QString wordsOf(QList<TranscriptSegment> segments)
{
    std::stable_sort(segments.begin(), segments.end(), [](const TranscriptSegment &a, const TranscriptSegment &b) {
        return a.startTime.value_or(a.timestamp) < b.startTime.value_or(b.timestamp);
    });
    QStringList words;
    for (const TranscriptSegment &segment : segments)
        words << segment.text;
    return words.join(u' ').simplified();
}

QString transcribeFile(TranscriptionProvider &provider, const QString &path)
{
    auto starting = provider.start(QStringLiteral("en-US"));
    QCoro::waitFor(starting);
    auto task = provider.transcribeAudioFile(path, AudioChannel::microphone, 0);
    const QList<TranscriptSegment> segments = QCoro::waitFor(task);
    auto stopping = provider.stop();
    QCoro::waitFor(stopping);
    return wordsOf(segments);
}

double wer(const QString &hypothesis)
{
    return bench::sclite({QStringLiteral("meeting")}, {reference()}, {hypothesis});
}

struct Capture
{
    double wer = -1;
    double joinedWer = -1;
    double levelDb = 0; // rms of the speech channel's chunk audio against the source's
    double correlation = 0; // of the chunk audio joined against the source, best lag
    int files = 0;
    QString hypothesis;
    std::vector<double> chunkStarts; // of the chunks uploaded, on the recording's timeline
    std::vector<double> chunkSeconds; // each chunk's transcription, both channels
    double speechStart = 0; // where the source's speech starts on the recording's timeline
    // From each word said (its end on the recording's timeline, from the recording's start) to its
    // chunk's upload with it, seconds.
    std::vector<double> wordLags;
    std::vector<double> wordEnds; // each of those words' end on the recording's timeline
    double recordedSeconds = 0;
    double decodedPerRecorded[2] = {0, 0}; // microphone, system
    double handedPerRecorded[2] = {0, 0}; // the same, decoded or not
    QStringList hearings; // of the speech channel: each file's start and the words heard in it
    int otherSounds = 0; // beeps and microphone openings by other programs during the recording
    int announcements = 0; // device changes the sound server announced meanwhile
};

// The provider a recording transcribes with, and the choice its manager is made with.
struct Recognition
{
    TranscriptionProviderPtr provider;
    TranscriptionProviderOption option = TranscriptionProviderOption::auto_;
    double chunkSeconds = kChunkSeconds;
    bool joinedWithAnalyzer = true; // score the chunk audio joined with the speech analyzer
    bool otherPrograms = false; // other programs beep and open the microphone meanwhile
};

double rms(const std::vector<float> &samples)
{
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// The first 10 ms block louder than -34 dBFS: where the speech starts.
size_t speechOnset(const std::vector<float> &samples, int rate)
{
    const size_t block = size_t(rate / 100);
    for (size_t i = 0; i + block <= samples.size(); i += block) {
        double sum = 0;
        for (size_t j = i; j < i + block; ++j)
            sum += double(samples[j]) * samples[j];
        if (std::sqrt(sum / double(block)) > 0.02)
            return i;
    }
    return 0;
}

// Normalised cross-correlation of b against a, their speech onsets lined up, at the best lag
// within 0.1 s of that.
double bestCorrelation(const std::vector<float> &a, const std::vector<float> &b, int rate)
{
    const long shift = long(speechOnset(b, rate)) - long(speechOnset(a, rate));
    const auto at = [&](long lag) {
        double ab = 0, aa = 0, bb = 0;
        for (long i = std::max(0L, -lag); i < long(a.size()) && i + lag < long(b.size()); i += 4) {
            ab += double(a[size_t(i)]) * b[size_t(i + lag)];
            aa += double(a[size_t(i)]) * a[size_t(i)];
            bb += double(b[size_t(i + lag)]) * b[size_t(i + lag)];
        }
        return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
    };
    const long window = rate / 10;
    double best = 0;
    long bestLag = shift;
    for (long lag = shift - window; lag <= shift + window; lag += 8) {
        if (const double c = at(lag); c > best) {
            best = c;
            bestLag = lag;
        }
    }
    for (long lag = bestLag - 8; lag <= bestLag + 8; ++lag)
        best = std::max(best, at(lag));
    return best;
}

// Where the speech enters the recording.
enum class Route {
    speakers, // played into the speakers: the other participants, recorded as system audio
    microphone, // spoken into the microphone
    monitor, // played into the speakers while the default input is the speakers' own monitor
};

const char *routeName(Route route)
{
    switch (route) {
    case Route::speakers: return "speakers";
    case Route::microphone: return "microphone";
    case Route::monitor: return "monitor-as-microphone";
    }
    return "";
}

Capture recordMeeting(const QString &folder, Route route, const QString &speech22, const std::vector<float> &source,
                      Recognition recognition = {})
{
    const bool intoMicrophone = route == Route::microphone;
    Capture result;
    SoundServer server(folder);
    if (!server.isRunning()) {
        std::fprintf(stderr, "pulseaudio did not start\n");
        std::exit(1);
    }
    server.setMicrophone(route == Route::microphone        ? QStringLiteral("talker")
                                 : route == Route::monitor ? QStringLiteral("speakers.monitor")
                                                           : QStringLiteral("room"));
    const QString kept = folder + "/chunks";
    QDir().mkpath(kept);

    auto provider = std::make_shared<KeepingProvider>(
            recognition.provider ? recognition.provider : std::make_shared<SpeechAnalyzerProvider>(), kept);
    auto manager = TranscriberManager::create(recognition.option);
    manager->registerProvider(provider, TranscriptionTier::system);
    auto uploader = std::make_shared<CollectingUploader>();
    auto delegate = std::make_shared<Delegate>();
    PulseAudioSystem system(server.address()); // this server, not the process-wide connection
    // The application turns the server's device announcements into "audioInputChanged", which the
    // session follows.
    QObject announcements;
    const auto announce = [&result] {
        ++result.announcements;
        NotificationCenter::defaultCenter().post(RecordingDirectories::audioInputChanged);
    };
    QObject::connect(&system, &AudioSystem::devicesChanged, &announcements, announce, Qt::QueuedConnection);
    QObject::connect(&system, &AudioSystem::defaultInputChanged, &announcements, announce, Qt::QueuedConnection);
    RecordingSession::Options options;
    options.delegate = delegate;
    options.uploader = uploader;
    options.transcriberManager = manager;
    options.config.chunkDuration = recognition.chunkSeconds;
    options.config.transcriptionLanguage = QStringLiteral("en-US");
    options.config.micVoiceProcessing = false;
    options.captureEnvironment.audioSystem = &system;
    auto session = RecordingSession::create(std::move(options));
    session->startRecording();
    waitUntil([&] { return delegate->transcribing.load() || delegate->failed.load(); });
    if (delegate->failed) {
        std::fprintf(stderr, "the recording did not start\n");
        std::exit(1);
    }
    spin(1000);
    // Other programs on the other devices, every 15 s while the meeting plays.
    std::vector<std::unique_ptr<QProcess>> others;
    QTimer otherPrograms;
    if (recognition.otherPrograms) {
        const QString beep = folder + "/beep.wav";
        std::vector<float> tone(size_t(0.6 * 44100));
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.3f * float(std::sin(2 * M_PI * 880 * double(i) / 44100));
        writeWav(beep, tone, 44100);
        // With the speech on the microphone, the beeps sound on the output the recording takes as
        // system audio, as a meeting program's do; the microphone check opens the microphone in use.
        const QString beepSink = intoMicrophone ? QStringLiteral("speakers") : QStringLiteral("phone");
        const QString checkedSource = intoMicrophone ? QStringLiteral("talker") : QStringLiteral("room");
        QObject::connect(&otherPrograms, &QTimer::timeout, [&, beep, beepSink, checkedSource] {
            others.push_back(server.startPlaying(beepSink, beep));
            QProcess *recorder = others.emplace_back(server.startListening(checkedSource)).get();
            QTimer::singleShot(1000, recorder, [recorder] { recorder->terminate(); });
            ++result.otherSounds;
        });
        otherPrograms.start(15000);
    }
    server.play(intoMicrophone ? QStringLiteral("voice") : QStringLiteral("speakers"), speech22);
    otherPrograms.stop();
    spin(2000);
    const std::optional<QDateTime> started = session->startRecordingTime();
    result.recordedSeconds = started ? double(started->msecsTo(QDateTime::currentDateTimeUtc())) / 1000 : 0;
    session->stopRecording();
    waitUntil([&] { return delegate->finished.load() || delegate->failed.load(); });
    {
        std::lock_guard lock(uploader->mutex);
        result.hypothesis = wordsOf(uploader->segments);
        result.chunkStarts = uploader->chunkStarts;
        const double zero = started ? double(started->toMSecsSinceEpoch()) / 1000 : 0;
        for (const auto &[arrived, segments] : uploader->arrivals)
            for (const TranscriptSegment &segment : segments)
                for (const WordTimingInfo &word : segment.words.value_or(QList<WordTimingInfo>())) {
                    result.wordLags.push_back(double(arrived) / 1000 - (zero + word.end));
                    result.wordEnds.push_back(word.end);
                }
    }
    for (const auto &other : others)
        other->waitForFinished(5000);
    if (result.recordedSeconds > 0) {
        result.decodedPerRecorded[0] = provider->heardSeconds(AudioChannel::microphone) / result.recordedSeconds;
        result.decodedPerRecorded[1] = provider->heardSeconds(AudioChannel::system) / result.recordedSeconds;
        result.handedPerRecorded[0] = provider->handedSeconds(AudioChannel::microphone) / result.recordedSeconds;
        result.handedPerRecorded[1] = provider->handedSeconds(AudioChannel::system) / result.recordedSeconds;
    }
    result.wer = wer(result.hypothesis);

    // The speech channel's chunk audio as the transcriber received it, joined in order.
    const AudioChannel speechChannel = intoMicrophone ? AudioChannel::microphone : AudioChannel::system;
    std::vector<KeepingProvider::File> files = provider->files();
    std::sort(files.begin(), files.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    std::vector<float> joined;
    for (const auto &file : files) {
        if (file.channel != speechChannel)
            continue;
        ++result.files;
        result.hearings << QStringLiteral("%1 heard from %2 s: %3")
                                   .arg(QFileInfo(file.path).fileName())
                                   .arg(file.start, 0, 'f', 2)
                                   .arg(file.heard);
        const MonoAudio audio = readMonoAudioFile(file.path, Speech::SpeechRecognizer::sampleRate);
        joined.insert(joined.end(), audio.samples.begin(), audio.samples.end());
    }
    {
        // Each chunk's transcription time, its channels together (chunk files are named by index).
        static const QRegularExpression index(QStringLiteral("^[a-z]+_(\\d+)_"));
        std::map<int, double> seconds;
        for (const auto &file : files)
            seconds[index.match(QFileInfo(file.path).fileName()).captured(1).toInt()] += file.seconds;
        for (const auto &[chunk, s] : seconds)
            result.chunkSeconds.push_back(s);
    }
    result.speechStart
            = double(speechOnset(joined, Speech::SpeechRecognizer::sampleRate)) / Speech::SpeechRecognizer::sampleRate
            - double(speechOnset(source, Speech::SpeechRecognizer::sampleRate)) / Speech::SpeechRecognizer::sampleRate;
    const QString joinedWav = folder + "/joined.wav";
    writeWav(joinedWav, joined, Speech::SpeechRecognizer::sampleRate);
    if (recognition.joinedWithAnalyzer) {
        SpeechAnalyzerProvider analyzer;
        result.joinedWer = wer(transcribeFile(analyzer, joinedWav));
    }
    // Level over the speech only: the loudest 60 % of 100 ms blocks of each.
    const auto speechRms = [](const std::vector<float> &samples) {
        std::vector<double> blocks;
        for (size_t i = 0; i + 1600 <= samples.size(); i += 1600)
            blocks.push_back(rms({samples.begin() + long(i), samples.begin() + long(i + 1600)}));
        std::sort(blocks.begin(), blocks.end(), std::greater<>());
        double sum = 0;
        const size_t take = std::max<size_t>(1, blocks.size() * 6 / 10);
        for (size_t i = 0; i < take && i < blocks.size(); ++i)
            sum += blocks[i] * blocks[i];
        return std::sqrt(sum / double(take));
    };
    result.levelDb = 20 * std::log10(std::max(1e-9, speechRms(joined)) / std::max(1e-9, speechRms(source)));
    result.correlation = bestCorrelation(source, joined, Speech::SpeechRecognizer::sampleRate);
    session.reset();
    return result;
}

// ---- Whisper on a live recording of three voices, against the same file imported whole ----------

// The three-voice meeting at 16 kHz, 140 words a minute, one voice a sentence in turn with 0.35 s
// between them, and
// each sentence's stretch in it.
std::vector<float> threeVoiceMeeting(const QString &folder, std::vector<std::pair<double, double>> &placed)
{
    constexpr int rate = 16000;
    std::vector<float> audio(rate / 2, 0.0f);
    const QStringList sentences = bench::threeVoiceMeetingScript();
    for (qsizetype i = 0; i < sentences.size(); ++i) {
        const QString raw = folder + QStringLiteral("/turn.wav");
        if (!run(QStringLiteral("espeak-ng"),
                 {"-v", bench::kThreeVoices[i % bench::kThreeVoices.size()], "-s", "140", "-w", raw, sentences[i]}))
            return {};
        const std::vector<float> turn = readMonoAudioFile(raw, rate).samples;
        const auto loud = [](float v) { return std::fabs(v) > 1e-3f; };
        const auto first = std::find_if(turn.begin(), turn.end(), loud);
        const auto last = std::find_if(turn.rbegin(), turn.rend(), loud).base();
        if (first >= last)
            return {};
        placed.push_back({double(audio.size()) / rate, double(audio.size() + size_t(last - first)) / rate});
        audio.insert(audio.end(), first, last);
        audio.resize(audio.size() + size_t(0.35 * rate), 0.0f);
    }
    audio.resize(audio.size() + rate, 0.0f);
    return audio;
}

// For each reference word: whether the hypothesis has it (a minimal edit alignment), and if not,
// whether it was left out (deleted) rather than misheard.
struct Alignment
{
    std::vector<bool> matched, deleted;
};

Alignment align(const QStringList &reference, const QStringList &hypothesis)
{
    const size_t n = size_t(reference.size()), m = size_t(hypothesis.size());
    std::vector<std::vector<int>> cost(n + 1, std::vector<int>(m + 1, 0));
    for (size_t i = 0; i <= n; ++i)
        cost[i][0] = int(i);
    for (size_t j = 0; j <= m; ++j)
        cost[0][j] = int(j);
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j)
            cost[i][j] = std::min(
                    {cost[i - 1][j - 1] + (reference[qsizetype(i - 1)] == hypothesis[qsizetype(j - 1)] ? 0 : 1),
                     cost[i - 1][j] + 1, cost[i][j - 1] + 1});
    Alignment result{std::vector<bool>(n, false), std::vector<bool>(n, false)};
    size_t i = n, j = m;
    while (i > 0) {
        const bool same = j > 0 && reference[qsizetype(i - 1)] == hypothesis[qsizetype(j - 1)];
        if (j > 0 && cost[i][j] == cost[i - 1][j - 1] + (same ? 0 : 1)) {
            result.matched[i - 1] = same;
            --i;
            --j;
        } else if (cost[i][j] == cost[i - 1][j] + 1) {
            result.deleted[i - 1] = true;
            --i;
        } else {
            --j;
        }
    }
    return result;
}

// Runs of six words said twice in `words` (the script says none twice): text stored twice.
int repeatedRuns(const QStringList &words)
{
    constexpr int kRun = 6;
    std::map<QString, qsizetype> ends;
    int repeats = 0;
    for (qsizetype i = 0; i + kRun <= words.size(); ++i) {
        const QString run = words.mid(i, kRun).join(u' ');
        const auto seen = ends.find(run);
        if (seen == ends.end())
            ends[run] = i + kRun;
        else if (seen->second <= i) {
            ++repeats;
            seen->second = i + kRun;
        }
    }
    return repeats;
}

// Runs of three words said again within ten words of their first saying ("also have to hire we
// also have to hire"): words stored twice at a seam, the shorter ones `repeatedRuns` misses. The
// script has none.
int nearRepeats(const QStringList &words)
{
    constexpr qsizetype kRun = 3, kWithin = 10;
    int repeats = 0;
    for (qsizetype i = 0; i + kRun <= words.size(); ++i) {
        const QStringList run = words.mid(i, kRun);
        for (qsizetype j = i + kRun; j <= i + kRun + kWithin && j + kRun <= words.size(); ++j) {
            if (words.mid(j, kRun) == run) {
                ++repeats;
                i = j; // the second saying is not counted again
                break;
            }
        }
    }
    return repeats;
}

// The longest run of reference words for which `missing` holds, and where it starts.
std::pair<int, int> longestRun(const std::vector<bool> &missing)
{
    int best = 0, bestStart = 0, run = 0;
    for (size_t i = 0; i < missing.size(); ++i) {
        run = missing[i] ? run + 1 : 0;
        if (run > best) {
            best = run;
            bestStart = int(i) + 1 - run;
        }
    }
    return {best, bestStart};
}

// Chunks heard one after the other as the session hears them (each after the seam of the one
// before, only the words after those taken kept, the words a cut may still change left to the next
// chunk): the chunk edges without the capture, or (MURVANE_BENCH_REPLAY) a live run's chunks again.
// The text, the audio decoded per second recorded (the seams heard again count), and each word's
// wait from its end to the cut of the chunk that took it (what it waits at the least, before that
// chunk is heard and goes up).
struct ChunkedText
{
    QString text;
    double decodedPerRecorded = 0;
    std::vector<double> waits;
};
ChunkedText inChunks(WhisperProvider &provider, const std::vector<std::vector<float>> &parts, bool show)
{
    std::optional<ChannelSeam> seam;
    QStringList texts;
    std::vector<double> chunkWaits;
    double start = 0, decoded = 0;
    for (size_t index = 0; index < parts.size(); ++index) {
        const std::vector<float> &part = parts[index];
        const bool joins = ChunkSeams::joins(seam, int(index));
        const std::vector<float> heard = joins ? ChunkSeams::heardWith(*seam, part) : part;
        const double heardStart = start - (joins ? seam->seconds() : 0);
        decoded += decodedSeconds(heard);
        auto task = provider.transcribeAudioSamples(heard, QStringLiteral("chunk"), AudioChannel::system, heardStart);
        QList<TranscriptSegment> segments = QCoro::waitFor(task);
        if (show) {
            QString raw;
            for (const TranscriptSegment &segment : segments)
                for (const WordTimingInfo &word : segment.words.value_or(QList<WordTimingInfo>()))
                    raw += QStringLiteral("%1(%2-%3)")
                                   .arg(word.word)
                                   .arg(word.start, 0, 'f', 2)
                                   .arg(word.end, 0, 'f', 2);
            std::printf("    chunk %zu heard from %.2f s (seam %.2f s, mark %.2f s): %s\n", index, heardStart,
                        joins ? seam->seconds() : 0.0, joins ? heardStart + seam->keptUntil : 0.0, qPrintable(raw));
        }
        start += double(part.size()) / 16000;
        const QList<TranscriptSegment> handedOn = seam ? seam->leftWords : QList<TranscriptSegment>();
        ChunkSeams::TakenWords taken
                = ChunkSeams::take(int(index), std::move(segments), heard, heardStart, joins ? seam : std::nullopt,
                                   handedOn, index + 1 < parts.size());
        seam = std::move(taken.seam);
        std::vector<double> waits;
        for (const TranscriptSegment &segment : taken.segments) {
            texts << segment.text;
            for (const WordTimingInfo &word : segment.words.value_or(QList<WordTimingInfo>()))
                waits.push_back(std::max(0.0, start - word.end));
        }
        chunkWaits.insert(chunkWaits.end(), waits.begin(), waits.end());
    }
    return {texts.join(u' '), start > 0 ? decoded / start : 0, std::move(chunkWaits)};
}

// The file through the Import window's path: the importer with the window's choices (the language
// found in the audio, Whisper on this model), its sentences joined and its speakers found. The
// words in the order they were said, and the speakers; none when the import failed.
struct Imported
{
    std::optional<QString> text;
    qsizetype speakers = 0;
};
Imported importThroughWindow(WhisperModelManager &manager, const QString &path, const QString &workFolder)
{
    AudioFileImporter importer(
            {.makeWhisperProvider = [&manager] { return std::make_shared<WhisperProvider>(manager); },
             .workingDirectory = workFolder});
    Imported imported;
    try {
        auto task = importer.importFile(path, std::nullopt, std::make_shared<WhisperProvider>(manager));
        ImportResult result = QCoro::waitFor(task);
        std::stable_sort(result.segments.begin(), result.segments.end(),
                         [](const ImportedSegment &a, const ImportedSegment &b) { return a.startTime < b.startTime; });
        QStringList texts;
        for (const ImportedSegment &segment : result.segments)
            texts << segment.text;
        imported.text = texts.join(u' ').simplified();
        imported.speakers = result.speakers.size();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "the import failed: %s\n", error.what());
    }
    return imported;
}

int whisperMeeting(const QString &variantName, int threads, int runs, const QString &keep)
{
    const QString checkpoint = QDir(qEnvironmentVariable("MURVANE_WHISPER_CHECKPOINTS"))
                                       .filePath(QStringLiteral("whisper-") + variantName);
    const std::optional<WhisperModelManager::ModelVariant> variant
            = WhisperModelManager::fromRaw(QStringLiteral("openai_whisper-") + variantName);
    if (!variant || !QFileInfo::exists(checkpoint + QStringLiteral("/model.safetensors"))) {
        std::fprintf(stderr, "needs MURVANE_WHISPER_CHECKPOINTS with whisper-%s\n", qPrintable(variantName));
        return 1;
    }
    // Whisper decodes only where the speech detector finds speech, as in the application.
    diarization::hearWhisperOnlyWhereSpeechIs();
    // Without threads= the engine's own choice: the cores the process may use.
    if (threads > 0)
        whisper::setThreadCount(threads);
    threads = whisper::threadCount();
    QTemporaryDir dir;
    // The checkpoint as the model manager keeps a downloaded variant.
    bench::InstalledWhisperModel model(checkpoint, *variant, dir.path());
    WhisperModelManager &manager = model.manager();
    auto prewarm = manager.prewarm();
    QCoro::waitFor(prewarm);
    if (!manager.currentRecognizer()) {
        std::fprintf(stderr, "whisper-%s did not load\n", qPrintable(variantName));
        return 1;
    }

    std::vector<std::pair<double, double>> placed;
    const std::vector<float> meeting = threeVoiceMeeting(dir.path(), placed);
    if (meeting.empty()) {
        std::fprintf(stderr, "espeak-ng failed\n");
        return 1;
    }
    const QString speech = dir.filePath(QStringLiteral("meeting.wav"));
    writeWav(speech, meeting, 16000);
    const QStringList sentences = bench::threeVoiceMeetingScript();
    const QString referenceText = sentences.join(u' ');
    const QStringList reference = bench::normalised(referenceText).split(u' ', Qt::SkipEmptyParts);
    // The first reference word of each sentence.
    std::vector<int> sentenceStart;
    int count = 0;
    for (const QString &sentence : sentences) {
        sentenceStart.push_back(count);
        count += int(bench::normalised(sentence).split(u' ', Qt::SkipEmptyParts).size());
    }
    sentenceStart.push_back(count);
    // The program's own code at -O0 and the engines at -O3 is the dev preset's build, the one
    // `make run` runs.
#ifdef __OPTIMIZE__
    const char *build = "an optimized build";
#else
    const char *build = "the dev preset's build (-O0, the engines -O3), as make run builds it";
#endif
    std::printf("environment: %s; %s\n", qPrintable(bench::runEnvironment()), build);
    std::printf("whisper-%s, %d threads on %d usable cores: three espeak-ng voices, %lld words, %.1f s; 45 s chunks, "
                "spoken into the microphone, beeps on the recorded output\n",
                qPrintable(variantName), threads, whisper::UsableCores::usableCores(),
                static_cast<long long>(reference.size()), double(meeting.size()) / 16000);

    // Imported whole, as the Import window imports it.
    QElapsedTimer clock;
    clock.start();
    const Imported imported = importThroughWindow(manager, speech, dir.filePath(QStringLiteral("Import")));
    const double wholeSeconds = double(clock.nsecsElapsed()) / 1e9;
    bench::verdict(imported.text.has_value(), "the meeting imported through the Import window's path", "%lld speakers",
                   static_cast<long long>(imported.speakers));
    if (!imported.text)
        return 1;
    const QString whole = *imported.text;
    // The import frees the model for its speakers' work; the runs below start from it loaded.
    auto reloading = manager.prewarm();
    QCoro::waitFor(reloading);
    const QStringList wholeWords = bench::normalised(whole).split(u' ', Qt::SkipEmptyParts);
    const Alignment wholeAlignment = align(reference, wholeWords);
    const double wholeWer = bench::wordErrorRate(referenceText, whole);
    std::vector<bool> wholeUnmatched(reference.size());
    for (size_t i = 0; i < wholeUnmatched.size(); ++i)
        wholeUnmatched[i] = !wholeAlignment.matched[i];
    std::printf("imported whole: WER %5.1f%% in %.1f s; longest run of words not heard %d; missing %d; runs of 6 "
                "words said twice %d; three said again within ten %d (the script %d)\n",
                wholeWer, wholeSeconds, longestRun(wholeUnmatched).first, longestRun(wholeAlignment.deleted).first,
                repeatedRuns(wholeWords), nearRepeats(wholeWords), nearRepeats(reference));
    {
        // The file in 45 s chunks without the capture: what the chunk edges alone cost.
        WhisperProvider chunked(manager);
        auto starting = chunked.start(QStringLiteral("en-US"));
        QCoro::waitFor(starting);
        std::vector<std::vector<float>> parts;
        if (const QString replay = qEnvironmentVariable("MURVANE_BENCH_REPLAY"); !replay.isEmpty()) {
            // A live run's chunk files of the speech's channel (kept with keep=), in order.
            QStringList files = QDir(replay).entryList({QStringLiteral("mic_*.m4a")}, QDir::Files);
            if (files.isEmpty())
                files = QDir(replay).entryList({QStringLiteral("system_*.m4a")}, QDir::Files);
            std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
                return a.section(u'_', 1, 1).toInt() < b.section(u'_', 1, 1).toInt();
            });
            for (const QString &file : files)
                parts.push_back(readMonoAudioFile(QDir(replay).filePath(file), 16000).samples);
        } else {
            for (size_t from = 0; from < meeting.size(); from += size_t(kChunkSeconds * 16000))
                parts.emplace_back(
                        meeting.begin() + std::ptrdiff_t(from),
                        meeting.begin()
                                + std::ptrdiff_t(std::min(meeting.size(), from + size_t(kChunkSeconds * 16000))));
        }
        const ChunkedText chunkedText = inChunks(chunked, parts, qEnvironmentVariableIsSet("MURVANE_BENCH_WORDS"));
        const QString &text = chunkedText.text;
        const Alignment alignment = align(reference, bench::normalised(text).split(u' ', Qt::SkipEmptyParts));
        std::printf("the file in 45 s chunks: WER %5.1f%%; longest run of words missing from every chunk %d; runs of "
                    "6 words said twice %d; three said again within ten %d\n",
                    bench::wordErrorRate(referenceText, text), longestRun(alignment.deleted).first,
                    repeatedRuns(bench::normalised(text).split(u' ', Qt::SkipEmptyParts)),
                    nearRepeats(bench::normalised(text).split(u' ', Qt::SkipEmptyParts)));
        if (qEnvironmentVariableIsSet("MURVANE_BENCH_WORDS"))
            std::printf("    chunks: %s\n", qPrintable(bench::normalised(text)));
        if (!chunkedText.waits.empty())
            std::printf("the file in 45 s chunks: a word's wait for the cut of the chunk that takes it: median %.1f s, "
                        "p90 %.1f s\n",
                        bench::percentile(chunkedText.waits, 0.5), bench::percentile(chunkedText.waits, 0.9));
        bench::verdict(chunkedText.decodedPerRecorded <= 1.1,
                       "the file in 45 s chunks: audio decoded at most 1.1x the audio recorded", "%.3fx",
                       chunkedText.decodedPerRecorded);
    }

    {
        // Cuts inside words: 20 points spread over the meeting (every 15 s from 35 s on), each moved
        // to the loudest 30 ms within half a second (a vowel: inside a word, the same points for
        // every build); the 30 s before the cut and the 15 s after it heard as two chunks through
        // the seam. Lost: a word within three of the cut that the whole file hears and the two
        // chunks leave out (the three sentences around the cut aligned with what they heard).
        WhisperProvider cutter(manager);
        auto starting = cutter.start(QStringLiteral("en-US"));
        QCoro::waitFor(starting);
        constexpr int kCuts = 20;
        int cutsLosing = 0, lostInAll = 0;
        std::printf("cuts inside words (30 s before, 15 s after, through the seam):\n");
        const auto at = [&](double seconds) {
            return meeting.begin() + std::ptrdiff_t(std::clamp(seconds, 0.0, double(meeting.size()) / 16000) * 16000);
        };
        for (int k = 0; k < kCuts; ++k) {
            double cut = 35 + 15 * k, loudest = -1;
            for (double t = cut - 0.5; t < cut + 0.5; t += 0.01) {
                double energy = 0;
                for (auto sample = at(t - 0.015); sample < at(t + 0.015); ++sample)
                    energy += double(*sample) * *sample;
                if (energy > loudest) {
                    loudest = energy;
                    cut = t;
                }
            }
            const std::vector<std::vector<float>> parts{{at(cut - 30), at(cut)}, {at(cut), at(cut + 15)}};
            const QString text = inChunks(cutter, parts, qEnvironmentVariableIsSet("MURVANE_BENCH_WORDS")).text;
            size_t t = 0;
            while (t + 1 < placed.size() && placed[t].second < cut)
                ++t;
            // The three sentences around the cut, against what the two chunks heard.
            const size_t first = t > 0 ? t - 1 : t, last = std::min(placed.size() - 1, t + 1);
            const QStringList around
                    = reference.mid(sentenceStart[first], sentenceStart[last + 1] - sentenceStart[first]);
            const Alignment cutAlignment = align(around, bench::normalised(text).split(u' ', Qt::SkipEmptyParts));
            // At the edge: the words of the sentence the cut falls in (or the next) within three of
            // where the cut falls in it, by time.
            const double into = std::clamp((cut - placed[t].first) / (placed[t].second - placed[t].first), 0.0, 1.0);
            const int edge = sentenceStart[t] + int(std::lround(into * (sentenceStart[t + 1] - sentenceStart[t])));
            QStringList lost;
            for (qsizetype w = 0; w < around.size(); ++w) {
                const int index = sentenceStart[first] + int(w);
                if (std::abs(index - edge) <= 3 && cutAlignment.deleted[size_t(w)]
                    && wholeAlignment.matched[size_t(index)])
                    lost << around[w];
            }
            cutsLosing += lost.isEmpty() ? 0 : 1;
            lostInAll += int(lost.size());
            std::printf("  | %2d | %6.2f s | \"%s ... %s\" | %s |\n", k + 1, cut,
                        qPrintable(reference.mid(sentenceStart[t], 3).join(u' ')),
                        qPrintable(reference.mid(sentenceStart[t + 1] - 3, 3).join(u' ')),
                        lost.isEmpty() ? "none" : qPrintable(lost.join(u' ')));
        }
        bench::verdict(cutsLosing == 0, "no word the whole file hears lost at a cut inside a word (20 cuts)",
                       "%d cuts lost %d words", cutsLosing, lostInAll);
    }

    std::vector<double> wers, gaps, doubled, lostCounts, slowest, lagMedians, lagP90s, decodedMic, decodedSystem,
            extraCuts;
    for (int r = 0; r < runs; ++r) {
        QTemporaryDir runDir;
        const QString folder = keep.isEmpty() ? runDir.path() : QDir(keep).filePath(QStringLiteral("run-%1").arg(r));
        QDir().mkpath(folder);
        Recognition recognition{std::make_shared<WhisperProvider>(manager), TranscriptionProviderOption::whisper,
                                kChunkSeconds, false, true};
        const Capture capture = recordMeeting(folder, Route::microphone, speech, meeting, recognition);
        const QStringList live = bench::normalised(capture.hypothesis).split(u' ', Qt::SkipEmptyParts);
        const double liveWer = bench::wordErrorRate(referenceText, capture.hypothesis);
        const Alignment liveAlignment = align(reference, live);
        const auto [gap, gapStart] = longestRun(liveAlignment.deleted);
        std::vector<bool> unmatched(reference.size());
        for (size_t i = 0; i < unmatched.size(); ++i)
            unmatched[i] = !liveAlignment.matched[i];
        // At each chunk edge: the words of the sentence it falls in (or next to) that the whole file
        // hears and the chunks leave out (lost) or hear as another word (misheard).
        QStringList lost, misheard;
        for (double edge : capture.chunkStarts) {
            if (edge <= 0)
                continue;
            const double at = edge - capture.speechStart;
            for (size_t t = 0; t < placed.size(); ++t) {
                if (at < placed[t].first - 0.5 || at > placed[t].second + 0.5)
                    continue;
                for (int w = sentenceStart[t]; w < sentenceStart[t + 1]; ++w)
                    if (wholeAlignment.matched[size_t(w)] && !liveAlignment.matched[size_t(w)])
                        (liveAlignment.deleted[size_t(w)] ? lost : misheard)
                                << QStringLiteral("%1@%2s").arg(reference[w]).arg(at, 0, 'f', 1);
            }
        }
        QStringList gapWords;
        for (int w = gapStart; w < gapStart + gap; ++w)
            gapWords << reference[w];
        const double slow = capture.chunkSeconds.empty()
                ? 0
                : *std::max_element(capture.chunkSeconds.begin(), capture.chunkSeconds.end());
        QStringList times;
        for (double t : capture.chunkSeconds)
            times << QString::number(t, 'f', 1);
        std::printf(
                "  run %d: live WER %5.1f%%, %zu chunks; longest run of words missing from every chunk %d (\"%s\"), "
                "not heard %d; runs of 6 words said twice %d; three said again within ten %d; lost at chunk edges: %s; "
                "misheard there: %s; chunk transcription s: %s\n",
                r + 1, liveWer, capture.chunkStarts.size(), gap, qPrintable(gapWords.join(u' ')),
                longestRun(unmatched).first, repeatedRuns(live), nearRepeats(live),
                lost.isEmpty() ? "none" : qPrintable(lost.join(u' ')),
                misheard.isEmpty() ? "none" : qPrintable(misheard.join(u' ')), qPrintable(times.join(u' ')));
        // Chunks the timer cut: one per 45 s recorded, and the last at the stop; more are cut by
        // something else (a device change).
        const int timed = int(std::ceil(capture.recordedSeconds / kChunkSeconds - 0.05));
        const int extra = int(capture.chunkStarts.size()) - timed;
        const double lagMedian = capture.wordLags.empty() ? 1e9 : bench::percentile(capture.wordLags, 0.5);
        const double lagP90 = capture.wordLags.empty() ? 1e9 : bench::percentile(capture.wordLags, 0.9);
        // The lag of the words said in the recording's first and second half: a pipeline that falls
        // behind shows in the second.
        std::vector<double> earlyLags, lateLags;
        for (size_t w = 0; w < capture.wordLags.size(); ++w)
            (capture.wordEnds[w] < capture.recordedSeconds / 2 ? earlyLags : lateLags).push_back(capture.wordLags[w]);
        const double earlyMedian = earlyLags.empty() ? 0 : bench::percentile(earlyLags, 0.5);
        const double lateMedian = lateLags.empty() ? 0 : bench::percentile(lateLags, 0.5);
        QStringList starts;
        for (double start : capture.chunkStarts)
            starts << QString::number(start, 'f', 1);
        std::printf("  run %d: %.1f s recorded, %d beeps and microphone openings by other programs, %d device changes "
                    "announced, %d chunks (%d past the timer's; starting at %s s); lag from a word said to its upload: "
                    "median %.1f s, p90 %.1f s, "
                    "%zu words (median %.1f s in the first half, %.1f s in the second); decoded per second recorded: "
                    "microphone %.2fx, system %.2fx (handed to the provider: %.2fx, "
                    "%.2fx)\n",
                    r + 1, capture.recordedSeconds, capture.otherSounds, capture.announcements,
                    int(capture.chunkStarts.size()), extra, qPrintable(starts.join(u' ')), lagMedian, lagP90,
                    capture.wordLags.size(), earlyMedian, lateMedian, capture.decodedPerRecorded[0],
                    capture.decodedPerRecorded[1], capture.handedPerRecorded[0], capture.handedPerRecorded[1]);
        if (qEnvironmentVariableIsSet("MURVANE_BENCH_WORDS")) {
            for (const QString &hearing : capture.hearings)
                std::printf("    %s\n", qPrintable(hearing));
            std::printf("    live:  %s\n    whole: %s\n", qPrintable(live.join(u' ')),
                        qPrintable(wholeWords.join(u' ')));
        }
        lagMedians.push_back(lagMedian);
        lagP90s.push_back(lagP90);
        decodedMic.push_back(capture.decodedPerRecorded[0]);
        decodedSystem.push_back(capture.decodedPerRecorded[1]);
        extraCuts.push_back(extra);
        wers.push_back(liveWer);
        gaps.push_back(gap);
        doubled.push_back(nearRepeats(live));
        lostCounts.push_back(double(lost.size()));
        slowest.push_back(slow);
    }
    if (runs == 0)
        return 0; // runs=0: the file whole and in chunks only
    const double liveWer = bench::medianOf(wers);
    char goal[200];
    std::snprintf(goal, sizeof goal,
                  "whisper-%s: a live recording's WER within 1 point of the file through the Import window",
                  qPrintable(variantName));
    bench::verdict(liveWer <= wholeWer + 1.0, goal, "live %.1f %%, whole %.1f %%", liveWer, wholeWer);
    std::snprintf(goal, sizeof goal, "whisper-%s: no run of 3 or more spoken words missing from every chunk",
                  qPrintable(variantName));
    bench::verdict(bench::medianOf(gaps) < 3, goal, "longest run %.0f words", bench::medianOf(gaps));
    std::snprintf(goal, sizeof goal, "whisper-%s: no words stored twice (three said again within ten)",
                  qPrintable(variantName));
    bench::verdict(bench::medianOf(doubled) == 0, goal, "%.0f runs", bench::medianOf(doubled));
    std::snprintf(goal, sizeof goal, "whisper-%s: no word the whole file hears lost at a chunk edge",
                  qPrintable(variantName));
    bench::verdict(bench::medianOf(lostCounts) == 0, goal, "%.0f words", bench::medianOf(lostCounts));
    std::snprintf(goal, sizeof goal, "whisper-%s, %d threads: each 45 s chunk transcribed within 45 s while recording",
                  qPrintable(variantName), threads);
    bench::verdict(bench::medianOf(slowest) < kChunkSeconds, goal, "slowest chunk %.1f s", bench::medianOf(slowest));
    std::snprintf(goal, sizeof goal, "whisper-%s: another program's sound or microphone use cuts no chunk",
                  qPrintable(variantName));
    bench::verdict(bench::medianOf(extraCuts) <= 0, goal, "%.0f chunks past the timer's", bench::medianOf(extraCuts));
    std::snprintf(goal, sizeof goal,
                  "whisper-%s, %d threads: lag from a word said to its upload at most 35 s (median), 60 s (p90)",
                  qPrintable(variantName), threads);
    bench::verdict(bench::medianOf(lagMedians) <= 35 && bench::medianOf(lagP90s) <= 60, goal,
                   "median %.1f s, p90 %.1f s", bench::medianOf(lagMedians), bench::medianOf(lagP90s));
    std::snprintf(goal, sizeof goal, "whisper-%s: audio decoded at most 1.1x the audio recorded, each channel",
                  qPrintable(variantName));
    bench::verdict(bench::medianOf(decodedMic) <= 1.1 && bench::medianOf(decodedSystem) <= 1.1, goal,
                   "microphone %.2fx, system %.2fx", bench::medianOf(decodedMic), bench::medianOf(decodedSystem));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int runs = argc > 1 && QByteArray(argv[1]).toInt() > 0 ? QByteArray(argv[1]).toInt() : bench::shortOr(3, 1);
    QString keep;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]).startsWith("keep="))
            keep = QString::fromLocal8Bit(argv[i] + 5);
    }
    for (const char *tool : {"pulseaudio", "pactl", "paplay", "espeak-ng", "pocketsphinx_continuous"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "needs %s\n", tool);
            return 1;
        }
    }
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    QStandardPaths::setTestModeEnabled(false);
    for (int i = 1; i < argc; ++i) {
        if (!QByteArray(argv[i]).startsWith("whisper="))
            continue;
        int threads = 0, whisperRuns = 1;
        for (int j = 1; j < argc; ++j) {
            if (QByteArray(argv[j]).startsWith("threads="))
                threads = std::max(1, QByteArray(argv[j] + 8).toInt());
            if (QByteArray(argv[j]).startsWith("runs="))
                whisperRuns = std::max(0, QByteArray(argv[j] + 5).toInt());
        }
        return whisperMeeting(QString::fromLocal8Bit(argv[i] + 8), threads, whisperRuns, keep);
    }

    QTemporaryDir dir;
    const QString speech22 = dir.filePath("speech.wav");
    const QString speech16 = dir.filePath("speech16.wav");
    if (!run(QStringLiteral("espeak-ng"), {"-v", "en-us", "-s", "150", "-w", speech22, reference()})) {
        std::fprintf(stderr, "espeak-ng failed\n");
        return 1;
    }
    const MonoAudio source = readMonoAudioFile(speech22, Speech::SpeechRecognizer::sampleRate);
    writeWav(speech16, source.samples, Speech::SpeechRecognizer::sampleRate);
    std::printf("espeak-ng en-us at 150 words a minute: %lld words, %.1f s; chunks of %.0f s; median of %d runs\n",
                static_cast<long long>(reference().split(u' ').size()),
                double(source.samples.size()) / source.sampleRate, kChunkSeconds, runs);

    bool files = true;
    for (int i = 1; i < argc; ++i)
        files = files && QByteArray(argv[i]) != "nofiles";
    if (files) {
        long rss = 0;
        const double continuous = wer(bench::runContinuous(speech16, rss));
        SpeechAnalyzerProvider analyzer;
        const double analyzerFile = wer(transcribeFile(analyzer, speech16));
        SystemSpeechProvider systemSpeech;
        const double systemFile = wer(transcribeFile(systemSpeech, speech16));
        std::printf("pocketsphinx_continuous on the file:        WER %5.1f%%\n", continuous);
        std::printf("our provider on the file (speech analyzer): WER %5.1f%%\n", analyzerFile);
        std::printf("system speech provider on the file:         WER %5.1f%%\n", systemFile);
    }
    // The short form records the meeting once, through the speakers (the other participants) only.
    std::vector<Route> routes = bench::shortForm()
            ? std::vector<Route>{Route::speakers}
            : std::vector<Route>{Route::speakers, Route::microphone, Route::monitor};
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]).startsWith("routes=")) {
            routes.clear();
            for (const QByteArray &name : QByteArray(argv[i] + 7).split(',')) {
                for (const Route route : {Route::speakers, Route::microphone, Route::monitor})
                    if (name == routeName(route))
                        routes.push_back(route);
            }
        }
    }
    for (const Route route : routes) {
        std::vector<double> wers, joined, levels, correlations;
        QString last;
        for (int r = 0; r < runs; ++r) {
            QTemporaryDir runDir;
            const QString folder = keep.isEmpty()
                    ? runDir.path()
                    : QDir(keep).filePath(QStringLiteral("%1-%2").arg(routeName(route)).arg(r));
            QDir().mkpath(folder);
            const Capture capture = recordMeeting(folder, route, speech22, source.samples);
            wers.push_back(capture.wer);
            joined.push_back(capture.joinedWer);
            levels.push_back(capture.levelDb);
            correlations.push_back(capture.correlation);
            last = capture.hypothesis;
            std::printf("  run %d, %s: WER %5.1f%% (chunk audio joined %5.1f%%), %d chunk files, level %+.1f dB, "
                        "correlation %.3f\n",
                        r + 1, routeName(route), capture.wer, capture.joinedWer, capture.files, capture.levelDb,
                        capture.correlation);
            std::fflush(stdout);
        }
        std::printf("our provider through the capture path, %s: WER %5.1f%% (chunk audio joined into one file "
                    "%5.1f%%; level %+.1f dB, correlation %.3f)\n",
                    routeName(route), bench::medianOf(wers), bench::medianOf(joined), bench::medianOf(levels),
                    bench::medianOf(correlations));
        std::printf("  last hypothesis: %s\n", last.toUtf8().constData());
    }
    return 0;
}
