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
#include "SpeechScoring.h"
#include "SpokenMeetingScript.h"

#include "AnsweringUploader.h"
#include "BenchVerdict.h"
#include "MurvaneRecording/RecordingSession.h"
#include "MurvaneTranscription/SpeechAnalyzerProvider.h"
#include "MurvaneTranscription/SystemSpeechProvider.h"
#include "MurvaneTranscription/TranscriberManager.h"

#include "MurvanePlatform/AudioCapture/AudioFileReader.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/Speech/SpeechRecognizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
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
    return bench::shortOr(bench::kMeetingScript, bench::kMeetingScript.mid(0, bench::kMeetingScript.size() / 4)).join(u' ');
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
                         "module-null-sink sink_name=voice", "-L",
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
    bool setMicrophone(const QString &source) { return run(QStringLiteral("pactl"), {"set-default-source", source}, m_environment); }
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
class KeepingProvider final : public TranscriptionProvider
{
public:
    struct File
    {
        QString path;
        AudioChannel channel;
        double start;
    };

    KeepingProvider(TranscriptionProviderPtr inner, QString folder)
        : m_inner(std::move(inner))
        , m_folder(std::move(folder))
    {
    }
    bool isAvailable() const override { return m_inner->isAvailable(); }
    bool isWarmingUp() const override { return m_inner->isWarmingUp(); }
    QString displayName() const override { return m_inner->displayName(); }
    std::optional<QString> engineIdentifier() const override { return m_inner->engineIdentifier(); }
    bool requiresExplicitLanguage() const override { return m_inner->requiresExplicitLanguage(); }
    bool supportsLanguage(const QString &language) const override { return m_inner->supportsLanguage(language); }
    QCoro::Task<void> start(std::optional<QString> language) override
    {
        auto task = m_inner->start(language);
        co_await std::move(task);
    }
    QCoro::Task<void> stop() override
    {
        auto task = m_inner->stop();
        co_await std::move(task);
    }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioFile(QString filePath, AudioChannel channel, double start,
                                                              ProgressCallback progress,
                                                              CancellationFlag cancellation) override
    {
        keep(filePath, channel, start);
        auto task = m_inner->transcribeAudioFile(filePath, channel, start, progress, cancellation);
        QList<TranscriptSegment> segments = co_await std::move(task);
        co_return segments;
    }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioSamples(std::vector<float> samples, QString source,
                                                                 AudioChannel channel, double start,
                                                                 ProgressCallback progress,
                                                                 CancellationFlag cancellation) override
    {
        keep(source, channel, start);
        auto task = m_inner->transcribeAudioSamples(std::move(samples), source, channel, start, progress,
                                                    cancellation);
        QList<TranscriptSegment> segments = co_await std::move(task);
        co_return segments;
    }
    std::vector<File> files() const
    {
        std::lock_guard lock(m_mutex);
        return m_files;
    }

private:
    void keep(const QString &filePath, AudioChannel channel, double start)
    {
        std::lock_guard lock(m_mutex);
        const QString copy = QDir(m_folder).filePath(QFileInfo(filePath).fileName());
        QFile::copy(filePath, copy);
        m_files.push_back({copy, channel, start});
    }

    TranscriptionProviderPtr m_inner;
    QString m_folder;
    mutable std::mutex m_mutex;
    std::vector<File> m_files;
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
        }
        AnsweringUploader::uploadChunk(request, std::move(completion));
    }

    std::mutex mutex;
    QList<TranscriptSegment> segments;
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
    double levelDb = 0;     // rms of the speech channel's chunk audio against the source's
    double correlation = 0; // of the chunk audio joined against the source, best lag
    int files = 0;
    QString hypothesis;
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
    speakers,   // played into the speakers: the other participants, recorded as system audio
    microphone, // spoken into the microphone
    monitor,    // played into the speakers while the default input is the speakers' own monitor
};

const char *routeName(Route route)
{
    switch (route) {
    case Route::speakers:
        return "speakers";
    case Route::microphone:
        return "microphone";
    case Route::monitor:
        return "monitor-as-microphone";
    }
    return "";
}

Capture recordMeeting(const QString &folder, Route route, const QString &speech22, const std::vector<float> &source)
{
    const bool intoMicrophone = route == Route::microphone;
    Capture result;
    SoundServer server(folder);
    if (!server.isRunning()) {
        std::fprintf(stderr, "pulseaudio did not start\n");
        std::exit(1);
    }
    server.setMicrophone(route == Route::microphone ? QStringLiteral("talker")
                         : route == Route::monitor  ? QStringLiteral("speakers.monitor")
                                                    : QStringLiteral("room"));
    const QString kept = folder + "/chunks";
    QDir().mkpath(kept);

    auto provider = std::make_shared<KeepingProvider>(std::make_shared<SpeechAnalyzerProvider>(), kept);
    auto manager = TranscriberManager::create(TranscriptionProviderOption::auto_);
    manager->registerProvider(provider, TranscriptionTier::system);
    auto uploader = std::make_shared<CollectingUploader>();
    auto delegate = std::make_shared<Delegate>();
    PulseAudioSystem system(server.address()); // this server, not the process-wide connection
    RecordingSession::Options options;
    options.delegate = delegate;
    options.uploader = uploader;
    options.transcriberManager = manager;
    options.config.chunkDuration = kChunkSeconds;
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
    server.play(intoMicrophone ? QStringLiteral("voice") : QStringLiteral("speakers"), speech22);
    spin(2000);
    session->stopRecording();
    waitUntil([&] { return delegate->finished.load() || delegate->failed.load(); });
    {
        std::lock_guard lock(uploader->mutex);
        result.hypothesis = wordsOf(uploader->segments);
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
        const MonoAudio audio = readMonoAudioFile(file.path, Speech::SpeechRecognizer::sampleRate);
        joined.insert(joined.end(), audio.samples.begin(), audio.samples.end());
    }
    const QString joinedWav = folder + "/joined.wav";
    writeWav(joinedWav, joined, Speech::SpeechRecognizer::sampleRate);
    SpeechAnalyzerProvider analyzer;
    result.joinedWer = wer(transcribeFile(analyzer, joinedWav));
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
                static_cast<long long>(reference().split(u' ').size()), source.duration(), kChunkSeconds, runs);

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
    std::vector<Route> routes = bench::shortForm() ? std::vector<Route>{Route::speakers}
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
            const QString folder = keep.isEmpty() ? runDir.path()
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
                        r + 1, routeName(route), capture.wer, capture.joinedWer, capture.files,
                        capture.levelDb, capture.correlation);
            std::fflush(stdout);
        }
        std::printf("our provider through the capture path, %s: WER %5.1f%% (chunk audio joined into one file "
                    "%5.1f%%; level %+.1f dB, correlation %.3f)\n",
                    routeName(route), bench::medianOf(wers),
                    bench::medianOf(joined), bench::medianOf(levels), bench::medianOf(correlations));
        std::printf("  last hypothesis: %s\n", last.toUtf8().constData());
    }
    return 0;
}
