// The speakers of an import. Meetings of two and of three espeak-ng voices taking turns (AAC in
// .m4a, as the importer measures and diarizes it) are transcribed by the pocketsphinx provider,
// whose segments run across the speaker changes (it cuts at long pauses and lengths, not at voices)
// and time every word, and diarized by our diarizer as the import runs it. Then the words that end
// with a wrong speaker, for three merges of the same transcript and the same turns:
//   - the segment merge the import used before (each segment takes the speaker of the one turn
//     that overlaps it longest): the reference, what a user got until now;
//   - the word merge with the engine's word times;
//   - the word merge with the words' times left out (the segment's span shared out by word
//     length), as for an engine that times only whole segments.
// A word's true voice is the reference turn at its midpoint (the nearest turn in a pause); each
// speaker found stands for the voice its turns overlap most. With the diarizer's DER (0.25 s
// collar), its quality signal, the merges' time (median of the runs) and the peak resident memory
// sampled throughout.
//
//   bench_import_speakers [runs=5] [folder to keep the meetings in] [voices,of,one,meeting ...]
#include "MurvaneDiarization/DiarizationModelManager.h"
#include "MurvanePlatform/Speech/SpeechAssetInventory.h"
#include "MurvaneRecording/ImportTranscriptMerger.h"
#include "MurvaneTranscription/SystemSpeechProvider.h"

#include "BenchMemory.h"
#include "BenchStats.h"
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
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

using namespace murvane;
using Clock = std::chrono::steady_clock;

