// Session restore at launch: a fresh process reads the stored credentials from the desktop keyring,
// decodes them, builds the root state (the signed-in model) and shows the signed-in window until its
// sidebar has painted its first frame, against `secret-tool lookup` of the same item, also a fresh
// process, in the same run. Medians of several runs; each child's resident memory is sampled while
// it runs. The backend address points at a closed loopback port: nothing leaves the machine.
// Needs a session bus with an unlocked keyring:
//   echo password | dbus-run-session -- bash scripts/with-keyring build/release/bench/bench_session_restore
#include "BenchVerdict.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/MainWindow/AuthorizedView.h"
#include "Murvane/MainWindow/MainView.h"
#include "Murvane/MainWindow/MurvaneApp.h"
#include "Murvane/Root/NavigationSidebarView.h"
#include "Murvane/SignIn/KeychainCredentialStore.h"
#include "Murvane/SignIn/MurvaneKeychain.h"

#include "MurvaneAPI/API.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

const QString kBenchService = QStringLiteral("Murvane Bench");

double benchMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

long benchStatusKiB(qint64 pid, const char *field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    }
    return 0;
}

murvane::UserCredentials benchCredentials()
{
    murvane::UserCredentials c;
    c.accessToken = {QStringLiteral("bench-access"), QDateTime::currentDateTimeUtc().addDays(30)};
    c.refreshToken = {QStringLiteral("bench-refresh"), QDateTime::currentDateTimeUtc().addDays(60)};
    c.user.id = QStringLiteral("u1");
    c.user.name = QStringLiteral("Sam Sample");
    c.user.email = QStringLiteral("sam@example.com");
    c.user.joined = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    return c;
}

// Processor time of the whole process (every thread) in ms: on a loaded machine the wall time says
// more about the other programs than about ours.
double benchCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Calls back once, after the first paint of a widget has been delivered.
class BenchFirstFrame : public QObject
{
public:
    BenchFirstFrame(QWidget *widget, std::function<void()> done)
        : m_done(std::move(done))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_done) {
            QTimer::singleShot(0, std::exchange(m_done, {}));
        }
        return false;
    }

private:
    std::function<void()> m_done;
};

// The child: one restore as the application does it at launch; prints the read, the root state and
// the first sidebar frame in ms since the read began, and the processor time spent until that frame.
int benchRestoreOnce()
{
    murvane::MemoryPreferencesStore preferences;
    murvane::PreferencesStore::setStandard(&preferences);
    preferences.setValue(murvane::ApiSettings::prodBaseURLKey, QStringLiteral("http://127.0.0.1:9/api/"));
    QElapsedTimer timer;
    timer.start();
    const double cpuAtStart = benchCpuMs();
    murvane::MurvaneKeychain keychain(kBenchService, &preferences);
    auto read = keychain.readObject<murvane::UserCredentials>(murvane::MurvaneKeychain::Account::current());
    const double readMs = timer.nsecsElapsed() / 1e6;
    if (!read)
        return 2;
    murvane::KeychainCredentialStore store(&keychain);
    murvane::SessionManager session({.credentialStore = &store});
    murvane::GlobalViewModel model(session);
    const double restoreMs = timer.nsecsElapsed() / 1e6;
    if (!model.authorizedViewModel())
        return 3;
    murvane::MurvaneApp window({.globalModel = &model});
    murvane::AuthorizedView *authorized = window.mainView()->authorizedView();
    if (!authorized)
        return 4;
    double sidebarMs = 0, sidebarCpuMs = 0;
    BenchFirstFrame frame(authorized->sidebar(), [&] {
        sidebarMs = timer.nsecsElapsed() / 1e6;
        sidebarCpuMs = benchCpuMs() - cpuAtStart;
        QCoreApplication::exit(0);
    });
    window.resize(1200, 760);
    window.show();
    const int status = QCoreApplication::exec();
    std::printf("%.3f %.3f %.3f %.3f\n", readMs, restoreMs, sidebarMs, sidebarCpuMs);
    murvane::PreferencesStore::setStandard(nullptr);
    return status;
}

// The child that does what secret-tool does: one keyring read (and the decode), nothing else.
int benchReadOnce()
{
    murvane::MemoryPreferencesStore preferences;
    murvane::MurvaneKeychain keychain(kBenchService, &preferences);
    return keychain.readObject<murvane::UserCredentials>(murvane::MurvaneKeychain::Account::current()) ? 0 : 2;
}

struct BenchChild
{
    double wallMs = 0;
    long peakKiB = 0;
    QByteArray output;
};

