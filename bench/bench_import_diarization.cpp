// The speakers of an import as the user runs it: meetings made of espeak-ng voices (two voices in
// long turns, two in 31 short turns, three in short turns, two under pink noise and reverb, and
// one-voice memos), written as a 44.1 kHz WAV file, as a user's file comes, and imported by the real
// AudioFileImporter with the pocketsphinx provider (which times every word) and our diarizer. For
// each: the speakers found, the DER of the diarizer's turns (0.25 s collar), the words that end with
// the wrong speaker (each voice stands for the one speaker whose turns overlap it most, one to one;
// the words of a speaker that stands for no voice are all wrong), and the low-confidence flag. The
// same audio diarized from other encodings (AAC at 16 kHz 64 kb/s, at 44.1 kHz 128 kb/s as the
// importer exports it, at 44.1 kHz 64 kb/s) says whether the count holds whatever the encoding.
// The reference is the import's diarization of its own AAC export, what the import did before it
// diarized the decoded source: run on the same files in the same run.
//
// Goals per meeting: wrong-speaker words under 3 %, DER under 5 %. The flag's figures over these rows
// are printed, not judged: the classical path's flag is judged on the meetings of Piper's voices and
// recorded people that follow (fitted half and held-out half), where speakers are people, not
// formant variants of one synthesizer.
//
//   bench_import_diarization [folder to keep the meetings in]
//                            [quick [voice=<model folder>@<layer>[:mean][:classical][:own=<rule>...]]...]
//   bench_import_diarization <folder> layers <Whisper checkpoint folder | wav2vec 2.0 checkpoint folder@layers>...
//   bench_import_diarization <folder> neural <voice encoder wheel> [espeak]
//   bench_import_diarization <folder> people <voice encoder wheel>
//   bench_import_diarization <folder> classical
//   bench_import_diarization <folder> voices <voice encoder wheel>       (MURVANE_SHARED_VOICES: shared/voices)
//   bench_import_diarization <folder> frames <voice encoder> [off | program | reach/scale/stay/anchor/distance/frames[/short run/all|far/apart/share]]...
//
// The short form (MURVANE_BENCH_SHORT) makes and imports six of the meetings (kShortFormMeetings),
// and judges the classical flag on the WAV files of Piper's voices and recorded people alone.
//
// Where MURVANE_VOICE_ENCODER names the voice encoder's package (scripts/run-bench fetches it), the
// import table is followed by the meetings of recorded people ("people" runs them alone): the
// readers of pocketsphinx-testdata and alsa-utils and ktuberling-data's readers of words in nine
// languages (bench/ktuberling-voices.tsv says who reads which file), in turns of about a second,
// brief answers, uneven shares and memos, a fitted half and a held-out half with no voice in common;
// each row by the classical path and by the encoder in the same run (count, words and speech on the
// wrong speaker, DER, flag), judged on the held-out half. "neural" runs the meetings of Piper's
// voices and these together, the threshold fitted on the fitted half of both. "classical" runs the
// meetings of Piper's voices and of recorded people by the classical path alone (no voice encoder
// chosen), judging its low-confidence flag on each half; the import table runs them after its own.
// With MURVANE_BENCH_ENCODER_ONLY=1, "neural" diarizes by the encoder alone, at the
// program's threshold (no classical row beside each, no threshold swept): a change of the encoder's
// stages weighed in a fraction of the time. "neural" prints the encoder's rows of Piper's voices and
// of recorded people apart for each half, and the time of the stages after the encoder (the
// clustering, the HMM and the refinement, the short windows' encoding left out) per second of audio.
//
// "quick" diarizes every meeting alone (no import, no transcript) in each encoding: the 44.1 kHz WAV
// file, AAC at 44.1 kHz 128 kb/s as the import exports it and AAC at 16 kHz 64 kb/s, made by
// ffmpeg; each by the classical diarizer and by each voice model named (a Whisper or wav2vec 2.0
// checkpoint folder and the encoder layers to run, pooled as mean and spread, or as the mean alone,
// alone or beside the cepstral embedding with ":classical"), in the same run.
// Each row: the count, the DER, the wrong-speaker words (the words of each reference turn spread
// evenly over it), the flag; then per method the flag's precision and recall over the rows (a row is
// wrong where the count is or 3 % of its words or more are on the wrong speaker) and the time per
// second of audio, on four threads. With MURVANE_BENCH_PERTURB set, each classical row also gives the
// count of the same file low-passed by ffmpeg at 6 and 4 kHz (does the count hold under a small
// change of the sound?).
//
// With ":own=<rule>" (a wav2vec 2.0 checkpoint, mean pooling) the count is the learned states' own:
// the front end's pieces (or, with ":pieces=turns", the classical diarizer's turns in 1.5 s pieces)
// measured at every count from one to seven, the rule choosing one ("merges/<distance>/<least
// pieces>", "eigengap/<pruning 0-2>/<least gap>", "silhouette/<least>", "cohesion/<least gain>";
// see countByRule), and the diarizer held to it, its split the learned states' or, with
// ":split=classical", the cepstra's. The row's flag is that method's own: ":flag=<rule>" or
// ":flag=classical" raises it where a second rule or the classical diarizer counts otherwise,
// ":margin=<x>" where the rule's count lay that near its threshold; ":keep=classical" keeps the
// classical result and flags it where the rule counts otherwise. The states are encoded once per
// file for every such method (each row's time includes the encoding); MURVANE_BENCH_STATES names a
// folder to keep them in for a later run, MURVANE_BENCH_COUNTS a file to list each row's measures in.
//
// "layers" measures the embeddings alone: the reference turns cut into 1.5 s pieces, embedded by
// the classical features and by every encoder layer of each checkpoint (mean, and mean and spread),
// clustered at the true count: the share of pieces on the wrong voice, and the eigengap's count.
#include "MurvaneDiarization/ClassicalDiarizer.h"
#include "MurvaneDiarization/DiarizationModelManager.h"
#include "VoiceExperiments/VoiceEmbeddings.h"
#include "MurvaneDiarization/VoiceEncoderDiarizer.h"
#include "VoiceExperiments/Wav2Vec2Voice.h"
#include "MurvaneAudioCapture/FFmpegLog.h"
#include "MurvanePlatform/AudioCapture/AudioFileReader.h"
#include "MurvanePlatform/Speech/SpeechAssetInventory.h"
#include "MurvaneRecording/AudioFileImporter.h"
#include "MurvaneTranscription/SystemSpeechProvider.h"
#include <MurvaneWhisper/WhisperModel.h>

#include "BenchEncodedSpeech.h"
#include "BenchMachine.h"
#include "BenchMemory.h"
#include "BenchStats.h"
#include "BenchVerdict.h"
#include "ConversationFixture.h"
#include "DiarizationErrorRate.h"
#include "KtuberlingVoices.h"
#include "MurvaneTestSupport/RunTask.h"
#include "WholeFrameFeatures.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <set>
#include <span>
#include <vector>

using namespace murvane;

namespace {

// A sink for the front end's decoded samples that keeps them all in `samples`.
std::function<void(std::span<const float>)> appendingTo(std::vector<float> &samples)
{
    return [&samples](std::span<const float> block) { samples.insert(samples.end(), block.begin(), block.end()); };
}

// Our diarizer, keeping what it was last given and what it found.
class RecordingToolkit final : public DiarizerToolkit
{
public:
    explicit RecordingToolkit(std::shared_ptr<DiarizerToolkit> inner = std::make_shared<ClassicalDiarizerToolkit>())
        : m_inner(std::move(inner))
    {
    }
    void prepareModels() override {}
    [[nodiscard]] std::optional<QString> modelFolder() const override { return std::nullopt; }
    [[nodiscard]] QStringList requiredModelEntries() const override { return {}; }
    [[nodiscard]] OfflineDiarizerModels loadModels() override { return {}; }
    [[nodiscard]] std::vector<RawDiarizationSegment> run(const OfflineDiarizerConfig &config,
                                                         const OfflineDiarizerModels &models, const QString &path,
                                                         const CancellationFlag &cancellation) override
    {
        std::vector<RawDiarizationSegment> segments = m_inner->run(config, models, path, cancellation);
        const std::lock_guard lock(m_mutex);
        lastPath = path;
        last = segments;
        return segments;
    }
    QString lastPath;
    std::vector<RawDiarizationSegment> last;

private:
    std::shared_ptr<DiarizerToolkit> m_inner;
    std::mutex m_mutex;
};

struct Meeting
{
    const char *name;
    int voices;
    QString path; // 44.1 kHz WAV
    QList<DiarizationSegment> reference;
    std::vector<int> words; // words spoken in each reference turn
};

bool tool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool ffmpeg(const QStringList &arguments)
{
    return tool(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-y"} + arguments);
}

// The samples with pink noise `snrDb` below the speech, brought to 0.9 of full scale, written as
// "noisy-16k.wav" in `folder`; returns the file's path.
QString withPinkNoise(std::vector<float> samples, const QList<DiarizationSegment> &reference, double snrDb,
                      const QString &folder)
{
    test::addPinkNoise(samples, reference, snrDb);
    float peak = 1e-6f;
    for (float s : samples)
        peak = std::max(peak, std::fabs(s));
    for (float &s : samples)
        s *= 0.9f / peak;
    const QString path = QDir(folder).filePath(QStringLiteral("noisy-16k.wav"));
    test::writeWav16(path, samples, 16000);
    return path;
}

// The meetings the short form of the import table makes and imports: two and three voices in short
// turns, two alike voices, noise and the memos.
const std::set<QString> kShortFormMeetings = {"two voices, 31 short turns",
                                              "three voices, 31 short turns",
                                              "two alike male voices, long turns",
                                              "two voices, noise and reverb",
                                              "one-voice memo",
                                              "one-voice memo, six sentences"};

// Every meeting, or with `only` those it names (each meeting is made from its own seeds alone, so a
// meeting left out changes none of the others).
std::optional<std::vector<Meeting>> makeMeetings(const QString &folder, const std::set<QString> *only = nullptr)
{
    std::vector<Meeting> meetings;
    // `noisy`: reverb and pink noise 12 dB down; `snrDb` (without reverb): pink noise that far down.
    const auto add = [&](const char *name, const char *subfolder, const QStringList &voices, const QStringList &lines,
                         std::vector<int> order, bool noisy, double snrDb = 0) {
        if (only && !only->count(QString::fromUtf8(name)))
            return true;
        const QString here = QDir(folder).filePath(QString::fromLatin1(subfolder));
        QDir().mkpath(here);
        std::optional<test::Conversation> made = test::speakLines(voices, lines, here, 3, order);
        if (!made)
            return false;
        QString source = made->path;
        if (noisy) {
            // Reverb (without dither, so that every run is the same), then pink noise 12 dB down.
            const QString wet = QDir(here).filePath(QStringLiteral("wet.wav"));
            if (!tool(QStringLiteral("sox"), {"--no-dither", source, wet, "reverb", "30", "50", "40"}))
                return false;
            std::vector<float> samples = readMonoAudioFile(wet, 16000).samples;
            samples.resize(std::size_t(made->duration * 16000), 0.0f);
            source = withPinkNoise(std::move(samples), made->reference, 12.0, here);
        } else if (snrDb > 0) {
            source = withPinkNoise(readMonoAudioFile(source, 16000).samples, made->reference, snrDb, here);
        }
        const QString wav = QDir(here).filePath(QStringLiteral("meeting.wav"));
        if (!test::writeUserWav(source, wav))
            return false;
        QStringList distinct;
        for (const DiarizationSegment &turn : made->reference)
            if (!distinct.contains(turn.speakerId))
                distinct.append(turn.speakerId);
        std::vector<int> words;
        for (const QString &line : lines)
            words.push_back(int(line.split(QLatin1Char(' '), Qt::SkipEmptyParts).size()));
        meetings.push_back({name, int(distinct.size()), wav, made->reference, words});
        return true;
    };
    QStringList sentences = test::kMeetingSentences;
    QStringList memo = sentences.mid(0, 10);
    // The short turns of two voices, and of three where the order wanders.
    const std::vector<int> three = test::wanderingOrder(31, 3, 17);
    if (!add("two voices, long turns", "two-long", {"en-us", "en+f3"}, sentences, {}, false)
        || !add("two voices, 31 short turns", "two-short", {"en-us", "en+f3"}, test::kShortLines, {}, false)
        || !add("two male voices, 31 short turns", "two-male-short", {"en-gb", "en+m7"}, test::kShortLines, {}, false)
        || !add("two alike male voices, long turns", "two-alike", {"en-us", "en+m3"}, sentences, {}, false)
        || !add("two male voices, long turns", "two-male-long", {"en-gb", "en+m1"}, sentences, {}, false)
        || !add("two male voices, one says little", "two-male-lopsided", {"en-gb", "en+m7"}, test::kShortLines,
                {0, 0, 0, 1}, false)
        || !add("two male voices, one reads little", "two-male-lopsided-long", {"en-gb", "en+m7"}, sentences,
                {0, 0, 0, 1}, false)
        || !add("two alike male voices, one reads little", "two-alike-lopsided", {"en-us", "en+m3"}, sentences,
                {0, 0, 1}, false)
        || !add("two female voices, one says little", "two-female-lopsided", {"en+f3", "en+f5"}, test::kShortLines,
                {0, 0, 0, 1}, false)
        || !add("two voices, one says little", "two-lopsided", {"en-us", "en+f3"}, sentences, {0, 0, 0, 1}, false)
        || !add("three voices, 31 short turns", "three-short", {"en-us", "en+f3", "en+m7"}, test::kShortLines, three,
                false)
        || !add("two voices, noise and reverb", "two-noisy", {"en+m1", "en+f4"}, sentences, {}, true)
        || !add("one-voice memo", "memo", {"en-us"}, memo, {}, false)
        || !add("one-voice memo, female, short sentences", "memo-f", {"en+f3"}, test::kShortLines.mid(0, 20), {}, false)
        || !add("one-voice memo, six sentences", "memo-six", {"en-us"}, test::kMemoSentences, {}, false)
        || !add("two like-pitched female voices, long turns", "two-female-long", {"en+f3", "en+f5"}, sentences, {},
                false)
        || !add("three voices, two like female, long turns", "three-female-long", {"en-us", "en+f3", "en+f5"},
                sentences + sentences, {0, 1, 2}, false)
        || !add("three voices, two alike male, long turns", "three-male-long", {"en-us", "en+m3", "en+f3"},
                sentences + sentences, {0, 1, 2}, false)
        || !add("two voices, pink noise 10 dB", "two-noise-10", {"en+m1", "en+f4"}, sentences, {}, false, 10)
        || !add("two voices, pink noise 5 dB", "two-noise-5", {"en+m1", "en+f4"}, sentences, {}, false, 5))
        return std::nullopt;
    return meetings;
}

// Each reference voice stands for at most one speaker found and each speaker for at most one voice,
// the largest overlaps first.
std::map<QString, QString> voicesOfSpeakers(const QList<DiarizationSegment> &turns,
                                            const QList<DiarizationSegment> &reference)
{
    std::map<std::pair<QString, QString>, double> overlap;
    for (const DiarizationSegment &turn : turns)
        for (const DiarizationSegment &truth : reference)
            overlap[{turn.speakerId, truth.speakerId}]
                    += std::max(0.0, std::min(turn.endTime, truth.endTime) - std::max(turn.startTime, truth.startTime));
    std::vector<std::pair<double, std::pair<QString, QString>>> ranked;
    for (const auto &[pair, seconds] : overlap)
        if (seconds > 0)
            ranked.push_back({seconds, pair});
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::map<QString, QString> voices;
    std::set<QString> taken;
    for (const auto &[seconds, pair] : ranked) {
        if (voices.count(pair.first) || taken.count(pair.second))
            continue;
        voices[pair.first] = pair.second;
        taken.insert(pair.second);
    }
    return voices;
}

struct Outcome
{
    int found = 0;
    double der = 0; // percent
    double wrongWords = -1; // percent; none without a transcript
    double wrongSpeech = -1; // percent of the reference speech on a speaker standing for another voice (or none)
    int words = 0;
    bool flagged = false;
    double quality = 0;
    diarization::DoubtEvidence doubt; // the encoder's evidence for its flag
    int classicalFound = 0; // the encoder's row: the classical diarizer's count on the same file
    double missed = 0, falseAlarm = 0; // percent of the reference speech, the encoder's rows
};

QList<DiarizationSegment> turnsOf(const std::vector<RawDiarizationSegment> &raw)
{
    QList<DiarizationSegment> turns;
    for (const RawDiarizationSegment &segment : raw)
        turns.append({segment.speakerLabel, segment.startTime, segment.endTime});
    return turns;
}

// Diarizes `path` as the import does (production, no count) and scores it.
Outcome diarizeAlone(DiarizationModelManager &manager, RecordingToolkit &toolkit, const QString &path,
                     const Meeting &meeting, std::optional<int> told = std::nullopt)
{
    auto task = manager.diarize(path, told, DiarizationTuning::production());
    const DiarizationOutput output = test::runTask(std::move(task), std::chrono::minutes(10));
    Outcome outcome;
    outcome.found = int(output.speakerIds().size());
    outcome.der = 100 * test::scoreDiarization(meeting.reference, turnsOf(toolkit.last)).errorRate();
    outcome.flagged = output.qualitySignal && output.qualitySignal->lowConfidence;
    outcome.quality = output.qualitySignal ? output.qualitySignal->silhouette.value_or(0) : 0;
    return outcome;
}


// Whether the speaker found at `at` (the turn that holds it, else the nearest turn) stands for a voice
// other than `truth`, or for none.
bool wrongSpeakerAt(const QList<DiarizationSegment> &turns, const std::map<QString, QString> &voices, double at,
                    const QString &truth)
{
    const DiarizationSegment *best = nullptr;
    double bestDistance = 1e9;
    for (const DiarizationSegment &turn : turns) {
        const double distance = std::max({0.0, turn.startTime - at, at - turn.endTime});
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &turn;
        }
    }
    const auto found = best ? voices.find(best->speakerId) : voices.end();
    return found == voices.end() || found->second != truth;
}

// The words of the reference turns, spread evenly over each turn, each with the speaker found at its
// middle, and the share of them whose speaker stands for another voice (or for none).
double wrongWordShare(const Meeting &meeting, const QList<DiarizationSegment> &turns)
{
    const std::map<QString, QString> voices = voicesOfSpeakers(turns, meeting.reference);
    int wrong = 0, all = 0;
    for (qsizetype t = 0; t < meeting.reference.size(); ++t) {
        const DiarizationSegment &truth = meeting.reference[t];
        const int n = meeting.words[std::size_t(t)];
        for (int w = 0; w < n; ++w) {
            const double at = truth.startTime + (w + 0.5) / n * (truth.endTime - truth.startTime);
            wrong += wrongSpeakerAt(turns, voices, at, truth.speakerId);
            ++all;
        }
    }
    return all ? 100.0 * wrong / all : 0;
}

// The share of the reference speech, in steps of 10 ms, whose speaker found stands for another voice
// or for none.
double wrongSpeechShare(const Meeting &meeting, const QList<DiarizationSegment> &turns)
{
    const std::map<QString, QString> voices = voicesOfSpeakers(turns, meeting.reference);
    long wrong = 0, all = 0;
    for (const DiarizationSegment &truth : meeting.reference)
        for (double at = truth.startTime + 0.005; at < truth.endTime; at += 0.01) {
            wrong += wrongSpeakerAt(turns, voices, at, truth.speakerId);
            ++all;
        }
    return all ? 100.0 * double(wrong) / double(all) : 0;
}

// A count of the learned states' own, apart from the diarizer's (whose threshold and eigengap were
// tuned on the cepstra): the pieces embedded by a wav2vec 2.0 checkpoint's early layer (mean
// pooling), measured at every count from one to seven, a rule choosing the count from those
// measures, and the diarizer then held to that count.
constexpr int kMostCounted = 7;
constexpr int kPrunings = 3;
constexpr double kPruning[kPrunings] = {0.1, 0.25, 0.5}; // share of each piece's neighbours kept
constexpr int kEigenvaluesKept = 9;
constexpr int kCountSample = 240; // pieces measured, evenly drawn

struct CountMeasures
{
    int pieces = 0;
    // Index k: average-linkage clustering (cosine) left with k clusters: the distance of the merge
    // that left k, the pieces of the smaller cluster it joined, and the k clusters' mean silhouette
    // and cohesion (mean cosine of a piece to its own centroid), refined by k-means steps; -1
    // where there were not k + 1 pieces.
    std::array<double, kMostCounted + 1> merge{}, silhouette{}, cohesion{};
    std::array<int, kMostCounted + 1> mergedSmaller{};
    // The largest eigenvalues of the normalised affinity (cosine, each piece's nearest neighbours
    // kept, at each pruning), in falling order.
    std::array<std::array<double, kEigenvaluesKept>, kPrunings> eigen{};
};

CountMeasures measureCounts(const std::vector<float> &all, int dims)
{
    CountMeasures m;
    m.merge.fill(-1);
    m.silhouette.fill(-1);
    m.cohesion.fill(-1);
    m.mergedSmaller.fill(0);
    const std::size_t total = all.size() / std::size_t(dims);
    const std::size_t stride = std::max<std::size_t>(1, (total + kCountSample - 1) / kCountSample);
    std::vector<float> e;
    for (std::size_t p = 0; p < total; p += stride)
        e.insert(e.end(), all.begin() + std::ptrdiff_t(p * std::size_t(dims)),
                 all.begin() + std::ptrdiff_t((p + 1) * std::size_t(dims)));
    const std::size_t n = e.size() / std::size_t(dims);
    m.pieces = int(n);
    if (n < 2)
        return m;
    std::vector<double> similarity(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i; j < n; ++j) {
            double dotted = 0;
            for (int d = 0; d < dims; ++d)
                dotted += double(e[i * std::size_t(dims) + std::size_t(d)]) * e[j * std::size_t(dims) + std::size_t(d)];
            similarity[i * n + j] = similarity[j * n + i] = dotted;
        }
    std::vector<float> distance(n * n);
    for (std::size_t i = 0; i < n * n; ++i)
        distance[i] = float(1.0 - similarity[i]);
    const auto measureAt = [&](std::vector<int> labels, int k) {
        diarization::refineAssignments(e, dims, labels, 10);
        m.silhouette[std::size_t(k)] = diarization::meanSilhouette(distance, labels);
        std::vector<double> sums(std::size_t(k) * std::size_t(dims), 0.0);
        for (std::size_t p = 0; p < n; ++p)
            for (int d = 0; d < dims; ++d)
                sums[std::size_t(labels[p]) * std::size_t(dims) + std::size_t(d)] += e[p * std::size_t(dims) + std::size_t(d)];
        double cohesion = 0;
        for (std::size_t p = 0; p < n; ++p) {
            double dotted = 0, norm = 0;
            for (int d = 0; d < dims; ++d) {
                const double v = sums[std::size_t(labels[p]) * std::size_t(dims) + std::size_t(d)];
                dotted += v * e[p * std::size_t(dims) + std::size_t(d)];
                norm += v * v;
            }
            cohesion += norm > 0 ? dotted / std::sqrt(norm) : 0;
        }
        m.cohesion[std::size_t(k)] = cohesion / double(n);
    };
    // Average linkage: a cluster's similarity to another is the mean over their pairs of pieces.
    std::vector<double> linked = similarity;
    std::vector<int> size(n, 1), owner(n);
    std::iota(owner.begin(), owner.end(), 0);
    std::vector<char> alive(n, 1);
    if (n <= std::size_t(kMostCounted)) {
        std::vector<int> labels(n);
        std::iota(labels.begin(), labels.end(), 0);
        measureAt(labels, int(n));
    }
    for (std::size_t clusters = n; clusters > 1; --clusters) {
        std::size_t a = 0, b = 0;
        double best = -1e9;
        for (std::size_t i = 0; i < n; ++i)
            if (alive[i])
                for (std::size_t j = i + 1; j < n; ++j)
                    if (alive[j] && linked[i * n + j] > best) {
                        best = linked[i * n + j];
                        a = i;
                        b = j;
                    }
        for (std::size_t c = 0; c < n; ++c)
            if (alive[c] && c != a && c != b)
                linked[a * n + c] = linked[c * n + a]
                        = (size[a] * linked[a * n + c] + size[b] * linked[b * n + c]) / double(size[a] + size[b]);
        const int k = int(clusters) - 1;
        if (k <= kMostCounted) {
            m.merge[std::size_t(k)] = 1.0 - best;
            m.mergedSmaller[std::size_t(k)] = std::min(size[a], size[b]);
        }
        size[a] += size[b];
        alive[b] = 0;
        for (int &o : owner)
            if (o == int(b))
                o = int(a);
        if (k <= kMostCounted) {
            std::vector<int> roots, labels(n);
            for (std::size_t p = 0; p < n; ++p) {
                auto it = std::find(roots.begin(), roots.end(), owner[p]);
                if (it == roots.end())
                    it = roots.insert(roots.end(), owner[p]);
                labels[p] = int(it - roots.begin());
            }
            measureAt(labels, k);
        }
    }
    // The affinity's spectrum at each pruning, as the diarizer's eigengap builds it.
    for (int q = 0; q < kPrunings; ++q) {
        const int neighbours = std::clamp(int(kPruning[q] * double(n)), std::min<int>(3, int(n) - 1), int(n) - 1);
        std::vector<double> affinity(n * n, 0.0), row(n);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j)
                row[j] = std::max(0.0, similarity[i * n + j]);
            std::vector<double> sorted = row;
            std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(n - 1 - std::size_t(neighbours)),
                             sorted.end());
            const double keep = sorted[n - 1 - std::size_t(neighbours)];
            for (std::size_t j = 0; j < n; ++j)
                if (row[j] >= keep && row[j] > 0) {
                    affinity[i * n + j] += 0.5 * row[j];
                    affinity[j * n + i] += 0.5 * row[j];
                }
        }
        std::vector<double> degree(n, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                degree[i] += affinity[i * n + j];
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                affinity[i * n + j] /= std::sqrt(std::max(1e-12, degree[i] * degree[j]));
        std::vector<double> values = diarization::symmetricEigenvalues(std::move(affinity), int(n));
        std::sort(values.begin(), values.end(), std::greater<>());
        for (int v = 0; v < kEigenvaluesKept; ++v)
            m.eigen[std::size_t(q)][std::size_t(v)] = std::size_t(v) < values.size() ? values[std::size_t(v)] : 0;
    }
    return m;
}

