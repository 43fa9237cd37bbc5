// What the resident size comes back to once the Whisper model is freed, against the same process
// before it ever loaded one: the application frees its model after a quiet spell, and a person
// expects it to be as light then as at a fresh start.
//
// Each variant of MURVANE_WHISPER_CHECKPOINTS (the hub's whisper-<variant> folders, as the model
// manager installs them) runs in processes of its own, several times: resident size before the
// load, after it, after one 30 s window transcribed on a worker thread (as the transcription pool
// runs it), and after the recognizer is freed and malloc's free pages are handed back, as the
// model manager frees it; the peak is the kernel's high-water mark. Medians.
// Usage: bench_whisper_memory [runs] [variants, comma-separated: tiny,base]
#include "WhisperBench.h"

#include <MurvaneWhisper/WhisperRecognizer.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>

#include <malloc.h>

using namespace murvane;

namespace {

double megabytes(long bytes)
{
    return bytes / 1048576.0;
}

// One walk in this process: `--child FOLDER WAVE`; prints one "name=MiB" line per step.
int runChild(const QString &folder, const QString &wavePath)
{
    std::printf("fresh=%.1f\nfresh_anonymous=%.1f\n", megabytes(bench::residentBytesOf(0)),
                megabytes(bench::residentBytesOf(0, "RssAnon:")));
    std::shared_ptr<whisper::WhisperRecognizer> recognizer
            = whisper::WhisperRecognizer::create({.modelName = QDir(folder).dirName(), .modelFolder = folder, .expectedDimensions = {}});
    std::printf("loaded=%.1f\n", megabytes(bench::residentBytesOf(0)));
    const std::vector<float> samples = bench::readWave(wavePath);
    whisper::DecodingOptions options;
    options.language = QStringLiteral("en");
    options.temperatureFallbackCount = 0;
    size_t words = 0;
    std::thread worker([&] {
        for (const whisper::TranscriptionResult &result : recognizer->transcribe(samples, options))
            words += static_cast<size_t>(result.text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
    });
    worker.join();
    std::printf("transcribed=%.1f\nwords=%zu\n", megabytes(bench::residentBytesOf(0)), words);
    // As the model manager frees it after its quiet spell.
    recognizer.reset();
    malloc_trim(0);
    std::printf("freed=%.1f\nfreed_anonymous=%.1f\npeak=%.1f\n", megabytes(bench::residentBytesOf(0)),
                megabytes(bench::residentBytesOf(0, "RssAnon:")), megabytes(bench::residentBytesOf(0, "VmHWM:")));
    return 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0)
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const QStringList variants = (argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("tiny,base")).split(',');
    const QString checkpoints = qEnvironmentVariable("MURVANE_WHISPER_CHECKPOINTS");
    if (checkpoints.isEmpty()) {
        std::printf("MURVANE_WHISPER_CHECKPOINTS names no folder of the hub's checkpoints: nothing to measure\n");
        return 0;
    }
    QTemporaryDir dir;
    const QString wavePath = dir.filePath(QStringLiteral("speech.wav"));
    if (!bench::writeSpokenWindow(wavePath)) {
        std::printf("could not synthesise the speech (festival and sox)\n");
        return 1;
    }
    std::printf("resident size, MiB, medians of %d runs, each in a process of its own (%u cores)\n", runs,
                std::thread::hardware_concurrency());
    std::printf("%-6s %8s %8s %12s %8s %8s %14s %20s\n", "model", "fresh", "loaded", "transcribed", "freed", "peak",
                "freed - fresh", "of it anonymous");
    const QStringList steps{QStringLiteral("fresh"), QStringLiteral("loaded"), QStringLiteral("transcribed"),
                            QStringLiteral("freed"), QStringLiteral("peak")};
    for (const QString &variant : variants) {
        const QString folder = checkpoints + QStringLiteral("/whisper-") + variant;
        std::map<QString, std::vector<double>> figures;
        for (int run = 0; run < runs; ++run) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), folder, wavePath});
            child.waitForFinished(-1);
            for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
                const qsizetype equals = line.indexOf('=');
                if (equals > 0)
                    figures[QString::fromLatin1(line.left(equals))].push_back(line.mid(equals + 1).toDouble());
            }
            if (child.exitCode() != 0)
                std::printf("%s: run %d failed: %s\n", qPrintable(variant), run, child.readAllStandardError().constData());
        }
        std::printf("%-6s %8.1f %8.1f %12.1f %8.1f %8.1f %14.1f %20.1f   (%.0f words)\n", qPrintable(variant),
                    median(figures[steps[0]]), median(figures[steps[1]]), median(figures[steps[2]]),
                    median(figures[steps[3]]), median(figures[steps[4]]),
                    median(figures[steps[3]]) - median(figures[steps[0]]),
                    median(figures[QStringLiteral("freed_anonymous")]) - median(figures[QStringLiteral("fresh_anonymous")]),
                    median(figures[QStringLiteral("words")]));
    }
    return 0;
}
