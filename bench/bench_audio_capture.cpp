// Cost of encoding one hour of two-channel capture audio through the capturer's writer path
// (sample buffers into the AAC file writer, fragmented every 10 s as the full-session file is),
// against `ffmpeg -c:a aac` writing the same fragmented file from the same PCM in its own process.
// Both use the same libavcodec encoder, so the ratio measures our wrapper. Resident memory of both
// is sampled every 10 s of audio through the whole hour. Runs alternate; the summary is the median.
//
//   bench_audio_capture [seconds [runs]]   (default 3600 s, 3 runs; the short form 300 s, 4 runs: each
//   side goes first twice; at 150 s our writer's fixed cost, about 1 s of CPU, decided the ratio)
#include "BenchProcess.h"
#include "BenchVerdict.h"
#include "MurvaneAudioCapture/FFmpegLog.h"
#include "MurvanePlatform/AudioCapture/AudioFileWriter.h"

#include <QFileInfo>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace murvane;

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kBlockFrames = 960;             // 20 ms, the sound server's fragment size
constexpr double kFragmentSeconds = 10;        // the full-session file's fragment interval
constexpr int64_t kSampleEvery = kRate * 10;   // memory is sampled every 10 s of audio

// Ten seconds of a two-tone signal with a little noise, looped for the hour.
std::vector<float> makeSource()
{
    std::vector<float> pcm(size_t(kRate) * 10 * kChannels);
    uint32_t noise = 12345;
    for (size_t i = 0; i < pcm.size() / kChannels; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = double(i) / kRate;
        const float n = float(int32_t(noise >> 9) - (1 << 22)) / float(1 << 22) * 0.02f;
        pcm[i * 2] = float(0.3 * std::sin(2 * std::numbers::pi * 220 * t)) + n;
        pcm[i * 2 + 1] = float(0.3 * std::sin(2 * std::numbers::pi * 330 * t)) - n;
    }
    return pcm;
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long residentKiB(const std::string &statusPath = "/proc/self/status")
{
    return bench::residentKiBOf(statusPath);
}


// Resident-memory samples of one process through a run.
struct Memory
{
    std::vector<long> samples; // KiB
    long peak = 0;             // the kernel's peak, KiB

    void add(long kib)
    {
        if (kib > 0)
            samples.push_back(kib);
    }
    long first() const { return samples.empty() ? 0 : samples.front(); }
    long last() const { return samples.empty() ? 0 : samples.back(); }
    long largest() const { return samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end()); }
    // Growth from the first sample after the start to the largest later one.
    long growth() const { return largest() - first(); }
};

struct Outcome
{
    double cpuSeconds = 0;
    Memory memory;
    qint64 fileBytes = 0;
};

bool encodeOurs(const std::vector<float> &source, int64_t totalFrames, const QString &path, Outcome &outcome)
{
    const int64_t sourceFrames = int64_t(source.size()) / kChannels;
    auto created = createAacFileWriter(path, {kRate, kChannels, 128000, kFragmentSeconds});
    if (!created) {
        std::fprintf(stderr, "writer: %s\n", qPrintable(created.error()));
        return false;
    }
    auto &writer = **created;
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    writer.startWriting();
    writer.startSession(MediaTime(0, kRate));
    for (int64_t at = 0; at < totalFrames; at += kBlockFrames) {
        const int64_t offset = at % sourceFrames;
        const int64_t n = std::min<int64_t>({kBlockFrames, totalFrames - at, sourceFrames - offset});
        if (!writer.append(AudioSampleBuffer::fromFloats(source.data() + offset * kChannels, n, kChannels, kRate,
                                                         MediaTime(at, kRate)))) {
            std::fprintf(stderr, "append: %s\n", qPrintable(writer.error()));
            return false;
        }
        if (at % kSampleEvery == 0)
            outcome.memory.add(residentKiB());
    }
    if (!writer.finishWriting()) {
        std::fprintf(stderr, "finish: %s\n", qPrintable(writer.error()));
        return false;
    }
    outcome.memory.add(residentKiB());
    created->reset();
    outcome.cpuSeconds = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    outcome.memory.peak = self.ru_maxrss;
    outcome.fileBytes = QFileInfo(path).size();
    return true;
}