// How a count is chosen from the measures.
struct CountRule
{
    enum Kind { merges, eigengap, silhouette, cohesion } kind = merges;
    double a = 0, b = 0;
};

// merges (a: distance, b: least pieces): one speaker more for each of the last merges farther than
// a that joined clusters of b pieces or more each. eigengap (a: pruning 0, 1, 2; b: least gap):
// the count after which the spectrum drops the most, one where no drop reaches b. silhouette (a:
// least): the count with the best silhouette, one where it stays under a. cohesion (a: least
// gain): a speaker more while one more cluster raises the cohesion by a or more.
int countByRule(const CountMeasures &m, const CountRule &rule, double *margin = nullptr)
{
    const int most = std::min(6, m.pieces);
    if (most < 2)
        return 1;
    int count = 1;
    double closest = 2.0; // no rule value lies farther from its threshold
    switch (rule.kind) {
    case CountRule::merges:
        for (int k = 1; k < most; ++k) {
            if (m.mergedSmaller[std::size_t(k)] < rule.b)
                continue;
            count += m.merge[std::size_t(k)] > rule.a;
            closest = std::min(closest, std::fabs(m.merge[std::size_t(k)] - rule.a));
        }
        break;
    case CountRule::eigengap: {
        const auto &values = m.eigen[std::size_t(std::clamp(int(rule.a), 0, kPrunings - 1))];
        double best = 0, second = 0;
        for (int k = 1; k <= most && k < kEigenvaluesKept; ++k) {
            const double gap = values[std::size_t(k - 1)] - values[std::size_t(k)];
            if (gap > best) {
                second = best;
                best = gap;
                count = k;
            } else {
                second = std::max(second, gap);
            }
        }
        if (best < rule.b)
            count = 1;
        closest = best > 0 ? (best - second) / best : 0;
        break;
    }
    case CountRule::silhouette: {
        double best = -2;
        for (int k = 2; k <= most; ++k)
            if (m.silhouette[std::size_t(k)] > best) {
                best = m.silhouette[std::size_t(k)];
                count = k;
            }
        if (best < rule.a)
            count = 1;
        closest = std::fabs(best - rule.a);
        break;
    }
    case CountRule::cohesion:
        while (count < most && m.cohesion[std::size_t(count + 1)] - m.cohesion[std::size_t(count)] >= rule.a)
            ++count;
        closest = std::fabs(m.cohesion[std::size_t(count + 1)] - m.cohesion[std::size_t(count)] - rule.a);
        break;
    }
    if (margin)
        *margin = closest;
    return count;
}

std::optional<CountRule> parseCountRule(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    static const std::pair<const char *, CountRule::Kind> kinds[] = {{"merges", CountRule::merges},
                                                                     {"eigengap", CountRule::eigengap},
                                                                     {"silhouette", CountRule::silhouette},
                                                                     {"cohesion", CountRule::cohesion}};
    for (const auto &[name, kind] : kinds)
        if (parts.front() == QLatin1String(name))
            return CountRule{kind, parts.value(1).toDouble(), parts.value(2).toDouble()};
    return std::nullopt;
}

// The states of the file last asked for, shared by the methods of one row: encoded once, or read
// from a folder where an earlier run kept them (MURVANE_BENCH_STATES), with the seconds their
// encoding took.
class VoiceStateStore
{
public:
    VoiceStateStore(QString modelFolder, int layers)
        : m_modelFolder(std::move(modelFolder))
        , m_layers(layers)
    {
    }
    // The states and the seconds the encoding took; `fresh` says whether they were encoded now.
    std::shared_ptr<const diarization::VoiceStates> states(const QString &path, const std::vector<float> &samples,
                                                           double &encodeSeconds, bool &fresh)
    {
        const std::lock_guard lock(m_mutex);
        fresh = false;
        if (path != m_path || !m_states) {
            m_path = path;
            const QString kept = keptPath(path);
            auto states = std::make_shared<diarization::VoiceStates>();
            QFile file(kept);
            if (!kept.isEmpty() && file.open(QIODevice::ReadOnly) && file.size() > 12) {
                file.read(reinterpret_cast<char *>(&states->dims), sizeof states->dims);
                file.read(reinterpret_cast<char *>(&m_seconds), sizeof m_seconds);
                states->rows.resize(std::size_t(file.size() - 12) / sizeof(float));
                file.read(reinterpret_cast<char *>(states->rows.data()), qint64(states->rows.size() * sizeof(float)));
            } else {
                const auto began = std::chrono::steady_clock::now();
                *states = diarization::Wav2Vec2VoiceModel::load(m_modelFolder, m_layers)->encode(samples);
                m_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
                fresh = true;
                QFile out(kept);
                if (!kept.isEmpty() && out.open(QIODevice::WriteOnly)) {
                    out.write(reinterpret_cast<const char *>(&states->dims), sizeof states->dims);
                    out.write(reinterpret_cast<const char *>(&m_seconds), sizeof m_seconds);
                    out.write(reinterpret_cast<const char *>(states->rows.data()),
                              qint64(states->rows.size() * sizeof(float)));
                }
            }
            m_states = std::move(states);
        }
        encodeSeconds = m_seconds;
        return m_states;
    }

private:
    QString keptPath(const QString &path) const
    {
        const char *folder = std::getenv("MURVANE_BENCH_STATES");
        if (!folder)
            return {};
        // By the file's content: every run writes the meetings afresh.
        QFile audio(path);
        if (!audio.open(QIODevice::ReadOnly))
            return {};
        QCryptographicHash key(QCryptographicHash::Sha1);
        key.addData(&audio);
        key.addData(QStringLiteral("|%1|%2").arg(m_modelFolder).arg(m_layers).toUtf8());
        QDir().mkpath(QString::fromLocal8Bit(folder));
        return QDir(QString::fromLocal8Bit(folder))
                .filePath(QString::fromLatin1(key.result().toHex()));
    }
    QString m_modelFolder;
    int m_layers;
    std::mutex m_mutex;
    QString m_path;
    std::shared_ptr<const diarization::VoiceStates> m_states;
    double m_seconds = 0;
};

// The diarizer held to the count the learned states choose themselves. The pieces counted are the
// front end's (cut at the speaker changes it finds) or, with `turnPieces`, the classical
// diarizer's turns cut into 1.5 s pieces; the split at that count is the learned states' own or,
// with `classicalSplit`, the cepstra's; with `keepClassical`, the classical diarizer's result stands
// and only the flag is the learned states'. The flag: a second rule (or, with `flagClassical`, the
// classical diarizer) finds another count, or the first rule's count lay within `flagMargin` of its
// threshold.
class OwnCountToolkit final : public ClassicalDiarizerToolkit
{
public:
    struct Options
    {
        CountRule rule;
        std::optional<CountRule> second;
        double flagMargin = 0;
        bool turnPieces = false;
        bool classicalSplit = false;
        bool flagClassical = false;
        bool keepClassical = false;
    };
    struct Last
    {
        int count = 0, secondCount = 0, classicalCount = 0;
        double margin = 0;
        bool flagged = false;
        double addedSeconds = 0; // the encoding's, where the states were shared or kept
        CountMeasures front, turns;
    };

    OwnCountToolkit(std::shared_ptr<VoiceStateStore> store, Options options)
        : m_store(std::move(store))
        , m_options(options)
    {
    }

    [[nodiscard]] std::vector<RawDiarizationSegment> run(const OfflineDiarizerConfig &config,
                                                         const OfflineDiarizerModels &models, const QString &path,
                                                         const CancellationFlag &cancellation) override
    {
        Q_UNUSED(models)
        std::vector<float> samples;
        const diarization::FrameFeatures features = readFrameFeatures(config, path, cancellation, appendingTo(samples));
        Last last;
        bool fresh = false;
        double encodeSeconds = 0;
        const std::shared_ptr<const diarization::VoiceStates> states
                = m_store->states(path, samples, encodeSeconds, fresh);
        last.addedSeconds = fresh ? 0 : encodeSeconds;
        const auto embed = [&](const std::vector<diarization::SpeechPiece> &pieces) {
            return diarization::poolVoiceStates(*states, pieces, diarization::VoicePooling::mean);
        };
        const int shortest = int(std::lround(config.minSegmentDurationForEmbedding * diarization::kFrameRate));
        const auto longEnough = [&](std::vector<diarization::SpeechPiece> pieces) {
            std::erase_if(pieces, [&](const diarization::SpeechPiece &p) { return p.endFrame - p.startFrame < shortest; });
            return pieces;
        };
        const std::vector<diarization::SpeechRegion> regions
                = diarization::detectSpeech(features, {.windowSeconds = config.segmentationWindowLength,
                                                       .stepRatio = config.stepRatio,
                                                       .onset = float(config.onsetThreshold),
                                                       .offset = float(config.offsetThreshold),
                                                       .minSpeechSeconds = config.minSpeechDuration,
                                                       .minSilenceSeconds = config.minSilenceDuration});
        last.front = measureCounts(embed(longEnough(diarization::cutPieces(features, regions))), states->dims);
        const std::vector<RawDiarizationSegment> classical = diarization::diarizeFeatures(features, config);
        std::vector<int> speakerOfPiece;
        QStringList speakers;
        for (const RawDiarizationSegment &segment : classical)
            if (!speakers.contains(segment.speakerLabel))
                speakers.append(segment.speakerLabel);
        last.classicalCount = int(speakers.size());
        last.turns = measureCounts(embed(longEnough(diarization::piecesOfSegments(classical, speakerOfPiece))),
                                   states->dims);
        const CountMeasures &measures = m_options.turnPieces ? last.turns : last.front;
        last.count = countByRule(measures, m_options.rule, &last.margin);
        last.secondCount = m_options.second ? countByRule(measures, *m_options.second) : last.count;
        last.flagged = last.secondCount != last.count || last.margin < m_options.flagMargin
                || (m_options.flagClassical && last.classicalCount != last.count);
        if (m_options.keepClassical) {
            last.flagged = last.classicalCount != last.count;
            const std::lock_guard lock(m_mutex);
            m_last = last;
            return classical;
        }
        OfflineDiarizerConfig counted = config;
        counted.numSpeakers = last.count;
        const diarization::PieceEmbedding learned{embed, states->dims};
        std::vector<RawDiarizationSegment> found = m_options.classicalSplit
                ? diarization::diarizeFeatures(features, counted)
                : diarization::diarizeFeaturesLearned(features, counted, learned);
        const std::lock_guard lock(m_mutex);
        m_last = last;
        return found;
    }

    [[nodiscard]] Last last() const
    {
        const std::lock_guard lock(m_mutex);
        return m_last;
    }

private:
    std::shared_ptr<VoiceStateStore> m_store;
    Options m_options;
    mutable std::mutex m_mutex;
    Last m_last;
};

// One line of a row's measures (both kinds of pieces) for a count fitted outside the bench.
void writeCountMeasures(std::FILE *file, const char *meeting, const char *encoding, int voices,
                        const OwnCountToolkit::Last &last)
{
    std::fprintf(file, "%s\t%s\t%d\t%d", meeting, encoding, voices, last.classicalCount);
    for (const CountMeasures *m : {&last.front, &last.turns}) {
        std::fprintf(file, "\t%d", m->pieces);
        for (int k = 1; k <= kMostCounted; ++k)
            std::fprintf(file, "\t%.5f", m->merge[std::size_t(k)]);
        for (int k = 1; k <= kMostCounted; ++k)
            std::fprintf(file, "\t%d", m->mergedSmaller[std::size_t(k)]);
        for (int k = 1; k <= kMostCounted; ++k)
            std::fprintf(file, "\t%.5f", m->silhouette[std::size_t(k)]);
        for (int k = 1; k <= kMostCounted; ++k)
            std::fprintf(file, "\t%.5f", m->cohesion[std::size_t(k)]);
        for (const auto &values : m->eigen)
            for (double v : values)
                std::fprintf(file, "\t%.5f", v);
    }
    std::fprintf(file, "\n");
    std::fflush(file);
}

// One way of telling the speakers apart, as the bench names it.
struct Method
{
    QString name;
    std::shared_ptr<RecordingToolkit> toolkit;
    std::unique_ptr<DiarizationModelManager> manager;
    std::shared_ptr<WhisperVoiceDiarizerToolkit> voice; // or none for the classical diarizer
    std::shared_ptr<OwnCountToolkit> own; // the learned states' own count, with its own flag
    int rows = 0, rightCount = 0, fewWrongWords = 0, lowDer = 0, right = 0;
    int flaggedWrong = 0, flaggedRight = 0, unflaggedWrong = 0;
    std::vector<double> timePerSecond;
};

// The meeting's AAC copies beside its WAV file: at 44.1 kHz 128 kb/s as the import exports it, and
// at 16 kHz 64 kb/s; their paths in that order, nothing when ffmpeg fails.
std::optional<std::pair<QString, QString>> writeAacCopies(const Meeting &meeting)
{
    const QString here = QFileInfo(meeting.path).absolutePath();
    const QString exported = QDir(here).filePath(QStringLiteral("encoded-44k-128k.m4a"));
    const QString low = QDir(here).filePath(QStringLiteral("encoded-16k-64k.m4a"));
    if (!test::writeExportedAac(meeting.path, exported)
        || !ffmpeg({"-i", meeting.path, "-ar", "16000", "-c:a", "aac", "-b:a", "64k", low}))
        return std::nullopt;
    return std::pair{exported, low};
}

