// An import as a person runs it, against whisper-cli on the same file: the real AudioFileImporter
// with the Import window's choices (the language found in the audio, Whisper on the hub's checkpoint,
// the speakers told apart by the voice encoder beside the words, the AAC export), in a process of
// its own at the application's own thread count (the cores it may use), from its start to its end
// (the model's load included); and whisper.cpp's whisper-cli (its fastest build on whole files, as
// bench_whisper builds it, on its float16 conversion of the same checkpoint) transcribing the same
// 16 kHz WAV file with as many threads on the same cores, greedy, from its start to its end. Wall
// time and peak resident size (sampled through the run) of both, runs alternated, medians.
// The meeting: the planning meeting's sentences said in turn by festival's voice and espeak-ng's,
// again and again to each length.
// Goals: the import at most 0.6x whisper-cli's wall time and at most 0.6x its peak, at each length,
// on one core and on three.
//
//   bench_import_whisper [runs=3] [minutes=1,10,60] [cores=1,3] [variant=base] [first-core=0]
//
// MURVANE_WHISPER_CHECKPOINTS names the folder of whisper-<variant> (scripts/run-bench downloads
// it), MURVANE_VOICE_ENCODER the voice encoder's package; without either, or without a whisper.cpp
// build, the goals are missed. `first-core` places the cells on the cores from that one on (two
// runs of the benchmark side by side on cores apart). The hour runs once whatever `runs` says.
#include "BenchMachine.h"
#include "BenchVerdict.h"
#include "BenchWhisperModel.h"
#include "SpokenMeetingScript.h"
#include "WhisperBench.h"

#include "MurvaneDiarization/DiarizationModelManager.h"
#include "MurvaneDiarization/SpeechStretches.h"
#include "MurvaneDiarization/VoiceEncoderDiarizer.h"
#include "MurvaneRecording/AudioFileImporter.h"
#include "MurvaneTranscription/WhisperModelManager.h"
#include "MurvaneTranscription/WhisperProvider.h"
#include "MurvaneWhisper/Parallel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace murvane;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// In the child: one import of `path` as the Import window runs it; prints its words and speakers.
int importOnce(const QString &checkpoint, const QString &path, const QString &encoder)
{
    diarization::hearWhisperOnlyWhereSpeechIs();
    QTemporaryDir dir;
    const std::optional<WhisperModelManager::ModelVariant> variant
            = WhisperModelManager::fromRaw(QStringLiteral("openai_") + QFileInfo(checkpoint).fileName());
    if (!variant)
        return 2;
    bench::InstalledWhisperModel model(checkpoint, *variant, dir.path());
    WhisperModelManager &manager = model.manager();
    // The model loads as the program loads it at its start; the import waits for it.
    auto prewarm = manager.prewarm();
    DiarizationModelManager speakers(
            std::make_shared<VoiceEncoderDiarizerToolkit>([encoder] { return std::optional(encoder); }));
    AudioFileImporter importer(
            {.diarizer = &speakers,
             .makeWhisperProvider = [&manager] { return std::make_shared<WhisperProvider>(manager); },
             .workingDirectory = dir.filePath(QStringLiteral("Import"))});
    try {
        auto task = importer.importFile(path, std::nullopt, std::make_shared<WhisperProvider>(manager));
        const ImportResult result = QCoro::waitFor(task);
        QCoro::waitFor(prewarm);
        qsizetype words = 0;
        for (const ImportedSegment &segment : result.segments)
            words += segment.text.split(u' ', Qt::SkipEmptyParts).size();
        std::printf("threads=%d\nwords=%lld\nspeakers=%lld\n", whisper::threadCount(), static_cast<long long>(words),
                    static_cast<long long>(result.speakers.size()));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "the import failed: %s\n", error.what());
        return 1;
    }
    return 0;
}

