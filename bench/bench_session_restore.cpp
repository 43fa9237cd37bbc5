// Session restore at launch: a fresh process reads the stored credentials from the desktop keyring,
// decodes them and builds the root state (the signed-in model), against `secret-tool lookup` of the
// same item, also a fresh process, in the same run. Medians of several runs; each child's resident
// memory is sampled while it runs. Needs a session bus with an unlocked keyring:
//   echo password | dbus-run-session -- bash scripts/with-keyring build/release/bench/bench_session_restore
#include "Murvane/Main/GlobalViewModel.h"
#include "Murvane/Main/SessionManager.h"
#include "Murvane/SignIn/KeychainCredentialStore.h"
#include "Murvane/SignIn/MurvaneKeychain.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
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

// The child: one restore as the application does it at launch; prints read and restore times in ms.
int benchRestoreOnce()
{
    murvane::MemoryPreferencesStore preferences;
    murvane::PreferencesStore::setStandard(&preferences);
    QElapsedTimer timer;
    timer.start();
    murvane::MurvaneKeychain keychain(kBenchService, &preferences);
    auto read = keychain.readObject<murvane::UserCredentials>(murvane::MurvaneKeychain::Account::current());
    const double readMs = timer.nsecsElapsed() / 1e6;
    if (!read)
        return 2;
    murvane::KeychainCredentialStore store(&keychain);
    murvane::SessionManager session({.credentialStore = &store});
    murvane::GlobalViewModel model(session);
    const double restoreMs = timer.nsecsElapsed() / 1e6;
    std::printf("%.3f %.3f %d\n", readMs, restoreMs, model.authorizedViewModel() ? 1 : 0);
    murvane::PreferencesStore::setStandard(nullptr);
    return 0;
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
    const int runs = 9;
    std::vector<double> oursWall, oursRead, oursRestore, toolWall;
    long oursPeak = 0, toolPeak = 0;
    for (int i = 0; i < runs; ++i) {
        const BenchChild ours = benchRun(QCoreApplication::applicationFilePath(), {QStringLiteral("--restore-once")});
        double readMs = 0, restoreMs = 0;
        int signedIn = 0;
        if (std::sscanf(ours.output.constData(), "%lf %lf %d", &readMs, &restoreMs, &signedIn) != 3 || !signedIn) {
            std::fprintf(stderr, "bench_session_restore: the restore failed: %s\n", ours.output.constData());
            return 1;
        }
        oursWall.push_back(ours.wallMs);
        oursRead.push_back(readMs);
        oursRestore.push_back(restoreMs);
        oursPeak = std::max(oursPeak, ours.peakKiB);
        const BenchChild tool = benchRun(QStringLiteral("secret-tool"),
                                         {QStringLiteral("lookup"), QStringLiteral("server"), kBenchService,
                                          QStringLiteral("user"), murvane::MurvaneKeychain::Account::current().rawValue});
        toolWall.push_back(tool.wallMs);
        toolPeak = std::max(toolPeak, tool.peakKiB);
    }
    std::printf("session restore, medians of %d fresh processes\n", runs);
    std::printf("  keyring read + decode (in process):      %8.2f ms\n", benchMedian(oursRead));
    std::printf("  read + root state built (in process):    %8.2f ms (goal < 300 ms)\n", benchMedian(oursRestore));
    std::printf("  whole process, start to exit:            %8.2f ms, peak RSS %ld KiB\n", benchMedian(oursWall), oursPeak);
    std::printf("  secret-tool lookup, start to exit:       %8.2f ms, peak RSS %ld KiB\n", benchMedian(toolWall), toolPeak);
    std::printf("  read against secret-tool:                %8.2f x (goal <= 1.5)\n",
                benchMedian(oursRead) / std::max(0.001, benchMedian(toolWall)));
    return 0;
}
