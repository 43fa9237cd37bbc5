// The exchange between two processes: command round trip against its reference, a bare QtDBus
// signal ping-pong between the same two processes (what the round trip costs without the exchange:
// the bus's own two hops), the two interleaved round by round; and the delay from a state write in
// one process to its change signal (the suite's valueChanged, and the bits-updated notification) in
// the other. Runs itself as the child; needs a session bus (run it under dbus-run-session).
//
//   bench_exchange [runs=4]   (runs of 300 round trips each; medians of the runs' percentiles)
#include "BenchEventWait.h"

#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

using namespace murvane;

namespace {

qint64 monotonicNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void trustOurselves(ExchangeProgram self)
{
    MenuExchangeChannel::setCommandPolicy(
            {.self = self, .trustedExecutables = {QCoreApplication::applicationFilePath()}});
}

void report(const char *name, std::vector<double> samples)
{
    if (samples.empty()) {
        std::printf("%-44s n=0\n", name);
        return;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[std::min(samples.size() - 1, size_t(q * double(samples.size())))]; };
    std::printf("%-44s n=%zu  p50 %8.3f ms  p95 %8.3f ms  p99 %8.3f ms  max %8.3f ms\n", name, samples.size(), at(0.5),
                at(0.95), at(0.99), samples.back());
}

double percentile(std::vector<double> samples, double q)
{
    if (samples.empty())
        return std::nan("");
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(q * double(samples.size())))];
}

double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

// The reference: a bare signal on the session bus, answered by another bare signal.
const QString kPingPath = QStringLiteral("/ai/murvane/BenchPing");
const QString kPingInterface = QStringLiteral("ai.murvane.BenchPing");

void sendBare(const QString &member)
{
    QDBusConnection::sessionBus().send(QDBusMessage::createSignal(kPingPath, kPingInterface, member));
}

class BareReceiver : public QObject
{
    Q_OBJECT

public:
    explicit BareReceiver(const QString &member, std::function<void()> onSignal)
        : m_onSignal(std::move(onSignal))
    {
        QDBusConnection::sessionBus().connect(QString(), kPingPath, kPingInterface, member, this, SLOT(receive()));
    }

public Q_SLOTS:
    void receive() { m_onSignal(); }

private:
    std::function<void()> m_onSignal;
};

bool waitUntil(const std::function<bool()> &done, int milliseconds)
{
    return bench::waitForCondition(done, milliseconds);
}

