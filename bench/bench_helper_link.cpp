// The helper's command round trip as a user meets it: the helper (this process) posts "start
// recording" or "stop recording", the main application (a child process running the exchange
// service and the command handler) carries it out and publishes the recording state, and the helper
// reads the new state when "bitsUpdated" arrives. Reference, in the same run on the same bus: a bare
// QtDBus signal ping-pong between two processes, the two interleaved round trip by round trip so
// that both meet the same load. Each round trip starts from quiet: the one before it and what
// follows it (the suite's write reaching the disk, the helper's watch of the file) have had a few
// milliseconds to end, as between a user's clicks. Reports p50 and p95 over 1,000 round trips of each, the medians of
// five runs, and the main application's resident memory sampled throughout.
// Needs a session bus (run it under dbus-run-session).
//
//   bench_helper_link [runs=5] [round trips=1000] [quiet ms between round trips=3; 0: back to back]
#include "Murvane/HelperLink/MenuCommandHandler.h"
#include "Murvane/HelperLink/MenuExchangeService.h"

#include "BenchEventWait.h"
#include "BenchVerdict.h"

#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace murvane;

namespace {

qint64 benchNow()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool benchWait(const std::function<bool()> &done, int milliseconds)
{
    return bench::waitForCondition(done, milliseconds);
}

double benchPercentile(std::vector<double> samples, double q)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(q * double(samples.size())))];
}

double benchMedian(std::vector<double> values)
{
    return benchPercentile(std::move(values), 0.5);
}

qint64 benchRssKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// The main application's part: the exchange service and the command handler, recording on command.
struct BenchActions final : StatusItemMenuActions
{
    MenuExchangeService *service = nullptr;
    void showMainWindow() override {}
    void focusCopilot() override {}
    void startCopilot() override { service->publishRecordingState(MenuExchangeService::RecordingState::recording, false); }
    void startCopilotStealth() override {}
    void stopCopilot() override { service->publishRecordingState(MenuExchangeService::RecordingState::idle, false); }
    void openSettings() override {}
    void logOut() override {}
    void terminateApp() override { QCoreApplication::quit(); }
    void confirmQuitFromHelper() override { QCoreApplication::quit(); }
    bool isRecordingInProgress() const override { return false; }
};

int runMainApplication(const QString &group)
{
    MemoryPreferencesStore preferences;
    PreferencesStore::setStandard(&preferences);
    MenuExchangeChannel::setCommandPolicy(
            {.self = ExchangeProgram::mainApplication, .trustedExecutables = {QCoreApplication::applicationFilePath()}});
    MenuExchangeChannel::claim(group, ExchangeProgram::mainApplication);
    MenuExchangeService::Hooks hooks;
    hooks.isHelperProcessRunning = [] { return true; };
    hooks.relaunchStaleHelper = [](std::optional<QDateTime>, std::function<void(QString)>) {};
    hooks.currentUserIsAdmin = [] { return false; };
    hooks.isAuthorized = [] { return true; };
    hooks.isRecordingInProgress = [] { return false; };
    hooks.currentInputDeviceUID = [] { return std::optional<QString>(); };
    MenuExchangeService service(group, hooks);
    BenchActions actions;
    actions.service = &service;
    MenuCommandHandler handler(service);
    handler.setActions(&actions);
    handler.start();
    std::printf("ready\n");
    std::fflush(stdout);
    QTimer::singleShot(600000, [] { QCoreApplication::quit(); });
    return QCoreApplication::exec();
}

} // namespace

// QtDBus needs a slot; the pong process's echo lives in this small object.
class BenchPongEcho : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void ping(int sequence)
    {
        QDBusMessage pong = QDBusMessage::createSignal(QStringLiteral("/bench/pong"), QStringLiteral("ai.murvane.bench"),
                                                       QStringLiteral("Pong"));
        pong << sequence;
        QDBusConnection::sessionBus().send(pong);
    }
};

