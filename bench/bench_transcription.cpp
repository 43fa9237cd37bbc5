// Word error rate and speed of on-device transcription on pocketsphinx-testdata's five librivox
// clips: our speech-analyzer provider (a fresh recognizer per file) and our system speech provider
// (one recognizer for all files), against pocketsphinx's own pocketsphinx_continuous run once per
// clip in its own process, all in one run. Errors are scored by sctk's sclite. Then the CPU the
// voice-activity filter saves on chunk files of which half are silent.
#include "BenchMemory.h"
#include "SpeechScoring.h"
#include "BenchVerdict.h"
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

#include <sys/resource.h>
#include <unistd.h>

using namespace murvane;

namespace {

const QString kClips = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/");
// The figures are printed and judged by nothing: the short form measures each once.
const int kRuns = bench::shortOr(5, 1);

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

struct Measure
{
    double wall = 0;
    double cpu = 0;
    long peakKiB = 0;
    QStringList hypotheses; // one per clip
};

using bench::medianOf;

// The short form runs the reference's clips all at once, each in its own process as before: what
// it is held to is its CPU (the children's, summed), and one clip after another took a third of
// the short form; its wall time then is that of the clips side by side.
const bool kClipsAtOnce = bench::shortForm();

Measure reference(const QList<Clip> &all)
{
    Measure measure;
    const double cpu = cpuSeconds(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    if (kClipsAtOnce) {
        std::vector<QString> hypotheses(all.size());
        std::vector<long> peaks(all.size(), 0);
        std::vector<std::thread> runs;
        for (qsizetype i = 0; i < all.size(); ++i)
            runs.emplace_back([&, i] { hypotheses[i] = bench::runContinuous(all[i].path, peaks[i]); });
        for (std::thread &run : runs)
            run.join();
        for (qsizetype i = 0; i < all.size(); ++i) {
            measure.hypotheses << hypotheses[i];
            measure.peakKiB = std::max(measure.peakKiB, peaks[i]);
        }
    } else {
        for (const Clip &clip : all)
            measure.hypotheses << bench::runContinuous(clip.path, measure.peakKiB);
    }
    measure.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measure.cpu = cpuSeconds(RUSAGE_CHILDREN) - cpu;
    return measure;
}

template<typename Provider>
Measure ours(Provider &provider, const QList<Clip> &all)
{
    Measure measure;
    bench::MemorySampler sampler(10);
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

double sclite(const QList<Clip> &all, const QStringList &hypotheses)
{
    QStringList ids, references;
    for (const Clip &clip : all) {
        ids << clip.id;
        references << clip.reference;
    }
    return bench::sclite(ids, references, hypotheses);
}

double audioSeconds(const QList<Clip> &all)
{
    double seconds = 0;
    for (const Clip &clip : all) {
        const MonoAudio audio = readMonoAudioFile(clip.path, 16000);
        seconds += double(audio.samples.size()) / audio.sampleRate;
    }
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
                medianOf(walls), medianOf(walls) / audio, medianOf(cpus), medianOf(cpus) / audio, medianOf(peaks) / 1024);
    if (base)
        std::printf("  CPU x%.2f", medianOf(cpus) / base->cpu);
    std::printf("\n");
}

// CPU of recognising chunk files of which half are silent, with and without asking the
// voice-activity filter first. Each chunk is recognised once a run and the filter asked once about
// each: without the filter a run costs every chunk's recognition, with it the filter's questions and
// the recognition of the chunks it lets through (recognising the speech chunks a second time for
// the second figure only doubled the time this part took). The short form measures the first two
// clips' chunks.
void vadSavings(const QList<Clip> &all)
{
    Speech::PocketSphinxAssetInventory inventory;
    auto recognizer = Speech::SpeechRecognizer::create(*inventory.model("en-US"), {});
    std::vector<std::vector<float>> chunks;
    for (const Clip &clip : all.mid(0, bench::shortOr(int(all.size()), 2))) {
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
        double recognising = 0, recognisingPassed = 0, asking = 0;
        for (const auto &chunk : chunks) {
            double cpu = cpuSeconds(RUSAGE_SELF);
            const bool passed = filter.containsSpeech(chunk);
            asking += cpuSeconds(RUSAGE_SELF) - cpu;
            cpu = cpuSeconds(RUSAGE_SELF);
            (void)recognizeSamples(*recognizer, int16Samples(chunk), {});
            const double recognised = cpuSeconds(RUSAGE_SELF) - cpu;
            recognising += recognised;
            if (passed)
                recognisingPassed += recognised;
        }
        without.push_back(recognising);
        with.push_back(asking + recognisingPassed);
    }
    std::printf("half-silent chunks (%zu), no filter: CPU %.3f s\n", chunks.size(), medianOf(without));
    std::printf("half-silent chunks, with filter:   CPU %.3f s  (%.0f%% saved)\n", medianOf(with),
                100.0 * (1.0 - medianOf(with) / medianOf(without)));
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
        base.cpu = medianOf(cpus);
    }
    report(kClipsAtOnce ? "pocketsphinx_continuous (at once)" : "pocketsphinx_continuous (per clip)", referenceRuns,
           audio, sclite(all, referenceRuns.front().hypotheses), nullptr);
    report("speech analyzer (fresh per file)", analyzerRuns, audio, sclite(all, analyzerRuns.front().hypotheses),
           &base);
    report("system speech (one recognizer)", systemRuns, audio, sclite(all, systemRuns.front().hypotheses), &base);
    vadSavings(all);
    return 0;
}