bool encodeFfmpeg(const std::vector<float> &source, int64_t totalFrames, const QString &path, Outcome &outcome)
{
    const int64_t sourceFrames = int64_t(source.size()) / kChannels;
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const std::string out = path.toStdString();
    const std::string fragment = std::to_string(int64_t(kFragmentSeconds * 1e6));
    const std::string timescale = std::to_string(kRate);
    const char *argv[] = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "f32le", "-ar", "48000", "-ac", "2",
                          "-i", "-", "-c:a", "aac", "-b:a", "128k", "-movie_timescale", timescale.c_str(),
                          "-movflags", "empty_moov+default_base_moof", "-frag_duration", fragment.c_str(), "-f",
                          "ipod", out.c_str(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "ffmpeg", &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (spawned != 0) {
        close(fds[1]);
        std::fprintf(stderr, "cannot start ffmpeg\n");
        return false;
    }
    const std::string status = "/proc/" + std::to_string(child) + "/status";
    // The same 20 ms blocks as ours, so both see the audio arrive the same way.
    const char *bytes = reinterpret_cast<const char *>(source.data());
    bool ok = true;
    for (int64_t at = 0; at < totalFrames && ok; at += kBlockFrames) {
        const int64_t offset = at % sourceFrames;
        const int64_t n = std::min<int64_t>({kBlockFrames, totalFrames - at, sourceFrames - offset});
        const char *from = bytes + offset * kChannels * int64_t(sizeof(float));
        size_t left = size_t(n) * kChannels * sizeof(float);
        while (left > 0) {
            const ssize_t written = write(fds[1], from, left);
            if (written <= 0) {
                ok = false;
                break;
            }
            from += written;
            left -= size_t(written);
        }
        // From the first 10 s on: at the very start the process is still loading.
        if (at % kSampleEvery == 0 && at > 0)
            outcome.memory.add(residentKiB(status));
    }
    outcome.memory.add(residentKiB(status));
    close(fds[1]);
    int exitStatus = 0;
    rusage usage{};
    wait4(child, &exitStatus, 0, &usage);
    outcome.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    outcome.memory.peak = usage.ru_maxrss;
    outcome.fileBytes = QFileInfo(path).size();
    return ok && WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    // The encoder's statistics and warnings go to our log (no sink here), not to the table below.
    FFmpegLog::install();
    const int seconds = argc >= 2 ? std::atoi(argv[1]) : bench::shortOr(3600, 300);
    const int runs = argc >= 3 ? std::atoi(argv[2]) : bench::shortOr(3, 4);
    if (seconds <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_audio_capture [seconds [runs]]\n");
        return 2;
    }
    QTemporaryDir dir;
    const std::vector<float> source = makeSource();
    const int64_t totalFrames = int64_t(kRate) * seconds;

    std::printf("bench_audio_capture: %d s of 48 kHz stereo PCM to AAC 128 kbit/s, %g s fragments, %d runs\n",
                seconds, kFragmentSeconds, runs);
    std::printf("%-4s %11s %11s %16s %16s %12s %12s %7s\n", "run", "ours CPU s", "ffmpeg CPU s", "ours RSS KiB",
                "ffmpeg RSS KiB", "ours growth", "ffmpeg grow", "ratio");
    std::printf("%-4s %11s %11s %16s %16s %12s %12s %7s\n", "", "", "", "first/max", "first/max", "KiB", "KiB", "");
    std::vector<double> ourCpu, ffmpegCpu, ourGrowth, ffmpegGrowth, ratios;
    for (int run = 1; run <= runs; ++run) {
        Outcome ours;
        Outcome ffmpeg;
        const QString ourPath = dir.filePath(QStringLiteral("ours_%1.m4a").arg(run));
        const QString ffmpegPath = dir.filePath(QStringLiteral("ffmpeg_%1.m4a").arg(run));
        // Both run the same encoder of libavcodec, so the ratio is near 1 and a change of machine load
        // between the two would decide it: which side goes first alternates from run to run.
        const bool oursFirst = run % 2 == 1;
        if (oursFirst && !encodeOurs(source, totalFrames, ourPath, ours))
            return 1;
        if (!encodeFfmpeg(source, totalFrames, ffmpegPath, ffmpeg))
            return 1;
        if (!oursFirst && !encodeOurs(source, totalFrames, ourPath, ours))
            return 1;
        ourCpu.push_back(ours.cpuSeconds);
        ffmpegCpu.push_back(ffmpeg.cpuSeconds);
        ourGrowth.push_back(double(ours.memory.growth()));
        ffmpegGrowth.push_back(double(ffmpeg.memory.growth()));
        ratios.push_back(ours.cpuSeconds / ffmpeg.cpuSeconds);
        std::printf("%-4d %11.2f %11.2f %7ld/%-8ld %7ld/%-8ld %12ld %12ld %7.3f\n", run, ours.cpuSeconds,
                    ffmpeg.cpuSeconds, ours.memory.first(), ours.memory.largest(), ffmpeg.memory.first(),
                    ffmpeg.memory.largest(), ours.memory.growth(), ffmpeg.memory.growth(), ratios.back());
        if (run == 1) {
            std::printf("     (%zu and %zu memory samples; files %lld and %lld bytes)\n", ours.memory.samples.size(),
                        ffmpeg.memory.samples.size(), (long long)ours.fileBytes, (long long)ffmpeg.fileBytes);
        }
        QFile::remove(ourPath);
        QFile::remove(ffmpegPath);
    }
    std::printf("%-4s %11.2f %11.2f %16s %16s %12.0f %12.0f %7.3f\n", "med", median(ourCpu), median(ffmpegCpu), "", "",
                median(ourGrowth), median(ffmpegGrowth), median(ratios));
    std::printf("CPU ratio ours/ffmpeg (median): %.3f (goal <= 1.0); our memory growth over the run: %.0f KiB\n",
                median(ratios), median(ourGrowth));
    bench::verdict(median(ratios) <= 1.0, "capture and AAC encoding CPU at most ffmpeg's",
                   "ours %.2f s, ffmpeg %.2f s, %.3fx", median(ourCpu), median(ffmpegCpu), median(ratios));
    return 0;
}
