// Word errors and real-time factor of our Whisper against whisper.cpp on the hub's own checkpoints,
// the same audio and the same threads, through the file path: each engine transcribes whole files
// in a process of its own, pinned to as many cores as threads, as a user's program would (ours
// with the decoding the application uses, whisper.cpp's whisper-cli greedy with its temperature
// fallback and, as ours, timestamps on and no earlier text as the prompt of a window: -mc 0; its
// -nt would decode without timestamps, windows cut blindly every 30 s), with
// pocketsphinx_continuous's word errors on the same files beside them.
//
// The speech is the planning meeting, spoken by festival (text2wave) and by espeak-ng: its first
// six sentences (one window) and the whole of it (several windows). With capture=<folder>, the
// joined chunk audio that bench_spoken_meeting keep=<folder> left there (what the recording path
// captured from a sound server of its own) is scored too, against the same script.
//
// The checkpoints are the model manager's downloads, one folder per variant (whisper-tiny,
// whisper-base, ...: model.safetensors, config.json, generation_config.json, tokenizer.json) in
// MURVANE_WHISPER_CHECKPOINTS. Ours runs the downloaded file as it is; whisper.cpp runs its float16
// conversion of that file (safetensors-to-ggml.py), in every build bench_whisper uses; its figure
// is the fastest build's.
//
// Ours runs its AVX2 kernels on every machine, as bench_whisper does.
//
// After the files, the tail table: recordings that end in a window shorter than 30 s, the
// meeting's first sentences spoken one at a time by festival and by espeak-ng and joined, from
// the first count that lasts over 30 s to the whole meeting; ours encodes that last window whole,
// as whisper-cli does without an audio context. The verdict is on the table's word errors, all
// of its words together, against whisper.cpp's. Only its words are judged, so the table runs once
// per variant, at the last thread count asked; in the short form its first 10 recordings of each
// voice (the shorter ones: 20 tails, 7 to 16 sentences). With tails alone, only the table, every
// recording, at every thread count and run; with files, only the files.
//
// With nofallback, both decode greedily only (ours without its temperature fallback, whisper-cli
// with -nf): the words of the two engines' arithmetic alone, without a random draw on either side.
//
//   bench_whisper_words [runs=3] [variants=tiny,base] [threads=1,2,4] [builds=<names>] [capture=<folder>]
//                       [nofallback] [tails|files]
#include <MurvaneWhisper/WhisperRecognizer.h>

#include "SpeechScoring.h"
#include "SpokenMeetingScript.h"
#include "WhisperBench.h"
#include "BenchVerdict.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

using namespace murvane;
using Clock = std::chrono::steady_clock;

