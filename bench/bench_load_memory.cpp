// The memory of a whole-list load's first touch: a list of 9,000 and of 40,000 entries about as
// large as a recording preview, each with a text of its own, filled on the loading thread of a fresh
// process in the memory readied for it (loadmemory::LoadMemory: huge pages advised, faulted in by
// two helpers as the load goes on) against the same fill in a plainly reserved list, which is what a
// load does without it. Each run is a process of its own, ours and the reference alternated; the
// figures are the loading thread's page faults while it fills (and with the readying), and the
// milliseconds, medians of the runs. Whether huge pages are there to be had is the machine's (a
// fragmented memory, a full page cache): the figures say what this machine gave.
//
//   bench_load_memory [runs]   (default 7 runs, 3 in the short form)
#include "BenchStats.h"
#include "BenchVerdict.h"
#include "MurvaneDataStore/LoadMemory.h"

#include <QList>
#include <QString>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace murvane;

namespace {

struct Entry
{
    QString text;
    char payload[1000] = {};
    int number = 0;
};

struct Figures
{
    double fillFaults = 0;
    double allFaults = 0;
    double ms = 0;
};

long threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

void fill(QList<Entry> &list, qsizetype count)
{
    const QString sample = QStringLiteral("The team reviewed the roadmap and split the follow-up tasks. ");
    for (qsizetype i = 0; i < count; ++i) {
        auto &entry = list.emplaceBack();
        entry.text = sample.repeated(1 + int(i % 5));
        entry.number = int(i);
    }
}

// One first load on a thread of its own, as the store's loads run.
Figures load(qsizetype count, bool readied)
{
    Figures figures;
    std::thread thread([&] {
        // A load's thread has allocated before it readies memory (its statement, the row count).
        const QByteArray statement = QByteArray("SELECT count(*) FROM ") + QByteArray::number(count);
        const auto start = std::chrono::steady_clock::now();
        const long before = threadPageFaults();
        if (readied) {
            loadmemory::LoadMemory memory(loadmemory::LoadMemory::listBytes<Entry>(count), size_t(count) * 512);
            auto list = memory.emptyList<Entry>(count);
            const long filling = threadPageFaults();
            fill(list, count);
            figures.fillFaults = double(threadPageFaults() - filling);
            figures.allFaults = double(threadPageFaults() - before);
        } else {
            QList<Entry> list;
            list.reserve(count);
            const long filling = threadPageFaults();
            fill(list, count);
            figures.fillFaults = double(threadPageFaults() - filling);
            figures.allFaults = double(threadPageFaults() - before);
        }
        figures.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    });
    thread.join();
    return figures;
}

// The load in a fresh process: what it met is read back through a pipe.
bool loadInFreshProcess(qsizetype count, bool readied, Figures &figures)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::close(channel[0]);
        const Figures measured = load(count, readied);
        const bool written = ::write(channel[1], &measured, sizeof measured) == ssize_t(sizeof measured);
        std::_Exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    const bool read = ::read(channel[0], &figures, sizeof figures) == ssize_t(sizeof figures);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : bench::shortOr(7, 3);
    for (const qsizetype count : {qsizetype(9000), qsizetype(40000)}) {
        std::vector<double> oursFill, oursAll, oursMs, plainFill, plainAll, plainMs;
        std::printf("%lld entries\n%-4s %12s %12s %10s | %12s %12s %10s\n", qlonglong(count), "run", "ours fill",
                    "ours all", "ours ms", "plain fill", "plain all", "plain ms");
        for (int run = 0; run < runs; ++run) {
            Figures ours;
            Figures plain;
            if (!loadInFreshProcess(count, true, ours) || !loadInFreshProcess(count, false, plain)) {
                std::fprintf(stderr, "bench_load_memory: a load's process did not report\n");
                return 1;
            }
            oursFill.push_back(ours.fillFaults);
            oursAll.push_back(ours.allFaults);
            oursMs.push_back(ours.ms);
            plainFill.push_back(plain.fillFaults);
            plainAll.push_back(plain.allFaults);
            plainMs.push_back(plain.ms);
            std::printf("%-4d %12.0f %12.0f %10.1f | %12.0f %12.0f %10.1f\n", run + 1, ours.fillFaults, ours.allFaults,
                        ours.ms, plain.fillFaults, plain.allFaults, plain.ms);
        }
        const double fillFaults = bench::median(oursFill);
        std::printf("%-4s %12.0f %12.0f %10.1f | %12.0f %12.0f %10.1f   (medians)\n\n", "med", fillFaults,
                    bench::median(oursAll), bench::median(oursMs), bench::median(plainFill), bench::median(plainAll),
                    bench::median(plainMs));
        char goal[160];
        std::snprintf(goal, sizeof goal, "filling readied memory takes fewer than 100 page faults (%lld entries)",
                      qlonglong(count));
        bench::verdict(fillFaults < 100, goal, "ours %.0f, a plainly reserved list %.0f (medians of %d runs)", fillFaults,
                       bench::median(plainFill), runs);
    }
    return 0;
}
