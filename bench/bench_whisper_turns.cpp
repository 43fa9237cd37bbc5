// Meetings of short turns through our Whisper's file path against whisper.cpp on the same weights:
// several espeak-ng voices taking turns after pauses of 0.15 s, "thank you" and "thanks" as turns
// of their own, a silent stretch and a stretch of music between turns, once clean and once under
// pink noise at 10 dB signal-to-noise; and a meeting where every instruction is read back word for
// word. What a recording hears that the planning meeting does not.
//
// Ours decodes as the application does (the provider's options: greedy, temperature fallback,
// word times) and its segments go through the provider's result filter with its speech check
// (WhisperProvider::filterResults with speechUnder); the same decoding through the filter without
// that check is what the filter did before (every "thanks" dropped). The file is also cut into the
// recording's 45 s chunks and transcribed as the recording session does, each chunk heard after the
// end of the one before and only the words after those already taken kept (ChunkSeams), and, for
// the comparison, each chunk heard alone as before; both put together as the chunk uploads are,
// against the whole file in the same run (median seconds of several runs; the words do not change).
// The seconds are printed, never judged: the short form (MURVANE_BENCH_SHORT) transcribes the whole
// file and the seamed chunks twice (their words must be the same both times) and the chunks heard
// alone once.
// whisper.cpp: whisper-cli on its float16 conversion of the same checkpoint, -bs 1 -bo 1 -mc 0 (the
// same greedy decoding with fallback and no earlier text), in the fastest build there is.
//
// Goals per variant and meeting: word errors at most whisper.cpp's; no "thanks" turn lost; no
// segment kept over the silence or the music; no word lost in a turn at a window's or a chunk's seam;
// in chunks, no word lost at the chunk seams and no more word errors than the whole file.
//
//   bench_whisper_turns [variants=tiny,base] [threads=4] [runs=3, short form 2] [chunk=45]
// The checkpoints: MURVANE_WHISPER_CHECKPOINTS, as for bench_whisper_words.
#include <MurvaneRecording/ChunkSeams.h>
#include <MurvaneTranscription/WhisperProvider.h>
#include <MurvaneWhisper/Parallel.h>
#include <MurvaneWhisper/WhisperRecognizer.h>

#include "BenchStats.h"
#include "BenchVerdict.h"
#include "SpeechScoring.h"
#include "WhisperBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <span>

using namespace murvane;

