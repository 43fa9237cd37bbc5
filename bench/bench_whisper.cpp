// The Whisper engine against whisper.cpp, the CPU engine a user would otherwise run, on the same
// random weights of the real tiny and base shapes at 1, 2 and 4 threads: one encoder pass over a
// 30 s window, single-token decoder steps (as whisper.cpp's timing driver does them), and a whole
// 30 s window (log-mel, encoder and greedy decoding with timestamps) against `whisper-cli` on the
// same file. Ours runs float32 and float16 checkpoints of the same weights, whisper.cpp its float16
// conversion. Each figure is the median of several runs, ours and the reference's interleaved; the
// resident memory of both is sampled throughout (ours: the whole process, both models loaded). Pin the whole run to a set of cores with taskset:
// the reference's processes inherit it. On a machine other jobs share, also run it above them,
// e.g. `chrt -f 1 taskset -c 4-7 bench_whisper`: whisper.cpp's threads wait for each other by
// spinning, so at 4 threads among other jobs a single run of it takes minutes and times out. The
// header line says which cores and which scheduling the run had.
//
//   bench_whisper [runs=3] [steps=224] [shapes=tiny,base] [threads=1,2,4]
//
// The reference is found in MURVANE_WHISPER_CPP (a folder with wcbench, whisper-cli and the
// converter) or in the build's own whisper.cpp folder; without it only our figures are printed.
#include <MurvaneWhisper/LogMel.h>
#include <MurvaneWhisper/WhisperModel.h>
#include <MurvaneWhisper/WhisperRecognizer.h>

#include <MurvaneTestSupport/WhisperModelFixture.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <sched.h>
#include <thread>
#include <vector>

using namespace murvane;
using Clock = std::chrono::steady_clock;

namespace {

double millisecondsSince(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? std::nan("") : values[values.size() / 2];
}

long residentBytesOf(qint64 pid)
{
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong() * 1024;
    return 0;
}

// Samples the resident size of this process, or of a child while it runs, every 5 ms; keeps the peak.
class MemorySampler
{
public:
    explicit MemorySampler(std::function<qint64()> pid = {})
        : m_pid(std::move(pid))
        , m_thread([this] {
            while (!m_stop) {
                m_peak = std::max(m_peak.load(), residentBytesOf(m_pid ? m_pid() : 0));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        })
    {
    }
    ~MemorySampler() { stop(); }
    long stop()
    {
        if (!m_stop.exchange(true))
            m_thread.join();
        return m_peak;
    }

private:
    std::function<qint64()> m_pid;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_peak{0};
    std::thread m_thread;
};

struct Shape
{
    const char *name;
    test::TinyWhisperModel model;
};

const Shape kShapes[] = {
        {"tiny",
         {.dModel = 384, .encoderLayers = 4, .decoderLayers = 4, .heads = 6, .ffnDim = 1536, .vocabSize = 51865}},
        {"base",
         {.dModel = 512, .encoderLayers = 6, .decoderLayers = 6, .heads = 8, .ffnDim = 2048, .vocabSize = 51865}},
};

// Speech-like test audio: a voiced sound whose pitch and loudness move like a speaker's.
std::vector<float> speechLikeAudio()
{
    std::vector<float> audio(whisper::kWindowSamples);
    double phase = 0;
    for (size_t i = 0; i < audio.size(); ++i) {
        const double t = static_cast<double>(i) / 16000.0;
        phase += 2 * M_PI * (140 + 40 * std::sin(2 * M_PI * 0.7 * t)) / 16000.0;
        const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 3.1 * t);
        audio[i] = static_cast<float>(0.2 * envelope * (std::sin(phase) + 0.5 * std::sin(2 * phase)));
    }
    return audio;
}

bool writeWave(const QString &path, const std::vector<float> &audio)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const auto u32 = [&](quint32 v) { f.write(reinterpret_cast<const char *>(&v), 4); };
    const auto u16 = [&](quint16 v) { f.write(reinterpret_cast<const char *>(&v), 2); };
    const quint32 bytes = static_cast<quint32>(audio.size() * 2);
    f.write("RIFF");
    u32(36 + bytes);
    f.write("WAVEfmt ");
    u32(16), u16(1), u16(1), u32(16000), u32(32000), u16(2), u16(16);
    f.write("data");
    u32(bytes);
    for (float s : audio)
        u16(static_cast<quint16>(static_cast<qint16>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767))));
    return true;
}

// Runs a reference program to its end; returns its standard output and its peak resident size.
struct ChildRun
{
    bool ok = false;
    QByteArray output;
    long peakBytes = 0;
};

