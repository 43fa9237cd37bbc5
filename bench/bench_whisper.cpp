// The Whisper engine against whisper.cpp, the CPU engine a user would otherwise run, on the same
// random weights of the real tiny and base shapes at 1, 2 and 4 threads: one encoder pass over a
// 30 s window, single-token decoder steps (as whisper.cpp's timing driver does them), and a whole
// 30 s window (log-mel, encoder and greedy decoding with timestamps) against `whisper-cli` on the
// same file. Ours runs float32 and float16 checkpoints of the same weights. whisper.cpp runs in
// every CPU build it can make here (ggml's own matrix code or OpenBLAS, each with its stock
// float16 convolution or with a float32 one, see cmake/WhisperReference.cmake) on its float16
// conversion, and the float32 builds also on its float32 conversion; each cell is compared with
// the fastest of them, named in the row and in each verdict. The goals (decode per token at most
// 0.6x, the whole window at most 0.35x) are judged against the fastest of every build in both forms:
// the short form runs fewer shapes and thread counts and no float32 conversions, never fewer builds.
//
// Each whole window's row counts its encoder passes (the windows ours decoded, whisper-cli's encoder
// runs: a stretch heard again costs one more), and our words are printed beside the figures, so a
// change to where windows start shows what it costs and whether it left the words as they were.
//
// Each side runs the kernels the machine has, as a user's program does: ours its widest build (AVX-512
// where the processor has it), OpenBLAS (ours and whisper.cpp's openblas builds) its own choice, and
// whisper.cpp is built for this processor (native); the header and every verdict name the run's
// processor features, our kernels, OpenBLAS's choice and the OPENBLAS_* variables it ran under.
//
// Every engine runs in a process of its own, pinned to as many cores as it has threads (the first
// ones of the cores this program may use), so the resident memory sampled throughout is that of
// one engine. Each figure is the median of several runs, ours and the reference's interleaved.
// On a machine other jobs share, pin the whole run to cores they leave alone with taskset, and if
// possible run it above them, e.g. `chrt -f 1 taskset -c 4-7 bench_whisper`: whisper.cpp's
// threads wait for each other by spinning, so among other jobs a single run of it can take
// minutes. The header line says which cores and which scheduling the run had.
//
// With MURVANE_WHISPER_CHECKPOINTS (a folder of the hub's whisper-<variant> folders, as the model
// manager downloads them), ours runs each downloaded float32 file as it is (its decoder rounded to
// halves while loading: the load and rounding times are reported), whisper.cpp its conversions of
// that very file (kept beside the folders), on 30 s of festival speech; "small" joins the shapes.
//
//   bench_whisper [runs=3] [steps=64] [shapes=tiny,base] [threads=1,2,4]
//
// MURVANE_WHISPER_BASELINE names an earlier build of this program: its engine runs beside ours in
// the same rounds ("before"), for a change's figures before and after in one run.
//
// The reference builds are found in MURVANE_WHISPER_CPP (a folder with one sub-folder per build,
// each with bin/wcbench, bin/whisper-cli and bin/safetensors-to-ggml.py) or in the build's own
// whisper.cpp folder; without them only our figures are printed.
#include <MurvaneWhisper/Checkpoint.h>
#include <MurvaneWhisper/LogMel.h>
#include <MurvaneWhisper/Parallel.h>
#include <MurvaneWhisper/WhisperModel.h>
#include <MurvaneWhisper/WhisperRecognizer.h>

#include <MurvaneTestSupport/WhisperModelFixture.h>

#include "SpeechLikeAudio.h"
#include "WhisperBench.h"
#include "BenchVerdict.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <functional>
#include <sched.h>
#include <thread>
#include <vector>

using namespace murvane;
using bench::ChildRun;
using bench::coreList;
using bench::firstCores;
using bench::number;
using bench::runChild;
using bench::writeWave;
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

