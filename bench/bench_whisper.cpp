// The Whisper engine on a base-shaped model with random weights and one 30 s window, beside the
// numpy reference doing the same work in its own process and beside OpenBLAS sgemm's own rate.
// Reports medians of several runs on 8 and on 2 threads, and resident memory against the weights.
//
//   bench_whisper [runs=3] [tokens=224]
#include <MurvaneWhisper/LogMel.h>
#include <MurvaneWhisper/WhisperModel.h>

#include <MurvaneTestSupport/WhisperModelFixture.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cblas.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

extern "C" void openblas_set_num_threads(int);

using namespace murvane;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

long residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong() * 1024;
    return 0;
}

// Samples the resident size every 5 ms while alive and keeps the peak.
class MemorySampler
{
public:
    MemorySampler()
        : m_thread([this] {
            while (!m_stop) {
                m_peak = std::max(m_peak.load(), residentBytes());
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
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_peak{0};
    std::thread m_thread;
};

double sgemmRate(int m, int n, int k, int runs)
{
    std::vector<float> a(static_cast<size_t>(m) * k, 0.01f), b(static_cast<size_t>(k) * n, 0.02f),
            c(static_cast<size_t>(m) * n);
    std::vector<double> rates;
    for (int r = 0; r < runs + 1; ++r) {
        const auto start = Clock::now();
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, m, n, k, 1.0f, a.data(), k, b.data(), k, 0.0f, c.data(),
                    n);
        if (r > 0) // the first run warms the library's threads up
            rates.push_back(2.0 * m * n * k / seconds(start) / 1e9);
    }
    return median(rates);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const test::TinyWhisperModel baseShape{.dModel = 512,
                                           .encoderLayers = 6,
                                           .decoderLayers = 6,
                                           .heads = 8,
                                           .ffnDim = 2048,
                                           .melBins = 80,
                                           .vocabSize = 51865};
    if (argc == 3 && qstrcmp(argv[1], "--write-model") == 0) {
        test::writeTinyWhisperModel(QString::fromLocal8Bit(argv[2]), baseShape);
        return 0;
    }
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int tokens = argc > 2 ? std::max(1, atoi(argv[2])) : 224;

    QTemporaryDir dir;
    const QString modelDir = dir.filePath(QStringLiteral("base"));
    std::printf("writing a base-shaped model with random weights...\n");
    // In a child process, so the generator's memory does not count in ours.
    if (QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-model"), modelDir}) != 0) {
        std::printf("could not write the model\n");
        return 1;
    }
    const qint64 weightsBytes = QFileInfo(modelDir + QStringLiteral("/model.safetensors")).size();

    std::vector<float> audio(whisper::kWindowSamples);
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = 0.2f * static_cast<float>(std::sin(2 * M_PI * (150 + 50 * std::sin(i / 8000.0)) * i / 16000.0));
    const QString audioPath = dir.filePath(QStringLiteral("audio.f32"));
    {
        QFile f(audioPath);
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char *>(audio.data()), static_cast<qint64>(audio.size() * 4));
    }

    const long baseline = residentBytes();
    MemorySampler sampler;
    const auto model = whisper::WhisperModel::load(modelDir);
    const whisper::ModelConfig &c = model->config();
    const double d = c.dModel, n = 1500, ffn = c.encoderFfnDim;
    const double encoderFlops = 2 * 3000 * d * c.numMelBins * 3 + 2 * n * d * d * 3
            + c.encoderLayers * (4 * 2 * n * d * d + 2 * 2 * n * n * d + 2 * 2 * n * d * ffn);

    std::printf("model: width %d, %d+%d layers, vocabulary %d, weights %.1f MB; %d runs, %d decoder steps\n", c.dModel,
                c.encoderLayers, c.decoderLayers, c.vocabSize, weightsBytes / 1e6, runs, tokens);
    std::printf("the machine is shared with other jobs: figures are medians and vary between runs\n\n");
    std::printf("%-8s %-12s %10s %10s %10s %10s %12s\n", "threads", "engine", "mel s", "encoder s", "decoder s",
                "total s", "enc GFLOP/s");
    for (int threads : {8, 2}) {
        whisper::setThreadCount(threads);
        std::vector<double> mel, encoder, decoder;
        for (int r = 0; r < runs; ++r) {
            auto start = Clock::now();
            const whisper::LogMel logMel
                    = whisper::LogMel::compute(audio.data(), static_cast<int>(audio.size()), c.numMelBins);
            const std::vector<float> window = logMel.window(0);
            mel.push_back(seconds(start));
            start = Clock::now();
            const std::vector<float> states = model->encode(window.data());
            encoder.push_back(seconds(start));
            start = Clock::now();
            whisper::WhisperModel::DecoderState state = model->startDecoder(states);
            int token = c.decoderStartTokenId;
            for (int step = 0; step < tokens; ++step) {
                const std::vector<float> logits = model->decode(state, {token});
                token = static_cast<int>(std::max_element(logits.begin(), logits.end()) - logits.begin());
            }
            decoder.push_back(seconds(start));
        }
        const double total = median(mel) + median(encoder) + median(decoder);
        std::printf("%-8d %-12s %10.3f %10.3f %10.3f %10.3f %12.1f\n", threads, "C++", median(mel), median(encoder),
                    median(decoder), total, encoderFlops / median(encoder) / 1e9);

        QProcess python;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OPENBLAS_NUM_THREADS"), QString::number(threads));
        environment.insert(QStringLiteral("OMP_NUM_THREADS"), QString::number(threads));
        python.setProcessEnvironment(environment);
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(MURVANE_WHISPER_REFERENCE), QStringLiteral("--bench"), modelDir, audioPath,
                      QString::number(tokens), QString::number(runs)});
        python.waitForFinished(-1);
        const QJsonObject times = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        const auto pick = [&](const char *key) {
            std::vector<double> values;
            for (const QJsonValue &v : times.value(QLatin1String(key)).toArray())
                values.push_back(v.toDouble());
            return median(values);
        };
        if (times.isEmpty()) {
            std::printf("%-8d %-12s failed: %s\n", threads, "numpy", python.readAllStandardError().constData());
        } else {
            const double numpyTotal = pick("mel") + pick("encoder") + pick("decoder");
            std::printf("%-8d %-12s %10.3f %10.3f %10.3f %10.3f %12.1f   (C++ %.1fx faster)\n", threads, "numpy",
                        pick("mel"), pick("encoder"), pick("decoder"), numpyTotal, encoderFlops / pick("encoder") / 1e9,
                        numpyTotal / total);
        }
        openblas_set_num_threads(threads); // the engine keeps the library on one thread of its own
        const double rate = sgemmRate(1500, 2048, 512, runs);
        std::printf("%-8d %-12s %54.1f   (encoder reaches %.0f%% of it)\n\n", threads, "sgemm", rate,
                    100.0 * encoderFlops / median(encoder) / 1e9 / rate);
    }
    const long peak = sampler.stop();
    std::printf("resident memory: peak %.1f MB (%.1f MB above the %.1f MB before loading); weights file %.1f MB: "
                "%.2fx (%.2fx above the baseline)\n",
                peak / 1e6, (peak - baseline) / 1e6, baseline / 1e6, weightsBytes / 1e6,
                static_cast<double>(peak) / weightsBytes, static_cast<double>(peak - baseline) / weightsBytes);
    return 0;
}