namespace {

constexpr int kRate = 16000;
// The recording's chunk length; `chunk=<seconds>` measures another (what a shorter first chunk
// would cost and gain).
double chunkSeconds = 45;

struct Turn
{
    const char *voice;
    const char *text;
    double pauseAfter = 0.15;
};

// A stretch without speech between two turns.
struct Gap
{
    enum Kind { silence, music } kind;
    size_t afterTurn;
    double seconds;
};

struct Meeting
{
    const char *name;
    std::vector<Turn> turns;
    std::vector<Gap> gaps;
    double snrDb = 0; // 0: clean
};

struct Placed
{
    double start, end;
};

const std::vector<Turn> kTwoSpeakers = {
        {"en-us", "good morning, shall we start with the budget"},
        {"en-us+f3", "yes, the numbers came in late last night"},
        {"en-us", "thank you"},
        {"en-us+f3", "moving on, sales grew by ten percent in the spring"},
        {"en-us", "that is very good news for the whole team"},
        {"en-us+f3", "thanks"},
        {"en-us", "what about the new office near the station"},
        {"en-us+f3", "the rent is lower but the rooms are small"},
        {"en-us", "then we should visit it before we decide"},
        {"en-us+f3", "i can book a visit for monday morning"},
        {"en-us", "thank you very much"},
        {"en-us+f3", "next we have to plan the summer party"},
        {"en-us", "the park is free on the last friday of june"},
        {"en-us+f3", "please ask the team who wants to come"},
        {"en-us", "i will send an email this afternoon"},
        {"en-us+f3", "thanks a lot"},
        {"en-us", "let us meet again next week at the same time"},
};

const std::vector<Turn> kThreeSpeakers = {
        {"en-gb-x-rp", "right, the first point is the hiring plan"},
        {"en-us+m3", "we want two engineers before the end of the year"},
        {"en-us+f2", "and one designer for the web site"},
        {"en-gb-x-rp", "thank you"},
        {"en-us+m3", "moving to the training, every new person gets a mentor"},
        {"en-us+f2", "the first two days they sit with a senior colleague"},
        {"en-gb-x-rp", "thanks"},
        {"en-us+f2", "after that they join a team and take a small project"},
        {"en-us+m3", "does anyone have a question about the plan"},
        {"en-gb-x-rp", "what happens if the mentor is away"},
        {"en-us+f2", "then another person of the same team takes over"},
        {"en-us+m3", "thank you"},
        {"en-gb-x-rp", "good, the last point is the budget for the laptops"},
        {"en-us+f2", "we asked for twelve new machines this quarter"},
        {"en-us+m3", "finance agreed to eight of them for now"},
        {"en-gb-x-rp", "thanks, that is all for today"},
};

// One voice gives instructions and the other reads each back word for word: every read-back is
// speech said twice, which a guard against decoding loops must keep.
const std::vector<Turn> kReadBacks = {
        {"en-us", "please book the large room on the third floor for thursday"},
        {"en-us+f3", "book the large room on the third floor for thursday"},
        {"en-us", "the new password for the guest network is blue river seven"},
        {"en-us+f3", "the new password for the guest network is blue river seven"},
        {"en-us", "send the signed contract to the legal team before noon tomorrow"},
        {"en-us+f3", "send the signed contract to the legal team before noon tomorrow"},
        {"en-us", "the client meeting moved to monday at ten"},
        {"en-us+f3", "the client meeting moved to monday at ten, i will be there"},
        {"en-us", "order twelve new laptops and four monitors for the design team"},
        {"en-us+f3", "twelve new laptops and four monitors for the design team"},
        {"en-us", "call the supplier and ask for the delivery date of the chairs"},
        {"en-us+f3", "call the supplier and ask for the delivery date of the chairs"},
        {"en-us", "move the budget review to the first week of march"},
        {"en-us+f3", "move the budget review to the first week of march"},
        {"en-us", "thank you, that is everything for today"},
};

std::vector<float> speak(const QString &folder, const Turn &turn)
{
    const QString raw = folder + QStringLiteral("/raw.wav"), wave = folder + QStringLiteral("/turn.wav");
    if (QProcess::execute(QStringLiteral("espeak-ng"),
                          {QStringLiteral("-v"), QLatin1String(turn.voice), QStringLiteral("-s"), QStringLiteral("165"),
                           QStringLiteral("-w"), raw, QLatin1String(turn.text)})
                != 0
        // -R: sox's dither repeatable, so that every run of the benchmark hears the same audio.
        || QProcess::execute(QStringLiteral("sox"),
                             {QStringLiteral("-R"), raw, QStringLiteral("-r"), QStringLiteral("16000"),
                              QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-c"), QStringLiteral("1"),
                              wave})
                != 0)
        return {};
    std::vector<float> samples = bench::readWave(wave);
    // espeak-ng's own leading and trailing silence off: the pauses are the script's.
    const auto loud = [](float s) { return std::fabs(s) > 1e-3f; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    return first < last ? std::vector<float>(first, last) : std::vector<float>{};
}

// Plucked chords, a note every 0.3 s, over a soft bass: music with no voice in it.
std::vector<float> music(double seconds)
{
    const double notes[] = {261.6, 329.6, 392.0, 523.3, 440.0, 349.2, 293.7, 392.0};
    std::vector<float> out(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const int n = static_cast<int>(t / 0.3);
        const double since = t - n * 0.3, f = notes[n % 8];
        double v = 0;
        for (int h = 1; h <= 4; ++h)
            v += std::sin(2 * M_PI * f * h * t) / (h * h);
        out[i] = static_cast<float>(0.25 * v * std::exp(-6 * since) + 0.06 * std::sin(2 * M_PI * 110 * t));
    }
    return out;
}

double rms(const std::vector<float> &samples)
{
    double sum = 0;
    for (float s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// The meeting's audio and each turn's stretch in it.
std::vector<float> assemble(const QString &folder, const Meeting &meeting, std::vector<Placed> &placed)
{
    std::vector<float> audio(static_cast<size_t>(0.5 * kRate), 0.0f), speech;
    for (size_t t = 0; t < meeting.turns.size(); ++t) {
        const std::vector<float> turn = speak(folder, meeting.turns[t]);
        if (turn.empty())
            return {};
        placed.push_back(
                {static_cast<double>(audio.size()) / kRate, static_cast<double>(audio.size() + turn.size()) / kRate});
        audio.insert(audio.end(), turn.begin(), turn.end());
        speech.insert(speech.end(), turn.begin(), turn.end());
        audio.resize(audio.size() + static_cast<size_t>(meeting.turns[t].pauseAfter * kRate), 0.0f);
        for (const Gap &gap : meeting.gaps)
            if (gap.afterTurn == t) {
                if (gap.kind == Gap::music) {
                    const std::vector<float> m = music(gap.seconds);
                    audio.insert(audio.end(), m.begin(), m.end());
                } else {
                    audio.resize(audio.size() + static_cast<size_t>(gap.seconds * kRate), 0.0f);
                }
                audio.resize(audio.size() + static_cast<size_t>(0.15 * kRate), 0.0f);
            }
    }
    audio.resize(audio.size() + static_cast<size_t>(kRate), 0.0f);
    if (meeting.snrDb > 0) {
        // Pink noise (Paul Kellet's filter over white noise) at the speech's level less the SNR.
        std::mt19937 random(95);
        std::normal_distribution<float> white(0.0f, 1.0f);
        std::vector<float> noise(audio.size());
        float b0 = 0, b1 = 0, b2 = 0;
        for (float &n : noise) {
            const float w = white(random);
            b0 = 0.99765f * b0 + w * 0.0990460f;
            b1 = 0.96300f * b1 + w * 0.2965164f;
            b2 = 0.57000f * b2 + w * 1.0526913f;
            n = b0 + b1 + b2 + w * 0.1848f;
        }
        const double scale = rms(speech) / rms(noise) / std::pow(10.0, meeting.snrDb / 20);
        for (size_t i = 0; i < audio.size(); ++i)
            audio[i] += static_cast<float>(noise[i] * scale);
    }
    return audio;
}

QString script(const Meeting &meeting)
{
    QStringList texts;
    for (const Turn &turn : meeting.turns)
        texts << QLatin1String(turn.text);
    return texts.join(u' ');
}

QString joined(const QList<TranscriptSegment> &segments)
{
    QStringList texts;
    for (const TranscriptSegment &segment : segments)
        texts << segment.text;
    return texts.join(u' ');
}

whisper::DecodingOptions applicationOptions()
{
    whisper::DecodingOptions options; // the provider's figures are the defaults, word times on
    options.language = QStringLiteral("en");
    options.detectLanguage = false;
    options.wordTimestamps = true;
    options.hearsVoice = [vad = VADFilter(WhisperProvider::vadConfig())](std::span<const float> samples) {
        return vad.containsSpeech(samples);
    };
    return options;
}

// The file's (or a chunk's) transcript as the provider gives it, with or without the speech check.
QList<TranscriptSegment> transcribe(const whisper::WhisperRecognizer &recognizer, const std::vector<float> &samples,
                                    double offset, bool speechCheck, std::vector<double> *windowStarts = nullptr)
{
    const VADFilter vad(WhisperProvider::vadConfig());
    if (!vad.containsSpeech(samples))
        return {};
    const auto results = recognizer.transcribe(samples, applicationOptions());
    if (windowStarts)
        for (const whisper::TranscriptionSegment &segment : results[0].segments)
            if (segment.seek > 0 && (windowStarts->empty() || windowStarts->back() < offset + segment.seek / 100.0))
                windowStarts->push_back(offset + segment.seek / 100.0);
    return WhisperProvider::filterResults(
            results, AudioChannel::microphone, offset, QStringLiteral("bench"), static_cast<qint64>(samples.size()),
            speechCheck
                    ? WhisperProvider::speechUnder(recognizer, std::make_shared<whisper::SamplesInMemory>(samples), vad)
                    : WhisperProvider::SpeechUnder());
}

// The raw segments the filter takes for a stock phrase, with the figures its speech check reads.
void printStockPhrases(const whisper::WhisperRecognizer &recognizer, const std::vector<float> &samples)
{
    const VADFilter vad(WhisperProvider::vadConfig());
    const std::vector<whisper::TranscriptionResult> results = recognizer.transcribe(samples, applicationOptions());
    for (const whisper::TranscriptionSegment &segment : results[0].segments) {
        static const QRegularExpression tokens(QStringLiteral("<\\|[^|]*\\|>"));
        const QString text = QString(segment.text).remove(tokens).trimmed();
        if (!WhisperProvider::isHallucination(text))
            continue;
        const size_t from = std::min(samples.size(), static_cast<size_t>(segment.start * kRate));
        const size_t to = std::max(from, std::min(samples.size(), static_cast<size_t>(segment.end * kRate)));
        std::printf("    stock phrase %5.2f-%5.2f s \"%s\": lp %.2f, window ns %.2f, voice energy %s, ns alone %.2f "
                    "%.2f %.2f\n",
                    segment.start, segment.end, qPrintable(text), segment.avgLogprob, segment.noSpeechProb,
                    vad.containsSpeech(std::span<const float>(samples.data() + from, to - from)) ? "yes" : "no",
                    recognizer.noSpeechProbability(samples, segment.start, segment.end),
                    recognizer.noSpeechProbability(samples, segment.start - 0.5f, segment.end + 0.5f),
                    recognizer.noSpeechProbability(samples, segment.start - 1.0f, segment.end + 1.0f));
    }
}

// Around each window's start: the turns the seam falls in or next to, and the raw segments on both
// sides with their word times.
void printWindowSeams(const whisper::WhisperRecognizer &recognizer, const Meeting &meeting,
                      const std::vector<float> &samples, const std::vector<Placed> &placed)
{
    const std::vector<whisper::TranscriptionResult> results = recognizer.transcribe(samples, applicationOptions());
    const std::vector<whisper::TranscriptionSegment> &segments = results[0].segments;
    for (size_t i = 1; i < segments.size(); ++i) {
        if (segments[i].seek == segments[i - 1].seek)
            continue;
        const double seam = segments[i].seek / 100.0;
        std::printf("    window from %.2f s (the one before from %.2f s)\n", seam, segments[i - 1].seek / 100.0);
        for (size_t t = 0; t < placed.size(); ++t)
            if (placed[t].end > seam - 4 && placed[t].start < seam + 2)
                std::printf("      turn %5.2f-%5.2f \"%s\"\n", placed[t].start, placed[t].end, meeting.turns[t].text);
        for (size_t k = i >= 2 ? i - 2 : 0; k < std::min(segments.size(), i + 1); ++k) {
            QString words;
            for (const whisper::WordTiming &w : segments[k].words.value_or(std::vector<whisper::WordTiming>{}))
                words += QStringLiteral("%1(%2-%3) ")
                                 .arg(w.word.trimmed())
                                 .arg(w.start, 0, 'f', 2)
                                 .arg(w.end, 0, 'f', 2);
            std::printf("      %5.2f-%5.2f %s\n        %s\n", segments[k].start, segments[k].end,
                        qPrintable(segments[k].text), qPrintable(words));
        }
    }
}

// The file in the recording's chunks: with `seams`, each chunk heard after the end of the one
// before and only its words after those taken kept, as the session transcribes them; without, each
// chunk heard alone.
QList<TranscriptSegment> transcribeInChunks(const whisper::WhisperRecognizer &recognizer,
                                            const std::vector<float> &samples, bool seams)
{
    QList<TranscriptSegment> all;
    std::optional<ChannelSeam> seam;
    const size_t chunk = static_cast<size_t>(chunkSeconds * kRate);
    int index = 0;
    for (size_t from = 0; from < samples.size(); from += chunk, ++index) {
        const std::vector<float> part(samples.begin() + static_cast<std::ptrdiff_t>(from),
                                      samples.begin()
                                              + static_cast<std::ptrdiff_t>(std::min(samples.size(), from + chunk)));
        const double start = static_cast<double>(from) / kRate;
        // As the session has it: a chunk that another follows leaves the words its cut may go through.
        const bool followed = seams && from + chunk < samples.size();
        const bool joins = seams && ChunkSeams::joins(seam, index);
        const std::vector<float> heard = joins ? ChunkSeams::heardWith(*seam, part) : part;
        const double heardStart = joins ? start - seam->seconds() : start;
        // The words kept and the seam left as the session keeps and leaves them.
        ChunkSeams::TakenWords taken
                = ChunkSeams::take(index, transcribe(recognizer, heard, heardStart, true), heard, heardStart,
                                   joins ? seam : std::nullopt, seams && seam ? seam->leftWords : QList<TranscriptSegment>(),
                                   followed);
        seam = std::move(taken.seam);
        all.append(taken.segments);
        if (!qEnvironmentVariableIsSet("MURVANE_BENCH_WORDS"))
            continue;
        const std::vector<whisper::TranscriptionResult> raw = recognizer.transcribe(part, applicationOptions());
        for (const whisper::TranscriptionSegment &s : raw[0].segments)
            std::printf("    chunk at %.0f s: %.2f-%.2f lp %.2f ns %.2f cr %.2f t %.1f %s\n", start, s.start, s.end,
                        s.avgLogprob, s.noSpeechProb, s.compressionRatio, s.temperature, qPrintable(s.text));
    }
    return all;
}

// Transcribes `runs` times; the transcript of the first run, the median seconds and whether every
// run gave the same words.
struct Timed
{
    QList<TranscriptSegment> segments;
    double seconds = 0;
    bool same = true;
};

Timed timed(int runs, const std::function<QList<TranscriptSegment>()> &transcribeOnce)
{
    Timed result;
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        QList<TranscriptSegment> segments = transcribeOnce();
        seconds.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (run == 0)
            result.segments = std::move(segments);
        else
            result.same = result.same && segments == result.segments;
    }
    result.seconds = bench::median(seconds);
    return result;
}

int countThanks(const QString &text)
{
    return static_cast<int>(bench::normalised(text).split(u' ', Qt::SkipEmptyParts).count(QStringLiteral("thank"))
                            + bench::normalised(text).split(u' ', Qt::SkipEmptyParts).count(QStringLiteral("thanks")));
}

// Segments kept over a stretch without speech (more than half of the segment inside it).
int keptOverGaps(const QList<TranscriptSegment> &segments, const std::vector<Placed> &gaps)
{
    int kept = 0;
    for (const TranscriptSegment &segment : segments) {
        const double start = segment.timestamp, end = segment.endTime.value_or(start);
        for (const Placed &gap : gaps)
            if (std::min(end, gap.end) - std::max(start, gap.start) > 0.5 * std::max(end - start, 0.02))
                ++kept;
    }
    return kept;
}

// The words of the turns that a seam (a window's start, a chunk's edge) falls in or just before,
// not heard from 0.5 s before such a turn to 0.5 s after it, and heard fewer times in the whole
// transcript than whisper.cpp heard them in its own (a word both engines mishear is no seam's).
QStringList lostAtSeams(const Meeting &meeting, const std::vector<Placed> &placed, const std::vector<double> &seams,
                        const QList<TranscriptSegment> &segments, const QString &reference)
{
    const QStringList ours = bench::normalised(joined(segments)).split(u' ', Qt::SkipEmptyParts);
    const QStringList theirs = bench::normalised(reference).split(u' ', Qt::SkipEmptyParts);
    QStringList lost;
    for (double seam : seams) {
        size_t t = 0;
        while (t < placed.size() && placed[t].end <= seam)
            ++t;
        if (t == placed.size())
            continue;
        QStringList heard;
        for (const TranscriptSegment &segment : segments)
            for (const WordTimingInfo &word : segment.words.value_or(QList<WordTimingInfo>{}))
                if (word.start >= placed[t].start - 0.5 && word.start <= placed[t].end + 0.5)
                    heard << bench::normalised(word.word).split(u' ', Qt::SkipEmptyParts);
        for (const QString &word : bench::normalised(QLatin1String(meeting.turns[t].text)).split(u' '))
            if (!heard.removeOne(word) && (reference.isEmpty() || ours.count(word) < theirs.count(word)))
                lost << QStringLiteral("%1@%2s").arg(word).arg(seam, 0, 'f', 1);
    }
    return lost;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList variants = bench::shortForm() ? QStringList{QStringLiteral("tiny")}
                                              : QStringList{QStringLiteral("tiny"), QStringLiteral("base")};
    int threads = 4;
    int runs = bench::shortOr(3, 2);
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("variants=")))
            variants = arg.mid(9).split(u',');
        else if (arg.startsWith(QLatin1String("threads=")))
            threads = std::max(1, arg.mid(8).toInt());
        else if (arg.startsWith(QLatin1String("runs=")))
            runs = std::max(1, arg.mid(5).toInt());
        else if (arg.startsWith(QLatin1String("chunk=")))
            chunkSeconds = std::max(5.0, arg.mid(6).toDouble());
    }
    // The chunks heard alone are the old way's, shown for the comparison: their words are judged by
    // nothing, their seconds printed.
    const int aloneRuns = bench::shortForm() ? 1 : runs;
    const QString checkpoints = qEnvironmentVariable("MURVANE_WHISPER_CHECKPOINTS");
    if (checkpoints.isEmpty()) {
        std::printf("set MURVANE_WHISPER_CHECKPOINTS to a folder with the hub's whisper-<variant> folders\n");
        return 1;
    }
    const std::vector<bench::ReferenceBuild> builds = bench::fastestWhisperCppBuilds(bench::whisperCppBuilds());
    if (builds.empty())
        std::printf("whisper.cpp reference not found in %s: only our figures\n", qPrintable(bench::whisperCppRoot()));

