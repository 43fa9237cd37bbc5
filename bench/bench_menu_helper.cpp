// Idle cost of the menu-bar helper: `murvane-menu` owning detection with a recording title ticking,
// against a bare tray icon program whose tooltip a 1 s timer rewrites (what any tray clock does),
// both started by this harness in the same run on the same display and bus. Every second the CPU time
// (the scheduler's nanoseconds of every thread, /proc/<pid>/task/*/schedstat: an idle program uses
// less than one 10 ms tick a second) and resident memory (/proc/<pid>/status) of both are sampled;
// each run reports CPU as a share of one core over the window, and the medians of the runs are
// printed. No verdict reads them: the short form (MURVANE_BENCH_SHORT) runs one 10 s window of each.
//
//   dbus-run-session -- bench_menu_helper [--seconds 60] [--runs 3, 1 in the short form]
// (under Xvfb for the xcb platform, or with QT_QPA_PLATFORM=offscreen)
#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneMenu/Main/HelperBuildConstants.h"

#include "BenchProcesses.h"
#include "BenchVerdict.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

int runReference(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkMagenta);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();
    const QDateTime start = QDateTime::currentDateTimeUtc();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 seconds = start.secsTo(QDateTime::currentDateTimeUtc());
        tray.setToolTip(QStringLiteral("%1:%2")
                                .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                                .arg(seconds % 60, 2, 10, QLatin1Char('0')));
    });
    timer.start(1000);
    return app.exec();
}

double cpuSeconds(qint64 pid)
{
    return double(bench::cpuNanosecondsOf(pid)) / 1e9;
}

double residentMiB(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

struct Sample
{
    double cpuPercent = 0;
    double rssMedian = 0;
    double rssPeak = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--reference") == 0)
        return runReference(argc, argv);
    QCoreApplication app(argc, argv);
    int seconds = bench::shortOr(60, 10);
    int runs = bench::shortOr(3, 1);
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--seconds"))
            seconds = arguments[i + 1].toInt();
        if (arguments[i] == QLatin1String("--runs"))
            runs = arguments[i + 1].toInt();
    }
    QString programs = qEnvironmentVariable("MURVANE_PROGRAM_DIR");
    if (programs.isEmpty())
        programs = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    const QString helperPath = programs + QStringLiteral("/murvane-menu");
    if (!QFile::exists(helperPath)) {
        std::fprintf(stderr, "bench_menu_helper: no %s\n", qPrintable(helperPath));
        return 1;
    }

    QList<Sample> helperRuns;
    QList<Sample> referenceRuns;
    // One private state folder for every run: the exchange's suite is opened once per process.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    for (int run = 0; run < runs; ++run) {
        {
            murvane::AppGroupExchange exchange(QString::fromUtf8(murvane::HelperBuildConstants::appGroupId));
            exchange.setIsAuthorized(true);
            exchange.setHelperOwnsDetection(true);
            exchange.setDetectionEnabled(true);
            exchange.setIsRecording(true);
            exchange.setRecordingState(murvane::MenuRecordingState::recording);
            exchange.setRecordingStartedAt(QDateTime::currentDateTimeUtc());
            // The elapsed time is the title while the main application counts as alive (its last sign
            // of life is younger than 90 s) and the island does not show it instead.
            exchange.setMainAppAlive(QDateTime::currentDateTimeUtc().addSecs(seconds));
            exchange.setNotchCopilot(false);
            exchange.setQuitCompletelyRequested(false);
            exchange.synchronize();
        }
        QProcess helper;
        QProcess reference;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(helperPath, {});
        reference.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--reference")});
        helper.waitForStarted(-1);
        reference.waitForStarted(-1);
        QThread::sleep(5); // start-up is not idle time
        const double helperStart = cpuSeconds(helper.processId());
        const double referenceStart = cpuSeconds(reference.processId());
        QList<double> helperRss;
        QList<double> referenceRss;
        for (int second = 0; second < seconds; ++second) {
            QThread::sleep(1);
            helperRss.append(residentMiB(helper.processId()));
            referenceRss.append(residentMiB(reference.processId()));
        }
        const double helperCpu = cpuSeconds(helper.processId()) - helperStart;
        const double referenceCpu = cpuSeconds(reference.processId()) - referenceStart;
        helperRuns.append({100.0 * helperCpu / seconds, median(helperRss),
                           *std::max_element(helperRss.begin(), helperRss.end())});
        referenceRuns.append({100.0 * referenceCpu / seconds, median(referenceRss),
                              *std::max_element(referenceRss.begin(), referenceRss.end())});
        std::printf("run %d: helper %.4f %% CPU, %.1f MiB (peak %.1f); reference %.4f %% CPU, %.1f MiB (peak %.1f)\n",
                    run + 1, helperRuns.last().cpuPercent, helperRuns.last().rssMedian, helperRuns.last().rssPeak,
                    referenceRuns.last().cpuPercent, referenceRuns.last().rssMedian, referenceRuns.last().rssPeak);
        std::fflush(stdout);
        helper.terminate();
        reference.terminate();
        helper.waitForFinished(-1);
        reference.waitForFinished(-1);
    }
    const auto medianOf = [](const QList<Sample> &samples, double Sample::*field) {
        QList<double> values;
        for (const Sample &sample : samples)
            values.append(sample.*field);
        return median(values);
    };
    const double helperCpu = medianOf(helperRuns, &Sample::cpuPercent);
    const double referenceCpu = medianOf(referenceRuns, &Sample::cpuPercent);
    // A reference that used no CPU at all in the window leaves no ratio to give.
    const QString ratio = referenceCpu > 0 ? QString::number(helperCpu / referenceCpu, 'f', 2) : QStringLiteral("n/a");
    std::printf("median over %d runs of %d s: helper %.4f %% of one core (%.0f us/s), reference %.4f %% (%.0f us/s) "
                "(ratio %s); resident helper %.1f MiB, reference %.1f MiB\n",
                runs, seconds, helperCpu, helperCpu * 1e4, referenceCpu, referenceCpu * 1e4, qPrintable(ratio),
                medianOf(helperRuns, &Sample::rssMedian), medianOf(referenceRuns, &Sample::rssMedian));
    return 0;
}