// Every meeting in every encoding (the WAV file, AAC at 44.1 kHz 128 kb/s as the import exports
// it, AAC at 16 kHz 64 kb/s), diarized by every method with the import's settings and no count.
int runTable(const std::vector<Meeting> &meetings, std::vector<Method> &methods, const QString &folder)
{
    std::printf("%-44s | %-8s | %-30s | found, DER, wrong words, flag (quality), seconds\n", "meeting", "voices",
                "encoding");
    // MURVANE_BENCH_COUNTS names a file to list each row's count measures in (the first own-count
    // method's; every such method measures the same).
    const char *countMeasuresPath = std::getenv("MURVANE_BENCH_COUNTS");
    std::FILE *countMeasures = countMeasuresPath ? std::fopen(countMeasuresPath, "w") : nullptr;
    const auto firstOwnMethod = std::find_if(methods.begin(), methods.end(), [](const Method &m) { return bool(m.own); });
    const Method *firstOwn = firstOwnMethod == methods.end() ? nullptr : &*firstOwnMethod;
    for (const Meeting &meeting : meetings) {
        const QString here = QFileInfo(meeting.path).absolutePath();
        const auto copies = writeAacCopies(meeting);
        if (!copies)
            return 1;
        const auto &[exported, low] = *copies;
        const double seconds = meeting.reference.isEmpty() ? 1 : meeting.reference.back().endTime + 0.5;
        const std::pair<const char *, QString> encodings[] = {
                {"WAV 44.1 kHz", meeting.path}, {"AAC 44.1 kHz 128 kb/s", exported}, {"AAC 16 kHz 64 kb/s", low}};
        for (const auto &[encoding, path] : encodings) {
            for (Method &method : methods) {
                const auto began = std::chrono::steady_clock::now();
                Outcome o = diarizeAlone(*method.manager, *method.toolkit, path, meeting);
                double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
                std::optional<OwnCountToolkit::Last> own;
                if (method.own) {
                    // Its own flag, and the encoding's time where another method's run encoded the file.
                    own = method.own->last();
                    o.flagged = own->flagged;
                    took += own->addedSeconds;
                    if (countMeasures && &method == firstOwn)
                        writeCountMeasures(countMeasures, meeting.name, encoding, meeting.voices, *own);
                }
                const double wrongWords = wrongWordShare(meeting, turnsOf(method.toolkit->last));
                const bool countRight = o.found == meeting.voices;
                const bool rowRight = countRight && wrongWords < 3;
                ++method.rows;
                method.rightCount += countRight;
                method.fewWrongWords += wrongWords < 3;
                method.lowDer += o.der < 5;
                method.right += rowRight;
                method.flaggedWrong += o.flagged && !rowRight;
                method.flaggedRight += o.flagged && rowRight;
                method.unflaggedWrong += !o.flagged && !rowRight;
                method.timePerSecond.push_back(took / seconds);
                QString checked;
                if (!method.voice && std::getenv("MURVANE_BENCH_PERTURB")) {
                    // The same audio low-passed: does the count hold?
                    for (const char *cutoff : {"6000", "4000"}) {
                        const QString lowPassed = QDir(here).filePath(QStringLiteral("lowpassed.wav"));
                        ffmpeg({"-i", path, "-af", QStringLiteral("lowpass=f=%1").arg(QLatin1String(cutoff)), "-ar",
                                "16000", lowPassed});
                        const Outcome p = diarizeAlone(*method.manager, *method.toolkit, lowPassed, meeting);
                        checked += QStringLiteral(", low-passed at %1 Hz: %2 (%3)")
                                           .arg(QLatin1String(cutoff))
                                           .arg(p.found)
                                           .arg(p.quality, 0, 'f', 2);
                    }
                }
                if (own)
                    checked = QStringLiteral(", own count %1 (second rule %2, margin %3; classical %4)")
                                      .arg(own->count)
                                      .arg(own->secondCount)
                                      .arg(own->margin, 0, 'f', 3)
                                      .arg(own->classicalCount);
                if (method.voice) {
                    const WhisperVoiceDiarizerToolkit::Check check = method.voice->lastCheck();
                    checked = QStringLiteral(", voices disagree %1 at %2, %3 at %4")
                                      .arg(check.disagreement, 0, 'f', 3)
                                      .arg(check.found)
                                      .arg(check.disagreementAbove, 0, 'f', 3)
                                      .arg(check.found + 1);
                }
                const QString row = QStringLiteral("%1, %2").arg(QString::fromLatin1(encoding), method.name);
                std::printf("%-44s | %-8d | %-30s | %d, %5.2f %%, %5.1f %%, %-3s (%.2f), %.2f s%s%s\n", meeting.name,
                            meeting.voices, qPrintable(row),
                            o.found, o.der, wrongWords, o.flagged ? "yes" : "no", o.quality, took, qPrintable(checked),
                            rowRight == !o.flagged ? "" : "  <- flag wrong");
            }
        }
    }
    Q_UNUSED(folder)
    if (countMeasures)
        std::fclose(countMeasures);
    for (Method &method : methods) {
        const int flagged = method.flaggedWrong + method.flaggedRight;
        const int wrongRows = method.flaggedWrong + method.unflaggedWrong;
        const double precision = flagged ? 100.0 * method.flaggedWrong / flagged : 100.0;
        const double recall = wrongRows ? 100.0 * method.flaggedWrong / wrongRows : 100.0;
        std::sort(method.timePerSecond.begin(), method.timePerSecond.end());
        std::printf("%s: %d rows; count right %d, wrong words under 3 %% %d, DER under 5 %% %d; flag precision %.0f %% "
                    "(%d of %d flags on a wrong row), recall %.0f %% (%d of %d wrong rows flagged); time per second of "
                    "audio, median %.3f s, worst %.3f s\n",
                    qPrintable(method.name), method.rows, method.rightCount, method.fewWrongWords, method.lowDer,
                    precision, method.flaggedWrong, flagged, recall, method.flaggedWrong, wrongRows,
                    method.timePerSecond[method.timePerSecond.size() / 2], method.timePerSecond.back());
    }
    // The goals are the program's: its diarizer is the classical one (the first method).
    const Method &program = methods.front();
    bench::verdict(program.rightCount == program.rows, "right speaker count on every meeting and encoding",
                   "%d of %d (%s)", program.rightCount, program.rows, qPrintable(program.name));
    bench::verdict(program.fewWrongWords == program.rows, "wrong-speaker words under 3 % on every meeting and encoding",
                   "%d of %d (%s)", program.fewWrongWords, program.rows, qPrintable(program.name));
    bench::verdict(program.flaggedRight == 0 && program.unflaggedWrong == 0,
                   "low-confidence flag raised exactly on the wrong rows",
                   "%d wrong rows flagged, %d right rows flagged, %d wrong rows unflagged (%s)", program.flaggedWrong,
                   program.flaggedRight, program.unflaggedWrong, qPrintable(program.name));
    return 0;
}


// How well an embedding tells the voices apart, apart from the diarizer around it: the reference
// turns cut into pieces of 1.5 s (a shorter rest joins the piece before it), embedded, clustered at
// the true count (the share of pieces, by length, on a voice other than their cluster's, each
// cluster standing for one voice, one to one) and counted by the eigengap between 2 and 6.
struct Separation
{
    double wrongShare = 0; // percent
    int counted = 0;
    double oracleWrong = 0; // percent, each piece to the nearer voice centroid
};

std::vector<diarization::SpeechPiece> referencePieces(const Meeting &meeting, std::vector<int> &voiceOfPiece)
{
    std::vector<RawDiarizationSegment> turns;
    for (const DiarizationSegment &turn : meeting.reference)
        turns.push_back({turn.speakerId, float(turn.startTime), float(turn.endTime), 1.0f});
    return diarization::piecesOfSegments(turns, voiceOfPiece);
}

Separation separation(const std::vector<float> &embeddings, int dims,
                      const std::vector<diarization::SpeechPiece> &pieces, const std::vector<int> &voiceOfPiece,
                      int voices)
{
    Separation result;
    std::vector<int> labels
            = diarization::clusterEmbeddings(embeddings, dims, {.threshold = 2.0f, .exactSpeakers = voices});
    diarization::refineAssignments(embeddings, dims, labels, 10);
    // The oracle: each piece to the nearer of the voices' own centroids (the piece itself left out).
    result.oracleWrong = 100.0 * diarization::voiceDisagreement(embeddings, dims, pieces, voiceOfPiece);
    std::map<std::pair<int, int>, double> overlap;
    double total = 0;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const double length = pieces[p].endFrame - pieces[p].startFrame;
        overlap[{labels[p], voiceOfPiece[p]}] += length;
        total += length;
    }
    std::vector<std::pair<double, std::pair<int, int>>> ranked;
    for (const auto &[pair, length] : overlap)
        ranked.push_back({length, pair});
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::set<int> clusters, taken;
    double right = 0;
    for (const auto &[length, pair] : ranked) {
        if (clusters.count(pair.first) || taken.count(pair.second))
            continue;
        clusters.insert(pair.first);
        taken.insert(pair.second);
        right += length;
    }
    result.wrongShare = total > 0 ? 100.0 * (1.0 - right / total) : 0;
    result.counted = diarization::chooseSpeakerCount(embeddings, dims, 2, 6).speakers;
    return result;
}

// Every layer of each model, both poolings, against the classical embedding of the same pieces,
// on each meeting's WAV file and its AAC copies at 44.1 kHz 128 kb/s and 16 kHz 64 kb/s.
int runLayers(const std::vector<Meeting> &meetings, const QStringList &modelFolders)
{
    struct Tally
    {
        int rows = 0, clean = 0, counted = 0, countable = 0, oracleClean = 0;
        double wrongSum = 0, worst = 0, oracleSum = 0;
    };
    std::map<std::string, Tally> tallies;
    std::vector<std::string> order;
    const auto tally = [&](const std::string &name, const Separation &s, const Meeting &meeting) {
        if (!tallies.count(name))
            order.push_back(name);
        Tally &t = tallies[name];
        ++t.rows;
        t.clean += s.wrongShare < 3;
        t.wrongSum += s.wrongShare;
        t.worst = std::max(t.worst, s.wrongShare);
        t.oracleClean += s.oracleWrong < 3;
        t.oracleSum += s.oracleWrong;
        if (meeting.voices >= 2) {
            ++t.countable;
            t.counted += s.counted == meeting.voices;
        }
    };
    // MURVANE_BENCH_PIECES names a file to list the pieces in.
    const char *pieceListPath = std::getenv("MURVANE_BENCH_PIECES");
    std::FILE *pieceList = pieceListPath ? std::fopen(pieceListPath, "w") : nullptr;
    // A folder named <wav2vec 2.0 checkpoint>@<layers> is run to that depth (mean pooling); any
    // other folder is a Whisper checkpoint, run layer by layer.
    std::vector<std::shared_ptr<const whisper::WhisperModel>> models;
    std::vector<std::pair<QString, std::shared_ptr<const diarization::Wav2Vec2VoiceModel>>> wav2vec2;
    QStringList whisperFolders;
    for (const QString &modelFolder : modelFolders) {
        if (modelFolder.contains(QLatin1Char('@'))) {
            const int layers = modelFolder.section(QLatin1Char('@'), 1).toInt();
            wav2vec2.push_back({QStringLiteral("wav2vec2@%1").arg(layers),
                                diarization::Wav2Vec2VoiceModel::load(modelFolder.section(QLatin1Char('@'), 0, 0),
                                                                      layers)});
        } else {
            models.push_back(whisper::WhisperModel::load(modelFolder));
            whisperFolders.append(modelFolder);
        }
    }
    for (const Meeting &meeting : meetings) {
        if (meeting.voices < 2)
            continue;
        const auto copies = writeAacCopies(meeting);
        if (!copies)
            return 1;
        const auto &[exported, low] = *copies;
        std::vector<int> voiceOfPiece;
        const std::vector<diarization::SpeechPiece> pieces = referencePieces(meeting, voiceOfPiece);
        const std::pair<const char *, QString> encodings[] = {{"WAV", meeting.path}, {"44k", exported}, {"16k", low}};
        for (const auto &[encoding, path] : encodings) {
            const std::vector<float> samples = readMonoAudioFile(path, 16000).samples;
            const diarization::FrameFeatures features
                    = diarization::computeFrameFeatures(samples.data(), samples.size());
            const Separation classical = separation(diarization::embedPieces(features, pieces),
                                                    diarization::kEmbeddingDims, pieces, voiceOfPiece, meeting.voices);
            std::printf("%-44s | %-5s | classical %.1f/%.1f %% (%d)", meeting.name, encoding, classical.wrongShare,
                        classical.oracleWrong, classical.counted);
            tally("classical", classical, meeting);
            if (pieceList) {
                // The same pieces for an embedding measured outside the program: meeting, encoding,
                // file, the classical figures, then each piece's first and last frame and voice.
                std::fprintf(pieceList, "%s\t%s\t%s\t%.2f\t%.2f", meeting.name, encoding, qPrintable(path),
                             classical.wrongShare, classical.oracleWrong);
                for (std::size_t p = 0; p < pieces.size(); ++p)
                    std::fprintf(pieceList, "\t%d %d %d", pieces[p].startFrame, pieces[p].endFrame, voiceOfPiece[p]);
                std::fprintf(pieceList, "\n");
            }
            for (const auto &[name, encoder] : wav2vec2) {
                const diarization::VoiceStates states = encoder->encode(samples);
                const std::vector<float> pooled
                        = diarization::poolVoiceStates(states, pieces, diarization::VoicePooling::mean);
                const Separation s = separation(pooled, states.dims, pieces, voiceOfPiece, meeting.voices);
                std::printf(" | %s %.1f/%.1f %% (%d)", qPrintable(name), s.wrongShare, s.oracleWrong, s.counted);
                tally(name.toStdString(), s, meeting);
            }
            for (std::size_t m = 0; m < models.size(); ++m) {
                for (int layer = 1; layer <= models[m]->config().encoderLayers; ++layer) {
                    const diarization::VoiceStates states = diarization::encodeVoiceStates(*models[m], samples, layer);
                    for (const auto pooling :
                         {diarization::VoicePooling::mean, diarization::VoicePooling::meanAndSpread}) {
                        const Separation s = separation(diarization::poolVoiceStates(states, pieces, pooling),
                                                        diarization::pooledDims(states, pooling), pieces, voiceOfPiece,
                                                        meeting.voices);
                        const std::string name = QStringLiteral("%1@%2%3")
                                                         .arg(QFileInfo(whisperFolders[int(m)]).fileName())
                                                         .arg(layer)
                                                         .arg(pooling == diarization::VoicePooling::mean ? ":mean" : "")
                                                         .toStdString();
                        std::printf(" | %s %.1f/%.1f %% (%d)", name.c_str(), s.wrongShare, s.oracleWrong, s.counted);
                        tally(name, s, meeting);
                    }
                }
            }
            std::printf("\n");
        }
    }
    if (pieceList)
        std::fclose(pieceList);
    std::printf("\n%-24s | rows | clustered: under 3 %% wrong, mean, worst | nearest voice centroid: under 3 %%, mean | "
                "eigengap count right\n",
                "embedding");
    for (const std::string &name : order) {
        const Tally &t = tallies[name];
        std::printf("%-24s | %4d | %4d, %5.1f %%, %5.1f %% | %4d, %5.1f %% | %d of %d\n", name.c_str(), t.rows, t.clean,
                    t.wrongSum / std::max(1, t.rows), t.worst, t.oracleClean, t.oracleSum / std::max(1, t.rows),
                    t.counted, t.countable);
    }
    return 0;
}

} // namespace


// --- meetings of neural voices -------------------------------------------------------------------

// The classical front end's file reading, for the encoder's stages.
class FrontEnd : public ClassicalDiarizerToolkit
{
public:
    static diarization::FrameFeatures read(const OfflineDiarizerConfig &config, const QString &path,
                                           std::vector<float> &samples)
    {
        return readFrameFeatures(config, path, {}, appendingTo(samples));
    }
};

// A Piper voice as the hub serves it, or a copy of it shifted in pitch (cents) and pace by sox.
struct NeuralVoice
{
    const char *name;
    const char *piper;
    int cents;
    double tempo;
};

constexpr NeuralVoice kNeuralVoices[] = {
        {"ljspeech", "en_US-ljspeech-medium", 0, 1.0},
        {"john", "en_US-john-medium", 0, 1.0},
        {"cori", "en_GB-cori-high", 0, 1.0},
        {"ljspeech-low-slow", "en_US-ljspeech-medium", -300, 0.92},
        {"john-high-fast", "en_US-john-medium", 250, 1.08},
        {"cori-low", "en_GB-cori-high", -250, 1.04},
};
enum NeuralVoiceIndex { ljspeech, john, cori, ljspeechLowSlow, johnHighFast, coriLow };

const QStringList kBackchannels = {"Right.", "Yes, I see.", "Okay.", "Sure.", "Mm-hm, go on.", "Exactly.",
                                   "I agree.", "Good point."};

// Every line any meeting speaks, in one list: the meeting's sentences, the short lines, the memo's
// sentences and the backchannels.
QStringList neuralLines()
{
    return test::kMeetingSentences + test::kShortLines + test::kMemoSentences + kBackchannels;
}

struct NeuralMeeting
{
    Meeting meeting;
    bool fitted; // in the half the thresholds are fitted on
};

