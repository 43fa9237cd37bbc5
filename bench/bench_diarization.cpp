// Diarizing one hour of conversation (three espeak-ng voices taking turns, AAC in .m4a, as the
// importer and the recordings hand it over): wall time, real-time factor and resident memory
// sampled throughout, with the diarization error rate of the hour. No diarizer is packaged for
// Debian, so the reference is the floor every diarizer pays: ffmpeg decoding the same file to
// 16 kHz mono float in its own process, timed and sampled the same way.
//
//   bench_diarization [runs=3] [minutes=60]
#include "MurvaneDiarization/ClassicalDiarizer.h"
#include "MurvaneDiarization/DiarizationModelManager.h"
#include "MurvanePlatform/AudioCapture/AudioFileReader.h"

#include "ConversationFixture.h"
#include "DiarizationErrorRate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int minutes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;

    QTemporaryDir folder;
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
    std::vector<double> ourSeconds;
    long ourPeak = 0;
    const long baseline = residentKiB("/proc/self/status");
    std::vector<RawDiarizationSegment> segments;
    for (int run = 0; run < runs; ++run) {
        ResidentSampler sampler("/proc/self/status");
        const auto start = Clock::now();
        segments = toolkit.run(config, {}, m4a, nullptr);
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
    std::printf("our diarizer (decode + features + speech + clustering):  median %.2f s of %d, real-time factor %.4f "
                "(goal <= 0.02), peak RSS %.1f MB (%.1f MB above the %.1f MB before the run)\n",
                ours, runs, ours / conversation.duration, double(ourPeak) / 1024, double(ourPeak - baseline) / 1024,
                double(baseline) / 1024);
    std::printf("result: %d speakers, %d turns; DER %.2f %% (missed %.1f s, false alarm %.1f s, confusion %.1f s of "
                "%.1f s)\n",
                int(labels.size()), int(segments.size()), 100 * score.errorRate(), score.missed, score.falseAlarm,
                score.confusion, score.referenceSpeech);
    return 0;
}
