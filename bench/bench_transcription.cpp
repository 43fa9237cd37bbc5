// Word error rate and speed of on-device transcription on pocketsphinx-testdata's five librivox
// clips: our speech-analyzer provider (a fresh recognizer per file) and our system speech provider
// (one recognizer for all files), against pocketsphinx's own pocketsphinx_continuous run once per
// clip in its own process, all in one run. Errors are scored by sctk's sclite. Then the CPU the
// voice-activity filter saves on chunk files of which half are silent.
#include "BenchMemory.h"
#include "MurvaneTranscription/SpeechAnalyzerProvider.h"
#include "MurvaneTranscription/SystemSpeechProvider.h"
#include "MurvaneTranscription/VADFilter.h"

#include "MurvanePlatform/AudioCapture/AudioFileReader.h"
#include "MurvanePlatform/Speech/SpeechAssetInventory.h"
#include "MurvanePlatform/Speech/SpeechRecognizer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace murvane;

namespace {

const QString kClips = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/");
const QString kModel = QStringLiteral("/usr/share/pocketsphinx/model/en-us/");
constexpr int kRuns = 5;

struct Clip
{
    QString id;
    QString path;
    QString reference;
};

QList<Clip> clips()
{
    QList<Clip> result;
    QFile file(kClips + QStringLiteral("transcription"));
    file.open(QIODevice::ReadOnly);
    static const QRegularExpression line(QStringLiteral("^<s>\\s*(.*?)\\s*</s>\\s*\\((\\S+)\\)"));
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const auto match = line.match(QString::fromUtf8(raw).trimmed());
        if (match.hasMatch())
            result.append({match.captured(2), kClips + match.captured(2) + QStringLiteral(".wav"), match.captured(1)});
    }
    return result;
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

using bench::residentKiB;

// Samples this process's resident memory every 10 ms while it lives.
class MemorySampler
{
public:
    MemorySampler()
        : m_thread([this] {
            while (!m_stop) {
                m_peak = std::max(m_peak.load(), residentKiB());
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        })
    {
    }
    ~MemorySampler() { stop(); }
    long stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_peak;
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_peak{0};
    std::thread m_thread;
};

struct Measure
{
    double wall = 0;
    double cpu = 0;
    long peakKiB = 0;
    QStringList hypotheses; // one per clip
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// pocketsphinx_continuous on one clip in its own process; its words on standard output.
QString runContinuous(const QString &clip, long &maxRssKiB)
{
    QTemporaryDir dir;
    const std::string out = dir.filePath("hyp.txt").toStdString();
    const std::string in = clip.toStdString();
    const std::string hmm = QString(kModel + "en-us").toStdString();
    const std::string lm = QString(kModel + "en-us.lm.bin").toStdString();
    const std::string dict = QString(kModel + "cmudict-en-us.dict").toStdString();
    const char *argv[] = {"pocketsphinx_continuous",
                          "-infile",
                          in.c_str(),
                          "-hmm",
                          hmm.c_str(),
                          "-lm",
                          lm.c_str(),
                          "-dict",
                          dict.c_str(),
                          "-logfn",
                          "/dev/null",
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "pocketsphinx_continuous", &actions, nullptr, const_cast<char **>(argv), environ) != 0) {
        std::fprintf(stderr, "pocketsphinx_continuous cannot start (install the pocketsphinx package)\n");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    maxRssKiB = std::max(maxRssKiB, long(usage.ru_maxrss));
    QFile file(dir.filePath("hyp.txt"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll()).simplified();
}

Measure reference(const QList<Clip> &all)
{
    Measure measure;
    const double cpu = cpuSeconds(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    for (const Clip &clip : all)
        measure.hypotheses << runContinuous(clip.path, measure.peakKiB);
    measure.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measure.cpu = cpuSeconds(RUSAGE_CHILDREN) - cpu;
    return measure;
}

template<typename Provider>
Measure ours(Provider &provider, const QList<Clip> &all)
{
    Measure measure;
    MemorySampler sampler;
    const double cpu = cpuSeconds(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    auto starting = provider.start(QStringLiteral("en-US"));
    QCoro::waitFor(starting);
    for (const Clip &clip : all) {
        auto task = provider.transcribeAudioFile(clip.path, AudioChannel::microphone, 0);
        const QList<TranscriptSegment> segments = QCoro::waitFor(task);
        QStringList words;
        for (const auto &segment : segments)
            words << segment.text;
        measure.hypotheses << words.join(' ').simplified();
    }
    measure.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measure.cpu = cpuSeconds(RUSAGE_SELF) - cpu;
    auto stopping = provider.stop();
    QCoro::waitFor(stopping);
    measure.peakKiB = sampler.stop();
    return measure;
}

// Word error rate in percent as sctk's sclite scores it.
double sclite(const QList<Clip> &all, const QStringList &hypotheses)
{
    QTemporaryDir dir;
    QFile ref(dir.filePath("ref.trn")), hyp(dir.filePath("hyp.trn"));
    ref.open(QIODevice::WriteOnly);
    hyp.open(QIODevice::WriteOnly);
    for (qsizetype i = 0; i < all.size(); ++i) {
        ref.write((all[i].reference + " (" + all[i].id + ")\n").toUtf8());
        hyp.write((hypotheses.value(i).toLower() + " (" + all[i].id + ")\n").toUtf8());
    }
    ref.close();
    hyp.close();
    QProcess process;
    process.start(QStringLiteral("/usr/lib/sctk/bin/sclite"),
                  {"-r", ref.fileName(), "trn", "-h", hyp.fileName(), "trn", "-i", "rm", "-o", "sum", "stdout"});
    process.waitForFinished(60000);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    // "| Sum/Avg|    5     71 | 69.0   25.4    5.6    4.2   35.2   80.0 |": the fifth figure is Err.
    static const QRegularExpression sum(QStringLiteral(
            "Sum/Avg\\s*\\|\\s*\\d+\\s+\\d+\\s*\\|\\s*([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)"));
    const auto match = sum.match(output);
    return match.hasMatch() ? match.captured(5).toDouble() : -1;
}

double audioSeconds(const QList<Clip> &all)
{
    double seconds = 0;
    for (const Clip &clip : all)
        seconds += readMonoAudioFile(clip.path, 16000).duration();
    return seconds;
}

void report(const char *name, const std::vector<Measure> &runs, double audio, double wer, const Measure *base)
{
    std::vector<double> walls, cpus, peaks;
    for (const auto &run : runs) {
        walls.push_back(run.wall);
        cpus.push_back(run.cpu);
        peaks.push_back(double(run.peakKiB));
    }
    std::printf("%-34s WER %5.1f%%  wall %6.2f s (RTF %.3f)  CPU %6.2f s (RTF %.3f)  peak RSS %6.1f MiB", name, wer,
                median(walls), median(walls) / audio, median(cpus), median(cpus) / audio, median(peaks) / 1024);
    if (base)
        std::printf("  CPU x%.2f", median(cpus) / base->cpu);
    std::printf("\n");
}

// CPU of recognising chunk files of which half are silent, with and without asking the
// voice-activity filter first.
void vadSavings(const QList<Clip> &all)
{
    Speech::PocketSphinxAssetInventory inventory;
    auto recognizer = Speech::SpeechRecognizer::create(*inventory.model("en-US"), {});
    std::vector<std::vector<float>> chunks;
    for (const Clip &clip : all) {
        auto speech = readMonoAudioFile(clip.path, 16000).samples;
        // As long again of room tone: noise at about -58 dBFS, below the filter's floor.
        std::vector<float> quiet(speech.size());
        uint32_t noise = 12345;
        for (float &sample : quiet) {
            noise = noise * 1664525u + 1013904223u;
            sample = (float(noise >> 8) / float(1u << 24) - 0.5f) * 0.0044f;
        }
        chunks.push_back(speech);
        chunks.push_back(quiet);
    }
    const VADFilter filter;
    std::vector<double> without, with;
    for (int run = 0; run < kRuns; ++run) {
        double cpu = cpuSeconds(RUSAGE_SELF);
        for (const auto &chunk : chunks)
            (void)recognizeSamples(*recognizer, int16Samples(chunk), {});
        without.push_back(cpuSeconds(RUSAGE_SELF) - cpu);
        cpu = cpuSeconds(RUSAGE_SELF);
        for (const auto &chunk : chunks) {
            if (filter.containsSpeech(chunk))
                (void)recognizeSamples(*recognizer, int16Samples(chunk), {});
        }
        with.push_back(cpuSeconds(RUSAGE_SELF) - cpu);
    }
    std::printf("half-silent chunks, no filter:     CPU %.3f s\n", median(without));
    std::printf("half-silent chunks, with filter:   CPU %.3f s  (%.0f%% saved)\n", median(with),
                100.0 * (1.0 - median(with) / median(without)));
    // The filter's own cost: an hour of room tone scanned to the end (no early exit).
    std::vector<float> hour(size_t(16000) * 3600);
    for (size_t i = 0; i < hour.size(); ++i)
        hour[i] = chunks[1][i % chunks[1].size()];
    const double cpu = cpuSeconds(RUSAGE_SELF);
    const bool speech = filter.containsSpeech(hour);
    std::printf("filter on an hour of room tone:    CPU %.3f s (speech: %s)\n", cpuSeconds(RUSAGE_SELF) - cpu,
                speech ? "yes" : "no");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QList<Clip> all = clips();
    if (all.size() != 5) {
        std::fprintf(stderr, "pocketsphinx-testdata is not installed\n");
        return 1;
    }
    const double audio = audioSeconds(all);
    std::printf("%d clips, %.2f s of audio, median of %d runs\n", int(all.size()), audio, kRuns);

    std::vector<Measure> referenceRuns, analyzerRuns, systemRuns;
    for (int run = 0; run < kRuns; ++run) {
        referenceRuns.push_back(reference(all));
        SpeechAnalyzerProvider analyzer;
        analyzerRuns.push_back(ours(analyzer, all));
        SystemSpeechProvider system;
        systemRuns.push_back(ours(system, all));
    }
    Measure base;
    {
        std::vector<double> cpus;
        for (const auto &run : referenceRuns)
            cpus.push_back(run.cpu);
        base.cpu = median(cpus);
    }
    report("pocketsphinx_continuous (per clip)", referenceRuns, audio, sclite(all, referenceRuns.front().hypotheses),
           nullptr);
    report("speech analyzer (fresh per file)", analyzerRuns, audio, sclite(all, analyzerRuns.front().hypotheses),
           &base);
    report("system speech (one recognizer)", systemRuns, audio, sclite(all, systemRuns.front().hypotheses), &base);
    vadSavings(all);
    return 0;
}
