// Saving and loading 10,000 recording previews through the cache service, against the sqlite3
// command-line tool doing the same inserts and select in its own process, in the same run; then
// the first load of a process that starts on an existing store, as the application does at start,
// in fresh processes one after another, each beside the tool's select of the same store; then the
// store's size on disk over repeated saves. A thread samples our resident memory every 2 ms
// throughout, another the tool's peak every millisecond while it runs. Each figure is the median
// of the runs.
//
//   bench_data_store [previews [runs [processes]]]   (default 10000 previews, 5 runs, 12 processes)
//   bench_data_store --save-store USER PREVIEWS, then --load-once USER PREVIEWS: one first load on its
//   own (HOME and XDG_DATA_HOME say where the store is), for a profiler
#include "BenchMemory.h"
#include "BenchVerdict.h"
#include "MurvaneDataStore/CacheTables.h"
#include "MurvaneDataStore/DataStoreContainer.h"
#include "MurvaneDataStore/DataStoreService.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

// Passed to posix_spawnp in runTool, so the children inherit the HOME and XDG variables that main
// sets; the --load-once processes need them to find the parent's store.
extern char **environ;

using namespace murvane;

namespace {

using bench::residentKiB;

// Samples the resident size every 2 ms for as long as it lives.
class MemorySampler
{
public:
    // The thread starts in the initialiser list and uses the atomics at once, so m_thread has to
    // stay the last member: members are built in declaration order, and one declared after it
    // would not exist yet when the loop reads it.
    MemorySampler()
        : m_thread([this] {
            while (!m_stop.load()) {
                const long now = residentKiB();
                m_peak.store(std::max(m_peak.load(), now));
                ++m_samples;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        })
    {
    }
    ~MemorySampler()
    {
        // The flag goes up before the join, or the join would wait forever. The join itself is
        // needed because destroying a running std::thread ends the program; it can take one more 2
        // ms sleep.
        m_stop.store(true);
        m_thread.join();
    }
    double peakMiB() const { return double(m_peak.load()) / 1024.0; }
    long samples() const { return m_samples.load(); }
    // Starts from the present size instead of zero, so a peak read before the next sample is still
    // a real figure. The sample count is not reset.
    void resetPeak() { m_peak.store(residentKiB()); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_peak{0};
    std::atomic<long> m_samples{0};
    std::thread m_thread;
};

// Page faults of the whole process so far (the load's own are the difference around it).
long benchMinorFaults()
{
    // RUSAGE_SELF covers all threads, so faults taken by the memory sampler during a load are
    // counted with the load's own.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Takes a copy because it sorts. The list must not be empty, since the last line indexes it
// without a check.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // An even count gives the upper of the two middle values: twelve processes give index 6, the
    // seventh smallest.
    return values[values.size() / 2];
}

// Runs a task to its end in a local event loop; when asked, reports the longest the loop went
// without turning (a timer then turns it every millisecond).
template<typename T>
T drive(QCoro::Task<T> task, double *longestStallMs = nullptr)
{
    // An optional, so that T needs no default constructor; the coroutine fills it in before drive
    // reads it.
    std::optional<T> result;
    bool done = false;
    QEventLoop loop;
    // The coroutine refers to the locals of drive through this closure, so the closure has to be a
    // named variable that outlives it, not a temporary called on the spot.
    auto runner = [&]() -> QCoro::Task<void> {
        result.emplace(co_await std::move(task));
        // Quitting a loop that has not started has no effect. A task that finishes without
        // suspending is therefore recorded here, and the check before exec() skips a loop that
        // nobody would end.
        done = true;
        loop.quit();
    };
    QElapsedTimer sinceTick;
    // Started before the coroutine, so work the task does before it first suspends counts as a
    // stall too.
    sinceTick.start();
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // A late tick shows how long the loop was held up: if something blocks it for 12 ms, the
        // next tick finds about 12 ms on the clock and keeps it as the longest so far.
        longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    if (longestStallMs)
        ticker.start();
    // A QCoro task begins running when it is called, so it may already be complete on the next
    // line. The returned task is kept in a variable until drive returns.
    auto running = runner();
    if (!done)
        loop.exec();
    // Adds the stretch since the last tick, which no later tick will report. For a task that never
    // suspended there were no ticks, and this is its whole running time.
    longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
    if (longestStallMs)
        *longestStallMs = longest;
    return std::move(*result);
}

// drive keeps its result in an optional, which cannot hold void, so the task is wrapped in one
// that returns a bool. The task goes in as a parameter, not a capture, so that the coroutine's own
// frame owns it.
void driveVoid(QCoro::Task<void> task)
{
    auto wrapped = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    (void)drive(wrapped(std::move(task)));
}

// The result depends on the arguments alone. Two lists of the same count and different versions
// share their ids and differ only in version, so saving the second after the first meets existing
// rows instead of adding new ones.
QList<Authorized::RecordingPreview> makePreviews(int count, int version)
{
    QList<Authorized::RecordingPreview> previews;
    previews.reserve(count);
    const QDateTime start(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        Authorized::RecordingPreview p;
        // Number 42 becomes rec-000042-a1b2c3d4e5f6. The padding keeps the text order of the ids
        // equal to their number order up to 999999.
        p.id = QStringLiteral("rec-%1-%2").arg(i, 6, 10, QLatin1Char('0')).arg(QStringLiteral("a1b2c3d4e5f6"));
        // One hour apart, so no two previews share a date and sorting by date leaves no ties. The
        // qint64 matters for long lists: in int, the product would overflow from i = 596524.
        p.time = start.addSecs(qint64(i) * 3600);
        p.version = version;
        // Runs from 1800.5 to 2399.5 and starts again at i = 600; the half keeps the value from
        // being a whole number.
        p.duration = 1800.5 + i % 600;
        p.title = QStringLiteral("Weekly product sync number %1 with the design team").arg(i);
        p.preview = QStringLiteral("The team reviewed the roadmap, agreed on the next release date and split the "
                                   "follow-up tasks between design and engineering (%1).")
                            .arg(i);
        p.topics = i % 7;
        p.tasks = i % 5;
        p.participants = 2 + i % 9;
        // Every third preview gets a folder, so rows with and without one are both measured. As 3
        // and 20 share no factor, the first 60 previews already use all twenty folder names.
        if (i % 3 == 0)
            p.folderId = QStringLiteral("folder-%1").arg(i % 20);
        p.starred = i % 11 == 0;
        p.platform = Authorized::MeetingPlatform::zoom;
        p.lang = ApiLang::en;
        p.tags = QStringList{QStringLiteral("customer"), QStringLiteral("q%1").arg(i % 4 + 1)};
        previews.append(std::move(p));
    }
    return previews;
}

// Makes an SQL text literal by doubling each single quote: it's becomes 'it''s'. Without that, a
// quote in a title would end the literal early and break the script.
QString sqlText(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// The same rows as the store writes, as the statements a user would feed the sqlite3 tool.
QByteArray referenceInserts(const QList<Authorized::RecordingPreview> &previews)
{
    // runs feeds this script to the same database twice, so the table is created only if it does
    // not exist. One transaction holds all the inserts; otherwise the tool would commit after each
    // row and its time would mostly measure commits.
    QByteArray script = "PRAGMA journal_mode = WAL;\nPRAGMA synchronous = NORMAL;\n"
                        "CREATE TABLE IF NOT EXISTS CachedRecordingPreview (id TEXT NOT NULL PRIMARY KEY, version "
                        "INTEGER NOT NULL, title TEXT, date INTEGER NOT NULL, duration REAL NOT NULL, statusRaw TEXT "
                        "NOT NULL, summaryPreview TEXT, topics INTEGER, tasks INTEGER, participants INTEGER, folderId "
                        "TEXT, starred INTEGER NOT NULL, platformRaw TEXT, languageMain TEXT, tagsJSON TEXT, sourceRaw "
                        "TEXT, cachedAt INTEGER NOT NULL);\nBEGIN IMMEDIATE;\n";
    for (const auto &p : previews) {
        // Uses the store's own conversion, so that the tool receives the same column values as our
        // side.
        const auto row = CachedRecordingPreview::make(p, QDateTime::currentDateTimeUtc());
        auto optional
                = [](const std::optional<QString> &text) { return text ? sqlText(*text) : QStringLiteral("NULL"); };
        auto number = [](const std::optional<qint64> &n) { return n ? QString::number(*n) : QStringLiteral("NULL"); };
        // On the second feed each id is already there and the conflict branch turns the insert
        // into an update. Values are filled in by two calls because arg() takes at most nine
        // strings at once: the first fills %1 to %9, the second %10 to %17. Seventeen significant
        // digits are enough to restore a double exactly.
        const QString line
                = QStringLiteral("INSERT INTO CachedRecordingPreview VALUES (%1, %2, %3, %4, %5, %6, %7, %8, "
                                 "%9, %10, %11, %12, %13, %14, %15, %16, %17) ON CONFLICT (id) DO UPDATE SET "
                                 "version = excluded.version, title = excluded.title, date = excluded.date, "
                                 "duration = excluded.duration, summaryPreview = excluded.summaryPreview, "
                                 "tagsJSON = excluded.tagsJSON, cachedAt = excluded.cachedAt;\n")
                          .arg(sqlText(row.id), QString::number(row.version), optional(row.title),
                               QString::number(cachetables::toMillis(row.date)), QString::number(row.duration, 'g', 17),
                               sqlText(row.statusRaw), optional(row.summaryPreview), number(row.topics),
                               number(row.tasks))
                          .arg(number(row.participants), optional(row.folderId), QString::number(row.starred ? 1 : 0),
                               optional(row.platformRaw), optional(row.languageMain), optional(row.tagsJSON),
                               optional(row.sourceRaw), QString::number(cachetables::toMillis(row.cachedAt)));
        script += line.toUtf8();
    }
    script += "COMMIT;\n";
    return script;
}

// When the program cannot be started, runTool returns these defaults, so ok has to begin as false;
// callers check it before they use the times.
struct ToolRun
{
    double seconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

// Runs a program with the given arguments, standard input from a file and output discarded or
// written to a file.
ToolRun runTool(const std::vector<std::string> &arguments, const std::string &input, const std::string &output = {})
{
    // Only descriptors 0 and 1 are redirected. Standard error is inherited, so the child's error
    // messages still reach the terminal.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    // Truncating matters where one result file serves several children: a child that prints
    // nothing leaves it empty, and the figures of the child before cannot be read as its own.
    posix_spawn_file_actions_addopen(&actions, 1, output.empty() ? "/dev/null" : output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The pointers lead into the caller's strings, which must stay unchanged until the spawn. The
    // cast only satisfies the C signature, and the closing null pointer marks the end of the list.
    std::vector<char *> argv;
    for (const auto &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    QElapsedTimer timer;
    // Started before the spawn, so the time includes the program's start and exit as well as its
    // work.
    timer.start();
    pid_t pid = 0;
    ToolRun run;
    // The p variant searches PATH for a name without a slash, which is how plain "sqlite3" is
    // found; this benchmark's own program is given by its full path.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        // The tool's peak is sampled every millisecond while it runs.
        std::atomic<bool> ended{false};
        std::atomic<long> peakKiB{0};
        std::thread sampler([&] {
            while (!ended.load()) {
                peakKiB.store(std::max(peakKiB.load(), bench::peakResidentKiBOf(pid)));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        int status = 0;
        waitpid(pid, &status, 0);
        // Read before the sampler is joined, since the join may wait out a 1 ms sleep that is not
        // the tool's time.
        run.seconds = double(timer.nsecsElapsed()) / 1e9;
        ended.store(true);
        sampler.join();
        run.peakMiB = double(peakKiB.load()) / 1024.0;
        // A child ended by a signal has no exit status, so WIFEXITED has to be tested first.
        run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// Needs at least one value. compareFirstLoads meets that because main calls it only when processes
// is above zero.
double benchMaxOf(const std::vector<double> &values)
{
    return *std::max_element(values.begin(), values.end());
}

// Takes the averages over 1, 5 and 15 minutes and leaves the rest of the line unread.
std::string benchLoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// One process's part of the first-load comparison: opens the store the parent left as the
// application does at start and loads the previews once. Prints milliseconds, page faults and
// CPU milliseconds of the whole process over the load.
int loadOnce(const QString &userId, int count)
{
    // Built before the counters and the timer start, so the construction is left out of the
    // figures.
    DataStoreServiceImpl service(DataStoreContainer::makeContainer(userId));
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer timer;
    timer.start();
    const auto loaded = drive(service.loadRecordingPreviews());
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // A short or overlong list makes the process exit with 1; the parent sees ok as false and
    // stops instead of recording the time of an incomplete load.
    if (loaded.size() != count) {
        std::fprintf(stderr, "loaded %lld of %d\n", qlonglong(loaded.size()), count);
        return 1;
    }
    const auto cpuMs = [](const rusage &u) {
        // User and system time together in milliseconds: 0 s and 42500 microseconds give 42.5.
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3
                + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    };
    // compareFirstLoads reads these three numbers back with fscanf, so their order and format must
    // match there, and nothing else may be printed to standard output before them.
    std::printf("%.3f %ld %.3f\n", ms, after.ru_minflt - before.ru_minflt, cpuMs(after) - cpuMs(before));
    return 0;
}

// The first load in fresh processes against the tool's select of the same rows, one after the
// other in the same run. Returns false when a process fails.
bool compareFirstLoads(const QString &program, const QString &userId, const QString &folder, int count,
                       int processes, const std::string &selectSql)
{
    const std::string storePath = DataStoreContainer::storeFilePath(userId).value_or(QString()).toStdString();
    const std::string resultPath = QString(folder + QStringLiteral("/first-load.txt")).toStdString();
    std::printf("\nfirst load in a fresh process on the store of %d previews, %d processes (load average %s)\n",
                count, processes, benchLoadAverage().c_str());
    std::printf("%-4s %10s %10s %10s | %10s\n", "proc", "ours load", "ours CPU", "faults", "tool sel");
    std::vector<double> loads, cpus, faults, selects;
    for (int process = 0; process < processes; ++process) {
        // Starts this same program again; with the program name these make the four arguments that
        // main looks for. The output goes to the result file.
        const ToolRun ours = runTool({program.toStdString(), "--load-once", userId.toStdString(),
                                      std::to_string(count)},
                                     "", resultPath);
        double ms = 0, cpu = 0;
        long faultCount = 0;
        std::FILE *result = std::fopen(resultPath.c_str(), "r");
        // All three numbers have to be read, so an empty or cut-off result counts as a failure.
        const bool read = result && std::fscanf(result, "%lf %ld %lf", &ms, &faultCount, &cpu) == 3;
        if (result)
            std::fclose(result);
        // Run straight after our process in the same round, so that both sides meet much the same
        // load on the machine.
        const ToolRun select = runTool({"sqlite3", storePath, selectSql}, "");
        if (!ours.ok || !read || !select.ok) {
            std::fprintf(stderr, "a first-load process or the tool failed\n");
            return false;
        }
        loads.push_back(ms);
        cpus.push_back(cpu);
        faults.push_back(double(faultCount));
        selects.push_back(select.seconds * 1e3);
        std::printf("%-4d %10.1f %10.1f %10ld | %10.1f\n", process + 1, ms, cpu, faultCount, selects.back());
    }
    // Each column has its own median, so the figures in this row need not come from one process.
    std::printf("%-4s %10.1f %10.1f %10.0f | %10.1f   (ms)\n", "med", median(loads), median(cpus), median(faults),
                median(selects));
    std::printf("%-4s %10.1f %10.1f %10.0f | %10.1f\n", "max", benchMaxOf(loads), benchMaxOf(cpus),
                benchMaxOf(faults), benchMaxOf(selects));
    std::printf("goal: first load <= 50 ms in every process: %s (load average %s at the end)\n",
                benchMaxOf(loads) <= 50 ? "met" : "MISSED", benchLoadAverage().c_str());
    // The slowest process decides, not the median: eleven loads of 30 ms and one of 60 ms miss the
    // goal.
    bench::verdict(benchMaxOf(loads) <= 50, "first load in a fresh process at most 50 ms in every process",
                   "worst %.1f ms, median %.1f ms, sqlite3 select median %.1f ms", benchMaxOf(loads), median(loads),
                   median(selects));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Handled before main points HOME at a new temporary directory. The child must keep the
    // environment it was given, or it would look for the store in an empty place. The flag is
    // compared as well because an ordinary call with three numbers also has an argc of 4.
    if (argc == 4 && std::string(argv[1]) == "--load-once") {
        QCoreApplication app(argc, argv);
        return loadOnce(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    }
    if (argc == 4 && std::string(argv[1]) == "--save-store") {
        // Leaves a store as a closed session does, for profiling --load-once on its own.
        QCoreApplication app(argc, argv);
        DataStoreServiceImpl saver(DataStoreContainer::makeContainer(QString::fromLocal8Bit(argv[2])));
        // The second save, with the same ids and a new version, leaves rows that have been updated
        // once, like the store the first-load comparison prepares.
        driveVoid(saver.saveRecordingPreviews(makePreviews(std::atoi(argv[3]), 1)));
        driveVoid(saver.saveRecordingPreviews(makePreviews(std::atoi(argv[3]), 2)));
        return 0;
    }
    // Declared before the service and the sampler, so it is destroyed after them and removes the
    // directory last. The variables are set before any container is made, which keeps the
    // benchmark out of the user's own data, and before the sampler thread starts, because changing
    // the environment is not thread-safe.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() >= 2 ? args.at(1).toInt() : 10000;
    const int runs = args.size() >= 3 ? args.at(2).toInt() : bench::shortOr(5, 3);
    const int processes = args.size() >= 4 ? args.at(3).toInt() : bench::shortOr(12, 6);
    // toInt() gives 0 for text that is no number, so a mistyped count or number of runs ends here.
    // Zero processes is accepted and skips the first-load comparison.
    if (count <= 0 || runs <= 0 || processes < 0) {
        std::fprintf(stderr, "usage: bench_data_store [previews [runs [processes]]]\n");
        return 2;
    }

    // Started before the lists are built, so the reported peak includes them and the reference
    // script, while the start figure on the next line does not.
    MemorySampler sampler;
    const double startMiB = double(residentKiB()) / 1024.0;
    const auto previews = makePreviews(count, 1);
    const auto refreshed = makePreviews(count, 2);
    const QString userId = QStringLiteral("bench-user");
    DataStoreServiceImpl service(DataStoreContainer::makeContainer(userId));

    // The reference: the same rows and the same select through the sqlite3 tool.
    const QString scriptPath = home.path() + "/inserts.sql";
    {
        // The block closes the file, and so writes out its buffer, before the tool reads it.
        QFile script(scriptPath);
        script.open(QIODevice::WriteOnly);
        script.write(referenceInserts(previews));
    }
    // Also run against our own store in compareFirstLoads, so the table and column names must fit
    // both that store and the script's table.
    const std::string selectSql = "SELECT id, version, title, date, duration, statusRaw, summaryPreview, topics, "
                                  "tasks, participants, folderId, starred, platformRaw, languageMain, tagsJSON, "
                                  "sourceRaw, cachedAt FROM CachedRecordingPreview ORDER BY date DESC, id DESC";

    std::vector<double> loadFaults;
    std::vector<double> oursInsert, oursRefresh, oursLoad, oursStall, toolInsert, toolRefresh, toolSelect, toolPeak;
    std::printf("%d previews, %d runs (shared, loaded 8-core machine: other builds run alongside)\n", count, runs);
    std::printf("%-4s %10s %10s %10s %10s | %10s %10s %10s %10s\n", "run", "ours ins", "ours upd", "ours load",
                "GUI stall", "tool ins", "tool upd", "tool sel", "tool MiB");
    for (int run = 0; run < runs; ++run) {
        // Emptied before the timer starts, so the first save below inserts and the second updates
        // in each run.
        driveVoid(service.clearAll());
        QElapsedTimer timer;
        timer.start();
        driveVoid(service.saveRecordingPreviews(previews));
        oursInsert.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        driveVoid(service.saveRecordingPreviews(refreshed));
        oursRefresh.push_back(double(timer.nsecsElapsed()) / 1e6);
        double stall = 0;
        const long faultsBefore = benchMinorFaults();
        timer.restart();
        // The stall is measured here alone, so the saves run without the 1 ms ticker.
        const auto loaded = drive(service.loadRecordingPreviews(), &stall);
        oursLoad.push_back(double(timer.nsecsElapsed()) / 1e6);
        oursStall.push_back(stall);
        loadFaults.push_back(double(benchMinorFaults() - faultsBefore));
        if (loaded.size() != count) {
            std::fprintf(stderr, "loaded %lld of %d\n", qlonglong(loaded.size()), count);
            return 1;
        }

        // A new database for each run, so that the tool's first feed fills an empty table, as ours
        // does after clearAll().
        const std::string dbPath = QString(home.path() + QStringLiteral("/reference-%1.db").arg(run)).toStdString();
        const ToolRun insert = runTool({"sqlite3", dbPath}, scriptPath.toStdString());
        const ToolRun update = runTool({"sqlite3", dbPath}, scriptPath.toStdString());
        // With the statement as an argument the tool runs it and exits. Its rows go to /dev/null,
        // so formatting them is part of the time but showing them is not.
        const ToolRun select = runTool({"sqlite3", dbPath, selectSql}, "");
        if (!insert.ok || !update.ok || !select.ok) {
            std::fprintf(stderr, "sqlite3 failed (is the sqlite3 package installed?)\n");
            return 1;
        }
        toolInsert.push_back(insert.seconds * 1e3);
        toolRefresh.push_back(update.seconds * 1e3);
        toolSelect.push_back(select.seconds * 1e3);
        // The largest of the three processes, since each has a peak of its own.
        toolPeak.push_back(std::max({insert.peakMiB, update.peakMiB, select.peakMiB}));
        std::printf("%-4d %10.1f %10.1f %10.1f %10.1f | %10.1f %10.1f %10.1f %10.1f   load page faults %.0f\n",
                    run + 1, oursInsert.back(), oursRefresh.back(), oursLoad.back(), oursStall.back(),
                    toolInsert.back(), toolRefresh.back(), toolSelect.back(), toolPeak.back(), loadFaults.back());
    }
    std::printf("%-4s %10.1f %10.1f %10.1f %10.1f | %10.1f %10.1f %10.1f %10.1f   (ms; tool MiB = its peak)\n", "med",
                median(oursInsert), median(oursRefresh), median(oursLoad), median(oursStall), median(toolInsert),
                median(toolRefresh), median(toolSelect), median(toolPeak));
    std::printf("goals: load and convert <= 50 ms: %s; save <= 300 ms: %s\n", median(oursLoad) <= 50 ? "met" : "MISSED",
                std::max(median(oursInsert), median(oursRefresh)) <= 300 ? "met" : "MISSED");
    bench::verdict(median(oursLoad) <= 50, "load and convert at most 50 ms", "ours %.1f ms, sqlite3 select %.1f ms",
                   median(oursLoad), median(toolSelect));
    // The slower kind of save is held to the goal: medians of 180 ms for inserting and 240 ms for
    // updating are judged as 240.
    bench::verdict(std::max(median(oursInsert), median(oursRefresh)) <= 300, "save at most 300 ms",
                   "ours %.1f ms, sqlite3 insert %.1f ms", std::max(median(oursInsert), median(oursRefresh)),
                   median(toolInsert));
    std::printf("our resident memory: %.1f MiB at start, %.1f MiB peak over the comparison (%ld samples)\n", startMiB,
                sampler.peakMiB(), sampler.samples());

    if (processes > 0) {
        // The store as a session leaves it: the list saved, then the service closed.
        const QString firstLoadUser = QStringLiteral("bench-first-load");
        {
            // The inner block destroys this service before any child opens the store. A separate
            // user id keeps this store apart from the one that the main service still has open.
            DataStoreServiceImpl saver(DataStoreContainer::makeContainer(firstLoadUser));
            driveVoid(saver.saveRecordingPreviews(previews));
            driveVoid(saver.saveRecordingPreviews(refreshed));
        }
        const bool compared = compareFirstLoads(QCoreApplication::applicationFilePath(), firstLoadUser, home.path(),
                                                count, processes, selectSql);
        // Deleted before the result is looked at, so a failed comparison removes its store too.
        DataStoreContainer::deleteStore(firstLoadUser);
        if (!compared)
            return 1;
    }

    // Size on disk: the list saved again and again, half of it changing each time.
    std::printf("\nstore size over repeated saves of the same %d previews (store + -wal + -shm)\n", count);
    // Drops the peak of the comparison above, so the figure printed at the end belongs to the
    // repeated saves.
    sampler.resetPeak();
    for (int save = 1; save <= 50; ++save) {
        // Odd saves carry version 1 and even ones version 2. The runs above ended on version 2, so
        // every save, the first included, brings a version other than the stored one. The list is
        // a copy, so moving it into the save leaves the originals for later rounds.
        auto list = save % 2 ? previews : refreshed;
        driveVoid(service.saveRecordingPreviews(std::move(list)));
        // Prints after saves 1, 10, 20, 30, 40 and 50, enough to tell a size that levels off from
        // one that keeps growing.
        if (save == 1 || save % 10 == 0)
            std::printf("  after %2d saves: %8.2f MiB\n", save,
                        double(DataStoreContainer::storeSize(userId)) / 1048576.0);
    }
    std::printf("our resident memory peak during the repeated saves: %.1f MiB\n", sampler.peakMiB());
    DataStoreContainer::deleteStore(userId);
    return 0;
}