namespace {

double millisecondsSince(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Our side, in a process of its own: `--transcribe MODEL THREADS WAVE [greedy]`.
int transcribeOurs(const QString &modelDir, int threads, const QString &wavePath, bool greedyOnly)
{
    std::printf("kernels=%s\n", qPrintable(bench::ourKernels()));
    whisper::setThreadCount(threads);
    const auto loadStart = Clock::now();
    const auto recognizer = whisper::WhisperRecognizer::create({QStringLiteral("bench"), modelDir, std::nullopt});
    const double load = millisecondsSince(loadStart);
    const std::vector<float> audio = bench::readWave(wavePath);
    whisper::DecodingOptions options; // the application's: greedy, temperature fallback, word times
    options.language = QStringLiteral("en");
    options.detectLanguage = false;
    options.wordTimestamps = true;
    if (greedyOnly)
        options.temperatureFallbackCount = 0;
    const auto start = Clock::now();
    const auto results = recognizer->transcribe(audio, options);
    std::printf("load_ms=%.3f transcribe_ms=%.3f\ntext=%s\n", load, millisecondsSince(start),
                results.empty() ? "" : results.front().text.simplified().toUtf8().constData());
    return 0;
}

double wer(const QString &reference, const QString &hypothesis)
{
    return bench::wordErrorRate(reference, hypothesis);
}

struct Speech
{
    QString name, path, script;
    double seconds = 0;
    bool tail = false; // a row of the tail table
};

struct Cell
{
    std::vector<double> rtf;
    QString text;
    long peakBytes = 0;
    QByteArray failure;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if ((argc == 5 || argc == 6) && qstrcmp(argv[1], "--transcribe") == 0)
        return transcribeOurs(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), QString::fromLocal8Bit(argv[4]),
                              argc == 6);

    // The short form: one run of the tiny checkpoint on two threads.
    int runs = bench::shortOr(3, 1);
    QStringList variants = bench::shortForm() ? QStringList{QStringLiteral("tiny")}
                                              : QStringList{QStringLiteral("tiny"), QStringLiteral("base")},
                buildNames;
    std::vector<int> threadCounts = bench::shortOr(std::vector<int>{1, 2, 4}, std::vector<int>{2});
    QString capture;
    bool greedyOnly = false, tailsOnly = false, filesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("nofallback"))
            greedyOnly = true;
        else if (arg == QLatin1String("tails"))
            tailsOnly = true;
        else if (arg == QLatin1String("files"))
            filesOnly = true;
        else if (arg.startsWith(QLatin1String("variants=")))
            variants = arg.mid(9).split(u',');
        else if (arg.startsWith(QLatin1String("threads="))) {
            threadCounts.clear();
            for (const QString &t : arg.mid(8).split(u','))
                threadCounts.push_back(std::max(1, t.toInt()));
        } else if (arg.startsWith(QLatin1String("builds=")))
            buildNames = arg.mid(7).split(u',');
        else if (arg.startsWith(QLatin1String("capture=")))
            capture = arg.mid(8);
        else
            runs = std::max(1, arg.toInt());
    }
    const QString checkpoints = qEnvironmentVariable("MURVANE_WHISPER_CHECKPOINTS");
    if (checkpoints.isEmpty()) {
        std::printf("set MURVANE_WHISPER_CHECKPOINTS to a folder with the hub's whisper-<variant> folders\n");
        return 1;
    }
    std::vector<bench::ReferenceBuild> builds;
    for (const bench::ReferenceBuild &b : bench::whisperCppBuilds())
        if (buildNames.isEmpty() || buildNames.contains(b.name))
            builds.push_back(b);
    if (bench::shortForm() && buildNames.isEmpty())
        builds = bench::fastestWhisperCppBuilds(builds, true);
    if (builds.empty())
        std::printf("whisper.cpp reference not found in %s: only our figures\n", qPrintable(bench::whisperCppRoot()));

    QTemporaryDir dir;
    const QString meeting = bench::kMeetingScript.join(QStringLiteral(". ")) + u'.';
    const QString opening = bench::kMeetingScript.mid(0, 6).join(QStringLiteral(". ")) + u'.';
    std::vector<Speech> speech;
    // The short form's table: the first 10 recordings of each voice.
    const bool shortTable = bench::shortForm() && !tailsOnly;
    // Everything spoken first, four at a time (nothing is measured yet): the files, then each
    // voice's sentences for the tail table.
    struct Spoken
    {
        QString voice, text, path;
        bool ok = false;
    };
    std::vector<Spoken> spoken;
    for (const char *voice : {"festival", "espeak"})
        for (const auto &[what, text] : {std::pair{"opening", opening}, std::pair{"meeting", meeting}}) {
            if (tailsOnly)
                break;
            const QString name = QStringLiteral("%1 %2").arg(QLatin1String(voice), QLatin1String(what));
            const QString path = dir.filePath(QString(name).replace(u' ', u'-') + QStringLiteral(".wav"));
            spoken.push_back({QLatin1String(voice), text, path});
            speech.push_back({name, path, text});
        }
    const size_t files = spoken.size();
    for (const char *voice : {"festival", "espeak"})
        for (qsizetype k = 0; k < bench::kMeetingScript.size() && !filesOnly; ++k)
            spoken.push_back({QLatin1String(voice), bench::kMeetingScript[k] + u'.',
                              dir.filePath(QStringLiteral("sentence-%1-%2.wav").arg(QLatin1String(voice)).arg(k))});
    {
        std::atomic<size_t> next{0};
        std::vector<std::thread> speakers;
        for (int t = 0; t < 4; ++t)
            speakers.emplace_back([&] {
                for (size_t j = next++; j < spoken.size(); j = next++)
                    spoken[j].ok = bench::synthesise(spoken[j].voice, spoken[j].text, spoken[j].path);
            });
        for (std::thread &speaker : speakers)
            speaker.join();
    }
    for (size_t j = 0; j < spoken.size(); ++j)
        if (!spoken[j].ok) {
            if (j < files)
                std::printf("could not synthesise %s (text2wave, espeak-ng and sox)\n", qPrintable(speech[j].name));
            else
                std::printf("could not synthesise the sentences (text2wave, espeak-ng and sox)\n");
            return 1;
        }
    if (!capture.isEmpty() && !tailsOnly) {
        QDirIterator it(capture, {QStringLiteral("joined.wav")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            speech.push_back({QStringLiteral("capture %1").arg(QFileInfo(path).dir().dirName()), path, meeting});
        }
    }
    for (size_t v = 0; v < 2 && !filesOnly; ++v) {
        const QString voice = v == 0 ? QStringLiteral("festival") : QStringLiteral("espeak");
        std::vector<float> joined;
        int rows = 0;
        for (qsizetype k = 0; k < bench::kMeetingScript.size() && (!shortTable || rows < 10); ++k) {
            const std::vector<float> sentence
                    = bench::readWave(spoken[files + v * size_t(bench::kMeetingScript.size()) + size_t(k)].path);
            joined.insert(joined.end(), sentence.begin(), sentence.end());
            joined.insert(joined.end(), 16000 * 3 / 10, 0.0f); // a pause between sentences
            if (joined.size() <= 30 * 16000)
                continue;
            const QString name = QStringLiteral("%1 1-%2").arg(voice).arg(k + 1);
            const QString path = dir.filePath(QString(name).replace(u' ', u'-') + QStringLiteral(".wav"));
            bench::writeWave(path, joined);
            speech.push_back({name, path, bench::kMeetingScript.mid(0, k + 1).join(QStringLiteral(". ")) + u'.', 0, true});
            ++rows;
        }
    }
    for (Speech &s : speech)
        s.seconds = static_cast<double>(bench::readWave(s.path).size()) / 16000.0;

    if (greedyOnly)
        std::printf("nofallback: both engines greedy only\n");
    std::printf("ours: the hub's float32 file as it is, the application's decoding (greedy, temperature fallback,\n"
                "word times); whisper.cpp: its float16 conversion of the same file, whisper-cli -bs 1 -bo 1 -mc 0\n"
                "(greedy, its temperature fallback, no earlier text as a prompt); %d runs per figure, medians; every engine in a process of its own\n",
                runs);
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    if (loadAverage.open(QIODevice::ReadOnly))
        std::printf("load average at the start: %s", loadAverage.readAll().constData());
    loadAverage.close();

    // pocketsphinx's words on each file, once (it has no thread count; not for the tail table), every file at once:
    // only its words are scored, not its time, and one file after another took over half of the short form (42 s for
    // the festival meeting alone). They run while nothing is timed: beside the tail table (whose words alone are
    // judged) where it comes first, and ended before the first timed row.
    std::map<QString, double> sphinx;
    std::vector<QString> hypotheses(speech.size());
    std::jthread sphinxRuns([&hypotheses, &speech] {
        std::vector<std::thread> runs;
        for (size_t i = 0; i < speech.size(); ++i)
            if (!speech[i].tail)
                runs.emplace_back([&hypotheses, &speech, i] {
                    long rss = 0;
                    hypotheses[i] = bench::runContinuous(speech[i].path, rss);
                });
        for (std::thread &run : runs)
            run.join();
    });
    const auto sphinxHeard = [&] {
        if (!sphinxRuns.joinable())
            return;
        sphinxRuns.join();
        for (size_t i = 0; i < speech.size(); ++i)
            if (!speech[i].tail)
                sphinx[speech[i].name] = wer(speech[i].script, hypotheses[i]);
    };

    const QString self = QCoreApplication::applicationFilePath();
    QString modelDir, ggml;
    // One run of each engine on `s`, pinned to `cores`, added to its cell.
    const auto runOurs = [&](const Speech &s, int threads, const std::vector<int> &cores, Cell &ours) {
        QStringList arguments{QStringLiteral("--transcribe"), modelDir, QString::number(threads), s.path};
        if (greedyOnly)
            arguments << QStringLiteral("greedy");
        const bench::ChildRun run = bench::runChild(self, arguments, cores);
        if (!run.ok)
            ours.failure = run.output.right(300);
        ours.rtf.push_back(bench::number(run.output, QStringLiteral("transcribe_ms=([0-9.]+)")) / 1000.0 / s.seconds);
        const qsizetype at = run.output.indexOf("text=");
        ours.text = QString::fromUtf8(run.output.mid(at + 5)).section(u'\n', 0, 0);
        ours.peakBytes = std::max(ours.peakBytes, run.peakBytes);
    };
    const auto runReference = [&](const Speech &s, const bench::ReferenceBuild &build, int threads,
                                  const std::vector<int> &cores, const QString &prefix, Cell &cell) {
        QStringList arguments{QStringLiteral("-m"),
                              ggml,
                              QStringLiteral("-f"),
                              s.path,
                              QStringLiteral("-t"),
                              QString::number(threads),
                              QStringLiteral("-l"),
                              QStringLiteral("en"),
                              QStringLiteral("-bs"),
                              QStringLiteral("1"),
                              QStringLiteral("-bo"),
                              QStringLiteral("1"),
                              QStringLiteral("-mc"),
                              QStringLiteral("0"),
                              QStringLiteral("-otxt"),
                              QStringLiteral("-of"),
                              prefix};
        if (greedyOnly)
            arguments << QStringLiteral("-nf");
        const bench::ChildRun run = bench::runChild(build.binaries + QStringLiteral("/whisper-cli"), arguments, cores);
        if (!run.ok) {
            cell.failure = run.output.right(300);
            return;
        }
        cell.rtf.push_back((bench::number(run.output, QStringLiteral("total time =\\s*([0-9.]+) ms"))
                            - bench::number(run.output, QStringLiteral("load time =\\s*([0-9.]+) ms")))
                           / 1000.0 / s.seconds);
        QFile text(prefix + QStringLiteral(".txt"));
        if (text.open(QIODevice::ReadOnly))
            cell.text = QString::fromUtf8(text.readAll()).simplified();
        cell.peakBytes = std::max(cell.peakBytes, run.peakBytes);
    };
    for (const QString &variant : variants) {
        modelDir = QDir(checkpoints).filePath(QStringLiteral("whisper-") + variant);
        if (!QFileInfo::exists(modelDir + QStringLiteral("/model.safetensors"))) {
            // A run without its input is a failed verdict, never a silent pass.
            bench::verdict(false, (variant + QStringLiteral(": the hub's checkpoint")).toUtf8().constData(),
                           "no checkpoint in %s", qPrintable(modelDir));
            continue;
        }
        ggml = builds.empty() ? QString()
                              : bench::convertedForWhisperCpp(builds.front(), modelDir, QStringLiteral("f16"));
        if (!builds.empty() && ggml.isEmpty()) {
            std::printf("could not convert %s for whisper.cpp\n", qPrintable(variant));
            return 1;
        }
        for (int threads : threadCounts) {
            const std::vector<int> pinned = bench::firstCores(threads);
            std::printf("\n%s, %d thread%s on cores %s\n", qPrintable(variant), threads, threads == 1 ? "" : "s",
                        qPrintable(bench::coreList(pinned)));
            double tableWords = 0, oursErrors = 0, wcErrors = 0;
            size_t tableRows = 0, tableFailures = 0;
            std::printf("  %-22s %7s | %8s %8s %8s %8s | %7s %7s %7s | %8s %8s\n", "speech", "seconds", "WER ours",
                        "WER wc", "ours/wc", "sphinx", "RTF our", "RTF wc", "ratio", "MB ours", "MB wc");
            bool tableHeader = false;
            // The tail table's rows (one run each, only their words judged) two at a time where the
            // cores allow, each engine's process on cores of its own: its time is printed, not judged.
            std::map<const Speech *, std::vector<Cell>> tableCells;
            const std::vector<int> twoSlots = bench::firstCores(2 * threads);
            if (!tailsOnly && threads == threadCounts.back() && int(twoSlots.size()) == 2 * threads) {
                struct Job
                {
                    const Speech *speech;
                    size_t engine; // 0 ours, 1 + b whisper.cpp's build b
                };
                std::vector<Job> jobs;
                for (const Speech &s : speech)
                    if (s.tail) {
                        tableCells[&s].resize(1 + builds.size());
                        for (size_t engine = 0; engine <= builds.size(); ++engine)
                            jobs.push_back({&s, engine});
                    }
                std::atomic<size_t> next{0};
                std::vector<std::thread> slots;
                for (int slot = 0; slot < 2; ++slot)
                    slots.emplace_back([&, slot] {
                        const std::vector<int> cores(twoSlots.begin() + slot * threads,
                                                     twoSlots.begin() + (slot + 1) * threads);
                        const QString prefix = dir.filePath(QStringLiteral("wc-out-%1").arg(slot));
                        for (size_t j = next++; j < jobs.size(); j = next++) {
                            Cell &cell = tableCells[jobs[j].speech][jobs[j].engine];
                            if (jobs[j].engine == 0)
                                runOurs(*jobs[j].speech, threads, cores, cell);
                            else
                                runReference(*jobs[j].speech, builds[jobs[j].engine - 1], threads, cores, prefix, cell);
                        }
                    });
                for (std::thread &slot : slots)
                    slot.join();
            }
            sphinxHeard();
            for (const Speech &s : speech) {
                // The tail table once per variant (its words are judged, not its time), unless asked alone.
                if (s.tail && !tailsOnly && threads != threadCounts.back())
                    continue;
                if (s.tail && !tailsOnly && !tableHeader) {
                    std::printf("  the tail table, one run, two rows at a time where the cores allow (its times not "
                                "judged):\n");
                    tableHeader = true;
                }
                const int speechRuns = s.tail && !tailsOnly ? 1 : runs;
                Cell ours;
                std::vector<Cell> reference(builds.size());
                if (const auto ran = tableCells.find(&s); ran != tableCells.end()) {
                    ours = ran->second.front();
                    reference.assign(ran->second.begin() + 1, ran->second.end());
                }
                for (int r = 0; r < speechRuns && !tableCells.contains(&s); ++r) {
                    if (ours.failure.isEmpty())
                        runOurs(s, threads, pinned, ours);
                    for (size_t b = 0; b < builds.size(); ++b)
                        if (reference[b].failure.isEmpty())
                            runReference(s, builds[b], threads, pinned, dir.filePath(QStringLiteral("wc-out")),
                                         reference[b]);
                }
                const Cell *best = nullptr;
                for (const Cell &cell : reference)
                    if (cell.failure.isEmpty() && (!best || bench::medianOf(cell.rtf) < bench::medianOf(best->rtf)))
                        best = &cell;
                // A side that failed (or ran out of time) leaves its goals missed, with the reason,
                // never unjudged; a tail it leaves out of the table misses the table's goal.
                if (!ours.failure.isEmpty() || (!builds.empty() && !best)) {
                    const QByteArray why = !ours.failure.isEmpty()
                            ? QByteArray("ours failed: ") + ours.failure.simplified()
                            : QByteArray("whisper.cpp failed: ") + reference.front().failure.simplified();
                    std::printf("  %-22s %s\n", qPrintable(s.name), why.constData());
                    if (s.tail) {
                        ++tableFailures;
                        continue;
                    }
                    char goal[200];
                    std::snprintf(goal, sizeof goal, "%s, %s, %d threads: word errors within 1 point of whisper.cpp's",
                                  qPrintable(variant), qPrintable(s.name), threads);
                    bench::verdict(false, goal, "%s", why.constData());
                    std::snprintf(goal, sizeof goal, "%s, %s, %d threads: peak memory at most whisper.cpp's",
                                  qPrintable(variant), qPrintable(s.name), threads);
                    bench::verdict(false, goal, "%s", why.constData());
                    continue;
                }
                const double oursRtf = bench::medianOf(ours.rtf), wcRtf = best ? bench::medianOf(best->rtf) : 0;
                // pocketsphinx does not hear the tail table.
                const QByteArray sphinxWer = s.tail ? QByteArrayLiteral("-") : QByteArray::number(sphinx[s.name], 'f', 1) + '%';
                std::printf("  %-22s %7.1f | %7.1f%% %7.1f%% %7.1f%% %8s | %7.3f %7.3f %7.2f | %8.0f %8.0f\n",
                            qPrintable(s.name), s.seconds, wer(s.script, ours.text),
                            best ? wer(s.script, best->text) : -1.0, best ? wer(best->text, ours.text) : -1.0,
                            sphinxWer.constData(), oursRtf, wcRtf, best ? oursRtf / wcRtf : 0.0, ours.peakBytes / 1e6,
                            best ? best->peakBytes / 1e6 : 0.0);
                if (s.tail && best) {
                    const double words = static_cast<double>(
                            bench::normalised(s.script).split(u' ', Qt::SkipEmptyParts).size());
                    tableWords += words;
                    ++tableRows;
                    oursErrors += wer(s.script, ours.text) / 100.0 * words;
                    wcErrors += wer(s.script, best->text) / 100.0 * words;
                }
                if (best && !s.tail) {
                    char goal[200];
                    std::snprintf(goal, sizeof goal, "%s, %s, %d threads: word errors within 1 point of whisper.cpp's",
                                  qPrintable(variant), qPrintable(s.name), threads);
                    const double oursWer = wer(s.script, ours.text), wcWer = wer(s.script, best->text);
                    bench::verdict(oursWer <= wcWer + 1, goal, "ours %.1f %%, whisper.cpp %.1f %%", oursWer, wcWer);
                    std::snprintf(goal, sizeof goal, "%s, %s, %d threads: peak memory at most whisper.cpp's",
                                  qPrintable(variant), qPrintable(s.name), threads);
                    bench::verdict(ours.peakBytes <= best->peakBytes, goal, "ours %.0f MB, whisper.cpp %.0f MB",
                                   ours.peakBytes / 1e6, best->peakBytes / 1e6);
                }
                if (threads == threadCounts.front() && qEnvironmentVariableIsSet("MURVANE_BENCH_WORDS")) {
                    std::printf("    ours: %s\n", qPrintable(bench::normalised(ours.text)));
                    if (best)
                        std::printf("    wc:   %s\n", qPrintable(bench::normalised(best->text)));
                }
            }
            if (tableWords > 0 || tableFailures > 0) {
                char goal[200];
                std::snprintf(goal, sizeof goal,
                              "%s, %d threads: the tail table's word errors, every last window encoded whole, at most "
                              "whisper.cpp's full window's",
                              qPrintable(variant), threads);
                bench::verdict(oursErrors <= wcErrors && tableFailures == 0, goal,
                               "ours %.1f %%, whisper.cpp %.1f %% of %.0f words in %zu tails%s",
                               tableWords > 0 ? 100.0 * oursErrors / tableWords : 0.0,
                               tableWords > 0 ? 100.0 * wcErrors / tableWords : 0.0, tableWords, tableRows,
                               tableFailures > 0 ? qPrintable(QStringLiteral("; %1 tails failed").arg(tableFailures)) : "");
            }
            if (loadAverage.open(QIODevice::ReadOnly))
                std::printf("  load average after: %s", loadAverage.readAll().constData());
            loadAverage.close();
        }
    }
    return 0;
}
