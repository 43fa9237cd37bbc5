// Meetings of three neural voices (Piper) that say things again on purpose, through our Whisper's
// file path as an import runs it: a count said three times over by one person, one sentence said by
// three people in turn, and a meeting of many short answers ("Yes." "Yes." "No."). Each row with
// the repetition guard and the result filter on, as the application decodes, against the same
// decoding with the guard off (filter on) and with both off (the raw segments), in the same run:
// word error rate, words lost (deletions) and words added (insertions) against the script, and the
// quotation marks in the text (nobody says one). The words do not change between runs.
//
// Goals per variant and row: WER at most 1 point above both off; no word lost that both off keeps;
// no word added; no quotation mark.
//
//   bench_whisper_repeats [variants=tiny,base] [threads=4] [voices=<folder>]
// The checkpoints: MURVANE_WHISPER_CHECKPOINTS (the hub's whisper-<variant> folders). The voices are
// spoken once by bench/piper-lines.py (python3 with piper-tts, and sox) into <folder>, by default
// murvane-bench-voices in the temporary folder, and kept for later runs.
#include <MurvanePlatform/AudioCapture/AudioFileReader.h>
#include <MurvaneTranscription/VADFilter.h>
#include <MurvaneTranscription/WhisperProvider.h>
#include <MurvaneWhisper/Parallel.h>
#include <MurvaneWhisper/WhisperRecognizer.h>

#include "BenchVerdict.h"
#include "ConversationFixture.h"
#include "SpeechScoring.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <span>

using namespace murvane;

