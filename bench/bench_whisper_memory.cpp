// What the resident size comes back to once the Whisper model is freed, against the same process
// before it ever loaded one: the application frees its model after a quiet spell, and a person
// expects it to be as light then as at a fresh start.
//
// Each variant of MURVANE_WHISPER_CHECKPOINTS (the hub's whisper-<variant> folders, as the model
// manager installs them) runs in processes of its own, several times: resident size before the
// load, after it, after one 30 s window transcribed on a worker thread (as the transcription pool
// runs it), and after the recognizer is freed and malloc's free pages are handed back, as the
// model manager frees it; the peak is the kernel's high-water mark. Medians.
// Then the peak of transcriptions of 1, 10 and 60 minutes of speech (the planning meeting said
// again and again) on 4 threads, as an import runs it, against the goal: an hour under 400 MB, at
// most 10 minutes' peak plus 10 % and below whisper-cli's on the same file, and at every length
// whisper-cli reads at most half its peak on the same file. MURVANE_WHISPER_BASELINE names another build of this
// benchmark (the engine before a change): its children run in the same rounds, alternated, and
// each run's words are compared with ours.
// MURVANE_VOICE_ENCODER (the Resemblyzer wheel, as Tests/fetch-voice-encoder fetches it) diarizes
// each import after its transcription with the voice encoder, as an import does with the encoder
// chosen, the Whisper model freed first as the importer has the model manager free it; beside it,
// in the long form, the same import with the model held through the speakers, as the manager's
// quiet spell held it before, with its peak and whether its words and speakers are the same; the
// segments are compared with the baseline's too.
// scripts/run-bench hands it the package it fetched; set but empty (no package to be had), the
// import goals are missed.
// whisper-cli (whisper.cpp's fastest build on whole files, as bench_whisper builds it, on its
// float16 conversion of the checkpoint) transcribes the files of 1, 10 and 60 minutes in the long
// form; in the short form the minute's and the 10 minutes', each whole (the 10 minutes' peak a bound
// from below on its hour: it holds every sample of its file and the file's whole log-mel from
// before its first window to its end). Without a reference build those goals are missed.
// The short form (MURVANE_BENCH_SHORT) measures tiny alone, leaves out the resident-size table (it
// has no goal of its own) and runs the hour's import once (about 80 s on four quiet cores; its
// peak is the kernel's high-water mark of the same
// work each time, within a few MB from run to run) and the minute's once (no verdict reads it: its
// peak is printed), the 10 minutes' as many times as asked (the hour's verdict judges against it).
// A variant without its checkpoint fails the benchmark: its goals would go unjudged.
// Usage: bench_whisper_memory [runs] [variants, comma-separated: tiny,base] [minutes=1,10,60]
#include "BenchVerdict.h"
#include "WhisperBench.h"

#include <MurvaneDiarization/VoiceEncoderDiarizer.h>
#include <MurvanePlatform/AudioCapture/AudioFileReader.h>
#include <MurvaneTranscription/WhisperProvider.h>
#include <MurvaneWhisper/WhisperModel.h>
#include <MurvaneWhisper/WhisperRecognizer.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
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