BenchChild benchRun(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForStarted(-1);
    long peak = 0;
    // Sampled throughout, not only at the end.
    while (process.state() != QProcess::NotRunning) {
        peak = std::max(peak, benchStatusKiB(process.processId(), "VmRSS:"));
        process.waitForFinished(2);
    }
    return {timer.nsecsElapsed() / 1e6, peak, process.readAllStandardOutput()};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--restore-once") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return benchRestoreOnce();
    }
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--read-once")
        return benchReadOnce();
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (!bus) {
        std::fprintf(stderr, "bench_session_restore: needs a session bus (dbus-run-session)\n");
        return 1;
    }
    if (!bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value()) {
        std::fprintf(stderr, "bench_session_restore: no Secret Service; run it under scripts/with-keyring\n");
        return 1;
    }
    {
        murvane::MemoryPreferencesStore preferences;
        murvane::MurvaneKeychain keychain(kBenchService, &preferences);
        if (!keychain.saveObject(benchCredentials(), murvane::MurvaneKeychain::Account::current())) {
            std::fprintf(stderr, "bench_session_restore: cannot store the credentials\n");
            return 1;
        }
    }
    const int runs = bench::shortOr(9, 5);
    std::vector<double> oursWall, oursRead, oursRestore, oursSidebar, oursSidebarCpu, readWall, toolWall;
    long oursPeak = 0, readPeak = 0, toolPeak = 0;
    for (int i = 0; i < runs; ++i) {
        const BenchChild ours = benchRun(QCoreApplication::applicationFilePath(), {QStringLiteral("--restore-once")});
        double readMs = 0, restoreMs = 0, sidebarMs = 0, sidebarCpuMs = 0;
        if (std::sscanf(ours.output.constData(), "%lf %lf %lf %lf", &readMs, &restoreMs, &sidebarMs, &sidebarCpuMs) != 4) {
            std::fprintf(stderr, "bench_session_restore: the restore failed: %s\n", ours.output.constData());
            return 1;
        }
        oursWall.push_back(ours.wallMs);
        oursRead.push_back(readMs);
        oursRestore.push_back(restoreMs);
        oursSidebar.push_back(sidebarMs);
        oursSidebarCpu.push_back(sidebarCpuMs);
        oursPeak = std::max(oursPeak, ours.peakKiB);
        const BenchChild readOnly = benchRun(QCoreApplication::applicationFilePath(), {QStringLiteral("--read-once")});
        readWall.push_back(readOnly.wallMs);
        readPeak = std::max(readPeak, readOnly.peakKiB);
        const BenchChild tool = benchRun(QStringLiteral("secret-tool"),
                                         {QStringLiteral("lookup"), QStringLiteral("server"), kBenchService,
                                          QStringLiteral("user"), murvane::MurvaneKeychain::Account::current().rawValue});
        toolWall.push_back(tool.wallMs);
        toolPeak = std::max(toolPeak, tool.peakKiB);
    }
    std::printf("session restore, medians of %d fresh processes (peak RSS sampled every 2 ms)\n", runs);
    std::printf("  keyring read + decode (in process):        %8.2f ms\n", benchMedian(oursRead));
    std::printf("  read + root state built (in process):      %8.2f ms\n", benchMedian(oursRestore));
    std::printf("  read to first sidebar frame (in process):  %8.2f ms (goal < 300 ms)\n", benchMedian(oursSidebar));
    std::printf("  processor time, read to sidebar frame:     %8.2f ms (all threads)\n", benchMedian(oursSidebarCpu));
    std::printf("  restore to sidebar frame, start to exit:   %8.2f ms, peak RSS %ld KiB\n", benchMedian(oursWall), oursPeak);
    std::printf("  keyring read + decode, start to exit:      %8.2f ms, peak RSS %ld KiB\n", benchMedian(readWall), readPeak);
    std::printf("  secret-tool lookup, start to exit:         %8.2f ms, peak RSS %ld KiB\n", benchMedian(toolWall), toolPeak);
    // The store's read (with the keyring library's loading and the bus connection) against the
    // whole lookup process; the read-only process adds our program's own start-up on top.
    std::printf("  in-process read against secret-tool:       %8.2f x (goal <= 1.5)\n",
                benchMedian(oursRead) / std::max(0.001, benchMedian(toolWall)));
    std::printf("  read-only process against secret-tool:     %8.2f x\n",
                benchMedian(readWall) / std::max(0.001, benchMedian(toolWall)));
    std::printf("  whole restore process against secret-tool: %8.2f x\n",
                benchMedian(oursWall) / std::max(0.001, benchMedian(toolWall)));
    bench::verdict(benchMedian(oursRead) <= 1.5 * benchMedian(toolWall), "keyring read in process at most 1.5x secret-tool",
                   "ours %.2f ms, secret-tool %.2f ms", benchMedian(oursRead), benchMedian(toolWall));
    bench::verdict(benchMedian(oursSidebar) < 300, "read to first sidebar frame under 300 ms", "%.2f ms",
                   benchMedian(oursSidebar));
    return 0;
}