// The lines of one voice, 16 kHz, trimmed: spoken by Piper once into <folder>/lines/<piper voice>,
// shifted by sox into <folder>/shifted/<voice>; both kept for later runs.
std::optional<std::vector<std::vector<float>>> neuralVoiceLines(const QString &folder, const NeuralVoice &voice)
{
    const QDir root(folder);
    const QString spoken = root.filePath(QStringLiteral("lines/") + QString::fromLatin1(voice.piper));
    const QString linesFile = root.filePath(QStringLiteral("lines.txt"));
    {
        QFile file(linesFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return std::nullopt;
        file.write(neuralLines().join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    const QString script = QDir(QStringLiteral(MURVANE_SOURCE_DIR)).filePath(QStringLiteral("bench/piper-lines.py"));
    if (!tool(QStringLiteral("python3"), {script, root.filePath(QStringLiteral("voices")), QString::fromLatin1(voice.piper),
                                          linesFile, spoken}))
        return std::nullopt;
    const QString shifted = root.filePath(QStringLiteral("shifted/") + QString::fromLatin1(voice.name));
    QDir().mkpath(shifted);
    std::vector<std::vector<float>> lines;
    for (qsizetype i = 0; i < neuralLines().size(); ++i) {
        const QString name = QStringLiteral("line-%1.wav").arg(i, 3, 10, QLatin1Char('0'));
        const QString target = QDir(shifted).filePath(name);
        if (!QFileInfo::exists(target)) {
            // Trimmed at both ends, shifted, at 16 kHz (without dither, so every run is the same).
            QStringList effects{"silence", "1", "0.02", "0.3%", "reverse", "silence", "1", "0.02", "0.3%", "reverse"};
            if (voice.cents != 0)
                effects << "pitch" << QString::number(voice.cents);
            if (voice.tempo != 1.0)
                effects << "tempo" << "-s" << QString::number(voice.tempo);
            effects << "rate" << "16000";
            if (!tool(QStringLiteral("sox"), QStringList{"--no-dither", QDir(spoken).filePath(name), target} + effects))
                return std::nullopt;
        }
        lines.push_back(readMonoAudioFile(target, 16000).samples);
    }
    return lines;
}

// Real people, from pocketsphinx-testdata (BSD-2): a reader of card numbers, an audiobook's
// reader and the short commands of another speaker, each clip a turn; held out, since nothing
// was fitted on them. Words counted at 2.5 a second.
void addTestdataPeople(const QString &folder, std::vector<NeuralMeeting> &meetings)
{
    const QString data = QStringLiteral("/usr/share/pocketsphinx/test/data/");
    std::vector<std::vector<float>> cards, audiobook, commands;
    for (int i = 1; i <= 5; ++i)
        if (auto clip = test::readClip(data + QStringLiteral("cards/%1.wav").arg(i, 3, 10, QLatin1Char('0'))))
            cards.push_back(std::move(*clip));
    for (const char *name : {"0870", "0880", "0890", "0920", "0930"})
        if (auto clip = test::readClip(data + QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-%1.wav")
                                                      .arg(QLatin1String(name))))
            audiobook.push_back(std::move(*clip));
    for (const char *name : {"goforward.raw", "numbers.raw", "something.raw"})
        if (auto clip = test::readClip(data + QLatin1String(name)))
            commands.push_back(std::move(*clip));
    if (cards.empty() || audiobook.empty() || commands.empty()) {
        std::fprintf(stderr, "pocketsphinx-testdata is not installed: no rows of its people\n");
        return;
    }
    // Turn i is person order[i % order.size()]'s next clip (people in turn without an order), their
    // clips taken round and round.
    const auto addReal = [&](const char *name, const char *subfolder,
                             const std::vector<std::pair<const char *, const std::vector<std::vector<float>> *>> &people,
                             int turns, double pause = 0.6, const std::vector<int> &order = {}) {
        const QString here = QDir(folder).filePath(QStringLiteral("meetings/") + QString::fromLatin1(subfolder));
        QDir().mkpath(here);
        QList<test::ConversationTurn> spoken;
        std::vector<int> words;
        std::vector<std::size_t> next(people.size(), 0);
        for (int i = 0; i < turns; ++i) {
            const std::size_t who = order.empty() ? std::size_t(i) % people.size() : std::size_t(order[std::size_t(i) % order.size()]);
            const auto &[person, clips] = people[who];
            const std::vector<float> &clip = (*clips)[next[who]++ % clips->size()];
            spoken.append({QString::fromLatin1(person), clip});
            words.push_back(std::max(1, int(std::lround(2.5 * double(clip.size()) / 16000))));
        }
        const test::Conversation made
                = test::joinTurns(spoken, QDir(here).filePath(QStringLiteral("speech-16k.wav")), pause);
        const QString wav = QDir(here).filePath(QStringLiteral("meeting.wav"));
        if (!test::writeUserWav(made.path, wav))
            return;
        meetings.push_back({{name, int(people.size()), wav, made.reference, words}, false});
    };
    addReal("real people: one reader", "real-reader", {{"cards", &cards}}, 5);
    addReal("real people: one audiobook reader", "real-audiobook", {{"audiobook", &audiobook}}, 5);
    addReal("real people: a reader and another speaker", "real-two", {{"cards", &cards}, {"commands", &commands}}, 8);
    addReal("real people: two readers", "real-readers", {{"cards", &cards}, {"audiobook", &audiobook}}, 10);
    addReal("real people: three", "real-three", {{"cards", &cards}, {"audiobook", &audiobook}, {"commands", &commands}}, 12);
    // The voice of alsa-utils' channel names (eight names of about a second): a person who only
    // answers briefly between another's long turns, and the third of three people of uneven shares.
    std::vector<std::vector<float>> channels;
    for (const char *name : {"Front_Center", "Front_Left", "Front_Right", "Rear_Center", "Rear_Left", "Rear_Right",
                             "Side_Left", "Side_Right"})
        if (auto clip = test::readClip(QStringLiteral("/usr/share/sounds/alsa/%1.wav").arg(QLatin1String(name))))
            channels.push_back(std::move(*clip));
    // Turns of about a second: each person's speech cut into pieces of 1 s.
    const auto inSeconds = [](const std::vector<std::vector<float>> &clips) {
        std::vector<float> all;
        for (const std::vector<float> &clip : clips)
            all.insert(all.end(), clip.begin(), clip.end());
        std::vector<std::vector<float>> pieces;
        for (std::size_t at = 0; at + 8000 < all.size(); at += 16000)
            pieces.emplace_back(all.begin() + std::ptrdiff_t(at), all.begin() + std::ptrdiff_t(std::min(all.size(), at + 16000)));
        return pieces;
    };
    const std::vector<std::vector<float>> audiobookSeconds = inSeconds(audiobook), commandSeconds = inSeconds(commands),
                                          cardSeconds = inSeconds(cards);
    addReal("real people: two, turns of about a second", "real-two-seconds",
            {{"audiobook", &audiobookSeconds}, {"commands", &commandSeconds}}, 16, 0.3);
    addReal("real people: three, turns of about a second", "real-three-seconds",
            {{"cards", &cardSeconds}, {"audiobook", &audiobookSeconds}, {"commands", &commandSeconds}},
            24, 0.3, test::wanderingOrder(24, 3, 9));
    if (channels.empty()) {
        std::fprintf(stderr, "alsa-utils' sounds are not installed: no rows of brief answers by real people\n");
        return;
    }
    addReal("real people: a person who only answers briefly", "real-answers", {{"audiobook", &audiobook}, {"channels", &channels}},
            15, 0.3, {0, 1, 1});
    addReal("real people: three of uneven shares", "real-uneven",
            {{"audiobook", &audiobook}, {"commands", &commandSeconds}, {"channels", &channels}}, 16, 0.3, {0, 1, 0, 2});
}

// One turn of a meeting of words: `words` of one person's, said 0.15 s apart.
struct WordTurn
{
    QString person;
    int words = 1;
};

// Turn after turn, `pause` seconds between turns, each person's words taken round and round from
// `voices`; each word a reference turn of its own (a pause inside a turn is under the scoring's
// collar), written as a meeting in <folder>/meetings/<subfolder>. False when a person has no words.
bool addWordMeeting(std::vector<NeuralMeeting> &meetings, const QString &folder, const char *name,
                    const char *subfolder, bool fitted, const std::vector<WordTurn> &turns, double pause,
                    const std::map<QString, std::vector<std::vector<float>>> &voices)
{
    constexpr int kRate = 16000;
    const QString here = QDir(folder).filePath(QStringLiteral("meetings/") + QString::fromLatin1(subfolder));
    QDir().mkpath(here);
    std::map<QString, std::size_t> next;
    std::vector<float> all(std::size_t(pause * kRate / 2), 0.0f);
    QList<DiarizationSegment> reference;
    QStringList people;
    for (const WordTurn &turn : turns) {
        const auto clips = voices.find(turn.person);
        if (clips == voices.end() || clips->second.empty()) {
            std::fprintf(stderr, "no words of %s for \"%s\"\n", qUtf8Printable(turn.person), name);
            return false;
        }
        if (!people.contains(turn.person))
            people.append(turn.person);
        for (int w = 0; w < turn.words; ++w) {
            if (w > 0)
                all.resize(all.size() + std::size_t(0.15 * kRate), 0.0f);
            const std::vector<float> &clip = clips->second[next[turn.person]++ % clips->second.size()];
            const double start = double(all.size()) / kRate;
            all.insert(all.end(), clip.begin(), clip.end());
            reference.append({turn.person, start, double(all.size()) / kRate});
        }
        all.resize(all.size() + std::size_t(pause * kRate), 0.0f);
    }
    // The faint noise floor of joinTurns (the same draw every run).
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.0005f);
    for (float &sample : all)
        sample += noise(random);
    const QString source = QDir(here).filePath(QStringLiteral("speech-16k.wav"));
    test::writeWav16(source, all, kRate);
    const QString wav = QDir(here).filePath(QStringLiteral("meeting.wav"));
    if (!test::writeUserWav(source, wav))
        return false;
    meetings.push_back({{name, int(people.size()), wav, reference, std::vector<int>(std::size_t(reference.size()), 1)},
                        fitted});
    return true;
}

// The meetings of ktuberling-data's readers, in the shapes that break diarizers: turns of about a
// second with 0.3 s pauses (two people and three), a person heard only in backchannels and short
// answers between another's long turns, three people of uneven shares, two people in turns of a
// few words, and a memo. The fitted half and the held-out half have no voice in common.
void addKtuberlingPeople(const QString &folder, std::vector<NeuralMeeting> &meetings)
{
    struct Half
    {
        bool fitted;
        const char *names[6]; // of the six meetings, in the order they are made below
        const char *pairA, *pairB; // two people in ~1 s turns
        const char *three[3]; // three people in ~1 s turns
        const char *talker, *answerer; // long turns, and only answers
        const char *uneven[3]; // most, less, least
        const char *fewA, *fewB; // turns of a few words
        const char *memo;
    };
    // Fitted: the English, German and Finnish readers, French's main reader, Danish's later two,
    // Ukrainian's second. Held out: the Lithuanian, Dutch and Serbian readers, Ukrainian's main one,
    // French's other two, Danish's first (see the table for who reads what).
    const Half halves[] = {
            {true,
             {"read words: two people, turns of about a second", "read words: three people, turns of about a second",
              "read words: a person heard only in short answers", "read words: three people of uneven shares",
              "read words: two people, turns of a few words", "read words: one person's memo"},
             "en-1", "de-1", {"fr-1", "da-3", "uk-2"}, "de-1", "fi-1", {"da-2", "en-1", "da-3"}, "fr-1",
             "da-2", "uk-2"},
            {false,
             {"read words: two people, turns of about a second, others",
              "read words: three people, turns of about a second, others",
              "read words: a person heard only in short answers, others",
              "read words: three people of uneven shares, others", "read words: two people, turns of a few words, others",
              "read words: one person's memo, another"},
             "lt-1", "da-1", {"uk-1", "fr-2", "da-1"}, "lt-1", "sr-1", {"uk-1", "fr-3", "nl-1"},
             "fr-2", "fr-3", "lt-1"},
    };
    std::set<QString> wanted;
    for (const Half &h : halves)
        for (const char *v : {h.pairA, h.pairB, h.three[0], h.three[1], h.three[2], h.talker, h.answerer, h.uneven[0],
                              h.uneven[1], h.uneven[2], h.fewA, h.fewB, h.memo})
            wanted.insert(QString::fromLatin1(v));
    const std::map<QString, std::vector<std::vector<float>>> voices = test::ktuberlingVoices(wanted);
    if (voices.size() != wanted.size()) {
        std::fprintf(stderr, "ktuberling-data is not installed (or bench/ktuberling-voices.tsv is missing): no rows of "
                             "its readers\n");
        return;
    }
    for (const Half &h : halves) {
        const QString a = QString::fromLatin1(h.pairA), b = QString::fromLatin1(h.pairB);
        std::vector<WordTurn> pair, three, answers, uneven, few, memo;
        for (int i = 0; i < 24; ++i)
            pair.push_back({i % 2 ? b : a, 1});
        for (const int who : test::wanderingOrder(30, 3, h.fitted ? 11 : 13))
            three.push_back({QString::fromLatin1(h.three[who]), 1});
        // Five words of one person, a word of the other: backchannels and short answers.
        for (int i = 0; i < 10; ++i) {
            answers.push_back({QString::fromLatin1(h.talker), 5});
            answers.push_back({QString::fromLatin1(h.answerer), 1});
        }
        // Four words at a time, two, two: half the turns the first person's, a third the second's.
        const int unevenOrder[] = {0, 1, 0, 2, 0, 1};
        const int unevenWords[] = {4, 2, 2};
        for (int i = 0; i < 18; ++i)
            uneven.push_back({QString::fromLatin1(h.uneven[unevenOrder[i % 6]]), unevenWords[unevenOrder[i % 6]]});
        for (int i = 0; i < 12; ++i)
            few.push_back({QString::fromLatin1(i % 2 ? h.fewB : h.fewA), 3 + i % 2});
        for (int i = 0; i < 8; ++i)
            memo.push_back({QString::fromLatin1(h.memo), 4});
        const QString tag = QString::fromLatin1(h.fitted ? "a" : "b");
        int made = 0;
        const auto add = [&](const char *subfolder, const std::vector<WordTurn> &turns, double pause) {
            const QByteArray sub = (QStringLiteral("kt-%1-%2").arg(QLatin1String(subfolder), tag)).toLatin1();
            return addWordMeeting(meetings, folder, h.names[made++], sub.constData(), h.fitted, turns, pause, voices);
        };
        (void)(add("two-seconds", pair, 0.3) && add("three-seconds", three, 0.3) && add("answers", answers, 0.3)
               && add("uneven", uneven, 0.3) && add("few", few, 0.5) && add("memo", memo, 0.6));
    }
}

// `samples` heard in a room whose sound dies away by 60 dB in `rt60` seconds: the direct sound and
// a tail of decaying noise (the same draw every run) as loud as it, from 5 ms after it.
std::vector<float> inRoom(const std::vector<float> &samples, double rt60)
{
    constexpr int kRate = 16000;
    const std::size_t tailStart = kRate / 200, taps = std::size_t(1.3 * rt60 * kRate);
    std::mt19937 random(23);
    std::normal_distribution<double> white(0.0, 1.0);
    std::vector<float> response(taps, 0.0f);
    response[0] = 1.0f;
    double energy = 0;
    for (std::size_t i = tailStart; i < taps; ++i) {
        // 60 dB of amplitude over rt60: 10^(-3 t / rt60).
        const double value = white(random) * std::pow(10.0, -3.0 * double(i) / kRate / rt60);
        response[i] = float(value);
        energy += value * value;
    }
    const float scale = float(1.0 / std::sqrt(std::max(1e-12, energy)));
    for (std::size_t i = tailStart; i < taps; ++i)
        response[i] *= scale;
    std::vector<float> wet(samples.size(), 0.0f);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] == 0.0f)
            continue;
        const std::size_t n = std::min(taps, samples.size() - i);
        const float x = samples[i];
        for (std::size_t k = 0; k < n; ++k)
            wet[i + k] += x * response[k];
    }
    return wet;
}

// Meetings of people who speak for several seconds at a time, in a room: each turn ktuberling-data's
// words of one reader one after another, 0.1 s apart, until it lasts 2.5 s or more, 0.2-0.8 s
// between turns (drawn, the same every run); two people and three, each under pink noise 25 and
// 10 dB below the speech, and one person's memo at 25 dB, in a room of RT60 0.45 s. The fitted half
// and the held-out half are read by voices of the recorded halves above.
void addSeveralSecondsPeople(const QString &folder, std::vector<NeuralMeeting> &meetings)
{
    struct Half
    {
        bool fitted;
        const char *names[5];
        const char *pair[2];
        const char *three[3];
        const char *memo;
    };
    const Half halves[] = {
            {true,
             {"several seconds: two people, 25 dB", "several seconds: two people, 10 dB",
              "several seconds: three people, 25 dB", "several seconds: three people, 10 dB",
              "several seconds: one person's memo, 25 dB"},
             {"en-1", "de-1"},
             {"fr-1", "da-2", "uk-2"},
             "en-1"},
            {false,
             {"several seconds: two people, 25 dB, others", "several seconds: two people, 10 dB, others",
              "several seconds: three people, 25 dB, others", "several seconds: three people, 10 dB, others",
              "several seconds: one person's memo, 25 dB, another"},
             {"lt-1", "uk-1"},
             {"da-1", "fr-2", "fr-3"},
             "lt-1"},
    };
    std::set<QString> wanted;
    for (const Half &h : halves)
        for (const char *v : {h.pair[0], h.pair[1], h.three[0], h.three[1], h.three[2], h.memo})
            wanted.insert(QString::fromLatin1(v));
    const std::map<QString, std::vector<std::vector<float>>> voices = test::ktuberlingVoices(wanted);
    if (voices.size() != wanted.size()) {
        std::fprintf(stderr, "ktuberling-data is not installed: no rows of people speaking for several seconds\n");
        return;
    }
    constexpr int kRate = 16000;
    for (const Half &h : halves) {
        const auto make = [&](const char *name, const char *subfolder, const std::vector<int> &order,
                              const std::vector<const char *> &people, double snrDb, unsigned seed) {
            const QString here = QDir(folder).filePath(QStringLiteral("meetings/") + QString::fromLatin1(subfolder));
            QDir().mkpath(here);
            std::mt19937 random(seed);
            std::uniform_real_distribution<double> between(0.2, 0.8);
            std::map<QString, std::size_t> next;
            std::vector<float> all(std::size_t(0.3 * kRate), 0.0f);
            // Each turn a reference turn of its own: the 0.1 s between its words are the reader's.
            QList<DiarizationSegment> reference;
            std::vector<int> words;
            for (std::size_t t = 0; t < order.size(); ++t) {
                const QString person = QString::fromLatin1(people[std::size_t(order[t])]);
                const std::vector<std::vector<float>> &clips = voices.at(person);
                const std::size_t turnStart = all.size();
                int said = 0;
                for (bool first = true; first || all.size() - turnStart < std::size_t(2.5 * kRate); first = false) {
                    if (!first)
                        all.resize(all.size() + std::size_t(0.1 * kRate), 0.0f);
                    const std::vector<float> &clip = clips[next[person]++ % clips.size()];
                    all.insert(all.end(), clip.begin(), clip.end());
                    ++said;
                }
                reference.append({person, double(turnStart) / kRate, double(all.size()) / kRate});
                words.push_back(said);
                all.resize(all.size() + std::size_t(between(random) * kRate), 0.0f);
            }
            all.resize(all.size() + std::size_t(0.5 * kRate), 0.0f);
            std::vector<float> heard = inRoom(all, 0.45);
            test::addPinkNoise(heard, reference, snrDb);
            const QString source = QDir(here).filePath(QStringLiteral("speech-16k.wav"));
            test::writeWav16(source, heard, kRate);
            const QString wav = QDir(here).filePath(QStringLiteral("meeting.wav"));
            if (!test::writeUserWav(source, wav))
                return;
            std::set<int> distinct(order.begin(), order.end());
            meetings.push_back({{name, int(distinct.size()), wav, reference, words}, h.fitted});
        };
        std::vector<int> pair, memo(8, 0);
        for (int i = 0; i < 14; ++i)
            pair.push_back(i % 2);
        const std::vector<int> three = test::wanderingOrder(18, 3, h.fitted ? 17 : 19);
        const QString tag = QString::fromLatin1(h.fitted ? "a" : "b");
        const auto sub = [&](const char *what) {
            return (QStringLiteral("secs-%1-%2").arg(QLatin1String(what), tag)).toLatin1();
        };
        const std::vector<const char *> two{h.pair[0], h.pair[1]}, trio{h.three[0], h.three[1], h.three[2]},
                one{h.memo};
        make(h.names[0], sub("two-25").constData(), pair, two, 25, 31);
        make(h.names[1], sub("two-10").constData(), pair, two, 10, 31);
        make(h.names[2], sub("three-25").constData(), three, trio, 25, 37);
        make(h.names[3], sub("three-10").constData(), three, trio, 10, 37);
        make(h.names[4], sub("memo-25").constData(), memo, one, 25, 41);
    }
}

// Every meeting of recorded people: pocketsphinx-testdata's and alsa-utils' (held out) and
// ktuberling-data's readers (a fitted half and a held-out half, by voice), in turns of a word or a
// few and in turns of several seconds.
std::vector<NeuralMeeting> makeRecordedMeetings(const QString &folder)
{
    std::vector<NeuralMeeting> meetings;
    addKtuberlingPeople(folder, meetings);
    addTestdataPeople(folder, meetings);
    addSeveralSecondsPeople(folder, meetings);
    return meetings;
}

std::optional<std::vector<NeuralMeeting>> makeNeuralMeetings(const QString &folder)
{
    std::map<int, std::vector<std::vector<float>>> spoken;
    for (int v = 0; v < int(std::size(kNeuralVoices)); ++v) {
        std::optional<std::vector<std::vector<float>>> lines = neuralVoiceLines(folder, kNeuralVoices[v]);
        if (!lines)
            return std::nullopt;
        spoken[v] = std::move(*lines);
    }
    const QStringList all = neuralLines();
    const int sentences = 0, shortLines = int(test::kMeetingSentences.size()),
              memoLines = shortLines + int(test::kShortLines.size()), backchannels = memoLines + int(test::kMemoSentences.size());
    std::vector<NeuralMeeting> meetings;
    // Turn i: line lines[i] in voice voices[order[i % order.size()]] (voices[i % n] without an order).
    // `room`: sox reverberation (its reverberance, 0-100) over the joined speech, before the noise;
    // `quietAfter`: the turns from this one on spoken 14 dB down.
    const auto add = [&](const char *name, const char *subfolder, bool fitted, const std::vector<int> &voices,
                         const std::vector<int> &lines, const std::vector<int> &order, double pause, double snrDb,
                         int room = 0, int quietAfter = -1) {
        const QString here = QDir(folder).filePath(QStringLiteral("meetings/") + QString::fromLatin1(subfolder));
        QDir().mkpath(here);
        QList<test::ConversationTurn> turns;
        std::vector<int> words;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int voice = voices[std::size_t(order.empty() ? int(i % voices.size()) : order[i % order.size()])];
            std::vector<float> samples = spoken[voice][std::size_t(lines[i])];
            if (quietAfter >= 0 && int(i) >= quietAfter)
                for (float &sample : samples)
                    sample *= 0.2f;
            turns.append({QString::fromLatin1(kNeuralVoices[voice].name), std::move(samples)});
            words.push_back(int(all[lines[i]].split(QLatin1Char(' '), Qt::SkipEmptyParts).size()));
        }
        const QString source = QDir(here).filePath(QStringLiteral("speech-16k.wav"));
        const test::Conversation made = test::joinTurns(turns, source, pause);
        QString input = source;
        if (room > 0) {
            input = QDir(here).filePath(QStringLiteral("room-16k.wav"));
            if (!QFileInfo::exists(input)
                && !tool(QStringLiteral("sox"), {"--no-dither", source, input, "reverb", QString::number(room), "50", "100",
                                                 "100", "20", "0", "rate", "16000", "remix", "1"}))
                return false;
        }
        if (snrDb > 0)
            input = withPinkNoise(readMonoAudioFile(input, 16000).samples, made.reference, snrDb, here);
        const QString wav = QDir(here).filePath(QStringLiteral("meeting.wav"));
        if (!test::writeUserWav(input, wav))
            return false;
        QStringList distinct;
        for (const DiarizationSegment &turn : made.reference)
            if (!distinct.contains(turn.speakerId))
                distinct.append(turn.speakerId);
        meetings.push_back({{name, int(distinct.size()), wav, made.reference, words}, fitted});
        return true;
    };
    const auto range = [](int first, int count) {
        std::vector<int> lines(static_cast<std::size_t>(count));
        std::iota(lines.begin(), lines.end(), first);
        return lines;
    };
    const std::vector<int> twice = [&] {
        std::vector<int> lines = range(sentences, 12);
        const std::vector<int> again = range(sentences, 12);
        lines.insert(lines.end(), again.begin(), again.end());
        return lines;
    }();
    // Long turns of one voice with a backchannel of the other after each.
    std::vector<int> backchannel;
    for (int i = 0; i < 8; ++i) {
        backchannel.push_back(sentences + i);
        backchannel.push_back(backchannels + i);
    }
    const std::vector<int> wandering = test::wanderingOrder(31, 3, 17);
    // Twenty minutes of two voices: every line of the meeting, the short lines and the memo, in
    // turns, again and again.
    std::vector<int> long20;
    for (int round = 0; round < 9; ++round)
        for (int i = 0; i < int(test::kMeetingSentences.size() + test::kShortLines.size() + test::kMemoSentences.size()); ++i)
            long20.push_back((i * 7 + round * 5) % int(test::kMeetingSentences.size() + test::kShortLines.size()
                                                        + test::kMemoSentences.size()));
    // One voice speaks at length; the other only answers, in short lines.
    std::vector<int> answers;
    for (int i = 0; i < 10; ++i) {
        answers.push_back(sentences + i % 12);
        answers.push_back(shortLines + (2 * i + 1) % 31);
    }
    const std::vector<int> fiveVoices = [&] {
        std::vector<int> lines = twice;
        const std::vector<int> more = range(memoLines, 6);
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    }();
    const bool made
            = add("two like female voices, long turns", "two-female", true, {ljspeech, cori}, range(sentences, 12), {}, 0.6, 0)
            && add("two alike male voices, long turns", "two-male", false, {john, johnHighFast}, range(sentences, 12), {}, 0.6, 0)
            && add("three voices, two like female", "three-female", true, {ljspeech, cori, john}, twice, {0, 1, 2}, 0.6, 0)
            && add("three voices, two alike male", "three-male", false, {john, johnHighFast, coriLow}, twice, {0, 1, 2}, 0.6, 0)
            && add("four voices, uneven", "four-uneven", true, {john, ljspeech, coriLow, johnHighFast}, twice,
                   {0, 0, 1, 2, 0, 3}, 0.6, 0)
            && add("four voices, uneven, other voices", "four-uneven-b", false, {cori, johnHighFast, ljspeechLowSlow, john},
                   twice, {0, 0, 1, 2, 0, 3}, 0.6, 0)
            && add("two voices, 31 short turns", "two-short", true, {ljspeech, john}, range(shortLines, 31), {}, 0.3, 0)
            && add("three voices, 31 short turns", "three-short", false, {cori, john, ljspeechLowSlow}, range(shortLines, 31),
                   wandering, 0.3, 0)
            && add("one-voice memo, female", "memo-f", true, {ljspeech}, range(memoLines, 6), {}, 0.6, 0)
            && add("one-voice memo, male, short sentences", "memo-m", false, {john}, range(shortLines, 20), {}, 0.4, 0)
            && add("one-voice memo, shifted", "memo-shifted", true, {coriLow}, range(sentences, 10), {}, 0.6, 0)
            && add("one-voice memo, shifted male", "memo-shifted-m", false, {johnHighFast}, range(memoLines, 6), {}, 0.6, 0)
            && add("two voices, pink noise 10 dB", "noise-10", true, {coriLow, john}, range(sentences, 12), {}, 0.6, 10)
            && add("two voices, pink noise 10 dB, other voices", "noise-10-b", false, {ljspeech, johnHighFast},
                   range(sentences, 12), {}, 0.6, 10)
            && add("backchannels", "backchannels", true, {john, cori}, backchannel, {}, 0.4, 0)
            && add("backchannels, other voices", "backchannels-b", false, {ljspeechLowSlow, johnHighFast}, backchannel, {},
                   0.4, 0)
            && add("twenty minutes of two voices", "two-20min", false, {cori, john}, long20, {}, 0.5, 0)
            && add("five voices", "five", true, {ljspeech, john, cori, johnHighFast, ljspeechLowSlow}, fiveVoices, {}, 0.6, 0)
            && add("one-voice memo, quieter second half", "memo-quiet", false, {ljspeechLowSlow}, range(sentences, 12), {}, 0.6,
                   0, 0, 6)
            && add("two voices in a room, reverberation and noise", "room", false, {ljspeech, johnHighFast},
                   range(sentences, 12), {}, 0.6, 15, 60)
            && add("a voice that only answers briefly", "answers", true, {coriLow, john}, answers, {}, 0.5, 0)
            && add("a voice that only answers briefly, other voices", "answers-b", false, {johnHighFast, ljspeech}, answers,
                   {}, 0.5, 0)
            && add("three voices, uneven shares", "three-uneven", true, {john, cori, ljspeechLowSlow}, twice,
                   {0, 1, 0, 0, 2, 0}, 0.6, 0)
            && add("three voices, uneven shares, other voices", "three-uneven-b", false, {ljspeech, johnHighFast, coriLow},
                   twice, {0, 1, 0, 0, 2, 0}, 0.6, 0);
    if (!made)
        return std::nullopt;

    std::vector<NeuralMeeting> recorded = makeRecordedMeetings(folder);
    std::move(recorded.begin(), recorded.end(), std::back_inserter(meetings));
    return meetings;
}