// The meeting, `minutes` long, as a 16 kHz WAV file: the sentences said in turn by two voices.
bool writeMeeting(const QString &folder, int minutes, const QString &path)
{
    std::vector<float> turns;
    for (int s = 0; s < int(bench::kMeetingScript.size()); ++s) {
        const QString wave = QDir(folder).filePath(QStringLiteral("sentence-%1.wav").arg(s));
        if (!QFileInfo::exists(wave)
            && !bench::synthesise(s % 2 ? QStringLiteral("espeak") : QStringLiteral("festival"),
                                  bench::kMeetingScript[s] + u'.', wave))
            return false;
        const std::vector<float> said = bench::readWave(wave);
        turns.insert(turns.end(), said.begin(), said.end());
        turns.insert(turns.end(), 8000, 0.0f); // half a second between turns
    }
    std::vector<float> audio;
    while (audio.size() < std::size_t(minutes) * 60 * 16000)
        audio.insert(audio.end(), turns.begin(), turns.end());
    audio.resize(std::size_t(minutes) * 60 * 16000);
    return bench::writeWave(path, audio);
}

std::map<QString, double> figuresOf(const QByteArray &output)
{
    std::map<QString, double> figures;
    for (const QByteArray &line : output.split('\n'))
        if (const qsizetype equals = line.indexOf('='); equals > 0)
            figures[QString::fromLatin1(line.left(equals))] = line.mid(equals + 1).toDouble();
    return figures;
}

