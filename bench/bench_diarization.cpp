// Diarizing one hour of conversation (three espeak-ng voices taking turns, AAC in .m4a, as the
// importer and the recordings hand it over): wall time, real-time factor and resident memory
// sampled throughout, with the diarization error rate of the hour. No diarizer is packaged for
// Debian, so the reference is the floor every diarizer pays: ffmpeg decoding the same file to
// 16 kHz mono float in its own process, timed and sampled the same way.
//
// Then the table of five kinds of meeting material (a few minutes each): three voices with
// overlapping turns, two voices under pink noise and reverb, two voices in short turns, one real
// reader, that reader alternating with another real speaker, an audiobook's reader (longer clips
// of another real voice), the three voices again with pauses between all turns, and three rows of
// ktuberling-data's readers of words (two in turns of one word, three of uneven shares, one who
// answers in single words; shown without a goal: bench_import_diarization judges those shapes, the
// voice encoder beside this diarizer), each with its speaker count,
// DER, missed speech and the quality signal of an automatic run, and the wall and CPU time per
// second of audio. The seed orders the table's turns: other seeds give other conversations of the
// same voices, a look at how the method holds beyond one arrangement. A range of seeds ("1-30")
// prints the table of each and then, row by row, how often the count was right and the row's DER
// goal met, the median and worst DER, and how often the low-confidence flag was set and how often
// it was wrong (set on a result that met the goal, or missing on one that did not; a monologue
// can never meet it, since the automatic range starts at two speakers).
//
// With "told" after the seed, each row runs as a caller that passes the true speaker count does, which
// judges the split of the speech alone. With "espeak", the table's voices are espeak-ng's ("en-us",
// "en+m3", "en+f3") in place of festival's; "espeak=en+m7" names another voice for the second male.
//
//   bench_diarization [runs=3] [minutes=60] [tableMinutes=5] [folder to keep the speech in]
//                     [seed=5 or first-last] [told] [espeak[=voice]]
#include "BenchVerdict.h"
#include "MurvaneDiarization/ClassicalDiarizer.h"
#include "MurvaneDiarization/DiarizationModelManager.h"
#include "MurvanePlatform/AudioCapture/AudioFileReader.h"

#include "ConversationFixture.h"
#include "DiarizationErrorRate.h"
#include "KtuberlingVoices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace murvane;
using Clock = std::chrono::steady_clock;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

