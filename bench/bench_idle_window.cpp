// Idle CPU of the signed-in main window with its banners on screen (the update banner's light sweep
// and an announcement's accent glow), against a bare Qt Widgets window of as many widgets, shown and
// active and left alone, as a person meets them: the first minute after the window shows (what
// moves when it comes on screen included), and then minutes that each begin with the window
// becoming active again (the person comes back once a minute: the decorations that move on
// activation and the reload of what went stale run each time). The goal is under 0.3 s of CPU a
// minute on both. Each run is a process of its own on an X server of its own
// (Packages/MurvaneUI/Tests/run-under-xvfb, so that the runs of a kind take place side by side and
// each window has the focus to itself); medians of the runs: CPU seconds (user and system) and the
// resident memory, sampled every second throughout, with its peak (the kernel's high-water mark).
// The window is signed in with a client of a loopback backend that the driver serves on a thread of
// its own (empty lists), so that what the window asks for on activation is asked and answered. The
// person goes away 5 s before each minute (another X client's window is activated) and comes back
// at the minute, both through the window manager as a task bar asks it.
// The main window is also measured minimised (nothing of it on screen to draw), and each section
// (Home, Notes, Folders, Calendar) left alone once settled: 3 s, and until the decorations that
// move when it comes on screen have come to rest.
// BENCH_IDLE_PAINTS=1 prints each child's paints by widget class and its frames over the span.
//
//   bench_idle_window [runs] [minutes]      the driver (3 runs; 11 minutes: the first and ten
//                                           with an activation; the short form 2 minutes)
//   bench_idle_window --child murvane M     one run of the main window over M minutes (internal)
//   bench_idle_window --child bare N M      the same for a bare window of N widgets (internal)
//   bench_idle_window --child minimised S   one run of the main window minimised, S s (internal)
//   bench_idle_window --child section:K S   one run of the main window on section K, without the
//                                           banners, S s once settled (internal)
#include "BenchMemory.h"
#include "BenchThreadedServer.h"
#include "BenchVerdict.h"

#include "Murvane/Detail/DetailBannerStrip.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/MainWindow/MurvaneApp.h"
#include "Murvane/UIKit/DecorationTicker.h"

#include "MurvaneAPI/API.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>

#include <xcb/xcb.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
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

    void print() const
    {
        std::fprintf(stderr, "window frames (update requests): %d\n", frames);
        for (const auto &[name, count] : paints)
            std::fprintf(stderr, "  %6d paints of %s\n", count, name.constData());
    }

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

PaintCounter *installPaintCounter(QWidget *window)
{
    if (!qEnvironmentVariableIsSet("BENCH_IDLE_PAINTS"))
        return nullptr;
    auto *counter = new PaintCounter;
    counter->setParent(window);
    qApp->installEventFilter(counter);
    return counter;
}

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

// The kernel's high-water mark of the resident memory, in KiB: the exact peak, however short.
long peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// The resident memory sampled while the sampler lives (its mean; the peak is the kernel's).
struct MemorySampler
{
    std::vector<long> samples;
    long peak() const { return std::max(peakResidentKiB(), samples.empty() ? 0L : *std::max_element(samples.begin(), samples.end())); }
    long mean() const
    {
        if (samples.empty())
            return bench::residentKiB();
        double sum = 0;
        for (long value : samples)
            sum += double(value);
        return long(sum / double(samples.size()));
    }
};

// Every `intervalMs`: once a second (the peak is the kernel's), so that the sampling's own reads and
// wake-ups stay a small part of the CPU they measure (every 100 ms they cost a bare window 0.08 s a
// minute).
QTimer *startSampling(QWidget *window, const std::shared_ptr<MemorySampler> &memory, int intervalMs)
{
    auto *sampler = new QTimer(window);
    sampler->setInterval(intervalMs);
    QObject::connect(sampler, &QTimer::timeout, [memory] { memory->samples.push_back(bench::residentKiB()); });
    sampler->start();
    return sampler;
}