struct Figures
{
    // passes: the encoder passes the whole window took (windows decoded, a stretch heard again included).
    std::vector<double> encoder, perToken, window, windowTokens, passes, load, conversion;
    // ours: the resident bytes the loaded model added to its process (its memory before any audio)
    std::vector<double> heldBytes;
    QString text; // ours: the words the whole window gave
    long peakBytes = 0;
    QByteArray failure;
    bool any() const { return !encoder.empty(); }
};

// One engine to time: ours on a precision, or a whisper.cpp build on one of its conversions.
struct Engine
{
    QString name;
    bool ours = false;
    QString modelPath; // our checkpoint folder, or whisper.cpp's model file
    QString binaries; // whisper.cpp's bin folder
    Figures figures;
    QString kernels; // ours: the kernels' build that ran
    QString program; // ours: the benchmark program that runs it, when not this one
};

// The time the loader spends rounding the weights to halves: every tensor it asks for as halves (the
// matrices and the convolutions, not the positional embeddings nor the output projection it shares
// with the token embedding) rounded from a checkpoint opened afresh. A float16 checkpoint rounds
// nothing. Warns when the bytes rounded are not those the model rounded on load.
double halfConversionMilliseconds(const QString &weightsPath, qint64 modelConvertedBytes)
{
    QFile file(weightsPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    quint64 headerSize = 0;
    if (file.read(reinterpret_cast<char *>(&headerSize), 8) != 8 || headerSize > quint64(file.size()))
        return 0;
    const QJsonObject header = QJsonDocument::fromJson(file.read(qint64(headerSize))).object();
    whisper::SafeTensors weights(weightsPath);
    const auto start = Clock::now();
    for (auto it = header.begin(); it != header.end(); ++it) {
        const QJsonObject info = it.value().toObject();
        const QJsonArray dims = info.value(QLatin1String("shape")).toArray();
        if (it.key().contains(QLatin1String("embed_positions")) || it.key().startsWith(QLatin1String("proj_out"))
            || dims.size() < 2 || info.value(QLatin1String("dtype")).toString() == QLatin1String("F16"))
            continue;
        std::vector<int64_t> shape;
        for (const QJsonValue &dim : dims)
            shape.push_back(dim.toInteger());
        (void)weights.halfTensor(it.key(), shape);
    }
    const double spent = millisecondsSince(start);
    if (weights.convertedBytes() != modelConvertedBytes)
        std::fprintf(stderr, "conversion: %lld bytes rounded, the model rounded %lld on load\n",
                     static_cast<long long>(weights.convertedBytes()), static_cast<long long>(modelConvertedBytes));
    return spent;
}

// Our engine's side of a run, in a process of its own: `--run-ours MODEL THREADS STEPS WAVE`.
int runOurs(const QString &modelDir, int threads, int steps, const QString &wavePath)
{
    std::printf("kernels=%s\n", qPrintable(bench::ourKernels()));
    whisper::setThreadCount(threads);
    whisper::requireMatrixLibrary();
    const long residentBefore = bench::residentBytesOf(0);
    const auto loadStart = Clock::now();
    std::shared_ptr<const whisper::WhisperModel> model = whisper::WhisperModel::load(modelDir);
    std::printf("load_ms=%.3f converted_mb=%.1f loaded_rss_mb=%.1f load_peak_rss_mb=%.1f held_bytes=%ld\n",
                millisecondsSince(loadStart), model->weights().convertedBytes() / 1e6, bench::residentBytesOf(0) / 1e6,
                bench::residentBytesOf(0, "VmHWM:") / 1e6, bench::residentBytesOf(0) - residentBefore);
    const qint64 convertedBytes = model->weights().convertedBytes();
    // The very samples whisper-cli reads: the 16-bit file, scaled as it scales them.
    QFile wave(wavePath);
    if (!wave.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray data = wave.readAll().mid(44);
    std::vector<float> audio(static_cast<size_t>(data.size() / 2));
    for (size_t i = 0; i < audio.size(); ++i) {
        qint16 sample;
        std::memcpy(&sample, data.constData() + 2 * i, 2);
        audio[i] = static_cast<float>(sample) / 32768.0f;
    }
    whisper::DecodingOptions options;
    options.language = QStringLiteral("en");
    options.temperatureFallbackCount = 0;
    const whisper::LogMel logMel
            = whisper::LogMel::compute(audio.data(), static_cast<int>(audio.size()), model->config().numMelBins);
    const std::vector<float> window = logMel.window(0);
    // A warm-up pass first, as whisper.cpp's driver does.
    for (int pass = 0; pass < 2; ++pass) {
        double encoder = 0, perToken = 0, exactPerToken = 0;
        {
            auto start = Clock::now();
            const std::vector<float> states = model->encode(window.data());
            encoder = millisecondsSince(start);
            // A step as greedy decoding runs it (exact logits where a pick can land), then one with
            // every logit exact, as whisper.cpp's steps make them.
            for (const bool pickOnly : {true, false}) {
                whisper::WhisperModel::DecoderState state = model->startDecoder(states);
                state.pickOnly = pickOnly;
                start = Clock::now();
                for (int step = 0; step < (pass == 0 ? 1 : steps); ++step)
                    model->decode(state, {0});
                (pickOnly ? perToken : exactPerToken) = millisecondsSince(start) / steps;
            }
        } // the whole window starts from the model alone, as a user's transcription does
        if (pass == 0)
            continue;
        // Each window the recognizer reports is one encoder pass over 30 s of the audio.
        int passes = 0;
        const auto start = Clock::now();
        const auto results = whisper::WhisperRecognizer(model).transcribe(audio, options, [&passes](const auto &) {
            ++passes;
            return true;
        });
        const double whole = millisecondsSince(start);
        size_t tokens = 0;
        QString text;
        for (const auto &result : results) {
            text += result.text;
            for (const auto &segment : result.segments)
                tokens += segment.tokens.size();
        }
        std::printf("encode_ms=%.3f decode_ms_per_token=%.4f decode_exact_ms_per_token=%.4f window_ms=%.3f "
                    "window_tokens=%zu window_passes=%d\nwindow_text=%s\n",
                    encoder, perToken, exactPerToken, whole, tokens, passes, qPrintable(text.simplified()));
    }
    // The rounding to halves again, once the model is gone (its halves freed, so the peak stays the run's).
    const QString weightsPath = QDir(modelDir).filePath(QStringLiteral("model.safetensors"));
    model.reset();
    std::printf("conversion_ms=%.3f\n", halfConversionMilliseconds(weightsPath, convertedBytes));
    return 0;
}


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
    if (argc == 6 && qstrcmp(argv[1], "--run-ours") == 0)
        return runOurs(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), atoi(argv[4]), QString::fromLocal8Bit(argv[5]));
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int steps = argc > 2 ? std::clamp(atoi(argv[2]), 1, 440) : 64;
    // The short form: the tiny shape alone, against whisper.cpp's float16 engines; the long form adds
    // the base shape and whisper.cpp's float32 conversions.
    const QStringList shapes
            = (argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString::fromLatin1(bench::shortOr<const char *>("tiny,base", "tiny")))
                      .split(',');
    std::vector<int> threadCounts;
    for (const QString &t : (argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString::fromLatin1(bench::shortOr<const char *>("1,2,4", "1,2"))).split(','))
        threadCounts.push_back(std::max(1, t.toInt()));

    // Every build in both forms: the verdicts judge against the fastest of them all.
    const std::vector<bench::ReferenceBuild> builds = bench::whisperCppBuilds();
    if (builds.empty())
        std::printf("whisper.cpp reference not found in %s: only our figures\n", qPrintable(bench::whisperCppRoot()));

    QTemporaryDir dir;
    // The hub's checkpoints, when given, in place of the random weights: each variant's folder as
    // the model manager downloads it, run as it is (float32), on 30 s of real speech.
    const QString checkpoints = qEnvironmentVariable("MURVANE_WHISPER_CHECKPOINTS");
    const QString wavePath = dir.filePath(QStringLiteral("speech.wav"));
    if (checkpoints.isEmpty()) {
        writeWave(wavePath, bench::speechLikeAudio(whisper::kWindowSamples));
    } else if (!bench::writeSpokenWindow(wavePath)) {
        std::printf("could not synthesise the speech (text2wave and sox)\n");
        return 1;
    }
    std::printf("whisper.cpp: greedy, no temperature fallback, flash attention off; ours: the same decoding.\n"
                "%d runs per figure, medians; decoder steps %d; every engine in a process of its own on as many\n"
                "cores as threads; the machine may be shared: see the load average\n",
                runs, steps);
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    if (loadAverage.open(QIODevice::ReadOnly))
        std::printf("load average at the start: %s", loadAverage.readAll().constData());
    loadAverage.close();
    cpu_set_t cores;
    CPU_ZERO(&cores);
    sched_getaffinity(0, sizeof cores, &cores);
    const int policy = sched_getscheduler(0);
    std::printf("cores %d of %u, scheduling %s\n", CPU_COUNT(&cores), std::thread::hardware_concurrency(),
                policy == SCHED_FIFO ? "first-in first-out (real time)"
                        : policy == SCHED_RR ? "round robin (real time)"
                                             : "shared (normal)");
    std::printf("environment: %s\n", qPrintable(bench::runEnvironment()));
    std::printf("whisper.cpp builds:");
    for (const bench::ReferenceBuild &b : builds)
        std::printf(" %s", qPrintable(b.name));
    std::printf("\n");

    const QString self = QCoreApplication::applicationFilePath();
    std::vector<QString> shapeNames;
    for (const Shape &shape : kShapes)
        shapeNames.push_back(QLatin1String(shape.name));
    if (!checkpoints.isEmpty())
        shapeNames.push_back(QStringLiteral("small"));
    for (const QString &shapeName : shapeNames) {
        if (!shapes.contains(shapeName))
            continue;
        const std::string shapeText = shapeName.toStdString();
        const Shape *shapeEntry = nullptr;
        for (const Shape &s : kShapes)
            if (shapeName == QLatin1String(s.name))
                shapeEntry = &s;
        const Shape shape{shapeText.c_str(), shapeEntry ? shapeEntry->model : test::TinyWhisperModel{}};
        // Our float32 and float16 checkpoints of the same weights, and whisper.cpp's conversions;
        // or the hub's own checkpoint, converted for whisper.cpp from that very file.
        QString modelDirs[2];
        std::vector<Engine> engines;
        if (!checkpoints.isEmpty()) {
            modelDirs[0] = modelDirs[1] = QDir(checkpoints).filePath(QStringLiteral("whisper-") + shapeName);
            if (!QFileInfo::exists(modelDirs[0] + QStringLiteral("/model.safetensors"))) {
                // A run without its input is a failed verdict, never a silent pass.
                bench::verdict(false, (std::string(shape.name) + ": the hub's checkpoint").c_str(),
                               "no checkpoint in %s", qPrintable(modelDirs[0]));
                continue;
            }
            engines = {{QStringLiteral("ours hub f32"), true, modelDirs[0], {}, {}}};
        }
        for (int p = 0; p < 2 && checkpoints.isEmpty(); ++p) {
            const char *precision = p == 0 ? "f32" : "f16";
            modelDirs[p] = dir.filePath(QStringLiteral("%1-%2").arg(shape.name, precision));
            if (QProcess::execute(self, {QStringLiteral("--write-model"), modelDirs[p], QLatin1String(shape.name),
                                         QLatin1String(precision)})
                != 0) {
                std::printf("could not write the %s model\n", shape.name);
                return 1;
            }
        }
        if (checkpoints.isEmpty())
            engines = {{QStringLiteral("ours f32"), true, modelDirs[0], {}, {}},
                       {QStringLiteral("ours f16"), true, modelDirs[1], {}, {}}};
        // The short form runs the float32 checkpoint alone: the one its verdicts judge (the model
        // manager's downloads are float32); the float16 file stays whisper.cpp's source.
        if (checkpoints.isEmpty() && bench::shortForm())
            engines.pop_back();
        // An earlier build of this benchmark, to measure a change against: its engine runs in the
        // same rounds as this one's, "before" beside each of ours.
        const QString baseline = qEnvironmentVariable("MURVANE_WHISPER_BASELINE");
        if (!baseline.isEmpty())
            for (size_t o = 0, count = engines.size(); o < count; ++o) {
                Engine before = engines[o];
                before.name += QStringLiteral(" before");
                before.program = baseline;
                engines.push_back(before);
            }
        const size_t ourCount = engines.size();
        for (const char *precision : {"f16", "f32"}) {
            QString ggml = dir.filePath(QStringLiteral("%1-ggml-%2.bin").arg(shape.name, precision));
            bool converted = false;
            if (qstrcmp(precision, "f32") == 0 && bench::shortForm())
                continue;
            for (const bench::ReferenceBuild &b : builds) {
                if (qstrcmp(precision, "f32") == 0 && !b.float32)
                    continue;
                if (!converted && !checkpoints.isEmpty())
                    ggml = bench::convertedForWhisperCpp(b, modelDirs[1], QLatin1String(precision));
                else if (!converted
                         && QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                              {b.binaries + QStringLiteral("/safetensors-to-ggml.py"), modelDirs[1],
                                               ggml, QLatin1String(precision)})
                                 != 0)
                    ggml.clear();
                if (ggml.isEmpty()) {
                    std::printf("could not convert the %s model to whisper.cpp's %s\n", shape.name, precision);
                    break;
                }
                converted = true;
                engines.push_back({QStringLiteral("wc %1 %2").arg(b.name, QLatin1String(precision)), false, ggml,
                                   b.binaries, {}});
            }
        }

        for (int threads : threadCounts) {
            const std::vector<int> pinned = firstCores(threads);
            if (const QString cannot = bench::coresCannotRun(threads, pinned); !cannot.isEmpty()) {
                // Judged on fewer cores, the cell would measure another cell: its goals are missed.
                std::printf("\n%s shape, %d threads: %s\n", shape.name, threads, qPrintable(cannot));
                for (const auto &[what, goal] : {std::pair{"decode per token", 0.6}, std::pair{"whole window", 0.35}})
                    bench::verdict(false,
                                   qPrintable(QStringLiteral("%1 shape, %2 threads: %3 at most %4x whisper.cpp's best")
                                                      .arg(QLatin1String(shape.name))
                                                      .arg(threads)
                                                      .arg(QLatin1String(what))
                                                      .arg(goal)),
                                   "%s", qPrintable(cannot));
                continue;
            }
            std::printf("\n%s shape, %d thread%s on core%s %s\n", shape.name, threads, threads == 1 ? "" : "s",
                        pinned.size() == 1 ? "" : "s", qPrintable(coreList(pinned)));
            for (Engine &e : engines)
                e.figures = {};
            for (int r = 0; r < runs; ++r) {
                for (Engine &e : engines) {
                    Figures &f = e.figures;
                    if (!f.failure.isEmpty())
                        continue;
                    if (e.ours) {
                        const ChildRun run = runChild(e.program.isEmpty() ? self : e.program,
                                                      {QStringLiteral("--run-ours"), e.modelPath,
                                                       QString::number(threads), QString::number(steps), wavePath},
                                                      pinned);
                        if (!run.ok) {
                            f.failure = run.output.left(300);
                            continue;
                        }
                        e.kernels = QString::fromUtf8(run.output)
                                            .section(QStringLiteral("kernels="), 1)
                                            .section(u'\n', 0, 0);
                        f.encoder.push_back(number(run.output, QStringLiteral("encode_ms=([0-9.]+)")));
                        f.perToken.push_back(number(run.output, QStringLiteral("decode_ms_per_token=([0-9.]+)")));
                        f.window.push_back(number(run.output, QStringLiteral("window_ms=([0-9.]+)")));
                        f.windowTokens.push_back(number(run.output, QStringLiteral("window_tokens=([0-9]+)")));
                        f.passes.push_back(number(run.output, QStringLiteral("window_passes=([0-9]+)")));
                        f.text = QString::fromUtf8(run.output).section(QStringLiteral("window_text="), 1).section(u'\n', 0, 0);
                        f.load.push_back(number(run.output, QStringLiteral("load_ms=([0-9.]+)")));
                        f.heldBytes.push_back(number(run.output, QStringLiteral("held_bytes=([0-9]+)")));
                        f.conversion.push_back(number(run.output, QStringLiteral("conversion_ms=([0-9.]+)")));
                        f.peakBytes = std::max(f.peakBytes, run.peakBytes);
                        continue;
                    }
                    const ChildRun timing = runChild(e.binaries + QStringLiteral("/wcbench"),
                                                     {e.modelPath, QString::number(threads), QStringLiteral("1"),
                                                      QString::number(steps)},
                                                     pinned);
                    const ChildRun whole = runChild(
                            e.binaries + QStringLiteral("/whisper-cli"),
                            {QStringLiteral("-m"), e.modelPath, QStringLiteral("-f"), wavePath, QStringLiteral("-t"),
                             QString::number(threads), QStringLiteral("-l"), QStringLiteral("en"), QStringLiteral("-nf"),
                             QStringLiteral("-bs"), QStringLiteral("1"), QStringLiteral("-bo"), QStringLiteral("1")},
                            pinned);
                    if (!timing.ok || !whole.ok) {
                        f.failure = (timing.ok ? whole.output : timing.output).right(300);
                        continue;
                    }
                    f.encoder.push_back(number(timing.output, QStringLiteral("encode_ms=([0-9.]+)")));
                    f.perToken.push_back(number(timing.output, QStringLiteral("decode_ms_per_token=([0-9.]+)")));
                    // Its own account of the run, without loading the model: total less load time.
                    f.window.push_back(number(whole.output, QStringLiteral("total time =\\s*([0-9.]+) ms"))
                                       - number(whole.output, QStringLiteral("load time =\\s*([0-9.]+) ms")));
                    f.windowTokens.push_back(
                            number(whole.output, QStringLiteral("decode time =\\s*[0-9.]+ ms /\\s*([0-9]+) runs")));
                    f.passes.push_back(
                            number(whole.output, QStringLiteral("encode time =\\s*[0-9.]+ ms /\\s*([0-9]+) runs")));
                    f.load.push_back(number(whole.output, QStringLiteral("load time =\\s*([0-9.]+) ms")));
                    f.conversion.push_back(0);
                    // The engine as a user runs it: the transcribing program's memory.
                    f.peakBytes = std::max(f.peakBytes, whole.peakBytes);
                }
            }
            std::printf("  %-28s %11s %11s %11s %7s %7s %9s %9s %9s\n", "engine", "encoder ms", "ms/token", "window ms",
                        "tokens", "passes", "peak MB", "load ms", "convert");
            for (const Engine &e : engines) {
                if (!e.figures.failure.isEmpty()) {
                    std::printf("  %-28s failed: %s\n", qPrintable(e.name),
                                e.figures.failure.simplified().constData());
                    continue;
                }
                const QString name = e.ours ? QStringLiteral("%1 (%2)").arg(e.name, e.kernels) : e.name;
                std::printf("  %-28s %11.1f %11.2f %11.1f %7.0f %7.0f %9.1f %9.1f %9.1f\n", qPrintable(name),
                            median(e.figures.encoder), median(e.figures.perToken), median(e.figures.window),
                            median(e.figures.windowTokens), median(e.figures.passes), e.figures.peakBytes / 1e6,
                            median(e.figures.load), median(e.figures.conversion));
            }
            // Our words, to see that a change to the speed left them as they were.
            for (const Engine &e : engines)
                if (e.ours && e.figures.failure.isEmpty())
                    std::printf("  words of %s: %s\n", qPrintable(e.name), qPrintable(e.figures.text));
            // Each figure against whisper.cpp's fastest engine for it.
            const auto row = [&](const char *what, std::vector<double> Figures::*series, double goal = 0) {
                const Engine *best = nullptr;
                int references = 0;
                for (const Engine &e : engines) {
                    if (e.ours || !e.figures.failure.isEmpty() || !e.figures.any())
                        continue;
                    ++references;
                    if (!best || median(e.figures.*series) < median(best->figures.*series))
                        best = &e;
                }
                if (!best) {
                    std::printf("  %-24s %d threads: no reference\n", what, threads);
                    return;
                }
                const double reference = median(best->figures.*series);
                std::printf("  %-24s", what);
                for (size_t o = 0; o < ourCount; ++o)
                    std::printf(" %s / wc %6.2f  ", qPrintable(engines[o].name),
                                median(engines[o].figures.*series) / reference);
                std::printf(" (whisper.cpp best: %s, %.2f)\n", qPrintable(best->name.mid(3)), reference);
                if (goal <= 0)
                    return;
                // The float32 checkpoint, as the model manager downloads it: the path a user's model
                // takes (the float16 files are ours alone).
                const Engine *fastest = nullptr;
                if (engines[0].figures.failure.isEmpty() && engines[0].figures.any())
                    fastest = &engines[0];
                char name[160];
                std::snprintf(name, sizeof name, "%s shape, %d threads: %s at most %.2gx whisper.cpp's best", shape.name,
                              threads, what, goal);
                const double ours = fastest ? median(fastest->figures.*series) : 0;
                // Every reference engine must have run: a failed build would leave a slower one as "best".
                const int expected = int(engines.size() - ourCount);
                bench::verdict(fastest && ours <= goal * reference && references == expected, name,
                               "%s (%s kernels) %.2f, wc %s %.2f (the fastest of %d of %d whisper.cpp engines), %.2fx; "
                               "cpu %s; %s",
                               fastest ? qPrintable(fastest->name) : "ours failed",
                               fastest ? qPrintable(fastest->kernels) : "no", ours, qPrintable(best->name.mid(3)),
                               reference, references, expected, ours / reference, qPrintable(bench::cpuFeatures()),
                               qPrintable(bench::openBlasVariables()));
            };
            // The loaded model holds no more than whisper.cpp's model file of the same weights in
            // half precision (every matrix in halves, as ours holds them, and nothing twice).
            for (const Engine &e : engines) {
                if (&e != &engines[0] || !e.figures.failure.isEmpty() || e.figures.heldBytes.empty())
                    continue;
                qint64 fileBytes = 0;
                for (const Engine &reference : engines)
                    if (!reference.ours && reference.modelPath.endsWith(QLatin1String("f16.bin")))
                        fileBytes = QFileInfo(reference.modelPath).size();
                const double held = median(e.figures.heldBytes);
                char goal[160];
                std::snprintf(goal, sizeof goal, "%s shape, %d threads: the loaded model at most whisper.cpp's float16 file",
                              shape.name, threads);
                bench::verdict(fileBytes > 0 && held <= double(fileBytes), goal, "%s holds %.1f MB, the file %s",
                               qPrintable(e.name), held / 1e6,
                               fileBytes > 0 ? qPrintable(QStringLiteral("%1 MB").arg(fileBytes / 1e6, 0, 'f', 1))
                                             : "not there (no reference build)");
            }
            row("encoder, 30 s", &Figures::encoder);
            row("decode per token", &Figures::perToken, 0.6);
            row("whole window", &Figures::window, 0.35);
            if (loadAverage.open(QIODevice::ReadOnly))
                std::printf("  load average after: %s", loadAverage.readAll().constData());
            loadAverage.close();
        }
    }
    return 0;
}