namespace {

// What the import did before: one speaker per segment, that of the longest single overlap.
QList<ImportedSegment> segmentMerge(const QList<TranscriptSegment> &transcript, const DiarizationOutput &output)
{
    QList<ImportedSegment> merged;
    for (const TranscriptSegment &segment : transcript) {
        if (!segment.startTime || !segment.endTime || segment.text.isEmpty())
            continue;
        double best = 0;
        std::optional<QString> speaker;
        for (const DiarizationSegment &turn : output.segments) {
            const double overlap
                    = std::min(turn.endTime, *segment.endTime) - std::max(turn.startTime, *segment.startTime);
            if (overlap > best) {
                best = overlap;
                speaker = turn.speakerId;
            }
        }
        merged.append({segment.text, *segment.startTime, *segment.endTime, speaker, segment.language, segment.words});
    }
    return merged;
}

// Each speaker found stands for the voice its turns overlap most.
std::map<QString, QString> voicesOfSpeakers(const DiarizationOutput &output, const QList<DiarizationSegment> &reference)
{
    std::map<QString, std::map<QString, double>> overlap;
    for (const DiarizationSegment &turn : output.segments)
        for (const DiarizationSegment &truth : reference)
            overlap[turn.speakerId][truth.speakerId]
                    += std::max(0.0, std::min(turn.endTime, truth.endTime) - std::max(turn.startTime, truth.startTime));
    std::map<QString, QString> voices;
    for (const auto &[speaker, byVoice] : overlap)
        voices[speaker] = std::max_element(byVoice.begin(), byVoice.end(), [](const auto &a, const auto &b) {
                              return a.second < b.second;
                          })->first;
    return voices;
}

// The share of the transcript's words whose segment ends with another voice's speaker. The merged
// texts hold the words in order, so each merged word is matched to the transcript's word in turn.
double wrongWords(const QList<TranscriptSegment> &transcript, const QList<ImportedSegment> &merged,
                  const std::map<QString, QString> &voices, const QList<DiarizationSegment> &reference)
{
    QStringList truths;
    for (const TranscriptSegment &segment : transcript)
        for (const WordTimingInfo &word : segment.words.value_or(QList<WordTimingInfo>{}))
            truths.append(test::voiceAt((word.start + word.end) / 2, reference));
    qsizetype index = 0, wrong = 0;
    for (const ImportedSegment &segment : merged) {
        const auto found = segment.speakerId ? voices.find(*segment.speakerId) : voices.end();
        const QString voice = found == voices.end() ? QString() : found->second;
        for (const QString &word : segment.text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            static_cast<void>(word);
            if (index < truths.size() && truths[index] != voice)
                ++wrong;
            ++index;
        }
    }
    if (index != truths.size())
        std::fprintf(stderr, "  (the merge holds %lld words, the transcript %lld)\n", (long long)index,
                     (long long)truths.size());
    return truths.isEmpty() ? 0 : double(wrong) / double(truths.size());
}

bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-y"} + arguments);
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench::shortOr(5, 3);
    QTemporaryDir scratch;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : scratch.path();
    QDir().mkpath(folder);
    Speech::PocketSphinxAssetInventory inventory;
    if (!inventory.isTranscriberAvailable()) {
        std::fprintf(stderr, "no pocketsphinx model\n");
        return 1;
    }
    bench::MemorySampler memory(20);
    // Two voices apart in pitch, two of like pitch (told apart by timbre alone), three voices.
    QList<QStringList> meetings{{"en-us", "en+f3"}, {"en-us", "en+m7"}, {"en-us", "en+f3", "en+m7"}};
    if (argc > 3) {
        meetings.clear();
        for (int i = 3; i < argc; ++i)
            meetings.append(QString::fromLocal8Bit(argv[i]).split(QLatin1Char(',')));
    }
    for (const QStringList &voices : meetings) {
        const QString here = QDir(folder).filePath(voices.join('_'));
        QDir().mkpath(here);
        const std::optional<test::Conversation> conversation = test::voiceConversation(voices, here);
        if (!conversation) {
            std::fprintf(stderr, "espeak-ng is not available\n");
            return 1;
        }
        const QString audio = QDir(here).filePath("meeting.m4a");
        if (!ffmpeg({"-i", conversation->path, "-c:a", "aac", "-b:a", "64k", audio})) {
            std::fprintf(stderr, "ffmpeg failed\n");
            return 1;
        }

        SystemSpeechProvider sphinx(inventory);
        auto start = sphinx.start(QStringLiteral("en-US"));
        test::runTask(std::move(start), std::chrono::minutes(5));
        auto transcribe = sphinx.transcribeAudioFile(audio, AudioChannel::system, 0, {}, {});
        const QList<TranscriptSegment> transcript = test::runTask(std::move(transcribe), std::chrono::minutes(10));
        auto stop = sphinx.stop();
        test::runTask(std::move(stop), std::chrono::minutes(1));
        QList<TranscriptSegment> untimed = transcript;
        for (TranscriptSegment &segment : untimed)
            segment.words.reset();

        DiarizationModelManager diarizer;
        auto diarize = diarizer.diarize(audio, std::nullopt, DiarizationTuning::production());
        const DiarizationOutput output = test::runTask(std::move(diarize), std::chrono::minutes(10));
        const test::DiarizationScore score = test::scoreDiarization(conversation->reference, output.segments);
        const auto speakerVoices = voicesOfSpeakers(output, conversation->reference);

        const auto timed = [&](const std::function<QList<ImportedSegment>()> &merge) {
            std::vector<double> times;
            QList<ImportedSegment> merged;
            for (int run = 0; run < runs; ++run) {
                const auto began = Clock::now();
                merged = merge();
                times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
            }
            return std::pair{merged, bench::median(times)};
        };
        const auto [before, beforeMs] = timed([&] { return segmentMerge(transcript, output); });
        const auto [words, wordsMs] = timed([&] { return ImportTranscriptMerger::merge(transcript, output); });
        const auto [spread, spreadMs] = timed([&] { return ImportTranscriptMerger::merge(untimed, output); });
        qsizetype wordCount = 0;
        for (const TranscriptSegment &segment : transcript)
            wordCount += segment.words ? segment.words->size() : 0;
        const DiarizationQualitySignal signal = output.qualitySignal.value_or(DiarizationQualitySignal{});
        std::printf("%s: %.0f s, %lld words in %lld transcript segments; diarizer: DER %.2f %%, %d speakers, "
                    "quality %.2f, %s\n",
                    qPrintable(voices.join(" + ")), conversation->duration, (long long)wordCount,
                    (long long)transcript.size(), 100 * score.errorRate(), signal.achievedSpeakers,
                    signal.silhouette.value_or(0), signal.lowConfidence ? "flagged low-confidence" : "not flagged");
        const auto line = [&](const char *what, const QList<ImportedSegment> &merged, double ms) {
            std::printf("  %-34s wrong-speaker words %5.1f %%  %3lld segments  %.3f ms\n", what,
                        100 * wrongWords(transcript, merged, speakerVoices, conversation->reference),
                        (long long)merged.size(), ms);
        };
        line("segment merge (the import before)", before, beforeMs);
        line("word merge, engine word times", words, wordsMs);
        line("word merge, words shared out", spread, spreadMs);
    }
    const long peak = memory.stop();
    std::printf("peak resident memory %.1f MiB (%.1f MiB at start), merges: median of %d runs\n", peak / 1024.0,
                memory.start() / 1024.0, runs);
    return 0;
}