// Asks the window manager to activate an X window, as a pager or a task bar does (a request it
// does not weigh against the user's last input, as it may an application's own).
void activateX11Window(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window)
{
    const QByteArray name = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom->atom;
    message.data.data32[0] = 2; // from a pager
    message.data.data32[1] = XCB_CURRENT_TIME;
    free(atom);
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

// The person turns to another program: a small window of another X client (made by hand, unknown
// to Qt) is activated, so that this program's window and the application become inactive; and
// comes back: this program's window is activated again.
class Away
{
public:
    void turnAway()
    {
        auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11)
            return;
        xcb_connection_t *connection = x11->connection();
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        m_root = screen->root;
        if (!m_other) {
            m_other = xcb_generate_id(connection);
            xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_other, m_root, 0, 0, 40, 40, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
            xcb_map_window(connection, m_other);
        }
        activateX11Window(connection, m_root, m_other);
    }

    void comeBack(QWidget *window)
    {
        auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        window->raise();
        if (x11 && m_root)
            activateX11Window(x11->connection(), m_root, xcb_window_t(window->winId()));
        else
            window->activateWindow();
    }

private:
    xcb_window_t m_root = 0;
    xcb_window_t m_other = 0;
};

// The window shown, active, and left alone for `minutes` minutes; from the second minute on, each
// minute begins with the window becoming active again (it went to the background 5 s before). Prints
// "first-minute-cpu activated-cpu-per-minute mean-rss peak-rss widgets activations moving-seconds"
// and quits: the CPU of the first minute from the show, the mean CPU of the minutes after it, how
// many times the application became active, and how long the decorations moved after the show.
void measureMinutes(QWidget *window, int minutes, int widgets)
{
    constexpr int minute = 60000;
    window->resize(1200, 760);
    const double shownCpu = cpuSeconds();
    window->show();
    window->raise();
    window->activateWindow();
    auto memory = std::make_shared<MemorySampler>();
    QTimer *sampler = startSampling(window, memory, 1000);
    PaintCounter *counter = installPaintCounter(window);
    if (counter)
        counter->counting = true;
    auto activations = std::make_shared<int>(0);
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, window, [activations](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            ++*activations;
    });
    auto shown = std::make_shared<QElapsedTimer>();
    shown->start();
    // How long what moves on coming on screen moves (at least 3 s: the first frames).
    auto moving = std::make_shared<double>(-1);
    auto *rest = new QTimer(window);
    rest->setInterval(100);
    QObject::connect(rest, &QTimer::timeout, window, [=] {
        if (shown->elapsed() < 3000 || decorationsMove())
            return;
        *moving = double(shown->elapsed()) / 1000.0;
        rest->stop();
    });
    rest->start();
    auto firstMinute = std::make_shared<double>(0);
    QTimer::singleShot(minute, window, [=] { *firstMinute = cpuSeconds() - shownCpu; });
    auto away = std::make_shared<Away>();
    for (int next = 1; next < minutes; ++next) {
        QTimer::singleShot(next * minute - 5000, window, [away] { away->turnAway(); });
        QTimer::singleShot(next * minute, window, [away, window] { away->comeBack(window); });
    }
    QTimer::singleShot(minutes * minute, window, [=] {
        const double activated = minutes > 1 ? (cpuSeconds() - shownCpu - *firstMinute) / double(minutes - 1) : 0.0;
        sampler->stop();
        if (counter)
            counter->print();
        std::printf("%.4f %.4f %ld %ld %d %d %.2f\n", *firstMinute, activated, memory->mean(), memory->peak(), widgets,
                    *activations, *moving);
        std::fflush(stdout);
        QApplication::exit(0);
    });
}