// The encodings a meeting is diarized from: the user's WAV file and both AAC encodings.
struct Encoding
{
    const char *name;
    QStringList ffmpegArguments; // empty: the WAV itself; otherwise made from it
    bool exported = false; // as the importer exports it
};

QString encodedFile(const Meeting &meeting, const Encoding &encoding)
{
    if (encoding.exported) {
        const QString path = QFileInfo(meeting.path).dir().filePath(QStringLiteral("export-44k-128k.m4a"));
        if (!QFileInfo::exists(path) && !test::writeExportedAac(meeting.path, path))
            return {};
        return path;
    }
    if (encoding.ffmpegArguments.isEmpty())
        return meeting.path;
    const QString path = QFileInfo(meeting.path).dir().filePath(QStringLiteral("aac-16k-64k.m4a"));
    if (!QFileInfo::exists(path) && !ffmpeg(QStringList{"-i", meeting.path} + encoding.ffmpegArguments + QStringList{path}))
        return {};
    return path;
}

const std::array<Encoding, 3> kEncodings = {{
        {"WAV", {}, false},
        {"AAC 16k 64k", {"-ar", "16000", "-c:a", "aac", "-b:a", "64k"}, false},
        {"AAC 44k 128k", {}, true},
}};

struct EncoderRow
{
    const Meeting *meeting;
    const char *encoding;
    bool fitted;
    Outcome classical;
    std::map<int, Outcome> encoder; // by threshold in thousandths
    double encodeSeconds = 0, audioSeconds = 0;
    // The stages after the encoder at the program's threshold, the short windows' encoding left out.
    double afterEncoderSeconds = 0;
};

bool rowRight(const Outcome &outcome, int voices)
{
    return outcome.found == voices && outcome.wrongWords < 3;
}

Outcome scoreEncoder(const Meeting &meeting, const std::vector<RawDiarizationSegment> &raw,
                     const diarization::DoubtEvidence &doubt)
{
    Outcome outcome;
    QSet<QString> speakers;
    for (const RawDiarizationSegment &segment : raw)
        speakers.insert(segment.speakerLabel);
    outcome.found = int(speakers.size());
    const test::DiarizationScore score = test::scoreDiarization(meeting.reference, turnsOf(raw));
    outcome.der = 100 * score.errorRate();
    if (score.referenceSpeech > 0) {
        outcome.missed = 100 * score.missed / score.referenceSpeech;
        outcome.falseAlarm = 100 * score.falseAlarm / score.referenceSpeech;
    }
    outcome.wrongWords = wrongWordShare(meeting, turnsOf(raw));
    outcome.wrongSpeech = wrongSpeechShare(meeting, turnsOf(raw));
    outcome.flagged = doubt.inDoubt();
    outcome.doubt = doubt;
    return outcome;
}

struct MethodSummary
{
    int rows = 0, right = 0, lowDer = 0, flaggedWrong = 0, flaggedRight = 0, unflaggedWrong = 0;
    double worstWrongWords = 0, worstDer = 0;
    void add(const Outcome &o, int voices)
    {
        ++rows;
        const bool ok = rowRight(o, voices);
        right += ok;
        lowDer += o.der < 5;
        flaggedWrong += o.flagged && !ok;
        flaggedRight += o.flagged && ok;
        unflaggedWrong += !o.flagged && !ok;
        worstWrongWords = std::max(worstWrongWords, o.wrongWords);
        worstDer = std::max(worstDer, o.der);
    }
    void add(const MethodSummary &other)
    {
        rows += other.rows;
        right += other.right;
        lowDer += other.lowDer;
        flaggedWrong += other.flaggedWrong;
        flaggedRight += other.flaggedRight;
        unflaggedWrong += other.unflaggedWrong;
        worstWrongWords = std::max(worstWrongWords, other.worstWrongWords);
        worstDer = std::max(worstDer, other.worstDer);
    }
    double precision() const { return flaggedWrong + flaggedRight ? 100.0 * flaggedWrong / (flaggedWrong + flaggedRight) : 100; }
    double recall() const { return flaggedWrong + unflaggedWrong ? 100.0 * flaggedWrong / (flaggedWrong + unflaggedWrong) : 100; }
    void print(const char *label) const
    {
        std::printf("  %-34s right %2d of %2d, DER under 5 %% on %2d, worst wrong words %.1f %%, worst DER %.1f %%, "
                    "flag precision %.0f %% recall %.0f %%\n",
                    label, right, rows, lowDer, worstWrongWords, worstDer, precision(), recall());
    }
};

// The classical path's row: `path` diarized through the manager as the import runs it, scored on
// the meeting's words and speech.
Outcome classicalOutcome(DiarizationModelManager &manager, RecordingToolkit &toolkit, const QString &path,
                         const Meeting &meeting)
{
    Outcome outcome = diarizeAlone(manager, toolkit, path, meeting);
    outcome.wrongWords = wrongWordShare(meeting, turnsOf(toolkit.last));
    outcome.wrongSpeech = wrongSpeechShare(meeting, turnsOf(toolkit.last));
    return outcome;
}

// MURVANE_BENCH_ENCODER_ONLY=1: the neural voices' encoder rows alone, at the program's threshold
// (no classical row beside each, no thresholds swept), for weighing a change of the encoder's
// stages quickly.
bool encoderOnly()
{
    return qEnvironmentVariableIntValue("MURVANE_BENCH_ENCODER_ONLY") == 1;
}