// One long import in this process: `--import FOLDER WAVE [held] [threads=N]` (4 unless told); its peak and a digest of its words
// (and speakers). With the voice encoder, the recognizer is freed once the words are in, before the
// speakers are told apart, as the importer has the model manager free the model it alone used;
// `held` keeps it through the speakers, as the manager's quiet spell did before (the before figure).
int runImport(const QString &folder, const QString &wavePath, bool held, int threads)
{
    whisper::setThreadCount(threads);
    std::shared_ptr<whisper::WhisperRecognizer> recognizer
            = whisper::WhisperRecognizer::create({.modelName = QDir(folder).dirName(), .modelFolder = folder, .expectedDimensions = {}});
    // As an import reads its file: decoded into a file of samples of its own, which the recognizer
    // reads a window at a time.
    QTemporaryDir sampleFolder;
    const std::shared_ptr<const whisper::SampleSource> samples
            = WhisperProvider::openAudioSamples(wavePath, sampleFolder.path());
    whisper::DecodingOptions options;
    options.language = QStringLiteral("en");
    options.temperatureFallbackCount = 0;
    QString text;
    QElapsedTimer timer;
    timer.start();
    std::thread worker([&] {
        for (const whisper::TranscriptionResult &result : recognizer->transcribe(*samples, options))
            text += result.text + u'\n';
    });
    worker.join();
    if (const QString encoder = qEnvironmentVariable("MURVANE_VOICE_ENCODER"); !encoder.isEmpty()) {
        std::printf("transcription_peak=%.1f\n", megabytes(bench::residentBytesOf(0, "VmHWM:")));
        if (!held) {
            recognizer.reset();
            malloc_trim(0);
        }
        VoiceEncoderDiarizerToolkit diarizer([encoder] { return std::optional(encoder); });
        OfflineDiarizerConfig config = diarizer.defaultConfiguration();
        config.minSpeakers = 2;
        config.maxSpeakers = 10;
        QString turns;
        for (const RawDiarizationSegment &segment : diarizer.run(config, {}, wavePath, {}))
            turns += QStringLiteral("%1 %2 %3\n").arg(segment.speakerLabel).arg(segment.startTime).arg(segment.endTime);
        text += turns;
        std::printf("turns=%lld\n", static_cast<long long>(turns.count(u'\n')));
    }
    std::printf("seconds=%.1f\nwords=%lld\ndigest=%u\npeak=%.1f\n", timer.elapsed() / 1000.0,
                static_cast<long long>(text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size()),
                static_cast<unsigned>(qHash(text)), megabytes(bench::residentBytesOf(0, "VmHWM:")));
    return 0;
}