long residentKiB(const std::string &statusPath)
{
    std::ifstream status(statusPath);
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Samples one process's resident size every 20 ms while alive; keeps every sample.
class ResidentSampler
{
public:
    explicit ResidentSampler(std::string statusPath)
        : m_path(std::move(statusPath))
        , m_thread([this] {
            while (!m_stop.load()) {
                const long kib = residentKiB(m_path);
                if (kib > 0)
                    m_samples.push_back(kib);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        })
    {
    }
    std::vector<long> finish()
    {
        m_stop.store(true);
        m_thread.join();
        return m_samples;
    }

private:
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::vector<long> m_samples;
    std::thread m_thread;
};

long peakOf(const std::vector<long> &samples)
{
    return samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
}

const char *const kSentences[] = {
        "Good morning everyone and thank you for joining the weekly planning meeting today.",
        "Thanks for having me. I looked at the numbers from last quarter yesterday evening.",
        "The support queue grew by almost twenty percent since the new release went out.",
        "That matches what I heard from the sales team during the customer calls.",
        "We should move two engineers to the reliability work for the next sprint.",
        "I agree but we also promised the export feature to three large customers.",
        "Could we ship a smaller version of the export first and finish it later?",
        "Yes that sounds reasonable if the design team can simplify the screens.",
        "I will talk to them this afternoon and send a short summary to everybody.",
        "Great. Let us also review the hiring plan before the end of the month.",
        "The budget allows one more backend position and maybe a designer as well.",
        "Perfect. Then we are done for today and we meet again next Tuesday.",
};

// The espeak-ng fallback, one at a time: it numbers its files as it goes.
std::mutex fallbackSpeech;

// Speech of `text` in a festival voice ("kal_diphone", "ked_diphone", "cmu_us_slt_arctic_hts"),
// 16 kHz, trimmed; espeak-ng's `fallback` when festival or the voice is missing. `index`: the
// line's number among every line festival speaks, its file's name in `folder`.
std::vector<float> festivalSpeech(const QString &voice, const QString &fallback, const QString &text,
                                  const QString &folder, int index)
{
    const QString base = QDir(folder).filePath(QStringLiteral("festival-%1").arg(index));
    QFile textFile(base + QStringLiteral(".txt"));
    if (textFile.open(QIODevice::WriteOnly)) {
        textFile.write(text.toUtf8());
        textFile.close();
        if (QFileInfo::exists(base + QStringLiteral(".wav"))
            || QProcess::execute(QStringLiteral("text2wave"),
                              {QStringLiteral("-o"), base + QStringLiteral(".wav"), QStringLiteral("-eval"),
                               QStringLiteral("(voice_%1)").arg(voice), base + QStringLiteral(".txt")})
            == 0)
            if (auto clip = test::readClip(base + QStringLiteral(".wav")); clip && clip->size() > 1600)
                return *clip;
    }
    const std::lock_guard lock(fallbackSpeech);
    return test::synthesise(fallback, text, folder).value_or(std::vector<float>{});
}

struct Placed
{
    QString speaker;
    const std::vector<float> *samples;
    double gap; // seconds after the previous turn's end; negative overlaps it
};

// Mixes the turns; the reference gives every overlapped stretch to the speaker already talking
// (scoring on the main speaker).
std::pair<std::vector<float>, QList<DiarizationSegment>> mixTurns(const std::vector<Placed> &turns)
{
    std::vector<float> all(8000, 0.0f);
    QList<DiarizationSegment> reference;
    double end = 0.5;
    for (const Placed &turn : turns) {
        const double start = std::max(0.0, end + turn.gap);
        const std::size_t at = std::size_t(start * 16000);
        if (all.size() < at + turn.samples->size())
            all.resize(at + turn.samples->size(), 0.0f);
        for (std::size_t i = 0; i < turn.samples->size(); ++i)
            all[at + i] += (*turn.samples)[i];
        const double stop = start + double(turn.samples->size()) / 16000;
        reference.append({turn.speaker, std::max(start, end), stop});
        end = stop;
    }
    all.resize(all.size() + 8000, 0.0f);
    return {std::move(all), reference};
}

// Scales to a peak of 0.9 so that mixing and noise never clip.
void normalisePeak(std::vector<float> &samples)
{
    float peak = 1e-6f;
    for (float s : samples)
        peak = std::max(peak, std::fabs(s));
    for (float &s : samples)
        s *= 0.9f / peak;
}

struct TableRow
{
    const char *name;
    int trueSpeakers;
    QString path;
    QList<DiarizationSegment> reference;
    double collar = 0.25;
    double goal = -1; // the row's DER goal in percent; none (-1) where no automatic run can be right
};

// One row's automatic run under one seed.
struct RowResult
{
    const char *name;
    int trueSpeakers;
    int found;
    double der; // percent
    bool flagged;
    double goal;
    double cpuPerSecond;

    [[nodiscard]] bool right() const { return found == trueSpeakers && goal >= 0 && der <= goal; }
};

// The festival and espeak-ng speech and the testdata clips of the table, made once.
struct TableMaterial
{
    std::vector<std::vector<float>> kal, slt, kdl, kalShort, sltShort, reader, other, audiobook;
    // ktuberling-data's readers of words by voice (bench/ktuberling-voices.tsv); empty without the package.
    std::map<QString, std::vector<std::vector<float>>> words;
};


// The readers of the table's rows of read words: Lithuanian's and Danish's first readers in turns of
// a word, Ukrainian's main reader, French's reader of the potato's parts and the Dutch reader in
// uneven shares, and the Lithuanian reader with the Serbian one answering in single words.
const std::set<QString> kWordReaders = {QStringLiteral("lt-1"), QStringLiteral("da-1"), QStringLiteral("uk-1"),
                                        QStringLiteral("fr-3"), QStringLiteral("nl-1"), QStringLiteral("sr-1")};

std::optional<TableMaterial> makeTableMaterial(const QString &folder, bool espeakOnly, const QString &secondMale)
{
    // Festival's lines four at a time (nothing is measured yet), each with the number it has in
    // the order they are said, so a kept folder finds them again; espeak-ng's (fast) in turn.
    int festivalLines = 0;
    const auto speakLines = [&](const QString &festivalVoice, const QString &espeakVoice, const QStringList &lines) {
        std::vector<std::vector<float>> spoken(size_t(lines.size()));
        if (festivalVoice.isEmpty() || espeakOnly) {
            for (qsizetype i = 0; i < lines.size(); ++i)
                spoken[size_t(i)] = test::synthesise(espeakVoice, lines[i], folder).value_or(std::vector<float>{});
        } else {
            const int first = festivalLines + 1;
            festivalLines += int(lines.size());
            std::atomic<qsizetype> next{0};
            std::vector<std::thread> speakers;
            for (int t = 0; t < 4; ++t)
                speakers.emplace_back([&] {
                    for (qsizetype i = next++; i < lines.size(); i = next++)
                        spoken[size_t(i)]
                                = festivalSpeech(festivalVoice, espeakVoice, lines[i], folder, first + int(i));
                });
            for (std::thread &speaker : speakers)
                speaker.join();
        }
        std::vector<std::vector<float>> clips;
        for (std::vector<float> &clip : spoken)
            if (clip.size() > 1600)
                clips.push_back(std::move(clip));
        return clips;
    };
    QStringList sentences;
    for (const char *sentence : kSentences)
        sentences.append(QString::fromUtf8(sentence));
    const QStringList shortLines = {QStringLiteral("yes"),      QStringLiteral("right"),     QStringLiteral("okay"),
                                    QStringLiteral("sure"),     QStringLiteral("I see"),     QStringLiteral("exactly"),
                                    QStringLiteral("got it"),   QStringLiteral("no, wait"),  QStringLiteral("of course"),
                                    QStringLiteral("fine by me"), QStringLiteral("sounds good"), QStringLiteral("maybe later")};

    TableMaterial material;
    auto &[kal, slt, kdl, kalShort, sltShort, reader, other, audiobook, words] = material;
    kal = speakLines(QStringLiteral("kal_diphone"), QStringLiteral("en-us"), sentences);
    slt = speakLines(QStringLiteral("cmu_us_slt_arctic_hts"), QStringLiteral("en+f3"), sentences);
    kdl = speakLines(QStringLiteral("ked_diphone"), secondMale, sentences);
    kalShort = speakLines(QStringLiteral("kal_diphone"), QStringLiteral("en-us"), shortLines);
    sltShort = speakLines(QStringLiteral("cmu_us_slt_arctic_hts"), QStringLiteral("en+f3"), shortLines);
    for (int i = 1; i <= 5; ++i)
        if (auto clip = test::readClip(QStringLiteral("/usr/share/pocketsphinx/test/data/cards/%1.wav")
                                               .arg(i, 3, 10, QLatin1Char('0'))))
            reader.push_back(std::move(*clip));
    for (const char *name : {"0870", "0880", "0890", "0920", "0930"})
        if (auto clip = test::readClip(QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/"
                                                      "sense_and_sensibility_01_austen_64kb-%1.wav")
                                               .arg(QLatin1String(name))))
            audiobook.push_back(std::move(*clip));
    for (const char *name : {"goforward.raw", "numbers.raw", "something.raw"})
        if (auto clip = test::readClip(QStringLiteral("/usr/share/pocketsphinx/test/data/") + QLatin1String(name)))
            other.push_back(std::move(*clip));
    if (kal.empty() || slt.empty() || kdl.empty() || kalShort.empty() || sltShort.empty() || reader.empty()
        || other.empty() || audiobook.empty()) {
        std::fprintf(stderr, "espeak-ng or festival voices and pocketsphinx-testdata are needed for the table\n");
        return std::nullopt;
    }
    words = test::ktuberlingVoices(kWordReaders);
    // Short turns stay within 0.6 to 1.5 s: shorter ones are said twice, longer ones cut.
    for (auto *set : {&kalShort, &sltShort})
        for (std::vector<float> &clip : *set) {
            if (clip.size() < 9600) {
                const std::vector<float> once = clip;
                clip.resize(clip.size() + 1600, 0.0f);
                clip.insert(clip.end(), once.begin(), once.end());
            }
            if (clip.size() > 24000)
                clip.resize(24000);
        }
    return material;
}

// The five kinds of material, `seconds` long each, diarized as an automatic run of the app.
std::vector<RowResult> printTable(const OfflineDiarizerConfig &config, double seconds, const QString &folder,
                                  unsigned seed, const TableMaterial &material, bool told)
{
    std::mt19937 random(seed);
    // Named references, not a structured binding: the lambdas below use them, which clang 14 (the
    // sanitize preset's compiler) does not allow of a binding.
    const auto &kal = material.kal, &slt = material.slt, &kdl = material.kdl, &kalShort = material.kalShort,
               &sltShort = material.sltShort, &reader = material.reader, &other = material.other,
               &audiobook = material.audiobook;

    const auto build = [&](auto &&next) {
        std::vector<Placed> turns;
        double length = 0;
        while (length < seconds) {
            Placed turn = next();
            length += double(turn.samples->size()) / 16000 + std::max(0.0, turn.gap);
            turns.push_back(turn);
        }
        return mixTurns(turns);
    };
    const auto pick = [&](const std::vector<std::vector<float>> &set) { return &set[random() % set.size()]; };
    const auto write = [&](const char *name, std::vector<float> samples) {
        normalisePeak(samples);
        const QString path = QDir(folder).filePath(QString::fromUtf8(name) + QStringLiteral(".wav"));
        test::writeWav16(path, samples, 16000);
        return path;
    };

    std::vector<TableRow> rows;
    {
        int speaker = 0;
        auto [samples, reference] = build([&] {
            speaker = (speaker + 1 + int(random() % 2)) % 3;
            const auto &set = speaker == 0 ? kal : speaker == 1 ? kdl : slt;
            const double gap = random() % 4 == 0 ? -0.4 : 0.2 + 0.1 * double(random() % 6);
            return Placed{QStringLiteral("S%1").arg(speaker), pick(set), gap};
        });
        rows.push_back({"three voices, overlaps", 3, write("three", std::move(samples)), reference, 0.25, 8});
    }
    {
        int speaker = 0;
        auto [samples, reference] = build([&] {
            speaker = 1 - speaker;
            return Placed{QStringLiteral("S%1").arg(speaker), pick(speaker ? slt : kal), 0.2 + 0.1 * double(random() % 6)};
        });
        normalisePeak(samples);
        const QString dry = write("dry", samples);
        const QString wet = QDir(folder).filePath(QStringLiteral("wet.wav"));
        QProcess::execute(QStringLiteral("sox"),
                          {QStringLiteral("--no-dither"), dry, wet, QStringLiteral("reverb"), QStringLiteral("25"),
                           QStringLiteral("50"), QStringLiteral("30")});
        // Read whole: trimming the leading silence would move the audio against its reference.
        std::vector<float> noisy = samples;
        try {
            noisy = readMonoAudioFile(wet, 16000).samples;
        } catch (const std::exception &) {
        }
        noisy.resize(samples.size(), 0.0f);
        test::addPinkNoise(noisy, reference, 10.0);
        rows.push_back({"two voices, 10 dB pink noise + reverb", 2, write("noisy", std::move(noisy)), reference, 0.25, 6});
    }
    {
        int speaker = 0;
        auto [samples, reference] = build([&] {
            speaker = 1 - speaker;
            return Placed{QStringLiteral("S%1").arg(speaker), pick(speaker ? sltShort : kalShort),
                          0.15 + 0.05 * double(random() % 7)};
        });
        rows.push_back({"two voices, 0.6-1.5 s turns (no collar)", 2, write("short", std::move(samples)), reference, 0, 20});
    }
    {
        auto [samples, reference] = build([&] { return Placed{QStringLiteral("R"), pick(reader), 0.5 + 0.1 * double(random() % 5)}; });
        rows.push_back({"one real reader", 1, write("reader", std::move(samples)), reference});
    }
    {
        int speaker = 0;
        auto [samples, reference] = build([&] {
            speaker = 1 - speaker;
            return Placed{QStringLiteral("S%1").arg(speaker), pick(speaker ? other : reader), 0.3 + 0.1 * double(random() % 6)};
        });
        rows.push_back({"real reader and another speaker", 2, write("readers", std::move(samples)), reference, 0.25, 5});
    }
    {
        auto [samples, reference] = build([&] {
            return Placed{QStringLiteral("R"), pick(audiobook), 0.4 + 0.1 * double(random() % 5)};
        });
        rows.push_back({"one audiobook reader", 1, write("audiobook", std::move(samples)), reference});
    }
    {
        int speaker = 0;
        auto [samples, reference] = build([&] {
            speaker = (speaker + 1 + int(random() % 2)) % 3;
            const auto &set = speaker == 0 ? kal : speaker == 1 ? kdl : slt;
            return Placed{QStringLiteral("S%1").arg(speaker), pick(set), 0.5};
        });
        rows.push_back({"three voices, pauses, no overlaps", 3, write("three-apart", std::move(samples)), reference, 0.25, 8});
    }

    if (material.words.size() == kWordReaders.size()) {
        // Read words (no DER goal: the import benchmark judges these shapes, the encoder beside this
        // diarizer). A turn of words: `words` of one reader 0.15 s apart, then a pause.
        const auto wordsOf = [&](const char *reader, int words, double pause) {
            std::vector<Placed> turn;
            const QString name = QString::fromLatin1(reader);
            for (int w = 0; w < words; ++w)
                turn.push_back({name, pick(material.words.at(name)), w == 0 ? pause : 0.15});
            return turn;
        };
        const auto buildWords = [&](auto &&nextTurn) {
            std::vector<Placed> turns;
            double length = 0;
            while (length < seconds)
                for (const Placed &word : nextTurn()) {
                    length += double(word.samples->size()) / 16000 + word.gap;
                    turns.push_back(word);
                }
            return mixTurns(turns);
        };
        int turn = 0;
        auto [two, twoReference] = buildWords([&] { return wordsOf(++turn % 2 ? "lt-1" : "da-1", 1, 0.3); });
        rows.push_back({"read words, two readers in 1 s turns", 2, write("words-two", std::move(two)), twoReference});
        const char *const uneven[] = {"uk-1", "fr-3", "uk-1", "nl-1", "uk-1", "fr-3"};
        auto [three, threeReference] = buildWords([&] {
            const char *reader = uneven[turn++ % 6];
            return wordsOf(reader, reader == uneven[0] ? 4 : 2, 0.3);
        });
        rows.push_back({"read words, three readers, uneven", 3, write("words-uneven", std::move(three)), threeReference});
        auto [answers, answersReference]
                = buildWords([&] { return ++turn % 2 ? wordsOf("lt-1", 5, 0.3) : wordsOf("sr-1", 1, 0.3); });
        rows.push_back({"read words, one reader answers in a word", 2, write("words-answers", std::move(answers)),
                        answersReference});
    }

    std::vector<RowResult> results;
    ClassicalDiarizerToolkit toolkit;
    std::printf("material (%.1f min each, seed %u)         | true -> found | DER      | missed | f.alarm | confusion | quality | low confidence | RTF    | CPU s/s\n",
                seconds / 60, seed);
    for (const TableRow &row : rows) {
        const auto start = Clock::now();
        const std::clock_t cpuStart = std::clock();
        const OfflineDiarizerConfig rowConfig = told
                ? DiarizationModelManager(std::make_shared<ClassicalDiarizerToolkit>())
                          .makeDiarizerConfiguration(row.trueSpeakers, DiarizationTuning::production())
                : config;
        const std::vector<RawDiarizationSegment> segments = toolkit.run(rowConfig, {}, row.path, nullptr);
        const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        QList<DiarizationSegment> hypothesis;
        QStringList labels;
        double weighted = 0, total = 0;
        for (const RawDiarizationSegment &segment : segments) {
            hypothesis.append({segment.speakerLabel, segment.startTime, segment.endTime});
            if (!labels.contains(segment.speakerLabel))
                labels.append(segment.speakerLabel);
            weighted += double(segment.qualityScore) * (segment.endTime - segment.startTime);
            total += segment.endTime - segment.startTime;
        }
        const test::DiarizationScore score = test::scoreDiarization(row.reference, hypothesis, row.collar);
        const double duration = row.reference.isEmpty() ? 1 : row.reference.last().endTime + 0.5;
        const double quality = total > 0 ? weighted / total : 0;
        const double scored = std::max(1e-9, score.referenceSpeech);
        std::printf("%-40s | %d -> %-8d | %6.2f %% | %5.1f %% | %5.1f %% | %7.1f %% | %7.2f | %-14s | %.4f | %.4f\n", row.name,
                    row.trueSpeakers, int(labels.size()), 100 * score.errorRate(), 100 * score.missed / scored,
                    100 * score.falseAlarm / scored, 100 * score.confusion / scored, quality,
                    quality < 0.5 ? "yes" : "no", elapsed / duration, cpu / duration);
        results.push_back({row.name, row.trueSpeakers, int(labels.size()), 100 * score.errorRate(), quality < 0.5,
                           row.goal, cpu / duration});
    }
    return results;
}

// Row by row over the seeds: counts right, goals met, DER median and worst, flags set and wrong.
void printSeedSummary(const std::vector<std::vector<RowResult>> &bySeed)
{
    if (bySeed.size() < 2 || bySeed.front().empty())
        return;
    const int seeds = int(bySeed.size());
    std::printf("over %d seeds                                | count right | goal met | DER median | DER worst | "
                "flagged | wrong flags\n",
                seeds);
    int wrongFlags = 0;
    std::vector<double> cpu;
    for (std::size_t r = 0; r < bySeed.front().size(); ++r) {
        int countRight = 0, goalMet = 0, flagged = 0, wrong = 0;
        std::vector<double> ders;
        for (const std::vector<RowResult> &table : bySeed) {
            const RowResult &result = table[r];
            countRight += result.found == result.trueSpeakers;
            goalMet += result.right();
            flagged += result.flagged;
            wrong += result.flagged == result.right();
            ders.push_back(result.der);
            cpu.push_back(result.cpuPerSecond);
        }
        wrongFlags += wrong;
        const RowResult &row = bySeed.front()[r];
        char goal[32] = "none";
        if (row.goal >= 0)
            std::snprintf(goal, sizeof goal, "%2d (<= %.0f %%)", goalMet, row.goal);
        std::printf("%-40s | %5d/%-5d | %-13s | %8.2f %% | %7.2f %% | %7d | %d\n", row.name, countRight, seeds, goal,
                    median(ders), *std::max_element(ders.begin(), ders.end()), flagged, wrong);
    }
    std::printf("wrong low-confidence flags over all rows: %d; CPU s per audio second median %.4f, worst %.4f\n",
                wrongFlags, median(cpu), *std::max_element(cpu.begin(), cpu.end()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each row as it is measured, also into a pipe
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int minutes = argc > 2 ? std::max(0, std::atoi(argv[2])) : bench::shortOr(60, 10);
    // The table's rows are as long in the short form as in the long one: their goals were set on
    // 5-minute rows, and at 2 minutes a row holds a few clips of each voice (the reader and another
    // speaker met its goal in 21 of 30 orders there, 23 at 5 minutes, order 5 missing at 2 minutes
    // and met at 5). The whole table takes about 9 s.
    const double tableMinutes = argc > 3 ? std::max(0.0, std::atof(argv[3])) : 5.0;

    QTemporaryDir temporary;
    // A kept folder (fourth argument) holds the festival speech from one run to the next.
    const QString kept = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    if (!kept.isEmpty())
        QDir().mkpath(kept);
    struct
    {
        QString folder;
        QString path() const { return folder; }
        QString filePath(const QString &name) const { return QDir(folder).filePath(name); }
    } folder{kept.isEmpty() ? temporary.path() : kept};
    const OfflineDiarizerConfig automatic
            = DiarizationModelManager(std::make_shared<ClassicalDiarizerToolkit>())
                      .makeDiarizerConfiguration(std::nullopt, DiarizationTuning::production());
    // One seed, or a range "first-last".
    unsigned firstSeed = 5, lastSeed = 5;
    if (argc > 5) {
        char *end = nullptr;
        firstSeed = lastSeed = unsigned(std::strtoul(argv[5], &end, 10));
        if (end && *end == '-')
            lastSeed = std::max(firstSeed, unsigned(std::strtoul(end + 1, nullptr, 10)));
    }
    // "told": every row run as a caller that passes the true speaker count (the split alone judged).
    bool told = false, espeakOnly = false;
    QString secondMale = QStringLiteral("en+m3");
    for (int a = 6; a < argc; ++a) {
        told = told || std::strcmp(argv[a], "told") == 0;
        if (std::strcmp(argv[a], "espeak") == 0 || std::strncmp(argv[a], "espeak=", 7) == 0) {
            espeakOnly = true;
            if (argv[a][6] == '=')
                secondMale = QString::fromUtf8(argv[a] + 7);
        }
    }
    if (tableMinutes > 0) {
        const std::optional<TableMaterial> material = makeTableMaterial(folder.path(), espeakOnly, secondMale);
        if (!material)
            return 1;
        std::vector<std::vector<RowResult>> bySeed;
        for (unsigned seed = firstSeed; seed <= lastSeed; ++seed)
            bySeed.push_back(printTable(automatic, tableMinutes * 60, folder.path(), seed, *material, told));
        printSeedSummary(bySeed);
        for (const std::vector<RowResult> &rows : bySeed) {
            for (const RowResult &row : rows) {
                if (row.goal < 0)
                    continue;
                char goal[160];
                std::snprintf(goal, sizeof goal, "%s: speaker count right and DER at most %.0f %%", row.name, row.goal);
                bench::verdict(row.right(), goal, "%d of %d speakers, DER %.2f %%", row.found, row.trueSpeakers,
                               row.der);
            }
        }
    }
    if (minutes == 0)
        return 0;
    const QStringList voices = {QStringLiteral("en-us"), QStringLiteral("en+f3"), QStringLiteral("en+m7")};
    std::vector<std::vector<std::vector<float>>> clips(std::size_t(voices.size()));
    for (qsizetype v = 0; v < voices.size(); ++v) {
        for (const char *sentence : kSentences) {
            auto speech = test::synthesise(voices[v], QString::fromUtf8(sentence), folder.path());
            if (!speech) {
                std::fprintf(stderr, "espeak-ng is needed to make the conversation\n");
                return 1;
            }
            clips[std::size_t(v)].push_back(std::move(*speech));
        }
    }

    // An hour of turns: a seeded order of speakers and sentences, pauses of 0.1 to 1.2 s.
    std::mt19937 random(42);
    QList<test::ConversationTurn> turns;
    double length = 0;
    int speaker = 0;
    while (length < minutes * 60.0) {
        speaker = (speaker + 1 + int(random() % 2)) % int(voices.size());
        const auto &clip = clips[std::size_t(speaker)][random() % std::size(kSentences)];
        turns.append({voices[speaker], clip});
        length += double(clip.size()) / 16000 + 0.6;
    }
    const QString wav = folder.filePath(QStringLiteral("hour.wav"));
    const test::Conversation conversation = test::joinTurns(turns, wav, 0.6);
    turns.clear();
    const QString m4a = folder.filePath(QStringLiteral("hour.m4a"));
    if (QProcess::execute(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                           wav, QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                           QStringLiteral("64k"), m4a})
        != 0) {
        std::fprintf(stderr, "ffmpeg could not encode the conversation\n");
        return 1;
    }
    QFile::remove(wav);
    std::printf("audio: %.1f min of three voices, %d turns, %.1f MB AAC\n", conversation.duration / 60,
                int(conversation.reference.size()), double(QFileInfo(m4a).size()) / 1e6);

    // Reference: ffmpeg decoding and resampling the same file in its own process.
    std::vector<double> referenceSeconds;
    long referencePeak = 0;
    for (int run = 0; run < runs; ++run) {
        QProcess ffmpeg;
        const auto start = Clock::now();
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), m4a, QStringLiteral("-ac"),
                      QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("16000"), QStringLiteral("-f"),
                      QStringLiteral("f32le"), QStringLiteral("-y"), QStringLiteral("/dev/null")});
        ffmpeg.waitForStarted();
        ResidentSampler sampler("/proc/" + std::to_string(ffmpeg.processId()) + "/status");
        ffmpeg.waitForFinished(-1);
        referenceSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        referencePeak = std::max(referencePeak, peakOf(sampler.finish()));
    }

    // Ours: the production configuration of an automatic run (2 to 10 speakers).
    const OfflineDiarizerConfig config
            = DiarizationModelManager(std::make_shared<ClassicalDiarizerToolkit>())
                      .makeDiarizerConfiguration(std::nullopt, DiarizationTuning::production());
    ClassicalDiarizerToolkit toolkit;
    std::vector<double> ourSeconds, ourCpuSeconds;
    long ourPeak = 0;
    const long baseline = residentKiB("/proc/self/status");
    std::vector<RawDiarizationSegment> segments;
    for (int run = 0; run < runs; ++run) {
        ResidentSampler sampler("/proc/self/status");
        const auto start = Clock::now();
        const std::clock_t cpuStart = std::clock();
        segments = toolkit.run(config, {}, m4a, nullptr);
        ourCpuSeconds.push_back(double(std::clock() - cpuStart) / CLOCKS_PER_SEC);
        ourSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        ourPeak = std::max(ourPeak, peakOf(sampler.finish()));
    }

    QList<DiarizationSegment> hypothesis;
    QStringList labels;
    for (const RawDiarizationSegment &segment : segments) {
        hypothesis.append({segment.speakerLabel, segment.startTime, segment.endTime});
        if (!labels.contains(segment.speakerLabel))
            labels.append(segment.speakerLabel);
    }
    const test::DiarizationScore score = test::scoreDiarization(conversation.reference, hypothesis);

    const double ours = median(ourSeconds);
    const double reference = median(referenceSeconds);
    std::printf("machine: %d hardware threads, shared with other work while measuring\n",
                int(std::thread::hardware_concurrency()));
    std::printf("ffmpeg decode to 16 kHz mono (own process): median %.2f s of %d, real-time factor %.4f, peak RSS %.1f "
                "MB\n",
                reference, runs, reference / conversation.duration, double(referencePeak) / 1024);
    std::printf("our diarizer (decode + features + speech + clustering + resegmentation):  median %.2f s of %d, "
                "real-time factor %.4f, CPU time on all cores %.4f s per audio second (goal <= 0.01 on one core), "
                "peak RSS %.1f MB (%.1f MB above the %.1f MB before the run)\n",
                ours, runs, ours / conversation.duration, median(ourCpuSeconds) / conversation.duration,
                double(ourPeak) / 1024, double(ourPeak - baseline) / 1024, double(baseline) / 1024);
    bench::verdict(median(ourCpuSeconds) / conversation.duration <= 0.01, "diarizer CPU at most 0.01 s per audio second",
                   "ours %.4f s per second (%.2f s), ffmpeg's decode alone %.2f s wall",
                   median(ourCpuSeconds) / conversation.duration, median(ourCpuSeconds), reference);
    std::printf("result: %d speakers, %d turns; DER %.2f %% (missed %.1f s, false alarm %.1f s, confusion %.1f s of "
                "%.1f s)\n",
                int(labels.size()), int(segments.size()), 100 * score.errorRate(), score.missed, score.falseAlarm,
                score.confusion, score.referenceSpeech);
    return 0;
}
