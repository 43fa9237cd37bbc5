// What the comparison benchmarks share for running a client in a process of its own: spawning it
// with pipes, reading its output, sampling its resident size while it runs, and medians.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace bench {

// Resident memory in KiB from a /proc/<pid>/status file (0 when it cannot be read).
inline long residentKiBOf(const std::string &statusPath)
{
    std::ifstream status(statusPath);
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

inline double cpuOf(const rusage &usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of this process so far, every thread.
inline double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuOf(usage);
}

struct Child
{
    pid_t pid = 0;
    int out = -1; // read end of its standard output
    int in = -1;  // write end of its standard input
};

inline Child spawn(const std::vector<std::string> &arguments)
{
    int output[2];
    int input[2];
    if (::pipe(output) != 0 || ::pipe(input) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    std::vector<char *> argv;
    for (const auto &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    Child child;
    if (posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        child.pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    ::close(input[0]);
    child.out = output[0];
    child.in = input[1];
    return child;
}

inline std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(got));
    return text;
}

struct Sample
{
    double seconds = 0;    // the work as the client timed it
    double peakMiB = 0;    // the kernel's peak resident size of the client process
    double sampledMiB = 0; // the largest of the 2 ms samples
    double startMiB = 0;   // resident size when the work started (ours) or at the first sample (curl)
    double cpuSeconds = 0; // CPU time of the work (ours) or of the whole process (curl)
    int samples = 0;
};

// Runs a client to its end, sampling its resident size every 2 ms; its standard output is returned.
inline bool runClient(const std::vector<std::string> &arguments, Sample &sample, std::string &output)
{
    Child child = spawn(arguments);
    if (child.pid == 0)
        return false;
    ::close(child.in);
    const std::string status = "/proc/" + std::to_string(child.pid) + "/status";
    long largest = 0;
    long first = 0;
    int exitStatus = 0;
    rusage usage{};
    for (;;) {
        const pid_t ended = ::wait4(child.pid, &exitStatus, WNOHANG, &usage);
        if (ended == child.pid)
            break;
        const long now = residentKiBOf(status);
        if (now > 0) {
            if (first == 0)
                first = now;
            largest = std::max(largest, now);
            ++sample.samples;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    output = readAll(child.out);
    ::close(child.out);
    sample.peakMiB = std::max(sample.peakMiB, double(usage.ru_maxrss) / 1024.0);
    sample.cpuSeconds += cpuOf(usage);
    sample.sampledMiB = std::max(sample.sampledMiB, double(largest) / 1024.0);
    if (sample.startMiB == 0)
        sample.startMiB = double(first) / 1024.0;
    return WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0;
}

// Reads the line "seconds resident-KiB-before CPU-seconds" that a client of ours prints, and gives
// the growth of its resident size over the work, in MiB.
inline double takeOurReport(const std::string &output, Sample &ours)
{
    long baseline = 0;
    std::sscanf(output.c_str(), "%lf %ld %lf", &ours.seconds, &baseline, &ours.cpuSeconds);
    ours.startMiB = double(baseline) / 1024.0;
    return std::max(ours.peakMiB, ours.sampledMiB) - ours.startMiB;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace bench
