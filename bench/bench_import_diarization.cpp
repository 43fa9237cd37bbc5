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
// Goals per meeting: wrong-speaker words under 3 %, DER under 5 %, the flag raised exactly where the
// count is wrong.
//
//   bench_import_diarization [folder to keep the meetings in] [quick]
//
// The short form (MURVANE_BENCH_SHORT) imports five of the meetings.
//
// "quick" diarizes each meeting's WAV file alone (no import, no transcript), automatic and told the
// count, then its AAC copies made by ffmpeg (44.1 kHz 128 kb/s as the import exports it, 16 kHz
// 64 kb/s, 44.1 kHz 64 kb/s), automatic: the count, the DER and the flag only.
#include "MurvaneDiarization/ClassicalDiarizer.h"
#include "MurvaneDiarization/DiarizationModelManager.h"
#include "MurvanePlatform/AudioCapture/AudioFileReader.h"
#include "MurvanePlatform/Speech/SpeechAssetInventory.h"
#include "MurvaneRecording/AudioFileImporter.h"
#include "MurvaneTranscription/SystemSpeechProvider.h"

#include "BenchMemory.h"
#include "BenchVerdict.h"
#include "ConversationFixture.h"
#include "DiarizationErrorRate.h"
#include "MurvaneTestSupport/RunTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <vector>

using namespace murvane;

namespace {

// Our diarizer, keeping what it was last given and what it found.
class RecordingToolkit final : public DiarizerToolkit
{
public:
    void prepareModels() override {}
    [[nodiscard]] std::optional<QString> modelFolder() const override { return std::nullopt; }
    [[nodiscard]] QStringList requiredModelEntries() const override { return {}; }
    [[nodiscard]] OfflineDiarizerModels loadModels() override { return {}; }
    [[nodiscard]] std::vector<RawDiarizationSegment> run(const OfflineDiarizerConfig &config,
                                                         const OfflineDiarizerModels &models, const QString &path,
                                                         const CancellationFlag &cancellation) override
    {
        std::vector<RawDiarizationSegment> segments = m_inner.run(config, models, path, cancellation);
        const std::lock_guard lock(m_mutex);
        lastPath = path;
        last = segments;
        return segments;
    }
    QString lastPath;
    std::vector<RawDiarizationSegment> last;

private:
    ClassicalDiarizerToolkit m_inner;
    std::mutex m_mutex;
};

struct Meeting
{
    const char *name;
    int voices;
    QString path; // 44.1 kHz WAV
    QList<DiarizationSegment> reference;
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

std::optional<std::vector<Meeting>> makeMeetings(const QString &folder)
{
    std::vector<Meeting> meetings;
    const auto add = [&](const char *name, const char *subfolder, const QStringList &voices, const QStringList &lines,
                         std::vector<int> order, bool noisy) {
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
            test::addPinkNoise(samples, made->reference, 12.0);
            float peak = 1e-6f;
            for (float s : samples)
                peak = std::max(peak, std::fabs(s));
            for (float &s : samples)
                s *= 0.9f / peak;
            source = QDir(here).filePath(QStringLiteral("noisy-16k.wav"));
            test::writeWav16(source, samples, 16000);
        }
        const QString wav = QDir(here).filePath(QStringLiteral("meeting.wav"));
        if (!test::writeUserWav(source, wav))
            return false;
        QStringList distinct;
        for (const DiarizationSegment &turn : made->reference)
            if (!distinct.contains(turn.speakerId))
                distinct.append(turn.speakerId);
        meetings.push_back({name, int(distinct.size()), wav, made->reference});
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
        || !add("one-voice memo, six sentences", "memo-six", {"en-us"}, test::kMemoSentences, {}, false))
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
    int words = 0;
    bool flagged = false;
    double quality = 0;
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir scratch;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    QDir().mkpath(folder);
    Speech::PocketSphinxAssetInventory inventory;
    if (!inventory.isTranscriberAvailable()) {
        std::fprintf(stderr, "no pocketsphinx model\n");
        return 1;
    }
    const std::optional<std::vector<Meeting>> meetings = makeMeetings(folder);
    if (!meetings) {
        std::fprintf(stderr, "espeak-ng, sox and ffmpeg are needed to make the meetings\n");
        return 1;
    }
    bench::MemorySampler memory(20);
    auto toolkit = std::make_shared<RecordingToolkit>();
    DiarizationModelManager manager(toolkit);

