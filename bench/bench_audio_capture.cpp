// Cost of encoding one hour of two-channel capture audio through the capturer's writer path
// (sample buffers into the AAC file writer), against `ffmpeg -c:a aac` encoding the same PCM.
// Prints CPU seconds and memory of both, and the ratio.
#include "MurvanePlatform/AudioCapture/AudioFileWriter.h"

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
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
constexpr int kSeconds = 3600;
constexpr int kBlockFrames = 960; // 20 ms, the sound server's fragment size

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

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const std::vector<float> source = makeSource();
    const int64_t sourceFrames = int64_t(source.size()) / kChannels;
    const int64_t totalFrames = int64_t(kRate) * kSeconds;

    // Our path: sample buffers with running presentation times into the AAC writer.
    auto created = createAacFileWriter(dir.filePath("ours.m4a"), {kRate, kChannels, 128000});
    if (!created) {
        std::fprintf(stderr, "writer: %s\n", qPrintable(created.error()));
        return 1;
    }
    auto &writer = **created;
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const long rssBefore = residentKiB();
    writer.startWriting();
    writer.startSession(MediaTime(0, kRate));
    long rssAt10 = 0;
    for (int64_t at = 0; at < totalFrames; at += kBlockFrames) {
        const int64_t offset = at % sourceFrames;
        const int64_t n = std::min<int64_t>({kBlockFrames, totalFrames - at, sourceFrames - offset});
        if (!writer.append(AudioSampleBuffer::fromFloats(source.data() + offset * kChannels, n, kChannels, kRate, MediaTime(at, kRate)))) {
            std::fprintf(stderr, "append: %s\n", qPrintable(writer.error()));
            return 1;
        }
        if (at / kRate == 600 && rssAt10 == 0)
            rssAt10 = residentKiB();
    }
    writer.finishWriting();
    const double ourCpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    const long rssAfter = residentKiB();
    rusage self{};
    getrusage(RUSAGE_SELF, &self);

    // ffmpeg on the same PCM, fed through a pipe.
    int fds[2];
    if (pipe(fds) != 0)
        return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const std::string out = dir.filePath("ffmpeg.m4a").toStdString();
    const char *argv[] = {"ffmpeg", "-v", "error", "-y", "-f", "f32le", "-ar", "48000", "-ac", "2", "-i", "-",
                          "-c:a", "aac", "-b:a", "128k", out.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "ffmpeg", &actions, nullptr, const_cast<char **>(argv), environ) != 0) {
        std::fprintf(stderr, "cannot start ffmpeg\n");
        return 1;
    }
    close(fds[0]);
    for (int64_t at = 0; at < totalFrames; at += sourceFrames) {
        const int64_t n = std::min(sourceFrames, totalFrames - at);
        const char *bytes = reinterpret_cast<const char *>(source.data());
        size_t left = size_t(n) * kChannels * sizeof(float);
        while (left > 0) {
            const ssize_t written = write(fds[1], bytes, left);
            if (written <= 0)
                return 1;
            bytes += written;
            left -= size_t(written);
        }
    }
    close(fds[1]);
    int status = 0;
    rusage childUsage{};
    wait4(child, &status, 0, &childUsage);
    const double ffmpegCpu = double(childUsage.ru_utime.tv_sec + childUsage.ru_stime.tv_sec)
                             + double(childUsage.ru_utime.tv_usec + childUsage.ru_stime.tv_usec) / 1e6;

    std::printf("bench_audio_capture: one hour of 48 kHz stereo PCM to AAC 128 kbit/s\n");
    std::printf("  writer path : %.2f CPU s, resident %ld KiB before, %ld KiB at 10 min, %ld KiB after (peak %ld KiB)\n",
                ourCpu, rssBefore, rssAt10, rssAfter, self.ru_maxrss);
    std::printf("  ffmpeg aac  : %.2f CPU s, peak resident %ld KiB (exit %d)\n", ffmpegCpu, childUsage.ru_maxrss,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::printf("  ratio       : %.3f (goal <= 1.2)\n", ourCpu / ffmpegCpu);
    std::printf("  files       : %lld and %lld bytes\n", (long long)QFileInfo(dir.filePath("ours.m4a")).size(),
                (long long)QFileInfo(dir.filePath("ffmpeg.m4a")).size());
    return 0;
}
