// The exchange between two processes: command round trip, and the delay from a state write in one
// process to its change signal (the suite's valueChanged, and the bits-updated notification) in the
// other. Runs itself as the child; needs a session bus (run it under dbus-run-session).
#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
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
    std::printf("%-44s n=%zu  p50 %8.3f ms  p99 %8.3f ms  max %8.3f ms\n", name, samples.size(), at(0.5), at(0.99),
                samples.back());
}

bool waitUntil(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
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
    int replies = 0;
    auto reply = channel.observe(MenuCommand::showRecordings, [&] { ++replies; });
    std::vector<double> roundTrips;
    // A command or write the other side never answers is counted and reported, not a failure.
    int missedReplies = 0, missedWrites = 0;
    for (int i = 0; i < rounds + 20; ++i) {
        const qint64 start = monotonicNanoseconds();
        const int expected = replies + 1;
        channel.post(MenuCommand::focusCopilot);
        if (!waitUntil([&] { return replies >= expected; }, 2000)) {
            ++missedReplies;
            continue;
        }
        if (i >= 20) // warm-up: the first verdict on the peer's process asks the bus for it
            roundTrips.push_back(double(monotonicNanoseconds() - start) / 1e6);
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
        QElapsedTimer pause;
        pause.start();
        waitUntil([&] { return pause.elapsed() >= 5; }, 10);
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
    report("write -> suite valueChanged in the other", suiteDelays);
    report("write -> bitsUpdated handler in the other", bitsDelays);
    report("two plain writes, caller's cost", setterCosts);
    report("transaction (markHelperDismissed)", transactions);
    std::printf("%-44s %d of %d\n", "commands without a reply", missedReplies, rounds + 20);
    std::printf("%-44s %d of %d\n", "writes the other side did not see", missedWrites, rounds);
    return 0;
}