// Diarizes every meeting in every encoding by the classical diarizer (through the manager, as the
// import runs it) and by the encoder's stages, the encoder's clustering at every threshold of
// `thresholds` (thousandths) over one encoding per file; without `withClassical`, by the encoder alone.
std::vector<EncoderRow> measureRows(const std::vector<const Meeting *> &meetings, const std::vector<bool> &fitted,
                                    const diarization::VoiceEncoderModel &model, const std::vector<int> &thresholds,
                                    bool withClassical = true)
{
    auto classical = std::make_shared<RecordingToolkit>();
    DiarizationModelManager manager(classical);
    const OfflineDiarizerConfig config = manager.makeDiarizerConfiguration(std::nullopt, DiarizationTuning::production());
    std::vector<EncoderRow> rows;
    for (std::size_t m = 0; m < meetings.size(); ++m) {
        const Meeting &meeting = *meetings[m];
        for (const Encoding &encoding : kEncodings) {
            const QString path = encodedFile(meeting, encoding);
            if (path.isEmpty()) {
                std::fprintf(stderr, "could not encode %s as %s\n", meeting.name, encoding.name);
                continue;
            }
            EncoderRow row{&meeting, encoding.name, fitted[m], {}, {}};
            if (withClassical)
                row.classical = classicalOutcome(manager, *classical, path, meeting);
            QSet<QString> classicalSpeakers;
            for (const RawDiarizationSegment &segment : classical->last)
                classicalSpeakers.insert(segment.speakerLabel);
            std::vector<float> samples;
            const diarization::FrameFeatures features = FrontEnd::read(config, path, samples);
            row.audioSeconds = double(samples.size()) / 16000;
            const auto start = std::chrono::steady_clock::now();
            const whisper::SamplesInMemory source(samples);
            diarization::EncodedSpeech speech = bench::encodeSpeech(model, features, source, config);
            row.encodeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The windows over whole runs, embedded once where the first threshold's placement asks.
            const diarization::RunWindowSource overRuns = [&]() -> const diarization::VoiceWindows & {
                if (!diarization::runWindowsEmbedded(speech)) {
                    const auto from = std::chrono::steady_clock::now();
                    diarization::encodeRunWindows(model, source, speech);
                    row.encodeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
                }
                return speech.runWindows;
            };
            // The frames near the changes refined from short windows, as the program refines them.
            const diarization::ShortWindowSource encoded = diarization::encodedShortWindows(model, source, speech);
            double shortWindowSeconds = 0;
            const diarization::ShortWindowSource shortWindows
                    = [&](const std::vector<diarization::FrameSpan> &regions) {
                          const auto from = std::chrono::steady_clock::now();
                          diarization::VoiceWindows fine = encoded(regions);
                          shortWindowSeconds
                                  += std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
                          return fine;
                      };
            for (int t : thresholds) {
                diarization::DoubtEvidence doubt;
                shortWindowSeconds = 0;
                const auto from = std::chrono::steady_clock::now();
                const double encodedBefore = row.encodeSeconds;
                const std::vector<RawDiarizationSegment> raw = diarization::diarizeEncodedSpeech(
                        speech, features, config, float(t) / 1000.0f, &doubt, shortWindows, {}, overRuns);
                if (t == int(std::lround(diarization::kVoiceMergeDistance * 1000)))
                    row.afterEncoderSeconds
                            = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count()
                            - shortWindowSeconds - (row.encodeSeconds - encodedBefore);
                row.encoder[t] = scoreEncoder(meeting, raw, doubt);
                row.encoder[t].classicalFound = int(classicalSpeakers.size());
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

void printRows(const std::vector<EncoderRow> &rows, int threshold, bool fitted)
{
    for (const EncoderRow &row : rows) {
        if (row.fitted != fitted)
            continue;
        const Outcome &c = row.classical;
        const Outcome &e = row.encoder.at(threshold);
        std::printf("  %-56s %-13s %d | classical %d %5.1f %% %5.1f %% %5.1f %% %-4s | encoder %d %5.1f %% %5.1f %% "
                    "%5.1f %% %-4s (moved %.3f, nearest speakers %.2f)%s\n",
                    row.meeting->name, row.encoding, row.meeting->voices, c.found, c.wrongWords, c.wrongSpeech, c.der,
                    c.flagged ? "flag" : "", e.found, e.wrongWords, e.wrongSpeech, e.der, e.flagged ? "flag" : "",
                    e.doubt.movedShare, e.doubt.closestSpeakers < 2 ? e.doubt.closestSpeakers : 0.0,
                    rowRight(e, row.meeting->voices) ? "" : "  WRONG");
        // The flag's evidence, one line a row, for fitting its rule outside the bench.
        const diarization::DoubtEvidence &d = e.doubt;
        std::printf("    DOUBT fitted=%d right=%d found=%d classical=%d moved=%.4f unsure=%.4f unsureFrames=%.4f "
                    "unsureSpeaker=%.4f spread=%.4f turns=%.4f refined=%.4f added=%d nearest=%.4f\n",
                    int(row.fitted), int(rowRight(e, row.meeting->voices)), e.found, c.found, d.movedShare, d.unsureShare,
                    d.unsureFrames, d.unsureSpeaker, d.spread, d.takingTurns, d.refinedShare, d.added, d.closestSpeakers);
        for (const diarization::SpeakerDoubt &one : d.perSpeaker)
            std::printf("    SPEAKER share=%.4f unsure=%.4f spread=%.4f windows=%d apart=%.4f smaller=%.4f halfChanges=%.4f changes=%d\n",
                        one.share, one.unsure, one.spread, one.windows, one.halvesApart, one.smallerHalf, one.halfChanges,
                        one.utteranceChanges);
    }
}

// Whether the meeting's voices are recorded people's (none of them a Piper voice).
bool ofRecordedPeople(const Meeting &meeting)
{
    return std::none_of(meeting.reference.begin(), meeting.reference.end(), [](const DiarizationSegment &turn) {
        return std::any_of(std::begin(kNeuralVoices), std::end(kNeuralVoices),
                           [&](const NeuralVoice &voice) { return turn.speakerId == QLatin1String(voice.name); });
    });
}

struct HalfSummaries
{
    MethodSummary fittedClassical, fittedEncoder, heldClassical, heldEncoder;
};

// The rows at `threshold` under a heading naming the meetings, the fitted half and then the held-out
// half, and each half's summary by the classical path and by the encoder.
HalfSummaries printHalves(const std::vector<EncoderRow> &rows, int threshold, const char *meetings)
{
    std::printf("\nmeetings of %s at threshold %.2f: meeting, encoding, voices | found, wrong words, wrong speech, DER, "
                "flag\nfitted half:\n",
                meetings, threshold / 1000.0);
    printRows(rows, threshold, true);
    std::printf("held-out half:\n");
    printRows(rows, threshold, false);
    HalfSummaries halves;
    for (const EncoderRow &row : rows) {
        (row.fitted ? halves.fittedClassical : halves.heldClassical).add(row.classical, row.meeting->voices);
        (row.fitted ? halves.fittedEncoder : halves.heldEncoder).add(row.encoder.at(threshold), row.meeting->voices);
    }
    halves.fittedClassical.print("fitted half, classical");
    halves.fittedEncoder.print("fitted half, encoder");
    halves.heldClassical.print("held-out half, classical");
    halves.heldEncoder.print("held-out half, encoder");
    // The encoder's rows of Piper's voices and of recorded people apart, where both are among them.
    MethodSummary kinds[2][2]; // [held out][recorded people]
    for (const EncoderRow &row : rows)
        kinds[row.fitted ? 0 : 1][ofRecordedPeople(*row.meeting) ? 1 : 0].add(row.encoder.at(threshold),
                                                                              row.meeting->voices);
    if (kinds[0][0].rows + kinds[1][0].rows > 0 && kinds[0][1].rows + kinds[1][1].rows > 0) {
        kinds[0][0].print("fitted half, encoder, Piper voices");
        kinds[0][1].print("fitted half, encoder, recorded people");
        kinds[1][0].print("held-out half, encoder, Piper voices");
        kinds[1][1].print("held-out half, encoder, recorded people");
    }
    return halves;
}

// The encoder's row is worse than the classical path's where the classical one is right and the
// encoder's is not, or the encoder puts over a point more of the speech on the wrong speaker.
bool encoderWorse(const EncoderRow &row, int threshold)
{
    const Outcome &c = row.classical, &e = row.encoder.at(threshold);
    return (rowRight(c, row.meeting->voices) && !rowRight(e, row.meeting->voices)) || e.wrongSpeech > c.wrongSpeech + 1;
}

// The voice encoder at `location`, or nothing (said on stderr) where it does not load.
std::shared_ptr<const diarization::VoiceEncoderModel> loadedEncoder(const QString &location)
{
    try {
        return diarization::VoiceEncoderModel::load(location);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "the voice encoder at \"%s\": %s\n", qUtf8Printable(location), error.what());
        return nullptr;
    }
}

// The meetings of recorded people (makeRecordedMeetings) in every encoding, each diarized by the
// classical path and by the voice encoder at the program's threshold in one run, row by row and
// per half, judged on the goals: on the held-out voices every row right and its DER under 5 %; no
// row where the encoder is worse; the flag's precision 100 % and recall 90 % or more in each half.
int runRecordedPeople(const QString &folder, const QString &encoderLocation)
{
    whisper::setThreadCount(4);
    const std::shared_ptr<const diarization::VoiceEncoderModel> model = loadedEncoder(encoderLocation);
    const std::vector<NeuralMeeting> recorded
            = model ? makeRecordedMeetings(QDir(folder).filePath(QStringLiteral("recorded"))) : std::vector<NeuralMeeting>{};
    // Four goals; the first is one sentence over two lines, in parentheses so it does not read as a lost comma.
    const char *const goals[] = {("recorded people, held-out voices: the right count and under 3 % of the words on the "
                                  "wrong speaker on every row"),
                                 "recorded people, held-out voices: DER under 5 % on every row",
                                 "recorded people: no row where the encoder is worse than the classical path",
                                 "recorded people: the flag's precision 100 % and recall at least 90 % in each half"};
    if (recorded.empty() || !model) {
        for (const char *goal : goals)
            bench::verdict(false, goal, "%s", !model ? "no voice encoder to run"
                                                     : "no meetings of recorded people (their packages are not installed)");
        return 1;
    }
    std::vector<const Meeting *> meetings;
    std::vector<bool> fitted;
    for (const NeuralMeeting &m : recorded) {
        meetings.push_back(&m.meeting);
        fitted.push_back(m.fitted);
    }
    const int threshold = int(std::lround(diarization::kVoiceMergeDistance * 1000));
    const std::vector<EncoderRow> rows = measureRows(meetings, fitted, *model, {threshold});
    const HalfSummaries halves = printHalves(rows, threshold, "recorded people");
    const MethodSummary &fittedClassical = halves.fittedClassical, &fittedEncoder = halves.fittedEncoder,
                        &heldClassical = halves.heldClassical, &heldEncoder = halves.heldEncoder;
    QStringList worse;
    for (const EncoderRow &row : rows)
        if (encoderWorse(row, threshold))
            worse.append(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(row.meeting->name),
                                                      QString::fromLatin1(row.encoding)));
    bench::verdict(heldEncoder.right == heldEncoder.rows, goals[0], "%d of %d rows (classical %d); fitted half %d of %d "
                   "(classical %d)", heldEncoder.right, heldEncoder.rows, heldClassical.right, fittedEncoder.right,
                   fittedEncoder.rows, fittedClassical.right);
    bench::verdict(heldEncoder.lowDer == heldEncoder.rows, goals[1], "%d of %d rows, worst %.1f %% (classical %d, worst "
                   "%.1f %%)", heldEncoder.lowDer, heldEncoder.rows, heldEncoder.worstDer, heldClassical.lowDer,
                   heldClassical.worstDer);
    bench::verdict(worse.isEmpty(), goals[2], "%lld of %zu rows worse%s%s", static_cast<long long>(worse.size()),
                   rows.size(), worse.isEmpty() ? "" : ": ", qUtf8Printable(worse.join(QStringLiteral("; "))));
    bench::verdict(fittedEncoder.precision() == 100 && heldEncoder.precision() == 100 && fittedEncoder.recall() >= 90
                           && heldEncoder.recall() >= 90,
                   goals[3], "fitted half: precision %.0f %%, recall %.0f %%; held-out half: %.0f %%, %.0f %%",
                   fittedEncoder.precision(), fittedEncoder.recall(), heldEncoder.precision(), heldEncoder.recall());
    return 0;
}

// The meetings of recorded people that shared/voices' make-meetings makes (its folder named by
// MURVANE_SHARED_VOICES): nine plans (two and three people, a memo, alike voices, a room with noise)
// for each of seeds 1-6, seeds 1-3 the fitted half and 4-6 the held-out half. Each is diarized as the
// import diarizes a picked WAV file with the voice encoder chosen in the settings (the manager and the
// encoder's toolkit, the file read from disk) and scored by the folder's own score.py (right: the
// count, and under 3 % of the speech on the wrong speaker); the flag is the import's low-confidence
// signal. Each row's evidence for the flag comes from the same stages run again on the samples in
// memory.
struct VoicesRow
{
    QString name; // seed<S>/<plan>
    bool fitted = false;
    int voices = 0, found = 0;
    double wrong = 100; // percent of the speech on the wrong speaker
    bool flagged = false;
    diarization::DoubtEvidence doubt;
    double seconds = 0, audioSeconds = 0; // the import's diarization of the file, and the file's length
    [[nodiscard]] bool right() const { return found == voices && wrong < 3; }
};

constexpr const char *kVoicesPlans[] = {"r1", "r2", "r3", "r4", "r4h", "r6", "r7", "r8", "r9"};
constexpr int kVoicesSeeds = 6;

// The rows, or nothing (said on stderr) where the folder, its meetings or its scorer are missing.
std::optional<std::vector<VoicesRow>> voicesMeetings(const QString &folder, const QString &encoderLocation,
                                                     const diarization::VoiceEncoderModel &model)
{
    const QString tools = qEnvironmentVariable("MURVANE_SHARED_VOICES");
    if (tools.isEmpty() || !QFileInfo::exists(QDir(tools).filePath(QStringLiteral("make-meetings")))) {
        std::fprintf(stderr, "MURVANE_SHARED_VOICES names no folder holding make-meetings and score.py\n");
        return std::nullopt;
    }
    const QString out = QDir(folder).filePath(QStringLiteral("shared-voices"));
    if (!tool(QDir(tools).filePath(QStringLiteral("make-meetings")), {out})) {
        std::fprintf(stderr, "make-meetings failed (it needs sox, python3-numpy and python3-soundfile)\n");
        return std::nullopt;
    }
    DiarizationModelManager manager(std::make_shared<VoiceEncoderDiarizerToolkit>(
            [encoderLocation] { return std::optional(encoderLocation); }));
    manager.configureForImport(2);
    test::runTask(manager.prepareIfNeeded(), std::chrono::minutes(1));
    const OfflineDiarizerConfig config
            = manager.makeDiarizerConfiguration(std::nullopt, DiarizationTuning::production());
    std::vector<VoicesRow> rows;
    for (int seed = 1; seed <= kVoicesSeeds; ++seed)
        for (const char *plan : kVoicesPlans) {
            const QDir dir(QStringLiteral("%1/seed%2/%3").arg(out).arg(seed).arg(QLatin1String(plan)));
            const QString wav = dir.filePath(QStringLiteral("meeting16.wav"));
            QString reference = dir.filePath(QStringLiteral("ref_fixed.tsv"));
            if (!QFileInfo::exists(reference))
                reference = dir.filePath(QStringLiteral("ref.tsv"));
            QFile ref(reference);
            if (!QFileInfo::exists(wav) || !ref.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "%s: no meeting or reference\n", qUtf8Printable(dir.path()));
                return std::nullopt;
            }
            VoicesRow row;
            row.name = QStringLiteral("seed%1/%2").arg(seed).arg(QLatin1String(plan));
            if (const QString only = qEnvironmentVariable("MURVANE_BENCH_ONLY");
                !only.isEmpty() && !only.split(QLatin1Char(',')).contains(row.name))
                continue;
            row.fitted = seed <= kVoicesSeeds / 2;
            QSet<QString> voices;
            for (const QByteArray &line : ref.readAll().split('\n'))
                if (const QList<QByteArray> fields = line.split('\t'); fields.size() >= 3)
                    voices.insert(QString::fromUtf8(fields[2].trimmed()));
            row.voices = int(voices.size());
            const auto from = std::chrono::steady_clock::now();
            const DiarizationOutput output = test::runTask(
                    manager.diarize(wav, std::nullopt, DiarizationTuning::production()), std::chrono::minutes(10));
            row.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
            row.flagged = output.qualitySignal && output.qualitySignal->lowConfidence;
            const QString hypothesis = dir.filePath(QStringLiteral("hyp.tsv"));
            {
                QFile file(hypothesis);
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    return std::nullopt;
                for (const DiarizationSegment &turn : output.segments)
                    file.write(QStringLiteral("%1\t%2\t%3\n")
                                       .arg(turn.startTime, 0, 'f', 3)
                                       .arg(turn.endTime, 0, 'f', 3)
                                       .arg(turn.speakerId)
                                       .toUtf8());
            }
            QProcess score;
            score.start(QStringLiteral("/usr/bin/python3"),
                        {QDir(tools).filePath(QStringLiteral("score.py")), reference, hypothesis});
            score.waitForFinished(-1);
            const QString said = QString::fromUtf8(score.readAllStandardOutput());
            int found = -1;
            double wrong = -1;
            if (score.exitCode() != 0
                || std::sscanf(said.toUtf8().constData(), "found %d wrong %lf", &found, &wrong) != 2) {
                std::fprintf(stderr, "score.py on %s: %s%s\n", qUtf8Printable(row.name), qUtf8Printable(said),
                             score.readAllStandardError().constData());
                return std::nullopt;
            }
            row.found = found;
            row.wrong = wrong;
            std::vector<float> samples;
            const diarization::FrameFeatures features = FrontEnd::read(config, wav, samples);
            const whisper::SamplesInMemory source(samples);
            row.audioSeconds = double(samples.size()) / 16000;
            (void)diarization::diarizeWithVoiceEncoder(model, features, source, config, &row.doubt);
            rows.push_back(row);
        }
    return rows;
}

// The rows of one half, and its tally.
MethodSummary printVoicesRows(const std::vector<VoicesRow> &rows, bool fitted)
{
    MethodSummary summary;
    for (const VoicesRow &row : rows) {
        if (row.fitted != fitted)
            continue;
        const diarization::DoubtEvidence &d = row.doubt;
        std::printf("  %-10s %d | found %d %5.1f %% %-4s rate %5.1f %-10s nearest %.3f%s\n", qUtf8Printable(row.name),
                    row.voices, row.found, row.wrong, row.flagged ? "flag" : "", d.turnTakingRate,
                    d.placement == diarization::WindowPlacement::wholeRuns ? "runs" : "utterances",
                    d.closestSpeakers < 2 ? d.closestSpeakers : 0.0, row.right() ? "" : "  WRONG");
        std::printf("    DOUBT fitted=%d right=%d found=%d unsureSpeaker=%.4f spread=%.4f turns=%.4f added=%d "
                    "nearest=%.4f placement=%d runs=%d utterances=%d joined=%.4f handover=%.4f moved=%.4f "
                    "unsureFrames=%.4f\n",
                    int(fitted), int(row.right()), row.found, d.unsureSpeaker, d.spread, d.takingTurns, d.added,
                    d.closestSpeakers, int(d.placement), d.runSpeakers, d.utteranceSpeakers, d.joinedChanges,
                    d.nearestHandover, d.movedShare, d.unsureFrames);
        Outcome outcome;
        outcome.found = row.found;
        outcome.wrongWords = row.wrong;
        outcome.flagged = row.flagged;
        summary.add(outcome, row.voices);
    }
    return summary;
}

// "voices": shared/voices' meetings alone, judged on all of them.
int runVoicesMeetings(const QString &folder, const QString &encoderLocation)
{
    whisper::setThreadCount(1);
    const char *goal = "shared/voices: at least 48 of the 54 meetings right";
    const std::shared_ptr<const diarization::VoiceEncoderModel> model = loadedEncoder(encoderLocation);
    const std::optional<std::vector<VoicesRow>> rows
            = model ? voicesMeetings(folder, encoderLocation, *model) : std::nullopt;
    if (!rows) {
        bench::verdict(false, goal, "%s", !model ? "no voice encoder to run" : "no meetings made or scored");
        return 1;
    }
    std::printf("\nshared/voices' meetings as the import diarizes them (one thread; environment: %s): meeting, "
                "voices | found, wrong speech, flag\nfitted half (seeds 1-3):\n",
                qPrintable(bench::runEnvironment()));
    MethodSummary all = printVoicesRows(*rows, true);
    std::printf("held-out half (seeds 4-6):\n");
    const MethodSummary held = printVoicesRows(*rows, false);
    all.print("fitted half");
    held.print("held-out half");
    all.add(held);
    // The whole diarization as the import runs it (the file decoded, its features, the encoder and every
    // stage after it), one thread, per row: the median share of the audio's length.
    std::vector<double> shares;
    double seconds = 0, audio = 0;
    for (const VoicesRow &row : *rows) {
        shares.push_back(row.seconds / row.audioSeconds);
        seconds += row.seconds;
        audio += row.audioSeconds;
    }
    bench::verdict(bench::median(shares) < 0.01,
                   "shared/voices: the import's diarization within 1 % of real time on one thread",
                   "median %.2f %% of a meeting's length (%.1f s over %.0f s of audio in all)",
                   100 * bench::median(shares), seconds, audio);
    bench::verdict(all.right >= 48, goal,
                   "%d of %d right (held-out half %d of %d); the flag's precision %.0f %%, "
                   "recall %.0f %%",
                   all.right, all.rows, held.right, held.rows, all.precision(), all.recall());
    return 0;
}

// "seconds": every meeting of recorded people in every encoding, diarized by the encoder as the
// program runs it (its windows placed by how the people take turns) and, in the same run, with the
// windows over each utterance alone (the placement every recording had before): row by row and per
// half, with each row's turn-taking rate and the placement chosen; a row right where its count is
// and under 3 % of the speech is on the wrong speaker. Judged on the held-out half: every row the
// utterances' windows get right still right, and more rows right where people speak for several
// seconds; turns of about a second under 5 % of the speech on the wrong speaker; the flag's
// precision 100 % and recall at least half; the stages after the encoder within 1 % of the audio's
// length on one thread, and the encoder's work (the frames of the windows it embeds) at most twice
// the utterances' alone. The encoder runs on one thread. Then shared/voices' meetings ("voices").
int runSeveralSeconds(const QString &folder, const QString &encoderLocation)
{
    whisper::setThreadCount(1);
    const std::shared_ptr<const diarization::VoiceEncoderModel> model = loadedEncoder(encoderLocation);
    const std::vector<NeuralMeeting> recorded = model
            ? makeRecordedMeetings(QDir(folder).filePath(QStringLiteral("recorded")))
            : std::vector<NeuralMeeting>{};
    const char *const goals[]
            = {"recorded people, held-out half: every row the utterances' windows get right stays right",
               "recorded people, held-out half: more rows right where people speak for several seconds",
               "recorded people, held-out half: turns of about a second under 5 % of the speech on the wrong speaker",
               "recorded people, held-out half: the flag's precision at least 90 % and recall at least 50 %",
               "the stages after the encoder within 1 % of the audio's length on one thread",
               "the encoder's work at most twice the utterances' windows' alone"};
    // The meetings of Piper's voices beside them, where piper-tts speaks them.
    const QString neuralFolder = QDir(folder).filePath(QStringLiteral("neural-voices"));
    QDir().mkpath(neuralFolder);
    const std::optional<std::vector<NeuralMeeting>> neural = model ? makeNeuralMeetings(neuralFolder) : std::nullopt;
    const char *const piperGoal = "Piper voices: every row right, none the utterances' windows get right lost";
    const bool severalSeconds = std::any_of(recorded.begin(), recorded.end(), [](const NeuralMeeting &m) {
        return std::strncmp(m.meeting.name, "several seconds", 15) == 0;
    });
    if (!model || recorded.empty() || !severalSeconds) {
        for (const char *goal : goals)
            bench::verdict(false, goal, "%s",
                           !model ? "no voice encoder to run"
                                  : "no meetings of recorded people (their packages are not installed)");
        bench::verdict(false, piperGoal, "%s", "not run");
        return 1;
    }
    std::vector<const NeuralMeeting *> all;
    for (const NeuralMeeting &m : recorded)
        all.push_back(&m);
    if (neural) { // its recorded people again, in its own folder: Piper's voices alone
        for (const NeuralMeeting &m : *neural)
            if (!ofRecordedPeople(m.meeting))
                all.push_back(&m);
    } else {
        std::fprintf(stderr, "piper-tts (pip), sox and ffmpeg are needed to make the meetings of neural voices\n");
    }
    auto classical = std::make_shared<RecordingToolkit>();
    DiarizationModelManager manager(classical);
    const OfflineDiarizerConfig config
            = manager.makeDiarizerConfiguration(std::nullopt, DiarizationTuning::production());
    struct Row
    {
        const NeuralMeeting *meeting;
        const char *encoding;
        Outcome before, after;
    };
    std::vector<Row> rows;
    double audioSeconds = 0, afterSeconds = 0, utteranceSeconds = 0, bothSeconds = 0;
    long utteranceFrames = 0, embeddedFrames = 0;
    for (const NeuralMeeting *each : all) {
        const NeuralMeeting &m = *each;
        // MURVANE_BENCH_ONLY: the meetings whose names hold one of its comma-separated parts.
        if (const QString only = qEnvironmentVariable("MURVANE_BENCH_ONLY"); !only.isEmpty()) {
            const QStringList parts = only.split(QLatin1Char(','));
            if (std::none_of(parts.begin(), parts.end(),
                             [&](const QString &part) { return QString::fromUtf8(m.meeting.name).contains(part); }))
                continue;
        }
        for (const Encoding &encoding : kEncodings) {
            const QString path = encodedFile(m.meeting, encoding);
            if (path.isEmpty()) {
                std::fprintf(stderr, "could not encode %s as %s\n", m.meeting.name, encoding.name);
                continue;
            }
            std::vector<float> samples;
            const diarization::FrameFeatures features = FrontEnd::read(config, path, samples);
            const whisper::SamplesInMemory source(samples);
            audioSeconds += double(samples.size()) / 16000;
            auto from = std::chrono::steady_clock::now();
            diarization::EncodedSpeech speech = bench::encodeSpeech(*model, features, source, config);
            utteranceSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
            from = std::chrono::steady_clock::now();
            diarization::encodeRunWindows(*model, source, speech);
            const double runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
            long frames = 0, runFrames = 0;
            for (const diarization::FrameSpan &span : speech.windows.spans)
                frames += span.end - span.start;
            // The windows over runs of more than one utterance are embedded besides (the others are
            // the utterances' own).
            {
                std::map<int, int> utterances;
                for (const diarization::SpeechPiece &piece : speech.pieces)
                    ++utterances[piece.region];
                for (std::size_t w = 0; w < speech.runWindows.size(); ++w)
                    if (utterances[speech.wholeRuns[std::size_t(speech.runWindows.run[w])].region] > 1)
                        runFrames += speech.runWindows.spans[w].end - speech.runWindows.spans[w].start;
            }
            utteranceFrames += frames;
            Row row{&m, encoding.name, {}, {}};
            if (qEnvironmentVariableIsSet("DIAR_DEBUG"))
                std::fprintf(stderr, "DBG row %s | %s | fitted %d\n", m.meeting.name, encoding.name, int(m.fitted));
            diarization::DoubtEvidence doubt;
            // The frames near the changes refined from short windows where the program refines
            // them; their encoding is the encoder's time, not the stages' after it.
            const diarization::ShortWindowSource encoded = diarization::encodedShortWindows(*model, source, speech);
            double shortWindowSeconds = 0;
            const diarization::ShortWindowSource shortWindows
                    = [&](const std::vector<diarization::FrameSpan> &regions) {
                          const auto began = std::chrono::steady_clock::now();
                          diarization::VoiceWindows fine = encoded(regions);
                          shortWindowSeconds
                                  += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
                          return fine;
                      };
            from = std::chrono::steady_clock::now();
            std::vector<RawDiarizationSegment> raw = diarization::diarizeEncodedSpeech(
                    speech, features, config, diarization::kVoiceMergeDistance, &doubt, shortWindows);
            afterSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count()
                    - shortWindowSeconds;
            row.after = scoreEncoder(m.meeting, raw, doubt);
            // The program embeds the windows over whole runs only where the placement asks for them.
            const bool overRuns
                    = diarization::placementFor(doubt.turnTakingRate) == diarization::WindowPlacement::wholeRuns;
            embeddedFrames += frames + (overRuns ? runFrames : 0);
            bothSeconds += overRuns ? runSeconds : 0;
            // The utterances' windows alone: no windows over whole runs to choose.
            speech.runWindows = {};
            raw = diarization::diarizeEncodedSpeech(speech, features, config, diarization::kVoiceMergeDistance, &doubt);
            row.before = scoreEncoder(m.meeting, raw, doubt);
            // Scored by the speech on the wrong speaker, not the words: a word of ktuberling-data is
            // a clip, and a turn's first clip on the speaker before is a third of its speech.
            for (Outcome *o : {&row.before, &row.after})
                o->wrongWords = o->wrongSpeech;
            rows.push_back(row);
        }
    }
    const auto print = [&](bool fitted, bool people) {
        for (const Row &row : rows) {
            if (row.meeting->fitted != fitted || ofRecordedPeople(row.meeting->meeting) != people)
                continue;
            const Outcome &b = row.before, &a = row.after;
            const int voices = row.meeting->meeting.voices;
            std::printf("  %-56s %-13s %d | utterances %d %5.1f %% %5.1f %% %-4s | chosen %d %5.1f %% %5.1f %% "
                        "%-4s rate %5.1f %s (nearest %.3f; missed %.1f %%, false alarm %.1f %%)%s%s\n",
                        row.meeting->meeting.name, row.encoding, voices, b.found, b.wrongSpeech, b.der,
                        b.flagged ? "flag" : "", a.found, a.wrongSpeech, a.der, a.flagged ? "flag" : "",
                        a.doubt.turnTakingRate,
                        a.doubt.placement == diarization::WindowPlacement::wholeRuns ? "runs" : "utterances",
                        a.doubt.closestSpeakers < 2 ? a.doubt.closestSpeakers : 0.0, a.missed, a.falseAlarm,
                        rowRight(a, voices) ? "" : "  WRONG",
                        rowRight(b, voices) && !rowRight(a, voices) ? "  LOST" : "");
            const diarization::DoubtEvidence &d = a.doubt;
            std::printf("    DOUBT fitted=%d right=%d found=%d unsureSpeaker=%.4f spread=%.4f turns=%.4f added=%d "
                        "nearest=%.4f placement=%d evidence=%d near=%d runs=%d utterances=%d joined=%.4f "
                        "handover=%.4f moved=%.4f unsureFrames=%.4f\n",
                        int(fitted), int(rowRight(a, voices)), a.found, d.unsureSpeaker, d.spread, d.takingTurns,
                        d.added, d.closestSpeakers, int(d.placement), int(d.raisedByEvidence()),
                        int(d.raisedByNearSpeakers()), d.runSpeakers, d.utteranceSpeakers, d.joinedChanges,
                        d.nearestHandover, d.movedShare, d.unsureFrames);
        }
    };
    std::printf("\nrecorded people (a row right: the count, and under 3 %% of the speech on the wrong speaker): "
                "meeting, encoding, voices | found, wrong speech, DER, flag: the utterances' windows alone | as the "
                "program chooses\nfitted half:\n");
    print(true, true);
    std::printf("held-out half:\n");
    print(false, true);
    std::printf("\nPiper's voices, as above:\nfitted half:\n");
    print(true, false);
    std::printf("held-out half:\n");
    print(false, false);
    int piperRows = 0, piperRight = 0, piperLost = 0, piperBefore = 0;
    for (const Row &row : rows)
        if (!ofRecordedPeople(row.meeting->meeting)) {
            const int voices = row.meeting->meeting.voices;
            ++piperRows;
            piperRight += rowRight(row.after, voices);
            piperBefore += rowRight(row.before, voices);
            piperLost += rowRight(row.before, voices) && !rowRight(row.after, voices);
        }
    MethodSummary summaries[2][2]; // [held out][chosen]
    int lost[2] = {0, 0}, secondsBefore[2] = {0, 0}, secondsAfter[2] = {0, 0}, secondsRows[2] = {0, 0};
    double speechBefore[2] = {0, 0}, speechAfter[2] = {0, 0};
    double worstSecond = 0;
    for (const Row &row : rows) {
        if (!ofRecordedPeople(row.meeting->meeting))
            continue;
        const int half = row.meeting->fitted ? 0 : 1, voices = row.meeting->meeting.voices;
        summaries[half][0].add(row.before, voices);
        summaries[half][1].add(row.after, voices);
        lost[half] += rowRight(row.before, voices) && !rowRight(row.after, voices);
        if (std::strncmp(row.meeting->meeting.name, "several seconds", 15) == 0) {
            secondsBefore[half] += rowRight(row.before, voices);
            secondsAfter[half] += rowRight(row.after, voices);
            speechBefore[half] += row.before.wrongSpeech;
            speechAfter[half] += row.after.wrongSpeech;
            ++secondsRows[half];
        }
        if (half == 1 && std::strstr(row.meeting->meeting.name, "turns of about a second"))
            worstSecond = std::max(worstSecond, row.after.wrongSpeech);
    }
    // The flag by each of its parts alone, as chosen.
    for (const int half : {0, 1}) {
        MethodSummary byEvidence, byNear;
        for (const Row &row : rows) {
            if ((row.meeting->fitted ? 0 : 1) != half || !ofRecordedPeople(row.meeting->meeting))
                continue;
            Outcome o = row.after;
            o.flagged = o.doubt.raisedByEvidence();
            byEvidence.add(o, row.meeting->meeting.voices);
            o.flagged = o.doubt.raisedByNearSpeakers();
            byNear.add(o, row.meeting->meeting.voices);
        }
        std::printf(
                "  %s half, flag by the windows' evidence alone: precision %.0f %%, recall %.0f %% (raised %d, wrong "
                "rows %d); by the nearest two speakers alone: %.0f %%, %.0f %% (raised %d)\n",
                half ? "held-out" : "fitted", byEvidence.precision(), byEvidence.recall(),
                byEvidence.flaggedWrong + byEvidence.flaggedRight, byEvidence.flaggedWrong + byEvidence.unflaggedWrong,
                byNear.precision(), byNear.recall(), byNear.flaggedWrong + byNear.flaggedRight);
    }
    summaries[0][0].print("fitted half, utterances' windows");
    summaries[0][1].print("fitted half, as chosen");
    summaries[1][0].print("held-out half, utterances' windows");
    summaries[1][1].print("held-out half, as chosen");
    std::printf("  several seconds: fitted %d -> %d rows right, held out %d -> %d; mean speech on the wrong speaker "
                "fitted %.2f -> %.2f %%, held out %.2f -> %.2f %%\n",
                secondsBefore[0], secondsAfter[0], secondsBefore[1], secondsAfter[1],
                speechBefore[0] / std::max(1, secondsRows[0]), speechAfter[0] / std::max(1, secondsRows[0]),
                speechBefore[1] / std::max(1, secondsRows[1]), speechAfter[1] / std::max(1, secondsRows[1]));
    bothSeconds += utteranceSeconds;
    std::printf("  encoder: %.1f s as the program embeds (the windows over runs where asked for), %.1f s for the "
                "utterances' windows alone; %ld frames embedded against %ld\n",
                bothSeconds, utteranceSeconds, embeddedFrames, utteranceFrames);
    const MethodSummary &held = summaries[1][1];
    bench::verdict(lost[1] == 0, goals[0],
                   "%d rows lost (fitted half %d); held-out %d of %d right (before %d), fitted %d of "
                   "%d (before %d)",
                   lost[1], lost[0], held.right, held.rows, summaries[1][0].right, summaries[0][1].right,
                   summaries[0][1].rows, summaries[0][0].right);
    bench::verdict(secondsAfter[1] > secondsBefore[1], goals[1], "%d rows right, before %d (fitted half %d, before %d)",
                   secondsAfter[1], secondsBefore[1], secondsAfter[0], secondsBefore[0]);
    bench::verdict(worstSecond < 5, goals[2], "worst %.1f %%", worstSecond);
    bench::verdict(held.precision() >= 90 && held.recall() >= 50, goals[3],
                   "precision %.0f %%, recall %.0f %% (fitted half %.0f %%, %.0f %%)", held.precision(), held.recall(),
                   summaries[0][1].precision(), summaries[0][1].recall());
    bench::verdict(afterSeconds < 0.01 * audioSeconds, goals[4], "%.3f %% (%.2f s over %.0f s)",
                   100 * afterSeconds / audioSeconds, afterSeconds, audioSeconds);
    bench::verdict(double(embeddedFrames) <= 2.0 * double(utteranceFrames), goals[5],
                   "%.2f times the frames (%.2f times the time, %.1f s against %.1f s)",
                   double(embeddedFrames) / double(std::max(1L, utteranceFrames)),
                   bothSeconds / std::max(1e-9, utteranceSeconds), bothSeconds, utteranceSeconds);
    bench::verdict(neural && piperRight == piperRows && piperLost == 0, piperGoal,
                   "%s%d of %d rows right (before %d), %d lost", neural ? "" : "no meetings of Piper's voices; ",
                   piperRight, piperRows, piperBefore, piperLost);
    // shared/voices' meetings beside the bench's own.
    return runVoicesMeetings(folder, encoderLocation);
}

// The people a meeting's voices stand for: a Piper voice shifted in pitch and pace by sox is the
// person of the voice it was made from (john-high-fast is john), every other voice a person of its own.
int personsOf(const Meeting &meeting)
{
    QSet<QString> persons;
    for (const DiarizationSegment &turn : meeting.reference) {
        QString person = turn.speakerId;
        for (const NeuralVoice &voice : kNeuralVoices)
            if (turn.speakerId == QLatin1String(voice.name))
                person = QString::fromLatin1(voice.piper);
        persons.insert(person);
    }
    return int(persons.size());
}

// The classical path's low-confidence flag (no voice encoder chosen) on Piper's voices and recorded
// people, each meeting in every encoding (the short form: the user's WAV file alone), diarized
// through the manager as the import runs it. A row
// is wrong where its count is or 3 % of its words or more are on the wrong speaker. A meeting that
// holds a voice beside its own shifted copy has fewer people than voices: its row is printed but the
// flag is not judged on it. Each row prints its flag's evidence: the length-weighted quality the
// manager flags under 0.5, and each speaker's share of the speech and quality. Judged per half: the
// flag raised exactly on the wrong rows. Missing meetings (piper-tts or the recorded people's
// packages absent) miss the goals.
int runClassicalFlag(const QString &folder)
{
    const QString fixtures = QDir(folder).filePath(QStringLiteral("neural-voices"));
    QDir().mkpath(fixtures);
    const std::optional<std::vector<NeuralMeeting>> neural = makeNeuralMeetings(fixtures);
    const char *const goals[] = {
            "classical path, Piper voices and recorded people, fitted half: low-confidence flag raised exactly on "
            "the wrong rows",
            "classical path, Piper voices and recorded people, held-out half: low-confidence flag raised exactly on "
            "the wrong rows"};
    if (!neural) {
        std::fprintf(stderr, "piper-tts (pip), sox and ffmpeg are needed to make the meetings of neural voices\n");
        for (const char *goal : goals)
            bench::verdict(false, goal, "%s", "no meetings of Piper's voices");
        return 1;
    }
    auto toolkit = std::make_shared<RecordingToolkit>();
    DiarizationModelManager manager(toolkit);
    // Per half and kind (0 Piper, 1 recorded people).
    MethodSummary summaries[2][2];
    std::printf("\nthe classical path's flag: meeting, encoding, voices, people | found, wrong words, wrong speech, "
                "DER, quality, flag\n");
    for (const bool half : {true, false}) {
        std::printf("%s half:\n", half ? "fitted" : "held-out");
        for (const NeuralMeeting &m : *neural) {
            if (m.fitted != half)
                continue;
            const Meeting &meeting = m.meeting;
            const int persons = personsOf(meeting);
            const bool recorded = ofRecordedPeople(meeting);
            // The short form diarizes the user's WAV file alone.
            for (const Encoding &encoding : std::span(kEncodings).first(bench::shortForm() ? 1 : kEncodings.size())) {
                const QString path = encodedFile(meeting, encoding);
                if (path.isEmpty()) {
                    std::fprintf(stderr, "could not encode %s as %s\n", meeting.name, encoding.name);
                    continue;
                }
                const Outcome o = classicalOutcome(manager, *toolkit, path, meeting);
                const bool judged = persons == meeting.voices;
                const bool right = rowRight(o, meeting.voices);
                std::printf("  %-56s %-13s %d %d | %d %5.1f %% %5.1f %% %5.1f %% %.3f %-4s%s\n", meeting.name,
                            encoding.name, meeting.voices, persons, o.found, o.wrongWords, o.wrongSpeech, o.der,
                            o.quality, o.flagged ? "flag" : "",
                            !judged ? "  (a voice beside its own copy: not judged)" : right ? "" : "  WRONG");
                // Each speaker's share of the speech and its length-weighted quality.
                std::map<QString, std::pair<double, double>> speakers; // length, quality x length
                double total = 0;
                for (const RawDiarizationSegment &segment : toolkit->last) {
                    const double length = segment.endTime - segment.startTime;
                    speakers[segment.speakerLabel].first += length;
                    speakers[segment.speakerLabel].second += double(segment.qualityScore) * length;
                    total += length;
                }
                std::printf("    CLASSICAL fitted=%d judged=%d right=%d recorded=%d found=%d voices=%d quality=%.4f",
                            int(m.fitted), int(judged), int(right), int(recorded), o.found, meeting.voices, o.quality);
                for (const auto &[label, figures] : speakers)
                    std::printf(" %s=%.4f/%.4f", qUtf8Printable(label), figures.first / std::max(1e-9, total),
                                figures.second / std::max(1e-9, figures.first));
                std::printf("\n");
                if (judged)
                    summaries[half ? 0 : 1][recorded ? 1 : 0].add(o, meeting.voices);
            }
        }
    }
    for (const bool half : {true, false}) {
        const MethodSummary &piper = summaries[half ? 0 : 1][0], &people = summaries[half ? 0 : 1][1];
        MethodSummary both = piper;
        both.add(people);
        piper.print(half ? "fitted half, Piper voices" : "held-out half, Piper voices");
        people.print(half ? "fitted half, recorded people" : "held-out half, recorded people");
        bench::verdict(both.rows > 0 && both.flaggedRight == 0 && both.unflaggedWrong == 0, goals[half ? 0 : 1],
                       "%d rows, %d wrong: %d right rows flagged, %d wrong rows unflagged; precision %.0f %%, recall "
                       "%.0f %% (Piper %.0f %%, %.0f %%; recorded people %.0f %%, %.0f %%)",
                       both.rows, both.rows - both.right, both.flaggedRight, both.unflaggedWrong, both.precision(),
                       both.recall(), piper.precision(), piper.recall(), people.precision(), people.recall());
    }
    return 0;
}

int runNeuralVoices(const QString &folder, const QString &encoderLocation, bool withEspeak)
{
    whisper::setThreadCount(4);
    const QString fixtures = QDir(folder).filePath(QStringLiteral("neural-voices"));
    QDir().mkpath(fixtures);
    const std::optional<std::vector<NeuralMeeting>> neural = makeNeuralMeetings(fixtures);
    if (!neural) {
        std::fprintf(stderr, "piper-tts (pip), sox and ffmpeg are needed to make the meetings of neural voices\n");
        return 1;
    }
    const long residentBefore = bench::residentKiB();
    std::shared_ptr<const diarization::VoiceEncoderModel> model = diarization::VoiceEncoderModel::load(encoderLocation);
    std::printf("voice encoder: %zu weights (%.1f MiB) from %s\n", model->weightCount(),
                double(model->weightCount()) * 4 / (1 << 20), qUtf8Printable(encoderLocation));

    std::vector<int> thresholds;
    for (int t = 300; t <= 420; t += 20)
        if (!encoderOnly() || t == int(std::lround(diarization::kVoiceMergeDistance * 1000)))
            thresholds.push_back(t);
    std::vector<const Meeting *> meetings;
    std::vector<bool> fitted;
    for (const NeuralMeeting &m : *neural) {
        meetings.push_back(&m.meeting);
        fitted.push_back(m.fitted);
    }
    const std::vector<EncoderRow> rows = measureRows(meetings, fitted, *model, thresholds, !encoderOnly());

    // The threshold fitted on the fitted half: the most right rows, then the lowest worst wrong-word
    // share; among equals the middle one.
    std::vector<std::pair<int, double>> score; // right rows, -worst wrong words
    int bestRight = -1;
    double bestWorst = 1e9;
    std::vector<int> best;
    for (int t : thresholds) {
        int right = 0;
        double worst = 0;
        for (const EncoderRow &row : rows)
            if (row.fitted) {
                right += rowRight(row.encoder.at(t), row.meeting->voices);
                worst = std::max(worst, row.encoder.at(t).wrongWords);
            }
        std::printf("  threshold %.2f: %d fitted rows right, worst wrong words %.1f %%\n", t / 1000.0, right, worst);
        if (right > bestRight || (right == bestRight && worst < bestWorst - 1e-9)) {
            bestRight = right;
            bestWorst = worst;
            best = {t};
        } else if (right == bestRight && std::abs(worst - bestWorst) < 1e-9) {
            best.push_back(t);
        }
    }
    const int fittedThreshold = best[best.size() / 2];
    // The flag's rule on each half at that threshold: the counts disagreeing, the HMM moving a
    // speaker's windows, both; each with its precision and recall per half.
    {
        const struct
        {
            const char *name;
            bool swept;
            std::function<bool(const Outcome &, double)> flag;
        } rules[] = {
                {"counts disagree", false, [](const Outcome &o, double) { return o.classicalFound != o.found; }},
                {"moved at least", true, [](const Outcome &o, double m) { return o.doubt.movedShare >= m; }},
                {"counts disagree and moved at least", true,
                 [](const Outcome &o, double m) { return o.classicalFound != o.found && o.doubt.movedShare >= m; }},
        };
        for (const auto &rule : rules)
            for (int step = 0; step <= 10; ++step) {
                const double moved = step * 0.01;
                MethodSummary fittedHalf, heldHalf;
                for (const EncoderRow &row : rows) {
                    Outcome o = row.encoder.at(fittedThreshold);
                    o.flagged = rule.flag(o, moved);
                    (row.fitted ? fittedHalf : heldHalf).add(o, row.meeting->voices);
                }
                std::printf("  flag by %-36s %.2f: fitted precision %3.0f %% recall %3.0f %%, held-out %3.0f %% %3.0f %%\n",
                            rule.name, moved, fittedHalf.precision(), fittedHalf.recall(), heldHalf.precision(),
                            heldHalf.recall());
                if (!rule.swept)
                    break;
            }
    }
    const int programThreshold = int(std::lround(diarization::kVoiceMergeDistance * 1000));
    std::printf("\nfitted threshold %.2f (the program's %.2f)\n", fittedThreshold / 1000.0, programThreshold / 1000.0);

    std::vector<int> shown{programThreshold};
    if (fittedThreshold != programThreshold)
        shown.insert(shown.begin(), fittedThreshold);
    for (int t : shown) {
        if (!std::count(thresholds.begin(), thresholds.end(), t))
            continue;
        const HalfSummaries halves = printHalves(rows, t, "neural voices");
        const MethodSummary &fittedClassical = halves.fittedClassical, &fittedEncoder = halves.fittedEncoder,
                            &heldClassical = halves.heldClassical, &heldEncoder = halves.heldEncoder;
        if (t == programThreshold) {
            MethodSummary all = fittedEncoder;
            for (const EncoderRow &row : rows)
                if (!row.fitted)
                    all.add(row.encoder.at(t), row.meeting->voices);
            bench::verdict(heldEncoder.right == heldEncoder.rows && fittedEncoder.right == fittedEncoder.rows,
                           "neural voices: right count and under 3 % wrong-speaker words on every row, held-out as fitted",
                           "held-out %d of %d, fitted %d of %d (classical %d and %d)", heldEncoder.right, heldEncoder.rows,
                           fittedEncoder.right, fittedEncoder.rows, heldClassical.right, fittedClassical.right);
            bench::verdict(all.lowDer == all.rows, "neural voices: DER under 5 % on every row", "%d of %d, worst %.1f %%",
                           all.lowDer, all.rows, all.worstDer);
            bench::verdict(all.precision() == 100 && all.recall() == 100, "neural voices: the flag on every wrong row and no right one",
                           "precision %.0f %%, recall %.0f %%", all.precision(), all.recall());
        }
    }

    // The encoder's forward on one thread, over the WAV of every meeting.
    whisper::setThreadCount(1);
    const OfflineDiarizerConfig config = DiarizationModelManager(std::make_shared<ClassicalDiarizerToolkit>())
                                                 .makeDiarizerConfiguration(std::nullopt, DiarizationTuning::production());
    double oneThread = 0, audio = 0, fourThreads = 0, fourAudio = 0;
    for (const Meeting *meeting : meetings) {
        std::vector<float> samples;
        const diarization::FrameFeatures features = FrontEnd::read(config, meeting->path, samples);
        const auto start = std::chrono::steady_clock::now();
        (void)bench::encodeSpeech(*model, features, whisper::SamplesInMemory(samples), config);
        oneThread += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        audio += double(samples.size()) / 16000;
    }
    double afterEncoder = 0;
    for (const EncoderRow &row : rows) {
        fourThreads += row.encodeSeconds;
        fourAudio += row.audioSeconds;
        afterEncoder += row.afterEncoderSeconds;
    }
    std::printf("the stages after the encoder (clustering, HMM, refinement; the short windows' encoding left out): "
                "%.3f %% of the audio's length (%.1f s over %.0f s)\n",
                100 * afterEncoder / std::max(1.0, fourAudio), afterEncoder, fourAudio);
    whisper::setThreadCount(4);
    bench::verdict(oneThread / audio < 0.003, "the encoder's forward under 0.3 % of the audio's length on one thread",
                   "%.2f %% (%.1f s over %.0f s of audio); on four threads %.2f %%", 100 * oneThread / audio, oneThread,
                   audio, 100 * fourThreads / std::max(1.0, fourAudio));

    // A 10-minute import: the meetings' WAV files one after another, diarized as the import runs it.
    {
        std::vector<float> long10;
        for (std::size_t m = 0; long10.size() < std::size_t(600 * 16000); m = (m + 1) % meetings.size()) {
            const std::vector<float> part = readMonoAudioFile(meetings[m]->path, 16000).samples;
            long10.insert(long10.end(), part.begin(), part.end());
        }
        long10.resize(std::size_t(600 * 16000));
        const QString path = QDir(fixtures).filePath(QStringLiteral("ten-minutes-16k.wav"));
        test::writeWav16(path, long10, 16000);
        VoiceEncoderDiarizerToolkit toolkit([encoderLocation] { return std::optional<QString>(encoderLocation); });
        ClassicalDiarizerToolkit classicalToolkit;
        const auto start = std::chrono::steady_clock::now();
        (void)toolkit.run(config, {}, path, {});
        const double encoderSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto classicalStart = std::chrono::steady_clock::now();
        (void)classicalToolkit.run(config, {}, path, {});
        const double classicalSeconds
                = std::chrono::duration<double>(std::chrono::steady_clock::now() - classicalStart).count();
        bench::verdict(encoderSeconds / 600 < 0.03, "a 10-minute import diarized in under 3 % of its length on 4 threads",
                       "%.2f %% (%.1f s; the classical diarizer %.1f s)", 100 * encoderSeconds / 600, encoderSeconds,
                       classicalSeconds);
    }
    model.reset();
    const long residentAfter = bench::residentKiB();
    std::printf("resident memory before loading the encoder %.1f MiB, after freeing it %.1f MiB\n",
                residentBefore / 1024.0, residentAfter / 1024.0);

    if (withEspeak) {
        // The espeak-ng meetings, in a table of their own, at the program's threshold.
        const std::optional<std::vector<Meeting>> espeak = makeMeetings(QDir(folder).filePath(QStringLiteral("espeak")));
        if (!espeak) {
            std::fprintf(stderr, "espeak-ng is needed for the espeak-ng table\n");
            return 1;
        }
        const std::shared_ptr<const diarization::VoiceEncoderModel> again
                = diarization::VoiceEncoderModel::load(encoderLocation);
        std::vector<const Meeting *> espeakMeetings;
        for (const Meeting &m : *espeak)
            espeakMeetings.push_back(&m);
        const std::vector<EncoderRow> espeakRows
                = measureRows(espeakMeetings, std::vector<bool>(espeakMeetings.size(), true), *again, {programThreshold});
        std::printf("\nespeak-ng meetings (formant variants of a few voices), threshold %.2f:\n", programThreshold / 1000.0);
        printRows(espeakRows, programThreshold, true);
        MethodSummary classical, encoder;
        for (const EncoderRow &row : espeakRows) {
            classical.add(row.classical, row.meeting->voices);
            encoder.add(row.encoder.at(programThreshold), row.meeting->voices);
        }
        classical.print("espeak-ng, classical");
        encoder.print("espeak-ng, encoder");
    }
    return 0;
}

// "frames": the refinement of the frames near each change, its parameters swept over every meeting
// of the neural and real voices in the three encodings. Each recording's long windows and all of
// its short windows are embedded once; the refinement picks the short windows of its regions, as
// the program embeds them. One line per row and parameter set ("ROW ..."), for the fitting; the
// first set is the first pass alone (before).
diarization::VoiceWindows shortWindowsIn(const diarization::VoiceWindows &all, const std::vector<diarization::FrameSpan> &regions)
{
    diarization::VoiceWindows picked;
    std::size_t region = 0;
    for (std::size_t t = 0; t < all.size(); ++t) {
        const int centre = (all.spans[t].start + all.spans[t].end) / 2;
        while (region < regions.size() && regions[region].end <= centre)
            ++region;
        if (region == regions.size())
            break;
        if (regions[region].start > centre)
            continue;
        picked.spans.push_back(all.spans[t]);
        picked.run.push_back(all.run[t]);
        picked.owned.push_back(all.owned[t]);
        picked.clustered.push_back(0);
        picked.embeddings.insert(picked.embeddings.end(), all.embeddings.begin() + std::ptrdiff_t(t) * diarization::kVoiceEncoderDims,
                                 all.embeddings.begin() + std::ptrdiff_t(t + 1) * diarization::kVoiceEncoderDims);
    }
    return picked;
}

int runFrameRefinement(const QString &folder, const QString &encoderLocation, const QStringList &sets)
{
    whisper::setThreadCount(3);
    const std::optional<std::vector<NeuralMeeting>> neural = makeNeuralMeetings(QDir(folder).filePath(QStringLiteral("neural-voices")));
    if (!neural) {
        std::fprintf(stderr, "piper-tts (pip), sox and ffmpeg are needed to make the meetings of neural voices\n");
        return 1;
    }
    const std::shared_ptr<const diarization::VoiceEncoderModel> model = diarization::VoiceEncoderModel::load(encoderLocation);
    // Each set: reach/scale/stay/anchor/newDistance/newFrames[/window/step]; "off" the first pass alone.
    std::vector<diarization::FrameRefinement> refinements;
    for (const QString &set : sets) {
        diarization::FrameRefinement r;
        if (set == QLatin1String("off")) {
            r.enabled = false;
        } else if (set != QLatin1String("program")) {
            const QStringList v = set.split(QLatin1Char('/'));
            if (v.size() >= 6) {
                r.reachFrames = v[0].toInt();
                r.emissionScale = v[1].toDouble();
                r.stayProbability = v[2].toDouble();
                r.anchorProbability = v[3].toDouble();
                r.newSpeakerDistance = v[4].toFloat();
                r.newSpeakerApart = r.newSpeakerDistance;
                r.newSpeakerFrames = v[5].toInt();
                if (r.newSpeakerDistance <= 0)
                    r.newSpeakerPlaces = 0;
                if (v.size() >= 7)
                    r.shortRunFrames = v[6].toInt();
                if (v.size() >= 8)
                    r.clusterAll = v[7] != QLatin1String("far");
                if (v.size() >= 9)
                    r.newSpeakerApart = v[8].toFloat();
                if (v.size() >= 10)
                    r.newSpeakerShare = v[9].toDouble();
            }
        }
        refinements.push_back(r);
    }
    auto classical = std::make_shared<RecordingToolkit>();
    DiarizationModelManager manager(classical);
    const OfflineDiarizerConfig config = manager.makeDiarizerConfiguration(std::nullopt, DiarizationTuning::production());
    const diarization::FrameRefinement grid;
    for (const NeuralMeeting &m : *neural) {
        const Meeting &meeting = m.meeting;
        for (const Encoding &encoding : kEncodings) {
            const QString path = encodedFile(meeting, encoding);
            if (path.isEmpty())
                continue;
            Outcome before = diarizeAlone(manager, *classical, path, meeting);
            before.wrongWords = wrongWordShare(meeting, turnsOf(classical->last));
            std::vector<float> samples;
            const diarization::FrameFeatures features = FrontEnd::read(config, path, samples);
            const whisper::SamplesInMemory source(samples);
            const auto start = std::chrono::steady_clock::now();
            const diarization::EncodedSpeech speech = bench::encodeSpeech(*model, features, source, config);
            const double longSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            diarization::VoiceWindows all = diarization::placeShortWindows(speech.pieces, {}, grid.windowFrames, grid.stepFrames, true);
            const auto shortStart = std::chrono::steady_clock::now();
            if (all.size() > 0)
                diarization::embedWindows(*model, source, speech.pieces, all);
            const double shortSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - shortStart).count();
            std::size_t embedded = 0;
            for (std::size_t i = 0; i < refinements.size(); ++i) {
                diarization::DoubtEvidence doubt;
                const auto picking = [&](const std::vector<diarization::FrameSpan> &regions) {
                    diarization::VoiceWindows picked = shortWindowsIn(all, regions);
                    embedded = std::max(embedded, picked.size());
                    return picked;
                };
                const std::vector<RawDiarizationSegment> raw = diarization::diarizeEncodedSpeech(
                        speech, features, config, diarization::kVoiceMergeDistance, &doubt, picking, refinements[i]);
                const Outcome o = scoreEncoder(meeting, raw, doubt);
                std::printf("ROW set=%zu flag=%d fitted=%d voices=%d found=%d wrong=%.2f der=%.2f moved=%.4f unsure=%.4f "
                            "unsureFrames=%.4f refined=%.4f added=%d cfound=%d cwrong=%.2f cder=%.2f enc=\"%s\" "
                            "meeting=\"%s\"\n",
                            i, int(doubt.inDoubt()), int(m.fitted), meeting.voices, o.found, o.wrongWords, o.der, doubt.movedShare,
                            doubt.unsureShare, doubt.unsureFrames, doubt.refinedShare, doubt.added, before.found,
                            before.wrongWords, before.der, encoding.name, meeting.name);
            }
            std::printf("TIME audio=%.1f long=%.2f short=%.2f shortWindows=%zu picked=%zu meeting=\"%s\" enc=\"%s\"\n",
                        double(samples.size()) / 16000, longSeconds, shortSeconds, all.size(), embedded, meeting.name,
                        encoding.name);
        }
    }
    return 0;
}