    QTemporaryDir dir;
    const std::vector<Meeting> meetings = {
            {"two voices", kTwoSpeakers, {{Gap::silence, 5, 6.0}, {Gap::music, 10, 7.0}}},
            {"three voices", kThreeSpeakers, {{Gap::music, 6, 7.0}, {Gap::silence, 11, 6.0}}},
            {"three voices 10 dB", kThreeSpeakers, {{Gap::music, 6, 7.0}, {Gap::silence, 11, 6.0}}, 10.0},
            {"read-backs", kReadBacks, {}},
    };
    struct File
    {
        const Meeting *meeting;
        QString path;
        std::vector<float> samples;
        std::vector<Placed> turns, gaps;
    };
    std::vector<File> files;
    for (const Meeting &meeting : meetings) {
        File file{&meeting,
                  dir.filePath(QString::fromLatin1(meeting.name).replace(u' ', u'-') + QStringLiteral(".wav")),
                  {},
                  {},
                  {}};
        file.samples = assemble(dir.path(), meeting, file.turns);
        if (file.samples.empty() || !bench::writeWave(file.path, file.samples)) {
            std::printf("could not synthesise %s (espeak-ng and sox)\n", meeting.name);
            return 1;
        }
        for (const Gap &gap : meeting.gaps) {
            const double start = file.turns[gap.afterTurn].end + meeting.turns[gap.afterTurn].pauseAfter;
            file.gaps.push_back({start, start + gap.seconds});
        }
        files.push_back(std::move(file));
    }
    whisper::setThreadCount(threads);
    std::printf("ours: the hub's float32 file, the provider's decoding and result filter; whisper.cpp: its float16\n"
                "conversion of the same file, whisper-cli -bs 1 -bo 1 -mc 0; %d threads; words do not change between "
                "runs\n",
                threads);

