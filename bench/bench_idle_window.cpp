// Idle CPU of the signed-in main window with its banners on screen (the update banner's light sweep
// and an announcement's accent glow), against a bare Qt Widgets window of as many widgets, both
// shown and active and left alone. Each run is a process of its own on the X server in DISPLAY
// (run it under Packages/MurvaneUI/Tests/run-under-xvfb); the kinds alternate (the main window is
// also measured minimised, where nothing of it is on screen to draw), and medians of
// the runs are reported: CPU seconds a minute (user and system) and the resident memory, sampled
// every 100 ms over the whole wait, with its peak. A window is left alone once it settled: 3 s, and
// until the decorations that move when it comes on screen (the banners' sweeps and turns, which a
// person sees) have come to rest; how long they moved, and the CPU of that span, is printed too.
// BENCH_IDLE_PAINTS=1 prints each child's paints by widget class and its frames over the span.
//
//   bench_idle_window [runs] [seconds]      the driver (3 runs of 60 s by default)
//   bench_idle_window --child murvane S     one run of the main window (internal)
//   bench_idle_window --child minimised S   one run of the main window minimised (internal)
//   bench_idle_window --child section:K S   one run of the main window on section K, without the
//                                           banners (internal)
//
// Then each section of the window (Home, Notes, Folders, Calendar) left alone in one run of its own,
// each with the goal of the whole window. (The chat section asks the backend for its chats as it
// shows, and this window is signed in without a client.)
//   bench_idle_window --child bare N S      one run of a bare window of N widgets (internal)
#include "BenchMemory.h"
#include "BenchVerdict.h"

#include "Murvane/Detail/DetailBannerStrip.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/MainWindow/MurvaneApp.h"
#include "Murvane/UIKit/DecorationTicker.h"

