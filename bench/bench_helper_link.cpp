// The helper's command round trip as a user meets it: the helper (this process) posts "start
// recording" or "stop recording", the main application (a child process running the exchange
// service and the command handler) carries it out and publishes the recording state, and the helper
// reads the new state when "bitsUpdated" arrives. Reference, in the same run on the same bus: a bare
// QtDBus signal ping-pong between two processes. Reports p50 and p95 over 1,000 round trips of each,
// the medians of five runs, and the main application's resident memory sampled throughout.
// Needs a session bus (run it under dbus-run-session).
#include "Murvane/HelperLink/MenuCommandHandler.h"
#include "Murvane/HelperLink/MenuExchangeService.h"

#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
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
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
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
    void openURL(const QUrl &) override {}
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

    constexpr int runs = 5;
    constexpr int roundTrips = 1000;
    std::vector<double> exchangeP50, exchangeP95, referenceP50, referenceP95;
    std::vector<double> rssSamples;
    int missed = 0;
    for (int run = 0; run < runs; ++run) {
        // The command round trip through the exchange.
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
        if (!benchWait([&] { return output.contains("ready"); }, 20000)) {
            std::fprintf(stderr, "the main application did not start\n");
            return 1;
        }
        int bits = 0;
        auto observation = channel.observe(MenuExchangeNotification::bitsUpdated, [&] { ++bits; });
        std::vector<double> samples;
        for (int i = 0; i < roundTrips + 20; ++i) {
            const bool start = i % 2 == 0;
            const MenuRecordingState wanted = start ? MenuRecordingState::recording : MenuRecordingState::idle;
            const qint64 begin = benchNow();
            channel.post(start ? MenuCommand::startRecording : MenuCommand::stopRecording);
            if (!benchWait([&] { return exchange.recordingState() == wanted; }, 5000)) {
                ++missed;
                continue;
            }
            if (i >= 20)
                samples.push_back(double(benchNow() - begin) / 1e6);
            if (i % 50 == 0)
                rssSamples.push_back(double(benchRssKiB(mainApplication.processId())));
        }
        exchangeP50.push_back(benchPercentile(samples, 0.5));
        exchangeP95.push_back(benchPercentile(samples, 0.95));
        channel.post(MenuCommand::quitApp);
        mainApplication.waitForFinished(10000);
        MenuExchangeChannel::release(group, ExchangeProgram::helper);

        // The reference: a bare signal ping-pong between two processes on the same bus.
        QProcess pong;
        QByteArray pongOutput;
        QObject::connect(&pong, &QProcess::readyReadStandardOutput, [&] { pongOutput += pong.readAllStandardOutput(); });
        pong.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--pong")});
        if (!benchWait([&] { return pongOutput.contains("ready"); }, 20000)) {
            std::fprintf(stderr, "the pong process did not start\n");
            return 1;
        }
        BenchPongReceiver receiver;
        QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/bench/pong"), QStringLiteral("ai.murvane.bench"),
                                              QStringLiteral("Pong"), &receiver, SLOT(pong(int)));
        std::vector<double> reference;
        for (int i = 0; i < roundTrips + 20; ++i) {
            QDBusMessage ping = QDBusMessage::createSignal(QStringLiteral("/bench/ping"), QStringLiteral("ai.murvane.bench"),
                                                           QStringLiteral("Ping"));
            ping << i;
            const qint64 begin = benchNow();
            QDBusConnection::sessionBus().send(ping);
            if (!benchWait([&] { return receiver.last == i; }, 5000)) {
                ++missed;
                continue;
            }
            if (i >= 20)
                reference.push_back(double(benchNow() - begin) / 1e6);
        }
        referenceP50.push_back(benchPercentile(reference, 0.5));
        referenceP95.push_back(benchPercentile(reference, 0.95));
        pong.kill();
        pong.waitForFinished(5000);
    }
    std::printf("%-52s p50 %7.3f ms  p95 %7.3f ms  (medians of %d runs of %d)\n", "command round trip through the exchange",
                benchMedian(exchangeP50), benchMedian(exchangeP95), runs, roundTrips);
    std::printf("%-52s p50 %7.3f ms  p95 %7.3f ms\n", "reference: QtDBus signal ping-pong", benchMedian(referenceP50),
                benchMedian(referenceP95));
    std::printf("%-52s %.2f\n", "p95 ratio (goal: at most 3)", benchMedian(exchangeP95) / std::max(1e-9, benchMedian(referenceP95)));
    std::printf("%-52s median %.0f KiB  max %.0f KiB\n", "main application's resident memory", benchMedian(rssSamples),
                rssSamples.empty() ? 0.0 : *std::max_element(rssSamples.begin(), rssSamples.end()));
    std::printf("%-52s %d\n", "round trips without an answer", missed);
    return 0;
}

#include "bench_helper_link.moc"