ChildRun runChild(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ChildRun run;
    if (!process.waitForStarted())
        return run;
    MemorySampler sampler([&process] { return process.processId(); });
    // A reference run that spins against other jobs on a loaded machine can take minutes: give up.
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        run.output = "timed out after 180 s";
        return run;
    }
    run.peakBytes = sampler.stop();
    run.output = process.readAll();
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return run;
}

double number(const QByteArray &text, const QString &pattern)
{
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(QString::fromUtf8(text));
    return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
}

struct Figures
{
    std::vector<double> encoder, perToken, window, windowTokens;
    long peakBytes = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 5 && qstrcmp(argv[1], "--write-model") == 0) {
        for (const Shape &shape : kShapes)
            if (qstrcmp(argv[3], shape.name) == 0) {
                test::TinyWhisperModel model = shape.model;
                model.float16 = qstrcmp(argv[4], "f16") == 0;
                test::writeTinyWhisperModel(QString::fromLocal8Bit(argv[2]), model);
                return 0;
            }
        return 2;
    }
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int steps = argc > 2 ? std::clamp(atoi(argv[2]), 1, 440) : 224;
    const QStringList shapes = (argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("tiny,base")).split(',');
    std::vector<int> threadCounts;
    for (const QString &t : (argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("1,2,4")).split(','))
        threadCounts.push_back(std::max(1, t.toInt()));

    QString referenceDir = qEnvironmentVariable("MURVANE_WHISPER_CPP");
    if (referenceDir.isEmpty())
        referenceDir = QCoreApplication::applicationDirPath() + QStringLiteral("/../whisper.cpp/bin");
    const QString wcbench = referenceDir + QStringLiteral("/wcbench"), cli = referenceDir + QStringLiteral("/whisper-cli");
    const QString converter = referenceDir + QStringLiteral("/safetensors-to-ggml.py");
    const bool haveReference = QFileInfo(wcbench).isExecutable() && QFileInfo(cli).isExecutable()
            && QFileInfo::exists(converter);
    if (!haveReference)
        std::printf("whisper.cpp reference not found in %s: only our figures\n", qPrintable(referenceDir));

    QTemporaryDir dir;
    const std::vector<float> audio = speechLikeAudio();
    const QString wavePath = dir.filePath(QStringLiteral("speech.wav"));
    writeWave(wavePath, audio);
    std::printf("whisper.cpp: greedy, no temperature fallback, flash attention off; ours: the same decoding.\n"
                "%d runs per figure, medians; decoder steps %d; the machine may be shared: see the load average\n",
                runs, steps);
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    if (loadAverage.open(QIODevice::ReadOnly))
        std::printf("load average at the start: %s", loadAverage.readAll().constData());
    cpu_set_t cores;
    CPU_ZERO(&cores);
    sched_getaffinity(0, sizeof cores, &cores);
    const int policy = sched_getscheduler(0);
    std::printf("cores %d of %u, scheduling %s\n", CPU_COUNT(&cores), std::thread::hardware_concurrency(),
                policy == SCHED_FIFO ? "first-in first-out (real time)"
                        : policy == SCHED_RR ? "round robin (real time)"
                                             : "shared (normal)");

    for (const Shape &shape : kShapes) {
        if (!shapes.contains(QLatin1String(shape.name)))
            continue;
        // Our engine on float32 and float16 checkpoints of the same weights; whisper.cpp on its
        // float16 conversion (its best build here: its convolution refuses float32 kernels).
        QString modelDirs[2];
        for (int p = 0; p < 2; ++p) {
            const char *precision = p == 0 ? "f32" : "f16";
            modelDirs[p] = dir.filePath(QStringLiteral("%1-%2").arg(shape.name, precision));
            // In a child process, so the generator's memory does not count in ours.
            if (QProcess::execute(QCoreApplication::applicationFilePath(),
                                  {QStringLiteral("--write-model"), modelDirs[p], QLatin1String(shape.name),
                                   QLatin1String(precision)})
                != 0) {
                std::printf("could not write the %s model\n", shape.name);
                return 1;
            }
        }
        const QString ggml = modelDirs[1] + QStringLiteral("/ggml.bin");
        const bool reference = haveReference
                && QProcess::execute(QStringLiteral("/usr/bin/python3"), {converter, modelDirs[1], ggml,
                                                                           QStringLiteral("f16")})
                        == 0;

        std::printf("\n%s shape                    threads   ours f32   ours f16  whisper.cpp f16   f32/wc  f16/wc\n",
                    shape.name);
        for (int threads : threadCounts) {
            Figures ours[2], theirs;
            whisper::setThreadCount(threads);
            std::shared_ptr<const whisper::WhisperModel> models[2];
            for (int p = 0; p < 2; ++p)
                models[p] = whisper::WhisperModel::load(modelDirs[p]);
            whisper::DecodingOptions options;
            options.language = QStringLiteral("en");
            options.temperatureFallbackCount = 0;
            for (int r = 0; r < runs + 1; ++r) { // the first run warms up, as whisper.cpp's driver does
                for (int p = 0; p < 2; ++p) {
                    const whisper::WhisperModel &model = *models[p];
                    MemorySampler sampler;
                    const whisper::LogMel logMel = whisper::LogMel::compute(
                            audio.data(), static_cast<int>(audio.size()), model.config().numMelBins);
                    const std::vector<float> window = logMel.window(0);
                    auto start = Clock::now();
                    const std::vector<float> states = model.encode(window.data());
                    const double encoder = millisecondsSince(start);
                    whisper::WhisperModel::DecoderState state = model.startDecoder(states);
                    start = Clock::now();
                    for (int step = 0; step < steps; ++step)
                        model.decode(state, {0});
                    const double perToken = millisecondsSince(start) / steps;

                    start = Clock::now();
                    const auto results = whisper::WhisperRecognizer(models[p]).transcribe(audio, options);
                    const double whole = millisecondsSince(start);
                    double tokens = 0;
                    for (const auto &result : results)
                        for (const auto &segment : result.segments)
                            tokens += static_cast<double>(segment.tokens.size());
                    ours[p].peakBytes = std::max(ours[p].peakBytes, sampler.stop());
                    if (r == 0)
                        continue;
                    ours[p].encoder.push_back(encoder);
                    ours[p].perToken.push_back(perToken);
                    ours[p].window.push_back(whole);
                    ours[p].windowTokens.push_back(tokens);
                }
                if (!reference || r == 0)
                    continue;
                const ChildRun timing = runChild(
                        wcbench, {ggml, QString::number(threads), QStringLiteral("1"), QString::number(steps)});
                const ChildRun whole = runChild(
                        cli, {QStringLiteral("-m"), ggml, QStringLiteral("-f"), wavePath, QStringLiteral("-t"),
                              QString::number(threads), QStringLiteral("-l"), QStringLiteral("en"),
                              QStringLiteral("-nf"), QStringLiteral("-bs"), QStringLiteral("1"), QStringLiteral("-bo"),
                              QStringLiteral("1")});
                if (!timing.ok || !whole.ok) {
                    std::printf("  whisper.cpp failed: %s\n", (timing.ok ? whole.output : timing.output).left(300).constData());
                    continue;
                }
                theirs.encoder.push_back(number(timing.output, QStringLiteral("encode_ms=([0-9.]+)")));
                theirs.perToken.push_back(number(timing.output, QStringLiteral("decode_ms_per_token=([0-9.]+)")));
                // Its own account of the run, without loading the model: total less load time.
                theirs.window.push_back(number(whole.output, QStringLiteral("total time =\\s*([0-9.]+) ms"))
                                        - number(whole.output, QStringLiteral("load time =\\s*([0-9.]+) ms")));
                theirs.windowTokens.push_back(
                        number(whole.output, QStringLiteral("decode time =\\s*[0-9.]+ ms /\\s*([0-9]+) runs")));
                theirs.peakBytes = std::max({theirs.peakBytes, timing.peakBytes, whole.peakBytes});
            }
            const auto row = [&](const char *what, std::vector<double> Figures::*series, const char *format) {
                const double a = median(ours[0].*series), b = median(ours[1].*series), c = median(theirs.*series);
                std::printf("  %-24s %2d  ", what, threads);
                std::printf(format, a), std::printf(format, b), std::printf(format, c);
                std::printf("        %6.2f  %6.2f\n", a / c, b / c);
            };
            row("encoder, 30 s (ms)", &Figures::encoder, " %9.1f");
            row("decode per token (ms)", &Figures::perToken, " %9.2f");
            row("whole window (ms)", &Figures::window, " %9.1f");
            row("  tokens decoded", &Figures::windowTokens, " %9.0f");
            std::printf("  %-24s %2d   %9.1f %9.1f %9.1f   (weights files %.1f / %.1f MB)\n", "peak resident (MB)",
                        threads, ours[0].peakBytes / 1e6, ours[1].peakBytes / 1e6, theirs.peakBytes / 1e6,
                        QFileInfo(modelDirs[0] + QStringLiteral("/model.safetensors")).size() / 1e6,
                        QFileInfo(modelDirs[1] + QStringLiteral("/model.safetensors")).size() / 1e6);
        }
    }
    return 0;
}