#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// BENCH_IDLE_PAINTS=1: every paint event of the measured span counted by the class of the widget
// painted, and the frames the window sent to the screen, printed to standard error at its end (what
// asks for the frames of a window left alone).
class PaintCounter final : public QObject
{
public:
    bool counting = false;
    std::map<QByteArray, int> paints;
    int frames = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (counting && event->type() == QEvent::Paint && watched->isWidgetType())
            ++paints[watched->metaObject()->className()];
        if (counting && event->type() == QEvent::UpdateRequest && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow())
            ++frames;
        return false;
    }
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Whether a clock-driven decoration of the process moves (a banner's sweep or glow after it came on
// screen, a loading indicator): each runs on its kind's ticker.
bool decorationsMove()
{
    using Kind = murvane::DecorationTicker::Kind;
    for (Kind kind : {Kind::loading, Kind::analysingBorder, Kind::accentGlow, Kind::blink, Kind::buttonBorder,
                      Kind::symbolEffect})
        if (murvane::DecorationTicker::shared(kind).isRunning())
            return true;
    return false;
}

// Waits for the window to settle (at least 3 s, and until the decorations that move when it comes on
// screen have come to rest: what a person sees move is not idle), then measures the CPU used over
// `seconds`, and samples memory throughout; prints "cpu-per-minute mean-rss peak-rss widgets active
// moving-seconds moving-cpu-per-minute" and quits (the last two: from the show to the rest).
void measureIdle(QWidget *window, double seconds, int widgets, bool minimised = false)
{
    window->resize(1200, 760);
    const double shownCpu = cpuSeconds();
    if (minimised) {
        window->showMinimized();
    } else {
        window->show();
        window->raise();
        window->activateWindow();
    }
    auto *sampler = new QTimer(window);
    auto samples = std::make_shared<std::vector<long>>();
    sampler->setInterval(100);
    QObject::connect(sampler, &QTimer::timeout, [samples] { samples->push_back(bench::residentKiB()); });
    PaintCounter *counter = nullptr;
    if (qEnvironmentVariableIsSet("BENCH_IDLE_PAINTS")) {
        counter = new PaintCounter;
        counter->setParent(window);
        qApp->installEventFilter(counter);
    }
    auto shown = std::make_shared<QElapsedTimer>();
    shown->start();
    auto *settle = new QTimer(window);
    settle->setInterval(100);
    QObject::connect(settle, &QTimer::timeout, window, [=] {
        // Never more than 30 s: a decoration that never rests is measured moving.
        if (shown->elapsed() < 3000 || (decorationsMove() && shown->elapsed() < 30000))
            return;
        settle->stop();
        const double movingSeconds = double(shown->elapsed()) / 1000.0;
        const double movingCpu = (cpuSeconds() - shownCpu) * 60.0 / movingSeconds;
        const double start = cpuSeconds();
        if (counter)
            counter->counting = true;
        sampler->start();
        QTimer::singleShot(int(seconds * 1000), window, [=] {
            const double used = cpuSeconds() - start;
            sampler->stop();
            if (counter) {
                counter->counting = false;
                std::fprintf(stderr, "window frames (update requests): %d\n", counter->frames);
                for (const auto &[name, count] : counter->paints)
                    std::fprintf(stderr, "  %6d paints of %s\n", count, name.constData());
            }
            long peak = 0;
            double sum = 0;
            for (long value : *samples) {
                peak = std::max(peak, value);
                sum += double(value);
            }
            const long mean = samples->empty() ? bench::residentKiB() : long(sum / double(samples->size()));
            std::printf("%.4f %ld %ld %d %d %.2f %.4f\n", used * 60.0 / seconds, mean, peak, widgets,
                        window->isActiveWindow() ? 1 : 0, movingSeconds, movingCpu);
            std::fflush(stdout);
            QApplication::exit(0);
        });
    });
    settle->start();
}

// The sections measured one by one, by the names the driver passes.
const std::pair<const char *, murvane::SidebarSection> sections[] = {{"home", murvane::SidebarSection::home},
                                                                     {"notes", murvane::SidebarSection::notes},
                                                                     {"folders", murvane::SidebarSection::folders},
                                                                     {"calendar", murvane::SidebarSection::calendar}};

int runChild(int argc, char **argv, const QString &kind, int widgets, double seconds)
{
    QApplication app(argc, argv);
    const bool section = kind.startsWith(QLatin1String("section:"));
    if (section || kind == QLatin1String("murvane") || kind == QLatin1String("minimised")) {
        murvane::MemoryPreferencesStore preferences;
        murvane::PreferencesStore::setStandard(&preferences);
        murvane::SessionManager session;
        murvane::GlobalViewModel model(session);
        murvane::Authorized::MurvaneUser user;
        user.name = QStringLiteral("Sam Sample");
        model.sessionDidAuthorize(murvane::UserCredentials{.user = user}, nullptr);
        murvane::MurvaneApp window({.globalModel = &model});
        const QString name = kind.mid(8);
        for (const auto &[key, value] : sections) {
            if (section && name == QLatin1String(key))
                model.router().setSelectedSidebarSection(value);
        }
        if (!section) {
            // The banners the detail column stacks: an update with the light sweep, a notice with the glow.
            auto *banners = new QWidget(&window);
            auto *column = new QVBoxLayout(banners);
            column->setContentsMargins(0, 0, 0, 0);
            using Strip = murvane::Detail::DetailBannerStrip;
            column->addWidget(new Strip({.title = QStringLiteral("Murvane 9.9 is available"),
                                         .description = QStringLiteral("Restart to update."),
                                         .buttonTitle = QStringLiteral("Update"),
                                         .accentColor = QColor(59, 130, 245),
                                         .buttonEffect = Strip::ButtonEffect::shimmer,
                                         .onAction = [] {}}));
            column->addWidget(new Strip({.title = QStringLiteral("Scheduled maintenance"),
                                         .description = QStringLiteral("Sync pauses for ten minutes tonight."),
                                         .buttonTitle = QStringLiteral("Details"),
                                         .accentColor = QColor(245, 158, 11),
                                         .buttonEffect = Strip::ButtonEffect::glow,
                                         .onAction = [] {},
                                         .onDismiss = [] {}}));
            banners->setGeometry(520, 60, 640, 130);
        }
        measureIdle(&window, seconds, int(window.findChildren<QWidget *>().size()) + 1,
                    kind == QLatin1String("minimised"));
        const int status = app.exec();
        murvane::PreferencesStore::setStandard(nullptr);
        return status;
    }
    QMainWindow window;
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    for (int index = 0; index < widgets - 2; ++index)
        layout->addWidget(new QWidget);
    window.setCentralWidget(central);
    measureIdle(&window, seconds, int(window.findChildren<QWidget *>().size()) + 1);
    return app.exec();
}

struct Run
{
    double cpuPerMinute = 0;
    long rss = 0;
    long peak = 0;
    int widgets = 0;
    bool active = false;
    double movingSeconds = 0; // from the show until the decorations rested
    double movingCpuPerMinute = 0;
};

std::optional<Run> runOnce(const QStringList &arguments, double seconds)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(int(seconds * 1000) + 120000) || child.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    if (fields.size() != 7)
        return std::nullopt;
    return Run{fields.at(0).toDouble(), fields.at(1).toLong(), fields.at(2).toLong(), fields.at(3).toInt(),
               fields.at(4) == "1", fields.at(5).toDouble(), fields.at(6).toDouble()};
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
    if (argc >= 4 && QByteArray(argv[1]) == "--child") {
        const QString kind = QString::fromLocal8Bit(argv[2]);
        const bool bare = kind == QLatin1String("bare");
        const int widgets = bare && argc >= 5 ? QByteArray(argv[3]).toInt() : 0;
        const double seconds = QByteArray(argv[bare ? 4 : 3]).toDouble();
        return runChild(argc, argv, kind, widgets, seconds);
    }
    QCoreApplication app(argc, argv);
    const int runs = argc >= 2 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
    const double seconds = argc >= 3 ? std::max(5.0, QByteArray(argv[2]).toDouble()) : bench::shortOr(60.0, 10.0);
    const QString span = QString::number(seconds);
    std::vector<double> ours, bare, minimised, moving, movingCpu;
    std::vector<long> oursRss, bareRss, oursPeak, barePeak, minimisedRss, minimisedPeak;
    int widgets = 0;
    bool allActive = true;
    for (int index = 0; index < runs; ++index) {
        if (auto run = runOnce({QStringLiteral("--child"), QStringLiteral("murvane"), span}, seconds)) {
            ours.push_back(run->cpuPerMinute);
            oursRss.push_back(run->rss);
            oursPeak.push_back(run->peak);
            widgets = run->widgets;
            allActive = allActive && run->active;
            moving.push_back(run->movingSeconds);
            movingCpu.push_back(run->movingCpuPerMinute);
        } else {
            std::fprintf(stderr, "bench_idle_window: the main window did not run (is DISPLAY set?)\n");
            return 1;
        }
        if (auto run = runOnce({QStringLiteral("--child"), QStringLiteral("bare"), QString::number(widgets), span}, seconds)) {
            bare.push_back(run->cpuPerMinute);
            bareRss.push_back(run->rss);
            barePeak.push_back(run->peak);
        }
        if (auto run = runOnce({QStringLiteral("--child"), QStringLiteral("minimised"), span}, seconds)) {
            minimised.push_back(run->cpuPerMinute);
            minimisedRss.push_back(run->rss);
            minimisedPeak.push_back(run->peak);
        }
    }
    std::printf("window widgets: %d; runs: %d each of %.0f s idle%s\n", widgets, runs, seconds,
                allActive ? "" : " (the main window was not always the active one)");
    std::printf("%-32s %16s %14s %14s\n", "program", "CPU a minute", "mean RSS", "peak RSS");
    std::printf("%-32s %14.3f s %11ld KiB %11ld KiB\n", "murvane window with banners", median(ours), median(oursRss),
                median(oursPeak));
    std::printf("%-32s %14.3f s %11ld KiB %11ld KiB\n", "murvane window minimised", median(minimised),
                median(minimisedRss), median(minimisedPeak));
    std::printf("%-32s %14.3f s %11ld KiB %11ld KiB\n", "bare Qt window", median(bare), median(bareRss),
                median(barePeak));
    std::printf("the main window's banners moved for %.1f s after it was shown (their sweeps and turns, at %.3f s of CPU "
                "a minute with the start); each window is measured once what it shows rests\n",
                median(moving), median(movingCpu));
    std::printf("goal: under 0.3 s of CPU a minute\n");
    bench::verdict(median(ours) < 0.3, "idle main window under 0.3 s of CPU a minute",
                   "ours %.3f s, bare Qt window %.3f s", median(ours), median(bare));

    // Each section left alone, one run each, against the bare window's median of this run.
    for (const auto &[section, value] : sections) {
        Q_UNUSED(value);
        const auto run = runOnce({QStringLiteral("--child"), QStringLiteral("section:") + QLatin1String(section), span},
                                 seconds);
        if (!run) {
            std::fprintf(stderr, "bench_idle_window: the %s section did not run\n", section);
            return 1;
        }
        std::printf("%-32s %14.3f s %11ld KiB %11ld KiB\n", QByteArray(QByteArray("section ") + section).constData(),
                    run->cpuPerMinute, run->rss, run->peak);
        const QByteArray goal = QByteArray(QByteArray("idle ") + section + " section under 0.3 s of CPU a minute");
        bench::verdict(run->cpuPerMinute < 0.3, goal.constData(), "ours %.3f s, bare Qt window %.3f s",
                       run->cpuPerMinute, median(bare));
    }
    return 0;
}