    std::printf("%-40s | voices | import: found, DER, wrong words, flag (quality) | its AAC export: found, DER, "
                "flag | 16k 64k | 44k 64k\n",
                "meeting (44.1 kHz WAV, imported)");
    const bool quick = argc > 2 && std::strcmp(argv[2], "quick") == 0;
    // The short form imports the meetings of the cases only: two and three voices in short
    // turns, two alike voices, noise and the memos.
    const std::set<QString> shortForm = {"two voices, 31 short turns",
                                         "three voices, 31 short turns",
                                         "two alike male voices, long turns",
                                         "two voices, noise and reverb",
                                         "one-voice memo",
                                         "one-voice memo, six sentences"};
    for (const Meeting &meeting : *meetings) {
        if (bench::shortForm() && !quick && !shortForm.count(QString::fromUtf8(meeting.name)))
            continue;
        const QString low = QDir(folder).filePath(QStringLiteral("encoded-16k.m4a"));
        const QString thin = QDir(folder).filePath(QStringLiteral("encoded-44k-64k.m4a"));
        if (quick) {
            const Outcome alone = diarizeAlone(manager, *toolkit, meeting.path, meeting);
            const Outcome told = diarizeAlone(manager, *toolkit, meeting.path, meeting, meeting.voices);
            // The AAC copies, the first as the import exports it (44.1 kHz, 128 kb/s).
            const QString exportLike = QDir(folder).filePath(QStringLiteral("encoded-44k-128k.m4a"));
            test::writeExportedAac(meeting.path, exportLike);
            ffmpeg({"-i", meeting.path, "-ar", "16000", "-c:a", "aac", "-b:a", "64k", low});
            ffmpeg({"-i", meeting.path, "-ar", "44100", "-c:a", "aac", "-b:a", "64k", thin});
            std::printf("%-40s | %6d | %d, %5.2f %%, %-3s (%.2f) | told the count: %5.2f %%, %-3s (%.2f)", meeting.name,
                        meeting.voices, alone.found, alone.der, alone.flagged ? "yes" : "no", alone.quality, told.der,
                        told.flagged ? "yes" : "no", told.quality);
            for (const QString &copy : {exportLike, low, thin}) {
                const Outcome encoded = diarizeAlone(manager, *toolkit, copy, meeting);
                std::printf(" | %d, %5.2f %%, %-3s (%.2f)", encoded.found, encoded.der, encoded.flagged ? "yes" : "no",
                            encoded.quality);
            }
            std::printf("\n");
            continue;
        }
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
        std::snprintf(goal, sizeof goal, "%s: low-confidence flag raised exactly where the count is wrong",
                      meeting.name);
        const auto flagRight = [&](const Outcome &o) { return o.flagged == (o.found != meeting.voices); };
        bench::verdict(flagRight(imported) && flagRight(fromExport) && flagRight(at16k) && flagRight(at44k64), goal,
                       "import %d speakers %s; export %d %s; 16 kHz 64 kb/s %d %s; 44.1 kHz 64 kb/s %d %s",
                       imported.found, imported.flagged ? "flagged" : "unflagged", fromExport.found,
                       fromExport.flagged ? "flagged" : "unflagged", at16k.found,
                       at16k.flagged ? "flagged" : "unflagged", at44k64.found,
                       at44k64.flagged ? "flagged" : "unflagged");
    }
    const long peak = memory.stop();
    std::printf("peak resident memory %.1f MiB (%.1f MiB at start)\n", peak / 1024.0, memory.start() / 1024.0);
    return 0;
}