QList<int> numbers(const QString &text)
{
    QList<int> list;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts))
        if (part.toInt() > 0)
            list << part.toInt();
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 5 && qstrcmp(argv[1], "--import") == 0)
        return importOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QString::fromLocal8Bit(argv[4]));
    int runs = bench::shortOr(3, 1);
    QList<int> lengths = bench::shortForm() ? QList<int>{1} : QList<int>{1, 10, 60};
    QList<int> coreCounts{1, 3};
    // The short form takes the model scripts/run-bench fetches for it (tiny); the long form base.
    QString variant = bench::shortForm() ? QStringLiteral("tiny") : QStringLiteral("base");
    int firstCore = 0;
    for (int a = 1; a < argc; ++a) {
        const QString argument = QString::fromLocal8Bit(argv[a]);
        if (argument.startsWith(QLatin1String("minutes=")))
            lengths = numbers(argument.mid(8));
        else if (argument.startsWith(QLatin1String("cores=")))
            coreCounts = numbers(argument.mid(6));
        else if (argument.startsWith(QLatin1String("variant=")))
            variant = argument.mid(8);
        else if (argument.startsWith(QLatin1String("first-core=")))
            firstCore = argument.mid(11).toInt();
        else if (argument.toInt() > 0)
            runs = argument.toInt();
    }
    const QString checkpoint
            = QDir(qEnvironmentVariable("MURVANE_WHISPER_CHECKPOINTS")).filePath(QStringLiteral("whisper-") + variant);
    const QString encoder = qEnvironmentVariable("MURVANE_VOICE_ENCODER");
    const std::vector<bench::ReferenceBuild> builds = bench::fastestWhisperCppBuilds(bench::whisperCppBuilds(), true);
    const char *goal = "the import at most 0.6x whisper-cli's wall time and peak";
    QString missing;
    if (!QFileInfo::exists(checkpoint + QStringLiteral("/model.safetensors")))
        missing = QStringLiteral("no checkpoint in ") + checkpoint;
    else if (encoder.isEmpty())
        missing = QStringLiteral("MURVANE_VOICE_ENCODER names no voice encoder");
    else if (builds.empty())
        missing = QStringLiteral("no whisper.cpp build in ") + bench::whisperCppRoot();
    const QString ggml = missing.isEmpty()
            ? bench::convertedForWhisperCpp(builds.front(), checkpoint, QStringLiteral("f16"))
            : QString();
    if (missing.isEmpty() && ggml.isEmpty())
        missing = QStringLiteral("whisper.cpp's conversion of the checkpoint failed");
    if (!missing.isEmpty()) {
        bench::verdict(false, goal, "%s", qPrintable(missing));
        return 1;
    }
    QTemporaryDir dir;
    std::printf(
            "environment: %s; whisper-%s; whisper.cpp %s, float16; runs alternated, medians of %d (the hour once)\n",
            qPrintable(bench::runEnvironment()), qPrintable(variant), qPrintable(builds.front().name), runs);
    std::printf("%-8s %-6s %22s %22s %8s %22s %22s %8s  %s\n", "length", "cores", "import wall s", "whisper-cli wall s",
                "ratio", "import peak MiB", "whisper-cli peak MiB", "ratio", "import's words, speakers, threads");
    bool met = true;
    QStringList cells;
    for (const int minutes : lengths) {
        const QString wave = dir.filePath(QStringLiteral("meeting-%1.wav").arg(minutes));
        if (!writeMeeting(dir.path(), minutes, wave)) {
            bench::verdict(false, goal, "%s", "festival, espeak-ng and sox are needed to speak the meeting");
            return 1;
        }
        for (const int count : coreCounts) {
            std::vector<int> cores = bench::firstCores(firstCore + count);
            cores.erase(cores.begin(),
                        cores.begin() + std::min<std::ptrdiff_t>(firstCore, std::ptrdiff_t(cores.size())));
            if (const QString cannot = bench::coresCannotRun(count, cores); !cannot.isEmpty()) {
                bench::verdict(false, goal, "%d min on %d cores: %s", minutes, count, qPrintable(cannot));
                met = false;
                continue;
            }
            std::vector<double> oursWall, oursPeak, cliWall, cliPeak;
            std::map<QString, double> said;
            const int times = minutes >= 60 ? 1 : runs;
            const int limit = std::max(300, minutes * 60 * 4);
            bool failed = false;
            for (int run = 0; run < times && !failed; ++run) {
                QElapsedTimer clock;
                clock.start();
                const bench::ChildRun ours
                        = bench::runChild(QCoreApplication::applicationFilePath(),
                                          {QStringLiteral("--import"), checkpoint, wave, encoder}, cores, {}, limit);
                const double oursSeconds = double(clock.nsecsElapsed()) / 1e9;
                clock.restart();
                const bench::ChildRun cli = bench::runChild(
                        builds.front().binaries + QStringLiteral("/whisper-cli"),
                        {QStringLiteral("-m"), ggml, QStringLiteral("-f"), wave, QStringLiteral("-t"),
                         QString::number(count), QStringLiteral("-l"), QStringLiteral("auto"), QStringLiteral("-bs"),
                         QStringLiteral("1"), QStringLiteral("-bo"), QStringLiteral("1"), QStringLiteral("-mc"),
                         QStringLiteral("0"), QStringLiteral("-np")},
                        cores, {}, limit);
                const double cliSeconds = double(clock.nsecsElapsed()) / 1e9;
                if (!ours.ok || !cli.ok) {
                    std::printf("%d min on %d cores: %s failed: %s\n", minutes, count,
                                ours.ok ? "whisper-cli" : "the import",
                                (ours.ok ? cli.output : ours.output).right(300).constData());
                    failed = true;
                    break;
                }
                said = figuresOf(ours.output);
                oursWall.push_back(oursSeconds);
                oursPeak.push_back(double(ours.peakBytes) / 1048576.0);
                cliWall.push_back(cliSeconds);
                cliPeak.push_back(double(cli.peakBytes) / 1048576.0);
            }
            if (failed) {
                met = false;
                cells << QStringLiteral("%1 min / %2 cores failed").arg(minutes).arg(count);
                continue;
            }
            const double wallRatio = median(oursWall) / median(cliWall), peakRatio = median(oursPeak) / median(cliPeak);
            const auto range = [](const std::vector<double> &v) {
                const auto [low, high] = std::minmax_element(v.begin(), v.end());
                return QStringLiteral("%1 (%2-%3)")
                        .arg(median(v), 0, 'f', 1)
                        .arg(*low, 0, 'f', 1)
                        .arg(*high, 0, 'f', 1);
            };
            std::printf("%-8s %-6d %22s %22s %8.2f %22s %22s %8.2f  %.0f, %.0f, %.0f\n",
                        qPrintable(QStringLiteral("%1 min").arg(minutes)), count, qPrintable(range(oursWall)),
                        qPrintable(range(cliWall)), wallRatio, qPrintable(range(oursPeak)), qPrintable(range(cliPeak)),
                        peakRatio, said[QStringLiteral("words")], said[QStringLiteral("speakers")],
                        said[QStringLiteral("threads")]);
            met = met && wallRatio <= 0.6 && peakRatio <= 0.6 && said[QStringLiteral("words")] > 0;
            cells << QStringLiteral("%1 min / %2 cores %3x wall, %4x peak")
                             .arg(minutes)
                             .arg(count)
                             .arg(wallRatio, 0, 'f', 2)
                             .arg(peakRatio, 0, 'f', 2);
        }
    }
    bench::verdict(met, goal, "%s (environment: %s)", qPrintable(cells.join(QStringLiteral("; "))),
                   qPrintable(bench::runEnvironment()));
    return 0;
}