class BenchPongReceiver : public QObject
{
    Q_OBJECT
public:
    int last = -1;
public Q_SLOTS:
    void pong(int sequence) { last = sequence; }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--main-application")
        return runMainApplication(QString::fromLocal8Bit(argv[2]));
    if (argc == 2 && QByteArray(argv[1]) == "--pong") {
        BenchPongEcho echo;
        QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/bench/ping"), QStringLiteral("ai.murvane.bench"),
                                              QStringLiteral("Ping"), &echo, SLOT(ping(int)));
        std::printf("ready\n");
        std::fflush(stdout);
        QTimer::singleShot(600000, [] { QCoreApplication::quit(); });
        return QCoreApplication::exec();
    }

    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : bench::shortOr(5, 3);
    const int roundTrips = argc > 2 ? std::max(10, atoi(argv[2])) : 1000;
    const int quietMs = argc > 3 ? std::max(0, atoi(argv[3])) : 3;
    std::vector<double> exchangeP50, exchangeP95, referenceP50, referenceP95, ratios;
    std::vector<double> rssSamples;
    int missed = 0;
    for (int run = 0; run < runs; ++run) {
        const QString group = QStringLiteral("group.bench.link.%1.%2").arg(QCoreApplication::applicationPid()).arg(run);
        MenuExchangeChannel::setCommandPolicy(
                {.self = ExchangeProgram::helper, .trustedExecutables = {QCoreApplication::applicationFilePath()}});
        MenuExchangeChannel::claim(group, ExchangeProgram::helper);
        AppGroupExchange exchange(group);
        const MenuExchangeChannel channel(group);
        QProcess mainApplication;
        QByteArray output;
        QObject::connect(&mainApplication, &QProcess::readyReadStandardOutput, [&] { output += mainApplication.readAllStandardOutput(); });
        mainApplication.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mainApplication.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--main-application"), group});
        // The reference: a bare signal ping-pong between two processes on the same bus.
        QProcess pong;
        QByteArray pongOutput;
        QObject::connect(&pong, &QProcess::readyReadStandardOutput, [&] { pongOutput += pong.readAllStandardOutput(); });
        pong.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--pong")});
        if (!benchWait([&] { return output.contains("ready") && pongOutput.contains("ready"); }, 20000)) {
            std::fprintf(stderr, "the main application or the pong process did not start\n");
            return 1;
        }
        BenchPongReceiver receiver;
        QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/bench/pong"), QStringLiteral("ai.murvane.bench"),
                                              QStringLiteral("Pong"), &receiver, SLOT(pong(int)));
        std::vector<double> samples, reference;
        const auto settle = [quietMs] {
            if (quietMs == 0)
                return;
            QEventLoop quiet;
            QTimer::singleShot(quietMs, &quiet, &QEventLoop::quit);
            quiet.exec();
        };
        for (int i = 0; i < roundTrips + 20; ++i) {
            // The command round trip through the exchange.
            const bool start = i % 2 == 0;
            const MenuRecordingState wanted = start ? MenuRecordingState::recording : MenuRecordingState::idle;
            qint64 begin = benchNow();
            channel.post(start ? MenuCommand::startRecording : MenuCommand::stopRecording);
            if (!benchWait([&] { return exchange.recordingState() == wanted; }, 5000))
                ++missed;
            else if (i >= 20)
                samples.push_back(double(benchNow() - begin) / 1e6);
            if (i % 50 == 0)
                rssSamples.push_back(double(benchRssKiB(mainApplication.processId())));
            settle();

            QDBusMessage ping = QDBusMessage::createSignal(QStringLiteral("/bench/ping"), QStringLiteral("ai.murvane.bench"),
                                                           QStringLiteral("Ping"));
            ping << i;
            begin = benchNow();
            QDBusConnection::sessionBus().send(ping);
            if (!benchWait([&] { return receiver.last == i; }, 5000))
                ++missed;
            else if (i >= 20)
                reference.push_back(double(benchNow() - begin) / 1e6);
            settle();
        }
        exchangeP50.push_back(benchPercentile(samples, 0.5));
        exchangeP95.push_back(benchPercentile(samples, 0.95));
        referenceP50.push_back(benchPercentile(reference, 0.5));
        referenceP95.push_back(benchPercentile(reference, 0.95));
        ratios.push_back(exchangeP95.back() / std::max(1e-9, referenceP95.back()));
        channel.post(MenuCommand::quitApp);
        mainApplication.waitForFinished(10000);
        MenuExchangeChannel::release(group, ExchangeProgram::helper);
        pong.kill();
        pong.waitForFinished(5000);
    }
    std::printf("%-52s p50 %7.3f ms  p95 %7.3f ms  (medians of %d runs of %d)\n", "command round trip through the exchange",
                benchMedian(exchangeP50), benchMedian(exchangeP95), runs, roundTrips);
    std::printf("%-52s p50 %7.3f ms  p95 %7.3f ms\n", "reference: QtDBus signal ping-pong", benchMedian(referenceP50),
                benchMedian(referenceP95));
    std::printf("%-52s %.2f (runs:", "p95 ratio (goal: at most 3), median of the runs'", benchMedian(ratios));
    for (double r : ratios)
        std::printf(" %.2f", r);
    std::printf(")\n");
    std::printf("%-52s median %.0f KiB  max %.0f KiB\n", "main application's resident memory", benchMedian(rssSamples),
                rssSamples.empty() ? 0.0 : *std::max_element(rssSamples.begin(), rssSamples.end()));
    std::printf("%-52s %d\n", "round trips without an answer", missed);
    bench::verdict(benchMedian(ratios) <= 3, "helper command round trip p95 at most 3x a QtDBus ping-pong",
                   "ours %.3f ms, reference %.3f ms, %.2fx", benchMedian(exchangeP95), benchMedian(referenceP95),
                   benchMedian(ratios));
    return 0;
}

#include "bench_helper_link.moc"
