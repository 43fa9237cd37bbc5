// A `murvane:` link through xdg-open to a running instance, from the start of xdg-open to the
// router's change in that instance, against xdg-open of a scheme whose handler is `true` (the
// desktop's own cost of opening a link) in the same run. Medians of several runs; the instance's
// resident memory is sampled after every link. Needs a session bus (starts one when there is none);
// the instance runs on the offscreen platform in temporary XDG folders. Every process it started
// ends with it, the menu-bar helper the instance started included.
#include "BenchMemory.h"
#include "BenchProcesses.h"
#include "BenchVerdict.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Taking the values by copy lets it sort without disturbing the caller's order. The element at
// size / 2 is returned: index 3 of 7 values, index 7 of 15. An even count gives the upper of the
// two middle values, and an empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Scans the process's status file for the line starting with "VmRSS:" and parses what follows its
// six characters; stol skips the padding and stops before the unit. Returns 0 when the file cannot
// be opened or has no such line, as once the process is gone.
long residentKiBOf(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Blocks until xdg-open exits, so a timer around the call covers the tool's whole run.
int runXdgOpen(const QProcessEnvironment &environment, const QString &link)
{
    QProcess open;
    open.setProcessEnvironment(environment);
    open.start(QStringLiteral("xdg-open"), {link});
    open.waitForFinished(60000);
    return open.exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    // execvp replaces this process with dbus-run-session, which runs the same command line again
    // with the bus address set, so the second pass skips this branch. The lines after execvp are
    // reached only when it fails.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        std::vector<char *> args{const_cast<char *>("dbus-run-session"), const_cast<char *>("--")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        // execvp finds the end of the argument list by this null pointer.
        args.push_back(nullptr);
        execvp("dbus-run-session", args.data());
        std::perror("dbus-run-session");
        return 1;
    }
    // The instance starts the menu-bar helper, which outlives it: it comes to us to be ended.
    bench::adoptLeftProcesses();
    QCoreApplication app(argc, argv);
    const QString program = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).filePath("murvane");
    if (!QFile::exists(program)) {
        std::fprintf(stderr, "bench_deeplink: %s is missing\n", qPrintable(program));
        return 1;
    }
    // Declared before the instance, so on an early return the QProcess destructor kills the
    // instance before its folders are removed.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Each variable's name doubles as its folder's name, so XDG_DATA_HOME points at a folder
    // called XDG_DATA_HOME inside the temporary one.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString dir = home.path() + u'/' + QString::fromLatin1(name);
        QDir().mkpath(dir);
        environment.insert(QString::fromLatin1(name), dir);
    }
    // xdg-open asks the scheme handlers only when a display is named; nothing here draws on it.
    if (environment.value("DISPLAY").isEmpty())
        environment.insert("DISPLAY", ":0");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    const QString applications = environment.value("XDG_DATA_HOME") + QStringLiteral("/applications");
    QDir().mkpath(applications);
    // xdg-open puts the link in place of %u, so each murvane: link launches the program once more
    // with the link as its argument.
    if (!writeFile(applications + "/murvane.desktop",
                   "[Desktop Entry]\nType=Application\nName=Murvane\nExec=" + program.toUtf8()
                           + " %u\nMimeType=x-scheme-handler/murvane;\n")
        || !writeFile(applications + "/bench-true.desktop",
                      "[Desktop Entry]\nType=Application\nName=True\nExec=true %u\nMimeType=x-scheme-handler/benchtrue;\n")) {
        std::fprintf(stderr, "bench_deeplink: cannot write the desktop entries\n");
        return 1;
    }
    // Run with the temporary folders in the environment, so the associations are stored there and
    // the user's own stay as they are.
    for (const auto &[entry, scheme] : {std::pair{"murvane.desktop", "x-scheme-handler/murvane"},
                                        std::pair{"bench-true.desktop", "x-scheme-handler/benchtrue"}}) {
        QProcess mime;
        mime.setProcessEnvironment(environment);
        mime.start("xdg-mime", {"default", entry, scheme});
        mime.waitForFinished(60000);
    }

    QProcess instance;
    instance.setProcessEnvironment(environment);
    // Both streams are merged because waitFor reads a single one.
    instance.setProcessChannelMode(QProcess::MergedChannels);
    instance.start(program, {});
    if (!instance.waitForStarted(60000)) {
        std::fprintf(stderr, "bench_deeplink: murvane did not start\n");
        return 1;
    }
    QByteArray output;
    // Reads in steps of at most 50 ms until the text appears or 60 s pass. The output is kept from
    // the start and never cleared, so text that arrived during an earlier wait counts too; a text
    // awaited twice would match at once.
    auto waitFor = [&](const QByteArray &text) {
        QElapsedTimer timer;
        timer.start();
        while (!output.contains(text) && timer.elapsed() < 60000) {
            instance.waitForReadyRead(50);
            output += instance.readAll();
        }
        return output.contains(text);
    };
    if (!waitFor("initialized")) {
        std::fprintf(stderr, "bench_deeplink: murvane did not come up\n");
        return 1;
    }
    QThread::msleep(500);

    const int runs = bench::shortOr(15, 7);
    std::vector<double> ours, reference;
    std::vector<long> memory;
    // Reference and link alternate within each pass, so a change in the machine's load touches
    // both series.
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (runXdgOpen(environment, QStringLiteral("benchtrue://x")) != 0) {
            std::fprintf(stderr, "bench_deeplink: xdg-open of the reference handler failed\n");
            return 1;
        }
        reference.push_back(timer.nsecsElapsed() / 1e6);

        // The run number makes each mark new to the accumulated output, and the line end keeps
        // bench-1 from matching inside bench-10.
        const QByteArray mark = "selectRecap(_:) bench-" + QByteArray::number(i) + '\n';
        timer.restart();
        // Started here and not through runXdgOpen, because the clock has to stop at the router's
        // line in the instance's output, not at xdg-open's exit.
        QProcess open;
        open.setProcessEnvironment(environment);
        open.start(QStringLiteral("xdg-open"), {QStringLiteral("murvane://recap?recap_id=bench-%1").arg(i)});
        if (!waitFor(mark)) {
            std::fprintf(stderr, "bench_deeplink: the link did not reach the router\n");
            return 1;
        }
        ours.push_back(timer.nsecsElapsed() / 1e6);
        // Waited for after the time is taken, so xdg-open's own exit is not counted yet does not
        // overlap the next pass.
        open.waitForFinished(60000);
        memory.push_back(residentKiBOf(instance.processId()));
    }
    instance.terminate();
    instance.waitForFinished(60000);
    // Comes after the instance has ended, since its helper is handed to this process only once its
    // parent is gone.
    const int leftBehind = bench::endLeftProcesses();

    const double ourMedian = median(ours);
    const double referenceMedian = median(reference);
    // With a reference median of 100 ms the limit is 200 ms.
    const double goal = 1.5 * referenceMedian + 50;
    std::printf("xdg-open to the running instance's router   median %8.1f ms (n=%d)\n", ourMedian, runs);
    std::printf("xdg-open of a `true` handler (reference)     median %8.1f ms (n=%d)\n", referenceMedian, runs);
    std::printf("goal: at most 1.5 x reference + 50 ms = %.1f ms: %s\n", goal, ourMedian <= goal ? "met" : "missed");
    bench::verdict(ourMedian <= goal, "deep link handling at most 1.5x an xdg-open of true + 50 ms",
                   "ours %.1f ms, reference %.1f ms, limit %.1f ms", ourMedian, referenceMedian, goal);
    std::printf("instance resident memory: first %ld KiB, median %ld KiB, last %ld KiB (bench itself %ld KiB)\n",
                memory.front(), memory[memory.size() / 2], memory.back(), bench::residentKiB());
    std::printf("processes the instance left running, ended by the benchmark: %d\n", leftBehind);
    return 0;
}