// The other program: echoes commands, and reports when it sees a written value.
int runChild(const QString &group)
{
    trustOurselves(ExchangeProgram::helper);
    MenuExchangeChannel::claim(group, ExchangeProgram::helper);
    AppGroupExchange exchange(group);
    const MenuExchangeChannel channel(group);
    auto echo = channel.observe(MenuCommand::focusCopilot, [&] { channel.post(MenuCommand::showRecordings); });
    const QString watched = rawValue(AppGroupExchange::Key::reminderCountToday);
    QObject::connect(exchange.defaults(), &PreferencesStore::valueChanged, [&](const QString &key) {
        if (key == watched)
            std::printf("suite %lld\n", monotonicNanoseconds() - exchange.reminderCountToday()), std::fflush(stdout);
    });
    auto bits = channel.observe(MenuExchangeNotification::bitsUpdated, [&] {
        std::printf("bits %lld\n", monotonicNanoseconds() - exchange.consecutiveCloseCount()), std::fflush(stdout);
    });
    auto quit = channel.observe(MenuCommand::quitApp, [] { QCoreApplication::quit(); });
    BareReceiver ping(QStringLiteral("Ping"), [] { sendBare(QStringLiteral("Pong")); });
    std::printf("ready\n");
    std::fflush(stdout);
    QTimer::singleShot(120000, [] { QCoreApplication::quit(); });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--child")
        return runChild(QString::fromLocal8Bit(argv[2]));

    const QString group = QStringLiteral("group.bench.%1").arg(QCoreApplication::applicationPid());
    trustOurselves(ExchangeProgram::mainApplication);
    MenuExchangeChannel::claim(group, ExchangeProgram::mainApplication);
    AppGroupExchange exchange(group);
    const MenuExchangeChannel channel(group);

    QProcess child;
    QStringList lines;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, [&] {
        while (child.canReadLine())
            lines.append(QString::fromUtf8(child.readLine()).trimmed());
    });
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--child", group});
    if (!waitUntil([&] { return lines.contains("ready"); }, 10000)) {
        std::fprintf(stderr, "the child did not start\n");
        return 1;
    }

    constexpr int rounds = 300;
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 4;
    int replies = 0, pongs = 0;
    auto reply = channel.observe(MenuCommand::showRecordings, [&] { ++replies; });
    BareReceiver pong(QStringLiteral("Pong"), [&] { ++pongs; });
    std::vector<double> roundTrips, bareTrips, runP50, runP95, bareP50, bareP95, runRatio;
    // A command or write the other side never answers is counted and reported, not a failure.
    int missedReplies = 0, missedPongs = 0, missedWrites = 0;
    for (int run = 0; run < runs; ++run) {
        std::vector<double> ours, bare;
        for (int i = 0; i < rounds + 20; ++i) {
            // Ours and the reference in turn, so that both meet the same load on the machine.
            qint64 start = monotonicNanoseconds();
            const int expected = replies + 1;
            channel.post(MenuCommand::focusCopilot);
            if (!waitUntil([&] { return replies >= expected; }, 2000))
                ++missedReplies;
            else if (i >= 20) // warm-up: the first verdict on the peer's process asks the bus for it
                ours.push_back(double(monotonicNanoseconds() - start) / 1e6);
            start = monotonicNanoseconds();
            const int expectedPongs = pongs + 1;
            sendBare(QStringLiteral("Ping"));
            if (!waitUntil([&] { return pongs >= expectedPongs; }, 2000))
                ++missedPongs;
            else if (i >= 20)
                bare.push_back(double(monotonicNanoseconds() - start) / 1e6);
        }
        runP50.push_back(percentile(ours, 0.5));
        runP95.push_back(percentile(ours, 0.95));
        bareP50.push_back(percentile(bare, 0.5));
        bareP95.push_back(percentile(bare, 0.95));
        runRatio.push_back(runP95.back() / bareP95.back());
        roundTrips.insert(roundTrips.end(), ours.begin(), ours.end());
        bareTrips.insert(bareTrips.end(), bare.begin(), bare.end());
    }

    std::vector<double> setterCosts, suiteDelays, bitsDelays;
    for (int i = 0; i < rounds; ++i) {
        const qint64 before = lines.size();
        const qint64 start = monotonicNanoseconds();
        exchange.setReminderCountToday(start);
        exchange.setConsecutiveCloseCount(start);
        setterCosts.push_back(double(monotonicNanoseconds() - start) / 1e6);
        channel.post(MenuExchangeNotification::bitsUpdated);
        if (!waitUntil(
                    [&] {
                        return lines.mid(before).filter("suite ").size() >= 1
                                && lines.mid(before).filter("bits ").size() >= 1;
                    },
                    2000)) {
            ++missedWrites;
            continue;
        }
        // The first report of each kind that saw this round's value (earlier file events may show the
        // previous state).
        bool suiteSeen = false, bitsSeen = false;
        for (const QString &line : lines.mid(before)) {
            const double ms = line.section(' ', 1).toDouble() / 1e6;
            if (ms < 0 || ms > 10000)
                continue;
            if (line.startsWith("suite ") && !std::exchange(suiteSeen, true))
                suiteDelays.push_back(ms);
            else if (line.startsWith("bits ") && !std::exchange(bitsSeen, true))
                bitsDelays.push_back(ms);
        }
        // Writes a few milliseconds apart, as state changes come.
        QEventLoop pause;
        QTimer::singleShot(5, &pause, &QEventLoop::quit);
        pause.exec();
    }

    std::vector<double> transactions;
    for (int i = 0; i < 100; ++i) {
        const qint64 start = monotonicNanoseconds();
        exchange.markHelperDismissed(QStringLiteral("event-%1").arg(i));
        transactions.push_back(double(monotonicNanoseconds() - start) / 1e6);
    }

    channel.post(MenuCommand::quitApp);
    child.waitForFinished(10000);
    report("command round trip (two processes)", roundTrips);
    report("bare QtDBus signal ping-pong (reference)", bareTrips);
    std::printf("%-44s %d runs: p50 %.3f ms, p95 %.3f ms (reference p50 %.3f ms, p95 %.3f ms)\n",
                "command round trip, medians of the runs", runs, median(runP50), median(runP95), median(bareP50),
                median(bareP95));
    std::printf("%-44s %.2f (runs:", "round trip p95 / reference p95", median(runRatio));
    for (double r : runRatio)
        std::printf(" %.2f", r);
    std::printf(")\n");
    report("write -> suite valueChanged in the other", suiteDelays);
    report("write -> bitsUpdated handler in the other", bitsDelays);
    report("two plain writes, caller's cost", setterCosts);
    report("transaction (markHelperDismissed)", transactions);
    std::printf("%-44s %d of %d\n", "commands without a reply", missedReplies, runs * (rounds + 20));
    std::printf("%-44s %d of %d\n", "pings without a pong", missedPongs, runs * (rounds + 20));
    std::printf("%-44s %d of %d\n", "writes the other side did not see", missedWrites, rounds);
    return 0;
}

#include "bench_exchange.moc"