// A part of the run in a process of its own: this program with a subcommand on the same folder,
// its output kept in a file there until it is printed.
struct Beside
{
    QString name, output;
    std::unique_ptr<QProcess> process;
};

Beside startBeside(const QString &folder, const QStringList &arguments)
{
    Beside part{arguments.front(), QDir(folder).filePath(arguments.front() + QStringLiteral(".out")),
                std::make_unique<QProcess>()};
    part.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    part.process->setStandardOutputFile(part.output);
    part.process->start(QCoreApplication::applicationFilePath(), QStringList{folder} + arguments);
    return part;
}

// Prints the part's output once it ended; its exit status, 1 where it did not end by itself.
int finishBeside(Beside &part)
{
    // Already ended (seen while the table's event loops ran), or waited for, with a hang guard far
    // above a loaded run. One that never started printed no verdict: that fails the run.
    const bool ended = part.process->error() != QProcess::FailedToStart
            && (part.process->state() == QProcess::NotRunning || part.process->waitForFinished(60 * 60 * 1000));
    QFile output(part.output);
    if (output.open(QIODevice::ReadOnly)) {
        const QByteArray text = output.readAll();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
    }
    if (!ended || part.process->exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "bench_import_diarization: the %s part did not end by itself: %s\n", qPrintable(part.name),
                     qPrintable(part.process->errorString()));
        part.process->kill();
        part.process->waitForFinished();
        return 1;
    }
    return part.process->exitCode();
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir scratch;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    QDir().mkpath(folder);
    if (argc > 3 && std::strcmp(argv[2], "frames") == 0) {
        QStringList sets;
        for (int i = 4; i < argc; ++i)
            sets.append(QString::fromLocal8Bit(argv[i]));
        if (sets.isEmpty())
            sets = {QStringLiteral("off"), QStringLiteral("program")};
        return runFrameRefinement(folder, QString::fromLocal8Bit(argv[3]), sets);
    }
    if (argc > 3 && std::strcmp(argv[2], "neural") == 0)
        return runNeuralVoices(folder, QString::fromLocal8Bit(argv[3]), argc > 4 && std::strcmp(argv[4], "espeak") == 0);
    if (argc > 3 && std::strcmp(argv[2], "people") == 0)
        return runRecordedPeople(folder, QString::fromLocal8Bit(argv[3]));
    if (argc > 3 && std::strcmp(argv[2], "voices") == 0)
        return runVoicesMeetings(folder, QString::fromLocal8Bit(argv[3]));
    if (argc > 3 && std::strcmp(argv[2], "seconds") == 0)
        return runSeveralSeconds(folder, QString::fromLocal8Bit(argv[3]));
    if (argc > 2 && std::strcmp(argv[2], "classical") == 0)
        return runClassicalFlag(folder);
    Speech::PocketSphinxAssetInventory inventory;
    if (!inventory.isTranscriberAvailable()) {
        std::fprintf(stderr, "no pocketsphinx model\n");
        return 1;
    }
    // The import table's short form makes only the meetings it imports; "quick" and "layers" run them all.
    const bool importTable = !(argc > 2 && (std::strcmp(argv[2], "layers") == 0 || std::strcmp(argv[2], "quick") == 0));
    // What follows the import table, the classical path's flag and, where the voice encoder's package
    // is named, the recorded people's rows, judges only words and turns, which no load changes: each
    // runs in a process of its own on the same folder ("classical", "people") from the start,
    // beside the table, and its output is printed after the table's, in that order.
    std::vector<Beside> beside;
    if (importTable) {
        beside.push_back(startBeside(folder, {QStringLiteral("classical")}));
        if (qEnvironmentVariableIsSet("MURVANE_VOICE_ENCODER"))
            beside.push_back(
                    startBeside(folder, {QStringLiteral("people"), qEnvironmentVariable("MURVANE_VOICE_ENCODER")}));
    }
    const std::optional<std::vector<Meeting>> meetings
            = makeMeetings(folder, importTable && bench::shortForm() ? &kShortFormMeetings : nullptr);
    if (!meetings) {
        std::fprintf(stderr, "espeak-ng, sox and ffmpeg are needed to make the meetings\n");
        return 1;
    }
    bench::MemorySampler memory(20);
    if (argc > 2 && std::strcmp(argv[2], "layers") == 0) {
        whisper::setThreadCount(4);
        QStringList modelFolders;
        for (int a = 3; a < argc; ++a)
            modelFolders.append(QString::fromLocal8Bit(argv[a]));
        return runLayers(*meetings, modelFolders);
    }
    const bool quick = argc > 2 && std::strcmp(argv[2], "quick") == 0;
    if (quick) {
        // The classical diarizer beside each voice model named after "quick" (voice=<folder>@<layer>
        // or voice=<folder>@<layer>:mean), on four threads as the import runs it.
        whisper::setThreadCount(4);
        std::vector<Method> methods;
        methods.push_back({QStringLiteral("classical"), std::make_shared<RecordingToolkit>(), nullptr});
        std::map<QString, std::shared_ptr<VoiceStateStore>> stores; // one per checkpoint and depth
        for (int a = 3; a < argc; ++a) {
            const QString argument = QString::fromLocal8Bit(argv[a]);
            if (!argument.startsWith(QLatin1String("voice=")))
                continue;
            const QString spec = argument.mid(6);
            const QString modelFolder = spec.section(QLatin1Char('@'), 0, 0);
            const QString layerPart = spec.section(QLatin1Char('@'), 1);
            WhisperVoiceDiarizerToolkit::Options options;
            options.layer = layerPart.section(QLatin1Char(':'), 0, 0).toInt();
            const QStringList modifiers = layerPart.section(QLatin1Char(':'), 1).split(QLatin1Char(':'));
            const auto modifier = [&](const char *name) {
                for (const QString &m : modifiers)
                    if (m.startsWith(QLatin1String(name) + QLatin1Char('=')))
                        return m.section(QLatin1Char('='), 1);
                return QString();
            };
            if (const std::optional<CountRule> rule = parseCountRule(modifier("own"))) {
                // The learned states' own count (wav2vec 2.0, mean pooling): own=<rule>[:flag=<rule>]
                // [:margin=<x>][:pieces=turns][:split=classical][:keep=classical]; flag=classical
                // compares the count with the classical diarizer's.
                std::shared_ptr<VoiceStateStore> &store = stores[spec.section(QLatin1Char(':'), 0, 0)];
                if (!store)
                    store = std::make_shared<VoiceStateStore>(modelFolder, options.layer);
                OwnCountToolkit::Options own{.rule = *rule,
                                             .second = parseCountRule(modifier("flag")),
                                             .flagMargin = modifier("margin").toDouble(),
                                             .turnPieces = modifier("pieces") == QLatin1String("turns"),
                                             .classicalSplit = modifier("split") == QLatin1String("classical"),
                                             .flagClassical = modifier("flag") == QLatin1String("classical"),
                                             .keepClassical = modifier("keep") == QLatin1String("classical")};
                auto inner = std::make_shared<OwnCountToolkit>(store, own);
                Method method{QFileInfo(modelFolder).fileName() + QLatin1Char('@') + layerPart,
                              std::make_shared<RecordingToolkit>(inner), nullptr, nullptr};
                method.own = inner;
                methods.push_back(std::move(method));
                continue;
            }
            if (modifiers.contains(QLatin1String("mean")))
                options.pooling = diarization::VoicePooling::mean;
            options.besideClassical = modifiers.contains(QLatin1String("classical"));
            // A wav2vec 2.0 checkpoint says so in its config.json.
            QFile config(QDir(modelFolder).filePath(QStringLiteral("config.json")));
            if (config.open(QIODevice::ReadOnly) && config.readAll().contains("\"wav2vec2\""))
                options.encoder = WhisperVoiceDiarizerToolkit::Encoder::wav2vec2;
            auto inner = std::make_shared<WhisperVoiceDiarizerToolkit>(
                    [modelFolder] { return std::optional(modelFolder); }, options);
            methods.push_back({QFileInfo(modelFolder).fileName() + QLatin1Char('@') + layerPart,
                               std::make_shared<RecordingToolkit>(inner), nullptr, inner});
        }
        for (Method &method : methods)
            method.manager = std::make_unique<DiarizationModelManager>(method.toolkit);
        const int failed = runTable(*meetings, methods, folder);
        const long peak = memory.stop();
        std::printf("peak resident memory %.1f MiB (%.1f MiB at start)\n", peak / 1024.0, memory.start() / 1024.0);
        return failed;
    }
    auto toolkit = std::make_shared<RecordingToolkit>();
    DiarizationModelManager manager(toolkit);

    std::printf("%-40s | voices | import: found, DER, wrong words, flag (quality) | its AAC export: found, DER, "
                "flag | 16k 64k | 44k 64k\n",
                "meeting (44.1 kHz WAV, imported)");
    // In the short form, the meetings are those of kShortFormMeetings alone.
    // The flag over every row of the table (each meeting in its four encodings): a row is wrong where
    // its count is.
    int rows = 0, wrongRows = 0, flaggedRows = 0, flaggedWrong = 0;
    for (const Meeting &meeting : *meetings) {
        const QString low = QDir(folder).filePath(QStringLiteral("encoded-16k.m4a"));
        const QString thin = QDir(folder).filePath(QStringLiteral("encoded-44k-64k.m4a"));
        // The import as the user runs it.
        const QString work = QDir(folder).filePath(QStringLiteral("work"));
        AudioFileImporter importer({.diarizer = &manager, .workingDirectory = work});
        auto provider = std::make_shared<SystemSpeechProvider>(inventory);
        auto import = importer.importFile(meeting.path, QStringLiteral("en-US"), provider, std::nullopt);
        const ImportResult result = test::runTask(std::move(import), std::chrono::minutes(10));
        const QString diarized = toolkit->lastPath;
        Outcome imported;
        const QList<DiarizationSegment> turns = turnsOf(toolkit->last);
        imported.found = int(result.speakers.size());
        imported.der = 100 * test::scoreDiarization(meeting.reference, turns).errorRate();
        imported.flagged = result.diarizationQualitySignal && result.diarizationQualitySignal->lowConfidence;
        imported.quality
                = result.diarizationQualitySignal ? result.diarizationQualitySignal->silhouette.value_or(0) : 0;
        const std::map<QString, QString> voices = voicesOfSpeakers(turns, meeting.reference);
        int wrong = 0;
        for (const ImportedSegment &segment : result.segments) {
            const auto found = segment.speakerId ? voices.find(*segment.speakerId) : voices.end();
            const QString voice = found == voices.end() ? QString() : found->second;
            for (const WordTimingInfo &word : segment.words.value_or(QList<WordTimingInfo>{})) {
                wrong += test::voiceAt((word.start + word.end) / 2, meeting.reference) != voice;
                ++imported.words;
            }
        }
        imported.wrongWords = imported.words ? 100.0 * wrong / imported.words : 0;

        // The reference: the import's own AAC export of the file, diarized as before.
        const QString exported = result.audioURL;
        const Outcome fromExport = diarizeAlone(manager, *toolkit, exported, meeting);
        ffmpeg({"-i", meeting.path, "-ar", "16000", "-c:a", "aac", "-b:a", "64k", low});
        ffmpeg({"-i", meeting.path, "-ar", "44100", "-c:a", "aac", "-b:a", "64k", thin});
        const Outcome at16k = diarizeAlone(manager, *toolkit, low, meeting);
        const Outcome at44k64 = diarizeAlone(manager, *toolkit, thin, meeting);

        std::printf("%-40s | %6d | %d, %5.2f %%, %5.1f %% of %3d, %-3s (%.2f) | %d, %5.2f %%, %-3s (%.2f) | %d, %s | "
                    "%d, %s%s\n",
                    meeting.name, meeting.voices, imported.found, imported.der, imported.wrongWords, imported.words,
                    imported.flagged ? "yes" : "no", imported.quality, fromExport.found, fromExport.der,
                    fromExport.flagged ? "yes" : "no", fromExport.quality, at16k.found, at16k.flagged ? "yes" : "no",
                    at44k64.found, at44k64.flagged ? "yes" : "no",
                    diarized == meeting.path ? "" : "  (the import diarized its export)");
        char goal[200];
        std::snprintf(goal, sizeof goal, "%s: wrong-speaker words under 3 %%", meeting.name);
        bench::verdict(imported.wrongWords < 3, goal, "%.1f %% of %d words (%d of %d speakers)", imported.wrongWords,
                       imported.words, imported.found, meeting.voices);
        std::snprintf(goal, sizeof goal, "%s: DER under 5 %%", meeting.name);
        bench::verdict(imported.der < 5, goal, "%.2f %%, its AAC export %.2f %%", imported.der, fromExport.der);
        for (const Outcome *o : std::initializer_list<const Outcome *>{&imported, &fromExport, &at16k, &at44k64}) {
            const bool wrong = o->found != meeting.voices;
            ++rows;
            wrongRows += wrong;
            flaggedRows += o->flagged;
            flaggedWrong += wrong && o->flagged;
        }
    }
    std::printf("low-confidence flag over %d rows: raised on %d; recall %d of %d wrong rows (%.0f %%), precision %d "
                "of %d flagged rows wrong (%.0f %%)\n",
                rows, flaggedRows, flaggedWrong, wrongRows, wrongRows ? 100.0 * flaggedWrong / wrongRows : 100.0,
                flaggedWrong, flaggedRows, flaggedRows ? 100.0 * flaggedWrong / flaggedRows : 100.0);
    const long peak = memory.stop();
    std::printf("peak resident memory %.1f MiB (%.1f MiB at start)\n", peak / 1024.0, memory.start() / 1024.0);
    // The flag is judged on Piper's voices and recorded people, not on these formant variants of one
    // synthesizer; then the meetings of recorded people, by the classical path and the voice encoder
    // in one run, where the encoder's package is named (scripts/run-bench fetches it into
    // MURVANE_VOICE_ENCODER); named but missing, its goals are missed, never met unmeasured.
    int failed = 0;
    for (Beside &part : beside)
        failed = std::max(failed, finishBeside(part));
    return failed;
}