std::map<QString, double> childFigures(const QString &program, const QStringList &arguments)
{
    QProcess child;
    child.start(program, arguments);
    child.waitForFinished(-1);
    std::map<QString, double> figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            figures[QString::fromLatin1(line.left(equals))] = line.mid(equals + 1).toDouble();
    }
    if (child.exitCode() != 0)
        std::printf("%s failed: %s\n", qPrintable(program), child.readAllStandardError().constData());
    return figures;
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
    if (argc >= 4 && argc <= 6 && qstrcmp(argv[1], "--import") == 0) {
        bool held = false;
        int threads = 4;
        for (int index = 4; index < argc; ++index) {
            if (qstrcmp(argv[index], "held") == 0)
                held = true;
            else if (qstrncmp(argv[index], "threads=", 8) == 0 && atoi(argv[index] + 8) > 0)
                threads = atoi(argv[index] + 8);
            else {
                std::fprintf(stderr, "--import: unknown argument %s (held, threads=N)\n", argv[index]);
                return 2;
            }
        }
        return runImport(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), held, threads);
    }
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const QStringList variants
            = (argc > 2 ? QString::fromLocal8Bit(argv[2]) : bench::shortOr(QStringLiteral("tiny,base"), QStringLiteral("tiny")))
                      .split(',');
    const QString checkpoints = qEnvironmentVariable("MURVANE_WHISPER_CHECKPOINTS");
    if (checkpoints.isEmpty()) {
        std::printf("MURVANE_WHISPER_CHECKPOINTS names no folder of the hub's checkpoints: nothing measured\n");
        return 1;
    }
    for (const QString &variant : variants)
        if (!QFileInfo::exists(checkpoints + QStringLiteral("/whisper-") + variant + QStringLiteral("/model.safetensors"))) {
            std::printf("%s: no checkpoint in %s/whisper-%s: nothing measured\n", qPrintable(variant),
                        qPrintable(checkpoints), qPrintable(variant));
            return 1;
        }
    QTemporaryDir dir;
    const QString wavePath = dir.filePath(QStringLiteral("speech.wav"));
    if (!bench::shortForm() && !bench::writeSpokenWindow(wavePath)) {
        std::printf("could not synthesise the speech (festival and sox)\n");
        return 1;
    }
    if (!bench::shortForm()) {
        std::printf("resident size, MiB, medians of %d runs, each in a process of its own (%u cores)\n", runs,
                    std::thread::hardware_concurrency());
        std::printf("%-6s %8s %8s %12s %8s %8s %14s %20s\n", "model", "fresh", "loaded", "transcribed", "freed",
                    "peak", "freed - fresh", "of it anonymous");
    }
    const QStringList steps{QStringLiteral("fresh"), QStringLiteral("loaded"), QStringLiteral("transcribed"),
                            QStringLiteral("freed"), QStringLiteral("peak")};
    for (const QString &variant : bench::shortForm() ? QStringList() : variants) {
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

    // Long imports: the meeting's speech said again to each length.
    QList<int> lengths{1, 10, 60};
    if (argc > 3)
        for (lengths.clear(); const QString &m : QString::fromLocal8Bit(argv[3]).section('=', -1).split(','))
            lengths << m.toInt();
    const QString meetingPath = dir.filePath(QStringLiteral("meeting.wav"));
    if (!bench::synthesise(QStringLiteral("festival"), bench::kMeetingScript.join(QStringLiteral(". ")) + u'.',
                           meetingPath)) {
        std::printf("could not synthesise the meeting (festival and sox)\n");
        return 1;
    }
    const std::vector<float> meeting = bench::readWave(meetingPath);
    const QString baseline = qEnvironmentVariable("MURVANE_WHISPER_BASELINE");
    const QString encoder = qEnvironmentVariable("MURVANE_VOICE_ENCODER");
    const bool encoderMissing = qEnvironmentVariableIsSet("MURVANE_VOICE_ENCODER") && encoder.isEmpty();
    // whisper.cpp's fastest build on whole files, on its float16 conversion of the same checkpoint.
    const std::vector<bench::ReferenceBuild> builds = bench::fastestWhisperCppBuilds(bench::whisperCppBuilds(), true);
    // The lengths whisper-cli reads, each the same file as ours, transcribed whole (its peak is its
    // whole run's, as a user's transcription of the file): in the long form 1, 10 and 60 minutes, in
    // the short form 1 and 10; there the hour's verdict reads the 10 minutes' peak, a bound from
    // below on its hour's. The 10 minutes took 55 s on four quiet cores.
    const int cliMinutes = bench::shortOr(60, 10);
    const QList<int> cliLengths = bench::shortForm() ? QList<int>{1, 10} : QList<int>{1, 10, 60};
    for (const QString &variant : variants) {
        const QString folder = checkpoints + QStringLiteral("/whisper-") + variant;
        std::printf("\n%s: peak MiB of one transcription, 4 threads, medians of %d runs%s\n", qPrintable(variant), runs,
                    baseline.isEmpty() ? "" : ", ours / the baseline build's, alternated");
        const bool cliReads = std::any_of(cliLengths.begin(), cliLengths.end(),
                                          [&](int minutes) { return lengths.contains(minutes); });
        const QString ggml = builds.empty() || !cliReads
                ? QString()
                : bench::convertedForWhisperCpp(builds.front(), folder, QStringLiteral("f16"));
        std::map<int, double> peaks;
        std::map<int, std::optional<double>> cliPeaks; // a length it ran on; none where it failed
        for (const int minutes : lengths) {
            std::vector<float> audio;
            while (audio.size() < static_cast<size_t>(minutes) * 60 * 16000)
                audio.insert(audio.end(), meeting.begin(), meeting.end());
            audio.resize(static_cast<size_t>(minutes) * 60 * 16000);
            const QString wave = dir.filePath(QStringLiteral("long.wav"));
            bench::writeWave(wave, audio);
            audio = {};
            std::vector<double> ours, theirs, oursSeconds, theirsSeconds, oursTranscribing, held, heldSeconds;
            bool sameWords = true, sameAsHeld = true;
            const int importRuns = minutes == 10 ? runs : bench::shortOr(runs, 1);
            // The import as before beside it (the model kept through the speakers), where the
            // speakers are told apart, in the long form (no verdict reads it).
            const bool heldToo = !encoder.isEmpty() && !bench::shortForm();
            for (int run = 0; run < importRuns; ++run) {
                const auto a = childFigures(QCoreApplication::applicationFilePath(), {QStringLiteral("--import"), folder, wave});
                // An import that did not end has no peak to judge: no verdict is given on a made-up 0.
                if (!a.count(QStringLiteral("peak"))) {
                    std::printf("%s: the %d-minute import failed\n", qPrintable(variant), minutes);
                    return 1;
                }
                ours.push_back(a.at(QStringLiteral("peak")));
                oursTranscribing.push_back(a.count(QStringLiteral("transcription_peak")) ? a.at(QStringLiteral("transcription_peak")) : 0);
                oursSeconds.push_back(a.count(QStringLiteral("seconds")) ? a.at(QStringLiteral("seconds")) : 0);
                if (heldToo) {
                    const auto h = childFigures(QCoreApplication::applicationFilePath(),
                                                {QStringLiteral("--import"), folder, wave, QStringLiteral("held")});
                    held.push_back(h.count(QStringLiteral("peak")) ? h.at(QStringLiteral("peak")) : 0);
                    heldSeconds.push_back(h.count(QStringLiteral("seconds")) ? h.at(QStringLiteral("seconds")) : 0);
                    sameAsHeld = sameAsHeld && a.count(QStringLiteral("digest")) && h.count(QStringLiteral("digest"))
                            && a.at(QStringLiteral("digest")) == h.at(QStringLiteral("digest"));
                }
                if (!baseline.isEmpty()) {
                    const auto b = childFigures(baseline, {QStringLiteral("--import"), folder, wave});
                    theirs.push_back(b.count(QStringLiteral("peak")) ? b.at(QStringLiteral("peak")) : 0);
                    theirsSeconds.push_back(b.count(QStringLiteral("seconds")) ? b.at(QStringLiteral("seconds")) : 0);
                    sameWords = sameWords && a.count(QStringLiteral("digest")) && b.count(QStringLiteral("digest"))
                            && a.at(QStringLiteral("digest")) == b.at(QStringLiteral("digest"));
                }
            }
            peaks[minutes] = median(ours);
            if (median(oursTranscribing) > 0)
                std::printf("  %3d min: ours %.1f at the transcription's end, before the speakers\n", minutes,
                            median(oursTranscribing));
            const auto [lowest, highest] = std::minmax_element(ours.begin(), ours.end());
            if (baseline.isEmpty())
                std::printf("  %3d min: peak %.1f (%.1f-%.1f in %d runs), %.1f s\n", minutes, median(ours), *lowest,
                            *highest, importRuns, median(oursSeconds));
            else
                std::printf("  %3d min: peak %.1f / %.1f (ours %.1f-%.1f in %d runs), %.1f / %.1f s, %s %s\n", minutes,
                            median(ours), median(theirs), *lowest, *highest, importRuns, median(oursSeconds),
                            median(theirsSeconds), qEnvironmentVariable("MURVANE_VOICE_ENCODER").isEmpty() ? "words" : "words and speakers",
                            sameWords ? "the same" : "DIFFERENT");
            if (!held.empty())
                std::printf("  %3d min: the Whisper model held through the speakers, as before: peak %.1f, %.1f s; "
                            "words and speakers %s\n",
                            minutes, median(held), median(heldSeconds), sameAsHeld ? "the same" : "DIFFERENT");
            if (cliLengths.contains(minutes) && !ggml.isEmpty()) {
                const bench::ChildRun cli = bench::runChild(
                        builds.front().binaries + QStringLiteral("/whisper-cli"),
                        QStringList{QStringLiteral("-m"), ggml, QStringLiteral("-f"), wave, QStringLiteral("-t"), QStringLiteral("4"),
                         QStringLiteral("-l"), QStringLiteral("en"), QStringLiteral("-bs"), QStringLiteral("1"),
                         QStringLiteral("-bo"), QStringLiteral("1"), QStringLiteral("-mc"), QStringLiteral("0"),
                         QStringLiteral("-np")},
                        bench::firstCores(4), {}, std::max(120, minutes * 30));
                std::optional<double> &cliPeak = cliPeaks[minutes];
                if (cli.ok)
                    cliPeak = megabytes(cli.peakBytes);
                std::printf("  %3d min: whisper-cli (%s, float16, the whole file) peak %s\n", minutes,
                            qPrintable(builds.front().name),
                            cli.ok ? qPrintable(QString::number(*cliPeak, 'f', 1))
                                   : qPrintable(QStringLiteral("failed: ") + QString::fromUtf8(cli.output.right(200)).simplified()));
            }
        }
        // The goal is in MB (10^6 bytes); the table is in MiB. A run asked to diarize with the encoder
        // (MURVANE_VOICE_ENCODER set) that was given none judges nothing met: its peaks lack the speakers.
        const QString with = encoderMissing ? QStringLiteral(" with the voice encoder (none given: not measured)")
                : encoder.isEmpty()         ? QString()
                                            : QStringLiteral(" with the voice encoder");
        if (peaks.count(60)) {
            const double megabytes60 = peaks[60] * 1048576.0 / 1e6;
            const bool under = megabytes60 < 400.0 && !encoderMissing;
            std::printf("verdict: %s %s import of 60 minutes%s under 400 MB peak: %.1f MB\n", under ? "met" : "missed",
                        qPrintable(variant), qPrintable(with), megabytes60);
            if (peaks.count(10)) {
                const bool flat = peaks[60] <= peaks[10] * 1.1 && !encoderMissing;
                std::printf("verdict: %s %s import of 60 minutes%s at most 10 minutes' peak + 10 %%: %.1f against %.1f "
                            "MB\n",
                            flat ? "met" : "missed", qPrintable(variant), qPrintable(with), megabytes60,
                            peaks[10] * 1048576.0 / 1e6);
            }
            // No reference build or a failed run judges nothing met.
            const std::optional<double> cliPeak = cliPeaks.count(cliMinutes) ? cliPeaks[cliMinutes] : std::nullopt;
            const bool belowCli = cliPeak && peaks[60] < *cliPeak && !encoderMissing;
            std::printf("verdict: %s %s import of 60 minutes%s below whisper-cli's on the same file: %.1f against %s MB%s\n",
                        belowCli ? "met" : "missed", qPrintable(variant), qPrintable(with), megabytes60,
                        cliPeak ? qPrintable(QString::number(*cliPeak * 1048576.0 / 1e6, 'f', 1)) : "no",
                        cliMinutes == 60 ? "" : " (its 10 minutes: its hour peaks higher still)");
        }
        // At most half whisper-cli's peak on the same file, at every length both read. A length it
        // failed on, or no reference build, judges nothing met.
        for (const int minutes : cliLengths) {
            if (!peaks.count(minutes))
                continue;
            const std::optional<double> cliPeak = cliPeaks.count(minutes) ? cliPeaks[minutes] : std::nullopt;
            const double ratio = cliPeak && *cliPeak > 0 ? peaks[minutes] / *cliPeak : 0;
            const bool half = cliPeak && ratio <= 0.5 && !encoderMissing;
            std::printf("verdict: %s %s import of %d minute%s%s at most 0.5x whisper-cli's peak on the same file: %.1f "
                        "against %s MB%s\n",
                        half ? "met" : "missed", qPrintable(variant), minutes, minutes == 1 ? "" : "s", qPrintable(with),
                        peaks[minutes] * 1048576.0 / 1e6,
                        cliPeak ? qPrintable(QString::number(*cliPeak * 1048576.0 / 1e6, 'f', 1)) : "no",
                        cliPeak ? qPrintable(QStringLiteral(", %1x").arg(ratio, 0, 'f', 2)) : "");
        }
    }
    // A missed goal is its verdict line's to tell (run-bench counts it); the exit status says whether
    // the benchmark itself ran.
    return 0;
}