namespace {

constexpr int kRate = 16000;

const char *const kVoices[] = {"en_US-ljspeech-medium", "en_US-john-medium", "en_GB-cori-high"};

// Every line a meeting speaks, in one list (the Piper helper speaks each once per voice): our own,
// then eight of the planning meeting's sentences.
const QStringList &lines()
{
    static const QStringList all = QStringList{
            "Let us check the microphones before we start.",
            "One, two, three, four. One, two, three, four. One, two, three, four.",
            "I can hear you well.",
            "We ship it on Friday.",
            "Good, then the release is settled.",
            "Is the room booked for Monday?",
            "Yes.",
            "No.",
            "Did you send the invoice to the client?",
            "Will you join the call tomorrow?",
            "Sure.",
            "Can we move the review to March?",
            "Okay.",
            "Right.",
            "Shall we look at the new app?",
            "Is the test server still running?",
            "It can. I just need a new file for the settings.",
            "Can the build run tonight?",
            "Morning, shall we look at the new app?",
    } + test::kMeetingSentences.mid(1, 8);
    return all;
}

struct Turn
{
    int voice; // into kVoices
    int line; // into lines()
};

struct Meeting
{
    const char *name;
    std::vector<Turn> turns;
};

const Meeting kMeetings[] = {
        {"count said three times", {{0, 0}, {0, 1}, {1, 2}, {2, 13}}},
        {"sentence by three in turn", {{0, 0}, {0, 3}, {1, 3}, {2, 3}, {2, 4}}},
        {"many short answers", {{0, 5},  {1, 6},  {2, 6},  {0, 8}, {1, 6}, {2, 7},  {0, 9},  {1, 10}, {2, 6},  {0, 11},
                                {1, 12}, {2, 12}, {0, 17}, {1, 6}, {2, 6}, {0, 14}, {1, 16}, {2, 13}, {0, 15}, {1, 6}}},
        {"two voices",
         {{0, 18},
          {1, 19},
          {0, 20},
          {1, 13},
          {0, 15},
          {1, 21},
          {0, 22},
          {1, 23},
          {0, 24},
          {1, 6},
          {0, 25},
          {1, 26},
          {0, 16},
          {1, 12}}},
};

bool tool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Each voice's lines at 16 kHz, trimmed at both ends; empty when Piper or sox is missing.
std::vector<std::vector<std::vector<float>>> spokenVoices(const QString &folder)
{
    const QDir root(folder);
    QDir().mkpath(folder);
    const QString linesFile = root.filePath(QStringLiteral("repeats-lines.txt"));
    {
        QFile file(linesFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(lines().join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    const QString script = QDir(QStringLiteral(MURVANE_SOURCE_DIR)).filePath(QStringLiteral("bench/piper-lines.py"));
    std::vector<std::vector<std::vector<float>>> voices;
    for (const char *voice : kVoices) {
        const QString spoken = root.filePath(QStringLiteral("repeats/") + QLatin1String(voice));
        if (!tool(QStringLiteral("python3"),
                  {script, root.filePath(QStringLiteral("voices")), QLatin1String(voice), linesFile, spoken}))
            return {};
        std::vector<std::vector<float>> spokenLines;
        for (qsizetype i = 0; i < lines().size(); ++i) {
            const QString name = QStringLiteral("line-%1.wav").arg(i, 3, 10, QLatin1Char('0'));
            const QString target = QDir(spoken).filePath(QStringLiteral("16k-") + name);
            if (!QFileInfo::exists(target)
                && !tool(QStringLiteral("sox"),
                         {"--no-dither", QDir(spoken).filePath(name), target, "silence", "1", "0.02", "0.3%", "reverse",
                          "silence", "1", "0.02", "0.3%", "reverse", "rate", "16000"}))
                return {};
            spokenLines.push_back(readMonoAudioFile(target, kRate).samples);
            if (spokenLines.back().empty())
                return {};
        }
        voices.push_back(std::move(spokenLines));
    }
    return voices;
}

// The meeting's audio: 0.5 s of silence, the turns 0.4 s apart, 1 s of silence after.
std::vector<float> assemble(const Meeting &meeting, const std::vector<std::vector<std::vector<float>>> &voices)
{
    std::vector<float> audio(kRate / 2, 0.0f);
    for (const Turn &turn : meeting.turns) {
        const std::vector<float> &line = voices[size_t(turn.voice)][size_t(turn.line)];
        audio.insert(audio.end(), line.begin(), line.end());
        audio.resize(audio.size() + size_t(0.4 * kRate), 0.0f);
    }
    audio.resize(audio.size() + kRate, 0.0f);
    return audio;
}

QString script(const Meeting &meeting)
{
    QStringList texts;
    for (const Turn &turn : meeting.turns)
        texts << lines()[turn.line];
    return texts.join(u' ');
}

// Deletions and insertions of the hypothesis's words against the reference's (both normalised).
std::pair<int, int> lostAndAdded(const QString &reference, const QString &hypothesis)
{
    const QStringList r = bench::normalised(reference).split(u' ', Qt::SkipEmptyParts);
    const QStringList h = bench::normalised(hypothesis).split(u' ', Qt::SkipEmptyParts);
    struct Cell
    {
        int cost = 0, lost = 0, added = 0;
    };
    std::vector<std::vector<Cell>> d(size_t(r.size()) + 1, std::vector<Cell>(size_t(h.size()) + 1));
    for (size_t i = 1; i <= size_t(r.size()); ++i)
        d[i][0] = {int(i), int(i), 0};
    for (size_t j = 1; j <= size_t(h.size()); ++j)
        d[0][j] = {int(j), 0, int(j)};
    for (size_t i = 1; i <= size_t(r.size()); ++i)
        for (size_t j = 1; j <= size_t(h.size()); ++j) {
            Cell best = d[i - 1][j - 1];
            best.cost += r[qsizetype(i - 1)] == h[qsizetype(j - 1)] ? 0 : 1;
            if (d[i - 1][j].cost + 1 < best.cost)
                best = {d[i - 1][j].cost + 1, d[i - 1][j].lost + 1, d[i - 1][j].added};
            if (d[i][j - 1].cost + 1 < best.cost)
                best = {d[i][j - 1].cost + 1, d[i][j - 1].lost, d[i][j - 1].added + 1};
            d[i][j] = best;
        }
    return {d.back().back().lost, d.back().back().added};
}

struct Figures
{
    QString text;
    double wer = 0;
    int lost = 0, added = 0, quotes = 0;
};

Figures transcribed(const whisper::WhisperRecognizer &recognizer, const std::vector<float> &samples,
                    const QString &reference, bool guard, bool filter)
{
    const VADFilter vad(WhisperProvider::vadConfig());
    whisper::DecodingOptions options; // the provider's figures are the defaults, word times on
    options.language = QStringLiteral("en");
    options.detectLanguage = false;
    options.wordTimestamps = true;
    options.hearsVoice = [&vad](std::span<const float> stretch) { return vad.containsSpeech(stretch); };
    options.loopGuard = guard;
    const auto results = recognizer.transcribe(samples, options);
    QStringList texts;
    if (filter) {
        for (const TranscriptSegment &segment : WhisperProvider::filterResults(
                     results, AudioChannel::microphone, 0, QStringLiteral("bench"), qint64(samples.size()),
                     WhisperProvider::speechUnder(recognizer, std::make_shared<whisper::SamplesInMemory>(samples),
                                                  vad)))
            texts << segment.text;
    } else {
        static const QRegularExpression special(QStringLiteral("<\\|[^|]*\\|>"));
        for (const whisper::TranscriptionSegment &segment : results.front().segments)
            texts << QString(segment.text).remove(special).trimmed();
    }
    Figures figures;
    figures.text = texts.join(u' ');
    figures.wer = bench::wordErrorRate(reference, figures.text);
    std::tie(figures.lost, figures.added) = lostAndAdded(reference, figures.text);
    figures.quotes
            = int(figures.text.count(u'"') + figures.text.count(QChar(0x201C)) + figures.text.count(QChar(0x201D)));
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList variants = bench::shortForm() ? QStringList{QStringLiteral("tiny")}
                                              : QStringList{QStringLiteral("tiny"), QStringLiteral("base")};
    int threads = 4;
    QString folder = QDir::temp().filePath(QStringLiteral("murvane-bench-voices"));
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("variants=")))
            variants = arg.mid(9).split(u',');
        else if (arg.startsWith(QLatin1String("threads=")))
            threads = std::max(1, arg.mid(8).toInt());
        else if (arg.startsWith(QLatin1String("voices=")))
            folder = arg.mid(7);
    }
    const QString checkpoints = qEnvironmentVariable("MURVANE_WHISPER_CHECKPOINTS");
    if (checkpoints.isEmpty()) {
        std::printf("set MURVANE_WHISPER_CHECKPOINTS to a folder with the hub's whisper-<variant> folders\n");
        return 1;
    }
    const auto voices = spokenVoices(folder);
    if (voices.empty()) {
        std::printf("piper-tts (pip) and sox are needed to speak the meetings of neural voices\n");
        return 1;
    }
    whisper::setThreadCount(threads);
    bool allMet = true;
    for (const QString &variant : variants) {
        const QString modelDir = QDir(checkpoints).filePath(QStringLiteral("whisper-") + variant);
        if (!QFileInfo::exists(modelDir + QStringLiteral("/model.safetensors"))) {
            std::printf("%s: no checkpoint in %s\n", qPrintable(variant), qPrintable(modelDir));
            continue;
        }
        const auto recognizer = whisper::WhisperRecognizer::create({QStringLiteral("bench"), modelDir, std::nullopt});
        std::printf("\n%s: WER %% / words lost / added / quotation marks, guard and filter on | guard off | both off\n",
                    qPrintable(variant));
        for (const Meeting &meeting : kMeetings) {
            const std::vector<float> samples = assemble(meeting, voices);
            const QString reference = script(meeting);
            const Figures on = transcribed(*recognizer, samples, reference, true, true);
            const Figures guardOff = transcribed(*recognizer, samples, reference, false, true);
            const Figures off = transcribed(*recognizer, samples, reference, false, false);
            std::printf("  %-26s %5.1f %3d %3d %2d | %5.1f %3d %3d %2d | %5.1f %3d %3d %2d\n", meeting.name, on.wer,
                        on.lost, on.added, on.quotes, guardOff.wer, guardOff.lost, guardOff.added, guardOff.quotes,
                        off.wer, off.lost, off.added, off.quotes);
            std::printf("    on:  %s\n    off: %s\n", qPrintable(on.text), qPrintable(off.text));
            const QString row = variant + QStringLiteral(" ") + QLatin1String(meeting.name);
            allMet &= bench::verdict(on.wer <= off.wer + 1.0,
                                     qPrintable(row + QStringLiteral(": WER within 1 point of guard and filter off")),
                                     "%.1f %% against %.1f %%", on.wer, off.wer);
            allMet &= bench::verdict(
                    on.lost <= off.lost && on.added <= off.added,
                    qPrintable(row + QStringLiteral(": no word lost or added that both off gets right")),
                    "lost %d, added %d against %d, %d", on.lost, on.added, off.lost, off.added);
            allMet &= bench::verdict(on.quotes == 0, qPrintable(row + QStringLiteral(": no quotation mark")),
                                     "%d marks", on.quotes);
        }
    }
    return allMet ? 0 : 1;
}
