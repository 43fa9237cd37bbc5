// Importing a 90-minute file without transcription: the audio-file importer (validation, the
// streamed export to AAC .m4a, the measurements, an instant provider and an empty diarization) in a
// child process of its own, against `ffmpeg -i <file> -vn -c:a aac -b:a 128k <out>.m4a` doing the
// same conversion in its own process. Both children's resident memory is sampled every 50 ms through
// the whole run; wall time, CPU time and the kernel's peak come from wait4. Runs alternate; the
// summary is the median of each. Its figures are printed, judged by nothing: the short form runs
// each side once.
// With `passes` above 0 the provider stands in for an engine: it reads the file it is given at
// 16 kHz mono, as Whisper does, and then sweeps `passes` times over the samples with multiply-adds
// on three threads, a fixed amount of work per second of audio, as an engine's is. The import's
// wall time then says how much of the export is left beside the transcription (ffmpeg's figures
// are the export alone).
//
// bench_import [runs=3, 1 in the short form] [minutes=90, 4 in the short form] [passes=0]
#include "BenchVerdict.h"
#include "MurvaneDiarization/DiarizationModelManager.h"
#include "MurvaneDiarization/OfflineDiarizer.h"
#include "MurvanePlatform/AudioCapture/AudioFileReader.h"
#include "MurvaneRecording/AudioFileImporter.h"
#include "MurvaneTestSupport/FileHeardProvider.h"
#include "MurvaneTranscription/BackgroundWork.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace murvane;

namespace {

// A provider that answers at once: the benchmark measures the import around the transcription.
// With passes, the stand-in engine described above.
class InstantProvider final : public test::FileHeardProvider
{
public:
    explicit InstantProvider(int passes = 0)
        : m_passes(passes)
    {
    }
    bool isAvailable() const override { return true; }
    bool isWarmingUp() const override { return false; }
    QString displayName() const override { return QStringLiteral("Instant"); }
    std::optional<QString> engineIdentifier() const override { return QStringLiteral("none"); }
    bool requiresExplicitLanguage() const override { return false; }
    bool supportsLanguage(const QString &) const override { return true; }
    QCoro::Task<void> start(std::optional<QString>) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioFile(QString path, AudioChannel, double, ProgressCallback,
                                                              CancellationFlag) override
    {
        if (m_passes > 0) {
            std::function<bool()> work = [path, passes = m_passes] {
                const std::vector<float> samples = readMonoAudioFile(path, 16000).samples;
                constexpr int threads = 3;
                std::vector<double> sums(threads);
                std::vector<std::thread> workers;
                const size_t share = samples.size() / threads;
                for (int t = 0; t < threads; ++t)
                    workers.emplace_back([&, t] {
                        float sum = 0;
                        for (int pass = 0; pass < passes; ++pass)
                            for (size_t i = t * share; i < (t + 1) * share; ++i)
                                sum = sum * 0.999f + samples[i] * float(pass);
                        sums[t] = sum;
                    });
                for (std::thread &worker : workers)
                    worker.join();
                return sums[0] != -1;
            };
            auto engine = runInBackground<bool>(std::move(work));
            co_await std::move(engine);
        }
        TranscriptSegment segment;
        segment.text = QStringLiteral("speech");
        segment.startTime = 0;
        segment.endTime = 1;
        co_return QList<TranscriptSegment>{segment};
    }

private:
    int m_passes;
};

class NoDiarizer final : public DiarizerToolkit
{
public:
    void prepareModels() override {}
    std::optional<QString> modelFolder() const override { return std::nullopt; }
    QStringList requiredModelEntries() const override { return {}; }
    OfflineDiarizerModels loadModels() override { return {}; }
    std::vector<RawDiarizationSegment> run(const OfflineDiarizerConfig &, const OfflineDiarizerModels &,
                                           const QString &, const CancellationFlag &) override
    {
        return {};
    }
};

QCoro::Task<void> importOnce(AudioFileImporter &importer, QString path, int passes, QEventLoop &loop, int &status)
{
    try {
        auto task = importer.importFile(path, QStringLiteral("en"), std::make_shared<InstantProvider>(passes));
        const ImportResult result = co_await std::move(task);
        std::printf("%s %.1f\n", qPrintable(result.audioURL), result.audioDuration);
        status = 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "import failed: %s\n", error.what());
        status = 1;
    }
    loop.quit();
}

// The child: one import into `workFolder`.
int runImporter(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DiarizationModelManager diarizer(std::make_shared<NoDiarizer>());
    AudioFileImporter importer({.diarizer = &diarizer, .workingDirectory = QString::fromLocal8Bit(argv[3])});
    QEventLoop loop;
    int status = 1;
    auto task = importOnce(importer, QString::fromLocal8Bit(argv[2]), std::atoi(argv[4]), loop, status);
    loop.exec();
    // The result's file is the caller's evidence: keep it.
    const QString kept = QString::fromLocal8Bit(argv[3]) + "/kept.m4a";
    for (const QString &name : QDir(QString::fromLocal8Bit(argv[3])).entryList({"*.m4a"}, QDir::Files))
        QFile::rename(QString::fromLocal8Bit(argv[3]) + "/" + name, kept);
    return status;
}

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

