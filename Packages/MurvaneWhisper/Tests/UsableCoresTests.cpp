// The engine's workers follow the cores the process may use: its affinity and its control group's
// processor quota, read from fixture texts as the kernel writes them.
#include "MurvaneWhisper/Parallel.h"
#include "MurvaneWhisper/UsableCores.h"

#include "MurvaneTestSupport/HangGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <thread>
#include <vector>

#include <sched.h>

using namespace murvane;
using namespace murvane::whisper;

namespace {

// Gives the ids of the cores, not just how many there are, since an allowed set may have gaps:
// with cores 2 and 5 allowed, the tests must pin to 2 and 5, not to 0 and 1. Empty when the
// affinity cannot be read, which the tests treat like a single core and skip.
std::vector<int> allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
    return cpus;
}

// Creates the missing parent folders first, so a fixture can name a deep path at once. Writing to
// the same path again replaces the old text. A failed ASSERT leaves only this helper; the calling
// test runs on with the failure recorded.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text);
}

} // namespace

TEST(UsableCores, TheCoresAThreadMayRunOnAreCounted)
{
    const std::vector<int> cpus = allowedCpus();
    if (cpus.size() < 2)
        GTEST_SKIP() << "one core allowed";
    for (int count : {1, 2}) {
        int counted = 0, usable = 0;
        // With pid 0 the affinity is set for the calling thread alone, so a short-lived thread
        // takes the narrowing with it and the test's own thread keeps its cores. The join comes
        // before the results are read.
        std::thread([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int i = 0; i < count; ++i)
                CPU_SET(cpus[size_t(i)], &set);
            ASSERT_EQ(sched_setaffinity(0, sizeof(set), &set), 0);
            counted = UsableCores::affinityCores();
            usable = UsableCores::usableCores();
        }).join();
        EXPECT_EQ(counted, count);
        // The real machine's quota still applies here: with two cores pinned and a quota of one,
        // one is usable; without a quota the pinned count stands.
        EXPECT_EQ(usable, std::min(count, UsableCores::quotaCores().value_or(count)));
    }
}

TEST(UsableCores, AQuotaGrantsItsCoresRoundedUp)
{
    const struct
    {
        // Quota and period in microseconds: 150000 of 100000 is 1.5 cores and gives 2, 50000 is
        // half a core and gives 1. No limit, a zero quota and text that does not parse all give no
        // value.
        const char *text;
        std::optional<int> cores;
    } cpuMax[] = {
            {"max 100000", std::nullopt}, {"200000 100000", 2}, {"150000 100000\n", 2}, {"50000 100000", 1},
            {"100000 100000", 1},         {"", std::nullopt},   {"max", std::nullopt},  {"fast 100000", std::nullopt},
            {"0 100000", std::nullopt},
    };
    for (const auto &c : cpuMax)
        EXPECT_EQ(UsableCores::cpuMaxCores(c.text), c.cores) << '"' << c.text << '"';
    // The older interface keeps quota and period in two files and writes -1 for no limit.
    EXPECT_EQ(UsableCores::cfsQuotaCores("-1", "100000"), std::nullopt);
    EXPECT_EQ(UsableCores::cfsQuotaCores("300000\n", "100000\n"), 3);
    EXPECT_EQ(UsableCores::cfsQuotaCores("25000", "100000"), 1);
    EXPECT_EQ(UsableCores::cfsQuotaCores("", "100000"), std::nullopt);
}

// The tightest limit on the way from the process's group to the root holds.
TEST(UsableCores, TheTightestQuotaOfTheGroupAndItsParentsHolds)
{
    QTemporaryDir unified;
    writeFile(unified.filePath("proc/self/cgroup"), "0::/app.slice/murvane.scope\n");
    writeFile(unified.filePath("sys/fs/cgroup/app.slice/murvane.scope/cpu.max"), "max 100000\n");
    writeFile(unified.filePath("sys/fs/cgroup/app.slice/cpu.max"), "200000 100000\n");
    EXPECT_EQ(UsableCores::quotaCores(unified.path()), 2);
    // The group's own limit is now 1 and its parent's still 2, so the smaller one wins from either
    // level.
    writeFile(unified.filePath("sys/fs/cgroup/app.slice/murvane.scope/cpu.max"), "100000 100000\n");
    EXPECT_EQ(UsableCores::quotaCores(unified.path()), 1);

    // A container's own namespace: its group is the root of what it sees.
    QTemporaryDir container;
    writeFile(container.filePath("proc/self/cgroup"), "0::/\n");
    writeFile(container.filePath("sys/fs/cgroup/cpu.max"), "300000 100000\n");
    EXPECT_EQ(UsableCores::quotaCores(container.path()), 3);

    QTemporaryDir v1;
    // The cpu controller is not on the first line, and its folder carries the joined controller
    // names. 150000 of 100000 rounds up to 2.
    writeFile(v1.filePath("proc/self/cgroup"), "5:memory:/docker/abc\n4:cpu,cpuacct:/docker/abc\n");
    writeFile(v1.filePath("sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us"), "150000\n");
    writeFile(v1.filePath("sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us"), "100000\n");
    EXPECT_EQ(UsableCores::quotaCores(v1.path()), 2);

    // A group without any limit file, then a root without even the process's group file: neither
    // is an error, both mean no quota.
    QTemporaryDir none;
    writeFile(none.filePath("proc/self/cgroup"), "0::/user.slice\n");
    EXPECT_EQ(UsableCores::quotaCores(none.path()), std::nullopt);
    QTemporaryDir unreadable;
    EXPECT_EQ(UsableCores::quotaCores(unreadable.path()), std::nullopt);
}

// Runs only as the child of the next test.
TEST(UsableCoresChild, TellsTheEngineThreadCount)
{
    // The variable is set only by the parent test, so an ordinary run of the whole suite skips
    // this one.
    if (qEnvironmentVariableIsEmpty("MURVANE_USABLE_CORES_CHILD"))
        GTEST_SKIP() << "child half of a two-process test";
    std::cout << "engine threads " << threadCount() << std::endl;
}

// Started on two cores (as taskset starts it), the engine runs two workers.
TEST(UsableCores, TheEngineRunsAWorkerPerAllowedCore)
{
    const std::vector<int> cpus = allowedCpus();
    if (cpus.size() < 2)
        GTEST_SKIP() << "one core allowed";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MURVANE_USABLE_CORES_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // The affinity is in place before the child's main() starts. The filter keeps the child to its
    // one test; without it, the child would start children of its own.
    child.start(QStringLiteral("taskset"), {QStringLiteral("-c"), QStringLiteral("%1,%2").arg(cpus[0]).arg(cpus[1]),
                                            QCoreApplication::applicationFilePath(),
                                            QStringLiteral("--gtest_filter=UsableCoresChild.TellsTheEngineThreadCount")});
    ASSERT_TRUE(test::waitForStarted(child));
    ASSERT_TRUE(test::waitForFinished(child));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString() << child.readAllStandardError().toStdString();
    // The child inherits the control group, so a quota below two cores lowers the expected count
    // too.
    const int expected = std::min(2, UsableCores::quotaCores().value_or(2));
    // A skipped child also exits with 0, so only this line proves that it ran. The newline keeps
    // an expected 2 from matching 24.
    EXPECT_TRUE(output.contains(QStringLiteral("engine threads %1\n").arg(expected))) << output.toStdString();
}