// Waits for the window to settle (at least 3 s, and until the decorations that move when it comes on
// screen have come to rest), then measures the CPU used over `seconds`, and samples memory
// throughout; prints "cpu-per-minute mean-rss peak-rss" and quits.
void measureSettled(QWidget *window, double seconds, bool minimised)
{
    window->resize(1200, 760);
    if (minimised) {
        window->showMinimized();
    } else {
        window->show();
        window->raise();
        window->activateWindow();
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
        const double start = cpuSeconds();
        auto memory = std::make_shared<MemorySampler>();
        QTimer *sampler = startSampling(window, memory, 1000);
        PaintCounter *counter = installPaintCounter(window);
        if (counter)
            counter->counting = true;
        QTimer::singleShot(int(seconds * 1000), window, [=] {
            const double used = cpuSeconds() - start;
            sampler->stop();
            if (counter)
                counter->print();
            std::printf("%.4f %ld %ld\n", used * 60.0 / seconds, memory->mean(), memory->peak());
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

// The loopback backend's address the driver gives its children.
constexpr const char *backendVariable = "MURVANE_BENCH_IDLE_BACKEND";

murvane::UserCredentials benchCredentials()
{
    using namespace murvane;
    const QDateTime later(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
    user.name = QStringLiteral("Sam Sample");
    return UserCredentials{{QStringLiteral("a"), later}, {QStringLiteral("r"), later}, user};
}

int runChild(int argc, char **argv, const QString &kind, int widgets, double span)
{
    QApplication app(argc, argv);
    const bool section = kind.startsWith(QLatin1String("section:"));
    const bool count = kind == QLatin1String("count");
    if (section || count || kind == QLatin1String("murvane") || kind == QLatin1String("minimised")) {
        murvane::MemoryPreferencesStore preferences;
        murvane::PreferencesStore::setStandard(&preferences);
        preferences.setValue(murvane::ApiSettings::prodBaseURLKey, qEnvironmentVariable(backendVariable));
        murvane::SessionManager session;
        murvane::GlobalViewModel model(session);
        const murvane::UserCredentials credentials = benchCredentials();
        model.sessionDidAuthorize(credentials, std::make_shared<murvane::Authorized::Client>(credentials, nullptr));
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
        if (count) {
            std::printf("%d\n", int(window.findChildren<QWidget *>().size()) + 1);
            murvane::PreferencesStore::setStandard(nullptr);
            return 0;
        }
        if (kind == QLatin1String("murvane"))
            measureMinutes(&window, int(span), int(window.findChildren<QWidget *>().size()) + 1);
        else
            measureSettled(&window, span, kind == QLatin1String("minimised"));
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
    measureMinutes(&window, int(span), int(window.findChildren<QWidget *>().size()) + 1);
    return app.exec();
}

// The children of one kind, side by side, each on an X server of its own (the script that gives one,
// from the source tree; without it, one after another on this program's display); the last line of
// each one's output split at its spaces, or nothing for one that failed.
std::vector<std::optional<QList<QByteArray>>> runSideBySide(const std::vector<QStringList> &children, int timeoutMs)
{
    const QString xServer = QStringLiteral(MURVANE_SOURCE_DIR "/Packages/MurvaneUI/Tests/run-under-xvfb");
    const bool ownServers = QFileInfo::exists(xServer);
    std::vector<std::optional<QList<QByteArray>>> results(children.size());
    auto finish = [&](QProcess &child, size_t index) {
        if (!child.waitForFinished(timeoutMs) || child.exitCode() != 0) {
            child.kill();
            child.waitForFinished(5000);
            std::fprintf(stderr, "bench_idle_window: a child failed: %s\n",
                         child.readAllStandardError().right(2000).constData());
            return;
        }
        results[index] = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    };
    std::vector<std::unique_ptr<QProcess>> running;
    for (size_t index = 0; index < children.size(); ++index) {
        auto child = std::make_unique<QProcess>();
        if (ownServers)
            child->start(QStringLiteral("bash"), QStringList{xServer, QCoreApplication::applicationFilePath()} + children[index]);
        else
            child->start(QCoreApplication::applicationFilePath(), children[index]);
        if (!ownServers)
            finish(*child, index);
        running.push_back(std::move(child));
    }
    if (ownServers)
        for (size_t index = 0; index < running.size(); ++index)
            finish(*running[index], index);
    return results;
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
        const double span = QByteArray(argv[bare ? 4 : 3]).toDouble();
        return runChild(argc, argv, kind, widgets, span);
    }
    QCoreApplication app(argc, argv);
    const int runs = argc >= 2 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
    const int minutes = argc >= 3 ? std::max(2, QByteArray(argv[2]).toInt()) : bench::shortOr(11, 2);
    const double settledSeconds = bench::shortOr(60.0, 10.0);
    const int timeoutMs = minutes * 60000 + 240000;

    // The backend: every request the window makes answered with an empty list, on a thread of its own.
    auto requests = std::make_shared<std::map<QString, int>>();
    bench::ThreadedHttpServer backend([requests](murvane::test::HttpServer &server, QObject *) {
        server.setFallback([requests](const murvane::test::HttpRequest &request) {
            ++(*requests)[QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path];
            return murvane::test::HttpReply::json(200, R"({"data":[]})");
        });
        return server.url(QStringLiteral("/api/"));
    });
    qputenv(backendVariable, backend.url().toString().toUtf8());

    // The main window's widgets counted, then its runs and the bare window's with as many widgets,
    // all side by side.
    QProcess counting;
    counting.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QStringLiteral("count"), QStringLiteral("0")});
    const int windowWidgets = counting.waitForFinished(240000) && counting.exitCode() == 0
            ? counting.readAllStandardOutput().trimmed().split('\n').last().toInt()
            : 0;
    if (windowWidgets <= 0) {
        std::fprintf(stderr, "bench_idle_window: the main window did not run (is DISPLAY set?)\n");
        return 1;
    }
    std::vector<QStringList> minuteChildren(size_t(runs), {QStringLiteral("--child"), QStringLiteral("murvane"),
                                                           QString::number(minutes)});
    for (int index = 0; index < runs; ++index)
        minuteChildren.push_back({QStringLiteral("--child"), QStringLiteral("bare"), QString::number(windowWidgets),
                                  QString::number(minutes)});
    const auto minuteResults = runSideBySide(minuteChildren, timeoutMs);
    const std::vector<std::optional<QList<QByteArray>>> oursResults(minuteResults.begin(), minuteResults.begin() + runs);
    std::vector<double> firstMinute, activated, bareFirst, bareActivated, minimised, moving;
    std::vector<long> oursRss, oursPeak, bareRss, barePeak, minimisedRss, minimisedPeak;
    int widgets = 0;
    int fewestActivations = minutes;
    for (const auto &fields : oursResults) {
        if (!fields || fields->size() != 7) {
            std::fprintf(stderr, "bench_idle_window: the main window did not run (is DISPLAY set?)\n");
            return 1;
        }
        firstMinute.push_back(fields->at(0).toDouble());
        activated.push_back(fields->at(1).toDouble());
        oursRss.push_back(fields->at(2).toLong());
        oursPeak.push_back(fields->at(3).toLong());
        widgets = fields->at(4).toInt();
        fewestActivations = std::min(fewestActivations, fields->at(5).toInt());
        moving.push_back(fields->at(6).toDouble());
    }
    for (auto result = minuteResults.begin() + runs; result != minuteResults.end(); ++result) {
        if (const auto &fields = *result; fields && fields->size() == 7) {
            bareFirst.push_back(fields->at(0).toDouble());
            bareActivated.push_back(fields->at(1).toDouble());
            bareRss.push_back(fields->at(2).toLong());
            barePeak.push_back(fields->at(3).toLong());
        }
    }
    // Minimised, and each section, settled: side by side as well.
    std::vector<QStringList> settledChildren(size_t(runs), {QStringLiteral("--child"), QStringLiteral("minimised"),
                                                            QString::number(settledSeconds)});
    for (const auto &[section, value] : sections) {
        Q_UNUSED(value);
        settledChildren.push_back({QStringLiteral("--child"), QStringLiteral("section:") + QLatin1String(section),
                                   QString::number(settledSeconds)});
    }
    const auto settledResults = runSideBySide(settledChildren, int(settledSeconds * 1000) + 240000);
    for (int index = 0; index < runs; ++index) {
        if (const auto &fields = settledResults[size_t(index)]; fields && fields->size() == 3) {
            minimised.push_back(fields->at(0).toDouble());
            minimisedRss.push_back(fields->at(1).toLong());
            minimisedPeak.push_back(fields->at(2).toLong());
        }
    }

    std::printf("window widgets: %d; runs: %d of each, side by side, each on an X server of its own; %d minutes: the "
                "first from the show, then %d each beginning with the window becoming active again%s\n",
                widgets, runs, minutes, minutes - 1,
                fewestActivations >= minutes ? "" : " (the window did not become active every minute)");
    std::printf("%-32s %16s %18s %14s %14s\n", "program", "first minute", "activated minute", "mean RSS", "peak RSS");
    std::printf("%-32s %14.3f s %16.3f s %11ld KiB %11ld KiB\n", "murvane window with banners", median(firstMinute),
                median(activated), median(oursRss), median(oursPeak));
    std::printf("%-32s %14.3f s %16.3f s %11ld KiB %11ld KiB\n", "bare Qt window", median(bareFirst),
                median(bareActivated), median(bareRss), median(barePeak));
    std::printf("%-32s %14.3f s a minute once settled %11ld KiB %11ld KiB\n", "murvane window minimised",
                median(minimised), median(minimisedRss), median(minimisedPeak));
    std::printf("the main window's decorations moved for %.1f s after it was shown\n", median(moving));
    std::printf("backend requests over all runs:");
    for (const auto &[request, count] : *requests)
        std::printf(" %s x%d;", qPrintable(request), count);
    std::printf("\ngoal: under 0.3 s of CPU a minute, in the first minute and in a minute with an activation\n");
    bench::verdict(median(firstMinute) < 0.3, "idle main window's first minute after showing under 0.3 s of CPU",
                   "ours %.3f s, bare Qt window %.3f s", median(firstMinute), median(bareFirst));
    bench::verdict(median(activated) < 0.3 && fewestActivations >= minutes,
                   "idle main window activated once a minute under 0.3 s of CPU a minute",
                   "ours %.3f s, bare Qt window %.3f s, %d activations in %d minutes", median(activated),
                   median(bareActivated), fewestActivations, minutes);

    // Each section left alone, one run each.
    bool sectionsRan = true;
    for (size_t index = 0; index < std::size(sections); ++index) {
        const char *section = sections[index].first;
        const auto &fields = settledResults[size_t(runs) + index];
        if (!fields || fields->size() != 3) {
            std::fprintf(stderr, "bench_idle_window: the %s section did not run\n", section);
            sectionsRan = false;
            continue;
        }
        std::printf("%-32s %14.3f s a minute once settled %11ld KiB %11ld KiB\n",
                    QByteArray(QByteArray("section ") + section).constData(), fields->at(0).toDouble(),
                    fields->at(1).toLong(), fields->at(2).toLong());
        const QByteArray goal = QByteArray(QByteArray("idle ") + section + " section under 0.3 s of CPU a minute");
        bench::verdict(fields->at(0).toDouble() < 0.3, goal.constData(), "ours %.3f s, bare Qt window %.3f s",
                       fields->at(0).toDouble(), median(bareActivated));
    }
    return sectionsRan ? 0 : 1;
}