struct Outcome
{
    bool ok = false;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long peakKiB = 0; // the kernel's peak resident size
    long largestSampleKiB = 0; // the largest 50 ms sample
    std::vector<long> samples; // KiB
    qint64 outputBytes = 0;
};

Outcome runChild(const std::vector<std::string> &args, const QString &output)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    Outcome outcome;
    QElapsedTimer timer;
    timer.start();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return outcome;
    int status = 0;
    rusage usage{};
    while (true) {
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child)
            break;
        if (const long kib = residentKiB(child); kib > 0)
            outcome.samples.push_back(kib);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    outcome.wallSeconds = double(timer.nsecsElapsed()) / 1e9;
    outcome.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    outcome.peakKiB = usage.ru_maxrss;
    outcome.largestSampleKiB
            = outcome.samples.empty() ? 0 : *std::max_element(outcome.samples.begin(), outcome.samples.end());
    outcome.outputBytes = QFileInfo(output).size();
    outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && outcome.outputBytes > 0;
    return outcome;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void print(const char *name, const std::vector<Outcome> &runs)
{
    std::vector<double> wall, cpu, peak, sampled;
    for (const Outcome &o : runs) {
        wall.push_back(o.wallSeconds);
        cpu.push_back(o.cpuSeconds);
        peak.push_back(double(o.peakKiB) / 1024);
        sampled.push_back(double(o.largestSampleKiB) / 1024);
    }
    std::printf("%-9s wall %6.1f s  cpu %6.1f s  peak RSS %6.1f MB  largest 50 ms sample %6.1f MB  output %.1f MB"
                "  (median of %zu)\n",
                name, median(wall), median(cpu), median(peak), median(sampled), double(runs.back().outputBytes) / 1e6,
                runs.size());
    for (const Outcome &o : runs) {
        std::printf("          run: wall %.1f s, peak %.1f MB, samples:", o.wallSeconds, double(o.peakKiB) / 1024);
        const size_t step = std::max<size_t>(1, o.samples.size() / 8);
        for (size_t i = 0; i < o.samples.size(); i += step)
            std::printf(" %.0f", double(o.samples[i]) / 1024);
        std::printf(" MB\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[1]) == "--child")
        return runImporter(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench::shortOr(3, 1);
    const int minutes = argc > 2 ? std::max(1, std::atoi(argv[2])) : bench::shortOr(90, 4);
    const int passes = argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;

    QTemporaryDir dir;
    // A stereo 44.1 kHz MP3 of the chosen length: a tone with noise, like a podcast in size and form.
    const QString source = dir.filePath("meeting.mp3");
    std::printf("making a %d-minute MP3 ...\n", minutes);
    if (QProcess::execute("ffmpeg",
                          {"-nostdin",
                           "-v",
                           "error",
                           "-y",
                           "-f",
                           "lavfi",
                           "-i",
                           "sine=frequency=220:sample_rate=44100",
                           "-f",
                           "lavfi",
                           "-i",
                           "anoisesrc=sample_rate=44100:amplitude=0.05",
                           "-filter_complex",
                           "[0][1]amix=inputs=2,aformat=channel_layouts=stereo",
                           "-t",
                           QString::number(minutes * 60),
                           "-c:a",
                           "libmp3lame",
                           "-b:a",
                           "128k",
                           source})
        != 0) {
        std::fprintf(stderr, "cannot make the source file\n");
        return 1;
    }
    std::printf("source: %.1f MB, %d min\n", double(QFileInfo(source).size()) / 1e6, minutes);

    const std::string self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath().toStdString();
    std::vector<Outcome> ours, theirs;
    for (int run = 0; run < runs; ++run) {
        const QString work = dir.filePath(QStringLiteral("work%1").arg(run));
        QDir().mkpath(work);
        Outcome o = runChild({self, "--child", source.toStdString(), work.toStdString(), std::to_string(passes)},
                             work + "/kept.m4a");
        const QString ffOut = dir.filePath(QStringLiteral("ffmpeg%1.m4a").arg(run));
        Outcome f = runChild({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source.toStdString(), "-vn", "-c:a",
                              "aac", "-b:a", "128k", ffOut.toStdString()},
                             ffOut);
        if (!o.ok || !f.ok) {
            std::fprintf(stderr, "run %d failed (importer %d, ffmpeg %d)\n", run, o.ok, f.ok);
            return 1;
        }
        ours.push_back(std::move(o));
        theirs.push_back(std::move(f));
        QFile::remove(work + "/kept.m4a");
        QFile::remove(ffOut);
    }
    print("importer", ours);
    print("ffmpeg", theirs);
    return 0;
}
