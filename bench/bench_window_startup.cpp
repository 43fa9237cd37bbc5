// Start-up to the first painted main window, signed in, against a bare Qt Widgets program that
// builds a window with as many widgets (the count the main window reports) and marks its first paint
// the same way. Each start is a process of its own on the X server in DISPLAY (run it under
// Packages/MurvaneUI/Tests/run-under-xvfb); the two kinds alternate, medians of several starts are
// reported with the resident memory at the first paint and its peak sampled every 5 ms until then.
//
//   bench_window_startup [starts]          the driver
//   bench_window_startup --child murvane   one start of the main window (internal)
//   startup-bare-window N                  one start of a bare window of N widgets (a program of its
//                                          own, linked with Qt Widgets alone)
#include "BenchFirstPaint.h"
#include "BenchMemory.h"
#include "BenchVerdict.h"

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/MainWindow/MurvaneApp.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QApplication>
#include <QMainWindow>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using bench::FirstPaintMark;
using bench::nowSeconds;

int runChild(int argc, char **argv, const QString &kind)
{
    const double startedAt = qEnvironmentVariable("BENCH_STARTED_AT").toDouble();
    QApplication app(argc, argv);
    if (kind == QLatin1String("murvane")) {
        murvane::MemoryPreferencesStore preferences;
        murvane::PreferencesStore::setStandard(&preferences);
        murvane::SessionManager session;
        murvane::GlobalViewModel model(session);
        murvane::Authorized::MurvaneUser user;
        user.name = QStringLiteral("Sam Sample");
        model.sessionDidAuthorize(murvane::UserCredentials{.user = user}, nullptr);
        murvane::MurvaneApp window({.globalModel = &model});
        FirstPaintMark mark(&window, startedAt, window.widgetCount());
        window.resize(1200, 760);
        window.show();
        const int status = app.exec();
        murvane::PreferencesStore::setStandard(nullptr);
        return status;
    }
    return 2;
}

struct Start
{
    double seconds = 0;
    long rss = 0;
    long peak = 0;
    int widgets = 0;
};

// One start of `program` (this benchmark itself when empty).
std::optional<Start> startOnce(const QStringList &arguments, QString program = {})
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BENCH_STARTED_AT"), QString::number(nowSeconds(), 'f', 6));
    child.setProcessEnvironment(environment);
    child.start(program.isEmpty() ? QCoreApplication::applicationFilePath() : program, arguments);
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        return std::nullopt;
    Start start;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 4)
        return std::nullopt;
    start.seconds = fields.at(0).toDouble();
    start.rss = fields.at(1).toLong();
    start.peak = fields.at(2).toLong();
    start.widgets = fields.at(3).toInt();
    return start;
}

template<typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? T() : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--child")
        return runChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    const int starts = argc >= 2 ? std::max(3, QByteArray(argv[1]).toInt()) : bench::shortOr(7, 5);
    // One start of each first, so both find the libraries in the page cache.
    const auto warm = startOnce({QStringLiteral("--child"), QStringLiteral("murvane")});
    if (!warm) {
        std::fprintf(stderr, "bench_window_startup: the main window did not start (is DISPLAY set?)\n");
        return 1;
    }
    const QString widgets = QString::number(warm->widgets);
    // The bare window is a program of its own that links Qt Widgets alone, as a bare Qt program would.
    const QString bareProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/startup-bare-window");
    if (!startOnce({widgets}, bareProgram)) {
        std::fprintf(stderr, "bench_window_startup: %s did not start\n", qPrintable(bareProgram));
        return 1;
    }
    std::vector<double> ours, bare;
    std::vector<long> oursRss, bareRss, oursPeak, barePeak;
    for (int index = 0; index < starts; ++index) {
        if (auto start = startOnce({QStringLiteral("--child"), QStringLiteral("murvane")})) {
            ours.push_back(start->seconds);
            oursRss.push_back(start->rss);
            oursPeak.push_back(start->peak);
        }
        if (auto start = startOnce({widgets}, bareProgram)) {
            bare.push_back(start->seconds);
            bareRss.push_back(start->rss);
            barePeak.push_back(start->peak);
        }
    }
    std::printf("window widgets: %s; starts: %d each\n", qPrintable(widgets), starts);
    std::printf("%-28s %12s %14s %14s\n", "program", "first paint", "RSS at paint", "peak RSS");
    std::printf("%-28s %10.0f ms %11ld KiB %11ld KiB\n", "murvane main window", median(ours) * 1000, median(oursRss),
                median(oursPeak));
    std::printf("%-28s %10.0f ms %11ld KiB %11ld KiB\n", "bare Qt window", median(bare) * 1000, median(bareRss),
                median(barePeak));
    const double ratio = median(bare) > 0 ? median(ours) / median(bare) : 0;
    std::printf("ratio %.2f (goal at most 2.0, and under 1000 ms)\n", ratio);
    bench::verdict(ratio > 0 && ratio <= 2.0 && median(ours) < 1.0, "main window start to first paint at most 2x a bare Qt window and under 1 s",
                   "ours %.0f ms, bare %.0f ms, %.2fx", median(ours) * 1000, median(bare) * 1000, ratio);
    return 0;
}
