// CPU and memory of idle meeting detection with 300 extra processes running: the detection service
// monitors with its real process table (/proc) and scheduler, the front window is an ordinary
// editor, and a virtual meeting device is present whose application is not running, so every
// 15 s check reads the whole process table (the heaviest idle path). The reference is what a user
// would otherwise run for the same facts: `ps` listing every process with its parent and command,
// polled at the same 15 s rate in its own process over the same time.
//
//   bench_meeting_detection [--seconds 60] [--runs 3]
#include "BenchVerdict.h"
#include "MurvaneMeetingKit/Detection/MeetingDetectionService.h"
#include "MurvaneMeetingKit/Detection/MicrophoneActivityMonitor.h"
#include "MurvanePlatform/Fakes/FakeFrontApplication.h"
#include "MurvanePlatform/Fakes/FakeMicrophoneUsage.h"
#include "MurvanePlatform/Processes/ProcessTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Handed to posix_spawnp, so the child processes run with the same environment as this one.
extern char **environ;

using namespace murvane;

namespace {

// Gives fixed answers, so each run meets the same conditions. The only things that change are the
// saved gating state and the reminder count, and both start afresh because main builds a new
// object per run.
class IdleEnvironment final : public DetectionEnvironment
{
public:
    bool isRecording() const override { return false; }
    bool isCopilotVisible() const override { return false; }
    bool notificationsEnabled() const override { return true; }
    bool isSnoozed() const override { return false; }
    std::optional<MeetingDetectionConfigModel> detectionConfig() const override
    {
        return MeetingDetectionConfigModel::defaultConfig();
    }
    std::optional<QString> activeCalendarEventTitle() const override { return std::nullopt; }
    std::optional<ActiveCalendarEvent> activeCalendarEvent() const override { return std::nullopt; }
    void showReminder(const ReminderRequest &) override { ++reminders; }
    void track(const DetectionAnalyticsEvent &) override {}
    void clearSnooze() override {}
    std::optional<QStringList> inputDeviceNames() const override
    {
        return QStringList{"Built-in Microphone", "ZoomAudioDevice"};
    }
    // Returns whatever was saved last, so the service sees its own gating state again within a
    // run, without any disk access.
    DetectionGatingState loadGatingState() const override { return m_gating; }
    void saveGatingState(const DetectionGatingState &state) override { m_gating = state; }
    bool ownsDetection() const override { return true; }
    int reminders = 0;

private:
    DetectionGatingState m_gating;
};

// Adds user and system time. For example, 1 s 250000 µs of user time and 0 s 500000 µs of system
// time give 1.75. With RUSAGE_CHILDREN the kernel counts only children that have already been
// waited for.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Takes the number out of the VmRSS line: the first 6 characters are the label, trimming removes
// the padding, and the part before the next space is the figure in KiB. Gives 0 if the file can't
// be opened or has no such line.
long rssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

pid_t spawn(const std::vector<const char *> &argv)
{
    pid_t pid = 0;
    std::vector<char *> args;
    // posix_spawnp wants non-const pointers but doesn't write through them, hence the cast. The
    // strings are not copied here, so they must stay alive until the call returns.
    for (const char *arg : argv)
        args.push_back(const_cast<char *>(arg));
    // The argument array has to end in a null pointer.
    args.push_back(nullptr);
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return 0;
    return pid;
}

// Takes its own copy because it sorts. Three values 0.05, 0.02, 0.03 give index 1, so 0.03; with
// an even count it is the upper of the two middle values. An empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seconds = bench::shortOr(60, 15);
    int runs = 3;
    // Reads options in name and value pairs. An unknown name is skipped together with its value,
    // and a last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--seconds") == 0)
            seconds = atoi(argv[i + 1]);
        else if (qstrcmp(argv[i], "--runs") == 0)
            runs = atoi(argv[i + 1]);
    }

    std::vector<pid_t> sleepers;
    // 100000 s is over 27 hours, so the sleepers outlast the runs and the process table keeps its
    // size throughout.
    for (int i = 0; i < 300; ++i)
        sleepers.push_back(spawn({"sleep", "100000"}));
    // Counted once, after the sleepers were started, so they are included.
    const int processCount = LinuxProcessTable().processIds().size();

    std::vector<double> ours, reference, startup;
    long peakRss = 0;
    std::vector<long> rssSamples;
    for (int run = 0; run < runs; ++run) {
        // The reference polls in its own process at the same time.
        const QByteArray script = "end=$(($(date +%s)+" + QByteArray::number(seconds)
                + ")); while [ $(date +%s) -lt $end ]; do ps -e -o pid=,ppid=,comm= >/dev/null; sleep 15; done";
        // The children's total keeps growing from run to run, so this run's share is the
        // difference from here. The sleepers don't disturb it, as they are only reaped after the
        // last run.
        const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
        // With 60 s the script calls ps at about 0, 15, 30 and 45 s, then finds its time is up.
        const pid_t poller = spawn({"sh", "-c", script.constData()});

        FakeFrontApplication front;
        front.bringToFront(FrontApplicationInfo{qint32(getpid()), "Gedit", "gedit"});
        FakeMicrophoneUsage usage;
        MicrophoneActivityMonitor microphone(2.0, &usage);
        IdleEnvironment environment;
        NotificationCenter workspace, center;
        const double before = cpuSeconds(RUSAGE_SELF);
        double warm = 0;
        QElapsedTimer idleTime;
        {
            // The inner scope destroys the service before the fakes, monitor and notification
            // centers whose addresses it was given.
            MeetingDetectionService service(environment, true,
                                            DetectionServices{&front, nullptr, &microphone, &workspace, &center});
            QTimer::singleShot(100, [&] { service.startMonitoring(); });
            // Idle starts once monitoring has started and made its first checks.
            QTimer::singleShot(2000, [&] {
                // Splits the CPU time: what came before is start-up, what follows is idle. The run
                // must last longer than 2 s for this to fire before the quit.
                warm = cpuSeconds(RUSAGE_SELF);
                idleTime.start();
            });
            QTimer sampler;
            // Sampling runs in the measured process, so its small cost is part of our figure. The
            // samples of all runs go into one list, start-up included.
            QObject::connect(&sampler, &QTimer::timeout, [&] {
                const long rss = rssKiB();
                rssSamples.push_back(rss);
                peakRss = std::max(peakRss, rss);
            });
            sampler.start(1000);
            QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
            app.exec();
        }
        const double end = cpuSeconds(RUSAGE_SELF);
        // CPU seconds over elapsed seconds since the idle mark, as a percentage: 0.058 s of CPU in
        // 58 s is 0.1 %.
        ours.push_back((end - warm) / (double(idleTime.elapsed()) / 1000.0) * 100.0);
        startup.push_back((warm - before) * 1000.0);
        int status = 0;
        // Must come before the children's time is read, since the poller's CPU, with that of the
        // ps calls it waited for, is only added once it is reaped.
        waitpid(poller, &status, 0);
        reference.push_back((cpuSeconds(RUSAGE_CHILDREN) - childrenBefore) / seconds * 100.0);
        std::printf("run %d: detection %.4f %% of one core once started (start-up %.1f ms of CPU), ps poller %.4f %%\n",
                    run + 1, ours.back(), startup.back(), reference.back());
        std::fflush(stdout);
    }
    // Signals all of them before waiting for the first, so they end side by side.
    for (const pid_t pid : sleepers)
        kill(pid, SIGKILL);
    for (const pid_t pid : sleepers)
        waitpid(pid, nullptr, 0);

    std::sort(rssSamples.begin(), rssSamples.end());
    std::printf("processes on the machine during the runs: %d (300 of them started here)\n", processCount);
    std::printf("idle monitoring, %d s per run, median of %d runs: %.4f %% of one core (goal < 0.2 %%)\n", seconds, runs,
                median(ours));
    std::printf("start-up of the service and its first checks, median: %.1f ms of CPU\n", median(startup));
    // Only our own median decides the verdict; the ps figure is printed for comparison.
    bench::verdict(median(ours) < 0.2, "idle meeting detection under 0.2 % of one core",
                   "ours %.4f %%, ps -e polled every 15 s %.4f %%", median(ours), median(reference));
    std::printf("reference ps -e polled every 15 s, median: %.4f %% of one core\n", median(reference));
    std::printf("resident memory sampled every second: median %ld KiB, peak %ld KiB\n",
                rssSamples.empty() ? 0L : rssSamples[rssSamples.size() / 2], peakRss);
    return 0;
}