    for (const QString &variant : variants) {
        const QString modelDir = QDir(checkpoints).filePath(QStringLiteral("whisper-") + variant);
        if (!QFileInfo::exists(modelDir + QStringLiteral("/model.safetensors"))) {
            // A run without its input is a failed verdict, never a silent pass.
            bench::verdict(false, (variant + QStringLiteral(": the hub's checkpoint")).toUtf8().constData(),
                           "no checkpoint in %s", qPrintable(modelDir));
            continue;
        }
        const QString ggml = builds.empty()
                ? QString()
                : bench::convertedForWhisperCpp(builds.front(), modelDir, QStringLiteral("f16"));
        const auto recognizer = whisper::WhisperRecognizer::create({QStringLiteral("bench"), modelDir, std::nullopt});
        std::printf(
                "\n%s (word errors of the whole file, with the old filter, in chunks heard with the seam and alone, "
                "of whisper.cpp; seconds: medians of %d runs, heard alone %d)\n  %-20s %6s | %8s %8s %8s %8s %8s | %6s %6s %6s | "
                "%6s %6s %6s | %s\n",
                qPrintable(variant), runs, aloneRuns, "meeting", "s", "ours", "old filt", "seamed", "alone", "wc", "thanks", "wc",
                "gaps", "file s", "seam s", "alone s",
                "words lost at seams (window starts; with chunk edges, seamed; alone)");
        for (const File &file : files) {
            const QString reference = script(*file.meeting);
            std::vector<double> windowStarts, chunkEdges;
            const Timed whole = timed(runs, [&] {
                windowStarts.clear();
                return transcribe(*recognizer, file.samples, 0, true, &windowStarts);
            });
            const QList<TranscriptSegment> &ours = whole.segments;
            for (double edge = chunkSeconds; edge < static_cast<double>(file.samples.size()) / kRate;
                 edge += chunkSeconds)
                chunkEdges.push_back(edge);
            const QList<TranscriptSegment> old = transcribe(*recognizer, file.samples, 0, false);
            const Timed seamed = timed(runs, [&] { return transcribeInChunks(*recognizer, file.samples, true); });
            const Timed alone = timed(aloneRuns, [&] { return transcribeInChunks(*recognizer, file.samples, false); });
            const QList<TranscriptSegment> &chunked = seamed.segments;
            QString wcText, wcFailure;
            if (!ggml.isEmpty()) {
                const QString prefix = dir.filePath(QStringLiteral("wc-out"));
                const bench::ChildRun run = bench::runChild(
                        builds.front().binaries + QStringLiteral("/whisper-cli"),
                        {QStringLiteral("-m"), ggml, QStringLiteral("-f"), file.path, QStringLiteral("-t"),
                         QString::number(threads), QStringLiteral("-l"), QStringLiteral("en"), QStringLiteral("-bs"),
                         QStringLiteral("1"), QStringLiteral("-bo"), QStringLiteral("1"), QStringLiteral("-mc"),
                         QStringLiteral("0"), QStringLiteral("-otxt"), QStringLiteral("-of"), prefix},
                        bench::firstCores(threads));
                QFile text(prefix + QStringLiteral(".txt"));
                if (run.ok && text.open(QIODevice::ReadOnly))
                    wcText = QString::fromUtf8(text.readAll()).simplified();
                else
                    wcFailure = run.ok ? QStringLiteral("no transcript")
                                       : QString::fromUtf8(run.output.right(200)).simplified();
            }
            const double oursWer = bench::wordErrorRate(reference, joined(ours));
            const double chunkedWer = bench::wordErrorRate(reference, joined(chunked));
            const double aloneWer = bench::wordErrorRate(reference, joined(alone.segments));
            const double wcWer = ggml.isEmpty() ? -1 : bench::wordErrorRate(reference, wcText);
            // Turns both engines mishear aside: every "thanks" whisper.cpp hears, ours keeps.
            const int thanks = countThanks(joined(ours)), expected = countThanks(reference),
                      wcThanks = wcText.isEmpty() ? expected : countThanks(wcText);
            const int overGaps = keptOverGaps(ours, file.gaps) + keptOverGaps(chunked, file.gaps);
            const QStringList missing = lostAtSeams(*file.meeting, file.turns, windowStarts, ours, wcText);
            std::vector<double> allSeams = windowStarts;
            allSeams.insert(allSeams.end(), chunkEdges.begin(), chunkEdges.end());
            const QStringList missingChunked = lostAtSeams(*file.meeting, file.turns, allSeams, chunked, wcText);
            // At the chunk edges alone, against the whole file's own words (a word the whole file
            // mishears too is no seam's).
            const QString wholeText = joined(ours);
            const QStringList lostAtEdges = lostAtSeams(*file.meeting, file.turns, chunkEdges, chunked, wholeText);
            const QStringList lostAlone = lostAtSeams(*file.meeting, file.turns, chunkEdges, alone.segments, wholeText);
            std::printf("  %-20s %6.1f | %7.1f%% %7.1f%% %7.1f%% %7.1f%% %7.1f%% | %6d %6d %6d | %6.2f %6.2f %6.2f | "
                        "%s; %s; %s\n",
                        file.meeting->name, static_cast<double>(file.samples.size()) / kRate, oursWer,
                        bench::wordErrorRate(reference, joined(old)), chunkedWer, aloneWer, wcWer, thanks, wcThanks,
                        overGaps, whole.seconds, seamed.seconds, alone.seconds, qPrintable(missing.join(u' ')),
                        qPrintable(missingChunked.join(u' ')), qPrintable(lostAlone.join(u' ')));
            if (qEnvironmentVariableIsSet("MURVANE_BENCH_WORDS")) {
                std::printf("    ours:   %s\n    seamed: %s\n    alone:  %s\n",
                            qPrintable(bench::normalised(joined(ours))), qPrintable(bench::normalised(joined(chunked))),
                            qPrintable(bench::normalised(joined(alone.segments))));
                if (!wcText.isEmpty())
                    std::printf("    wc:     %s\n", qPrintable(bench::normalised(wcText)));
                printStockPhrases(*recognizer, file.samples);
                printWindowSeams(*recognizer, *file.meeting, file.samples, file.turns);
                for (const Placed &gap : file.gaps)
                    std::printf("    gap %5.2f-%5.2f s: ns alone %.2f, 1 s of it %.2f\n", gap.start, gap.end,
                                recognizer->noSpeechProbability(file.samples, gap.start, gap.end),
                                recognizer->noSpeechProbability(file.samples, gap.start + 1, gap.start + 2));
            }
            char goal[200];
            const char *name = file.meeting->name;
            // A whisper-cli that failed (or ran out of time) heard nothing: its empty text would count
            // as all words wrong, and ours as no worse. Those comparisons are missed, with its reason.
            if (!ggml.isEmpty()) {
                std::snprintf(goal, sizeof goal, "%s, %s: word errors at most whisper.cpp's", qPrintable(variant),
                              name);
                if (wcFailure.isEmpty())
                    bench::verdict(oursWer <= wcWer, goal, "ours %.1f %%, whisper.cpp %.1f %%", oursWer, wcWer);
                else
                    bench::verdict(false, goal, "ours %.1f %%, whisper.cpp failed: %s", oursWer, qPrintable(wcFailure));
                std::snprintf(goal, sizeof goal,
                              "%s, %s: in %g s chunks, word errors at most whisper.cpp's on the file",
                              qPrintable(variant), name, chunkSeconds);
                if (wcFailure.isEmpty())
                    bench::verdict(chunkedWer <= wcWer, goal, "ours %.1f %%, whisper.cpp %.1f %%", chunkedWer, wcWer);
                else
                    bench::verdict(false, goal, "ours %.1f %%, whisper.cpp failed: %s", chunkedWer,
                                   qPrintable(wcFailure));
            }
            std::snprintf(goal, sizeof goal, "%s, %s: every \"thanks\" turn whisper.cpp hears kept",
                          qPrintable(variant), name);
            bench::verdict(thanks >= std::min(expected, wcThanks), goal, "ours %d, whisper.cpp %d, of %d", thanks,
                           wcThanks, expected);
            std::snprintf(goal, sizeof goal, "%s, %s: nothing kept over silence or music", qPrintable(variant), name);
            bench::verdict(overGaps == 0, goal, "%d segments", overGaps);
            std::snprintf(goal, sizeof goal, "%s, %s: no word lost at a window's or a chunk's seam",
                          qPrintable(variant), name);
            bench::verdict(missing.isEmpty() && missingChunked.isEmpty(), goal,
                           "%lld words at %zu window seams, %lld in chunks (%zu more seams)",
                           static_cast<long long>(missing.size()), windowStarts.size(),
                           static_cast<long long>(missingChunked.size()), chunkEdges.size());
            std::snprintf(goal, sizeof goal,
                          "%s, %s: in %g s chunks, no word the whole file hears lost at a chunk seam",
                          qPrintable(variant), name, chunkSeconds);
            bench::verdict(lostAtEdges.isEmpty(), goal, "%lld words at %zu chunk seams (heard alone: %lld)",
                           static_cast<long long>(lostAtEdges.size()), chunkEdges.size(),
                           static_cast<long long>(lostAlone.size()));
            std::snprintf(goal, sizeof goal, "%s, %s: in %g s chunks, word errors at most the whole file's",
                          qPrintable(variant), name, chunkSeconds);
            bench::verdict(chunkedWer <= oursWer && whole.same && seamed.same, goal,
                           "in chunks %.1f %% (heard alone %.1f %%), whole file %.1f %%%s", chunkedWer, aloneWer,
                           oursWer, whole.same && seamed.same ? "" : "; the words changed between runs");
        }
    }
    return 0;
}
